// The settings key table and the text forms of its values.
#include "setup_keys.h"

#include <QHash>
#include <QSet>

#include <limits>
#include <type_traits>

namespace quorvane {
namespace {

// Declares every setting once, with its name, default text and a function that finds its field in
// a record, and converts fields to and from text. The load and save orders are lists of pointers
// into that table, built on first use and kept for the life of the program. Text goes through
// settingFromText into the field a key points at, and through settingToText back out. A new
// TSetupDataRec fills itself from the same table. The macros expect the record parameter to be
// called r, and the C++ type of the field, not the TYPE argument, decides how a value is converted
// here.
#define QV_KEY(NAME, TYPE, DEF, EXPR)                                      \
    SettingKey {                                                           \
        QStringLiteral(NAME), SettingType::TYPE, QStringLiteral(DEF),      \
            [](TSetupDataRec& r) -> SettingField { return &(EXPR); }, true \
    }
// Differs from QV_KEY only in the last member, false. Nothing in buildSaveOrder reads that flag: a
// key stays unsaved because its name is left out of the list there, so the two must be kept in
// step by hand.
#define QV_KEY_UNSAVED(NAME, TYPE, DEF, EXPR)                               \
    SettingKey {                                                            \
        QStringLiteral(NAME), SettingType::TYPE, QStringLiteral(DEF),       \
            [](TSetupDataRec& r) -> SettingField { return &(EXPR); }, false \
    }
// One position becomes two keys, [1] for the start and [2] for the length. Field and key name are
// separate arguments because they can differ in case: QV_POS(DMin, "dMin") ties
// "CallFormat.dMin[1]" to DMin.start and "CallFormat.dMin[2]" to DMin.length.
#define QV_POS(FIELD, KEYNAME)                                                 \
    QV_KEY("CallFormat." KEYNAME "[1]", Int16, "0", r.CallFormat.FIELD.start), \
        QV_KEY("CallFormat." KEYNAME "[2]", Int16, "0", r.CallFormat.FIELD.length)
// Key names count from 1 and the array from 0: QV_OPTION(2) gives "Option[2].BaseTime" for
// r.Option[1].BaseTime. N must be a plain digit, since #N puts it into the name as written.
#define QV_OPTION(N)                                                                        \
    QV_KEY("Option[" #N "].BaseTime", Int32, "60", r.Option[N - 1].BaseTime),               \
        QV_KEY("Option[" #N "].IgnoreTime", Int32, "0", r.Option[N - 1].IgnoreTime),        \
        QV_KEY("Option[" #N "].FreeTime", Int32, "0", r.Option[N - 1].FreeTime),            \
        QV_KEY("Option[" #N "].NextCall", Int32, "1", r.Option[N - 1].NextCall),            \
        QV_KEY("Option[" #N "].MinCharge", Currency, "1", r.Option[N - 1].MinCharge),       \
        QV_KEY("Option[" #N "].ExtraCost", Currency, "0", r.Option[N - 1].ExtraCost),       \
        QV_KEY("Option[" #N "].ExtraPercent", Currency, "0", r.Option[N - 1].ExtraPercent), \
        QV_KEY("Option[" #N "].CostPerSec", Boolean, "False", r.Option[N - 1].CostPerSec)

const char kDefaultSample[] =
    "ORIG: EN8070         CALLED: (9   ) 00349515487                   TK0003TIME: 01:01   "
    "1- 1-1999   DUR:  00:00:34";

// The order of the entries matters, because appendRange copies runs of neighbours. A key put
// between CommSetup.CommPort and CommSetup.NModeClient is loaded and saved without further work;
// one outside the three ranges must also be named in buildLoadOrder and buildSaveOrder. This
// function must not call settingKeys() or findSettingKey(), which wait for its result.
std::vector<SettingKey> buildKeys() {
    std::vector<SettingKey> keys = {
        QV_KEY("DoBackup", Boolean, "False", r.DoBackup),
        QV_KEY("BackupCount", Int32, "10", r.BackupCount),
        QV_KEY("BackupPath", String, "{Dir}BackUp/", r.BackupPath),
        QV_KEY("CommSetup.CommPort", Int32, "0", r.CommSetup.CommPort),
        QV_KEY("CommSetup.BaudRate", Int32, "2400", r.CommSetup.BaudRate),
        QV_KEY("CommSetup.DataBits", Int32, "3", r.CommSetup.DataBits),
        QV_KEY("CommSetup.Parity", Int32, "2", r.CommSetup.Parity),
        QV_KEY("CommSetup.StopBits", Int32, "0", r.CommSetup.StopBits),
        QV_KEY("CommSetup.UseDTR", Boolean, "False", r.CommSetup.UseDTR),
        QV_KEY("CommSetup.UseRTS", Boolean, "False", r.CommSetup.UseRTS),
        QV_KEY("CommSetup.ReqDSR", Boolean, "False", r.CommSetup.ReqDSR),
        QV_KEY("CommSetup.ReqCTS", Boolean, "False", r.CommSetup.ReqCTS),
        QV_KEY("CommSetup.SwFlowOption", Int32, "1", r.CommSetup.SwFlowOption),
        QV_KEY("CommSetup.PBX_IP", String, "192.168.1.1", r.CommSetup.PBX_IP),
        QV_KEY("CommSetup.PBX_Port", String, "23", r.CommSetup.PBX_Port),
        QV_KEY("CommSetup.Conn_Type", UInt8, "1", r.CommSetup.Conn_Type),
        QV_KEY("CommSetup.NModeClient", Boolean, "True", r.CommSetup.NModeClient),
        QV_KEY("Sample", String, "", r.Sample),  // default set below (too long for the macro)
        QV_KEY("LineCount", Int32, "0", r.LineCount),
        QV_POS(Year, "Year"),
        QV_POS(Month, "Month"),
        QV_POS(Day, "Day"),
        QV_POS(Hour, "Hour"),
        QV_POS(Min, "Min"),
        QV_POS(AmPm, "AmPm"),
        QV_POS(dHour, "dHour"),
        QV_POS(DMin, "dMin"),
        QV_POS(dSec, "dSec"),
        QV_POS(Ext, "Ext"),
        QV_POS(Trunk, "Trunk"),
        QV_POS(AccessCode, "AccessCode"),
        QV_POS(Phone, "Phone"),
        QV_POS(Code_a, "Code_a"),
        QV_POS(Code_b, "Code_b"),
        QV_POS(FirstLineMark, "FirstLineMark"),
        QV_KEY("CallFormat.FirstLineMarkStr", String, "", r.CallFormat.FirstLineMarkStr),
        QV_KEY("CallFormat.UseSysDate", Boolean, "False", r.CallFormat.UseSysDate),
        QV_KEY("CallFormat.UseSysTime", Boolean, "False", r.CallFormat.UseSysTime),
        QV_KEY("CallFormat.DurFactor", Int16, "1", r.CallFormat.DurFactor),
        QV_KEY("CallFormat.TimeStyle24", Boolean, "True", r.CallFormat.TimeStyle24),
        QV_POS(Condition_Code, "Condition_Code"),
        QV_OPTION(1),
        QV_OPTION(2),
        QV_OPTION(3),
        QV_KEY("SaveLocal", Boolean, "True", r.SaveLocal),
        QV_KEY("SaveIncoming", Boolean, "True", r.SaveIncoming),
        QV_KEY("LocalCost", Currency, "0.25", r.LocalCost),
        QV_KEY("PrintZeroCost", Boolean, "True", r.PrintZeroCost),
        QV_KEY("CurrNames[1]", String, "ريال", r.CurrNames[0]),
        QV_KEY("CurrNames[2]", String, "ريالان", r.CurrNames[1]),
        QV_KEY("CurrNames[3]", String, "ريالات", r.CurrNames[2]),
        QV_KEY("CurrNames[4]", String, "ريالاً", r.CurrNames[3]),
        QV_KEY("Rounding", Int32, "0", r.Rounding),
        QV_KEY("ExtraCostType", Int32, "0", r.ExtraCostType),
        QV_KEY("ExtraCost", Currency, "0", r.ExtraCost),
        QV_KEY("ExtraName", String, "خدمة", r.ExtraName),
        QV_KEY("AllowInvNumber", Boolean, "False", r.AllowInvNumber),
        QV_KEY("AllowInvDate", Boolean, "False", r.AllowInvDate),
        QV_KEY("InvTail1", String, "المحاسب", r.InvTail1),
        QV_KEY("InvTail2", String, "المراجع", r.InvTail2),
        QV_KEY("InvTail3", String, "المدير المالي", r.InvTail3),
        QV_KEY("FirmName", String, "إسم المنشأة", r.FirmName),
        QV_KEY("FooterText", String, "إسم المنشأة", r.FooterText),
        QV_KEY("SoundTick", Boolean, "True", r.SoundTick),
        QV_KEY("PBX", Int32, "0", r.PBX),
        QV_KEY("GRowCount", Int16, "31", r.GRowCount),
        QV_KEY("IntLPrefix", String, "00", r.IntLPrefix),
        QV_KEY("NatPrefix", String, "0", r.NatPrefix),
        QV_KEY("AutoFormat", Boolean, "True", r.AutoFormat),
        QV_KEY("DateFormat", String, "dd/mm/yyyy", r.DateFormat),
        QV_KEY("DateSeparator", String, "-", r.DateSeparator),
        QV_KEY("OnlinePrint", Boolean, "False", r.OnlinePrint),
        QV_KEY("UseInternalCalls", Boolean, "False", r.UseInternalCalls),
        QV_KEY("ExtStart", Int32, "0", r.ExtStart),
        QV_KEY("ExtEnd", Int32, "0", r.ExtEnd),
        QV_KEY("AddTrunkToCodeA", Boolean, "False", r.AddTrunkToCodeA),
        QV_KEY("XdigiTfrxomCodeA", String, "", r.XdigiTfrxomCodeA),
        QV_KEY("UseRawData", Boolean, "False", r.UseRawData),
        QV_KEY("SaveZeroDur", Boolean, "True", r.SaveZeroDur),
        QV_KEY("Service_id", Int32, "0", r.Service_id),
        QV_KEY("OnOffPassword", String, "", r.OnOffPassword),
        QV_KEY("UseDotMatrix", Boolean, "False", r.UseDotMatrix),
        QV_KEY("OutgoingPrefix", String, "", r.OutgoingPrefix),
        QV_KEY("LinkToPms", Boolean, "False", r.LinkToPms),
        QV_KEY("PmsDataFile", String, "", r.PmsDataFile),
        QV_KEY("CallerID", String, "", r.CallerID),
        QV_KEY("LinkToLodgerama", Boolean, "False", r.LinkToLodgerama),
        QV_KEY("Svc_id", Int32, "0", r.Svc_id),
        QV_KEY("UseHijri", Boolean, "False", r.UseHijri),
        QV_KEY_UNSAVED("TimeAM_PM", Boolean, "False", r.TimeAM_PM),
        QV_KEY_UNSAVED("BackupLastDate", Int32, "0", r.BackupLastDate),
        QV_KEY_UNSAVED("Version", String, "10.0.6", r.Version),
        QV_KEY("IsSQLServere", Boolean, "False", r.IsSQLServere),
        QV_KEY("ServerName", String, "", r.ServerName),
        QV_KEY("IsWinAuth", Boolean, "False", r.IsWinAuth),
        QV_KEY("userName", String, "", r.userName),
        QV_KEY("Password", String, "", r.Password),
        QV_KEY("DataBaseName", String, "", r.DataBaseName),
        QV_KEY("ConnStr", String, "", r.ConnStr),
    };
    // Done before the table is returned, so whoever reads it sees the real default of Sample and
    // never the empty one from the macro.
    for (SettingKey& k : keys) {
        if (k.name == QLatin1String("Sample")) k.defaultText = QString::fromLatin1(kDefaultSample);
    }
    return keys;
}

#undef QV_KEY
#undef QV_KEY_UNSAVED
#undef QV_POS
#undef QV_OPTION

// For names written in this file, which must exist in the table: the pointer is dereferenced right
// after the assertion, and assertions are absent from release builds.
const SettingKey& keyNamed(const char* name) {
    const SettingKey* k = findSettingKey(QString::fromLatin1(name));
    Q_ASSERT_X(k, "keyNamed", name);
    return *k;
}

// Names of a range of keys in table order: every key from first to last inclusive.
void appendRange(std::vector<const SettingKey*>& out, const char* first, const char* last) {
    // Must stay a reference: the pointers collected below have to point into the one lasting
    // table, not into a local copy.
    const auto& keys = settingKeys();
    bool in = false;
    for (const SettingKey& k : keys) {
        // The comparison is exact, letter case included, while keyNamed finds a name in any case.
        if (!in && k.name == QLatin1String(first)) in = true;
        if (in) out.push_back(&k);
        // Tested after the push, so last is included, and a range whose first and last are the
        // same yields that one key.
        if (in && k.name == QLatin1String(last)) return;
    }
    // Reached when first is not in the table, or when last does not stand at or after it.
    Q_ASSERT_X(false, "appendRange", first);
}

// Keeps the order given and does not drop repeats; the load order relies on this to read some keys
// twice.
void appendNames(std::vector<const SettingKey*>& out, std::initializer_list<const char*> names) {
    for (const char* n : names) out.push_back(&keyNamed(n));
}

// Lists the keys in reading order, then pairs each with the default for that particular read. Both
// reads of a repeated key fill the same field, so the later one decides the final value.
std::vector<SettingLoadStep> buildLoadOrder() {
    std::vector<const SettingKey*> seq;
    appendNames(seq,
                {"Version",       "DoBackup",     "BackupPath", "BackupLastDate",  "BackupCount",
                 "FirmName",      "FooterText",   "TimeAM_PM",  "UseHijri",        "DateFormat",
                 "DateSeparator", "IsSQLServere", "ServerName", "IsWinAuth",       "userName",
                 "Password",      "DataBaseName", "ConnStr",    "LinkToLodgerama", "Svc_id"});
    appendRange(seq, "CommSetup.CommPort", "CommSetup.NModeClient");
    appendNames(seq, {"DateFormat", "DateSeparator", "Sample", "LineCount"});
    // Covers 16 positions, so 32 keys. Condition_Code stands further down the table, after
    // TimeStyle24, which is why its two keys are named separately below.
    appendRange(seq, "CallFormat.Year[1]", "CallFormat.FirstLineMark[2]");
    appendNames(seq, {"CallFormat.Condition_Code[1]",
                      "CallFormat.Condition_Code[2]",
                      "CallFormat.FirstLineMarkStr",
                      "CallFormat.UseSysDate",
                      "CallFormat.UseSysTime",
                      "CallFormat.DurFactor",
                      "CallFormat.TimeStyle24",
                      "SaveLocal",
                      "SaveIncoming",
                      "LocalCost",
                      "PrintZeroCost",
                      "Rounding",
                      "ExtraCostType",
                      "ExtraCost",
                      "ExtraName",
                      "AllowInvNumber",
                      "AllowInvDate",
                      "InvTail1",
                      "InvTail2",
                      "InvTail3",
                      "FirmName",
                      "FooterText",
                      "CurrNames[1]",
                      "CurrNames[2]",
                      "CurrNames[3]",
                      "CurrNames[4]",
                      "DoBackup",
                      "BackupCount",
                      "BackupPath"});
    // Takes all eight options of the three call types, 24 keys, as they stand together in the
    // table.
    appendRange(seq, "Option[1].BaseTime", "Option[3].CostPerSec");
    appendNames(seq, {"SoundTick",        "PBX",
                      "GRowCount",        "IntLPrefix",
                      "NatPrefix",        "AutoFormat",
                      "Service_id",       "OnOffPassword",
                      "UseDotMatrix",     "OutgoingPrefix",
                      "LinkToPms",        "PmsDataFile",
                      "OnlinePrint",      "CallerID",
                      "LinkToLodgerama",  "Svc_id",
                      "UseInternalCalls", "ExtStart",
                      "ExtEnd",           "AddTrunkToCodeA",
                      "XdigiTfrxomCodeA", "UseRawData",
                      "SaveZeroDur"});

    // Keys read a second time; some have a default of their own on that read.
    const QHash<QString, QString> secondDefaults = {
        {QStringLiteral("FirmName"), QStringLiteral("اسم المنشأة")},
        {QStringLiteral("FooterText"), QString()},
        {QStringLiteral("BackupCount"), QStringLiteral("1")},
        {QStringLiteral("BackupPath"), QStringLiteral("{Dir}Backup/")},
    };
    std::vector<SettingLoadStep> steps;
    QSet<const SettingKey*> seen;
    for (const SettingKey* k : seq) {
        QString def = k->defaultText;
        // Both conditions are needed. BackupCount gets "10" at its first step and "1" at its
        // second, while DoBackup, also read twice but not listed above, keeps "False" both times.
        if (seen.contains(k) && secondDefaults.contains(k->name))
            def = secondDefaults.value(k->name);
        // Has to follow the test; inserted earlier, the key would count as seen on its first read
        // and lose its main default.
        seen.insert(k);
        steps.push_back({k, def});
    }
    return steps;
}

// Built apart from the load order because the two differ: Version, BackupLastDate and TimeAM_PM
// are left out, FirmName and the backup keys come once, and the Option keys go last.
// LinkToLodgerama and Svc_id are listed twice and so written twice, with the same value.
std::vector<const SettingKey*> buildSaveOrder() {
    std::vector<const SettingKey*> seq;
    appendNames(seq, {"DoBackup", "BackupPath", "BackupCount", "FirmName", "FooterText", "UseHijri",
                      "IsSQLServere", "ServerName", "IsWinAuth", "userName", "Password",
                      "DataBaseName", "ConnStr", "LinkToLodgerama", "Svc_id"});
    appendRange(seq, "CommSetup.CommPort", "CommSetup.NModeClient");
    appendNames(seq, {"DateFormat", "DateSeparator", "Sample", "LineCount"});
    appendRange(seq, "CallFormat.Year[1]", "CallFormat.FirstLineMark[2]");
    appendNames(seq, {"CallFormat.FirstLineMarkStr",
                      "CallFormat.Condition_Code[1]",
                      "CallFormat.Condition_Code[2]",
                      "CallFormat.UseSysDate",
                      "CallFormat.UseSysTime",
                      "CallFormat.DurFactor",
                      "CallFormat.TimeStyle24",
                      "SaveLocal",
                      "SaveIncoming",
                      "LocalCost",
                      "PrintZeroCost",
                      "Rounding",
                      "ExtraCostType",
                      "ExtraCost",
                      "ExtraName",
                      "AllowInvNumber",
                      "AllowInvDate",
                      "InvTail1",
                      "InvTail2",
                      "InvTail3",
                      "FirmName",
                      "FooterText",
                      "CurrNames[1]",
                      "CurrNames[2]",
                      "CurrNames[3]",
                      "CurrNames[4]",
                      "SoundTick",
                      "PBX",
                      "GRowCount",
                      "IntLPrefix",
                      "NatPrefix",
                      "AutoFormat",
                      "Service_id",
                      "OnOffPassword",
                      "UseDotMatrix",
                      "OutgoingPrefix",
                      "LinkToPms",
                      "PmsDataFile",
                      "OnlinePrint",
                      "CallerID",
                      "LinkToLodgerama",
                      "Svc_id",
                      "UseInternalCalls",
                      "ExtStart",
                      "ExtEnd",
                      "AddTrunkToCodeA",
                      "XdigiTfrxomCodeA",
                      "UseRawData",
                      "SaveZeroDur"});
    appendRange(seq, "Option[1].BaseTime", "Option[3].CostPerSec");
    return seq;
}

// Accepts a decimal number with spaces around it and checks it against lo and hi, both included.
// Empty text fails as not a number, and so does one too long for 64 bits, before the range is
// looked at.
Result<int64_t> parseWhole(QStringView text, int64_t lo, int64_t hi) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return Result<int64_t>::failure(QStringLiteral("not a whole number: \"%1\"").arg(text));
    // For a uint8_t field the range is 0 to 255, so "255" passes while "256" and "-1" are refused
    // instead of wrapping round in the later cast.
    if (v < lo || v > hi)
        return Result<int64_t>::failure(QStringLiteral("out of range: %1").arg(text));
    return int64_t{v};
}

}  // namespace

const std::vector<SettingKey>& settingKeys() {
    // Built on the first call, so a record created during static initialisation elsewhere finds
    // the table ready. It is const and never resized, which keeps the addresses held by the index
    // and by both orders valid.
    static const std::vector<SettingKey> keys = buildKeys();
    return keys;
}

// Looks a name up without regard to letter case, by upper-casing it and the names in the index
// alike.
const SettingKey* findSettingKey(QStringView name) {
    static const QHash<QString, const SettingKey*> index = [] {
        QHash<QString, const SettingKey*> h;
        // insert() replaces an equal entry, so two table names that differ only in case would
        // leave just the later one findable.
        for (const SettingKey& k : settingKeys()) h.insert(k.name.toUpper(), &k);
        return h;
    }();
    return index.value(name.toString().toUpper(), nullptr);
}

// Puts dir in place of each "{Dir}" and adds no separator, so dir must bring its own:
// "{Dir}BackUp/" with "/opt/app/" becomes "/opt/app/BackUp/". Text without the mark comes back
// unchanged.
QString settingDefaultText(const QString& defaultText, const QString& dir) {
    QString t = defaultText;
    t.replace(QLatin1String("{Dir}"), dir);
    return t;
}

// Uses the key's main default; a load passes the text of its step to the other overload, because a
// second read may have a different one.
QString settingDefaultText(const SettingKey& key, const QString& dir) {
    return settingDefaultText(key.defaultText, dir);
}

QString settingToText(const SettingKey& key, const TSetupDataRec& rec) {
    // key.field takes a record it could change, hence the cast; the pointer is only read from
    // below.
    const SettingField f = key.field(const_cast<TSetupDataRec&>(rec));
    return std::visit(
        [](auto* p) -> QString {
            using T = std::remove_pointer_t<decltype(p)>;
            // The branch is chosen at compile time by the field's type, and the last one takes
            // whatever is left as an integer. A new kind of field that is not an integer needs a
            // branch of its own here and in settingFromText.
            if constexpr (std::is_same_v<T, bool>) {
                return *p ? QStringLiteral("True") : QStringLiteral("False");
            } else if constexpr (std::is_same_v<T, Money>) {
                return p->toShortString();
            } else if constexpr (std::is_same_v<T, QString>) {
                return *p;
            } else {
                // A uint8_t is promoted to int here, so Conn_Type 1 gives the digit "1" and not
                // the character with code 1.
                return QString::number(*p);
            }
        },
        f);
}

// Converts first and assigns last, so a failure leaves the field as it was and returns an error
// that starts with the key's name. Strings are taken as they are, spaces included; booleans and
// integers are trimmed first.
Status settingFromText(const SettingKey& key, TSetupDataRec& rec, QStringView text) {
    const SettingField f = key.field(rec);
    return std::visit(
        [&](auto* p) -> Status {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, bool>) {
                const QStringView t = text.trimmed();
                if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
                    *p = true;
                } else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                    *p = false;
                } else {
                    // Whole numbers are accepted as well: "0" is false, and "1", "-1" or any other
                    // value is true. Empty text is neither a word nor a number and fails.
                    bool ok = false;
                    const qlonglong v = t.toLongLong(&ok);
                    if (!ok)
                        return Status::failure(
                            QStringLiteral("%1: not a boolean: \"%2\"").arg(key.name, text));
                    *p = v != 0;
                }
                return {};
            } else if constexpr (std::is_same_v<T, Money>) {
                const Result<Money> m = Money::parse(text);
                if (!m) return Status::failure(key.name + QStringLiteral(": ") + m.error());
                *p = m.value();
                return {};
            } else if constexpr (std::is_same_v<T, QString>) {
                *p = text.toString();
                return {};
            } else {
                // The limits come from the field's own type, so the cast below cannot lose
                // anything: "40000" is refused for an int16_t field, whose maximum is 32767, and
                // accepted for an int32_t one.
                const Result<int64_t> v =
                    parseWhole(text, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
                if (!v) return Status::failure(key.name + QStringLiteral(": ") + v.error());
                *p = static_cast<T>(v.value());
                return {};
            }
        },
        f);
}

const std::vector<SettingLoadStep>& settingLoadOrder() {
    // Building the steps calls settingKeys() and findSettingKey(), so their statics are set up
    // first, whichever function a program happens to call first.
    static const std::vector<SettingLoadStep> steps = buildLoadOrder();
    return steps;
}

const std::vector<const SettingKey*>& settingSaveOrder() {
    static const std::vector<const SettingKey*> seq = buildSaveOrder();
    return seq;
}

// Walks the key table, not the load order, so each key gets its main default and the special
// second-read ones play no part: BackupCount becomes 10, not 1.
void applySettingDefaults(TSetupDataRec& rec, const QString& dir) {
    for (const SettingKey& k : settingKeys()) {
        const Status s = settingFromText(k, rec, settingDefaultText(k, dir));
        // Each default in the table must convert to the type of its field. Where assertions are
        // off, one that does not would leave the field at the value it had before.
        Q_ASSERT_X(s.ok(), "applySettingDefaults", qPrintable(k.name));
    }
}

TSetupDataRec::TSetupDataRec() {
    // The members are already zeroed or empty when the body runs. With no folder to put in,
    // BackupPath becomes the relative "BackUp/".
    applySettingDefaults(*this, QString());
}

const CallTypeOption* TSetupDataRec::optionForCallType(int32_t callType) const {
    // The pointer refers into this record, so it must not be used after the record is gone, and it
    // shows later changes to the options.
    switch (callType) {
        case kCallLocal: return &Option[0];
        case kCallNational: return &Option[1];
        case kCallInternational: return &Option[2];
        // Callers must test for null, as a call type outside these three has no charging options.
        default: return nullptr;
    }
}

}  // namespace quorvane
