// translateSql: the text each back end receives per construct, the constructs run for real on
// SQLite and PostgreSQL through SqlDataAccess, the refusals; and removeScriptComments.
#include "dbadmin/sql_dialect.h"
#include "dbadmin/sql_data_access.h"
#include "test_databases.h"

#include "common/money.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <limits>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Two table-driven tests compare translateSql's output as plain strings, with a refusal folded
// into the same string, and a third does the same for removeScriptComments. The DialectOnBackend
// tests then send statements in the source dialect through SqlDataAccess on a fresh database per
// test and back end, and check row counts and first columns. Their tables are created by
// translated statements too, so a broken Create Table shows up in SetUp. Expected values rest on
// the rows seeded there, and a test that changes rows builds each step on what the previous one
// left.
std::string translated(const char* sql, SqlBackend backend) {
    // Cases contain letters such as É, which take two bytes in UTF-8; a Latin-1 reading would turn
    // each into two characters.
    const Result<QString> r = translateSql(QString::fromUtf8(sql), backend);
    // Either outcome is one string, so where a translation was expected a refusal prints its
    // reason in the failure message.
    return r.ok() ? r->toStdString() : "error: " + r.error().toStdString();
}

// The whole text is compared, so spacing and keyword case count as well. Words that are only
// passed on keep their spelling ("Select", "Left Join"), while statements that are rebuilt, such
// as a Delete with joins, come out with capitals ("DELETE FROM ... WHERE"). A change in the
// translator that is harmless to a database can therefore still fail here.
TEST(TranslateSql, TextPerBackend) {
    // Both expectations are written out even where they are equal, so a rewrite meant for one back
    // end that leaks into the other fails the case.
    struct Case {
        const char* sql;
        const char* sqlite;
        const char* postgres;
    };
    // SQLite does not enforce declared integer ranges or text lengths, so the Create Table case
    // expects CHECKs there: TinyInt C must equal its own integer cast and lie in 0 to 255, and F
    // Varchar(15) may hold at most 15 characters. PostgreSQL enforces SmallInt, Integer and
    // Varchar(n) itself but has no one-byte integer, so only C keeps a check, on a smallint. A
    // Varchar without a length gets a collation and no length check.
    const std::vector<Case> cases = {
        {"Select [Name_a], Key_id From [Table_01] Where [Key_Code] = 'x'",
         "Select [Name_a], Key_id From [Table_01] Where [Key_Code] = 'x'",
         "Select \"name_a\", Key_id From \"table_01\" Where \"key_code\" = 'x'"},
        {"Select \"Key id\", [secLog].[Log_date] From t",
         "Select [Key id], [secLog].[Log_date] From t",
         "Select \"key id\", \"seclog\".\"log_date\" From t"},
        {"Select [a]]b], [c\"d] From t", "Select `a]b`, [c\"d] From t",
         "Select \"a]b\", \"c\"\"d\" From t"},
        // Literals pass untouched, quotes and brackets inside them included.
        {"Select 'it''s [x] \"y\" -- z' From t", "Select 'it''s [x] \"y\" -- z' From t",
         "Select 'it''s [x] \"y\" -- z' From t"},
        {"Select N'abc', n'd'", "Select 'abc', 'd'", "Select 'abc', 'd'"},
        {"Select * From Calls Where ((CAST (CONVERT(varchar,Call_date,112) as INT )) Between "
         "20151201 And 20151231)",
         "Select * From Calls Where ((CAST (strftime('%Y%m%d', Call_date) as INT )) Between "
         "20151201 And 20151231)",
         "Select * From Calls Where ((CAST (to_char(CAST(Call_date AS timestamp), 'YYYYMMDD') as "
         "INT )) Between 20151201 And 20151231)"},
        {"Select convert (varchar(8), Calls.Call_date,108) From Calls",
         "Select strftime('%H:%M:%S', Calls.Call_date) From Calls",
         "Select to_char(CAST(Calls.Call_date AS timestamp), 'HH24:MI:SS') From Calls"},
        {"Select CAST(Cost as money), CAST(Flag AS bit), CAST(d AS datetime) From t",
         "Select CAST(Cost as money), CAST(Flag AS bit), CAST(d AS datetime) From t",
         "Select CAST(Cost as numeric(19,4)), CAST(Flag AS smallint), CAST(d AS timestamp) From t"},
        {"Select Top 1 Key_id From Table_01 Order By Key_id;",
         "Select Key_id From Table_01 Order By Key_id LIMIT 1",
         "Select Key_id From Table_01 Order By Key_id LIMIT 1"},
        {"Select * From t Where id In (Select Top (2) id From t Order By id) Order By id",
         "Select * From t Where id In (Select id From t Order By id LIMIT 2) Order By id",
         "Select * From t Where id In (Select id From t Order By id LIMIT 2) Order By id"},
        {"Select Distinct Top 5 Ext From Calls", "Select Distinct Ext From Calls LIMIT 5",
         "Select Distinct Ext From Calls LIMIT 5"},
        {"Select getdate()", "Select datetime('now', 'localtime')", "Select LOCALTIMESTAMP(3)"},
        {"Select ISNULL(Cost, 0), Len(Name_a) From dbo.Table_01",
         "Select COALESCE(Cost, 0), length(Name_a) From Table_01",
         "Select COALESCE(Cost, 0), length(Name_a) From Table_01"},
        // "dbo." goes only in front of a name, and touching tokens never join into a comment.
        {"Select a -dbo.-1 From t", "Select a -dbo.-1 From t", "Select a -dbo.-1 From t"},
        {"Select a/dbo.*b From t", "Select a/dbo.*b From t", "Select a/dbo.*b From t"},
        {"Select * From t Where Active = True And Posted = false",
         "Select * From t Where Active = 1 And Posted = 0",
         "Select * From t Where Active = 1 And Posted = 0"},
        {"Select 1 -- note ; 'x\n/* block [ */ From t", "Select 1 From t", "Select 1 From t"},
        {"Select 1; ; Select 2;", "Select 1; Select 2", "Select 1; Select 2"},
        {"Delete * From [Bills_c] Where (Service_id=3)",
         "Delete From [Bills_c] Where (Service_id=3)",
         "Delete From \"bills_c\" Where (Service_id=3)"},
        {"Delete From Calls Where Ext = 5", "Delete From Calls Where Ext = 5",
         "Delete From Calls Where Ext = 5"},
        {"Delete [Calls] Where Ext = 5", "Delete FROM [Calls] Where Ext = 5",
         "Delete FROM \"calls\" Where Ext = 5"},
        // PostgreSQL folds only ASCII letters of bare names, so only those are lowered.
        {"Select [ÉCOLE_Ä] From t", "Select [ÉCOLE_Ä] From t", "Select \"École_Ä\" From t"},
        {"Delete Calls From Calls Left Join Invoices On Calls.Invoice_id=Invoices.Invoice_id "
         "Where Invoices.Posted=0",
         "DELETE FROM Calls WHERE rowid IN (SELECT Calls.rowid FROM Calls Left Join Invoices On "
         "Calls.Invoice_id=Invoices.Invoice_id WHERE Invoices.Posted=0)",
         "DELETE FROM Calls WHERE ctid IN (SELECT Calls.ctid FROM Calls Left Join Invoices On "
         "Calls.Invoice_id=Invoices.Invoice_id WHERE Invoices.Posted=0)"},
        {"Delete From Calls from Calls  LEFT JOIN Table_03 ON Calls.Ext = Table_03.Ext Where "
         "((Invoice_id Is Null) Or (Invoice_id=0))",
         "DELETE FROM Calls WHERE rowid IN (SELECT Calls.rowid FROM Calls LEFT JOIN Table_03 ON "
         "Calls.Ext = Table_03.Ext WHERE ((Invoice_id Is Null) Or (Invoice_id=0)))",
         "DELETE FROM Calls WHERE ctid IN (SELECT Calls.ctid FROM Calls LEFT JOIN Table_03 ON "
         "Calls.Ext = Table_03.Ext WHERE ((Invoice_id Is Null) Or (Invoice_id=0)))"},
        {"Delete c From Calls c Inner Join Table_03 t On c.Ext = t.Ext",
         "DELETE FROM Calls WHERE rowid IN (SELECT c.rowid FROM Calls c Inner Join Table_03 t On "
         "c.Ext = t.Ext)",
         "DELETE FROM Calls WHERE ctid IN (SELECT c.ctid FROM Calls c Inner Join Table_03 t On "
         "c.Ext = t.Ext)"},
        {"Update Invoices Set Posted=1 from Invoices INNER JOIN Table_03 ON Invoices.Ext = "
         "Table_03.Ext   Where (Invoice_id Between 1 And 9) And (Posted=0)",
         "UPDATE Invoices SET Posted=1 FROM Table_03 WHERE (Invoices.Ext = Table_03.Ext) AND "
         "((Invoice_id Between 1 And 9) And (Posted=0))",
         "UPDATE Invoices SET Posted=1 FROM Table_03 WHERE (Invoices.Ext = Table_03.Ext) AND "
         "((Invoice_id Between 1 And 9) And (Posted=0))"},
        {"Update Calls Set Calls.Invoice_id = NULL From Calls Left Join Invoices On "
         "Calls.Invoice_id = Invoices.Invoice_id Where Invoices.Ext = 5",
         "UPDATE Calls SET Invoice_id = NULL WHERE rowid IN (SELECT Calls.rowid FROM Calls Left "
         "Join Invoices On Calls.Invoice_id = Invoices.Invoice_id WHERE Invoices.Ext = 5)",
         "UPDATE Calls SET Invoice_id = NULL WHERE ctid IN (SELECT Calls.ctid FROM Calls Left "
         "Join Invoices On Calls.Invoice_id = Invoices.Invoice_id WHERE Invoices.Ext = 5)"},
        {"Update [Invoices] Set [Invoices].[Posted]=-1, Ext = Ext + 1 Where Invoice_id=3",
         "UPDATE [Invoices] SET [Posted]=-1, Ext = Ext + 1 Where Invoice_id=3",
         "UPDATE \"invoices\" SET \"posted\"=-1, Ext = Ext + 1 Where Invoice_id=3"},
        {"Create Table T (A money DEFAULT 0, B bit NOT NULL DEFAULT 0, C TinyInt, D SmallInt, "
         "E Integer, F Varchar(15) NULL, G Varchar, H datetime NULL, PRIMARY KEY (D, E))",
         "Create Table T (A money DEFAULT 0, B bit NOT NULL DEFAULT 0, C TinyInt CHECK (C = "
         "CAST(C AS INTEGER) AND C BETWEEN 0 AND 255), D SmallInt CHECK (D = CAST(D AS INTEGER) "
         "AND D BETWEEN -32768 AND 32767), E Integer CHECK (E = CAST(E AS INTEGER) AND E BETWEEN "
         "-2147483648 AND 2147483647), F Varchar(15) COLLATE QV_CI_AI NULL CHECK (length(F) <= "
         "15), G Varchar COLLATE QV_CI_AI, H datetime NULL, PRIMARY KEY (D, E))",
         "Create Table T (A numeric(19,4) DEFAULT 0, B smallint NOT NULL DEFAULT 0, C smallint "
         "CHECK (C BETWEEN 0 AND 255), "
         "D SmallInt, E Integer, F Varchar(15) COLLATE ci_ai NULL, G Varchar COLLATE ci_ai, "
         "H timestamp NULL, PRIMARY KEY (D, E))"},
        {"Select Name_e From Table_01 Where Name_e like 'eg%' And Not t.Code Not Like N'%1'",
         "Select Name_e From Table_01 Where Name_e like 'eg%' And Not t.Code Not Like '%1'",
         "Select Name_e From Table_01 Where qv_fold(CAST(Name_e AS text)) COLLATE ucs_basic LIKE "
         "qv_fold(CAST('eg%' AS text)) COLLATE ucs_basic And Not qv_fold(CAST(t.Code AS text)) "
         "COLLATE ucs_basic Not LIKE qv_fold(CAST('%1' AS text)) COLLATE ucs_basic"},
        {"Create Table [T 2] ([Amount] money, [Flag] bit NOT NULL DEFAULT True)",
         "Create Table [T 2] ([Amount] money, [Flag] bit NOT NULL DEFAULT 1)",
         "Create Table \"t 2\" (\"amount\" numeric(19,4), \"flag\" smallint NOT NULL DEFAULT 1)"},
        {"Alter Table T Add Z money NULL", "Alter Table T Add Z money NULL",
         "Alter Table T Add Z numeric(19,4) NULL"},
        {"Create Unique Clustered Index K On T (A)", "Create Unique Index K On T (A)",
         "Create Unique Index K On T (A)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // SQLite reads bracketed names as they are, so few names change: [a]]b] holds a closing
        // bracket and becomes `a]b`, and "Key id" becomes [Key id], because SQLite may take an
        // unknown name in double quotes for a string.
        EXPECT_EQ(translated(c.sql, SqlBackend::SQLite), c.sqlite);
        // PostgreSQL folds a bare Table_01 to table_01 but takes a quoted name literally, so
        // [Table_01] must become "table_01" to reach the same table. For Like, both operands pass
        // through qv_fold and are compared under ucs_basic; folding only one side would make 'eg%'
        // miss names that differ from it in case.
        EXPECT_EQ(translated(c.sql, SqlBackend::PostgreSQL), c.postgres);
    }
}

// A refusal does not depend on the back end: IIF is refused for SQLite too, which has an iif
// function of its own. A script therefore cannot pass on one back end and be refused on the other
// for these constructs.
TEST(TranslateSql, RefusesWhatItCannotTranslate) {
    // construct is only the tail of the message; the loop puts the fixed prefix in front of it.
    struct Case {
        const char* sql;
        const char* construct;
    };
    // The message tells reasons apart within one keyword: CONVERT has three (unknown style, no
    // style, non-text type) and TOP has four. TOP with UNION is among them because a LIMIT at the
    // end would cut the whole union instead of its first Select. In the DELETE case x is neither a
    // table nor an alias of the FROM clause, so there is no table whose rows could be picked.
    const std::vector<Case> cases = {
        {"Select * From a OUTER APPLY f(a.x)", "OUTER APPLY"},
        {"Select * From a Cross Apply f(a.x)", "CROSS APPLY"},
        {"Select CONVERT(varchar, d, 131) From t", "CONVERT style 131"},
        {"Select CONVERT(varchar, d) From t", "CONVERT without a style"},
        {"Select CONVERT(int, d, 112) From t", "CONVERT to a non-text type"},
        {"Select DATEADD(day, 1, d) From t", "DATEADD"},
        {"Select Top 10 Percent * From t", "TOP PERCENT"},
        {"Select Top 3 With Ties a From t Order By a", "TOP WITH TIES"},
        {"Select Top n a From t", "TOP without a whole number"},
        {"Select Top 1 a From t Union Select b From u", "TOP with UNION"},
        {"Select 'abc", "unterminated string literal"},
        {"Select [abc From t", "unterminated quoted name"},
        {"Select 1 /* open", "unterminated comment"},
        {"Select @x", "variable or @@ function"},
        {"Select * From #tmp", "temporary table (#name)"},
        {"Merge Into t Using u On t.a = u.a", "MERGE"},
        {"Exec sp_who", "EXEC"},
        {"Create Table t (id uniqueidentifier)", "data type uniqueidentifier"},
        {"Create Table t (id Integer Identity(1,1))", "IDENTITY"},
        {"Select * From t With (NoLock)", "NOLOCK"},
        {"Delete x From Calls Left Join Invoices On Calls.a = Invoices.a",
         "DELETE target that is not a table of its FROM clause"},
        // A later statement's failure refuses the whole text.
        {"Select 1; Select IIF(a, 1, 2) From t", "IIF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        // translated() adds "error: " and translateSql the rest, so "Exec sp_who" must give
        // "error: unsupported construct: EXEC".
        const std::string expected = std::string("error: unsupported construct: ") + c.construct;
        EXPECT_EQ(translated(c.sql, SqlBackend::SQLite), expected);
        EXPECT_EQ(translated(c.sql, SqlBackend::PostgreSQL), expected);
    }
}

TEST(RemoveScriptComments, BlockCommentsThenLineComments) {
    struct Case {
        const char* script;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"a /* b */ c", "a  c"},
        {"a /* b */ c /* d\n e */ f", "a  c  f"},
        // The first "*/" after the first "/*" ends it; nesting is not recognised.
        {"a /* b /* c */ d */ e", "a  d */ e"},
        {"/*/ x */y", " x */y"},
        {"a /* never closed", "a /* never closed"},
        {"a */ b /* c", "a */ b /* c"},
        {"x // note\ny", "x \ny"},
        {"x // note\r\ny // last", "x \r\ny "},
        {"a//b//c\nd", "a\nd"},
        {"a -- kept\nb", "a -- kept\nb"},
        // Quotes are not regarded.
        {"Select 'http://host/x' From t;\nb", "Select 'http:\nb"},
        {"Create Table t (a Integer); /* x; */ // y;\nInsert",
         "Create Table t (a Integer);  \nInsert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(removeScriptComments(QString::fromUtf8(c.script)).toStdString(), c.expected);
    }
}

// Calls, invoices and extensions, created through the translator like every other statement.
class DialectOnBackend : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // GTEST_SKIP and ASSERT return only from the function they stand in, so the base SetUp can
        // stop and still come back here. Without this check the script would run on a connection
        // that was never opened.
        if (IsSkipped() || HasFatalFailure()) return;
        // The rows are picked so that a wrong boundary or join changes a result. Calls 2 and 3 lie
        // one second apart across midnight. Calls 1 and 3 are on invoices 100 (unposted) and 101
        // (posted), calls 2 and 4 on none. Extension 30 of call 4 has no row in Table_03. Changing
        // a row here means working through the expected values of the tests below again.
        exec(
            "Create Table Calls (Call_id Integer NOT NULL PRIMARY KEY, Ext SmallInt, "
            "Call_date datetime NULL, Cost money DEFAULT 0, Invoice_id Integer NULL, "
            "Posted bit NOT NULL DEFAULT 0);"
            "Create Table Invoices (Invoice_id Integer NOT NULL PRIMARY KEY, Ext SmallInt, "
            "Posted bit NOT NULL DEFAULT 0);"
            "Create Table Table_03 (Ext SmallInt NOT NULL PRIMARY KEY, Dep_id SmallInt DEFAULT 0);"
            "Insert Into Calls Values (1, 10, '2015-12-12 08:30:00', 1.5, 100, 0);"
            "Insert Into Calls Values (2, 10, '2015-12-12 23:59:59', 0.0001, NULL, 0);"
            "Insert Into Calls Values (3, 20, '2015-12-13 00:00:00', 2.25, 101, 0);"
            "Insert Into Calls Values (4, 30, '2015-11-30 12:00:00', 0, NULL, 0);"
            "Insert Into Invoices Values (100, 10, 0);"
            "Insert Into Invoices Values (101, 20, 1);"
            "Insert Into Table_03 Values (10, 1);"
            "Insert Into Table_03 Values (20, 2)");
    }

    // The ASSERT ends only this helper, so a test carries on after a failed statement and later
    // expectations may fail as a consequence; the first message is the one to read. The helper
    // returns void because ASSERT needs that.
    void exec(const char* sql) {
        const Status s = data.Exec(QString::fromUtf8(sql));
        ASSERT_TRUE(s.ok()) << sql << ": " << s.error().toStdString();
    }

    // Empty criteria count the whole table. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    qint64 count(const char* table, const char* criteria) {
        const Result<qint64> n = data.DCount(QString::fromUtf8(table), QString::fromUtf8(criteria));
        EXPECT_TRUE(n.ok()) << criteria << ": " << n.error().toStdString();
        return n.value();
    }

    // The first column of every row, as text.
    std::vector<std::string> column(const char* sql) {
        const Result<DataSet> r = data.openDataSet(QStringLiteral("P"), QString::fromUtf8(sql));
        EXPECT_TRUE(r.ok()) << sql << ": " << r.error().toStdString();
        // The drivers may hand back different variant types for the same column, so values are
        // compared as text and one expected list serves both back ends. A NULL reads as an empty
        // string.
        std::vector<std::string> out;
        for (const QVariantList& row : r->rows)
            out.push_back(row.value(0).toString().toStdString());
        return out;
    }

    // This is built with the fixture, before SetUp opens the connection, so it may rely on the
    // name only. As a member of the derived class it is destroyed before the base's TestDatabase
    // removes that connection.
    SqlDataAccess data{connectionName()};
};

