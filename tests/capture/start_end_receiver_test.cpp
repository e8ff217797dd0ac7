// The start/end receiver (PBX type 3): record kinds, field rules of a line, start and end lines
// completing one call, the reading loop (CR, LF, empty lines, overflow, chunk boundaries), the
// diagnostic log, dropped lines, re-entrant feeding and the "Meredian 2" sample.
#include "capture_test_support.h"
#include "receiver_rig.h"

#include "capture/pbx_profiles.h"
#include "capture/start_end_receiver.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace quorvane {
namespace {

using test::at;
using test::fixedClock;
using test::KeptLog;
using test::place;

// The test layout, columns counted from 1:
//   1 kind | 3-8 ext | 10-16 trunk | 18-19 month | 21-22 day | 24-25 hour | 27-28 minute |
//   29-30 am/pm | 32-33 dur h | 35-36 dur m | 38-39 dur s | 41-58 phone | 60-63 year |
//   65.. free text (where a caller-ID marker goes)
struct Fields {
    // The defaults describe one complete line, so a test names just the columns it is about.
    // Designated initializers must follow declaration order, so moving a member here breaks the
    // tests that use them.
    const char* kind = "N";
    const char* ext = "DN0133";
    const char* trunk = "T004000";
    const char* month = "11";
    const char* day = "22";
    const char* hour = "21";
    const char* min = "18";
    const char* ampm = "";
    const char* durH = "00";
    const char* durM = "00";
    const char* durS = "13";
    const char* phone = "4651234";
    // The default format has no year position, so this text is read only by tests that also set
    // CallFormat.Year.
    const char* year = "";
    const char* tail = "";
};

QByteArray line(const Fields& f) {
    // Columns 60 to 63 are the last ones placed, so column 64 stays blank and the tail begins at
    // column 65.
    QByteArray l(64, ' ');
    // Text is placed at the left of its columns and the rest stays blank. A text that is too long
    // fails the test inside place, but that returns only from place: this function goes on and
    // leaves the field blank.
    place(l, 1, 1, f.kind);
    place(l, 3, 6, f.ext);
    place(l, 10, 7, f.trunk);
    place(l, 18, 2, f.month);
    place(l, 21, 2, f.day);
    place(l, 24, 2, f.hour);
    place(l, 27, 2, f.min);
    place(l, 29, 2, f.ampm);
    place(l, 32, 2, f.durH);
    place(l, 35, 2, f.durM);
    place(l, 38, 2, f.durS);
    place(l, 41, 18, f.phone);
    place(l, 60, 4, f.year);
    return l + f.tail;
}

// The PBX ends its lines with CR LF.
QByteArray crlf(const Fields& f) {
    return line(f) + "\r\n";
}

// Returned by value so that a test can change its own copy. A Rig keeps reading the settings it
// was given, so the copy must be a named variable that lives as long as the rig.
TSetupDataRec testSettings() {
    TSetupDataRec s;
    s.PBX = 3;
    s.IntLPrefix = QStringLiteral("00");
    s.NatPrefix = QStringLiteral("0");
    // The tariff a local call gets when no key matches its number.
    s.LocalCost = Money::fromRaw(2500);
    CallFormatRec& f = s.CallFormat;
    // Clearing the format first leaves the fields not set below at their defaults; for Year that
    // means no position, so the clock supplies the year.
    f = CallFormatRec{};
    f.Ext = {3, 6};
    f.Trunk = {10, 7};
    f.Month = {18, 2};
    f.Day = {21, 2};
    f.Hour = {24, 2};
    f.Min = {27, 2};
    f.AmPm = {29, 2};
    f.dHour = {32, 2};
    f.DMin = {35, 2};
    f.dSec = {38, 2};
    f.Phone = {41, 18};
    // A factor of 1 takes the seconds columns as they are; the duration tests change it.
    f.DurFactor = 1;
    f.TimeStyle24 = true;
    return s;
}

// The test settings unchanged, for receivers that only read them.
const TSetupDataRec& baseSettings() {
    // Static storage lets any rig in this file refer to these settings for its whole life, which a
    // temporary would not.
    static const TSetupDataRec settings = testSettings();
    return settings;
}

// A receiver whose handlers append to displayed, delivered and reports.
using Rig = test::CollectingRig<StartEndReceiver>;

// Feeds one line; the one delivered call, or a null Date when none came out.
CallRec decodeOne(const TSetupDataRec& settings, const Fields& fields,
                  const TariffKeyList& keys = {}) {
    // A temporary passed as settings is fine here, because it lives until this function returns
    // and the rig is gone before that. Passing one straight to a Rig does not compile, as that
    // constructor is deleted.
    Rig rig(settings, keys);
    rig.receiver.feed(crlf(fields));
    EXPECT_LE(rig.delivered.size(), 1u);
    // Each call that is shown must also be stored, in the same order and with the same contents.
    EXPECT_EQ(rig.displayed, rig.delivered);
    return rig.delivered.empty() ? CallRec{} : rig.delivered.front();
}

TEST(StartEndDecode, CompleteLineReadsEveryField) {
    const CallRec c = decodeOne(testSettings(), Fields{});
    EXPECT_EQ(c.Ext, 133);
    EXPECT_EQ(c.Trunk, 4000);
    EXPECT_EQ(c.Date, at(2024, 11, 22, 21, 18));  // no year in the format: the current year
    EXPECT_EQ(c.Dur, 13);
    EXPECT_EQ(c.Phone, QStringLiteral("4651234"));
    EXPECT_EQ(c.CallType, kCallLocal);
    // No keys are given, so the price is the LocalCost of the settings.
    EXPECT_EQ(c.Tariff, Money::fromRaw(2500));
    // Not read by this receiver.
    EXPECT_EQ(c.ConditionCode, 0);
    EXPECT_EQ(c.Acc_code, 0);
    EXPECT_EQ(c.Acc_ext, 0);
    EXPECT_TRUE(c.Code_a.isEmpty());
    EXPECT_TRUE(c.Code_b.isEmpty());
}

TEST(StartEndDecode, ExtensionAndTrunkAreTheDigitsOfTheirColumns) {
    struct Case {
        const char* ext;
        const char* trunk;
        int expectedExt;
        int expectedTrunk;
    } cases[] = {
        {"DN0133", "T004000", 133, 4000},
        {"  133 ", "   7   ", 133, 7},  // blanks around the digits do not matter
        {"1-2 3", "T0A0B9", 123, 9},    // digits anywhere in the columns, in order
        {"DN", "T", 0, 0},              // no digits
        {"", "", 0, 0},                 // blank columns
        {"-5", "+12", 5, 12},           // a sign is no digit
        {"999999", "9999999", 999999, 9999999},
    };
    for (const Case& c : cases) {
        // The number, and the default duration of 13 seconds, keep the line a call even in the
        // rows whose extension reads 0; otherwise nothing would be stored and there would be no
        // columns to compare.
        const CallRec call =
            decodeOne(testSettings(), Fields{.ext = c.ext, .trunk = c.trunk, .phone = "4651234"});
        EXPECT_EQ(call.Ext, c.expectedExt) << c.ext;
        EXPECT_EQ(call.Trunk, c.expectedTrunk) << c.trunk;
    }
}

TEST(StartEndDecode, TooManyDigitsForAnIntegerReadZero) {
    TSetupDataRec s = testSettings();
    // Two fields may share columns. The twelve digits exceed 2147483647, so the extension reads 0,
    // while the phone keeps them because it is text.
    s.CallFormat.Ext = {41, 18};  // the phone columns: 12 digits
    const CallRec call = decodeOne(s, Fields{.phone = "123456789012"});
    EXPECT_EQ(call.Ext, 0);
    EXPECT_EQ(call.Phone, QStringLiteral("123456789012"));
}

// This receiver differs from the shared date rule in one value: a year of 0 means the current
// year, so "00" gives 2024 and not 2000. The other two-digit years follow the window, with 49
// giving 2049 and 50 giving 1950.
TEST(StartEndDecode, YearRuleFillsInTheCurrentYear) {
    struct Case {
        int16_t yearStart;
        int16_t yearLength;
        const char* year;
        int expected;
    } cases[] = {
        {0, 0, "", 2024},     // no year position
        {0, 2, "05", 2024},   // a length without a start is still no year
        {60, 2, "00", 2024},  // 0 is the current year, not 2000
        {60, 2, "  ", 2024},  // a blank year reads 0
        {60, 2, "01", 2001},   {60, 2, "49", 2049},   {60, 2, "50", 1950},
        {60, 2, "98", 1998},   {60, 2, "99", 2024},  // outside the window: the current year
        {60, 4, "1999", 1999}, {60, 4, "2050", 2050}, {60, 4, "2051", 2024},
        {60, 4, "1949", 2024}, {60, 2, "5 ", 2024},  // a trailing blank reads 0
        {60, 2, "-3", 2024},
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.Year = {c.yearStart, c.yearLength};
        const CallRec call = decodeOne(s, Fields{.year = c.year});
        EXPECT_EQ(call.Date, at(c.expected, 11, 22, 21, 18))
            << c.yearStart << "," << c.yearLength << " '" << c.year << "'";
    }
}

// The test clock stands at 15 March 2024. Month and day are replaced independently, so 13/07
// becomes 7 March and 06/32 becomes 15 June.
TEST(StartEndDecode, MonthAndDayFallBackToToday) {
    struct Case {
        const char* month;
        const char* day;
        QDate expected;
    } cases[] = {
        {"06", "07", QDate(2024, 6, 7)},  {"13", "07", QDate(2024, 3, 7)},
        {"00", "07", QDate(2024, 3, 7)},  {" 1", "07", QDate(2024, 1, 7)},
        {"1 ", "07", QDate(2024, 3, 7)},  // a trailing blank reads 0: the current month
        {"06", "32", QDate(2024, 6, 15)}, {"06", "", QDate(2024, 6, 15)},
        {"02", "29", QDate(2024, 2, 29)},  // the current year 2024 is a leap year
    };
    for (const Case& c : cases) {
        const CallRec call = decodeOne(testSettings(), Fields{.month = c.month, .day = c.day});
        EXPECT_EQ(call.Date.date(), c.expected) << c.month << "/" << c.day;
    }
}

// The marker counts only in the 12-hour style: " 2" with "pm" gives 14, while "02" with "PM" stays
// 2 in the 24-hour style. Hour 25 and minute 61 each read 0 rather than dropping the line.
TEST(StartEndDecode, TimeRuleWithMarkerAndTwentyFourHourStyle) {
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
        {"09", "15", "  ", false, 9, 15},  // a blank marker changes nothing
        {"25", "61", "", true, 0, 0},      // out of range reads 0
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.TimeStyle24 = c.style24;
        const CallRec call = decodeOne(s, Fields{.hour = c.hour, .min = c.min, .ampm = c.ampm});
        EXPECT_EQ(call.Date, at(2024, 11, 22, c.expectedHour, c.expectedMinute))
            << c.hour << ":" << c.min << " " << c.ampm;
    }
}

