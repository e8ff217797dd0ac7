// A real QuorvaneSvr for end-to-end tests: a data folder of its own, a database created with
// "--create-db" (a SQLite file, or a PostgreSQL database on the server QUORVANE_TEST_PG names),
// and the headless program started on free loopback ports.
#pragma once

#include "common/result.h"
#include "dbadmin/collation.h"
#include "dbadmin/routines.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/sql_dialect.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quorvane {

inline QString serverProgram() {
    return QStringLiteral(QUORVANE_SERVER_BIN);
}

// A libpq connection text ("host=... port=... user=... dbname=...") as key=value pairs.
inline QMap<QString, QString> postgresKeys(const QString& text) {
    QMap<QString, QString> keys;
    for (const QString& pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0) keys.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return keys;
}

// The PostgreSQL server of the test run as key=value pairs; empty when none is configured.
inline QMap<QString, QString> testPostgres() {
    return postgresKeys(qEnvironmentVariable("QUORVANE_TEST_PG"));
}

// Runs QuorvaneSvr with arguments, feeding input on standard input; answers exit code and output.
struct ProgramRun {
    int exitCode = -1;
    QString out;
    QString err;
};
inline ProgramRun runServerProgram(const QStringList& arguments, const QByteArray& input = {}) {
    QProcess p;
    p.start(serverProgram(), arguments);
    ProgramRun run;
    if (!p.waitForStarted(30000)) {
        run.err = p.errorString();
        return run;
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

class ServerProcess {
public:
    // postgres: the PostgreSQL server of a PostgreSQL back end (the test run's by default).
    explicit ServerProcess(SqlBackend backend, QMap<QString, QString> postgres = testPostgres())
        : m_backend(backend), m_postgres(std::move(postgres)) {
        m_dataDir = m_dir.path() + u'/';
    }
    ~ServerProcess() {
        stop();
        dropPostgresDatabase();
    }

    SqlBackend backend() const { return m_backend; }
    const QString& dataDir() const { return m_dataDir; }
    QString connectionFile() const { return m_dataDir + QStringLiteral("QuorvaneSvr.ini"); }
    QString logFile() const { return m_dataDir + QStringLiteral("QuorvaneSvr.LOG"); }
    quint16 tcpPort() const { return m_tcpPort; }
    quint16 httpPort() const { return m_httpPort; }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    // Runs in the server's process before the program starts (e.g. to lower its limits); set it
    // before start().
    void setChildSetup(std::function<void()> setup) { m_childSetup = std::move(setup); }
    const QString& output() const { return m_output; }

    // The arguments of --create-db for this back end (without the password, given on stdin).
    QStringList createArguments(const QString& adminUser = QStringLiteral("Admin")) {
        QStringList args{QStringLiteral("--headless"),
                         QStringLiteral("--data-dir"),
                         m_dataDir,
                         QStringLiteral("--create-db"),
                         QStringLiteral("--admin-group"),
                         QStringLiteral("Administrators"),
                         QStringLiteral("--admin-user"),
                         adminUser};
        if (m_backend == SqlBackend::PostgreSQL) {
            const auto& pg = m_postgres;
            static int serial = 0;
            m_pgDatabase = QStringLiteral("qv_e2e_") +
                           QString::number(QCoreApplication::applicationPid()) + u'_' +
                           QString::number(++serial);
            args << QStringLiteral("--driver") << QStringLiteral("QPSQL")
                 << QStringLiteral("--db-name") << m_pgDatabase << QStringLiteral("--db-host")
                 << pg.value(QStringLiteral("host")) << QStringLiteral("--db-port")
                 << pg.value(QStringLiteral("port"), QStringLiteral("5432"));
            if (pg.contains(QStringLiteral("user")))
                args << QStringLiteral("--db-login") << pg.value(QStringLiteral("user"));
        } else {
            args << QStringLiteral("--db-name") << QStringLiteral("QuorvaneDB");
        }
        return args;
    }

    Status create(const QString& adminPassword) {
        const ProgramRun run =
            runServerProgram(createArguments(), adminPassword.toUtf8() + QByteArrayLiteral("\n"));
        if (run.exitCode != 0)
            return Status::failure(QStringLiteral("create-db failed (") +
                                   QString::number(run.exitCode) + QStringLiteral("): ") + run.err +
                                   run.out);
        return {};
    }

    // Starts the server on free loopback ports and waits for its "serving" line.
    // headless false runs the tray program (on the offscreen platform the tests set).
    Status start(const QStringList& extra = {}, bool headless = true) {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::SeparateChannels);
        QStringList args{QStringLiteral("--data-dir"),  m_dataDir,
                         QStringLiteral("--tcp-port"),  QStringLiteral("0"),
                         QStringLiteral("--http-port"), QStringLiteral("0"),
                         QStringLiteral("--listen"),    QStringLiteral("127.0.0.1")};
        if (headless) args.prepend(QStringLiteral("--headless"));
        if (m_childSetup) m_process->setChildProcessModifier(m_childSetup);
        // A restart reads the ports of this run, not those of an earlier one.
        const qsizetype outputBefore = m_output.size();
        m_process->start(serverProgram(), args + extra);
        if (!m_process->waitForStarted(30000)) return Status::failure(m_process->errorString());
        static const QRegularExpression ready(
            QStringLiteral("serving on TCP port (\\d+) and HTTP port (\\d+)"));
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            m_process->waitForReadyRead(200);
            m_output += QString::fromUtf8(m_process->readAllStandardOutput());
            const auto match = ready.match(m_output, outputBefore);
            if (match.hasMatch()) {
                m_tcpPort = static_cast<quint16>(match.captured(1).toUInt());
                m_httpPort = static_cast<quint16>(match.captured(2).toUInt());
                return {};
            }
            if (m_process->state() == QProcess::NotRunning) break;
        }
        const QString err = QString::fromUtf8(m_process->readAllStandardError());
        m_process->kill();
        m_process->waitForFinished(10000);
        return Status::failure(QStringLiteral("the server did not start: ") + m_output + err);
    }

    // Kills the server without warning (SIGKILL), as a crash or a power cut would.
    void kill() {
        if (!m_process || m_process->state() == QProcess::NotRunning) return;
        m_process->kill();
        m_process->waitForFinished(10000);
        m_output += QString::fromUtf8(m_process->readAllStandardOutput());
    }

    // Sends SIGTERM and waits; answers the exit code (-1 when it had to be killed).
    int stop() {
        if (!m_process || m_process->state() == QProcess::NotRunning) return m_lastExit;
        m_process->terminate();
        if (!m_process->waitForFinished(30000)) {
            m_process->kill();
            m_process->waitForFinished(10000);
            m_lastExit = -1;
        } else {
            m_lastExit =
                m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
        }
        m_output += QString::fromUtf8(m_process->readAllStandardOutput());
        m_output += QString::fromUtf8(m_process->readAllStandardError());
        return m_lastExit;
    }

    // A direct connection to the server's database for checks (name: the connection name).
    Status openDirect(const QString& name) {
        QSqlDatabase db;
        if (m_backend == SqlBackend::SQLite) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(m_dataDir + QStringLiteral("QuorvaneDB.db"));
        } else {
            const auto& pg = m_postgres;
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(pg.value(QStringLiteral("host")));
            db.setPort(pg.value(QStringLiteral("port"), QStringLiteral("5432")).toInt());
            db.setUserName(pg.value(QStringLiteral("user")));
            db.setPassword(pg.value(QStringLiteral("password")));
            db.setDatabaseName(m_pgDatabase);
        }
        if (!db.open())
            return Status::failure(QSqlDatabase::database(name, false).lastError().text());
        // Text columns are declared with the system's collation: the connection must know it.
        Status s = installCollation(name);
        if (s) s = installRoutines(name);
        return s;
    }

private:
    void dropPostgresDatabase() {
        if (m_pgDatabase.isEmpty()) return;
        const auto& pg = m_postgres;
        const QString name = QStringLiteral("e2e_drop_") + m_pgDatabase;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(pg.value(QStringLiteral("host")));
            db.setPort(pg.value(QStringLiteral("port"), QStringLiteral("5432")).toInt());
            db.setUserName(pg.value(QStringLiteral("user")));
            db.setPassword(pg.value(QStringLiteral("password")));
            db.setDatabaseName(QStringLiteral("postgres"));
            if (db.open())
                QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS \"") + m_pgDatabase +
                                   QStringLiteral("\" WITH (FORCE)"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }

    SqlBackend m_backend;
    QMap<QString, QString> m_postgres;
    QTemporaryDir m_dir;
    QString m_dataDir;
    QString m_pgDatabase;
    std::unique_ptr<QProcess> m_process;
    std::function<void()> m_childSetup;
    quint16 m_tcpPort = 0;
    quint16 m_httpPort = 0;
    QString m_output;
    int m_lastExit = -1;
};

}  // namespace quorvane
