// The tray QuorvaneSvr and its windows.
#include "tray.h"

#include "backup_texts.h"
#include "backup_windows.h"
#include "command_line.h"
#include "options_window.h"
#include "database_creation.h"
#include "server_host.h"
#include "server_texts.h"
#include "common/termination_signals.h"
#include "server/translated.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include <cstdio>

namespace quorvane {

namespace st = server_texts;

namespace {

// Window language for the whole program. runTray sets it once from the command line, before it
// builds its first dialog; t(), language() and the menu handlers read it afterwards, so it must
// not change while windows are open.
bool g_rtl = false;

QString t(const BiText& text) {
    return text.in(g_rtl);
}
// The same choice as g_rtl, in the form that creationMessage and upgradeCompletedText take.
Language language() {
    return g_rtl ? Language::Arabic : Language::English;
}

// Draws the icon in memory, so no image file has to be installed. It uses QPixmap and therefore
// needs the application object to exist first.
QIcon serverIcon() {
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined contents; without this fill the area outside the rounded square
    // could show garbage.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1f, 0x6f, 0xb2));
    painter.setPen(Qt::NoPen);
    // A 28 pixel square placed at 2,2 leaves an even margin of 2 pixels in the 32 pixel picture (2
    // + 28 + 2).
    painter.drawRoundedRect(2, 2, 28, 28, 6, 6);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    // Pixels rather than points, so the letter keeps its proportion to the fixed 32 pixel picture
    // at any screen resolution.
    font.setPixelSize(18);
    painter.setFont(font);
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("Q"));
    return QIcon(pixmap);
}

// The port setting screen: both ports, prefilled 2013 and 8080.
class PortDialog : public QDialog {
public:
    PortDialog() {
        setWindowTitle(t(st::kPortCaption));
        auto* group = new QGroupBox(t(st::kPortPanel));
        auto* form = new QFormLayout(group);
        m_tcp = new QLineEdit(QStringLiteral("2013"));
        m_http = new QLineEdit(QStringLiteral("8080"));
        for (QLineEdit* edit : {m_tcp, m_http}) {
            // Gives each field a name that does not depend on the window language, for lookups
            // such as findChild.
            edit->setObjectName(edit == m_tcp ? QStringLiteral("tcpPort")
                                              : QStringLiteral("httpPort"));
            // Letters are refused while typing, but an empty field counts as unfinished input and
            // remains possible, which is why onOk tests for it. The edit owns its validator.
            edit->setValidator(new QIntValidator(1, 65535, edit));
        }
        form->addRow(t(st::kTcpPort), m_tcp);
        form->addRow(t(st::kHttpPort), m_http);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(t(st::kOk));
        buttons->button(QDialogButtonBox::Cancel)->setText(t(st::kCancel));
        // Ok goes to onOk and not straight to accept(), so the window can refuse and stay open.
        // Cancel rejects, which askPorts turns into nullopt.
        connect(buttons, &QDialogButtonBox::accepted, this, &PortDialog::onOk);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(group);
        layout->addWidget(buttons);
    }
    quint16 tcpPort() const { return static_cast<quint16>(m_tcp->text().toUInt()); }
    quint16 httpPort() const { return static_cast<quint16>(m_http->text().toUInt()); }

private:
    void onOk() {
        if (m_tcp->text().trimmed().isEmpty() || m_http->text().trimmed().isEmpty()) {
            QMessageBox::information(this, windowTitle(), t(st::kPortMessage1));
            return;
        }
        accept();
    }
    QLineEdit* m_tcp;
    QLineEdit* m_http;
};

// The database creation window: a new database (embedded file or PostgreSQL) with its first
// administrator, or an existing database adopted.
class CreationDialog : public QDialog {
public:
    // The window does the work itself: it ends as Accepted only after a database was created or
    // adopted and recorded through configPath. The folder must end with "/", since "Data/" is
    // appended to it directly.
    CreationDialog(QString dataDir, QString configPath)
        : m_dataDir(std::move(dataDir)), m_configPath(std::move(configPath)) {
        setWindowTitle(t(st::kCreateCaption));
        auto* form = new QFormLayout;
        m_driver = new QComboBox;
        // The item data is the Qt driver name. postgres() and request() read that and never the
        // caption, so they work the same in both languages.
        m_driver->addItem(t(st::kEmbedded), QStringLiteral("QSQLITE"));
        m_driver->addItem(t(st::kPostgres), QStringLiteral("QPSQL"));
        m_server = new QComboBox;
        m_server->setEditable(true);
        m_server->addItem(QStringLiteral("localhost"));
        m_server->setCurrentText(QString());
        m_login = new QLineEdit;
        m_loginPassword = new QLineEdit;
        m_loginPassword->setEchoMode(QLineEdit::Password);
        m_name = new QLineEdit(QStringLiteral("QuorvaneDB"));
        m_group = new QLineEdit(QStringLiteral("Administrators الإدارة"));
        m_pathCheck = new QCheckBox;
        m_path = new QLineEdit;
        // Read-only because the text should come from the folder picker alone, which guarantees
        // its closing "/".
        m_path->setReadOnly(true);
        auto* pathButton = new QPushButton(QStringLiteral("..."));
        auto* pathRow = new QHBoxLayout;
        pathRow->addWidget(m_pathCheck);
        pathRow->addWidget(m_path, 1);
        pathRow->addWidget(pathButton);
        m_user = new QLineEdit(QStringLiteral("Admin"));
        m_password = new QLineEdit;
        m_password->setEchoMode(QLineEdit::Password);
        m_confirm = new QLineEdit;
        m_confirm->setEchoMode(QLineEdit::Password);
        m_existingCheck = new QCheckBox(t(st::kChooseExisting));
        m_existing = new QComboBox;
        m_existing->setEditable(true);
        form->addRow(t(st::kDriver), m_driver);
        form->addRow(t(st::kServerName), m_server);
        form->addRow(t(st::kLoginName), m_login);
        form->addRow(t(st::kLoginPassword), m_loginPassword);
        form->addRow(t(st::kDatabaseName), m_name);
        form->addRow(t(st::kAdminGroup), m_group);
        form->addRow(t(st::kDatabasePath), pathRow);
        form->addRow(t(st::kUserName), m_user);
        form->addRow(t(st::kPassword), m_password);
        form->addRow(t(st::kConfirmPassword), m_confirm);
        form->addRow(m_existingCheck);
        form->addRow(t(st::kExistingName), m_existing);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->button(QDialogButtonBox::Ok)->setText(t(st::kOk));
        buttons->button(QDialogButtonBox::Cancel)->setText(t(st::kCancel));
        connect(buttons, &QDialogButtonBox::accepted, this, &CreationDialog::onOk);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(pathButton, &QPushButton::clicked, this, [this] {
            const QString start = m_dataDir + QStringLiteral("Data/");
            // Makes sure the folder exists so the picker can open in it; mkpath also succeeds when
            // it is already there.
            QDir().mkpath(start);
            QString folder = QFileDialog::getExistingDirectory(this, t(st::kSelectPath), start);
            if (folder.isEmpty()) return;
            // Keeps the form that the data folder has: "/srv/db" becomes "/srv/db/", while "/"
            // stays as it is. A cancelled picker has returned above and leaves the earlier path in
            // place.
            if (!folder.endsWith(u'/')) folder += u'/';
            m_path->setText(folder);
        });
        connect(m_existingCheck, &QCheckBox::toggled, this, [this](bool on) {
            // Looks up the names only when the box is ticked and the list is empty, so unticking
            // and ticking again does not repeat the query. A change of driver empties the list and
            // thereby allows a new one.
            if (on && m_existing->count() == 0) listExisting();
        });
        // Connected after the items were added, so filling the box does not call updateEnabled
        // while the other fields are still unset pointers.
        connect(m_driver, &QComboBox::currentIndexChanged, this, [this] { updateEnabled(); });
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);
        // No driver change has been signalled yet, so the first enabled state has to be set by
        // hand.
        updateEnabled();
    }

private:
    bool postgres() const { return m_driver->currentData().toString() == u"QPSQL"; }

