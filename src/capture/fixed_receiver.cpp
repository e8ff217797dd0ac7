// The fixed-position receiver: reading loop, record decoding and PBX type 1 pairing.
#include "fixed_receiver.h"

#include "record_image.h"
#include "record_moment.h"

#include "tariff/classify.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace quorvane {
namespace {

constexpr int32_t kPbxStartEnd = 1;  // start and end records are paired
constexpr int32_t kPbxAvaya = 8;     // outcome letter and incoming layout

// NUL, LF, CR and SUB end a line.
inline bool isTerminator(char c) {
    constexpr uint32_t kMask = (1u << 0) | (1u << 10) | (1u << 13) | (1u << 26);
    const auto u = static_cast<unsigned char>(c);
    return u <= 26 && ((kMask >> u) & 1u) != 0;
}

int32_t integerOfDigits(const QString& digits) {
    bool ok = false;
    const int v = digits.toInt(&ok, 10);
    return ok ? v : 0;
}

// List 8: 3 busy for "E" or "N", 2 no answer for "H" or "G", 1 normal for anything else.
int32_t conditionCodeOf(QByteArrayView field) {
    const QByteArrayView t = trimmedField(field);
    if (t.isEmpty()) return 1;
    switch (t[0]) {
        case 'E':
        case 'e':
        case 'N':
        case 'n': return 3;
        case 'H':
        case 'h':
        case 'G':
        case 'g': return 2;
        default: return 1;
    }
}

}  // namespace

FixedDecodeStatus decodeFixedRecord(QByteArrayView image, const TSetupDataRec& settings,
                                    const TariffKeyList& keys, const AccessCodeTable& accessCodes,
                                    const Clock& clock, CallRec& call, QString* reason) {
    const CallFormatRec& f = settings.CallFormat;
    call = CallRec{};
    call.Ext = integerOfText(trimmedField(fieldText(image, f.Ext)));
    call.Phone = PrepareDialledNumber(columnText(image, f.Phone), settings.OutgoingPrefix, 15);

    if (settings.PBX == kPbxAvaya) {
        call.ConditionCode = conditionCodeOf(fieldText(image, f.Condition_Code));
        // An incoming call is printed with the caller's number in the extension columns and
        // the extension in the number columns; condition "9" in column 9 marks it too.
        const bool incomingMark = image.size() >= 9 && image[8] == '9';
        const bool extTextLongerThan5 = call.Ext >= 100000 || call.Ext <= -10000;
        if (incomingMark || extTextLongerThan5) {
            call.Ext = integerOfDigits(call.Phone);
            call.Phone = PrepareDialledNumber(columnText(image, f.Ext), QString(), -1);
            call.CallType = kCallIncoming;
        }
    }

    // Classification writes call.Phone, so it gets its own copy of the number.
    const QString number = call.Phone;
    ClassifyDialledNumber(keys, settings, number, image, call);

    const int64_t durHours = integerOfText(fieldText(image, f.dHour));
    const int64_t durMinutes = integerOfText(fieldText(image, f.DMin));
    const int64_t durUnits = integerOfText(fieldText(image, f.dSec));
    call.Dur = clampToInt32(durHours * 3600 + durMinutes * 60 + int64_t{f.DurFactor} * durUnits);

    RecordClock recordClock(clock);
    QString why;
    if (!readRecordMoment(image, f, recordClock, ZeroYear::Year2000, call.Date, why)) {
        if (reason) *reason = why;
        return FixedDecodeStatus::Invalid;
    }

    call.Trunk = integerOfText(trimmedField(fieldText(image, f.Trunk)));

    if (f.AccessCode.present()) {
        // The call is charged to the owner of the access code; Acc_ext keeps the extension
        // that placed it.
        call.Acc_code = integerOfText(fieldText(image, f.AccessCode));
        call.Acc_ext = call.Ext;
        const auto it = accessCodes.constFind(call.Acc_code);
        if (it != accessCodes.cend()) call.Ext = it.value();
    }

    if (f.Code_a.present()) {
        call.Code_a = QString::fromLatin1(trimmedField(fieldText(image, f.Code_a)));
        const QString& exclude = settings.XdigiTfrxomCodeA;
        if (!exclude.trimmed().isEmpty() && call.Code_a.startsWith(exclude))
            call.Code_a.remove(0, exclude.size());
    }
    if (f.Code_b.present())
        call.Code_b = QString::fromLatin1(trimmedField(fieldText(image, f.Code_b)));

    if (call.Phone.isEmpty() && call.Dur == 0 && call.Ext <= 0) return FixedDecodeStatus::NoCall;
    return FixedDecodeStatus::Decoded;
}

FixedReceiver::FixedReceiver(const TSetupDataRec& settings, const TariffKeyList& keys,
                             AccessCodeTable accessCodes, Clock clock)
    : m_settings(settings),
      m_keys(keys),
      m_accessCodes(std::move(accessCodes)),
      m_clock(std::move(clock)) {
    m_buffer.reserve(kLineBufferLimit + 1);
}

