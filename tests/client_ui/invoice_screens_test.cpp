// The invoice windows against the real server: one invoice with its sums and print, the
// window's messages, a typed number in use; bulk generation by department with its progress and
// its messages; the browse window's customer column, deletion of posted and unposted invoices;
// posting by range; bulk deletion never touching a hotel guest's invoice; the invoice options.
#include "client/ui/date_dialogs.h"
#include "client/ui/invoice_screens.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/table_editor.h"
#include "hotel/hotel_database.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace quorvane::uitest {

namespace {

// QVERIFY2 returns only from this helper. The test is marked as failed, with the statement and the
// server's error in the message, but the caller goes on with its next line.
void exec(ClientApp& app, const QString& sql) {
    const Status s = app.remote()->RemoteExec(sql);
    QVERIFY2(s.ok(), qPrintable(sql + QStringLiteral(": ") + s.error()));
}

// A failed lookup returns its error as text, so the comparison in the test fails and shows the
// reason.
QString lookup(ClientApp& app, const QString& table, const QString& field,
               const QString& criteria) {
    const Result<QString> v = app.remote()->RemoteLookup(table, field, criteria);
    return v ? *v : QStringLiteral("failed: ") + v.error();
}

// No table has -1 rows, so a failed count cannot pass for an expected number.
qint64 count(ClientApp& app, const QString& table, const QString& criteria = {}) {
    const Result<qint64> n = app.remote()->RemoteCount(table, criteria);
    return n ? *n : -1;
}

// A money column read back as its shortest text ("14.3734", "19.5").
QString amount(ClientApp& app, const QString& field, qint64 invoice) {
    // The column's text may carry more decimals than the amount needs, so it is parsed and written
    // out again in short form. The error text of a failed lookup does not parse as money and gives
    // "?".
    const Result<Money> m = Money::parse(lookup(app, QStringLiteral("Invoices"), field,
                                                QStringLiteral("Invoice_id=%1").arg(invoice)));
    return m ? m->toShortString() : QStringLiteral("?");
}

// Every call costs its tariff (a fixed charge and a rule that keeps the tariff). Extensions:
// 300 Salem (dept 1) with calls of types 3, 4, 5 and an incoming one; 301 Rami (dept 2) with two
// local calls; 302 (not in the directory, dept none) with one national call.
void seed(ClientApp& app) {
    // Rows left by the previous test are removed first, because the numbers inserted below are
    // fixed and the tests expect exact counts.
    for (const char* table : {"Calls", "Invoices", "Table_03", "Table_04"})
        exec(app, QStringLiteral("Delete From ") + QLatin1String(table));
    exec(app, QStringLiteral("Delete From Lists Where List_id=4"));
    // These two items are the departments. Their numbers 1 and 2 are what Dep_id in the directory
    // rows below refers to.
    exec(app, QStringLiteral("Insert Into Lists (List_id, Item_id, Name_a, Name_e) Values "
                             "(4, 1, 'المبيعات', 'Sales'), (4, 2, 'الإدارة', 'Management')"));
    exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                             "(300, 1, 'سالم', 'Salem'), (301, 2, 'رامي', 'Rami')"));
    exec(app, QStringLiteral("Insert Into Table_04 (Priority, Active, Func_id, Amount, Name_e) "
                             "Values (1, 1, 2, 0, 'Keep')"));
    // The dates serve the period tests. Extension 301 calls on 4 and 20 March, so 5 to 19 March
    // finds nothing for it, and 1 to 10 March finds only the first. The tariffs of 300 add up to
    // 1.25 + 3 + 10.1234 + 0 = 14.3734.
    const char* calls[] = {
        "(1, '2026-03-01 08:00:00', 3, 300, '1.25')",
        "(2, '2026-03-02 09:00:00', 4, 300, '3')",
        "(3, '2026-03-03 10:00:00', 5, 300, '10.1234')",
        "(4, '2026-03-03 11:00:00', 1, 300, '0')",
        "(5, '2026-03-04 12:00:00', 3, 301, '2')",
        "(6, '2026-03-20 12:00:00', 3, 301, '0.5')",
        "(7, '2026-03-05 13:00:00', 4, 302, '4')",
    };
    // chopped(1) takes off the closing bracket so that the columns shared by the calls can be
    // appended before a new one. Cost and Invoice_id are not given, which leaves the calls
    // unbilled.
    for (const char* values : calls)
        exec(app, QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Tariff, "
                                 "Duration, Tariff_Type, Key_id, Phone) Values ") +
                      QString::fromLatin1(values).chopped(1) +
                      QStringLiteral(", 30, 1, 0, '5551234')"));
}

