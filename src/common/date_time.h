// Date numbers (yyyymmdd), time numbers (hhmm), the Hijri conversion, and DateTime, the
// calendar day plus time of day that call records and costing rules carry.
#pragma once

#include "result.h"

#include <QDate>
#include <QString>
#include <QTime>

#include <cstdint>
#include <functional>

namespace quorvane {

// year * 10000 + month * 100 + day; a null or invalid date gives 0.
int dateNumber(const QDate& date);
// The date of a date number; an invalid QDate when the number is not a real calendar day.
QDate dateFromNumber(int number);
// hour * 100 + minute.
int timeNumber(int hour, int minute);

// A date number with a year from 1300 to 1499 is taken as Hijri and converted to Gregorian;
// any other is Gregorian and converted to Hijri. A conversion that fails returns its input.
int hijriConvert(int dateNumber);
int gregorianToHijri(int dateNumber);  // returns the input when it cannot convert
int hijriToGregorian(int dateNumber);  // returns the input when it cannot convert

// The date in a date format of the settings ("dd/mm/yyyy", "yyyy/mm/dd", "d/m/yy" ...): d, dd,
// m, mm, yy and yyyy are the date's parts, "/" is the separator, anything else is kept. Empty
// for date 0.
QString formatDateNumber(int date, const QString& format, QChar separator);

// Weekday numbered from Saturday = 1 to Friday = 7.
int dayNoFromSaturday(const QDate& date);

// A calendar day and a time of day to the millisecond. A default DateTime is null.
class DateTime {
public:
    DateTime() = default;
    DateTime(QDate date, int msecsOfDay = 0) : m_date(date), m_msecs(msecsOfDay) {}
    static DateTime fromDateAndTime(QDate date, QTime time);
    // "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" (time 00:00:00); error on anything else,
    // impossible days included.
    static Result<DateTime> parse(QStringView text);

    bool isNull() const { return m_date.isNull(); }
    QDate date() const { return m_date; }
    int msecsOfDay() const { return m_msecs; }
    QTime time() const { return QTime::fromMSecsSinceStartOfDay(m_msecs); }
    // "YYYY-MM-DD HH:MM:SS"; empty for a null DateTime.
    QString toString() const;
    // Whole seconds from this moment to other (negative when other is earlier).
    int64_t secsTo(const DateTime& other) const;

    bool operator==(const DateTime&) const = default;

private:
    QDate m_date;
    int m_msecs = 0;  // milliseconds since midnight, 0 .. 86399999
};

// The clock that decoding reads for "today" and "now"; injected so tests and tools can fix it.
using Clock = std::function<DateTime()>;
DateTime systemNow();

}  // namespace quorvane