void FixedReceiver::feed(QByteArrayView bytes) {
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

void FixedReceiver::reset() {
    clearLine();
    m_lineCounter = 0;
    m_pending.clear();
    ++m_resets;
}

void FixedReceiver::process(QByteArrayView bytes) {
    const uint64_t resets = m_resets;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* q = p;
        while (q < end && !isTerminator(*q)) ++q;
        if (q != p) appendRun(p, q);
        if (q == end) return;
        if (m_log) m_log->writeRaw(QByteArrayView(q, 1));
        onTerminator(*q);
        // A handler went on line again: the rest of these bytes belong to the old session.
        if (m_resets != resets) return;
        p = q + 1;
    }
}

void FixedReceiver::appendRun(const char* p, const char* end) {
    while (p < end) {
        // The character that takes the buffer past the limit empties it; the line counter
        // keeps its value.
        const qsizetype room = kLineBufferLimit + 1 - m_buffer.size();
        const qsizetype n = std::min<qsizetype>(end - p, room);
        if (m_log) m_log->writeRaw(QByteArrayView(p, n));
        m_buffer.append(p, n);
        p += n;
        if (m_buffer.size() > kLineBufferLimit) {
            logLine(u"*** Buffer overflow ***");
            clearLine();
        }
    }
}

void FixedReceiver::onTerminator(char c) {
    logLine({});
    logLine(u"*** Processing line ***");
    if (c == '\n') return;
    // A blank line is not counted and its blanks stay in the buffer, in front of the next
    // line. Only the text since the last counted line is tested, so a blank line between the
    // lines of a multi-line record does not count as one of its lines.
    if (isBlankText(QByteArrayView(m_buffer).sliced(m_lineStart))) return;
    if (m_lineCounter < INT_MAX) ++m_lineCounter;
    if (m_lineCounter == 1 && m_settings.CallFormat.FirstLineMark.present()) {
        logLine(u"*** First line mark ***");
        if (!firstLineHasMark()) {
            m_lineCounter = 0;
            clearLine();
            return;
        }
    }
    if (m_lineCounter != m_settings.LineCount) {
        m_lineStart = m_buffer.size();
        return;
    }
    logLine(u"*** Parsing the call ***");
    const bool handedOn = parseRecord(m_buffer);
    m_lineCounter = 0;
    clearLine();
    if (handedOn) logLine(u"*** Call Ok ***");
}

bool FixedReceiver::firstLineHasMark() {
    // The mark may stand anywhere in the first line; its columns only switch the test on. An
    // empty mark is never found, so every record is thrown away.
    const QString& mark = m_settings.CallFormat.FirstLineMarkStr;
    if (mark.isEmpty()) return false;
    if (mark != m_markSource) {
        m_markSource = mark;
        m_markBytes = mark.toLatin1();
    }
    return QByteArrayView(m_buffer).indexOf(m_markBytes) >= 0;
}

void FixedReceiver::clearLine() {
    m_buffer.truncate(0);
    m_lineStart = 0;
}

void FixedReceiver::logLine(QStringView text) {
    if (m_log) m_log->writeLine(text);
}

void FixedReceiver::ParseCallRecord(QByteArrayView record) {
    parseRecord(record);
}

bool FixedReceiver::parseRecord(QByteArrayView record) {
    padRecordLinesInto(record, m_image);
    CallRec call;
    QString reason;
    const FixedDecodeStatus status =
        decodeFixedRecord(m_image, m_settings, m_keys, m_accessCodes, m_clock, call, &reason);
    if (status == FixedDecodeStatus::Invalid) {
        const QString line = droppedRecordText(reason);
        logLine(line);
        if (m_report) m_report(line);
        return false;
    }
    if (status == FixedDecodeStatus::NoCall) return true;
    // Read before any handler runs: a handler may start another record.
    const char kind = m_image.isEmpty() ? '\0' : m_image.at(0);
    if (m_display) m_display(call);
    pairAndDeliver(call, kind);
    return true;
}

void FixedReceiver::deliver(const CallRec& call) {
    if (m_deliver) m_deliver(call);
}

void FixedReceiver::pairAndDeliver(const CallRec& call, char kind) {
    if (m_settings.PBX != kPbxStartEnd) {
        deliver(call);
        return;
    }
    switch (kind) {
        case 'N': deliver(call); break;
        case 'S':
            // A start record with a duration of its own is no start to pair: it is not stored.
            if (call.Dur == 0) {
                m_held = call;
                m_hasHeld = true;
            }
            break;
        case 'E': {
            // The end record names the extension in its trunk columns; the call keeps the start's
            // data and lasts from the start to the end. The start stays held, so a repeated end
            // record pairs with it again.
            if (!m_hasHeld) break;
            CallRec paired = m_held;
            paired.Ext = call.Trunk;
            paired.Dur = clampToInt32(m_held.Date.secsTo(call.Date));
            deliver(paired);
            break;
        }
        default:
            // "A" records and unknown kinds are not calls to store.
            break;
    }
}

}  // namespace quorvane
