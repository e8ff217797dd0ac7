// HotelLink on a fresh demo stand-in per test, on a SQLite file and on the PostgreSQL test
// server: the link check, an invoice's service line, row numbers, Hijri dates, the bill's
// recalculation, the look-ups of rooms and stays, the guest list, an unreachable database, client
// trust and several threads. docs/hotel.md describes the demo hotel.
#include "hotel/hotel_link.h"

#include "hotel_test_support.h"

#include "dbadmin/sql_guard.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

using Lines = std::vector<std::string>;

std::string str(const QString& s) {
    return s.toStdString();
}

// Takes the value without a check, so text must be a number that Money::parse accepts. Amounts are
// given as text because a double such as 14.3734 would already be rounded before Money sees it.
Money money(const char* text) {
    return Money::parse(QString::fromUtf8(text)).value();
}

// Gives each test a new demo hotel, a HotelLink under test and a HotelReader that looks at the
// same database on its own. The link fetches its settings through a callback that returns
// m_settings, so a test changes the link's behaviour by assigning to that member; no new link is
// needed. Results are then read back with the reader rather than through the link, so a fault in
// the link cannot confirm itself.
class HotelLinkTest : public ::testing::TestWithParam<SqlBackend> {
protected:
    void SetUp() override {
        m_place = std::make_unique<test::HotelPlace>(GetParam());
        // A skip or a failed ASSERT leaves SetUp here and the test body does not run, but TearDown
        // still does, with the later pointers null.
        if (!m_place->skipReason().isEmpty()) GTEST_SKIP() << str(m_place->skipReason());
        ASSERT_TRUE(m_place->error().isEmpty()) << str(m_place->error());
        const Result<QString> text = createHotelStandIn(m_place->info(), true);
        ASSERT_TRUE(text.ok()) << str(text.error());
        m_connStr = *text;
        m_settings.linkOn = true;
        // Service 3 is in list 5 of the demo hotel, which the link requires before it does
        // anything.
        m_settings.serviceId = 3;
        m_settings.connStr = m_connStr;
        // Hands out a copy of the current settings and records which user the link asked for. The
        // callback holds this, so the link must not outlive the fixture.
        m_link = std::make_unique<HotelLink>([this](int user) {
            m_lastUser = user;
            return m_settings;
        });
        m_reader = std::make_unique<test::HotelReader>(m_place->info());
        ASSERT_TRUE(m_reader->error().isEmpty()) << str(m_reader->error());
    }

    // The link and the reader go before the place whose database they use. Resetting the link here
    // also matters because m_settings is declared after it and would otherwise be destroyed first,
    // while the link's callback still refers to it. A reset of a null pointer does nothing, so a
    // skipped SetUp is fine.
    void TearDown() override {
        m_link.reset();
        m_reader.reset();
        m_place.reset();
    }

    // A hotel database that cannot be reached on this back end.
    QString unreachableConnStr() const {
        // A file database fails through a missing file and a server database through a closed
        // port, so each back end is tested with a failure of its own kind.
        if (GetParam() == SqlBackend::SQLite)
            return QStringLiteral("Kind=SQLite;File=") + m_place->folder() +
                   QStringLiteral("/missing.db");
        return test::closedPortConnStr();
    }

    // The service lines of a bill: Row_id|Service_id|Service_date|Service_dateH|Service_time|
    // Qty|Cost|User_id|RefServiceID.
    Lines linesOf(int bill) {
        // The last argument names the money columns. They come back with four decimals on both
        // back ends, so 20.5 reads as 20.5000 and one expected text serves both.
        return m_reader->rows(
            QStringLiteral("Select Row_id, Service_id, Service_date, Service_dateH, Service_time, "
                           "Qty, Cost, User_id, RefServiceID From Bills_c Where Bill_id=") +
                QString::number(bill) + QStringLiteral(" Order By Row_id"),
            {QStringLiteral("Cost")});
    }

    // Total_cost|Special_disc|Credits of a bill header.
    std::string headerOf(int bill) {
        const Lines rows = m_reader->rows(
            QStringLiteral("Select Total_cost, Special_disc, Credits From Bills_a Where Bill_id=") +
                QString::number(bill),
            {QStringLiteral("Total_cost"), QStringLiteral("Special_disc"),
             QStringLiteral("Credits")});
        // A bill without a header gives "none", which no expected header equals, rather than
        // reading from an empty list.
        return rows.empty() ? std::string("none") : rows.front();
    }

