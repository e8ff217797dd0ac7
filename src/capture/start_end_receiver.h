// The start/end receiver (PBX type 3): a pure state machine for a PBX that prints one line per
// record, names the record kind in the first character, and reports a call either as one
// complete line ("N") or as a start line ("S") and an end line ("E"). Ports, timers and windows
// only feed it bytes; the finished calls leave through handlers.
#pragma once

#include "capture_log.h"
#include "fixed_receiver.h"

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

class StartEndReceiver {
public:
    using CallHandler = std::function<void(const CallRec&)>;
    using ReportHandler = std::function<void(const QString&)>;

    // settings and keys must outlive the receiver; they are read at every line, so changes the
    // owner makes take effect at the next line. clock gives today and now.
    StartEndReceiver(const TSetupDataRec& settings, const TariffKeyList& keys, Clock clock);
    // Temporaries would not outlive the receiver.
    StartEndReceiver(TSetupDataRec&&, const TariffKeyList&, Clock) = delete;
    StartEndReceiver(const TSetupDataRec&, TariffKeyList&&, Clock) = delete;

    // The diagnostic log, or nullptr for none. It receives every byte as it arrives and the
    // "*** Buffer overflow ***" line. The log must outlive its use here.
    void setLog(CaptureLog* log) { m_log = log; }
    // Every call about to be stored, just before the deliver handler: the live display row.
    void setDisplayHandler(CallHandler handler) { m_display = std::move(handler); }
    // Every call to be stored: complete "N" lines and "S" lines completed by their "E" line.
    void setDeliverHandler(CallHandler handler) { m_deliver = std::move(handler); }
    // One line for every line dropped because its date or time is not a real moment
    // ("Record dropped: invalid date 2024-02-30"). With a diagnostic log the same line is also
    // written there.
    void setReportHandler(ReportHandler handler) { m_report = std::move(handler); }

    // Runs the reading loop over bytes: CR ends a line, LF is ignored, every other byte (NUL
    // and SUB included) belongs to the line. A call made from inside a handler while the loop
    // runs does not parse: its bytes are queued and the running loop takes them after the
    // bytes it already has, in arrival order.
    void feed(QByteArrayView bytes);

    // Going on line: empties the line buffer and any queued bytes. A waiting start line is
    // kept, so its end line still completes it. Called from a handler, reset makes the running
    // loop drop the rest of the bytes it was given; bytes fed after the reset are still taken.
    void reset();

    // Processes one line without its terminator, as the reading loop does at a CR. An empty
    // line and a line whose first character is none of "N", "S", "E", "A" are ignored. Not to
    // be called from inside a handler.
    void processLine(QByteArrayView line);

    bool busy() const { return m_busy; }
    QByteArrayView lineBuffer() const { return m_buffer; }
    // The start line waiting for its end line; nullptr when none waits.
    const CallRec* waitingStart() const { return m_hasStart ? &m_start : nullptr; }

private:
    void process(QByteArrayView bytes);
    void appendRun(const char* begin, const char* end);
    void endLine();
    void logLine(QStringView text);
    void dropRecord(const QString& reason);
    void deliverIfCall(const CallRec& call);

    const TSetupDataRec& m_settings;
    const TariffKeyList& m_keys;
    Clock m_clock;
    CaptureLog* m_log = nullptr;
    CallHandler m_display;
    CallHandler m_deliver;
    ReportHandler m_report;

    QByteArray m_buffer;        // characters of the current line, CR excluded
    bool m_discarding = false;  // the current line overflowed: its rest is skipped up to CR
    bool m_busy = false;        // the reading loop is running
    QByteArray m_pending;       // bytes fed while the loop was running
    uint64_t m_resets = 0;      // bumped by reset(), so a running loop notices it

    QByteArray m_line;  // the line being processed, apart from the buffer handlers may reset
    CallRec m_start;    // the start line waiting for its end line
    bool m_hasStart = false;
};

}  // namespace quorvane
