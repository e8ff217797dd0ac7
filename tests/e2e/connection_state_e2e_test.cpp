// End-to-end: what one session leaves on a worker's database connection never reaches another.
// A multi-statement Exec that begins a transaction and fails midway, then many sessions
// inserting at once on every worker: every insert that answered true is there after the server
// was stopped and started again.
#include "server_process.h"

#include "common/text_codec.h"
#include "protocol/rpc_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Each test runs a server of its own, talks to it as TCP clients, and restarts it before the final
// check, so that the check judges what was kept and not what one process had in memory. A Client
// is one session: open() connects and logs in, and exec() is used only after that. The results are
// then read past the clients, from the database directly or from the files on disk.
const QString kAdminPassword = QStringLiteral("State-Pass1");

// URL-encodes first and applies the password encoding to that. The result is dereferenced
// unchecked, so the text must be one the encoding accepts.
QString encu(const QString& text) {
    return *encodePasswordText(urlEncode(text));
}

// Carries only the backend; the tests build their servers themselves.
class ConnectionStateE2E : public ::testing::TestWithParam<SqlBackend> {};

// Logs in over TCP and runs one Exec; answers its result (false on any failure).
struct Client {
    TcpRpcClient rpc;
    QString error;  // why open() failed
    // Fails in one of three ways: no connection, a login call that gets no answer, or a login that
    // the server refuses. Each leaves its reason in error.
    bool open(quint16 port) {
        if (const Status s = rpc.connectTo(QStringLiteral("127.0.0.1"), port); !s) {
            error = s.error();
            return false;
        }
        const auto r = rpc.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                                {encu(QStringLiteral("Admin")), encu(kAdminPassword)});
        if (r && r->at(0).toBool()) return true;
        // A refused login answers just false, so the reason is asked for on the same connection.
        // If the login call itself failed, its own error is the one reported, whatever this call
        // answers.
        const auto why =
            rpc.call(QStringLiteral("TUserSecurity"), QStringLiteral("ErrorMessage"), {});
        error = !r ? r.error() : why ? why->at(0).toString() : why.error();
        return false;
    }
    bool exec(const QString& sql) {
        const auto r =
            rpc.call(QStringLiteral("TMethodAdmin"), QStringLiteral("Exec"), {encu(sql)});
        // The call's success is tested before its first value is read, since a failed call has
        // none.
        return r && r->at(0).toBool();
    }
};

TEST_P(ConnectionStateE2E, AFailedTransactionOfOneSessionLosesNothingOfTheOthers) {
    if (GetParam() == SqlBackend::PostgreSQL && testPostgres().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
    ServerProcess server(GetParam());
    ASSERT_TRUE(server.create(kAdminPassword).ok());
    ASSERT_TRUE(server.start().ok()) << server.output().toStdString();

    Client first;
    ASSERT_TRUE(first.open(server.tcpPort()));
    // The table must exist before the failing batches, so that their first insert works and the
    // batch breaks midway, at NoSuchTable.
    ASSERT_TRUE(
        first.exec(QStringLiteral("Create Table Acked (Id Integer Primary Key, "
                                  "Who Varchar(10))")));
    // Leaves a transaction open on its worker, again and again, so that several workers meet it.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(first.exec(QStringLiteral("BEGIN TRANSACTION; Insert Into Acked Values (") +
                                QString::number(-1 - i) +
                                QStringLiteral(", 'lost'); Insert Into NoSuchTable Values (1); "
                                               "COMMIT")));

    // More sessions than workers, inserting at the same time.
    constexpr int kSessions = 20;
    // Stays under 100 so that the ids of two sessions cannot meet; 20 sessions with 10 inserts
    // each give 200 rows.
    constexpr int kInserts = 10;
    // Atomic because all session threads count into them without a lock.
    std::atomic<int> acknowledged{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int s = 0; s < kSessions; ++s) {
        // The session number is copied because the loop changes it while threads start; the rest
        // is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, s] {
            Client c;
            // A failed login counts as one refusal although ten inserts are lost; the total of
            // acknowledged inserts shows the rest.
            if (!c.open(server.tcpPort())) {
                ++refused;
                return;
            }
            for (int i = 0; i < kInserts; ++i) {
                // Session 3, insert 7 gives id 307. The ids run from 0 to 1909, while the failing
                // batches used -1 to -4, so the sign tells the two apart.
                const int id = s * 100 + i;
                if (c.exec(QStringLiteral("Insert Into Acked Values (") + QString::number(id) +
                           QStringLiteral(", 'kept')")))
                    ++acknowledged;
                else
                    ++refused;
            }
        });
    }
    // The counters are final, and the server may be stopped, only once every thread has ended.
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(acknowledged.load(), kSessions * kInserts);

    ASSERT_EQ(server.stop(), 0) << server.output().toStdString();
    ASSERT_TRUE(server.start().ok()) << server.output().toStdString();
    ASSERT_EQ(server.stop(), 0);
    const QString name = QStringLiteral("state_check");
    {
        // The inner block destroys the query and its database handle before the connection is
        // removed.
        ASSERT_TRUE(server.openDirect(name).ok());
        QSqlQuery q(QSqlDatabase::database(name));
        // Counts all rows and, among them, those with a negative id, which would be left from a
        // failed batch; 200 and 0 are expected.
        ASSERT_TRUE(
            q.exec(QStringLiteral("Select Count(*), Sum(Case When Id < 0 Then 1 Else 0 "
                                  "End) From Acked")));
        ASSERT_TRUE(q.next());
        EXPECT_EQ(q.value(0).toInt(), acknowledged.load());
        EXPECT_EQ(q.value(1).toInt(), 0);
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
}

