// The start/end receiver (PBX type 3): a pure state machine for a PBX that prints one line per
// record, names the record kind in the first character, and reports a call either as one
// complete line ("N") or as a start line ("S") and an end line ("E"). Ports, timers and windows
// only feed it bytes; the finished calls leave through handlers.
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

// CR ends a line, LF is ignored and every other byte (NUL and SUB included) belongs to the line.
// A line that overflows kLineBufferLimit writes "*** Buffer overflow ***" to the log and is
// skipped up to its CR. The handlers: display gets every call about to be stored, just before
// deliver gets it (complete "N" lines and "S" lines completed by their "E" line); report gets
// one line for every line dropped because its date or time is not a real moment ("Record
// dropped: invalid date 2024-02-30").
class StartEndReceiver : public LineReceiver {
public:
    // settings and keys must outlive the receiver; they are read at every line, so changes the
    // owner makes take effect at the next line. clock gives today and now.
    StartEndReceiver(const TSetupDataRec& settings, const TariffKeyList& keys, Clock clock);
    // Temporaries would not outlive the receiver.
    StartEndReceiver(TSetupDataRec&&, const TariffKeyList&, Clock) = delete;
    StartEndReceiver(const TSetupDataRec&, TariffKeyList&&, Clock) = delete;

    // Going on line: empties the line buffer and any queued bytes. A waiting start line is
    // kept, so its end line still completes it. Called from a handler, reset makes the running
    // loop drop the rest of the bytes it was given; bytes fed after the reset are still taken.
    void reset();

    // Processes one line without its terminator, as the reading loop does at a CR. An empty
    // line and a line whose first character is none of "N", "S", "E", "A" are ignored. Not to
    // be called from inside a handler.
    void processLine(QByteArrayView line);

    // The start line waiting for its end line; nullptr when none waits.
    const CallRec* waitingStart() const { return m_hasStart ? &m_start : nullptr; }

private:
    void lineEnded(char terminator) override;
    void dropRecord(const QString& reason);
    void deliverIfCall(const CallRec& call);

    const TSetupDataRec& m_settings;
    const TariffKeyList& m_keys;
    Clock m_clock;

    CallRec m_start;  // the start line waiting for its end line
    bool m_hasStart = false;
};

}  // namespace quorvane
