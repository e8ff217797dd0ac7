// The built-in PBX profiles, the profile file reader and writer, and applying a profile's
// call format or line settings to the settings record through the settings key table.
#include "pbx_profiles.h"

#include "common/setup_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace quorvane {
namespace {

struct Pos {
    int start;
    int length;
};

// One built-in profile as the columns of the model table. Every profile other than "General"
// also sets StopBits 0, all four hardware flags and an absent access code.
struct BuiltInProfile {
    const char* name;
    int pbx;
    int commPort;
    int baudRate;
    int dataBits;
    int parity;
    int swFlowOption;
    int lineCount;
    Pos year, month, day, hour, min, amPm, dHour, dMin, dSec, ext, trunk, phone, codeA, codeB;
    Pos firstLineMark;
    const char* firstLineMarkStr;
    bool useSysDate;
    bool useSysTime;
    int durFactor;
    bool timeStyle24;
    const char* sample;
};

constexpr Pos kNone{0, 0};

constexpr char kSampleMeridianNormal[] =
    "N 022 00 DN0127  T025000             06/05 23:51 00:00:09 800124200000000000";
static_assert(sizeof(kSampleMeridianNormal) - 1 == 76);

// Nine printed lines joined without separators.
constexpr char kSampleMeredian1[] =
    "--------   02/06/05   11:09:40   EXT = 230       LINE = 0004"
    "00:00:00   OUTGOING CALL"
    "00:00:06   HOLD"
    "           DIGITS DIALLED   123456789"
    "00:00:11   TRANSFERRED"
    "--------   02/06/05   11:09:51   EXT = 275       LINE = 0004"
    "00:00:00   FROM TRANSFER"
    "00:00:00   UNHOLD"
    "00:00:01   CALL RELEASED";
static_assert(sizeof(kSampleMeredian1) - 1 == 283);

constexpr char kSampleMeredian2[] =
    "N 011 00 DN0133  T004000             11/22 21:18 00:00:13 2020004551252              ";
static_assert(sizeof(kSampleMeredian2) - 1 == 85);

constexpr char kSampleIwatsu[] =
    "048   2  201  18:04  1:03:43                         92241325             #   A";
static_assert(sizeof(kSampleIwatsu) - 1 == 79);

constexpr char kSampleKxtd500[] =
    "12/22/05 02:14PM 1 E1002  T10901 7382224                  00:03'24              ";
static_assert(sizeof(kSampleKxtd500) - 1 == 80);

constexpr char kSampleKxta308[] =
    "12/13/06  12:41AM 101  01 002021234567                          00:00'05\" ....  ";
static_assert(sizeof(kSampleKxta308) - 1 == 80);

constexpr char kSampleKx616[] =
    "11/23/05   4:55PM 100  04 8001245444165336641905559699          00:01'36\" ....  ";
static_assert(sizeof(kSampleKx616) - 1 == 80);

constexpr char kSampleAvaya[] =
    "180700007   9  81        4120332       331                        3   0030       1      000";
static_assert(sizeof(kSampleAvaya) - 1 == 91);

// clang-format off
constexpr BuiltInProfile kBuiltIn[] = {
    {"Meridian Normal", 1, 1, 2400, 3, 2, 0, 1,
     kNone, {38, 2}, {41, 2}, {44, 2}, {47, 2}, kNone, {50, 2}, {53, 2}, {56, 2}, {12, 4},
     {19, 6}, {59, 18}, kNone, kNone, {1, 1}, "N", false, false, 1, true,
     kSampleMeridianNormal},
    {"Meredian 1", 2, 1, 2400, 3, 2, 1, 9,
     {18, 2}, {15, 2}, {12, 2}, {23, 2}, {26, 2}, {29, 2}, {67, 2}, {64, 2}, {61, 2}, {40, 3},
     {57, 4}, {128, 9}, kNone, kNone, {1, 8}, "--------", false, false, 1, true,
     kSampleMeredian1},
    {"Meredian 2", 3, 0, 1200, 3, 2, 1, 1,
     kNone, {38, 2}, {41, 2}, {44, 2}, {47, 2}, {0, 2}, {50, 2}, {53, 2}, {56, 2}, {12, 4},
     {19, 6}, {59, 18}, kNone, kNone, {1, 1}, "N", false, false, 1, true,
     kSampleMeredian2},
    {"Iwatsu", 4, 0, 1200, 2, 0, 1, 1,
     {0, 2}, {0, 2}, {0, 2}, {15, 2}, {18, 2}, {0, 2}, {21, 2}, {24, 2}, {27, 2}, {10, 3},
     {5, 3}, {42, 20}, kNone, kNone, kNone, "", true, true, 1, true,
     kSampleIwatsu},
    {"Panasonic KXTD500", 5, 0, 2400, 3, 2, 1, 1,
     {7, 2}, {1, 2}, {4, 2}, {10, 2}, {13, 2}, {15, 2}, {59, 2}, {62, 2}, {65, 2}, {20, 5},
     {27, 6}, {34, 17}, kNone, kNone, kNone, "ORIG", false, false, 1, false,
     kSampleKxtd500},
    {"Panasonic KX-TA308", 6, 0, 9600, 3, 2, 1, 1,
     {7, 2}, {1, 2}, {4, 2}, {11, 2}, {14, 2}, {16, 2}, {65, 2}, {68, 2}, {71, 2}, {19, 3},
     {24, 2}, {27, 33}, kNone, kNone, kNone, "", false, false, 1, false,
     kSampleKxta308},
    {"Panasonic KX-616", 7, 0, 9600, 3, 2, 1, 1,
     {7, 2}, {1, 2}, {4, 2}, {11, 2}, {14, 2}, {16, 2}, {65, 2}, {68, 2}, {71, 2}, {19, 3},
     {24, 2}, {27, 36}, kNone, kNone, kNone, "", false, false, 1, false,
     kSampleKx616},
    {"AVAYA (unformatted)", 8, 0, 9600, 3, 2, 1, 1,
     kNone, kNone, kNone, {1, 2}, {3, 2}, kNone, {5, 1}, {6, 2}, {8, 1}, {33, 10},
     {81, 2}, {18, 15}, {71, 3}, {68, 3}, kNone, "", true, false, 6, true,
     kSampleAvaya},
};
// clang-format on

QString boolText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}