    std::unique_ptr<test::HotelPlace> m_place;
    std::unique_ptr<test::HotelReader> m_reader;
    std::unique_ptr<HotelLink> m_link;
    HotelLinkSettings m_settings;
    QString m_connStr;
    // Atomic because the thread test calls the link, and with it the callback, from several
    // threads at once. It starts at -1 so that user 0, which some calls pass, can be told from no
    // call.
    std::atomic<int> m_lastUser{-1};
};

// The row counts are the base the other tests rely on, for example the 2 lines in Bills_c that
// must remain after a refused change.
TEST_P(HotelLinkTest, CreatesTheDemoHotelAndRefusesToCreateItTwice) {
    const struct {
        const char* table;
        qint64 rows;
    } tables[] = {{"Units", 10},  {"unitTypes", 3}, {"LStatus", 3},
                  {"bills_b", 7}, {"customers", 8}, {"Bills_a", 7},
                  {"Bills_c", 2}, {"Vouchers", 8},  {"Lists", 5}};
    for (const auto& t : tables)
        EXPECT_EQ(m_reader->count(QLatin1String(t.table)), t.rows) << t.table;
    // Ties the table above to the real list of hotel tables: a table added to one but not to the
    // other fails here.
    EXPECT_EQ(hotelTableNames().size(), qsizetype(std::size(tables)));

    // The second call asks for demo data again and must stop before its first insert. If it had
    // added the rows, Units would hold 20.
    const Result<QString> again = createHotelStandIn(m_place->info(), true);
    ASSERT_FALSE(again.ok());
    EXPECT_NE(str(again.error()).find("nothing was changed"), std::string::npos)
        << str(again.error());
    EXPECT_EQ(m_reader->count(QStringLiteral("Units")), 10);

    const Result<DataSet> services = hotelServices(m_place->info());
    ASSERT_TRUE(services.ok()) << str(services.error());
    Lines names;
    for (int r = 0; r < services->rowCount(); ++r)
        names.push_back(str(services->value(r, u"Item_id").toString() + u'|' +
                            services->value(r, u"Name_a").toString() + u'|' +
                            services->value(r, u"Name_e").toString()));
    EXPECT_EQ(names, (Lines{"1|مطعم|Restaurant", "2|مغسلة|Laundry", "3|هاتف|Telephone"}));
}

// Each case starts from good settings, changes one thing, and checks the answer and a part of the
// reason. The link is then asked again with good settings, which shows that a failure is not
// remembered and that a success clears the old reason.
TEST_P(HotelLinkTest, LinkToLodgeramaOk) {
    struct Case {
        const char* label;
        std::function<void(HotelLinkSettings&)> change;
        bool usable;
        const char* reason;  // a part of lastError(); "" for none
    };
    const QString missingFile =
        QStringLiteral("Kind=SQLite;File=") + m_place->folder() + QStringLiteral("/missing.db");
    // The kind of database comes from the connection text and not from the test's parameter, so
    // the missing file and the closed port are tried in the runs for both back ends.
    const std::vector<Case> cases = {
        {"on, service 3 in list 5", [](HotelLinkSettings&) {}, true, ""},
        {"link off", [](HotelLinkSettings& s) { s.linkOn = false; }, false, "off"},
        {"service 4 is only in list 6", [](HotelLinkSettings& s) { s.serviceId = 4; }, false,
         "list 5"},
        {"service 9 is in no list", [](HotelLinkSettings& s) { s.serviceId = 9; }, false, "list 5"},
        {"unreadable connection text",
         [](HotelLinkSettings& s) { s.connStr = QStringLiteral("Kind=Access;File=x.mdb"); }, false,
         "hotel connection text"},
        {"missing SQLite file", [&](HotelLinkSettings& s) { s.connStr = missingFile; }, false,
         "no hotel database file"},
        {"closed loopback port",
         [](HotelLinkSettings& s) { s.connStr = test::closedPortConnStr(); }, false,
         "cannot be opened"},
    };
    for (const Case& c : cases) {
        m_settings = HotelLinkSettings{true, 3, m_connStr, false};
        c.change(m_settings);
        EXPECT_EQ(m_link->LinkToLodgeramaOk(12), c.usable) << c.label;
        // The user number given to the call has to reach the settings callback, also when the link
        // then turns out to be unusable.
        EXPECT_EQ(m_lastUser, 12) << c.label;
        if (*c.reason == 0)
            EXPECT_TRUE(m_link->lastError().isEmpty())
                << c.label << ": " << str(m_link->lastError());
        else
            EXPECT_NE(str(m_link->lastError()).find(c.reason), std::string::npos)
                << c.label << ": " << str(m_link->lastError());
        // The same link comes back as soon as the settings are right again.
        m_settings = HotelLinkSettings{true, 3, m_connStr, false};
        EXPECT_TRUE(m_link->LinkToLodgeramaOk(12)) << c.label << ": " << str(m_link->lastError());
    }
    // None of the attempts may have created the file they failed to find.
    EXPECT_FALSE(QFileInfo::exists(m_place->folder() + QStringLiteral("/missing.db")));
}

