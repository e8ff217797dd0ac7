// TableEditor: grid, button bar, rights checks, store hooks and apply after each post and delete.
#include "table_editor.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/bi_form.h"
#include "bilingual/ui/message_boxes.h"
#include "command_button.h"
#include "client/host/client_app.h"
#include "shell.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// A table view whose open cell editor can be committed or dropped from outside (before a button
// acts on the row).
class GridView : public QTableView {
public:
    using QTableView::QTableView;
    // Does nothing unless a cell is being edited, so callers need not check first. With keep, the
    // editor's content goes through the delegate's setModelData into the model before the editor
    // closes; without it the typed text is lost. NoHint keeps the view from opening a neighbouring
    // cell afterwards.
    void finishEditor(bool keep) {
        if (state() != QAbstractItemView::EditingState) return;
        QWidget* editor = indexWidget(currentIndex());
        if (!editor) return;
        if (keep) commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
};

// Null, empty and spaces-only values all count as blank, so "  " is treated like a name never
// entered.
bool isBlank(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// Edits a look-up column with a combo box of its names in the grid's language (the key of the
// chosen name is stored); every other column as the default delegate does.
class LookupDelegate : public QStyledItemDelegate {
public:
    LookupDelegate(DataSetModel& model, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        const DataLookup* lookup = lookupOf(index);
        if (!lookup) return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("LookupEditor"));
        // The "none" choice shows an empty name but carries a real key, stored as text like the
        // other keys so that findData can match it.
        if (lookup->noneKey.isValid()) combo->addItem(QString(), lookup->noneKey.toString());
        for (const LookupEntry& entry : m_model.lookupEntries(index.column()))
            combo->addItem(entry.name(m_model.language()), entry.key);
        // Choosing a name is the whole edit: it reaches the row at once.
        auto* self = const_cast<LookupDelegate*>(this);
        // activated comes only from a choice by the user, not from setCurrentIndex, so loading the
        // current value in setEditorData commits nothing. The cast is needed because createEditor
        // is const and the commitData signal is not.
        connect(combo, &QComboBox::activated, self,
                [self, combo] { emit self->commitData(combo); });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo || !lookupOf(index)) return QStyledItemDelegate::setEditorData(editor, index);
        // Keys are compared as text. A stored key that is not among the choices gives index -1, an
        // empty combo, and setModelData then leaves that key untouched.
        combo->setCurrentIndex(combo->findData(index.data(Qt::EditRole).toString()));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        auto* combo = qobject_cast<QComboBox*>(editor);
        if (!combo || !lookupOf(index))
            return QStyledItemDelegate::setModelData(editor, model, index);
        // No choice made: the value stays.
        if (combo->currentIndex() < 0) return;
        model->setData(index, combo->currentData(), Qt::EditRole);
    }

private:
    const DataLookup* lookupOf(const QModelIndex& index) const {
        // The null answer covers an invalid index, a column beyond the configured ones and a
        // column without look-up; the callers then fall back to the default delegate.
        if (!index.isValid() || index.column() >= m_model.columns().size()) return nullptr;
        const DataLookup& lookup = m_model.columns().at(index.column()).lookup;
        return lookup.isSet() ? &lookup : nullptr;
    }

    DataSetModel& m_model;
};

}  // namespace

