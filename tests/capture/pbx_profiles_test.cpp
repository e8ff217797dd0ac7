// PBX profiles: the built-in set, the profile file reader and writer, applying a profile's
// call format and line settings, and decoding each built-in sample by its own profile.
#include "capture_test_support.h"
#include "receiver_rig.h"

#include "capture/pbx_profiles.h"
#include "capture/record_image.h"
#include "common/setup_keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::at;

// Looks the name up in the built-in list and hands back a reference into it, so that list has to
// outlive the call. An unknown name records a failure and returns an empty profile instead of
// stopping, because gtest's ASSERT macros only compile in functions that return void.
const PbxProfile& builtIn(const char* name) {
    const PbxProfile* p = findPbxProfile(builtInPbxProfiles(), QString::fromLatin1(name));
    EXPECT_NE(p, nullptr) << name;
    // Static, so the reference returned for an unknown name still refers to a live object after
    // the function ends.
    static const PbxProfile empty;
    return p ? *p : empty;
}

// A record whose every call-format and line field differs from any profile default, so a test
// can tell that applying a profile set each one.
TSetupDataRec scrambled() {
    TSetupDataRec s;
    // Walking the settings table means a call-format number added to it later is scrambled too.
    // The value 77 is not expected anywhere in these tests, so a field that a profile failed to
    // set shows up as 77.
    for (const SettingKey& k : settingKeys()) {
        if (k.name.startsWith(QLatin1String("CallFormat.")) && k.type == SettingType::Int16) {
            EXPECT_TRUE(settingFromText(k, s, u"77").ok());
        }
    }
    // The fields from here on are set by hand, since the loop covers only the 16-bit call-format
    // keys. The flags and the factor are the reverse of what General must give: 24-hour time is
    // off here and on there, and the factor is 9 against 1.
    s.Sample = QStringLiteral("junk");
    s.LineCount = 42;
    s.CallFormat.FirstLineMarkStr = QStringLiteral("junk");
    s.CallFormat.UseSysDate = true;
    s.CallFormat.UseSysTime = true;
    s.CallFormat.DurFactor = 9;
    s.CallFormat.TimeStyle24 = false;
    // The values are positional. The second to the tenth, from the 110 baud to the 3, differ from
    // the General defaults and must be replaced by ApplyProfileLineSettings. The first value and
    // the last four must survive it, which the tests check by expecting 7, the address, 9999, 2
    // and false again.
    s.CommSetup = CommSetupRec{7,
                               110,
                               0,
                               4,
                               1,
                               true,
                               true,
                               true,
                               true,
                               3,
                               QStringLiteral("10.0.0.9"),
                               QStringLiteral("9999"),
                               2,
                               false};
    return s;
}

// The order matters as much as the names: a later test requires each profile's PBX type to equal
// its index in this list. The spellings matter too, because builtIn finds the profiles by these
// texts.
TEST(PbxProfiles, BuiltInSectionsInOrder) {
    QStringList names;
    for (const PbxProfile& p : builtInPbxProfiles()) names.append(p.name);
    EXPECT_EQ(names, QStringList({"General", "Meridian Normal", "Meredian 1", "Meredian 2",
                                  "Iwatsu", "Panasonic KXTD500", "Panasonic KX-TA308",
                                  "Panasonic KX-616", "AVAYA (unformatted)"}));
    // General carries no keys at all, so applying it yields the default of every setting.
    EXPECT_TRUE(builtInPbxProfiles().front().entries.isEmpty());
}