// The clock reads 2024-03-15 09:30:45. Date and time are taken from it separately, so with just
// the system date on, the line's own 21:18 is kept.
TEST(StartEndDecode, SystemDateAndTime) {
    struct Case {
        bool sysDate;
        bool sysTime;
        DateTime expected;
    } cases[] = {
        {true, false, at(2024, 3, 15, 21, 18)},
        {false, true, at(2024, 11, 22, 9, 30, 45)},  // with its seconds, no milliseconds
        {true, true, at(2024, 3, 15, 9, 30, 45)},
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.UseSysDate = c.sysDate;
        s.CallFormat.UseSysTime = c.sysTime;
        // Fields that the clock replaces hold what the rules could not read.
        const CallRec call =
            decodeOne(s, Fields{.month = c.sysDate ? "xx" : "11", .hour = c.sysTime ? "99" : "21"});
        EXPECT_EQ(call.Date, c.expected) << c.sysDate << c.sysTime;
    }
}

// The duration is hours * 3600 + minutes * 60 + seconds * factor. With factor 6, 00:12:03 gives
// 720 + 18 = 738; with factor 0 the seconds columns count for nothing and 00:01:30 gives 60.
TEST(StartEndDecode, DurationWithSecondsFactor) {
    struct Case {
        int factor;
        const char* h;
        const char* m;
        const char* s;
        int dur;
    } cases[] = {
        {6, "00", "12", "03", 738},  {1, "01", "02", "03", 3723},
        {1, " 1", "00", "00", 3600}, {1, "1 ", "00", "09", 9},  // a trailing blank reads 0
        {0, "00", "01", "30", 60},
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.DurFactor = static_cast<int16_t>(c.factor);
        const CallRec call = decodeOne(s, Fields{.durH = c.h, .durM = c.m, .durS = c.s});
        EXPECT_EQ(call.Dur, c.dur) << c.factor << " " << c.h << ":" << c.m << ":" << c.s;
    }
}

