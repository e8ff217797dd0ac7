// The report catalogue's selections: each report's checks and SQL, run on a real SQLite database
// made by the table script with small fixtures of keys, extensions, calls and invoices; the
// values printed per extension and per day; template finding; the screens' texts.
#include "reports/report_selections.h"

#include "report_db.h"

#include "dbadmin/sql_data_access.h"
#include "dbadmin/table_script.h"
#include "tariff/costing.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// toStdString gives UTF-8, the same bytes as the Arabic literals in the expected values, so both
// languages can be compared as std::string.
std::string str(const QString& s) {
    return s.toStdString();
}

// For literals in the tests only: value() is taken without looking at the parse result, so the
// text has to be a well-formed amount.
Money money(const char* text) {
    return Money::parse(QString::fromLatin1(text)).value();
}

// The values of one column as whole numbers, in row order.
std::vector<qint64> numbers(const DataSet& rows, const char* field) {
    // A null turns into 0 here, since toLongLong on an empty QVariant gives 0. Where the
    // difference between null and 0 matters, rowText is the one to use.
    std::vector<qint64> values;
    for (int r = 0; r < rows.rowCount(); ++r)
        values.push_back(rows.value(r, QString::fromLatin1(field)).toLongLong());
    return values;
}

// A row's columns joined by "|", nulls shown as "-".
std::string rowText(const DataSet& rows, int row, std::initializer_list<const char*> fields) {
    QStringList parts;
    for (const char* f : fields) {
        const QVariant v = rows.value(row, QString::fromLatin1(f));
        // The dash makes a join that found no partner visible: an extension without a listed name
        // shows as "-", whereas an empty name would show as nothing between two bars.
        parts << (v.isNull() ? QStringLiteral("-") : v.toString());
    }
    return str(parts.join(u'|'));
}

using ReportSelectionDb = ReportDb;

TEST(ReportSelectionTexts, EveryTableHasDistinctIdsAndBothLanguages) {
    // The label goes into the failure trace, as the ids alone would not tell which table is at
    // fault. A new table of screen texts has to be added to this list to be checked.
    const std::vector<std::pair<const char*, std::span<const ScreenText>>> tables = {
        {"common", kReportTexts}, {"Rep400", kRep400Texts}, {"Rep401", kRep401Texts},
        {"Rep402", kRep402Texts}, {"Rep403", kRep403Texts}, {"Rep404", kRep404Texts},
        {"Rep406", kRep406Texts}, {"Rep408", kRep408Texts}, {"Rep409", kRep409Texts},
    };
    for (const auto& [label, texts] : tables) {
        SCOPED_TRACE(label);
        // The set starts empty for each table, so an id must be unique within its own table but
        // may occur again in another one.
        std::set<qint32> ids;
        for (const ScreenText& t : texts) {
            // insert reports false in second when the id was there already, which is how a
            // duplicate shows up.
            EXPECT_TRUE(ids.insert(t.id).second) << "id " << t.id << " twice";
            // Trimming first makes a text of blanks count as missing, in either language.
            EXPECT_FALSE(QString::fromUtf8(t.arabic).trimmed().isEmpty()) << t.id;
            EXPECT_FALSE(QString::fromUtf8(t.english).trimmed().isEmpty()) << t.id;
        }
    }
}

