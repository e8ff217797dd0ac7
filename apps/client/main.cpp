// QuorvaneClient: the desktop client. It keeps its settings file, log and "Temp" folder in its
// data folder (--data-dir, else the program's folder when writable, else
// ~/.local/share/Quorvane), connects to QuorvaneSvr, logs the user in and shows the main window.
#include "headless_capture.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/bi_form.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "client/ui/main_window.h"
#include "client/ui/shell_commands.h"
#include "client/ui/startup.h"
#include "common/program_folders.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <exception>

#include <memory>
#include <optional>

namespace {

using namespace quorvane;

bool wantsCapture(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--capture") == 0) return true;
    return false;
}

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral("Quorvane telephony billing client"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("data-dir"),
         QStringLiteral("Folder of the settings file, the log and the temporary folder."),
         QStringLiteral("DIR")},
        {QStringLiteral("log"),
         QStringLiteral("Write every message shown to the log file, and while on line every "
                        "received character to PBX.Tx11t (diagnostics).")},
        {QStringLiteral("capture"),
         QStringLiteral("Capture without windows: log in, go on line at once, stop on SIGTERM.")},
        {QStringLiteral("user"), QStringLiteral("User name of the headless capture."),
         QStringLiteral("NAME")},
        {QStringLiteral("password-file"),
         QStringLiteral("File whose first line is the password of --user."),
         QStringLiteral("FILE")},
    });
}

// Common start: options, data folder. Answers the exit code when the program must end now.
std::optional<int> parse(QCoreApplication& qapp, QCommandLineParser& parser, QString& dataDirOut) {
    addOptions(parser);
    parser.process(qapp);
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "QuorvaneClient: unexpected argument %s\n",
                     qPrintable(parser.positionalArguments().first()));
        return 2;
    }
    const Result<QString> dataDir = resolveDataDir(parser.value(QStringLiteral("data-dir")));
    if (!dataDir) {
        std::fprintf(stderr, "QuorvaneClient: %s\n", qPrintable(dataDir.error()));
        return 2;
    }
    dataDirOut = *dataDir;
    return std::nullopt;
}

int runCapture(QCoreApplication& qapp) {
    QCommandLineParser parser;
    QString dataDir;
    if (const std::optional<int> code = parse(qapp, parser, dataDir)) return *code;
    HeadlessCaptureArgs args;
    args.dataDir = dataDir;
    args.user = parser.value(QStringLiteral("user"));
    args.passwordFile = parser.value(QStringLiteral("password-file"));
    args.diagnosticLog = parser.isSet(QStringLiteral("log"));
    return runHeadlessCapture(qapp, args);
}

int run(QApplication& qapp) {
    QCommandLineParser parser;
    QString dataDir;
    if (const std::optional<int> code = parse(qapp, parser, dataDir)) return *code;

    ClientApp app(dataDir);
    ClientSettings& settings = app.settings();
    setAppLanguage(settings.language());
    setPlacementStore(
        {[&settings](const QString& section, const QString& key, const QString& def) {
             return settings.ReadLocalSetting(section, key, def);
         },
         [&settings](const QString& section, const QString& key, const QString& value) {
             settings.WriteLocalSetting(section, key, value);
         }});
    if (parser.isSet(QStringLiteral("log")))
        setMessageLog([&app](const QString& line) { app.log(line); });
    // Temporary files of the last run go; folders inside are kept, links never followed.
    emptyFolder(app.tempDir(), SubfolderRule::Keep);

    TClientMainForm window;
    registerShellCommands(app, window, parser.isSet(QStringLiteral("log")));
    // The window's "end program" ends the event loop; closing the dialogs of the start-up while
    // the main window is hidden must not.
    qapp.setQuitOnLastWindowClosed(false);
    QObject::connect(
        &window, &TClientMainForm::programEnded, &qapp,
        [](int code) { QCoreApplication::exit(code); }, Qt::QueuedConnection);
    QTimer::singleShot(0, &window, [&window] {
        const StartupResult result = runStartupSequence(window);
        if (result != StartupResult::LoggedIn) window.endProgram(exitCodeOf(result));
    });
    const int code = qapp.exec();
    setMessageLog({});
    setPlacementStore({});
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (wantsCapture(argc, argv)) {
        // No display needed: the capture machine may have none.
        QCoreApplication capture(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("QuorvaneClient"));
        QCoreApplication::setApplicationVersion(
            QString::fromLatin1(quorvane::TClientMainForm::kClientVersion));
        return runCapture(capture);
    }
    QApplication qapp(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuorvaneClient"));
    QCoreApplication::setApplicationVersion(
        QString::fromLatin1(quorvane::TClientMainForm::kClientVersion));
    qapp.setApplicationDisplayName(QStringLiteral("MedoramaClient System"));
    try {
        return run(qapp);
    } catch (const std::exception& e) {
        // An error that reaches this level is shown and ends the program.
        quorvane::ShowError(QString::fromLocal8Bit(e.what()));
        return 1;
    }
}