// The steps show in "9-00966 1 234": the digits are 9009661234, the outgoing prefix 9 goes, then
// 00 marks the number as international, and key 966 matches and is removed too, leaving "1234".
// Where no key matches, the dialling prefix stays in the number, as in the national row, which is
// also cut from 16 digits to 15.
TEST(StartEndDecode, NumberPrefixAndCallerIdRules) {
    const TariffKeyList keys({test::internationalKey966()});
    struct Case {
        const char* phone;
        const char* prefix;
        const char* callerId;
        const char* tail;
        const char* expectedPhone;
        int callType;
        int keyId;
    } cases[] = {
        {"00966123456", "", "", "", "123456", kCallInternational, 7},
        {"9-00966 1 234", "9", "", "", "1234", kCallInternational, 7},
        {"99-123", "9", "", "", "9123", kCallLocal, 0},  // the prefix goes once only
        {"0123456789012345", "", "", "", "012345678901234", kCallNational, 0},  // 15 digits
        {"", "", "", "", "", kCallIncoming, 0},     // blank number: incoming
        {"---", "", "", "", "", kCallIncoming, 0},  // no digits: incoming
        {"9", "9", "", "", "", kCallIncoming, 0},   // nothing after the prefix
        // With a caller-ID marker the marker alone decides, and no key is looked up.
        {"00966123456", "", "CLI", "CLI", "00966123456", kCallIncoming, 0},
        {"00966123456", "", "CLI", "", "00966123456", 0, 0},
        {"00966123456", "", " ", " ", "123456", kCallInternational, 7},  // a blank marker
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.OutgoingPrefix = QString::fromLatin1(c.prefix);
        s.CallerID = QString::fromLatin1(c.callerId);
        // The tail puts the marker at column 65, behind the field columns. When a marker is
        // configured but the line lacks it, the call type stays 0 instead of being worked out from
        // the number.
        const CallRec call = decodeOne(s, Fields{.phone = c.phone, .tail = c.tail}, keys);
        EXPECT_EQ(call.Phone, QString::fromLatin1(c.expectedPhone)) << c.phone;
        EXPECT_EQ(call.CallType, c.callType) << c.phone << " marker '" << c.callerId << "'";
        EXPECT_EQ(call.Key_id, c.keyId) << c.phone;
    }
}

TEST(StartEndDecode, InternalRangeSeesTheTrunkOfTheLine) {
    TSetupDataRec s = testSettings();
    s.UseInternalCalls = true;
    s.ExtStart = 100;
    s.ExtEnd = 299;
    // A blank trunk reads 0, and 205 lies within 100 to 299, so the call is internal. The next
    // line has the same number but a trunk, and that alone makes it an outside call.
    EXPECT_EQ(decodeOne(s, Fields{.trunk = "", .phone = "205"}).CallType, kCallInternal);
    EXPECT_EQ(decodeOne(s, Fields{.trunk = "T4000", .phone = "205"}).CallType, kCallLocal);
}