QUORVANE_ON_EACH_BACKEND(DialectOnBackend);

// Style 112 gives the day as yyyymmdd without the time, so both '2015-12-12 08:30:00' and
// '2015-12-12 23:59:59' become 20151212 and a range of days can be compared as integers.
TEST_P(DialectOnBackend, DateNumbersOfStyle112) {
    EXPECT_EQ(count("Calls", "(CAST (CONVERT(varchar,Call_date,112) as INT )) = 20151212"), 2);
    // The upper day counts in full: call 3, at midnight on the 13th, becomes 20151213 and joins
    // calls 1 and 2.
    EXPECT_EQ(count("Calls",
                    "((CAST (CONVERT(varchar,Calls.Call_date,112) as INT )) Between "
                    "20151212 And 20151213)"),
              3);
    // Without the CAST the converted value is text and must equal a quoted literal; only call 4
    // falls on that day.
    EXPECT_EQ(count("Calls", "(convert (varchar, Call_date,112)  = '20151130')"), 1);
    EXPECT_EQ(column("Select CONVERT(varchar, Call_date, 112) From Calls Order By Call_id"),
              (std::vector<std::string>{"20151212", "20151212", "20151213", "20151130"}));
}

// Style 108 gives two-digit hours, minutes and seconds on a 24-hour clock, so text order is time
// order. Between includes its ends, which keeps call 4 at exactly 12:00:00, while 23:59:59 and
// 00:00:00 fall outside.
TEST_P(DialectOnBackend, TimesOfStyle108CompareAsText) {
    EXPECT_EQ(column("Select CONVERT(varchar, Call_date, 108) From Calls Where "
                     "( convert (varchar, Calls.Call_date,108))  Between '08:00:00'  and "
                     "'12:00:00' Order By Call_id"),
              (std::vector<std::string>{"08:30:00", "12:00:00"}));
}