    void updateEnabled() {
        for (QWidget* w : std::initializer_list<QWidget*>{m_server, m_login, m_loginPassword})
            w->setEnabled(postgres());
        // Names found with one driver mean nothing to the other. This also clears what was typed
        // into the editable box.
        m_existing->clear();
    }

    // Takes a snapshot of the fields for listing, adopting and creating alike. Names are trimmed;
    // the login and the passwords are passed exactly as typed, because a blank may belong to them.
    NewDatabaseRequest request() const {
        NewDatabaseRequest r;
        r.driver = m_driver->currentData().toString();
        r.host = m_server->currentText().trimmed();
        r.login = m_login->text();
        r.loginPassword = m_loginPassword->text();
        r.name = m_name->text().trimmed();
        // A picked folder counts only while its box is ticked. Ticked without a path, or a path
        // without the tick, both give the data folder.
        r.folder =
            m_pathCheck->isChecked() && !m_path->text().isEmpty() ? m_path->text() : m_dataDir;
        r.adminGroup = m_group->text().trimmed();
        r.adminUser = m_user->text().trimmed();
        r.adminPassword = m_password->text();
        r.confirmPassword = m_confirm->text();
        r.programDir = m_dataDir;
        return r;
    }

    void listExisting() {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const Result<QStringList> names = listDatabases(request());
        // Restored before any message box opens, so the user does not have to answer it under a
        // wait cursor. The query runs on this thread and blocks the window meanwhile.
        QApplication::restoreOverrideCursor();
        // Emptied on failure too, so the next tick of the box tries again.
        m_existing->clear();
        if (!names) {
            QMessageBox::critical(this, windowTitle(), names.error());
            return;
        }
        m_existing->addItems(*names);
    }