// Lengths are exact because the call format addresses the sample by column, counted from 1. In
// Meridian Normal the phone starts at column 59 and is 18 wide, so it ends at 59 + 18 - 1 = 76,
// the sample's length. One lost or added character would shift or cut the fields behind it.
TEST(PbxProfiles, BuiltInSamplesHaveTheirExactLengthsAndEnds) {
    struct Case {
        const char* name;
        int length;
        const char* begins;
        const char* ends;
    } cases[] = {
        {"Meridian Normal", 76, "N 022 00 DN0127", "800124200000000000"},
        {"Meredian 1", 283, "--------   02/06/05", "00:00:01   CALL RELEASED"},
        {"Meredian 2", 85, "N 011 00 DN0133", "2020004551252              "},
        {"Iwatsu", 79, "048   2  201", "#   A"},
        {"Panasonic KXTD500", 80, "12/22/05 02:14PM", "00:03'24              "},
        {"Panasonic KX-TA308", 80, "12/13/06  12:41AM", "00:00'05\" ....  "},
        {"Panasonic KX-616", 80, "11/23/05   4:55PM", "00:01'36\" ....  "},
        {"AVAYA (unformatted)", 91, "180700007   9  81", "1      000"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> sample = builtIn(c.name).value(u"Sample");
        // Must stay an ASSERT: the lines below dereference the optional, which is undefined when
        // the profile has no sample.
        ASSERT_TRUE(sample.has_value()) << c.name;
        EXPECT_EQ(sample->size(), c.length) << c.name;
        EXPECT_TRUE(sample->startsWith(QLatin1String(c.begins))) << c.name;
        EXPECT_TRUE(sample->endsWith(QLatin1String(c.ends))) << c.name;
    }
    // The 14 blanks at the end are part of the sample, not padding.
    EXPECT_FALSE(builtIn("Meredian 2").value(u"Sample")->endsWith(QString(15, u' ')));
}

// Compares the stored texts, before any conversion to numbers or flags. The lookup returns an
// optional, so a missing key never equals an expected text, not even an empty one.
TEST(PbxProfiles, BuiltInKeyValues) {
    struct Case {
        const char* profile;
        const char* key;
        const char* value;
    } cases[] = {
        {"Meridian Normal", "PBX", "1"},
        {"Meridian Normal", "CommSetup.CommPort", "1"},
        {"Meridian Normal", "CommSetup.SwFlowOption", "0"},
        {"Meridian Normal", "CallFormat.Phone[1]", "59"},
        {"Meridian Normal", "CallFormat.Phone[2]", "18"},
        {"Meridian Normal", "CallFormat.Year[1]", "0"},
        {"Meridian Normal", "CallFormat.FirstLineMarkStr", "N"},
        {"Meredian 1", "LineCount", "9"},
        {"Meredian 1", "CallFormat.Phone[1]", "128"},
        {"Meredian 1", "CallFormat.FirstLineMark[2]", "8"},
        {"Meredian 1", "CallFormat.FirstLineMarkStr", "--------"},
        {"Meredian 2", "CommSetup.BaudRate", "1200"},
        {"Meredian 2", "CallFormat.AmPm[2]", "2"},
        {"Iwatsu", "CommSetup.DataBits", "2"},
        {"Iwatsu", "CommSetup.Parity", "0"},
        {"Iwatsu", "CallFormat.UseSysDate", "1"},
        {"Iwatsu", "CallFormat.UseSysTime", "1"},
        {"Iwatsu", "CallFormat.FirstLineMarkStr", ""},
        {"Panasonic KXTD500", "CallFormat.FirstLineMarkStr", "ORIG"},
        {"Panasonic KXTD500", "CallFormat.TimeStyle24", "0"},
        {"Panasonic KXTD500", "CallFormat.Ext[2]", "5"},
        {"Panasonic KX-TA308", "CommSetup.BaudRate", "9600"},
        {"Panasonic KX-616", "CallFormat.Phone[2]", "36"},
        {"AVAYA (unformatted)", "PBX", "8"},
        {"AVAYA (unformatted)", "CallFormat.DurFactor", "6"},
        {"AVAYA (unformatted)", "CallFormat.Code_a[1]", "71"},
        {"AVAYA (unformatted)", "CallFormat.Code_b[1]", "68"},
        {"AVAYA (unformatted)", "CallFormat.Trunk[1]", "81"},
        {"AVAYA (unformatted)", "CallFormat.UseSysDate", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(builtIn(c.profile).value(QString::fromLatin1(c.key)),
                  std::optional<QString>(QString::fromLatin1(c.value)))
            << c.profile << " " << c.key;
    }
    // Keys every model profile shares, and the key none of them carries.
    for (const PbxProfile& p : builtInPbxProfiles().mid(1)) {
        // The outer loop starts at index 1 because General has no entries and would fail each of
        // these checks.
        for (const char* key :
             {"CommSetup.UseDTR", "CommSetup.UseRTS", "CommSetup.ReqDSR", "CommSetup.ReqCTS"})
            EXPECT_EQ(p.value(QString::fromLatin1(key)), QStringLiteral("1")) << qPrintable(p.name);
        EXPECT_EQ(p.value(u"CommSetup.StopBits"), QStringLiteral("0")) << qPrintable(p.name);
        EXPECT_EQ(p.value(u"CallFormat.AccessCode[1]"), QStringLiteral("0"));
        EXPECT_EQ(p.value(u"CallFormat.AccessCode[2]"), QStringLiteral("0"));
        // With no Condition_Code in any model profile, applying one has to take that position from
        // the defaults. The AVAYA test further down relies on this and expects column 9, width 1.
        EXPECT_FALSE(p.value(u"CallFormat.Condition_Code[1]").has_value());
        // The type comes from the PBX key, and indexOf searches the full list, General included.
        // Meridian Normal is thus 1 and AVAYA, the ninth section, is 8. Inserting a profile in the
        // middle shifts the index of all that follow, and their PBX values would have to move with
        // it.
        EXPECT_EQ(pbxTypeOfProfile(p), builtInPbxProfiles().indexOf(p)) << qPrintable(p.name);
    }
}

// Goes from text to list and back to text. Comparing the list with the built-in one checks the
// reader, and comparing the final bytes checks the writer, including the blank line between
// sections and the order of the keys.
TEST(PbxProfileFile, BuiltInTextRoundTrips) {
    const QByteArray text = builtInPbxProfileText();
    EXPECT_TRUE(text.startsWith("[General]\n\n[Meridian Normal]\nPBX=1\n"));
    const Result<PbxProfileList> read = readPbxProfiles(text);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error());
    EXPECT_EQ(read.value(), builtInPbxProfiles());
    EXPECT_EQ(writePbxProfiles(read.value()), text);
}

TEST(PbxProfileFile, ReaderToleratesCrLfCommentsBlankLinesAndCase) {
    // The text opens with a UTF-8 byte order mark, which must not hide the comment sign after it.
    // A hex escape in C++ swallows all hex digits that follow, so the mark may only be joined
    // directly to a character such as the semicolon. The two kinds of line ending are mixed on
    // purpose.
    const QByteArray text =
        "\xEF\xBB\xBF; profiles edited by hand\r\n"
        "\r\n"
        "[ Mine ]\r\n"
        "  linecount = 2\r\n"
        "   ; a comment\r\n"
        "Sample=A = B  \r\n"
        "CallFormat.FirstLineMarkStr=\r\n"
        "[Other]\n"
        "PBX=5\n";
    const Result<PbxProfileList> read = readPbxProfiles(text);
    ASSERT_TRUE(read.ok()) << qPrintable(read.error());
    ASSERT_EQ(read->size(), 2);
    const PbxProfile& mine = read->at(0);
    EXPECT_EQ(mine.name, QStringLiteral("Mine"));
    // Blanks around the key are dropped and its case is ignored, but the value is everything after
    // the first equals sign, leading blank included. The number still converts, as LineCount is 2
    // further down.
    EXPECT_EQ(mine.value(u"LINECOUNT"), QStringLiteral(" 2"));
    EXPECT_EQ(mine.value(u"sample"), QStringLiteral("A = B  "));  // kept exactly
    EXPECT_EQ(mine.value(u"CallFormat.FirstLineMarkStr"), QString());
    EXPECT_FALSE(mine.value(u"PBX").has_value());
    // A profile without a PBX key has type 0, the same as General.
    EXPECT_EQ(pbxTypeOfProfile(mine), 0);
    EXPECT_EQ(pbxTypeOfProfile(read->at(1)), 5);
    // Compares addresses, not contents: the lookup returns a pointer into the list it was given,
    // so the pointer is good only while that list lives and is not changed. The section name is
    // matched without regard to case.
    EXPECT_EQ(findPbxProfile(read.value(), u"other"), &read->at(1));
    EXPECT_EQ(findPbxProfile(read.value(), u"none"), nullptr);

    TSetupDataRec s;
    EXPECT_TRUE(ApplyProfileCallFormat(mine, s).ok());
    EXPECT_EQ(s.LineCount, 2);
    EXPECT_EQ(s.Sample, QStringLiteral("A = B  "));
    EXPECT_TRUE(s.CallFormat.FirstLineMarkStr.isEmpty());  // present but empty: not "ORIG"
}

TEST(PbxProfileFile, ReaderErrorsNameTheLine) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"PBX=1\n[A]\n", "line 1"}, {"[A]\nPBX=1\njust words\n", "line 3"},
        {"[A]\n\n[B\n", "line 3"},  {"[ ]\n", "line 1"},
        {"[A]\n=5\n", "line 2"},
    };
    for (const auto& c : cases) {
        const Result<PbxProfileList> r = readPbxProfiles(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_TRUE(r.error().startsWith(QLatin1String(c.error)))
            << c.text << " -> " << qPrintable(r.error());
    }
    // An empty text is a valid list of no profiles, not an error.
    EXPECT_TRUE(readPbxProfiles("").ok());
    EXPECT_TRUE(readPbxProfiles("").value().isEmpty());
}

