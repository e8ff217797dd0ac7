// The shell's commands.
#include "shell_commands.h"

#include "capture_windows.h"
#include "reception.h"

#include <QTableWidget>

#include "about_window.h"
#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "costing_screens.h"
#include "directory_screens.h"
#include "general_options_screen.h"
#include "invoice_screens.h"
#include "key_screens.h"
#include "query_screens.h"
#include "main_window.h"
#include "report_screens.h"
#include "reports/ui/report_runner.h"
#include "shell.h"
#include "startup.h"
#include "users_screens.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

// The options and user administration screens are bound when they are part of the build.

namespace quorvane {

namespace {

// A command whose screen is not part of the program yet: it answers to the rights like the
// screen will, then says that the screen is not available.
std::function<void()> notAvailable(const QString& screenKey) {
    // The key is captured by value because the routine runs long after this call has returned. The
    // right is checked on each run, so it follows the user logged in at that time.
    return [screenKey] {
        if (!screenKey.isEmpty() && !HasPermission(screenKey, QStringLiteral("Open"))) return;
        ShowMsg(notAvailableText());
    };
}

}  // namespace

// Works in two passes: the first asks each visible window to close, the second looks at what is
// still visible. Windows closed before one that refuses stay closed.
bool closeOpenScreens(const TClientMainForm& window) {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (w == &window || !w->isVisible()) continue;
        w->close();
    }
    // The list is fetched again because closing may have destroyed windows or opened new ones,
    // such as a question to the user.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &window && w->isVisible()) return false;
    return true;
}

