// The fixed-position receiver: a pure state machine that turns the bytes a PBX prints into
// calls, by assembling lines into records and decoding each record by the call format. Ports,
// timers and windows only feed it; the finished calls leave through handlers.
#pragma once

#include "access_codes.h"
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

// Lines end at NUL, LF, CR or SUB; an LF only writes the progress lines. The character that
// takes the buffer past kLineBufferLimit empties it ("*** Buffer overflow ***") and reading
// goes on; the line counter keeps its value. The handlers: display gets every decoded call that
// is not dropped, before start/end pairing (the live display row); deliver gets every call to
// be stored (after PBX type 1 pairing, otherwise every displayed call); report gets one line
// for every record dropped for an impossible date or time.
class FixedReceiver : public LineReceiver {
public:
    // settings and keys must outlive the receiver; they are read at every record, so changes
    // the owner makes take effect at the next record. clock gives today and now.
    FixedReceiver(const TSetupDataRec& settings, const TariffKeyList& keys,
                  AccessCodeTable accessCodes, Clock clock);
    // Temporaries would not outlive the receiver.
    FixedReceiver(TSetupDataRec&&, const TariffKeyList&, AccessCodeTable, Clock) = delete;
    FixedReceiver(const TSetupDataRec&, TariffKeyList&&, AccessCodeTable, Clock) = delete;

    // Replaces the access-code list (loaded when going on line).
    void setAccessCodes(AccessCodeTable accessCodes) { m_accessCodes = std::move(accessCodes); }

    // Going on line: empties the line buffer and any queued bytes and sets the line counter to
    // 0. The held start record of PBX type 1 is kept. Called from a handler, reset makes the
    // running loop drop the rest of the bytes it was given; bytes fed after the reset are
    // still taken.
    void reset();

    // Decodes one complete record (its lines joined without terminators) and hands the call on:
    // display, then PBX type 1 pairing, then delivery. A record whose date or time is not a
    // real moment is reported and dropped. Not to be called from inside a handler.
    void ParseCallRecord(QByteArrayView record);

    int lineCounter() const { return m_lineCounter; }
    // PBX type 1: the last start record waiting for its end record; all zeros before the first.
    const CallRec& heldStartRecord() const { return m_held; }
    bool hasHeldStartRecord() const { return m_hasHeld; }

private:
    void lineEnded(char terminator) override;
    bool firstLineHasMark();
    // Decodes and hands on; false when the record was dropped for an impossible date or time.
    bool parseRecord(QByteArrayView record);
    void pairAndDeliver(const CallRec& call, char kind);

    const TSetupDataRec& m_settings;
    const TariffKeyList& m_keys;
    AccessCodeTable m_accessCodes;
    Clock m_clock;

    int m_lineCounter = 0;  // non-blank lines already in the buffer

    QByteArray m_image;  // record image of the record being decoded
    CallRec m_held;      // PBX type 1: the start record waiting for its end record
    bool m_hasHeld = false;

    QString m_markSource;    // FirstLineMarkStr that m_markBytes was made from
    QByteArray m_markBytes;  // the first-line mark as bytes
};

}  // namespace quorvane
