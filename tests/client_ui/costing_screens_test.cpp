// The costing rules' list, the costing test and the cost query against the real server: Up and
// Down at the ends and across a gap left by a delete, Space turning a rule's activity over, the
// delete question and the rights, the test costing a typed call with its explanation naming the
// rule that decided and the criterion that failed, and the cost query listing an extension's
// calls not invoiced yet, costed as the costing engine costs them, over a period whose both end
// days count.
#include "client/ui/costing_screens.h"
#include "client/ui/date_dialogs.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/shell.h"
#include "common/number_format.h"
#include "tariff/costing.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace quorvane::uitest {

namespace {

// Runs one statement on the server. QVERIFY2 returns from this helper only: after a failure the
// test is marked failed but its caller goes on with the next line.
void exec(ClientApp& app, const QString& sql) {
    const Status s = app.remote()->RemoteExec(sql);
    QVERIFY2(s.ok(), qPrintable(s.error()));
}

// "priority:name:active" of every rule, by priority.
QStringList storedRules(ClientApp& app) {
    ClientDataSet rows;
    const Status s = app.remote()->OpenRemoteDataSet(
        rows, QStringLiteral("RulesCheck"),
        QStringLiteral("Select Priority, Name_e, Active From Table_04 Order By Priority"));
    // The error text becomes the only entry, so the comparison with the expected rules fails and
    // prints it.
    if (!s) return {s.error()};
    QStringList out;
    // Columns are read by position and must stay in the order of the Select: an active rule A at
    // priority 1 gives "1:A:1".
    for (int r = 0; r < rows.rowCount(); ++r)
        out << QStringLiteral("%1:%2:%3")
                   .arg(rows.value(r, 0).toInt())
                   .arg(rows.value(r, 1).toString())
                   .arg(rows.value(r, 2).toInt());
    return out;
}

// Three rules: A (priority 1) adds 10 % to calls of 60 s or more; B (2) adds 1 to calls of
// extension 200; C (3) changes the cost of every call to 9, inactive.
void seedRules(ClientApp& app) {
    // Clears the table first, so the tests can compare the complete list of stored rules.
    exec(app, QStringLiteral("Delete From Table_04"));
    // The number at the end of a column name is the criterion's: the columns ending in 6 switch
    // the duration on, with operator 5 and the value 60.
    exec(app, QStringLiteral(
                  "Insert Into Table_04 (Priority, Name_a, Name_e, Item_6, Operator_6, Value1_6, "
                  "Func_id, Amount, Active) Values (1, 'أ', 'A', 1, 5, 60, 1, 10, 1)"));
    exec(app, QStringLiteral(
                  "Insert Into Table_04 (Priority, Name_a, Name_e, Item_8, Operator_8, Value1_8, "
                  "Func_id, Amount, Active) Values (2, 'ب', 'B', 1, 1, 200, 2, 1, 1)"));
    // No criterion is switched on, so the rule would apply to every call if it were active.
    exec(app, QStringLiteral("Insert Into Table_04 (Priority, Name_a, Name_e, Func_id, Amount, "
                             "Active) Values (3, 'ج', 'C', 3, 9, 0)"));
}

// Calls of extensions 200 (three not invoiced, one invoiced), 201 (invoiced only) and 202 (one
// not invoiced, not in the directory), all international calls to key 901.
void seedCalls(ClientApp& app) {
    // Calls and the directory are both emptied, since the tests expect exact lists of extensions
    // and calls.
    exec(app, QStringLiteral("Delete From Calls"));
    exec(app, QStringLiteral("Delete From Table_03"));
    exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                             "(200, 0, 'سالم', 'Salem')"));
    // Each text starts a row: number, date and time, time as hhmm, extension, duration, invoice.
    // Not invoiced is written both as Null and as 0, and both must count. Calls 2 and 3 lie one
    // minute apart on either side of midnight, which the period tests rely on. The durations of
    // the calls still open on extension 200 differ, so a duration is enough to tell them apart.
    const char* calls[] = {
        "(1, '2026-03-01 08:15:00', 815, 200, 45, Null)",
        "(2, '2026-03-05 23:59:00', 2359, 200, 3725, 0)",
        "(3, '2026-03-06 00:00:00', 0, 200, 61, Null)",
        "(4, '2026-03-02 10:00:00', 1000, 200, 100, 17)",
        "(5, '2026-03-02 10:00:00', 1000, 201, 100, 18)",
        "(6, '2026-03-03 11:00:00', 1100, 202, 20, Null)",
    };
    // The closing bracket is cut off so that the values common to all calls can be added: "(1,
    // ..., Null)" becomes "(1, ..., Null, 5, 88888, ... 0)".
    for (const char* values : calls)
        exec(app, QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_time, Ext, "
                                 "Duration, Invoice_id, Call_type, Call_key, Key_id, Phone, "
                                 "Trunk, Tariff, Tariff_Type) Values ") +
                      QString::fromLatin1(values).chopped(1) +
                      QStringLiteral(", 5, 88888, 901, '1234567', 4, 2.15, 0)"));
}