// "DN0000" has digits but reads 0, which counts as no extension. The default trunk 4000 is present
// in each row, so a trunk by itself does not make a call.
TEST(StartEndDecode, ACallNeedsANumberADurationOrAnExtension) {
    struct Case {
        const char* ext;
        const char* phone;
        const char* durS;
        bool delivered;
    } cases[] = {
        {"", "", "00", false},       {"DN0000", "", "00", false}, {"DN0133", "", "00", true},
        {"", "4651234", "00", true}, {"", "", "05", true},
    };
    for (const Case& c : cases) {
        Rig rig(baseSettings());
        rig.receiver.feed(crlf(Fields{.ext = c.ext, .durS = c.durS, .phone = c.phone}));
        EXPECT_EQ(rig.delivered.size(), c.delivered ? 1u : 0u) << c.ext << "|" << c.phone;
        EXPECT_EQ(rig.displayed.size(), rig.delivered.size());
    }
}

// Record kinds and start/end completion, as sequences of lines and the calls they store.
Fields startLine(const char* hour, const char* min, const char* phone = "0123") {
    // The duration columns are zero, so any duration of a completed pair has to come from the
    // times of its two lines.
    return Fields{.kind = "S",
                  .ext = "DN0140",
                  .trunk = "T004001",
                  .hour = hour,
                  .min = min,
                  .durS = "00",
                  .phone = phone};
}
Fields endLine(const char* hour, const char* min) {
    // The end line prints the trunk in the extension columns and the extension in the trunk
    // columns.
    return Fields{.kind = "E",
                  .ext = "DN4001",
                  .trunk = "T000140",
                  .hour = hour,
                  .min = min,
                  .durS = "00",
                  .phone = ""};
}

TEST(StartEndPairing, EndLineCompletesTheStartLine) {
    TariffKey local;
    local.Key_id = 3;
    local.Key_Type = kCallLocal;
    local.Key_Code = QStringLiteral("012");
    local.Cost = Money::fromUnits(1);
    TSetupDataRec s = testSettings();
    // With the national prefix "0" still set, "0123" would be classified as national and the local
    // key would not be tried.
    s.NatPrefix.clear();  // the number is looked up among the local keys
    Rig rig(s, TariffKeyList({local}));
    rig.receiver.feed(crlf(startLine("10", "00")));
    EXPECT_TRUE(rig.delivered.empty());
    // The start is held back, neither shown nor stored, until an end line arrives.
    ASSERT_NE(rig.receiver.waitingStart(), nullptr);
    rig.receiver.feed(crlf(endLine("10", "02")));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.displayed, rig.delivered);
    const CallRec& c = rig.delivered[0];
    EXPECT_EQ(c.Date, at(2024, 11, 22, 10, 2));  // the end
    // From 10:00 to 10:02 is 120 seconds; the duration columns of both lines hold zero.
    EXPECT_EQ(c.Dur, 120);
    EXPECT_EQ(c.Phone, QStringLiteral("0123"));  // the start's number and classification
    EXPECT_EQ(c.CallType, kCallLocal);
    EXPECT_EQ(c.Key_id, 3);
    EXPECT_EQ(c.Tariff, Money::fromUnits(1));
    EXPECT_EQ(c.Ext, 140);     // from the end line's trunk columns
    EXPECT_EQ(c.Trunk, 4001);  // from the end line's extension columns
    // The start is released once used, so a second end line finds nothing to complete.
    EXPECT_EQ(rig.receiver.waitingStart(), nullptr);
}

TEST(StartEndPairing, SequencesOfLines) {
    // The numbers differ from line to line, so the list of stored numbers shows which lines
    // produced calls and in what order.
    const QByteArray n1 = crlf(Fields{.ext = "DN0201", .phone = "111"});
    const QByteArray n2 = crlf(Fields{.ext = "DN0202", .phone = "222"});
    const QByteArray s1000 = crlf(startLine("10", "00"));
    const QByteArray s1001 = crlf(startLine("10", "01", "555"));
    const QByteArray e1002 = crlf(endLine("10", "02"));
    // "A" is a known kind that stores nothing but does cancel a waiting start. An unknown letter
    // such as "Z" leaves the start waiting, and the rows below depend on that difference.
    const QByteArray a = crlf(Fields{.kind = "A", .phone = "999"});
    struct Case {
        const char* name;
        QByteArray input;
        std::vector<QString> phones;  // of the stored calls, in order
    } cases[] = {
        {"complete line", n1, {"111"}},
        {"start alone is not stored", s1000, {}},
        {"start and end", s1000 + e1002, {"0123"}},
        {"an empty line between start and end", s1000 + "\r\n" + e1002, {"0123"}},
        {"other record clears the start", s1000 + a + e1002, {}},
        {"other record alone", a, {}},
        {"end without a start", e1002, {}},
        {"second end stores nothing more", s1000 + e1002 + e1002, {"0123"}},
        {"end after a complete line does not store it again", n1 + e1002, {"111"}},
        {"complete line inside a start and its end", s1000 + n1 + e1002, {"111", "0123"}},
        {"a second start replaces the first", s1000 + s1001 + e1002, {"555"}},
        // Lines of no known kind read nothing and store nothing: the call before them is not
        // stored again.
        {"unknown kind after a call", n1 + crlf(Fields{.kind = "X"}) + n2, {"111", "222"}},
        {"lower-case kind", n1 + crlf(Fields{.kind = "n"}), {"111"}},
        {"blank kind", n1 + crlf(Fields{.kind = " "}), {"111"}},
        {"digit kind", n1 + "0123 DN0133\r\n", {"111"}},
        {"NUL kind", n1 + QByteArray(1, '\0') + "N DN0133\r\n", {"111"}},
        {"unknown kind keeps the start waiting",
         s1000 + crlf(Fields{.kind = "Z"}) + e1002,
         {"0123"}},
    };
    for (const Case& c : cases) {
        // A fresh receiver for each row, because a start left waiting by one row would otherwise
        // be completed by an end line in the next.
        Rig rig(baseSettings());
        rig.receiver.feed(c.input);
        std::vector<QString> phones;
        for (const CallRec& call : rig.delivered) phones.push_back(call.Phone);
        EXPECT_EQ(phones, c.phones) << c.name;
        EXPECT_EQ(rig.displayed, rig.delivered) << c.name;
        // Skipping a line because of its kind is silent; reports are for lines dropped over a bad
        // date or time.
        EXPECT_TRUE(rig.reports.isEmpty()) << c.name;
    }
}

