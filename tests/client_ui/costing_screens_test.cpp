// The costing rules' list and the costing test against the real server: Up and Down at the ends
// and across a gap left by a delete, Space turning a rule's activity over, the delete question
// and the rights, and the test costing a typed call with its explanation naming the rule that
// decided and the criterion that failed.
#include "client/ui/costing_screens.h"
#include "client/ui/date_dialogs.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/shell.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimeEdit>

namespace quorvane::uitest {

namespace {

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
    if (!s) return {s.error()};
    QStringList out;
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
    exec(app, QStringLiteral("Delete From Table_04"));
    exec(app, QStringLiteral(
                  "Insert Into Table_04 (Priority, Name_a, Name_e, Item_6, Operator_6, Value1_6, "
                  "Func_id, Amount, Active) Values (1, 'أ', 'A', 1, 5, 60, 1, 10, 1)"));
    exec(app, QStringLiteral(
                  "Insert Into Table_04 (Priority, Name_a, Name_e, Item_8, Operator_8, Value1_8, "
                  "Func_id, Amount, Active) Values (2, 'ب', 'B', 1, 1, 200, 2, 1, 1)"));
    exec(app, QStringLiteral("Insert Into Table_04 (Priority, Name_a, Name_e, Func_id, Amount, "
                             "Active) Values (3, 'ج', 'C', 3, 9, 0)"));
}

}  // namespace

class CostingScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        exec(m_fixture.app(),
             QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e, "
                            "Cost, Cost_Type, Group_id) Values (901, 5, '88888', 'تجربة', "
                            "'Test land', 2, 0, 0)"));
    }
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
        QTest::newRow("up swaps with the one above")
            << 0 << 3 << false << QStringList{"1:A:1", "2:C:0", "3:B:1"} << 2;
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
        QCOMPARE(screen.currentPriority(), selected);
    }

    void spaceTurnsTheActivityOverAndStaysOnTheRule() {
        ClientApp& app = m_fixture.app();
        TCostingList screen;
        QVERIFY(screen.load());
        QVERIFY(screen.selectPriority(3));
        QTest::keyClick(screen.editor()->view(), Qt::Key_Space);
        QCOMPARE(storedRules(app), (QStringList{"1:A:1", "2:B:1", "3:C:1"}));
        QCOMPARE(screen.currentPriority(), 3);
        QTest::keyClick(screen.editor()->view(), Qt::Key_Space);
        QCOMPARE(storedRules(app).value(2), QStringLiteral("3:C:0"));
    }

    void deleteAsksWithThePriorityAndNeedsTheRight() {
        ClientApp& app = m_fixture.app();
        TCostingList screen;
        QVERIFY(screen.load());
        QVERIFY(screen.selectPriority(2));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            screen.button(QStringLiteral("DeleteButton"))->click();
            QVERIFY(driver.waitDone());
            QVERIFY(driver.texts().value(0).startsWith(
                QStringLiteral("Attempt to delete costing record: 2")));
        }
        QCOMPARE(storedRules(app), (QStringList{"1:A:1", "3:C:0"}));
        m_fixture.rights().load(kClerkAccount, QStringLiteral("Costing_List|TRUE|TRUE|TRUE|FALSE"));
        QVERIFY(screen.selectPriority(3));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        screen.button(QStringLiteral("DeleteButton"))->click();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{notPermittedText(QStringLiteral("Delete"))});
        QCOMPARE(storedRules(app).size(), 2);
    }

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
        QTest::newRow("the first rule decides") << "12345" << 100 << 90 << "2.0000"
                                                << ""
                                                << "priority 1";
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
        screen.timeEdit()->setTime(QTime(10, 30));
        screen.calc();
        QCOMPARE(screen.standardCost(), standard);
        if (!final.isEmpty()) QCOMPARE(screen.finalCost(), final);
        QVERIFY(!screen.finalCost().isEmpty());
        if (explained.isEmpty()) return;
        const RuleTrace* decided = screen.trace().decidingRule();
        QVERIFY(decided);
        QVERIFY2(screen.explanation().contains(explained, Qt::CaseInsensitive),
                 qPrintable(screen.explanation()));
    }

    void screenshots() {
        QVERIFY(saveScreenPictures(QStringLiteral("costing_list"),
                                   [] { return std::make_unique<TCostingList>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("costing_test"), [] {
            auto screen = std::make_unique<TCostingTest>();
            return std::unique_ptr<ScreenDialog>(std::move(screen));
        }));
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::CostingScreensTest)
#include "costing_screens_test.moc"
