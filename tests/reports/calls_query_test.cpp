// The calls query: validation order, the SQL it writes, and that SQL run on a real database
// (SQLite, and PostgreSQL when the test server is configured): the calls each criterion selects,
// the sortings, the deletion of unbilled calls, the costs of the rows and the browse by day.
#include "reports/calls_query.h"

#include "../dbadmin/test_databases.h"

#include "common/money.h"
#include "common/sql_literal.h"
#include "common/setup_data.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/sql_dialect.h"
#include "dbadmin/table_script.h"
#include "tariff/costing.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvane {
namespace {

using Edit = std::function<void(CallsQueryCriteria&)>;

// Starts from default criteria, with nothing ticked, and lets the edit change just what a case is
// about. The test for a null edit is needed because calling an empty std::function throws; cases
// such as "nothing ticked" pass nullptr on purpose.
CallsQueryCriteria criteria(const Edit& edit) {
    CallsQueryCriteria c;
    if (edit) edit(c);
    return c;
}

// Qt text is compared as std::string so that a failing check prints it readably.
std::string str(const QString& text) {
    return text.toStdString();
}
// One item goes on each line, so a failure shows which condition differs. The join hides one
// difference: an empty list and a list holding one empty string both become "".
std::string str(const QStringList& texts) {
    return texts.join(u'\n').toStdString();
}

// ---- Validation ----

TEST(CallsQuery, ValidationRefusesWhatWouldReachSql) {
    struct Case {
        const char* label;
        Edit edit;
        // 0 means the criteria are accepted; another value is the id of the refusal's message in
        // kCallsQueryTexts.
        int expected;
    };
    // A box is checked only while its tick is on, and a key also needs the tick of its call type:
    // cityKey without national passes even with no code. Hours may have a blank or mask character
    // in front (" 8:00", "_9:05"), but "08:5" is refused for its single minute digit. Numbers stop
    // at 2147483647, and one more gives 106. A quote in a phone passes here, because it is doubled
    // later when the SQL is written.
    const std::vector<Case> cases = {
        {"nothing ticked", nullptr, 0},
        {"date range", [](auto& c) { c.date = true, c.dateFrom = 20150301, c.dateTo = 20150331; },
         0},
        {"date with an empty first box",
         [](auto& c) { c.date = true, c.dateFrom = 0, c.dateTo = 20150331; }, 101},
        {"date with an empty second box",
         [](auto& c) { c.date = true, c.dateFrom = 20150301, c.dateTo = 0; }, 101},
        {"date that is no calendar day",
         [](auto& c) { c.date = true, c.dateFrom = 20150230, c.dateTo = 20150331; }, 101},
        {"unticked date is not checked", [](auto& c) { c.dateFrom = 0; }, 0},
        {"time range", [](auto& c) { c.time = true, c.timeFrom = "08:00", c.timeTo = "23:59"; }, 0},
        {"time with the mask's blanks",
         [](auto& c) { c.time = true, c.timeFrom = " 8:00", c.timeTo = "_9:05"; }, 0},
        {"empty time box", [](auto& c) { c.time = true, c.timeFrom = "", c.timeTo = "09:00"; },
         102},
        {"time box of mask only",
         [](auto& c) { c.time = true, c.timeFrom = "08:00", c.timeTo = "__:__"; }, 102},
        {"hour 24", [](auto& c) { c.time = true, c.timeFrom = "24:00", c.timeTo = "09:00"; }, 102},
        {"minute 60", [](auto& c) { c.time = true, c.timeFrom = "08:60", c.timeTo = "09:00"; },
         102},
        {"one minute digit",
         [](auto& c) { c.time = true, c.timeFrom = "08:5", c.timeTo = "09:00"; }, 102},
        {"no colon", [](auto& c) { c.time = true, c.timeFrom = "0800", c.timeTo = "09:00"; }, 102},
        {"quote in a time",
         [](auto& c) { c.time = true, c.timeFrom = "08:00'", c.timeTo = "09:00"; }, 102},
        {"city key", [](auto& c) { c.national = c.cityKey = true, c.cityKeyCode = "2"; }, 0},
        {"city key without a code", [](auto& c) { c.national = c.cityKey = true; }, 103},
        {"city key that is no number",
         [](auto& c) { c.national = c.cityKey = true, c.cityKeyCode = "2 or 1=1"; }, 103},
        {"city key hidden while national is not ticked", [](auto& c) { c.cityKey = true; }, 0},
        {"country key without a code",
         [](auto& c) { c.international = c.countryKey = true, c.countryKeyCode = " "; }, 104},
        {"country key hidden while international is not ticked",
         [](auto& c) { c.countryKey = true; }, 0},
        {"blank phone", [](auto& c) { c.phone = true, c.phoneText = "  "; }, 105},
        {"phone with a quote", [](auto& c) { c.phone = true, c.phoneText = "5'5"; }, 0},
        {"duration alone", [](auto& c) { c.duration = true, c.durationFrom = "60"; }, 0},
        {"duration with blanks around",
         [](auto& c) { c.duration = true, c.durationFrom = " 60 ", c.durationTo = " 120"; }, 0},
        {"empty duration", [](auto& c) { c.duration = true; }, 106},
        {"duration that is no number",
         [](auto& c) { c.duration = true, c.durationFrom = "1 or 1=1"; }, 106},
        {"second duration box that is no number",
         [](auto& c) { c.duration = true, c.durationFrom = "60", c.durationTo = "x"; }, 106},
        {"negative duration", [](auto& c) { c.duration = true, c.durationFrom = "-5"; }, 106},
        {"duration beyond an integer",
         [](auto& c) { c.duration = true, c.durationFrom = "2147483648"; }, 106},
        {"largest duration", [](auto& c) { c.duration = true, c.durationFrom = "2147483647"; }, 0},
        {"empty trunk", [](auto& c) { c.trunk = true, c.trunkTo = "4"; }, 107},
        {"trunk that is no number", [](auto& c) { c.trunk = true, c.trunkFrom = "1.5"; }, 107},
        {"extensions", [](auto& c) { c.extension = true, c.extensionText = "101,105-110"; }, 0},
        {"extension with a side missing",
         [](auto& c) { c.extension = true, c.extensionText = "5-"; }, 0},
        {"empty extension", [](auto& c) { c.extension = true; }, 108},
        {"extension of letters only", [](auto& c) { c.extension = true, c.extensionText = "abc"; },
         108},
        {"extension of separators only",
         [](auto& c) { c.extension = true, c.extensionText = ",,-,"; }, 108},
        {"extension item with three numbers",
         [](auto& c) { c.extension = true, c.extensionText = "101,1-2-3"; }, 108},
        {"extension beyond an integer",
         [](auto& c) { c.extension = true, c.extensionText = "99999999999"; }, 108},
        {"one user", [](auto& c) { c.user = true, c.userFirst = "105"; }, 0},
        {"no user", [](auto& c) { c.user = true, c.userSecond = "105"; }, 109},
        {"user that is no extension number", [](auto& c) { c.user = true, c.userFirst = "Ali"; },
         109},
        {"second user that is no extension number",
         [](auto& c) { c.user = true, c.userFirst = "105", c.userSecond = "1;"; }, 109},
        {"empty Code A", [](auto& c) { c.codeA = true; }, 110},
        {"blank Code B", [](auto& c) { c.codeB = true, c.codeBText = " "; }, 111},
        {"department", [](auto& c) { c.department = true, c.departmentNumber = "2"; }, 0},
        {"no department", [](auto& c) { c.department = true; }, 114},
        {"department that is no number",
         [](auto& c) { c.department = true, c.departmentNumber = "2)"; }, 114},
    };
    for (const Case& c : cases) {
        // All rows share the one check below, so the label is what tells which row failed.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(validateCallsQuery(criteria(c.edit)), c.expected);
    }
}

// Every criterion wrong at once; putting them right one after the other shows the order in
// which they are checked. Each refusal has its message in both languages.
TEST(CallsQuery, ValidationReportsTheFirstFailureInOrder) {
    CallsQueryCriteria c;
    // The keys are ticked together with their call types; without national and international, the
    // codes 103 and 104 could not come up, as hidden keys are not checked.
    c.date = c.time = c.national = c.cityKey = c.international = c.countryKey = true;
    c.phone = c.duration = c.trunk = c.extension = c.user = c.codeA = c.codeB = true;
    c.department = true;
    // The other boxes fail because they are left at their defaults. This one holds a letter
    // instead, which cleanExtensionText drops, so it fails as empty with 108.
    c.extensionText = "x";
    struct Step {
        int expected;
        Edit fix;
    };
    // The order of the rows is the order of the checks, and each fix touches one criterion only.
    // The ids go from 111 to 114 without a gap in the checking: text 113 in the same table is the
    // select part of the query, not a refusal.
    const std::vector<Step> steps = {
        {101, [](auto& c) { c.dateFrom = c.dateTo = 20150301; }},
        {102, [](auto& c) { c.timeFrom = c.timeTo = "10:00"; }},
        {103, [](auto& c) { c.cityKeyCode = "2"; }},
        {104, [](auto& c) { c.countryKeyCode = "966"; }},
        {105, [](auto& c) { c.phoneText = "555"; }},
        {106, [](auto& c) { c.durationFrom = "60"; }},
        {107, [](auto& c) { c.trunkFrom = "1"; }},
        {108, [](auto& c) { c.extensionText = "101"; }},
        {109, [](auto& c) { c.userFirst = "101"; }},
        {110, [](auto& c) { c.codeAText = "A"; }},
        {111, [](auto& c) { c.codeBText = "B"; }},
        {114, [](auto& c) { c.departmentNumber = "1"; }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.expected);
        EXPECT_EQ(validateCallsQuery(c), step.expected);
        EXPECT_FALSE(screenText(kCallsQueryTexts, step.expected, Language::English).isEmpty());
        EXPECT_FALSE(screenText(kCallsQueryTexts, step.expected, Language::Arabic).isEmpty());
        // The fix comes after the checks and c is kept between rounds. Done earlier, it would
        // clear the failure that the row expects: the first round must still see the bad dates to
        // get 101.
        step.fix(c);
    }
    EXPECT_EQ(validateCallsQuery(c), 0);
}

// ---- SQL text ----

TEST(CallsQuery, CleanExtensionTextKeepsDigitsCommasAndHyphens) {
    // Dropping a character closes the gap it leaves, so digits on both sides join into one number:
    // in the second text "10a1" becomes 101, "1 05" becomes 105 and "1x10" becomes 110. A text of
    // letters and quotes comes out empty, which validation refuses with 108.
    EXPECT_EQ(cleanExtensionText(u"101,105-110"), QStringLiteral("101,105-110"));
    EXPECT_EQ(cleanExtensionText(u" 10a1, 1 05 - 1x10;"), QStringLiteral("101,105-110"));
    EXPECT_EQ(cleanExtensionText(u"Ali's"), QString());
    // QChar::isDigit accepts these digits too, so a filter built on it would let them through to
    // the SQL. The comma stays, as separators are kept whatever stands around them.
    EXPECT_EQ(cleanExtensionText(u"١٠١,5"), QStringLiteral(",5"));  // Arabic-Indic digits dropped
}

TEST(CallsQuery, ConditionsAreWrittenAsTheScreenBuildsThem) {
    struct Case {
        const char* label;
        Edit edit;
        // One item for each criterion, to be joined with And later. The ticked call types are
        // together one item, joined with Or inside it, since a call has a single type and And
        // would select nothing.
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"no criterion", nullptr, {}},
        {"date",
         [](auto& c) { c.date = true, c.dateFrom = 20150301, c.dateTo = 20150331; },
         {"(((CAST (CONVERT(varchar,Calls.Call_date,112) as INT )) Between 20150301 And "
          "20150331))"}},
        {"time, hours padded",
         [](auto& c) { c.time = true, c.timeFrom = " 8:00", c.timeTo = "12:30"; },
         {"(( convert (varchar, Calls.Call_date,108))  Between '08:00:00'  and  '12:30:00'  )"}},
        {"national with city key 2 and local",
         [](auto& c) {
             // The key narrows national calls alone. It is bracketed with type 4 before the Or, so
             // local calls (type 3) are selected whatever their key is.
             c.national = c.cityKey = c.local = true;
             c.cityKeyCode = "2";
         },
         {"(((Calls.Call_type=4) And (Calls.Call_key=2)) Or (Calls.Call_type=3))"}},
        {"city key written as a plain number",
         [](auto& c) {
             // The code is read as a number and written anew, not copied: " 002 " loses its blanks
             // and leading zeros and becomes 2. Text that is no number therefore cannot get into
             // the statement.
             c.national = c.cityKey = true;
             c.cityKeyCode = " 002 ";
         },
         {"(((Calls.Call_type=4) And (Calls.Call_key=2)))"}},
        {"every call type, keys unticked",
         [](auto& c) {
             // The types come out in the fixed order 4, 5, 1, 2, 3, whatever order they were
             // ticked in. Calls not answered are no call type of their own but those with Con_Code
             // above 1, so they are an alternative beside the types.
             c.incoming = c.internal = c.local = c.national = c.international = true;
             c.notAnswered = true;
             c.cityKeyCode = "2";  // a code without the tick does not count
         },
         {"((Calls.Call_type=4) Or (Calls.Call_type=5) Or (Calls.Call_type=1) Or "
          "(Calls.Call_type=2) Or (Calls.Call_type=3) Or (Calls.Con_Code>1))"}},
        {"city key ticked without national",
         [](auto& c) {
             // The same rule as in validation: without national the city key is ignored, and it
             // does not bring type 4 into the condition.
             c.cityKey = c.local = true;
             c.cityKeyCode = "2";
         },
         {"((Calls.Call_type=3))"}},
        {"international with country key",
         [](auto& c) {
             c.international = c.countryKey = true;
             c.countryKeyCode = "966";
         },
         {"(((Calls.Call_type=5) And (Calls.Call_key=966)))"}},
        {"phone",
         [](auto& c) { c.phone = true, c.phoneText = "055"; },
         {"(Calls.Phone Like '055%')"}},
        {"phone with a quote",
         [](auto& c) { c.phone = true, c.phoneText = "5'5"; },
         {"(Calls.Phone Like '5''5%')"}},
        {"duration with an empty second box",
         [](auto& c) { c.duration = true, c.durationFrom = "60"; },
         {"(Calls.Duration = 60)"}},
        {"duration range",
         [](auto& c) { c.duration = true, c.durationFrom = "060 ", c.durationTo = " 120"; },
         {"(Calls.Duration Between 60 And 120)"}},
        {"trunk", [](auto& c) { c.trunk = true, c.trunkFrom = "3"; }, {"(Calls.Trunk = 3)"}},
        {"trunk range",
         [](auto& c) { c.trunk = true, c.trunkFrom = "2", c.trunkTo = "4"; },
         {"(Calls.Trunk Between 2 And 4)"}},
        {"extensions",
         [](auto& c) { c.extension = true, c.extensionText = "101,105-110"; },
         {"((Calls.Ext=101) Or (Calls.Ext Between 105 And 110))"}},
        {"extension items with empty parts",
         [](auto& c) { c.extension = true, c.extensionText = "5-,,-,-7, 8 - 9 "; },
         {"((Calls.Ext=5) Or (Calls.Ext=7) Or (Calls.Ext Between 8 And 9))"}},
        {"one user", [](auto& c) { c.user = true, c.userFirst = "105"; }, {"(Calls.Ext = 105)"}},
        {"two users",
         [](auto& c) { c.user = true, c.userFirst = "105", c.userSecond = "107"; },
         {"(Calls.Ext Between 105 And 107)"}},
        {"Code A and Code B",
         [](auto& c) {
             // The quote in the Code B text is doubled, which keeps the bracket and the Or inside
             // the literal: the statement looks for codes beginning with x') Or (1=1 and gains no
             // condition. The percent sign is added inside the quotes, so both codes match by
             // their beginning.
             c.codeA = c.codeB = true;
             c.codeAText = "AB";
             c.codeBText = "x') Or (1=1";
         },
         {"(Calls.Code_a Like 'AB%')", "(Calls.Code_b Like 'x'') Or (1=1%')"}},
        {"department",
         [](auto& c) { c.department = true, c.departmentNumber = "3"; },
         {"(Table_03.Dep_id=3)"}},
        {"the order of the conditions",
         [](auto& c) {
             // The ticks are set from the last criterion to the first, while the expected list
             // runs from date to department. The extension list and the user are separate
             // conditions on Calls.Ext, so when both are ticked a call has to meet both.
             c.department = c.codeA = c.user = c.extension = c.trunk = c.duration = true;
             c.phone = c.local = c.time = c.date = true;
             c.departmentNumber = "1", c.codeAText = "A", c.userFirst = "7";
             c.extensionText = "7", c.trunkFrom = "1", c.durationFrom = "2", c.phoneText = "5";
             c.timeFrom = c.timeTo = "10:00", c.dateFrom = c.dateTo = 20150301;
         },
         {"(((CAST (CONVERT(varchar,Calls.Call_date,112) as INT )) Between 20150301 And "
          "20150301))",
          "(( convert (varchar, Calls.Call_date,108))  Between '10:00:00'  and  '10:00:00'  )",
          "((Calls.Call_type=3))", "(Calls.Phone Like '5%')", "(Calls.Duration = 2)",
          "(Calls.Trunk = 1)", "((Calls.Ext=7))", "(Calls.Ext = 7)", "(Calls.Code_a Like 'A%')",
          "(Table_03.Dep_id=1)"}},
        // Without validation (as Delete builds them) a value that cannot be written as SQL
        // selects no call instead of being dropped or written as typed.
        {"unvalidated duration",
         [](auto& c) { c.duration = true, c.durationFrom = "1 Or 1=1"; },
         {"(1=0)"}},
        {"unvalidated extension",
         [](auto& c) { c.extension = true, c.extensionText = ",-,"; },
         {"(1=0)"}},
        {"unvalidated city key beside local",
         [](auto& c) {
             // Only the part that cannot be written turns into (1=0). Local is joined to it with
             // Or and still selects its calls, so a bad city key does not empty the whole call
             // type condition.
             c.national = c.cityKey = c.local = true;
             c.cityKeyCode = "2)";
         },
         {"((1=0) Or (Calls.Call_type=3))"}},
        {"unvalidated time",
         [](auto& c) { c.time = true, c.timeFrom = "8", c.timeTo = "9:00"; },
         {"(1=0)"}},
        {"unvalidated date", [](auto& c) { c.date = true, c.dateTo = 20150301; }, {"(1=0)"}},
        {"unvalidated blank phone", [](auto& c) { c.phone = true; }, {"(1=0)"}},
        {"unvalidated user", [](auto& c) { c.user = true, c.userFirst = "Ali"; }, {"(1=0)"}},
        {"unvalidated department", [](auto& c) { c.department = true; }, {"(1=0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The qualified name is needed because the new variable is itself called criteria and
        // hides the function from its own initialiser.
        const CallsQueryCriteria criteria = quorvane::criteria(c.edit);
        EXPECT_EQ(str(callsQueryConditions(criteria)), str(c.expected));
        // Both statements translate for both back ends.
        for (const QString& sql :
             {callsQuerySql(criteria, Language::English), callsQueryDeleteSql(criteria)}) {
            // The statements are written in Transact-SQL, with CONVERT(varchar, ..., 112) for a
            // date as yyyymmdd and style 108 for hh:mm:ss, so neither back end could run them as
            // they are. Here it is enough that the translation succeeds; the CallsQueryDb tests
            // run the result.
            for (const SqlBackend backend : {SqlBackend::SQLite, SqlBackend::PostgreSQL}) {
                const Result<QString> translated = translateSql(sql, backend);
                EXPECT_TRUE(translated.ok()) << str(sql) << ": " << str(translated.error());
            }
        }
    }
}

TEST(CallsQuery, QueryAndDeleteStatements) {
    const QString select = QString::fromUtf8(kCallsQuerySelect);
    // Even with nothing ticked the List_id condition stays, which keeps out calls whose type is
    // not in list 1, and no stray And is left in front of it. The sorting falls back to the date
    // of the call.
    EXPECT_EQ(callsQuerySql({}, Language::English),
              select + " Where (Lists.List_id=1) Order By Calls.Call_date");
    const CallsQueryCriteria dated = criteria([](auto& c) {
        c.date = true, c.dateFrom = 20150301, c.dateTo = 20150302;
        c.trunk = true, c.trunkFrom = "4";
        c.sort = CallsSort::Trunk;
    });
    const QString conditions =
        "(((CAST (CONVERT(varchar,Calls.Call_date,112) as INT )) Between 20150301 And 20150302)) "
        "And (Calls.Trunk = 4)";
    // Arabic changes nothing in this statement; among the sortings the language shows in that by
    // user alone, which picks Name_a or Name_e.
    EXPECT_EQ(callsQuerySql(dated, Language::Arabic),
              select + " Where " + conditions + " And (Lists.List_id=1) Order By Calls.Trunk");

    // The second From belongs to the Transact-SQL form of a delete with a join. Table_03 has to be
    // joined because the department condition reads Table_03.Dep_id, and the join is a left one so
    // that calls from extensions without a row there can be deleted too.
    const QString deleteFrom =
        "Delete From Calls from Calls  LEFT JOIN Table_03 ON Calls.Ext = Table_03.Ext Where ";
    // Empty criteria do not mean an empty delete: all unbilled calls go. Unbilled covers both Null
    // and 0 in Invoice_id, and this condition is added to whatever the criteria give, so billed
    // calls stay.
    EXPECT_EQ(callsQueryDeleteSql({}), deleteFrom + "((Invoice_id Is Null) Or (Invoice_id=0))");
    EXPECT_EQ(callsQueryDeleteSql(dated),
              deleteFrom + conditions + " And ((Invoice_id Is Null) Or (Invoice_id=0))");
    // The select part is the screen's text 113, the same in both languages.
    EXPECT_EQ(screenText(kCallsQueryTexts, kCallsQuerySelectPart, Language::Arabic), select);
    EXPECT_EQ(screenText(kCallsQueryTexts, kCallsQuerySelectPart, Language::English), select);
}

TEST(CallsQuery, SortingsTemplatesAndGroups) {
    struct Case {
        CallsSort sort;
        const char* english;
        const char* arabic;
        const char* field;
        const char* condition;
        const char* caption;
    };
    // The user sorting groups on Ext, not on the name. Its order has Ext right after the name, so
    // two users with the same name do not have their rows mixed by date and each extension stays
    // in one run. Date and time has neither a group field nor a condition.
    const std::vector<Case> cases = {
        {CallsSort::DateTime, "Order By Calls.Call_date", "Order By Calls.Call_date", "", "",
         "Date && time"},
        {CallsSort::Key, "Order By Calls.Call_key", "Order By Calls.Call_key", "Call_key",
         "db.\"Call_key\"", "Key"},
        {CallsSort::Phone, "Order By Calls.Phone", "Order By Calls.Phone", "Phone", "db.\"Phone\"",
         "Phone"},
        {CallsSort::Trunk, "Order By Calls.Trunk", "Order By Calls.Trunk", "Trunk", "db.\"Trunk\"",
         "Trunk"},
        {CallsSort::Extension, "Order By Calls.Ext", "Order By Calls.Ext", "Ext", "db.\"Ext\"",
         "Extension"},
        {CallsSort::User, "Order By Table_03.Name_e, Calls.Ext, Calls.Call_date",
         "Order By Table_03.Name_a, Calls.Ext, Calls.Call_date", "Ext", "db.\"Ext\"", "User"},
        {CallsSort::CodeA, "Order By Calls.Code_a", "Order By Calls.Code_a", "Code_a",
         "db.\"Code_a\"", "Code A"},
        {CallsSort::CodeB, "Order By Calls.Code_b", "Order By Calls.Code_b", "Code_b",
         "db.\"Code_b\"", "Code B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(callsQueryOrderBy(c.sort, Language::English), QString::fromLatin1(c.english));
        EXPECT_EQ(callsQueryOrderBy(c.sort, Language::Arabic), QString::fromLatin1(c.arabic));
        EXPECT_EQ(callsQueryGroupField(c.sort), QString::fromLatin1(c.field));
        EXPECT_EQ(callsQueryGroupCondition(c.sort), QString::fromLatin1(c.condition));
        EXPECT_EQ(screenText(kCallsQueryCaptions, callsSortCaptionId(c.sort), Language::English),
                  QString::fromLatin1(c.caption));
        EXPECT_FALSE(screenText(kCallsQueryCaptions, callsSortCaptionId(c.sort), Language::Arabic)
                         .isEmpty());
        // Grouping counts only with a sorting other than date and time.
        const CallsQueryCriteria grouped = criteria([&](auto& q) {
            q.grouping = true;
            q.sort = c.sort;
        });
        EXPECT_EQ(callsQueryGrouped(grouped), c.sort != CallsSort::DateTime);
    }
    // A sorting that could be grouped is not enough; the grouping tick has to be set as well.
    EXPECT_FALSE(callsQueryGrouped(criteria([](auto& q) { q.sort = CallsSort::Key; })));
    EXPECT_EQ(callsQueryTemplate(true), QStringLiteral("Rep405-1"));
    EXPECT_EQ(callsQueryTemplate(false), QStringLiteral("Rep405-2"));
}

TEST(CallsQuery, CriteriaText) {
    struct Case {
        const char* label;
        Edit edit;
        Language language;
        // Readable names that the caller has found for the keys, users and department. Where a
        // name is left empty, the text shows the code or number from the criteria instead.
        CallsQueryNames names;
        QString expected;
    };
    CallsQueryNames named;
    named.cityKey = "2 Western region";
    named.userFirst = "1: Ali";
    named.userSecond = "2: Amal";
    named.department = "2: Sales";
    CallsQueryNames isoDates;
    // A dateText function replaces the default day/month/year form, so 20150301 is shown as the
    // plain number and not as 01/03/2015.
    isoDates.dateText = [](int date) { return QString::number(date); };
    // Each part is closed with two blanks, the last one included, so the expected texts end in
    // blanks that must not be trimmed away. With nothing ticked the text is empty.
    const std::vector<Case> cases = {
        {"nothing ticked", nullptr, Language::English, {}, ""},
        {"date and time",
         [](auto& c) {
             c.date = true, c.dateFrom = 20150301, c.dateTo = 20150331;
             c.time = true, c.timeFrom = " 8:00", c.timeTo = "12:30";
         },
         Language::English,
         {},
         "(Date: 01/03/2015 - 31/03/2015)  (Time: 08:00 - 12:30)  "},
        {"dates as the screen shows them",
         [](auto& c) { c.date = true, c.dateFrom = 20150301, c.dateTo = 20150302; },
         Language::English, isoDates, "(Date: 20150301 - 20150302)  "},
        {"call types with and without a key",
         [](auto& c) {
             // The names object also holds users and a department, but these are not ticked and so
             // do not appear. A name is used only by a criterion that is switched on.
             c.national = c.cityKey = c.local = c.notAnswered = true;
             c.cityKeyCode = "2";
         },
         Language::English, named,
         "(National: 2 Western region)  (Local)  (Callses not answered)  "},
        {"key named by its code",
         [](auto& c) {
             c.international = c.countryKey = true;
             c.countryKeyCode = "966";
         },
         Language::English,
         {},
         "(International: 966)  "},
        {"single and ranged numbers",
         [](auto& c) {
             // One value is written with "= " and a range with ": " and a hyphen, so an empty
             // second box changes the caption's form too. The blank in " 4" is trimmed, as it is
             // in the SQL.
             c.duration = true, c.durationFrom = "60";
             c.trunk = true, c.trunkFrom = "2", c.trunkTo = " 4";
         },
         Language::English,
         {},
         "(Duration= 60)  (Trunk: 2 - 4)  "},
        {"phone, extensions, codes",
         [](auto& c) {
             // The extension list stands without a caption and in its cleaned form, 101 for
             // "10a1", so the text tells what is really searched. The star after a code marks a
             // match by its beginning. The quote is not doubled, since this text is for reading
             // and not for a statement.
             c.phone = true, c.phoneText = "055";
             c.extension = true, c.extensionText = "10a1, 105-110";
             c.codeA = true, c.codeAText = "AB";
             c.codeB = true, c.codeBText = "x'";
         },
         Language::English,
         {},
         "(Phone: 055)  (101,105-110)  (Code A= AB* )  (Code B= x'* )  "},
        {"users and department by name",
         [](auto& c) {
             // The names here do not belong to the numbers 101 and 106, which shows that a name
             // given by the caller is printed as it is, in place of the number.
             c.user = true, c.userFirst = "101", c.userSecond = "106";
             c.department = true, c.departmentNumber = "2";
         },
         Language::English, named, "(User: 1: Ali - 2: Amal)  (Specific dept.: 2: Sales)  "},
        {"one user by number",
         [](auto& c) { c.user = true, c.userFirst = "101"; },
         Language::English,
         {},
         "(User= 101)  "},
        {"Arabic captions",
         [](auto& c) {
             c.national = c.cityKey = true, c.cityKeyCode = "2";
             c.duration = true, c.durationFrom = "60";
         },
         Language::Arabic,
         {},
         "(مباشر: 2)  (المدة= 60)  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(str(callsQueryCriteriaText(criteria(c.edit), c.language, c.names)),
                  str(c.expected));
    }
}

TEST(CallsQuery, ZeroCostRowsArePrintedOnlyWithPrintZeroCost) {
    // Money() is zero. Raw 1 is the smallest step above it, so even an amount that may round to
    // zero on paper counts as a cost, and so does a negative one: the test is for exactly zero,
    // not for "above zero".
    EXPECT_TRUE(callsQueryRowPrinted(Money(), true));
    EXPECT_FALSE(callsQueryRowPrinted(Money(), false));
    EXPECT_TRUE(callsQueryRowPrinted(Money::fromRaw(1), false));
    EXPECT_TRUE(callsQueryRowPrinted(Money::fromRaw(-1), false));
}

TEST(CallsQuery, BrowseStatementAndCaption) {
    // The day goes in as the number 20150302 and is compared as text with the yyyymmdd form of
    // Call_date, so the time of day plays no part. There is no join to the lists, which is why
    // calls of an unknown type are shown here but not by the query.
    const QString sql = browseCallsSql(20150302);
    EXPECT_EQ(sql,
              "Select * From Calls  Where (convert (varchar, Call_date,112)  = '20150302')  "
              "Order By Call_date");
    for (const SqlBackend backend : {SqlBackend::SQLite, SqlBackend::PostgreSQL})
        EXPECT_TRUE(translateSql(sql, backend).ok());
    // The caption takes the date as ready text and puts it behind the title; the caller decides on
    // the date's form.
    EXPECT_EQ(browseCallsCaption(Language::English, u"02/03/2015"),
              QStringLiteral("Browse Calls: 02/03/2015"));
    EXPECT_EQ(browseCallsCaption(Language::Arabic, u"02/03/2015"),
              QStringLiteral("استعراض المكالمات: 02/03/2015"));
}

// ---- On a real database ----

// One stored call of the fixture.
struct StoredCall {
    int id;
    const char* date;
    // 1 is incoming, 2 internal, 3 local, 4 national and 5 international. The number also picks
    // the duration column Di1 to Di5 in the query's rows and the cost column c3 to c5.
    int type;
    int key;
    // The id of the key's own row in the seed data, while key above holds the code that the
    // criteria compare with: national "2" is row 168.
    int keyId;
    const char* phone;  // nullptr: NULL
    int duration;
    int trunk;
    int ext;
    const char* codeA;
    const char* codeB;
    const char* tariff;
    // "NULL" and "0" both stand for an unbilled call, and the calls use both so that the two
    // halves of the delete condition are tried. It goes into the statement unquoted, as conCode
    // does.
    const char* invoice;  // SQL literal
    // Above 1 means not answered, which holds for calls 4 and 9.
    const char* conCode;  // SQL literal
};

// Keys are those of the seed data: 168 national "2", 169 national "3", 11 international "966",
// 17 international "20". Call 7 has a type outside list 1; calls 3 is on invoice 7.
const StoredCall kCalls[] = {
    {1, "2015-03-01 08:15:00", 4, 2, 168, "5551000", 60, 1, 101, "AB1", "X1", "0.75", "NULL", "1"},
    {2, "2015-03-01 09:30:00", 4, 3, 169, "5552000", 150, 2, 105, "CD", "X2", "0.75", "0", "1"},
    {3, "2015-03-02 12:00:00", 3, 0, 0, "4561234", 120, 3, 106, "O'B", nullptr, "0.6", "7", "1"},
    {4, "2015-03-02 23:30:00", 1, 0, 0, nullptr, 30, 1, 110, nullptr, nullptr, "0", "NULL", "2"},
    {5, "2015-03-03 00:10:00", 5, 966, 11, "12'34", 61, 4, 111, nullptr, nullptr, "1.5", "NULL",
     "1"},
    {6, "2015-03-05 10:00:00", 2, 0, 0, "205", 60, 4, 111, nullptr, nullptr, "0", "NULL", "1"},
    {7, "2015-03-05 11:00:00", 9, 0, 0, "777", 60, 5, 101, nullptr, nullptr, "0", "NULL", "1"},
    {8, "2015-03-04 14:00:00", 3, 0, 0, "4569999", 60, 5, 107, nullptr, nullptr, "0.6", "0", "1"},
    {9, "2015-03-06 09:00:00", 5, 20, 17, "2025550", 300, 6, 120, nullptr, "Y2", "6", "NULL", "2"},
};

// A null pointer has to become the bare word NULL, as a quoted 'NULL' would be stored as text.
// Other values go through sqlQuote because some contain a quote, such as O'B and 12'34.
QString literal(const char* text) {
    return text ? sqlQuote(QString::fromUtf8(text)) : QStringLiteral("NULL");
}

// Sets up the tables with their seed rows, six users and the nine calls of kCalls before each
// test, so a test may delete or change calls without harm to the next. The tests run once for each
// back end that the suite is instantiated with.
class CallsQueryDb : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp ends that function only and returns here as
        // usual. Without this line the statements below would still be sent, for instance when no
        // PostgreSQL server is configured.
        if (IsSkipped() || HasFatalFailure()) return;
        // The seed rows are hundreds of statements; a throw-away file need not reach the disk
        // after each of them.
        if (backend() == SqlBackend::SQLite) {
            QSqlQuery pragma(QSqlDatabase::database(connectionName()));
            ASSERT_TRUE(pragma.exec(QStringLiteral("PRAGMA synchronous = OFF")));
        }
        const Status created = createDatabaseObjects(data);
        ASSERT_TRUE(created.ok()) << str(created.error());
        // Extension 120 has no user; extension 111 is in no department.
        exec(
            "Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
            "(101, 1, 'علي', 'Ali'), (105, 1, 'باسم', 'Basem'), (106, 2, 'أمل', 'Amal'), "
            "(107, 2, 'زيد', 'Zaid'), (110, 3, 'كارل', 'Carl'), (111, 0, 'سالم', 'Salem')");
        insertCalls();
    }

    // A failed ASSERT leaves this helper only, not the test that called it: the test is marked as
    // failed but goes on with its next statement. The SQL text in the message tells which one went
    // wrong.
    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        ASSERT_TRUE(s.ok()) << str(sql) << ": " << str(s.error());
    }

