// The fixed-position receiver: a pure state machine that turns the bytes a PBX prints into
// calls, by assembling lines into records and decoding each record by the call format. Ports,
// timers and windows only feed it; the finished calls leave through handlers.
#pragma once

#include "access_codes.h"
#include "capture_log.h"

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

// Characters a line buffer may hold; one more empties it.
inline constexpr qsizetype kLineBufferLimit = 4096;

enum class FixedDecodeStatus {
    Decoded,  // call holds a call for the pipeline
    NoCall,   // no number, no duration and no extension: dropped without trace
    Invalid,  // the date or time is not a real moment; reason says which
};

// Decodes one record image (already padded) into call by the call format and options of
// settings, classifying the number against keys and applying the access codes. The clock
// (systemNow when empty) is read at most once, and only when the record needs today or now. On
// Invalid, reason (when given) receives a text such as "invalid date 2015-06-31".
FixedDecodeStatus decodeFixedRecord(QByteArrayView image, const TSetupDataRec& settings,
                                    const TariffKeyList& keys, const AccessCodeTable& accessCodes,
                                    const Clock& clock, CallRec& call, QString* reason = nullptr);

class FixedReceiver {
public:
    using CallHandler = std::function<void(const CallRec&)>;
    using ReportHandler = std::function<void(const QString&)>;

    // settings and keys must outlive the receiver; they are read at every record, so changes
    // the owner makes take effect at the next record. clock gives today and now.
    FixedReceiver(const TSetupDataRec& settings, const TariffKeyList& keys,
                  AccessCodeTable accessCodes, Clock clock);
    // Temporaries would not outlive the receiver.
    FixedReceiver(TSetupDataRec&&, const TariffKeyList&, AccessCodeTable, Clock) = delete;
    FixedReceiver(const TSetupDataRec&, TariffKeyList&&, AccessCodeTable, Clock) = delete;

    // Replaces the access-code list (loaded when going on line).
    void setAccessCodes(AccessCodeTable accessCodes) { m_accessCodes = std::move(accessCodes); }
    // The diagnostic log, or nullptr for none. The log must outlive its use here.
    void setLog(CaptureLog* log) { m_log = log; }
    // Every decoded call that is not dropped, before start/end pairing: the live display row.
    void setDisplayHandler(CallHandler handler) { m_display = std::move(handler); }
    // Every call to be stored: after PBX type 1 pairing, otherwise every displayed call.
    void setDeliverHandler(CallHandler handler) { m_deliver = std::move(handler); }
    // One line for every record dropped because its date or time is not a real moment
    // ("Record dropped: invalid date 2015-06-31"). It is called whether or not a diagnostic log
    // is set; with a log the same line is also written there.
    void setReportHandler(ReportHandler handler) { m_report = std::move(handler); }

    // Runs the reading loop over bytes. A call made from inside a handler while the loop runs
    // (a message box letting events through) does not parse: its bytes are queued and the
    // running loop takes them after the bytes it already has, in arrival order.
    void feed(QByteArrayView bytes);

    // Going on line: empties the line buffer and any queued bytes and sets the line counter to
    // 0. The held start record of PBX type 1 is kept. The busy state belongs to the running
    // loop and is always clear when no loop runs, so it cannot stay set. Called from a
    // handler, reset makes the running loop drop the rest of the bytes it was given; bytes fed
    // after the reset are still taken.
    void reset();

    // Decodes one complete record (its lines joined without terminators) and hands the call on:
    // display, then PBX type 1 pairing, then delivery. A record whose date or time is not a
    // real moment is reported and dropped. Not to be called from inside a handler.
    void ParseCallRecord(QByteArrayView record);

    bool busy() const { return m_busy; }
    int lineCounter() const { return m_lineCounter; }
    QByteArrayView lineBuffer() const { return m_buffer; }
    // PBX type 1: the last start record waiting for its end record; all zeros before the first.
    const CallRec& heldStartRecord() const { return m_held; }
    bool hasHeldStartRecord() const { return m_hasHeld; }

private:
    void process(QByteArrayView bytes);
    void appendRun(const char* begin, const char* end);
    void onTerminator(char c);
    bool firstLineHasMark();
    void clearLine();
    void logLine(QStringView text);
    // Decodes and hands on; false when the record was dropped for an impossible date or time.
    bool parseRecord(QByteArrayView record);
    void pairAndDeliver(const CallRec& call, char kind);
    void deliver(const CallRec& call);

    const TSetupDataRec& m_settings;
    const TariffKeyList& m_keys;
    AccessCodeTable m_accessCodes;
    Clock m_clock;
    CaptureLog* m_log = nullptr;
    CallHandler m_display;
    CallHandler m_deliver;
    ReportHandler m_report;

    QByteArray m_buffer;        // characters since the record began, terminators excluded
    qsizetype m_lineStart = 0;  // where the line after the last counted one begins in m_buffer
    int m_lineCounter = 0;      // non-blank lines already in the buffer
    bool m_busy = false;        // the reading loop is running
    QByteArray m_pending;       // bytes fed while the loop was running
    uint64_t m_resets = 0;      // bumped by reset(), so a running loop notices it

    QByteArray m_image;  // record image of the record being decoded
    CallRec m_held;      // PBX type 1: the start record waiting for its end record
    bool m_hasHeld = false;

    QString m_markSource;    // FirstLineMarkStr that m_markBytes was made from
    QByteArray m_markBytes;  // the first-line mark as bytes
};

}  // namespace quorvane