TableEditor::TableEditor(BiForm& form, QWidget* parent)
    : QWidget(parent),
      m_form(form),
      m_deleteA(QStringLiteral("سيتم إلغاء السجل الحالي.")),
      m_deleteE(QStringLiteral("The current record will be deleted.")) {
    m_model = new DataSetModel(m_dataSet, this);
    m_model->setLanguage(languageOf(layoutDirection()));
    m_view = new GridView(this);
    m_view->setObjectName(QStringLiteral("Grid"));
    m_view->setModel(m_model);
    // The view does not take ownership of its delegate, so the delegate gets the view as parent.
    // It reads columns and choices from the model by reference and must not outlive it.
    m_view->setItemDelegate(new LookupDelegate(*m_model, m_view));
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);

    // beginEdit comes first: it stores another row still in edit, asks the right and takes the
    // snapshot while the old value is still there. Only then does the screen's check see the new
    // value; a non-zero message number refuses it.
    m_model->beforeSetValue = [this](int row, const QString& field, const QVariant& value) {
        if (!beginEdit(row)) return false;
        if (validateValue) {
            const int message = validateValue(row, field, value);
            if (message != 0) {
                showMessage(message);
                return false;
            }
        }
        return true;
    };
    m_model->valueRefused = [this](const QString& error) { ShowError(error, m_view); };
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the wrong one.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                rowChanged(current.row(), previous.row());
            });
    // A model reset makes a new current index without telling currentRowChanged's listeners
    // the old one: the row in edit is dropped by open() before that.

    m_buttons = new QHBoxLayout;
    // The keys work inside the editor only: a screen may hold two editors.
    const auto makeButton = [this](const char* name, const QString& arabic, const QString& english,
                                   QKeyCombination key, std::function<void()> action) {
        return makeCommandButton(this, QString::fromLatin1(name), arabic, english, key,
                                 std::move(action), this);
    };
    m_add = makeButton("AddButton", QStringLiteral("إضافة"), QStringLiteral("Add"), Qt::Key_F4,
                       [this] { addRow(); });
    m_save = makeButton("SaveButton", QStringLiteral("حفظ"), QStringLiteral("Save"), Qt::Key_F12,
                        [this] { save(); });
    m_cancel = makeButton("CancelButton", QStringLiteral("إهمال"), QStringLiteral("Cancel"),
                          QKeyCombination(Qt::ControlModifier, Qt::Key_F12), [this] { cancel(); });
    m_delete =
        makeButton("DeleteButton", QStringLiteral("إلغاء"), QStringLiteral("Delete"),
                   QKeyCombination(Qt::ControlModifier, Qt::Key_Delete), [this] { deleteRow(); });
    m_print = makeButton("PrintButton", QStringLiteral("طباعة"), QStringLiteral("Print"),
                         Qt::Key_F10, [this] {
                             if (m_printHandler) m_printHandler();
                         });
    m_print->hide();
    for (QPushButton* b : {m_add, m_save, m_cancel, m_delete, m_print}) m_buttons->addWidget(b);
    m_buttons->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view, 1);
    layout->addLayout(m_buttons);

    // The form keeps these callbacks, so they hold a guarded pointer: once the editor is destroyed
    // they report no changes and refresh nothing.
    const QPointer<TableEditor> self(this);
    m_form.addModifiedCheck([self] { return self && self->hasUnsavedChanges(); });
    m_form.addRefresh([self] {
        // open() drops pending changes, so a form refresh passes over an editor that still has
        // some.
        if (self && !self->hasUnsavedChanges() && self->m_dataSet.isOpen()) self->refresh();
    });
    updateButtons();
}

void TableEditor::setProvider(const QString& providerName, const QString& sql) {
    m_provider = providerName;
    m_sql = sql;
}

void TableEditor::setNameFields(const QString& arabicField, const QString& englishField) {
    m_nameA = arabicField;
    m_nameE = englishField;
}

// Hiding the buttons is only the visible half: beginEdit, addRow and deleteRow also test
// m_readOnly, so their code paths refuse as well. The Print button is left as it is.
void TableEditor::setReadOnly(bool readOnly) {
    m_readOnly = readOnly;
    m_model->setReadOnly(readOnly);
    for (QPushButton* b : {m_add, m_save, m_cancel, m_delete}) b->setVisible(!readOnly);
}

void TableEditor::setPrintHandler(std::function<void()> handler) {
    m_printHandler = std::move(handler);
    m_print->setVisible(bool(m_printHandler));
}

void TableEditor::setDeleteQuestion(const QString& arabic, const QString& english) {
    m_deleteA = arabic;
    m_deleteE = english;
}

Status TableEditor::open(const QString& sql) {
    // The SQL is remembered, so a later refresh() repeats this query and not the one given to
    // setProvider.
    m_sql = sql;
    return open();
}

Status TableEditor::open() {
    // The open cell is dropped and the edit ended before the rows are replaced. Otherwise
    // m_editRow would name a row of the old data, and a later move could post the wrong one.
    static_cast<GridView*>(m_view)->finishEditor(false);
    endEdit();
    const Result<RemoteData*> remote = connectedRemote();
    // Choices are read before the rows, and a failure here skips the rows altogether. The next
    // step may dereference remote because opened is only good when the connection was.
    Status opened = remote ? fillLookups(**remote)
                           : Status::failure(QStringLiteral("Error: ") + remote.error());
    if (opened) opened = (*remote)->OpenRemoteDataSet(m_dataSet, m_provider, m_sql);
    // Closing on failure makes the reload below show an empty grid instead of the earlier rows.
    if (!opened) m_dataSet.close();
    m_moving = true;
    m_model->reload();
    m_moving = false;
    // Names are read whole: the columns take the width of what they show (the last one still
    // fills the grid).
    m_view->resizeColumnsToContents();
    if (m_dataSet.rowCount() > 0) setCurrentRow(0);
    // Tells the screen its row even when no row change was signalled, as with an empty result.
    // With rows, setCurrentRow above may already have run the hook through rowChanged, so the hook
    // must bear being called twice for one row.
    if (currentRowChanged) currentRowChanged(currentRow());
    updateButtons();
    return opened;
}