// Follows an invoice through being made, made again and deleted. The two calls take their numbers
// in different order: Del has the invoice before the bill, Add has the bill first and the invoice
// after date and time. Swapped numbers would compile without complaint.
TEST_P(HotelLinkTest, Invoice15ForStay230AndMakingItAgain) {
    // There is no line for invoice 15 yet, and deleting it must still succeed, so that a caller
    // can always delete first and add afterwards.
    ASSERT_TRUE(m_link->LodgeramaServiceDel(15, 230, 7).ok()) << str(m_link->lastError());
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(230, 20151212, 1430, 15, 7, money("14.3734")).ok())
        << str(m_link->lastError());
    EXPECT_EQ(m_lastUser, 7);
    // Read from the left: row 1, service 3, the date and its Hijri number, the time 14:30 as 1430,
    // quantity 1, the cost, user 7 and invoice 15.
    EXPECT_EQ(linesOf(230), (Lines{"1|3|20151212|14370301|1430|1|14.3734|7|15"}));

    // Making invoice 15 again: its old line goes first.
    ASSERT_TRUE(m_link->LodgeramaServiceDel(15, 230, 7).ok()) << str(m_link->lastError());
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(230, 20151213, 915, 15, 7, money("20.5")).ok())
        << str(m_link->lastError());
    // One line and not two, and its row number is 1 again because the bill had no other line left.
    EXPECT_EQ(linesOf(230), (Lines{"1|3|20151213|14370302|915|1|20.5000|7|15"}));

    ASSERT_TRUE(m_link->UpdateRentalCost(230).ok()) << str(m_link->lastError());
    // UpdateRentalCost takes no user, and the link asks for the settings of user 0 in its place.
    EXPECT_EQ(m_lastUser, 0);
    // The room charge of 1250 and the line of 20.5 make 1270.5. The first line of 14.3734 is gone
    // and must not be in the sum.
    EXPECT_EQ(headerOf(230), "1270.5000|0.0000|500.0000");

    // Deleting the invoice removes its line and the bill goes back to its room charge.
    ASSERT_TRUE(m_link->LodgeramaServiceDel(15, 230, 7).ok()) << str(m_link->lastError());
    ASSERT_TRUE(m_link->UpdateRentalCost(230).ok()) << str(m_link->lastError());
    EXPECT_EQ(linesOf(230), Lines{});
    EXPECT_EQ(headerOf(230), "1250.0000|0.0000|500.0000");
}

