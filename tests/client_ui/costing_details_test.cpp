// The costing rule editor against the real server: a saved rule read back by the costing engine
// with the values as entered, the order of the checks before a save, one title serving for
// both, the second value shown only for Between, Cancel, and pictures of the screen.
#include "ui_test_support.h"

#include "client/ui/costing_details_screen.h"
#include "client/ui/lookup_combo.h"
#include "tariff/costing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QTimeEdit>

namespace quorvane::uitest {

namespace {

// Criteria are numbered from 1 on the screen, while the engine keeps them in an array from 0, so
// this one is read back as criteria[kDuration - 1].
constexpr int kDuration = 6;

// What a user's choice in a value editor does: a day as yyyy-MM-dd, a time as HH:mm, a list's
// item by its key, text typed.
void enter(QWidget* editor, const QString& value) {
    // An editor matches at most one of these four types, so the order of the casts does not
    // matter. A widget of another type is left untouched without a failure; a wrong editor shows
    // up later, when its value is compared.
    if (auto* date = qobject_cast<QDateEdit*>(editor))
        date->setDate(QDate::fromString(value, Qt::ISODate));
    else if (auto* time = qobject_cast<QTimeEdit*>(editor))
        time->setTime(QTime::fromString(value, QStringLiteral("HH:mm")));
    else if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Keys are compared as text, so a key held as the number 5 matches "5". Without a match
        // the box keeps its current item, and the mistake surfaces only in a later comparison.
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toString() == value) box->setCurrentIndex(i);
    } else if (auto* edit = qobject_cast<QLineEdit*>(editor))
        edit->setText(value);
}

// What a value editor shows, in the forms enter() takes.
QString shown(QWidget* editor) {
    if (auto* date = qobject_cast<QDateEdit*>(editor)) return date->date().toString(Qt::ISODate);
    if (auto* time = qobject_cast<QTimeEdit*>(editor))
        return time->time().toString(QStringLiteral("HH:mm"));
    // A box with nothing chosen has no current data, which reads as an empty string.
    if (auto* box = qobject_cast<QComboBox*>(editor)) return box->currentData().toString();
    if (auto* edit = qobject_cast<QLineEdit*>(editor)) return edit->text();
    // Reached for a null editor too, because qobject_cast of null gives null in every branch
    // above.
    return {};
}

// A criterion's value as the engine holds it, in the forms enter() takes.
QString engineValue(int n, const RuleCriterion& c, bool first) {
    // The criterion's number decides which pair of fields holds its values: dates for 1, times for
    // 2, money for 5, text for 10 and 11, whole numbers for the rest. A criterion read from the
    // wrong pair would fail the comparison with the entered text.
    switch (n) {
        case 1: return (first ? c.date1 : c.date2).toString(Qt::ISODate);
        case 2:
            // Times are held as milliseconds since midnight: 22:30 is 81,000,000, which is turned
            // back into "22:30" here.
            return QTime::fromMSecsSinceStartOfDay(first ? c.time1 : c.time2)
                .toString(QStringLiteral("HH:mm"));
        // The phone number criterion is held as a money value, so its short form has to come out
        // as plain digits, "5551234", to equal what was typed.
        case 5: return (first ? c.money1 : c.money2).toShortString();
        case 10:
        case 11: return first ? c.text1 : c.text2;
        default: return QString::number(first ? c.int1 : c.int2);
    }
}

// Ticks criterion n with an operator and its values, as a user does.
void tick(TCostingDetails& screen, int n, int op, const QString& v1, const QString& v2 = {}) {
    // The click toggles, so the criterion must be unticked when this is called; a second call for
    // the same one would take it off again. The operator goes before the values because the second
    // value is shown only once Between is chosen.
    screen.itemBox(n)->click();
    screen.operatorBox(n)->setCurrentKey(QString::number(op));
    enter(screen.firstValue(n), v1);
    // An empty second value means the operator takes one value, and the second editor is not
    // touched.
    if (!v2.isEmpty()) enter(screen.secondValue(n), v2);
}

