// SqlDataAccess on a real SQLite file and a real PostgreSQL database: datasets, the look-up
// services, statement splitting and Exec's stop-at-first-failure, and the errors each service
// reports.
#include "dbadmin/sql_data_access.h"
#include "test_databases.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// A SQLite file in a temporary folder, registered under a connection name of its own.
class SqliteFile {
public:
    // The pre-increment numbers the connections from 1. Qt keeps connections in one registry for
    // the process, and adding a name twice replaces the earlier connection, so two live objects
    // must not share one.
    SqliteFile() : m_name(QStringLiteral("sql_data_access_test_%1").arg(++s_serial)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(m_dir.filePath(QStringLiteral("test.db")));
        // The folder is checked first, so no open is attempted when it could not be created. The
        // outcome is stored because a constructor cannot use ASSERT_TRUE; the test checks open()
        // instead.
        m_open = m_dir.isValid() && db.open();
    }
    ~SqliteFile() {
        // Passing false fetches the connection without opening it. The handle is a temporary that
        // is gone by the next statement, which matters because removeDatabase warns about a
        // connection that still has handles. The body runs before m_dir is destroyed, so the file
        // is closed when its folder is deleted.
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool open() const { return m_open; }
    const QString& name() const { return m_name; }

private:
    static inline int s_serial = 0;
    QTemporaryDir m_dir;
    QString m_name;
    bool m_open = false;
};

// Gives each test a table t with three rows, the third holding NULL in name and amount. The
// counts, sums and null cases below depend on exactly these rows.
class SqlDataAccessTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be looked for here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        // The seeding is itself one Exec call with four statements, so the tests already rely on
        // splitting and on running in order.
        const Status s =
            data.Exec(QStringLiteral("Create Table t (id Integer, name Varchar(10), amount money);"
                                     "Insert Into t Values (1, 'a', 1.5);"
                                     "Insert Into t Values (2, 'b', 2.25);"
                                     "Insert Into t Values (3, NULL, NULL)"));
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }

    // Sorting makes the result independent of storage order. A NULL name would become an empty
    // string, and the back ends place NULLs at opposite ends, so callers delete the seeded rows
    // first.
    std::vector<std::string> sortedNames() {
        const Result<DataSet> rows = data.openDataSet(
            QStringLiteral("names"), QStringLiteral("Select name From t Order By name"));
        std::vector<std::string> out;
        for (const QVariantList& row : rows->rows)
            out.push_back(row.value(0).toString().toStdString());
        return out;
    }

    // The driver's text for a missing table or column on this back end.
    QString missingTable(const char* name) const {
        // For "nosuch" this gives: relation "nosuch" does not exist, or: no such table: nosuch.
        // Tests look for it inside the error, which may carry more text around it.
        return onPostgres() ? QStringLiteral("relation \"") + QLatin1String(name) +
                                  QStringLiteral("\" does not exist")
                            : QStringLiteral("no such table: ") + QLatin1String(name);
    }
    QString missingColumn(const char* name) const {
        return onPostgres() ? QStringLiteral("column \"") + QLatin1String(name) +
                                  QStringLiteral("\" does not exist")
                            : QStringLiteral("no such column: ") + QLatin1String(name);
    }

    // Initialised after the BackendTest constructor but before SetUp, so connectionName() must
    // already have its answer at that point.
    SqlDataAccess data{connectionName()};
};

QUORVANE_ON_EACH_BACKEND(SqlDataAccessTest);

// Standard strings compare directly with the braced lists in the tests and print readably when an
// expectation fails.
std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