TEST(StartEndPairing, EndBeforeStartGivesNoNegativeDuration) {
    Rig rig(baseSettings());
    // The difference would be -180 seconds. It is held at 0, and the call is still stored with the
    // date of its end.
    rig.receiver.feed(crlf(startLine("10", "05")) + crlf(endLine("10", "02")));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Dur, 0);
    EXPECT_EQ(rig.delivered[0].Date, at(2024, 11, 22, 10, 2));
}

TEST(StartEndPairing, EndOnTheNextDayCountsAcrossMidnight) {
    Rig rig(baseSettings());
    Fields start = startLine("23", "59");
    Fields end = endLine("00", "01");
    // The start keeps the default day, 22. Without this change the end would lie almost a day
    // before the start and the duration would be 0 instead of 120.
    end.day = "23";
    rig.receiver.feed(crlf(start) + crlf(end));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Dur, 120);
}

TEST(StartEndPairing, StartWithoutNumberIsStoredAsIncomingForTheEndsExtension) {
    Rig rig(baseSettings());
    // Both lines carry the same time and no number, so the extension 140 from the end line is what
    // makes this a call at all.
    rig.receiver.feed(crlf(startLine("10", "00", "")) + crlf(endLine("10", "00")));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].CallType, kCallIncoming);
    EXPECT_EQ(rig.delivered[0].Ext, 140);
    EXPECT_EQ(rig.delivered[0].Dur, 0);
}

// Lines whose date or time is not a real moment are dropped and reported; reading goes on.
TEST(StartEndDropped, ImpossibleDateOrTimeDropsTheLine) {
    TSetupDataRec s = testSettings();
    // Needed for the PM row: in the 24-hour style the marker is ignored and 13:05 would be a good
    // time. Here 13 becomes 25.
    s.CallFormat.TimeStyle24 = false;
    struct Case {
        const char* name;
        QByteArray input;
        const char* report;
        std::vector<int> exts;  // of the stored calls
    } cases[] = {
        {"complete line on 30 February",
         crlf(Fields{.month = "02", .day = "30"}),
         "Record dropped: invalid date 2024-02-30",
         {}},
        {"complete line at 13 PM",
         crlf(Fields{.hour = "13", .min = "05", .ampm = "PM"}),
         "Record dropped: invalid time 25:05 (hour 13 with marker \"PM\")",
         {}},
        {"start on 31 April: its end stores nothing",
         crlf(Fields{.kind = "S", .month = "04", .day = "31"}) + crlf(endLine("10", "00")),
         "Record dropped: invalid date 2024-04-31",
         {}},
        {"end on 31 June: the start is used up",
         crlf(startLine("10", "00")) + crlf(Fields{.kind = "E", .month = "06", .day = "31"}) +
             crlf(endLine("10", "01")),
         "Record dropped: invalid date 2024-06-31",
         {}},
        {"the next line is read",
         crlf(Fields{.month = "02", .day = "30"}) + crlf(Fields{}),
         "Record dropped: invalid date 2024-02-30",
         {133}},
    };
    for (const Case& c : cases) {
        // The days 30 and 31 pass the date rule, which looks only at the range 1 to 31. The line
        // is dropped later, when no such calendar day exists.
        Rig rig(s);
        KeptLog log;
        rig.receiver.setLog(&log);
        rig.receiver.feed(c.input);
        std::vector<int> exts;
        for (const CallRec& call : rig.delivered) exts.push_back(call.Ext);
        EXPECT_EQ(exts, c.exts) << c.name;
        // Exactly one report per row. An end line whose start was dropped or already used up
        // stores nothing and adds no report of its own.
        EXPECT_EQ(rig.reports, QStringList{QString::fromLatin1(c.report)}) << c.name;
        EXPECT_EQ(log.lines(), QStringList{QString::fromLatin1(c.report)}) << c.name;
        EXPECT_FALSE(rig.receiver.busy()) << c.name;
    }
}

// The reading loop.
TEST(StartEndReadingLoop, LineEnds) {
    // CR alone ends a line and LF is ignored wherever it stands, which is why CR LF, LF CR and a
    // stray LF in the middle of the text all give the same call.
    const QByteArray l = line(Fields{});
    struct Case {
        const char* name;
        QByteArray input;
        size_t calls;
    } cases[] = {
        {"CR", l + "\r", 1},
        {"CR LF", l + "\r\n", 1},
        {"LF CR", l + "\n\r", 1},
        {"LF alone ends no line", l + "\n", 0},
        {"no terminator yet", l, 0},
        {"two CRs: the empty line between is ignored", l + "\r\r" + l + "\r", 2},
        {"blank lines only", "\r\n\r\n  \r\n", 0},
        {"LF inside a line is dropped", l.left(30) + "\n" + l.mid(30) + "\r", 1},
    };
    for (const Case& c : cases) {
        Rig rig(baseSettings());
        rig.receiver.feed(c.input);
        ASSERT_EQ(rig.delivered.size(), c.calls) << c.name;
        // Compared with a call decoded from a plain CR LF line, so an LF dropped at the wrong
        // place, shifting the columns, would show up.
        for (const CallRec& call : rig.delivered)
            EXPECT_EQ(call, decodeOne(testSettings(), Fields{})) << c.name;
    }
}