PbxProfile toProfile(const BuiltInProfile& b) {
    PbxProfile p;
    p.name = QString::fromLatin1(b.name);
    auto add = [&p](const char* key, const QString& value) {
        p.entries.append({QString::fromLatin1(key), value});
    };
    auto addInt = [&add](const char* key, int value) { add(key, QString::number(value)); };
    auto addPos = [&addInt](const char* field, Pos pos) {
        addInt(QByteArray("CallFormat.").append(field).append("[1]").constData(), pos.start);
        addInt(QByteArray("CallFormat.").append(field).append("[2]").constData(), pos.length);
    };
    addInt("PBX", b.pbx);
    addInt("CommSetup.CommPort", b.commPort);
    addInt("CommSetup.BaudRate", b.baudRate);
    addInt("CommSetup.DataBits", b.dataBits);
    addInt("CommSetup.Parity", b.parity);
    addInt("CommSetup.StopBits", 0);
    add("CommSetup.UseDTR", boolText(true));
    add("CommSetup.UseRTS", boolText(true));
    add("CommSetup.ReqDSR", boolText(true));
    add("CommSetup.ReqCTS", boolText(true));
    addInt("CommSetup.SwFlowOption", b.swFlowOption);
    addInt("LineCount", b.lineCount);
    add("Sample", QString::fromLatin1(b.sample));
    addPos("Year", b.year);
    addPos("Month", b.month);
    addPos("Day", b.day);
    addPos("Hour", b.hour);
    addPos("Min", b.min);
    addPos("AmPm", b.amPm);
    addPos("dHour", b.dHour);
    addPos("dMin", b.dMin);
    addPos("dSec", b.dSec);
    addPos("Ext", b.ext);
    addPos("Trunk", b.trunk);
    addPos("AccessCode", kNone);
    addPos("Phone", b.phone);
    addPos("Code_a", b.codeA);
    addPos("Code_b", b.codeB);
    addPos("FirstLineMark", b.firstLineMark);
    add("CallFormat.FirstLineMarkStr", QString::fromLatin1(b.firstLineMarkStr));
    add("CallFormat.UseSysDate", boolText(b.useSysDate));
    add("CallFormat.UseSysTime", boolText(b.useSysTime));
    addInt("CallFormat.DurFactor", b.durFactor);
    add("CallFormat.TimeStyle24", boolText(b.timeStyle24));
    return p;
}