// SQLite holds these dates as text, and the fixed year-to-second layout makes text order the same
// as time order. PostgreSQL compares real timestamps, so a literal in another layout could pass
// there and go wrong on SQLite.
TEST_P(DialectOnBackend, DateLiteralsCompareWithDatetimeColumns) {
    // Call 1 equals the lower bound and counts; call 3 equals the upper bound and does not, which
    // leaves calls 1 and 2.
    EXPECT_EQ(count("Calls",
                    "Call_date >= '2015-12-12 08:30:00' And Call_date < "
                    "'2015-12-13 00:00:00'"),
              2);
    EXPECT_EQ(count("Calls", "[Call_date] = '2015-12-13 00:00:00'"), 1);
    EXPECT_EQ(count("Calls", "Call_date < getdate()"), 4);
    // getdate() becomes datetime('now', 'localtime') on SQLite, which yields text, and
    // LOCALTIMESTAMP(3) on PostgreSQL, a timestamp. The check is therefore that either result
    // converts to a valid date and time.
    const Result<QVariant> now = data.DLookup("Calls", "getdate()", "");
    ASSERT_TRUE(now.ok()) << now.error().toStdString();
    EXPECT_TRUE(now->toDateTime().isValid()) << now->toString().toStdString();
}

// Top n leaves the head of its Select and comes back as LIMIT n at the end of that same Select,
// after its Order By, so the sort still decides which rows are kept.
TEST_P(DialectOnBackend, TopN) {
    EXPECT_EQ(column("Select Top 2 Call_id From Calls Order By Call_id Desc"),
              (std::vector<std::string>{"4", "3"}));
    // The LIMIT has to stay inside the subquery's parentheses. The highest Cost is 2.25, so the
    // inner Select yields call 3 alone.
    EXPECT_EQ(column("Select Call_id From Calls Where Call_id In "
                     "(Select Top 1 Call_id From Calls Order By Cost Desc)"),
              std::vector<std::string>{"3"});
}

