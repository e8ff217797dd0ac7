// SelectionDialog: the frame of the "pick one row from a list" windows: the rows of a provider
// in a grid, a box that filters them by any shown text, OK and Cancel (a double click is OK);
// it answers the key of the chosen row.
#pragma once

#include "data_set_model.h"

#include "client/client_data_set.h"
#include "common/result.h"

#include <QDialog>
#include <QString>
#include <QVariant>

class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace quorvane {

class BiForm;

class SelectionDialog : public QDialog {
public:
    // formName: the window's name (its placement section).
    explicit SelectionDialog(const QString& formName, QWidget* parent = nullptr);

    BiForm& form() { return *m_form; }
    void setCaptions(const QString& arabic, const QString& english);
    void setColumns(const QList<DataColumn>& columns) { m_model->setColumns(columns); }
    // The field whose value the dialog answers.
    void setKeyField(const QString& field) { m_keyField = field; }

    // Reads the rows of sql through the provider. Fails with "Error: " + the reason.
    Status open(const QString& providerName, const QString& sql);

    // Shows only the rows where a shown text contains filter (without regard to case).
    void setFilter(const QString& filter);
    // Makes the row whose key is key the chosen one; false when no shown row has it.
    bool selectKey(const QVariant& key);
    // The key of the chosen row; null when none.
    QVariant selectedKey() const;

    // Shows the dialog; true with key set when a row was chosen with OK (or a double click).
    bool choose(QVariant& key);

    QTableView* view() { return m_view; }
    QLineEdit* filterEdit() { return m_filter; }
    DataSetModel* model() { return m_model; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void acceptChosen();

    BiForm* m_form = nullptr;
    ClientDataSet m_dataSet;
    DataSetModel* m_model = nullptr;
    QSortFilterProxyModel* m_proxy = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QString m_keyField;
    QVariant m_chosen;
};

}  // namespace quorvane
