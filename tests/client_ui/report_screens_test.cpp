// The report selection screens against the real server, printing through small templates of
// the test's own: each screen's choices select the rows its preview shows (read off the laid-out
// document), the sorting and range couplings of the keys report, the choices that are refused
// with their messages, the departments report run straight from its command and only with the
// "Open" right, and the prints of the cost query and the user log.
#include "client/ui/costing_screens.h"
#include "client/ui/date_dialogs.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/main_window.h"
#include "client/ui/report_screens.h"
#include "client/ui/shell.h"
#include "client/ui/shell_commands.h"
#include "client/ui/user_log_screen.h"
#include "reports/ui/report_preview.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

namespace quorvane::uitest {

namespace {

// The seeding helpers run their statements through this. A failed statement is reported with its
// SQL, but QVERIFY2 returns only from exec, so the caller goes on with its next statement although
// the test already counts as failed.
void exec(ClientApp& app, const QString& sql) {
    const Status s = app.remote()->RemoteExec(sql);
    QVERIFY2(s.ok(), qPrintable(s.error() + u'\n' + sql));
}

// What an action showed: the preview's document (when a preview opened) and the texts of the
// message boxes, each answered with its first button.
struct Shown {
    // Tells an empty document that was previewed from no preview at all: a report without rows
    // still sets this, while a refused choice leaves it false.
    bool preview = false;
    // The preview's document as it was when read, kept here so that the tests can examine it after
    // the preview is closed.
    ReportDocument document;
    QStringList messages;
};

// Runs action (which waits in a modal loop while a preview or a box is open) and answers what
// it opens: a preview is read and closed, a box is read and answered.
Shown watch(const std::function<void()>& action) {
    // The timer does the watching because action blocks in a nested event loop, and that loop is
    // what delivers the ticks. An action that returns without waiting in a loop gets no tick, so
    // Shown keeps its defaults: no preview, no messages. The refusal tests rely on that.
    Shown shown;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Closed dialogs may still be listed as top-level widgets, so hidden ones are passed
            // over.
            if (!w->isVisible()) continue;
            if (auto* preview = dynamic_cast<TReportPreview*>(w)) {
                // A tick may find the same preview again before it has closed. The flag keeps it
                // from being read and rejected a second time.
                if (shown.preview) continue;
                shown.preview = true;
                shown.document = preview->document();
                // The reject is queued rather than called here, so this handler finishes its walk
                // over the widgets before the dialog's loop ends and action goes on.
                QTimer::singleShot(0, preview, &QDialog::reject);
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                if (box->property("answered").toBool()) continue;
                // The mark is put on the box itself, so a later tick skips this box but still
                // reads another one that action opens after it. Without it the same text could be
                // listed twice.
                box->setProperty("answered", true);
                shown.messages << messageText(box);
                QTimer::singleShot(0, box->buttons().value(0), &QAbstractButton::click);
            }
        }
    });
    // The timer must run before action is called, since the call may not return until something
    // has closed the window it opened. Stopping it afterwards ends the ticks before shown, which
    // the handler holds by reference, is returned.
    timer.start();
    action();
    timer.stop();
    return shown;
}

// The texts of the items of a band on every page, in order, without surrounding blanks.
QStringList bandTexts(const ReportDocument& document, const QString& band) {
    // Goes through the pages in order and, within a page, through the items in document order.
    // Only the outer blanks are cut: an empty field in the middle of a text still leaves two
    // blanks side by side, and an item with no text at all still gives an empty entry.
    QStringList texts;
    for (const ReportPage& page : document.pages)
        for (const PlacedItem& item : page.items)
            if (item.kind == ReportObject::Text && item.band == band) texts << item.text.trimmed();
    return texts;
}

// Reads the detail band by the name that reportTemplate gives it; the two must stay the same.
// There is one entry per text object, not per row, so a detail band with two objects yields two
// entries for each printed row.
QStringList rows(const Shown& shown) {
    return bandTexts(shown.document, QStringLiteral("MasterData"));
}

// A text object of a template; tag and name when given.
QJsonObject textObject(const QString& text, int tag = 0, const QString& name = {}) {
    // Every object gets the same box, so objects of one band lie on top of each other. That does
    // not matter here, as the tests read texts and never look at positions.
    QJsonObject object{{"box", QJsonArray{0, 0, 100, 5}}, {"text", text}};
    // Tag 0 stands for "no tag" and is left out of the template, as is an empty name. The tags are
    // how some of the reports reach an object to replace its text.
    if (tag) object.insert("tag", tag);
    if (!name.isEmpty()) object.insert("name", name);
    return object;
}

// Builds one band of the template's JSON. The name is what the placed items carry later, and so
// what bandTexts filters by.
QJsonObject band(const char* kind, const char* name, const QJsonArray& objects, double height = 6) {
    return QJsonObject{{"kind", kind}, {"name", name}, {"height", height}, {"objects", objects}};
}

// A template: a title band, a detail band ("MasterData") and a summary band ("Summary"), on A4
// unless pageSize ([width, height] in millimetres) is given.
QByteArray reportTemplate(const QJsonArray& title, const QJsonArray& detail,
                          const QJsonArray& summary = {}, const QJsonArray& pageSize = {},
                          double detailHeight = 6) {
    // A margin of 10 on each side takes 20 from both the width and the height: a page 50 high
    // leaves 30 for the bands.
    QJsonObject page{{"margins", QJsonArray{10, 10, 10, 10}}};
    // The size is either the name of a paper format or an array of two numbers. The empty array,
    // the default, selects the name.
    page.insert("size", pageSize.isEmpty() ? QJsonValue(QStringLiteral("A4")) : pageSize);
    QJsonArray bands{band("title", "Title", title, 8),
                     band("detail", "MasterData", detail, detailHeight)};
    // Without summary objects the band is left out altogether, so bandTexts gives an empty list
    // for "Summary".
    if (!summary.isEmpty()) bands.append(band("summary", "Summary", summary));
    return QJsonDocument(QJsonObject{{"format", 1}, {"page", page}, {"bands", bands}})
        .toJson(QJsonDocument::Compact);
}

