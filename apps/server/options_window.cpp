// The server's options window: the backup page and the hotel link page over ServerOptions.
#include "options_window.h"

#include "server_texts.h"

#include "common/settings_store.h"
#include "hotel/hotel_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace st = server_texts;

namespace {

// The largest backup count the field offers beyond a larger stored one.
constexpr int kMaxBackupCount = 999;

// The button has no parent yet; it gets one when its row reaches a page's layout, and that parent
// then deletes it.
QPushButton* browseButton(const QString& objectName) {
    auto* button = new QPushButton(QStringLiteral("..."));
    button->setObjectName(objectName);
    return button;
}

// A row of an editor and the button that belongs to it.
QHBoxLayout* rowOf(QWidget* editor, QWidget* button) {
    // Stretch 1 goes to the editor alone, so extra width widens the field while the button keeps
    // its natural size.
    auto* row = new QHBoxLayout;
    row->addWidget(editor, 1);
    row->addWidget(button);
    return row;
}

// The wait cursor while a database answers.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. Tying the pair
    // to a scope gives that on every way out.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and pop an override set by someone else.
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

// Builds both pages first, then loads the stored options into them. The order matters: setting a
// value can fire toggled, and the handler, updateEnabled, touches widgets of both pages.
OptionsWindow::OptionsWindow(DataAccess& data, QString dataDir, bool rightToLeft, QWidget* parent)
    : QDialog(parent), m_data(data), m_dataDir(std::move(dataDir)), m_rightToLeft(rightToLeft) {
    setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    setWindowTitle(t(st::kOptionsCaption));
    setModal(true);

    m_loadError = new QLabel;
    m_loadError->setObjectName(QStringLiteral("LoadError"));
    m_loadError->setWordWrap(true);
    // Hidden widgets take no room in a layout, so the line appears only when loading fails.
    m_loadError->hide();

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("Pages"));
    m_pages->addTab(makeBackupPage(), t(st::kBackupPage));
    m_pages->addTab(makeHotelPage(), t(st::kHotelPage));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(t(st::kOk));
    m_ok->setObjectName(QStringLiteral("OkButton"));
    QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
    cancel->setText(t(st::kCancel));
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsWindow::onOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_loadError);
    layout->addWidget(m_pages);
    layout->addWidget(buttons);

    // The store serves only this read; onOk makes its own for saving.
    SettingsStore store(m_data, m_dataDir, {});
    const Result<ServerOptions> loaded = loadServerOptions(store);
    if (!loaded) {
        m_loadError->setText(t(st::kOptionsUnreadable) + u'\n' + loaded.error());
        m_loadError->show();
        m_ok->setEnabled(false);
        // With nothing read, the fields still get a consistent state. The path is plain
        // concatenation and relies on the data folder ending in a slash. The early return also
        // skips the hotel query.
        ServerOptions defaults;
        defaults.backupPath = m_dataDir + QStringLiteral("BackUp/");
        defaults.kind = HotelDbKind::SQLite;
        showValues(defaults);
        return;
    }
    showValues(*loaded);
    // Must follow showValues: fillServices takes the connection from the fields, and showValues
    // has just emptied the service list, so the stored id has to be passed in. The hotel database
    // is queried here, before the window is shown.
    if (loaded->linkOn) fillServices(loaded->serviceId, /*quiet=*/true);
    updateEnabled();
}

QString OptionsWindow::t(const BiText& text) const {
    return text.in(m_rightToLeft);
}

QWidget* OptionsWindow::makeBackupPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("BackupPage"));
    m_doBackup = new QCheckBox(t(st::kDoBackup));
    m_doBackup->setObjectName(QStringLiteral("DoBackup"));
    m_backupPath = new QLineEdit;
    m_backupPath->setObjectName(QStringLiteral("BackupPath"));
    m_backupPath->setMinimumWidth(320);
    m_backupPathButton = browseButton(QStringLiteral("BackupPathButton"));
    m_backupCount = new QSpinBox;
    m_backupCount->setObjectName(QStringLiteral("BackupCount"));
    m_backupCount->setRange(0, kMaxBackupCount);
    // Fixed policy keeps the number field at its own size instead of stretching across the form.
    m_backupCount->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto* form = new QFormLayout(page);
    form->addRow(m_doBackup);
    form->addRow(t(st::kBackupPath), rowOf(m_backupPath, m_backupPathButton));
    form->addRow(t(st::kBackupCount), m_backupCount);

    connect(m_doBackup, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    connect(m_backupPathButton, &QPushButton::clicked, this, &OptionsWindow::chooseBackupFolder);
    return page;
}

