// End-to-end: two clients generating invoices at the same time against one real server, on
// SQLite and on PostgreSQL, each with the bulk generation the window and the command line use.
// Every call is billed exactly once, no invoice number is used twice, and every invoice's Cost
// is the sum of its calls' costs.
#include "server_process.h"

#include "client/invoice_run.h"
#include "client/remote_data.h"
#include "client/server_stubs.h"
#include "common/text_codec.h"
#include "protocol/rpc_client.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

namespace quorvane {
namespace {

// Fills a fresh server with calls, lets two client threads invoice them at the same time, and then
// checks the invoices from a third session. The threads share nothing but the server and a vector
// of outcomes, where each writes its own element. The checks compare three views: the numbers the
// clients report, the row counts, and a query that looks for invoices which do not match their
// calls.
const QString kAdminPassword = QStringLiteral("Invoice-Pass1");

// One logged-in client of its own: transport, stubs and the client's data routines.
struct Client {
    // The order of these members matters: the stubs refer to rpc and remote refers to admin, so
    // each must be built before its users and destroyed after them.
    TcpRpcClient rpc;
    TMethodAdminClient admin{rpc};
    TUserSecurityClient security{rpc};
    RemoteData remote{admin};
    QString error;

    // Answers true only when the login call came through and the server also accepted it. A
    // refusal carries no reason, so ErrorMessage fetches it.
    bool open(quint16 port) {
        if (const Status s = rpc.connectTo(QStringLiteral("127.0.0.1"), port); !s) {
            error = s.error();
            return false;
        }
        const Result<bool> in = security.Login_User(QStringLiteral("Admin"), kAdminPassword);
        if (in && *in) return true;
        error = in ? security.ErrorMessage().value() : in.error();
        return false;
    }
    // The assertion leaves only this helper; a failing statement marks the test as failed, but the
    // caller goes on.
    void exec(const QString& sql) {
        const Status s = remote.RemoteExec(sql);
        ASSERT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }
    // Empty criteria count the whole table.
    qint64 count(const QString& table, const QString& criteria) {
        return remote.RemoteCount(table, criteria).value();
    }
};

class InvoiceE2E : public ::testing::TestWithParam<SqlBackend> {};

TEST_P(InvoiceE2E, TwoClientsGeneratingAtOnceBillEveryCallOnce) {
    if (GetParam() == SqlBackend::PostgreSQL && testPostgres().isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
    ServerProcess server(GetParam());
    ASSERT_TRUE(server.create(kAdminPassword).ok());
    ASSERT_TRUE(server.start().ok()) << server.output().toStdString();

    Client setup;
    ASSERT_TRUE(setup.open(server.tcpPort())) << setup.error.toStdString();
    setup.exec(
        QStringLiteral("Insert Into Table_04 (Priority, Active, Func_id, Amount, Name_e) "
                       "Values (1, 1, 2, 0, 'Keep')"));
    // 40 extensions, 500 to 539, with 12 calls each make 480 calls.
    constexpr int kExtensions = 40, kCalls = 12;
    // Runs on across the extensions, so the call ids are 1 to 480 without a repeat.
    int id = 0;
    for (int e = 0; e < kExtensions; ++e) {
        // One insert per extension. For c = 10 the row has day 02, type 4 and tariff 0.11; the
        // remainder by 9 keeps the day to the single digit that the text leaves room for.
        QStringList values;
        for (int c = 0; c < kCalls; ++c)
            values << QStringLiteral("(%1, '2026-04-0%2 10:00:00', %3, %4, '0.%5', 30, 1, 0)")
                          .arg(++id)
                          .arg(1 + c % 9)
                          .arg(3 + c % 3)
                          .arg(500 + e)
                          .arg(1 + c);
        setup.exec(QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Tariff, "
                                  "Duration, Tariff_Type, Key_id) Values ") +
                   values.join(u','));
    }

    // Both clients bill every extension; one takes them upwards, the other a group from the top.
    std::vector<Result<BulkInvoiceOutcome>> outcomes(
        2, Result<BulkInvoiceOutcome>::failure(QStringLiteral("not run")));
    // Needs no lock, because each thread writes only outcomes[w] and the vector keeps its size.
    // The elements start as failures, so a run that stored nothing cannot pass.
    auto run = [&](int w) {
        Client client;
        if (!client.open(server.tcpPort())) {
            outcomes[w] = Result<BulkInvoiceOutcome>::failure(client.error);
            return;
        }
        BulkInvoiceRequest request;
        request.date = QDate(2026, 4, 30);
        // Client 1 bills only 520 to 539, so the two compete for these 20 extensions; 500 to 519
        // are left to client 0, which keeps the default range.
        if (w == 1) request.range = BulkRange::group(520, 539);
        outcomes[w] = generateInvoices(client.remote, request);
    };
    std::thread a(run, 0), b(run, 1);
    // Both threads must end before their outcomes are read.
    a.join();
    b.join();
    std::set<qint64> numbers;
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.ok()) << outcome.error().toStdString();
        EXPECT_TRUE(outcome->error.isEmpty()) << outcome->error.toStdString();
        // insert() reports false for a number already in the set, whether the same client or the
        // other one returned it first.
        for (qint64 n : outcome->numbers) EXPECT_TRUE(numbers.insert(n).second) << n;
    }
    // One invoice per extension, whichever client made it.
    EXPECT_EQ(numbers.size(), size_t(kExtensions));
    // Compared with the table as well, so an invoice that no client reported would show.
    EXPECT_EQ(setup.count(QStringLiteral("Invoices"), {}), kExtensions);
    EXPECT_EQ(setup.count(QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Null")), 0);
    ClientDataSet mismatched;
    // Selects each invoice that breaks one of three rules: its cost is the sum of its calls, it
    // has 12 calls, and its extension is theirs. An invoice without calls has a null sum, which
    // the first comparison does not catch, but the count does.
    ASSERT_TRUE(setup.remote
                    .OpenRemoteDataSet(
                        mismatched, QStringLiteral("Check"),
                        QStringLiteral("Select Invoices.Invoice_id From Invoices Where "
                                       "Invoices.Cost <> (Select Sum(Calls.Cost) From Calls Where "
                                       "Calls.Invoice_id = Invoices.Invoice_id) Or "
                                       "(Select Count(*) From Calls Where Calls.Invoice_id = "
                                       "Invoices.Invoice_id) <> 12 Or Invoices.Ext Not In "
                                       "(Select Calls.Ext From Calls Where Calls.Invoice_id = "
                                       "Invoices.Invoice_id)"))
                    .ok());
    EXPECT_EQ(mismatched.rowCount(), 0);
    EXPECT_EQ(server.stop(), 0) << server.output().toStdString();
}

// Runs the test once per backend and puts the backend's name in the test name.
INSTANTIATE_TEST_SUITE_P(Backends, InvoiceE2E,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         [](const ::testing::TestParamInfo<SqlBackend>& info) {
                             return std::string(info.param == SqlBackend::PostgreSQL ? "PostgreSQL"
                                                                                     : "SQLite");
                         });

}  // namespace
}  // namespace quorvane
