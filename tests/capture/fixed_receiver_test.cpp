// The fixed-position receiver: field decoding of a record, the reading loop (terminators,
// blank lines, first-line mark, multi-line records, overflow), PBX types 1 and 8, access codes,
// the diagnostic log, dropped records and re-entrant feeding.
#include "capture_test_support.h"
#include "receiver_rig.h"

#include "capture/access_codes.h"
#include "capture/fixed_receiver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace quorvane {
namespace {

using test::at;
using test::KeptLog;
using test::place;
using ReceiverRig = test::CollectingRig<FixedReceiver>;

// The test layout, columns counted from 1:
//   1 kind | 3-6 ext | 8-10 condition | 11-13 trunk | 15-30 phone | 32-33 day | 35-36 month |
//   38-39 hour | 41-42 minute | 43-44 am/pm | 46-47 dur h | 49-50 dur m | 52-53 dur s |
//   55-57 access code | 59-64 code a | 66-69 code b | 71-74 year
struct Fields {
    // Keep the member order: the tests set these members through designated initialisers, which
    // C++ accepts only in declaration order. Left alone, the defaults describe extension 201 on
    // trunk 1 calling 4651234 on 15 March 2024 at 10:00 for 1 minute 5 seconds.
    const char* kind = "N";
    const char* ext = "201";
    const char* cond = "";
    const char* trunk = "1";
    const char* phone = "4651234";
    const char* day = "15";
    const char* month = "03";
    const char* hour = "10";
    const char* min = "00";
    const char* ampm = "";
    const char* durH = "00";
    const char* durM = "01";
    const char* durS = "05";
    const char* access = "";
    const char* codeA = "";
    const char* codeB = "";
    // The layout reserves four columns here but testSettings() reads two, so "24" gives 2024. The
    // date test widens the field to four for values such as "1999".
    const char* year = "24";
};

// Builds the 74-character line that testSettings() describes. Text goes in left-aligned, so a
// value shorter than its field keeps blanks behind it; several tests depend on how a field treats
// those trailing blanks.
QByteArray record(const Fields& f) {
    QByteArray line(74, ' ');
    place(line, 1, 1, f.kind);
    place(line, 3, 4, f.ext);
    place(line, 8, 3, f.cond);
    place(line, 11, 3, f.trunk);
    place(line, 15, 16, f.phone);
    place(line, 32, 2, f.day);
    place(line, 35, 2, f.month);
    place(line, 38, 2, f.hour);
    place(line, 41, 2, f.min);
    place(line, 43, 2, f.ampm);
    place(line, 46, 2, f.durH);
    place(line, 49, 2, f.durM);
    place(line, 52, 2, f.durS);
    place(line, 55, 3, f.access);
    place(line, 59, 6, f.codeA);
    place(line, 66, 4, f.codeB);
    place(line, 71, 4, f.year);
    return line;
}

// Settings whose positions match record(), as {first column, length}. The access code, the two
// codes and the first-line mark get no position here, so a test that needs one has to set it
// itself.
TSetupDataRec testSettings() {
    TSetupDataRec s;
    s.PBX = 0;
    s.LineCount = 1;
    CallFormatRec& f = s.CallFormat;
    // Starts from a value-initialised format, so a position not assigned below keeps the default
    // of CallFormatRec.
    f = CallFormatRec{};
    f.Ext = {3, 4};
    f.Condition_Code = {8, 3};
    f.Trunk = {11, 3};
    f.Phone = {15, 16};
    f.Day = {32, 2};
    f.Month = {35, 2};
    f.Hour = {38, 2};
    f.Min = {41, 2};
    f.AmPm = {43, 2};
    f.dHour = {46, 2};
    f.DMin = {49, 2};
    f.dSec = {52, 2};
    f.Year = {71, 2};
    // Multiplies the seconds field only; with 1, the default record lasts 1 * 60 + 5 * 1 = 65
    // seconds.
    f.DurFactor = 1;
    // With the 24-hour style on, the am/pm columns are ignored even when they are filled, so the
    // time test switches it off to exercise the marker.
    f.TimeStyle24 = true;
    return s;
}

// The CR completes the line. The LF that follows neither ends another line nor enters the buffer,
// so the pair counts once.
QByteArray crlf(const QByteArray& line) {
    return line + "\r\n";
}

// Decodes one record through the reading loop; the one delivered call, or a null Date when
// none came out.
CallRec decodeOne(const TSetupDataRec& settings, const Fields& fields,
                  const TariffKeyList& keys = {}, AccessCodeTable codes = {}) {
    ReceiverRig rig(settings, keys, std::move(codes));
    rig.receiver.feed(crlf(record(fields)));
    // More than one delivery from a single record fails here, before the first call is handed back
    // for the field checks.
    EXPECT_LE(rig.delivered.size(), 1u);
    return rig.delivered.empty() ? CallRec{} : rig.delivered.front();
}

// Leading blanks are accepted in number fields. Extension and trunk also tolerate trailing ones: "
// 7" in a three-column field is read as " 7 " and gives 7. The date, time, duration and access
// code fields do not, as the tests below show.
TEST(FixedDecode, ReadsEveryFieldOfAPlainRecord) {
    const CallRec c = decodeOne(testSettings(), Fields{.ext = " 201", .trunk = " 7"});
    EXPECT_EQ(c.Ext, 201);
    EXPECT_EQ(c.Trunk, 7);
    EXPECT_EQ(c.Phone, QStringLiteral("4651234"));
    EXPECT_EQ(c.CallType, kCallLocal);  // no keys: local at the local price
    EXPECT_EQ(c.Tariff, Money::fromRaw(2500));
    EXPECT_EQ(c.Date, at(2024, 3, 15, 10, 0));
    EXPECT_EQ(c.Dur, 65);
    EXPECT_EQ(c.ConditionCode, 0);  // only PBX type 8 reads it
    EXPECT_EQ(c.Acc_code, 0);
    EXPECT_EQ(c.Acc_ext, 0);
    EXPECT_TRUE(c.Code_a.isEmpty());
}

// The rig's clock stands at 15 March 2024, and an unusable part falls back to that part of the
// clock: month 13 becomes 3, day 00 becomes 15. A two-digit year is expanded instead, so "05"
// gives 2005 and "98" gives 1998, while "99" and "2051" take the clock's year.
TEST(FixedDecode, DateRuleOnTheUntrimmedFields) {
    struct Case {
        const char* year;
        int yearLength;
        const char* month;
        const char* day;
        QDate date;
    } cases[] = {
        {"05", 2, "06", "07", QDate(2005, 6, 7)},
        {"98", 2, "06", "07", QDate(1998, 6, 7)},
        {"99", 2, "06", "07", QDate(2024, 6, 7)},  // the current year
        {"1999", 4, "06", "07", QDate(1999, 6, 7)},
        {"2051", 4, "06", "07", QDate(2024, 6, 7)},
        {"", 0, "06", "07", QDate(2000, 6, 7)},    // no year position: empty text, 2000
        {"05", 2, "13", "07", QDate(2005, 3, 7)},  // the current month
        {"05", 2, " 1", "07", QDate(2005, 1, 7)},
        {"05", 2, "1 ", "07", QDate(2005, 3, 7)},   // trailing blank: not a number
        {"05", 2, "06", "00", QDate(2005, 6, 15)},  // the current day
        {"5 ", 2, "06", "07", QDate(2000, 6, 7)},   // "5 " reads 0
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        // Length 0 goes together with column 0, which switches the year field off. The text is
        // then empty, which reads as year 0 and gives 2000 rather than the clock's year.
        s.CallFormat.Year = {static_cast<int16_t>(c.yearLength ? 71 : 0),
                             static_cast<int16_t>(c.yearLength)};
        const CallRec call = decodeOne(s, Fields{.day = c.day, .month = c.month, .year = c.year});
        EXPECT_EQ(call.Date.date(), c.date) << c.year << "/" << c.month << "/" << c.day;
    }
}

// Without the 24-hour style, PM adds 12 except at 12 itself, and AM turns 12 into 0; " 2" with
// "pm" gives 14, so the marker's case does not matter. An hour or minute outside its range becomes
// 0 and the record is kept, unlike an hour that goes out of range only after the marker is
// applied.
TEST(FixedDecode, TimeRuleWithMarkerAndTwentyFourHourStyle) {
    struct Case {
        const char* hour;
        const char* min;
        const char* ampm;
        bool style24;
        int expectedHour;
        int expectedMinute;
    } cases[] = {
        {"12", "05", "AM", false, 0, 5},   {"12", "05", "PM", false, 12, 5},
        {" 2", "30", "pm", false, 14, 30}, {"02", "30", "PM", true, 2, 30},
        {"09", "15", "  ", false, 9, 15},  // blank marker changes nothing
        {"25", "61", "", true, 0, 0},      // out of range reads 0
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.TimeStyle24 = c.style24;
        const CallRec call = decodeOne(s, Fields{.hour = c.hour, .min = c.min, .ampm = c.ampm});
        EXPECT_EQ(call.Date, at(2024, 3, 15, c.expectedHour, c.expectedMinute))
            << c.hour << ":" << c.min << " " << c.ampm;
    }
}

// Duration is hours * 3600 + minutes * 60 + seconds * DurFactor. With factor 6, "00:12:03" gives
// 720 + 18 = 738; with factor 0 the seconds vanish and "00:01:30" gives 60. Text that is not a
// number counts as 0, and a negative field is not clamped, so "-1" minutes gives -60.
TEST(FixedDecode, DurationWithSecondsFactor) {
    struct Case {
        int factor;
        const char* h;
        const char* m;
        const char* s;
        int dur;
    } cases[] = {
        {6, "00", "12", "03", 738},  {1, "01", "02", "03", 3723},
        {1, " 1", "00", "00", 3600}, {1, "1 ", "00", "09", 9},  // a trailing blank reads 0
        {0, "00", "01", "30", 60},   {1, "ab", "-1", "00", -60},
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.DurFactor = static_cast<int16_t>(c.factor);
        const CallRec call = decodeOne(s, Fields{.durH = c.h, .durM = c.m, .durS = c.s});
        EXPECT_EQ(call.Dur, c.dur) << c.factor << " " << c.h << ":" << c.m << ":" << c.s;
    }
}

// Only digits are kept, and the outgoing prefix is then taken off the front once: "9-00966 1 234"
// becomes 9009661234 and then 009661234. Classification follows on the result, where with no keys
// 00 means international, a single leading 0 national and the rest local. Classifying before the
// removal would see the 9 and call that number local.
TEST(FixedDecode, PhoneDigitsWithOutgoingPrefix) {
    struct Case {
        const char* phone;
        const char* prefix;
        const char* expected;
        int callType;
    } cases[] = {
        {"9-00966 1 234", "9", "009661234", kCallInternational},
        {"00966 1 234", "9", "009661234", kCallInternational},
        {"99-123", "9", "9123", kCallLocal},         // removed once only
        {"4659", "9", "4659", kCallLocal},           // a 9 elsewhere stays
        {"9-4651234", " ", "94651234", kCallLocal},  // a blank prefix removes nothing
        {"0123456789012345", "", "012345678901234", kCallNational},  // first 15 digits
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        // Set for each case, since a prefix of "9" would also strip the number of the blank-prefix
        // case, which has to keep its 9.
        s.OutgoingPrefix = QString::fromLatin1(c.prefix);
        const CallRec call = decodeOne(s, Fields{.phone = c.phone});
        EXPECT_EQ(call.Phone, QString::fromLatin1(c.expected)) << c.phone;
        EXPECT_EQ(call.CallType, c.callType) << c.phone;
    }
}

// A field may reach beyond the end of the line; the part outside contributes nothing and the
// record is still delivered.
TEST(FixedDecode, PhoneColumnsRunningPastTheImageGiveTheDigitsInside) {
    TSetupDataRec s = testSettings();
    s.CallFormat.Phone = {76, 20};  // the image of a 74-character line is 80 wide
    ReceiverRig rig(s);
    QByteArray line = record(Fields{});
    // The line is now 79 characters long. Column 75 holds the "1", one column before the phone
    // field, so the field starts at the "2" and finds "2345".
    line.append("12345");  // columns 75..79
    rig.receiver.feed(crlf(line));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Phone, QStringLiteral("2345"));
}

