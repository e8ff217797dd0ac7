// TableEditor: the grid every data screen edits a provider's rows in: a table view over a
// DataSetModel and the button bar Add (F4), Save (F12), Cancel (Ctrl+F12), Delete (Ctrl+Del)
// and, when the screen gives a print handler, Print (F10).
//
// A row is edited in place. The first change of a stored row asks the "Edit" right, adding asks
// "Add" and deleting "Delete" (a refusal shows its message and leaves the data as it was).
// Leaving the edited row, Save, Add and Delete store it: blank Arabic/English names are filled
// from the other side, the screen's before-store check runs (a message number: its text from the
// window's BiForm is shown and the row stays in edit), and the change is applied to the server at
// once. A change the server rejects stays pending, coloured, with the server's reason; nothing
// typed is lost. Look-up columns (DataColumn::lookup) read their choices from the server each
// time the editor opens, show names in the window's language and are edited with a combo box.
// Cancel drops the edit of the current row (a new row goes), or, with no row in edit, every pending
// change. The window's BiForm refuses closing while changes are pending.
#pragma once

#include "data_set_model.h"

#include "client/client_data_set.h"
#include "common/result.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QPushButton;
class QTableView;

namespace quorvane {

class BiForm;
class RemoteData;

class TableEditor : public QWidget {
public:
    // form: the BiForm of the window the editor is placed in (its numbered texts give the hooks'
    // messages, its close check asks for unsaved changes).
    explicit TableEditor(BiForm& form, QWidget* parent = nullptr);

    // Where the rows come from: the provider and its SQL (see open()).
    void setProvider(const QString& providerName, const QString& sql);
    const QString& providerName() const { return m_provider; }
    const QString& sql() const { return m_sql; }
    // The secured screen whose Add/Edit/Delete rights guard the changes; none when empty.
    void setScreenKey(const QString& screenKey) { m_screenKey = screenKey; }
    void setColumns(const QList<DataColumn>& columns) { m_model->setColumns(columns); }
    // The pair of name fields that fill each other when one is blank before a row is stored.
    void setNameFields(const QString& arabicField, const QString& englishField);
    // No change at all: the Add, Save, Cancel and Delete buttons are hidden.
    void setReadOnly(bool readOnly);
    // Shows the Print button (F10), which runs handler.
    void setPrintHandler(std::function<void()> handler);
    // The question Delete asks (Sure adds "Are you sure?").
    void setDeleteQuestion(const QString& arabic, const QString& english);

    // Hooks of the screen. A message number 0 is "ok"; another number stops the action and its
    // text (form.text(n)) is shown as an error.
    // Values of a new row (next numbers, fixed fields); a failure stops the insert, its text shown.
    std::function<Status(QHash<QString, QVariant>& values)> newRowDefaults;
    // Before a row is stored (inserted: a new row). May change the row's values.
    std::function<int(int row, bool inserted)> beforeStore;
    // After a row was stored and applied.
    std::function<void(int row, bool inserted)> afterStore;
    // Before a stored row is deleted.
    std::function<int(int row)> beforeDelete;
    // When a stored row starts being edited (after the Edit right was granted).
    std::function<void(int row)> editStarted;
    // Before one field changes; a message number refuses the value.
    std::function<int(int row, const QString& field, const QVariant& value)> validateValue;
    // The current row changed (-1: none).
    std::function<void(int row)> currentRowChanged;

    // (Re)opens the rows from the provider with the SQL, after the choices of the look-up
    // columns; pending changes are dropped. Fails with "Error: " + the reason, the grid then
    // empty.
    Status open();
    Status open(const QString& sql);
    // Opens again keeping the current row's position when possible.
    Status refresh();

    // The user's actions; each answers whether it was done.
    bool addRow();
    bool save();
    bool cancel();
    bool deleteRow();
    // Stores the row in edit (none: true).
    bool post();

    ClientDataSet& dataSet() { return m_dataSet; }
    DataSetModel* model() { return m_model; }
    QTableView* view() { return m_view; }
    // Where screens add buttons of their own (after the standard ones).
    QHBoxLayout* buttonBar() { return m_buttons; }
    QPushButton* addButton() { return m_add; }
    QPushButton* saveButton() { return m_save; }
    QPushButton* cancelButton() { return m_cancel; }
    QPushButton* deleteButton() { return m_delete; }
    QPushButton* printButton() { return m_print; }

    int currentRow() const;
    void setCurrentRow(int row);
    // The row in edit; -1 when none.
    int editRow() const { return m_editRow; }
    bool isInserted(int row) const { return m_model->isInserted(row); }
    QVariant value(int row, const QString& field) const { return m_dataSet.value(row, field); }
    // A change made by the screen (not the user): no right is asked, the row goes in edit.
    Status setValue(int row, const QString& field, const QVariant& value);
    // A row is in edit or a change is pending.
    bool hasUnsavedChanges() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    // Reads the choices of every look-up column into the model.
    Status fillLookups(RemoteData& remote);
    bool beginEdit(int row);
    void endEdit();
    bool apply();
    void commitEditor();
    void showMessage(int number);
    void removeRow(int row);
    void rowChanged(int current, int previous);
    void updateButtons();

    BiForm& m_form;
    ClientDataSet m_dataSet;
    DataSetModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QHBoxLayout* m_buttons = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_print = nullptr;
    std::function<void()> m_printHandler;
    QString m_provider;
    QString m_sql;
    QString m_screenKey;
    QString m_nameA;
    QString m_nameE;
    QString m_deleteA;
    QString m_deleteE;
    bool m_readOnly = false;
    int m_editRow = -1;
    QList<QVariant> m_snapshot;  // the edited row's values when its edit began
    bool m_moving = false;       // the current row is being put back
};

}  // namespace quorvane