// Takes loadPbxProfileFile through its four outcomes in one folder: no file yet, a valid file, a
// broken file and a path that cannot be created. The steps reuse the same path, so their order
// matters.
TEST(PbxProfileFile, MissingFileIsWrittenFromTheBuiltInProfiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("PBX"));
    const Result<PbxProfileList> first = loadPbxProfileFile(path);
    ASSERT_TRUE(first.ok()) << qPrintable(first.error());
    EXPECT_EQ(first.value(), builtInPbxProfiles());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), builtInPbxProfileText());
    // The file has to be closed here, since QFile refuses to open a device that is already open.
    f.close();

    // An existing file is read as it is, not replaced.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Only]\r\nPBX=4\r\n");
    f.close();
    const Result<PbxProfileList> second = loadPbxProfileFile(path);
    ASSERT_TRUE(second.ok());
    ASSERT_EQ(second->size(), 1);
    EXPECT_EQ(second->front().name, QStringLiteral("Only"));

    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Only]\nbroken\n");
    f.close();
    const Result<PbxProfileList> bad = loadPbxProfileFile(path);
    EXPECT_FALSE(bad.ok());
    // The reader knows only the line number, so the loader has to add the path; the message must
    // carry both.
    EXPECT_TRUE(bad.error().contains(path));
    EXPECT_TRUE(bad.error().contains(QLatin1String("line 2")));

    // The parent folders do not exist, so the default file cannot be created even by a user with
    // full rights. The load then fails rather than quietly returning the built-in profiles.
    const Result<PbxProfileList> unwritable =
        loadPbxProfileFile(dir.filePath(QStringLiteral("no/such/folder/PBX")));
    EXPECT_FALSE(unwritable.ok());
}