// When a key matches, its digits and the international 00 are cut from the stored number:
// 00966123456 keeps 123456, and 966 moves to CallKey. Key id and tariff come from the matched key
// instead of the local price.
TEST(FixedDecode, ClassifiesAgainstTheKeyList) {
    const TariffKeyList keys({test::internationalKey966()});
    const CallRec c = decodeOne(testSettings(), Fields{.phone = "00966123456"}, keys);
    EXPECT_EQ(c.CallType, kCallInternational);
    EXPECT_EQ(c.CallKey, 966);
    EXPECT_EQ(c.Key_id, 7);
    EXPECT_EQ(c.Phone, QStringLiteral("123456"));
    EXPECT_EQ(c.Tariff, Money::fromUnits(2));
}

// Once the access code has a position, Acc_ext records the extension that was dialled from,
// whether or not the code is listed. Only a listed code replaces Ext: code 12 from extension 201
// gives Ext 305 and Acc_ext 201. An unreadable code is stored as 0 and leaves Ext alone.
TEST(FixedDecode, AccessCodeChargesTheCodesOwner) {
    const AccessCodeTable codes{{12, 305}};
    struct Case {
        PosFormat pos;
        const char* access;
        int ext, accCode, accExt;
    } cases[] = {
        {{55, 2}, "12", 305, 12, 201},   // listed: charged to 305
        {{55, 3}, " 47", 201, 47, 201},  // not listed: extension kept
        {{55, 3}, "12", 201, 0, 201},    // the untrimmed text "12 " reads 0
        {{0, 0}, "12", 201, 0, 0},       // no position: not read
    };
    for (const auto& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.AccessCode = c.pos;
        const CallRec call = decodeOne(s, Fields{.access = c.access}, {}, codes);
        EXPECT_EQ(call.Ext, c.ext) << c.access;
        EXPECT_EQ(call.Acc_code, c.accCode) << c.access;
        EXPECT_EQ(call.Acc_ext, c.accExt) << c.access;
    }
}

