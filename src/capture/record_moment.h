// The day and time of a captured record, read by the date and time rules of the call format,
// and the other small rules the receivers share: a clock read at most once per record, the
// texts of a dropped record, and saturating conversion to 32 bits.
#pragma once

#include "common/call_rec.h"
#include "common/date_time.h"

#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace quorvane {

// Reads "today" and "now" from a clock at most once, and only when first asked. An empty
// clock reads the system clock. The clock must outlive this object.
class RecordClock {
public:
    explicit RecordClock(const Clock& clock) : m_clock(clock) {}
    const DateTime& now();

private:
    const Clock& m_clock;
    DateTime m_now;
    bool m_have = false;
};

// What a year field reading 0 means.
enum class ZeroYear {
    Year2000,     // 0 is 2000, like every year from 0 to 49
    CurrentYear,  // 0, and a format without year columns, is the current year
};

// The day and time of line by the call format f: the UseSysDate and UseSysTime switches, the
// date rule (two-digit years 0..49 as 20yy, 50..98 as 19yy, 1950..2050 as they are, anything
// else, and a month or day out of range, from today) and the time rule. The clock is read
// only when the record needs today or now. False, with reason set to a text such as
// "invalid date 2015-06-31" or "invalid time 25:10 (hour 13 with marker "P")", when the rules
// give no real moment; out is then left as it was.
bool readRecordMoment(QByteArrayView line, const CallFormatRec& f, RecordClock& clock,
                      ZeroYear zeroYear, DateTime& out, QString& reason);

// The line reported for a record that was not a call: "Record dropped: " + reason.
QString droppedRecordText(const QString& reason);

// v limited to the 32-bit range.
int32_t clampToInt32(int64_t v);

}  // namespace quorvane
