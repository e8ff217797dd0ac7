// The date and time rules the receivers share.
#include "record_moment.h"

#include "record_image.h"

#include <algorithm>
#include <limits>

namespace quorvane {
namespace {

// Years the date rule maps without looking at today.
bool yearInWindow(int y, ZeroYear zeroYear) {
    // These ranges must stay in step with applyDateRule: a year accepted here but not there would
    // be taken from a null today.
    const int lowest = zeroYear == ZeroYear::CurrentYear ? 1 : 0;
    return (y >= lowest && y <= 98) || (y >= 1950 && y <= 2050);
}

}  // namespace

// Later calls return the stored moment, so a record's date and time agree even if midnight passes
// between the two reads.
const DateTime& RecordClock::now() {
    if (!m_have) {
        m_now = m_clock ? m_clock() : systemNow();
        m_have = true;
    }
    return m_now;
}

// Settles the date first, then the time, and assigns out only once both are good. Reason is
// written only on failure.
bool readRecordMoment(QByteArrayView line, const CallFormatRec& f, RecordClock& clock,
                      ZeroYear zeroYear, DateTime& out, QString& reason) {
    QDate date;
    if (f.UseSysDate) {
        date = clock.now().date();
    } else {
        const bool zeroIsCurrent = zeroYear == ZeroYear::CurrentYear;
        // Without the present() test, fieldText would still read a Year with a start below 1 and a
        // positive length, beginning at column 1.
        const int y =
            (zeroIsCurrent && !f.Year.present()) ? 0 : integerOfText(fieldText(line, f.Year));
        const int m = integerOfText(fieldText(line, f.Month));
        const int d = integerOfText(fieldText(line, f.Day));
        // One unusable part is enough to read the clock. Otherwise today stays null, which is
        // harmless because applyDateRule then takes nothing from it.
        const bool needToday = !yearInWindow(y, zeroYear) || m < 1 || m > 12 || d < 1 || d > 31;
        const QDate today = needToday ? clock.now().date() : QDate();
        // The date rule itself turns 0 into 2000.
        const int year = (zeroIsCurrent && y == 0) ? today.year() : y;
        const CalendarDay day = applyDateRule(year, m, d, today);
        date = QDate(day.year, day.month, day.day);
        // Borrowed parts can also clash: day 31 with an unreadable month fails when today is in
        // June.
        if (!date.isValid()) {
            reason = QStringLiteral("invalid date %1-%2-%3")
                         .arg(day.year, 4, 10, QLatin1Char('0'))
                         .arg(day.month, 2, 10, QLatin1Char('0'))
                         .arg(day.day, 2, 10, QLatin1Char('0'));
            return false;
        }
    }

    int msecs = 0;
    if (f.UseSysTime) {
        // The integer division drops the milliseconds: 45296789 becomes 45296000.
        msecs = clock.now().msecsOfDay() / 1000 * 1000;
    } else {
        const QByteArrayView marker = fieldText(line, f.AmPm);
        const ClockTime t =
            applyTimeRule(integerOfText(fieldText(line, f.Hour)),
                          integerOfText(fieldText(line, f.Min)), marker, f.TimeStyle24);
        if (!t.valid()) {
            // Minutes are already within range, so only a "P" added to hour 13 to 23 leads here.
            // Subtracting 12 restores the hour as read, 25 giving 13.
            reason = QStringLiteral("invalid time %1:%2 (hour %3 with marker \"%4\")")
                         .arg(t.hour, 2, 10, QLatin1Char('0'))
                         .arg(t.minute, 2, 10, QLatin1Char('0'))
                         .arg(t.hour - 12)
                         .arg(QString::fromLatin1(marker));
            return false;
        }
        // Seconds are not read, so 14:05 gives 50700000.
        msecs = (t.hour * 3600 + t.minute * 60) * 1000;
    }
    out = DateTime(date, msecs);
    return true;
}

QString droppedRecordText(const QString& reason) {
    return QStringLiteral("Record dropped: ") + reason;
}

// The limits are applied before the cast, which alone would not saturate: 3000000000 gives
// 2147483647.
int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace quorvane
