// The start-up sequence.
#include "startup.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "login_screen.h"
#include "main_window.h"
#include "setup_connection_screen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane {

namespace {

// ServerConnect's failure text in the application's language (the connection writes the
// English one).
QString connectFailureText(const QString& error) {
    const QString english = QString::fromLatin1(ServerConnection::kConnectFailure);
    // Only the fixed English opening is replaced; the reason behind it stays as the connection
    // wrote it. A text that does not begin with that opening passes unchanged.
    if (appLanguage() == Language::Arabic && error.startsWith(english))
        return QStringLiteral("لم يمكن الإتصال بخادم  نتيجة للخطأ التالي:") +
               error.mid(english.size());
    return error;
}

}  // namespace

StartupResult runStartupSequence(TClientMainForm& window) {
    ClientApp& app = ClientApp::instance();
    window.hide();

    // The loop ends with a working connection or a cancelled setup screen. Accepting the setup
    // goes round again and makes a new attempt.
    for (;;) {
        window.setStatusText(
            biText(QStringLiteral("جاري الاتصال بالخادم"), QStringLiteral("Connecting to Server")));
        const Status connected = app.ServerConnect();
        if (connected) break;
        ShowError(connectFailureText(connected.error()));
        TSetupConnection setup;
        if (setup.exec() != QDialog::Accepted) {
            app.disconnect();
            return StartupResult::SetupCancelled;
        }
    }

    // Checked before the login screen appears, so nobody logs in to a server of another version.
    // The connection is open by now, so this exit and the refused login both close it.
    if (app.connection().serverVersion() != app.expectedServerVersion()) {
        ShowError(window.text(6));
        app.disconnect();
        return StartupResult::VersionMismatch;
    }

    window.setStatusText(window.text(3));
    {
        // The inner block destroys the login screen before the main window's headers are set and
        // it is shown.
        TSecLogin login;
        if (login.exec() != QDialog::Accepted) {
            app.disconnect();
            return StartupResult::LoginRefused;
        }
    }

    window.setStatusText(window.text(7));
    if (appLanguage() == Language::Arabic) {
        // Server-side texts of this session (e.g. lists) follow the Arabic interface; a
        // failure only leaves them in English.
        if (TMethodAdminClient* admin = app.methodAdmin()) admin->SetBidimode(true);
    }
    window.setLiveCallHeaders();
    window.show();
    return StartupResult::LoggedIn;
}

int exitCodeOf(StartupResult result) {
    // A cancelled setup and a refused login both end with 0.
    return result == StartupResult::VersionMismatch ? 1 : 0;
}

}  // namespace quorvane