// Dates are numbers in the form year, month, day, in both calendars: 20151212 becomes 14370301,
// the first day of month 3 of 1437. The costs range from the smallest step of 0.0001 to a large
// amount and a negative one, and have to come back digit for digit.
TEST_P(HotelLinkTest, HijriDateNumbersAndExactCosts) {
    const struct {
        int date;
        const char* cost;
        const char* line;
    } cases[] = {
        {20151212, "14.3734", "3|20151212|14370301|1|14.3734|40"},
        {20150101, "0.0001", "3|20150101|14360311|1|0.0001|41"},
        {20151213, "123456789.9999", "3|20151213|14370302|1|123456789.9999|42"},
        {20151214, "-2.5", "3|20151214|14370303|1|-2.5000|43"},
    };
    // Counts up from 40 with the cases, so sorting by RefServiceID returns the lines in the order
    // of the table.
    int invoice = 40;
    for (const auto& c : cases)
        ASSERT_TRUE(m_link->LodgeramaServiceAdd(232, c.date, 800, invoice++, 1, money(c.cost)).ok())
            << str(m_link->lastError());
    const Lines rows = m_reader->rows(
        QStringLiteral("Select Service_id, Service_date, Service_dateH, Qty, Cost, RefServiceID "
                       "From Bills_c Where Bill_id=232 Order By RefServiceID"),
        {QStringLiteral("Cost")});
    // An ASSERT, because the loop below uses the row index for both lists and must not run past
    // the cases.
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].line) << cases[i].date;
}

// A bill's lines are numbered one above its highest row, counting the hotel's own lines as well.
// Deletion picks a line by bill, invoice and the link's service together.
TEST_P(HotelLinkTest, RowNumbersFollowTheBillsLines) {
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(230, 20151212, 1000, 15, 1, money("1")).ok());
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(230, 20151212, 1100, 16, 1, money("2")).ok());
    // Stay 231 has a line of the hotel's own (the restaurant, row 1).
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(231, 20151212, 1200, 17, 1, money("3")).ok());
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(231, 20151212, 1300, 18, 1, money("4")).ok());
    auto rowsAndInvoices = [&](int bill) {
        return m_reader->rows(QStringLiteral("Select Row_id, Service_id, RefServiceID From "
                                             "Bills_c Where Bill_id=") +
                              QString::number(bill) + QStringLiteral(" Order By Row_id"));
    };
    EXPECT_EQ(rowsAndInvoices(230), (Lines{"1|3|15", "2|3|16"}));
    EXPECT_EQ(rowsAndInvoices(231), (Lines{"1|1|null", "2|3|17", "3|3|18"}));

    // A later line follows the highest row, also after a line in between went.
    ASSERT_TRUE(m_link->LodgeramaServiceDel(15, 230, 1).ok());
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(230, 20151212, 1400, 19, 1, money("5")).ok());
    // After row 1 is deleted, one line with number 2 is left. Its highest number plus one gives 3;
    // the number of lines plus one would give 2 and clash with the line that is still there.
    EXPECT_EQ(rowsAndInvoices(230), (Lines{"2|3|16", "3|3|19"}));

    // Removing an invoice's line keeps the hotel's own lines, also one under another service
    // that happens to carry the same reference.
    m_reader->exec(QStringLiteral(
        "Insert Into Bills_c (Bill_id, Row_id, Service_id, Qty, Cost, RefServiceID) Values "
        "(231, 4, 1, 1, 9, 17)"));
    ASSERT_TRUE(m_link->LodgeramaServiceDel(17, 231, 1).ok()) << str(m_link->lastError());
    // Only row 2 went, with service 3 and invoice 17. Row 4 carries the reference 17 too, but
    // under service 1, and stays.
    EXPECT_EQ(rowsAndInvoices(231), (Lines{"1|1|null", "3|3|18", "4|1|17"}));
}

// Service 4 is not in list 5, so all three writing calls must refuse before they change anything.
TEST_P(HotelLinkTest, ServiceMissingFromList5ChangesNothing) {
    // Puts a false total into the header as a marker. A recalculation would replace the 1 with the
    // room charge of 1250, so the 1 still being there at the end proves that none took place.
    m_reader->exec(QStringLiteral("Update Bills_a Set Total_cost = 1 Where Bill_id=230"));
    m_settings.serviceId = 4;
    EXPECT_FALSE(m_link->LodgeramaServiceAdd(230, 20151212, 1430, 15, 7, money("14")).ok());
    EXPECT_NE(str(m_link->lastError()).find("list 5"), std::string::npos);
    EXPECT_FALSE(m_link->UpdateRentalCost(230).ok());
    EXPECT_FALSE(m_link->LodgeramaServiceDel(1, 231, 7).ok());
    EXPECT_EQ(m_reader->count(QStringLiteral("Bills_c")), 2);
    EXPECT_EQ(headerOf(230), "1.0000|0.0000|500.0000");
}