QWidget* OptionsWindow::makeHotelPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("HotelPage"));
    m_link = new QCheckBox(t(st::kLinkToHotel));
    m_link->setObjectName(QStringLiteral("LinkToLodgerama"));

    m_kindBox = new QGroupBox(t(st::kHotelKind));
    m_kindServer = new QRadioButton(t(st::kHotelServerKind));
    m_kindServer->setObjectName(QStringLiteral("KindServer"));
    m_kindFile = new QRadioButton(t(st::kHotelFileKind));
    m_kindFile->setObjectName(QStringLiteral("KindFile"));
    // Installing the layout on the group box makes the two radio buttons its children. Radio
    // buttons exclude each other among siblings, so this pair and the login pair in the server box
    // switch independently.
    auto* kinds = new QHBoxLayout(m_kindBox);
    kinds->addWidget(m_kindServer);
    kinds->addWidget(m_kindFile);
    kinds->addStretch(1);

    m_serverBox = new QGroupBox(t(st::kHotelServerKind));
    m_server = new QComboBox;
    m_server->setObjectName(QStringLiteral("ServerName"));
    // Editable, so a server other than the one offered can be typed; values() reads the text, not
    // the index.
    m_server->setEditable(true);
    m_server->addItem(QStringLiteral("localhost"));
    m_integrated = new QRadioButton(t(st::kIntegratedSecurity));
    m_integrated->setObjectName(QStringLiteral("IntegratedSecurity"));
    m_specificLogin = new QRadioButton(t(st::kSpecificLogin));
    m_specificLogin->setObjectName(QStringLiteral("SpecificLogin"));
    m_user = new QLineEdit;
    m_user->setObjectName(QStringLiteral("UserName"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_database = new QComboBox;
    m_database->setObjectName(QStringLiteral("DatabaseName"));
    // Editable too: the database name can be typed without asking the server for its list.
    m_database->setEditable(true);
    auto* fillDbList = new QPushButton(t(st::kFillDbList));
    fillDbList->setObjectName(QStringLiteral("FillDbListButton"));
    auto* serverForm = new QFormLayout(m_serverBox);
    serverForm->addRow(t(st::kHotelServerName), m_server);
    serverForm->addRow(m_integrated);
    serverForm->addRow(m_specificLogin);
    serverForm->addRow(t(st::kHotelUserName), m_user);
    serverForm->addRow(t(st::kHotelPassword), m_password);
    serverForm->addRow(t(st::kHotelDatabaseName), rowOf(m_database, fillDbList));

    m_fileBox = new QGroupBox(t(st::kHotelFileKind));
    m_file = new QLineEdit;
    m_file->setObjectName(QStringLiteral("HotelFile"));
    auto* fileButton = browseButton(QStringLiteral("HotelFileButton"));
    auto* fileForm = new QFormLayout(m_fileBox);
    fileForm->addRow(t(st::kHotelFile), rowOf(m_file, fileButton));

    // Not editable, unlike the other two lists: a service counts only as a chosen item, whose data
    // carries its id. Index -1 means none chosen.
    m_services = new QComboBox;
    m_services->setObjectName(QStringLiteral("ServiceList"));
    m_services->setMinimumContentsLength(16);
    m_fillList = new QPushButton(t(st::kFillList));
    m_fillList->setObjectName(QStringLiteral("FillListButton"));
    auto* serviceForm = new QFormLayout;
    serviceForm->addRow(t(st::kServiceNo), rowOf(m_services, m_fillList));

    m_hotelStatus = new QLabel;
    m_hotelStatus->setObjectName(QStringLiteral("HotelStatus"));
    m_hotelStatus->setWordWrap(true);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_link);
    layout->addWidget(m_kindBox);
    layout->addWidget(m_serverBox);
    layout->addWidget(m_fileBox);
    layout->addLayout(serviceForm);
    layout->addWidget(m_hotelStatus);
    layout->addStretch(1);

    // One handler serves all five buttons. Switching a radio pair toggles both of its buttons and
    // so runs it twice, which does no harm because it works everything out afresh from the current
    // state.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             m_link, m_kindServer, m_kindFile, m_integrated, m_specificLogin})
        connect(b, &QAbstractButton::toggled, this, [this] { updateEnabled(); });
    connect(fileButton, &QPushButton::clicked, this, &OptionsWindow::chooseHotelFile);
    connect(fillDbList, &QPushButton::clicked, this, &OptionsWindow::fillDatabaseList);
    // The current choice is read before the refill empties the list, so it can be selected again;
    // 0 stands for no choice.
    connect(m_fillList, &QPushButton::clicked, this, [this] {
        const int chosen = m_services->currentIndex() >= 0 ? m_services->currentData().toInt() : 0;
        fillServices(chosen, /*quiet=*/false);
    });
    return page;
}

