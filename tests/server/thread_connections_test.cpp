// ThreadConnections on PostgreSQL: a thread's connection that the database server ended (as a
// restart of PostgreSQL ends every connection) is opened again at the next request, with the
// settings of the first open, instead of failing every request until the program ends.
#include "server_test_fixture.h"

#include "common/data_access.h"

#include <QDeadlineTimer>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

class ThreadConnectionsTest : public ServerBackendTest {
protected:
    // The backend process serving the server's connection of this thread; 0 when it cannot be
    // asked.
    qint64 serverBackend() {
        const Result<SqlDataAccess*> access = context().connections.forThisThread();
        if (!access) return 0;
        const Result<QSqlDatabase> db = (*access)->database();
        if (!db) return 0;
        QSqlQuery q(*db);
        if (!q.exec(QStringLiteral("SELECT pg_backend_pid()")) || !q.next()) return 0;
        return q.value(0).toLongLong();
    }
    // Asks the database server, on the test's own connection, to end backend; waits until it
    // is gone.
    bool terminate(qint64 backend) {
        QSqlQuery q(QSqlDatabase::database(connectionName(), false));
        const QString pid = QString::number(backend);
        if (!q.exec(QStringLiteral("SELECT pg_terminate_backend(") + pid + u')')) return false;
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            if (!q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ") +
                        pid) ||
                !q.next())
                return false;
            if (q.value(0).toInt() == 0) return true;
            QThread::msleep(20);
        }
        return false;
    }
};

TEST_P(ThreadConnectionsTest, AConnectionEndedByTheDatabaseServerIsOpenedAgain) {
    const Result<SqlDataAccess*> first = context().connections.forThisThread();
    ASSERT_TRUE(first.ok()) << first.error().toStdString();
    const qint64 before = serverBackend();
    ASSERT_NE(before, 0);
    ASSERT_TRUE(terminate(before));

    // The same data access, on a new connection that still finds the tables of the test's
    // schema (its search path is set again).
    const Result<SqlDataAccess*> again = context().connections.forThisThread();
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(*again, *first);
    const Result<qint64> calls = (*again)->DCount(QStringLiteral("Calls"), QString());
    ASSERT_TRUE(calls.ok()) << calls.error().toStdString();
    EXPECT_EQ(*calls, 0);
    const qint64 after = serverBackend();
    EXPECT_NE(after, 0);
    EXPECT_NE(after, before);

    // A connection that works is left as it is.
    EXPECT_EQ(serverBackend(), after);
}

// A SQLite file has no server that could end the connection.
INSTANTIATE_TEST_SUITE_P(Backends, ThreadConnectionsTest, ::testing::Values(SqlBackend::PostgreSQL),
                         BackendName());

}  // namespace
}  // namespace quorvane
