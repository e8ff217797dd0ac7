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

bool isBlank(const QString& s) {
    return s.trimmed().isEmpty();
}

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

// The number and its classification. A blank number is incoming. With a caller-ID marker set
// the marker alone decides: present makes the call incoming, absent leaves its type as it is
// and looks no key up.
void readNumber(QByteArrayView line, const TSetupDataRec& settings, const TariffKeyList& keys,
                CallRec& call) {
    const QByteArrayView text = columnText(line, settings.CallFormat.Phone);
    if (isBlankText(text)) {
        call.Phone.clear();
        call.CallType = kCallIncoming;
        return;
    }
    call.Phone = PrepareDialledNumber(text, settings.OutgoingPrefix, 15);
    if (call.Phone.isEmpty()) {
        call.CallType = kCallIncoming;
    } else if (isBlank(settings.CallerID)) {
        // Classification writes call.Phone, so it gets its own copy of the number.
        const QString number = call.Phone;
        ClassifyOutgoingNumber(keys, settings, number, call);
    } else if (line.indexOf(settings.CallerID.toLatin1()) >= 0) {
        call.CallType = kCallIncoming;
    }
}

}  // namespace

StartEndReceiver::StartEndReceiver(const TSetupDataRec& settings, const TariffKeyList& keys,
                                   Clock clock)
    : m_settings(settings), m_keys(keys), m_clock(std::move(clock)) {
    m_buffer.reserve(kLineBufferLimit + 1);
}

void StartEndReceiver::feed(QByteArrayView bytes) {
    if (m_busy) {
        m_pending.append(bytes.data(), bytes.size());
        return;
    }
    struct BusyScope {
        bool& busy;
        explicit BusyScope(bool& b) : busy(b) { busy = true; }
        ~BusyScope() { busy = false; }
    } scope(m_busy);
    process(bytes);
    while (!m_pending.isEmpty()) {
        const QByteArray next = std::exchange(m_pending, QByteArray());
        process(next);
    }
}

void StartEndReceiver::reset() {
    m_buffer.truncate(0);
    m_discarding = false;
    m_pending.clear();
    ++m_resets;
}

void StartEndReceiver::process(QByteArrayView bytes) {
    const uint64_t resets = m_resets;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        if (q != p) appendRun(p, q);
        if (q == end) return;
        if (m_log) m_log->writeRaw(QByteArrayView(q, 1));
        if (*q == '\r') {
            endLine();
            // A handler went on line again: the rest of these bytes came before that.
            if (m_resets != resets) return;
        }
        p = q + 1;
    }
}

void StartEndReceiver::appendRun(const char* p, const char* end) {
    while (p < end) {
        if (m_discarding) {
            if (m_log) m_log->writeRaw(QByteArrayView(p, end - p));
            return;
        }
        // The character that takes the buffer past the limit empties it. The rest of that
        // line, up to its CR, is skipped: it is no line of its own and would otherwise be
        // read as one, with whatever character it happens to begin with as its kind.
        const qsizetype room = kLineBufferLimit + 1 - m_buffer.size();
        const qsizetype n = std::min<qsizetype>(end - p, room);
        if (m_log) m_log->writeRaw(QByteArrayView(p, n));
        m_buffer.append(p, n);
        p += n;
        if (m_buffer.size() > kLineBufferLimit) {
            logLine(u"*** Buffer overflow ***");
            m_buffer.truncate(0);
            m_discarding = true;
        }
    }
}

void StartEndReceiver::endLine() {
    // An overflowed line was emptied and its rest skipped, so it ends as an empty line.
    m_discarding = false;
    // The line moves out of the buffer before any handler runs: a handler may go on line
    // again, which empties the buffer.
    std::swap(m_line, m_buffer);
    m_buffer.truncate(0);
    processLine(m_line);
}

void StartEndReceiver::logLine(QStringView text) {
    if (m_log) m_log->writeLine(text);
}

void StartEndReceiver::dropRecord(const QString& reason) {
    const QString line = droppedRecordText(reason);
    logLine(line);
    if (m_report) m_report(line);
}

void StartEndReceiver::deliverIfCall(const CallRec& call) {
    if (call.Phone.isEmpty() && call.Dur == 0 && call.Ext <= 0) return;
    if (m_display) m_display(call);
    if (m_deliver) m_deliver(call);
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
