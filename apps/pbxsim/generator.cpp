#include "generator.h"

#include "capture/pbx_profiles.h"
#include "common/setup_data.h"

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

}  // namespace

QStringList generatableProfiles() {
    QStringList names;
    for (const PbxProfile& p : builtInPbxProfiles())
        if (pbxTypeOfProfile(p) != kEventStylePbx) names.append(p.name);
    return names;
}

Result<GeneratedRecords> generateRecords(QStringView profileName, int count, uint32_t seed) {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), profileName);
    if (!profile)
        return Result<GeneratedRecords>::failure(
            QStringLiteral("unknown PBX profile \"%1\" (known: %2)")
                .arg(profileName, generatableProfiles().join(QStringLiteral(", "))));
    if (pbxTypeOfProfile(*profile) == kEventStylePbx)
        return Result<GeneratedRecords>::failure(
            QStringLiteral("profile \"%1\" prints event lines, which cannot be generated")
                .arg(profile->name));
    TSetupDataRec settings;
    // A profile value that does not convert takes its default; the built-in ones all convert.
    (void)ApplyProfileCallFormat(*profile, settings);
    if (settings.LineCount > 1)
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
        // A number of 4 digits up to what the columns hold (15 at most, the receiver's cut);
        // it never begins with 9, which some PBXs use as the outgoing prefix.
        const int digits = pick(std::min(4, phoneMax), phoneMax);
        for (int d = 0; d < digits; ++d)
            call.phone.append(QChar(u'0' + (d == 0 ? pick(0, 8) : pick(0, 9))));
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
