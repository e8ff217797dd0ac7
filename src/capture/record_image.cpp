// Record image padding and the shared field decoding rules.
#include "record_image.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace quorvane {

// Text must not be a view of out, because out is emptied before text is read.
void padRecordLinesInto(QByteArrayView text, QByteArray& out) {
    out.truncate(0);
    out.reserve(std::max(text.size(), kRecordLineWidth));
    qsizetype pieceStart = 0;
    // Closes the piece that began at pieceStart: "AB" gains 78 spaces, while a piece of 100
    // characters gains none and the next one starts at column 101.
    auto endPiece = [&] {
        const qsizetype len = out.size() - pieceStart;
        if (len < kRecordLineWidth) {
            const qsizetype at = out.size();
            // resize leaves the added bytes uninitialised, so the memset has to follow it.
            out.resize(pieceStart + kRecordLineWidth);
            std::memset(out.data() + at, ' ', static_cast<size_t>(out.size() - at));
        }
        pieceStart = out.size();
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Copy the run up to the next CR or LF in one step; most records hold neither.
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        out.append(p, q - p);
        if (q == end) break;
        // An LF is skipped without closing the piece, so "A\nB\rC" puts "AB" in columns 1 to 80
        // and "C" at column 81.
        if (*q == '\r') endPiece();
        p = q + 1;
    }
    // The last piece has no CR of its own and is closed here, even when empty: "AB\r" gives 160
    // characters.
    endPiece();
}

QByteArray PadRecordLines(QByteArrayView text) {
    QByteArray out;
    padRecordLinesInto(text, out);
    return out;
}

QByteArrayView fieldText(QByteArrayView image, PosFormat pos) {
    if (pos.length <= 0) return {};
    // Start 0 with length 5 reads columns 1 to 5 here, whereas columnText reads only 1 to 4.
    const qsizetype start = std::max<qsizetype>(pos.start, 1) - 1;
    if (start >= image.size()) return {};
    return image.sliced(start, std::min<qsizetype>(pos.length, image.size() - start));
}

QByteArrayView columnText(QByteArrayView image, PosFormat pos) {
    // Columns first..last, counted from 1, clipped to 1..size.
    const qsizetype last = std::min<qsizetype>(qsizetype{pos.start} + pos.length - 1, image.size());
    // Start -1 with length 4 covers columns -1 to 2, so two characters come back. A length of 0 or
    // less puts last before first and gives empty text.
    const qsizetype first = std::max<qsizetype>(pos.start, 1);
    if (first > last) return {};
    return image.sliced(first - 1, last - first + 1);
}

QByteArrayView trimmedField(QByteArrayView text) {
    qsizetype b = 0;
    qsizetype e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    return text.sliced(b, e - b);
}

// The cast matters where char is signed: bytes from 128 up would turn negative and count as blank.
bool isBlankText(QByteArrayView text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) > 32) return false;
    }
    return true;
}

int32_t integerOfText(QByteArrayView text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Blank text and a lone sign end here. The caller cannot tell this 0 from a real zero.
    if (i == n) return 0;
    int64_t value = 0;
    // One past the largest magnitude, so "-2147483648" is accepted.
    const int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; i < n; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
        // Checking after each digit keeps value far below the 64-bit limit, however long the digit
        // string is.
        if (value > limit) return 0;
    }
    if (negative) value = -value;
    // Only an unsigned or "+" 2147483648 is still out of range at this point.
    if (value > std::numeric_limits<int32_t>::max()) return 0;
    return static_cast<int32_t>(value);
}

// Each part falls back by itself: year 24, month 0, day 15 with today 2024-03-20 gives 2024-03-15.
// Today may be a null date only when no part needs it.
CalendarDay applyDateRule(int year, int month, int day, QDate today) {
    CalendarDay d;
    if (year >= 0 && year <= 49) {
        d.year = 2000 + year;
    } else if (year >= 50 && year <= 98) {
        d.year = 1900 + year;
    } else if (year >= 1950 && year <= 2050) {
        d.year = year;
    } else {
        d.year = today.year();
    }
    d.month = month >= 1 && month <= 12 ? month : today.month();
    d.day = day >= 1 && day <= 31 ? day : today.day();
    return d;
}

ClockTime applyTimeRule(int hour, int minute, QByteArrayView amPm, bool timeStyle24) {
    // The range check comes before the marker, so hour 25 with "P" becomes 0 and then 12, while
    // hour 13 with "P" becomes 25 and fails valid().
    ClockTime t{hour >= 0 && hour <= 23 ? hour : 0, minute >= 0 && minute <= 59 ? minute : 0};
    if (!timeStyle24 && !amPm.isEmpty()) {
        const char marker = amPm[0];
        if ((marker == 'A' || marker == 'a') && t.hour == 12) {
            t.hour = 0;
        } else if ((marker == 'P' || marker == 'p') && t.hour != 12) {
            t.hour += 12;
        }
    }
    return t;
}

}  // namespace quorvane