// Runs one query for each look-up column and stops at the first failure; columns handled before it
// keep their new choices.
Status TableEditor::fillLookups(RemoteData& remote) {
    const QList<DataColumn>& columns = m_model->columns();
    for (int c = 0; c < columns.size(); ++c) {
        const DataLookup& lookup = columns.at(c).lookup;
        if (!lookup.isSet()) continue;
        ClientDataSet rows;
        const QString provider = lookup.provider.isEmpty()
                                     ? QString::fromLatin1(RemoteData::kLookupProvider)
                                     : lookup.provider;
        if (const Status read = remote.OpenRemoteDataSet(rows, provider, lookup.sql); !read)
            return read;
        // All three fields are checked before any row is read, so a misspelt field name in a
        // column definition gives an error naming field and provider instead of blank choices.
        for (const QString& field : {lookup.keyField, lookup.nameFieldE, lookup.nameFieldA})
            if (rows.fieldIndex(field) < 0)
                return Status::failure(QStringLiteral("Error: no field ") + field +
                                       QStringLiteral(" in ") + provider);
        QList<LookupEntry> entries;
        entries.reserve(rows.rowCount());
        // Keys are kept as text because the combo box searches them as text. The values follow the
        // member order of LookupEntry: key, Arabic name, English name.
        for (int r = 0; r < rows.rowCount(); ++r)
            entries.append({rows.value(r, lookup.keyField).toString(),
                            rows.value(r, lookup.nameFieldA).toString(),
                            rows.value(r, lookup.nameFieldE).toString()});
        m_model->setLookupEntries(c, entries);
    }
    return {};
}

Status TableEditor::refresh() {
    // Read before open(), which moves to row 0. That is also why only a row above 0 has to be
    // restored. If the user was on row 9 and 5 rows come back, min(9, 4) selects row 4, the last
    // one.
    const int row = currentRow();
    const Status opened = open();
    if (opened && row > 0 && m_dataSet.rowCount() > 0)
        setCurrentRow(std::min(row, m_dataSet.rowCount() - 1));
    return opened;
}

int TableEditor::currentRow() const {
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TableEditor::setCurrentRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) return;
    // The column is kept so that a move changes the row only. With no current cell the column is
    // -1 and becomes 0. A row outside the grid is ignored before this.
    int column = std::max(0, m_view->currentIndex().column());
    if (column >= m_model->columnCount()) column = 0;
    m_view->setCurrentIndex(m_model->index(row, column));
}

Status TableEditor::setValue(int row, const QString& field, const QVariant& value) {
    // This path goes round beginEdit, so neither the read-only flag nor the Edit right is tested
    // and editStarted is not called. Another row in edit must be stored first; if that fails, it
    // stays in edit and the new value is not written.
    if (row != m_editRow) {
        if (m_editRow >= 0 && !post()) return Status::failure(QStringLiteral("Operation aborted"));
        m_editRow = row;
        m_snapshot.clear();
        for (int f = 0; f < m_dataSet.fields().size(); ++f) m_snapshot << m_dataSet.value(row, f);
    }
    const Status set = m_model->setValue(row, field, value);
    updateButtons();
    return set;
}

bool TableEditor::hasUnsavedChanges() const {
    // Asks the data set alone: a row that is in edit but has no change recorded there does not
    // count.
    return m_dataSet.hasChanges();
}

// Called before a value changes; false means the change must not happen. Repeated calls for the
// row already in edit return at once, so the right is asked once per edit and not for each cell.
bool TableEditor::beginEdit(int row) {
    if (row == m_editRow) return true;
    if (m_readOnly) return false;
    // Only one row can be in edit, as there is one m_editRow and one snapshot. The other row is
    // stored first, and if that is refused this edit does not start.
    if (m_editRow >= 0 && !post()) return false;
    const bool inserted = m_model->isInserted(row);
    // A row not yet stored needs no Edit right, since addRow already asked for the Add right.
    if (!inserted && !m_screenKey.isEmpty() && !RequireEdit(m_screenKey)) return false;
    m_editRow = row;
    m_snapshot.clear();
    // Values are kept in the order of the data set's fields, which cancel() relies on when it
    // writes them back by position.
    for (int f = 0; f < m_dataSet.fields().size(); ++f) m_snapshot << m_dataSet.value(row, f);
    if (!inserted && editStarted) editStarted(row);
    updateButtons();
    return true;
}