// Starts from the scrambled record, so each expected value proves that the default was really
// written and was not there before. The call format and the line settings are applied by separate
// calls, and the check between them shows that the first leaves the second's fields alone.
TEST(ApplyProfile, GeneralGivesTheSectionDefaults) {
    TSetupDataRec s = scrambled();
    const PbxProfile& general = builtIn("General");
    EXPECT_TRUE(ApplyProfileCallFormat(general, s).ok());
    const CallFormatRec& f = s.CallFormat;
    EXPECT_EQ(s.LineCount, 0);
    EXPECT_EQ(s.Sample, settingDefaultText(*findSettingKey(u"Sample"), QString()));
    // The default positions fit this length exactly: dSec starts at column 111 and is 2 wide, so
    // it ends at column 112.
    EXPECT_EQ(s.Sample.size(), 112);
    // Each position is a start column and a width, and {0, 0} stands for a field the record does
    // not have. The actual values are copied when the array is built, so it has to come after the
    // profile is applied.
    struct Case {
        const char* name;
        PosFormat actual;
        PosFormat expected;
    } positions[] = {
        {"Year", f.Year, {92, 4}},
        {"Month", f.Month, {89, 2}},
        {"Day", f.Day, {86, 2}},
        {"Hour", f.Hour, {79, 2}},
        {"Min", f.Min, {82, 2}},
        {"AmPm", f.AmPm, {0, 0}},
        {"dHour", f.dHour, {105, 2}},
        {"dMin", f.DMin, {108, 2}},
        {"dSec", f.dSec, {111, 2}},
        {"Ext", f.Ext, {69, 4}},
        {"Trunk", f.Trunk, {31, 4}},
        {"AccessCode", f.AccessCode, {0, 0}},
        {"Phone", f.Phone, {37, 27}},
        {"Code_a", f.Code_a, {0, 0}},
        {"Code_b", f.Code_b, {0, 0}},
        {"FirstLineMark", f.FirstLineMark, {1, 4}},
        {"Condition_Code", f.Condition_Code, {9, 1}},
    };
    for (const auto& c : positions) EXPECT_EQ(c.actual, c.expected) << c.name;
    EXPECT_EQ(f.FirstLineMarkStr, QStringLiteral("ORIG"));
    EXPECT_FALSE(f.UseSysDate);
    EXPECT_FALSE(f.UseSysTime);
    EXPECT_EQ(f.DurFactor, 1);
    EXPECT_TRUE(f.TimeStyle24);
    EXPECT_EQ(pbxTypeOfProfile(general), 0);
    // Line settings are not part of the call format.
    EXPECT_EQ(s.CommSetup.BaudRate, 110);

    EXPECT_TRUE(ApplyProfileLineSettings(general, s).ok());
    EXPECT_EQ(s.CommSetup,
              (CommSetupRec{7, 2400, 3, 2, 0, false, false, false, false, 1,
                            QStringLiteral("10.0.0.9"), QStringLiteral("9999"), 2, false}));
}

