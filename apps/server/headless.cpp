// The headless QuorvaneSvr: the start-up questions are answered by options or refused with a log
// line; SIGTERM and SIGINT stop the server cleanly.
#include "headless.h"

#include "backup_commands.h"
#include "command_line.h"
#include "database_creation.h"
#include "server_host.h"
#include "common/termination_signals.h"

#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace quorvane {

namespace {

// Runs the server without windows, choosing between database creation, a backup command and
// serving. Questions raised during start-up go to HeadlessQuestions, which declines them or takes
// the answer from the options, since nobody is there to ask. When serving, control stays in the
// event loop until a termination signal ends it, and the host is then stopped. The exit code is 2
// for a bad command line and 1 for a failed creation or start.
class HeadlessQuestions : public Questions {
public:
    // The callback captures this and uses m_log through report, so the object must stay where it
    // was built.
    HeadlessQuestions(ServerLog& log, bool backupAnswer)
        : m_log(log),
          m_backupAnswers(backupAnswer, [this](const QString& line) { report(line); }) {}

    std::optional<std::pair<quint16, quint16>> askPorts() override {
        report(
            QStringLiteral("No TCP port is configured: start with --tcp-port and --http-port "
                           "(they are then kept in the connection file)."));
        // No ports means that the question is declined; the message tells the operator which
        // options to give instead.
        return std::nullopt;
    }
    bool createDatabase(ServerConfig&) override {
        report(
            QStringLiteral("No database is configured: create one with QuorvaneSvr --headless "
                           "--create-db --db-name NAME --admin-group TEXT --admin-user NAME."));
        return false;
    }
    void showError(const QString& text) override { report(text); }
    // An upgrade is news rather than an error, so it goes to standard output and not through
    // report.
    void showUpgrade(const QString& from, const QString& to) override {
        printLine(stdout, QStringLiteral("QuorvaneSvr: database version ") + from +
                              QStringLiteral(" -> ") + to);
    }

    // The daily backup's questions take the answer of --backup-answer (default no).
    bool confirmDateWentBack() override { return m_backupAnswers.confirmDateWentBack(); }
    bool confirmReplaceOtherBackup() override {
        return m_backupAnswers.confirmReplaceOtherBackup();
    }

private:
    void report(const QString& text) {
        // Written to both places, so the message survives in the log when nobody watches standard
        // error.
        m_log.WriteServerLog(text);
        printLine(stderr, QStringLiteral("QuorvaneSvr: ") + text);
    }
    ServerLog& m_log;
    OptionBackupAnswers m_backupAnswers;
};

}  // namespace

int runHeadless(QCoreApplication& app) {
    const Result<CommandLine> cl = parseCommandLine(app.arguments());
    if (!cl) {
        printLine(stderr, QStringLiteral("QuorvaneSvr: ") + cl.error());
        return 2;
    }
    // Tested first, so --create-db wins if a backup command is given as well.
    if (cl->createDb) {
        const Result<QString> done = createDatabaseFromCommandLine(*cl);
        if (!done) {
            printLine(stderr, QStringLiteral("QuorvaneSvr: ") + done.error());
            return 1;
        }
        printLine(stdout, *done);
        return 0;
    }

    // Backup commands finish here, before a ServerHost exists, and their result becomes the exit
    // code.
    if (cl->runsBackupCommand()) return runBackupCommand(*cl);

    if (const Status s = quitOnTerminationSignals(app); !s) {
        printLine(stderr, QStringLiteral("QuorvaneSvr: ") + s.error());
        return 1;
    }

    // The host is declared before the questions, which keep a reference to its log; destruction in
    // reverse order keeps that reference valid.
    ServerHost host(cl->host);
    HeadlessQuestions questions(host.log(), cl->backupAnswer);
    if (const Status s = host.start(questions); !s) {
        printLine(stderr, QStringLiteral("QuorvaneSvr: ") + s.error());
        return 1;
    }
    // The ports are read back from the host, because an option of 0 asks for any free port and
    // would not tell clients where to connect.
    printLine(stdout, QStringLiteral("QuorvaneSvr: serving on TCP port ") +
                          QString::number(host.tcpPort()) + QStringLiteral(" and HTTP port ") +
                          QString::number(host.httpPort()));
    const int status = app.exec();
    // The host is stopped before the log line is written, so "Server stopped" is recorded after
    // the fact.
    host.stop();
    host.log().WriteServerLog(QStringLiteral("Server stopped"));
    printLine(stdout, QStringLiteral("QuorvaneSvr: stopped"));
    return status;
}

}  // namespace quorvane
