// End-to-end: hotel guests' invoices through the real server and a stand-in hotel database, on
// SQLite and on PostgreSQL. Invoice 15 of extension 205 (room 105, stay 230 of the demo hotel)
// becomes one service line of bill 230 with the invoice's grand total and the bill is
// recalculated; charging it again keeps one line; deleting the invoice takes the line back. A
// service missing from the hotel's list 5 bills nothing at all; a hotel database that fails
// after the invoice was made leaves the invoice whole, says it was not charged, and it can be
// charged later.
#include "server_process.h"

#include "../hotel/hotel_test_support.h"
#include "client/invoice_run.h"
#include "client/remote_data.h"
#include "client/remote_data_access.h"
#include "client/server_stubs.h"
#include "common/settings_store.h"
#include "protocol/rpc_client.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::HotelPlace;
using test::HotelReader;

const QString kAdminPassword = QStringLiteral("Hotel-Pass1");

struct Client {
    TcpRpcClient rpc;
    TMethodAdminClient admin{rpc};
    TUserSecurityClient security{rpc};
    RemoteData remote{admin};
    RemoteDataAccess data{remote};

    bool open(quint16 port) {
        const Result<bool> in = rpc.connectTo(QStringLiteral("127.0.0.1"), port)
                                    ? security.Login_User(QStringLiteral("Admin"), kAdminPassword)
                                    : Result<bool>(false);
        return in && *in;
    }
    void exec(const QString& sql) {
        const Status s = remote.RemoteExec(sql);
        ASSERT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }
    void setting(const char* name, const QString& value) {
        SettingsStore store(data, QString(), {});
        ASSERT_TRUE(store.WriteSettingValue(QLatin1String(name), value, 0, 0).ok());
    }
    qint64 count(const QString& table, const QString& criteria) {
        return remote.RemoteCount(table, criteria).value();
    }
    QString lookup(const QString& table, const QString& field, const QString& criteria) {
        return remote.RemoteLookup(table, field, criteria).value();
    }
};

InvoiceRequest guestInvoice(qint64 number) {
    InvoiceRequest r;
    r.number = number;
    r.ext = 205;
    r.rentId = 230;
    r.date = QDateTime(QDate(2015, 12, 12), QTime(14, 35));
    return r;
}

class HotelInvoiceE2E : public ::testing::TestWithParam<SqlBackend> {
protected:
    void SetUp() override {
        if (GetParam() == SqlBackend::PostgreSQL && testPostgres().isEmpty())
            GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
        hotel = std::make_unique<HotelPlace>(GetParam());
        ASSERT_TRUE(hotel->error().isEmpty()) << hotel->error().toStdString();
        const Result<QString> connStr = createHotelStandIn(hotel->info(), true);
        ASSERT_TRUE(connStr.ok()) << connStr.error().toStdString();
        server = std::make_unique<ServerProcess>(GetParam());
        ASSERT_TRUE(server->create(kAdminPassword).ok());
        ASSERT_TRUE(server->start().ok()) << server->output().toStdString();
        ASSERT_TRUE(client.open(server->tcpPort()));
        client.setting("LinkToLodgerama", QStringLiteral("True"));
        client.setting("Svc_id", QStringLiteral("3"));
        client.setting("ConnStr", *connStr);
        client.exec(
            QStringLiteral("Insert Into Table_04 (Priority, Active, Func_id, Amount, "
                           "Name_e) Values (1, 1, 2, 0, 'Keep')"));
        // Two calls of room 105's extension costing 1.25 and 3.
        client.exec(QStringLiteral(
            "Insert Into Calls (Call_id, Call_date, Call_type, Ext, Tariff, Duration, "
            "Tariff_Type, Key_id) Values (1, '2015-12-11 10:00:00', 3, 205, 1.25, 30, 1, 0), "
            "(2, '2015-12-12 09:00:00', 4, 205, 3, 30, 1, 0)"));
        reader = std::make_unique<HotelReader>(hotel->info());
    }
    void TearDown() override {
        reader.reset();
        if (server) {
            EXPECT_EQ(server->stop(), 0) << server->output().toStdString();
        }
    }

    // The lines of bill 230: "Row_id|RefServiceID|Service_id|Qty|Cost|date|dateH|time".
    std::vector<std::string> lines() {
        return reader->rows(QStringLiteral("Select Row_id, RefServiceID, Service_id, Qty, Cost, "
                                           "Service_date, Service_dateH, Service_time From "
                                           "Bills_c Where Bill_id=230 Order By Row_id"),
                            {QStringLiteral("Cost")});
    }
    std::vector<std::string> bill() {
        return reader->rows(
            QStringLiteral("Select Total_cost, Credits From Bills_a Where Bill_id=230"),
            {QStringLiteral("Total_cost"), QStringLiteral("Credits")});
    }

    std::unique_ptr<HotelPlace> hotel;
    std::unique_ptr<ServerProcess> server;
    Client client;
    std::unique_ptr<HotelReader> reader;
};