    void insertCalls() {
        for (const StoredCall& c : kCalls) {
            // Each arg call fills the lowest place holder left, so the calls must follow the order
            // of the columns; the last call fills %10 to %14 at once. Text put in early is
            // searched again by the later calls, so a phone containing a percent sign and a digit
            // would be damaged.
            exec(QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Call_key, "
                                "Key_id, Phone, Duration, Trunk, Ext, Code_a, Code_b, Tariff, "
                                "Tariff_Type, Invoice_id, Con_Code) Values (%1, '%2', %3, %4, %5, "
                                "%6, %7, %8, %9, %10, %11, %12, 0, %13, %14)")
                     .arg(c.id)
                     .arg(QString::fromLatin1(c.date))
                     .arg(c.type)
                     .arg(c.key)
                     .arg(c.keyId)
                     .arg(literal(c.phone))
                     .arg(c.duration)
                     .arg(c.trunk)
                     .arg(c.ext)
                     .arg(literal(c.codeA), literal(c.codeB), literal(c.tariff),
                          QString::fromLatin1(c.invoice), QString::fromLatin1(c.conCode)));
        }
    }

    // Reads the ids through Money and divides the raw value by its scale to get the whole number
    // back: id 3 is held as 3 * kScale. An id that cannot be read becomes -1, which no expected
    // list contains, so the row shows up as a difference instead of being lost.
    static std::vector<int> ids(const DataSet& rows) {
        std::vector<int> out;
        for (int r = 0; r < rows.rowCount(); ++r) {
            const Result<Money> id = Money::fromVariant(rows.value(r, u"Call_id"));
            out.push_back(id ? static_cast<int>(id->raw() / Money::kScale) : -1);
        }
        return out;
    }

    // The Call_ids a statement selects, in the order it gives them.
    std::vector<int> selected(const QString& sql) {
        const Result<DataSet> rows = data.openDataSet(QString::fromLatin1(kCallsQueryDataSet), sql);
        EXPECT_TRUE(rows.ok()) << str(sql) << ": " << str(rows.error());
        // The {-1} keeps a failed statement from looking like one that selects nothing, which is
        // what some cases expect.
        return rows ? ids(*rows) : std::vector<int>{-1};
    }

    // Takes the vector by value, so it sorts its own copy and can be used on a temporary.
    static std::vector<int> sorted(std::vector<int> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    // connectionName() is called when the fixture object is built, before SetUp runs, so the name
    // cannot depend on anything that SetUp does.
    SqlDataAccess data{connectionName()};
};