QString lookup(ClientApp& app, const QString& field, int priority) {
    const Result<QString> v = app.remote()->RemoteLookup(
        QStringLiteral("Table_04"), field, QStringLiteral("Priority=%1").arg(priority));
    // An error comes back in angle brackets, so it cannot equal an expected value such as "0" and
    // the failed comparison prints the reason.
    return v ? *v : QStringLiteral("<") + v.error() + u'>';
}

}  // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row. The
// server session is started once for the class and shared, while beginTest() and endTest() bracket
// the single runs.
class CostingDetailsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        // A failure here makes Qt Test skip the tests of the class, so none of them runs without a
        // session.
        QVERIFY2(m_fixture.start(why), qPrintable(why));
    }
    void cleanupTestCase() { m_fixture.stop(); }
    void init() { m_fixture.beginTest(); }
    void cleanup() { m_fixture.endTest(); }

    // Operator 3 is Between, and just the rows using it carry a second value; the others leave it
    // empty, which tells tick() and the checks to pass over it.
    void savedRuleIsReadByTheEngine_data() {
        QTest::addColumn<int>("criterion");
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<QString>("value2");
        QTest::newRow("duration between") << kDuration << 3 << "60"
                                          << "120";
        QTest::newRow("date between") << 1 << 3 << "2024-03-05"
                                      << "2024-12-31";
        QTest::newRow("date equal") << 1 << 1 << "2023-11-20"
                                    << "";
        // The first time is later than the second on purpose: both must be stored as entered,
        // neither swapped nor refused.
        QTest::newRow("time between past midnight") << 2 << 3 << "22:30"
                                                    << "06:15";
        QTest::newRow("day of week") << 13 << 1 << "6"
                                     << "";
        QTest::newRow("code A text") << 10 << 2 << "AB-12"
                                     << "";
        // The letter in "199z" would be lost if this criterion were kept as a number.
        QTest::newRow("code B text between") << 11 << 3 << "100"
                                             << "199z";
        QTest::newRow("phone number") << 5 << 4 << "5551234"
                                      << "";
        QTest::newRow("call type") << 3 << 1 << "5"
                                   << "";
        QTest::newRow("key group") << 12 << 2 << "2"
                                   << "";
        QTest::newRow("trunk") << 7 << 5 << "12"
                               << "";
    }
    void savedRuleIsReadByTheEngine() {
        QFETCH(int, criterion);
        QFETCH(int, op);
        QFETCH(QString, value1);
        QFETCH(QString, value2);
        ClientApp& app = m_fixture.app();

        TCostingDetails screen(0);
        QVERIFY(screen.load().ok());
        screen.englishTitle()->setText(QStringLiteral("Rule ") + QTest::currentDataTag());
        // The duration row ticks this criterion itself with the same values, and ticking it twice
        // would switch it off. With this line every row ends up with a duration between 60 and
        // 120, so the duration checks below serve them all.
        if (criterion != kDuration) tick(screen, kDuration, 3, QStringLiteral("60"), "120");
        tick(screen, criterion, op, value1, value2);
        screen.functionBox()->setCurrentKey(QStringLiteral("2"));
        screen.amountEdit()->setText(QStringLiteral("1.25"));
        QVERIFY(screen.save());
        // The number the rule was stored under; it stays 0 until a save succeeds.
        const int priority = screen.savedPriority();
        QVERIFY(priority > 0);
        QCOMPARE(screen.priority(), priority);

        // The engine is made after the save and loads its rules from the data, so what it holds
        // comes from the stored row and not from the screen.
        CostingEngine engine(*app.data(), app.setup());
        QVERIFY2(engine.InitCosting().ok(), "the rules load");
        const CostingRule* rule = nullptr;
        // No rule with this priority leaves the pointer null, and the check after the loop ends
        // the test before it is used.
        for (const CostingRule& r : engine.rules())
            if (r.Priority == priority) rule = &r;
        QVERIFY(rule);
        QCOMPARE(rule->Func_id, 2);
        QCOMPARE(rule->Amount.toShortString(), QStringLiteral("1.25"));
        const RuleCriterion& duration = rule->criteria[kDuration - 1];
        QVERIFY(duration.enabled);
        QCOMPARE(duration.op, 3);
        QCOMPARE(duration.int1, 60);
        QCOMPARE(duration.int2, 120);
        // Looks at the whole array, so a criterion switched on by mistake is caught as well as one
        // that was lost. In the duration row both conditions name the same criterion.
        for (int n = 1; n <= kCriteriaCount; ++n)
            QCOMPARE(rule->criteria[n - 1].enabled, n == criterion || n == kDuration);
        const RuleCriterion& c = rule->criteria[criterion - 1];
        QCOMPARE(c.op, op);
        QCOMPARE(engineValue(criterion, c, true), value1);
        // For other operators nothing was entered as second value, so there is nothing to compare.
        if (op == 3) QCOMPARE(engineValue(criterion, c, false), value2);

        // Opened again, the rule shows what was entered.
        TCostingDetails again(priority);
        QVERIFY(again.load().ok());
        QVERIFY(again.itemBox(criterion)->isChecked());
        QCOMPARE(again.operatorBox(criterion)->currentKey(), QString::number(op));
        QCOMPARE(shown(again.firstValue(criterion)), value1);
        // The screen has not been shown, so isVisible() would be false for every editor on it.
        // isHidden() tells whether the editor itself was hidden.
        QVERIFY(!again.firstValue(criterion)->isHidden());
        QCOMPARE(!again.secondValue(criterion)->isHidden(), op == 3);
        if (op == 3) QCOMPARE(shown(again.secondValue(criterion)), value2);
        QCOMPARE(again.amountEdit()->text(), QStringLiteral("1.25"));
    }

    // Each stage fills one more part of the rule; the save stops at the first check that fails.
    void checksBeforeSaving_data() {
        // At each stage several parts are still missing, which is what proves the order. At stage
        // 1 the title, the duration's operator, the function and the amount all lack, and the
        // title's message must be the one that appears.
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing ticked") << 0 << "You must specify at least one condition.";
        QTest::newRow("no title") << 1 << "Incorrect [Costing Title].";
        QTest::newRow("ticked without operator")
            << 2 << "You must specify the condition and its value.";
        QTest::newRow("no function") << 3 << "You must specify the required function.";
        QTest::newRow("no amount") << 4 << "You must specify the amount for the selected function.";
    }
    void checksBeforeSaving() {
        QFETCH(int, stage);
        QFETCH(QString, message);
        TCostingDetails screen(0);
        QVERIFY(screen.load().ok());
        screen.arabicTitle()->setText(QStringLiteral("   "));  // blank counts as none
        if (stage >= 1) {
            // Criterion 13 is complete, but the duration is just clicked on and gets no operator.
            // That half-filled criterion is what stage 2 stops at.
            tick(screen, 13, 1, QStringLiteral("1"));
            screen.itemBox(kDuration)->click();
        }
        if (stage >= 2) screen.englishTitle()->setText(QStringLiteral("Checked"));
        // The operator alone is chosen and the duration's value is left as the screen presents it;
        // the save is then expected to get as far as the function check.
        if (stage >= 3) screen.operatorBox(kDuration)->setCurrentKey(QStringLiteral("4"));
        if (stage >= 4) screen.functionBox()->setCurrentKey(QStringLiteral("1"));

        ModalDriver driver;
        // The answer is queued before save(), because save() does not return until its message box
        // has been closed.
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!screen.save());
        QVERIFY(driver.waitDone());
        // A list of exactly one text also shows that no second check reported after the first.
        QCOMPARE(driver.texts(), QStringList{message});
        QCOMPARE(screen.savedPriority(), 0);
        QCOMPARE(lookup(m_fixture.app(), QStringLiteral("Count(*)"), screen.priority()),
                 QStringLiteral("0"));
        // What was typed stays.
        if (stage >= 2) QCOMPARE(screen.englishTitle()->text(), QStringLiteral("Checked"));
        if (stage >= 1) QVERIFY(screen.itemBox(13)->isChecked());
    }

    void oneTitleServesForBoth() {
        TCostingDetails screen(0);
        QVERIFY(screen.load().ok());
        screen.englishTitle()->setText(QStringLiteral("Night calls"));
        // A single criterion without a duration is enough for a rule to be saved.
        tick(screen, 2, 5, QStringLiteral("21:00"));
        screen.functionBox()->setCurrentKey(QStringLiteral("1"));
        // A negative amount has to pass the amount check.
        screen.amountEdit()->setText(QStringLiteral("-10"));
        QVERIFY(screen.save());
        // The screen itself is filled in by the save, not just the stored row.
        QCOMPARE(screen.arabicTitle()->text(), QStringLiteral("Night calls"));
        ClientApp& app = m_fixture.app();
        QCOMPARE(lookup(app, QStringLiteral("Name_a"), screen.savedPriority()),
                 QStringLiteral("Night calls"));
        QCOMPARE(lookup(app, QStringLiteral("Name_e"), screen.savedPriority()),
                 QStringLiteral("Night calls"));
        // A new rule is stored active without the user doing anything. An error text from lookup()
        // would convert to 0 and fail here.
        QCOMPARE(lookup(app, QStringLiteral("Active"), screen.savedPriority()).toInt(), 1);
    }

    void secondValueOnlyForBetween_data() {
        QTest::addColumn<int>("op");
        for (int op = 1; op <= 7; ++op) QTest::addRow("operator %d", op) << op;
    }
    void secondValueOnlyForBetween() {
        QFETCH(int, op);
        TCostingDetails screen(0);
        QVERIFY(screen.load().ok());
        const int n = 4;
        QVERIFY(screen.operatorBox(n)->isHidden());
        QVERIFY(screen.firstValue(n)->isHidden());
        QVERIFY(screen.secondValue(n)->isHidden());
        screen.itemBox(n)->click();
        QVERIFY(!screen.operatorBox(n)->isHidden());
        QVERIFY(!screen.firstValue(n)->isHidden());
        // Ticking alone brings up the operator and the first value; the second waits for an
        // operator.
        QVERIFY(screen.secondValue(n)->isHidden());
        screen.operatorBox(n)->setCurrentKey(QString::number(op));
        QCOMPARE(!screen.secondValue(n)->isHidden(), op == kOpBetween);
        // Clicking again unticks the criterion. In the Between run this also proves that the
        // second value goes away with the others although the operator still asks for it.
        screen.itemBox(n)->click();
        QVERIFY(screen.operatorBox(n)->isHidden());
        QVERIFY(screen.firstValue(n)->isHidden());
        QVERIFY(screen.secondValue(n)->isHidden());
    }

    void cancelGoesBackOrDropsANewRule() {
        TCostingDetails screen(0);
        QVERIFY(screen.load().ok());
        screen.englishTitle()->setText(QStringLiteral("Kept"));
        tick(screen, 8, 1, QStringLiteral("201"));
        screen.functionBox()->setCurrentKey(QStringLiteral("3"));
        screen.amountEdit()->setText(QStringLiteral("0.5"));
        QVERIFY(screen.save());
        screen.englishTitle()->setText(QStringLiteral("Changed"));
        // Unticks the criterion, so Cancel has both a changed text and a changed tick to put back.
        screen.itemBox(8)->click();
        screen.cancel();
        QCOMPARE(screen.englishTitle()->text(), QStringLiteral("Kept"));
        QVERIFY(screen.itemBox(8)->isChecked());
        QCOMPARE(shown(screen.firstValue(8)), QStringLiteral("201"));

        // A new rule never saved: Cancel closes without asking and stores nothing.
        TCostingDetails fresh(0);
        QVERIFY(fresh.load().ok());
        fresh.englishTitle()->setText(QStringLiteral("Dropped"));
        fresh.show();
        // The window must really be on screen first; otherwise the check that it is not visible
        // would hold even if Cancel did nothing.
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        fresh.cancel();
        QVERIFY(!fresh.isVisible());
        // The count is taken at the new screen's own priority, which differs from that of the rule
        // saved above, so 0 means that nothing was stored for it.
        QCOMPARE(lookup(m_fixture.app(), QStringLiteral("Count(*)"), fresh.priority()),
                 QStringLiteral("0"));
    }

    void pictures() {
        QVERIFY(saveScreenPictures(QStringLiteral("costing_details"), [] {
            auto screen = std::make_unique<TCostingDetails>(0);
            // The pointer is converted to the base type by hand so that the lambda returns a
            // ScreenDialog, whatever screen it makes.
            return std::unique_ptr<ScreenDialog>(std::move(screen));
        }));
    }

private:
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

// Supplies main() with an application object. The moc file is included after it because the class
// with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(quorvane::uitest::CostingDetailsTest)
#include "costing_details_test.moc"