// Trimming comes first, otherwise the prefix would not be at the front: " 00123" becomes "00123"
// and then "123". The removal happens once and only at the start, so "0000x" keeps "00x" and
// "12300" stays whole. A blank or empty prefix removes nothing.
TEST(FixedDecode, CodesAreTrimmedAndTheExcludedPrefixRemovedOnce) {
    struct Case {
        const char* codeA;
        const char* exclude;
        const char* expectedA;
    } cases[] = {
        {" 00123", "00", "123"}, {"0000x", "00", "00x"}, {"12300", "00", "12300"},
        {" 0012", " ", "0012"},  {"AB", "", "AB"},
    };
    for (const auto& c : cases) {
        TSetupDataRec s = testSettings();
        // These positions are off in testSettings(), so without them both codes would come out
        // empty.
        s.CallFormat.Code_a = {59, 6};
        s.CallFormat.Code_b = {66, 4};
        s.XdigiTfrxomCodeA = QString::fromLatin1(c.exclude);
        const CallRec call = decodeOne(s, Fields{.codeA = c.codeA, .codeB = " b7 "});
        EXPECT_EQ(call.Code_a, QString::fromLatin1(c.expectedA)) << c.codeA;
        EXPECT_EQ(call.Code_b, QStringLiteral("b7")) << c.codeA;
    }
}

// The two switches work independently, and the steps below build on the same settings. With only
// the date from the clock, the record's 10:00 remains; with only the time from the clock, the
// record's 2 January remains.
TEST(FixedDecode, SystemDateAndTime) {
    TSetupDataRec s = testSettings();
    s.CallFormat.UseSysDate = true;
    EXPECT_EQ(decodeOne(s, Fields{.day = "01", .month = "01"}).Date, at(2024, 3, 15, 10, 0));
    s.CallFormat.UseSysTime = true;
    // The time of day with its seconds (milliseconds dropped).
    EXPECT_EQ(decodeOne(s, Fields{}).Date, at(2024, 3, 15, 9, 30, 45));
    s.CallFormat.UseSysDate = false;
    EXPECT_EQ(decodeOne(s, Fields{.day = "02", .month = "01"}).Date, at(2024, 1, 2, 9, 30, 45));
}

// A record is kept if it has at least one phone digit, an extension above 0 or a non-zero
// duration. "  - " holds no digit and -3 is not a usable extension, so neither saves the record.
// The drop is silent: no display, no delivery and no report.
TEST(FixedDecode, RecordWithoutNumberDurationOrExtensionIsDropped) {
    struct Case {
        const char* ext;
        const char* phone;
        const char* durS;
        bool kept;
    } cases[] = {
        {"0", "", "00", false}, {"-3", "", "00", false}, {"", "  - ", "00", false},
        {"5", "", "00", true},  {"0", "1", "00", true},  {"0", "", "01", true},
    };
    for (const auto& c : cases) {
        const TSetupDataRec s = testSettings();
        ReceiverRig rig(s);
        // The minutes must be set to "00" here, because the default of one minute would keep each
        // of these records.
        rig.receiver.feed(
            crlf(record(Fields{.ext = c.ext, .phone = c.phone, .durM = "00", .durS = c.durS})));
        EXPECT_EQ(rig.displayed.size(), c.kept ? 1u : 0u) << c.ext << "/" << c.phone;
        EXPECT_EQ(rig.delivered.size(), c.kept ? 1u : 0u) << c.ext << "/" << c.phone;
        EXPECT_TRUE(rig.reports.isEmpty());
    }
}

