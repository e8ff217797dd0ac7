// The event-style receiver (PBX type 2): a pure state machine that assembles the event lines
// such a PBX prints for every call (a header that opens it, hold, transfer and dialled-digits
// lines, a release line that ends it) into one call. Ports, timers and windows only feed it;
// the finished calls leave through handlers.
#pragma once

#include "capture_log.h"
#include "line_receiver.h"

#include "common/call_rec.h"
#include "common/date_time.h"
#include "common/setup_data.h"
#include "tariff/tariff_keys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>

namespace quorvane {

// What an event line does, decided by the first of the event texts that occurs anywhere in it.
enum class EventLineKind {
    None,     // no event text: ignored
    Header,   // "--------": opens a call, or names the extension of the open call
    AddTime,  // "HOLD", "UNHOLD", "FROM TRANSFER", "TRANSFERRED": the line's time is added
    Digits,   // "DIGITS DIALED", "DIGITS DIALLED": the dialled number
    Release,  // "CALL RELEASED": the line's time is added and the call is delivered
};

// The kind of a line (without its terminator). The texts are tested in the fixed order
// "--------", "HOLD", "UNHOLD", "FROM TRANSFER", "DIGITS DIALED", "DIGITS DIALLED",
// "TRANSFERRED", "CALL RELEASED", so a line holding both "UNHOLD" and "CALL RELEASED" is a
// hold line.
EventLineKind eventLineKind(QByteArrayView line);

// The time at the front of an event line, hh:mm:ss, in seconds: 3600 x the integer of columns
// 1-2 + 60 x the integer of columns 4-5 + the integer of columns 7-8. A part that is not a
// whole number reads 0, and so does a negative part (a time is never negative).
int32_t eventLineSeconds(QByteArrayView line);

// The dialled number of a digits line: the digits of columns 29 onwards (none when the line is
// shorter), OutgoingPrefix removed once from the front, cut to 15 digits.
QString eventDialledNumber(QByteArrayView line, const QString& outgoingPrefix);

// CR ends a line, LF is ignored and every other byte (NUL and SUB included) belongs to the line.
// A line that overflows kLineBufferLimit is skipped up to its CR. The pipeline opens no
// diagnostic log for this receiver; a tool may set one. The handlers: display gets every call
// the release line ends, when it has a number, a duration or an extension, just before deliver
// gets the same call; report gets one line for every header dropped because its date or time is
// not a real moment ("Record dropped: invalid date 2005-06-31"), and the call it would open is
// not opened.
class EventReceiver : public LineReceiver {
public:
    // settings and keys must outlive the receiver; they are read at every line, so changes the
    // owner makes take effect at the next line. clock gives today and now.
    EventReceiver(const TSetupDataRec& settings, const TariffKeyList& keys, Clock clock);
    // Temporaries would not outlive the receiver.
    EventReceiver(TSetupDataRec&&, const TariffKeyList&, Clock) = delete;
    EventReceiver(const TSetupDataRec&, TariffKeyList&&, Clock) = delete;

    // Going on line: empties the line buffer and any queued bytes and closes an open call
    // without delivering it. Called from a handler, it makes the running loop drop the rest of
    // the bytes it was given; bytes fed afterwards are still taken.
    void reset();

    // Acts on one complete line (without its terminator) by the event table. Not to be called
    // from inside a handler.
    void ProcessLine(QByteArrayView line);

    bool callOpen() const { return m_open; }
    // The call being assembled, or the last one after it was delivered.
    const CallRec& currentCall() const { return m_call; }

private:
    void lineEnded(char terminator) override;
    void onHeader(QByteArrayView line);
    void onDigits(QByteArrayView line);
    void onRelease(QByteArrayView line);
    void addLineTime(QByteArrayView line);

    const TSetupDataRec& m_settings;
    const TariffKeyList& m_keys;
    Clock m_clock;

    bool m_open = false;  // a header has opened a call that is not yet delivered
    CallRec m_call;       // the call being assembled
};

}  // namespace quorvane