// Invoices for the browse, posting and deletion tests: 41 and 42 of extension 300 (42 posted),
// 43 of extension 301, 44 a hotel guest's (stay 230, room 105), all today; each with one call.
void seedInvoices(ClientApp& app) {
    // The browse window opens on the current day, so the invoices must carry today's date to be
    // seen.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const char* rows[] = {"(41, '%1 09:00:00', 300, 'Salem', 0, 0, '', 5)",
                          "(42, '%1 10:00:00', 300, 'Salem', 1, 0, '', 6)",
                          "(43, '%1 11:00:00', 301, 'Rami', 0, 0, '', 7)",
                          "(44, '%1 12:00:00', 302, 'Guest', 0, 230, '105', 8)"};
    // Call 100 + i belongs to invoice 41 + i, through Invoice_id alone: the calls carry extension
    // 300 even where the invoice has another. They come in addition to the seven unbilled calls
    // from seed().
    for (int i = 0; i < 4; ++i) {
        exec(app, QStringLiteral("Insert Into Invoices (Invoice_id, Invoice_date, Ext, Cust_name, "
                                 "Posted, Rent_id, Room_id, Total_cost) Values ") +
                      QString::fromLatin1(rows[i]).arg(today));
        exec(app,
             QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Tariff, "
                            "Cost, Invoice_id, Duration, Tariff_Type) Values (%1, '%2 08:00:00', "
                            "3, 300, 1, 1, %3, 30, 1)")
                 .arg(100 + i)
                 .arg(today)
                 .arg(41 + i));
    }
}

// The numbers of the whole table in ascending order, so one comparison shows both what was removed
// and what was kept. If the query fails, the list holds just the error text.
QStringList invoiceNumbers(ClientApp& app) {
    ClientDataSet rows;
    const Status s = app.remote()->OpenRemoteDataSet(
        rows, QStringLiteral("InvCheck"),
        QStringLiteral("Select Invoice_id From Invoices Order By Invoice_id"));
    if (!s) return {s.error()};
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) out << rows.value(r, 0).toString();
    return out;
}

}  // namespace

