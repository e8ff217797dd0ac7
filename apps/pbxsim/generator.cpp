#include "generator.h"

#include "capture/pbx_profiles.h"
#include "common/setup_data.h"

#include <QDateTime>

#include <algorithm>
#include <random>

namespace quorvane::pbxsim {

namespace {

// The PBX type whose receiver assembles calls from event lines.
constexpr int32_t kEventStylePbx = 2;

bool allDigits(QByteArrayView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class RecordWriter {
public:
    explicit RecordWriter(QByteArray image) : m_image(std::move(image)), m_template(m_image) {}

    // Writes value right-aligned into the field: with leading zeros where the sample prints
    // digits only, with leading blanks otherwise. Both read back as the same whole number.
    void number(PosFormat pos, int value) {
        if (!pos.present() || pos.length <= 0) return;
        const qsizetype first = pos.start - 1;
        const QByteArrayView sample = QByteArrayView(m_template).sliced(first, pos.length);
        const char fill = allDigits(sample) ? '0' : ' ';
        QByteArray text = QByteArray::number(value);
        text = text.rightJustified(pos.length, fill, true);
        m_image.replace(first, pos.length, text);
    }
    // Writes text left-aligned, blanks after it.
    void text(PosFormat pos, QByteArrayView value) {
        if (!pos.present() || pos.length <= 0) return;
        QByteArray t = value.toByteArray().leftJustified(pos.length, ' ', true);
        m_image.replace(pos.start - 1, pos.length, t);
    }
    const QByteArray& image() const { return m_image; }

private:
    QByteArray m_image;
    const QByteArray m_template;
};

int fieldEnd(PosFormat pos) {
    return pos.present() ? pos.start - 1 + pos.length : 0;
}

// The largest value a field of this width can print, capped at cap.
int widthCap(PosFormat pos, int cap) {
    int limit = 1;
    for (int i = 0; i < pos.length && limit <= cap; ++i) limit *= 10;
    return std::min(cap, limit - 1);
}

// A random dialled number of 4 digits (fewer when maxDigits is smaller) up to maxDigits. It
// never begins with 9, which some PBXs use as the outgoing prefix that a receiver removes.
template <typename Pick>
QString randomPhone(Pick& pick, int maxDigits) {
    QString phone;
    const int digits = pick(std::min(4, maxDigits), maxDigits);
    for (int d = 0; d < digits; ++d) phone.append(QChar(u'0' + (d == 0 ? pick(0, 8) : pick(0, 9))));
    return phone;
}

// A profile generateRecords can print: event lines, or a layout of one line per call.
bool canGenerate(const PbxProfile& profile, const TSetupDataRec& settings) {
    return pbxTypeOfProfile(profile) == kEventStylePbx || settings.LineCount <= 1;
}

// --- event lines ---------------------------------------------------------------------------
//
// A PBX of the event style prints a call as a group of lines: a header ("--------", date, time,
// extension, line) that opens it, lines of hh:mm:ss and an event text, the dialled digits from
// column 29 and "CALL RELEASED" at the end. A transferred call gets a second header naming the
// extension it was transferred to, on the same line.

constexpr PosFormat kHeaderSeconds{29, 2};  // printed after hh:mm, read by no receiver
constexpr char kDigitsLead[] = "           DIGITS DIALLED   ";
static_assert(sizeof(kDigitsLead) - 1 == 28, "the dialled digits start at column 29");

QByteArray twoDigits(int v) {
    return QByteArray::number(v).rightJustified(2, '0');
}

// "hh:mm:ss   TEXT" ended by CR LF.
QByteArray eventLine(int seconds, const char* text) {
    return twoDigits(seconds / 3600) + ':' + twoDigits(seconds / 60 % 60) + ':' +
           twoDigits(seconds % 60) + "   " + text + "\r\n";
}

class HeaderWriter {
public:
    // The header layout is the first line of the profile's sample, as far as its last field.
    explicit HeaderWriter(const TSetupDataRec& settings) : m_format(settings.CallFormat) {
        const CallFormatRec& f = m_format;
        int end = 0;
        for (PosFormat p : {f.Year, f.Month, f.Day, f.Hour, f.Min, kHeaderSeconds, f.Ext, f.Trunk})
            end = std::max(end, fieldEnd(p));
        m_template = settings.Sample.toLatin1().left(end).leftJustified(end, ' ');
    }
    QByteArray line(const QDateTime& when, int ext, int trunk) const {
        const CallFormatRec& f = m_format;
        const QDate d = when.date();
        const QTime t = when.time();
        RecordWriter w(m_template);
        w.number(f.Year, f.Year.length >= 4 ? d.year() : d.year() % 100);
        w.number(f.Month, d.month());
        w.number(f.Day, d.day());
        w.number(f.Hour, t.hour());
        w.number(f.Min, t.minute());
        w.number(kHeaderSeconds, t.second());
        w.number(f.Ext, ext);
        w.number(f.Trunk, trunk);
        return w.image() + "\r\n";
    }

private:
    const CallFormatRec m_format;
    QByteArray m_template;
};

GeneratedRecords generateEventRecords(const TSetupDataRec& settings, int count, uint32_t seed) {
    const CallFormatRec& f = settings.CallFormat;
    const HeaderWriter header(settings);
    std::mt19937 rng(seed);
    auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    const int extLow = std::min(100, widthCap(f.Ext, 100));
    const int extHigh = widthCap(f.Ext, 9999);

    GeneratedRecords out;
    out.records.reserve(count);
    out.calls.reserve(count);
    for (int i = 0; i < count; ++i) {
        GeneratedCall call;
        const bool transferred = pick(0, 1) == 1;
        const int firstExt = pick(extLow, extHigh);
        call.trunk = pick(1, widthCap(f.Trunk, 99));
        call.phone = randomPhone(pick, 15);
        // One draw a statement: the order of the draws, and so the records of a seed, must
        // not depend on the compiler's order of evaluating operands.
        const int h = pick(0, 2);
        const int m = pick(0, 59);
        call.dur = h * 3600 + m * 60 + pick(0, 59);
        // Years 2000-2049 print as two digits the receiver reads back as 20yy.
        const int year = 2000 + pick(0, 49);
        const int month = pick(1, 12);
        const QDate day(year, month, pick(1, 28));
        const int hour = pick(0, 23);
        const int minute = pick(0, 59);
        const QTime time(hour, minute, pick(0, 59));
        const QDateTime start(day, time, Qt::UTC);
        call.year = day.year();
        call.month = day.month();
        call.day = day.day();
        call.hour = time.hour();
        call.minute = time.minute();

        QByteArray record = header.line(start, firstExt, call.trunk);
        record += eventLine(0, "OUTGOING CALL");
        if (!transferred) {
            call.ext = firstExt;
            record += kDigitsLead + call.phone.toLatin1() + "\r\n";
            record += eventLine(call.dur, "CALL RELEASED");
        } else {
            // The duration is split over the hold, the transfer and the release; the call is
            // charged to the extension it was transferred to.
            const int hold = pick(0, std::min(call.dur, 59));
            const int transfer = pick(0, std::min(call.dur - hold, 599));
            const int rest = call.dur - hold - transfer;
            call.ext = pick(extLow, extHigh - 1);
            if (call.ext >= firstExt) ++call.ext;
            record += eventLine(hold, "HOLD");
            record += kDigitsLead + call.phone.toLatin1() + "\r\n";
            record += eventLine(transfer, "TRANSFERRED");
            record += header.line(start.addSecs(hold + transfer), call.ext, call.trunk);
            record += eventLine(0, "FROM TRANSFER");
            record += eventLine(0, "UNHOLD");
            record += eventLine(rest, "CALL RELEASED");
        }
        out.records.append(record);
        out.calls.append(call);
    }
    return out;
}

}  // namespace

QStringList generatableProfiles() {
    QStringList names;
    for (const PbxProfile& p : builtInPbxProfiles()) {
        TSetupDataRec settings;
        (void)ApplyProfileCallFormat(p, settings);
        if (canGenerate(p, settings)) names.append(p.name);
    }
    return names;
}

Result<GeneratedRecords> generateRecords(QStringView profileName, int count, uint32_t seed) {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), profileName);
    if (!profile)
        return Result<GeneratedRecords>::failure(
            QStringLiteral("unknown PBX profile \"%1\" (known: %2)")
                .arg(profileName, generatableProfiles().join(QStringLiteral(", "))));
    TSetupDataRec settings;
    // A profile value that does not convert takes its default; the built-in ones all convert.
    (void)ApplyProfileCallFormat(*profile, settings);
    if (pbxTypeOfProfile(*profile) == kEventStylePbx)
        return generateEventRecords(settings, count, seed);
    if (!canGenerate(*profile, settings))
        return Result<GeneratedRecords>::failure(
            QStringLiteral("profile \"%1\" prints records of several lines, which cannot be "
                           "generated")
                .arg(profile->name));
    const CallFormatRec& f = settings.CallFormat;