// Checks that the default positions and the default sample belong together by sending the sample
// through a whole receiver. Changing one without the other breaks this test.
TEST(ApplyProfile, GeneralDefaultsDecodeTheDefaultSample) {
    TSetupDataRec s = scrambled();
    ASSERT_TRUE(ApplyProfileCallFormat(builtIn("General"), s).ok());
    s.PBX = pbxTypeOfProfile(builtIn("General"));
    s.LineCount = 1;  // the capture test sets it; the profile leaves it 0
    test::CollectingRig<FixedReceiver> rig(s);
    // The sample holds no line end of its own here, so the test adds one to complete the single
    // line that LineCount asks for.
    rig.receiver.feed(s.Sample.toLatin1() + "\r\n");
    ASSERT_EQ(rig.delivered.size(), 1u);
    const CallRec& c = rig.delivered[0];
    EXPECT_EQ(c.Ext, 3);
    EXPECT_EQ(c.Trunk, 9);
    EXPECT_EQ(c.Phone, QStringLiteral("00349515487"));
    // The number starts with 00, and the call is classed as international.
    EXPECT_EQ(c.CallType, kCallInternational);
    EXPECT_EQ(c.Date, at(1999, 1, 1, 1, 1));
    EXPECT_EQ(c.Dur, 34);
}

