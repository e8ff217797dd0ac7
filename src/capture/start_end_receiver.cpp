// The start/end receiver: reading loop, line decoding and start/end completion.
#include "start_end_receiver.h"

#include "record_image.h"
#include "record_moment.h"

#include "tariff/classify.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace quorvane {
namespace {

// The digits "0".."9" of text in order as an integer ("T004000" reads 4000, "DN0133" 133); no
// digits, or a value past the 32-bit range, give 0.
int32_t integerOfDigits(QByteArrayView text) {
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max()) return 0;
    }
    return static_cast<int32_t>(value);
}

// CR alone ends a line. The rest of an overflowed line is skipped: it is no line of its own and
// would otherwise be read as one, with whatever character it happens to begin with as its kind.
constexpr LineRules kStartEndLineRules{
    .controlTerminators = false, .skipOverflowedLine = true, .logOverflow = true};

// The day and time of a line. A format without a year (Year[1] not above 0) and a year field
// reading 0 take the current year. False, with reason set, when the fields do not make a real
// moment (30 February, hour 13 followed by a "P" marker).
bool readMoment(QByteArrayView line, const CallFormatRec& f, RecordClock& clock, DateTime& out,
                QString& reason) {
    return readRecordMoment(line, f, clock, ZeroYear::CurrentYear, out, reason);
}

int32_t readDuration(QByteArrayView line, const CallFormatRec& f) {
    const int64_t h = integerOfText(fieldText(line, f.dHour));
    const int64_t m = integerOfText(fieldText(line, f.DMin));
    const int64_t s = integerOfText(fieldText(line, f.dSec));
    return clampToInt32(h * 3600 + m * 60 + int64_t{f.DurFactor} * s);
}

// The number and its classification (ClassifyMarkedNumber). A blank number is incoming.
void readNumber(QByteArrayView line, const TSetupDataRec& settings, const TariffKeyList& keys,
                CallRec& call) {
    const QByteArrayView text = columnText(line, settings.CallFormat.Phone);
    ClassifyMarkedNumber(keys, settings, PrepareDialledNumber(text, settings.OutgoingPrefix, 15),
                         line, call);
}

}  // namespace

StartEndReceiver::StartEndReceiver(const TSetupDataRec& settings, const TariffKeyList& keys,
                                   Clock clock)
    : LineReceiver(kStartEndLineRules),
      m_settings(settings),
      m_keys(keys),
      m_clock(std::move(clock)) {}

void StartEndReceiver::reset() {
    resetReading();
}

void StartEndReceiver::lineEnded(char) {
    // The line moves out of the buffer before any handler runs: a handler may go on line
    // again, which empties the buffer.
    processLine(takeLine());
}

void StartEndReceiver::dropRecord(const QString& reason) {
    report(droppedRecordText(reason));
}

void StartEndReceiver::deliverIfCall(const CallRec& call) {
    if (isEmptyCall(call)) return;
    display(call);
    deliver(call);
}

void StartEndReceiver::processLine(QByteArrayView line) {
    if (line.isEmpty()) return;
    const CallFormatRec& f = m_settings.CallFormat;
    // Today and now are read at most once per line.
    RecordClock clock(m_clock);
    QString reason;
    switch (line[0]) {
        case 'N': {
            // A complete call. It is built apart from a waiting start line, which stays
            // waiting for its own end line.
            CallRec call;
            if (!readMoment(line, f, clock, call.Date, reason)) {
                dropRecord(reason);
                return;
            }
            call.Trunk = integerOfDigits(fieldText(line, f.Trunk));
            call.Ext = integerOfDigits(fieldText(line, f.Ext));
            call.Dur = readDuration(line, f);
            readNumber(line, m_settings, m_keys, call);
            deliverIfCall(call);
            return;
        }
        case 'S': {
            // A start line replaces any start still waiting; it is stored only with its end.
            m_start = CallRec{};
            m_hasStart = false;
            CallRec call;
            if (!readMoment(line, f, clock, call.Date, reason)) {
                dropRecord(reason);
                return;
            }
            readNumber(line, m_settings, m_keys, call);
            m_start = std::move(call);
            m_hasStart = true;
            return;
        }
        case 'E': {
            // An end line completes the waiting start, once: without one (nothing started, or
            // its call already stored) it has nothing to store.
            if (!m_hasStart) return;
            CallRec call = std::exchange(m_start, CallRec{});
            m_hasStart = false;
            // The end line prints the extension in the trunk columns and the trunk in the
            // extension columns.
            call.Trunk = integerOfDigits(fieldText(line, f.Ext));
            call.Ext = integerOfDigits(fieldText(line, f.Trunk));
            const DateTime start = call.Date;
            if (!readMoment(line, f, clock, call.Date, reason)) {
                dropRecord(reason);
                return;
            }
            // The call keeps its end as its date and lasts from the start to the end; an end
            // before the start (a wrongly guessed year) gives no negative duration.
            call.Dur = clampToInt32(std::max<int64_t>(0, start.secsTo(call.Date)));
            deliverIfCall(call);
            return;
        }
        case 'A':
            m_start = CallRec{};
            m_hasStart = false;
            return;
        default:
            // No record kind: nothing is read and nothing is stored.
            return;
    }
}

}  // namespace quorvane
