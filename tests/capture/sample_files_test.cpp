// The raw PBX output files under data/samples: each one decodes by its built-in profile into
// the calls it was written with.
#include "capture_test_support.h"
#include "receiver_rig.h"

#include "capture/pbx_profiles.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::at;

QByteArray readSample(const char* file) {
    QFile f(QStringLiteral(QUORVANE_SAMPLES_DIR "/") + QString::fromLatin1(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return f.readAll();
}

struct Expected {
    int ext;
    int trunk;
    const char* phone;
    int dur;
    DateTime date;
};

struct SampleCase {
    const char* file;
    const char* profile;
    int lineCount;  // 0: the profile's own
    size_t displayed;
    std::vector<Expected> delivered;
};

// Decoded with an empty key list: numbers keep their prefixes, as no key matches.
const std::vector<SampleCase>& sampleCases() {
    static const std::vector<SampleCase> cases = {
        // "General" leaves LineCount 0, which never completes a record; one line per record
        // is what the capture test would set for this layout. The line without "ORIG" is
        // thrown away by the first-line mark.
        {"general.txt",
         "General",
         1,
         3,
         {{3, 9, "00349515487", 34, at(1999, 1, 1, 1, 1)},
          {12, 9, "0096614771234", 252, at(2016, 2, 3, 9, 15)},
          {7, 9, "0123456789", 3605, at(2016, 12, 28, 14, 2)}}},
        // Start/end pairing: the "S" at 10:00 and the "E" at 10:03 make one call of 180
        // seconds for the extension in the end record's trunk columns; the "A" record and the
        // line without "N" are not calls.
        {"meridian-normal.txt",
         "Meridian Normal",
         0,
         5,
         {{127, 25000, "800124200000000", 9, at(2000, 6, 5, 23, 51)},
          {215, 25001, "0096612345678", 165, at(2000, 6, 6, 8, 14)},
          {201, 0, "0501234567", 180, at(2000, 6, 6, 10, 0)},
          {305, 25002, "4567890", 605, at(2000, 6, 6, 11, 30)}}},
        // Event lines, nine to a call here, read with the profile's columns.
        {"meredian-1.txt",
         "Meredian 1",
         0,
         2,
         {{230, 4, "123456789", 0, at(2005, 6, 2, 11, 9)},
          {231, 5, "009661456", 0, at(2005, 6, 2, 11, 15)}}},
        // Start and end lines arrive as separate records outside PBX type 1.
        {"meredian-2.txt",
         "Meredian 2",
         0,
         4,
         {{133, 4000, "2020004551252", 13, at(2000, 11, 22, 21, 18)},
          {140, 4001, "0123", 0, at(2000, 11, 22, 21, 40)},
          {4001, 140, "", 0, at(2000, 11, 22, 21, 42)},
          {152, 4002, "0096650123456", 100, at(2000, 11, 23, 8, 5)}}},
        {"iwatsu.txt",
         "Iwatsu",
         0,
         3,
         {{201, 2, "92241325", 3823, at(2024, 3, 15, 9, 30, 45)},
          {202, 3, "0096614654321", 75, at(2024, 3, 15, 9, 30, 45)},
          {215, 1, "4771234", 42, at(2024, 3, 15, 9, 30, 45)}}},
        // The column headings decode to nothing and are dropped.
        {"panasonic-kxtd500.txt",
         "Panasonic KXTD500",
         0,
         3,
         {{0, 0, "7382224", 204, at(2005, 12, 22, 14, 14)},
          {1005, 12, "0096614651111", 723, at(2005, 12, 22, 15, 40)},
          {1002, 11, "4651234", 48, at(2005, 12, 23, 0, 5)}}},
        {"panasonic-kx-ta308.txt",
         "Panasonic KX-TA308",
         0,
         3,
         {{101, 1, "002021234567", 5, at(2006, 12, 13, 0, 41)},
          {102, 2, "4651234", 207, at(2006, 12, 13, 9, 5)},
          {105, 1, "0096614651111", 900, at(2006, 12, 13, 12, 30)}}},
        {"panasonic-kx-616.txt",
         "Panasonic KX-616",
         0,
         3,
         {{100, 4, "800124544416533", 96, at(2005, 11, 23, 16, 55)},
          {101, 1, "0501234567", 130, at(2005, 11, 23, 11, 20)},
          {103, 2, "0096614650000", 31, at(2005, 11, 24, 20, 2)}}},
        // Condition 9 in column 9: an incoming call, caller and extension columns swapped.
        {"avaya-unformatted.txt",
         "AVAYA (unformatted)",
         0,
         4,
         {{331, 1, "4120332", 0, at(2024, 3, 15, 18, 7)},
          {332, 2, "0096614651111", 738, at(2024, 3, 15, 18, 12)},
          {331, 1, "0501234567", 306, at(2024, 3, 15, 18, 20)},
          {345, 1, "4771234", 24, at(2024, 3, 15, 18, 31)}}},
    };
    return cases;
}

struct Decoded {
    std::vector<CallRec> displayed;
    std::vector<CallRec> delivered;
    QStringList reports;
};

Decoded decodeSample(const SampleCase& c, bool bytewise) {
    const PbxProfile* profile =
        findPbxProfile(builtInPbxProfiles(), QString::fromLatin1(c.profile));
    EXPECT_NE(profile, nullptr) << c.profile;
    if (!profile) return {};
    TSetupDataRec s;
    EXPECT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
    s.PBX = pbxTypeOfProfile(*profile);
    if (c.lineCount > 0) s.LineCount = c.lineCount;
    test::CollectingRig<FixedReceiver> rig(s);
    const QByteArray bytes = readSample(c.file);
    if (bytewise) {
        for (const char ch : bytes) rig.receiver.feed(QByteArrayView(&ch, 1));
    } else {
        rig.receiver.feed(bytes);
    }
    return {rig.displayed, rig.delivered, rig.reports};
}

TEST(SampleFiles, EachDecodesByItsProfile) {
    for (const SampleCase& c : sampleCases()) {
        const Decoded d = decodeSample(c, false);
        EXPECT_TRUE(d.reports.isEmpty()) << c.file;
        EXPECT_EQ(d.displayed.size(), c.displayed) << c.file;
        ASSERT_EQ(d.delivered.size(), c.delivered.size()) << c.file;
        for (size_t i = 0; i < c.delivered.size(); ++i) {
            const Expected& e = c.delivered[i];
            const CallRec& call = d.delivered[i];
            EXPECT_EQ(call.Ext, e.ext) << c.file << " #" << i;
            EXPECT_EQ(call.Trunk, e.trunk) << c.file << " #" << i;
            EXPECT_EQ(call.Phone, QString::fromLatin1(e.phone)) << c.file << " #" << i;
            EXPECT_EQ(call.Dur, e.dur) << c.file << " #" << i;
            EXPECT_EQ(call.Date, e.date) << c.file << " #" << i;
        }
    }
}

TEST(SampleFiles, UseCrLfLineEndsAndDecodeTheSameByteByByte) {
    for (const SampleCase& c : sampleCases()) {
        const QByteArray bytes = readSample(c.file);
        EXPECT_TRUE(bytes.endsWith("\r\n")) << c.file;
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n')) << c.file;
        EXPECT_TRUE(bytes.contains("\r\n\r\n")) << c.file << ": has a blank line";
        EXPECT_EQ(decodeSample(c, true).delivered, decodeSample(c, false).delivered) << c.file;
    }
}

TEST(SampleFiles, AvayaIncomingCallAndConditionCodes) {
    const Decoded d = decodeSample(sampleCases().back(), false);
    ASSERT_EQ(d.delivered.size(), 4u);
    EXPECT_EQ(d.delivered[2].CallType, kCallIncoming);
    EXPECT_EQ(d.delivered[1].CallType, kCallInternational);
    EXPECT_EQ(d.delivered[1].Code_a, QStringLiteral("004"));
    for (const CallRec& call : d.delivered) EXPECT_EQ(call.ConditionCode, 1);
}

}  // namespace
}  // namespace quorvane