TEST(ApplyProfile, AvayaSetsTypeEightAndTheConditionColumnFromTheDefaults) {
    TSetupDataRec s = scrambled();
    const PbxProfile& avaya = builtIn("AVAYA (unformatted)");
    EXPECT_TRUE(ApplyProfileCallFormat(avaya, s).ok());
    EXPECT_EQ(pbxTypeOfProfile(avaya), 8);
    EXPECT_EQ(s.CallFormat.Condition_Code, (PosFormat{9, 1}));
    EXPECT_EQ(s.CallFormat.DurFactor, 6);
    EXPECT_EQ(s.CallFormat.Code_a, (PosFormat{71, 3}));
    // These zeros must come from the profile itself. A key left out would take the default
    // instead, which for the year is column 92, width 4.
    EXPECT_EQ(s.CallFormat.Year, (PosFormat{0, 0}));
    EXPECT_EQ(s.CallFormat.FirstLineMark, (PosFormat{0, 0}));
    EXPECT_TRUE(s.CallFormat.FirstLineMarkStr.isEmpty());
    EXPECT_EQ(s.LineCount, 1);
}

// Port here means the first value, which stays 7 as scrambled. The four true flags equal the
// scrambled ones, so this test cannot show that they were set; the General test does that, where
// they turn from true to false.
TEST(ApplyProfile, LineSettingsFromAProfileLeaveThePortAlone) {
    TSetupDataRec s = scrambled();
    EXPECT_TRUE(ApplyProfileLineSettings(builtIn("Iwatsu"), s).ok());
    EXPECT_EQ(s.CommSetup,
              (CommSetupRec{7, 1200, 2, 0, 0, true, true, true, true, 1, QStringLiteral("10.0.0.9"),
                            QStringLiteral("9999"), 2, false}));
    // The call format is not touched by the line settings.
    EXPECT_EQ(s.LineCount, 42);
}

TEST(ApplyProfile, BadValuesTakeTheDefaultAndAreReported) {
    // Three of the four values are bad: a word for a number, 40000, which is above the 16-bit
    // limit of 32767, and a word for a flag. The flag belongs to the line settings, so it is
    // checked against the second call.
    PbxProfile p{QStringLiteral("Hand made"),
                 {{QStringLiteral("LineCount"), QStringLiteral("two")},
                  {QStringLiteral("CallFormat.Ext[1]"), QStringLiteral("40000")},
                  {QStringLiteral("CallFormat.Ext[2]"), QStringLiteral("3")},
                  {QStringLiteral("CommSetup.UseDTR"), QStringLiteral("yes")}}};
    TSetupDataRec s = scrambled();
    // A bad value does not stop the work. The remaining keys are still applied, and one status
    // names the profile together with each key that failed.
    const Status st = ApplyProfileCallFormat(p, s);
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(QLatin1String("Hand made")));
    EXPECT_TRUE(st.error().contains(QLatin1String("LineCount")));
    EXPECT_TRUE(st.error().contains(QLatin1String("CallFormat.Ext[1]")));
    EXPECT_EQ(s.LineCount, 0);
    // Start and width are separate keys and fail separately: the bad start falls back to the
    // default 69, while the good width 3 is kept.
    EXPECT_EQ(s.CallFormat.Ext, (PosFormat{69, 3}));
    EXPECT_EQ(s.CallFormat.Phone, (PosFormat{37, 27}));  // every other key still set

    const Status line = ApplyProfileLineSettings(p, s);
    EXPECT_FALSE(line.ok());
    EXPECT_TRUE(line.error().contains(QLatin1String("CommSetup.UseDTR")));
    EXPECT_FALSE(s.CommSetup.UseDTR);
}