    // The record image: the sample, long enough to hold every field.
    QByteArray image = settings.Sample.toLatin1();
    int end = 0;
    for (PosFormat p : {f.Year, f.Month, f.Day, f.Hour, f.Min, f.AmPm, f.dHour, f.DMin, f.dSec,
                        f.Ext, f.Trunk, f.Phone})
        end = std::max(end, fieldEnd(p));
    if (image.size() < end) image = image.leftJustified(end, ' ');

    const bool twelveHour = !f.TimeStyle24 && f.AmPm.present();
    const int phoneMax = std::min<int>(15, f.Phone.length);
    std::mt19937 rng(seed);
    auto pick = [&rng](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };

    GeneratedRecords out;
    out.records.reserve(count);
    out.calls.reserve(count);
    for (int i = 0; i < count; ++i) {
        RecordWriter w(image);
        GeneratedCall call;
        call.ext = pick(std::min(100, widthCap(f.Ext, 100)), widthCap(f.Ext, 9999));
        call.trunk = pick(1, widthCap(f.Trunk, 99));
        // Up to what the columns hold, 15 digits at most (the receiver's cut).
        call.phone = randomPhone(pick, phoneMax);
        const int h = pick(0, widthCap(f.dHour, 2));
        const int m = pick(0, widthCap(f.DMin, 59));
        const int s = pick(0, widthCap(f.dSec, 59));
        call.dur = h * 3600 + m * 60 + f.DurFactor * s;

        if (!f.UseSysDate) {
            const int yy = pick(0, 49);
            call.year = f.Year.present() ? 2000 + yy : 0;
            call.month = pick(1, 12);
            call.day = pick(1, 28);
            w.number(f.Year, f.Year.length >= 4 ? 2000 + yy : yy);
            w.number(f.Month, call.month);
            w.number(f.Day, call.day);
        }
        call.hour = pick(0, 23);
        call.minute = pick(0, 59);
        if (twelveHour) {
            const int shown = call.hour % 12 == 0 ? 12 : call.hour % 12;
            w.number(f.Hour, shown);
            w.text(f.AmPm, call.hour < 12 ? "AM" : "PM");
        } else {
            w.number(f.Hour, call.hour);
        }
        w.number(f.Min, call.minute);
        if (f.UseSysTime) call.hour = -1;

        w.number(f.dHour, h);
        w.number(f.DMin, m);
        w.number(f.dSec, s);
        w.number(f.Ext, call.ext);
        w.number(f.Trunk, call.trunk);
        w.text(f.Phone, call.phone.toLatin1());

        out.records.append(w.image() + "\r\n");
        out.calls.append(call);
    }
    return out;
}

}  // namespace quorvane::pbxsim