TEST_P(HotelInvoiceE2E, AGuestsInvoiceIsOneLineOfTheGuestsBill) {
    const std::vector<std::string> before = bill();
    const Result<MadeInvoice> made = makeRemoteInvoice(client.remote, guestInvoice(15));
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    EXPECT_TRUE(made->made);
    EXPECT_TRUE(made->hotelCharged) << made->hotelError.toStdString();
    EXPECT_EQ(made->totals.grandTotal, Money::fromRaw(42500));
    // The invoice names the stay, the room and the guest as the hotel has them.
    EXPECT_EQ(client.lookup(QStringLiteral("Invoices"), QStringLiteral("Rent_id"),
                            QStringLiteral("Invoice_id=15")),
              QStringLiteral("230"));
    EXPECT_EQ(client.lookup(QStringLiteral("Invoices"), QStringLiteral("Room_id"),
                            QStringLiteral("Invoice_id=15")),
              QStringLiteral("105"));
    EXPECT_EQ(client.lookup(QStringLiteral("Invoices"), QStringLiteral("Cust_name"),
                            QStringLiteral("Invoice_id=15")),
              QStringLiteral("Omar Haddad"));
    const std::vector<std::string> one{"1|15|3|1|4.2500|20151212|14370301|1435"};
    EXPECT_EQ(lines(), one);
    EXPECT_EQ(bill(), std::vector<std::string>{"1254.2500|500.0000"}) << before.front();

    // Charged again: the old line goes first, so the bill still has one line.
    ASSERT_TRUE(client.remote.RemoteChargeHotelInvoice(15).ok());
    EXPECT_EQ(lines(), one);
    EXPECT_EQ(bill(), std::vector<std::string>{"1254.2500|500.0000"});

    // Deleted: the line leaves the bill, the calls are unbilled again.
    ASSERT_TRUE(client.remote.RemoteDeleteInvoice(15).ok());
    EXPECT_TRUE(lines().empty());
    EXPECT_EQ(bill(), before);
    EXPECT_EQ(client.count(QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Null")), 2);
    // Made again with the same number: one line again.
    ASSERT_TRUE(makeRemoteInvoice(client.remote, guestInvoice(15)).ok());
    EXPECT_EQ(lines(), one);
}

TEST_P(HotelInvoiceE2E, AServiceMissingFromTheHotelsListBillsNothing) {
    client.setting("Svc_id", QStringLiteral("4"));  // only in list 6
    const Result<MadeInvoice> made = makeRemoteInvoice(client.remote, guestInvoice(15));
    ASSERT_FALSE(made.ok());
    EXPECT_TRUE(made.error().startsWith(QStringLiteral("The hotel link is not usable")))
        << made.error().toStdString();
    EXPECT_EQ(client.count(QStringLiteral("Invoices"), {}), 0);
    EXPECT_EQ(client.count(QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Null")), 2);
    EXPECT_TRUE(lines().empty());
    EXPECT_FALSE(client.remote.RemoteLinkToLodgeramaOk(1).ok());
}

TEST_P(HotelInvoiceE2E, AHotelFailureAfterTheInvoiceIsReportedAndChargedLater) {
    // The bill lines' table goes away between the link check and the charge.
    reader->exec(QStringLiteral("Alter Table Bills_c Rename To Bills_c_away"));
    const Result<MadeInvoice> made = makeRemoteInvoice(client.remote, guestInvoice(15));
    reader->exec(QStringLiteral("Alter Table Bills_c_away Rename To Bills_c"));
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    EXPECT_TRUE(made->made);
    EXPECT_FALSE(made->hotelCharged);
    EXPECT_FALSE(made->hotelError.isEmpty());
    // The invoice is whole: its row and both calls.
    EXPECT_EQ(client.count(QStringLiteral("Calls"), QStringLiteral("Invoice_id=15")), 2);
    EXPECT_EQ(client.count(QStringLiteral("Invoices"), QStringLiteral("Invoice_id=15")), 1);
    EXPECT_TRUE(lines().empty());
    ASSERT_TRUE(client.remote.RemoteChargeHotelInvoice(15).ok());
    EXPECT_EQ(lines().size(), 1u);
}

TEST_P(HotelInvoiceE2E, AnUnreachableHotelDatabaseBillsNothing) {
    client.setting("ConnStr", test::closedPortConnStr());
    const Result<MadeInvoice> made = makeRemoteInvoice(client.remote, guestInvoice(15));
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(client.count(QStringLiteral("Invoices"), {}), 0);
    EXPECT_EQ(client.count(QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Null")), 2);
    // An extension's own invoice does not need the hotel.
    InvoiceRequest own = guestInvoice(16);
    own.rentId = 0;
    const Result<MadeInvoice> plain = makeRemoteInvoice(client.remote, own);
    ASSERT_TRUE(plain.ok()) << plain.error().toStdString();
    EXPECT_TRUE(plain->made);
}

INSTANTIATE_TEST_SUITE_P(Backends, HotelInvoiceE2E,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         [](const ::testing::TestParamInfo<SqlBackend>& info) {
                             return std::string(info.param == SqlBackend::PostgreSQL ? "PostgreSQL"
                                                                                     : "SQLite");
                         });

}  // namespace
}  // namespace quorvane