TEST_P(CallsQueryDb, EachCriterionSelectsItsCalls) {
    struct Case {
        const char* label;
        Edit edit;
        // To be written in ascending order, since the check sorts the selected ids but not these.
        std::vector<int> expected;  // Call_ids in any order
    };
    // Call 7 meets several of these criteria (extension 101, duration 60) but has type 9, which is
    // not in list 1, so it is in none of the results. The ends of ranges count: 08:00 to 10:00
    // takes call 6 at exactly 10:00, and 60 to 120 takes call 3 with 120. Code A "ab" has to find
    // "AB1" on both back ends, although LIKE ignores the case of plain letters in SQLite and
    // respects it in PostgreSQL.
    const std::vector<Case> cases = {
        {"no criterion: every call of a known type", nullptr, {1, 2, 3, 4, 5, 6, 8, 9}},
        {"one day", [](auto& c) { c.date = true, c.dateFrom = c.dateTo = 20150302; }, {3, 4}},
        {"time, both ends included",
         [](auto& c) { c.time = true, c.timeFrom = "08:00", c.timeTo = "10:00"; },
         {1, 2, 6, 9}},
        {"time typed with one-digit hours",
         [](auto& c) { c.time = true, c.timeFrom = " 8:00", c.timeTo = "_9:00"; },
         {1, 9}},
        {"time late in the day",
         [](auto& c) { c.time = true, c.timeFrom = "23:00", c.timeTo = "23:59"; },
         {4}},
        {"national", [](auto& c) { c.national = true; }, {1, 2}},
        {"national with city key 2",
         [](auto& c) { c.national = c.cityKey = true, c.cityKeyCode = "2"; },
         {1}},
        {"national with city key 2, and local",
         [](auto& c) { c.national = c.cityKey = c.local = true, c.cityKeyCode = "2"; },
         {1, 3, 8}},
        {"city key without national is not counted",
         [](auto& c) { c.cityKey = c.local = true, c.cityKeyCode = "2"; },
         {3, 8}},
        {"international with country key 966",
         [](auto& c) { c.international = c.countryKey = true, c.countryKeyCode = "966"; },
         {5}},
        {"incoming and internal", [](auto& c) { c.incoming = c.internal = true; }, {4, 6}},
        {"not answered", [](auto& c) { c.notAnswered = true; }, {4, 9}},
        {"phone beginning", [](auto& c) { c.phone = true, c.phoneText = "555"; }, {1, 2}},
        {"phone with a quote", [](auto& c) { c.phone = true, c.phoneText = "12'3"; }, {5}},
        {"duration 60 with an empty second box",
         [](auto& c) { c.duration = true, c.durationFrom = "60"; },
         {1, 6, 8}},
        {"duration range",
         [](auto& c) { c.duration = true, c.durationFrom = "60", c.durationTo = "120"; },
         {1, 3, 5, 6, 8}},
        {"one trunk", [](auto& c) { c.trunk = true, c.trunkFrom = "1"; }, {1, 4}},
        {"trunk range",
         [](auto& c) { c.trunk = true, c.trunkFrom = "2", c.trunkTo = "4"; },
         {2, 3, 5, 6}},
        {"extensions 101 and 105 to 110",
         [](auto& c) { c.extension = true, c.extensionText = "101,105-110"; },
         {1, 2, 3, 4, 8}},
        {"extension text with letters and spaces",
         [](auto& c) { c.extension = true, c.extensionText = "10a1, 1 2 0"; },
         {1, 9}},
        {"extension items with an empty side",
         [](auto& c) { c.extension = true, c.extensionText = "110-,,-101"; },
         {1, 4}},
        {"one user", [](auto& c) { c.user = true, c.userFirst = "111"; }, {5, 6}},
        {"two users",
         [](auto& c) { c.user = true, c.userFirst = "105", c.userSecond = "107"; },
         {2, 3, 8}},
        {"Code A with a quote", [](auto& c) { c.codeA = true, c.codeAText = "O'B"; }, {3}},
        {"Code A in another case", [](auto& c) { c.codeA = true, c.codeAText = "ab"; }, {1}},
        {"Code B", [](auto& c) { c.codeB = true, c.codeBText = "X"; }, {1, 2}},
        {"a quote cannot change the statement",
         [](auto& c) { c.codeB = true, c.codeBText = "x') Or (1=1"; },
         {}},
        {"department", [](auto& c) { c.department = true, c.departmentNumber = "2"; }, {3, 8}},
        {"date and call type together",
         [](auto& c) {
             // Calls 1 to 4 fall on these two days and calls 3 and 8 are local, so with And
             // between the conditions only call 3 is left. An Or would give five calls.
             c.date = true, c.dateFrom = 20150301, c.dateTo = 20150302;
             c.local = true;
         },
         {3}},
        {"unvalidated criterion selects nothing",
         [](auto& c) { c.trunk = true, c.trunkFrom = "1 Or 1=1"; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // English is enough here, because the language changes the sorting alone and the ids are
        // sorted before they are compared.
        EXPECT_EQ(sorted(selected(callsQuerySql(criteria(c.edit), Language::English))), c.expected);
    }
}

TEST_P(CallsQueryDb, RowsComeInTheOrderOfTheSorting) {
    struct Case {
        const char* label;
        Edit edit;
        Language language;
        std::vector<int> expected;
    };
    // Selects calls 1, 2, 3, 4 and 8, which come from five different extensions with five
    // different users. No two rows tie, so the expected order is the only right one.
    const Edit someUsers = [](auto& c) { c.extension = true, c.extensionText = "101,105-110"; };
    const auto sortedBy = [&](CallsSort sort) {
        // The sorting is captured by value because it is a parameter of the outer lambda and is
        // gone once that returns. someUsers can be held by reference, as it lives until the end of
        // the test.
        return [&, sort](CallsQueryCriteria& c) {
            someUsers(c);
            c.sort = sort;
        };
    };
    // By date, call 8 of 4 March comes before call 6 of 5 March, so the order is not that of the
    // ids. The English names run Ali, Amal, Basem, Carl, Zaid, which gives 1, 3, 2, 4, 8; the
    // Arabic names of the same users sort differently and give 3, 2, 8, 1, 4.
    const std::vector<Case> cases = {
        {"date and time", nullptr, Language::English, {1, 2, 3, 4, 5, 8, 6, 9}},
        {"extension", sortedBy(CallsSort::Extension), Language::English, {1, 2, 3, 8, 4}},
        {"user, English names", sortedBy(CallsSort::User), Language::English, {1, 3, 2, 4, 8}},
        {"user, Arabic names", sortedBy(CallsSort::User), Language::Arabic, {3, 2, 8, 1, 4}},
        {"key",
         [](auto& c) {
             // The keys are 2, 3, 20 and 966 for calls 1, 2, 9 and 5. They must be sorted as
             // numbers: as text, "20" would come before "3" and call 9 before call 2.
             c.national = c.international = true;
             c.sort = CallsSort::Key;
         },
         Language::English,
         {1, 2, 9, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The ids are compared as they come, without sorted(), since the order is what is being
        // tested.
        EXPECT_EQ(selected(callsQuerySql(criteria(c.edit), c.language)), c.expected);
    }
}

TEST_P(CallsQueryDb, RowsCarryTheNamesAndDurationsOfTheirCallType) {
    const Result<DataSet> rows = data.openDataSet(QString::fromLatin1(kCallsQueryDataSet),
                                                  callsQuerySql(criteria([](auto& c) {
                                                                    // Extension 101 has calls 1 and 7, and national
                                                                    // leaves call 1 alone. The checks below can
                                                                    // therefore read row 0.
                                                                    c.user = true,
                                                                    c.userFirst = "101";
                                                                    c.national = true;
                                                                }),
                                                                Language::English));
    ASSERT_TRUE(rows.ok()) << str(rows.error());
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->value(0, u"TypeNameE").toString(), QStringLiteral("National"));
    EXPECT_EQ(rows->value(0, u"TypeNameA").toString(), QStringLiteral("مباشر"));
    EXPECT_EQ(rows->value(0, u"KeyNameE").toString(), QStringLiteral("Western region"));
    EXPECT_EQ(rows->value(0, u"UserNameE").toString(), QStringLiteral("Ali"));
    EXPECT_EQ(rows->value(0, u"UserNameA").toString(), QStringLiteral("علي"));
    EXPECT_EQ(rows->value(0, u"Code_a").toString(), QStringLiteral("AB1"));
    // The duration stands in the column numbered after the call type, with 0 in the other four.
    // Call 1 is national, type 4, so its 60 seconds are in Di4; call 9 further down is of type 5
    // and has its 300 in Di5.
    for (const char* column : {"Di1", "Di2", "Di3", "Di4", "Di5"})
        EXPECT_EQ(rows->value(0, QString::fromLatin1(column)).toInt(),
                  QByteArray(column) == "Di4" ? 60 : 0)
            << column;
    // A call without a user or key keeps its row, with empty names.
    const Result<DataSet> lone = data.openDataSet(
        QString::fromLatin1(kCallsQueryDataSet),
        callsQuerySql(criteria([](auto& c) { c.user = true, c.userFirst = "120"; }),
                      Language::English));
    ASSERT_TRUE(lone.ok()) << str(lone.error());
    // Extension 120 has no row in Table_03. An inner join to the users would drop its call and
    // give 0 rows here.
    ASSERT_EQ(lone->rowCount(), 1);
    EXPECT_TRUE(lone->value(0, u"UserNameE").isNull());
    EXPECT_EQ(lone->value(0, u"Di5").toInt(), 300);
}

TEST_P(CallsQueryDb, DeleteRemovesOnlyUnbilledCallsThatMeetTheCriteria) {
    struct Case {
        const char* label;
        Edit edit;
        // The ids left after the delete, in ascending order, because only the ids read back are
        // sorted.
        std::vector<int> remaining;
    };
    // From 2 to 4 March there are calls 3, 4, 5 and 8; call 3 is on invoice 7 and stays, so 4, 5
    // and 8 go. Without criteria call 7 is deleted as well, although the query does not list it:
    // the delete has no condition on the list of types. Department 2 has extensions 106 and 107,
    // with calls 3 and 8, of which only 8 is unbilled.
    const std::vector<Case> cases = {
        {"only date: invoiced calls of those days stay",
         [](auto& c) { c.date = true, c.dateFrom = 20150302, c.dateTo = 20150304; },
         {1, 2, 3, 6, 7, 9}},
        {"no criterion: every unbilled call goes", nullptr, {3}},
        {"department through the extension's row",
         [](auto& c) { c.department = true, c.departmentNumber = "2"; },
         {1, 2, 3, 4, 5, 6, 7, 9}},
        {"extensions",
         [](auto& c) { c.extension = true, c.extensionText = "101,105-106"; },
         {3, 4, 5, 6, 8, 9}},
        {"unvalidated extension deletes nothing",
         [](auto& c) { c.extension = true, c.extensionText = "abc"; },
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"a quote deletes nothing more",
         [](auto& c) { c.codeB = true, c.codeBText = "x') Or (1=1"; },
         {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The case before has deleted some calls, so the table is emptied and filled again;
        // inserting without emptying would leave the surviving calls in it.
        exec(QStringLiteral("Delete From Calls"));
        insertCalls();
        const qint64 before = selected(QStringLiteral("Select Call_id From Calls")).size();
        // The count the screen tells before deleting is what the delete removes.
        const Result<DataSet> counted =
            data.openDataSet(QStringLiteral("Count"), callsQueryDeleteCountSql(criteria(c.edit)));
        ASSERT_TRUE(counted.ok()) << str(counted.error());
        // Has to come after the count, which would otherwise look at a table from which its calls
        // are already gone and give 0.
        const Status deleted = data.Exec(callsQueryDeleteSql(criteria(c.edit)));
        ASSERT_TRUE(deleted.ok()) << str(deleted.error());
        EXPECT_EQ(sorted(selected(QStringLiteral("Select Call_id From Calls"))), c.remaining);
        // The count is checked against what really disappeared. For the first case that is 9 calls
        // before and 6 after, so Calls_count must be 3.
        EXPECT_EQ(counted->value(0, u"Calls_count").toLongLong(),
                  before - static_cast<qint64>(c.remaining.size()));
    }
}

// The rule is inserted although it meets no call, because the engine refuses to price a local call
// while Table_04 has no rule, as RowValuesReportCostingErrors shows.
TEST_P(CallsQueryDb, RowValuesCostEachCall) {
    // One active rule that no call meets, so every call costs at its classified tariff.
    exec(
        "Insert Into Table_04 (Priority, Name_e, Item_8, Operator_8, Value1_8, Func_id, Amount, "
        "Active) Values (1, 'none', 1, 1, 9999, 3, 99, 1)");
    TSetupDataRec settings;  // base 60 s, next call 1 s, minimum charge 1
    CostingEngine engine(data, settings);
    const Result<DataSet> rows = data.openDataSet(QString::fromLatin1(kCallsQueryDataSet),
                                                  callsQuerySql({}, Language::English));
    ASSERT_TRUE(rows.ok()) << str(rows.error());
    // The cost is repeated in the column of the call's type, c3 for local, c4 for national and c5
    // for international, while the other two stay 0. Incoming and internal calls cost nothing and
    // have no column.
    struct Expected {
        const char* durStr;
        const char* cost;
        const char* c3;
        const char* c4;
        const char* c5;
        bool printedWithoutZeroCost;
    };
    // A started minute counts in full: 150 seconds are 3 units, 3 * 0.75 = 2.25, and 61 seconds
    // are 2 units, 2 * 1.5 = 3. Call 8 comes to 0.6 and is raised to 1 like call 1. Call 7 is not
    // in the map because the query leaves out its type.
    const std::map<int, Expected> expected = {
        {1, {"00:01:00", "1", "0", "1", "0", true}},  // 0.75, raised to the minimum charge
        {2, {"00:02:30", "2.25", "0", "2.25", "0", true}},
        {3, {"00:02:00", "1.2", "1.2", "0", "0", true}},
        {4, {"00:00:30", "0", "0", "0", "0", false}},  // incoming
        {5, {"00:01:01", "3", "0", "0", "3", true}},
        {6, {"00:01:00", "0", "0", "0", "0", false}},  // internal
        {8, {"00:01:00", "1", "1", "0", "0", true}},
        {9, {"00:05:00", "30", "0", "0", "30", true}},
    };
    const std::vector<int> callIds = ids(*rows);
    // Equal sizes make sure that no call is missing from the rows; the at() in the loop throws on
    // an id that is not expected. Together they tie the rows to the map.
    ASSERT_EQ(callIds.size(), expected.size());
    for (int r = 0; r < rows->rowCount(); ++r) {
        SCOPED_TRACE(callIds[r]);
        const Expected& e = expected.at(callIds[r]);
        const Result<CallsQueryRowValues> v = callsQueryRowValues(engine, *rows, r);
        ASSERT_TRUE(v.ok()) << str(v.error());
        EXPECT_EQ(v->durStr, QString::fromLatin1(e.durStr));
        EXPECT_EQ(v->cost.toShortString(), QString::fromLatin1(e.cost));
        EXPECT_EQ(v->c3.toShortString(), QString::fromLatin1(e.c3));
        EXPECT_EQ(v->c4.toShortString(), QString::fromLatin1(e.c4));
        EXPECT_EQ(v->c5.toShortString(), QString::fromLatin1(e.c5));
        // Calls 4 and 6 are the ones with a cost of zero, and so the two that vanish from the
        // print when zero costs are not wanted.
        EXPECT_EQ(callsQueryRowPrinted(v->cost, false), e.printedWithoutZeroCost);
        EXPECT_TRUE(callsQueryRowPrinted(v->cost, true));
    }
}

TEST_P(CallsQueryDb, RowValuesReportCostingErrors) {
    TSetupDataRec settings;
    CostingEngine engine(data, settings);  // Table_04 has no rule
    const Result<DataSet> rows = data.openDataSet(
        QString::fromLatin1(kCallsQueryDataSet),
        callsQuerySql(criteria([](auto& c) { c.incoming = c.local = true; }), Language::English));
    ASSERT_TRUE(rows.ok()) << str(rows.error());
    // The calls come by date, so row 0 is the local call 3 and row 1 the incoming call 4; the row
    // numbers below rely on this, hence the fatal check. The brackets around the vector are
    // needed, as the macro would take the commas in the braces for its own.
    ASSERT_EQ(ids(*rows), (std::vector<int>{3, 4, 8}));
    const Result<CallsQueryRowValues> local = callsQueryRowValues(engine, *rows, 0);
    // A local call has to be priced, so the missing rule comes back as an error in the Result and
    // not as a cost of 0, which could be taken for a free call.
    ASSERT_FALSE(local.ok());
    EXPECT_EQ(local.error(), CostingEngine::noRulesMessage(Language::English));
    const Result<CallsQueryRowValues> incoming = callsQueryRowValues(engine, *rows, 1);
    ASSERT_TRUE(incoming.ok()) << str(incoming.error());
    // The incoming call costs nothing by its type and gets its values even without a rule, the
    // duration text included. One table without rules thus gives an error for one row and a result
    // for the other.
    EXPECT_EQ(incoming->cost, Money());
    EXPECT_EQ(incoming->durStr, QStringLiteral("00:00:30"));
}

TEST_P(CallsQueryDb, BrowseShowsTheCallsOfOneDay) {
    struct Case {
        int day;
        std::vector<int> expected;
    };
    const std::vector<Case> cases = {
        {20150302, {3, 4}},
        {20150305, {6, 7}},  // every stored call of the day, whatever its type
        {20150307, {}},      // the day after the last call
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        // Compared without sorting, so this also holds the order by time: call 6 at 10:00 comes
        // before call 7 at 11:00.
        EXPECT_EQ(selected(browseCallsSql(c.day)), c.expected);
    }
    // The two lookup statements are run as they stand, so that a wrong table or column name is
    // noticed; they must find at least one row among the seed data and the users of the fixture.
    for (const char* sql : {kBrowseCallTypesSql, kBrowseUsersSql}) {
        const Result<DataSet> rows = data.openDataSet(QStringLiteral("Lookup"), sql);
        ASSERT_TRUE(rows.ok()) << sql << ": " << str(rows.error());
        EXPECT_GT(rows->rowCount(), 0) << sql;
    }
}

TEST_P(CallsQueryDb, BrowseStartsAtTheEarliestCallDay) {
    // A fixed day in place of the current date keeps the results the same whenever the test is
    // run.
    const QDate today(2015, 3, 10);
    struct Case {
        const char* label;
        QDate today;
        QDate expected;
    };
    // The result is the earlier of the first call's day and today. The first call is of 1 March,
    // so 10 March gives 1 March, and 1 February gives 1 February, because browsing does not start
    // in the future.
    const std::vector<Case> cases = {
        {"earliest call before today", today, QDate(2015, 3, 1)},
        {"every call after today", QDate(2015, 2, 1), QDate(2015, 2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<QDate> first = earliestCallDay(data, c.today);
        ASSERT_TRUE(first.ok()) << str(first.error());
        EXPECT_EQ(*first, c.expected);
    }
    exec(QStringLiteral("Delete From Calls"));
    // With no calls there is no earliest date to read. That is a normal state and not an error,
    // and the browse then starts today.
    const Result<QDate> none = earliestCallDay(data, today);
    ASSERT_TRUE(none.ok()) << str(none.error());
    EXPECT_EQ(*none, today);
}

// The TEST_P bodies above run only through this line, once with each back end. BackendName
// supplies the suffix of the test names, so a report tells on which back end a test failed.
INSTANTIATE_TEST_SUITE_P(CallsQuery, CallsQueryDb,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         BackendName());

}  // namespace
}  // namespace quorvane
