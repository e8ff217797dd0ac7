// QuorvaneSvr: the application server. With a display it lives in the notification area and asks
// its questions in windows; with --headless (or without a display) it runs as a service whose
// questions are answered by command-line options, and stops cleanly on SIGTERM.
#include "dbadmin/database_setup.h"
#include "headless.h"
#include "server_host.h"
#include "tray.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool wantsHeadless(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0 || std::strcmp(argv[i], "--create-db") == 0 ||
            std::strcmp(argv[i], "--backup-now") == 0 ||
            std::strcmp(argv[i], "--list-backups") == 0 || std::strcmp(argv[i], "--restore") == 0 ||
            std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
            std::strcmp(argv[i], "--version") == 0)
            return true;
    }
    // No display to show a tray icon on: run as a service.
    return qEnvironmentVariableIsEmpty("DISPLAY") &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
           qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
    const bool headless = wantsHeadless(argc, argv);
    std::unique_ptr<QCoreApplication> app;
    if (headless)
        app = std::make_unique<QCoreApplication>(argc, argv);
    else
        app = std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuorvaneSvr"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(quorvane::kDatabaseVersion));
    return headless ? quorvane::runHeadless(*app) : quorvane::runTray(*app);
}