TEST(ReportSelectionTemplates, FindsTheLanguageFileOrFallsBack) {
    // A case lists the files put in the folder, what is asked for and the file that must be found.
    // The search adds "e" to the name for English and falls back to the plain name; Arabic looks
    // at the plain name alone.
    struct Case {
        const char* label;
        std::vector<const char*> files;  // present in the folder
        const char* name;
        Language language;
        const char* extension;
        const char* found;  // file name, or "" for none
    };
    const std::vector<Case> cases = {
        {"English with only the plain file still loads",
         {"Rep400.fr3"},
         "Rep400",
         Language::English,
         ".fr3",
         "Rep400.fr3"},
        {"English prefers its own file",
         {"Rep400.fr3", "Rep400e.fr3"},
         "Rep400",
         Language::English,
         ".fr3",
         "Rep400e.fr3"},
        {"Arabic takes the plain file",
         {"Rep400.fr3", "Rep400e.fr3"},
         "Rep400",
         Language::Arabic,
         ".fr3",
         "Rep400.fr3"},
        {"Arabic never takes the English file",
         {"Rep400e.fr3"},
         "Rep400",
         Language::Arabic,
         ".fr3",
         ""},
        {"neither file", {"Rep401.fr3"}, "Rep400", Language::English, ".fr3", ""},
        {"extension without its dot",
         {"Rep406-1e.fr3"},
         "Rep406-1",
         Language::English,
         "fr3",
         "Rep406-1e.fr3"},
        {"another extension is another file",
         {"Rep400.xml"},
         "Rep400",
         Language::English,
         ".fr3",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets a folder of its own, removed at the end of the round, so files of one
        // case cannot satisfy the search of the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const char* f : c.files) {
            QFile file(dir.filePath(QString::fromLatin1(f)));
            // The files stay empty: the search goes by name and never needs their content. Opening
            // for writing is what creates them, and the file object closes at the end of each
            // round.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // An empty found text means that no file may be found; the expected path is then a null
        // QString, which str turns into "". Otherwise the full path inside the folder is expected,
        // not just the file name.
        const QString expected = *c.found ? dir.filePath(QString::fromLatin1(c.found)) : QString();
        EXPECT_EQ(str(findReportTemplate(dir.path(), QString::fromLatin1(c.name), c.language,
                                         QString::fromLatin1(c.extension))),
                  str(expected));
        // The folder may end in "/".
        EXPECT_EQ(str(findReportTemplate(dir.path() + u'/', QString::fromLatin1(c.name), c.language,
                                         QString::fromLatin1(c.extension))),
                  str(expected));
    }
}

// The user log has a naming rule of its own: the letter stands before the name, and a missing
// English file is an error even when the plain one is there. Using the common search here would
// accept UserLog.fr3 for English and fail the second case.
TEST(ReportSelectionTemplates, UserLogPutsTheLetterFirstWithoutFallBack) {
    struct Case {
        const char* label;
        std::vector<const char*> files;
        Language language;
        const char* found;
    };
    const std::vector<Case> cases = {
        {"English", {"UserLog.fr3", "eUserLog.fr3"}, Language::English, "eUserLog.fr3"},
        {"English without its file does not fall back", {"UserLog.fr3"}, Language::English, ""},
        {"English ignores a suffixed file", {"UserLoge.fr3"}, Language::English, ""},
        {"Arabic", {"UserLog.fr3", "eUserLog.fr3"}, Language::Arabic, "UserLog.fr3"},
        {"Arabic without its file", {"eUserLog.fr3"}, Language::Arabic, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        // The folder holds exactly the files of this case, so an empty result shows that neither
        // the plain file nor one with the letter at the end was taken instead.
        for (const char* f : c.files) {
            QFile file(dir.filePath(QString::fromLatin1(f)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        const QString expected = *c.found ? dir.filePath(QString::fromLatin1(c.found)) : QString();
        EXPECT_EQ(str(findPrefixedReportTemplate(dir.path(), QStringLiteral("UserLog"), c.language,
                                                 QStringLiteral(".fr3"))),
                  str(expected));
    }
}

TEST(ReportSelectionTemplates, LoadErrorNamesTheFolderAndTheReport) {
    // The folder is given once without and once with a closing slash, and both messages must show
    // a single slash before the report's name. The name carries no language letter or file
    // extension.
    EXPECT_EQ(str(reportLoadError(QStringLiteral("/opt/q/Reports"), QStringLiteral("Rep409"),
                                  Language::English)),
              "Can't load report file.\n/opt/q/Reports/Rep409");
    EXPECT_EQ(str(reportLoadError(QStringLiteral("/opt/q/Reports/"), QStringLiteral("Rep409"),
                                  Language::Arabic)),
              "لم يمكن تحميل ملف التقرير.\n/opt/q/Reports/Rep409");
}

TEST(ReportSelectionVariables, EveryReportGetsFirmAndFooterAsTyped) {
    // The firm name contains both kinds of quotes on purpose: the variables must hold the text as
    // typed, with no quoting or escaping added for the report.
    TSetupDataRec settings;
    settings.FirmName = QStringLiteral("O'Hara \"Grand\" Hotel");
    settings.FooterText = QStringLiteral("Tel 123");
    const ReportVariables v = reportCommonVariables(settings);
    // Two texts under three names each make six variables. The count catches an extra name that
    // the loops below would not ask for.
    EXPECT_EQ(v.size(), 6);
    for (const char* name : {"FirmName", "FirmName_", "_FirmName"})
        EXPECT_EQ(str(v.value(QString::fromLatin1(name)).toString()), "O'Hara \"Grand\" Hotel")
            << name;
    for (const char* name : {"_FooterText", "FooterText", "FooterText_"})
        EXPECT_EQ(str(v.value(QString::fromLatin1(name)).toString()), "Tel 123") << name;
}

// Sorting by group makes sense for international keys alone, so choosing it forces that range.
// Choosing another sorting moves International to None and leaves the other ranges as they are:
// International with Code gives None, Local with ArabicName stays Local.
TEST(ReportSelectionRep400, ChoosingASortingCouplesTheRange) {
    struct Case {
        Rep400Range before;
        Rep400Sort sort;
        Rep400Range after;
    };
    const std::vector<Case> cases = {
        {Rep400Range::All, Rep400Sort::Group, Rep400Range::International},
        {Rep400Range::Local, Rep400Sort::Group, Rep400Range::International},
        {Rep400Range::International, Rep400Sort::Group, Rep400Range::International},
        {Rep400Range::International, Rep400Sort::EnglishName, Rep400Range::None},
        {Rep400Range::International, Rep400Sort::NoSort, Rep400Range::None},
        {Rep400Range::International, Rep400Sort::Code, Rep400Range::None},
        {Rep400Range::Local, Rep400Sort::ArabicName, Rep400Range::Local},
        {Rep400Range::All, Rep400Sort::Code, Rep400Range::All},
        {Rep400Range::None, Rep400Sort::Code, Rep400Range::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "range " << int(c.before) << " sort " << int(c.sort));
        // Each case starts from NoSort, so the step from International to None does not depend on
        // the previous sorting having been Group.
        const Rep400Selection s = rep400ChooseSort({c.before, Rep400Sort::NoSort}, c.sort);
        EXPECT_EQ(s.range, c.after);
        EXPECT_EQ(s.sort, c.sort);
    }
}

TEST_F(ReportSelectionDb, Rep400SelectsTheRangeInItsOrder) {
    // The table is emptied first, so that the lists of keys below are complete and do not depend
    // on rows it held before.
    exec(QStringLiteral("Delete From Table_01"));
    // The ids are inserted out of order (1, 2, 6, 3, 4), and each sorting of the international
    // keys except by code and by id has an order of its own. By group, for example, keys 2, 1 and
    // 6 have groups 1, 2 and 3.
    exec(QStringLiteral(
        "Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e, Cost, Group_id) Values "
        "(1, 5, '20', 'مصر', 'Egypt', 2, 2), (2, 5, '966', 'السعودية', 'Saudi Arabia', 1.5, 1), "
        "(6, 5, '973', 'البحرين', 'Bahrain', 3, 3), (3, 4, '2', 'الرياض', 'Riyadh', 0.5, 0), "
        "(4, 3, '0', 'محلي', 'Local', 0.25, 0)"));
    struct Case {
        Rep400Selection selection;
        const char* sql;
        std::vector<qint64> keys;
    };
    // All and None both give no Where, which leaves two blanks before Order By. The key type comes
    // first in every sorting, so local key 4 and national key 3 precede the international ones
    // whatever the second field is.
    const std::vector<Case> cases = {
        {{Rep400Range::All, Rep400Sort::NoSort},
         "Select * From Table_01  Order By Key_Type, Key_id",
         {4, 3, 1, 2, 6}},
        {{Rep400Range::None, Rep400Sort::Code},
         "Select * From Table_01  Order By Key_Type, Key_Code",
         {4, 3, 1, 2, 6}},
        {{Rep400Range::International, Rep400Sort::EnglishName},
         "Select * From Table_01 Where Key_Type=5 Order By Key_Type, Name_e",
         {6, 1, 2}},
        {{Rep400Range::International, Rep400Sort::ArabicName},
         "Select * From Table_01 Where Key_Type=5 Order By Key_Type, Name_a",
         {6, 2, 1}},
        {{Rep400Range::International, Rep400Sort::Group},
         "Select * From Table_01 Where Key_Type=5 Order By Key_Type, Group_id",
         {2, 1, 6}},
        {{Rep400Range::National, Rep400Sort::NoSort},
         "Select * From Table_01 Where Key_Type=4 Order By Key_Type, Key_id",
         {3}},
        {{Rep400Range::Incoming, Rep400Sort::NoSort},
         "Select * From Table_01 Where Key_Type=1 Order By Key_Type, Key_id",
         {}},
    };
    for (const Case& c : cases) {
        const QString sql = rep400Sql(c.selection);
        SCOPED_TRACE(str(sql));
        // The text is pinned exactly, blanks included, and then run, so a change of the statement
        // and a change of its result fail separately.
        EXPECT_EQ(str(sql), c.sql);
        EXPECT_EQ(numbers(open(sql), "Key_id"), c.keys);
    }
    // List 1 holds the five call types, numbered 1 to 5; other queries take their type names from
    // it.
    EXPECT_EQ(numbers(open(codeListSql(1)), "Item_id"), (std::vector<qint64>{1, 2, 3, 4, 5}));
}

TEST_F(ReportSelectionDb, Rep401AndRep403SortTheirLists) {
    // One description starts with a small letter on purpose. Sorted by character code, "alpha
    // desk" would come after "Mid desk" and "Zulu desk"; the expected order 5, 30, 12 shows that
    // case does not count.
    exec(
        QStringLiteral("Insert Into Table_02 (Acc_code, Acc_text) Values (12, 'Zulu desk'), "
                       "(5, 'alpha desk'), (30, 'Mid desk')"));
    addDepartments();
    struct Case {
        QString sql;
        const char* field;
        std::vector<qint64> order;
    };
    // For the department sorting the departments themselves are compared and not the extensions:
    // 101 and 103 share department 2, and their order between themselves is left open.
    const std::vector<Case> cases = {
        {rep401Sql(Rep401Sort::AccessCode), "Acc_code", {5, 12, 30}},
        {rep401Sql(Rep401Sort::Description), "Acc_code", {5, 30, 12}},
        {rep403Sql(Rep403Sort::ExtNumber), "Ext", {101, 102, 103, 104}},
        {rep403Sql(Rep403Sort::UserName), "Ext", {102, 103, 104, 101}},
        {rep403Sql(Rep403Sort::DeptNumber), "Dep_id", {1, 2, 2, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(c.sql));
        EXPECT_EQ(numbers(open(c.sql), c.field), c.order);
    }
}

TEST_F(ReportSelectionDb, Rep402JoinsListedDepartmentsWithTheirExtensions) {
    addDepartments();
    // The same query is built once per language; language changes the name columns taken, while
    // the rows and their order stay the same.
    struct Case {
        Language language;
        std::vector<std::string> rows;
    };
    // Stores has no extension and 104's department 9 is not listed: neither appears. Item 1 of
    // the call types (list 1) must not join extension 102 a second time.
    const std::vector<Case> cases = {
        {Language::English,
         {"1|Sales|102|Ahmad", "2|Management|101|Walid", "2|Management|103|Sami"}},
        {Language::Arabic, {"1|المبيعات|102|أحمد", "2|الإدارة|101|وليد", "2|الإدارة|103|سامي"}},
    };
    for (const Case& c : cases) {
        const DataSet rows = open(rep402Sql(c.language));
        // Rows are collected as text and compared as a whole list, so an extra or doubled row
        // fails the test as well as a wrong name.
        std::vector<std::string> got;
        for (int r = 0; r < rows.rowCount(); ++r)
            got.push_back(rowText(rows, r, {"Dep_id", "DepName", "Ext", "ExtName"}));
        EXPECT_EQ(got, c.rows);
    }
    // List 4 holds the departments. It has three items although the report above shows two,
    // because a department without extensions is still listed here.
    EXPECT_EQ(numbers(open(codeListSql(4)), "Item_id"), (std::vector<qint64>{1, 2, 3}));
}

TEST_F(ReportSelectionDb, Rep404SelectsOneDayInBothForms) {
    // Calls 1 and 5 lie one second before and exactly after the day, calls 3 and 2 on its first
    // and last second. A range that is open at either end or compares the time as well would gain
    // or lose one of them.
    addCalls({
        {1, "2015-03-03 23:59:59", 3, 101, 10},
        {2, "2015-03-04 23:59:59", 5, 101, 3600},
        {3, "2015-03-04 00:00:00", 3, 102, 65},
        {4, "2015-03-04 12:00:00", 3, 101, 60},
        {5, "2015-03-05 00:00:00", 3, 101, 20},
        {6, "2015-03-04 08:00:00", 1, 103, 5},
    });
    const QDate day(2015, 3, 4);
    // Style 112 of CONVERT writes a date as yyyymmdd, which drops the time of day. This form
    // compares it as a whole number with both ends on the same day; the browsed form below
    // compares the eight digits as text.
    EXPECT_EQ(str(rep404Sql(day)),
              "Select * From Calls Where ((CAST (CONVERT(varchar,Call_date,112) as INT) ) Between "
              "20150304 And 20150304 )  Order By Call_date;");
    EXPECT_EQ(
        str(rep404BrowsedDaySql(day)),
        "Select * From Calls  Where (convert (varchar, Call_date,112)  = '20150304')  Order By "
        "Call_date;");
    for (const QString& sql : {rep404Sql(day), rep404BrowsedDaySql(day)}) {
        SCOPED_TRACE(str(sql));
        const DataSet calls = open(sql);
        // Both forms must give the calls in order of time, which differs from the order of their
        // ids: 00:00, 08:00, 12:00, 23:59:59 are calls 3, 6, 4, 2.
        EXPECT_EQ(numbers(calls, "Call_id"), (std::vector<qint64>{3, 6, 4, 2}));
        // Element n holds call type n + 1. Calls 3 and 4 are both local, so their 65 s and 60 s
        // add up to 125 s, shown as 00:02:05 in element 2; types without calls show 00:00:00.
        const std::array<QString, 5> tags = rep404DurationTags(calls);
        EXPECT_EQ(str(tags[0]), "00:00:05");
        EXPECT_EQ(str(tags[1]), "00:00:00");
        EXPECT_EQ(str(tags[2]), "00:02:05");
        EXPECT_EQ(str(tags[3]), "00:00:00");
        EXPECT_EQ(str(tags[4]), "01:00:00");
    }
}

TEST(ReportSelectionRep404, DurationsAddUpPerCallTypeOnly) {
    DataSet rows;
    // The column names are written in another case than elsewhere, so finding them must not depend
    // on case.
    rows.fields = {"call_type", "DURATION"};
    // Types 0 and 6 lie just outside the range 1 to 5 and must be left out rather than index past
    // the array. A null duration adds nothing: type 3 comes to 7, type 1 to 30 + 45 = 75.
    rows.rows = {{1, 30}, {1, 45}, {5, 360000}, {0, 99}, {6, 99}, {3, QVariant()}, {3, 7}};
    EXPECT_EQ(durationsByCallType(rows), (std::array<qint64, 5>{75, 0, 7, 0, 360000}));
    // Without a duration column the result is five zeros, not a failure, even though a call type
    // is present.
    DataSet withoutDuration;
    withoutDuration.fields = {"Call_type"};
    withoutDuration.rows = {{1}};
    EXPECT_EQ(durationsByCallType(withoutDuration), (std::array<qint64, 5>{}));
}

TEST(ReportSelectionRep404, TitlesTakeTheDatesAsShown) {
    struct Case {
        const char* text;
        const char* result;
    };
    // The day's title puts its one date in place of every mark, so two marks give the same date
    // twice, and a text without a mark stays as it is.
    const std::vector<Case> day = {
        {"Calls of @", "Calls of 04-03-2015"},
        {"@ / @", "04-03-2015 / 04-03-2015"},
        {"No mark", "No mark"},
    };
    for (const Case& c : day)
        EXPECT_EQ(str(rep404Title(QString::fromUtf8(c.text), QStringLiteral("04-03-2015"))),
                  c.result);
    // With a period the first mark takes the first date and the second mark the last date. A third
    // mark stays in the text, and a title with one mark shows the first date alone.
    const std::vector<Case> range = {
        {"From @ to @", "From 01-03-2015 to 31-03-2015"},
        {"Since @", "Since 01-03-2015"},
        {"@ @ @", "01-03-2015 31-03-2015 @"},
        {"من @ إلى @", "من 01-03-2015 إلى 31-03-2015"},
    };
    for (const Case& c : range)
        EXPECT_EQ(str(rep406Title(QString::fromUtf8(c.text), QStringLiteral("01-03-2015"),
                                  QStringLiteral("31-03-2015"))),
                  c.result);
    // A mark inside the first date is not taken for the second mark.
    EXPECT_EQ(
        str(rep406Title(QStringLiteral("From @ to @"), QStringLiteral("a@b"), QStringLiteral("c"))),
        "From a@b to c");
}

// Unbilled calls of March 2015 and some that the range leaves out, with a rule that matches no
// call: local, national and international calls cost whole started minutes at their tariff (at
// least 1), incoming calls cost 0.
class ReportSelectionRep406 : public ReportDb {
protected:
    void SetUp() override {
        ReportDb::SetUp();
        // The base's fatal failures do not leave this function by themselves; going on would bury
        // the real cause under failing inserts.
        if (HasFatalFailure()) return;
        // The rule matches nothing, yet it has to exist: with Table_04 empty the costing fails
        // with "Costing methods not defined." Since no rule applies, the calls are priced by their
        // own tariff.
        exec(
            QStringLiteral("Insert Into Table_04 (Priority, Active, Item_8, Operator_8, "
                           "Value1_8, Func_id, Amount) Values (1, 1, 1, 1, 9999, 3, 99)"));
        addDepartments();
        exec(QStringLiteral("Insert Into Table_02 (Acc_code, Acc_text) Values (12, 'Front desk')"));
        exec(
            QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e) "
                           "Values (9001, 5, '9661', 'السعودية', 'Saudi Arabia')"));
        // After the seconds come tariff, invoice, key and access code. Both -1 and 0 as invoice
        // make an unbilled call, which covers the two halves of the report's condition, null and
        // 0. Call 3 costs 2 x 1.5 = 3, as 61 s start a second minute.
        addCalls({
            {1, "2015-03-01 09:00:00", 1, 100, 40},                    // incoming, cost 0
            {2, "2015-03-02 10:00:00", 1, 101, 30},                    // incoming, cost 0
            {3, "2015-03-02 11:00:00", 3, 101, 61, "1.5", -1, 0, 12},  // 2 minutes: 3
            {4, "2015-03-03 12:00:00", 5, 101, 60, "2", -1, 9001},     // 1 minute: 2
            {5, "2015-03-04 13:00:00", 4, 102, 125, "1", 0},           // 3 minutes: 3
            {6, "2015-03-31 23:59:59", 3, 103, 10, "1.5"},             // 1.5
            {7, "2015-03-05 09:00:00", 3, 102, 60, "5", 7},            // billed
            {8, "2015-04-01 00:00:00", 3, 104, 60, "5"},               // after the range
            {9, "2015-02-28 23:59:59", 3, 104, 60, "5"},               // before the range
            {10, "2015-03-06 09:00:00", 5, 105, 60, "1.25"},           // 1.25, no extension row
        });
    }
    // Both ends belong to the period: call 1 is on its first day and call 6 in its last second,
    // while calls 8 and 9 miss it by one second or less than that.
    const QDate from{2015, 3, 1};
    const QDate to{2015, 3, 31};
};

// "ext: durations 1..5 / costs 1..5"
std::string shown(const ExtensionTotals& t) {
    // Both lists have five places in order of call type. The short form drops closing zeros, so
    // one and a half shows as 1.5 and nothing as 0.
    QStringList d, c;
    for (qint64 v : t.duration) d << QString::number(v);
    for (Money v : t.cost) c << v.toShortString();
    return std::to_string(t.ext) + ": " + str(d.join(u' ')) + " / " + str(c.join(u' '));
}

TEST_F(ReportSelectionRep406, TotalsSkipZeroCostCallsUnlessTheyArePrinted) {
    const QString sql = rep406TotalsSql(from, to);
    EXPECT_EQ(str(sql),
              "Select * From Calls Where (((CAST (CONVERT(varchar,Call_date,112) as INT )) ) "
              "Between 20150301  And  20150331)  And ((Invoice_id Is Null) Or (Invoice_id=0)) "
              "Order By Ext;");
    // The rows are read once and used for both cases, so the difference in totals comes from the
    // flag alone.
    const DataSet rows = open(sql);
    struct Case {
        bool printZeroCost;
        std::vector<std::string> totals;
    };
    // Extension 100 has nothing but a call of cost 0, so it drops out altogether without the flag,
    // while 101 loses just the 30 s of its incoming call. Billed call 7 and extension 104, whose
    // calls lie outside March, appear in neither list.
    const std::vector<Case> cases = {
        // The incoming calls are skipped, and every costed call after them still counts: in
        // their own extension and in the later ones.
        {false,
         {"101: 0 0 61 0 60 / 0 0 3 0 2", "102: 0 0 0 125 0 / 0 0 0 3 0",
          "103: 0 0 10 0 0 / 0 0 1.5 0 0", "105: 0 0 0 0 60 / 0 0 0 0 1.25"}},
        {true,
         {"100: 40 0 0 0 0 / 0 0 0 0 0", "101: 30 0 61 0 60 / 0 0 3 0 2",
          "102: 0 0 0 125 0 / 0 0 0 3 0", "103: 0 0 10 0 0 / 0 0 1.5 0 0",
          "105: 0 0 0 0 60 / 0 0 0 0 1.25"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printZeroCost ? "PrintZeroCost" : "zero costs skipped");
        TSetupDataRec settings;
        // A new engine per case keeps whatever it holds from one run out of the next.
        CostingEngine engine(data, settings);
        const Result<std::vector<ExtensionTotals>> totals =
            rep406Totals(engine, rows, c.printZeroCost);
        ASSERT_TRUE(totals.ok()) << str(totals.error());
        std::vector<std::string> got;
        for (const ExtensionTotals& t : *totals) got.push_back(shown(t));
        EXPECT_EQ(got, c.totals);
        // The pointer leads into the vector held by totals, so it is good only as long as that
        // result lives and is unchanged. An extension without totals gives nullptr, hence the
        // ASSERT before it is used.
        const ExtensionTotals* ext101 = findExtensionTotals(*totals, 101);
        ASSERT_NE(ext101, nullptr);
        // 3 for the local and 2 for the international call. The sum is the same in both cases,
        // since a skipped call of cost 0 could only have added duration.
        EXPECT_EQ(ext101->total(), money("5"));
        EXPECT_EQ(findExtensionTotals(*totals, 104), nullptr);
        EXPECT_EQ(findExtensionTotals(*totals, 100) != nullptr, c.printZeroCost);
    }
}

TEST_F(ReportSelectionRep406, TotalsFailWithTheCostingError) {
    // Takes away the rule the fixture had added, the one thing that lets these calls be costed.
    // The totals must then hand on the engine's error instead of returning sums that are partly
    // filled or zero.
    exec(QStringLiteral("Delete From Table_04"));
    TSetupDataRec settings;
    CostingEngine engine(data, settings);
    const Result<std::vector<ExtensionTotals>> totals =
        rep406Totals(engine, open(rep406TotalsSql(from, to)), true);
    ASSERT_FALSE(totals.ok());
    EXPECT_EQ(str(totals.error()), "Costing methods not defined.");
}

TEST_F(ReportSelectionRep406, CallsListEveryUnbilledCallWithItsNames) {
    struct Case {
        Language language;
        std::vector<std::string> rows;
    };
    // The list's elements live as long as this variable, which is why it can be passed to rowText
    // again and again in the loop below.
    const auto fields = {"Call_id",  "Ext",    "TypeName", "KeyName",
                         "Acc_text", "Dep_id", "DepName",  "ExtName"};
    // The names are optional: 100 and 105 have no extension row, and most calls have no key or
    // access code, but they must stay in the list with nulls. An inner join would lose calls that
    // the totals count.
    const std::vector<Case> cases = {
        {Language::English,
         {"1|100|Incoming|-|-|-|-|-", "2|101|Incoming|-|-|2|Management|Walid",
          "3|101|Local|-|Front desk|2|Management|Walid",
          "4|101|International|Saudi Arabia|-|2|Management|Walid",
          "5|102|National|-|-|1|Sales|Ahmad", "6|103|Local|-|-|2|Management|Sami",
          "10|105|International|-|-|-|-|-"}},
        {Language::Arabic,
         {"1|100|وارد|-|-|-|-|-", "2|101|وارد|-|-|2|الإدارة|وليد",
          "3|101|محلي|-|Front desk|2|الإدارة|وليد", "4|101|دولي|السعودية|-|2|الإدارة|وليد",
          "5|102|مباشر|-|-|1|المبيعات|أحمد", "6|103|محلي|-|-|2|الإدارة|سامي",
          "10|105|دولي|-|-|-|-|-"}},
    };
    for (const Case& c : cases) {
        const DataSet rows = open(rep406CallsSql(from, to, c.language));
        std::vector<std::string> got;
        for (int r = 0; r < rows.rowCount(); ++r) got.push_back(rowText(rows, r, fields));
        EXPECT_EQ(got, c.rows);
    }
    // Each row costs as the totals cost it.
    TSetupDataRec settings;
    // Costs the rows of the wider query with its joined names, so that query must still supply the
    // stored columns the costing reads. Calls 1 and 2 appear with cost 0: leaving them out is a
    // matter for printing, not for this query.
    CostingEngine engine(data, settings);
    const DataSet rows = open(rep406CallsSql(from, to, Language::English));
    std::vector<std::string> costs;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const Result<Money> cost = storedCallCost(engine, rows, r);
        // Stops at the first call that cannot be costed, before the result is dereferenced.
        ASSERT_TRUE(cost.ok()) << str(cost.error());
        costs.push_back(str(cost->toShortString()));
    }
    EXPECT_EQ(costs, (std::vector<std::string>{"0", "0", "3", "2", "3", "1.5", "1.25"}));
}

TEST_F(ReportSelectionRep406, ExtensionsGroupTheUnbilledCalls) {
    struct Case {
        Language language;
        std::vector<std::string> rows;
    };
    // The counts and durations take in calls of cost 0, unlike the totals without the flag: 101
    // has three calls and 30 + 61 + 60 = 151 s. Billed call 7 is missing from 102, which is left
    // with 125 s.
    const std::vector<Case> cases = {
        {Language::English,
         {"100|-|-|-|1|40", "101|Walid|2|Management|3|151", "102|Ahmad|1|Sales|1|125",
          "103|Sami|2|Management|1|10", "105|-|-|-|1|60"}},
        {Language::Arabic,
         {"100|-|-|-|1|40", "101|وليد|2|الإدارة|3|151", "102|أحمد|1|المبيعات|1|125",
          "103|سامي|2|الإدارة|1|10", "105|-|-|-|1|60"}},
    };
    for (const Case& c : cases) {
        const DataSet rows = open(rep406ExtensionsSql(from, to, c.language));
        std::vector<std::string> got;
        for (int r = 0; r < rows.rowCount(); ++r)
            got.push_back(rowText(
                rows, r, {"Ext", "ExtName", "Dep_id", "DepName", "Calls_count", "Duration"}));
        EXPECT_EQ(got, c.rows);
    }
    // The same flag picks the template and the data set's name, so the two must change together; a
    // template paired with the other name would not find its fields.
    EXPECT_EQ(str(rep406Template(true)), "Rep406-2");
    EXPECT_EQ(str(rep406DataSet(true)), "Rep_406db2");
    EXPECT_EQ(str(rep406Template(false)), "Rep406-1");
    EXPECT_EQ(str(rep406DataSet(false)), "Rep_406db");
}

TEST(ReportSelectionRep406Tags, ExtensionTagsShowDurationsAndCosts) {
    struct Case {
        const char* label;
        std::optional<ExtensionTotals> totals;
        qint32 rounding;
        std::vector<std::string> tags;  // 201..205, 211..215, 220
    };
    // The fields are extension, durations and costs, the last two by call type; the costs start
    // empty and are set on the next line. 360000 s must show as 100:00:00, since hours go on past
    // 24.
    ExtensionTotals busy{101, {0, 65, 3600, 360000, 59}, {}};
    // The last cost is below half a cent but not 0. It prints as "0.00" and not as an empty text,
    // so emptiness is decided on the amount itself and not on its printed form.
    busy.cost = {Money(), Money(), money("1.25"), money("1234.5"), money("0.0049")};
    ExtensionTotals small{102, {0, 0, 30, 0, 0}, {}};
    small.cost = {Money(), Money(), money("0.4"), Money(), Money()};
    const std::vector<std::string> blank = {
        "00:00:00", "00:00:00", "00:00:00", "00:00:00", "00:00:00", "", "", "", "", "", ""};
    // The costs of busy add up to 1235.7549, shown as 1,235.75 without rounding and as 1,236.00
    // with rounding 3. With rounding 1 the 0.40 of small goes down to 0, and the sum's tag is then
    // empty although the cost's own tag still shows 0.40.
    const std::vector<Case> cases = {
        {"an extension without counted calls", std::nullopt, 0, blank},
        {"costs as #,0.00, zero empty; the sum unrounded",
         busy,
         0,
         {"00:00:00", "00:01:05", "01:00:00", "100:00:00", "00:00:59", "", "", "1.25", "1,234.50",
          "0.00", "1,235.75"}},
        {"the sum rounded up to a whole",
         busy,
         3,
         {"00:00:00", "00:01:05", "01:00:00", "100:00:00", "00:00:59", "", "", "1.25", "1,234.50",
          "0.00", "1,236.00"}},
        {"a sum that rounds to 0 is empty",
         small,
         1,
         {"00:00:00", "00:00:00", "00:00:30", "00:00:00", "00:00:00", "", "", "0.40", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A null pointer stands for an extension that has no totals, as findExtensionTotals
        // returns it. It must give the full set of blank tags rather than none.
        const QHash<int, QString> tags =
            rep406ExtensionTags(c.totals ? &*c.totals : nullptr, c.rounding);
        std::vector<std::string> got;
        for (int tag : {201, 202, 203, 204, 205, 211, 212, 213, 214, 215, 220})
            got.push_back(str(tags.value(tag, QStringLiteral("<none>"))));
        EXPECT_EQ(got, c.tags);
        EXPECT_EQ(tags.size(), 11);
    }
    // A row is dropped when its cost is exactly 0 and zero costs are not wanted. The smallest
    // amount and a negative one both differ from 0 and are printed.
    EXPECT_TRUE(printsDetailRow(Money(), true));
    EXPECT_FALSE(printsDetailRow(Money(), false));
    EXPECT_TRUE(printsDetailRow(money("0.0001"), false));
    EXPECT_TRUE(printsDetailRow(money("-1"), false));
}

Rep408Selection rep408(Rep408Range range, std::function<void(Rep408Selection&)> edit = {}) {
    Rep408Selection s;
    s.range = range;
    // Calling an empty std::function throws, so the edit is run only when one was given; without
    // it the selection keeps the defaults apart from its range.
    if (edit) edit(s);
    return s;
}

TEST(ReportSelectionRep408, ValidationRefusesMissingAndNonNumericChoices) {
    using R = Rep408Range;
    // These helpers return an edit that runs later, after their own parameters are gone, so the
    // pointers are captured by value. They point to string literals, which last for the whole
    // program.
    auto invoices = [](const char* a, const char* b) {
        return [a, b](Rep408Selection& s) {
            s.invoiceFrom = QString::fromUtf8(a);
            s.invoiceTo = QString::fromUtf8(b);
        };
    };
    auto exts = [](const char* a, const char* b) {
        return [a, b](Rep408Selection& s) {
            s.extFrom = QString::fromUtf8(a);
            s.extTo = QString::fromUtf8(b);
        };
    };
    auto dept = [](const char* d) {
        return [d](Rep408Selection& s) { s.department = QString::fromUtf8(d); };
    };
    auto customer = [](const char* c) {
        return [c](Rep408Selection& s) { s.customer = QString::fromUtf8(c); };
    };
    struct Case {
        const char* label;
        Rep408Selection selection;
        qint32 message;
    };
    // Message 0 means that the selection is accepted; otherwise it is the id of a screen text.
    // Only the boxes of the chosen range count, blanks round a number or name are allowed, and a
    // name of blanks is as good as none.
    const std::vector<Case> cases = {
        {"department chosen", rep408(R::Department, dept("3")), 0},
        {"department with blanks", rep408(R::Department, dept(" 4 ")), 0},
        {"no department", rep408(R::Department), kRep408BadDepartment},
        {"department not a number", rep408(R::Department, dept("3 Or 1=1")), kRep408BadDepartment},
        {"customer", rep408(R::Customer, customer("O'Brien")), 0},
        {"no customer", rep408(R::Customer), kRep408BadCustomer},
        {"blank customer", rep408(R::Customer, customer("   ")), kRep408BadCustomer},
        {"invoices", rep408(R::InvoiceGroup, invoices("47", "50")), 0},
        {"invoices, first empty", rep408(R::InvoiceGroup, invoices("", "50")), kRep408BadInvoices},
        {"invoices, last empty", rep408(R::InvoiceGroup, invoices("47", "")), kRep408BadInvoices},
        {"invoices, letter O for zero", rep408(R::InvoiceGroup, invoices("47", "5O")),
         kRep408BadInvoices},
        {"invoices, a digit group", rep408(R::InvoiceGroup, invoices("4 7", "50")),
         kRep408BadInvoices},
        {"invoices, SQL in the box", rep408(R::InvoiceGroup, invoices("1", "2) Or (1=1")),
         kRep408BadInvoices},
        {"invoices beyond a whole number", rep408(R::InvoiceGroup, invoices("1", "99999999999")),
         kRep408BadInvoices},
        {"extensions", rep408(R::ExtensionGroup, exts("101", "105")), 0},
        {"extensions, one empty", rep408(R::ExtensionGroup, exts("101", "")), kRep408BadExtensions},
        {"extensions, decimal", rep408(R::ExtensionGroup, exts("101.5", "105")),
         kRep408BadExtensions},
        {"date range needs no box", rep408(R::DateRange, invoices("x", "y")), 0},
        {"all departments needs no box", rep408(R::AllDepartments, dept("x")), 0},
        {"other ranges' boxes do not matter",
         rep408(R::InvoiceGroup,
                [](Rep408Selection& s) {
                    s.invoiceFrom = QStringLiteral("1");
                    s.invoiceTo = QStringLiteral("2");
                    s.extFrom = QStringLiteral("x");
                }),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rep408Validation(c.selection), c.message);
        // The clause must refuse exactly what the validation refuses, with the same message, so no
        // statement can be built from a selection that did not pass.
        const Result<QString> where = rep408WhereClause(c.selection, Language::English);
        EXPECT_EQ(where.ok(), c.message == 0);
        if (c.message) {
            EXPECT_EQ(where.error(), screenText(kRep408Texts, c.message, Language::English));
        }
    }
    EXPECT_EQ(str(rep408WhereClause(rep408(R::Customer), Language::Arabic).error()),
              "بيانات العميل غير صحيحة.");
}

TEST(ReportSelectionRep408, WhereClauseJoinsRangeAndPosting) {
    using R = Rep408Range;
    struct Case {
        Rep408Selection selection;
        const char* where;
    };
    // The clause is empty or starts with " Where ", blank included, because it is put straight
    // into the statement. Range and posting are joined by And, and a selection with posting alone
    // starts the clause itself.
    const std::vector<Case> cases = {
        {rep408(R::AllDepartments), ""},
        {rep408(R::AllDepartments, [](Rep408Selection& s) { s.posting = Rep408Posting::Posted; }),
         " Where (Posted=1)"},
        {rep408(R::InvoiceGroup,
                [](Rep408Selection& s) {
                    s.invoiceFrom = QStringLiteral("47");
                    s.invoiceTo = QStringLiteral("50");
                    s.posting = Rep408Posting::Unposted;
                }),
         " Where (Invoices.Invoice_id Between 47 And 50) And (Posted=0)"},
        {rep408(R::ExtensionGroup,
                [](Rep408Selection& s) {
                    s.extFrom = QStringLiteral(" 0101 ");
                    s.extTo = QStringLiteral("105");
                }),
         " Where (Invoices.Ext Between 101 And 105)"},
        {rep408(R::Customer, [](Rep408Selection& s) { s.customer = QStringLiteral(" O'Brien "); }),
         " Where (Cust_name = 'O''Brien')"},
        {rep408(R::DateRange,
                [](Rep408Selection& s) {
                    s.from = QDate(2015, 3, 1);
                    s.to = QDate(2015, 3, 31);
                }),
         " Where ((((CAST (CONVERT(varchar,Invoice_date,112) as INT ))) Between 20150301 And "
         "20150331 ) )"},
        {rep408(R::Department,
                [](Rep408Selection& s) {
                    s.department = QStringLiteral("2");
                    s.posting = Rep408Posting::Posted;
                }),
         " Where (Dep_id=2) And (Posted=1)"},
    };
    // The language only matters for the error text, so any would do for these accepted selections.
    for (const Case& c : cases) {
        const Result<QString> where = rep408WhereClause(c.selection, Language::English);
        ASSERT_TRUE(where.ok()) << str(where.error());
        EXPECT_EQ(str(*where), c.where);
    }
    // The column Ext exists in both joined tables, so it is written with its table's name here and
    // in the clause. The order is department, extension, date and id.
    EXPECT_EQ(str(rep408InvoicesSql(QStringLiteral(" Where (Posted=0)"))),
              "Select Invoices.*, Table_03.Dep_id From Invoices Inner Join Table_03 On "
              "Invoices.Ext = Table_03.Ext  Where (Posted=0) Order By Table_03.Dep_id, "
              "Invoices.Ext, Invoice_date, Invoice_id;");
}

TEST_F(ReportSelectionDb, Rep408ListsTheChosenInvoices) {
    addDepartments();
    // 46 and 50 lie on the first and last second of March, 45 and 51 outside it. 49 belongs to a
    // customer whose name itself contains quotes, and 52 to an extension without a row in
    // Table_03, which the inner join leaves out.
    exec(QStringLiteral(
        "Insert Into Invoices (Invoice_id, Invoice_date, Ext, Cust_name, Posted) Values "
        "(45, '2015-02-27 10:00:00', 101, 'Walid', 0), "
        "(46, '2015-03-01 00:00:00', 102, 'O''Brien', 1), "
        "(47, '2015-03-02 10:00:00', 101, 'Walid', 0), "
        "(48, '2015-03-02 11:00:00', 103, 'Sami', 1), "
        "(49, '2015-03-03 10:00:00', 102, 'x'' Or ''1''=''1', 0), "
        "(50, '2015-03-31 23:59:59', 103, 'Sami', 0), "
        "(51, '2015-04-01 00:00:00', 101, 'Walid', 0), "
        "(52, '2015-03-05 10:00:00', 999, 'Nobody', 0)"));
    using R = Rep408Range;
    struct Case {
        const char* label;
        Rep408Selection selection;
        std::vector<qint64> invoices;
    };
    // The lists follow department before extension: 102 is in department 1 and 101 and 103 are in
    // department 2. That is why invoices 47 to 50 come out as 49, 47, 50 when unposted.
    const std::vector<Case> cases = {
        {"invoices 47 to 50, unposted",
         rep408(R::InvoiceGroup,
                [](Rep408Selection& s) {
                    s.invoiceFrom = QStringLiteral("47");
                    s.invoiceTo = QStringLiteral("50");
                    s.posting = Rep408Posting::Unposted;
                }),
         {49, 47, 50}},
        {"invoices 47 to 50, posted",
         rep408(R::InvoiceGroup,
                [](Rep408Selection& s) {
                    s.invoiceFrom = QStringLiteral("47");
                    s.invoiceTo = QStringLiteral("50");
                    s.posting = Rep408Posting::Posted;
                }),
         {48}},
        {"all, by department, extension, date; invoices of unknown extensions left out",
         rep408(R::AllDepartments),
         {46, 49, 45, 47, 51, 48, 50}},
        {"a customer with a quote",
         rep408(R::Customer, [](Rep408Selection& s) { s.customer = QStringLiteral("O'Brien"); }),
         {46}},
        {"a quote in the name finds that text only",
         rep408(R::Customer,
                [](Rep408Selection& s) { s.customer = QStringLiteral("x' Or '1'='1"); }),
         {49}},
        {"a name nobody has",
         rep408(R::Customer, [](Rep408Selection& s) { s.customer = QStringLiteral("Walid' --"); }),
         {}},
        {"March, first and last second included",
         rep408(R::DateRange,
                [](Rep408Selection& s) {
                    s.from = QDate(2015, 3, 1);
                    s.to = QDate(2015, 3, 31);
                }),
         {46, 49, 47, 48, 50}},
        {"extensions 102 to 103",
         rep408(R::ExtensionGroup,
                [](Rep408Selection& s) {
                    s.extFrom = QStringLiteral("102");
                    s.extTo = QStringLiteral("103");
                }),
         {46, 49, 48, 50}},
        {"department 2",
         rep408(R::Department, [](Rep408Selection& s) { s.department = QStringLiteral("2"); }),
         {45, 47, 51, 48, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<QString> where = rep408WhereClause(c.selection, Language::English);
        ASSERT_TRUE(where.ok()) << str(where.error());
        // Compares the ids in order, so this checks the sorting together with the choice of
        // invoices.
        EXPECT_EQ(numbers(open(rep408InvoicesSql(*where)), "Invoice_id"), c.invoices);
    }
}

TEST_F(ReportSelectionDb, Rep408CallsAreThoseOfOneInvoiceWithTheirNames) {
    // Call 3 refers to this key, the one key name the result has to show.
    exec(
        QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e) "
                       "Values (9002, 5, '2099', 'مصر', 'Egypt')"));
    // Calls 4 and 5 belong to another invoice and to none, so neither may appear. The calls of
    // invoice 47 are added with the latest first and must come back as 1, 2, 3.
    addCalls({
        {3, "2015-03-02 10:00:00", 5, 101, 60, "2", 47, 9002},
        {1, "2015-03-02 09:00:00", 3, 101, 60, "1", 47},
        {2, "2015-03-02 09:30:00", 9, 101, 60, "1", 47},  // a call type no list names
        {4, "2015-03-02 11:00:00", 3, 101, 60, "1", 48},
        {5, "2015-03-02 11:00:00", 3, 101, 60, "1"},
    });
    // Each row carries the names in both languages at once, so this statement needs no language.
    // Call 2 stays in the list with null names, because a call missing from an invoice would leave
    // its sum unexplained.
    const DataSet rows = open(rep408CallsSql(47));
    std::vector<std::string> got;
    for (int r = 0; r < rows.rowCount(); ++r)
        got.push_back(
            rowText(rows, r, {"Call_id", "TypeNameA", "TypeNameE", "KeyNameA", "KeyNameE"}));
    EXPECT_EQ(got, (std::vector<std::string>{"1|محلي|Local|-|-", "2|-|-|-|-",
                                             "3|دولي|International|مصر|Egypt"}));
}

TEST(ReportSelectionRep408, TemplateVariablesAndExtraName) {
    using R = Rep408Range;
    struct Case {
        Rep408Range range;
        Rep408Calls calls;
        const char* name;
    };
    // Detailed calls decide the template by themselves; the range matters for totals alone, where
    // all departments have a form of their own and the other two ranges share one.
    const std::vector<Case> cases = {
        {R::AllDepartments, Rep408Calls::Totals, "Rep408-2"},
        {R::Department, Rep408Calls::Totals, "Rep408-1"},
        {R::InvoiceGroup, Rep408Calls::Totals, "Rep408-1"},
        {R::AllDepartments, Rep408Calls::Detailed, "Rep408-3"},
        {R::Customer, Rep408Calls::Detailed, "Rep408-3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            str(rep408Template(rep408(c.range, [&](Rep408Selection& s) { s.calls = c.calls; }))),
            c.name);

    TSetupDataRec settings;
    settings.InvTail1 = QStringLiteral("Thank you");
    // A tail line of blanks counts as empty: its variable is left out altogether, so the count
    // below comes to five: T1, T3, ShowLocal, PrintZeroCost and ExtraName.
    settings.InvTail2 = QStringLiteral("   ");
    settings.InvTail3 = QStringLiteral("Paid at the desk");
    settings.PrintZeroCost = false;
    settings.ExtraName = QStringLiteral("Service");
    const ReportVariables v = rep408DetailedVariables(settings, true);
    EXPECT_EQ(str(v.value(QStringLiteral("T1")).toString()), "Thank you");
    EXPECT_FALSE(v.contains(QStringLiteral("T2")));
    EXPECT_EQ(str(v.value(QStringLiteral("T3")).toString()), "Paid at the desk");
    EXPECT_EQ(v.value(QStringLiteral("ShowLocal")), QVariant(true));
    EXPECT_EQ(v.value(QStringLiteral("PrintZeroCost")), QVariant(false));
    EXPECT_EQ(str(v.value(QStringLiteral("ExtraName")).toString()), "Service");
    EXPECT_EQ(v.size(), 5);

    // Type 0 means no extra cost and gives no tag, which differs from a tag with an empty text.
    // Types 1 and 2 both show the name.
    for (int type : {0, 1, 2}) {
        settings.ExtraCostType = type;
        const std::optional<QString> tag = rep408ExtraNameTag(settings);
        EXPECT_EQ(tag.has_value(), type != 0) << type;
        if (tag) {
            EXPECT_EQ(str(*tag), "Service");
        }
    }
}

Rep409Selection rep409(std::function<void(Rep409Selection&)> edit) {
    // Starts from the defaults, which are all extensions, no ticked call type and no period, and
    // leaves the rest to the edit.
    Rep409Selection s;
    edit(s);
    return s;
}
auto extensions(const char* a, const char* b) {
    return [a, b](Rep409Selection& s) {
        // The two boxes are read only when this flag is off, so setting the texts without it would
        // have no effect.
        s.allExtensions = false;
        s.extFrom = QString::fromLatin1(a);
        s.extTo = QString::fromLatin1(b);
    };
}
auto march(std::function<void(Rep409Selection&)> more = {}) {
    return [more](Rep409Selection& s) {
        s.dateRange = true;
        s.from = QDate(2015, 3, 1);
        s.to = QDate(2015, 3, 31);
        // The further edit runs last, so a case can take away one of the dates just set; it is
        // checked first, since an empty function must not be called.
        if (more) more(s);
    };
}
auto types(std::initializer_list<int> ticked, std::function<void(Rep409Selection&)> more = {}) {
    // The vector gives the returned edit its own copy. A captured initializer_list would merely
    // refer to an array that ends with the calling expression.
    std::vector<int> t(ticked);
    return [t, more](Rep409Selection& s) {
        // Call types count from 1 and the ticks from 0, so international, type 5, is element 4. A
        // number outside 1 to 5 must not be passed.
        for (int type : t) s.callTypes[type - 1] = true;
        if (more) more(s);
    };
}

TEST(ReportSelectionRep409, ValidationOfExtensionsAndDates) {
    struct Case {
        const char* label;
        Rep409Selection selection;
        qint32 message;
    };
    // The last box may be empty, which means one extension, but the first may not. Both boxes are
    // also read as one number: 2147483647 fits by itself, while followed by 1 it becomes
    // 21474836471 and is refused. A lone "-" fails although "-5" written together would be a
    // number.
    const std::vector<Case> cases = {
        {"all extensions, boxes not read",
         rep409([](Rep409Selection& s) { s.extFrom = QStringLiteral("x"); }), 0},
        {"one extension", rep409(extensions("101", "")), 0},
        {"a range", rep409(extensions(" 101", "105 ")), 0},
        {"first box empty", rep409(extensions("", "105")), kRep409BadExtensions},
        {"first box blank", rep409(extensions("  ", "")), kRep409BadExtensions},
        {"a letter", rep409(extensions("1a", "")), kRep409BadExtensions},
        {"a blank inside a box", rep409(extensions("101", "1 05")), kRep409BadExtensions},
        {"a sign alone makes a number only when written together", rep409(extensions("-", "5")),
         kRep409BadExtensions},
        {"too large when written together", rep409(extensions("2147483647", "1")),
         kRep409BadExtensions},
        {"SQL in the box", rep409(extensions("101) Or (1=1", "")), kRep409BadExtensions},
        {"a period", rep409(march()), 0},
        {"a period without its first date",
         rep409(march([](Rep409Selection& s) { s.from = QDate(); })), kRep409BadDate},
        {"a period without its last date",
         rep409(march([](Rep409Selection& s) { s.to = QDate(); })), kRep409BadDate},
        {"dates not read without a period", rep409([](Rep409Selection& s) { s.from = QDate(); }),
         0},
        {"extensions are checked first", rep409(march([](Rep409Selection& s) {
             s.from = QDate();
             // Applies the helper's edit directly to this selection, so that both the boxes and
             // the first date are wrong and the message shows which check comes first.
             extensions("", "")(s);
         })),
         kRep409BadExtensions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rep409Validation(c.selection), c.message);
        // The statement goes through the same checks, so a refused selection gives the message in
        // the language asked for and no SQL.
        const Result<QString> sql = rep409Sql(c.selection, Language::Arabic);
        EXPECT_EQ(sql.ok(), c.message == 0);
        if (c.message) {
            EXPECT_EQ(sql.error(), screenText(kRep409Texts, c.message, Language::Arabic));
        }
    }
}

TEST_F(ReportSelectionDb, Rep409ListsExtensionsAndTheirHours) {
    // Call 6 has no duration, so 104 must not appear even where its type and date fit. Call 2 ends
    // the period on its last second, and call 5 misses it by one second.
    addCalls({
        {1, "2015-03-10 10:00:00", 3, 101, 5400},
        {2, "2015-03-31 23:59:59", 5, 101, 1801},
        {3, "2015-02-10 10:00:00", 3, 101, 3601},
        {4, "2015-03-01 00:00:00", 5, 102, 100},
        {5, "2015-04-01 00:00:00", 3, 103, 100},
        {6, "2015-03-05 10:00:00", 3, 104, 0},
        {7, "2015-03-05 10:00:00", 1, 105, 30},
    });
    struct Case {
        const char* label;
        Rep409Selection selection;
        const char* sql;
        std::vector<qint64> exts;
        qint64 dur101;  // Dur of extension 101 under the same filters
    };
    // For 101 all calls make 10802 s, 3 hours. The local ones make 9001 s, just over two and a
    // half, so 3; in March they make 5400 s, exactly one and a half, so 1. With the international
    // call of March it is 7201 s, 2 hours.
    const std::vector<Case> cases = {
        {"everything",
         Rep409Selection{},
         "Select DISTINCT Ext From Calls where (Duration > 0) Order By Ext",
         {101, 102, 103, 105},
         3},
        {"local calls",
         rep409(types({3})),
         "Select DISTINCT Ext From Calls where  ( (Call_Type=3) )  And (Duration > 0) Order By Ext",
         {101, 103},
         3},
        {"local calls of March",
         rep409(types({3}, march())),
         "Select DISTINCT Ext From Calls where  ( (Call_Type=3) )  And (Call_date Between "
         "'2015-03-01 00:00:00' And '2015-03-31 23:59:59' ) And (Duration > 0) Order By Ext",
         {101},
         1},
        {"local and international calls of March",
         rep409(types({3, 5}, march())),
         "Select DISTINCT Ext From Calls where  ( (Call_Type=3) OR (Call_Type=5) )  And (Call_date "
         "Between '2015-03-01 00:00:00' And '2015-03-31 23:59:59' ) And (Duration > 0) Order By "
         "Ext",
         {101, 102},
         2},
        {"one extension",
         rep409(extensions("0103", "")),
         "Select DISTINCT Ext From Calls where Ext =103 And (Duration > 0) Order By Ext",
         {103},
         3},
        {"a range of extensions",
         rep409(extensions("102", "104")),
         "Select DISTINCT Ext From Calls where (Ext Between 102 And 104) And (Duration > 0) Order "
         "By Ext",
         {102, 103},
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<QString> sql = rep409Sql(c.selection, Language::English);
        ASSERT_TRUE(sql.ok()) << str(sql.error());
        EXPECT_EQ(str(*sql), c.sql);
        EXPECT_EQ(numbers(open(*sql), "Ext"), c.exts);
        // The hours follow the ticked types and the period but not the extension boxes: the case
        // that lists 103 alone still gives 3 for 101. The extension is passed separately, once per
        // printed row.
        const Result<qint64> dur = rep409Dur(data, c.selection, 101);
        ASSERT_TRUE(dur.ok()) << str(dur.error());
        EXPECT_EQ(*dur, c.dur101);
    }
    // An extension without calls has nothing to add up; that must come to 0 hours and not to an
    // error.
    const Result<qint64> none = rep409Dur(data, Rep409Selection{}, 999);
    ASSERT_TRUE(none.ok()) << str(none.error());
    EXPECT_EQ(*none, 0);
}

TEST(ReportSelectionRep409, HoursRoundUpOnlyAboveOneHalf) {
    // Exactly half an hour goes down: 1800 s gives 0 and 5400 s gives 1, while one second more
    // gives 1 and 2. Rounding halves up or to the even number would turn 5400 s into 2.
    const std::vector<std::pair<qint64, qint64>> cases = {
        {0, 0},    {1799, 0}, {1800, 0}, {1801, 1},     {3600, 1},
        {5400, 1}, {5401, 2}, {7199, 2}, {360000, 100},
    };
    for (const auto& [seconds, hours] : cases) EXPECT_EQ(roundedHours(seconds), hours) << seconds;
}

TEST(ReportSelectionRep409, TitleNamesTheCallTypesAndThePeriod) {
    struct Case {
        Rep409Selection selection;
        Language language;
        const char* title;
    };
    // Ticked types are joined by "/"; with none ticked all five are named, joined by a backslash,
    // so that differs from ticking all five. Without a period the title ends in a blank.
    const std::vector<Case> cases = {
        {rep409(types({3, 5})), Language::English, "Rate for Local/International Calls "},
        {Rep409Selection{}, Language::English,
         "Rate for Incoming\\Internal\\Local\\National\\International Calls "},
        {rep409(types({3}, march())), Language::English,
         "Rate for Local Calls In 01-03-2015  --  31-03-2015"},
        {rep409(types({3, 5}, march())), Language::Arabic,
         "معدل المكالمات محلي/دولي  خلال 01-03-2015  --  31-03-2015"},
        {rep409(types({1, 2, 3, 4, 5})), Language::English,
         "Rate for Incoming/Internal/Local/National/International Calls "},
    };
    // The dates in the title come from the two texts passed here, while the selection only decides
    // whether a period is shown; that is why the cases without one can be given the same texts.
    for (const Case& c : cases)
        EXPECT_EQ(str(rep409Title(c.selection, c.language, QStringLiteral("01-03-2015"),
                                  QStringLiteral("31-03-2015"))),
                  c.title);
}

}  // namespace
}  // namespace quorvane