// For PBX type 8, condition 9 marks an incoming call whose extension and phone columns have
// changed places: the phone text "0123456" becomes extension 123456 and the extension text "201"
// becomes the number. The condition character is found in the first or the middle of its three
// columns, and it also selects the condition code: G and h give 2, E and n give 3, and 9, 7 or
// blank give 1.
TEST(FixedDecode, AvayaIncomingLayoutAndConditionCodes) {
    struct Case {
        const char* cond;
        const char* ext;
        const char* phone;
        int ext_out;
        const char* phone_out;
        int callType;
        int conditionCode;
    } cases[] = {
        {" 9 ", "201", "0123456", 123456, "201", kCallIncoming, 1},
        {" 7 ", "201", "0123456", 201, "0123456", kCallNational, 1},
        {" h ", "201", "4651234", 201, "4651234", kCallLocal, 2},
        {"G", "201", "4651234", 201, "4651234", kCallLocal, 2},
        {" E ", "201", "4651234", 201, "4651234", kCallLocal, 3},
        {"n", "201", "4651234", 201, "4651234", kCallLocal, 3},
        {"", "201", "4651234", 201, "4651234", kCallLocal, 1},
        // an incoming call stays incoming even with an international number
        {" 9 ", "0096", "12", 12, "0096", kCallIncoming, 1},
        // the number too long for an extension reads 0
        {" 9 ", "201", "99999999999", 0, "201", kCallIncoming, 1},
    };
    for (const auto& c : cases) {
        TSetupDataRec s = testSettings();
        s.PBX = 8;
        const CallRec call = decodeOne(s, Fields{.ext = c.ext, .cond = c.cond, .phone = c.phone});
        // Several cases share the same extension and phone and differ only in the condition, so
        // the label carries all three to identify a failure.
        const QString label = QStringLiteral("%1|%2|%3").arg(c.cond, c.ext, c.phone);
        EXPECT_EQ(call.Ext, c.ext_out) << qPrintable(label);
        EXPECT_EQ(call.Phone, QString::fromLatin1(c.phone_out)) << qPrintable(label);
        EXPECT_EQ(call.CallType, c.callType) << qPrintable(label);
        EXPECT_EQ(call.ConditionCode, c.conditionCode) << qPrintable(label);
    }
}

// A second way to recognise an incoming call on type 8: an extension text of six characters swaps
// the two fields even though the condition columns hold no 9.
TEST(FixedDecode, AvayaExtensionTextOfSixCharactersSwaps) {
    TSetupDataRec s = testSettings();
    s.PBX = 8;
    s.CallFormat.Ext = {3, 7};  // "1234567" runs into the condition columns' blank
    QByteArray line = record(Fields{.ext = "", .phone = "0123"});
    // Written straight into the line because record() gives the extension just four columns. Index
    // 2 is column 3; the digits fill columns 3-8 and column 9 stays blank, so the seven-column
    // field trims to six characters. Replacing six bytes with six keeps the phone in its columns.
    line.replace(2, 6, "123456");
    ReceiverRig rig(s);
    rig.receiver.feed(crlf(line));
    ASSERT_EQ(rig.delivered.size(), 1u);
    // The phone text "0123" is read as a number after the swap, so its leading zero is lost, while
    // the extension text is kept as digits in Phone.
    EXPECT_EQ(rig.delivered[0].Ext, 123);
    EXPECT_EQ(rig.delivered[0].Phone, QStringLiteral("123456"));
    EXPECT_EQ(rig.delivered[0].CallType, kCallIncoming);
}

// The receiver refers to the caller's settings and does not work from a copy, so an edit to s
// takes effect without telling it. For the same reason the settings object has to outlive the rig.
TEST(FixedDecode, SettingsChangesApplyFromTheNextRecord) {
    TSetupDataRec s = testSettings();
    ReceiverRig rig(s);
    rig.receiver.feed(crlf(record(Fields{.ext = "201", .trunk = "7"})));
    s.CallFormat.Ext = {11, 3};  // read the trunk columns as the extension from now on
    rig.receiver.feed(crlf(record(Fields{.ext = "201", .trunk = "7"})));
    ASSERT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(rig.delivered[0].Ext, 201);
    EXPECT_EQ(rig.delivered[1].Ext, 7);
}

// A line ends at CR, NUL or SUB. An LF alone completes nothing, and an LF standing before the CR
// does not disturb the record.
TEST(ReadingLoop, TerminatorsEndLinesAndLfIsIgnored) {
    struct Case {
        const char* name;
        // A byte array rather than a C string, so that the NUL case can be given by count; the
        // literal "\0" would be taken as an empty string and test nothing.
        QByteArray tail;
        size_t calls;
    } cases[] = {
        {"CR", "\r", 1},          {"CR LF", "\r\n", 1},  {"NUL", QByteArray(1, '\0'), 1},
        {"SUB", "\x1a", 1},       {"LF alone", "\n", 0}, {"LF CR", "\n\r", 1},
        {"no terminator", "", 0},
    };
    for (const Case& c : cases) {
        const TSetupDataRec s = testSettings();
        ReceiverRig rig(s);
        rig.receiver.feed(record(Fields{}) + c.tail);
        EXPECT_EQ(rig.delivered.size(), c.calls) << c.name;
    }
}

