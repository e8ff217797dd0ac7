// The client's start-up sequence against the real server: connect (with the connection setup
// screen when the stored connection fails), version check, login, main window.
#include "client/ui/login_screen.h"
#include "client/ui/main_window.h"
#include "client/ui/setup_connection_screen.h"
#include "client/ui/shell_commands.h"
#include "client/ui/startup.h"
#include "common/program_folders.h"
#include "common/text_codec.h"
#include "protocol/rpc_client.h"
#include "ui_test_support.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTcpServer>
#include <QToolBar>

namespace quorvane::uitest {

namespace {

// Clicks a dialog's button after the step returns, so that a box it opens is answered by the
// next step.
void clickLater(QWidget* dialog, const QString& buttonName) {
    auto* button = dialog->findChild<QPushButton*>(buttonName);
    // On a missing button this records the failure and leaves only this helper, so no click is
    // queued.
    QVERIFY2(button, qPrintable(buttonName));
    // A zero timer fires once control is back in the event loop. The button is also the context
    // object, so the click is dropped if the button is destroyed first.
    QTimer::singleShot(0, button, &QPushButton::click);
}

// A login screen step: records what it showed, types the password and presses Ok.
ModalDriver::Step typeLogin(const QString& password, QStringList* seen = nullptr) {
    // The step runs long after typeLogin has returned, so the password is captured by value. The
    // list is captured as a pointer and must outlive the driver's run.
    return [password, seen](QWidget* w) {
        auto* login = dynamic_cast<TSecLogin*>(w);
        QVERIFY2(login, qPrintable(w->objectName()));
        if (seen)
            *seen << login->windowTitle() << login->userNameEdit()->text()
                  << login->passwordEdit()->text();
        // The fields are overwritten only after they were recorded, so the list holds what the
        // screen itself had filled in: caption, user name, password.
        login->userNameEdit()->setText(kAdminUser);
        login->passwordEdit()->setText(password);
        clickLater(login, QStringLiteral("ok"));
    };
}

// A port on which nothing listens.
quint16 deadPort() {
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the listener leaves that number unused, so
    // a connection to it fails as long as no other program takes it.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace

// Runs the whole start-up sequence against one server shared by all tests, with a new TestClient
// and main window in each. runStartupSequence returns only when the sequence has ended, so every
// dialog it will raise needs its step queued beforehand, in the order of appearance. Qt Test runs
// the slots in the order they are declared, which keeps the test that locks the administrator's
// name last.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_server.start(why), qPrintable(why));
    }

    void startupLogsInAndShowsTheMainWindow() {
        TestClient client(m_server);
        QVERIFY(client.app().settings().setLastUserName(kAdminUser));
        TClientMainForm window;
        registerShellCommands(client.app(), window);

        QStringList seen;
        ModalDriver driver;
        driver.then(typeLogin(kAdminPassword, &seen));
        QCOMPARE(runStartupSequence(window), StartupResult::LoggedIn);
        // Proves that the queued steps were all used up. The result alone would not show a dialog
        // that never came.
        QVERIFY(driver.done());
        // The login screen: its caption, the last user's name, an empty password.
        QCOMPARE(seen, QStringList({QStringLiteral("User login"), kAdminUser, QString()}));

        QVERIFY(window.isVisible());
        QCOMPARE(window.statusText(), QStringLiteral("Server connected"));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quorvane 10 - Telephony Billing System"));
        QStringList menus;
        for (QMenu* menu : window.menus()) menus << menu->title();
        QCOMPARE(menus, QStringList({QStringLiteral("Setup"), QStringLiteral("Invoices"),
                                     QStringLiteral("Reports"), QStringLiteral("Tools")}));
        QCOMPARE(window.toolBar()->actions().size(), 11);
        QVERIFY(window.toolBar()->isVisible());
        QVERIFY(!window.liveCallList()->isVisible());
        // The login stored the user's rights and the settings record.
        QCOMPARE(client.app().rights().user().User_name, kAdminUser);
        QCOMPARE(client.app().setup().GRowCount, 31);
        window.endProgram();
    }

