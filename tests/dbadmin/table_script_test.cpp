// The script of a new database run on a real database: tables, seed rows and keys.
#include "test_databases.h"

#include "dbadmin/sql_data_access.h"
#include "dbadmin/table_script.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Runs createDatabaseObjects on a fresh database before each fixture test, so the seed counts can
// be exact and rows inserted by one test do not reach another. Lookups and inserts go through one
// SqlDataAccess; only the count of tables uses a raw QSqlQuery, because it reads each back end's
// own catalogue. Insert cases run in list order on one database, so an accepted row is present for
// the cases after it. The closing plain test needs no database and looks at the seed statements
// themselves.
class NewDatabase : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The base SetUp may have skipped or failed without ending this function; going on would
        // create tables on a connection that is not open.
        if (IsSkipped() || HasFatalFailure()) return;
        m_data = std::make_unique<SqlDataAccess>(connectionName());
        const Status created = createDatabaseObjects(*m_data);
        ASSERT_TRUE(created.ok()) << created.error().toStdString();
    }
    // Lets go of the connection before the base's TestDatabase, destroyed later with the fixture,
    // drops the schema and removes the connection.
    void TearDown() override { m_data.reset(); }
    qint64 count(const char* table, const char* criteria = "") {
        const Result<qint64> n =
            m_data->DCount(QString::fromLatin1(table), QString::fromLatin1(criteria));
        EXPECT_TRUE(n.ok()) << n.error().toStdString();
        return n.value();
    }

    std::unique_ptr<SqlDataAccess> m_data;
};
QUORVANE_ON_EACH_BACKEND(NewDatabase);