// Every built-in sample decodes by its own profile's call format.
TEST(ApplyProfile, EachBuiltInSampleDecodesByItsProfile) {
    // Durations are in seconds and can be traced to the samples: 00:03'24 is 3 * 60 + 24 = 204,
    // and 00:01'36 is 96. The 12-hour times convert too, so 02:14PM becomes 14:14 and 12:41AM
    // becomes 0:41. Meridian Normal's phone column is 18 wide, yet 15 digits are expected.
    struct Case {
        const char* profile;
        int ext;
        int trunk;
        const char* phone;
        int dur;
        DateTime date;
    } cases[] = {
        // No year columns: the empty year text gives 2000.
        {"Meridian Normal", 127, 25000, "800124200000000", 9, at(2000, 6, 5, 23, 51)},
        {"Meredian 1", 230, 4, "123456789", 0, at(2005, 6, 2, 11, 9)},
        {"Meredian 2", 133, 4000, "2020004551252", 13, at(2000, 11, 22, 21, 18)},
        // System date and time.
        {"Iwatsu", 201, 2, "92241325", 3823, at(2024, 3, 15, 9, 30, 45)},
        // "E1002" and "T10901" are not whole numbers.
        {"Panasonic KXTD500", 0, 0, "7382224", 204, at(2005, 12, 22, 14, 14)},
        {"Panasonic KX-TA308", 101, 1, "002021234567", 5, at(2006, 12, 13, 0, 41)},
        {"Panasonic KX-616", 100, 4, "800124544416533", 96, at(2005, 11, 23, 16, 55)},
        {"AVAYA (unformatted)", 331, 1, "4120332", 0, at(2024, 3, 15, 18, 7)},
    };
    for (const auto& c : cases) {
        const PbxProfile& p = builtIn(c.profile);
        TSetupDataRec s;
        ASSERT_TRUE(ApplyProfileCallFormat(p, s).ok()) << c.profile;
        s.PBX = pbxTypeOfProfile(p);
        CallRec call;
        // Columns run on across the lines of a record: Meredian 1 has nine lines and its phone
        // starts at column 128. The fixed clock supplies the date, and for Iwatsu the time as
        // well, so the expected values do not depend on the day of the run.
        const FixedDecodeStatus st = decodeFixedRecord(
            PadRecordLines(s.Sample.toLatin1()), s, TariffKeyList(), {}, test::fixedClock(), call);
        ASSERT_EQ(st, FixedDecodeStatus::Decoded) << c.profile;
        EXPECT_EQ(call.Ext, c.ext) << c.profile;
        EXPECT_EQ(call.Trunk, c.trunk) << c.profile;
        EXPECT_EQ(call.Phone, QString::fromLatin1(c.phone)) << c.profile;
        EXPECT_EQ(call.Dur, c.dur) << c.profile;
        EXPECT_EQ(call.Date, c.date) << c.profile;
    }
}

TEST(ApplyProfile, AvayaSampleCodesAndCondition) {
    const PbxProfile& p = builtIn("AVAYA (unformatted)");
    TSetupDataRec s;
    ASSERT_TRUE(ApplyProfileCallFormat(p, s).ok());
    s.PBX = pbxTypeOfProfile(p);
    CallRec call;
    ASSERT_EQ(decodeFixedRecord(PadRecordLines(s.Sample.toLatin1()), s, TariffKeyList(), {},
                                test::fixedClock(), call),
              FixedDecodeStatus::Decoded);
    // The code stays text, so its leading zeros survive; the column is 3 wide.
    EXPECT_EQ(call.Code_a, QStringLiteral("003"));
    EXPECT_TRUE(call.Code_b.isEmpty());
    EXPECT_EQ(call.ConditionCode, 1);  // "7": an outgoing call, reported as normal
    EXPECT_EQ(call.CallType, kCallLocal);
}

}  // namespace
}  // namespace quorvane