// The documents folder is the server's own: a client that rewrites setting 2 with SQL does not
// move where documents are written.
TEST_P(ConnectionStateE2E, ClientSqlDoesNotMoveTheDocumentsFolder) {
    if (GetParam() == SqlBackend::PostgreSQL && testPostgres().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
    ServerProcess server(GetParam());
    ASSERT_TRUE(server.create(kAdminPassword).ok());
    ASSERT_TRUE(server.start().ok()) << server.output().toStdString();
    // Starts out empty, so any entry found in it at the end was written by the server.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    {
        Client c;
        ASSERT_TRUE(c.open(server.tcpPort()));
        // The update itself must succeed, otherwise the test would prove nothing; the restart then
        // gives the server the chance to take up the changed setting.
        ASSERT_TRUE(c.exec(QStringLiteral("Update Settings Set Setting_value = '") +
                           elsewhere.path() + QStringLiteral("/' Where Setting_id = 2")));
    }
    ASSERT_EQ(server.stop(), 0);
    ASSERT_TRUE(server.start().ok()) << server.output().toStdString();
    Client c;
    ASSERT_TRUE(c.open(server.tcpPort())) << c.error.toStdString();
    const QByteArray content("a document");
    // The two names get the password encoding alone, the condition gets URL encoding as well, and
    // the content travels as Base64. The first value answered is the stored file's name.
    const auto stored = c.rpc.call(
        QStringLiteral("TMethodAdmin"), QStringLiteral("DocCheckIn"),
        {2, *encodePasswordText(QStringLiteral("Calls")), *encodePasswordText(QStringLiteral("x")),
         encu(QStringLiteral("1=1")), QString::fromLatin1(content.toBase64()), QString()});
    ASSERT_TRUE(stored) << stored.error().toStdString();
    const QString name = stored->at(0).toString();
    ASSERT_FALSE(name.isEmpty());
    // Both halves matter: the document is in the server's own folder, and nothing was written to
    // the other one.
    EXPECT_TRUE(QFileInfo::exists(server.dataDir() + QStringLiteral("Files/") + name));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    ASSERT_EQ(server.stop(), 0);
    QFile log(server.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(
        log.readAll().contains("the documents folder stays the one of the connection file"));
}

// The last argument names each run after its backend, in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Backends, ConnectionStateE2E,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         [](const auto& info) {
                             return std::string(info.param == SqlBackend::PostgreSQL ? "PostgreSQL"
                                                                                     : "SQLite");
                         });

}  // namespace
}  // namespace quorvane
