// The calendar dialog's logic without widgets: the month grid of a Gregorian or Hijri month,
// month and year steps, the checks of the year, month and day fields, the rule that turns the
// confirmed fields into a date of the asked calendar, and the date texts of date entries.
// Dates are date numbers (yyyymmdd); Hijri dates use the system's Hijri conversion.
#pragma once

#include "common/date_time.h"

#include <QDate>
#include <QString>

namespace quorvane {

// The calendar grid has six weeks of seven days; its columns run from Saturday to Friday.
inline constexpr int kGridWeeks = 6;
inline constexpr int kGridDays = 7;
inline constexpr int kGridCells = kGridWeeks * kGridDays;

// Field ranges: a year outside them returns to the current year.
inline constexpr int kFirstGregorianYear = 1911;
inline constexpr int kLastGregorianYear = 2049;
inline constexpr int kFirstHijriYear = 1334;
inline constexpr int kLastHijriYear = 1482;
// A date number whose year lies in this range is a Hijri date (the Hijri conversion's rule).
inline constexpr int kHijriRangeFirstYear = 1300;
inline constexpr int kHijriRangeLastYear = 1499;

// The days of one month laid on the grid.
struct MonthGrid {
    int firstColumn = 0;  // column of day 1: 0 = Saturday .. 6 = Friday
    int days = 0;         // length of the month (Hijri: 29 or 30)

    // The day shown in cell (week * 7 + column), 0 for a cell outside the month.
    int dayAt(int cell) const {
        const int day = cell - firstColumn + 1;
        return day >= 1 && day <= days ? day : 0;
    }
    // The cell of day (1 .. days).
    int cellOf(int day) const { return firstColumn + day - 1; }
};

// Length of the month. Gregorian: the Gregorian calendar's. Hijri: counted by stepping one
// day at a time from the Gregorian date of the 1st until the Hijri month changes, at most 30.
// 0 for a month outside 1..12 or a Hijri month that cannot be converted.
int daysInMonth(int year, int month, bool hijri);

// The grid of the month. In Hijri mode the first weekday is that of the Gregorian date of the
// 1st of the Hijri month. An impossible month gives an empty grid (days 0).
MonthGrid monthGrid(int year, int month, bool hijri);

// The date (year, month, day) with the day cut to the month's length (at least 1).
int clampedDate(int year, int month, int day, bool hijri);

// True when date is a day of its calendar (Hijri: a day the Hijri conversion knows).
bool isValidDate(int date, bool hijri);

// Today's date number in the asked calendar (Hijri through the Hijri conversion).
int todayDate(const QDate& today, bool hijri);

// Steps date by months (or years). Gregorian: the day is cut to the new month's length. Hijri:
// the step is made on the Gregorian equivalent (convert, step, convert back); when that lands
// outside the month the step aims at (Hijri and Gregorian months differ in length, so the
// Gregorian step can stay in the same Hijri month or skip one), the aimed month is taken with
// the day cut to its length.
int stepMonths(int date, int months, bool hijri);
int stepYears(int date, int years, bool hijri);

// The field checks, made once a field is complete: a day outside 1..31 becomes 1; a month
// outside 1..12 returns to currentMonth; a year outside 1911..2049 (Gregorian) or 1334..1482
// (Hijri) returns to currentYear.
int checkedDay(int day);
int checkedMonth(int month, int currentMonth);
int checkedYear(int year, int currentYear, bool hijri);

// The date OK gives from the fields' date: with hijri set and a year outside 1300..1499 the
// date is converted to Hijri; with hijri not set and a year inside 1300..1499 it is converted
// to Gregorian; otherwise it stays.
int confirmedDate(int date, bool hijri);

// The date after switching the calendar type: converted to Hijri (toHijri) or to Gregorian
// with the Hijri conversion; a date already in the asked calendar stays.
int switchedCalendar(int date, bool toHijri);

// "dd-mm-yyyy": the date in the calendar's caption bar.
QString captionDateText(int date);

// The date a date entry holds: three groups of digits separated by "/", "-", "." or spaces,
// day first (dd/mm/yyyy) or year first (yyyy/mm/dd); 0 when the text is empty or not a date of
// the calendar (the year must have four digits).
int parseDateText(const QString& text, bool yearFirst, bool hijri);

}  // namespace quorvane
