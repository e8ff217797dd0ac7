// Invoices made, deleted and bulk-deleted on a real database (SQLite file and PostgreSQL), one
// transaction each; two connections billing at once never bill a call twice.
#include "invoicing/invoice_store.h"

#include "../dbadmin/test_databases.h"
#include "dbadmin/table_script.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <map>
#include <set>
#include <thread>

namespace quorvane {
namespace {

// For failure messages and for comparing with plain literals.
std::string str(const QString& s) {
    return s.toStdString();
}

// Takes the parsed value without checking it, so it is meant for well-formed literals such as
// "10.1234".
Money m(const char* text) {
    return Money::parse(QString::fromLatin1(text)).value();
}

// Gives each test the program's own tables with one costing rule in them. The helpers add calls,
// make invoices and read the tables back through the same data access, so a test can compare what
// makeInvoice returned with what was really stored.
class InvoiceStore : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A fatal failure or a skip in the base SetUp only returns from that function. Without
        // this check the table script would run on a database that is not there.
        if (IsSkipped() || HasFatalFailure()) return;
        const Status created = createDatabaseObjects(data);
        ASSERT_TRUE(created.ok()) << str(created.error());
        // One rule that keeps every tariff: with a fixed charge (Tariff_Type 1) a call costs
        // exactly its tariff.
        exec(
            "Insert Into Table_04 (Priority, Active, Func_id, Amount, Name_e) Values (1, 1, 2, "
            "0, 'Keep')");
    }

    // Turns a literal into a QString and passes it to the overload below, which does the work.
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // ASSERT_TRUE leaves only this helper: the test is marked as failed but its body carries on
    // after the call.
    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        ASSERT_TRUE(s.ok()) << str(sql) << ": " << str(s.error());
    }
    // A function that returns a value cannot use the ASSERT macros, so a failed query is recorded
    // and an empty set returned. Callers that read rows by index check the row count first.
    DataSet open(const QString& sql) {
        const Result<DataSet> rows = data.openDataSet(QStringLiteral("Test"), sql);
        EXPECT_TRUE(rows.ok()) << str(sql) << ": " << str(rows.error());
        return rows ? *rows : DataSet();
    }
    // A call of ext on day (yyyy-MM-dd hh:mm:ss) costing tariff; invoice -1 leaves it unbilled.
    void addCall(int id, int ext, int type, const char* tariff,
                 const char* date = "2015-12-10 10:00:00", int invoice = -1) {
        // Duration, key and phone are the same for each call. Since Tariff_Type is 1 and the rule
        // from SetUp keeps the tariff, the tariff passed in is exactly the cost a test can expect.
        exec(QStringLiteral(
                 "Insert Into Calls (Call_id, Call_date, Call_type, Ext, Duration, "
                 "Tariff, Tariff_Type, Key_id, Phone, Invoice_id, Cost) Values (%1, '%2', "
                 "%3, %4, 30, %5, 1, 0, '5551234', %6, %7)")
                 .arg(id)
                 .arg(QString::fromLatin1(date))
                 .arg(type)
                 .arg(ext)
                 .arg(QString::fromLatin1(tariff))
                 .arg(invoice < 0 ? QStringLiteral("NULL") : QString::number(invoice))
                 // A billed call carries its cost.
                 .arg(invoice < 0 ? QStringLiteral("NULL") : QString::fromLatin1(tariff)));
    }
    // Number 0 asks for the next free number. Date and customer are fixed so that tests can look
    // for them in the stored row.
    InvoiceRequest request(qint64 ext, qint64 number = 0) {
        InvoiceRequest r;
        r.ext = ext;
        r.number = number;
        r.date = QDateTime(QDate(2015, 12, 12), QTime(14, 35));
        r.customer = QStringLiteral("Walid");
        return r;
    }
    // Each invoice gets a new costing engine, so nothing an earlier engine may have read carries
    // over when a test changes the costing rules in between.
    Result<MadeInvoice> make(const InvoiceRequest& r, InvoiceOptions options = {}) {
        CostingEngine engine(data, settings);
        return makeInvoice(data, engine, options, r);
    }
    // Invoice_id of each call, 0 for unbilled.
    std::map<int, int> billing() {
        // A Null Invoice_id converts to 0, so Null and 0 look the same here. A test that must tell
        // them apart uses count() with its own criteria.
        std::map<int, int> out;
        const DataSet rows = open(QStringLiteral("Select Call_id, Invoice_id From Calls"));
        for (const QVariantList& row : rows.rows)
            out[int(row[0].toDouble())] = int(row[1].toDouble());
        return out;
    }
    // Without criteria the whole table is counted. The result is taken unchecked, so the criteria
    // must be valid SQL.
    qint64 count(const char* table, const char* criteria = "") {
        return data.DCount(QString::fromLatin1(table), QString::fromLatin1(criteria)).value();
    }
    // When there is no row the answer is raw -1, which no cost in these tests equals, so a missing
    // row fails the comparison instead of passing as zero.
    Money value(const QString& sql) {
        const DataSet rows = open(sql);
        if (rows.rows.isEmpty()) return Money::fromRaw(-1);
        return Money::fromVariant(rows.rows.first().first()).value();
    }

    // The helpers and the costing engine share this access, so an invoice and its costing work on
    // the same connection.
    SqlDataAccess data{connectionName()};
    TSetupDataRec settings;
};

