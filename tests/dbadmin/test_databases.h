// A fresh, empty database per test on each back end: a SQLite file in a temporary folder, or a
// schema of its own on the PostgreSQL server that QUORVANE_TEST_PG names (libpq "key=value" text,
// e.g. "host=127.0.0.1 port=5432 user=postgres dbname=quorvane_test"; scripts/test sets it).
#pragma once

#include "dbadmin/sql_data_access.h"
#include "dbadmin/sql_dialect.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <string>
#include <utility>

namespace quorvane {

inline const char* backendLabel(SqlBackend backend) {
    return backend == SqlBackend::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// Registers and opens a connection for one test and removes what it created when destroyed.
class TestDatabase {
public:
    // name: the connection name to register; nextConnectionName() gives a fresh one.
    TestDatabase(SqlBackend backend, QString name) : m_backend(backend), m_name(std::move(name)) {
        if (backend == SqlBackend::SQLite)
            openSqlite();
        else
            openPostgres();
    }
    ~TestDatabase() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isValid() && !m_schema.isEmpty() && (db.isOpen() || db.open()))
                QSqlQuery(db).exec(QStringLiteral("DROP SCHEMA ") + m_schema +
                                   QStringLiteral(" CASCADE"));
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    static QString nextConnectionName() {
        return QStringLiteral("test_db_") + QString::number(++s_serial);
    }

    SqlBackend backend() const { return m_backend; }
    const QString& connectionName() const { return m_name; }
    // Non-empty when the back end is not configured for this run: the test should be skipped.
    const QString& skipReason() const { return m_skipReason; }
    // Non-empty when the database could not be made ready.
    const QString& error() const { return m_error; }

private:
    void openSqlite() {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        db.setDatabaseName(m_dir.filePath(QStringLiteral("test.db")));
        if (!db.open()) m_error = db.lastError().text();
    }

    void openPostgres() {
        const QString conninfo = qEnvironmentVariable("QUORVANE_TEST_PG").trimmed();
        if (conninfo.isEmpty()) {
            m_skipReason = QStringLiteral(
                "QUORVANE_TEST_PG is not set; scripts/test starts a PostgreSQL server and sets it");
            return;
        }
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        if (!db.isValid()) {
            m_error = QStringLiteral("the QPSQL driver is not installed");
            return;
        }
        if (const Status s = setPostgresConnectionText(db, conninfo); !s) {
            m_error = QStringLiteral("QUORVANE_TEST_PG: ") + s.error();
            return;
        }
        if (!db.open()) {
            m_error = QStringLiteral("cannot connect to ") + conninfo + QStringLiteral(": ") +
                      db.lastError().text();
            return;
        }
        // Test processes may run side by side on the one server: the schema carries the process
        // id and a serial number.
        const QString schema = QStringLiteral("qv_test_") +
                               QString::number(QCoreApplication::applicationPid()) + u'_' + m_name;
        QSqlQuery query(db);
        // The server's notices (such as what DROP SCHEMA ... CASCADE removes) are not test output.
        query.exec(QStringLiteral("SET client_min_messages TO warning"));
        if (!query.exec(QStringLiteral("CREATE SCHEMA ") + schema)) {
            m_error = query.lastError().text();
            return;
        }
        m_schema = schema;
        if (!query.exec(QStringLiteral("SET search_path TO ") + schema))
            m_error = query.lastError().text();
    }

    static inline int s_serial = 0;
    SqlBackend m_backend;
    QString m_name;
    QTemporaryDir m_dir;
    QString m_schema;  // PostgreSQL: the test's schema, dropped at the end
    QString m_skipReason;
    QString m_error;
};

// Base of the value-parameterised tests that run on each back end: SetUp opens a fresh database
// and skips the test when its back end is not configured. A derived SetUp calls this one first
// and returns when IsSkipped() or HasFatalFailure(). The connection name is fixed on
// construction, so members of a derived fixture may be built on it.
class BackendTest : public ::testing::TestWithParam<SqlBackend> {
protected:
    void SetUp() override {
        m_database = std::make_unique<TestDatabase>(GetParam(), m_name);
        if (!m_database->skipReason().isEmpty())
            GTEST_SKIP() << m_database->skipReason().toStdString();
        ASSERT_TRUE(m_database->error().isEmpty()) << m_database->error().toStdString();
    }

    SqlBackend backend() const { return GetParam(); }
    bool onPostgres() const { return GetParam() == SqlBackend::PostgreSQL; }
    const QString& connectionName() const { return m_name; }

private:
    QString m_name = TestDatabase::nextConnectionName();
    std::unique_ptr<TestDatabase> m_database;
};

// Names the back end in gtest's messages.
inline void PrintTo(SqlBackend backend, std::ostream* os) {
    *os << backendLabel(backend);
}

struct BackendName {
    std::string operator()(const ::testing::TestParamInfo<SqlBackend>& info) const {
        return backendLabel(info.param);
    }
};

}  // namespace quorvane

// Instantiates a BackendTest-derived suite for both back ends.
#define QUORVANE_ON_EACH_BACKEND(suite)                                                        \
    INSTANTIATE_TEST_SUITE_P(                                                                  \
        Backends, suite,                                                                       \
        ::testing::Values(::quorvane::SqlBackend::SQLite, ::quorvane::SqlBackend::PostgreSQL), \
        ::quorvane::BackendName())