PbxProfileList buildBuiltIns() {
    PbxProfileList list;
    list.append(PbxProfile{QStringLiteral("General"), {}});
    for (const BuiltInProfile& b : kBuiltIn) list.append(toProfile(b));
    return list;
}

// A key read from a profile and the value it takes when the profile lacks it.
struct KeyDefault {
    const char* key;
    const char* defaultText;  // nullptr: the settings store's default
};

// Defaults of a section: the positions fit the built-in sample record.
constexpr KeyDefault kCallFormatKeys[] = {
    {"Sample", nullptr},
    {"LineCount", "0"},
    {"CallFormat.Year[1]", "92"},
    {"CallFormat.Year[2]", "4"},
    {"CallFormat.Month[1]", "89"},
    {"CallFormat.Month[2]", "2"},
    {"CallFormat.Day[1]", "86"},
    {"CallFormat.Day[2]", "2"},
    {"CallFormat.Hour[1]", "79"},
    {"CallFormat.Hour[2]", "2"},
    {"CallFormat.Min[1]", "82"},
    {"CallFormat.Min[2]", "2"},
    {"CallFormat.AmPm[1]", "0"},
    {"CallFormat.AmPm[2]", "0"},
    {"CallFormat.dHour[1]", "105"},
    {"CallFormat.dHour[2]", "2"},
    {"CallFormat.dMin[1]", "108"},
    {"CallFormat.dMin[2]", "2"},
    {"CallFormat.dSec[1]", "111"},
    {"CallFormat.dSec[2]", "2"},
    {"CallFormat.Ext[1]", "69"},
    {"CallFormat.Ext[2]", "4"},
    {"CallFormat.Trunk[1]", "31"},
    {"CallFormat.Trunk[2]", "4"},
    {"CallFormat.AccessCode[1]", "0"},
    {"CallFormat.AccessCode[2]", "0"},
    {"CallFormat.Phone[1]", "37"},
    {"CallFormat.Phone[2]", "27"},
    {"CallFormat.Code_a[1]", "0"},
    {"CallFormat.Code_a[2]", "0"},
    {"CallFormat.Code_b[1]", "0"},
    {"CallFormat.Code_b[2]", "0"},
    {"CallFormat.FirstLineMark[1]", "1"},
    {"CallFormat.FirstLineMark[2]", "4"},
    {"CallFormat.Condition_Code[1]", "9"},
    {"CallFormat.Condition_Code[2]", "1"},
    {"CallFormat.FirstLineMarkStr", "ORIG"},
    {"CallFormat.UseSysDate", "0"},
    {"CallFormat.UseSysTime", "0"},
    {"CallFormat.DurFactor", "1"},
    {"CallFormat.TimeStyle24", "1"},
};

constexpr KeyDefault kLineSettingKeys[] = {
    {"CommSetup.BaudRate", "2400"}, {"CommSetup.DataBits", "3"}, {"CommSetup.Parity", "2"},
    {"CommSetup.StopBits", "0"},    {"CommSetup.UseDTR", "0"},   {"CommSetup.UseRTS", "0"},
    {"CommSetup.ReqDSR", "0"},      {"CommSetup.ReqCTS", "0"},   {"CommSetup.SwFlowOption", "1"},
};

template <size_t N>
Status applyKeys(const PbxProfile& profile, TSetupDataRec& settings, const KeyDefault (&keys)[N]) {
    QStringList errors;
    for (const KeyDefault& kd : keys) {
        const SettingKey* key = findSettingKey(QString::fromLatin1(kd.key));
        Q_ASSERT_X(key, "applyKeys", kd.key);
        if (!key) continue;
        if (const std::optional<QString> v = profile.value(key->name)) {
            const Status s = settingFromText(*key, settings, *v);
            if (s) continue;
            errors.append(s.error());
        }
        const QString def = kd.defaultText ? QString::fromLatin1(kd.defaultText)
                                           : settingDefaultText(*key, QString());
        const Status s = settingFromText(*key, settings, def);
        Q_ASSERT_X(s.ok(), "applyKeys default", kd.key);
    }
    if (errors.isEmpty()) return {};
    return Status::failure(QStringLiteral("PBX profile \"%1\": %2 (defaults used)")
                               .arg(profile.name, errors.join(QStringLiteral("; "))));
}

}  // namespace

