// The next free key: the increment rule alone, the column kinds of declared and driver types,
// and Get_Next_ID on real tables of each back end with numeric, character and unsupported
// columns.
#include "test_databases.h"

#include "dbadmin/schema.h"
#include "dbadmin/sql_data_access.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvane {
namespace {

// Checks how a new key follows from the largest existing one: first the increment rule on text
// alone, then the sorting of column types into numeric, character and unsupported, and last
// Get_Next_ID on tables of each back end. shown turns a result into one string, either the key or
// a marked error, so values and failures go through the same comparison and print readably. The
// fixture's next wraps Get_Next_ID in it for the table tests.
std::string shown(const Result<QString>& r) {
    return r.ok() ? r->toStdString() : "<error: " + r.error().toStdString() + ">";
}

TEST(NextKeyTextTest, IncrementsCharacterAndNumericMaxima) {
    struct Case {
        const char* max;
        // With true, just the last character counts: a digit is replaced by itself plus one, so A9
        // gives A10, B09 gives B010 and 19 gives 110. Any other ending gets a 1 appended, as in
        // AB1. With false, the whole text is a number and 19 gives 20.
        bool character;
        const char* next;
    };
    // An empty maximum starts at 1 under both rules. The numeric rule accepts a leading space and
    // drops trailing zeros, so 5.0000 gives 6 and 1.2500 gives 2.25; the fifteen-digit case checks
    // that no digits are lost to rounding or exponent form.
    const Case cases[] = {
        {"", true, "1"},           {"", false, "1"},
        {"A7", true, "A8"},        {"A9", true, "A10"},
        {"AB", true, "AB1"},       {"0", true, "1"},
        {"X-", true, "X-1"},       {"B09", true, "B010"},
        {"19", true, "110"},       {"41", false, "42"},
        {"9", false, "10"},        {"19", false, "20"},
        {"-1", false, "0"},        {"2.5", false, "3.5"},
        {" 7", false, "8"},        {"5.0000", false, "6"},
        {"-3.00", false, "-2"},    {"922337203685476.0000", false, "922337203685477"},
        {"1.2500", false, "2.25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.max) + (c.character ? " (character)" : " (numeric)"));
        EXPECT_EQ(shown(nextKeyText(QString::fromUtf8(c.max), c.character)), c.next);
    }
}

TEST(NextKeyTextTest, NumericMaximumThatIsNoNumberFails) {
    EXPECT_FALSE(nextKeyText(QStringLiteral("A7"), false).ok());
    // A comma is not taken as a decimal separator.
    EXPECT_FALSE(nextKeyText(QStringLiteral("1,5"), false).ok());
}

TEST(KeyColumnKindTest, DeclaredTypeNames) {
    struct Case {
        const char* type;
        KeyColumnKind kind;
    };
    // Case, a length in brackets and a space before the bracket make no difference to the kind. An
    // empty type name counts as unsupported.
    const Case cases[] = {
        {"SmallInt", KeyColumnKind::Numeric},      {"Integer", KeyColumnKind::Numeric},
        {"INT", KeyColumnKind::Numeric},           {"bigint", KeyColumnKind::Numeric},
        {"money", KeyColumnKind::Numeric},         {"decimal(18, 4)", KeyColumnKind::Numeric},
        {"float", KeyColumnKind::Numeric},         {"double precision", KeyColumnKind::Numeric},
        {"Varchar(10)", KeyColumnKind::Character}, {"NVARCHAR (50)", KeyColumnKind::Character},
        {"char(3)", KeyColumnKind::Character},     {"text", KeyColumnKind::Character},
        {"bit", KeyColumnKind::Unsupported},       {"datetime", KeyColumnKind::Unsupported},
        {"boolean", KeyColumnKind::Unsupported},   {"blob", KeyColumnKind::Unsupported},
        {"", KeyColumnKind::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(keyColumnKindOfTypeName(QString::fromUtf8(c.type)), c.kind);
    }
}

TEST(KeyColumnKindTest, DriverTypes) {
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<QString>()), KeyColumnKind::Character);
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<short>()), KeyColumnKind::Numeric);
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<int>()), KeyColumnKind::Numeric);
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<qlonglong>()), KeyColumnKind::Numeric);
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<double>()), KeyColumnKind::Numeric);
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<bool>()), KeyColumnKind::Unsupported);
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType::fromType<QDateTime>()),
              KeyColumnKind::Unsupported);
    // A default-built QMetaType is invalid and stands for no known type.
    EXPECT_EQ(keyColumnKindOfMetaType(QMetaType()), KeyColumnKind::Unsupported);
}