// Only forgets which row is in edit. It neither stores nor restores values, so callers must have
// done that, or mean to discard them.
void TableEditor::endEdit() {
    m_editRow = -1;
    m_snapshot.clear();
    updateButtons();
}

void TableEditor::commitEditor() {
    static_cast<GridView*>(m_view)->finishEditor(true);
}

void TableEditor::showMessage(int number) {
    ShowError(m_form.text(number), m_view);
}

bool TableEditor::apply() {
    // Sends every pending change of the data set, not just the row in edit. A change refused
    // earlier is therefore sent again with the next row and can make that store fail too.
    const Status applied = applyChanges(m_dataSet, m_provider);
    m_model->refreshRows();
    updateButtons();
    if (!applied) ShowError(applied.error(), m_view);
    return applied.ok();
}

// Order matters: names are filled first so that beforeStore sees them, the hook runs before the
// change test because it may alter values, and only then is the server asked. False leaves the row
// in edit.
bool TableEditor::post() {
    if (m_editRow < 0) return true;
    const int row = m_editRow;
    const bool inserted = m_model->isInserted(row);
    if (!m_nameA.isEmpty() && !m_nameE.isEmpty() && m_dataSet.fieldIndex(m_nameA) >= 0 &&
        m_dataSet.fieldIndex(m_nameE) >= 0) {
        const QVariant a = m_dataSet.value(row, m_nameA);
        const QVariant e = m_dataSet.value(row, m_nameE);
        // Both values were read beforehand, so at most one copy is made. Arabic blank and English
        // "Cash" gives "Cash" in both; two blanks stay blank for beforeStore to judge.
        if (isBlank(a) && !isBlank(e)) m_model->setValue(row, m_nameA, e);
        if (isBlank(e) && !isBlank(a)) m_model->setValue(row, m_nameE, a);
    }
    if (beforeStore) {
        const int message = beforeStore(row, inserted);
        if (message != 0) {
            showMessage(message);
            return false;
        }
    }
    // An edit that changed nothing ends without a call to the server, and afterStore does not run.
    if (!m_dataSet.hasChanges()) {
        endEdit();
        return true;
    }
    if (!apply()) {
        // The row stays in edit with its values; a change of another row that the server
        // refused is shown on that row.
        return false;
    }
    // The edit ends before the hook runs, so a hook that sets a value or refreshes does not find
    // this row still waiting and post it again.
    endEdit();
    if (afterStore) afterStore(row, inserted);
    return true;
}

bool TableEditor::save() {
    // The open cell goes in first, and m_editRow is read afterwards, because the typed value can
    // be what puts the row in edit.
    commitEditor();
    if (m_editRow >= 0) return post();
    // With no row in edit there can still be changes left from an earlier refusal; they are sent
    // again without the screen's hooks.
    if (m_dataSet.hasChanges()) return apply();
    return true;
}

bool TableEditor::cancel() {
    static_cast<GridView*>(m_view)->finishEditor(false);
    if (m_editRow >= 0) {
        const int row = m_editRow;
        // A new row has no earlier state to return to, so it is removed; a stored row gets its
        // snapshot back, writing only the fields that differ.
        if (m_model->isInserted(row)) {
            endEdit();
            removeRow(row);
        } else {
            for (int f = 0; f < m_snapshot.size() && f < m_dataSet.fields().size(); ++f)
                if (m_dataSet.value(row, f) != m_snapshot.at(f))
                    m_model->setValue(row, m_dataSet.fields().at(f).name, m_snapshot.at(f));
        }
        endEdit();
        return true;
    }
    // Second stage of Cancel: with no row in edit, every pending change goes, deletes included.
    // The answer is false when there was nothing to cancel.
    if (!m_dataSet.hasChanges()) return false;
    m_dataSet.cancelUpdates();
    m_model->reload();
    updateButtons();
    return true;
}

