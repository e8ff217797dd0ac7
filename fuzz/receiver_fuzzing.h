// What the PBX receiver targets share. An input is a few control bytes and then the
// bytes a PBX prints:
//   byte 0  the call format: which of the receiver's formats (a built-in profile or a test
//           layout), and format variations the receiver's target reads
//   byte 1  settings switches: outgoing prefix, caller-ID marker, internal calls, trunk in
//           code A, code A exclusion, raw data, 12/24-hour time; bit 7: the positions of every
//           field are then read from the next 32 bytes (start, length; signed bytes, 127 and
//           -128 standing for the 16-bit extremes)
//   byte 2  a line longer than the line buffer: 0 none, otherwise 4080 + (b & 31) bytes of "X"
//           inserted at (b >> 5) eighths of the PBX bytes
//   byte 3  the seed of the chunk sizes
//   byte 4  bits 0-5: the largest chunk - 1; bit 7: chunks are fed from inside the handlers
// The bytes are fed once whole and once in chunks on a second receiver, reading a fixed clock;
// both must give the same calls, reports and log. Every displayed or delivered call has a real
// date and time, every report names a dropped record, the log receives every byte and the line
// buffer never holds more than its limit.
#pragma once

#include "fuzz_support.h"

#include "capture/capture_log.h"
#include "capture/line_receiver.h"
#include "capture/pbx_profiles.h"

#include "common/call_rec.h"
#include "common/date_time.h"
#include "common/setup_data.h"
#include "tariff/tariff_keys.h"

#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace quorvane::fuzz {

// 15 March 2024, 09:30:45.250: "today" and "now" of every record.
inline Clock fixedClock() {
    return [] { return DateTime(QDate(2024, 3, 15), (9 * 3600 + 30 * 60 + 45) * 1000 + 250); };
}

// The settings of a built-in profile: its call format and PBX type.
inline TSetupDataRec profileSettings(QStringView name) {
    TSetupDataRec s;
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), name);
    if (!profile) failCheck(__FILE__, __LINE__, "built-in profile", name.toString());
    FUZZ_CHECK(ApplyProfileCallFormat(*profile, s).ok());
    s.PBX = pbxTypeOfProfile(*profile);
    return s;
}

// International 966 at 2 units, national 12 at 1 unit, local 465 at 0.5 units.
inline TariffKeyList fuzzKeys() {
    auto key = [](int32_t id, int32_t type, const char* code, int64_t raw) {
        TariffKey k;
        k.Key_id = id;
        k.Key_Type = type;
        k.Key_Code = QString::fromLatin1(code);
        k.Cost = Money::fromRaw(raw);
        return k;
    };
    return TariffKeyList({key(7, kCallInternational, "966", 20000),
                          key(8, kCallNational, "12", 10000), key(9, kCallLocal, "465", 5000)});
}

inline int16_t positionValue(uint8_t b) {
    if (b == 127) return std::numeric_limits<int16_t>::max();
    if (b == 128) return std::numeric_limits<int16_t>::min();
    return int16_t(int8_t(b));
}

// Applies the switches of byte 1 (and, with bit 7, the field positions that follow it).
inline void applySwitches(TSetupDataRec& s, uint8_t switches, Input& in) {
    s.IntLPrefix = QStringLiteral("00");
    s.NatPrefix = QStringLiteral("0");
    s.LocalCost = Money::fromRaw(2500);
    if (switches & 0x01) s.OutgoingPrefix = QStringLiteral("9");
    if (switches & 0x02) s.CallerID = QStringLiteral("CLI");
    if (switches & 0x04) {
        s.UseInternalCalls = true;
        s.ExtStart = 100;
        s.ExtEnd = 399;
    }
    if (switches & 0x08) s.AddTrunkToCodeA = true;
    if (switches & 0x10) s.XdigiTfrxomCodeA = QStringLiteral("00");
    if (switches & 0x20) s.UseRawData = true;
    if (switches & 0x40) s.CallFormat.TimeStyle24 = !s.CallFormat.TimeStyle24;
    if (switches & 0x80) {
        CallFormatRec& f = s.CallFormat;
        for (PosFormat* p :
             {&f.Year, &f.Month, &f.Day, &f.Hour, &f.Min, &f.AmPm, &f.dHour, &f.DMin, &f.dSec,
              &f.Ext, &f.Trunk, &f.AccessCode, &f.Phone, &f.Code_a, &f.Code_b, &f.Condition_Code}) {
            p->start = positionValue(in.byte());
            p->length = positionValue(in.byte());
        }
    }
}

// Counts the raw bytes and keeps the progress lines.
class CountingLog final : public CaptureLog {
public:
    void writeRaw(QByteArrayView bytes) override { rawBytes += bytes.size(); }
    void writeLine(QStringView text) override { lines.append(text.toString()); }