// The templates of the reports the screens print, named so that the preview tells which one
// printed ("Rep408-1: Invoices Reports").
QHash<QString, QByteArray> templates() {
    // "[Title]" is filled in when the report is printed, while the name before the colon is fixed
    // text. The heading therefore proves both which template was loaded and which title the screen
    // passed.
    const auto title = [](const QString& name) {
        return QJsonArray{textObject(name + QStringLiteral(": [Title]"))};
    };
    QHash<QString, QByteArray> t;
    // The detail line prints the key's type as a name, so the tests can see the range and the
    // order of types directly in the rows.
    t.insert("Rep400", reportTemplate(title("Rep400"),
                                      {textObject("[db.Key_Code] [db.Name_e] [db.TypeName]")}));
    t.insert("Rep401",
             reportTemplate(title("Rep401"), {textObject("[db.Acc_code] [db.Acc_text]")}));
    t.insert("Rep402",
             reportTemplate(title("Rep402"),
                            {textObject("[db.Dep_id] [db.DepName] [db.Ext] [db.ExtName]")}));
    // 30 mm of page under the margins: the title (8) and three rows of 7 on the first page.
    t.insert("Rep403",
             reportTemplate(title("Rep403"), {textObject("[db.Ext] [db.Name_e] [db.DepName]")}, {},
                            QJsonArray{120, 50}, 7));
    // The "@" in the object with tag 200 is replaced by the day. The summary objects start as "-",
    // so a duration that was not filled in would show up as a dash in the comparison.
    t.insert("Rep404",
             reportTemplate({textObject("Calls of @", 200)},
                            {textObject("[db.Ext] [db.Phone] [db.DurStr] [db.TypeName]")},
                            {textObject("-", 201), textObject("-", 203), textObject("-", 205)}));
    // Tag 200 holds two "@", for the first and the last date in that order. The object with tag
    // 220 lies in the detail band, so each row is followed by its extension's total in what rows()
    // returns.
    t.insert("Rep406-1", reportTemplate({textObject("Rep406-1 from @ to @", 200)},
                                        {textObject("[db.Ext] [db.Phone] [db.Cost #0.00]"),
                                         textObject("-", 220)}));
    // The totals-only form prints a count of calls in place of the phone and the cost. Its heading
    // differs from that of Rep406-1, which lets the test see which of the two forms was chosen.
    t.insert("Rep406-2", reportTemplate({textObject("Rep406-2 from @ to @", 200)},
                                        {textObject("[db.Ext] [db.ExtName] [db.Calls_count]"),
                                         textObject("-", 220)}));
    // This and the next template have the same detail line. Only the name in the heading tells the
    // test whether the screen picked Rep408-1 or Rep408-2.
    t.insert("Rep408-1", reportTemplate(title("Rep408-1"),
                                        {textObject("[db.Invoice_id] [db.Ext] [db.DepName]")}));
    t.insert("Rep408-2", reportTemplate(title("Rep408-2"),
                                        {textObject("[db.Invoice_id] [db.Ext] [db.DepName]")}));
    // The IIF prints the value of ShowLocal on every row, so a test can see that the screen's tick
    // reached the report even where the rows themselves are the same either way.
    t.insert("Rep408-3", reportTemplate(title("Rep408-3"),
                                        {textObject("[db.Inv_Invoice_id] [db.Phone] [db.DurStr] "
                                                    "[IIF(ShowLocal, 'local', 'no local')]")}));
    // This heading comes through "MemH" instead of "[Title]" and has no report name before it, so
    // the usage rate tests compare the whole heading as the screen composed it.
    t.insert("Rep409", reportTemplate({textObject("[MemH]", 0, "MemH")},
                                      {textObject("[db.Ext] [db.Dur] [db.UserName]")}));
    // The summary adds up CallCost over the printed rows: for extension 101 that is 0.00 + 3.00 =
    // 3.00.
    t.insert("Rep120", reportTemplate(title("Rep120"),
                                      {textObject("[db.Phone] [db.CallCost #0.00] "
                                                  "[IIF(ShowLocal, 'local', 'no local')]")},
                                      {textObject("[SUM(db.CallCost) #0.00]")}));
    // The user log's English file carries the letter before the name.
    t.insert("eUserLog", reportTemplate(title("UserLog"),
                                        {textObject("[db.LogDate] [db.LogTime] [db.OP_Remarks]")}));
    return t;
}

// The date as the reports show dates (the settings' form).
QString shownDate(int date) {
    // Takes a date as a number such as 20260310 and formats it through the client's own report
    // context, so the expected texts do not depend on one date format. If there is no context, the
    // error text is returned and appears in the failed comparison.
    const Result<ReportContext> context = clientReportContext();
    return context ? context->dateText(dateFromNumber(date)) : context.error();
}

// The directories: departments 1 Sales, 2 Rooms, 3 Kitchen; extensions 101 (Rooms), 102
// (Sales), 201 (Kitchen), 301 (department 9, not listed); four keys; three access codes.
void seedDirectories(ClientApp& app) {
    // Only list 4, the departments, is replaced; the other lists kept in the same table stay as
    // they are.
    exec(app, QStringLiteral("Delete From Lists Where List_id=4"));
    exec(app, QStringLiteral("Insert Into Lists (List_id, Item_id, Name_a, Name_e) Values "
                             "(4, 1, 'مبيعات', 'Sales'), (4, 2, 'غرف', 'Rooms'), "
                             "(4, 3, 'مطبخ', 'Kitchen')"));
    exec(app, QStringLiteral("Delete From Table_03"));
    // The Arabic names sort differently from the English ones: أحمد (301), سالم (101), عمر (201),
    // هدى (102). Extension 301 points to department 9 so that the reports can be checked with a
    // department that has no entry in list 4.
    exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                             "(101, 2, 'سالم', 'Salem'), (102, 1, 'هدى', 'Huda'), "
                             "(201, 3, 'عمر', 'Omar'), (301, 9, 'أحمد', 'Lone')"));
    exec(app, QStringLiteral("Delete From Table_01"));
    // Key_Type uses the same numbers as the call types: 3 local, 4 national, 5 international.
    // Egypt has group 1 and Britain group 2, so sorting by group gives Egypt first and sorting by
    // English name gives Britain first; the two orders cannot be confused.
    exec(app, QStringLiteral(
                  "Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e, Cost, "
                  "Cost_Type, Group_id) Values (1, 3, '1', 'محلي', 'Local city', 0.5, 0, 0), "
                  "(2, 4, '12', 'جدة', 'Jeddah', 1, 0, 0), (3, 5, '20', 'مصر', 'Egypt', 3, 0, 1), "
                  "(4, 5, '44', 'بريطانيا', 'Britain', 4, 0, 2)"));
    exec(app, QStringLiteral("Delete From Table_02"));
    // The texts are chosen so that their order (12, 13, 11) differs from the order of the codes.
    exec(app, QStringLiteral("Insert Into Table_02 (Acc_code, Acc_text) Values "
                             "(11, 'Zulu line'), (12, 'Alpha line'), (13, 'Mid line')"));
}

