// The calendar dialog's logic: month grids, steps, field checks and date texts.
#include "calendar_month.h"

#include "common/date_time.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvane {
namespace {

// Does calendar arithmetic on dates packed as yyyymmdd integers. Gregorian work goes through
// QDate; Hijri work converts to a Gregorian day, counts or steps there and converts back. The
// grid, the clamping and the Hijri validity check all rest on daysInMonth(), whose 0 means that
// there is no such month. No result depends on an earlier call.
int makeDate(int year, int month, int day) {
    return year * 10000 + month * 100 + day;
}

bool inHijriRange(int year) {
    return year >= kHijriRangeFirstYear && year <= kHijriRangeLastYear;
}

// The Gregorian date of the 1st of a Hijri month; invalid when the conversion fails.
QDate hijriMonthStart(int year, int month) {
    const int first = makeDate(year, month, 1);
    const int gregorian = hijriToGregorian(first);
    // A number that comes back unchanged marks a failed conversion and must not be read as a
    // Gregorian date.
    if (gregorian == first) return {};
    return dateFromNumber(gregorian);
}

// The Hijri step: the Gregorian step's result when it lies in the aimed month, otherwise the
// aimed month with the day cut to its length.
int hijriStep(int date, int aimedYear, int aimedMonth, QDate (*step)(const QDate&, int), int n) {
    const int day = date % 100;
    // Day 30 of a 29-day month has no Gregorian day to step from, so the start is cut first; the
    // fallback below still uses the uncut day.
    date = clampedDate(date / 10000, date / 100 % 100, day, true);
    const int gregorian = hijriToGregorian(date);
    if (gregorian != date) {
        const QDate moved = step(dateFromNumber(gregorian), n);
        const int back = gregorianToHijri(dateNumber(moved));
        // From day 1 of a 30-day Hijri month, a Gregorian step of 28 days reaches only day 29 of
        // the same month; the fallback then gives day 1 of the aimed month.
        if (back / 10000 == aimedYear && back / 100 % 100 == aimedMonth) return back;
    }
    return clampedDate(aimedYear, aimedMonth, day, true);
}

QDate addMonths(const QDate& date, int n) {
    return date.addMonths(n);
}
QDate addYears(const QDate& date, int n) {
    return date.addYears(n);
}

}  // namespace

int daysInMonth(int year, int month, bool hijri) {
    if (month < 1 || month > 12) return 0;
    if (!hijri) {
        const QDate first(year, month, 1);
        return first.isValid() ? first.daysInMonth() : 0;
    }
    const QDate start = hijriMonthStart(year, month);
    if (!start.isValid()) return 0;
    for (int n = 1; n < 30; ++n) {
        const int hijriDay = gregorianToHijri(dateNumber(start.addDays(n)));
        // n days after the 1st is day n + 1, so a new month at n = 29 means a length of 29.
        if (hijriDay / 100 % 100 != month) return n;
    }
    return 30;
}

MonthGrid monthGrid(int year, int month, bool hijri) {
    MonthGrid grid;
    grid.days = daysInMonth(year, month, hijri);
    if (grid.days == 0) return grid;
    const QDate first = hijri ? hijriMonthStart(year, month) : QDate(year, month, 1);
    // The helper counts from 1, the grid from 0. A 31-day month starting on Friday fills cells 6
    // to 36.
    grid.firstColumn = dayNoFromSaturday(first) - 1;
    return grid;
}

int clampedDate(int year, int month, int day, bool hijri) {
    const int days = daysInMonth(year, month, hijri);
    // qBound() needs an upper bound of at least 1, so an impossible month gives its number back
    // uncut.
    if (days == 0) return makeDate(year, month, day);
    return makeDate(year, month, qBound(1, day, days));
}

bool isValidDate(int date, bool hijri) {
    if (date <= 0) return false;
    const int year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (hijri) {
        if (!inHijriRange(year)) return false;
        // A month outside 1..12 has length 0 and fails here too.
        return day >= 1 && day <= daysInMonth(year, month, true);
    }
    return dateFromNumber(date).isValid();
}

int todayDate(const QDate& today, bool hijri) {
    const int number = dateNumber(today);
    return hijri ? gregorianToHijri(number) : number;
}

int stepMonths(int date, int months, bool hijri) {
    const int year = date / 10000, month = date / 100 % 100, day = date % 100;
    // Counting in whole months carries the year: December 2023 plus 1 is 24288, which splits into
    // 2024 and month 1.
    const int index = year * 12 + (month - 1) + months;
    const int aimedYear = index / 12, aimedMonth = index % 12 + 1;
    if (hijri) return hijriStep(date, aimedYear, aimedMonth, addMonths, months);
    return clampedDate(aimedYear, aimedMonth, day, false);
}

int stepYears(int date, int years, bool hijri) {
    const int year = date / 10000, month = date / 100 % 100, day = date % 100;
    if (hijri) return hijriStep(date, year + years, month, addYears, years);
    return clampedDate(year + years, month, day, false);
}

int checkedDay(int day) {
    return day < 1 || day > 31 ? 1 : day;
}

int checkedMonth(int month, int currentMonth) {
    return month < 1 || month > 12 ? currentMonth : month;
}

int checkedYear(int year, int currentYear, bool hijri) {
    const int first = hijri ? kFirstHijriYear : kFirstGregorianYear;
    const int last = hijri ? kLastHijriYear : kLastGregorianYear;
    return year < first || year > last ? currentYear : year;
}

int confirmedDate(int date, bool hijri) {
    const bool hijriYear = inHijriRange(date / 10000);
    if (hijri && !hijriYear) return gregorianToHijri(date);
    if (!hijri && hijriYear) return hijriToGregorian(date);
    return date;
}

int switchedCalendar(int date, bool toHijri) {
    return confirmedDate(date, toHijri);
}

QString captionDateText(int date) {
    return formatDateNumber(date, QStringLiteral("dd/mm/yyyy"), u'-');
}

int parseDateText(const QString& text, bool yearFirst, bool hijri) {
    // A run of separators counts as one, so "5 / 3 / 2024" gives three parts.
    static const QRegularExpression separators(QStringLiteral("[/\\-.\\s]+"));
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return 0;
    const QStringList parts = trimmed.split(separators);
    if (parts.size() != 3) return 0;
    static const QRegularExpression digits(QStringLiteral("^\\d+$"));
    // toInt() alone would accept "+5"; an empty part, as in "/3/2024", is refused here as well.
    for (const QString& part : parts)
        if (!digits.match(part).hasMatch()) return 0;
    const QString& yearText = yearFirst ? parts[0] : parts[2];
    const QString& dayText = yearFirst ? parts[2] : parts[0];
    if (yearText.size() != 4 || dayText.size() > 2 || parts[1].size() > 2) return 0;
    const int date = makeDate(yearText.toInt(), parts[1].toInt(), dayText.toInt());
    return isValidDate(date, hijri) ? date : 0;
}

}  // namespace quorvane
