// DatabaseSettings and ThreadConnections: how the server reaches its database. Every thread that
// serves calls has a connection of its own (a QtSql connection belongs to the thread that opened
// it), opened on first use with the same settings.
#pragma once

#include "common/result.h"
#include "dbadmin/sql_data_access.h"

#include <QString>

#include <atomic>

namespace quorvane {

// What the "Connection" section of the server connection file says, decoded.
struct DatabaseSettings {
    QString driver = QStringLiteral("QSQLITE");  // QSQLITE or QPSQL
    QString host;                                // PostgreSQL host; unused for SQLite
    int port = 0;                                // PostgreSQL port; 0 for the driver's default
    QString database;  // SQLite: the database file; PostgreSQL: the database name
    QString user;      // PostgreSQL login; empty for the driver's default
    QString password;
    int busyTimeoutMs = 30000;  // SQLite: how long a writer waits for another writer
    // PostgreSQL: schema names (comma-separated) set as the search_path of every connection right
    // after it opens, so unqualified tables are found there; empty keeps the server's default.
    QString searchPath;
};

// Registers a connection under name with settings and opens it. SQLite: write-ahead logging
// (readers and one writer at a time, across connections and processes) and the busy timeout;
// the collation, the routines and the SQL guard (dbadmin/sql_guard.h) are registered on the new
// handle. PostgreSQL: opens and sets the search_path (when settings name one; each name is
// quoted as an identifier); the collation and routines live in the database and are installed
// once by the caller of installDatabaseObjects. On failure the connection is removed again and
// the driver's text is returned.
Status openDatabaseConnection(const DatabaseSettings& settings, const QString& name);

// Creates or replaces, in the database, what every connection relies on (PostgreSQL: the
// collation, qv_fold and the routines) through the open connection name. Nothing to do on
// SQLite, whose registrations belong to each handle. Run once at start-up before serving.
Status installDatabaseObjects(const QString& name);

class ThreadConnections {
public:
    explicit ThreadConnections(DatabaseSettings settings);
    ~ThreadConnections();
    ThreadConnections(const ThreadConnections&) = delete;
    ThreadConnections& operator=(const ThreadConnections&) = delete;

    // The calling thread's data access, its connection opened on the first call from this thread
    // and closed when the thread ends. An open that fails is returned and tried again on the next
    // call. A connection the database server has ended since (a restart of PostgreSQL, a
    // terminated backend) is opened again first, so that the server recovers by itself once the
    // database answers again. The pointer stays valid until the thread ends.
    Result<SqlDataAccess*> forThisThread();

    // Brings the calling thread's connection back to its clean state after a call: a
    // transaction the call began and left open (a failed multi-statement Exec, a BEGIN without
    // COMMIT) is rolled back, so it can neither hold other writers off nor swallow the next
    // session's changes. Answers a line for the server log when it had to act, else "".
    // Per-connection settings need no reset: client SQL cannot change them (sql_guard.h).
    QString endCall();

    const DatabaseSettings& settings() const { return m_settings; }

private:
    DatabaseSettings m_settings;
    quint64 m_serial;  // tells this object's connections apart from other instances'
    static inline std::atomic<quint64> s_nextSerial{1};
};

}  // namespace quorvane