// One active rule; every call has charge type 2, so its cost is its tariff. Calls 1 to 4 are not
// invoiced (4 has invoice 0), 5 is on invoice 47 and 6 on invoice 48. Invoices 47 (201, 11
// March), 48 (102, 12 March, posted, customer O'Hara), 49 (101, 13 March, no calls), 50 (201,
// 14 March), 51 (301, 15 March).
void seedCalls(ClientApp& app) {
    exec(app, QStringLiteral("Delete From Table_04"));
    exec(app, QStringLiteral("Insert Into Table_04 (Priority, Name_a, Name_e, Func_id, Amount, "
                             "Active) Values (1, 'أ', 'All', 2, 0, 1)"));
    exec(app, QStringLiteral("Delete From Calls"));
    // Durations are in seconds. Extension 101 has 30 + 125 = 155, extension 102 has 60 + 45 = 105
    // and extension 201 has 3600 + 5400 = 9000. The expected durations, costs, counts and hours
    // further down are worked out from these rows, so a change here must be followed there.
    exec(app, QStringLiteral(
                  "Insert Into Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, "
                  "Phone, Duration, Trunk, Ext, Tariff, Tariff_Type, Invoice_id) Values "
                  "(1, '2026-03-10 08:00:00', 800, 1, 0, 0, '0501', 30, 1, 101, 0, 2, Null), "
                  "(2, '2026-03-10 09:00:00', 900, 5, 20, 3, '0020222', 125, 1, 101, 3, 2, Null), "
                  "(3, '2026-03-10 10:00:00', 1000, 3, 1, 1, '4650000', 60, 2, 102, 0.5, 2, Null), "
                  "(4, '2026-03-11 11:00:00', 1100, 4, 12, 2, '012661', 3600, 2, 201, 1, 2, 0), "
                  "(5, '2026-03-11 12:00:00', 1200, 5, 44, 4, '00442071', 5400, 3, 201, 4, 2, 47), "
                  "(6, '2026-03-12 13:00:00', 1300, 5, 20, 3, '0020333', 45, 3, 102, 3, 2, 48)"));
    exec(app, QStringLiteral("Delete From Invoices"));
    // All invoices carry the time 18:00, so a date range that ended at midnight at the start of
    // its last day would miss them. The doubled quote in O''Hara is SQL's way of writing one
    // quote; the stored name is O'Hara.
    exec(app, QStringLiteral(
                  "Insert Into Invoices (Invoice_id, Invoice_date, Ext, Cust_name, Total_cost, "
                  "Posted) Values (47, '2026-03-11 18:00:00', 201, 'Omar', 4, 0), "
                  "(48, '2026-03-12 18:00:00', 102, 'O''Hara', 3, 1), "
                  "(49, '2026-03-13 18:00:00', 101, 'Salem', 0, 0), "
                  "(50, '2026-03-14 18:00:00', 201, 'Omar', 0, 0), "
                  "(51, '2026-03-15 18:00:00', 301, 'Lone', 0, 0)"));
}

}  // namespace

