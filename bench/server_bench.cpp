// quorvane-server-bench: the application server measured on loopback with the embedded database:
// (a) DLookup calls per second over TCP and HTTP against an empty method on the same transport,
// (b) opening a 100,000-row Calls provider through the server against the query run directly,
// (c) 20 sessions at once each applying 1,000 single-row inserts, then counting what arrived.
#include "../tests/e2e/server_process.h"

#include "common/text_codec.h"
#include "dbadmin/sql_data_access.h"
#include "protocol/rpc_client.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using SteadyClock = std::chrono::steady_clock;

const QString kPassword = QStringLiteral("bench-password");

// Encodes one text argument for a server call. The result is dereferenced without a test, so pass
// only text that encodePasswordText can encode.
QString enc(const QString& text) {
    return *encodePasswordText(text);
}
// The order matters: the text is URL-encoded first and the outcome is then encoded as in enc. Here
// credentials, conditions and SQL go through this one, table, field and provider names through
// enc.
QString encu(const QString& text) {
    return *encodePasswordText(urlEncode(text));
}

// The steady clock never goes backwards, so a change of the system time during a round cannot
// spoil the measurement.
double secondsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

// False stands for both a failed call and a refused login. r is tested first, so the answer is
// read only when there is one.
bool login(RpcClient& client) {
    const auto r = client.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                               {encu(QStringLiteral("Admin")), encu(kPassword)});
    return r && r->at(0).toBool();
}

// Calls per second of method over client, best of three rounds of n calls.
double callRate(RpcClient& client, const QString& cls, const QString& method,
                const QJsonArray& args, int n) {
    // Calls go out one after another, each waiting for its answer, so the rate reflects the full
    // round trip: 3000 calls in 0.5 s give 6000 per second.
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = SteadyClock::now();
        for (int i = 0; i < n; ++i) {
            if (!client.call(cls, method, args)) {
                std::printf("  %s failed\n", qPrintable(method));
                // One failed call discards the rounds already measured. The 0 also tells the
                // caller that there is no rate to divide by.
                return 0;
            }
        }
        best = std::max(best, n / secondsSince(t0));
    }
    return best;
}

// Logs in on both transports before anything is timed, so connecting and logging in are not part
// of the rates. Each client needs a login of its own.
void benchCalls(ServerProcess& server) {
    TcpRpcClient tcp;
    if (!tcp.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()) || !login(tcp)) {
        std::printf("calls: cannot log in over TCP\n");
        return;
    }
    HttpRpcClient http(QStringLiteral("127.0.0.1"), server.httpPort(), false);
    if (!login(http)) {
        std::printf("calls: cannot log in over HTTP\n");
        return;
    }
    const QJsonArray lookup{enc(QStringLiteral("Table_01")), enc(QStringLiteral("Name_e")),
                            encu(QStringLiteral("Key_id = 5"))};
    // The first pair names its type in full so that the compiler can deduce the element type of
    // the list; the second can then be a plain brace pair.
    for (auto [label, client] :
         {std::pair<const char*, RpcClient*>{"TCP", &tcp}, {"HTTP", &http}}) {
        const int n = 3000;
        // Both rates use the same client and the same n, so the transport cost is in each and the
        // ratio shows what the lookup adds. For example, 4000 lookups against 8000 empty calls per
        // second give 0.50.
        const double empty =
            callRate(*client, QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {}, n);
        const double dlookup =
            callRate(*client, QStringLiteral("TMethodAdmin"), QStringLiteral("DLookup"), lookup, n);
        std::printf(
            "(a) %-4s DLookup %8.0f calls/s, empty method %8.0f calls/s, ratio %.2f "
            "(goal >= 0.5)\n",
            label, dlookup, empty, empty > 0 ? dlookup / empty : 0.0);
    }
}

// Adds rows calls with ids 1 to rows directly to the database file. benchOpen later compares the
// size of the whole table with rows, so Calls must be empty before this.
Status fillCalls(ServerProcess& server, int rows) {
    const QString name = QStringLiteral("bench_fill");
    Status s = server.openDirect(name);
    if (!s) return s;
    {
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery query(db);
        db.transaction();
        // When the statement cannot be prepared, s turns into a failure and the loop below does
        // not run at all.
        const bool prepared = query.prepare(QStringLiteral(
            "INSERT INTO Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, Phone, "
            "Duration, Trunk, Ext, Code_a, Tariff) VALUES (?, ?, ?, 4, 12, 7, ?, ?, ?, ?, '02', "
            "0.25)"));
        if (!prepared) s = Status::failure(query.lastError().text());
        for (int i = 1; i <= rows && s; ++i) {
            query.bindValue(0, i);
            // The day stays within 01..28 and the minute within 00..59, each padded to two digits.
            // For i = 61 the text is "2026-12-06 10:01:00".
            query.bindValue(1, QStringLiteral("2026-12-%1 10:%2:00")
                                   .arg(1 + i % 28, 2, 10, QChar(u'0'))
                                   .arg(i % 60, 2, 10, QChar(u'0')));
            query.bindValue(2, 1000 + i % 1200);
            query.bindValue(3, QStringLiteral("0223") + QString::number(100000 + i));
            query.bindValue(4, i % 900);
            query.bindValue(5, i % 8);
            query.bindValue(6, 200 + i % 300);
            if (!query.exec()) s = Status::failure(query.lastError().text());
        }
        // The commit happens only when every row went in; after a failure the connection is closed
        // with the transaction uncommitted.
        if (s) db.commit();
        db.close();
    }
    // Safe to remove only here, after the block above has ended the life of the handle and the
    // query that use the connection.
    QSqlDatabase::removeDatabase(name);
    return s;
}