// The new total is the stays' cost plus quantity times cost of the lines, less the discount; the
// credits are the vouchers' credits less their debits. The sums must be exact to four decimals, so
// the amounts are chosen to show rounding in a floating-point sum or a narrow column.
TEST_P(HotelLinkTest, ReCalcBillSumsToTheTenThousandth) {
    // Bill 240 gets a header with the values 99, 9 and 9 and nothing else, to show that a bill
    // without any amounts is set to 0 and does not keep its old figures. Bill 241 gets a header
    // without amounts, and a stay, line and vouchers with large ones.
    m_reader->exec(QStringLiteral(
        "Insert Into Bills_c (Bill_id, Row_id, Service_id, Qty, Cost) Values (230, 1, 3, 1, "
        "0.0001);"
        "Insert Into Bills_c (Bill_id, Row_id, Service_id, Qty, Cost) Values (230, 2, 1, 3, "
        "1.1111);"
        "Insert Into Bills_c (Bill_id, Row_id, Service_id, Qty, Cost) Values (230, 3, 2, 2, "
        "12.3456);"
        // 0.1 + 0.2 is no exact binary fraction; deleted vouchers and types 5 and above do not
        // count.
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (20, 230, 1, 0.1, 0, 0);"
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (21, 230, 1, 0.2, 0, 0);"
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (22, 230, 2, 0, 0.0003, 0);"
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (23, 230, 4, 1000.0001, 0, 1);"
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (24, 230, 7, 5, 3, 0);"
        "Insert Into Bills_a (Bill_id, Checked_out, Total_cost, Special_disc, Credits) Values "
        "(240, 0, 99, 9, 9);"
        "Insert Into bills_b (bill_ID, unit_id, cust_id, Date_In, Date_Out, checked_out, Cost) "
        "Values (241, '110', 8, 20151201, 20151231, 0, 99999999.9999);"
        "Insert Into Bills_c (Bill_id, Row_id, Service_id, Qty, Cost) Values (241, 1, 3, 7, "
        "14285714.2857);"
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (30, 241, 1, 123456789.1234, 0, 0);"
        "Insert Into Vouchers (Voucher_id, Bill_id, Voucher_Type, Credits, Debits, Deleted) "
        "Values (31, 241, 2, 0, 0.0001, 0);"
        "Insert Into Bills_a (Bill_id, Checked_out) Values (241, 0)"));
    struct Case {
        const char* label;
        int bill;
        const char* discount;
        const char* header;  // Total_cost|Special_disc|Credits afterwards
    };
    // For bill 230 the lines give 0.0001 + 3 x 1.1111 + 2 x 12.3456 = 28.0246; with the stay's
    // 1250 and less 10.5 that is 1267.5246. Its credits are 500 + 0.1 + 0.2 - 0.0003 = 500.2997.
    // For bill 241, 7 x 14285714.2857 is 99999999.9999, the same as the stay, and both less 0.0001
    // give 199999999.9997. A discount above the charges is not cut off: the total of bill 232 goes
    // to -200.
    const std::vector<Case> cases = {
        {"demo bill 231 agrees with its lines", 231, "0", "631.0000|0.0000|250.0000"},
        {"demo bill 234 with its discount", 234, "200", "11000.0000|200.0000|0.0000"},
        {"demo bill 220 after check-out", 220, "0", "1035.0000|0.0000|1035.0000"},
        {"odd amounts and a discount", 230, "10.5", "1267.5246|10.5000|500.2997"},
        {"a discount above the charges", 232, "2000", "-200.0000|2000.0000|0.0000"},
        {"no lines, stays or vouchers: sums of 0", 240, "0", "0.0000|0.0000|0.0000"},
        {"large amounts", 241, "0.0001", "199999999.9997|0.0001|123456789.1233"},
    };
    for (const Case& c : cases) {
        // ReCalcBill takes the bill number as a Money value, so the whole number is converted
        // first: 230 stands for bill 230 and not for an amount.
        const Status s = m_link->ReCalcBill(Money::fromUnits(c.bill), money(c.discount),
                                            QStringLiteral("reason"));
        ASSERT_TRUE(s.ok()) << c.label << ": " << str(s.error());
        EXPECT_EQ(headerOf(c.bill), c.header) << c.label;
    }
    // UpdateRentalCost is ReCalcBill without a discount: the discount goes.
    ASSERT_TRUE(m_link->UpdateRentalCost(234).ok()) << str(m_link->lastError());
    // The loop has left a discount of 200 on bill 234. The total rises by it, from 11000 to 11200.
    EXPECT_EQ(headerOf(234), "11200.0000|0.0000|0.0000");
}

