// The record image of a captured call and the field decoding rules that every receiver shares:
// reading a column range, trimming, whole-number conversion, and the date and time rules.
#pragma once

#include "common/call_rec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>

#include <cstdint>

namespace quorvane {

// Width to which every CR-separated piece of a record is padded with spaces.
inline constexpr qsizetype kRecordLineWidth = 80;

// Removes every LF, splits the rest at every CR, right-pads each piece with spaces to 80
// characters (longer pieces are kept whole) and joins the pieces in order. Empty input gives
// one piece of 80 spaces.
QByteArray PadRecordLines(QByteArrayView text);
// The same into out, reusing its storage (for the receivers' per-record path).
void padRecordLinesInto(QByteArrayView text, QByteArray& out);

// The text of a field: the characters of image from column pos.start (counted from 1; a start
// below 1 counts as 1), at most pos.length of them, ending at the end of image. A length of 0
// or less, or a start past the end, gives empty text. The view points into image.
QByteArrayView fieldText(QByteArrayView image, PosFormat pos);

// The characters of columns pos.start .. pos.start + pos.length - 1 that lie inside image, in
// order. Unlike fieldText a start below 1 does not move the range: columns before 1 simply
// contribute nothing. This is how the phone columns are read.
QByteArrayView columnText(QByteArrayView image, PosFormat pos);

// text without leading and trailing characters whose code is 32 or less.
QByteArrayView trimmedField(QByteArrayView text);

// True when text holds nothing but characters whose code is 32 or less.
bool isBlankText(QByteArrayView text);

// The value of text when the whole text is a decimal integer: leading spaces, then an optional
// "+" or "-", then at least one digit and nothing after the last digit. Anything else, and a
// value outside the 32-bit range, gives 0. So " 1" reads 1 and "1 " reads 0.
int32_t integerOfText(QByteArrayView text);

// A calendar day as the date rule produces it; it need not be a real day (31 June).
struct CalendarDay {
    int year = 0;
    int month = 0;
    int day = 0;
};

// The date rule, from the integers of the year, month and day fields. Year 0..49 is 2000 + y,
// 50..98 is 1900 + y, 1950..2050 is taken as it is, and any other value (99 included) is the
// year of today; a month outside 1..12 and a day outside 1..31 are today's. The result is
// checked by the caller: a day that does not exist in its month is left as it is.
CalendarDay applyDateRule(int year, int month, int day, QDate today);

// A time of day as the time rule produces it; hour may be 24..35 after a "P" marker on an hour
// of 13..23, which the caller must treat as invalid.
struct ClockTime {
    int hour = 0;
    int minute = 0;
    bool valid() const { return hour >= 0 && hour < 24 && minute >= 0 && minute < 60; }
};

// The time rule, from the integers of the hour and minute fields and the untrimmed marker
// text. An hour outside 0..23 and a minute outside 0..59 become 0. Unless timeStyle24 is set
// or amPm is empty, the first character of amPm in upper case decides: "A" turns hour 12 into
// 0, "P" adds 12 to every hour other than 12; any other character changes nothing.
ClockTime applyTimeRule(int hour, int minute, QByteArrayView amPm, bool timeStyle24);

}  // namespace quorvane