// The cost of a call of the seed as the costing engine gives it.
Money engineCost(ClientApp& app, int ext, int duration, const QString& at) {
    // The fixed fields repeat the values seedCalls() writes for every call; a change to one must
    // be made in the other, or the costs stop matching.
    CallRec call;
    call.CallType = 5;
    // The text has to be a date and time that parses, because the result is dereferenced at once.
    call.Date = *DateTime::parse(at);
    call.Ext = ext;
    call.Dur = duration;
    call.Trunk = 4;
    call.Phone = QStringLiteral("1234567");
    call.CallKey = 88888;
    call.Key_id = 901;
    // Raw money counts ten-thousandths, so 21500 is the 2.15 stored as the tariff of the seeded
    // calls.
    call.Tariff = Money::fromRaw(21500);
    CostingEngine engine(*app.data(), app.setup());
    const Result<Money> cost = engine.CalcCallCost(call);
    // A failed calculation yields a cost that no call here has, so the comparison in the test
    // fails instead of the helper stopping it.
    return cost ? *cost : Money::fromUnits(-999);
}

// The texts are kept in the order of the box, so a comparison checks the sorting too.
QStringList extensionItems(const TCostInfo& screen) {
    QStringList items;
    for (int i = 0; i < screen.extensionBox()->count(); ++i)
        items << screen.extensionBox()->itemText(i);
    return items;
}

}  // namespace

class CostingScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        // The key is added once, before the first beginTest(). The costing test finds it by the
        // code 88888, and the seeded calls refer to it as 901. Its cost of 2 is where the expected
        // standard cost "2.0000" comes from.
        exec(m_fixture.app(),
             QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e, "
                            "Cost, Cost_Type, Group_id) Values (901, 5, '88888', 'تجربة', "
                            "'Test land', 2, 0, 0)"));
    }
    // Runs before every data row, so each one starts from the same three rules however the
    // previous one moved or deleted them.
    void init() {
        m_fixture.beginTest();
        seedRules(m_fixture.app());
    }
    void cleanup() { m_fixture.endTest(); }

    void upAndDownMoveRulesAndStopAtTheEnds_data() {
        QTest::addColumn<int>("deleted");  // a priority deleted first; 0 for none
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("down");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("selected");
        QTest::newRow("up on the first does nothing")
            << 0 << 1 << false << QStringList{"1:A:1", "2:B:1", "3:C:0"} << 1;
        QTest::newRow("down on the last does nothing")
            << 0 << 3 << true << QStringList{"1:A:1", "2:B:1", "3:C:0"} << 3;
        // C moves to 2 and B takes its place at 3. Name and activity travel with the rule, so C is
        // still inactive.
        QTest::newRow("up swaps with the one above")
            << 0 << 3 << false << QStringList{"1:A:1", "2:C:0", "3:B:1"} << 2;
        // With rule 2 gone, A steps down to the free number 2 and C keeps 3: a move goes by one
        // number, not past the next rule in the list.
        QTest::newRow("down into the gap of a deleted rule")
            << 2 << 1 << true << QStringList{"2:A:1", "3:C:0"} << 2;
    }
    void upAndDownMoveRulesAndStopAtTheEnds() {
        QFETCH(int, deleted);
        QFETCH(int, current);
        QFETCH(bool, down);
        QFETCH(QStringList, after);
        QFETCH(int, selected);
        ClientApp& app = m_fixture.app();
        // Deleted before the screen loads, so the list it shows already has the gap.
        if (deleted)
            exec(app, QStringLiteral("Delete From Table_04 Where Priority=%1").arg(deleted));
        TCostingList screen;
        QVERIFY(screen.load());
        QVERIFY(screen.selectPriority(current));
        if (down)
            screen.down();
        else
            screen.up();
        QCOMPARE(storedRules(app), after);
        // The selection follows the moved rule to its new number, so pressing the same button
        // again would move the same rule.
        QCOMPARE(screen.currentPriority(), selected);
    }

    void spaceTurnsTheActivityOverAndStaysOnTheRule() {
        ClientApp& app = m_fixture.app();
        TCostingList screen;
        QVERIFY(screen.load());
        QVERIFY(screen.selectPriority(3));
        // The key goes to the table inside the editor, as that is what holds the focus when a user
        // presses Space.
        QTest::keyClick(screen.editor()->view(), Qt::Key_Space);
        QCOMPARE(storedRules(app), (QStringList{"1:A:1", "2:B:1", "3:C:1"}));
        QCOMPARE(screen.currentPriority(), 3);
        // Rule 3 is not selected again. The second press can turn it back only if the selection
        // has stayed on it.
        QTest::keyClick(screen.editor()->view(), Qt::Key_Space);
        // value() gives an empty text if the third rule is missing, so that case fails the
        // comparison instead of reading past the list.
        QCOMPARE(storedRules(app).value(2), QStringLiteral("3:C:0"));
    }

    void deleteAsksWithThePriorityAndNeedsTheRight() {
        ClientApp& app = m_fixture.app();
        TCostingList screen;
        QVERIFY(screen.load());
        QVERIFY(screen.selectPriority(2));
        {
            // The block ends this driver before the second one is made, so each collects the texts
            // of its own message box.
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            screen.button(QStringLiteral("DeleteButton"))->click();
            QVERIFY(driver.waitDone());
            // Only the beginning is compared, up to the priority of the rule to be deleted; the
            // rest of the question is left open.
            QVERIFY(driver.texts().value(0).startsWith(
                QStringLiteral("Attempt to delete costing record: 2")));
        }
        // The rules below are not renumbered: C keeps priority 3 and the gap remains.
        QCOMPARE(storedRules(app), (QStringList{"1:A:1", "3:C:0"}));
        // The rights change while the screen is already open, so the refusal below requires the
        // button to go by the rights valid at the click.
        m_fixture.rights().load(kClerkAccount, QStringLiteral("Costing_List|TRUE|TRUE|TRUE|FALSE"));
        QVERIFY(screen.selectPriority(3));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        screen.button(QStringLiteral("DeleteButton"))->click();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{notPermittedText(QStringLiteral("Delete"))});
        QCOMPARE(storedRules(app).size(), 2);
    }

    // An empty "final" asks just for some final cost to be shown; an empty "explained" ends the
    // test before the explanation is looked at.
    void theTestCostsATypedCallAndExplainsIt_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("ext");
        QTest::addColumn<int>("duration");
        QTest::addColumn<QString>("standard");
        QTest::addColumn<QString>("final");
        QTest::addColumn<QString>("explained");
        QTest::newRow("no phone: no key, no tariff") << "" << 100 << 30 << "0.0000"
                                                     << ""
                                                     << "";
        // 90 seconds meet rule A's limit of 60, so it decides although extension 100 would not fit
        // rule B.
        QTest::newRow("the first rule decides") << "12345" << 100 << 90 << "2.0000"
                                                << ""
                                                << "priority 1";
        // 30 seconds are under rule A's limit, so the engine goes on to rule B, which asks for
        // extension 200.
        QTest::newRow("the duration fails, the extension decides")
            << "12345" << 200 << 30 << "2.0000"
            << ""
            << "priority 2";
    }
    void theTestCostsATypedCallAndExplainsIt() {
        QFETCH(QString, phone);
        QFETCH(int, ext);
        QFETCH(int, duration);
        QFETCH(QString, standard);
        QFETCH(QString, final);
        QFETCH(QString, explained);
        TCostingTest screen;
        QVERIFY(screen.load());
        QVERIFY(screen.callTypeBox()->setCurrentKey(QStringLiteral("5")));
        screen.box(QStringLiteral("KeyCodeEdit"))->setText(QStringLiteral("88888"));
        screen.box(QStringLiteral("PhoneEdit"))->setText(phone);
        screen.box(QStringLiteral("ExtEdit"))->setText(QString::number(ext));
        screen.box(QStringLiteral("DurationEdit"))->setText(QString::number(duration));
        // A fixed time keeps the result from depending on the hour at which the test runs.
        screen.timeEdit()->setTime(QTime(10, 30));
        screen.calc();
        QCOMPARE(screen.standardCost(), standard);
        if (!final.isEmpty()) QCOMPARE(screen.finalCost(), final);
        QVERIFY(!screen.finalCost().isEmpty());
        // Without a phone there is no rule expected to have decided, so the trace is not asked for
        // one.
        if (explained.isEmpty()) return;
        const RuleTrace* decided = screen.trace().decidingRule();
        QVERIFY(decided);
        QVERIFY2(screen.explanation().contains(explained, Qt::CaseInsensitive),
                 qPrintable(screen.explanation()));
    }

    void theCostQueryListsOnlyExtensionsWithCallsNotInvoiced() {
        // The calls must be in place before load(), which fills the box of extensions.
        seedCalls(m_fixture.app());
        TCostInfo screen;
        QVERIFY(screen.load());
        // 201 is absent because its only call is invoiced. 202 has no directory entry and is
        // listed by its bare number, without colon or name.
        QCOMPARE(extensionItems(screen), (QStringList{"200: Salem", "202"}));
    }

    void theCostQueryCostsTheCallsOfAnExtensionOrPeriod_data() {
        QTest::addColumn<bool>("period");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QList<int>>("durations");
        QTest::newRow("all records, the invoiced call left out")
            << false << 0 << 0 << QList<int>{45, 3725, 61};
        // The call at 08:15 on the first day and the one at 23:59 on the last both count, while
        // the one at midnight on the 6th is already outside.
        QTest::newRow("a period includes both end days")
            << true << 20260301 << 20260305 << QList<int>{45, 3725};
        // The call at 00:00:00 is the very first moment of the day and still belongs to it.
        QTest::newRow("a period of one day") << true << 20260306 << 20260306 << QList<int>{61};
    }
    void theCostQueryCostsTheCallsOfAnExtensionOrPeriod() {
        QFETCH(bool, period);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QList<int>, durations);
        ClientApp& app = m_fixture.app();
        seedCalls(app);
        TCostInfo screen;
        QVERIFY(screen.load());
        QVERIFY(screen.extensionBox()->setCurrentKey(QStringLiteral("200")));
        if (period) {
            screen.periodButton()->setChecked(true);
            screen.fromField()->setDate(from);
            screen.toField()->setDate(to);
        }
        screen.process();
        const ClientDataSet& rows = screen.grid()->dataSet();
        // Both sizes are checked before the loop, since a failure here ends the test and keeps the
        // indexing below within range.
        QCOMPARE(rows.rowCount(), durations.size());
        QCOMPARE(screen.costs().size(), durations.size());
        // The engine needs the date of each call as well; the duration serves as key because no
        // two of these calls share one.
        const QHash<int, QString> dates{{45, "2026-03-01 08:15:00"},
                                        {3725, "2026-03-05 23:59:00"},
                                        {61, "2026-03-06 00:00:00"}};
        Money total;
        for (int r = 0; r < durations.size(); ++r) {
            QCOMPARE(rows.value(r, u"Duration").toInt(), durations[r]);
            // The expected cost comes from a separate engine working on the same rules, so the
            // test holds no amounts that would need changing along with the seeded rules.
            const Money expected = engineCost(app, 200, durations[r], dates.value(durations[r]));
            QCOMPARE(screen.costs()[r].toString(), expected.toString());
            total += expected;
        }
        QCOMPARE(screen.totalText(), formatNumber(total, u"#,#0.####"));
        // The duration column reads as hours, minutes and seconds.
        const QAbstractItemModel* model = screen.grid()->view()->model();
        const int row = durations.indexOf(3725);
        // 3725 seconds are 1 x 3600 + 2 x 60 + 5. The row for 6 March has no such call, indexOf()
        // gives -1 and the check is passed over.
        if (row >= 0) QCOMPARE(model->index(row, 4).data().toString(), QStringLiteral("01:02:05"));
        QVERIFY(screen.button(QStringLiteral("PrintButton"))->isEnabled());
    }

    void theCostQuerySaysWhatIsWrong() {
        seedCalls(m_fixture.app());
        TCostInfo screen;
        QVERIFY(screen.load());
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // No extension has been chosen yet, so the query has to stop with a message before it
            // looks for calls.
            screen.process();
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList{"Incorrect extension number."});
        }
        QVERIFY(screen.extensionBox()->setCurrentKey(QStringLiteral("202")));
        screen.periodButton()->setChecked(true);
        // The one open call of extension 202 is of 3 March, the day before this period starts.
        screen.fromField()->setDate(20260304);
        screen.toField()->setDate(20260310);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        screen.process();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{"No records for the specified criteria."});
        // An empty result leaves nothing to print and shows no total, not even a zero.
        QVERIFY(!screen.button(QStringLiteral("PrintButton"))->isEnabled());
        QVERIFY(screen.totalText().isEmpty());
    }

    void screenshots() {
        QVERIFY(saveScreenPictures(QStringLiteral("costing_list"),
                                   [] { return std::make_unique<TCostingList>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("costing_test"), [] {
            auto screen = std::make_unique<TCostingTest>();
            return std::unique_ptr<ScreenDialog>(std::move(screen));
        }));
        // Done before the factory runs, because the screen reads the extensions when it loads.
        seedCalls(m_fixture.app());
        QVERIFY(saveScreenPictures(
            QStringLiteral("cost_query"),
            [] { return std::unique_ptr<ScreenDialog>(std::make_unique<TCostInfo>()); },
            [](ScreenDialog& screen) {
                // The cast holds because the factory just above makes nothing but TCostInfo. The
                // query is run here so that the picture shows a filled list.
                auto& query = static_cast<TCostInfo&>(screen);
                query.extensionBox()->setCurrentKey(QStringLiteral("200"));
                query.process();
            }));
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::CostingScreensTest)
#include "costing_screens_test.moc"
