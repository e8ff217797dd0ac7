// The event-style receiver: the event table, line times and dialled digits, the assembling of
// a call from its event lines (transfers, holds, release), classification, dates and times of
// the header, chunking of the byte stream, overflow, going on line, re-entrant feeding and
// malformed input.
#include "capture_test_support.h"
#include "receiver_rig.h"

#include "capture/event_receiver.h"
#include "capture/pbx_profiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace quorvane {
namespace {

using test::at;
using test::KeptLog;

// Header columns, counted from 1, as the "Meredian 1" layout prints them:
//   12-13 day | 15-16 month | 18-19 year | 23-24 hour | 26-27 minute | 40-42 ext | 57-60 trunk
TSetupDataRec testSettings() {
    // The columns follow the positions that header() prints, so a change to either must be matched
    // in the other. Tests that need a different rule change their own copy of the returned record.
    TSetupDataRec s;
    s.PBX = 2;
    CallFormatRec& f = s.CallFormat;
    // Starts from a freshly initialised format, so that a field not named below keeps its default.
    f = CallFormatRec{};
    f.Day = {12, 2};
    f.Month = {15, 2};
    f.Year = {18, 2};
    f.Hour = {23, 2};
    f.Min = {26, 2};
    f.Ext = {40, 3};
    f.Trunk = {57, 4};
    f.TimeStyle24 = true;
    // With a factor of 1 the durations expected in the tests are plain sums of the seconds on the
    // event lines.
    f.DurFactor = 1;
    s.IntLPrefix = QStringLiteral("00");
    s.NatPrefix = QStringLiteral("0");
    // A local call is expected to carry this amount whole: 2500 raw for the 18-second walkthrough
    // call as well as for a 30-second one.
    s.LocalCost = Money::fromRaw(2500);
    return s;
}

// Builds a header by column arithmetic: 8 dashes and 3 blanks fill columns 1-11, the date takes
// 12-19, the time 23-30, the extension 40-42 and the line number 57-60. Date and time must
// therefore be 8 characters each. The extension is padded to 3 but not cut, so a longer one would
// push the trunk out of its columns. The date is day/month/year: "02/06/05" is 2 June 2005.
QByteArray header(const char* date = "02/06/05", const char* time = "11:09:40",
                  const char* ext = "230", const char* line = "0004") {
    return QByteArray("--------   ") + date + "   " + time +
           "   EXT = " + QByteArray(ext).leftJustified(3) + "       LINE = " + line;
}

// A digits line: the digits start in column 29.
QByteArray digits(const char* number, const char* label = "DIGITS DIALLED") {
    // 11 blanks and a label padded to 17 make 28 characters, which puts the number in column 29
    // for both spellings of the label.
    return QByteArray("           ") + QByteArray(label).leftJustified(17) + number;
}

// Ends each line with CR LF, the last one included, so the final line is complete and gets acted
// on without further input.
QByteArray lines(std::initializer_list<QByteArray> ls) {
    QByteArray out;
    for (const QByteArray& l : ls) out += l + "\r\n";
    return out;
}

// The walkthrough call: opened for 230 on trunk 4, transferred to 275, 18 seconds.
QByteArray transferredCall() {
    // The seconds add up over both parts of the call: 0 + 6 + 11 + 0 + 0 + 1 = 18. The second
    // header arrives while the call is still open, so it moves the call to extension 275 instead
    // of starting another.
    return lines({header(), "00:00:00   OUTGOING CALL", "00:00:06   HOLD", digits("123456789"),
                  "00:00:11   TRANSFERRED", header("02/06/05", "11:09:51", "275"),
                  "00:00:00   FROM TRANSFER", "00:00:00   UNHOLD", "00:00:01   CALL RELEASED"});
}

// Binds the shared collecting rig to this receiver; the tests read its lists of delivered calls,
// displayed calls and reports.
struct EventRig : test::CollectingRig<EventReceiver> {
    using CollectingRig::CollectingRig;

