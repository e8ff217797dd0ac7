// Support for the client's window tests (Qt Test, offscreen platform): a real QuorvaneSvr with a
// fresh embedded database, a client data folder pointing at it, a ClientApp logged in as its
// administrator, and a driver that answers modal windows (message boxes, dialogs) as they open.
#pragma once

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/client_settings.h"
#include "client/host/client_app.h"
#include "client/ui/screen_dialog.h"
#include "server_process.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quorvane::uitest {

inline const QString kAdminUser = QStringLiteral("Admin");
inline const QString kAdminPassword = QStringLiteral("Adm1n-Pass");

// A QuorvaneSvr of the test binary: created and started once (initTestCase), stopped at the end.
class TestServer {
public:
    // Creates the database with the administrator and starts the server; false with why.
    bool start(QString& why) {
        m_server = std::make_unique<ServerProcess>(SqlBackend::SQLite);
        Status s = m_server->create(kAdminPassword);
        if (s) s = m_server->start();
        if (!s) why = s.error();
        return bool(s);
    }
    ServerProcess& process() { return *m_server; }
    // Stops the server when it was started.
    void stop() {
        if (m_server) m_server->stop();
    }
    quint16 tcpPort() const { return m_server->tcpPort(); }
    quint16 httpPort() const { return m_server->httpPort(); }

private:
    std::unique_ptr<ServerProcess> m_server;
};

// Writes the connection of a client data folder: the local machine over TCP on port.
inline bool pointClientAt(const QString& dataDir, quint16 tcpPort) {
    ClientSettings settings(dataDir);
    return bool(settings.setConnection({tcpPort, 0, coLocal, {}, {}}));
}

// A client data folder pointing at the server and the ClientApp on it.
class TestClient {
public:
    explicit TestClient(const TestServer& server) {
        pointClientAt(m_dir.path(), server.tcpPort());
        m_app = std::make_unique<ClientApp>(m_dir.path());
        m_app->setTimeouts(10000, 30000);
    }
    ClientApp& app() { return *m_app; }
    QString dataDir() const { return m_dir.path() + u'/'; }
    // Connects and logs in; false with why.
    bool loginAs(const QString& user, const QString& password, QString& why) {
        const Status connected = m_app->ServerConnect();
        if (!connected) {
            why = connected.error();
            return false;
        }
        const Result<bool> in = m_app->login(user, password);
        if (!in || !*in) {
            why = in ? QStringLiteral("wrong user name or password") : in.error();
            return false;
        }
        return true;
    }
    bool loginAdmin(QString& why) { return loginAs(kAdminUser, kAdminPassword, why); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ClientApp> m_app;
};

// The account text of a clerk without administration rights, for restricted rights lists.
inline const QString kClerkAccount =
    QStringLiteral("7|Clerk|2|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE");

// Replaces the logged-in user's rights with a restricted list for a part of a test and puts the
// rights back when destroyed (or at restore()), also when the test fails half way.
class RestrictedRights {
public:
    explicit RestrictedRights(ClientApp& app) : m_app(app), m_saved(app.rights()) {}
    // The rights of accountText (an account text) with the screen rights of screensText.
    RestrictedRights(ClientApp& app, const QString& accountText, const QString& screensText)
        : RestrictedRights(app) {
        m_loaded = load(accountText, screensText);
    }
    ~RestrictedRights() { restore(); }
    RestrictedRights(const RestrictedRights&) = delete;
    RestrictedRights& operator=(const RestrictedRights&) = delete;

    bool load(const QString& accountText, const QString& screensText) {
        return bool(m_app.rights().LoadUserRights(accountText, screensText, m_app.screens()));
    }
    // Whether the list given to the constructor loaded.
    bool loaded() const { return m_loaded; }
    void restore() { m_app.rights() = m_saved; }

private:
    ClientApp& m_app;
    const UserRights m_saved;
    bool m_loaded = false;
};

// The set-up most window tests share: a server of the test binary and a client logged in to it.
// start() in initTestCase, stop() in cleanupTestCase.
class LoggedInFixture {
public:
    // Starts the server and logs a client in as the administrator; false with why.
    bool start(QString& why) {
        return m_server.start(why) && relogin(kAdminUser, kAdminPassword, why);
    }
    // Ends the current client and logs a fresh one in (only one ClientApp exists at a time).
    bool relogin(const QString& user, const QString& password, QString& why) {
        m_client.reset();
        m_client = std::make_unique<TestClient>(m_server);
        return m_client->loginAs(user, password, why);
    }
    // Ends the client, then the server.
    void stop() {
        m_client.reset();
        m_server.stop();
    }
    TestServer& server() { return m_server; }
    TestClient& client() { return *m_client; }
    ClientApp& app() { return m_client->app(); }