// Neither back end accepts a Delete that names its target and then joins. The translation deletes
// by row address instead: rows of Calls whose rowid (SQLite) or ctid (PostgreSQL) is returned by a
// subquery that keeps the joins and the Where. Each step below works on the rows the previous one
// left.
TEST_P(DialectOnBackend, DeleteStarAndDeleteWithJoins) {
    exec("Delete * From Calls Where Ext = 30");
    EXPECT_EQ(column("Select Call_id From Calls Order By Call_id"),
              (std::vector<std::string>{"1", "2", "3"}));
    // Calls on an unposted invoice.
    exec(
        "Delete Calls From Calls Left Join Invoices On Calls.Invoice_id=Invoices.Invoice_id "
        "Where Invoices.Posted=0");
    // Call 1 went with unposted invoice 100. Call 2 has no invoice, so its joined Posted is NULL
    // and "= 0" is not true for it; call 3 is on a posted invoice.
    EXPECT_EQ(column("Select Call_id From Calls Order By Call_id"),
              (std::vector<std::string>{"2", "3"}));
    // Call 5 gives the next statement its one match: extension 40 is not in Table_03 and
    // Invoice_id is left NULL.
    exec("Insert Into Calls (Call_id, Ext) Values (5, 40)");
    // Calls of extensions outside Table_03 that are on no invoice.
    exec(
        "Delete From Calls from Calls  LEFT JOIN Table_03 ON Calls.Ext = Table_03.Ext Where "
        "(Table_03.Dep_id Is Null) And ((Invoice_id Is Null) Or (Invoice_id=0))");
    // Call 5 is gone again. Call 2 has no invoice either, but its extension 10 has Dep_id 1, so
    // the first condition keeps it.
    EXPECT_EQ(column("Select Call_id From Calls Order By Call_id"),
              (std::vector<std::string>{"2", "3"}));
    // Here the target is the alias c, so the subquery picks c.rowid or c.ctid while the outer
    // Delete has to name the table Calls. Call 3, with extension 20 and Dep_id 2, is the match.
    exec("Delete c From Calls c Inner Join Table_03 t On c.Ext = t.Ext Where t.Dep_id = 2");
    EXPECT_EQ(column("Select Call_id From Calls Order By Call_id"), std::vector<std::string>{"2"});
}