    // Either adopts or creates. Each failure shows its message and returns with the window open
    // and the entries kept; accept() is reached only after success.
    void onOk() {
        NewDatabaseRequest r = request();
        if (m_existingCheck->isChecked()) {
            // Replaces the name meant for a new database; the driver, server, login and folder
            // still come from the common fields.
            r.name = m_existing->currentText().trimmed();
            if (r.name.isEmpty()) {
                QMessageBox::critical(this, windowTitle(), creationMessage(1, language()));
                m_existing->setFocus();
                return;
            }
            const Result<QString> adopted = adoptAndRecordDatabase(r, m_configPath);
            if (!adopted) {
                QMessageBox::critical(this, windowTitle(), adopted.error());
                return;
            }
            QMessageBox::information(this, windowTitle(), creationMessage(9, language()));
            accept();
            return;
        }
        // 0 means no objection. Any other number selects both the message and the field to
        // correct: 3 shows message 3 and moves to the group, 4 to the user, and numbers not listed
        // below go to the password.
        if (const int message = validateNewDatabase(r); message != 0) {
            QMessageBox::critical(this, windowTitle(), creationMessage(message, language()));
            QWidget* focus = message == 1   ? static_cast<QWidget*>(m_name)
                             : message == 3 ? m_group
                             : message == 4 ? m_user
                                            : m_password;
            focus->setFocus();
            return;
        }
        const Result<QString> created = createAndRecordDatabase(r, m_configPath);
        if (!created) {
            QMessageBox::critical(this, windowTitle(), created.error());
            m_name->setFocus();
            return;
        }
        QMessageBox::information(this, windowTitle(), creationMessage(8, language()));
        accept();
    }

    QString m_dataDir;
    QString m_configPath;
    QComboBox* m_driver;
    QComboBox* m_server;
    QLineEdit* m_login;
    QLineEdit* m_loginPassword;
    QLineEdit* m_name;
    QLineEdit* m_group;
    QCheckBox* m_pathCheck;
    QLineEdit* m_path;
    QLineEdit* m_user;
    QLineEdit* m_password;
    QLineEdit* m_confirm;
    QCheckBox* m_existingCheck;
    QComboBox* m_existing;
};

