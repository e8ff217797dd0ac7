// QuorvaneSvr's options.
#include "command_line.h"

#include "common/program_folders.h"
#include "dbadmin/owner_only_files.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quorvane {

namespace {

// Turns the program's arguments into a CommandLine, checking values as it goes and stopping at the
// first error. The options are declared in one table, parsed together, and then copied group by
// group: data folder, ports, database, backup commands. Helpers check the port and year-month
// values and report failures under the option's own name. Absent options mostly keep the defaults
// of CommandLine, and a few combinations are refused at the end.
Result<std::optional<quint16>> portOption(const QCommandLineParser& parser, const QString& name) {
    // An absent option gives an empty optional, which the caller can tell from an explicit 0, the
    // request for any free port.
    if (!parser.isSet(name)) return std::optional<quint16>();
    bool ok = false;
    const uint port = parser.value(name).toUInt(&ok);
    // The range is checked before the cast, which would otherwise wrap: 70000 would become 4464.
    // Negative numbers already fail in toUInt.
    if (!ok || port > 65535)
        return Result<std::optional<quint16>>::failure(QStringLiteral("--") + name +
                                                       QStringLiteral(" must be a port number"));
    return std::optional<quint16>(static_cast<quint16>(port));
}

}  // namespace

// The first argument must be the program's name, as QCoreApplication::arguments() delivers it,
// because the parser skips it.
Result<CommandLine> parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvane application server"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({
        {QStringLiteral("headless"), QStringLiteral("Run without windows, as a service.")},
        {QStringLiteral("data-dir"),
         QStringLiteral("Folder of the connection file, log, temporary "
                        "and documents folders."),
         QStringLiteral("DIR")},
        {QStringLiteral("tcp-port"), QStringLiteral("TCP port (0: any free port)."),
         QStringLiteral("PORT")},
        {QStringLiteral("http-port"), QStringLiteral("HTTP port (0: any free port)."),
         QStringLiteral("PORT")},
        {QStringLiteral("listen"), QStringLiteral("Address to listen on (default all)."),
         QStringLiteral("ADDRESS")},
        {QStringLiteral("create-db"), QStringLiteral("Create a new database, write the connection "
                                                     "file and exit.")},
        {QStringLiteral("db-name"), QStringLiteral("Name of the new database."),
         QStringLiteral("NAME")},
        {QStringLiteral("admin-group"), QStringLiteral("Name of the administrators group."),
         QStringLiteral("TEXT")},
        {QStringLiteral("admin-user"), QStringLiteral("Login of the first administrator."),
         QStringLiteral("NAME")},
        {QStringLiteral("admin-password-file"),
         QStringLiteral("File holding the administrator's password (default: standard input)."),
         QStringLiteral("FILE")},
        {QStringLiteral("driver"), QStringLiteral("QSQLITE (default) or QPSQL."),
         QStringLiteral("DRIVER")},
        {QStringLiteral("db-host"), QStringLiteral("PostgreSQL host."), QStringLiteral("HOST")},
        {QStringLiteral("db-port"), QStringLiteral("PostgreSQL port."), QStringLiteral("PORT")},
        {QStringLiteral("db-login"), QStringLiteral("PostgreSQL login."), QStringLiteral("NAME")},
        {QStringLiteral("db-login-password-file"),
         QStringLiteral("File holding the PostgreSQL login's password."), QStringLiteral("FILE")},
        {QStringLiteral("db-folder"),
         QStringLiteral("SQLite: folder of the new database file (default: the data folder)."),
         QStringLiteral("DIR")},
        {QStringLiteral("lang"), QStringLiteral("Language of the windows: en or ar."),
         QStringLiteral("LANG")},
        {QStringLiteral("backup-now"),
         QStringLiteral("Back the database up now (a set in this month's file) and exit.")},
        {QStringLiteral("list-backups"),
         QStringLiteral("List the backup sets of a month's file and exit."),
         QStringLiteral("YYYYMM")},
        {QStringLiteral("restore"),
         QStringLiteral("Restore a backup set of a month's file (with --set) and exit; refused "
                        "while a server serves the data folder."),
         QStringLiteral("YYYYMM")},
        {QStringLiteral("set"), QStringLiteral("The backup set to restore."), QStringLiteral("N")},
        {QStringLiteral("backup-answer"),
         QStringLiteral("Answer of the service to the daily backup's questions: yes or no "
                        "(default no)."),
         QStringLiteral("yes|no")},
    });
    // parse() only reports errors, where process() would print them and exit. The caller can thus
    // choose how to print the error and which exit code to use, but help and version must be
    // handled by hand below.
    if (!parser.parse(arguments)) return Result<CommandLine>::failure(parser.errorText());
    // showHelp and showVersion end the process, so nothing after them runs, and no folder is
    // created for a mere help request.
    if (parser.isSet(QStringLiteral("help"))) parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) parser.showVersion();
    // The program takes options only. A stray word, such as a value left behind by a mistyped
    // option, is refused rather than ignored.
    if (!parser.positionalArguments().isEmpty())
        return Result<CommandLine>::failure(QStringLiteral("unexpected argument ") +
                                            parser.positionalArguments().first());
    CommandLine cl;
    cl.headless = parser.isSet(QStringLiteral("headless"));
    cl.createDb = parser.isSet(QStringLiteral("create-db"));
    // A data folder made here holds the log and the database: owner-only, as they are.
    const QString dataDir = parser.value(QStringLiteral("data-dir"));
    // Only a folder that was named and does not exist is created; one that exists is left as it
    // is. This must come before resolveDataDir, which is given the same path.
    if (!dataDir.isEmpty() && !QFileInfo::exists(dataDir))
        if (const Status made = makeOwnerOnlyFolder(dataDir); !made)
            return Result<CommandLine>::failure(made.error());
    // Without --data-dir the text is empty, and resolveDataDir decides on the folder.
    const Result<QString> dir = resolveDataDir(dataDir);
    if (!dir) return Result<CommandLine>::failure(dir.error());
    cl.host.dataDir = *dir;
    // Both ports are checked before either is stored. An empty optional is passed on as it is, so
    // the host can tell that no port was given.
    const auto tcp = portOption(parser, QStringLiteral("tcp-port"));
    if (!tcp) return Result<CommandLine>::failure(tcp.error());
    const auto http = portOption(parser, QStringLiteral("http-port"));
    if (!http) return Result<CommandLine>::failure(http.error());
    cl.host.tcpPort = *tcp;
    cl.host.httpPort = *http;
    // Assigned only when given, so that the default of HostOptions survives.
    if (parser.isSet(QStringLiteral("listen")))
        cl.host.listenAddress = parser.value(QStringLiteral("listen"));
    cl.dbName = parser.value(QStringLiteral("db-name"));
    cl.adminGroup = parser.value(QStringLiteral("admin-group"));
    cl.adminUser = parser.value(QStringLiteral("admin-user"));
    cl.adminPasswordFile = parser.value(QStringLiteral("admin-password-file"));
    // Upper-casing lets "qpsql" pass the comparison below. Without the option the driver keeps its
    // default, QSQLITE, which passes as well.
    if (parser.isSet(QStringLiteral("driver")))
        cl.driver = parser.value(QStringLiteral("driver")).toUpper();
    if (cl.driver != u"QSQLITE" && cl.driver != u"QPSQL")
        return Result<CommandLine>::failure(QStringLiteral("--driver must be QSQLITE or QPSQL"));
    cl.dbHost = parser.value(QStringLiteral("db-host"));
    cl.dbLogin = parser.value(QStringLiteral("db-login"));
    cl.dbLoginPasswordFile = parser.value(QStringLiteral("db-login-password-file"));
    cl.dbFolder = parser.value(QStringLiteral("db-folder"));
    if (parser.isSet(QStringLiteral("db-port"))) {
        bool ok = false;
        cl.dbPort = parser.value(QStringLiteral("db-port")).toInt(&ok);
        // Unlike the listening ports, 0 is refused here: it is the default of dbPort and stands
        // for no port given.
        if (!ok || cl.dbPort <= 0 || cl.dbPort > 65535)
            return Result<CommandLine>::failure(QStringLiteral("--db-port must be a port number"));
    }
    cl.language = parser.value(QStringLiteral("lang"));

    cl.backupNow = parser.isSet(QStringLiteral("backup-now"));
    // Checks a YYYYMM value and returns it as one number. "202503" gives 202503, whose remainder
    // by 100 is month 3; "202513" fails on month 13 and "20253" on its length. A valid month is at
    // least 1, so the result is never 0, which CommandLine uses for "not asked".
    auto month = [&parser](const QString& name) -> Result<int> {
        const QString text = parser.value(name);
        bool ok = false;
        const int value = text.toInt(&ok);
        if (!ok || text.size() != 6 || value % 100 < 1 || value % 100 > 12)
            return Result<int>::failure(QStringLiteral("--") + name +
                                        QStringLiteral(" must be a year and month, YYYYMM"));
        return value;
    };
    if (parser.isSet(QStringLiteral("list-backups"))) {
        const Result<int> m = month(QStringLiteral("list-backups"));
        if (!m) return Result<CommandLine>::failure(m.error());
        cl.listBackups = *m;
    }
    if (parser.isSet(QStringLiteral("restore"))) {
        const Result<int> m = month(QStringLiteral("restore"));
        if (!m) return Result<CommandLine>::failure(m.error());
        cl.restoreMonth = *m;
        bool ok = false;
        // Without --set the value is empty and toInt fails, so a missing number and a bad one get
        // the same message. Sets count from 1.
        cl.restoreSet = parser.value(QStringLiteral("set")).toInt(&ok);
        if (!ok || cl.restoreSet < 1)
            return Result<CommandLine>::failure(
                QStringLiteral("--restore needs --set N, the number of the backup set"));
    }
    // Each command asked for adds 1, so --backup-now together with --restore 202503 makes 2 and is
    // refused. None at all is fine and means a normal start.
    if (int(cl.backupNow) + int(cl.listBackups != 0) + int(cl.restoreMonth != 0) > 1)
        return Result<CommandLine>::failure(
            QStringLiteral("--backup-now, --list-backups and --restore go one at a time"));
    if (parser.isSet(QStringLiteral("backup-answer"))) {
        // Compared in lower case, so "YES" is accepted too.
        const QString answer = parser.value(QStringLiteral("backup-answer")).toLower();
        if (answer != u"yes" && answer != u"no")
            return Result<CommandLine>::failure(
                QStringLiteral("--backup-answer must be yes or no"));
        cl.backupAnswer = answer == u"yes";
    }
    return cl;
}

}  // namespace quorvane