// An inner join becomes UPDATE ... FROM with the On condition moved into the Where; both
// conditions get parentheses so that an Or in one cannot regroup with the other. A left join
// cannot be moved that way without losing its unmatched rows, so it picks rows by address in a
// subquery. The table prefix in "Set Calls.Invoice_id" is dropped, as neither back end takes it
// there.
TEST_P(DialectOnBackend, UpdateWithJoins) {
    exec(
        "Update Invoices Set Posted=1 from Invoices INNER JOIN Table_03 ON Invoices.Ext = "
        "Table_03.Ext  Where (Table_03.Dep_id = 1) And (Posted=0)");
    // Invoice 100 has extension 10 and so Dep_id 1, and becomes posted; invoice 101 was posted
    // from the start.
    EXPECT_EQ(count("Invoices", "Posted=1"), 2);
    exec(
        "Update Calls Set Calls.Invoice_id = NULL From Calls Left Join Invoices On "
        "Calls.Invoice_id = Invoices.Invoice_id Where Invoices.Ext = 20");
    // Only call 3 is on invoice 101, the one with extension 20; calls 2 and 4 had no invoice
    // before.
    EXPECT_EQ(column("Select Call_id From Calls Where Invoice_id Is Null Order By Call_id"),
              (std::vector<std::string>{"2", "3", "4"}));
    // A value taken from the joined table.
    exec(
        "Update Calls Set Ext = Table_03.Dep_id From Calls Inner Join Table_03 On "
        "Calls.Ext = Table_03.Ext");
    // Extension 10 turns into 1 for calls 1 and 2, and 20 into 2 for call 3. Call 4 has no partner
    // in Table_03 and keeps 30. Ext is the key of Table_03, so no call can match two rows.
    EXPECT_EQ(column("Select Ext From Calls Order By Call_id"),
              (std::vector<std::string>{"1", "1", "2", "30"}));
}

