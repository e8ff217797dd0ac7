// Record image padding and the shared field decoding rules.
#include "capture/record_image.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks the steps that turn the text of a record into values: padding it to fixed columns,
// cutting columns out by position, trimming, reading whole numbers, and applying the date and time
// rules. Most tests walk a local table of inputs and expected results and stream the inputs or a
// name into the failure, so one bad row does not hide the later ones. Nothing is shared between
// tests, and today's date is passed in as an argument, so results depend neither on test order nor
// on the day of the run.
QByteArray spaces(int n) {
    return QByteArray(n, ' ');
}

// Eighty is a minimum width for a piece, not a fixed one. A piece of 85 followed by CR and "x"
// gives 85 + 80 bytes, so the second piece then starts at column 86 rather than 81. "ab" with a
// trailing CR gives 160 bytes, the last 80 of them blank.
TEST(PadRecordLines, PadsEachCrPieceTo80AndDropsLf) {
    const QByteArray fifty(50, 'a');
    const QByteArray forty(40, 'b');
    const QByteArray ninety = fifty + forty;
    const QByteArray long85(85, 'c');
    struct Case {
        const char* name;
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"empty text is one blank piece", "", spaces(80)},
        {"30 characters", QByteArray(30, 'x'), QByteArray(30, 'x') + spaces(50)},
        {"two joined lines of 50 and 40 stay 90", ninety, ninety},
        {"exactly 80", QByteArray(80, 'y'), QByteArray(80, 'y')},
        {"LF is removed, not a split", "ab\ncd", "abcd" + spaces(76)},
        {"CR splits", "ab\rcd", "ab" + spaces(78) + "cd" + spaces(78)},
        {"CR LF splits once", "ab\r\ncd", "ab" + spaces(78) + "cd" + spaces(78)},
        {"trailing CR gives an empty last piece", "ab\r", "ab" + spaces(78) + spaces(80)},
        {"long piece is not cut", long85 + "\rx", long85 + "x" + spaces(79)},
        {"8-bit bytes are kept", "\xE9\x01", "\xE9\x01" + spaces(78)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PadRecordLines(c.in), c.out) << c.name;
    }
}

TEST(PadRecordLines, ColumnsPastAShortLineReadAsSpaces) {
    // Thirty characters are padded to 80, so start 31 with length 50 covers exactly the padding,
    // and column 30 is still the last real character.
    const QByteArray image = PadRecordLines(QByteArray(30, '7'));
    EXPECT_EQ(fieldText(image, {31, 50}), QByteArrayView(spaces(50)));
    EXPECT_EQ(fieldText(image, {30, 1}), QByteArrayView("7"));
}

// A start below 1 moves to column 1 and the length stays whole: {0, 4} gives four characters,
// "ABCD". The end is cut at the image, so {8, 5} gives "HIJ".
TEST(FieldText, StartBelowOneCountsAsOneAndTheImageEndCuts) {
    const QByteArray image = "ABCDEFGHIJ";
    struct Case {
        int start;
        int length;
        const char* text;
    } cases[] = {
        {1, 3, "ABC"},
        {0, 4, "ABCD"},
        {0, 0, ""},
        {-5, 2, "AB"},
        {8, 5, "HIJ"},
        {10, 1, "J"},
        {11, 2, ""},
        {200, 1, ""},
        {3, -1, ""},
        {4, 0, ""},
        {1, 32767, "ABCDEFGHIJ"},
        {-32768, 1, "A"},
    };
    for (const auto& c : cases) {
        const PosFormat pos{static_cast<int16_t>(c.start), static_cast<int16_t>(c.length)};
        EXPECT_EQ(fieldText(image, pos), QByteArrayView(c.text)) << c.start << "," << c.length;
    }
}

// Unlike fieldText, a start below 1 uses up length. {0, 4} means columns 0 to 3, of which 1 to 3
// exist, giving "ABC"; {-2, 3} ends at column 0 and gives nothing.
TEST(ColumnText, ColumnsOutsideTheImageContributeNothing) {
    const QByteArray image = "ABCDEFGHIJ";
    struct Case {
        int start;
        int length;
        const char* text;
    } cases[] = {
        {1, 3, "ABC"}, {0, 4, "ABC"}, {-2, 5, "AB"},      {-2, 3, ""},
        {8, 5, "HIJ"}, {11, 2, ""},   {3, 0, ""},         {3, -2, ""},
        {0, 0, ""},    {10, 1, "J"},  {32767, 32767, ""}, {-32768, 32767, ""},
    };
    for (const auto& c : cases) {
        const PosFormat pos{static_cast<int16_t>(c.start), static_cast<int16_t>(c.length)};
        EXPECT_EQ(columnText(image, pos), QByteArrayView(c.text)) << c.start << "," << c.length;
    }
}

TEST(TrimmedField, RemovesCodesUpTo32AtBothEnds) {
    EXPECT_EQ(trimmedField(" \t ab c\r\n"), QByteArrayView("ab c"));
    EXPECT_EQ(trimmedField(QByteArrayView("\x01x\x20", 3)), QByteArrayView("x"));
    // The explicit length is needed because a view made from a literal alone stops at the first
    // NUL, which here is the first byte.
    EXPECT_EQ(trimmedField(QByteArrayView("\0 7\0", 4)), QByteArrayView("7"));
    EXPECT_TRUE(trimmedField("  \t ").isEmpty());
    // Where char is signed, 0xA0 is -96, so the comparison with 32 has to treat bytes as unsigned
    // or these would be trimmed.
    EXPECT_EQ(trimmedField("\xA0x\xA0"), QByteArrayView("\xA0x\xA0"));  // above 32: kept
    EXPECT_TRUE(isBlankText(" \t\r"));
    EXPECT_TRUE(isBlankText(""));
    EXPECT_FALSE(isBlankText("  .  "));
}