// Answers the host's start-up questions with modal windows, so host.start() waits inside each call
// until the user has replied. The backup questions are handed on to m_backup, which takes the
// language at construction; create this object after g_rtl is set.
class TrayQuestions : public Questions {
public:
    TrayQuestions(QString dataDir, QString configPath)
        : m_dataDir(std::move(dataDir)), m_configPath(std::move(configPath)), m_backup(g_rtl) {}

    bool confirmDateWentBack() override { return m_backup.confirmDateWentBack(); }
    bool confirmReplaceOtherBackup() override { return m_backup.confirmReplaceOtherBackup(); }
    void progressStarted(bool restore) override { m_backup.progressStarted(restore); }
    void progressStep(int done, int total) override { m_backup.progressStep(done, total); }
    void progressEnded() override { m_backup.progressEnded(); }

    std::optional<std::pair<quint16, quint16>> askPorts() override {
        PortDialog dialog;
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return std::make_pair(dialog.tcpPort(), dialog.httpPort());
    }
    // Leaves the passed ServerConfig untouched: the window writes the connection through
    // m_configPath, so the caller's object does not hold it on return.
    bool createDatabase(ServerConfig&) override {
        CreationDialog dialog(m_dataDir, m_configPath);
        return dialog.exec() == QDialog::Accepted;
    }
    void showError(const QString& text) override {
        QMessageBox::critical(nullptr, t(st::kTitle), RaiseTranslated(text, g_rtl));
    }
    void showUpgrade(const QString&, const QString& to) override {
        QMessageBox box(QMessageBox::Information, t(st::kUpgradeTitle),
                        t(st::kUpgradeHeading) + u'\n' + upgradeCompletedText(to, language()));
        // Set before exec(), because changing a window flag hides a window that is already
        // visible.
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
        box.exec();
    }

private:
    QString m_dataDir;
    QString m_configPath;
    WindowBackupQuestions m_backup;
};

}  // namespace