// Four of the six calls belong on the invoice: 1.25 + 3 + 10.1234 + 0 = 14.3734. The extra 5 makes
// 19.3734, and rounding to the top half gives a total of 19.5.
TEST_P(InvoiceStore, MakesOneInvoiceWithItsSums) {
    addCall(1, 101, 3, "1.25");
    addCall(2, 101, 4, "3");
    addCall(3, 101, 5, "10.1234");
    addCall(4, 101, 1, "0");                            // incoming: costs 0
    addCall(5, 102, 3, "7");                            // another extension
    addCall(6, 101, 3, "9", "2015-12-10 10:00:00", 3);  // billed already
    // This row makes 3 the largest number in use, so the new invoice must be number 4. It also
    // owns call 6, which must not be billed again.
    exec("Insert Into Invoices (Invoice_id, Ext, Posted) Values (3, 101, 1)");
    const Result<MadeInvoice> made = make(request(101), InvoiceOptions{2, kExtraAmount, m("5")});
    ASSERT_TRUE(made.ok()) << str(made.error());
    EXPECT_TRUE(made->made);
    EXPECT_EQ(made->number, 4);  // the largest + 1
    // The incoming call counts as a billed call although it adds nothing to the cost.
    EXPECT_EQ(made->totals.calls, 4);
    EXPECT_TRUE(made->callErrors.isEmpty());
    const DataSet inv = open(QStringLiteral(
        "Select Cost_a, Cost_b, Cost_c, Cost, Extra_cost, Total_cost, Ext, Cust_name, Posted, "
        "Rent_id, Invoice_date From Invoices Where Invoice_id=4"));
    ASSERT_EQ(inv.rowCount(), 1);
    // The amounts are compared as Money and not as floating point, so 10.1234 has to match to the
    // last decimal.
    EXPECT_EQ(Money::fromVariant(inv.value(0, u"Cost_a")).value(), m("1.25"));
    EXPECT_EQ(Money::fromVariant(inv.value(0, u"Cost_b")).value(), m("3"));
    EXPECT_EQ(Money::fromVariant(inv.value(0, u"Cost_c")).value(), m("10.1234"));
    EXPECT_EQ(Money::fromVariant(inv.value(0, u"Cost")).value(), m("14.3734"));
    EXPECT_EQ(Money::fromVariant(inv.value(0, u"Extra_cost")).value(), m("5"));
    EXPECT_EQ(Money::fromVariant(inv.value(0, u"Total_cost")).value(), m("19.5"));
    EXPECT_EQ(inv.value(0, u"Ext").toInt(), 101);
    EXPECT_EQ(str(inv.value(0, u"Cust_name").toString()), "Walid");
    // A request without a rent number is stored with 0, one of the two values by which the bulk
    // deletion recognises an invoice it may delete.
    EXPECT_EQ(inv.value(0, u"Rent_id").toInt(), 0);
    EXPECT_EQ(inv.value(0, u"Invoice_date").toDateTime(),
              QDateTime(QDate(2015, 12, 12), QTime(14, 35)));
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    EXPECT_EQ((billing()), (std::map<int, int>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 0}, {6, 3}}));
    // Each billed call carries its cost; the sum of the calls is the invoice's Cost.
    EXPECT_EQ(value(QStringLiteral("Select Cost From Calls Where Call_id=3")), m("10.1234"));
    EXPECT_EQ(value(QStringLiteral("Select Sum(Cost) From Calls Where Invoice_id=4")),
              m("14.3734"));
}

