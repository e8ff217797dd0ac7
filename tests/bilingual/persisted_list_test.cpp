// The persisted list form shared by the bilingual tables.
#include "bilingual/persisted_list.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using K = ListValue::Kind;

TEST(PersistedList, ReadsValuesAcrossLineBreaksAndBlanks) {
    // Spaces, tabs, carriage returns and line feeds all separate values, and blanks around the
    // brackets are skipped.
    const auto values = parseValueList(QStringLiteral("  (2\n  -7\t'it''s'\r\n  ''  )  \n"));
    ASSERT_TRUE(values.ok()) << values.error().toStdString();
    ASSERT_EQ(values->size(), 4);
    EXPECT_EQ(values->at(0).integer, 2);
    EXPECT_EQ(values->at(1).integer, -7);
    EXPECT_EQ(values->at(2).kind, K::String);
    EXPECT_EQ(values->at(2).string, QStringLiteral("it's"));
    // Positions count from 1 and include line breaks. Two blanks, the bracket, the 2, the line
    // feed, two blanks, -7 and the tab make ten characters, so the opening quote is the eleventh.
    EXPECT_EQ(values->at(2).position, 11);
    EXPECT_EQ(values->at(3).string, QString());
}

TEST(PersistedList, MalformedFormsAreRefusedWithThePosition) {
    const struct {
        const char* name;
        const char* text;
        const char* error;
    } cases[] = {
        {"empty", "", "position 1: expected '('"},
        {"no open", "1 'a' 'b')", "position 1: expected '('"},
        {"no close", "(1 5 'a' 'b'", "position 13: expected ')'"},
        {"unterminated", "(1 5 'a' 'b)", "position 10: unterminated string"},
        {"bad integer", "(1 5x 'a' 'b')", "position 5: malformed integer"},
        {"lone minus", "(1 - 'a' 'b')", "position 4: malformed integer"},
        {"bare word", "(1 5 a 'b')", "position 6: expected an integer, a string or ')'"},
        {"trailing text", "(0) x", "position 5: unexpected text after ')'"},
        {"no count", "()", "no count"},
        {"string count", "('1' 5 'a' 'b')", "position 2: expected the count"},
        {"negative count", "(-1)", "position 2: invalid count -1"},
        {"count too high", "(2 5 'a' 'b')", "position 2: the count says 2 items"},
        {"count too low", "(0 5 'a' 'b')", "position 2: the count says 0 items"},
        {"string for id", "(1 'x' 'a' 'b')", "position 4: expected an integer"},
        {"integer for text", "(1 5 6 'b')", "position 6: expected a string"},
        {"id beyond 32 bits", "(1 4294967296 'a' 'b')", "position 4: integer out of range"},
    };
    // An unterminated string is reported at its opening quote, a missing bracket one past the last
    // character. The id 4294967296 is 2 to the power 32; cut down to 32 bits it would silently
    // become 0.
    for (const auto& c : cases) {
        // The kinds describe one item, so a count of 2 needs six values after it, not three.
        const auto r =
            parseCountedList(QString::fromUtf8(c.text), {K::Integer, K::String, K::String});
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_TRUE(r.error().contains(QLatin1String(c.error)))
            << c.name << ": " << r.error().toStdString();
    }
}

TEST(PersistedList, WritesQuotedValues) {
    EXPECT_EQ(writeCountedList(0, {}), QStringLiteral("(0)"));
    // The count is passed separately because it counts items, not pieces: one item here is three
    // pieces. The caller quotes the strings beforehand.
    EXPECT_EQ(writeCountedList(1, {QStringLiteral("3"), quoteListString(QStringLiteral("a'b")),
                                   quoteListString(QString())}),
              QStringLiteral("(1 3 'a''b' '')"));
}

}  // namespace
}  // namespace quorvane