// The setChecked calls may run updateEnabled while only some fields are filled; the call at the
// end settles the final state. The service list is left empty for fillServices.
void OptionsWindow::showValues(const ServerOptions& options) {
    m_doBackup->setChecked(options.doBackup);
    m_backupPath->setText(options.backupPath);
    // The field shows the stored count as it is, also beyond the usual range.
    m_backupCount->setRange(std::min(0, options.backupCount),
                            std::max(kMaxBackupCount, options.backupCount));
    // A spin box clamps to its range, so the range is widened first. A stored 1500 gives 0 to
    // 1500, and a stored -3 gives -3 to 999; without that, saving would write the clamped number.
    m_backupCount->setValue(options.backupCount);

    m_link->setChecked(options.linkOn);
    const bool server = options.kind == HotelDbKind::PostgreSQL;
    // Both buttons of a pair are set because an exclusive radio button cannot be unchecked
    // directly; it gives way only when its sibling is checked.
    m_kindServer->setChecked(server);
    m_kindFile->setChecked(!server);
    m_server->setCurrentText(options.server);
    m_integrated->setChecked(options.integrated);
    m_specificLogin->setChecked(!options.integrated);
    m_user->setText(options.user);
    m_password->setText(options.password);
    // One option holds either a database name or a file path, depending on the kind. It fills the
    // matching field and the other is blanked, so a path never shows up as a database name.
    m_database->setCurrentText(server ? options.databaseOrFile : QString());
    m_file->setText(server ? QString() : options.databaseOrFile);
    m_services->clear();
    updateEnabled();
}

// Disabled fields are read as well, so switching backup or integrated security on does not drop
// what the other fields hold.
ServerOptions OptionsWindow::values() const {
    ServerOptions options;
    options.doBackup = m_doBackup->isChecked();
    options.backupPath = m_backupPath->text().trimmed();
    options.backupCount = m_backupCount->value();
    options.linkOn = m_link->isChecked();
    options.kind = m_kindServer->isChecked() ? HotelDbKind::PostgreSQL : HotelDbKind::SQLite;
    options.server = m_server->currentText().trimmed();
    options.integrated = m_integrated->isChecked();
    options.user = m_user->text().trimmed();
    // Not trimmed, unlike the other texts, since blanks can be part of a password.
    options.password = m_password->text();
    // Uses the kind set just above, mirroring the split in showValues; text in the field of the
    // other kind is left out.
    options.databaseOrFile = options.kind == HotelDbKind::PostgreSQL
                                 ? m_database->currentText().trimmed()
                                 : m_file->text().trimmed();
    options.serviceId = m_services->currentIndex() >= 0 ? m_services->currentData().toInt() : 0;
    return options;
}

// Derives every enabled state from the check boxes, radio buttons and m_servicesUsable, so it can
// be called at any time and in any number. Code that changes m_servicesUsable must call it, as no
// signal does.
void OptionsWindow::updateEnabled() {
    const bool backup = m_doBackup->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_backupPath, m_backupPathButton, m_backupCount})
        w->setEnabled(backup);

    const bool link = m_link->isChecked();
    const bool server = m_kindServer->isChecked();
    m_kindBox->setEnabled(link);
    m_serverBox->setEnabled(link && server);
    // The link need not be tested here: a disabled group box disables its children whatever their
    // own setting, and the setting takes effect once the box is enabled.
    m_user->setEnabled(!m_integrated->isChecked());
    m_password->setEnabled(!m_integrated->isChecked());
    m_fileBox->setEnabled(link && !server);
    m_fillList->setEnabled(link);
    // After a failed read the list stays disabled while the Fill List button remains usable for
    // another try.
    m_services->setEnabled(link && m_servicesUsable);
    m_hotelStatus->setEnabled(link);
}

void OptionsWindow::showError(const QString& text) {
    QMessageBox::critical(this, windowTitle(), text);
}

void OptionsWindow::chooseBackupFolder() {
    QString folder =
        QFileDialog::getExistingDirectory(this, t(st::kSelectBackupPath), m_backupPath->text());
    // An empty answer means the chooser was cancelled; the field keeps its text.
    if (folder.isEmpty()) return;
    // Gives the path the same form as the default, ending in one slash: "/srv/copies" becomes
    // "/srv/copies/", while "/" stays as it is.
    if (!folder.endsWith(u'/')) folder += u'/';
    m_backupPath->setText(folder);
}

