// The program options screen against the real server: every page saved and read back by a fresh
// client, the displayed row count and prefix rules, amounts, the PMS file check, refused entries,
// a failed save, the Arabic screen and its screenshots.
#include "client/ui/general_options_screen.h"
#include "client/ui/shell.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

namespace quorvane::uitest {

namespace {

// Looks the field up by its object name, which is also the key the tests use. A miss logs the key
// and returns null. saveWith() turns that null into a failed save, while the other callers
// dereference the result at once, so their keys must exist.
QLineEdit* edit(QWidget* screen, const QString& key) {
    auto* field = screen->findChild<QLineEdit*>(key);
    if (!field) qWarning("no field %s", qPrintable(key));
    return field;
}

QCheckBox* check(QWidget* screen, const QString& key) {
    auto* box = screen->findChild<QCheckBox*>(key);
    if (!box) qWarning("no check box %s", qPrintable(key));
    return box;
}

// Presses the button instead of calling save(), so the button's connection to the save is
// exercised too. The other tests call save() directly because they need its return value.
void clickSave(QWidget* screen) {
    screen->findChild<QPushButton*>(QStringLiteral("SaveButton"))->click();
}

// The text of one row of table Settings, the name compared without regard to case.
QString storedText(ClientApp& app, const QString& name) {
    // Reads the table itself, not the client's setup record, so a test can tell what reached the
    // server from what is only in memory. The row looked up is the one with user 0 and department
    // 0.
    const Result<QVariant> value =
        app.data()->DLookup(QStringLiteral("Settings"), QStringLiteral("Setting_value"),
                            QStringLiteral("UPPER(Setting_name) = '%1' AND User_ID = 0 AND "
                                           "Dept_ID = 0")
                                .arg(name.toUpper()));
    // A failed lookup comes back as its error text in angle brackets. The comparison in the test
    // then fails and prints the reason.
    return value ? value.value().toString() : QStringLiteral("<%1>").arg(value.error());
}

// The caption of the tab page of that object name.
QString tabCaption(TGeneralOptions& screen, const QString& page) {
    // The index is found through the page widget, so the captions can be checked without relying
    // on the order of the tabs.
    QTabWidget* tabs = screen.pages();
    return tabs->tabText(tabs->indexOf(screen.findChild<QWidget*>(page)));
}

}  // namespace

// Tests the options screen through one server that runs for the whole class. Settings saved by one
// test are still there for the next, so a test first saves the values it depends on, or compares
// with a copy taken at its start. Qt Test runs the private slots in the order they are declared
// and feeds each _data() slot to its namesake. newClient() and saveWith() stand outside the slots
// section so that they are not run as tests.
class GeneralOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        // The server has to run before a client can log in. If either check fails here, Qt Test
        // runs none of the test functions.
        QVERIFY2(m_fixture.server().start(why), qPrintable(why));
        QVERIFY2(newClient(why), qPrintable(why));
    }

    // Runs before each test function and each data row. Messages and captions are compared as
    // English text, so a test that stopped early while in Arabic must not pass its language on.
    void init() { setAppLanguage(Language::English); }

    // Values on every page saved through the command's screen, seen by a new client's login and
    // shown again by the screen.
    void everyPageSavesAndReloads() {
        // The step is queued before the screen opens, because the entries have to be made while
        // the modal window is up. A failed QCOMPARE inside the lambda returns from the lambda
        // only, not from the test.
        ModalDriver driver;
        driver.then([](QWidget* modal) {
            QCOMPARE(modal->windowTitle(), QStringLiteral("  Program options"));
            edit(modal, QStringLiteral("FirmName"))->setText(QStringLiteral("Hotel Al Noor"));
            edit(modal, QStringLiteral("FooterText"))->setText(QStringLiteral("Front desk"));
            // Each field gets a different value for each n, so options stored under the wrong call
            // type would show. For n = 2 the entries are base time 60, ignore time 4, free time
            // 10, next call 12, minimum charge 2.5, extra cost 0.02 and 20 percent.
            for (int n = 1; n <= 3; ++n) {
                const QString p = QStringLiteral("Option[%1].").arg(n);
                edit(modal, p + "BaseTime")->setText(QString::number(30 * n));
                edit(modal, p + "IgnoreTime")->setText(QString::number(n + 2));
                edit(modal, p + "FreeTime")->setText(QString::number(n * 5));
                edit(modal, p + "NextCall")->setText(QString::number(n + 10));
                edit(modal, p + "MinCharge")->setText(QStringLiteral("%1.5").arg(n));
                edit(modal, p + "ExtraCost")->setText(QStringLiteral("0.0%1").arg(n));
                edit(modal, p + "ExtraPercent")->setText(QString::number(n * 10));
                check(modal, p + "CostPerSec")->setChecked(n != 2);
            }
            edit(modal, QStringLiteral("NatPrefix"))->setText(QStringLiteral("0"));
            edit(modal, QStringLiteral("IntLPrefix"))->setText(QStringLiteral("011"));
            edit(modal, QStringLiteral("LocalCost"))->setText(QStringLiteral("0.3"));
            edit(modal, QStringLiteral("OutgoingPrefix"))->setText(QStringLiteral("9"));
            edit(modal, QStringLiteral("ExtStart"))->setText(QStringLiteral("100"));
            edit(modal, QStringLiteral("ExtEnd"))->setText(QStringLiteral("399"));
            edit(modal, QStringLiteral("XdigiTfrxomCodeA"))->setText(QStringLiteral("2"));
            edit(modal, QStringLiteral("GRowCount"))->setText(QStringLiteral("45"));
            // Every box turned from its default.
            for (const char* key : {"SaveIncoming", "SaveLocal", "PrintZeroCost", "SoundTick",
                                    "UseDotMatrix", "OnlinePrint", "UseInternalCalls",
                                    "AddTrunkToCodeA", "UseRawData", "SaveZeroDur"}) {
                QCheckBox* box = check(modal, QLatin1String(key));
                // The box is flipped from the state it shows, while the checks further down expect
                // fixed values. This works only while the stored settings still hold the defaults,
                // so this test has to run before others that change these boxes.
                box->setChecked(!box->isChecked());
            }
            clickSave(modal);
        });
        openGeneralOptions();
        QVERIFY(driver.waitDone());
        // A successful save closes the screen. A window still found here would mean that the save
        // was refused.
        QVERIFY(!findOpenWindow(QString::fromLatin1(TGeneralOptions::kFormName)));

        QString why;
        // The saving client already has the values in memory. Logging in with a new one makes the
        // comparison depend on what the server stored.
        QVERIFY2(newClient(why), qPrintable(why));
        // Bound only after newClient(), which replaces the ClientApp. A reference taken earlier
        // would point into the previous client's record.
        const TSetupDataRec& rec = m_fixture.app().setup();
        QCOMPARE(rec.FirmName, QStringLiteral("Hotel Al Noor"));
        QCOMPARE(rec.FooterText, QStringLiteral("Front desk"));
        for (int n = 1; n <= 3; ++n) {
            // The field names count the call types from 1, the record's array from 0: "Option[1]."
            // on the screen is Option[0] here.
            const CallTypeOption& o = rec.Option[n - 1];
            QCOMPARE(o.BaseTime, 30 * n);
            QCOMPARE(o.IgnoreTime, n + 2);
            QCOMPARE(o.FreeTime, n * 5);
            QCOMPARE(o.NextCall, n + 10);
            // Raw money counts ten-thousandths. For n = 1 the entry "1.5" is 1 * 10000 + 5000 =
            // 15000, and the extra cost "0.01" on the next line is 100.
            QCOMPARE(o.MinCharge, Money::fromRaw(n * 10000 + 5000));
            QCOMPARE(o.ExtraCost, Money::fromRaw(n * 100));
            QCOMPARE(o.ExtraPercent, Money::fromUnits(n * 10));
            QCOMPARE(o.CostPerSec, n != 2);
        }
        QCOMPARE(rec.NatPrefix, QStringLiteral("0"));
        QCOMPARE(rec.IntLPrefix, QStringLiteral("011"));
        QCOMPARE(rec.LocalCost, Money::fromRaw(3000));
        QCOMPARE(rec.OutgoingPrefix, QStringLiteral("9"));
        QCOMPARE(rec.ExtStart, 100);
        QCOMPARE(rec.ExtEnd, 399);
        QCOMPARE(rec.XdigiTfrxomCodeA, QStringLiteral("2"));
        // The stored count is one more than the entry, so 45 is kept as 46. The screen takes the
        // one off again, which is why it shows 45 at the end of this test. The cast gives QCOMPARE
        // two operands of the same type.
        QCOMPARE(rec.GRowCount, int16_t(46));
        // The defaults of the boxes are true, true, true, true and false for the rest except
        // SaveZeroDur (true).
        QCOMPARE(rec.SaveIncoming, false);
        QCOMPARE(rec.SaveLocal, false);
        QCOMPARE(rec.PrintZeroCost, false);
        QCOMPARE(rec.SoundTick, false);
        QCOMPARE(rec.UseDotMatrix, true);
        QCOMPARE(rec.OnlinePrint, true);
        QCOMPARE(rec.UseInternalCalls, true);
        QCOMPARE(rec.AddTrunkToCodeA, true);
        QCOMPARE(rec.UseRawData, true);
        QCOMPARE(rec.SaveZeroDur, false);

        // The constructor fills the fields from the current client's settings, so they can be read
        // without showing the window.
        TGeneralOptions screen;
        QCOMPARE(edit(&screen, QStringLiteral("FirmName"))->text(),
                 QStringLiteral("Hotel Al Noor"));
        // Amounts are shown without trailing zeros, just as they were typed: 1.5 and not 1.5000.
        QCOMPARE(edit(&screen, QStringLiteral("Option[1].MinCharge"))->text(),
                 QStringLiteral("1.5"));
        QCOMPARE(edit(&screen, QStringLiteral("Option[3].ExtraCost"))->text(),
                 QStringLiteral("0.03"));
        QCOMPARE(edit(&screen, QStringLiteral("Option[2].BaseTime"))->text(), QStringLiteral("60"));
        QVERIFY(!check(&screen, QStringLiteral("Option[2].CostPerSec"))->isChecked());
        QCOMPARE(edit(&screen, QStringLiteral("IntLPrefix"))->text(), QStringLiteral("011"));
        QCOMPARE(edit(&screen, QStringLiteral("ExtEnd"))->text(), QStringLiteral("399"));
        QCOMPARE(edit(&screen, QStringLiteral("GRowCount"))->text(), QStringLiteral("45"));
        QVERIFY(check(&screen, QStringLiteral("UseRawData"))->isChecked());
        QVERIFY(!check(&screen, QStringLiteral("SaveZeroDur"))->isChecked());
    }

    // An entry is raised to at least 20 and then stored plus one: 5 becomes 20 and is stored as
    // 21, 30 is stored as 31. Text that is no number, an empty field and a negative number also
    // end at 20 and are not refused, unlike the entries of the time fields. Surrounding blanks are
    // dropped and Arabic digits are read as numbers.
    void rowCountRules_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("below 20") << "5" << 21 << "20";
        QTest::newRow("above 20") << "30" << 31 << "30";
        QTest::newRow("not a number") << "abc" << 21 << "20";
        QTest::newRow("empty") << "" << 21 << "20";
        QTest::newRow("exactly 20") << "20" << 21 << "20";
        QTest::newRow("negative") << "-4" << 21 << "20";
        QTest::newRow("blanks around") << " 25 " << 26 << "25";
        QTest::newRow("arabic digits") << QStringLiteral("٣٥") << 36 << "35";
    }
    void rowCountRules() {
        QFETCH(QString, entry);
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QVERIFY(saveWith({{QStringLiteral("GRowCount"), entry}}));
        // Compares the table with the count plus one. The reopened screen below must show the
        // count without it, so both directions of the conversion are covered.
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("GRowCount")), QString::number(stored));
        TGeneralOptions reopened;
        QCOMPARE(edit(&reopened, QStringLiteral("GRowCount"))->text(), shown);
    }

    // The live call list is rebuilt (hidden and shown) only when the row count changed.
    void toggleGridRunsTwiceOnlyWhenTheRowCountChanged() {
        // The first save only brings the count to a known 40, whatever an earlier test left
        // behind. Its toggles are dropped by the reset that follows.
        QVERIFY(saveWith({{QStringLiteral("GRowCount"), QStringLiteral("40")}}));
        m_toggles = 0;
        QVERIFY(saveWith({{QStringLiteral("GRowCount"), QStringLiteral("40")}}));
        QCOMPARE(m_toggles, 0);
        QVERIFY(saveWith({{QStringLiteral("GRowCount"), QStringLiteral("41")}}));
        // One rebuild runs the command twice, once to hide the list and once to show it. The
        // counter is not reset from here on, so the next real change brings it to 4.
        QCOMPARE(m_toggles, 2);
        // 10 and 3 both store 21: the second save changes nothing.
        QVERIFY(saveWith({{QStringLiteral("GRowCount"), QStringLiteral("10")}}));
        QCOMPARE(m_toggles, 4);
        QVERIFY(saveWith({{QStringLiteral("GRowCount"), QStringLiteral("3")}}));
        QCOMPARE(m_toggles, 4);
    }

    // Amounts keep four decimal places, so raw 2500 is 0.25. The entry 0.12345 lies halfway
    // between 1234 and 1235 and ends at 1234, while 0.12346 goes up to 1235, which shows that
    // digits are not simply cut off. The last row uses the Arabic decimal separator together with
    // Arabic digits.
    void amounts_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<qint64>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("quarter") << "0.25" << qint64(2500) << "0.25";
        QTest::newRow("whole") << "2" << qint64(20000) << "2";
        QTest::newRow("rounded to four places") << "0.12345" << qint64(1234) << "0.1234";
        QTest::newRow("rounded up") << "0.12346" << qint64(1235) << "0.1235";
        QTest::newRow("arabic digits") << QStringLiteral("٠٫٧٥") << qint64(7500) << "0.75";
    }
    // Follows one amount through each place that holds it: the client's record after the save, the
    // table, the record loaded again, and the field of a reopened screen.
    void amounts() {
        QFETCH(QString, entry);
        QFETCH(qint64, raw);
        QFETCH(QString, shown);
        QVERIFY(saveWith({{QStringLiteral("LocalCost"), entry}}));
        QCOMPARE(m_fixture.app().setup().LocalCost, Money::fromRaw(raw));
        // The stored text is parsed before it is compared, so the test depends on the amount and
        // not on how many decimals the table's text has.
        const Result<Money> stored =
            Money::parse(storedText(m_fixture.app(), QStringLiteral("LocalCost")));
        QVERIFY2(stored, qPrintable(stored.error()));
        QCOMPARE(stored.value(), Money::fromRaw(raw));
        // Replaces the record in memory with the server's values. Without this the next comparison
        // would repeat the one made right after the save.
        QVERIFY(m_fixture.app().LoadSetupData());
        QCOMPARE(m_fixture.app().setup().LocalCost, Money::fromRaw(raw));
        TGeneralOptions reopened;
        QCOMPARE(edit(&reopened, QStringLiteral("LocalCost"))->text(), shown);
    }

    void emptyPrefixesTakeTheirSavedDefaults() {
        // Blanks alone count as empty; blanks around a prefix are dropped.
        QVERIFY(saveWith({{QStringLiteral("IntLPrefix"), QString()},
                          {QStringLiteral("NatPrefix"), QStringLiteral("  ")},
                          {QStringLiteral("OutgoingPrefix"), QStringLiteral(" 9 ")}}));
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("OutgoingPrefix")),
                 QStringLiteral("9"));
        // The defaults are written to the table and not just assumed when reading: an empty
        // international prefix is stored as 00, an empty national one as 1.
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("IntLPrefix")), QStringLiteral("00"));
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("NatPrefix")), QStringLiteral("1"));
        TGeneralOptions reopened;
        QCOMPARE(edit(&reopened, QStringLiteral("IntLPrefix"))->text(), QStringLiteral("00"));
        QCOMPARE(edit(&reopened, QStringLiteral("NatPrefix"))->text(), QStringLiteral("1"));
    }

    // With the PMS link on, a folder without CallsLog.dbf stops the save with message 101 and
    // nothing is saved; the file under another letter case is accepted.
    void pmsLinkNeedsTheDatabaseFile() {
        // Copied, not referenced, because the second save in this test changes the record.
        const QString firmBefore = m_fixture.app().setup().FirmName;
        QTemporaryDir folder;
        TGeneralOptions screen;
        check(&screen, QStringLiteral("LinkToPms"))->setChecked(true);
        edit(&screen, QStringLiteral("PmsDataFile"))->setText(folder.path());
        // This entry is valid by itself. It serves as a witness: if it turned up in the record or
        // the table after the refusal, part of the page would have been saved.
        edit(&screen, QStringLiteral("FirmName"))->setText(QStringLiteral("Not saved"));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!screen.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0),
                     QStringLiteral("The specified directory doesn't contain the database file."));
            QCOMPARE(driver.titles().value(0), QStringLiteral("Error"));
        }
        // Rejected is also the result a QDialog has before it is closed, so this shows that the
        // refused save did not accept the screen.
        QCOMPARE(screen.result(), int(QDialog::Rejected));
        QCOMPARE(m_fixture.app().setup().FirmName, firmBefore);
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("FirmName")), firmBefore);
        // The refusal brings the page with the folder field to the front.
        QCOMPARE(screen.pages()->currentWidget()->objectName(), QStringLiteral("GeneralPage"));

        // The file is left empty, since its presence under that name is enough. The capitals make
        // a file system that distinguishes case need a search that does not.
        QFile file(folder.filePath(QStringLiteral("CALLSLOG.DBF")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The same screen is saved again with its entries untouched, as a user would after putting
        // the file in place.
        QVERIFY(screen.save());
        QCOMPARE(screen.result(), int(QDialog::Accepted));
        QVERIFY(m_fixture.app().setup().LinkToPms);
        // The folder is kept with its final separator: the file name is appended to it.
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("PmsDataFile")), folder.path() + u'/');
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("FirmName")),
                 QStringLiteral("Not saved"));
        // An empty value turns the box off. The settings stay on the server for later tests, and
        // with the link still on their saves would look for the file in a folder that
        // QTemporaryDir has removed by then.
        QVERIFY(saveWith({{QStringLiteral("LinkToPms"), QString()}}));
        QVERIFY(!m_fixture.app().setup().LinkToPms);
    }

    // An entry that is not a number of its field's kind is refused with the field named; the
    // screen stays open on that page and nothing is saved.
    void badNumbersAreRefused_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("page");
        QTest::newRow("letters in a time")
            << "Option[2].BaseTime"
            << "12x"
            << "\"National calls options - Base time in sec\": enter a whole number."
            << "NationalPage";
        QTest::newRow("empty time") << "Option[3].FreeTime"
                                    << ""
                                    << "\"International calls options - Free time in sec\": "
                                       "enter a whole number."
                                    << "InternationalPage";
        // A comma is not taken as a decimal separator, so 1,5 is refused instead of being read as
        // 1.5 or 15.
        QTest::newRow("decimal comma in an amount")
            << "Option[1].MinCharge"
            << "1,5"
            << "\"Local calls options - Minimum charge\": enter an amount such as 0.25"
            << "LocalPage";
        QTest::newRow("amount with letters") << "LocalCost"
                                             << "0.2a"
                                             << "\"Local call term cost\": enter an amount such "
                                                "as 0.25"
                                             << "GeneralPage";
        QTest::newRow("extension beyond 32 bits")
            << "ExtEnd"
            << "99999999999"
            << "\"Last ext. of the range\": enter a number from -2147483648 to 2147483647."
            << "GeneralPage";
        // The upper limit is 32766 and not 32767 because the count is stored plus one in a 16 bit
        // field: 32766 + 1 is the largest value that fits.
        QTest::newRow("row count beyond its field") << "GRowCount"
                                                    << "40000"
                                                    << "\"Displayed Calls count\": enter a number "
                                                       "from 0 to 32766."
                                                    << "GeneralPage";
    }
    void badNumbersAreRefused() {
        QFETCH(QString, key);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(QString, page);
        // A copy of the whole record, so the comparison after the refusal covers each setting that
        // takes part in its equality and not just the faulty field.
        const TSetupDataRec before = m_fixture.app().setup();
        m_toggles = 0;
        TGeneralOptions screen;
        // A good entry goes in beside the bad one. It must not be saved either, which shows that
        // the entries are checked before anything is stored.
        edit(&screen, QStringLiteral("FirmName"))->setText(QStringLiteral("Refused firm"));
        edit(&screen, key)->setText(entry);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!screen.save());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts().value(0), message);
        QCOMPARE(screen.result(), int(QDialog::Rejected));
        QCOMPARE(screen.pages()->currentWidget()->objectName(), page);
        QVERIFY(m_fixture.app().setup() == before);
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("FirmName")), before.FirmName);
        QCOMPARE(m_toggles, 0);
    }

    // A save that does not reach the server is reported and the screen stays open.
    void failedSaveIsReported() {
        // The screen is built while the client is still connected. Only the save is meant to fail.
        TGeneralOptions screen;
        edit(&screen, QStringLiteral("GRowCount"))->setText(QStringLiteral("77"));
        m_toggles = 0;
        m_fixture.app().disconnect();
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!screen.save());
            QVERIFY(driver.waitDone());
            // Only the fixed first line is compared, because the reason after the line break
            // depends on how the connection failed.
            QVERIFY2(driver.texts().value(0).startsWith(
                         QStringLiteral("The options could not be saved:\n")),
                     qPrintable(driver.texts().value(0)));
        }
        QCOMPARE(screen.result(), int(QDialog::Rejected));
        QCOMPARE(m_toggles, 0);
        QString why;
        // Logs the existing client in again instead of calling newClient(). The open screen keeps
        // working with the same ClientApp, and its counting command stays registered, which the
        // last check needs.
        QVERIFY2(m_fixture.client().loginAdmin(why), qPrintable(why));
        // Saving again once the server is back stores the entry and rebuilds the list.
        QVERIFY(screen.save());
        QCOMPARE(storedText(m_fixture.app(), QStringLiteral("GRowCount")), QStringLiteral("78"));
        QCOMPARE(m_toggles, 2);
    }

    // The account's first flag for Settings_General is FALSE and the others are TRUE, which must
    // be enough to keep the screen from opening.
    void needsTheOpenRight() {
        RestrictedRights rights(m_fixture.app(), kClerkAccount,
                                QStringLiteral("Settings_General|FALSE|TRUE|TRUE|TRUE"));
        QVERIFY(rights.loaded());
        bool opened = false;
        // If the screen opens after all, the timer notes it and closes it, so the test fails
        // instead of waiting in a modal window.
        QTimer::singleShot(300, [&] {
            if (QWidget* modal = topModal()) {
                opened = true;
                modal->close();
            }
        });
        openGeneralOptions();
        // Waits longer than the timer's 300 ms. The timer has then run before the result is
        // checked, and also before the local variable it refers to goes out of scope.
        QTest::qWait(400);
        QVERIFY(!opened);
    }

    void arabicScreen() {
        // The language is set before the screen is built, so the constructor lays it out from
        // right to left with Arabic captions.
        setAppLanguage(Language::Arabic);
        TGeneralOptions screen;
        QCOMPARE(screen.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(screen.form().language(), Language::Arabic);
        QCOMPARE(screen.windowTitle(), QStringLiteral("  خيارات البرنامج"));
        QCOMPARE(tabCaption(screen, QStringLiteral("FirmPage")), QStringLiteral("المنشأة"));
        QCOMPARE(tabCaption(screen, QStringLiteral("LocalPage")),
                 QStringLiteral("خيارات المكالمات المحلية"));
        QCOMPARE(tabCaption(screen, QStringLiteral("NationalPage")),
                 QStringLiteral("خيارات المكالمات الوطنية"));
        QCOMPARE(tabCaption(screen, QStringLiteral("InternationalPage")),
                 QStringLiteral("خيارات المكالمات الدولية"));
        QCOMPARE(tabCaption(screen, QStringLiteral("GeneralPage")), QStringLiteral("عام"));
        QCOMPARE(check(&screen, QStringLiteral("UseRawData"))->text(),
                 QStringLiteral("حفظ رقم الهاتف الأصلي"));
        QCOMPARE(check(&screen, QStringLiteral("Option[1].CostPerSec"))->text(),
                 QStringLiteral("احتساب التكلفة بالثانية"));
        QCOMPARE(screen.findChild<QPushButton*>(QStringLiteral("SaveButton"))->text(),
                 QStringLiteral("حفظ"));
        // Every label of the screen shows Arabic text.
        const QList<QLabel*> labels = screen.findChildren<QLabel*>();
        // Without this check a screen with no labels would pass the loop below.
        QVERIFY(!labels.isEmpty());
        for (QLabel* label : labels) {
            const QString text = label->text();
            // One character from U+0600 to U+06FF is enough, so a label may mix Arabic with digits
            // or Latin text.
            const bool arabic = std::any_of(text.begin(), text.end(), [](QChar c) {
                return c.unicode() >= 0x0600 && c.unicode() <= 0x06FF;
            });
            QVERIFY2(arabic, qPrintable(text));
        }

        // The refusals are Arabic too.
        edit(&screen, QStringLiteral("Option[1].BaseTime"))->setText(QStringLiteral("x"));
        ModalDriver driver;
        // The box is answered by the caption of its button, which is translated like the rest.
        driver.answerBox(QStringLiteral("موافق"));
        QVERIFY(!screen.save());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts().value(0),
                 QStringLiteral("\"خيارات المكالمات المحلية - زمن الوحدة بالثانية\": أدخل "
                                "عدداً صحيحاً."));
        QCOMPARE(driver.titles().value(0), QStringLiteral("خطأ"));
        setAppLanguage(Language::English);
    }

    // Saves four pictures, two pages in two languages, under names such as
    // general_options_generalpage_en.png. The folder comes from a macro set by the build.
    void screenshots() {
        const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
        QVERIFY(QDir().mkpath(dir));
        for (const Language language : {Language::English, Language::Arabic}) {
            setAppLanguage(language);
            TGeneralOptions screen;
            screen.show();
            // The window has to be on the screen before it is grabbed. The short wait after each
            // page change below lets the new page be laid out and painted.
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            const QString suffix =
                language == Language::Arabic ? QStringLiteral("ar") : QStringLiteral("en");
            for (const char* page : {"GeneralPage", "LocalPage"}) {
                screen.pages()->setCurrentWidget(screen.findChild<QWidget*>(page));
                QTest::qWait(50);
                const QString path = dir + QStringLiteral("/general_options_%1_%2.png")
                                               .arg(QString::fromLatin1(page).toLower(), suffix);
                QVERIFY2(screen.grab().save(path), qPrintable(path));
            }
            screen.reject();
        }
        setAppLanguage(Language::English);
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    // A new client (a ClientApp made afresh) logged in as the administrator, with a counting
    // "ToggleGrid" command.
    bool newClient(QString& why) {
        if (!m_fixture.relogin(kAdminUser, kAdminPassword, why)) return false;
        // The command belongs to one ClientApp, so it is registered again after each login. The
        // counter lives in the test object and runs on from client to client.
        m_fixture.app().commands().RegisterCommand(QStringLiteral("ToggleGrid"),
                                                   [this] { ++m_toggles; });
        return true;
    }

    // Opens the screen, enters the values (a key naming a check box turns it on for a
    // non-empty value) and saves; true when the screen saved and closed.
    bool saveWith(const QList<QPair<QString, QString>>& entries) {
        // The check box is looked for first, since a key that names one would only produce a
        // warning in edit(). A key that names neither kind of field ends the call with false
        // before anything is saved. Texts of boxes that appeared are logged, as the callers see
        // only true or false.
        TGeneralOptions screen;
        for (const auto& [key, value] : entries) {
            if (auto* box = screen.findChild<QCheckBox*>(key))
                box->setChecked(!value.isEmpty());
            else if (QLineEdit* field = edit(&screen, key))
                field->setText(value);
            else
                return false;
        }
        ModalDriver driver;  // answers an unexpected box so that a failing test ends
        driver.answerBox(QStringLiteral("Ok"));
        const bool saved = screen.save();
        if (!driver.texts().isEmpty()) qWarning("%s", qPrintable(driver.texts().join(u'\n')));
        return saved && screen.result() == QDialog::Accepted;
    }

    LoggedInFixture m_fixture;
    // Runs of the "ToggleGrid" command since a test last set this to 0.
    int m_toggles = 0;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::GeneralOptionsTest)
#include "general_options_test.moc"
