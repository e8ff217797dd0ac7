// The calendar's month grids (Gregorian and Hijri), month and year steps, field checks, the
// OK conversion rule, the calendar type switch and the date texts of date entries.
#include "client/calendar_month.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks the date arithmetic behind the calendar without opening a window. Dates are whole numbers
// of the form yyyymmdd in either calendar, and a hijri flag tells the functions which calendar is
// given or wanted. The tests go from laying out a month through stepping, checking typed fields
// and converting between calendars to writing and reading date texts. Most use a table of cases,
// with the case name added to the failure message. Many Hijri cases rest on one pair of equal
// days, 14370301 and 20151212.
TEST(MonthGrid, FirstColumnCountsFromSaturdayAndLengthFollowsTheCalendar) {
    struct Case {
        const char* name;
        int year;
        int month;
        bool hijri;
        // Runs from 0 for Saturday to 6 for Friday, so a month starting on a Tuesday has 3.
        int firstColumn;
        int days;
    };
    // May 2015 is the widest case: starting in column 6, its 31 days end in cell 36, beyond the 35
    // cells of five weeks.
    const Case cases[] = {
        {"December 2015 starts on a Tuesday", 2015, 12, false, 3, 31},
        {"February of a leap year", 2016, 2, false, 2, 29},
        {"February of a common year starts on a Sunday", 2015, 2, false, 1, 28},
        {"a month starting on a Saturday", 2015, 8, false, 0, 31},
        {"a month starting on a Friday uses the sixth week", 2015, 5, false, 6, 31},
        {"Hijri 1437/03 starts on Saturday 2015-12-12 and has 30 days", 1437, 3, true, 0, 30},
        {"Hijri 1437/02 starts on a Friday and has 29 days", 1437, 2, true, 6, 29},
        {"Hijri 1437/04 starts on a Monday and has 29 days", 1437, 4, true, 2, 29},
        {"Hijri 1437/01 starts on a Wednesday and has 30 days", 1437, 1, true, 4, 30},
        {"Hijri 1437/12 has 29 days", 1437, 12, true, 0, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MonthGrid grid = monthGrid(c.year, c.month, c.hijri);
        EXPECT_EQ(grid.firstColumn, c.firstColumn);
        EXPECT_EQ(grid.days, c.days);
        EXPECT_EQ(daysInMonth(c.year, c.month, c.hijri), c.days);
        // The grid holds every day once, in order, and fits in six weeks.
        int expected = 1;
        // Cells outside the month give 0 and are skipped. For the others, dayAt and cellOf must be
        // each other's inverse, and the days must come in unbroken order.
        for (int cell = 0; cell < kGridCells; ++cell) {
            const int day = grid.dayAt(cell);
            if (day == 0) continue;
            EXPECT_EQ(day, expected);
            EXPECT_EQ(grid.cellOf(day), cell);
            ++expected;
        }
        // Catches days missing at the end of the grid, which the loop alone would let pass.
        EXPECT_EQ(expected, c.days + 1);
        // For a month starting on a Saturday this asks for cell -1, so dayAt has to answer 0 for a
        // cell before the grid as well.
        EXPECT_EQ(grid.dayAt(c.firstColumn - 1), 0);
    }
}

// A month outside 1-12 gives 0 days in both calendars, and cell lookups on such a grid still work
// and return 0.
TEST(MonthGrid, ImpossibleMonthsGiveAnEmptyGrid) {
    EXPECT_EQ(monthGrid(2015, 13, false).days, 0);
    EXPECT_EQ(monthGrid(1437, 0, true).days, 0);
    EXPECT_EQ(monthGrid(2015, 13, false).dayAt(0), 0);
}

TEST(CalendarSteps, MonthsAndYearsInBothCalendars) {
    struct Case {
        const char* name;
        int date;
        // Used only when years is 0; a case steps either months or years, not both.
        int months;
        int years;
        bool hijri;
        int expected;
    };
    // 14370301 is 20151212; a month later is 20160112, which is 14370402. From 14370501, or
    // 20160209, the same step gives 20160309, still day 30 of month 5, so the aimed month is used
    // instead: 14370601.
    const Case cases[] = {
        {"Gregorian month up over the year end", 20151215, 1, 0, false, 20160115},
        {"Gregorian month down over the year start", 20160110, -1, 0, false, 20151210},
        {"Gregorian month up cuts the 31st to February's length", 20160131, 1, 0, false, 20160229},
        {"Gregorian twelve months down", 20150615, -12, 0, false, 20140615},
        {"Gregorian year up from February 29th", 20160229, 0, 1, false, 20170228},
        {"Gregorian year down", 20151212, 0, -1, false, 20141212},
        // Hijri steps are made on the Gregorian equivalent ...
        {"Hijri month up through the Gregorian date", 14370301, 1, 0, true, 14370402},
        {"Hijri month up over the year end", 14371215, 1, 0, true, 14380116},
        {"Hijri month down over the year start", 14370115, -1, 0, true, 14361215},
        {"Hijri year up through the Gregorian date", 14370301, 0, 1, true, 14380313},
        // ... unless that misses the aimed month: then the aimed month, day cut to its length.
        {"Hijri month up that would stay in the same month", 14370501, 1, 0, true, 14370601},
        {"Hijri month down that would skip a month", 14370301, -1, 0, true, 14370201},
        {"Hijri month up from the 30th into a 29-day month", 14370530, 1, 0, true, 14370629},
        {"Hijri year up that would skip a year", 14371225, 0, 1, true, 14381225},
        {"Hijri year up that would change the month", 14370325, 0, 1, true, 14380325},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int stepped = c.years != 0 ? stepYears(c.date, c.years, c.hijri)
                                         : stepMonths(c.date, c.months, c.hijri);
        EXPECT_EQ(stepped, c.expected);
    }
}

// The cases sit on both sides of each limit: days 1-31, months 1-12, years 1911-2049 in the
// Gregorian and 1334-1482 in the Hijri calendar. A bad day becomes 1, but a bad month or year
// falls back to the current value passed in. Day 31 passes whatever the month, as checkedDay is
// not told which month it is.
TEST(CalendarFields, ChecksOfCompleteFields) {
    struct Case {
        const char* name;
        // Already computed when the table is built, so a crash in one of the functions would come
        // before any case name is set.
        int got;
        int expected;
    };
    const Case cases[] = {
        {"day 0 becomes 1", checkedDay(0), 1},
        {"day 32 becomes 1", checkedDay(32), 1},
        {"day 31 stays", checkedDay(31), 31},
        {"day 1 stays", checkedDay(1), 1},
        {"month 0 returns to the current month", checkedMonth(0, 7), 7},
        {"month 13 returns to the current month", checkedMonth(13, 7), 7},
        {"month 12 stays", checkedMonth(12, 7), 12},
        {"Gregorian year 1910 returns to the current year", checkedYear(1910, 2015, false), 2015},
        {"Gregorian year 1911 stays", checkedYear(1911, 2015, false), 1911},
        {"Gregorian year 2049 stays", checkedYear(2049, 2015, false), 2049},
        {"Gregorian year 2050 returns", checkedYear(2050, 2015, false), 2015},
        {"Gregorian year 1437 returns", checkedYear(1437, 2015, false), 2015},
        {"Hijri year 1333 returns", checkedYear(1333, 1437, true), 1437},
        {"Hijri year 1334 stays", checkedYear(1334, 1437, true), 1334},
        {"Hijri year 1482 stays", checkedYear(1482, 1437, true), 1482},
        {"Hijri year 1483 returns", checkedYear(1483, 1437, true), 1437},
        {"Hijri year 2015 returns", checkedYear(2015, 1437, true), 1437},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got, c.expected);
    }
}