// Tests the invoice windows with one server and one logged-in client for the whole class. init()
// fills the tables anew before each test and data row, so invoices and calls do not carry over.
// Settings written with SaveSetupData() do carry over, which is why the tests that save them put
// them back at their end. The windows are mostly driven without being shown, through load(), their
// fields and ok(), with a ModalDriver set up beforehand to answer the message boxes.
class InvoiceScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
    }
    void init() {
        m_fixture.beginTest();
        seed(m_fixture.app());
        // The two switches are changed in the client's memory only and not saved. They give each
        // test a window whose number and date are read-only, whatever the previous test allowed.
        TSetupDataRec& s = m_fixture.app().setup();
        s.AllowInvNumber = false;
        s.AllowInvDate = false;
    }
    void cleanup() { m_fixture.endTest(); }
    void cleanupTestCase() { m_fixture.stop(); }

    void oneInvoiceBillsTheExtensionsCallsWithItsSums() {
        ClientApp& app = m_fixture.app();
        // An invoice with number 9 makes the next free number 10, which the window must offer by
        // itself.
        exec(app,
             QStringLiteral("Insert Into Invoices (Invoice_id, Ext, Posted) Values (9, 1, 0)"));
        // Extra cost of 5 and rounding to the top half, stored on the server.
        app.setup().ExtraCostType = 2;
        // With extra cost type 2 the 5 is a fixed amount and not a percentage: the invoice's
        // Extra_cost is 5 although its calls cost 14.3734.
        app.setup().ExtraCost = Money::fromUnits(5);
        app.setup().Rounding = 2;
        QVERIFY(app.SaveSetupData());
        TInvAdd screen;
        // Turned off so that ok() ends with the invoice made and does not go on to print it.
        screen.setPrintAfterMaking(false);
        QVERIFY(screen.load());
        QCOMPARE(screen.numberField()->text(), QStringLiteral("10"));
        QVERIFY(screen.numberField()->isReadOnly());
        QVERIFY(screen.dateField()->isReadOnly());
        // Only extensions with unbilled calls are offered; choosing one names the customer.
        QStringList items;
        for (int i = 0; i < screen.extensionBox()->count(); ++i)
            items << screen.extensionBox()->itemText(i);
        // Each entry is the number and the name in the directory. Extension 302 is not listed
        // there, so it stands without a name or colon.
        QCOMPARE(items, (QStringList{"300: Salem", "301: Rami", "302"}));
        QVERIFY(screen.extensionBox()->setCurrentKey(QStringLiteral("300")));
        QCOMPARE(screen.customerField()->text(), QStringLiteral("Salem"));
        QVERIFY(screen.ok());
        QCOMPARE(screen.madeNumber(), 10);
        // The three partial sums follow the call type: type 3 goes to Cost_a, type 4 to Cost_b and
        // type 5 to Cost_c. Cost is their sum.
        QCOMPARE(amount(app, QStringLiteral("Cost_a"), 10), QStringLiteral("1.25"));
        QCOMPARE(amount(app, QStringLiteral("Cost_b"), 10), QStringLiteral("3"));
        QCOMPARE(amount(app, QStringLiteral("Cost_c"), 10), QStringLiteral("10.1234"));
        QCOMPARE(amount(app, QStringLiteral("Cost"), 10), QStringLiteral("14.3734"));
        QCOMPARE(amount(app, QStringLiteral("Extra_cost"), 10), QStringLiteral("5"));
        // 14.3734 + 5 = 19.3734, and rounding up to the next half gives 19.5. The unrounded parts
        // stay in their own columns.
        QCOMPARE(amount(app, QStringLiteral("Total_cost"), 10), QStringLiteral("19.5"));
        QCOMPARE(lookup(app, QStringLiteral("Invoices"), QStringLiteral("Cust_name"),
                        QStringLiteral("Invoice_id=10")),
                 QStringLiteral("Salem"));
        // Four calls, not three: the incoming call costs nothing but is tied to the invoice as
        // well. The three left unbilled are the two of extension 301 and the one of 302.
        QCOMPARE(count(app, QStringLiteral("Calls"), QStringLiteral("Invoice_id=10")), 4);
        QCOMPARE(count(app, QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Null")), 3);
        // Saved back to the server because later tests use the same settings and expect totals
        // without extra cost or rounding.
        app.setup().ExtraCostType = 0;
        app.setup().Rounding = 0;
        QVERIFY(app.SaveSetupData());
    }

    void theInvoiceWindowSaysWhatIsWrong_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("period");
        QTest::addColumn<QString>("message");
        QTest::newRow("number 0") << "0"
                                  << "300" << false << "Incorrect invoice number.";
        QTest::newRow("no number") << ""
                                   << "300" << false << "Incorrect invoice number.";
        // No entry has the key -1, so the window is left without a chosen extension. That is also
        // why the result of setCurrentKey() is not checked in the test.
        QTest::newRow("no extension") << "20"
                                      << "-1" << false << "Incorrect extension number.";
        // The period used by the test, 5 to 19 March, falls between the two calls of extension
        // 301.
        QTest::newRow("no calls in the period")
            << "20"
            << "301" << true << "No records for the specified criteria.";
        // Number 9 is taken by the invoice the test inserts first.
        QTest::newRow("a typed number in use")
            << "9"
            << "300" << false << "Invoice number 9 is already used.";
    }
    void theInvoiceWindowSaysWhatIsWrong() {
        QFETCH(QString, number);
        QFETCH(QString, ext);
        QFETCH(bool, period);
        QFETCH(QString, message);
        ClientApp& app = m_fixture.app();
        exec(app,
             QStringLiteral("Insert Into Invoices (Invoice_id, Ext, Posted) Values (9, 1, 0)"));
        // Set before the window is made and loaded, because that is when the number field becomes
        // editable. init() switches it off again for the next row.
        app.setup().AllowInvNumber = true;
        TInvAdd screen;
        screen.setPrintAfterMaking(false);
        QVERIFY(screen.load());
        QVERIFY(!screen.numberField()->isReadOnly());
        screen.numberField()->setText(number);
        screen.extensionBox()->setCurrentKey(ext);
        if (period) {
            screen.periodButton()->setChecked(true);
            // Dates are passed as whole numbers in the form yyyymmdd, so this is 5 March 2026.
            screen.fromField()->setDate(20260305);
            screen.toField()->setDate(20260319);
        }
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!screen.ok());
        QVERIFY(driver.waitDone());
        // Compares the complete list, so a second box after the expected one would fail the test
        // as well.
        QCOMPARE(driver.texts(), QStringList{message});
        // Nothing was billed.
        QCOMPARE(count(app, QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Not Null")), 0);
        // The refused invoice left no row behind: only the 9 inserted at the start is there.
        QCOMPARE(invoiceNumbers(app), QStringList{"9"});
    }

    void bulkGenerationMakesOneInvoicePerExtension() {
        ClientApp& app = m_fixture.app();
        TInvGen screen;
        QVERIFY(screen.load());
        screen.dateRangeButton()->setChecked(true);
        // The range leaves out only the call of 20 March. All three extensions still have at least
        // one call in it.
        screen.fromField()->setDate(20260301);
        screen.toField()->setDate(20260310);
        QVERIFY(screen.ok());
        // 300, 301 (its call of the 20th left out) and 302, in extension order.
        QCOMPARE(screen.madeNumbers(), (QList<qint64>{1, 2, 3}));
        QCOMPARE(screen.progressLabel()->text(),
                 QStringLiteral("3 invoice(s) made for 3 extension(s)."));
        QCOMPARE(lookup(app, QStringLiteral("Invoices"), QStringLiteral("Cust_name"),
                        QStringLiteral("Invoice_id=2")),
                 QStringLiteral("Rami"));
        // Extension 301 is billed only for its call of 4 March, which costs 2. The 0.5 of 20 March
        // is the one call that stays unbilled in the next check.
        QCOMPARE(amount(app, QStringLiteral("Cost"), 2), QStringLiteral("2"));
        QCOMPARE(count(app, QStringLiteral("Calls"), QStringLiteral("Invoice_id Is Null")), 1);
        // The invoice date is today without a time.
        QCOMPARE(lookup(app, QStringLiteral("Invoices"), QStringLiteral("Invoice_date"),
                        QStringLiteral("Invoice_id=1"))
                     .left(19),
                 QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                     QStringLiteral(" 00:00:00"));
    }

    void bulkGenerationByDepartmentAndItsMessages() {
        ClientApp& app = m_fixture.app();
        // The language is set before the window is made. The block ends the window's life before
        // the language changes back for the messages below.
        setAppLanguage(Language::Arabic);
        {
            TInvGen screen;
            QVERIFY(screen.load());
            screen.departmentButton()->setChecked(true);
            QVERIFY(screen.departmentBox()->setCurrentKey(QStringLiteral("2")));
            QVERIFY(screen.ok());
            // Department 2 has only extension 301, and without a date range both of its calls are
            // billed. The cases below depend on this.
            QCOMPARE(screen.madeNumbers(), (QList<qint64>{1}));
            // In Arabic the customer is the extension's Arabic name.
            QCOMPARE(lookup(app, QStringLiteral("Invoices"), QStringLiteral("Cust_name"),
                            QStringLiteral("Invoice_id=1")),
                     QStringLiteral("رامي"));
        }
        setAppLanguage(Language::English);
        // Each case changes one thing in a freshly loaded window. The description is printed if
        // the window accepts the input or shows no box.
        struct Case {
            const char* what;
            std::function<void(TInvGen&)> set;
            QString message;
        };
        const Case cases[] = {
            {"group without extensions", [](TInvGen& s) { s.groupButton()->setChecked(true); },
             "Incorrect extension numbers."},
            {"department not chosen", [](TInvGen& s) { s.departmentButton()->setChecked(true); },
             "Incorrect department."},
            {"empty date range",
             [](TInvGen& s) {
                 // Both fields are emptied through their editors, so the range has neither a
                 // beginning nor an end.
                 s.dateRangeButton()->setChecked(true);
                 s.fromField()->edit()->clear();
                 s.toField()->edit()->clear();
             },
             "Incorrect date range."},
            {"no unbilled calls in the group",
             [](TInvGen& s) {
                 // Extension 301 exists and has calls, but the department run above billed them,
                 // so nothing is left to put on an invoice. This case has to come after that run.
                 s.groupButton()->setChecked(true);
                 s.firstExtField()->setText(QStringLiteral("301"));
                 s.lastExtField()->setText(QStringLiteral("301"));
             },
             "Not calls found for the specified extension(s)."},
        };
        for (const Case& c : cases) {
            TInvGen screen;
            QVERIFY(screen.load());
            c.set(screen);
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY2(!screen.ok(), c.what);
            QVERIFY2(driver.waitDone(), c.what);
            QCOMPARE(driver.texts(), QStringList{c.message});
        }
        // Still just the invoice of the Arabic run: none of the refused cases made one.
        QCOMPARE(invoiceNumbers(app), QStringList{"1"});
    }

    void browseShowsTheDayAndDeletesUnpostedInvoices() {
        ClientApp& app = m_fixture.app();
        seedInvoices(app);
        TInvList screen;
        // load() shows the current day, which is why the four rows seeded for today appear without
        // a date being chosen.
        QVERIFY(screen.load());
        QCOMPARE(screen.grid()->dataSet().rowCount(), 4);
        QCOMPARE(screen.customerText(0), QStringLiteral("Salem"));
        // An invoice with a stay shows the room in brackets after the name. The other three have
        // Rent_id 0 and show the name alone.
        QCOMPARE(screen.customerText(3), QStringLiteral("Guest [105]"));
        QVERIFY(screen.windowTitle().startsWith(QStringLiteral("Browse Invoices: ")));
        // A posted invoice is not deleted.
        screen.grid()->setCurrentRow(1);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!screen.remove());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList{"Deleting a posted invoice is not allowed."});
        }
        // Invoice 41: asked, then deleted with its call released.
        screen.grid()->setCurrentRow(0);
        {
            ModalDriver driver;
            // Deleting asks first. The answer Yes has to be queued before remove(), which does not
            // return until the box is closed.
            driver.answerBox(QStringLiteral("Yes"));
            QVERIFY(screen.remove());
            QVERIFY(driver.waitDone());
            QVERIFY(driver.texts().value(0).startsWith(QStringLiteral(
                "Attempting to delete invoice number (41) and free all its calls.")));
        }
        QCOMPARE(invoiceNumbers(app), (QStringList{"42", "43", "44"}));
        // The lookup gives "0" for the released call, while the count below shows that the column
        // is really Null. Both are checked because a stored 0 would look the same to the lookup.
        QCOMPARE(lookup(app, QStringLiteral("Calls"), QStringLiteral("Invoice_id"),
                        QStringLiteral("Call_id=100")),
                 QStringLiteral("0"));
        // Deleting a single invoice clears the cost of its calls too. Bulk deletion, tested
        // further down, leaves the costs in place.
        QCOMPARE(count(app, QStringLiteral("Calls"),
                       QStringLiteral("Call_id=100 And Cost Is Null And Invoice_id Is Null")),
                 1);
        QCOMPARE(screen.grid()->dataSet().rowCount(), 3);
        // The previous day has none.
        screen.prior();
        // Going back one day and forward again loads the rows anew each time. The second count
        // also shows that the deleted invoice does not come back.
        QCOMPARE(screen.grid()->dataSet().rowCount(), 0);
        screen.next();
        QCOMPARE(screen.grid()->dataSet().rowCount(), 3);
    }

    void postingByRange() {
        ClientApp& app = m_fixture.app();
        seedInvoices(app);
        {
            TInvPost screen;
            QVERIFY(screen.load());
            screen.setRange(TInvPost::Extension);
            // None of the seeded invoices belongs to extension 101, so the window refuses with a
            // message and posts nothing.
            screen.extensionField()->setText(QStringLiteral("101"));
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!screen.ok());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(),
                     QStringList{"No invoices found for the specified extensions."});
        }
        TInvPost screen;
        QVERIFY(screen.load());
        screen.setRange(TInvPost::Department);
        QVERIFY(screen.departmentBox()->setCurrentKey(QStringLiteral("1")));
        ModalDriver driver;
        // A successful run reports with a box too, so an answer is needed here although ok()
        // returns true.
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(screen.ok());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{"Invoices successfully posted."});
        // Extension 300 is in department 1: 41 posted now, 42 was; 43 (dept 2) and 44 (not in
        // the directory) stay.
        QCOMPARE(count(app, QStringLiteral("Invoices"), QStringLiteral("Posted=1")), 2);
        QCOMPARE(count(app, QStringLiteral("Invoices"),
                       QStringLiteral("Posted=1 And Invoice_id In (41, 42)")),
                 2);
    }

    void bulkDeletionNeverTouchesAHotelGuestsInvoice() {
        ClientApp& app = m_fixture.app();
        seedInvoices(app);
        {
            TInvKill screen;
            screen.setRange(TInvKill::Group);
            // Only the first number of the group is filled in. A group needs both ends, so this is
            // refused before any question is asked.
            screen.firstField()->setText(QStringLiteral("41"));
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!screen.ok());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList{"Incorrect invoices group."});
        }
        TInvKill screen;
        // Includes the posted invoice 42. With no range chosen, the run covers the seeded invoices
        // except the guest's.
        screen.alsoPostedBox()->setChecked(true);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Yes"));
        QVERIFY(screen.ok());
        QVERIFY(driver.waitDone());
        QVERIFY(driver.texts().value(0).startsWith(
            QStringLiteral("Invoices belongs to the specified criteria will be deleted.")));
        // 41, 42 and 43 are deleted. 44 carries the stay 230 and is kept although it meets the
        // other conditions.
        QCOMPARE(screen.deletedCount(), 3);
        QCOMPARE(invoiceNumbers(app), QStringList{"44"});
        // Released, not deleted: the calls stay with their costs.
        QCOMPARE(count(app, QStringLiteral("Calls"),
                       QStringLiteral("Call_id In (100, 101, 102) And Invoice_id Is Null And "
                                      "Cost Is Not Null")),
                 3);
    }

    void invoiceOptionsAreSavedForEveryone() {
        ClientApp& app = m_fixture.app();
        TSetupInvoices screen;
        QVERIFY(screen.load());
        // isVisibleTo() tells whether the field would be visible once the window is shown. The
        // window never is shown here, so isVisible() would be false in either case.
        QVERIFY(!screen.extraCostField()->isVisibleTo(&screen));
        screen.extraKindBox()->setCurrentIndex(1);
        QVERIFY(screen.extraCostField()->isVisibleTo(&screen));
        screen.extraCostField()->setText(QStringLiteral("10"));
        screen.extraNameField()->setText(QStringLiteral("Service"));
        screen.roundingBox()->setCurrentIndex(3);
        screen.allowNumberBox()->setChecked(true);
        // The tail lines count from 0, so index 1 is the second line, which the record keeps as
        // InvTail2.
        screen.tailField(1)->setText(QStringLiteral("Thank you"));
        QVERIFY(screen.save());
        // Read back from the server as another workstation would.
        app.setup() = TSetupDataRec();
        QVERIFY(app.LoadSetupData());
        QCOMPARE(app.setup().ExtraCostType, 1);
        QCOMPARE(app.setup().ExtraCost, Money::fromUnits(10));
        QCOMPARE(app.setup().ExtraName, QStringLiteral("Service"));
        QCOMPARE(app.setup().Rounding, 3);
        QVERIFY(app.setup().AllowInvNumber);
        QCOMPARE(app.setup().InvTail2, QStringLiteral("Thank you"));
        TSetupInvoices bad;
        QVERIFY(bad.load());
        // The saved kind 1 is loaded again, so the extra cost field is in use and its text has to
        // be an amount.
        bad.extraCostField()->setText(QStringLiteral("ten"));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!bad.save());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{"Incorrect extra cost."});
        // These values were saved for everyone, and init() resets the number switch in memory
        // only. They are put back on the server so that later tests start without them.
        app.setup().ExtraCostType = 0;
        app.setup().Rounding = 0;
        app.setup().AllowInvNumber = false;
        QVERIFY(app.SaveSetupData());
    }

    void guestModeBillsAGuestsRoomAndChargesTheBill() {
        ClientApp& app = m_fixture.app();
        // Holds the SQLite file of the hotel database. QTemporaryDir deletes it with the folder
        // when the test ends.
        QTemporaryDir dir;
        HotelConnectionInfo hotel;
        hotel.kind = HotelDbKind::SQLite;
        hotel.file = dir.filePath(QStringLiteral("hotel.db"));
        // Creates the hotel database and returns the connection string that the settings need. The
        // link is switched on only once that has worked.
        const Result<QString> connStr = createHotelStandIn(hotel, true);
        QVERIFY2(connStr.ok(), qPrintable(connStr.error()));
        TSetupDataRec& setup = app.setup();
        setup.LinkToLodgerama = true;
        setup.Svc_id = 3;
        setup.ConnStr = *connStr;
        QVERIFY(app.SaveSetupData());
        // Room 105 (extension 205, stay 230) has calls to bill; room 101 (201) has none.
        exec(app, QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Tariff, "
                                 "Duration, Tariff_Type, Key_id) Values (50, '2015-12-11 "
                                 "10:00:00', 3, 205, 2.5, 30, 1, 0)"));
        {
            TInvAdd screen;
            screen.setPrintAfterMaking(false);
            // The link to the hotel decides the mode: the window then offers guests' rooms in
            // place of the extension list.
            QVERIFY(screen.guestMode());
            QVERIFY(screen.load());
            QVERIFY(!screen.extensionBox()->isVisibleTo(&screen));
            // Only rooms with calls to bill are offered, so room 101 is missing although it is
            // occupied by extension 201.
            QCOMPARE(screen.guestBox()->count(), 1);
            QCOMPARE(screen.guestBox()->itemText(0), QStringLiteral("205 (room # 105)"));
            screen.guestBox()->setCurrentIndex(0);
            QVERIFY(screen.ok());
            // The invoice keeps the number of the stay. The browse window uses it to show the
            // guest and the room, and bulk deletion to leave the invoice alone.
            QCOMPARE(lookup(app, QStringLiteral("Invoices"), QStringLiteral("Rent_id"),
                            QStringLiteral("Invoice_id=%1").arg(screen.madeNumber())),
                     QStringLiteral("230"));
        }
        TInvList list;
        QVERIFY(list.showDay(QDate::currentDate()));
        QCOMPARE(list.grid()->dataSet().rowCount(), 1);
        // The customer is the guest's name from the hotel database, followed by the room as in the
        // browse test.
        QCOMPARE(list.customerText(0), QStringLiteral("Omar Haddad [105]"));
        list.grid()->setCurrentRow(0);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        // Puts the invoice on the guest's hotel bill and confirms with a box, which the queued Ok
        // closes.
        QVERIFY(list.charge());
        QVERIFY(driver.waitDone());
        // Only the end of the message is compared, because the text before it varies with the
        // invoice.
        QVERIFY(
            driver.texts().value(0).endsWith(QStringLiteral("was charged to the guest's bill.")));
        // Saved as off so that later windows work with extensions again. The reference is still
        // good, as the test kept the same client throughout.
        setup.LinkToLodgerama = false;
        QVERIFY(app.SaveSetupData());
    }

    void screenshots() {
        // Gives the browse window rows to show, since it would otherwise be pictured empty.
        seedInvoices(m_fixture.app());
        // The helper gets a function that makes the window and not a finished one, so it controls
        // when the window is built and can set things up before that.
        QVERIFY(saveScreenPictures(QStringLiteral("invoice_add"),
                                   [] { return std::make_unique<TInvAdd>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("invoice_generate"),
                                   [] { return std::make_unique<TInvGen>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("invoice_browse"),
                                   [] { return std::make_unique<TInvList>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("invoice_post"),
                                   [] { return std::make_unique<TInvPost>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("invoice_kill"),
                                   [] { return std::make_unique<TInvKill>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("invoice_options"),
                                   [] { return std::make_unique<TSetupInvoices>(); }));
    }

private:
    // Holds the server and the logged-in client for the whole run. init() and cleanup() bracket
    // each test with beginTest() and endTest(), and cleanupTestCase() stops it once at the end.
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

// Defines main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(quorvane::uitest::InvoiceScreensTest)
#include "invoice_screens_test.moc"