// bit is a small integer on both back ends: True and False are 1 and 0, and -1 stores as -1,
// which counts as set where a test is "<> 0" (and not where it is "= 1").
TEST_P(DialectOnBackend, BitColumns) {
    exec("Update Calls Set posted=-1 Where Call_id=1");
    exec("Update Calls Set Posted=True Where Call_id=2");
    EXPECT_EQ(count("Calls", "Posted <> 0"), 2);
    EXPECT_EQ(count("Calls", "Posted <> False"), 2);
    // Only call 2 holds 1; call 1 holds -1, which the two "<> 0" counts above include.
    EXPECT_EQ(count("Calls", "[Posted] = True"), 1);
    EXPECT_EQ(data.DLookup("Calls", "Posted", "Call_id=1")->toInt(), -1);
    exec("Update Calls Set Posted=False");
    EXPECT_EQ(count("Calls", "Posted = 0"), 4);
}

TEST_P(DialectOnBackend, BracketedAndBareNamesOfAnyCaseMeanOneTable) {
    // On PostgreSQL the bracketed spellings are lowered to "mixed_case" and "key_id", which is
    // what the server makes of the bare ones. SQLite ignores ASCII case in names, so there the
    // spelling makes no difference.
    exec("Create Table [Mixed_Case] ([Key_Id] Integer, Name_A Varchar(10))");
    exec("Insert Into mixed_case (key_id, [NAME_a]) Values (1, 'x')");
    exec("Insert Into [MIXED_case] ([KEY_ID], name_a) Values (2, 'y')");
    EXPECT_EQ(column("Select [Name_a] From Mixed_Case Order By [key_ID]"),
              (std::vector<std::string>{"x", "y"}));
    // Letters beyond ASCII keep their case in a bare name on PostgreSQL; so they do in brackets.
    exec("Create Table ÉTAT_Ä (Code Integer)");
    exec("Insert Into [ÉTAT_Ä] ([CODE]) Values (7)");
    // Both [ÉTAT_Ä] and [ÉtAt_Ä] lower to "État_Ä": the ASCII letters change, while É and Ä stay.
    EXPECT_EQ(column("Select code From [ÉtAt_Ä]"), std::vector<std::string>{"7"});
}