// The cases share one database, in which invoice 7 stays throughout. Each case adds one unbilled
// call and cleans up after itself, so that 8 is the next free number again for the case that
// follows.
TEST_P(InvoiceStore, InvoiceNumbers) {
    struct Case {
        const char* what;
        qint64 number;
        bool nextFreeIfUsed;
        qint64 want;  // 0: refused
    };
    const Case cases[] = {
        {"next free when none is given", 0, false, 8},
        {"a free typed number", 20, false, 20},
        {"a typed number in use is refused", 7, false, 0},
        {"a number taken meanwhile becomes the next free one", 7, true, 8},
    };
    // Extension 999 marks this row, so the refused case can prove that it was not overwritten.
    exec("Insert Into Invoices (Invoice_id, Ext, Posted) Values (7, 999, 0)");
    int id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // There must be something to bill in each case, because a request that finds no calls
        // makes no invoice.
        addCall(++id, 101, 3, "2");
        InvoiceRequest r = request(101, c.number);
        r.nextFreeIfUsed = c.nextFreeIfUsed;
        const Result<MadeInvoice> made = make(r);
        if (c.want == 0) {
            ASSERT_FALSE(made.ok());
            EXPECT_EQ(str(made.error()), "Invoice number 7 is already used.");
            // Nothing changed: the call is still unbilled, the old invoice unchanged.
            EXPECT_EQ(billing()[id], 0);
            EXPECT_EQ(count("Invoices", "Invoice_id=7 And Ext=999"), 1);
            // The refused call is still unbilled. Left in place, it would end up on the invoice of
            // the next case.
            exec(QStringLiteral("Delete From Calls Where Call_id=%1").arg(id));
            continue;
        }
        ASSERT_TRUE(made.ok()) << str(made.error());
        EXPECT_EQ(made->number, c.want);
        EXPECT_EQ(billing()[id], c.want);
        // Only the invoice goes. Its call keeps its Invoice_id, so later cases do not pick it up
        // again.
        exec(QStringLiteral("Delete From Invoices Where Invoice_id=%1").arg(c.want));
    }
}

// The calls lie one second to either side of each limit. Their costs 1, 2, 4 and 8 give a
// different sum for each combination, so 6 can only mean the second and third call.
TEST_P(InvoiceStore, PeriodTakesBothEndDaysAndNoCallsMakesNothing) {
    addCall(1, 101, 3, "1", "2015-11-30 23:59:59");
    addCall(2, 101, 3, "2", "2015-12-01 00:00:00");
    addCall(3, 101, 3, "4", "2015-12-31 23:59:59");
    addCall(4, 101, 3, "8", "2016-01-01 00:00:00");
    InvoiceRequest r = request(101);
    r.period = InvoicePeriod{QDate(2015, 12, 1), QDate(2015, 12, 31)};
    const Result<MadeInvoice> made = make(r);
    ASSERT_TRUE(made.ok()) << str(made.error());
    EXPECT_EQ(made->totals.cost, m("6"));
    EXPECT_EQ((billing()), (std::map<int, int>{{1, 0}, {2, 1}, {3, 1}, {4, 0}}));
    // The period's calls are billed now: a second invoice finds nothing and makes nothing.
    const Result<MadeInvoice> again = make(r);
    ASSERT_TRUE(again.ok()) << str(again.error());
    // Finding nothing to bill is a success with made left false, not an error, and it uses up no
    // number.
    EXPECT_FALSE(again->made);
    EXPECT_EQ(count("Invoices"), 1);
}