// Answers 2 for a bad or unsuitable command line, 1 when the host cannot start, and otherwise the
// status of the event loop. The order matters: language first, then the host with its questions,
// then the menu whose handlers refer to both.
int runTray(QCoreApplication& coreApp) {
    // Valid only if the caller really created a QApplication; with a plain QCoreApplication the
    // cast would be undefined behaviour.
    auto& app = static_cast<QApplication&>(coreApp);
    const Result<CommandLine> cl = parseCommandLine(app.arguments());
    if (!cl) {
        QMessageBox::critical(nullptr, QStringLiteral("QuorvaneSvr"), cl.error());
        return 2;
    }
    // The server speaks English unless asked for Arabic windows.
    g_rtl = cl->language == u"ar";
    app.setLayoutDirection(g_rtl ? Qt::RightToLeft : Qt::LeftToRight);
    app.setApplicationDisplayName(QStringLiteral("Medorama Server"));
    app.setWindowIcon(serverIcon());
    // The tray usually has no window open, so without this, closing a box such as About would end
    // the server.
    app.setQuitOnLastWindowClosed(false);

    if (cl->createDb) return 2;  // handled headless

    // Declared before the menu and the tray, hence destroyed after them: the handlers below keep
    // references to host and cl.
    ServerHost host(cl->host);
    TrayQuestions questions(cl->host.dataDir, host.configPath());
    if (const Status s = host.start(questions); !s) {
        // A port in use gives two boxes, this translated warning and then the host's own text;
        // other errors give only the second.
        if (s.error().startsWith(QStringLiteral("Could not bind socket")))
            QMessageBox::warning(nullptr, t(st::kTitle), t(st::kBindWarning));
        QMessageBox::critical(nullptr, t(st::kTitle), s.error());
        return 1;
    }

    quitOnTerminationSignals(app);
    // The same line as the service prints, for whoever started the program from a terminal.
    std::printf("QuorvaneSvr: serving on TCP port %u and HTTP port %u\n", unsigned(host.tcpPort()),
                unsigned(host.httpPort()));
    // Into a pipe or file, stdout is buffered in blocks, so without the flush a waiting reader
    // might not see the line until the program ends.
    std::fflush(stdout);

    QMenu menu;
    QAction* shutDown = menu.addAction(t(st::kShutDown));
    menu.addSeparator();
    QAction* options = menu.addAction(t(st::kGeneralOptions));
    QAction* restore = menu.addAction(t(st::kRestoreDatabase));
    QAction* about = menu.addAction(t(st::kAbout));
    // No is the default button, so a stray Enter keeps the server running. quit() only ends the
    // event loop; the actual stop follows after app.exec().
    QObject::connect(shutDown, &QAction::triggered, &app, [&app] {
        const QString question = t(st::kShutdownPrefix) + t(st::kSystemName);
        if (QMessageBox::question(nullptr, t(st::kTitle), question,
                                  QMessageBox::Yes | QMessageBox::No,
                                  QMessageBox::No) == QMessageBox::Yes)
            app.quit();
    });
    QObject::connect(options, &QAction::triggered, &app, [&host, &cl] {
        // Fetched at each opening, on the main thread, because the data access belongs to the
        // calling thread.
        const Result<SqlDataAccess*> data = host.data();
        if (!data) {
            QMessageBox::critical(nullptr, t(st::kTitle), data.error());
            return;
        }
        // The hotel link reads its settings on each call, so what is saved here applies to the
        // next hotel call without a restart.
        OptionsWindow window(**data, cl->host.dataDir, g_rtl);
        QObject::connect(&window, &OptionsWindow::settingsSaved, [&host] {
            host.log().WriteServerLog(QStringLiteral("General options saved"));
        });
        window.exec();
    });
    QObject::connect(restore, &QAction::triggered, &app, [&host, &app] {
        // Read again at each opening, so a backup path just saved under General Options is used at
        // once.
        const Result<BackupSettings> backup = host.backupSettings();
        if (!backup) {
            QMessageBox::critical(nullptr, t(st::kTitle), backup.error());
            return;
        }
        RestoreWindow window(backup->folder, QDate::currentDate(), g_rtl,
                             [&host](const QString& file, int position) {
                                 // The restore gets its own progress windows; its Status goes back
                                 // to the RestoreWindow that called.
                                 WindowBackupQuestions progress(g_rtl);
                                 return host.restoreBackup(file, position, progress);
                             });
        if (window.exec() != QDialog::Accepted) return;
        // The database now holds the restored set: the server ends, and its next start serves
        // the restored database.
        host.stop();
        QApplication::closeAllWindows();
        QMessageBox::information(nullptr, t(st::kTitle), t(backup_texts::kConnectionWillClose));
        app.quit();
    });
    QObject::connect(about, &QAction::triggered, &app, [&host] {
        QMessageBox::about(nullptr, t(st::kAbout),
                           t(st::kSystemName) + u'\n' + t(st::kVersion) + QStringLiteral(": ") +
                               host.databaseVersion());
    });

    QSystemTrayIcon tray(serverIcon());
    tray.setToolTip(t(st::kTitle));
    // The icon does not take ownership of the menu, which must therefore outlive it; being
    // declared earlier, it does.
    tray.setContextMenu(&menu);
    tray.show();
    // Without a notification area the menu lives in a small window of its own.
    std::unique_ptr<QWidget> window;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        window = std::make_unique<QWidget>();
        window->setWindowTitle(t(st::kTitle));
        auto* layout = new QVBoxLayout(window.get());
        layout->addWidget(new QLabel(QStringLiteral("TCP ") + QString::number(host.tcpPort()) +
                                     QStringLiteral(" / HTTP ") +
                                     QString::number(host.httpPort())));
        for (QAction* action : {shutDown, options, restore, about}) {
            auto* button = new QPushButton(action->text());
            // The buttons trigger the menu's own actions, so both ways run the same handlers,
            // including the shutdown question.
            QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
            layout->addWidget(button);
        }
        window->show();
    }
    const int status = app.exec();
    // Shut down, a finished restore and a termination signal all arrive here through quit(), so
    // the host is stopped before the locals above are destroyed. The log line comes after the stop
    // has completed.
    host.stop();
    host.log().WriteServerLog(QStringLiteral("Server stopped"));
    return status;
}

}  // namespace quorvane