// Finds the current stay of a room by its number. No stay is an ordinary answer: it gives 0 with
// an empty lastError(), whereas a failure gives 0 with a reason. The room 10'5 checks that a quote
// in the input stays part of the value and does not break the statement.
TEST_P(HotelLinkTest, GetRentIDByRoom) {
    const struct {
        const char* room;
        int stay;
    } cases[] = {
        {"105", 230},                            // the room's earlier stay 220 is checked out
        {"101", 231}, {"108", 234}, {"103", 0},  // only a checked-out stay
        {"104", 0},                              // never let
        {"999", 0},   {"10'5", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m_link->GetRentID(QString::fromUtf8(c.room)), c.stay) << c.room;
        EXPECT_TRUE(m_link->lastError().isEmpty()) << c.room << ": " << str(m_link->lastError());
    }
    // The room criterion without its table: both back ends refuse the name as ambiguous, which
    // is why the link qualifies it.
    const Result<DataSet> unqualified = m_reader->data().openDataSet(
        QString(), QStringLiteral("Select  d.bill_ID  from ((  ( Units a left join unitTypes b On "
                                  "a.unit_type=b.unit_type)  left join LStatus c On "
                                  "a.status_id=c.status_id ) left join bills_b d On "
                                  "a.unit_id=d.unit_id )   where  (Unit_id = '105')    and "
                                  "(d.checked_out=0)"));
    ASSERT_FALSE(unqualified.ok());
    EXPECT_NE(str(unqualified.error().toLower()).find("ambiguous"), std::string::npos)
        << str(unqualified.error());
}

// A stay is found only while it is current. The two names are set to "stale" beforehand, so the
// test sees that a stay which is not found empties them; otherwise a caller could show the guest
// of an earlier call.
TEST_P(HotelLinkTest, GetRoomDetailsOfCurrentStays) {
    const struct {
        int stay;
        bool found;
        const char* room;
        const char* guest;
    } cases[] = {
        {230, true, "105", "Omar Haddad"},
        {232, true, "102", "خالد العتيبي"},
        {220, false, "", ""},  // checked out
        {0, false, "", ""},
        {999, false, "", ""},
    };
    for (const auto& c : cases) {
        QString room = QStringLiteral("stale");
        QString guest = QStringLiteral("stale");
        EXPECT_EQ(m_link->GetRoomDetails(c.stay, room, guest), c.found) << c.stay;
        EXPECT_EQ(str(room), c.room) << c.stay;
        EXPECT_EQ(str(guest), c.guest) << c.stay;
        EXPECT_TRUE(m_link->lastError().isEmpty()) << c.stay << ": " << str(m_link->lastError());
    }
    // The stored query's dates come from the hotel database's IntToDateStr.
    EXPECT_EQ(m_reader->rows(storedGuestQuerySql() + QStringLiteral(" where (d.bill_ID=230)")),
              (Lines{"230|105|1|Omar Haddad|10/12/2015|15/12/2015|2|غرفة مزدوجة|Double room"}));
}

// A bill that does not exist counts as not checked out, without an error. When the link is off,
// the answer is an error whose value is false too, so a caller has to test ok() to tell the two
// apart.
TEST_P(HotelLinkTest, CheckedOut) {
    const struct {
        int bill;
        bool left;
    } cases[] = {{220, true}, {221, true}, {230, false}, {234, false}, {999, false}};
    for (const auto& c : cases) {
        const Result<bool> left = m_link->checkedOut(c.bill);
        ASSERT_TRUE(left.ok()) << c.bill << ": " << str(left.error());
        EXPECT_EQ(*left, c.left) << c.bill;
    }
    m_settings.linkOn = false;
    const Result<bool> off = m_link->checkedOut(220);
    EXPECT_FALSE(off.ok());
    EXPECT_FALSE(*off);
}