void OptionsWindow::chooseHotelFile() {
    const QString current = m_file->text().trimmed();
    // Starts beside the file already named: for "/srv/hotel/a.db" that is "/srv/hotel".
    const QString start =
        current.isEmpty() ? m_dataDir + QStringLiteral("Data/") : QFileInfo(current).path();
    const QString file =
        QFileDialog::getOpenFileName(this, t(st::kSelectHotelFile), start, t(st::kHotelFileFilter));
    if (!file.isEmpty()) m_file->setText(file);
}

// Works from what the fields hold now, saved or not. On failure the old list and the typed name
// stay untouched.
void OptionsWindow::fillDatabaseList() {
    const Result<HotelConnectionInfo> server = hotelServerOf(values());
    if (!server) {
        showError(server.error());
        return;
    }
    // Declared outside the block so the result outlives the wait cursor, which must be gone before
    // an error box opens.
    Result<QStringList> names = QStringList();
    {
        const BusyCursor busy;
        names = listDatabases(*server);
    }
    if (!names) {
        showError(names.error());
        return;
    }
    // Clearing wipes the edit text and adding items selects the first one, so the name is saved
    // and put back, even when the server does not list it.
    const QString chosen = m_database->currentText();
    m_database->clear();
    m_database->addItems(*names);
    m_database->setCurrentText(chosen);
}

// Takes the connection from the fields as they stand and blocks until the hotel database answers.
// Every failure goes through fail, so the list, m_servicesUsable and the enabled states change
// together.
bool OptionsWindow::fillServices(int keepId, bool quiet) {
    const ServerOptions options = values();
    m_hotelStatus->clear();
    // Why the list could not be read: an error box, or on opening a line on the page with the
    // stored service kept as the list's only item.
    auto fail = [&](const QString& why) {
        m_services->clear();
        m_servicesUsable = false;
        if (quiet) {
            m_hotelStatus->setText(why);
            // The first item added to an empty list becomes current, so values() still returns the
            // stored id and OK can save while the hotel is unreachable. With id 0 the list stays
            // empty, and onOk asks for a service if the link is on.
            if (keepId != 0) m_services->addItem(QString::number(keepId), keepId);
        } else {
            showError(why);
        }
        updateEnabled();
        return false;
    };
    // Checked first, so that an unnamed database or file is reported without any connection
    // attempt.
    if (options.databaseOrFile.isEmpty()) return fail(t(st::kSelectHotelDb));
    const Result<HotelConnectionInfo> info = hotelConnectionOf(options);
    if (!info) return fail(info.error());
    Result<DataSet> services = DataSet();
    {
        const BusyCursor busy;
        services = hotelServices(*info);
    }
    if (!services) return fail(services.error());

    // The old items go only once the new ones have been read.
    m_services->clear();
    const QString nameField = m_rightToLeft ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
    for (int row = 0; row < services->rowCount(); ++row) {
        const int id = services->value(row, u"Item_id").toInt();
        // The text is for reading, such as "7 - " and the name; the id travels as item data, which
        // values() and findData use.
        m_services->addItem(QString::number(id) + QStringLiteral(" - ") +
                                services->value(row, nameField).toString(),
                            id);
    }
    // Adding items has selected the first one. An id not in the list makes findData answer -1,
    // which clears that selection, so a vanished service is not silently replaced by another.
    m_services->setCurrentIndex(m_services->findData(keepId));
    m_servicesUsable = true;
    updateEnabled();
    return true;
}

// Saves first and closes last; each failure returns early, leaving the window open with the
// entries intact.
void OptionsWindow::onOk() {
    const ServerOptions options = values();
    if (options.linkOn && m_services->currentIndex() < 0) {
        // Brings the page forward before the message, as the user may be on the backup page. The
        // lookup depends on the object name given in makeHotelPage; change both together.
        m_pages->setCurrentWidget(findChild<QWidget*>(QStringLiteral("HotelPage")));
        showError(t(st::kSelectService));
        m_services->setFocus();
        return;
    }
    SettingsStore store(m_data, m_dataDir, {});
    if (const Status saved = saveServerOptions(store, options); !saved) {
        showError(saved.error());
        return;
    }
    // Emitted only after a successful save, so a receiver that reads the settings again finds the
    // new values.
    emit settingsSaved();
    accept();
}

}  // namespace quorvane
