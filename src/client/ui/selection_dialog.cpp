// SelectionDialog: a read-only grid over a provider's rows with a filter box.
#include "selection_dialog.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/bi_form.h"
#include "client/host/client_app.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvane {

// Runs a pick-one-row window in which rows pass from m_dataSet through the read-only m_model and
// the filtering m_proxy to the grid m_view. Because the proxy can hide rows, a grid row number is
// not a data set row number, and key lookups go through mapToSource first. OK and a double click
// both end in acceptChosen, which leaves the key in m_chosen for choose to hand back. The key
// field must be set and open called before keys are looked up.
SelectionDialog::SelectionDialog(const QString& formName, QWidget* parent) : QDialog(parent) {
    setObjectName(formName);
    m_form = BiForm::create(this).value();
    m_model = new DataSetModel(m_dataSet, this);
    m_model->setReadOnly(true);
    m_model->setLanguage(languageOf(layoutDirection()));
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    // Column -1 makes the proxy test every column, so a row stays when any one of its cells
    // contains the filter text.
    m_proxy->setFilterKeyColumn(-1);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);

    auto* findLabel = new QLabel(this);
    setBiCaption(findLabel, QStringLiteral("بحث"), QStringLiteral("Find"));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("FilterEdit"));
    findLabel->setBuddy(m_filter);
    connect(m_filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { setFilter(text); });

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("Grid"));
    m_view->setModel(m_proxy);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->horizontalHeader()->setStretchLastSection(true);
    // The first click of the pair has already selected the row, so the handler reads the selection
    // and ignores the clicked index.
    connect(m_view, &QTableView::doubleClicked, this, [this] { acceptChosen(); });

    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("OkButton"));
    setBiCaption(m_ok, QStringLiteral("موافق"), QStringLiteral("Ok"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { acceptChosen(); });
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    setBiCaption(m_cancel, QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(findLabel);
    top->addWidget(m_filter, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);
    resize(480, 360);
}

void SelectionDialog::setCaptions(const QString& arabic, const QString& english) {
    m_form->setCaptions(arabic, english);
}

Status SelectionDialog::open(const QString& providerName, const QString& sql) {
    const Result<RemoteData*> remote = connectedRemote();
    const Status opened = remote ? (*remote)->OpenRemoteDataSet(m_dataSet, providerName, sql)
                                 : Status::failure(QStringLiteral("Error: ") + remote.error());
    // The data set was filled without the model taking part, so the model reloads before its rows
    // are counted. This also runs after a failure, so the grid follows whatever the data set then
    // holds.
    m_model->reload();
    if (m_proxy->rowCount() > 0) m_view->selectRow(0);
    return opened;
}

void SelectionDialog::setFilter(const QString& filter) {
    // setText emits textChanged, which calls setFilter again with equal texts, so the nesting ends
    // after one level. The outer call then sets the same filter once more, which changes nothing.
    if (m_filter->text() != filter) m_filter->setText(filter);  // comes back here
    m_proxy->setFilterFixedString(filter);
    // A row that the filter hides drops out of the selection. If the chosen row was "Ann" and the
    // filter becomes "bo", the first row still shown is selected instead; a chosen row that still
    // matches is kept.
    if (!m_view->selectionModel()->hasSelection() && m_proxy->rowCount() > 0) m_view->selectRow(0);
}

// Keys are compared as text, so the number 7 finds a row holding "7". The first match in grid
// order wins, rows hidden by the filter are not searched, and a miss leaves the selection alone.
bool SelectionDialog::selectKey(const QVariant& key) {
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        const int source = m_proxy->mapToSource(m_proxy->index(r, 0)).row();
        if (m_dataSet.value(source, m_keyField).toString() == key.toString()) {
            m_view->selectRow(r);
            return true;
        }
    }
    return false;
}

QVariant SelectionDialog::selectedKey() const {
    const QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty()) return {};
    const int source = m_proxy->mapToSource(rows.first()).row();
    return m_dataSet.value(source, m_keyField);
}

void SelectionDialog::acceptChosen() {
    const QVariant key = selectedKey();
    // With no row selected, or a null key in the row, the dialog stays open and m_chosen is
    // untouched.
    if (key.isNull()) return;
    m_chosen = key;
    accept();
}

bool SelectionDialog::choose(QVariant& key) {
    // Clears the answer of an earlier run, so reusing the dialog cannot return an old key. The
    // caller's key is written only on success and keeps its value after Cancel.
    m_chosen = QVariant();
    if (exec() != QDialog::Accepted || m_chosen.isNull()) return false;
    key = m_chosen;
    return true;
}

void SelectionDialog::changeEvent(QEvent* event) {
    // The column language follows the layout direction, so a change while the dialog exists must
    // reach the model too.
    if (event->type() == QEvent::LayoutDirectionChange)
        m_model->setLanguage(languageOf(layoutDirection()));
    QDialog::changeEvent(event);
}

}  // namespace quorvane