// Runs the guest list query through withHotelData, the way for work of the caller's own on the
// link's connection. The rows are copied into guests inside the work, because the data access is
// only handed over for that call.
TEST_P(HotelLinkTest, GuestListOfCurrentStays) {
    DataSet guests;
    const Status s = m_link->withHotelData(5, [&](DataAccess& data) {
        const Result<DataSet> rows = data.openDataSet(QStringLiteral("Inv_AddQ"), guestListSql());
        if (!rows) return Status::failure(rows.error());
        guests = *rows;
        return Status();
    });
    ASSERT_TRUE(s.ok()) << str(s.error());
    EXPECT_EQ(m_lastUser, 5);
    QStringList fields;
    // PostgreSQL folds names without quotes to lower case and SQLite keeps them as written, so the
    // names are compared in lower case.
    for (const QString& f : guests.fields) fields << f.toLower();
    EXPECT_EQ(str(fields.join(u'|')),
              "rent_id|unit_id|guest_id|guest_name|actual_in|actual_out|unit_type|unittypea|"
              "unittypee|ext_id|ext_texta|ext_texte");
    Lines rows;
    for (const QVariantList& row : guests.rows) {
        QStringList values;
        for (const QVariant& v : row) values << v.toString();
        rows.push_back(str(values.join(u'|')));
    }
    // The rows come in the order of the rooms, not of the stays: 101, 102, 105, 107, 108. The
    // stays 220 and 221 are missing because they are checked out.
    EXPECT_EQ(rows, (Lines{
                        "231|101|2|Layla Nasser|20151211|20151214|1|غرفة مفردة|Single room|201|"
                        "201 (غرفة رقم 101)|201 (room # 101)",
                        "232|102|3|خالد العتيبي|20151208|20151218|1|غرفة مفردة|Single room|202|"
                        "202 (غرفة رقم 102)|202 (room # 102)",
                        "230|105|1|Omar Haddad|20151210|20151215|2|غرفة مزدوجة|Double room|205|"
                        "205 (غرفة رقم 105)|205 (room # 105)",
                        "233|107|4|Sarah Collins|20151212|20151213|3|جناح|Suite|207|"
                        "207 (غرفة رقم 107)|207 (room # 107)",
                        "234|108|7|Daniel Weber|20151205|20151219|3|جناح|Suite|208|"
                        "208 (غرفة رقم 108)|208 (room # 108)",
                    }));
}

// Calls the link's methods one after the other without a database and expects the answer that does
// least harm: false, 0, empty texts or a failed status. Each must leave a reason, because 0 from
// GetRentID alone would read as an empty room.
TEST_P(HotelLinkTest, UnreachableDatabaseGivesNeutralAnswersWithAReason) {
    m_settings.connStr = unreachableConnStr();
    const struct {
        const char* method;
        std::function<bool()> neutral;
    } calls[] = {
        {"LinkToLodgeramaOk", [&] { return !m_link->LinkToLodgeramaOk(1); }},
        {"LodgeramaServiceAdd",
         [&] { return !m_link->LodgeramaServiceAdd(230, 20151212, 1430, 15, 1, money("1")).ok(); }},
        {"LodgeramaServiceDel", [&] { return !m_link->LodgeramaServiceDel(15, 230, 1).ok(); }},
        {"UpdateRentalCost", [&] { return !m_link->UpdateRentalCost(230).ok(); }},
        {"ReCalcBill", [&] { return !m_link->ReCalcBill(money("230"), Money(), {}).ok(); }},
        {"GetRentID", [&] { return m_link->GetRentID(QStringLiteral("105")) == 0; }},
        {"GetRoomDetails",
         [&] {
             QString room, guest;
             return !m_link->GetRoomDetails(230, room, guest) && room.isEmpty() && guest.isEmpty();
         }},
        {"checkedOut", [&] { return !m_link->checkedOut(220).ok(); }},
        {"withHotelData",
         [&] {
             // Shows that the work is not called when no connection could be opened.
             bool ran = false;
             const Status s = m_link->withHotelData(1, [&](DataAccess&) {
                 ran = true;
                 return Status();
             });
             return !s.ok() && !ran;
         }},
    };
    for (const auto& call : calls) {
        EXPECT_TRUE(call.neutral()) << call.method;
        EXPECT_FALSE(m_link->lastError().isEmpty()) << call.method;
    }
    // Only the settings are put back. The same link must then work again and clear its last
    // reason, and the demo hotel's 2 lines show that the failed calls wrote nothing.
    m_settings.connStr = m_connStr;
    EXPECT_TRUE(m_link->LinkToLodgeramaOk(1)) << str(m_link->lastError());
    EXPECT_TRUE(m_link->lastError().isEmpty());
    EXPECT_EQ(m_reader->count(QStringLiteral("Bills_c")), 2);
}