// A call that fails to be costed is reported and left out while the rest are still billed: call 1
// needs a rule and stays free, call 2 is incoming and goes on invoice 1.
TEST_P(InvoiceStore, CallsThatCannotBeCostedStayUnbilled) {
    exec("Delete From Table_04");  // no costing rules
    addCall(1, 101, 3, "1.5");
    addCall(2, 101, 1, "0");  // incoming calls cost 0 without rules
    const Result<MadeInvoice> made = make(request(101));
    ASSERT_TRUE(made.ok()) << str(made.error());
    EXPECT_EQ(made->totals.calls, 1);
    ASSERT_EQ(made->callErrors.size(), 1);
    EXPECT_TRUE(made->callErrors.first().startsWith(QStringLiteral("Call 1")));
    EXPECT_EQ((billing()), (std::map<int, int>{{1, 0}, {2, 1}}));
    // Only calls that fail: nothing is made and the reason is returned.
    addCall(3, 102, 4, "2");
    // Here there were calls but none could be costed. That is an error, unlike the case of no
    // calls at all, which succeeds without an invoice.
    const Result<MadeInvoice> none = make(request(102));
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(count("Invoices"), 1);
    EXPECT_EQ(billing()[3], 0);
}

// Deleting must leave the calls as if they had never been billed, or the second invoice would not
// find them.
TEST_P(InvoiceStore, DeletingReleasesTheCallsAndRemakingBillsThemAgain) {
    addCall(1, 101, 3, "1.25");
    addCall(2, 101, 5, "2");
    ASSERT_TRUE(make(request(101, 5)).ok());
    ASSERT_TRUE(deleteInvoice(data, 5).ok());
    EXPECT_EQ(count("Invoices"), 0);
    // Both columns are cleared. This differs from the bulk deletion, which releases calls but
    // keeps their costs.
    EXPECT_EQ(count("Calls", "Cost Is Null And Invoice_id Is Null"), 2);
    const Result<MadeInvoice> again = make(request(101, 6));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ((billing()), (std::map<int, int>{{1, 6}, {2, 6}}));
    // Costing the released calls again gives the same sum, 1.25 + 2.
    EXPECT_EQ(again->totals.cost, m("3.25"));
    // A posted invoice stays, with its calls.
    exec("Update Invoices Set Posted=1 Where Invoice_id=6");
    const Status posted = deleteInvoice(data, 6);
    ASSERT_FALSE(posted.ok());
    EXPECT_EQ(str(posted.error()), kPostedInvoiceText);
    // The refusal must come before any call is released, so both calls still belong to invoice 6.
    EXPECT_EQ((billing()), (std::map<int, int>{{1, 6}, {2, 6}}));
    // A number that does not exist is refused too, not treated as already deleted.
    EXPECT_FALSE(deleteInvoice(data, 77).ok());
}