std::optional<QString> PbxProfile::value(QStringView key) const {
    for (const auto& e : entries) {
        if (QStringView(e.first).compare(key, Qt::CaseInsensitive) == 0) return e.second;
    }
    return std::nullopt;
}

const PbxProfileList& builtInPbxProfiles() {
    static const PbxProfileList list = buildBuiltIns();
    return list;
}

QByteArray builtInPbxProfileText() {
    return writePbxProfiles(builtInPbxProfiles());
}

Result<PbxProfileList> readPbxProfiles(QByteArrayView text) {
    QString all = QString::fromUtf8(text);
    if (all.startsWith(QChar(0xFEFF))) all.remove(0, 1);
    const QStringList lines = all.split(QLatin1Char('\n'));
    PbxProfileList profiles;
    auto fail = [](int line, const QString& what) {
        return Result<PbxProfileList>::failure(QStringLiteral("line %1: %2").arg(line).arg(what));
    };
    for (int i = 0; i < lines.size(); ++i) {
        QStringView line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const QStringView t = line.trimmed();
        if (t.isEmpty() || t.startsWith(QLatin1Char(';'))) continue;
        if (t.startsWith(QLatin1Char('['))) {
            if (!t.endsWith(QLatin1Char(']')))
                return fail(i + 1, QStringLiteral("a section line must end with \"]\""));
            const QStringView name = t.sliced(1, t.size() - 2).trimmed();
            if (name.isEmpty()) return fail(i + 1, QStringLiteral("empty section name"));
            profiles.append(PbxProfile{name.toString(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) return fail(i + 1, QStringLiteral("expected \"[name]\" or \"key=value\""));
        const QStringView key = line.left(eq).trimmed();
        if (key.isEmpty()) return fail(i + 1, QStringLiteral("empty key"));
        if (profiles.isEmpty())
            return fail(i + 1, QStringLiteral("key \"%1\" before the first section").arg(key));
        profiles.last().entries.append({key.toString(), line.sliced(eq + 1).toString()});
    }
    return profiles;
}

QByteArray writePbxProfiles(const PbxProfileList& profiles) {
    QString out;
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        if (i > 0) out += QLatin1Char('\n');
        out += QLatin1Char('[') + profiles[i].name + QLatin1String("]\n");
        for (const auto& e : profiles[i].entries)
            out += e.first + QLatin1Char('=') + e.second + QLatin1Char('\n');
    }
    return out.toUtf8();
}

Result<PbxProfileList> loadPbxProfileFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(builtInPbxProfileText()) < 0 ||
            !out.commit()) {
            return Result<PbxProfileList>::failure(
                QStringLiteral("cannot write PBX profile file %1: %2")
                    .arg(path, out.errorString()));
        }
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        return Result<PbxProfileList>::failure(
            QStringLiteral("cannot read PBX profile file %1: %2").arg(path, in.errorString()));
    }
    Result<PbxProfileList> profiles = readPbxProfiles(in.readAll());
    if (!profiles) {
        return Result<PbxProfileList>::failure(
            QStringLiteral("PBX profile file %1: %2").arg(path, profiles.error()));
    }
    return profiles;
}

const PbxProfile* findPbxProfile(const PbxProfileList& profiles, QStringView name) {
    for (const PbxProfile& p : profiles) {
        if (QStringView(p.name).compare(name, Qt::CaseInsensitive) == 0) return &p;
    }
    return nullptr;
}

int32_t pbxTypeOfProfile(const PbxProfile& profile) {
    const std::optional<QString> v = profile.value(u"PBX");
    if (!v) return 0;
    bool ok = false;
    const int type = v->trimmed().toInt(&ok, 10);
    return ok ? type : 0;
}

Status ApplyProfileCallFormat(const PbxProfile& profile, TSetupDataRec& settings) {
    return applyKeys(profile, settings, kCallFormatKeys);
}

Status ApplyProfileLineSettings(const PbxProfile& profile, TSetupDataRec& settings) {
    return applyKeys(profile, settings, kLineSettingKeys);
}

}  // namespace quorvane
