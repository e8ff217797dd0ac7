// The event-style receiver: reading loop, event table and the assembling of one call from its
// header, time, digits and release lines.
#include "event_receiver.h"

#include "record_image.h"
#include "record_moment.h"

#include "tariff/classify.h"

#include <array>
#include <utility>

namespace quorvane {
namespace {

// CR alone ends a line; the tail of an overflowed line is no line of its own (its columns are
// not the printed ones), so it is dropped with the CR that ends it.
constexpr LineRules kEventLineRules{
    .controlTerminators = false, .skipOverflowedLine = true, .logOverflow = false};
constexpr qsizetype kDigitsColumn = 29;  // the dialled digits start here

struct EventText {
    const char* text;
    EventLineKind kind;
};

// Tested in this order; the first text found decides.
constexpr std::array<EventText, 8> kEventTexts = {{
    {"--------", EventLineKind::Header},
    {"HOLD", EventLineKind::AddTime},
    {"UNHOLD", EventLineKind::AddTime},
    {"FROM TRANSFER", EventLineKind::AddTime},
    {"DIGITS DIALED", EventLineKind::Digits},
    {"DIGITS DIALLED", EventLineKind::Digits},
    {"TRANSFERRED", EventLineKind::AddTime},
    {"CALL RELEASED", EventLineKind::Release},
}};

}  // namespace

EventLineKind eventLineKind(QByteArrayView line) {
    for (const EventText& e : kEventTexts)
        if (line.indexOf(QByteArrayView(e.text)) >= 0) return e.kind;
    return EventLineKind::None;
}

int32_t eventLineSeconds(QByteArrayView line) {
    auto part = [&](int column) {
        return std::max<int32_t>(0, integerOfText(fieldText(line, PosFormat{int16_t(column), 2})));
    };
    return part(1) * 3600 + part(4) * 60 + part(7);
}

QString eventDialledNumber(QByteArrayView line, const QString& outgoingPrefix) {
    if (line.size() < kDigitsColumn) return QString();
    return PrepareDialledNumber(line.sliced(kDigitsColumn - 1), outgoingPrefix, 15);
}

EventReceiver::EventReceiver(const TSetupDataRec& settings, const TariffKeyList& keys, Clock clock)
    : LineReceiver(kEventLineRules),
      m_settings(settings),
      m_keys(keys),
      m_clock(std::move(clock)) {}

void EventReceiver::reset() {
    resetReading();
    m_open = false;
}

void EventReceiver::lineEnded(char) {
    ProcessLine(takeLine());
}

void EventReceiver::ProcessLine(QByteArrayView line) {
    switch (eventLineKind(line)) {
        case EventLineKind::None: break;
        case EventLineKind::Header: onHeader(line); break;
        case EventLineKind::AddTime:
            // Event lines of no open call belong to a call whose header was lost or already
            // released; acting on the last call would change or store it again.
            if (m_open) addLineTime(line);
            break;
        case EventLineKind::Digits:
            if (m_open) onDigits(line);
            break;
        case EventLineKind::Release:
            if (m_open) onRelease(line);
            break;
    }
}

void EventReceiver::onHeader(QByteArrayView line) {
    const CallFormatRec& f = m_settings.CallFormat;
    const int32_t ext = integerOfText(trimmedField(fieldText(line, f.Ext)));
    if (m_open) {
        // A transferred call is charged to the extension named in the last header.
        m_call.Ext = ext;
        return;
    }
    DateTime when;
    QString reason;
    RecordClock clock(m_clock);
    if (!readRecordMoment(line, f, clock, ZeroYear::Year2000, when, reason)) {
        report(droppedRecordText(reason));
        return;
    }
    m_call = CallRec{};
    m_call.Date = when;
    m_call.Trunk = integerOfText(trimmedField(fieldText(line, f.Trunk)));
    m_call.Ext = ext;
    m_open = true;
}

void EventReceiver::addLineTime(QByteArrayView line) {
    m_call.Dur = clampToInt32(int64_t{m_call.Dur} + eventLineSeconds(line));
}

void EventReceiver::onDigits(QByteArrayView line) {
    // Classification starts from zero classification fields, so a repeated digits line
    // leaves nothing of the number before it.
    m_call.CallType = 0;
    m_call.CallKey = 0;
    m_call.Key_id = 0;
    m_call.Tariff = Money();
    m_call.Tariff_Type = 0;
    const QString number = eventDialledNumber(line, m_settings.OutgoingPrefix);
    ClassifyMarkedNumber(m_keys, m_settings, number, line, m_call);
}

void EventReceiver::onRelease(QByteArrayView line) {
    addLineTime(line);
    m_open = false;
    if (isEmptyCall(m_call)) return;
    // Handlers get a copy: one may feed or reset the receiver while it runs.
    const CallRec call = m_call;
    display(call);
    deliver(call);
}

}  // namespace quorvane