// Leading blanks and one sign are accepted; a trailing blank, a tab or a value outside 32 bits
// makes the whole text read 0. A caller therefore cannot tell unreadable text from a real "0".
TEST(IntegerOfText, WholeDecimalTextOrZero) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {" ", 0},
        {"0", 0},
        {"12", 12},
        {" 12", 12},
        {"12 ", 0},
        {"+7", 7},
        {"-7", -7},
        {" -3", -3},
        {"- 7", 0},
        {"-", 0},
        {"+", 0},
        {"1a", 0},
        {"a1", 0},
        {"1.5", 0},
        {"00012", 12},
        {"\t5", 0},
        {"2147483647", 2147483647},
        {"2147483648", 0},
        {"-2147483648", -2147483647 - 1},
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"0x1F", 0},
        {"$1F", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(integerOfText(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(DateRule, YearWindowAndTodaysPartsForOutOfRange) {
    const QDate today(2024, 3, 15);
    struct Case {
        int y, m, d;
        int year, month, day;
    } cases[] = {
        {5, 6, 7, 2005, 6, 7},     {0, 1, 1, 2000, 1, 1},    {49, 1, 1, 2049, 1, 1},
        {50, 1, 1, 1950, 1, 1},    {98, 1, 1, 1998, 1, 1},   {99, 1, 1, 2024, 1, 1},
        {1949, 1, 1, 2024, 1, 1},  {1950, 1, 1, 1950, 1, 1}, {1999, 1, 1, 1999, 1, 1},
        {2050, 1, 1, 2050, 1, 1},  {2051, 1, 1, 2024, 1, 1}, {-1, 1, 1, 2024, 1, 1},
        {5, 13, 7, 2005, 3, 7},    {5, 0, 7, 2005, 3, 7},    {5, 12, 0, 2005, 12, 15},
        {5, 12, 32, 2005, 12, 15}, {5, 6, 31, 2005, 6, 31},  // impossible day kept
    };
    for (const auto& c : cases) {
        // Year, month and day fall back separately: 5/13/7 keeps 2005 and the 7th and takes only
        // the month, 3, from today.
        const CalendarDay r = applyDateRule(c.y, c.m, c.d, today);
        EXPECT_EQ(r.year, c.year) << c.y << "/" << c.m << "/" << c.d;
        EXPECT_EQ(r.month, c.month) << c.y << "/" << c.m << "/" << c.d;
        EXPECT_EQ(r.day, c.day) << c.y << "/" << c.m << "/" << c.d;
    }
}

TEST(DateRule, MonthTextWithABlankInFrontOrBehind) {
    const QDate today(2024, 3, 15);
    EXPECT_EQ(applyDateRule(5, integerOfText(" 1"), 7, today).month, 1);
    // The trailing blank makes the text read 0, which is no month, so today's month is used.
    EXPECT_EQ(applyDateRule(5, integerOfText("1 "), 7, today).month, 3);
    EXPECT_EQ(applyDateRule(5, integerOfText("13"), 7, today).month, 3);
}

TEST(TimeRule, MarkerAndRangeHandling) {
    struct Case {
        int h, m;
        const char* marker;
        bool style24;
        int hour, minute;
        bool valid;
    } cases[] = {
        {12, 0, "AM", false, 0, 0, true},   {12, 30, "PM", false, 12, 30, true},
        {2, 0, "pm", false, 14, 0, true},   {2, 0, "PM", true, 2, 0, true},
        {12, 0, "AM", true, 12, 0, true},   {11, 5, "am", false, 11, 5, true},
        {0, 0, "PM", false, 12, 0, true},   {3, 0, "", false, 3, 0, true},
        {3, 0, " P", false, 3, 0, true},    {7, 0, "X", false, 7, 0, true},
        {24, 10, "", true, 0, 10, true},    {-1, 5, "", true, 0, 5, true},
        {5, 60, "", true, 5, 0, true},      {5, -1, "", true, 5, 0, true},
        {13, 0, "PM", false, 25, 0, false}, {23, 59, "p", false, 35, 59, false},
        {24, 0, "PM", false, 12, 0, true},  // out of range first, then the marker
    };
    for (const auto& c : cases) {
        // Range comes first, then the marker: hour 24 with PM becomes 0 and then 12. Hour 13 with
        // PM is in range, becomes 25 and is left for valid() to reject.
        const ClockTime t = applyTimeRule(c.h, c.m, c.marker, c.style24);
        EXPECT_EQ(t.hour, c.hour) << c.h << ":" << c.m << " " << c.marker;
        EXPECT_EQ(t.minute, c.minute) << c.h << ":" << c.m << " " << c.marker;
        EXPECT_EQ(t.valid(), c.valid) << c.h << ":" << c.m << " " << c.marker;
    }
}

}  // namespace
}  // namespace quorvane
