// DataSetModel: columns over the fields of a ClientDataSet, edits through setValue.
#include "data_set_model.h"

namespace quorvane {

namespace {

// These types are set to the trailing side by data() when a column gives no alignment of its own.
bool isNumeric(FieldType type) {
    return type == FieldType::Integer || type == FieldType::Float || type == FieldType::Money;
}

}  // namespace

DataSetModel::DataSetModel(ClientDataSet& dataSet, QObject* parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet) {
    reload();
}

// The look-up lists are replaced by one empty list per column, so setLookupEntries has to be
// called again after each call of this method. A column index kept from before may mean another
// column afterwards.
void DataSetModel::setColumns(const QList<DataColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    m_lookups = QList<QList<LookupEntry>>(columns.size());
    endResetModel();
}

// A column outside the current set is ignored. The cells hold keys and not names, so new entries
// change what is shown without any change in the data set, and the whole column is announced for
// repainting.
void DataSetModel::setLookupEntries(int column, const QList<LookupEntry>& entries) {
    if (column < 0 || column >= m_lookups.size()) return;
    m_lookups[column] = entries;
    if (rowCount() > 0) emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

// The key is compared as text, so a number 7 in the data set finds the entry whose key is "7". The
// entries are scanned in order and the first match wins when a key occurs twice.
QString DataSetModel::lookupName(int column, const QVariant& key) const {
    if (key.isNull() || column < 0 || column >= m_lookups.size()) return {};
    const QString text = key.toString();
    for (const LookupEntry& entry : m_lookups.at(column))
        if (entry.key == text) return entry.name(m_language);
    return {};
}

// The comparison uses the field of the current language, so a column with its own Arabic field is
// found under that name only while the model is in Arabic.
int DataSetModel::columnOf(const QString& field) const {
    for (int c = 0; c < m_columns.size(); ++c)
        if (m_columns.at(c).fieldFor(m_language).compare(field, Qt::CaseInsensitive) == 0) return c;
    return -1;
}

QString DataSetModel::fieldAt(int column) const {
    if (column < 0 || column >= m_columns.size()) return {};
    return m_columns.at(column).fieldFor(m_language);
}

void DataSetModel::setLanguage(Language language) {
    if (language == m_language) return;
    m_language = language;
    // Without columns there is no last section to name: the range would run from 0 to -1.
    if (m_columns.isEmpty()) return;
    emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, int(m_columns.size()) - 1));
}

// The whole row is announced and not just the changed cell, because calculated columns may depend
// on the field and the row's error colour and tooltip cover each of its cells. A refused value
// announces nothing, and its status goes back to the caller.
Status DataSetModel::setValue(int row, const QString& field, const QVariant& value) {
    const Status set = m_dataSet.setValue(row, field, value);
    if (set && row >= 0 && row < rowCount() && !m_columns.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    return set;
}

// The new row goes to the end. beginInsertRows has to come before the data set grows, as Qt's
// views rely on that order, and m_inserted gains its mark together with the row so that both stay
// the same length.
Result<int> DataSetModel::appendRow(const QHash<QString, QVariant>& values) {
    const int row = m_dataSet.rowCount();
    beginInsertRows({}, row, row);
    const Result<int> added = m_dataSet.appendRow(values);
    if (added) m_inserted.append(true);
    endInsertRows();
    return added;
}

// The row's insertion mark is removed with it. Otherwise the marks of the rows below would each
// sit one row too far down.
Status DataSetModel::deleteRow(int row) {
    if (row < 0 || row >= rowCount())
        return Status::failure(QStringLiteral("no row ") + QString::number(row));
    beginRemoveRows({}, row, row);
    const Status deleted = m_dataSet.deleteRow(row);
    if (deleted) m_inserted.removeAt(row);
    endRemoveRows();
    return deleted;
}

// The marks are dropped only when no change is pending. Otherwise they are kept by position and
// the list is fitted to the row count: with 5 marks and 7 rows, the last two rows get false. As a
// model reset, it makes views lose their selection and current cell.
void DataSetModel::reload() {
    beginResetModel();
    if (!m_dataSet.hasChanges()) m_inserted.clear();
    m_inserted.resize(m_dataSet.rowCount(), false);
    endResetModel();
}

// When marks and rows differ in number, the rows themselves have changed and only a full reset is
// correct. With equal counts a repaint is enough, and the views keep their selection and scroll
// position.
void DataSetModel::refreshRows() {
    if (m_inserted.size() != m_dataSet.rowCount()) {
        reload();
        return;
    }
    if (!m_dataSet.hasChanges()) m_inserted.fill(false);
    if (rowCount() > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, int(m_columns.size()) - 1));
}

// A table's cells have no children, so a valid parent has no rows. columnCount answers in the same
// way.
int DataSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_dataSet.rowCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