// Line state lives in the receiver between calls, so a record cut at any byte must decode like a
// whole one. The stream has an empty line between the first two records to include that path in
// the comparison.
TEST(ReadingLoop, BytesMayArriveInAnyPieces) {
    const QByteArray stream = crlf(record(Fields{.ext = "201"})) + "\r\n" +
                              crlf(record(Fields{.ext = "202"})) +
                              crlf(record(Fields{.ext = "203"}));
    const TSetupDataRec s = testSettings();
    ReceiverRig whole(s);
    whole.receiver.feed(stream);
    ReceiverRig bytewise(s);
    // The view points at the loop variable, which is gone after the iteration, so the receiver has
    // to take the byte into its own buffer before feed() returns.
    for (const char c : stream) bytewise.receiver.feed(QByteArrayView(&c, 1));
    ASSERT_EQ(whole.delivered.size(), 3u);
    EXPECT_EQ(bytewise.delivered, whole.delivered);
}

// A line of nothing but blanks does not advance the line counter, and its characters are not
// removed from the buffer. They become the first columns of the next line, so this affects every
// position in that record.
TEST(ReadingLoop, BlankLinesAreNotCountedAndTheirBlanksStayInFront) {
    TSetupDataRec s = testSettings();
    // Three columns to the right of the extension's place in record(), to match the three kept
    // blanks.
    s.CallFormat.Ext = {6, 4};
    ReceiverRig rig(s);
    rig.receiver.feed("\r\n\r\n");
    EXPECT_TRUE(rig.delivered.empty());
    rig.receiver.feed("  \t\r\n");
    EXPECT_EQ(rig.receiver.lineBuffer(), QByteArrayView("  \t"));
    EXPECT_EQ(rig.receiver.lineCounter(), 0);
    // The kept blanks shift the next line three columns to the right: columns 6-9 of the
    // image hold the extension written in columns 3-6.
    rig.receiver.feed(crlf(record(Fields{.ext = "201"})));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Ext, 201);
}

// Lines are joined end to end, 50 + 40 = 90 characters, so the positions for the second line
// depend on the actual length of the first. The line break and the empty line in between add
// neither characters nor a count.
TEST(ReadingLoop, TwoLineRecordJoinsLinesWithoutPaddingAndSkipsBlankLines) {
    TSetupDataRec s = testSettings();
    s.LineCount = 2;
    s.CallFormat = CallFormatRec{};
    s.CallFormat.Ext = {51, 4};     // first characters of the second line
    s.CallFormat.Phone = {81, 10};  // last ten characters of the 90-character image
    s.CallFormat.TimeStyle24 = true;
    s.CallFormat.DurFactor = 1;
    const QByteArray first(50, 'a');
    const QByteArray second = "0305" + QByteArray(26, 'b') + "0123456789";
    // The positions above are worked out from this length: 4 + 26 + 10. If the text changes, this
    // stops the test before the column checks mislead.
    ASSERT_EQ(second.size(), 40);
    ReceiverRig rig(s);
    rig.receiver.feed(first + "\r\n\r\n" + second + "\r\n");
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Ext, 305);
    EXPECT_EQ(rig.delivered[0].Phone, QStringLiteral("0123456789"));
    // Completing a record clears both the counter and the buffer, so the next line starts at
    // column 1 again.
    EXPECT_EQ(rig.receiver.lineCounter(), 0);
    EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
}

// The counter is already 1 after the first line and so never equals 0. A check for "at least
// LineCount" would instead complete a record on each line.
TEST(ReadingLoop, LineCountZeroNeverCompletesARecord) {
    TSetupDataRec s = testSettings();
    s.LineCount = 0;
    ReceiverRig rig(s);
    for (int i = 0; i < 5; ++i) rig.receiver.feed(crlf(record(Fields{})));
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_EQ(rig.receiver.lineCounter(), 5);
}

// The mark's columns act only as a switch: first column 0 turns the test off, and otherwise the
// whole line is searched for the mark text. In the second case the "Q" stands in column 59
// although the position says column 1. A rejected line leaves nothing behind that could shift the
// next one.
TEST(ReadingLoop, FirstLineMarkIsLookedForAnywhereInTheFirstLine) {
    struct Case {
        const char* name;
        const char* mark;
        PosFormat markPos;
        QByteArray stream;
        std::vector<int> exts;
    } cases[] = {
        {"a first line without the mark is thrown away; the next is a first line again",
         "N",
         {1, 1},
         "xxxx\r\n" + crlf(record(Fields{.kind = "N", .ext = "301"})),
         {301}},
        {"the mark may stand in any column",
         "Q",
         {1, 1},
         crlf(record(Fields{.kind = "S", .ext = "302", .codeA = "Q"})),
         {302}},
        {"the mark is case-sensitive",
         "n",
         {1, 1},
         crlf(record(Fields{.kind = "N", .ext = "303", .phone = "12"})),
         {}},
        {"an empty mark throws every record away",
         "",
         {1, 1},
         crlf(record(Fields{.ext = "304"})) + crlf(record(Fields{.ext = "305"})),
         {}},
        {"mark columns switched off: no test",
         "Z",
         {0, 4},
         crlf(record(Fields{.ext = "306"})),
         {306}},
    };
    for (const auto& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.FirstLineMark = c.markPos;
        s.CallFormat.FirstLineMarkStr = QString::fromLatin1(c.mark);
        ReceiverRig rig(s);
        rig.receiver.feed(c.stream);
        // Collected into a list so that one comparison checks both the number of records that
        // survived and their order.
        std::vector<int> exts;
        for (const CallRec& call : rig.delivered) exts.push_back(call.Ext);
        EXPECT_EQ(exts, c.exts) << c.name;
    }
}

