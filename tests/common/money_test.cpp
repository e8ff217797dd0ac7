// Money: parsing, text forms and rounding of products and quotients.
#include "common/money.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// raw counts ten-thousandths, so 1.5 is 15000. It is compared only for texts that should parse.
struct ParseCase {
    const char* text;
    bool ok;
    int64_t raw;
};

// Digits after the fourth decimal are rounded, with ties going to the even neighbour: 0.00005 is
// half a unit and gives 0, 0.00015 is one and a half and gives 2, while 0.000051 is just over half
// and gives 1. The largest amount is INT64_MAX units; one unit more is an error and does not wrap.
TEST(Money, ParsesDecimalTextAndRejectsEverythingElse) {
    const ParseCase cases[] = {
        {"1.5", true, 15000},
        {"-0.25", true, -2500},
        {"3", true, 30000},
        {" 12. ", true, 120000},
        {".5", true, 5000},
        {"+7", true, 70000},
        {"0.00005", true, 0},
        {"0.00015", true, 2},
        {"0.000051", true, 1},
        {"-0.00015", true, -2},
        {"8.4", true, 84000},
        {"922337203685477", true, 9223372036854770000},
        {"", false, 0},
        {"  ", false, 0},
        {".", false, 0},
        {"-", false, 0},
        {"1,5", false, 0},
        {"1e2", false, 0},
        {"abc", false, 0},
        {"1.2.3", false, 0},
        {"12a", false, 0},
        {"9223372036854776", false, 0},
        {"922337203685477.5807", true, INT64_MAX},
        {"922337203685477.5808", false, 0},
        {"922337203685477.6", false, 0},
    };
    for (const ParseCase& c : cases) {
        const Result<Money> m = Money::parse(QString::fromLatin1(c.text));
        EXPECT_EQ(m.ok(), c.ok) << c.text;
        if (c.ok && m.ok()) {
            EXPECT_EQ(m.value().raw(), c.raw) << c.text;
        }
        // A refusal has to carry a message as well.
        if (!c.ok) {
            EXPECT_FALSE(m.error().isEmpty()) << c.text;
        }
    }
}

TEST(Money, TextFormsHaveNoLocale) {
    EXPECT_EQ(Money::fromRaw(15000).toString(), QStringLiteral("1.5000"));
    EXPECT_EQ(Money::fromRaw(-2500).toString(), QStringLiteral("-0.2500"));
    EXPECT_EQ(Money::fromRaw(0).toString(), QStringLiteral("0.0000"));
    // The whole part is zero here, so the sign cannot be taken from it and must be written
    // separately.
    EXPECT_EQ(Money::fromRaw(-1).toString(), QStringLiteral("-0.0001"));
    EXPECT_EQ(Money::fromRaw(15000).toShortString(), QStringLiteral("1.5"));
    EXPECT_EQ(Money::fromRaw(30000).toShortString(), QStringLiteral("3"));
    EXPECT_EQ(Money::fromRaw(-2500).toShortString(), QStringLiteral("-0.25"));
    EXPECT_EQ(Money::parse(Money::fromRaw(-123456789).toString()).value().raw(), -123456789);
}

// Unlike parse and times, ties go away from zero here: 1.2550 becomes 1.26. A result that rounds
// to zero loses its minus sign, as -0.0049 does. The number of decimals is held between 0 and 4,
// so 9 acts as 4 and -1 as 0.
TEST(Money, FixedDecimalTextRoundsHalfAwayFromZero) {
    struct Case {
        int64_t raw;
        int decimals;
        const char* text;
    } cases[] = {
        {12550, 2, "1.26"},   {12549, 2, "1.25"},  {-12550, 2, "-1.26"}, {-49, 2, "0.00"},
        {-50, 2, "-0.01"},    {12500, 0, "1"},     {15000, 0, "2"},      {-15000, 0, "-2"},
        {12345, 4, "1.2345"}, {12345, 3, "1.235"}, {7, 1, "0.0"},        {9999999, 2, "1000.00"},
        {12345, 9, "1.2345"}, {12345, -1, "1"},    {0, 2, "0.00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money::fromRaw(c.raw).toFixed(c.decimals), QString::fromLatin1(c.text))
            << c.raw << " " << c.decimals;
}

// The product is rounded in raw units: 3 * 0.5 is 1.5 and goes to the even 2, 1 * 0.5 goes to 0,
// and a third of 10000 goes to 3333.
TEST(Money, ProductsRoundToNearestTiesToEven) {
    struct Case {
        int64_t raw;
        long double factor;
        int64_t expected;
    } cases[] = {
        {15000, 0.5L, 7500},  // 1.5 * 0.5
        {1, 0.5L, 0},         // 0.00005 -> tie -> even 0
        {3, 0.5L, 2},         // 0.00015 -> tie -> even 0.0002
        {-3, 0.5L, -2},
        {10000, 1.0L / 3.0L, 3333},  // 1/3
        {20000, 1.0L / 3.0L, 6667},
        {15000, 1.1L, 16500},  // 1.5 * (1 + 10/100)
    };
    for (const Case& c : cases)
        EXPECT_EQ(Money::fromRaw(c.raw).times(c.factor).raw(), c.expected) << c.raw;
    // 15000 / 60 is 250 units exactly, and 250 * 90 is 22500, so no rounding enters the chain.
    EXPECT_EQ(Money::fromRaw(15000).dividedBy(60).times(90).raw(), 22500);
    EXPECT_EQ(Money::fromRaw(10000).dividedBy(0).raw(), INT64_MAX);  // saturates, no UB
}

}  // namespace
}  // namespace quorvane
