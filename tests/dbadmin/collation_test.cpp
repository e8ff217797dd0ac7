// Text comparison of the database: case- and accent-insensitive on both back ends.
#include "test_databases.h"

#include "dbadmin/sql_data_access.h"
#include "dbadmin/text_fold.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks that text comparison ignores case and accents, first by calling compareFolded and
// likeFolded directly, then by running SQL against a table whose text column has a unique index.
// The fixture creates Names and fills it with five rows numbered 1 to 5 in array order. The SQL
// tests identify rows by those ids, so the name list and the expected ids must change together.
TEST(TextFold, FoldsCaseAndMarks) {
    const struct {
        const char16_t* a;
        const char16_t* b;
        bool same;
    } cases[] = {
        {u"EGYPT", u"Egypt", true},
        {u"\u00C9clair", u"eclair", true},                                  // É
        {u"\u0645\u0650\u0635\u0652\u0631", u"\u0645\u0635\u0631", true},   // harakat
        {u"\u0623\u062D\u0645\u062F", u"\u0627\u062D\u0645\u062F", false},  // hamza counts
        {u"Egypt", u"Egypte", false},
        {u"\u0645\u0635\u0631", u"\u0645\u0636\u0631", false},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf16(c.a), b = QString::fromUtf16(c.b);
        // Zero is the answer for texts that are equal after folding; the sign of any other result
        // is not part of this check.
        EXPECT_EQ(compareFolded(a, b) == 0, c.same) << a.toStdString() << " / " << b.toStdString();
    }
}

TEST(TextFold, LikeOverFolds) {
    const struct {
        const char16_t* text;
        const char16_t* pattern;
        bool match;
    } cases[] = {
        {u"Egypt", u"eg%", true},        {u"Egypt", u"%YP_", true}, {u"Egypt", u"%yq%", false},
        {u"\u00C9clair", u"ecl%", true}, {u"", u"%", true},         {u"abc", u"", false},
        {u"a%c", u"a!%c", true},         {u"abc", u"a!%c", false},  {u"aXbXc", u"a%b%c", true},
    };
    // The third argument is the escape character: in a!%c the percent stands for itself, so a%c
    // matches and abc does not. An unescaped % also matches an empty run, which is why empty text
    // matches it.
    for (const auto& c : cases)
        EXPECT_EQ(likeFolded(QString::fromUtf16(c.text), QString::fromUtf16(c.pattern), u'!'),
                  c.match)
            << QString::fromUtf16(c.text).toStdString() << " like "
            << QString::fromUtf16(c.pattern).toStdString();
}

class CollationTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or fatal failure in the base set-up returns from that function alone, so it has
        // to be tested here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        m_data = std::make_unique<SqlDataAccess>(connectionName());
        const Status s = m_data->Exec(
            QStringLiteral("Create Table Names (Id Integer NOT NULL, Name Varchar(50) NULL, "
                           "CONSTRAINT PK_Names PRIMARY KEY (Id)); "
                           "Create Unique Index Names_K1 On Names (Name)"));
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
        const char16_t* names[] = {u"Egypt", u"\u00C9clair", u"\u0645\u0635\u0631",
                                   u"\u0623\u062D\u0645\u062F", u"banana"};
        int id = 0;
        for (const char16_t* n : names) {
            // The name is pasted into the statement as it is, so a name containing an apostrophe
            // would end the literal early. The N prefix marks the literal as Unicode text.
            const Status ins = m_data->Exec(
                QStringLiteral("Insert Into Names (Id, Name) Values (") + QString::number(++id) +
                QStringLiteral(", N'") + QString::fromUtf16(n) + QStringLiteral("')"));
            ASSERT_TRUE(ins.ok()) << ins.error().toStdString();
        }
    }
    void TearDown() override { m_data.reset(); }
    // The Id of the one row matching the criteria; 0 for none, -1 for more than one.
    int idWhere(const QString& criteria) {
        const Result<qint64> n = m_data->DCount(QStringLiteral("Names"), criteria);
        EXPECT_TRUE(n.ok()) << criteria.toStdString() << ": " << n.error().toStdString();
        // No case expects -1, so criteria that match several rows fail the comparison instead of
        // passing on whichever row the lookup finds.
        if (n.value() != 1) return n.value() == 0 ? 0 : -1;
        return m_data->DLookup(QStringLiteral("Names"), QStringLiteral("Id"), criteria)->toInt();
    }
    std::unique_ptr<SqlDataAccess> m_data;
};
QUORVANE_ON_EACH_BACKEND(CollationTest);

TEST_P(CollationTest, EqualsAndLikeIgnoreCaseAndAccents) {
    // Two names start with a folded e, Egypt and Éclair; Not Like '%a%' drops the second, which
    // leaves id 1.
    const struct {
        const char16_t* criteria;
        int id;
    } cases[] = {
        {u"Name = 'EGYPT'", 1},
        {u"Name = 'eclair'", 2},
        {u"Name Like 'ECL%'", 2},
        {u"Name Like '%YP_'", 1},
        {u"Name = N'\u0645\u0650\u0635\u0652\u0631'", 3},
        {u"Name = N'\u0623\u064E\u062D\u0652\u0645\u064E\u062F'", 4},
        {u"Name Like N'\u0623\u062D%'", 4},
        {u"Name = N'\u0627\u062D\u0645\u062F'", 0},  // hamza tells the letters apart
        {u"Name Not Like '%a%' And Name Like 'E%'", 1},
        {u"Name = 'Egypte'", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(idWhere(QString::fromUtf16(c.criteria)), c.id)
            << QString::fromUtf16(c.criteria).toStdString();
}

TEST_P(CollationTest, OrderIgnoresCase) {
    ASSERT_TRUE(m_data->Exec(QStringLiteral("Insert Into Names (Id, Name) Values (6, 'Apple')")));
    const Result<DataSet> rows = m_data->openDataSet(
        QStringLiteral("n"),
        QStringLiteral("Select Name From Names Where Id In (1, 5, 6) Order By Name"));
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->rows[0][0].toString(), QStringLiteral("Apple"));
    // Ordering by character code would put Egypt before banana, because capitals come before small
    // letters there.
    EXPECT_EQ(rows->rows[1][0].toString(), QStringLiteral("banana"));
    EXPECT_EQ(rows->rows[2][0].toString(), QStringLiteral("Egypt"));
}

TEST_P(CollationTest, UniqueIndexTreatsCaseAndAccentVariantsAsOneKey) {
    const struct {
        const char16_t* name;
        bool ok;
    } cases[] = {{u"EGYPT", false},
                 {u"ECLAIR", false},
                 {u"\u0645\u064E\u0635\u0631", false},
                 {u"Egypte", true}};
    // Ids start at 11, clear of the rows from set-up, so a refused insert comes from the name
    // index and not from the primary key.
    int id = 10;
    for (const auto& c : cases)
        EXPECT_EQ(m_data
                      ->Exec(QStringLiteral("Insert Into Names (Id, Name) Values (") +
                             QString::number(++id) + QStringLiteral(", N'") +
                             QString::fromUtf16(c.name) + QStringLiteral("')"))
                      .ok(),
                  c.ok)
            << QString::fromUtf16(c.name).toStdString();
}

}  // namespace
}  // namespace quorvane