    // Feeds one complete line. The CR alone ends it, so the receiver's state can be checked
    // straight after the call with no LF left over in the line buffer.
    void line(const QByteArray& l) { receiver.feed(l + "\r"); }
};

// The kind comes from a text found anywhere in the line, and when several are present the order of
// the table settles it. Lines holding two event texts fix that order: header, then digits or the
// time-adding events, then release.
TEST(EventLineKind, FirstEventTextInTableOrderDecides) {
    // The line is a byte array, not a C string, because one case has a NUL inside: 8 + 1 + 13 = 22
    // bytes, and the release text behind the NUL must still be found.
    struct Case {
        QByteArray line;
        EventLineKind kind;
    } cases[] = {
        {header(), EventLineKind::Header},
        {"xx--------", EventLineKind::Header},
        {"-------", EventLineKind::None},  // seven dashes
        {"00:00:06   HOLD", EventLineKind::AddTime},
        {"00:00:00   UNHOLD", EventLineKind::AddTime},
        {"00:00:00   FROM TRANSFER", EventLineKind::AddTime},
        {"00:00:11   TRANSFERRED", EventLineKind::AddTime},
        {digits("1", "DIGITS DIALED"), EventLineKind::Digits},
        {digits("1", "DIGITS DIALLED"), EventLineKind::Digits},
        {"00:00:01   CALL RELEASED", EventLineKind::Release},
        // "HOLD" is tested before "CALL RELEASED".
        {"00:00:01   UNHOLD CALL RELEASED", EventLineKind::AddTime},
        // The header wins over everything after it.
        {"-------- CALL RELEASED", EventLineKind::Header},
        {"DIGITS DIALLED TRANSFERRED", EventLineKind::Digits},
        {"00:00:00   OUTGOING CALL", EventLineKind::None},
        {"00:00:01   call released", EventLineKind::None},  // case matters
        {QByteArray("00:00:01\0CALL RELEASED", 22), EventLineKind::Release},
        {"", EventLineKind::None},
    };
    for (const Case& c : cases) EXPECT_EQ(eventLineKind(c.line), c.kind) << c.line.toStdString();
}

// Hours, minutes and seconds are read by position, from columns 1-2, 4-5 and 7-8, each on its own.
// An unreadable part counts as 0 and leaves the others standing: "01:02:03" gives 3600 + 120 + 3 =
// 3723, while "1 :02:03" loses its hour and gives 123.
TEST(EventLineSeconds, TimeAtTheFrontOfTheLine) {
    struct Case {
        const char* line;
        int seconds;
    } cases[] = {
        {"00:00:06   HOLD", 6},
        {"01:02:03   HOLD", 3723},
        {" 1: 2: 3", 3723},  // leading blanks are allowed
        {"1 :02:03", 123},   // a trailing blank makes the part 0
        {"00:10", 600},      // the seconds columns lie past the end
        {"ab:cd:ef", 0},
        {"-1:00:05", 5},  // a negative part adds nothing
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(eventLineSeconds(c.line), c.seconds) << c.line;
}

// Everything before column 29 is skipped, characters that are not digits are dropped, the outgoing
// prefix is taken off the front and the result is held to 15 digits. With prefix "9", "900966123"
// becomes "00966123"; with no prefix, "12-34 56" becomes "123456".
TEST(EventDialledNumber, DigitsFromColumn29) {
    struct Case {
        QByteArray line;
        const char* prefix;
        const char* number;
    } cases[] = {
        {digits("123456789"), "", "123456789"},
        {digits("12-34 56"), "", "123456"},
        {digits("900966123"), "9", "00966123"},
        {digits("123"), "9", "123"},  // the prefix is removed only from the front
        {digits("12345678901234567890"), "", "123456789012345"},
        {"1234567890123456789012345678", "", ""},  // 28 characters: no column 29
        {"123456789012345678901234567X5", "", "5"},
        {"", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventDialledNumber(c.line, QString::fromLatin1(c.prefix)),
                  QString::fromLatin1(c.number))
            << c.line.toStdString();
}

// The walkthrough: after each line the call is open or not with the duration and extension
// given, and the release delivers one call.
TEST(EventReceiver, AssemblesTransferredCallLineByLine) {
    const TSetupDataRec s = testSettings();
    EventRig rig(s);
    // The duration column is a running total: 6 after the hold, 6 + 11 = 17 after the transfer, 17
    // + 1 = 18 at the release. The extension changes at the second header, not at the TRANSFERRED
    // line before it.
    struct Step {
        QByteArray line;
        bool open;
        int dur;
        int ext;
    } steps[] = {
        {header(), true, 0, 230},
        {"00:00:00   OUTGOING CALL", true, 0, 230},
        {"00:00:06   HOLD", true, 6, 230},
        {digits("123456789"), true, 6, 230},
        {"00:00:11   TRANSFERRED", true, 17, 230},
        {header("02/06/05", "11:09:51", "275"), true, 17, 275},
        {"00:00:00   FROM TRANSFER", true, 17, 275},
        {"00:00:00   UNHOLD", true, 17, 275},
        {"00:00:01   CALL RELEASED", false, 18, 275},
    };
    for (const Step& st : steps) {
        rig.line(st.line);
        EXPECT_EQ(rig.receiver.callOpen(), st.open) << st.line.toStdString();
        // This is checked after the release too: the closed call stays readable through
        // currentCall(), with its final duration and extension.
        EXPECT_EQ(rig.receiver.currentCall().Dur, st.dur) << st.line.toStdString();
        EXPECT_EQ(rig.receiver.currentCall().Ext, st.ext) << st.line.toStdString();
    }
    ASSERT_EQ(rig.delivered.size(), 1u);
    const CallRec& c = rig.delivered[0];
    EXPECT_EQ(c.Date, at(2005, 6, 2, 11, 9));  // the first header's day and time
    EXPECT_EQ(c.Trunk, 4);
    EXPECT_EQ(c.Ext, 275);
    EXPECT_EQ(c.Dur, 18);
    EXPECT_EQ(c.Phone, QStringLiteral("123456789"));
    // "123456789" starts with neither "00" nor "0" and no caller id marker is configured, which
    // makes the call local and gives it the local cost.
    EXPECT_EQ(c.CallType, kCallLocal);
    EXPECT_EQ(c.Tariff, Money::fromRaw(2500));
    EXPECT_EQ(c.ConditionCode, 0);
    EXPECT_EQ(c.Acc_ext, 0);
    ASSERT_EQ(rig.displayed.size(), 1u);
    // The call is displayed once, and what is displayed equals what is delivered, tariff and type
    // included.
    EXPECT_EQ(rig.displayed[0], c);
    EXPECT_TRUE(rig.reports.isEmpty());
}

// A feed may end at any byte, even between CR and LF, so the receiver has to carry an unfinished
// line over to the next feed. The calls from one whole feed are the reference for the other ways
// of cutting the stream.
TEST(EventReceiver, SameCallsWhateverTheChunks) {
    const TSetupDataRec s = testSettings();
    const QByteArray stream = transferredCall() + "\r\n" +
                              lines({header("03/06/05", "08:00:00", "231", "0005"),
                                     digits("0096614567890"), "00:02:05   CALL RELEASED"});
    EventRig whole(s);
    whole.receiver.feed(stream);
    // Stops here if the reference itself is wrong; otherwise the comparisons below could agree on
    // an empty list.
    ASSERT_EQ(whole.delivered.size(), 2u);

    // Both ends are included, so an empty first piece and an empty second piece are covered as
    // well.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        EventRig rig(s);
        rig.receiver.feed(QByteArrayView(stream).first(cut));
        rig.receiver.feed(QByteArrayView(stream).sliced(cut));
        EXPECT_EQ(rig.delivered, whole.delivered) << "cut at " << cut;
    }
    EventRig bytewise(s);
    test::feedBytewise(bytewise.receiver, stream);
    EXPECT_EQ(bytewise.delivered, whole.delivered);

    // CR alone ends a line just as CR LF does; LF alone ends nothing.
    QByteArray crOnly = stream;
    crOnly.replace("\n", "");
    EventRig cr(s);
    cr.receiver.feed(crOnly);
    EXPECT_EQ(cr.delivered, whole.delivered);
    QByteArray lfOnly = stream;
    lfOnly.replace("\r", "");
    EventRig lf(s);
    lf.receiver.feed(lfOnly);
    // Without a CR the whole stream remains one unfinished line, so nothing in it is acted on.
    EXPECT_TRUE(lf.delivered.empty());
}

// Runs one call per case through the digits line and checks type, number, key and tariff together.
// A matching key strips the international prefix and the key from the number: "00966123456" leaves
// "123456" with key 966. Without a match the number is kept as dialled and no key tariff applies.
TEST(EventReceiver, DialledNumberClassification) {
    const TariffKeyList keys({test::internationalKey966()});
    struct Case {
        // Three rules meet in this table. A digits line with no number makes the call incoming;
        // the "short line" case is 25 characters and ends before column 29. A configured marker
        // decides incoming calls by its presence in the line, and the number then keeps its prefix
        // and gets no key. A marker of blanks counts as not configured, even though the line
        // contains a blank.
        const char* name;
        QByteArray digitsLine;
        const char* callerId;
        const char* outgoingPrefix;
        int callType;
        const char* phone;
        int callKey;
        Money tariff;
    } cases[] = {
        {"local", digits("123456789"), "", "", kCallLocal, "123456789", 0, Money::fromRaw(2500)},
        {"international key", digits("00966123456"), "", "", kCallInternational, "123456", 966,
         Money::fromUnits(2)},
        {"national without key", digits("0123456"), "", "", kCallNational, "0123456", 0, Money()},
        {"outgoing prefix", digits("900966123456"), "", "9", kCallInternational, "123456", 966,
         Money::fromUnits(2)},
        {"short line", "           DIGITS DIALLED", "", "", kCallIncoming, "", 0, Money()},
        {"no digits", digits("-- --"), "", "", kCallIncoming, "", 0, Money()},
        {"caller id present", digits("00966123456 CLI"), "CLI", "", kCallIncoming, "00966123456", 0,
         Money()},
        // With a marker configured, a line without it keeps call type 0 and no tariff.
        {"caller id absent", digits("00966123456"), "CLI", "", 0, "00966123456", 0, Money()},
        {"blank caller id", digits("123 "), " ", "", kCallLocal, "123", 0, Money::fromRaw(2500)},
    };
    for (const Case& c : cases) {
        // Settings are built anew for each case, so a marker or prefix from one case can't reach
        // the next.
        TSetupDataRec s = testSettings();
        s.CallerID = QString::fromLatin1(c.callerId);
        s.OutgoingPrefix = QString::fromLatin1(c.outgoingPrefix);
        EventRig rig(s, keys);
        rig.receiver.feed(lines({header(), c.digitsLine, "00:00:30   CALL RELEASED"}));
        ASSERT_EQ(rig.delivered.size(), 1u) << c.name;
        const CallRec& call = rig.delivered[0];
        EXPECT_EQ(call.CallType, c.callType) << c.name;
        EXPECT_EQ(call.Phone, QString::fromLatin1(c.phone)) << c.name;
        EXPECT_EQ(call.CallKey, c.callKey) << c.name;
        EXPECT_EQ(call.Tariff, c.tariff) << c.name;
        // Classification leaves the duration alone. It is also what lets the cases without a
        // number be delivered, along with the extension in the header.
        EXPECT_EQ(call.Dur, 30) << c.name;
    }
}

// The second digits line replaces the first instead of adding to it. Key, key id, tariff type and
// tariff set by the international number must all be gone once the local number has been
// classified.
TEST(EventReceiver, RepeatedDigitsLineReclassifiesFromScratch) {
    TariffKey intl = test::internationalKey966();
    // A non-zero cost type on the key lets the check for tariff type 0 below tell a cleared value
    // from a leftover one.
    intl.Cost_Type = 1;
    const TSetupDataRec s = testSettings();
    EventRig rig(s, TariffKeyList({intl}));
    // The first number matches key 966; the second begins with 4 and is local.
    rig.receiver.feed(
        lines({header(), digits("00966123456"), digits("4651234"), "00:00:09   CALL RELEASED"}));
    ASSERT_EQ(rig.delivered.size(), 1u);
    const CallRec& c = rig.delivered[0];
    EXPECT_EQ(c.CallType, kCallLocal);
    EXPECT_EQ(c.Phone, QStringLiteral("4651234"));
    EXPECT_EQ(c.CallKey, 0);
    EXPECT_EQ(c.Key_id, 0);
    EXPECT_EQ(c.Tariff_Type, 0);
    EXPECT_EQ(c.Tariff, Money::fromRaw(2500));
}

// An unusable part falls back on its own: year 99 and month 13 are taken from the fixed clock
// (March 2024), hour 25 becomes 0, and the other parts stay as printed. In 12-hour style PM turns
// 2 into 14 and 12 am into 0.
TEST(EventReceiver, HeaderDateAndTime) {
    // The printed seconds, ":40", have no column in the format and are absent from the expected
    // times. With the system time the seconds 45 are kept, but the clock's 250 milliseconds are
    // not.
    struct Case {
        const char* name;
        const char* date;
        const char* time;
        const char* amPm;  // placed in columns 29-30; empty: none
        bool useSysDate;
        bool useSysTime;
        bool style24;
        DateTime expected;
    } cases[] = {
        {"printed", "02/06/05", "11:09:40", "", false, false, true, at(2005, 6, 2, 11, 9)},
        {"year 99 is this year", "02/06/99", "11:09:40", "", false, false, true,
         at(2024, 6, 2, 11, 9)},
        {"month 13 is this month", "02/13/05", "11:09:40", "", false, false, true,
         at(2005, 3, 2, 11, 9)},
        {"hour 25 reads 0", "02/06/05", "25:09:40", "", false, false, true, at(2005, 6, 2, 0, 9)},
        {"pm", "02/06/05", "02:09:40", "PM", false, false, false, at(2005, 6, 2, 14, 9)},
        {"12 am", "02/06/05", "12:09:40", "am", false, false, false, at(2005, 6, 2, 0, 9)},
        {"marker ignored in 24 hours", "02/06/05", "02:09:40", "PM", false, false, true,
         at(2005, 6, 2, 2, 9)},
        {"system date", "xx/xx/xx", "11:09:40", "", true, false, true, at(2024, 3, 15, 11, 9)},
        {"system time keeps seconds", "02/06/05", "xx:xx:xx", "", false, true, true,
         at(2005, 6, 2, 9, 30, 45)},
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        s.CallFormat.UseSysDate = c.useSysDate;
        s.CallFormat.UseSysTime = c.useSysTime;
        s.CallFormat.TimeStyle24 = c.style24;
        // The marker columns are set for the 24-hour cases too; otherwise "marker ignored in 24
        // hours" would pass just because there was no marker to read.
        s.CallFormat.AmPm = {29, 2};
        EventRig rig(s);
        QByteArray h = header(c.date, c.time);
        // Index 28 is column 29, where the printed seconds stand. They are not read, so the marker
        // can overwrite them. Padding to two characters keeps the header's length, and with it the
        // extension and trunk columns.
        h.replace(28, 2, QByteArray(c.amPm).leftJustified(2));
        rig.receiver.feed(lines({h, "00:00:05   CALL RELEASED"}));
        ASSERT_EQ(rig.delivered.size(), 1u) << c.name;
        EXPECT_EQ(rig.delivered[0].Date, c.expected) << c.name;
    }
}

// A header whose day or time is no real moment opens no call: it is reported, and the event
// lines after it are not added to any call.
TEST(EventReceiver, ImpossibleHeaderMomentIsReportedAndOpensNoCall) {
    // 31 June does not exist and 2023 has no 29 February. In the third case hour 13 with the
    // marker "P" adds up to 25, which is reported as an invalid time, unlike a printed hour of 25,
    // which reads as 0.
    struct Case {
        QByteArray header;
        const char* report;
    } cases[] = {
        {header("31/06/05"), "Record dropped: invalid date 2005-06-31"},
        {header("29/02/23"), "Record dropped: invalid date 2023-02-29"},
        {header("02/06/05", "13:09:40"),
         "Record dropped: invalid time 25:09 (hour 13 with "
         "marker \"P\")"},
    };
    for (const Case& c : cases) {
        TSetupDataRec s = testSettings();
        // The marker counts only in 12-hour style, and the third case depends on it. For the first
        // two it turns 11 into 23, a real hour, so the date alone is at fault.
        s.CallFormat.TimeStyle24 = false;
        s.CallFormat.AmPm = {29, 1};
        EventRig rig(s);
        KeptLog log;
        rig.receiver.setLog(&log);
        QByteArray h = c.header;
        h[28] = 'P';
        // The lines behind the rejected header would make a full call if one were open: 6 + 1
        // seconds and a number.
        rig.receiver.feed(lines({h, "00:00:06   HOLD", digits("123"), "00:00:01   CALL RELEASED"}));
        EXPECT_FALSE(rig.receiver.callOpen());
        EXPECT_TRUE(rig.delivered.empty()) << c.report;
        EXPECT_TRUE(rig.displayed.empty()) << c.report;
        // Exactly one report is expected: the header is reported, the ignored lines after it are
        // not.
        EXPECT_EQ(rig.reports, QStringList{QString::fromLatin1(c.report)});
        EXPECT_TRUE(log.lines().contains(QString::fromLatin1(c.report)));
        // The receiver goes on with the next call.
        rig.receiver.feed(lines({header(), "00:00:02   CALL RELEASED"}));
        ASSERT_EQ(rig.delivered.size(), 1u);
        // A duration of 2 shows that the 6 and 1 seconds that followed the rejected header were
        // not carried into this call.
        EXPECT_EQ(rig.delivered[0].Dur, 2);
    }
}

// A transfer prints a second header in the middle of a call, so a header must not restart the call
// or overwrite when and on which trunk it began.
TEST(EventReceiver, HeaderOfOpenCallChangesOnlyTheExtension) {
    const TSetupDataRec s = testSettings();
    EventRig rig(s);
    // The second header differs from the first in date, time, extension and trunk, so any field
    // wrongly taken from it shows up in the checks below.
    rig.receiver.feed(
        lines({header("02/06/05", "11:09:40", "230", "0004"), digits("4651234"),
               header("09/09/09", "22:22:22", "xyz", "0009"), "00:00:03   CALL RELEASED"}));
    ASSERT_EQ(rig.delivered.size(), 1u);
    const CallRec& c = rig.delivered[0];
    EXPECT_EQ(c.Ext, 0);  // "xyz" is no number
    EXPECT_EQ(c.Trunk, 4);
    EXPECT_EQ(c.Date, at(2005, 6, 2, 11, 9));
    EXPECT_EQ(c.Phone, QStringLiteral("4651234"));
}

// Each delivered call is delivered once: event lines after the release belong to no call.
TEST(EventReceiver, EventLinesWithoutOpenCallAreIgnored) {
    const TSetupDataRec s = testSettings();
    EventRig rig(s);
    rig.receiver.feed(transferredCall());
    ASSERT_EQ(rig.delivered.size(), 1u);
    // Kept as a copy, so that it still holds the state right after the release when it is compared
    // below.
    const CallRec first = rig.receiver.currentCall();
    rig.receiver.feed(lines({"00:00:09   HOLD", digits("0096612345"), "00:00:04   TRANSFERRED",
                             "00:00:01   CALL RELEASED"}));
    EXPECT_EQ(rig.delivered.size(), 1u);
    EXPECT_EQ(rig.displayed.size(), 1u);
    // The closed call is untouched: neither the 9 + 4 + 1 seconds nor the new number has been
    // written into it.
    EXPECT_EQ(rig.receiver.currentCall(), first);

    // Before any header: nothing.
    EventRig fresh(s);
    fresh.receiver.feed(lines({"00:00:09   HOLD", "00:00:01   CALL RELEASED"}));
    EXPECT_TRUE(fresh.delivered.empty());
}

TEST(EventReceiver, ReleaseOfEmptyCallClosesItWithoutDelivery) {
    const TSetupDataRec s = testSettings();
    EventRig rig(s);
    // The blank extension reads as 0. The header still has a date and trunk 4, so those two alone
    // do not make a call worth delivering.
    rig.receiver.feed(lines({header("02/06/05", "11:09:40", "   "), "00:00:00   CALL RELEASED"}));
    EXPECT_FALSE(rig.receiver.callOpen());
    EXPECT_TRUE(rig.delivered.empty());
    EXPECT_TRUE(rig.displayed.empty());
    // Any one of a number, a duration or an extension makes it a call.
    const std::vector<QByteArray> bodies[] = {
        {header("02/06/05", "11:09:40", "   "), digits("5"), "00:00:00   CALL RELEASED"},
        {header("02/06/05", "11:09:40", "   "), "00:00:01   CALL RELEASED"},
        {header("02/06/05", "11:09:40", "1"), "00:00:00   CALL RELEASED"},
    };
    // Each body has exactly one of the three: the number "5", a duration of 1 second, or extension
    // 1.
    for (const auto& body : bodies) {
        EventRig r(s);
        for (const QByteArray& l : body) r.line(l);
        EXPECT_EQ(r.delivered.size(), 1u) << body.front().toStdString();
    }
}

// The character that takes a line past 4096 empties it, and the rest of that line up to its
// CR is not acted on.
TEST(EventReceiver, OverlongLineIsDropped) {
    // The release text is 24 characters long, so the fill puts the line exactly at the limit (4072
    // + 24 = 4096) or one past it.
    const TSetupDataRec s = testSettings();
    struct Case {
        qsizetype fill;  // characters in front of the release text
        size_t delivered;
    } cases[] = {
        {4096 - 24, 1},  // exactly 4096 characters: still a line
        {4096 - 23, 0},  // 4097: the last character overflows
        {4100, 0},       // the release text lies wholly in the dropped tail
        {10000, 0},      // more than twice the limit
    };
    for (const Case& c : cases) {
        // The limit has to bite at the same character whether the line comes in one piece or byte
        // by byte.
        for (const bool bytewise : {false, true}) {
            EventRig rig(s);
            rig.line(header());
            const QByteArray longLine = QByteArray(c.fill, ' ') + "00:00:01   CALL RELEASED" + "\r";
            if (bytewise) {
                test::feedBytewise(rig.receiver, longLine);
            } else {
                rig.receiver.feed(longLine);
            }
            EXPECT_EQ(rig.delivered.size(), c.delivered) << c.fill << " bytewise " << bytewise;
            // The CR leaves the buffer empty in both outcomes, so no piece of a dropped line can
            // run into the next one.
            EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
            // The lines after it are read as usual.
            rig.line("00:00:02   CALL RELEASED");
            // One call in either case. If the long line was accepted, it closed the call and this
            // release finds none open; if it was dropped, the call is still open and this release
            // delivers it.
            EXPECT_EQ(rig.delivered.size(), 1u) << c.fill;
        }
    }
}

TEST(EventReceiver, GoingOnLineClosesTheOpenCall) {
    const TSetupDataRec s = testSettings();
    EventRig rig(s);
    // Leaves two things pending: an open call and half a release line in the buffer.
    rig.receiver.feed(lines({header(), digits("4651234")}) + "00:00:05   CALL REL");
    EXPECT_TRUE(rig.receiver.callOpen());
    rig.receiver.reset();
    EXPECT_FALSE(rig.receiver.callOpen());
    EXPECT_TRUE(rig.receiver.lineBuffer().isEmpty());
    // "EASED" would complete the release text if the buffer had survived the reset, and the full
    // release line after it would deliver the call if that had stayed open.
    rig.receiver.feed("EASED\r\n00:00:05   CALL RELEASED\r\n");
    EXPECT_TRUE(rig.delivered.empty());
    rig.receiver.feed(transferredCall());
    EXPECT_EQ(rig.delivered.size(), 1u);
}

// Handlers run in the middle of parsing. Bytes fed from inside one must wait until the bytes
// already given are used up, and a reset from inside one must discard what is left of the current
// feed.
TEST(EventReceiver, FeedFromHandlerIsQueuedAndResetDropsTheRest) {
    const TSetupDataRec s = testSettings();
    {
        EventRig rig(s);
        bool fed = false;
        rig.receiver.setDeliverHandler([&](const CallRec& c) {
            rig.delivered.push_back(c);
            EXPECT_TRUE(rig.receiver.busy());
            // Feeds once only. The fed bytes make a call of their own, so feeding on each delivery
            // would go on without end.
            if (!fed) {
                fed = true;
                rig.receiver.feed(
                    lines({header("03/06/05", "08:00:00", "777"), "00:00:07   CALL RELEASED"}));
                EXPECT_TRUE(rig.delivered.size() == 1u);  // queued, not parsed yet
            }
        });
        rig.receiver.feed(transferredCall() + lines({header("04/06/05", "09:00:00", "888"),
                                                     "00:00:03   CALL RELEASED"}));
        // The outer feed returns only after the queued bytes have been parsed too, which is why
        // all three calls can be checked right away.
        EXPECT_FALSE(rig.receiver.busy());
        ASSERT_EQ(rig.delivered.size(), 3u);
        EXPECT_EQ(rig.delivered[0].Ext, 275);
        EXPECT_EQ(rig.delivered[1].Ext, 888);  // the bytes already given come first
        EXPECT_EQ(rig.delivered[2].Ext, 777);
    }
    {
        EventRig rig(s);
        rig.receiver.setDeliverHandler([&](const CallRec& c) {
            rig.delivered.push_back(c);
            // Reset while the release line is still being handled: the 888 call in the same feed
            // is dropped with the remaining bytes.
            rig.receiver.reset();
        });
        rig.receiver.feed(transferredCall() + lines({header("04/06/05", "09:00:00", "888"),
                                                     "00:00:03   CALL RELEASED"}));
        EXPECT_EQ(rig.delivered.size(), 1u);
        rig.receiver.feed(
            lines({header("04/06/05", "09:00:00", "888"), "00:00:03   CALL RELEASED"}));
        // The reset affects just the bytes given before it; the same call fed afterwards is
        // delivered.
        EXPECT_EQ(rig.delivered.size(), 2u);
    }
}

TEST(EventReceiver, LogKeepsEveryByteAsReceived) {
    const TSetupDataRec s = testSettings();
    EventRig rig(s);
    KeptLog log;
    rig.receiver.setLog(&log);
    QByteArray stream = transferredCall();
    // The length is given explicitly because the text starts with a NUL and would otherwise be
    // taken as empty.
    stream.insert(5, QByteArray("\0\x1a", 2));
    rig.receiver.feed(stream);
    // Compares the bytes as they came in, with the line ends, the NUL and the control character in
    // place.
    EXPECT_EQ(log.raw(), stream);
    EXPECT_TRUE(log.lines().isEmpty());  // no progress lines for this receiver
}

// Random bytes built from pieces of event lines, fed in random chunks: no crash, no half call
// (every delivered call was opened by a header with a real day), and the same calls whatever
// the chunks.
TEST(EventReceiver, MalformedInputNeverDeliversHalfCalls) {
    TSetupDataRec s = testSettings();
    s.CallFormat.TimeStyle24 = false;
    s.CallFormat.AmPm = {29, 1};
    // Some pieces end in CR or CR LF and others do not, so event texts run together into mixed
    // lines. The run of 5000 characters exceeds the line limit by itself, and two headers carry a
    // day, time or extension that can't be read as printed.
    const std::vector<QByteArray> pieces = {
        header() + "\r\n",
        header() + "\r",
        header("31/02/05") + "\r",
        header("xx/yy/zz", "99:99:99", "-5") + "\r",
        "--------",
        "00:00:06   HOLD\r\n",
        "99:99:99   UNHOLD",
        digits("0096612345678901234567") + "\r",
        digits("123") + "\r\n",
        "00:00:01   CALL RELEASED\r\n",
        "00:00:09   CALL RELEASED\r",
        "DIGITS DIALED",
        "   TRANSFERRED",
        "CALL RELEASED",
        "00:00:01   CALL RELEASED",
        QByteArray(5000, 'x'),
        "\r",
        "\n",
        QByteArray("\0\x1a\xff", 3),
        "P",
        "12",
        "",
    };
    // A fixed seed gives the same streams on each run, so a failing round number can be
    // reproduced. The generator lives outside the loop, so the rounds differ from one another.
    std::mt19937 rng(20240315);
    size_t calls = 0;
    for (int round = 0; round < 40; ++round) {
        QByteArray stream;
        // Between 20 and 79 pieces per stream.
        const int n = 20 + static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i) stream += pieces[rng() % pieces.size()];
        EventRig whole(s);
        whole.receiver.feed(stream);
        calls += whole.delivered.size();
        for (const CallRec& c : whole.delivered) {
            EXPECT_TRUE(c.Date.date().isValid()) << round;
            EXPECT_GE(c.Dur, 0) << round;
            EXPECT_LE(c.Phone.size(), 15) << round;
        }
        EXPECT_EQ(whole.displayed, whole.delivered);
        // A delivery needs a release text, so there can't be more calls than such texts. There can
        // be fewer, since some have no open call or sit in a dropped line.
        EXPECT_LE(whole.delivered.size(), static_cast<size_t>(stream.count("CALL RELEASED")));
        EventRig chunked(s);
        for (qsizetype at = 0; at < stream.size();) {
            // Chunks are 1 to 97 bytes, cut to what is left. The minimum of 1 keeps the loop
            // moving.
            const qsizetype len = std::min<qsizetype>(1 + rng() % 97, stream.size() - at);
            chunked.receiver.feed(QByteArrayView(stream).sliced(at, len));
            at += len;
        }
        EXPECT_EQ(chunked.delivered, whole.delivered) << round;
        // Reports must not depend on the chunks either, so a rejected header is reported equally
        // often in both runs.
        EXPECT_EQ(chunked.reports, whole.reports) << round;
    }
    EXPECT_GT(calls, 0u);  // the pieces do make calls
}

// Takes the columns from the built-in profile instead of testSettings(), so it checks the profile
// and the receiver together against a sample file.
TEST(EventReceiver, MeredianSampleFileDecodesByItsProfile) {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), u"Meredian 1");
    ASSERT_NE(profile, nullptr);
    TSetupDataRec s;
    ASSERT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
    s.PBX = pbxTypeOfProfile(*profile);
    ASSERT_EQ(s.PBX, 2);
    s.IntLPrefix = QStringLiteral("00");
    s.NatPrefix = QStringLiteral("0");
    // The directory is a string literal supplied as a macro and joined to the file name at compile
    // time.
    QFile f(QStringLiteral(QUORVANE_SAMPLES_DIR "/meredian-1.txt"));
    // Opened without text mode, which would turn CR LF into LF; the receiver ends lines at CR and
    // would then find none.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EventRig rig(s);
    rig.receiver.feed(f.readAll());
    EXPECT_TRUE(rig.reports.isEmpty());
    // The sample's last call is complete, so none is left open at the end of the file.
    EXPECT_FALSE(rig.receiver.callOpen());
    struct Expected {
        int ext;
        int trunk;
        const char* phone;
        int callType;
        int dur;
        DateTime date;
    } expected[] = {
        {275, 4, "123456789", kCallLocal, 18, at(2005, 6, 2, 11, 9)},
        // No keys: the international number keeps its prefix.
        {240, 5, "0096614567890", kCallInternational, 4 + 21 + 125, at(2005, 6, 2, 11, 15)},
    };
    // Stops on a wrong count, since the loop below indexes the delivered calls by the expected
    // ones.
    ASSERT_EQ(rig.delivered.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Expected& e = expected[i];
        const CallRec& c = rig.delivered[i];
        EXPECT_EQ(c.Ext, e.ext) << i;
        EXPECT_EQ(c.Trunk, e.trunk) << i;
        EXPECT_EQ(c.Phone, QString::fromLatin1(e.phone)) << i;
        EXPECT_EQ(c.CallType, e.callType) << i;
        EXPECT_EQ(c.Dur, e.dur) << i;
        EXPECT_EQ(c.Date, e.date) << i;
    }
}

}  // namespace
}  // namespace quorvane