// Look-up results as text, "<null>" for a null value, "<error>" for a failure. Decimal text
// (PostgreSQL's numeric: "3.7500") loses its trailing zeros, as SQLite's doubles show them.
std::string shown(const Result<QVariant>& r) {
    // The error check comes first because the value may be read only from a successful result.
    if (!r.ok()) return "<error>";
    if (r->isNull()) return "<null>";
    QString text = r->toString();
    // The pattern demands a decimal point, so a whole number such as "100" keeps its zeros.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+\\.[0-9]+$"));
    if (r->typeId() == QMetaType::QString && decimal.match(text).hasMatch()) {
        while (text.endsWith(u'0')) text.chop(1);
        // "2.000" has become "2." by now and ends as "2".
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text.toStdString();
}

TEST_P(SqlDataAccessTest, OpenDataSetGivesFieldsRowsAndNulls) {
    // PostgreSQL has no bracket quoting, so [name] works on both back ends only if it is rewritten
    // before reaching that driver.
    const Result<DataSet> r =
        data.openDataSet(QStringLiteral("P"),
                         QStringLiteral("Select id, [name], amount As Sum1 From t Order By id"));
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    // PostgreSQL folds the bare alias to lower case; DataSet finds fields in any case.
    EXPECT_EQ(strings(r->fields),
              (std::vector<std::string>{"id", "name", onPostgres() ? "sum1" : "Sum1"}));
    // Fatal on a mismatch, since the checks below index straight into the rows.
    ASSERT_EQ(r->rowCount(), 3);
    EXPECT_EQ(r->rows[0][0].toInt(), 1);
    EXPECT_EQ(r->rows[1][1].toString().toStdString(), "b");
    EXPECT_DOUBLE_EQ(r->rows[1][2].toDouble(), 2.25);
    // SQL NULL is the plain null QVariant, whatever the driver's typed null.
    EXPECT_FALSE(r->rows[2][1].isValid());
    EXPECT_FALSE(r->rows[2][2].isValid());
    EXPECT_EQ(r->value(0, u"NAME").toString().toStdString(), "a");
}

TEST_P(SqlDataAccessTest, OpenDataSetOfNoRowsStillNamesTheColumns) {
    // With no row to inspect, the names have to come from the description of the result itself.
    const Result<DataSet> r = data.openDataSet(
        QStringLiteral("P"), QStringLiteral("Select id, name From t Where id > 9"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(strings(r->fields), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(r->rowCount(), 0);
}

TEST_P(SqlDataAccessTest, LookUps) {
    using LookUp = std::function<Result<QVariant>(SqlDataAccess&)>;
    // The service object is passed in when the case runs, so the table captures nothing. DCount
    // returns a qint64 result, which does not fit this signature, and has its own test.
    struct Case {
        const char* label;
        LookUp run;
        std::string expected;
    };
    // Aggregates skip NULL: DSum of amount is 1.5 + 2.25 = 3.75, and with id<>1 it is 2.25 from
    // row 2 alone. A missing row and a NULL column both come back as null, so a DLookup caller
    // cannot tell them apart.
    const std::vector<Case> cases = {
        {"DLookup first match", [](auto& d) { return d.DLookup("t", "name", "id=2"); }, "b"},
        {"DLookup without criteria takes the first row",
         [](auto& d) { return d.DLookup("t", "Max(id)", ""); }, "3"},
        {"DLookup with an Or criterion",
         [](auto& d) { return d.DLookup("t", "Count(*)", "id=1 Or id=2"); }, "2"},
        {"DLookup bracketed names", [](auto& d) { return d.DLookup("[t]", "[name]", "[id]=1"); },
         "a"},
        {"DLookup no row is null", [](auto& d) { return d.DLookup("t", "name", "id=9"); },
         "<null>"},
        {"DLookup null column is null", [](auto& d) { return d.DLookup("t", "name", "id=3"); },
         "<null>"},
        {"DSum", [](auto& d) { return d.DSum("t", "amount", ""); }, "3.75"},
        {"DSum with criteria", [](auto& d) { return d.DSum("t", "amount", "id<>1"); }, "2.25"},
        {"DSum of no rows is null", [](auto& d) { return d.DSum("t", "amount", "id=9"); },
         "<null>"},
        {"DMax", [](auto& d) { return d.DMax("t", "id", ""); }, "3"},
        {"DMax of text", [](auto& d) { return d.DMax("t", "name", ""); }, "b"},
        {"DMin", [](auto& d) { return d.DMin("t", "amount", ""); }, "1.5"},
        {"DMin of no rows is null", [](auto& d) { return d.DMin("t", "id", "id>3"); }, "<null>"},
        {"DLookup on a missing table fails", [](auto& d) { return d.DLookup("nosuch", "x", ""); },
         "<error>"},
        {"DSum on a missing column fails", [](auto& d) { return d.DSum("t", "nosuch", ""); },
         "<error>"},
    };
    for (const Case& c : cases) {
        // All cases share one expectation, so the label is what identifies the failing one.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(shown(c.run(data)), c.expected);
    }
}

TEST_P(SqlDataAccessTest, DCount) {
    // The row full of NULLs counts too. Unlike DSum, a count over no rows is 0 and not null.
    EXPECT_EQ(data.DCount("t", "").value(), 3);
    EXPECT_EQ(data.DCount("t", "name Is Not Null").value(), 2);
    EXPECT_EQ(data.DCount("t", "id=9").value(), 0);
    const Result<qint64> missing = data.DCount("nosuch", "");
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains(missingTable("nosuch"))) << missing.error().toStdString();
}

TEST_P(SqlDataAccessTest, ErrorsCarryTheDriverText) {
    // Both drivers use the words "syntax error" for this, with different text around them, so one
    // check serves both.
    const Result<DataSet> r = data.openDataSet(QStringLiteral("P"), QStringLiteral("Selec 1"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("syntax error"))) << r.error().toStdString();

    // The table exists here, so the failure can come only from the column.
    const Result<QVariant> v = data.DLookup("t", "nosuch", "");
    ASSERT_FALSE(v.ok());
    EXPECT_TRUE(v.error().contains(missingColumn("nosuch"))) << v.error().toStdString();
}

// Needs no PostgreSQL server, so it is a plain TEST instead of running per back end.
TEST(SqlDataAccess, UnknownOrClosedConnectionFails) {
    SqlDataAccess unknown(QStringLiteral("sql_data_access_test_never_added"));
    const Result<qint64> n = unknown.DCount("t", "");
    ASSERT_FALSE(n.ok());
    // The message must name the connection, so that a mistyped name can be recognised.
    EXPECT_TRUE(n.error().contains(QStringLiteral("sql_data_access_test_never_added")));
    EXPECT_FALSE(unknown.Exec(QStringLiteral("Create Table x (a Integer)")).ok());

    SqliteFile file;
    ASSERT_TRUE(file.open());
    // Closing through a second handle acts on the shared connection. The name stays registered,
    // which makes this a different case from the unknown one above.
    QSqlDatabase::database(file.name(), false).close();
    SqlDataAccess closed(file.name());
    const Result<DataSet> r = closed.openDataSet(QStringLiteral("P"), QStringLiteral("Select 1"));
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().contains(QStringLiteral("not open"))) << r.error().toStdString();
}

TEST(SplitSqlStatements, SplitsOnlyOutsideLiteralsAndQuotedNames) {
    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Pieces are trimmed and blank ones dropped: ";a;;  ;b;" leaves a and b. A doubled closing
    // mark ('' or "" or ]]) does not end the quoted part, so the semicolon in [a]]; b] stays
    // inside the name. An opening mark of one kind means nothing within another, as '[' shows: the
    // semicolon after it still splits.
    const std::vector<Case> cases = {
        {"a; b", {"a", "b"}},
        {";a;;  ;b;", {"a", "b"}},
        {"  ;  ", {}},
        {"", {}},
        {"Insert Into t Values ('x;y')", {"Insert Into t Values ('x;y')"}},
        {"'it''s; fine'; b", {"'it''s; fine'", "b"}},
        {"''; b", {"''", "b"}},
        {"Select \"a;b\" From t; c", {"Select \"a;b\" From t", "c"}},
        {"Select \"say \"\"x;\"\"\" From t; c", {"Select \"say \"\"x;\"\"\" From t", "c"}},
        {"Select [a;b] From t; c", {"Select [a;b] From t", "c"}},
        {"Select [a]]; b] From t; c", {"Select [a]]; b] From t", "c"}},
        {"Select '[' ; Select ']'", {"Select '['", "Select ']'"}},
        {"Select \"'\" ; Select 'x\"'; c", {"Select \"'\"", "Select 'x\"'", "c"}},
        {"a\n;\r\n b \t", {"a", "b"}},
        // An unterminated literal runs to the end; the driver reports it when it is run.
        {"a; 'b; c", {"a", "'b; c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(strings(splitSqlStatements(QString::fromUtf8(c.text))), c.expected);
    }
}

TEST_P(SqlDataAccessTest, ExecRunsEveryStatementAndKeepsSemicolonsInLiterals) {
    // Four statements remain once the blank pieces are gone. The Delete clears the seeded names,
    // so the three inserted ones are all that is left.
    const Status s = data.Exec(QStringLiteral(
        ";Delete From t; Insert Into t (name) Values ('x;y');;"
        " Insert Into t (name) Values ('it''s');  ; Insert Into [t] ([name]) Values ('z');"));
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    EXPECT_EQ(sortedNames(), (std::vector<std::string>{"it's", "x;y", "z"}));
}

TEST_P(SqlDataAccessTest, ExecStopsAtTheFirstFailureAndKeepsWhatRan) {
    const Status s =
        data.Exec(QStringLiteral("Delete From t; Insert Into t (name) Values ('first');"
                                 "Insert Into nosuch Values (1);"
                                 "Insert Into t (name) Values ('after')"));
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(missingTable("nosuch"))) << s.error().toStdString();
    // "first" alone proves two things: the statement after the failure did not run, and the Delete
    // and Insert before it were not rolled back.
    EXPECT_EQ(sortedNames(), std::vector<std::string>{"first"});
}

TEST_P(SqlDataAccessTest, ExecOfNothingSucceeds) {
    // A null string and one of bare separators both yield no statements, which counts as success
    // and leaves the three rows alone.
    EXPECT_TRUE(data.Exec(QString()).ok());
    EXPECT_TRUE(data.Exec(QStringLiteral(" ; ;")).ok());
    EXPECT_EQ(data.DCount("t", "").value(), 3);
}

}  // namespace
}  // namespace quorvane

namespace quorvane {
namespace {

// The connection is never opened, so no server is needed; the test reads back what was stored on
// the handle.
TEST(PostgresConnectionText, SetsEveryKeyAndRejectsUnknownOnes) {
    const QString name = QStringLiteral("connection-text-test");
    {
        // This handle lives in an inner block so that it is gone before removeDatabase runs at the
        // end.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        // Covers two parsing rules: repeated spaces between pairs are skipped, and a pair splits
        // at its first equals sign, so a value may contain another.
        ASSERT_TRUE(setPostgresConnectionText(
                        db, u"host=127.0.0.1  port=5433 user=postgres password=s=cret dbname=qv")
                        .ok());
        EXPECT_EQ(db.hostName(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(db.port(), 5433);
        EXPECT_EQ(db.userName(), QStringLiteral("postgres"));
        EXPECT_EQ(db.password(), QStringLiteral("s=cret"));
        EXPECT_EQ(db.databaseName(), QStringLiteral("qv"));
        // The first text has a valid host before the unknown key, so it would expose a parser that
        // applied pairs as it read them. The second begins with digits, so the port must be
        // numeric as a whole.
        const struct {
            const char16_t* text;
            const char* error;
        } bad[] = {{u"host=x colour=blue", "unknown connection key: colour"},
                   {u"port=54x", "port is not a number"}};
        for (const auto& b : bad) {
            const Status s = setPostgresConnectionText(db, QString::fromUtf16(b.text));
            ASSERT_FALSE(s.ok());
            EXPECT_TRUE(s.error().contains(QLatin1String(b.error))) << s.error().toStdString();
            EXPECT_EQ(db.hostName(), QStringLiteral("127.0.0.1"));  // unchanged
        }
    }
    QSqlDatabase::removeDatabase(name);
}

}  // namespace
}  // namespace quorvane
