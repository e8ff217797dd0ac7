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
    // Backup and restore without serving: --backup-now, --list-backups YYYYMM, --restore YYYYMM
    // --set N.
    bool backupNow = false;
    int listBackups = 0;   // yyyymm, 0: not asked
    int restoreMonth = 0;  // yyyymm, 0: not asked
    int restoreSet = 0;
    // The answer of the service to the daily backup's questions (the date went back; another
    // database's file in the backup folder): --backup-answer yes|no, default no.
    bool backupAnswer = false;
    bool runsBackupCommand() const { return backupNow || listBackups != 0 || restoreMonth != 0; }
};

// Parses the arguments; an error names the bad option. --help and --version print and exit.
Result<CommandLine> parseCommandLine(const QStringList& arguments);

}  // namespace quorvane