    void threeWrongPasswordsEndTheStartup() {
        TestClient client(m_server);
        TClientMainForm window;
        ModalDriver driver;
        // Each attempt takes two steps, the login screen and then the refusal box. If the screen
        // gave up earlier, steps would be left over and done() would fail.
        for (int attempt = 0; attempt < TSecLogin::kAttempts; ++attempt) {
            driver.then(typeLogin(QStringLiteral("adm1n-pass")));  // letter case differs
            driver.answerBox(QStringLiteral("Ok"));
        }
        QCOMPARE(runStartupSequence(window), StartupResult::LoginRefused);
        QVERIFY(driver.done());
        // A list of kAttempts copies of the text, so one comparison checks both the number of
        // boxes and their wording.
        QCOMPARE(driver.texts(), QStringList(TSecLogin::kAttempts,
                                             QStringLiteral("Incorrect user name or password.")));
        QVERIFY(!window.isVisible());
        QVERIFY(!client.app().isConnected());
        // typeLogin did type the administrator's name, but a refused login must not store it as
        // the last user.
        QVERIFY(client.app().settings().lastUserName().isEmpty());
    }

    void loginCancelEndsTheStartup() {
        TestClient client(m_server);
        TClientMainForm window;
        ModalDriver driver;
        // Cancel gives the same result as running out of attempts, but without a message box.
        driver.then([](QWidget* w) { clickLater(w, QStringLiteral("cancel")); });
        QCOMPARE(runStartupSequence(window), StartupResult::LoginRefused);
        QVERIFY(!window.isVisible());
    }

    void arabicLoginShowsArabicMessage() {
        TestClient client(m_server);
        QVERIFY(client.app().settings().setLastUserName(kAdminUser));
        setAppLanguage(Language::Arabic);
        TClientMainForm window;
        QStringList seen;
        ModalDriver driver;
        driver.then(typeLogin(QStringLiteral("wrong"), &seen));
        driver.answerBox(QStringLiteral("موافق"));
        driver.then(typeLogin(kAdminPassword));
        // The result is kept in a variable so that the language is put back before a failing check
        // can leave the function and pass Arabic on to the next tests.
        const StartupResult result = runStartupSequence(window);
        setAppLanguage(Language::English);
        QCOMPARE(result, StartupResult::LoggedIn);
        QCOMPARE(seen.value(0), QStringLiteral("دخول المستخدم"));
        // (the box's rich text shows the message's double blank as one)
        QCOMPARE(driver.texts().size(), 1);
        QCOMPARE(driver.texts().value(0).simplified(),
                 QStringLiteral("اسم المستخدم  أو كلمة المرور غير صحيحة.").simplified());
        QCOMPARE(window.statusText(), QStringLiteral("تم التوصيل بالخادم"));
        QCOMPARE(window.layoutDirection(), Qt::RightToLeft);
        window.endProgram();
    }

    void connectionFailureThenCancelEndsWithoutMainWindow() {
        TestClient client(m_server);
        const quint16 port = deadPort();
        // The first field is the TCP port and the third the connection type; the port is read back
        // at the end of the test.
        QVERIFY(client.app().settings().setConnection({port, 0, coLocal, {}, {}}));
        client.app().setTimeouts(3000, 3000);
        TClientMainForm window;

        QString title, shownPort;
        bool localChecked = false;
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        driver.then([&](QWidget* w) {
            auto* setup = dynamic_cast<TSetupConnection*>(w);
            QVERIFY(setup);
            // Values are copied out here and compared after the run, because the screen belongs to
            // the sequence and a failed check inside a step would leave only the step.
            title = setup->windowTitle();
            shownPort = setup->localTcpEdit()->text();
            localChecked = setup->group(coLocal)->isChecked() &&
                           !setup->group(coNetwork)->isChecked() &&
                           !setup->group(coWeb)->isChecked();
            clickLater(setup, QStringLiteral("cancel"));
        });
        QCOMPARE(runStartupSequence(window), StartupResult::SetupCancelled);
        QVERIFY(driver.done());
        // Only the fixed beginning is compared, since the error text after the line break depends
        // on the system.
        QVERIFY2(driver.texts().value(0).startsWith(
                     QStringLiteral("Can't connect to  server due to the following error:\n")),
                 qPrintable(driver.texts().value(0)));
        QCOMPARE(title, QStringLiteral("Setup connection"));
        QCOMPARE(shownPort, QString::number(port));
        QVERIFY(localChecked);
        QVERIFY(!window.isVisible());
        // Nothing was stored by the cancelled screen.
        QCOMPARE(client.app().settings().connection().tcpPort, int(port));
    }

