// Date and time numbers, the Hijri conversion and DateTime.
#include "date_time.h"

#include <QDateTime>

#include <cmath>

namespace quorvane {
namespace {

// Delphi-style Trunc of a real: toward zero.
int64_t truncd(double v) {
    return static_cast<int64_t>(std::trunc(v));
}

}  // namespace

int dateNumber(const QDate& date) {
    // Year 0 and earlier are refused with invalid dates because they would give a number of 0 or a
    // misleading one; 0 therefore stands for "no date", and dateFromNumber turns it back into an
    // invalid QDate.
    if (!date.isValid() || date.year() <= 0) return 0;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

QDate dateFromNumber(int number) {
    if (number <= 0) return {};
    // QDate itself rejects impossible days, so 20240229 gives a date and 20230229 an invalid one.
    return QDate(number / 10000, number / 100 % 100, number % 100);
}

int timeNumber(int hour, int minute) {
    return hour * 100 + minute;
}

int gregorianToHijri(int number) {
    if (!dateFromNumber(number).isValid()) return number;
    int64_t y = number / 10000, m = number / 100 % 100;
    const int64_t d = number % 100;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. March 1 is then day 60 and January 1 day 366.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // A running day number on the Hijri count: 20240707 gives 5 + 738901 + 7 + 181 - 20 - 0 -
    // 227013 = 512061.
    const int64_t a = y / 400 + truncd(y * 365.25 - 365) + d + truncd(m * 30.6 - 32.4) - y / 100 -
                      y / 4000 - 227013;
    // The estimate starts high and the loop steps down to the largest year whose preceding days b
    // are fewer than a. For 512061 it starts at 1448 and stops at 1446, where b is 512060.
    int64_t h = truncd(a / 354.36) + 3;
    int64_t b = 0;
    int guard = 0;
    do {
        --h;
        // Thirty Hijri years have 10631 days, so this is the number of days before year h; adding
        // 14 before the division decides which years of the cycle get the extra day.
        b = truncd(((h - 1) * 10631 + 14) / 30.0);
        if (++guard > 100) return number;
    } while (!(b < a));
    // Day of the Hijri year, at least 1 because the loop ended with b < a.
    const int64_t r = a - b;
    int64_t month = r / 29 + 3;
    int64_t c = 0;
    guard = 0;
    do {
        --month;
        // Days before the month: 0, 30, 59, 89 and so on, months of 30 and 29 days in turn.
        c = truncd((month - 1) * 29.5 + 0.5);
        if (++guard > 100) return number;
    } while (!(c < r));
    int64_t day = r - c;
    // Day 355 of a long year comes out as month 13, day 1; it is really day 30 of month 12.
    if (month > 12) {
        month -= 1;
        day += 29;
    }
    if (h < 1 || h > 9999 || month < 1 || month > 12 || day < 1 || day > 30) return number;
    return static_cast<int>(h * 10000 + month * 100 + day);
}

int hijriToGregorian(int number) {
    if (number <= 0) return number;
    int64_t y = number / 10000, m = number / 100 % 100;
    const int64_t d = number % 100;
    if (m < 1 || m > 12 || d < 1 || d > 30) return number;
    // Elapsed years and months are counted from zero, so 14460101 becomes 1445 years, 0 months and
    // 1 day.
    y -= 1;
    m -= 1;
    const int64_t a = truncd((y * 10631 + 14) / 30.0) + d + truncd(m * 29.5 + 0.5) + 227015;
    int64_t Y = truncd(a / 365.25) + 3;
    int64_t e = 0;
    int guard = 0;
    do {
        --Y;
        // The day of the year in the March-based count of gregorianToHijri. A value below 60 lies
        // before March 1 and belongs to the year before, so the loop steps down again. For
        // 14460101, 2025 gives -177 and 2024 gives 188.
        e = a + Y / 100 + Y / 4000 - truncd(Y * 365.25 - 365) - Y / 400 - 2;
        if (++guard > 100) return number;
    } while (!(e >= 60));
    int64_t M = truncd(e / 30.6) + 3;
    int64_t g = 0;
    guard = 0;
    do {
        // The month is searched downwards in the same way: 188 is past the 181 days before month
        // 7, which leaves day 7 and the result 20240707.
        --M;
        g = truncd(M * 30.6 - 32.4);
        if (++guard > 100) return number;
    } while (!(g < e));
    const int64_t day = e - g;
    // Months 13 and 14 go back to being January and February of the next year.
    if (M > 12) {
        M -= 12;
        Y += 1;
    }
    const int result = static_cast<int>(Y * 10000 + M * 100 + day);
    if (!dateFromNumber(result).isValid()) return number;
    return result;
}

int hijriConvert(int number) {
    const int year = number / 10000;
    if (year >= 1300 && year <= 1499) return hijriToGregorian(number);
    // Zero and negative numbers also end up here and come back unchanged.
    return gregorianToHijri(number);
}

int dayNoFromSaturday(const QDate& date) {
    // Qt: Monday = 1 .. Sunday = 7. Saturday (6) -> 1, Sunday (7) -> 2, Monday (1) -> 3 ...
    return (date.dayOfWeek() + 1) % 7 + 1;
}

DateTime DateTime::fromDateAndTime(QDate date, QTime time) {
    // An invalid time counts as midnight.
    return DateTime(date, time.isValid() ? time.msecsSinceStartOfDay() : 0);
}

Result<DateTime> DateTime::parse(QStringView text) {
    const QString t = text.trimmed().toString();
    auto bad = [&] {
        return Result<DateTime>::failure(
            QStringLiteral("not a date \"YYYY-MM-DD HH:MM:SS\": \"%1\"").arg(text));
    };
    // The length picks the form: 10 is a day alone, 16 a time without seconds, 19 a time with
    // seconds.
    if (t.size() != 10 && t.size() != 19 && t.size() != 16) return bad();
    const QDate d = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return bad();
    if (t.size() == 10) return DateTime(d);
    if (t[10] != u' ') return bad();
    const QTime tm = QTime::fromString(
        t.mid(11), t.size() == 19 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
    if (!tm.isValid()) return bad();
    return fromDateAndTime(d, tm);
}

QString DateTime::toString() const {
    if (isNull()) return {};
    // Milliseconds are dropped, so parsing this text again can give a slightly earlier moment.
    const int s = m_msecs / 1000;
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(m_date.year(), 4, 10, QLatin1Char('0'))
        .arg(m_date.month(), 2, 10, QLatin1Char('0'))
        .arg(m_date.day(), 2, 10, QLatin1Char('0'))
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

int64_t DateTime::secsTo(const DateTime& other) const {
    const int64_t ms = (other.m_date.toJulianDay() - m_date.toJulianDay()) * 86400000LL +
                       (other.m_msecs - m_msecs);
    // The division truncates toward zero: 1500 ms gives 1 and -1500 ms gives -1.
    return ms / 1000;
}

DateTime systemNow() {
    // The clock is read once, so the day and the time belong together even at midnight.
    const QDateTime now = QDateTime::currentDateTime();
    return DateTime::fromDateAndTime(now.date(), now.time());
}

QString formatDateNumber(int date, const QString& format, QChar separator) {
    if (date <= 0) return {};
    // The parts are split without a calendar check. 20240307 in "d/m/yy" with "-" as separator
    // gives "7-3-24".
    const int year = date / 10000, month = date / 100 % 100, day = date % 100;
    QString out;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c) ++run;
        if (c == u'd' || c == u'm') {
            const int value = c == u'd' ? day : month;
            out += run == 1 ? QString::number(value)
                            : QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
        } else if (c == u'y') {
            out += run <= 2 ? QStringLiteral("%1").arg(year % 100, 2, 10, QLatin1Char('0'))
                            : QStringLiteral("%1").arg(year, 4, 10, QLatin1Char('0'));
        } else if (c == u'/') {
            out += QString(run, separator);
        } else {
            // Copied from format rather than from the lower-cased c, so other letters keep their
            // case.
            out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

}  // namespace quorvane
