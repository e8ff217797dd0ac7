// The calls query screen and the browse screen against the real server, printing with the
// shipped templates: the criteria boxes showing as their criteria are ticked, the checks and
// their messages, the extension text cleaned and written back, the report previewed with the
// calls that match, the deletion of matching calls that never takes an invoiced one and says
// how many it took, and the browse screen moving by day and printing its day.
#include "client/ui/date_dialogs.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/query_screens.h"
#include "client/ui/report_screens.h"
#include "client/ui/shell.h"
#include "reports/ui/report_preview.h"
#include "reports/ui/report_runner.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableView>
#include <QTest>

namespace quorvane::uitest {

namespace {

void exec(ClientApp& app, const QString& sql) {
    const Status s = app.remote()->RemoteExec(sql);
    QVERIFY2(s.ok(), qPrintable(sql + QStringLiteral(": ") + s.error()));
}

qint64 count(ClientApp& app, const QString& criteria = {}) {
    const Result<qint64> n = app.remote()->RemoteCount(QStringLiteral("Calls"), criteria);
    return n ? *n : -1;
}

// Calls of today and yesterday for extensions 101, 102 and 150; call 4 is invoiced.
void seedCalls(ClientApp& app) {
    exec(app, QStringLiteral("Delete From Calls"));
    exec(app, QStringLiteral("Delete From Table_03"));
    exec(app, QStringLiteral("Delete From Table_04"));
    exec(app, QStringLiteral("Insert Into Table_04 (Priority, Active, Func_id, Amount, Name_e) "
                             "Values (1, 1, 3, 9, 'Nine')"));
    exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                             "(101, 0, 'وليد', 'Walid'), (102, 0, 'أحمد', 'Ahmad')"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const struct {
        int id;
        QString day;
        int type, ext, duration;
        const char* invoice;
    } calls[] = {
        {1, today, 3, 101, 60, "Null"},     {2, today, 5, 102, 125, "Null"},
        {3, today, 3, 150, 30, "Null"},     {4, today, 3, 101, 10, "7"},
        {5, yesterday, 3, 101, 61, "Null"},
    };
    for (const auto& c : calls)
        exec(app, QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Duration, "
                                 "Invoice_id, Phone, Tariff, Tariff_Type) Values (%1, '%2 "
                                 "10:00:00', %3, %4, %5, %6, '5551234', 1, 0)")
                      .arg(c.id)
                      .arg(c.day)
                      .arg(c.type)
                      .arg(c.ext)
                      .arg(c.duration)
                      .arg(QString::fromLatin1(c.invoice)));
}

// The document a preview showed, read as it opens; the preview is then closed.
struct PreviewSeen {
    int pages = -1;
    int rows = -1;
    QStringList texts;
};
ModalDriver::Step readPreview(PreviewSeen& seen) {
    return [&seen](QWidget* modal) {
        auto* preview = dynamic_cast<TReportPreview*>(modal);
        if (preview) {
            seen.pages = preview->pageCount();
            seen.rows = preview->document().rowsPrinted;
            for (const ReportPage& page : preview->document().pages)
                for (const PlacedItem& item : page.items) seen.texts << item.text;
        }
        QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
    };
}

}  // namespace

class QueryScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qputenv("QUORVANE_REPORTS_DIR", QUORVANE_SOURCE_REPORTS_DIR);
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        setReportContextProvider([] { return clientReportContext(); });
    }
    void init() {
        m_fixture.beginTest();
        seedCalls(m_fixture.app());
    }
    void cleanup() { m_fixture.endTest(); }

    void valueBoxesShowWithTheirCriteria() {
        TRep405 screen;
        QVERIFY(screen.load());
        screen.show();
        QLineEdit* phone = screen.edit(QStringLiteral("PhoneEdit"));
        QVERIFY(!phone->isVisible());
        screen.tick(kCaptionPhone)->setChecked(true);
        QVERIFY(phone->isVisible());
        // The city key belongs to national calls.
        QVERIFY(!screen.tick(kCaptionCityKey)->isVisible());
        screen.tick(kCaptionNational)->setChecked(true);
        QVERIFY(screen.tick(kCaptionCityKey)->isVisible());
        QVERIFY(!screen.cityKeys()->isVisible());
        screen.tick(kCaptionCityKey)->setChecked(true);
        QVERIFY(screen.cityKeys()->isVisible());
        // Grouping needs a sorting other than date and time.
        QVERIFY(!screen.grouping()->isEnabled());
        screen.sortButton(CallsSort::Extension)->setChecked(true);
        QVERIFY(screen.grouping()->isEnabled());
    }

    void okChecksTheCriteriaFirst_data() {
        QTest::addColumn<int>("criterion");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("message");
        QTest::newRow("phone empty") << int(kCaptionPhone) << ""
                                     << "Incorrect phone number.";
        QTest::newRow("duration empty") << int(kCaptionDuration) << ""
                                        << "Incorrect duration.";
        QTest::newRow("duration not a number") << int(kCaptionDuration) << "DurationFrom"
                                               << "Incorrect duration.";
        QTest::newRow("user not chosen") << int(kCaptionUser) << ""
                                         << "Incorrect user.";
    }
    void okChecksTheCriteriaFirst() {
        QFETCH(int, criterion);
        QFETCH(QString, box);
        QFETCH(QString, message);
        TRep405 screen;
        QVERIFY(screen.load());
        screen.tick(criterion)->setChecked(true);
        if (!box.isEmpty()) screen.edit(box)->setText(QStringLiteral("1x"));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        screen.ok();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{message});
    }

    void okPreviewsTheMatchingCallsWithTheirCosts() {
        TRep405 screen;
        QVERIFY(screen.load());
        screen.tick(kCaptionExtension)->setChecked(true);
        screen.edit(QStringLiteral("ExtensionEdit"))->setText(QStringLiteral("1o1, 102"));
        screen.printCriteria()->setChecked(true);
        PreviewSeen seen;
        ModalDriver driver;
        driver.then(readPreview(seen));
        screen.ok();
        QVERIFY(driver.waitDone());
        QCOMPARE(screen.edit(QStringLiteral("ExtensionEdit"))->text(), QStringLiteral("11,102"));
        // Extensions 11 and 102: the international call of 102 only (125 s: 3 minutes at 9).
        QCOMPARE(seen.rows, 1);
        QVERIFY2(seen.texts.contains(QStringLiteral("27.00")), qPrintable(seen.texts.join(u'|')));
    }

    void deleteTakesOnlyUnbilledMatchingCallsAndSaysHowMany() {
        ClientApp& app = m_fixture.app();
        TRep405 screen;
        QVERIFY(screen.load());
        screen.tick(kCaptionExtension)->setChecked(true);
        screen.edit(QStringLiteral("ExtensionEdit"))->setText(QStringLiteral("101"));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Yes"));
        driver.answerBox(QStringLiteral("Ok"));
        screen.button(QStringLiteral("DeleteButton"))->click();
        QVERIFY(driver.waitDone());
        QVERIFY(driver.texts().value(0).startsWith(
            QStringLiteral("All call records which satisfies the specified criteria")));
        QCOMPARE(driver.texts().value(1), QStringLiteral("2 call(s) deleted."));
        // The invoiced call of 101 stays, as do the other extensions' calls.
        QCOMPARE(count(app, QStringLiteral("Ext=101")), 1);
        QCOMPARE(count(app), 3);
    }

    void deleteNeedsItsRight() {
        ClientApp& app = m_fixture.app();
        m_fixture.rights().load(kClerkAccount, QStringLiteral("Rep_405|TRUE|TRUE|TRUE|FALSE"));
        TRep405 screen;
        QVERIFY(screen.load());
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        screen.button(QStringLiteral("DeleteButton"))->click();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{notPermittedText(QStringLiteral("Delete"))});
        QCOMPARE(count(app), 5);
    }

    void browseMovesByDayAndPrintsItsDay() {
        TCallsList screen;
        QVERIFY(screen.load());
        QCOMPARE(screen.grid()->dataSet().rowCount(), 4);
        QVERIFY(screen.windowTitle().startsWith(QStringLiteral("Browse Calls: ")));
        screen.prior();
        QCOMPARE(screen.day(), QDate::currentDate().addDays(-1));
        QCOMPARE(screen.grid()->dataSet().rowCount(), 1);
        screen.next();
        screen.next();
        QCOMPARE(screen.day(), QDate::currentDate().addDays(1));
        QCOMPARE(screen.grid()->dataSet().rowCount(), 0);
        screen.prior();
        PreviewSeen seen;
        ModalDriver driver;
        driver.then(readPreview(seen));
        screen.print();
        QVERIFY(driver.waitDone());
        QCOMPARE(seen.rows, 4);
    }

    void screenshots() {
        QVERIFY(saveScreenPictures(
            QStringLiteral("calls_query"),
            [] { return std::unique_ptr<ScreenDialog>(std::make_unique<TRep405>()); },
            [](ScreenDialog& screen) {
                auto& query = static_cast<TRep405&>(screen);
                for (const qint32 id : {kCaptionDate, kCaptionNational, kCaptionCityKey,
                                        kCaptionDuration, kCaptionUser})
                    query.tick(id)->setChecked(true);
            }));
        QVERIFY(saveScreenPictures(QStringLiteral("browse_calls"), [] {
            return std::unique_ptr<ScreenDialog>(std::make_unique<TCallsList>());
        }));
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::QueryScreensTest)
#include "query_screens_test.moc"