TEST_P(NewDatabase, HoldsTheSeventeenTablesInScriptOrder) {
    QStringList created;
    const QRegularExpression re(QStringLiteral("CREATE TABLE \\[([A-Za-z_0-9]+)\\]"));
    // Collects table names in the order their CREATE TABLE statements appear, so the comparison
    // below fails on a changed order as well as on a missing or extra name.
    for (auto it = re.globalMatch(tableScript()); it.hasNext();) created << it.next().captured(1);
    EXPECT_EQ(created, scriptTableNames());
    // Every table of the script exists (a query on it runs) and there are no others.
    for (const QString& table : scriptTableNames())
        EXPECT_TRUE(m_data->DCount(table, QString()).ok()) << table.toStdString();
    QSqlQuery query(QSqlDatabase::database(connectionName()));
    // The PostgreSQL server may be shared by several test processes, so only the current schema,
    // the test's own, is counted. On SQLite the type filter leaves out indexes, which
    // sqlite_master lists too.
    ASSERT_TRUE(query.exec(onPostgres()
                               ? QStringLiteral("Select count(*) From information_schema.tables "
                                                "Where table_schema = current_schema()")
                               : QStringLiteral("Select count(*) From sqlite_master "
                                                "Where type = 'table'")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 17);
}

TEST_P(NewDatabase, HoldsExactlyTheSeedRows) {
    const struct {
        const char* table;
        qint64 rows;
    } counts[] = {{"List_Names", 8}, {"Lists", 28},   {"Table_01", 285}, {"Settings", 0},
                  {"Calls", 0},      {"Invoices", 0}, {"Table_02", 0},   {"Table_03", 0},
                  {"Table_04", 0},   {"secUsers", 0}};
    for (const auto& c : counts) EXPECT_EQ(count(c.table), c.rows) << c.table;
    // Together with the next check, this pins the editable and deletable rows to four items of
    // list 2.
    EXPECT_EQ(count("Lists", "List_id = 2 And Can_Edit = 1 And Can_Del = 1"), 4);
    EXPECT_EQ(count("Lists", "List_id <> 2 And (Can_Edit <> 0 Or Can_Del <> 0)"), 0);
    EXPECT_EQ(m_data
                  ->DLookup(QStringLiteral("Table_01"), QStringLiteral("Name_e"),
                            QStringLiteral("Key_id = 17"))
                  ->toString(),
              QStringLiteral("Egypt"));
    // Each doubled backslash is one character in the stored text, so this also shows that
    // backslashes in seed values pass through both back ends unchanged.
    EXPECT_EQ(m_data
                  ->DLookup(QStringLiteral("Lists"), QStringLiteral("Name_e"),
                            QStringLiteral("List_id = 2 And Item_id = 2"))
                  ->toString(),
              QStringLiteral("Arab countries \\ Africa \\ Europ \\ Med."));
    EXPECT_EQ(m_data
                  ->DSum(QStringLiteral("Table_01"), QStringLiteral("Cost_Type"),
                         QStringLiteral("Key_Type = 3"))
                  ->toInt(),
              4);
}

TEST_P(NewDatabase, KeysRejectDuplicates) {
    // Accepted and refused rows are paired to show what a key covers. Code '966' is refused for
    // Key_Type 5 but accepted for 4, so type and code are unique together; the accepted row reuses
    // Key_id 300, so the refused one left nothing behind. Lists works the same way with List_id
    // and Item_id. A second 'admin' is refused although its User_id is new.
    const struct {
        const char* statement;
        bool ok;
    } cases[] = {
        {"Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (300, 5, '966')", false},
        {"Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (300, 4, '966')", true},
        {"Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (17, 5, '99999')", false},
        {"Insert Into Lists (List_id, Item_id) Values (1, 1)", false},
        {"Insert Into Lists (List_id, Item_id) Values (4, 1)", true},
        {"Insert Into secUsers (User_id, User_name) Values (1, 'admin')", true},
        {"Insert Into secUsers (User_id, User_name) Values (2, 'admin')", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_data->Exec(QString::fromLatin1(c.statement)).ok(), c.ok) << c.statement;
}

TEST_P(NewDatabase, ValuesThatDoNotFitTheirColumnFailWhole) {
    // The first two cases sit on either side of a limit: 51 characters are refused and 50
    // accepted. The number 40000 is past SmallInt's 32767, and 300 past TinyInt's 255. Quoted text
    // is accepted for a number when it reads as one, so '7' passes and 'abc' does not.
    const struct {
        const char* statement;
        bool ok;
    } cases[] = {
        {"Insert Into Table_02 (Acc_code, Acc_text) Values (1, "
         "'123456789012345678901234567890123456789012345678901')",
         false},
        {"Insert Into Table_02 (Acc_code, Acc_text) Values (1, "
         "'12345678901234567890123456789012345678901234567890')",
         true},
        {"Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (40000, 1, '1')", false},
        {"Insert Into Calls (Call_id, Call_type) Values (1, 300)", false},
        {"Insert Into Calls (Call_id, Call_type, Phone) Values (1, 3, '1234567890123456')", false},
        {"Insert Into Table_03 (Ext, Name_e) Values ('abc', 'x')", false},
        {"Insert Into Table_03 (Ext, Name_e) Values ('7', 'x')", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(m_data->Exec(QString::fromLatin1(c.statement)).ok(), c.ok) << c.statement;
    // These counts show that a refused row is not stored in a cut or altered form: both Calls
    // inserts left nothing, and the other two tables hold just their accepted row.
    EXPECT_EQ(count("Calls"), 0);
    EXPECT_EQ(count("Table_03"), 1);
    EXPECT_EQ(count("Table_02"), 1);
}

TEST(TableScript, SeedStatementsQuoteEveryValue) {
    const QStringList inserts = seedStatements();
    // One statement per seed row: 321 in all, from the same three table counts that
    // HoldsExactlyTheSeedRows finds in the database.
    ASSERT_EQ(inserts.size(), 8 + 28 + 285);
    EXPECT_TRUE(inserts.first().startsWith(QStringLiteral("Insert Into [List_Names] ([List_id]")));
    // The quotes are part of the match, so a value made only of digits must be written as text
    // too.
    EXPECT_TRUE(inserts.last().contains(QStringLiteral("'26743'"))) << inserts.last().toStdString();
}

}  // namespace
}  // namespace quorvane
