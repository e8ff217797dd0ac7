// The user log screen against the real server: the login entries of the administrator, searches
// with and without dates, dates and times shown readably per language, Clear Log with and without
// the "Delete" right, opening through openUserLog with and without the "Open" right, Print.
#include "client/ui/date_dialogs.h"
#include "client/ui/report_screens.h"
#include "client/ui/shell.h"
#include "client/ui/user_log_screen.h"
#include "reports/ui/report_preview.h"
#include "reports/ui/report_runner.h"
#include "ui_test_support.h"

#include <QLabel>
#include <QTableView>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace quorvane::uitest {

namespace {

// The remarks of the rows the screen shows, leaving out the login entries (their dates are the
// server's today).
QStringList shownRemarks(TUserLog& screen) {
    QStringList out;
    const ClientDataSet& rows = screen.rows();
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString remark = rows.value(r, QStringLiteral("OP_Remarks")).toString();
        // The seeded remarks do not begin with this prefix, so all of them pass the filter. They
        // keep the row order of the screen, so comparing the list also checks the sorting.
        if (!remark.startsWith(QStringLiteral("Log in"))) out << remark;
    }
    return out;
}

// Asks the server for the number of log rows instead of counting what a screen holds, so a test
// can tell a changed table from a changed display. A failed count gives -1, which no real count
// can equal.
int logCount(ClientApp& app, const QString& criteria) {
    const Result<qint64> n = app.remote()->RemoteCount(QStringLiteral("secLog"), criteria);
    return n ? int(*n) : -1;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, and all of them share one server
// and one login. The tests that expect all three seeded entries of the administrator stand before
// clearLogDeletesTheChosenDates; those after it compare with a live count or only ask for some
// rows. Keep that in mind when adding or moving a test.
class UserLogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before all tests. If a check fails here, Qt Test skips the test functions, so they
    // may rely on the server, the ids and the seeded entries.
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        ClientApp& app = m_fixture.app();
        m_adminId = app.rights().user().User_id;
        // The parent's id serves as a second User_id in the log, so that a search or a deletion
        // that forgets the user shows up.
        m_groupId = app.rights().user().Parent_ID;
        QVERIFY(m_adminId > 0);
        // Entries of earlier days: the administrator's, and one of its group on a day that is
        // cleared for the administrator.
        const QList<std::tuple<int, int, int, QString>> entries{
            {20240110, 930, m_adminId, QStringLiteral("January entry")},
            {20240220, 1415, m_adminId, QStringLiteral("February entry")},
            {20240305, 5, m_adminId, QStringLiteral("March entry")},
            {20240110, 930, m_groupId, QStringLiteral("Group entry")}};
        // The log is written by the server alone: client SQL may not, so the entries go in
        // through a connection of the test's own.
        const QString connection = QStringLiteral("user_log_seed");
        {
            // The inner block matters: the query and its database handle must be gone before
            // removeDatabase, or Qt warns that the connection is still in use.
            const Status opened = m_fixture.server().process().openDirect(connection);
            QVERIFY2(opened.ok(), qPrintable(opened.error()));
            QSqlQuery insert(QSqlDatabase::database(connection));
            // Dates are stored as yyyymmdd and times as hours * 100 + minutes, so 1415 is 14:15
            // and 5 is 00:05. Each arg call fills the lowest marker left, so the values must
            // follow the column order. The remarks are put between quotes as they are and must not
            // contain a quote themselves.
            for (const auto& [date, time, user, remark] : entries)
                QVERIFY2(insert.exec(QStringLiteral("Insert Into secLog (Log_date, Log_time, "
                                                    "User_id, Sec_ID, OP_Remarks) Values (%1, "
                                                    "%2, %3, 0, '%4')")
                                         .arg(date)
                                         .arg(time)
                                         .arg(user)
                                         .arg(remark)),
                         qPrintable(insert.lastError().text()));
        }
        // Passing false fetches the connection without reopening it. The temporary handle ends
        // with this statement, so none is left when the connection is removed.
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
    }

    // Qt Test calls init and cleanup around each test function, and for data-driven tests around
    // each data row.
    void init() { m_fixture.beginTest(); }
    void cleanup() { m_fixture.endTest(); }

    void loginIsLoggedForTheAdministrator() {
        TUserLog screen(m_adminId, kAdminUser);
        QCOMPARE(screen.windowTitle(), QStringLiteral("User Log"));
        QVERIFY(screen.search());
        const ClientDataSet& rows = screen.rows();
        bool login = false;
        for (int r = 0; r < rows.rowCount(); ++r) {
            QCOMPARE(rows.value(r, QStringLiteral("User_id")).toInt(), m_adminId);
            QCOMPARE(rows.value(r, QStringLiteral("User_name")).toString(), kAdminUser);
            // The remark is compared exactly, including the two spaces after "Log in".
            if (rows.value(r, QStringLiteral("OP_Remarks")).toString() ==
                QStringLiteral("Log in  success of User Name :") + kAdminUser)
                login = true;
        }
        QVERIFY(login);
        // Another user's entries are not shown.
        QVERIFY(!shownRemarks(screen).contains(QStringLiteral("Group entry")));
    }

    // A date of 0 stands for an empty field, that is, no bound on that side. The open-ended rows
    // also find the login entries of today, which shownRemarks leaves out.
    void searchByDates_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("remarks");
        const QString jan = QStringLiteral("January entry");
        const QString feb = QStringLiteral("February entry");
        const QString mar = QStringLiteral("March entry");
        QTest::newRow("no dates") << 0 << 0 << QStringList{jan, feb, mar};
        QTest::newRow("from only") << 20240201 << 0 << QStringList{feb, mar};
        QTest::newRow("to only") << 0 << 20240220 << QStringList{jan, feb};
        QTest::newRow("both, bounds included") << 20240220 << 20240305 << QStringList{feb, mar};
        QTest::newRow("one day") << 20240110 << 20240110 << QStringList{jan};
        // The range starts the day after the January entry and ends the day before the February
        // one, so a bound that is off by one day would bring in a row.
        QTest::newRow("empty range") << 20240111 << 20240219 << QStringList{};
    }
    void searchByDates() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, remarks);
        TUserLog screen(m_adminId, kAdminUser);
        screen.fromField()->setDate(from);
        screen.toField()->setDate(to);
        // Reading the fields back proves that they hold the number given, with 0 kept as empty,
        // before the search depends on them.
        QCOMPARE(screen.fromField()->date(), from);
        QCOMPARE(screen.toField()->date(), to);
        QVERIFY(screen.search());
        QCOMPARE(shownRemarks(screen), remarks);
    }

    void datesAndTimesShownByLanguage() {
        for (const Language language : {Language::English, Language::Arabic}) {
            setAppLanguage(language);
            // The screen is built after the language is set, so each pass checks a window created
            // in its own language.
            TUserLog screen(m_adminId, kAdminUser);
            screen.fromField()->setDate(20240101);
            // The end date keeps out the login entries of today, which makes the exact row count
            // below possible.
            screen.toField()->setDate(20240331);
            QVERIFY(screen.search());
            DataSetModel* model = screen.model();
            QCOMPARE(model->rowCount(), 3);
            const bool arabic = language == Language::Arabic;
            // Column 0 is the date and column 1 the time. The stored 20240110 reads day first in
            // English and year first in Arabic, while the times look the same in both.
            QCOMPARE(model->data(model->index(0, 0)).toString(),
                     arabic ? QStringLiteral("2024/01/10") : QStringLiteral("10/01/2024"));
            QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("09:30"));
            QCOMPARE(model->data(model->index(1, 1)).toString(), QStringLiteral("14:15"));
            // The stored time is just 5, so both the hour and the leading zeros have to be
            // supplied by the display.
            QCOMPARE(model->data(model->index(2, 1)).toString(), QStringLiteral("00:05"));
            QCOMPARE(model->headerData(0, Qt::Horizontal).toString(),
                     arabic ? QStringLiteral("التاريخ") : QStringLiteral("Date"));
            QCOMPARE(screen.windowTitle(),
                     arabic ? QStringLiteral("سجل المستخدم") : QStringLiteral("User Log"));
        }
    }

    // The box is answered by the caption of its button, so the caption changes with the language
    // just as the message does.
    void clearLogNeedsTheDeleteRight_data() {
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("English") << false << "Ok"
                                 << "You do not have permission to do this task";
        QTest::newRow("Arabic") << true << "موافق"
                                << "ليس لديك الصلاحية لعمل هذه الوظيفة";
    }
    void clearLogNeedsTheDeleteRight() {
        QFETCH(bool, arabic);
        QFETCH(QString, button);
        QFETCH(QString, message);
        ClientApp& app = m_fixture.app();
        // Only the last of the four User_Log flags is FALSE, so the refusal can come from no other
        // right of this screen. The test of opening switches off the first flag instead.
        QVERIFY(
            m_fixture.rights().load(QStringLiteral("7|Clerk|2|FALSE|FALSE|FALSE|FALSE|FALSE|TRUE"),
                                    QStringLiteral("User_Log|TRUE|TRUE|TRUE|FALSE")));
        if (arabic) setAppLanguage(Language::Arabic);
        const int before = logCount(app, QStringLiteral("User_id=%1").arg(m_adminId));
        TUserLog screen(m_adminId, kAdminUser);
        ModalDriver driver;
        // The answer is queued before the click, because a modal box holds up the call that opens
        // it until somebody closes it.
        driver.answerBox(button);
        screen.button(QStringLiteral("ClearLogButton"))->click();
        QVERIFY(driver.waitDone());
        // Only the refusal: no date range was asked.
        QCOMPARE(driver.texts(), QStringList{message});
        QCOMPARE(logCount(app, QStringLiteral("User_id=%1").arg(m_adminId)), before);
    }

    // Each clearLog call goes through the range dialog and then a Yes/No question. The blocks use
    // a new driver each, with the answers queued in the order in which the windows appear.
    void clearLogDeletesTheChosenDates() {
        ClientApp& app = m_fixture.app();
        TUserLog screen(m_adminId, kAdminUser);
        const auto answerRange = [](ModalDriver& driver, int from, int to) {
            // The step runs later, when the dialog is open and answerRange has already returned,
            // so the dates are captured by value.
            driver.then([from, to](QWidget* modal) {
                modal->findChild<DateField*>(QStringLiteral("fromField"))->setDate(from);
                modal->findChild<DateField*>(QStringLiteral("toField"))->setDate(to);
                modal->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
            });
        };
        // Cancelling the range, or answering No, clears nothing.
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                modal->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
            });
            // Only one step is queued: after a cancelled range no question follows.
            screen.clearLog();
            QVERIFY(driver.waitDone());
        }
        {
            ModalDriver driver;
            answerRange(driver, 20240101, 20240131);
            driver.answerBox(QStringLiteral("No"));
            screen.clearLog();
            QVERIFY(driver.waitDone());
        }
        // The criteria name no user, so the 2 are the entries of the administrator and of its
        // group on 10 January; neither has been deleted.
        QCOMPARE(logCount(app, QStringLiteral("Log_date=20240110")), 2);

        // January of the administrator goes; its group's entry of that day stays.
        {
            ModalDriver driver;
            answerRange(driver, 20240101, 20240131);
            driver.answerBox(QStringLiteral("Yes"));
            screen.clearLog();
            QVERIFY(driver.waitDone());
            // value(0) gives an empty string when no text was recorded, so a missing question
            // fails the check instead of stopping the program.
            QVERIFY(driver.texts().value(0).endsWith(QStringLiteral("Are you sure?")));
        }
        // No search is called in this test, so the rows seen here show that clearLog itself
        // reloads the screen.
        QCOMPARE(shownRemarks(screen),
                 (QStringList{QStringLiteral("February entry"), QStringLiteral("March entry")}));
        QCOMPARE(logCount(app, QStringLiteral("User_id=%1 And Log_date=20240110").arg(m_groupId)),
                 1);

        // An empty end date clears to the last entry.
        {
            ModalDriver driver;
            // From 1 March with no end, this takes the March entry and also the login entries of
            // today.
            answerRange(driver, 20240301, 0);
            driver.answerBox(QStringLiteral("Yes"));
            screen.clearLog();
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(shownRemarks(screen), QStringList{QStringLiteral("February entry")});
        // This count includes the login entries that shownRemarks hides, so 1 means that they went
        // too and only February is left.
        QCOMPARE(logCount(app, QStringLiteral("User_id=%1").arg(m_adminId)), 1);
    }

    void openUserLogNeedsTheOpenRight() {
        ClientApp& app = m_fixture.app();
        // Here the first flag is the one set to FALSE; the other three stay TRUE.
        QVERIFY(
            m_fixture.rights().load(QStringLiteral("7|Clerk|2|FALSE|FALSE|FALSE|FALSE|FALSE|TRUE"),
                                    QStringLiteral("User_Log|FALSE|TRUE|TRUE|TRUE")));
        openUserLog(m_adminId, kAdminUser);  // returns at once: nothing opens
        QVERIFY(!findOpenWindow(QString::fromLatin1(TUserLog::kFormName)));
        // The administrator's rights must be back before the second half, which expects the window
        // to open.
        m_fixture.rights().restore();

        ModalDriver driver;
        int shown = -1;
        QString name;
        // The step runs while openUserLog is still waiting on its window, so capturing the locals
        // by reference is fine. The values are copied out because the window's widgets must not be
        // used after it closes.
        driver.then([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("UserLog"));
            QCOMPARE(modal->windowTitle(), QStringLiteral("User Log"));
            shown = modal->findChild<QTableView*>(QStringLiteral("LogGrid"))->model()->rowCount();
            name = modal->findChild<QLabel*>(QStringLiteral("UserNameLabel"))->text();
            modal->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
        });
        openUserLog(m_adminId, kAdminUser);
        QVERIFY(driver.waitDone());
        // No search is made, so the window must open with the whole log of the user, without date
        // bounds. Comparing with a live count keeps this independent of what earlier tests
        // deleted.
        QCOMPARE(shown, logCount(app, QStringLiteral("User_id=%1").arg(m_adminId)));
        QCOMPARE(name, kAdminUser);
    }

    void printPreviewsTheLog() {
        // Set before printing, so that the reports are looked up in the source tree and not in an
        // installed folder.
        qputenv("QUORVANE_REPORTS_DIR", QUORVANE_SOURCE_REPORTS_DIR);
        setReportContextProvider([] { return clientReportContext(); });
        TUserLog screen(m_adminId, kAdminUser);
        // The screen is filled first, as this test never goes through openUserLog or a search.
        QVERIFY(screen.load());
        int rows = -1;
        ModalDriver driver;
        driver.then([&rows](QWidget* modal) {
            // Any other modal window leaves rows at -1, and the last check then fails and prints
            // that number.
            if (auto* preview = dynamic_cast<TReportPreview*>(modal))
                rows = preview->document().rowsPrinted;
            // Closing is put off to the next turn of the event loop, so the step returns before
            // the dialog ends. With the dialog as context, the call is dropped if the dialog is
            // destroyed first.
            QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        });
        screen.print();
        QVERIFY(driver.waitDone());
        // The administrator's logins are in the log.
        QVERIFY2(rows > 0, qPrintable(QString::number(rows)));
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    LoggedInFixture m_fixture;
    // Both ids stay 0 until initTestCase reads them from the logged-in user.
    int m_adminId = 0;
    int m_groupId = 0;
};

}  // namespace quorvane::uitest

// Supplies main() with the Qt application object. The include after it is needed because the
// Q_OBJECT class is declared in a .cpp file, so its meta-object code has to be compiled here.
QTEST_MAIN(quorvane::uitest::UserLogTest)
#include "user_log_test.moc"