// Only the line that opens a record is tested. Testing the second line as well would change how
// the lines pair up: here "HDR202" and "HDR203" form one record, and "HDR203" does not open its
// own.
TEST(ReadingLoop, FirstLineMarkIsTestedOnTheFirstLineOfAMultiLineRecord) {
    TSetupDataRec s = testSettings();
    s.LineCount = 2;
    s.CallFormat.FirstLineMark = {1, 3};
    s.CallFormat.FirstLineMarkStr = QStringLiteral("HDR");
    s.CallFormat.Ext = {4, 3};
    ReceiverRig rig(s);
    // A stray second line first: thrown away as a first line without the mark.
    rig.receiver.feed("tail\r\nHDR201\r\ntail\r\nHDR202\r\nHDR203\r\nHDR204\r\n");
    ASSERT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(rig.delivered[0].Ext, 201);
    EXPECT_EQ(rig.delivered[1].Ext, 202);      // its second line holds the mark too: not tested
    EXPECT_EQ(rig.receiver.lineCounter(), 1);  // "HDR204" waits for its second line
}

// The buffer holds 4096 characters, and exactly 4096 still fit. The next one empties it and is
// itself discarded, after which reading resumes at once without waiting for a terminator. The
// lines counted so far stay counted, even though their text is gone.
TEST(ReadingLoop, OverflowEmptiesTheBufferButKeepsTheLineCounter) {
    {
        const TSetupDataRec s = testSettings();
        ReceiverRig rig(s);
        rig.receiver.feed(QByteArray(4096, 'x'));
        EXPECT_EQ(rig.receiver.lineBuffer().size(), 4096);
        rig.receiver.feed("y");
        EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
        rig.receiver.feed(crlf(record(Fields{.ext = "201"})));
        ASSERT_EQ(rig.delivered.size(), 1u);
        EXPECT_EQ(rig.delivered[0].Ext, 201);
    }
    {
        TSetupDataRec s = testSettings();
        s.LineCount = 2;
        s.CallFormat.Ext = {3, 4};
        ReceiverRig rig(s);
        KeptLog log;
        rig.receiver.setLog(&log);
        // The first line stays in the buffer (10 characters); 4087 more take it past 4096.
        rig.receiver.feed("first line\r\n" + QByteArray(4086, 'x'));
        EXPECT_EQ(rig.receiver.lineBuffer().size(), 4096);
        rig.receiver.feed("x");
        EXPECT_EQ(rig.receiver.lineCounter(), 1);
        EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
        // The record completes with the next line alone.
        rig.receiver.feed("N 0207\r\n");
        ASSERT_EQ(rig.delivered.size(), 1u);
        EXPECT_EQ(rig.delivered[0].Ext, 207);
        EXPECT_EQ(log.lines().count(QStringLiteral("*** Buffer overflow ***")), 1);
        // The log receives the discarded bytes too: 12 for the first line with its break, 4087 for
        // the filler and 8 for the last line.
        EXPECT_EQ(log.raw().size(), 12 + 4087 + 8);
    }
}

// Each part is in range on its own but the combination does not exist, so there is no fallback to
// the clock. The record is dropped with a report, which goes to the report handler and to the log.
// Hour 13 with PM passes the range check first and then becomes 13 + 12 = 25.
TEST(ReadingLoop, ImpossibleDatesAndTimesDropTheRecordAndReadingGoesOn) {
    struct Case {
        Fields fields;
        bool style24;
        const char* report;
    } cases[] = {
        {Fields{.day = "31", .month = "06", .year = "15"}, true,
         "Record dropped: invalid date 2015-06-31"},
        {Fields{.day = "29", .month = "02", .year = "23"}, true,
         "Record dropped: invalid date 2023-02-29"},
        {Fields{.hour = "13", .min = "05", .ampm = "PM"}, false,
         "Record dropped: invalid time 25:05 (hour 13 with marker \"PM\")"},
    };
    for (const auto& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.TimeStyle24 = c.style24;
        ReceiverRig rig(s);
        KeptLog log;
        rig.receiver.setLog(&log);
        // Both records arrive in one feed, so the second comes through only if the drop ends that
        // one record and not the loop.
        rig.receiver.feed(crlf(record(c.fields)) +
                          crlf(record(Fields{.ext = "202", .day = "29", .month = "02"})));
        ASSERT_EQ(rig.reports.size(), 1) << c.report;
        EXPECT_EQ(rig.reports[0], QString::fromLatin1(c.report));
        EXPECT_TRUE(log.lines().contains(QString::fromLatin1(c.report)));
        EXPECT_EQ(log.lines().count(QStringLiteral("*** Call Ok ***")), 1) << c.report;
        ASSERT_EQ(rig.delivered.size(), 1u) << c.report;
        EXPECT_EQ(rig.delivered[0].Ext, 202);
        EXPECT_EQ(rig.delivered[0].Date.date(), QDate(2024, 2, 29));  // leap year: fine
        // A dropped record must also leave the busy state cleared, or later bytes would be queued
        // and not read.
        EXPECT_FALSE(rig.receiver.busy());
    }
}

// For each piece the log gets the raw bytes with their terminator, a line break, and then the
// steps taken. The mark line says that the test was made, not that it passed: "xyz" gets it
// without a parsing line. Empty input gets neither, and the LF left over from a CR LF shows up as
// a piece of its own.
TEST(ReadingLoop, DiagnosticLogLinesAndRawBytes) {
    TSetupDataRec s = testSettings();
    s.CallFormat.FirstLineMark = {1, 1};
    s.CallFormat.FirstLineMarkStr = QStringLiteral("N");
    ReceiverRig rig(s);
    KeptLog log;
    rig.receiver.setLog(&log);
    const QByteArray rec = record(Fields{});
    const QByteArray stream = "\r" + crlf(rec) + "xyz\r";
    rig.receiver.feed(stream);
    const QString p = QStringLiteral("*** Processing line ***");
    const QStringList expected = {
        QStringLiteral("raw:\r"),
        QString(),
        p,
        QStringLiteral("raw:") + QString::fromLatin1(rec) + QStringLiteral("\r"),
        QString(),
        p,
        QStringLiteral("*** First line mark ***"),
        QStringLiteral("*** Parsing the call ***"),
        QStringLiteral("*** Call Ok ***"),
        QStringLiteral("raw:\n"),
        QString(),
        p,
        QStringLiteral("raw:xyz\r"),
        QString(),
        p,
        QStringLiteral("*** First line mark ***"),
    };
    EXPECT_EQ(log.events, expected);
    // Joined together, the raw pieces have to give back the input byte for byte, including the LF
    // that the decoder ignores.
    EXPECT_EQ(log.raw(), stream);
    ASSERT_EQ(rig.delivered.size(), 1u);
}