// A field the data set does not have counts as not Boolean.
bool DataSetModel::isBoolean(const QString& field) const {
    const int f = m_dataSet.fieldIndex(field);
    return f >= 0 && m_dataSet.fields().at(f).type == FieldType::Boolean;
}

// A look-up or a display function wins over the check box, so a Boolean field with a display
// function shows text instead of a box.
bool DataSetModel::isCheck(const DataColumn& column) const {
    return !column.display && !column.lookup.isSet() &&
           (column.checkBox || isBoolean(column.fieldFor(m_language)));
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_columns.size())
        return {};
    const DataColumn& column = m_columns.at(index.column());
    const QString field = column.fieldFor(m_language);
    const QVariant value = m_dataSet.value(index.row(), field);
    const bool check = isCheck(column);
    // A calculated column takes its text from the row alone. Tooltip and background pass on to the
    // switch below, so a rejected row is coloured across its full width, and the remaining roles
    // answer nothing.
    if (column.calculated) {
        if (role == Qt::DisplayRole || role == Qt::EditRole) return column.calculated(index.row());
        if (role == Qt::TextAlignmentRole)
            return int((column.alignment ? column.alignment : Qt::AlignTrailing) |
                       Qt::AlignVCenter);
        if (role != Qt::ToolTipRole && role != Qt::BackgroundRole) return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            if (column.lookup.isSet()) return lookupName(index.column(), value);
            if (column.display) return column.display(value);
            // The state is shown by the box alone, through CheckStateRole; text here would stand
            // beside it.
            if (check) return {};
            return value.isNull() ? QString() : value.toString();
        case Qt::EditRole:
            if (check) return value.toBool();
            return value.isNull() ? QString() : value.toString();
        case Qt::CheckStateRole:
            if (check) return value.toBool() ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole: {
            // The column's alignment is returned as it is, without the vertical centring that
            // calculated columns add.
            if (column.alignment) return int(column.alignment);
            const int f = m_dataSet.fieldIndex(field);
            // A look-up column shows names, not its numbers.
            const bool number =
                f >= 0 && !column.lookup.isSet() && isNumeric(m_dataSet.fields().at(f).type);
            return int((number ? Qt::AlignTrailing : Qt::AlignLeading) | Qt::AlignVCenter);
        }
        case Qt::ToolTipRole: {
            const QString error = m_dataSet.rowError(index.row());
            return error.isEmpty() ? QVariant() : QVariant(error);
        }
        case Qt::BackgroundRole:
            if (!m_dataSet.rowError(index.row()).isEmpty()) return errorColor();
            return {};
        default: return {};
    }
}

// An edit passes through these steps: the cell must be changeable, the value is brought into the
// form the field stores, an unchanged value ends early, beforeSetValue may veto, and then setValue
// writes. A veto returns false silently, while a refusal by the data set is reported through
// valueRefused.
bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const QString field = fieldAt(index.column());
    QVariant v;
    if (role == Qt::CheckStateRole) {
        if (!isCheck(m_columns.at(index.column()))) return false;
        const bool checked = value.toInt() == Qt::Checked;
        // A number field shown as a check box stores 1 or 0, a Boolean field true or false.
        v = isBoolean(field) ? QVariant(checked) : QVariant(checked ? 1 : 0);
    } else if (role == Qt::EditRole) {
        // An emptied cell is NULL, whatever the field's type.
        v = value.userType() == QMetaType::QString && value.toString().isEmpty() ? QVariant()
                                                                                 : value;
    } else {
        return false;
    }
    // An unchanged value counts as success and asks nothing, so leaving an editor untouched
    // neither calls beforeSetValue nor marks a change. Null is handled on the next line, since two
    // nulls of different types need not compare equal.
    if (m_dataSet.value(index.row(), field) == v && !v.isNull()) return true;
    if (v.isNull() && m_dataSet.value(index.row(), field).isNull()) return true;
    if (beforeSetValue && !beforeSetValue(index.row(), field, v)) return false;
    const Status set = setValue(index.row(), field, v);
    if (!set && valueRefused) valueRefused(set.error());
    return set.ok();
}

// Row headers count from 1. A column without an Arabic title shows its English one in both
// languages.
QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= m_columns.size()) return {};
    const DataColumn& column = m_columns.at(section);
    return m_language == Language::Arabic && !column.titleA.isEmpty() ? column.titleA
                                                                      : column.titleE;
}

// setData tests these same flags, so a cell that is locked here cannot be changed through it
// either. A check cell is toggled by its box and gets no editor.
Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (m_readOnly || index.column() >= m_columns.size()) return f;
    const DataColumn& column = m_columns.at(index.column());
    if (column.readOnly || column.calculated) return f;
    if (isCheck(column)) return f | Qt::ItemIsUserCheckable;
    return f | Qt::ItemIsEditable;
}

}  // namespace quorvane