    // For init() and cleanup() of tests that change the language or the rights: each test
    // starts in English with the rights as logged in, and both are put back after it.
    void beginTest() {
        setAppLanguage(Language::English);
        m_rights.emplace(app());
    }
    void endTest() {
        m_rights.reset();
        setAppLanguage(Language::English);
    }
    // The rights of the running test (between beginTest and endTest): load() restricts them,
    // restore() puts the logged-in rights back.
    RestrictedRights& rights() { return *m_rights; }

private:
    TestServer m_server;
    std::unique_ptr<TestClient> m_client;
    std::optional<RestrictedRights> m_rights;
};

// Saves a picture of a screen, read and shown, in each language as
// <screenshots>/<name>_en.png and _ar.png (for looking at, not compared). make builds the
// screen in the current language; afterLoad (when given) runs once its data is read. False when
// a screen did not load or a file was not written.
inline bool saveScreenPictures(const QString& name,
                               const std::function<std::unique_ptr<ScreenDialog>()>& make,
                               const std::function<void(ScreenDialog&)>& afterLoad = {}) {
    const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
    if (!QDir().mkpath(dir)) return false;
    bool ok = true;
    for (const Language language : {Language::English, Language::Arabic}) {
        setAppLanguage(language);
        const std::unique_ptr<ScreenDialog> screen = make();
        ok = ok && screen->load().ok();
        if (ok && afterLoad) afterLoad(*screen);
        screen->show();
        ok = ok && QTest::qWaitForWindowExposed(screen.get());
        QTest::qWait(50);
        const QString suffix =
            language == Language::Arabic ? QStringLiteral("ar") : QStringLiteral("en");
        ok = ok && screen->grab().save(dir + u'/' + name + u'_' + suffix + QStringLiteral(".png"));
        screen->hide();
    }
    setAppLanguage(Language::English);
    return ok;
}

// The modal window on top (a message box or a dialog), nullptr when none.
inline QWidget* topModal() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isVisible() && w->isModal()) return w;
    return nullptr;
}

// The text a message box shows (without the bold markup of Arabic boxes).
inline QString messageText(QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return {};
    QString text = box->text();
    if (box->textFormat() == Qt::RichText) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    }
    return text;
}

// Clicks the button of a box whose text is caption (e.g. "Yes", "Ok", "نعم").
inline bool clickBoxButton(QWidget* w, const QString& caption) {
    const QList<QAbstractButton*> buttons = w->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons)
        if (b->text() == caption && b->isVisible()) {
            b->click();
            return true;
        }
    return false;
}

// Fills the field named field of a modal dialog and clicks its button named "OkButton" after
// the step has returned (the click may open a box of its own, which the next step answers).
inline void typeAndClickOk(QWidget* modal, const QString& field, const QString& text) {
    modal->findChild<QLineEdit*>(field)->setText(text);
    QTimer::singleShot(0, modal->findChild<QPushButton*>(QStringLiteral("OkButton")),
                       &QPushButton::click);
}

// Answers modal windows in order as they open. Each step receives the modal window and does
// what a user would (click a button, fill a field); the steps run from a timer while the code
// under test waits in its modal loop. Unanswered modals are closed when the driver is
// destroyed, so a failing test never hangs.
class ModalDriver {
public:
    using Step = std::function<void(QWidget* modal)>;
    ModalDriver() {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ~ModalDriver() { m_timer.stop(); }
    // Adds a step for the next modal window that is not the one the previous step handled.
    void then(Step step) { m_steps.push_back(std::move(step)); }
    // Shorthands: a message box answered with the button of that caption; its text recorded.
    void answerBox(const QString& button) {
        then([this, button](QWidget* w) {
            m_texts << messageText(w);
            m_titles << w->windowTitle();
            clickBoxButton(w, button);
        });
    }
    // Texts and titles of the boxes answered so far.
    const QStringList& texts() const { return m_texts; }
    const QStringList& titles() const { return m_titles; }
    bool done() const { return m_steps.empty(); }
    // Processes events until every step has run or timeoutMs passed.
    bool waitDone(int timeoutMs = 20000) {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < timeoutMs) QTest::qWait(20);
        return done();
    }

private:
    void poll() {
        if (m_steps.empty() || m_busy) return;
        QWidget* modal = topModal();
        if (!modal || modal == m_last) return;
        m_busy = true;
        m_last = modal;
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(modal);
        m_busy = false;
    }
    QTimer m_timer;
    std::deque<Step> m_steps;
    QPointer<QWidget> m_last;
    bool m_busy = false;
    QStringList m_texts;
    QStringList m_titles;
};

}  // namespace quorvane::uitest