// The 5000 extra characters exceed the 4096 limit, so the overflow path, which also writes to the
// log, runs without a writer as well.
TEST(ReadingLoop, NoLogWriterMeansNoLog) {
    const TSetupDataRec s = testSettings();
    ReceiverRig rig(s);
    rig.receiver.setLog(nullptr);
    rig.receiver.feed(crlf(record(Fields{})) + QByteArray(5000, 'x'));
    EXPECT_EQ(rig.delivered.size(), 1u);
}

// Bytes fed from inside a handler wait until the bytes of the running feed are used up. That is
// why 203, which arrived together with 201, comes before 202; handling 202 then queues 204. Nested
// reading would mix two records in the one line buffer.
TEST(ReadingLoop, FeedFromAHandlerIsQueuedNotNested) {
    const TSetupDataRec s = testSettings();
    ReceiverRig rig(s);
    int depth = 0;
    int maxDepth = 0;
    std::vector<int> order;
    bool busyInside = false;
    // This takes the place of the rig's own display handler, so rig.displayed stays empty here;
    // delivery is separate and still counts four calls.
    rig.receiver.setDisplayHandler([&](const CallRec& c) {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        order.push_back(c.Ext);
        busyInside = rig.receiver.busy();
        // As a message box pumping events would: the port delivers more bytes meanwhile.
        if (c.Ext == 201) rig.receiver.feed(crlf(record(Fields{.ext = "202"})));
        if (c.Ext == 202) rig.receiver.feed(crlf(record(Fields{.ext = "204"})));
        --depth;
    });
    rig.receiver.feed(crlf(record(Fields{.ext = "201"})) + crlf(record(Fields{.ext = "203"})));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(busyInside);
    EXPECT_EQ(order, (std::vector<int>{201, 203, 202, 204}));
    ASSERT_EQ(rig.delivered.size(), 4u);
    EXPECT_FALSE(rig.receiver.busy());
}

// reset() discards the unfinished line and the line count, but not a start record that waits for
// its end record, so a call in progress can still be completed afterwards.
TEST(ReadingLoop, ResetEmptiesTheBufferAndKeepsTheHeldStartRecord) {
    TSetupDataRec s = testSettings();
    s.PBX = 1;
    ReceiverRig rig(s);
    // The duration has to be 0, because a start record that carries a duration is not held.
    rig.receiver.feed(crlf(record(Fields{.kind = "S", .ext = "201", .durM = "00", .durS = "00"})));
    ASSERT_TRUE(rig.receiver.hasHeldStartRecord());
    // Changed only after the start record, which has to complete as a single line. From here "N
    // first line" counts as 1 of 2 and leaves something for reset() to clear.
    s.LineCount = 2;
    rig.receiver.feed("N first line\r\npartial");
    EXPECT_EQ(rig.receiver.lineCounter(), 1);
    rig.receiver.reset();
    EXPECT_EQ(rig.receiver.lineCounter(), 0);
    EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
    EXPECT_FALSE(rig.receiver.busy());
    EXPECT_TRUE(rig.receiver.hasHeldStartRecord());
    EXPECT_EQ(rig.receiver.heldStartRecord().Ext, 201);
}

// Record 202 is already part of the running feed when the reset comes, so it is lost. Bytes fed
// after the reset belong to the new state and are still read, which brings 209.
TEST(ReadingLoop, ResetFromAHandlerDropsTheRestOfThatFeed) {
    const TSetupDataRec s = testSettings();
    ReceiverRig rig(s);
    rig.receiver.setDisplayHandler([&](const CallRec& c) {
        // Stored by hand because this handler replaces the one with which the rig fills this list.
        rig.displayed.push_back(c);
        if (c.Ext == 201) {
            rig.receiver.reset();
            rig.receiver.feed(crlf(record(Fields{.ext = "209"})));
        }
    });
    rig.receiver.feed(crlf(record(Fields{.ext = "201"})) + crlf(record(Fields{.ext = "202"})));
    ASSERT_EQ(rig.displayed.size(), 2u);
    EXPECT_EQ(rig.displayed[0].Ext, 201);
    EXPECT_EQ(rig.displayed[1].Ext, 209);
}

