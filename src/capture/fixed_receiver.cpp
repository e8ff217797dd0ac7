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

// Every control terminator reaches the receiver; an overflow is logged and reading goes on.
constexpr LineRules kFixedLineRules{
    .controlTerminators = true, .skipOverflowedLine = false, .logOverflow = true};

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

    if (isEmptyCall(call)) return FixedDecodeStatus::NoCall;
    return FixedDecodeStatus::Decoded;
}

FixedReceiver::FixedReceiver(const TSetupDataRec& settings, const TariffKeyList& keys,
                             AccessCodeTable accessCodes, Clock clock)
    : LineReceiver(kFixedLineRules),
      m_settings(settings),
      m_keys(keys),
      m_accessCodes(std::move(accessCodes)),
      m_clock(std::move(clock)) {}

void FixedReceiver::reset() {
    resetReading();
    m_lineCounter = 0;
}

void FixedReceiver::lineEnded(char terminator) {
    logLine({});
    logLine(u"*** Processing line ***");
    if (terminator == '\n') return;
    // A blank line is not counted and its blanks stay in the buffer, in front of the next
    // line. Only the text since the last counted line is tested, so a blank line between the
    // lines of a multi-line record does not count as one of its lines.
    if (isBlankText(currentLine())) return;
    if (m_lineCounter < INT_MAX) ++m_lineCounter;
    if (m_lineCounter == 1 && m_settings.CallFormat.FirstLineMark.present()) {
        logLine(u"*** First line mark ***");
        if (!firstLineHasMark()) {
            m_lineCounter = 0;
            clearBuffer();
            return;
        }
    }
    if (m_lineCounter != m_settings.LineCount) {
        keepLine();
        return;
    }
    logLine(u"*** Parsing the call ***");
    const bool handedOn = parseRecord(lineBuffer());
    m_lineCounter = 0;
    clearBuffer();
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
    return lineBuffer().indexOf(m_markBytes) >= 0;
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
        report(droppedRecordText(reason));
        return false;
    }
    if (status == FixedDecodeStatus::NoCall) return true;
    // Read before any handler runs: a handler may start another record.
    const char kind = m_image.isEmpty() ? '\0' : m_image.at(0);
    display(call);
    pairAndDeliver(call, kind);
    return true;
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