// Qt Test runs initTestCase once, then for each test its _data function, and init, the test and
// cleanup for each data row. The server, the main window, the templates and the seeded rows are
// shared by all of them, so a test that changed the seeded rows would change what later tests
// print. Most tests follow one pattern: set up a screen, print inside watch, then compare the
// messages first and the preview after them.
class ReportScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_templates.isValid());
        const QHash<QString, QByteArray> files = templates();
        // Each template becomes a file named after its report with ".qrt" added, the name under
        // which the client looks for it.
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile file(m_templates.filePath(it.key() + QStringLiteral(".qrt")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // write() answers the number of bytes taken, or -1 on an error, so a template that was
            // only partly written is noticed here rather than as an odd report later.
            QCOMPARE(file.write(it.value()), it.value().size());
        }
        // The directory is filled and named before the client is started, so no report can be
        // looked up while the templates are not yet there.
        qputenv("QUORVANE_REPORTS_DIR", QFile::encodeName(m_templates.path()));
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        // The report commands and the report context of the client.
        m_window = std::make_unique<TClientMainForm>();
        // Until this has run, RunCommand has no report commands to find and shownDate has no
        // report context to format with, so it comes before every test and every _data function.
        registerShellCommands(m_fixture.app(), *m_window);
        seedDirectories(m_fixture.app());
        seedCalls(m_fixture.app());
    }
    void cleanupTestCase() {
        // The window was registered with the fixture's application, so it is destroyed first,
        // while that application and its server are still running.
        m_window.reset();
        m_fixture.stop();
    }
    void init() {
        m_fixture.beginTest();
        // Remembers the setting before each data row; notBilledExtensions changes it in the
        // application that the later tests share.
        m_printZeroCost = m_fixture.app().setup().PrintZeroCost;
    }
    void cleanup() {
        // Restoring it here and not at the end of the test matters because cleanup runs even when
        // a check has failed and the test has returned early.
        m_fixture.app().setup().PrintZeroCost = m_printZeroCost;
        m_fixture.endTest();
    }

    // "By Group" selects "International"; any other sorting clears "International" (no range,
    // every key) and keeps another range; a range chosen after the sorting stays.
    void keysFollowTheirRangeAndSorting_data() {
        // The object names of the radio buttons to click, in this order. The order counts, because
        // a later click can undo what an earlier one selected.
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<int>("range");  // the range button on afterwards; -1 for none
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("as opened: all keys by type and number")
            << QStringList{} << int(Rep400Range::All)
            << QStringList{"1 Local city Local", "12 Jeddah National", "20 Egypt International",
                           "44 Britain International"};
        // Only one button is clicked, yet the range changes too. Egypt (group 1) comes before
        // Britain (group 2).
        QTest::newRow("by group selects international")
            << QStringList{"SortGroup"} << int(Rep400Range::International)
            << QStringList{"20 Egypt International", "44 Britain International"};
        // With no range button on, all four keys are printed. The English names sort within each
        // key type: by name alone Britain would come first, but here it follows Local city and
        // Jeddah and only goes ahead of Egypt.
        QTest::newRow("another sorting clears international: every key")
            << QStringList{"SortGroup", "SortEnglishName"} << int(Rep400Range::None)
            << QStringList{"1 Local city Local", "12 Jeddah National", "44 Britain International",
                           "20 Egypt International"};
        QTest::newRow("another range stays")
            << QStringList{"RangeNational", "SortCode"} << int(Rep400Range::National)
            << QStringList{"12 Jeddah National"};
        // Both clicks keep their effect: the range leaves the two international keys and the
        // sorting by name puts Britain before Egypt.
        QTest::newRow("a range chosen after the sorting")
            << QStringList{"SortEnglishName", "RangeInternational"}
            << int(Rep400Range::International)
            << QStringList{"44 Britain International", "20 Egypt International"};
    }
    void keysFollowTheirRangeAndSorting() {
        QFETCH(QStringList, clicks);
        QFETCH(int, range);
        QFETCH(QStringList, printed);
        TRep400 screen;
        QVERIFY(screen.load());
        for (const QString& name : clicks) {
            // A name without a matching button fails with that name in the message, instead of
            // crashing on the click.
            auto* button = screen.findChild<QRadioButton*>(name);
            QVERIFY2(button, qPrintable(name));
            button->click();
        }
        QCOMPARE(int(screen.selection().range), range);
        // Walks over all the range buttons, which relies on the values from All to International
        // being consecutive. For None (-1) the comparison is false for each of them, so every
        // button must be off.
        for (int r = int(Rep400Range::All); r <= int(Rep400Range::International); ++r)
            QCOMPARE(screen.rangeButton(Rep400Range(r))->isChecked(), r == range);
        // A QVERIFY inside the lambda returns only from the lambda. The failure is still recorded,
        // and the checks below go on with whatever was shown.
        const Shown shown = watch([&] { QVERIFY(screen.ok()); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        // pages is counted in std::size_t, and QCOMPARE wants the same type on both sides, hence
        // the cast.
        QCOMPARE(shown.document.pages.size(), std::size_t(1));
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{"Rep400: Keys & Prices"});
        QCOMPARE(rows(shown), printed);
    }

    void accessCodesBySorting_data() {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("printed");
        QTest::newRow("access code") << int(Rep401Sort::AccessCode)
                                     << QStringList{"11 Zulu line", "12 Alpha line", "13 Mid line"};
        QTest::newRow("description") << int(Rep401Sort::Description)
                                     << QStringList{"12 Alpha line", "13 Mid line", "11 Zulu line"};
    }
    void accessCodesBySorting() {
        QFETCH(int, sort);
        QFETCH(QStringList, printed);
        TRep401 screen;
        // Access code must be the sorting a new screen starts with. The first data row then clicks
        // the button that is already on, which leaves it on.
        QVERIFY(screen.sortButton(Rep401Sort::AccessCode)->isChecked());
        screen.sortButton(Rep401Sort(sort))->click();
        const Shown shown = watch([&] { screen.ok(); });
        QVERIFY(shown.preview);
        QCOMPARE(rows(shown), printed);
    }

    // Extensions whose department is not listed are left out of the departments report.
    void departmentsPrintStraightFromTheirCommand() {
        // No screen is opened in between: the command itself ends in the preview. The rows come by
        // department number, so extension 102 of department 1 stands before 101 of department 2.
        const Shown shown = watch([] { RunCommand(QStringLiteral("PrintRep402")); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(rows(shown),
                 (QStringList{"1 Sales 102 Huda", "2 Rooms 101 Salem", "3 Kitchen 201 Omar"}));
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{"Rep402: Departments & Extensions Lists"});
    }

    void departmentsNeedTheOpenRight() {
        // The first flag is the "Open" right. The others stay TRUE, so a refusal can only come
        // from the missing "Open".
        m_fixture.rights().load(kClerkAccount, QStringLiteral("Rep_402|FALSE|TRUE|TRUE|TRUE"));
        const Shown shown = watch([] { RunCommand(QStringLiteral("PrintRep402")); });
        // The refusal is silent: neither a preview nor a message box appears.
        QVERIFY(!shown.preview);
        QCOMPARE(shown.messages.join(u'\n'), QString());
    }

    // The list runs over pages: three rows under the title on the first, four on the next.
    void extensionsBySorting_data() {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QStringList>("printed");
        // Extension 301 is kept here, unlike in the departments report. Its department prints as
        // the number and the colon with no name after it.
        QTest::newRow("number") << int(Rep403Sort::ExtNumber)
                                << QStringList{"101 Salem 2: Rooms", "102 Huda 1: Sales",
                                               "201 Omar 3: Kitchen", "301 Lone 9:"};
        // The sorting uses the Arabic names although the template prints the English ones, so the
        // printed names look unsorted: Lone, Salem, Omar, Huda stand for أحمد, سالم, عمر, هدى.
        QTest::newRow("Arabic user name")
            << int(Rep403Sort::UserName)
            << QStringList{"301 Lone 9:", "101 Salem 2: Rooms", "201 Omar 3: Kitchen",
                           "102 Huda 1: Sales"};
        // The order is that of the department numbers 1, 2, 3 and 9, not of the names.
        QTest::newRow("department") << int(Rep403Sort::DeptNumber)
                                    << QStringList{"102 Huda 1: Sales", "101 Salem 2: Rooms",
                                                   "201 Omar 3: Kitchen", "301 Lone 9:"};
    }
    void extensionsBySorting() {
        QFETCH(int, sort);
        QFETCH(QStringList, printed);
        TRep403 screen;
        screen.sortButton(Rep403Sort(sort))->click();
        const Shown shown = watch([&] { screen.ok(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        // The title (8) and three rows of 7 take 29 of the 30 mm. A fourth row would need 36, so
        // the four extensions take two pages.
        QCOMPARE(shown.document.pages.size(), std::size_t(2));
        QCOMPARE(rows(shown), printed);
        // Looks at the second page alone. rows() joins the pages and could not show where the
        // break fell; mid(3) is the fourth row, the only one left over.
        QStringList second;
        for (const PlacedItem& item : shown.document.pages[1].items)
            if (item.band == u"MasterData") second << item.text.trimmed();
        QCOMPARE(second, printed.mid(3));
    }

    // Every call of the day, invoiced or not; the durations per call type in tags 201..205.
    void callsOfADay_data() {
        QTest::addColumn<int>("day");
        QTest::addColumn<QStringList>("printed");
        QTest::addColumn<QStringList>("durations");  // tags 201, 203, 205
        // Each tag is 200 plus the call type: 30 s incoming in 201, 60 s local in 203 and 125 s,
        // printed as 00:02:05, international in 205. The template has no objects for 202 and 204,
        // so those two durations are not checked here.
        QTest::newRow("three calls")
            << 20260310
            << QStringList{"101 0501 00:00:30 Incoming", "101 0020222 00:02:05 International",
                           "102 4650000 00:01:00 Local"}
            << QStringList{"00:00:30", "00:01:00", "00:02:05"};
        // Call 6 is on invoice 48 and must be listed all the same. The types without a call show
        // zero rather than nothing.
        QTest::newRow("an invoiced call")
            << 20260312 << QStringList{"102 0020333 00:00:45 International"}
            << QStringList{"00:00:00", "00:00:00", "00:00:45"};
        // A day without calls is not refused: the preview opens with no rows and with zero
        // durations.
        QTest::newRow("a day without calls")
            << 20260320 << QStringList{} << QStringList{"00:00:00", "00:00:00", "00:00:00"};
    }
    void callsOfADay() {
        QFETCH(int, day);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, durations);
        TRep404 screen;
        // A new screen starts on the current date. The data row's day is set only after this
        // check.
        QCOMPARE(screen.dateField()->date(), dateNumber(QDate::currentDate()));
        screen.dateField()->setDate(day);
        const Shown shown = watch([&] { screen.ok(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(rows(shown), printed);
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{QStringLiteral("Calls of ") + shownDate(day)});
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Summary")), durations);
    }

    // The unbilled calls of the period (invoice 0 counts as unbilled) with each extension's
    // total beside its rows (tag 220); an incoming call costs 0 and is printed only with
    // PrintZeroCost.
    void notBilledExtensions_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("onlyTotals");
        QTest::addColumn<bool>("printZeroCost");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("printed");
        // Each row is followed by its extension's total, which is why 3.00 appears twice for 101:
        // 0.00 + 3.00, repeated beside both of its calls. Call 4 has invoice 0 and is listed; call
        // 5 of the same extension and day is on invoice 47 and is not.
        QTest::newRow("calls, zero costs printed")
            << 20260310 << 20260311 << false << true << "Rep406-1"
            << QStringList{"101 0501 0.00",    "3.00", "101 0020222 3.00", "3.00",
                           "102 4650000 0.50", "0.50", "201 012661 1.00",  "1.00"};
        // Only the row of the incoming call disappears. The total of 101 stays 3.00, since that
        // call added nothing to it.
        QTest::newRow("calls, zero costs left out")
            << 20260310 << 20260311 << false << false << "Rep406-1"
            << QStringList{"101 0020222 3.00", "3.00", "102 4650000 0.50", "0.50",
                           "201 012661 1.00",  "1.00"};
        // Extension 101 still counts 2 calls although PrintZeroCost is off: the setting hides rows
        // in the detailed form but does not lower the count here.
        QTest::newRow("only totals")
            << 20260310 << 20260311 << true << false << "Rep406-2"
            << QStringList{"101 Salem 2", "3.00", "102 Huda 1", "0.50", "201 Omar 1", "1.00"};
        // First and last date are the same, and call 4 at 11:00 is found, so the last day counts
        // in full and not only up to its first minute.
        QTest::newRow("one day, both ends included")
            << 20260311 << 20260311 << true << true << "Rep406-2"
            << QStringList{"201 Omar 1", "1.00"};
        // The only call of that day is on invoice 48. The result is an empty report with its
        // heading, not a message.
        QTest::newRow("only invoiced calls")
            << 20260312 << 20260312 << false << true << "Rep406-1" << QStringList{};
    }
    void notBilledExtensions() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, onlyTotals);
        QFETCH(bool, printZeroCost);
        QFETCH(QString, title);
        QFETCH(QStringList, printed);
        // The setting is changed in the application itself, before the screen is made; cleanup
        // puts the old value back after each data row.
        m_fixture.app().setup().PrintZeroCost = printZeroCost;
        TRep406 screen;
        screen.fromField()->setDate(from);
        screen.toField()->setDate(to);
        screen.onlyTotalsBox()->setChecked(onlyTotals);
        const Shown shown = watch([&] { screen.ok(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{title + QStringLiteral(" from ") + shownDate(from) +
                             QStringLiteral(" to ") + shownDate(to)});
        QCOMPARE(rows(shown), printed);
    }

    void invoicesByRangeAndPosting_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<QStringList>("boxes");  // the two boxes of the range, or the customer
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("posting");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("printed");
        const int all = int(Rep408Posting::All);
        // Of the invoices 47 to 50, number 48 is posted and drops out. The others come by
        // department, so 49 (department 2) stands before 47 and 50 (department 3).
        QTest::newRow("group of invoices, unposted")
            << int(Rep408Range::InvoiceGroup) << QStringList{"47", "50"} << 0 << 0
            << int(Rep408Posting::Unposted) << "Rep408-1"
            << QStringList{"49 101 2: Rooms", "47 201 3: Kitchen", "50 201 3: Kitchen"};
        // The blanks around 200 are ignored. The bounds need not be existing extensions: 200 is
        // not one, and the range still finds 201 and 301.
        QTest::newRow("extensions")
            << int(Rep408Range::ExtensionGroup) << QStringList{" 200 ", "301"} << 0 << 0 << all
            << "Rep408-1" << QStringList{"47 201 3: Kitchen", "50 201 3: Kitchen", "51 301 9:"};
        // The quote in the name has to reach the query as part of the text; otherwise the
        // statement would fail or miss invoice 48.
        QTest::newRow("a customer with a quote")
            << int(Rep408Range::Customer) << QStringList{"O'Hara"} << 0 << 0 << all << "Rep408-1"
            << QStringList{"48 102 1: Sales"};
        // The typed text is compared as a whole with the customer names. If it took effect as a
        // condition, every invoice would be printed; the expected result is an empty report.
        QTest::newRow("a customer typed as SQL finds nothing")
            << int(Rep408Range::Customer) << QStringList{"x' Or '1'='1"} << 0 << 0 << all
            << "Rep408-1" << QStringList{};
        // Invoice 49 is dated 13 March at 18:00 and belongs to the range, so the last day counts
        // to its end.
        QTest::newRow("dates, both ends included")
            << int(Rep408Range::DateRange) << QStringList{} << 20260312 << 20260313 << all
            << "Rep408-1" << QStringList{"48 102 1: Sales", "49 101 2: Rooms"};
        QTest::newRow("a department")
            << int(Rep408Range::Department) << QStringList{"3"} << 0 << 0 << all << "Rep408-1"
            << QStringList{"47 201 3: Kitchen", "50 201 3: Kitchen"};
        // This range prints with Rep408-2, while the ranges above use Rep408-1.
        QTest::newRow("all departments, posted")
            << int(Rep408Range::AllDepartments) << QStringList{} << 0 << 0
            << int(Rep408Posting::Posted) << "Rep408-2" << QStringList{"48 102 1: Sales"};
        // The rows come by department and then by invoice number: 1, 2, 3, 3 and 9. The department
        // that is not in the list comes last and prints as "9:" without a name.
        QTest::newRow("all departments, all records")
            << int(Rep408Range::AllDepartments) << QStringList{} << 0 << 0 << all << "Rep408-2"
            << QStringList{"48 102 1: Sales", "49 101 2: Rooms", "47 201 3: Kitchen",
                           "50 201 3: Kitchen", "51 301 9:"};
    }
    void invoicesByRangeAndPosting() {
        QFETCH(int, range);
        QFETCH(QStringList, boxes);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, posting);
        QFETCH(QString, title);
        QFETCH(QStringList, printed);
        TRep408 screen;
        QVERIFY(screen.load());
        screen.rangeButton(Rep408Range(range))->click();
        // Only the boxes of the chosen range are filled, after its button has been clicked,
        // because the others are disabled. value() gives an empty string for a box that the data
        // row does not name.
        switch (Rep408Range(range)) {
            case Rep408Range::InvoiceGroup:
                screen.invoiceFromEdit()->setText(boxes.value(0));
                screen.invoiceToEdit()->setText(boxes.value(1));
                break;
            case Rep408Range::ExtensionGroup:
                screen.extFromEdit()->setText(boxes.value(0));
                screen.extToEdit()->setText(boxes.value(1));
                break;
            case Rep408Range::Customer: screen.customerEdit()->setText(boxes.value(0)); break;
            case Rep408Range::DateRange:
                screen.fromField()->setDate(from);
                screen.toField()->setDate(to);
                break;
            case Rep408Range::Department:
                // The department is chosen by its number, such as "3" for Kitchen, not by the text
                // shown.
                QVERIFY(screen.departmentBox()->setCurrentKey(boxes.value(0)));
                break;
            case Rep408Range::AllDepartments: break;
        }
        screen.postingButton(Rep408Posting(posting))->click();
        const Shown shown = watch([&] { screen.ok(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{title + QStringLiteral(": Invoices Reports")});
        QCOMPARE(rows(shown), printed);
    }

    // Detailed: one row per call of each invoice, by department; an invoice without calls keeps
    // one row.
    void invoicesInDetail_data() {
        QTest::addColumn<bool>("showLocal");
        QTest::addColumn<QStringList>("printed");
        // The order is by department: 48 (Sales), 49 (Rooms), 47 (Kitchen). Invoice 49 has no
        // calls and keeps a row with an empty phone and a zero duration; the 5400 s of call 5
        // print as 01:30:00.
        QTest::newRow("without local calls")
            << false
            << QStringList{"48 0020333 00:00:45 no local", "49 00:00:00 no local",
                           "47 00442071 01:30:00 no local"};
        // None of these invoices has a local call, so the rows stay the same and only the printed
        // value of ShowLocal differs.
        QTest::newRow("with local calls")
            << true
            << QStringList{"48 0020333 00:00:45 local", "49 00:00:00 local",
                           "47 00442071 01:30:00 local"};
    }
    void invoicesInDetail() {
        QFETCH(bool, showLocal);
        QFETCH(QStringList, printed);
        TRep408 screen;
        QVERIFY(screen.load());
        screen.rangeButton(Rep408Range::InvoiceGroup)->click();
        screen.invoiceFromEdit()->setText(QStringLiteral("47"));
        screen.invoiceToEdit()->setText(QStringLiteral("49"));
        // "Detailed" is what selects the template Rep408-3, as the heading checked below shows.
        screen.callsButton(Rep408Calls::Detailed)->click();
        screen.showLocalBox()->setChecked(showLocal);
        const Shown shown = watch([&] { screen.ok(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{"Rep408-3: Invoices Reports"});
        QStringList texts = rows(shown);
        // Invoice 49 has no phone, so its text has two blanks between the number and the duration.
        // simplified() makes them one, which bandTexts does not do.
        for (QString& t : texts) t = t.simplified();
        QCOMPARE(texts, printed);
    }

    // A refused choice shows its message and prints nothing; the screen keeps the choice.
    void invoicesRefuseIncompleteRanges_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");
        QTest::newRow("department not chosen") << int(Rep408Range::Department) << ""
                                               << ""
                                               << "Incorrect department.";
        // A name of nothing but blanks counts as no name.
        QTest::newRow("blank customer") << int(Rep408Range::Customer) << "   "
                                        << ""
                                        << "Incorrect customer.";
        QTest::newRow("invoices without an end") << int(Rep408Range::InvoiceGroup) << "47"
                                                 << ""
                                                 << "Incorrect invoices range.";
        // The last character is the letter O, not a zero, so the text looks like 50 but is no
        // number.
        QTest::newRow("invoices not a number") << int(Rep408Range::InvoiceGroup) << "47"
                                               << "5O"
                                               << "Incorrect invoices range.";
        QTest::newRow("extensions without a start") << int(Rep408Range::ExtensionGroup) << ""
                                                    << "300"
                                                    << "Incorrect extensions range.";
    }
    void invoicesRefuseIncompleteRanges() {
        QFETCH(int, range);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        TRep408 screen;
        QVERIFY(screen.load());
        screen.rangeButton(Rep408Range(range))->click();
        // Both texts go into the boxes of every range, and only the chosen range decides which
        // message appears. This keeps the data rows free of a case for each range.
        screen.invoiceFromEdit()->setText(first);
        screen.invoiceToEdit()->setText(second);
        screen.extFromEdit()->setText(first);
        screen.extToEdit()->setText(second);
        screen.customerEdit()->setText(first);
        // The screen is shown first because the check below asks whether it is still visible after
        // the refusal; one that had never been shown would fail that check in any case.
        screen.show();
        const Shown shown = watch([&] { QVERIFY(!screen.ok()); });
        QVERIFY(!shown.preview);
        QCOMPARE(shown.messages.join(u'\n'), message);
        QVERIFY(screen.isVisible());
        QCOMPARE(int(screen.selection().range), range);
        screen.hide();
    }

    // Only the chosen range's boxes can be typed in.
    void invoiceBoxesFollowTheirRange() {
        TRep408 screen;
        QVERIFY(screen.rangeButton(Rep408Range::AllDepartments)->isChecked());
        // This list and ranges below belong together by position: the box at index i is the one
        // that ranges[i] must enable. For ranges with two boxes only the first is looked at.
        const QList<QWidget*> boxes{screen.invoiceFromEdit(), screen.extFromEdit(),
                                    screen.customerEdit(), screen.fromField(),
                                    screen.departmentBox()};
        const Rep408Range ranges[] = {Rep408Range::InvoiceGroup, Rep408Range::ExtensionGroup,
                                      Rep408Range::Customer, Rep408Range::DateRange,
                                      Rep408Range::Department};
        // isEnabledTo looks at the box and at everything between it and the screen, so a box also
        // counts as disabled when a container around it is.
        for (QWidget* box : boxes) QVERIFY(!box->isEnabledTo(&screen));
        for (int i = 0; i < boxes.size(); ++i) {
            // After each click all the boxes are checked, not just the new one, so a range that
            // left the previous range's box enabled would be noticed.
            screen.rangeButton(ranges[i])->click();
            for (int j = 0; j < boxes.size(); ++j) QCOMPARE(boxes[j]->isEnabledTo(&screen), i == j);
        }
    }

    void usageRate_data() {
        QTest::addColumn<QList<int>>("types");  // ticked call types, 1 .. 5
        QTest::addColumn<QString>("extFrom");   // empty: all extensions
        QTest::addColumn<QString>("extTo");
        QTest::addColumn<int>("from");  // 0: no date range
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("printed");
        // The heading used when no type is ticked, which means every type. The names are joined by
        // backslashes here, while ticked types are joined by a slash, as in "Local/International".
        const QString everyType =
            QStringLiteral("Incoming\\Internal\\Local\\National\\International");
        // 201's local and international time is 5400 s: an hour and a half is one hour.
        QTest::newRow("local and international")
            << QList<int>{3, 5} << ""
            << "" << 0 << 0 << "Rate for Local/International Calls"
            << QStringList{"101 0 Salem", "102 0 Huda", "201 1 Omar"};
        // 201's calls of every type: 9000 s, two hours and a half, are two hours.
        QTest::newRow("every type, a range of extensions")
            << QList<int>{} << "200"
            << "301" << 0 << 0 << QStringLiteral("Rate for %1 Calls").arg(everyType)
            << QStringList{"201 2 Omar"};
        // An empty last extension means the first one alone. Its national time is 3600 s, exactly
        // one hour.
        QTest::newRow("one extension")
            << QList<int>{4} << "201"
            << "" << 0 << 0 << "Rate for National Calls" << QStringList{"201 1 Omar"};
        // Both dates are the same day. Extension 101 has 155 s and 102 has 60 s, so both print 0
        // hours; 201 has no call on that day and gets no row. shownDate can be used here because
        // Qt Test calls the _data functions after initTestCase.
        QTest::newRow("a period")
            << QList<int>{} << ""
            << "" << 20260310 << 20260310
            << QStringLiteral("Rate for %1 Calls In %2  --  %2").arg(everyType, shownDate(20260310))
            << QStringList{"101 0 Salem", "102 0 Huda"};
    }
    void usageRate() {
        QFETCH(QList<int>, types);
        QFETCH(QString, extFrom);
        QFETCH(QString, extTo);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, title);
        QFETCH(QStringList, printed);
        TRep409 screen;
        // The call types count from 1 and the boxes from 0: type 3, local, is box 2.
        for (int t : types) screen.callTypeBox(t - 1)->setChecked(true);
        if (!extFrom.isEmpty()) {
            // The two boxes take part only once "All extensions" is off. An empty extFrom in the
            // data leaves it ticked and the boxes untouched.
            screen.allExtensionsBox()->setChecked(false);
            screen.extFromEdit()->setText(extFrom);
            screen.extToEdit()->setText(extTo);
        }
        if (from != 0) {
            screen.dateRangeBox()->setChecked(true);
            screen.fromField()->setDate(from);
            screen.toField()->setDate(to);
        }
        const Shown shown = watch([&] { screen.ok(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")), QStringList{title});
        QCOMPARE(rows(shown), printed);
    }

    void usageRateRefusesBadRanges_data() {
        QTest::addColumn<QString>("extFrom");  // "-": "All extensions" stays ticked
        QTest::addColumn<QString>("extTo");
        QTest::addColumn<bool>("dateRange");
        QTest::addColumn<QString>("message");
        QTest::newRow("no first extension") << ""
                                            << "300" << false << "Incorrect extension range";
        // The middle character is the letter o. The last extension may be empty, so the first one
        // alone causes the message.
        QTest::newRow("a first extension that is no number")
            << "2o1"
            << "" << false << "Incorrect extension range";
        // The text ends in the letter l, not in a 1. The first extension is valid here, which
        // shows that the last one is checked too.
        QTest::newRow("a last extension that is no number")
            << "201"
            << "30l" << false << "Incorrect extension range";
        QTest::newRow("a date range without its first date") << "-"
                                                             << "" << true << "Incorrect date.";
    }
    void usageRateRefusesBadRanges() {
        QFETCH(QString, extFrom);
        QFETCH(QString, extTo);
        QFETCH(bool, dateRange);
        QFETCH(QString, message);
        TRep409 screen;
        if (extFrom != u"-") {
            screen.allExtensionsBox()->setChecked(false);
            screen.extFromEdit()->setText(extFrom);
            screen.extToEdit()->setText(extTo);
        }
        if (dateRange) {
            screen.dateRangeBox()->setChecked(true);
            // The field starts with the current date, so it has to be emptied with 0 to give a
            // range without its first date.
            screen.fromField()->setDate(0);
        }
        const Shown shown = watch([&] { QVERIFY(!screen.ok()); });
        QVERIFY(!shown.preview);
        QCOMPARE(shown.messages.join(u'\n'), message);
    }

    void usageRateBoxesFollowTheirTicks() {
        TRep409 screen;
        // Checks the starting state first, all extensions and no date range, because the two
        // clicks below toggle the ticks and mean the opposite if a tick starts the other way.
        QVERIFY(screen.allExtensionsBox()->isChecked());
        QVERIFY(!screen.dateRangeBox()->isChecked());
        QVERIFY(!screen.extFromEdit()->isEnabledTo(&screen));
        QVERIFY(!screen.extToEdit()->isEnabledTo(&screen));
        QVERIFY(!screen.fromField()->isEnabledTo(&screen));
        // The date is already filled in while the field is still disabled, so ticking the date
        // range starts from the current day.
        QCOMPARE(screen.fromField()->date(), dateNumber(QDate::currentDate()));
        screen.allExtensionsBox()->click();
        screen.dateRangeBox()->click();
        QVERIFY(screen.extFromEdit()->isEnabledTo(&screen));
        QVERIFY(screen.extToEdit()->isEnabledTo(&screen));
        QVERIFY(screen.fromField()->isEnabledTo(&screen));
        QVERIFY(screen.toField()->isEnabledTo(&screen));
    }

    // The commands open their screens (after the "Open" right), titled by their captions.
    void commandsOpenTheirScreens_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Rep400") << "Rep400"
                                << "Keys & Prices";
        QTest::newRow("Rep401") << "Rep401"
                                << "Access codes";
        QTest::newRow("Rep403") << "Rep403"
                                << "Extensions List";
        QTest::newRow("Rep404") << "Rep404"
                                << "Calls for a specific day";
        QTest::newRow("Rep406") << "Rep406"
                                << "Not Billed Extensions";
        QTest::newRow("Rep408") << "Rep408"
                                << "Invoices Reports";
        QTest::newRow("Rep409") << "Rep409"
                                << "Extensions Usage Rate";
    }
    void commandsOpenTheirScreens() {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        ModalDriver driver;
        QString opened;
        QString title;
        // The step is set up before RunCommand, which does not return until the screen is closed.
        // It notes the name and the caption while the window exists and then leaves by "Cancel",
        // so nothing is printed.
        driver.then([&](QWidget* modal) {
            opened = modal->objectName();
            title = modal->windowTitle();
            modal->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
        });
        RunCommand(command);
        QVERIFY(driver.waitDone());
        // The window's object name is the command's own name; findOpenWindow below uses the same
        // name.
        QCOMPARE(opened, command);
        QCOMPARE(title, caption);

        // Builds the name under which the right is kept: "Rep400" without its first three
        // characters is "400", which gives "Rep_400".
        const QString key = QStringLiteral("Rep_") + command.mid(3);
        m_fixture.rights().load(kClerkAccount, key + QStringLiteral("|FALSE|TRUE|TRUE|TRUE"));
        // The same command that has just opened its screen must now open nothing, and do so
        // without a message.
        const Shown shown = watch([&] { RunCommand(command); });
        QVERIFY(findOpenWindow(command) == nullptr);
        QCOMPARE(shown.messages.join(u'\n'), QString());
    }

    // In Arabic the access codes print under the Arabic caption, from the file without a suffix.
    void arabicPrintsTheArabicTitle() {
        // The language is switched before the screen is made, so the screen takes its caption in
        // Arabic, and the caption becomes the report's title.
        setAppLanguage(Language::Arabic);
        TRep401 screen;
        const Shown shown = watch([&] { screen.ok(); });
        QVERIFY(shown.preview);
        QCOMPARE(bandTexts(shown.document, QStringLiteral("Title")),
                 QStringList{QStringLiteral("Rep401: رموز التشغيل")});
        QCOMPARE(rows(shown).size(), 3);
    }

    void aMissingTemplateIsReported() {
        const QString path = m_templates.filePath(QStringLiteral("Rep401.qrt"));
        const QString aside = path + QStringLiteral(".aside");
        // The file is moved aside rather than deleted, because the template is written only once,
        // in initTestCase.
        QVERIFY(QFile::rename(path, aside));
        TRep401 screen;
        const Shown shown = watch([&] { QVERIFY(!screen.ok()); });
        // Put back before the results are checked: a failed check returns from the test at once,
        // and the later tests would then miss the template as well.
        QVERIFY(QFile::rename(aside, path));
        QVERIFY(!shown.preview);
        QCOMPARE(shown.messages.size(), 1);
        QVERIFY2(shown.messages[0].startsWith(QStringLiteral("Can't load report file.")),
                 qPrintable(shown.messages[0]));
        // The message must name the report, so that the user can tell which file is missing.
        QVERIFY2(shown.messages[0].contains(QStringLiteral("Rep401")),
                 qPrintable(shown.messages[0]));
    }

    // "Print" prints the extension and period last processed, whatever the boxes say now, with
    // the local calls as "Print local calls" says at printing.
    void theCostQueryPrintsWhatItProcessed() {
        TCostInfo screen;
        QVERIFY(screen.load());
        QVERIFY(screen.extensionBox()->setCurrentKey(QStringLiteral("101")));
        // process() fixes the extension and the period that print() uses; here the period is left
        // as the screen sets it, and both calls of 101 are found.
        screen.process();
        const Shown all = watch([&] { screen.print(); });
        QCOMPARE(all.messages.join(u'\n'), QString());
        QVERIFY(all.preview);
        QCOMPARE(rows(all), (QStringList{"0501 0.00 no local", "0020222 3.00 no local"}));
        QCOMPARE(bandTexts(all.document, QStringLiteral("Summary")), QStringList{"3.00"});

        // Extension 102 has calls on 10 and 12 March. Processing the 10th alone leaves only the
        // local call at 0.50.
        QVERIFY(screen.extensionBox()->setCurrentKey(QStringLiteral("102")));
        screen.periodButton()->setChecked(true);
        screen.fromField()->setDate(20260310);
        screen.toField()->setDate(20260310);
        screen.process();
        // From here the boxes say something else, the whole of March and extension 201, but
        // process() is not called again. Had print() read the boxes, the calls of 201 would
        // appear.
        screen.fromField()->setDate(20260301);
        screen.toField()->setDate(20260331);
        QVERIFY(screen.extensionBox()->setCurrentKey(QStringLiteral("201")));
        // Ticked after processing and still taken into account: this option, unlike the extension
        // and the period, is read when printing.
        screen.localCallsBox()->setChecked(true);
        const Shown period = watch([&] { screen.print(); });
        QVERIFY(period.preview);
        QCOMPARE(rows(period), QStringList{"4650000 0.50 local"});
    }

    // The user log prints one user's entries of the dates in its fields, from its English file
    // "eUserLog".
    void theUserLogPrintsItsDates() {
        ClientApp& app = m_fixture.app();
        ClientDataSet users;
        // The id of Admin is looked up instead of being assumed, as both the log entries and the
        // screen need the number that the database really uses.
        QVERIFY(app.remote()->OpenRemoteDataSet(
            users, QStringLiteral("AdminId"),
            QStringLiteral("Select User_id From secUsers Where User_name='Admin'")));
        QCOMPARE(users.rowCount(), 1);
        const int adminId = users.value(0, 0).toInt();
        // The log is written by the server alone, so the entries go in through a connection of
        // the test's own.
        const QString connection = QStringLiteral("report_log_seed");
        {
            const Status opened = m_fixture.server().process().openDirect(connection);
            QVERIFY2(opened.ok(), qPrintable(opened.error()));
            // The query lives in an inner block so that it is gone before removeDatabase is
            // called; Qt warns about a connection that is removed while a query still uses it.
            QSqlQuery insert(QSqlDatabase::database(connection));
            // Dates are numbers of the form yyyymmdd and times of the form hhmm, so 930 prints as
            // 09:30 and 1405 as 14:05. The days in 2020 keep entries that the server logs during
            // the test run out of the printed period, and the third entry lies one day after its
            // end.
            const QString sql = QStringLiteral(
                "Insert Into secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) Values "
                "(20200301, 930, %1, 0, 'Opened keys'), (20200302, 1405, %1, 0, 'Closed keys'), "
                "(20200303, 800, %1, 0, 'Later')");
            QVERIFY2(insert.exec(sql.arg(adminId)), qPrintable(insert.lastError().text()));
        }
        // The false keeps database() from opening the connection again just to close it.
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        TUserLog screen(adminId, kAdminUser);
        // The last date is that of the second entry, at 14:05, which must still be printed, while
        // "Later" on the next day must not.
        screen.fromField()->setDate(20200301);
        screen.toField()->setDate(20200302);
        const Shown shown = watch([&] { screen.print(); });
        QCOMPARE(shown.messages.join(u'\n'), QString());
        QVERIFY(shown.preview);
        QCOMPARE(rows(shown),
                 (QStringList{shownDate(20200301) + QStringLiteral(" 09:30 Opened keys"),
                              shownDate(20200302) + QStringLiteral(" 14:05 Closed keys")}));
    }

    void screenshots() {
        // Wraps each new screen in a pointer to the common base class, so that every lambda below
        // returns the same type. The screens are handed over as functions that make them, so each
        // call builds a fresh one.
        const auto make = [](auto* screen) { return std::unique_ptr<ScreenDialog>(screen); };
        QVERIFY(saveScreenPictures(QStringLiteral("rep400"), [&] { return make(new TRep400); }));
        QVERIFY(saveScreenPictures(QStringLiteral("rep401"), [&] { return make(new TRep401); }));
        QVERIFY(saveScreenPictures(QStringLiteral("rep403"), [&] { return make(new TRep403); }));
        QVERIFY(saveScreenPictures(QStringLiteral("rep404"), [&] { return make(new TRep404); }));
        QVERIFY(saveScreenPictures(QStringLiteral("rep406"), [&] { return make(new TRep406); }));
        QVERIFY(saveScreenPictures(QStringLiteral("rep408"), [&] { return make(new TRep408); }));
        QVERIFY(saveScreenPictures(QStringLiteral("rep409"), [&] { return make(new TRep409); }));
    }

private:
    // Holds the template files for the whole run; QTemporaryDir deletes the directory when the
    // test object is destroyed.
    QTemporaryDir m_templates;
    LoggedInFixture m_fixture;
    // A pointer because the window can be made only after the fixture has started and has to go
    // before the fixture stops.
    std::unique_ptr<TClientMainForm> m_window;
    bool m_printZeroCost = false;
};

}  // namespace quorvane::uitest

// Supplies main() with a QApplication, which the screens need. The moc file is included below it
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(quorvane::uitest::ReportScreensTest)
#include "report_screens_test.moc"