// PBX type 1: "N" complete calls, "S" start and "E" end records, "A" other records.
TEST(StartEndPairing, EndRecordCompletesTheHeldStart) {
    TSetupDataRec s = testSettings();
    s.PBX = 1;
    ReceiverRig rig(s);
    // The minutes are fixed at "00", so durS alone decides whether a record has a duration.
    const auto line = [](const char* kind, const char* ext, const char* trunk, const char* phone,
                         const char* hour, const char* min, const char* durS) {
        return crlf(record(Fields{.kind = kind,
                                  .ext = ext,
                                  .trunk = trunk,
                                  .phone = phone,
                                  .hour = hour,
                                  .min = min,
                                  .durM = "00",
                                  .durS = durS}));
    };
    rig.receiver.feed(line("E", "999", "555", "", "09", "00", "00"));  // nothing held yet
    rig.receiver.feed(line("S", "201", "", "0123456", "10", "00", "00"));
    rig.receiver.feed(line("E", "999", "201", "", "10", "03", "00"));
    rig.receiver.feed(line("E", "999", "202", "", "10", "05", "00"));  // pairs again
    rig.receiver.feed(line("S", "203", "", "777", "10", "06", "12"));  // has a duration
    rig.receiver.feed(line("N", "204", "3", "4651234", "10", "07", "09"));
    rig.receiver.feed(line("A", "205", "", "", "10", "08", "00"));
    rig.receiver.feed(line("X", "206", "", "4651234", "10", "09", "05"));
    rig.receiver.feed(line(" ", "207", "", "4651234", "10", "09", "05"));

    EXPECT_EQ(rig.displayed.size(), 9u);  // every decoded record is shown before pairing
    ASSERT_EQ(rig.delivered.size(), 3u);
    const CallRec& paired = rig.delivered[0];
    EXPECT_EQ(paired.Ext, 201);
    EXPECT_EQ(paired.Dur, 180);
    EXPECT_EQ(paired.Date, at(2024, 3, 15, 10, 0));
    EXPECT_EQ(paired.Phone, QStringLiteral("0123456"));
    EXPECT_EQ(paired.CallType, kCallNational);
    EXPECT_EQ(rig.delivered[1].Ext, 202);
    EXPECT_EQ(rig.delivered[1].Dur, 300);
    EXPECT_EQ(rig.delivered[2].Ext, 204);
    EXPECT_EQ(rig.delivered[2].Dur, 9);
    // The start record is held unchanged.
    EXPECT_EQ(rig.receiver.heldStartRecord().Ext, 201);
    EXPECT_EQ(rig.receiver.heldStartRecord().Dur, 0);
}

// Pairing by kind belongs to type 1. With type 3 the kind column has no effect, and start and end
// records go out as calls of their own.
TEST(StartEndPairing, OtherPbxTypesDeliverEveryKind) {
    TSetupDataRec s = testSettings();
    s.PBX = 3;
    ReceiverRig rig(s);
    for (const char* kind : {"S", "E", "A", "N"})
        rig.receiver.feed(crlf(record(Fields{.kind = kind})));
    EXPECT_EQ(rig.delivered.size(), 4u);
}

// Opening appends, so the earlier content must still be in front. The line break after the raw
// "ab\r" keeps the first message on its own line, and close() adds the final one, which shows as
// the empty line at the end of the file.
TEST(FileCaptureLog, AppendsRawBytesAndLinesAndEndsWithALineBreak) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("PBX.Tx11t"));
    {
        // The inner scope closes this file in its destructor, so "old" is written out before the
        // log opens the same path.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    FileCaptureLog log;
    ASSERT_TRUE(log.open(path).ok());
    TSetupDataRec s = testSettings();
    ReceiverRig rig(s);
    rig.receiver.setLog(&log);
    rig.receiver.feed("ab\r");
    // Closed before the file is read back, since the closing line break is part of the expected
    // content.
    log.close();
    EXPECT_FALSE(log.isOpen());
    QFile in(path);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), QByteArray("old\nab\r\n*** Processing line ***\n"
                                       "*** Parsing the call ***\n*** Call Ok ***\n\n"));

    FileCaptureLog bad;
    const Status st = bad.open(dir.path());  // a folder cannot be opened as a file
    EXPECT_FALSE(st.ok());
    EXPECT_TRUE(st.error().contains(dir.path()));
}

TEST(AccessCodes, LoadFromCsv) {
    const auto ok = accessCodesFromCsv("Acc_code,Acc_ext\r\n12,305\n 47 , 201\n\n");
    ASSERT_TRUE(ok.ok()) << qPrintable(ok.error());
    EXPECT_EQ(ok.value(), (AccessCodeTable{{12, 305}, {47, 201}}));
    EXPECT_TRUE(accessCodesFromCsv("acc_code,ACC_EXT\n").ok());

    struct Case {
        const char* csv;
        const char* errorPart;
    } cases[] = {
        {"Code,Ext\n1,2\n", "header"},
        {"Acc_code,Acc_ext\n12,305\nx1,2\n", "line 3"},
        {"Acc_code,Acc_ext\n12,305\n13,\n", "line 3"},
        {"Acc_code,Acc_ext\n12,305\n12,306\n", "line 3"},
        {"Acc_code,Acc_ext\n99999999999,1\n", "line 2"},
    };
    // Each input breaks one rule: wrong header, a code that is not a number, a missing extension,
    // code 12 listed twice, and a code too large for an int.
    for (const auto& c : cases) {
        const auto r = accessCodesFromCsv(c.csv);
        EXPECT_FALSE(r.ok()) << c.csv;
        EXPECT_TRUE(r.error().contains(QLatin1String(c.errorPart), Qt::CaseInsensitive))
            << c.csv << " -> " << qPrintable(r.error());
    }
}

// Columns are found by name, ignoring case and position, and Acc_text is passed over. A row with a
// null code is skipped. A null extension is read as 0, whereas an empty one in the CSV form is an
// error.
TEST(AccessCodes, LoadFromTableRows) {
    DataSet rows;
    rows.fields = {QStringLiteral("ACC_CODE"), QStringLiteral("Acc_text"),
                   QStringLiteral("acc_ext")};
    rows.rows = {{12, QStringLiteral("boss"), 305},
                 {QVariant(), QStringLiteral("none"), 1},
                 {13, QStringLiteral("guest"), QVariant()}};
    const auto t = accessCodesFromDataSet(rows);
    ASSERT_TRUE(t.ok()) << qPrintable(t.error());
    EXPECT_EQ(t.value(), (AccessCodeTable{{12, 305}, {13, 0}}));

    // One code that is not a number makes the whole load fail, although the rows before it were
    // accepted a moment ago.
    rows.rows.append({QStringLiteral("x"), QStringLiteral("bad"), 1});
    EXPECT_FALSE(accessCodesFromDataSet(rows).ok());
    DataSet noExt;
    noExt.fields = {QStringLiteral("Acc_code")};
    EXPECT_FALSE(accessCodesFromDataSet(noExt).ok());
}

}  // namespace
}  // namespace quorvane