    void setupOkWithAGoodPortStoresItAndContinues() {
        TestClient client(m_server);
        QVERIFY(client.app().settings().setConnection(
            {deadPort(), 0, coNetwork, QStringLiteral("127.0.0.1"), {}}));
        client.app().setTimeouts(3000, 10000);
        TClientMainForm window;

        // A dead port for the screen's own connection test. The run goes: box for the stored
        // connection, setup with the dead port, box for the failed test, setup with the server's
        // port, login. That is five steps, of which two are boxes.
        const quint16 stillDead = deadPort();
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));  // the stored connection fails
        driver.then([&](QWidget* w) {
            auto* setup = dynamic_cast<TSetupConnection*>(w);
            QVERIFY(setup);
            QVERIFY(setup->group(coNetwork)->isChecked());
            // Both groups are set explicitly, so the step does not rely on one group clearing the
            // other.
            setup->group(coLocal)->setChecked(true);
            setup->group(coNetwork)->setChecked(false);
            setup->localTcpEdit()->setText(QString::number(stillDead));
            clickLater(setup, QStringLiteral("ok"));
        });
        driver.answerBox(QStringLiteral("Ok"));  // the test fails: the screen stays
        driver.then([&](QWidget* w) {
            auto* setup = dynamic_cast<TSetupConnection*>(w);
            QVERIFY(setup);
            QVERIFY(setup->isVisible());
            // Only the port changes here. The choice of the local connection made in the earlier
            // step must have survived the failed test, as the stored type checked below shows.
            setup->localTcpEdit()->setText(QString::number(m_server.tcpPort()));
            clickLater(setup, QStringLiteral("ok"));
        });
        driver.then(typeLogin(kAdminPassword));
        QCOMPARE(runStartupSequence(window), StartupResult::LoggedIn);
        QVERIFY(driver.done());
        QCOMPARE(driver.texts().size(), 2);
        QVERIFY(!driver.texts().value(1).isEmpty());  // the test's own error