// money holds four decimals exactly: in steps of 0.0001, and on PostgreSQL up to the full 64-bit
// range; SQLite keeps amounts of up to 15 significant digits exactly.
TEST_P(DialectOnBackend, MoneyIsExact) {
    exec("Create Table M (Id Integer NOT NULL PRIMARY KEY, Amount money NULL)");
    std::vector<std::string> amounts = {"0.0001", "0.0002",   "0.0003",
                                        "1.5",    "-12.3456", "99999999999.9999"};
    // These amounts have 19 significant digits, more than a double can tell apart, so they are
    // tried only where the column is numeric(19,4). The largest for SQLite, 99999999999.9999, has
    // exactly 15.
    if (onPostgres()) {
        amounts.push_back("922337203685477.5807");
        amounts.push_back("-922337203685477.5807");
    }
    int id = 0;
    for (const std::string& a : amounts) {
        // The amount goes in as a bare number, so the back end's own reading of the literal is
        // tested too. Ids count up from 1, which lets Order By Id return row i for amounts[i].
        const std::string sql = "Insert Into M Values (" + std::to_string(++id) + ", " + a + ")";
        exec(sql.c_str());
    }
    const Result<DataSet> r =
        data.openDataSet(QStringLiteral("P"), QStringLiteral("Select Amount From M Order By Id"));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    // This must stop the test on a mismatch, since the loop below uses the row number to index
    // amounts.
    ASSERT_EQ(r->rowCount(), int(amounts.size()));
    // Brings a result to a whole number of 0.0001 steps, whatever type the driver returns. A
    // double is printed without an exponent and with the fewest digits that read back as the same
    // value, so 0.0001 becomes "0.0001" before parsing.
    auto money = [](const QVariant& v) {
        const QString text =
            v.typeId() == QMetaType::Double
                ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                : v.toString();
        return Money::parse(text).value().raw();
    };
    for (int i = 0; i < r->rowCount(); ++i) {
        SCOPED_TRACE(amounts[i]);
        // Raw steps are compared because the same amount can be written differently: 1.5 and
        // 1.5000 are both 15000 steps.
        EXPECT_EQ(money(r->rows[i][0]),
                  Money::parse(QString::fromStdString(amounts[i])).value().raw());
    }
    const Result<QVariant> sum = data.DSum("M", "Amount", "Id <= 3");
    ASSERT_TRUE(sum.ok());
    // 0.0001 + 0.0002 + 0.0003 is 1 + 2 + 3 steps.
    EXPECT_EQ(money(*sum), 6);
    EXPECT_EQ(count("M", "Amount = 0.0002"), 1);
    if (onPostgres()) {
        EXPECT_EQ(count("M", "Amount = 922337203685477.5807"), 1);
        EXPECT_EQ(money(*data.DMax("M", "Amount", "")), std::numeric_limits<int64_t>::max());
        // The lowest amount inserted is the negated maximum, one step above the smallest 64-bit
        // integer, hence -max and not min.
        EXPECT_EQ(money(*data.DMin("M", "Amount", "")), -std::numeric_limits<int64_t>::max());
    }
}

TEST_P(DialectOnBackend, RefusedStatementsDoNotRun) {
    const Status s = data.Exec(QStringLiteral(
        "Delete From Calls Where Call_id = 4; Select * From Calls OUTER APPLY f(Calls.Ext);"
        "Delete From Calls"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().toStdString(), "unsupported construct: OUTER APPLY");
    // Of the four seeded calls only call 4 is gone. Exec had already run the statement before the
    // refused one, and its effect stays; the last Delete, which would have emptied the table, was
    // not reached. This differs from translateSql, which gives no text at all when one statement
    // is refused.
    EXPECT_EQ(count("Calls", ""), 3);
    // Opening a data set reports a refusal in the same words as Exec, so callers can treat both
    // alike.
    const Result<DataSet> r = data.openDataSet(
        QStringLiteral("P"), QStringLiteral("Select CONVERT(varchar, Call_date, 131) From Calls"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().toStdString(), "unsupported construct: CONVERT style 131");
}

}  // namespace
}  // namespace quorvane