// Gathers the routines by name, then walks the registration table and registers each command with
// its routine or with the not-available answer. Adding a routine here is not enough: without a row
// in shellRegistrations() this loop does not register it. The capture windows and reception follow
// once the shell's commands are in place.
void registerShellCommands(ClientApp& app, TClientMainForm& window, bool diagnosticLog) {
    // The routines outlive this call. The QPointer turns null when the window is destroyed, and
    // each routine that uses it tests it first. The client pointer has no such check, so app must
    // live as long as the commands can run.
    QPointer<TClientMainForm> main(&window);
    ClientApp* client = &app;

    // Reports read the data, settings and language of this client as it is when they are made.
    setReportContextProvider([] { return clientReportContext(); });

    QHash<QString, std::function<void()>> routines;
    routines.insert(QStringLiteral("FormAbout"), [] { showAboutWindow(); });
    routines.insert(QStringLiteral("FormUsers"), [] { openGroupsUsers(); });
    routines.insert(QStringLiteral("SetupOptions"), [] { openGeneralOptions(); });
    routines.insert(QStringLiteral("KeyList1"), [] { openKeyList1(); });
    routines.insert(QStringLiteral("KeyList2"), [] { openKeyList2(); });
    routines.insert(QStringLiteral("KeyPrices"), [] { openKeyPrices(); });
    routines.insert(QStringLiteral("AccessCodes"), [] { openAccessCodes(); });
    routines.insert(QStringLiteral("CostingList"), [] { openCostingList(); });
    routines.insert(QStringLiteral("CostingTest"), [] { openCostingTest(); });
    routines.insert(QStringLiteral("CostInfo"), [] { openCostInfo(); });
    routines.insert(QStringLiteral("ExtList1"), [] { openDepartments(); });
    routines.insert(QStringLiteral("ExtList2"), [] { openExtensions(); });
    routines.insert(QStringLiteral("Rep400"), [] { openRep400(); });
    routines.insert(QStringLiteral("Rep401"), [] { openRep401(); });
    // The active window is looked up when the command runs, not when it is registered.
    routines.insert(QStringLiteral("PrintRep402"),
                    [] { printRep402(QApplication::activeWindow()); });
    routines.insert(QStringLiteral("Rep403"), [] { openRep403(); });
    routines.insert(QStringLiteral("Rep404"), [] { openRep404(); });
    routines.insert(QStringLiteral("Rep406"), [] { openRep406(); });
    routines.insert(QStringLiteral("Rep408"), [] { openRep408(); });
    routines.insert(QStringLiteral("Rep409"), [] { openRep409(); });
    routines.insert(QStringLiteral("Rep405"), [] { openCallsQuery(); });
    routines.insert(QStringLiteral("CallsList"), [] { openCallsList(); });
    routines.insert(QStringLiteral("InvAdd"), [] { openInvAdd(); });
    routines.insert(QStringLiteral("InvGen"), [] { openInvGen(); });
    routines.insert(QStringLiteral("InvList"), [] { openInvList(); });
    routines.insert(QStringLiteral("InvPost"), [] { openInvPost(); });
    routines.insert(QStringLiteral("InvKill"), [] { openInvKill(); });
    routines.insert(QStringLiteral("SetupInvoices"), [] { openSetupInvoices(); });
    routines.insert(QStringLiteral("EndProgram"), [main] {
        // The question comes before reception is touched, so answering no leaves the line as it
        // was. If reception then declines to go off line, the program keeps running.
        if (!main || !Sure(main->text(1))) return;
        // Reception goes off line first (after its password, when one is set).
        if (Reception* reception = Reception::instance(); reception && !reception->goOffLine())
            return;
        main->endProgram(0);
    });
    routines.insert(QStringLiteral("GoOnLine"), [] {
        if (Reception* reception = Reception::instance()) reception->toggle();
    });
    routines.insert(QStringLiteral("GoOFFLine"), [] {
        if (Reception* reception = Reception::instance()) reception->goOffLine();
    });
    routines.insert(QStringLiteral("ChangeLanguage"), [main, client] {
        if (!main || !Sure(main->text(5))) return;
        // Switches between the two languages: Arabic gives English, and anything else gives
        // Arabic.
        const Language next =
            appLanguage() == Language::Arabic ? Language::English : Language::Arabic;
        const Status written = client->settings().setLanguage(next);
        if (!written) {
            // The switch could not be stored: ending now would change nothing.
            ShowError(written.error());
            return;
        }
        main->endProgram(0);
    });
    routines.insert(QStringLiteral("ReLogin"), [main] {
        // Every other window must be closed before the start-up sequence runs again; a single one
        // that refuses stops the new login and leaves the session as it is.
        if (!main || !closeOpenScreens(*main)) return;
        const StartupResult result = runStartupSequence(*main);
        // After a login the main window simply carries on. Any other result ends the program with
        // the exit code that belongs to it.
        if (result != StartupResult::LoggedIn) main->endProgram(exitCodeOf(result));
    });
    routines.insert(QStringLiteral("ToggleGrid"), [main] {
        if (!main) return;
        // The list is toggled first, because the pipeline is told the visibility that results.
        // Without reception or its pipeline, only the list changes.
        main->toggleLiveCallList();
        if (Reception* reception = Reception::instance(); reception && reception->pipeline())
            reception->pipeline()->setLiveListShown(main->liveCallList()->isVisible());
    });

    for (const ShellRegistration& r : shellRegistrations()) {
        // A row with an empty command text has nothing to register and is skipped.
        if (!*r.command) continue;
        const QString name = QString::fromUtf8(r.command);
        // Command names match without regard to case, here as in the registry.
        auto routine = routines.cend();
        // QHash lookup is case-sensitive, so the keys are compared one by one: a table row
        // "goonline" would still find "GoOnLine". The iterator stays at cend when nothing matches,
        // which the registration below reads as "no routine".
        for (auto it = routines.cbegin(); it != routines.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) routine = it;
        app.commands().RegisterCommand(
            name, routine != routines.cend() ? *routine : notAvailable(QString::fromUtf8(r.key)));
    }
    registerCaptureWindows(app.commands());
    // The pointer is not kept here. The routines above ask Reception::instance() on each run,
    // which is why they can be registered before this object exists.
    new Reception(app, window, diagnosticLog);
}

}  // namespace quorvane