// A fresh database on each back end holding the costing tables, Settings and a table of
// character codes.
class NextIdTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(createCostingTables(data).ok());
        ASSERT_TRUE(createSettingsTable(data).ok());
        // The inserts name no columns, so their values must follow the order of the Create Table.
        // The largest code is B9 overall and A7 within Grp 1, and the NULL amounts leave 2.5 as
        // the largest Amount; the tests below count on these maxima.
        const Status s = data.Exec(QStringLiteral(
            "Create Table Codes (Code Varchar(10), Grp SmallInt, Stamp datetime, Flag bit, "
            "Amount money);"
            "Insert Into Codes Values ('A7', 1, '2024-01-01', 1, 1.25);"
            "Insert Into Codes Values ('A3', 1, NULL, 0, 2.5);"
            "Insert Into Codes Values ('B9', 2, NULL, 0, NULL);"
            "Insert Into Codes Values ('AB', 3, NULL, 0, NULL)"));
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }

    std::string next(const char* table, const char* field, const char* criteria = "") {
        return shown(data.Get_Next_ID(QString::fromUtf8(table), QString::fromUtf8(field),
                                      QString::fromUtf8(criteria)));
    }

    // Built with the fixture object, so connectionName() is called before SetUp runs.
    SqlDataAccess data{connectionName()};
};
QUORVANE_ON_EACH_BACKEND(NextIdTest);

TEST_P(NextIdTest, NumericColumnCountsOnFromTheMaximum) {
    EXPECT_EQ(next("Table_01", "Key_id"), "1");
    EXPECT_EQ(next("Settings", "Setting_id"), "1");
    // Keys 1 and 2 share type 3 and key 19 has type 5, so a filter on the type changes the
    // maximum: 2 gives 3, and type 4, with no rows, gives 1.
    ASSERT_TRUE(data.Exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Type) Values (1, 3);"
                                         "Insert Into Table_01 (Key_id, Key_Type) Values (2, 3);"
                                         "Insert Into Table_01 (Key_id, Key_Type) Values (19, 5)"))
                    .ok());
    // 19 + 1 as a number; the character rule would give "110".
    EXPECT_EQ(next("Table_01", "Key_id"), "20");
    EXPECT_EQ(next("Table_01", "key_id", "Key_Type=3"), "3");
    EXPECT_EQ(next("Table_01", "Key_id", "Key_Type=4"), "1");
    EXPECT_EQ(next("Codes", "Amount"), "3.5");
    // A whole money maximum (exact decimal text "5.0000" on PostgreSQL) counts on to a whole.
    ASSERT_TRUE(data.Exec(QStringLiteral("Insert Into Codes Values ('C1', 4, NULL, 0, 5)")).ok());
    EXPECT_EQ(next("Codes", "Amount"), "6");
}

TEST_P(NextIdTest, CharacterColumnIncrementsTheMaximumText) {
    struct Case {
        const char* criteria;
        const char* next;
    };
    // Without criteria the maximum is B9, whose last digit 9 becomes 10. Grp=3 holds just AB,
    // which gains a 1, and Grp=9 has no rows and starts at 1.
    const Case cases[] = {
        {"", "B10"}, {"Grp=1", "A8"}, {"Grp=2", "B10"}, {"Grp=3", "AB1"}, {"Grp=9", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.criteria);
        EXPECT_EQ(next("Codes", "Code", c.criteria), c.next);
    }
}

TEST_P(NextIdTest, OtherColumnTypesAndUnknownNamesFail) {
    const std::string unsupported = "<error: GetNextID error: Unsupported field data type.>";
    EXPECT_EQ(next("Codes", "Stamp"), unsupported);
    // bit is stored as a small integer on PostgreSQL, where nothing tells it from SmallInt.
    EXPECT_EQ(next("Codes", "Flag"), onPostgres() ? "2" : unsupported);
    // An unknown column, table or criteria column has to come back as a failed result; treating it
    // as an empty table would hand out key 1.
    EXPECT_FALSE(data.Get_Next_ID(QStringLiteral("Codes"), QStringLiteral("Nope"), {}).ok());
    EXPECT_FALSE(data.Get_Next_ID(QStringLiteral("NoTable"), QStringLiteral("Code"), {}).ok());
    EXPECT_FALSE(data.Get_Next_ID(QStringLiteral("Codes"), QStringLiteral("Code"),
                                  QStringLiteral("NoColumn=1"))
                     .ok());
}

}  // namespace
}  // namespace quorvane
