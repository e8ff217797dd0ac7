// Per-thread database connections of the server.
#include "database_settings.h"

#include "dbadmin/collation.h"
#include "dbadmin/routines.h"
#include "dbadmin/sql_guard.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QCoreApplication>
#include <QThread>

#include <libpq-fe.h>
#include <poll.h>

#include <map>
#include <memory>

namespace quorvane {

namespace {

// "a, b" -> "a","b": each schema name as a quoted identifier (inner quotes doubled), so a name
// from the settings is never read as SQL.
QString quotedSchemaList(const QString& list) {
    QStringList names;
    for (const QString& part : list.split(u',', Qt::SkipEmptyParts)) {
        QString name = part.trimmed();
        if (name.isEmpty()) continue;
        names << u'"' + name.replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    return names.join(u',');
}

// Opens the registered connection db (named name) and prepares it as openDatabaseConnection
// describes; answers the error text ("" when it is ready). On failure db is closed again.
QString openAndPrepare(QSqlDatabase& db, const DatabaseSettings& settings, const QString& name) {
    QString error;
    if (!db.open()) {
        error = db.lastError().text().trimmed();
        if (error.isEmpty()) error = QStringLiteral("cannot open the database");
    } else if (settings.driver == u"QSQLITE") {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            error = query.lastError().text();
        // The pragma answers with a row; an unfinished statement keeps SQLite from
        // registering functions and collations on the handle.
        query.finish();
        Status s = error.isEmpty() ? installCollation(name) : Status();
        if (s) s = error.isEmpty() ? installRoutines(name) : Status();
        if (s) s = error.isEmpty() ? installSqliteGuard(db) : Status();
        if (!s) error = s.error();
    } else if (!settings.searchPath.trimmed().isEmpty()) {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SET search_path TO ") +
                        quotedSchemaList(settings.searchPath)))
            error = query.lastError().text();
    }
    if (!error.isEmpty()) db.close();
    return error;
}

// Whether db can no longer serve requests: closed, or a PostgreSQL connection that the
// database server has ended (a restart of the server, a terminated backend). QtSql does not
// notice the latter by itself, and libpq only once a request fails on it. Between requests the
// server speaks on its own only to end the connection (its last message, then the end of the
// stream): anything to read on an idle connection means it is being ended.
bool connectionLost(const QSqlDatabase& db) {
    if (!db.isValid() || !db.isOpen()) return true;
    if (db.driverName() != u"QPSQL") return false;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by libpq's struct tag.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return false;
    PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
    if (!conn || PQstatus(conn) != CONNECTION_OK) return true;
    if (PQtransactionStatus(conn) != PQTRANS_IDLE) return false;
    pollfd readable{PQsocket(conn), POLLIN, 0};
    return readable.fd < 0 || ::poll(&readable, 1, 0) > 0;
}

}  // namespace

Status openDatabaseConnection(const DatabaseSettings& settings, const QString& name) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(settings.driver, name);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return Status::failure(QStringLiteral("the database driver ") + settings.driver +
                                   QStringLiteral(" is not installed"));
        }
        db.setDatabaseName(settings.database);
        if (settings.driver == u"QSQLITE") {
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") +
                                 QString::number(settings.busyTimeoutMs));
        } else {
            db.setHostName(settings.host);
            if (settings.port > 0) db.setPort(settings.port);
            db.setUserName(settings.user);
            db.setPassword(settings.password);
        }
        const QString error = openAndPrepare(db, settings, name);
        if (error.isEmpty()) return {};
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return Status::failure(error);
    }
}

Status installDatabaseObjects(const QString& name) {
    if (QSqlDatabase::database(name, false).driverName() != u"QPSQL") return {};
    Status s = installCollation(name);
    if (s) s = installRoutines(name);
    return s;
}

namespace {

// One thread's connection; closed and removed by the thread that opened it when it ends.
struct ThreadConnection {
    QString name;
    std::unique_ptr<SqlDataAccess> access;
    ~ThreadConnection() {
        access.reset();
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

thread_local std::map<quint64, std::unique_ptr<ThreadConnection>> t_connections;
thread_local bool t_closeOnFinish = false;

// A QThread (a pool worker) closes its connections when it finishes, while the program is still
// whole: the C++ thread-local destructors run later, after QThread::wait() has returned, and by
// then the main thread may already be tearing down QtSql.
void closeConnectionsWhenThreadFinishes() {
    if (t_closeOnFinish) return;
    QThread* thread = QThread::currentThread();
    if (!thread || thread == QCoreApplication::instance()->thread()) return;
    t_closeOnFinish = true;
    QObject::connect(
        thread, &QThread::finished, thread, [] { t_connections.clear(); }, Qt::DirectConnection);
}

}  // namespace

ThreadConnections::ThreadConnections(DatabaseSettings settings)
    : m_settings(std::move(settings)), m_serial(s_nextSerial++) {}

ThreadConnections::~ThreadConnections() {
    // The destroying thread's own connection goes now; other threads close theirs as they end.
    t_connections.erase(m_serial);
}

QString ThreadConnections::endCall() {
    const auto it = t_connections.find(m_serial);
    if (it == t_connections.end()) return {};
    const QSqlDatabase db = QSqlDatabase::database(it->second->name, false);
    const Result<bool> rolledBack = rollBackOpenTransaction(db);
    if (!rolledBack)
        return QStringLiteral("The transaction left open by a call could not be rolled back: ") +
               rolledBack.error();
    if (*rolledBack) return QStringLiteral("A transaction left open by a call was rolled back.");
    return {};
}

Result<SqlDataAccess*> ThreadConnections::forThisThread() {
    if (auto it = t_connections.find(m_serial); it != t_connections.end()) {
        // A connection the database server ended is opened again under its name (the data
        // access looks the connection up at every request); a failed open is tried again on
        // the next call.
        const QString& name = it->second->name;
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (connectionLost(db)) {
            db.close();
            if (const QString error = openAndPrepare(db, m_settings, name); !error.isEmpty())
                return Result<SqlDataAccess*>::failure(error);
        }
        return it->second->access.get();
    }
    const QString name = QStringLiteral("qv_server_") + QString::number(m_serial) + u'_' +
                         QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
    if (const Status s = openDatabaseConnection(m_settings, name); !s)
        return Result<SqlDataAccess*>::failure(s.error());
    auto connection = std::make_unique<ThreadConnection>();
    connection->name = name;
    connection->access = std::make_unique<SqlDataAccess>(name, /*connectionPrepared=*/true);
    SqlDataAccess* access = connection->access.get();
    t_connections.emplace(m_serial, std::move(connection));
    if (QCoreApplication::instance()) closeConnectionsWhenThreadFinishes();
    return access;
}

}  // namespace quorvane
