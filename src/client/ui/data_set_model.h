// DataSetModel: a table model over a ClientDataSet with declared columns. Each column shows one
// field (or one field per language, e.g. Name_E in English and Name_A in Arabic) under its
// title of the language; a look-up column shows the name of the key it holds. Edits go through
// ClientDataSet::setValue, and a row whose change the last apply rejected is coloured with the
// server's reason as its tooltip.
#pragma once

#include "client/client_data_set.h"
#include "common/language.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

namespace quorvane {

// Where a look-up column takes its names: the rows of sql, read through provider, each row's
// keyField being a value the column may hold and its name fields what the grid shows for it.
struct DataLookup {
    QString provider;
    QString sql;
    QString keyField;
    QString nameFieldE;
    QString nameFieldA;
    // When valid: a blank first choice storing this value (e.g. 0 for "no group").
    QVariant noneKey;

    bool isSet() const { return !sql.isEmpty(); }
};

// One choice of a look-up column.
struct LookupEntry {
    QString key;  // the key as text
    QString nameA;
    QString nameE;

    const QString& name(Language language) const {
        return language == Language::Arabic && !nameA.isEmpty() ? nameA : nameE;
    }
};

struct DataColumn {
    DataColumn() = default;
    DataColumn(QString field, QString titleE, QString titleA, bool readOnly = false,
               QString fieldA = {})
        : field(std::move(field)),
          titleE(std::move(titleE)),
          titleA(std::move(titleA)),
          readOnly(readOnly),
          fieldA(std::move(fieldA)) {}

    QString field;  // the field shown (in English when fieldA is set)
    QString titleE;
    QString titleA;
    bool readOnly = false;
    QString fieldA;  // when set: the field shown and edited in Arabic
    // When set: the text shown for a value (dates, times, names of a list); the edit value
    // stays the field's own.
    std::function<QString(const QVariant& value)> display;
    // When set: a calculated column, showing this text for a row instead of a field's value;
    // it is never edited.
    std::function<QString(int row)> calculated;
    Qt::Alignment alignment = {};  // 0: numbers to the trailing side, texts to the leading side
    // Shown as a check box: a Boolean field always; a number field (a "bit" column that the
    // database reports as a number) when set, 1 for checked and 0 for not.
    bool checkBox = false;
    // When set: the column holds a key of the look-up's rows; it shows the name of that row in
    // the model's language and is edited by choosing a name (the table editor reads the rows
    // when it opens).
    DataLookup lookup;

    // The field of the column in a language.
    const QString& fieldFor(Language language) const {
        return language == Language::Arabic && !fieldA.isEmpty() ? fieldA : field;
    }
};

class DataSetModel : public QAbstractTableModel {
public:
    // The colour of a row whose change the server rejected.
    static QColor errorColor() { return QColor(255, 205, 205); }

    // dataSet must outlive the model.
    explicit DataSetModel(ClientDataSet& dataSet, QObject* parent = nullptr);

    ClientDataSet& dataSet() { return m_dataSet; }
    const ClientDataSet& dataSet() const { return m_dataSet; }

    void setColumns(const QList<DataColumn>& columns);
    const QList<DataColumn>& columns() const { return m_columns; }
    // The column showing field in the current language (compared without regard to case);
    // -1 when none.
    int columnOf(const QString& field) const;
    // The field column shows in the current language.
    QString fieldAt(int column) const;

    // Titles and per-language fields follow the language.
    void setLanguage(Language language);
    Language language() const { return m_language; }

    // The choices of a look-up column (in the look-up's row order) and the name of a key among
    // them ("" for a null value or a key that is not among them).
    void setLookupEntries(int column, const QList<LookupEntry>& entries);
    QList<LookupEntry> lookupEntries(int column) const { return m_lookups.value(column); }
    QString lookupName(int column, const QVariant& key) const;

    // No cell can be edited.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

    // Asked before a cell of row is changed; false refuses the change (the value stays).
    std::function<bool(int row, const QString& field, const QVariant& value)> beforeSetValue;
    // Told when setValue refused a value (a text that is not a number, ...).
    std::function<void(const QString& error)> valueRefused;

    // Changes through the model, so the views follow.
    Status setValue(int row, const QString& field, const QVariant& value);
    Result<int> appendRow(const QHash<QString, QVariant>& values);
    Status deleteRow(int row);
    // True for a row inserted since the last apply that is still pending.
    bool isInserted(int row) const { return m_inserted.value(row, false); }
    // After the data set was opened or its changes cancelled: the rows are read again.
    void reload();
    // After an apply: the values and marks of every row are shown again (the rows stay; an
    // apply that left no change pending clears every insertion mark).
    void refreshRows();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isBoolean(const QString& field) const;
    bool isCheck(const DataColumn& column) const;

    ClientDataSet& m_dataSet;
    QList<DataColumn> m_columns;
    QList<QList<LookupEntry>> m_lookups;  // per column
    QList<bool> m_inserted;               // per visible row
    Language m_language = Language::English;
    bool m_readOnly = false;
};

}  // namespace quorvane