TEST_P(InvoiceStore, BulkDeletionRanges) {
    // Invoices 1..6: 1 and 2 of ext 101 (2 posted), 3 of ext 102 in January, 4 a hotel guest's,
    // 5 of ext 102 in February, 6 of ext 103. Each has one call with its number.
    const char* rows[] = {
        "(1, '2015-01-05 10:00:00', 101, 0, 0)",    "(2, '2015-01-06 10:00:00', 101, 1, 0)",
        "(3, '2015-01-20 10:00:00', 102, 0, NULL)", "(4, '2015-01-21 10:00:00', 104, 0, 230)",
        "(5, '2015-02-02 10:00:00', 102, 0, 0)",    "(6, '2015-02-03 10:00:00', 103, 0, 0)"};
    struct Case {
        const char* what;
        KillRange range;
        bool deleteCalls;
        // The invoice numbers that must survive. Number 4 is in each set because it carries a rent
        // number.
        std::set<int> remaining;
    };
    // The default range takes all unposted invoices: 1, 3, 5 and 6 go, while 2 is posted and 4 has
    // a rent number.
    KillRange all;
    KillRange allPosted;
    allPosted.alsoPosted = true;
    // From 2 to 5 with posted ones included, 2, 3 and 5 go. Number 4 lies inside the group and
    // still stays.
    KillRange group = KillRange::group(2, 5);
    group.alsoPosted = true;
    // Invoices 1 to 4 are dated in January, but 2 is posted and 4 has a rent number, so only 1 and
    // 3 go.
    const KillRange period = KillRange::period(QDate(2015, 1, 1), QDate(2015, 1, 31));
    const KillRange ext = KillRange::extension(102);
    const Case cases[] = {
        {"all unposted", all, false, {2, 4}},
        {"all, posted too", allPosted, true, {4}},
        {"a group, posted too", group, false, {1, 4, 6}},
        {"January", period, true, {2, 4, 5, 6}},
        {"an extension", ext, false, {1, 2, 4, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both tables are emptied because each case starts again from the same six invoices and
        // reuses their numbers.
        exec("Delete From Invoices");
        exec("Delete From Calls");
        for (int i = 0; i < 6; ++i) {
            exec(QStringLiteral("Insert Into Invoices (Invoice_id, Invoice_date, Ext, Posted, "
                                "Rent_id) Values ") +
                 QString::fromLatin1(rows[i]));
            // Call i + 1 belongs to invoice i + 1 through its Invoice_id alone. Its extension and
            // date do not follow the invoice's, so a deletion that chose calls by those would be
            // noticed.
            addCall(i + 1, 100 + i, 3, "1", "2015-01-05 10:00:00", i + 1);
        }
        addCall(50, 101, 3, "1");  // an unbilled call is never touched
        const Result<qint64> killed = killInvoices(data, c.range, c.deleteCalls);
        ASSERT_TRUE(killed.ok()) << str(killed.error());
        std::set<int> remaining;
        for (const QVariantList& row : open(QStringLiteral("Select Invoice_id From Invoices")).rows)
            remaining.insert(int(row[0].toDouble()));
        EXPECT_EQ(remaining, c.remaining);
        // The result counts deleted invoices, not calls: with 2 and 4 remaining it must be 4.
        EXPECT_EQ(*killed, qint64(6 - c.remaining.size()));
        // The calls of the deleted invoices are gone, or released with their costs kept.
        const std::map<int, int> calls = billing();
        EXPECT_EQ(calls.count(50), 1u);
        for (int i = 1; i <= 6; ++i) {
            const bool kept = c.remaining.count(i) > 0;
            if (kept) {
                EXPECT_EQ(calls.at(i), i);
            } else if (c.deleteCalls) {
                EXPECT_EQ(calls.count(i), 0u) << i;
            } else {
                EXPECT_EQ(calls.at(i), 0) << i;
            }
        }
        if (!c.deleteCalls) {
            // Call 50 was never billed and has no cost to keep, so it is left out of the check.
            EXPECT_EQ(count("Calls", "Cost Is Null And Call_id <> 50"), 0);
        }
    }
}

// Two connections of their own, each in its own thread, bill the same extensions at once.
TEST_P(InvoiceStore, TwoConnectionsAtOnceNeverBillACallTwice) {
    // That makes 90 calls. On each extension the types 3, 4 and 5 take turns, five calls of each,
    // at 0.1 apiece.
    constexpr int kExtensions = 6, kCallsPerExt = 15;
    int id = 0;
    for (int e = 0; e < kExtensions; ++e)
        for (int c = 0; c < kCallsPerExt; ++c) addCall(++id, 200 + e, 3 + c % 3, "0.1");
    // How a second connection reaches the same database.
    QSqlDatabase first = QSqlDatabase::database(connectionName());
    QString searchPath;
    // The search path belongs to a connection. A new one starts with the server's default and
    // would not find the tables of this test unless the path is copied.
    if (onPostgres()) {
        QSqlQuery q(first);
        ASSERT_TRUE(q.exec(QStringLiteral("SHOW search_path")) && q.next());
        searchPath = q.value(0).toString();
    }
    const QString file = first.databaseName();
    // Both vectors are sized before the threads start, and each worker writes only to its own
    // element, so no lock is needed. The test reads them after both threads have been joined.
    std::vector<std::map<int, qint64>> madeBy(2);  // per worker: invoice -> ext
    std::vector<QString> errors(2);
    // Runs in its own thread and makes no test assertions. It leaves an error text for the main
    // thread to check after the join.
    auto worker = [&](int w) {
        // Qt allows a connection to be used only in the thread that created it, so each worker
        // opens one under a name of its own.
        const QString name = connectionName() + QStringLiteral("_w") + QString::number(w);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(
                onPostgres() ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
            if (onPostgres()) {
                setPostgresConnectionText(db, qEnvironmentVariable("QUORVANE_TEST_PG"));
            } else {
                db.setDatabaseName(file);
                // SQLite lets one connection write at a time. With the timeout a worker waits up
                // to 30 seconds for the other's transaction instead of failing at once as busy.
                db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
            }
            if (!db.open()) {
                errors[w] = db.lastError().text();
            } else {
                if (onPostgres())
                    QSqlQuery(db).exec(QStringLiteral("SET search_path TO ") + searchPath);
                // PostgreSQL keeps the collation and routines the first connection installed;
                // SQLite registers them on each connection.
                SqlDataAccess access(name, /*connectionPrepared=*/onPostgres());
                TSetupDataRec rec;
                CostingEngine engine(access, rec);
                // Both workers visit every extension, in opposite orders, twice.
                for (int round = 0; round < 2 && errors[w].isEmpty(); ++round)
                    for (int i = 0; i < kExtensions; ++i) {
                        // Worker 0 goes from 200 up to 205 and worker 1 from 205 down to 200, so
                        // they cross in the middle and compete for the same calls.
                        const int ext = 200 + (w == 0 ? i : kExtensions - 1 - i);
                        InvoiceRequest r;
                        r.ext = ext;
                        // If the other worker takes a number first, the invoice may move on to the
                        // next free one instead of being refused.
                        r.nextFreeIfUsed = true;
                        r.date = QDateTime(QDate(2015, 12, 12), QTime(9, 0));
                        const Result<MadeInvoice> made = makeInvoice(access, engine, {}, r);
                        if (!made) {
                            errors[w] = made.error();
                            break;
                        }
                        // When the other worker has already billed the extension, the call
                        // succeeds with made false and there is nothing to record.
                        if (made->made) madeBy[w][made->number] = ext;
                    }
            }
            db.close();
        }
        // The inner block has ended by now, so the database handle, the access and the engine are
        // gone. Qt requires that nothing still uses a connection when it is removed.
        QSqlDatabase::removeDatabase(name);
    };
    std::thread a(worker, 0), b(worker, 1);
    // Both joins must come before the results are read, and before the variables that the worker
    // captured by reference go out of scope.
    a.join();
    b.join();
    ASSERT_TRUE(errors[0].isEmpty()) << str(errors[0]);
    ASSERT_TRUE(errors[1].isEmpty()) << str(errors[1]);
    // Every extension got exactly one invoice, from one worker or the other, with all its calls.
    std::map<qint64, qint64> invoices;
    for (const auto& made : madeBy)
        for (const auto& [number, ext] : made) EXPECT_TRUE(invoices.emplace(number, ext).second);
    EXPECT_EQ(invoices.size(), size_t(kExtensions));
    // The table must hold just the invoices the workers reported, so none was stored without being
    // returned.
    EXPECT_EQ(count("Invoices"), kExtensions);
    EXPECT_EQ(count("Calls", "Invoice_id Is Null Or Invoice_id=0"), 0);
    for (const auto& [number, ext] : invoices) {
        // The temporary byte array behind constData() lives until the whole expression has been
        // evaluated, so the pointer is still valid while count() runs.
        EXPECT_EQ(count("Calls", QStringLiteral("Invoice_id=%1 And Ext=%2")
                                     .arg(number)
                                     .arg(ext)
                                     .toLatin1()
                                     .constData()),
                  kCallsPerExt);
        // The stored sum must match the calls that carry the number. A call taken over by another
        // invoice after it was summed would make the two differ.
        EXPECT_EQ(
            value(QStringLiteral("Select Cost From Invoices Where Invoice_id=%1").arg(number)),
            value(QStringLiteral("Select Sum(Cost) From Calls Where Invoice_id=%1").arg(number)));
    }
}

// Runs the tests above once for each database backend; a TEST_P without this does not run.
QUORVANE_ON_EACH_BACKEND(InvoiceStore);

}  // namespace
}  // namespace quorvane