    qsizetype rawBytes = 0;
    QStringList lines;
};

struct Outcome {
    std::vector<CallRec> displayed;
    std::vector<CallRec> delivered;
    QStringList reports;
    QStringList logLines;
    qsizetype rawBytes = 0;

    bool operator==(const Outcome&) const = default;
};

struct FeedPlan {
    QByteArray bytes;  // the PBX bytes, the long line included
    uint8_t chunkSeed = 0;
    int maxChunk = 1;
    bool fromHandlers = false;
};

// Reads bytes 2-4 and the PBX bytes.
inline FeedPlan readFeedPlan(Input& in) {
    FeedPlan plan;
    const uint8_t longLine = in.byte();
    plan.chunkSeed = in.byte();
    const uint8_t chunking = in.byte();
    plan.maxChunk = (chunking & 0x3F) + 1;
    plan.fromHandlers = (chunking & 0x80) != 0;
    plan.bytes = in.rest().toByteArray();
    if (longLine != 0) {
        const qsizetype at = plan.bytes.size() * (longLine >> 5) / 8;
        plan.bytes.insert(at, QByteArray(4080 + (longLine & 31), 'X'));
    }
    return plan;
}

// Runs a receiver made by make over the plan's bytes, whole (chunked false) or in chunks.
template <class Make>
Outcome runReceiver(const Make& make, const FeedPlan& plan, bool chunked) {
    Outcome out;
    CountingLog log;
    auto receiver = make();
    receiver->setLog(&log);

    QByteArrayView rest = plan.bytes;
    Chunker chunker(plan.chunkSeed, plan.maxChunk);
    auto feedNext = [&] {
        const qsizetype n = chunked ? std::min(chunker.next(), rest.size()) : rest.size();
        const QByteArrayView piece = rest.first(n);
        rest = rest.sliced(n);
        receiver->feed(piece);
        FUZZ_CHECK(receiver->lineBuffer().size() <= kLineBufferLimit);
    };
    // Bytes fed from inside a handler are queued and read after the bytes already given.
    auto fromHandler = [&] {
        if (chunked && plan.fromHandlers && !rest.isEmpty()) {
            FUZZ_CHECK(receiver->busy());
            feedNext();
        }
    };
    receiver->setDisplayHandler([&](const CallRec& c) {
        out.displayed.push_back(c);
        fromHandler();
    });
    receiver->setDeliverHandler([&](const CallRec& c) {
        out.delivered.push_back(c);
        fromHandler();
    });
    receiver->setReportHandler([&](const QString& r) {
        out.reports.append(r);
        fromHandler();
    });
    while (!rest.isEmpty()) feedNext();
    FUZZ_CHECK(!receiver->busy());
    out.logLines = log.lines;
    out.rawBytes = log.rawBytes;
    return out;
}

inline bool isRealMoment(const DateTime& d) {
    return d.date().isValid() && d.msecsOfDay() >= 0 && d.msecsOfDay() < 24 * 3600 * 1000;
}

inline QString describe(const CallRec& c) {
    return QStringLiteral("ext %1 trunk %2 phone %3 dur %4 date %5")
        .arg(c.Ext)
        .arg(c.Trunk)
        .arg(c.Phone)
        .arg(c.Dur)
        .arg(c.Date.toString());
}

// The checks every receiver shares; returns the whole run's outcome for receiver-specific ones.
template <class Make>
Outcome checkReceiver(const Make& make, const FeedPlan& plan) {
    const Outcome whole = runReceiver(make, plan, false);
    FUZZ_CHECK(whole.rawBytes == plan.bytes.size());
    for (const std::vector<CallRec>* calls : {&whole.displayed, &whole.delivered})
        for (const CallRec& c : *calls) FUZZ_CHECK_MSG(isRealMoment(c.Date), describe(c));
    for (const QString& r : whole.reports)
        FUZZ_CHECK_MSG(r.startsWith(QLatin1String("Record dropped: ")), r);

    const Outcome chunked = runReceiver(make, plan, true);
    FUZZ_CHECK_MSG(chunked.delivered == whole.delivered,
                   QStringLiteral("%1 calls delivered in chunks, %2 whole")
                       .arg(chunked.delivered.size())
                       .arg(whole.delivered.size()));
    FUZZ_CHECK(chunked.displayed == whole.displayed);
    FUZZ_CHECK(chunked.reports == whole.reports);
    FUZZ_CHECK(chunked.logLines == whole.logLines);
    FUZZ_CHECK(chunked.rawBytes == whole.rawBytes);
    return whole;
}

}  // namespace quorvane::fuzz
