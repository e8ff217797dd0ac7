// The command line of QuorvaneSvr, shared by the tray program and the headless service.
#pragma once

#include "server_host.h"

#include <QCommandLineParser>
#include <QStringList>

namespace quorvane {

struct CommandLine {
    HostOptions host;
    bool headless = false;
    bool createDb = false;
    QString dbName, adminGroup, adminUser, adminPasswordFile;
    QString driver = QStringLiteral("QSQLITE");
    QString dbHost, dbLogin, dbLoginPasswordFile, dbFolder;
    int dbPort = 0;
    QString language;  // "en" or "ar"; empty: the system's
};

// Parses the arguments; an error names the bad option. --help and --version print and exit.
Result<CommandLine> parseCommandLine(const QStringList& arguments);

}  // namespace quorvane