// The calendar of the date passed in is told from its year: 1300 and 1437 count as Hijri, 1500 and
// 2015 as Gregorian. A date already in the calendar asked for comes back unchanged, so confirming
// twice does no harm.
TEST(CalendarConfirm, OkConvertsIntoTheAskedCalendar) {
    struct Case {
        const char* name;
        int date;
        bool hijri;
        int expected;
    };
    const Case cases[] = {
        {"Hijri asked, Gregorian date converted to Hijri", 20151212, true, 14370301},
        {"Hijri asked, Hijri date kept", 14370301, true, 14370301},
        {"Hijri asked, year 1300 is Hijri", 13000101, true, 13000101},
        {"Gregorian asked, Hijri date converted to Gregorian", 14370301, false, 20151212},
        {"Gregorian asked, another Hijri date", 14360311, false, 20150101},
        {"Gregorian asked, Gregorian date kept", 20150101, false, 20150101},
        {"Gregorian asked, year 1500 is Gregorian", 15000101, false, 15000101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(confirmedDate(c.date, c.hijri), c.expected);
    }
}

// The flag names the calendar to switch to, and switching to the one in use changes nothing.
// todayDate gets its day as an argument, which keeps the result independent of the clock.
TEST(CalendarConfirm, SwitchingTheTypeConvertsTheDate) {
    EXPECT_EQ(switchedCalendar(20151212, true), 14370301);
    EXPECT_EQ(switchedCalendar(14370301, false), 20151212);
    EXPECT_EQ(switchedCalendar(14370301, true), 14370301);
    EXPECT_EQ(switchedCalendar(20151212, false), 20151212);
    EXPECT_EQ(todayDate(QDate(2015, 12, 12), true), 14370301);
    EXPECT_EQ(todayDate(QDate(2015, 12, 12), false), 20151212);
}

TEST(CalendarDates, ClampingAndValidity) {
    // The day is cut to the length of the month, and a day of 0 is raised to 1. In 1437 month 2
    // has 29 days and month 3 has 30, so the same day 30 is cut in one and kept in the other.
    EXPECT_EQ(clampedDate(2015, 2, 31, false), 20150228);
    EXPECT_EQ(clampedDate(1437, 2, 30, true), 14370229);
    EXPECT_EQ(clampedDate(1437, 3, 30, true), 14370330);
    EXPECT_EQ(clampedDate(2015, 2, 0, false), 20150201);
    EXPECT_TRUE(isValidDate(14370330, true));
    EXPECT_FALSE(isValidDate(14370230, true));
    // The same number is a good Gregorian date; the flag decides which calendar's rules apply.
    EXPECT_FALSE(isValidDate(20151212, true));
    EXPECT_TRUE(isValidDate(20160229, false));
    EXPECT_FALSE(isValidDate(20150229, false));
    EXPECT_FALSE(isValidDate(0, false));
}

// The separator takes the place of each slash in the format, so dd/mm/yyyy with a dash gives
// 05-01-2015, while the blanks in the fourth case stay. Single letters drop the leading zero and
// yy keeps the last two digits of the year.
TEST(DateTexts, FormatsOfTheSettingsAndTheCaption) {
    struct Case {
        const char* name;
        int date;
        const char* format;
        QChar separator;
        const char* expected;
    };
    const Case cases[] = {
        {"the default short date", 20150105, "dd/mm/yyyy", u'-', "05-01-2015"},
        {"year first", 20150105, "yyyy/mm/dd", u'/', "2015/01/05"},
        {"short parts", 20150105, "d/m/yy", u'.', "5.1.15"},
        {"upper case letters and literal text", 20151212, "DD MM YYYY", u'/', "12 12 2015"},
        {"date 0 is empty", 0, "dd/mm/yyyy", u'-', ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(formatDateNumber(c.date, QString::fromLatin1(c.format), c.separator),
                  QString::fromLatin1(c.expected));
    }
    // The caption takes no format: it is day, month and year with dashes.
    EXPECT_EQ(captionDateText(20150105), QStringLiteral("05-01-2015"));
}

// The result 0 stands for an empty entry as well as for a wrong one, so a caller who must tell
// them apart has to look at the text. The order of the parts is not guessed: 2015/01/05 is refused
// when the day is expected first.
TEST(DateTexts, ParsingEntries) {
    struct Case {
        const char* name;
        const char* text;
        bool yearFirst;
        bool hijri;
        int expected;
    };
    const Case cases[] = {
        {"day first", "12/12/2015", false, false, 20151212},
        {"day first with short parts and dashes", "5-1-2015", false, false, 20150105},
        {"year first", "2015/01/05", true, false, 20150105},
        {"surrounding blanks", "  2015.01.05 ", true, false, 20150105},
        {"empty", "", false, false, 0},
        {"blank", "   ", false, false, 0},
        {"letters", "aa/bb/cccc", false, false, 0},
        {"two parts", "12/2015", false, false, 0},
        {"two-digit year", "12/12/15", false, false, 0},
        {"impossible day", "31/02/2015", false, false, 0},
        {"wrong order", "2015/01/05", false, false, 0},
        {"Hijri 30th of a 30-day month", "30/03/1437", false, true, 14370330},
        {"Hijri 30th of a 29-day month", "30/02/1437", false, true, 0},
        {"Gregorian year in a Hijri entry", "12/12/2015", false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDateText(QString::fromLatin1(c.text), c.yearFirst, c.hijri), c.expected);
    }
}

}  // namespace
}  // namespace quorvane
