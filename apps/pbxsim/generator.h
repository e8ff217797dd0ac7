// Generated call records: random but valid calls printed the way a known PBX prints them, for
// tests, demonstrations and load runs.
#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

namespace quorvane::pbxsim {

// What a generated record holds, as a receiver should read it back.
struct GeneratedCall {
    int ext = 0;
    int trunk = 0;
    QString phone;
    int dur = 0;    // seconds, the profile's duration factor applied (event lines: their sum)
    int year = 0;   // 0 when no year is printed: the receiver supplies one
    int month = 0;  // 0 when the receiver takes today's date instead
    int day = 0;
    int hour = 0;  // 24-hour clock; -1 when the receiver takes the time of day instead
    int minute = 0;
};

struct GeneratedRecords {
    QList<QByteArray> records;  // one per call, each line ended by CR LF
    QList<GeneratedCall> calls;
};

// count records for the built-in profile named profileName (compared without regard to case),
// each made from the profile's sample with every field of its call format filled with a random
// value that the profile's receiver decodes. For a PBX that prints event lines a record is the
// whole group of lines of one call: a plain call (header, outgoing call, dialled digits,
// release) or a transferred one (a second header names the extension the call is charged to).
// The same seed gives the same records. Fails for an unknown profile and for a layout of
// several lines per call.
Result<GeneratedRecords> generateRecords(QStringView profileName, int count, uint32_t seed);

// The names of the profiles generateRecords accepts, in the built-in order.
QStringList generatableProfiles();

}  // namespace quorvane::pbxsim