TEST(StartEndReadingLoop, NulAndSubAreOrdinaryCharacters) {
    Rig rig(baseSettings());
    // A NUL in the phone columns and a SUB after them: neither ends the line.
    QByteArray l = line(Fields{.phone = "465"});
    // Index 44 is column 45. The phone begins at column 41, so "465" fills 41 to 43, the NUL
    // follows a blank, and the digit after it still joins the number: "4651".
    l[44] = '\0';
    l[45] = '1';
    l.append('\x1a');
    l.append("\r\n");
    rig.receiver.feed(l);
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Phone, QStringLiteral("4651"));
    EXPECT_EQ(rig.delivered[0].Ext, 133);
}

TEST(StartEndReadingLoop, LineAtTheLimitIsReadAndOneMoreOverflows) {
    QByteArray atLimit = line(Fields{});
    // Blanks bring the line to exactly the limit without changing a field. The terminators sent
    // after it do not count towards the limit.
    atLimit.append(QByteArray(kLineBufferLimit - atLimit.size(), ' '));
    {
        Rig rig(baseSettings());
        KeptLog log;
        rig.receiver.setLog(&log);
        rig.receiver.feed(atLimit + "\r\n");
        EXPECT_EQ(rig.delivered.size(), 1u);
        EXPECT_TRUE(log.lines().isEmpty());
    }
    {
        // The overflowing character empties the buffer; the rest of that line, up to its CR,
        // is not read as a line of its own even when it looks like one.
        Rig rig(baseSettings());
        KeptLog log;
        rig.receiver.setLog(&log);
        // This text would be a valid call for extension 777 if reading resumed right after the
        // overflow, so its absence from the result proves that the skip lasts until the CR.
        const QByteArray tail = line(Fields{.ext = "DN0777"});
        const QByteArray input = atLimit + "x" + tail + "\r\n" + crlf(Fields{.ext = "DN0888"});
        rig.receiver.feed(input);
        ASSERT_EQ(rig.delivered.size(), 1u);
        EXPECT_EQ(rig.delivered[0].Ext, 888);
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("*** Buffer overflow ***")});
        EXPECT_EQ(log.raw(), input);  // every received byte, terminators included
    }
    {
        // Twice the limit without a terminator overflows once: the rest of the line is skipped.
        Rig rig(baseSettings());
        KeptLog log;
        rig.receiver.setLog(&log);
        rig.receiver.feed(QByteArray(2 * kLineBufferLimit + 10, 'N'));
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("*** Buffer overflow ***")});
        // Skipped characters are not collected, so the buffer stays empty however long the line
        // goes on.
        EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
        // The CR ends the skipped line, and the next line is then read normally.
        rig.receiver.feed("\r" + crlf(Fields{}));
        EXPECT_EQ(rig.delivered.size(), 1u);
    }
}

TEST(StartEndReadingLoop, LogHoldsEveryByteAndNoProgressLines) {
    Rig rig(baseSettings());
    KeptLog log;
    rig.receiver.setLog(&log);
    // The unfinished "partial" at the end shows that bytes are logged as they arrive and not when
    // a line is complete. The pair and the complete line give the two calls.
    const QByteArray input = crlf(startLine("10", "00")) + "\r\n" + crlf(endLine("10", "02")) +
                             crlf(Fields{}) + crlf(Fields{.kind = "A"}) + "partial";
    rig.receiver.feed(input);
    EXPECT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(log.raw(), input);
    EXPECT_TRUE(log.lines().isEmpty());
}

// A mixed stream of lines, blank lines and stray bytes, as the PBX would print it.
QByteArray mixedStream() {
    // Four calls come out of this: the default line, the pair ended at 10:02, extension 152 and
    // the pair ended at 11:10. The line for 30 February gives the single report. The unknown "X"
    // line sits inside a pair on purpose, and the two LFs belong to no line.
    return crlf(Fields{}) + crlf(startLine("10", "00")) + "\r\n" + crlf(Fields{.kind = "X"}) +
           crlf(endLine("10", "02")) + crlf(Fields{.kind = "A"}) +
           crlf(Fields{.ext = "DN0152", .trunk = "T004002", .phone = "0096650123456"}) +
           crlf(Fields{.month = "02", .day = "30"}) + "\n\n" + crlf(startLine("11", "00", "777")) +
           crlf(endLine("11", "10"));
}

TEST(StartEndReadingLoop, SplitAtEveryBytePositionGivesTheSameCalls) {
    const QByteArray input = mixedStream();
    Rig whole(baseSettings());
    whole.receiver.feed(input);
    ASSERT_EQ(whole.delivered.size(), 4u);
    ASSERT_EQ(whole.reports.size(), 1);
    // Both ends are included, so one of the two feeds is empty at the first and last cut. In
    // between, the cuts also fall inside fields and between a CR and its LF.
    for (qsizetype cut = 0; cut <= input.size(); ++cut) {
        Rig rig(baseSettings());
        rig.receiver.feed(QByteArrayView(input).first(cut));
        rig.receiver.feed(QByteArrayView(input).sliced(cut));
        // ASSERT stops at the first bad cut; with EXPECT one mistake could repeat for hundreds of
        // positions.
        ASSERT_EQ(rig.delivered, whole.delivered) << "cut at " << cut;
        ASSERT_EQ(rig.reports, whole.reports) << "cut at " << cut;
    }
    Rig bytewise(baseSettings());
    test::feedBytewise(bytewise.receiver, input);
    EXPECT_EQ(bytewise.delivered, whole.delivered);
}