// Measures three times in turn: the query alone, the same query through the server, and the
// parsing of the answer. Each figure is the shortest of three rounds, which leaves out most of the
// disturbance from other work on the machine.
void benchOpen(ServerProcess& server, int rows) {
    if (const Status s = fillCalls(server, rows); !s) {
        std::printf("(b) cannot fill Calls: %s\n", qPrintable(s.error()));
        return;
    }
    const QString sql = QStringLiteral("Select * From Calls");
    // The query alone, on a connection of its own to the same database file.
    double direct = 1e300;
    {
        // The name is removed after this block, once data and the last handle are gone.
        const QString name = QStringLiteral("bench_direct");
        if (!server.openDirect(name)) return;
        SqlDataAccess data(name);
        for (int round = 0; round < 3; ++round) {
            const auto t0 = SteadyClock::now();
            const Result<DataSet> set = data.openDataSet(QString(), sql);
            direct = std::min(direct, secondsSince(t0));
            // The count is checked after the clock is read, so the check costs nothing in the
            // figure. A short result would otherwise pass for a fast one.
            if (!set || set->rowCount() != rows) {
                std::printf("(b) direct query failed\n");
                return;
            }
        }
        QSqlDatabase::database(name).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench_direct"));
    TcpRpcClient tcp;
    if (!tcp.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()) || !login(tcp)) return;
    // Gives the provider its SQL under a name; the AS_GetRecords calls below pass only that name.
    // This call stays outside the timing.
    tcp.call(QStringLiteral("TMethodAdmin"), QStringLiteral("SetProviderSQLEncr"),
             {enc(QStringLiteral("Bench_Calls")), encu(sql), encu({})});
    // Starts above any possible time, so the first round always replaces it.
    double remote = 1e300;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = SteadyClock::now();
        const auto packet =
            tcp.call(QStringLiteral("TMethodAdmin"), QStringLiteral("AS_GetRecords"),
                     {QStringLiteral("Bench_Calls")});
        remote = std::min(remote, secondsSince(t0));
        // The failure test comes first because the rows can only be looked up in a packet that
        // arrived. They are in the "rows" array of the first result value.
        if (!packet ||
            packet->at(0).toObject().value(QStringLiteral("rows")).toArray().size() != rows) {
            std::printf("(b) opening the provider failed: %s\n",
                        packet ? "wrong row count" : qPrintable(packet.error()));
            return;
        }
    }
    // How much of it is the client reading the JSON text of the answer.
    double parse = 1e300;
    {
        // The client returns the answer already parsed, so one more answer is fetched, written
        // back as compact text, and only the reading of that text is timed.
        const auto packet =
            tcp.call(QStringLiteral("TMethodAdmin"), QStringLiteral("AS_GetRecords"),
                     {QStringLiteral("Bench_Calls")});
        if (!packet) return;
        const QByteArray text = QJsonDocument(*packet).toJson(QJsonDocument::Compact);
        for (int round = 0; round < 3; ++round) {
            const auto t0 = SteadyClock::now();
            const QJsonDocument doc = QJsonDocument::fromJson(text);
            parse = std::min(parse, secondsSince(t0));
            if (doc.isNull()) return;
        }
    }
    // The parsing time is a share of the server time, not an addition to it. With 0.9 s through
    // the server and 0.3 s for the query alone, the ratio is 3.00.
    std::printf(
        "(b) %d Calls rows: through the server %.3f s (of which the client parses the "
        "answer %.3f s), query alone %.3f s, ratio %.2f (goal <= 3)\n",
        rows, remote, parse, direct, remote / direct);
}