bool TableEditor::addRow() {
    if (m_readOnly || !m_dataSet.isOpen()) return false;
    commitEditor();
    if (!m_screenKey.isEmpty() && !RequireAdd(m_screenKey)) return false;
    // The previous row has to be stored before m_editRow moves to the new one; if it is refused,
    // no row is added.
    if (!post()) return false;
    QHash<QString, QVariant> values;
    if (newRowDefaults) {
        const Status made = newRowDefaults(values);
        if (!made) {
            ShowError(made.error(), m_view);
            return false;
        }
    }
    const Result<int> added = m_model->appendRow(values);
    if (!added) {
        ShowError(added.error(), m_view);
        return false;
    }
    m_editRow = *added;
    // Left empty on purpose: cancelling a new row removes it, so no values are needed to restore
    // it.
    m_snapshot.clear();
    // The first column the user can type in.
    int column = 0;
    // If no column is editable, column 0 stays selected.
    for (int c = 0; c < m_model->columnCount(); ++c)
        if (m_model->flags(m_model->index(*added, c)) & Qt::ItemIsEditable) {
            column = c;
            break;
        }
    // rowChanged ignores this move: m_editRow already names the new row and the previous one was
    // posted above.
    m_moving = true;
    m_view->setCurrentIndex(m_model->index(*added, column));
    m_moving = false;
    m_view->setFocus();
    updateButtons();
    return true;
}

bool TableEditor::deleteRow() {
    if (m_readOnly) return false;
    commitEditor();
    const int row = currentRow();
    if (row < 0) return false;
    if (!m_screenKey.isEmpty() && !RequireDelete(m_screenKey)) return false;
    // A different row in edit is stored before the question is asked, so its changes are not mixed
    // with the delete.
    if (m_editRow >= 0 && m_editRow != row && !post()) return false;
    if (!Sure(biText(m_deleteA, m_deleteE), false)) return false;
    if (m_editRow == row) {
        const bool inserted = m_model->isInserted(row);
        // Cancelling first undoes the unsaved values. For a new row it has already removed the
        // row, so the method must return here: if row 3 was removed, index 3 may now be another
        // row, which would be deleted in its place.
        cancel();
        if (inserted) return true;
    }
    if (m_model->isInserted(row)) {
        // Never stored: it is only forgotten.
        removeRow(row);
        return true;
    }
    if (beforeDelete) {
        const int message = beforeDelete(row);
        if (message != 0) {
            showMessage(message);
            return false;
        }
    }
    // Read before removeRow, because the delete is itself a change. Read later, it would be true
    // even when nothing else was pending.
    const bool hadChanges = m_dataSet.hasChanges();
    removeRow(row);
    if (apply()) return true;
    // A delete the server refused brings the row back when it was the only change (otherwise
    // it stays pending with the others, and Cancel brings it back).
    if (!hadChanges) {
        m_dataSet.cancelUpdates();
        m_model->reload();
        updateButtons();
    }
    return false;
}

void TableEditor::removeRow(int row) {
    // The row in edit is settled before: moving off the removed row stores nothing.
    m_moving = true;
    m_model->deleteRow(row);
    m_moving = false;
    updateButtons();
    // m_moving silenced rowChanged during the removal, so the hook is called here with the row
    // that is current now, or -1 when none is left.
    if (currentRowChanged) currentRowChanged(currentRow());
}

// Runs after the grid has already moved. If the row left behind cannot be stored, the selection is
// put back under m_moving, so that the move back is not taken for another row change, and the
// screen's hook is not called.
void TableEditor::rowChanged(int current, int previous) {
    Q_UNUSED(previous);
    if (m_moving) return;
    if (m_editRow >= 0 && current != m_editRow && m_editRow < m_model->rowCount()) {
        if (!post()) {
            m_moving = true;
            setCurrentRow(m_editRow);
            m_moving = false;
            return;
        }
    }
    if (currentRowChanged) currentRowChanged(current);
}

void TableEditor::updateButtons() {
    // Save and Cancel also work for a row in edit without changes, since both then end the edit.
    const bool pending = m_editRow >= 0 || m_dataSet.hasChanges();
    m_save->setEnabled(pending);
    m_cancel->setEnabled(pending);
    m_delete->setEnabled(m_dataSet.rowCount() > 0);
    m_add->setEnabled(m_dataSet.isOpen());
}

void TableEditor::changeEvent(QEvent* event) {
    // The grid's language follows the layout direction, so turning the window round also changes
    // the language of the look-up names.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_model->setLanguage(languageOf(layoutDirection()));
    QWidget::changeEvent(event);
}

}  // namespace quorvane
