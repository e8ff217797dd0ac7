// PBX profiles: named sets of line settings and call formats for known PBX models, kept in
// the INI-style profile file "PBX" and built in for the models the system ships with.
#pragma once

#include "common/result.h"
#include "common/setup_data.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

namespace quorvane {

struct PbxProfile {
    QString name;                            // section name, shown in the PBX list
    QList<QPair<QString, QString>> entries;  // key and value text, in file order

    // The value of the first entry whose key equals key without regard to case; nullopt when
    // the section has no such key.
    std::optional<QString> value(QStringView key) const;
    bool operator==(const PbxProfile&) const = default;
};

using PbxProfileList = QList<PbxProfile>;

// The nine built-in profiles in their fixed order: "General" (no keys), "Meridian Normal",
// "Meredian 1", "Meredian 2", "Iwatsu", "Panasonic KXTD500", "Panasonic KX-TA308",
// "Panasonic KX-616", "AVAYA (unformatted)".
const PbxProfileList& builtInPbxProfiles();
// The profile file text of the built-in profiles (what writePbxProfiles makes of them).
QByteArray builtInPbxProfileText();

// Reads profile file text (UTF-8): "[name]" lines open sections, "key=value" lines belong to
// the section above them. The key is trimmed; the value is everything after the first "=",
// kept exactly (samples end in blanks that matter). Blank lines, lines starting with ";",
// CR LF line ends and a byte order mark are accepted. A key line outside any section, a line
// that is neither a section nor a key, and an empty section name or key are errors naming
// the line.
Result<PbxProfileList> readPbxProfiles(QByteArrayView text);
// Writes sections in list order, "[name]" then one "key=value" line per entry, LF line ends,
// a blank line between sections. readPbxProfiles gives the same list back.
QByteArray writePbxProfiles(const PbxProfileList& profiles);

// Reads the profile file at path; when it does not exist it is first written from the
// built-in profiles. Errors name the path.
Result<PbxProfileList> loadPbxProfileFile(const QString& path);

// The first profile whose name equals name without regard to case; nullptr when none.
const PbxProfile* findPbxProfile(const PbxProfileList& profiles, QStringView name);

// The PBX type of a profile: its "PBX" key as a whole number, 0 when missing or not a number.
int32_t pbxTypeOfProfile(const PbxProfile& profile);

// Sets Sample, LineCount and the whole call format (every position including
// Condition_Code, FirstLineMarkStr, UseSysDate, UseSysTime, DurFactor, TimeStyle24) from the
// profile. A key the profile lacks takes the profile default, which differs from the settings
// store's default: positions that fit the built-in sample, LineCount 0, mark "ORIG" at 1,4,
// Condition_Code 9,1. A value that does not convert also takes that default; every key is
// still set, and the returned status then names the bad values. The PBX type is not set here.
Status ApplyProfileCallFormat(const PbxProfile& profile, TSetupDataRec& settings);

// Sets the line settings BaudRate, DataBits, Parity, StopBits, UseDTR, UseRTS, ReqDSR,
// ReqCTS and SwFlowOption from the profile, missing keys taking 2400, 3, 2, 0, false (all
// four flags) and 1. CommPort and the TCP settings are left alone. Bad values as for
// ApplyProfileCallFormat.
Status ApplyProfileLineSettings(const PbxProfile& profile, TSetupDataRec& settings);

}  // namespace quorvane
