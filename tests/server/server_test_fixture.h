// A server context over the test's own database on each back end: the system's tables and seed
// rows, per-thread connections that reach the same SQLite file or PostgreSQL schema, a log file
// and a documents folder in a temporary folder.
#pragma once

#include "../dbadmin/test_databases.h"

#include "common/text_codec.h"
#include "dbadmin/table_script.h"
#include "server/database_settings.h"
#include "server/server_context.h"
#include "server/server_log.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace quorvane {

// What the server needs to reach the database of the test connection connectionName: the
// SQLite file, or the PostgreSQL database with the test's schema as the search path.
inline Result<DatabaseSettings> serverSettingsOf(const QString& connectionName) {
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    DatabaseSettings settings;
    settings.driver = db.driverName();
    settings.database = db.databaseName();
    if (db.driverName() == u"QPSQL") {
        settings.host = db.hostName();
        settings.port = db.port();
        settings.user = db.userName();
        settings.password = db.password();
        QSqlQuery schema(db);
        if (!schema.exec(QStringLiteral("SELECT current_schema()")) || !schema.next())
            return Result<DatabaseSettings>::failure(schema.lastError().text());
        settings.searchPath = schema.value(0).toString();
    }
    return settings;
}

class ServerBackendTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(m_dir.isValid());
        m_setup = std::make_unique<SqlDataAccess>(connectionName());
        const Status created = createDatabaseObjects(*m_setup);
        ASSERT_TRUE(created.ok()) << created.error().toStdString();

        const Result<DatabaseSettings> settings = serverSettingsOf(connectionName());
        ASSERT_TRUE(settings.ok()) << settings.error().toStdString();
        m_connections = std::make_unique<ThreadConnections>(*settings);
        // The server opens its first connection before serving, which puts a SQLite file into
        // write-ahead logging for good; the tests start from the same state.
        const Result<SqlDataAccess*> first = m_connections->forThisThread();
        ASSERT_TRUE(first.ok()) << first.error().toStdString();
        const Clock clock = [] {
            return DateTime::fromDateAndTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        };
        m_log = std::make_unique<ServerLog>(m_dir.filePath(QStringLiteral("server.LOG")), clock);
        m_context =
            std::make_unique<ServerContext>(*m_log, *m_connections, m_dir.path() + u'/', clock);
    }

    void TearDown() override {
        // The server's connections go before the test database (and its schema) does.
        m_context.reset();
        m_connections.reset();
        m_setup.reset();
    }

    ServerContext& context() { return *m_context; }
    // The test's own connection, beside the server's.
    SqlDataAccess& db() { return *m_setup; }
    const QTemporaryDir& dir() const { return m_dir; }

    QString logText() const {
        QFile file(m_log->path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }

    void exec(const QString& sql) {
        const Status s = db().Exec(sql);
        ASSERT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }
    QString lookup(const QString& table, const QString& field, const QString& criteria) {
        const Result<QVariant> v = db().DLookup(table, field, criteria);
        return v ? v->toString() : QStringLiteral("<error: ") + v.error() + u'>';
    }

    // The wire forms of "E" and "EU" arguments.
    static QString E(const QString& text) { return *encodePasswordText(text); }
    static QString EU(const QString& text) { return *encodePasswordText(urlEncode(text)); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<SqlDataAccess> m_setup;
    std::unique_ptr<ThreadConnections> m_connections;
    std::unique_ptr<ServerLog> m_log;
    std::unique_ptr<ServerContext> m_context;
};

}  // namespace quorvane

// gtest shows texts in failure messages instead of their bytes.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