        // Read back from the settings: the type has gone from network to local, and the port from
        // the dead one to the server's.
        const ConnectionSettings stored = client.app().settings().connection();
        QCOMPARE(stored.type, coLocal);
        QCOMPARE(stored.tcpPort, int(m_server.tcpPort()));
        QCOMPARE(window.statusText(), QStringLiteral("Server connected"));
        window.endProgram();
    }

    void anotherServerVersionEndsAfterMessage6() {
        // A client of the next release against this server.
        TestClient client(m_server);
        client.app().setExpectedServerVersion(QStringLiteral("10.0.7"));
        TClientMainForm window;
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        // No login step is queued, because the version is compared before the login screen would
        // appear.
        QCOMPARE(runStartupSequence(window), StartupResult::VersionMismatch);
        QCOMPARE(driver.texts(), QStringList({QStringLiteral(
                                     "The Server version and client version are not the same.")}));
        QCOMPARE(exitCodeOf(StartupResult::VersionMismatch), 1);
        QVERIFY(!window.isVisible());
        QVERIFY(!client.app().isConnected());
    }

    void emptyFolderKeepsWhatLinksPointAt() {
        QTemporaryDir dir;
        const QString temp = dir.path() + QStringLiteral("/Temp/");
        emptyFolder(temp, SubfolderRule::Keep);  // created when missing
        QVERIFY(QDir(temp).exists());
        QTemporaryDir elsewhere;
        QFile kept(elsewhere.path() + QStringLiteral("/kept.txt"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        // Nothing is written to the file; its existence is all that is checked later.
        kept.close();
        QFile file(temp + QStringLiteral("old.tmp"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The link in the folder to be emptied points at a folder outside it. emptyFolder has to
        // remove the link itself and not follow it, or kept.txt would be deleted.
        QVERIFY(QFile::link(elsewhere.path(), temp + QStringLiteral("link")));
        emptyFolder(temp, SubfolderRule::Keep);
        // Hidden and System are included so that hidden entries and broken links count as
        // leftovers too. Without NoDotAndDotDot the folder would never look empty.
        QVERIFY(QDir(temp).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                   QDir::NoDotAndDotDot));
        QVERIFY(QFile::exists(elsewhere.path() + QStringLiteral("/kept.txt")));
    }

    // Last of the suite: it leaves the administrator's name waiting for a few seconds.
    void aLoginDuringTheWaitAfterFailuresSaysSoAndIsNotCounted() {
        // Eight wrong passwords from another client, each after the wait the one before it
        // started (attempts during a wait are not checked): the name now waits 4 s.
        TcpRpcClient other;
        QVERIFY(other.connectTo(QStringLiteral("127.0.0.1"), m_server.tcpPort()).ok());
        // Both the user name and the password are sent in this form: URL-encoded first, then
        // passed through the password encoding.
        const auto wire = [](const QString& text) { return *encodePasswordText(urlEncode(text)); };
        static const QRegularExpression seconds(QStringLiteral("(\\d+) seconds"));
        // The header has no increment on purpose: a try counts only when the server really checked
        // the password. A reply naming a wait, say "3 seconds", makes the loop sleep 3 * 1000 +
        // 100 = 3100 ms and repeat the same try.
        for (int failed = 0; failed < 8;) {
            QVERIFY(other.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                               {wire(kAdminUser), wire(QStringLiteral("guess"))}));
            // The call succeeds even for a refused login, so the reason is asked for separately,
            // on the same connection and before the next try.
            const auto reason =
                other.call(QStringLiteral("TUserSecurity"), QStringLiteral("ErrorMessage"), {});
            QVERIFY(reason);
            const auto wait = seconds.match(reason->at(0).toString());
            if (wait.hasMatch())
                QTest::qWait(wait.captured(1).toInt() * 1000 + 100);
            else
                ++failed;
        }
        TestClient client(m_server);
        TClientMainForm window;
        ModalDriver driver;
        // More tries than the screen allows: none of them counts, so it stays open.
        for (int attempt = 0; attempt < TSecLogin::kAttempts + 1; ++attempt) {
            driver.then(typeLogin(kAdminPassword));
            driver.answerBox(QStringLiteral("Ok"));
        }
        driver.then([](QWidget* w) { clickLater(w, QStringLiteral("cancel")); });
        QCOMPARE(runStartupSequence(window), StartupResult::LoginRefused);
        QVERIFY(driver.done());
        QCOMPARE(driver.texts().size(), TSecLogin::kAttempts + 1);
        // The number of seconds varies, so only the text around it is compared. A percent sign
        // would mean that the placeholder for the number was not filled in.
        for (const QString& text : driver.texts())
            QVERIFY2(text.startsWith(QStringLiteral("Too many failed logins. Try again in ")) &&
                         text.endsWith(QStringLiteral(" seconds.")) && !text.contains(u'%'),
                     qPrintable(text));
    }

private:
    // Lives for the whole suite, so failed logins counted in one test still have their effect in
    // the tests after it.
    TestServer m_server;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::StartupTest)
#include "startup_test.moc"