// Runs one thread per session, each with its own client and login, then counts the rows in the
// database directly instead of relying on the answers. Ids start at 1000000, so the rows of
// fillCalls are not counted.
void benchConcurrentInserts(ServerProcess& server, int sessions, int perSession) {
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // The clock starts before the threads do, so connecting and logging in are part of the
    // reported inserts per second.
    const auto t0 = SteadyClock::now();
    for (int s = 0; s < sessions; ++s) {
        // s is copied because the loop goes on changing it while the thread runs. The rest is
        // captured by reference, which holds only because all threads are joined before this
        // function returns.
        threads.emplace_back([&, s] {
            TcpRpcClient client;
            if (!client.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()) ||
                !login(client)) {
                // A session that cannot log in adds one failure, not one per row; its missing rows
                // show up in the stored count.
                ++failures;
                return;
            }
            const QString provider = QStringLiteral("Bench_Insert");
            // The condition 1=0 is never true, so the provider stands for the Calls table without
            // selecting any of its rows.
            client.call(
                QStringLiteral("TMethodAdmin"), QStringLiteral("SetProviderSQLEncr"),
                {enc(provider), encu(QStringLiteral("Select * From Calls Where 1=0")), encu({})});
            for (int i = 0; i < perSession; ++i) {
                // Each session has its own block of ids: with 1000 rows per session, s = 2 and i =
                // 5 give 1002005. No two threads can produce the same id, so a repeated one means
                // that a row was stored twice.
                const int id = 1000000 + s * perSession + i;
                const QJsonObject values{
                    {QStringLiteral("Call_id"), QString::number(id)},
                    {QStringLiteral("Call_date"), QStringLiteral("2026-12-13 09:00:00")},
                    {QStringLiteral("Ext"), 200 + s},
                    {QStringLiteral("Phone"), QString::number(id)},
                    {QStringLiteral("Duration"), i}};
                const QJsonObject delta{
                    {QStringLiteral("changes"),
                     QJsonArray{QJsonObject{{QStringLiteral("op"), QStringLiteral("insert")},
                                            {QStringLiteral("values"), values}}}}};
                const auto r = client.call(QStringLiteral("TMethodAdmin"),
                                           QStringLiteral("AS_ApplyUpdates"), {provider, delta, 0});
                // An insert can fail in two ways: the call itself fails, or it succeeds and the
                // apply result counts errors.
                if (!r || r->at(0).toObject().value(QStringLiteral("errorCount")).toInt() != 0) {
                    // The increment is atomic and returns the old value, so only one thread can
                    // see 0 and at most one message is printed.
                    if (failures++ == 0)
                        std::printf("  first failure: %s\n",
                                    r ? QJsonDocument(r->at(0).toObject()).toJson().constData()
                                      : qPrintable(r.error()));
                }
            }
        });
    }
    // All threads must have ended before the time, the failure count and the table are read.
    for (std::thread& t : threads) t.join();
    const double seconds = secondsSince(t0);
    const int expected = sessions * perSession;
    // What arrived: every row once.
    qint64 stored = -1, distinct = -1;
    {
        // If the connection or the query fails, both counts keep their -1 and the verdict is
        // MISMATCH.
        const QString name = QStringLiteral("bench_count");
        if (server.openDirect(name)) {
            QSqlQuery query(QSqlDatabase::database(name));
            // Both counts are needed. With 20000 expected, one lost and one doubled row still give
            // 20000 stored, but only 19999 distinct.
            if (query.exec(QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT Call_id) FROM Calls "
                                          "WHERE Call_id >= 1000000")) &&
                query.next()) {
                stored = query.value(0).toLongLong();
                distinct = query.value(1).toLongLong();
            }
            QSqlDatabase::database(name).close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    std::printf(
        "(c) %d sessions x %d single-row inserts: %.1f s, %.0f inserts/s; stored %lld, "
        "distinct %lld, failed calls %d -> %s\n",
        sessions, perSession, seconds, expected / seconds, static_cast<long long>(stored),
        static_cast<long long>(distinct), failures.load(),
        stored == expected && distinct == expected && failures == 0 ? "no row lost or doubled"
                                                                    : "MISMATCH");
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace quorvane;
    // Drops the program name; the remaining words choose the benches, and with none given all
    // three run.
    const QStringList args = app.arguments().mid(1);
    const bool all = args.isEmpty();
    ServerProcess server(SqlBackend::SQLite);
    Status s = server.create(kPassword);
    if (s) s = server.start();
    if (!s) {
        std::printf("cannot start the server: %s\n", qPrintable(s.error()));
        return 1;
    }
    if (all || args.contains(QStringLiteral("calls"))) benchCalls(server);
    // Must run before the concurrent inserts: it expects exactly 100000 rows in Calls, and those
    // inserts add more to the same table.
    if (all || args.contains(QStringLiteral("open"))) benchOpen(server, 100000);
    if (all || args.contains(QStringLiteral("concurrent")))
        benchConcurrentInserts(server, 20, 1000);
    server.stop();
    // The exit code only tells that the server could be started; the outcome of each bench is in
    // the printed lines.
    return 0;
}