// A small deterministic generator, so that a failure can be reproduced.
struct Lcg {
    uint32_t state;
    uint32_t next() {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on every
        // platform.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat quickly, the lowest one simply alternating, and
        // callers take small remainders; dropping eight bits avoids that pattern.
        return state >> 8;
    }
};

TEST(StartEndReadingLoop, MalformedInputNeverCrashesOrDependsOnChunking) {
    // Pieces of real lines, kind letters, terminators and arbitrary bytes in random order.
    const QByteArray pieces[] = {"N",
                                 "S",
                                 "E",
                                 "A",
                                 "X",
                                 "\r",
                                 "\n",
                                 "\r\n",
                                 QByteArray(1, '\0'),
                                 "\x1a",
                                 "\xff",
                                 line(Fields{}),
                                 line(startLine("10", "00")),
                                 line(endLine("10", "02")),
                                 line(Fields{.month = "02", .day = "30"}),
                                 line(Fields{.hour = "13", .ampm = "PM"}),
                                 "DN0133",
                                 "T004000",
                                 "99999999999999999999",
                                 "  12/31 ",
                                 "-",
                                 "0096650123456"};
    TSetupDataRec s = testSettings();
    // Lets the 13 PM piece produce an invalid time, so dropped lines are part of the mix as well.
    s.CallFormat.TimeStyle24 = false;
    s.CallFormat.Year = {60, 4};
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The seed fixes the input and the chunk sizes together, so the seed printed by a failure
        // is enough to repeat it.
        Lcg rng{seed};
        QByteArray input;
        const int count = 20 + static_cast<int>(rng.next() % 200);
        for (int i = 0; i < count; ++i) {
            // About one piece in eight is a single arbitrary byte; the others are drawn from the
            // list, so that real lines still turn up often.
            if (rng.next() % 8 == 0)
                input.append(static_cast<char>(rng.next() & 0xff));
            else
                input.append(pieces[rng.next() % std::size(pieces)]);
        }
        Rig whole(s);
        whole.receiver.feed(input);
        Rig chunked(s);
        for (qsizetype pos = 0; pos < input.size();) {
            // Chunks are 1 to 17 bytes long, and the minimum keeps the last one inside the input.
            const qsizetype n =
                std::min(1 + static_cast<qsizetype>(rng.next() % 17), input.size() - pos);
            chunked.receiver.feed(QByteArrayView(input).sliced(pos, n));
            pos += n;
        }
        EXPECT_EQ(chunked.delivered, whole.delivered) << "seed " << seed;
        EXPECT_EQ(chunked.reports, whole.reports) << "seed " << seed;
        EXPECT_FALSE(whole.receiver.busy());
        // These hold for a stored call whatever was fed: impossible dates were dropped, numbers
        // are cut to 15 digits, and a record with no number, duration or extension is no call.
        for (const CallRec& c : whole.delivered) {
            EXPECT_TRUE(c.Date.date().isValid()) << "seed " << seed;
            EXPECT_LE(c.Phone.size(), 15) << "seed " << seed;
            EXPECT_TRUE(!c.Phone.isEmpty() || c.Dur != 0 || c.Ext > 0) << "seed " << seed;
        }
    }
}

TEST(StartEndReadingLoop, FeedFromAHandlerIsQueuedInArrivalOrder) {
    Rig rig(baseSettings());
    bool fedOnce = false;
    // This replaces the handler installed by the rig, so it has to fill delivered itself.
    rig.receiver.setDeliverHandler([&](const CallRec& c) {
        rig.delivered.push_back(c);
        EXPECT_TRUE(rig.receiver.busy());
        // Without the flag each delivered call would feed another one and the loop would not end.
        if (!fedOnce) {
            fedOnce = true;
            rig.receiver.feed(crlf(Fields{.ext = "DN0303"}));
        }
    });
    // Extension 302 is still unread when the handler feeds 303. The new bytes wait behind it, so
    // the order is 301, 302, 303 and no line is decoded inside another.
    rig.receiver.feed(crlf(Fields{.ext = "DN0301"}) + crlf(Fields{.ext = "DN0302"}));
    ASSERT_EQ(rig.delivered.size(), 3u);
    EXPECT_EQ(rig.delivered[0].Ext, 301);
    EXPECT_EQ(rig.delivered[1].Ext, 302);
    EXPECT_EQ(rig.delivered[2].Ext, 303);
    EXPECT_FALSE(rig.receiver.busy());
}

TEST(StartEndReadingLoop, ResetFromAHandlerDropsTheRestOfThatFeed) {
    Rig rig(baseSettings());
    rig.receiver.setDisplayHandler([&](const CallRec& c) {
        rig.displayed.push_back(c);
        // Limited to 301, since the call fed here is displayed too and would otherwise reset and
        // feed again without end.
        if (c.Ext == 301) {
            rig.receiver.reset();
            rig.receiver.feed(crlf(Fields{.ext = "DN0309"}));
        }
    });
    rig.receiver.feed(crlf(Fields{.ext = "DN0301"}) + crlf(Fields{.ext = "DN0302"}));
    // The reset discards 302, which was still unread, but not the bytes fed after it. Call 301 was
    // already decoded and is delivered although its own display handler reset the receiver.
    ASSERT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(rig.delivered[0].Ext, 301);
    EXPECT_EQ(rig.delivered[1].Ext, 309);
}