TEST_P(HotelLinkTest, WorksUnderClientTrust) {
    // The server runs a client's call with client trust; the hotel statements stay allowed.
    SqlTrustScope client(SqlTrust::Client);
    ASSERT_TRUE(m_link->LodgeramaServiceDel(15, 230, 1).ok()) << str(m_link->lastError());
    ASSERT_TRUE(m_link->LodgeramaServiceAdd(230, 20151212, 1430, 15, 1, money("3.5")).ok())
        << str(m_link->lastError());
    ASSERT_TRUE(m_link->UpdateRentalCost(230).ok()) << str(m_link->lastError());
    EXPECT_EQ(m_link->GetRentID(QStringLiteral("105")), 230);
    QString room, guest;
    EXPECT_TRUE(m_link->GetRoomDetails(230, room, guest)) << str(m_link->lastError());
    // The room charge of 1250 and the line of 3.5: the recalculation really ran under client trust
    // and was not just skipped.
    EXPECT_EQ(headerOf(230), "1253.5000|0.0000|500.0000");
}

// Four threads share one link, each with a stay and an invoice of its own, while this thread keeps
// an error from an earlier call. The error has to be per thread: the workers must not see it, and
// their successes must not clear it.
TEST_P(HotelLinkTest, ThreadsHaveTheirOwnConnectionsAndErrors) {
    m_settings.serviceId = 9;
    EXPECT_FALSE(m_link->LinkToLodgeramaOk(1));
    const QString mainError = m_link->lastError();
    ASSERT_FALSE(mainError.isEmpty());
    // Put right before the threads start; from then on they only read m_settings through the
    // callback, so it needs no lock.
    m_settings.serviceId = 3;

    std::vector<std::thread> threads;
    // Given its full size up front, so the threads write to separate elements and the vector never
    // moves its storage under them.
    std::vector<std::string> failures(4);
    for (int i = 0; i < 4; ++i) {
        // i is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, i] {
            const int stay = 230 + i;
            QString room, guest;
            // The chain stops at the first step that fails and notes it as text; the checks
            // themselves are made on this thread after the join.
            if (!m_link->LodgeramaServiceAdd(stay, 20151212, 1000 + i, 60 + i, 1, money("1.25"))
                     .ok())
                failures[i] = "add: " + str(m_link->lastError());
            else if (!m_link->GetRoomDetails(stay, room, guest))
                failures[i] = "details: " + str(m_link->lastError());
            else if (m_link->GetRentID(room) != stay)
                failures[i] = "rent id: " + str(m_link->lastError());
            else if (!m_link->lastError().isEmpty())
                failures[i] = "error left: " + str(m_link->lastError());
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(failures[i], "") << "thread " << i;
    // Counts only lines with a reference, because stay 231 also has the hotel's own restaurant
    // line, which has none.
    for (int stay = 230; stay < 234; ++stay)
        EXPECT_EQ(m_reader->count(QStringLiteral("Bills_c"),
                                  QStringLiteral("Bill_id=") + QString::number(stay) +
                                      QStringLiteral(" And RefServiceID Is Not Null")),
                  1)
            << stay;
    EXPECT_EQ(str(m_link->lastError()), str(mainError));
}

// Supplies the back ends that GetParam() returns; a TEST_P suite has no tests to run until it is
// given its parameters.
QUORVANE_HOTEL_ON_EACH_BACKEND(HotelLinkTest);

}  // namespace
}  // namespace quorvane