TEST(StartEndReadingLoop, GoingOnLineEmptiesTheBufferButKeepsAWaitingStart) {
    Rig rig(baseSettings());
    // Twenty bytes of an unfinished "N" line stay in the buffer. If the reset kept them, the end
    // line would be appended to them, column 1 would read "N" and the start would not be
    // completed.
    rig.receiver.feed(crlf(startLine("10", "00")) + line(Fields{.ext = "DN0999"}).left(20));
    EXPECT_FALSE(rig.receiver.lineBuffer().isEmpty());
    rig.receiver.reset();
    EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
    EXPECT_FALSE(rig.receiver.busy());
    ASSERT_NE(rig.receiver.waitingStart(), nullptr);
    rig.receiver.feed(crlf(endLine("10", "01")));
    ASSERT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.delivered[0].Phone, QStringLiteral("0123"));
    EXPECT_EQ(rig.delivered[0].Dur, 60);
}

TEST(StartEndReadingLoop, OverflowIsForgottenWhenGoingOnLine) {
    Rig rig(baseSettings());
    // One character over the limit leaves the receiver skipping to the next CR. If the reset did
    // not clear that state, the good line fed afterwards would be swallowed.
    rig.receiver.feed(QByteArray(kLineBufferLimit + 1, ' '));
    rig.receiver.reset();
    rig.receiver.feed(crlf(Fields{}));
    EXPECT_EQ(rig.delivered.size(), 1u);
}

TEST(StartEndReadingLoop, SettingsChangesTakeEffectAtTheNextLine) {
    // A local copy, because it is changed while the rig is reading it; the shared base settings
    // are const.
    TSetupDataRec s = testSettings();
    Rig rig(s);
    rig.receiver.feed(crlf(Fields{.durS = "10"}));
    s.CallFormat.DurFactor = 6;
    rig.receiver.feed(crlf(Fields{.durS = "10"}));
    ASSERT_EQ(rig.delivered.size(), 2u);
    EXPECT_EQ(rig.delivered[0].Dur, 10);
    // The same text now counts 10 * 6 seconds, without a new receiver or a reset.
    EXPECT_EQ(rig.delivered[1].Dur, 60);
}

// The "Meredian 2" profile and its output.
TSetupDataRec meredian2Settings() {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), u"Meredian 2");
    // ASSERT cannot be used in a function that returns a value, so a missing profile is recorded
    // here and the null check below keeps it from being dereferenced.
    EXPECT_NE(profile, nullptr);
    TSetupDataRec s;
    if (!profile) return s;
    EXPECT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
    s.PBX = pbxTypeOfProfile(*profile);
    return s;
}

TEST(StartEndMeredian2, ProfileSampleAsOneCompleteLine) {
    const TSetupDataRec s = meredian2Settings();
    EXPECT_EQ(s.PBX, 3);
    Rig rig(s);
    // The sample line comes with the applied profile. The added CR is what completes it; without
    // one the text would just wait in the buffer.
    rig.receiver.feed(s.Sample.toLatin1() + "\r\n");
    ASSERT_EQ(rig.delivered.size(), 1u);
    const CallRec& c = rig.delivered[0];
    EXPECT_EQ(c.Ext, 133);
    EXPECT_EQ(c.Trunk, 4000);
    EXPECT_EQ(c.Date, at(2024, 11, 22, 21, 18));
    EXPECT_EQ(c.Dur, 13);
    EXPECT_EQ(c.Phone, QStringLiteral("2020004551252"));
}

TEST(StartEndMeredian2, SampleFileDecodes) {
    QFile file(QStringLiteral(QUORVANE_SAMPLES_DIR "/meredian-2.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const TSetupDataRec s = meredian2Settings();
    struct Expected {
        int ext;
        int trunk;
        const char* phone;
        int dur;
        DateTime date;
    } expected[] = {
        {133, 4000, "2020004551252", 13, at(2024, 11, 22, 21, 18)},
        // The start at 21:40 ended at 21:42: the end's date, the start's number, extension
        // and trunk from the end line read crosswise.
        {140, 4001, "0123", 120, at(2024, 11, 22, 21, 42)},
        {152, 4002, "0096650123456", 100, at(2024, 11, 23, 8, 5)},
    };
    // The file is decoded once as a single block and once byte by byte, against the same table, so
    // chunking must not affect the pairing of start and end lines.
    for (const bool bytewise : {false, true}) {
        Rig rig(s);
        if (bytewise) {
            test::feedBytewise(rig.receiver, bytes);
        } else {
            rig.receiver.feed(bytes);
        }
        EXPECT_TRUE(rig.reports.isEmpty());
        // The count must match before the loop indexes delivered by the length of the expected
        // table.
        ASSERT_EQ(rig.delivered.size(), std::size(expected)) << bytewise;
        for (size_t i = 0; i < std::size(expected); ++i) {
            const Expected& e = expected[i];
            const CallRec& c = rig.delivered[i];
            EXPECT_EQ(c.Ext, e.ext) << i;
            EXPECT_EQ(c.Trunk, e.trunk) << i;
            EXPECT_EQ(c.Phone, QString::fromLatin1(e.phone)) << i;
            EXPECT_EQ(c.Dur, e.dur) << i;
            EXPECT_EQ(c.Date, e.date) << i;
        }
    }
}

}  // namespace
}  // namespace quorvane
