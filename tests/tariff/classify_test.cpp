// Classification of dialled numbers against a small key list.
#include "tariff/classify.h"

#include "tariff/costing_trace.h"

#include <gtest/gtest.h>

#include <functional>

namespace quorvane {
namespace {

// Builds one key from plain literals so that the fixture reads as a table. The cost goes through
// Money::parse; charge type and group fall back to 0, and type 0 is the one a trace describes as
// "According to duration".
TariffKey key(int id, int type, const char* code, const char* cost, int costType = 0,
              int group = 0) {
    TariffKey k;
    k.Key_id = id;
    k.Key_Type = type;
    k.Key_Code = QString::fromLatin1(code);
    k.Cost = Money::parse(QString::fromLatin1(cost)).value();
    k.Cost_Type = costType;
    k.Group_id = group;
    return k;
}

// One constant list shared by the tests, so expected ids and code lengths elsewhere depend on
// these rows. Codes overlap deliberately: 966 and 9661 compete within type 5, and 1, 11 and 12
// exist across types 1, 3 and 4. Adding a longer code of type 3, 4 or 5 changes the maximum
// lengths and the trace texts expected below.
const TariffKeyList& fixtureKeys() {
    static const TariffKeyList keys({
        key(11, 5, "966", "1.5", 0, 1), key(40, 5, "9661", "2"), key(17, 5, "20", "6", 0, 2),
        key(167, 4, "1", "0.75"), key(171, 4, "5", "1"), key(7, 3, "800", "0"),
        key(9, 3, "11", "1", 2), key(50, 3, "12", "0.3"), key(51, 1, "1", "0"),
        key(52, 1, "7", "0"), key(53, 2, "4", "0"),
        key(54, 9, "123456789", "5"),  // unknown type: kept, never looked up
    });
    return keys;
}

// The number dialled and the fields the classification must leave in the call. callKey is the
// matched code as a number for international and national keys; local, incoming and internal
// matches leave it 0 although keyId is set.
struct Case {
    const char* name;
    const char* number;
    int callType;
    int keyId;
    int callKey;
    const char* phone;
    const char* tariff;
    int tariffType;
};

// Follows a number through prefix, longest code and remainder. 009661234567 loses 00, its first
// four digits 9661 match key 40, and 234567 stays as the phone. In 009665123456 the four digits
// 9665 match nothing, so the three digits 966 find key 11 and leave 5123456.
TEST(Classify, DecidesTypeKeyAndSubscriberPart) {
    // The prefix and code are cut off only when an international or national key matched;
    // otherwise the phone keeps the whole number. Key types 1 and 2 are found on the local route
    // and set the call type themselves: 13 has no two-digit key, so code 1 makes it incoming,
    // while 123 meets the longer local code 12 first.
    const Case cases[] = {
        {"longest international code wins", "009661234567", 5, 40, 9661, "234567", "2", 0},
        {"shorter code when the longer fails", "009665123456", 5, 11, 966, "5123456", "1.5", 0},
        {"prefix alone", "00", 5, 0, 0, "00", "0", 0},
        {"international without key", "00999123", 5, 0, 0, "00999123", "0", 0},
        {"national key", "0123456", 4, 167, 1, "23456", "0.75", 0},
        {"national without key", "0912345", 4, 0, 0, "0912345", "0", 0},
        {"local key", "8001234", 3, 7, 0, "8001234", "0", 0},
        {"fixed-charge local key", "1122", 3, 9, 0, "1122", "1", 2},
        {"longer local code beats incoming key", "123", 3, 50, 0, "123", "0.3", 0},
        {"type 1 key makes incoming", "13", 1, 51, 0, "13", "0", 0},
        {"incoming key on 7", "7777", 1, 52, 0, "7777", "0", 0},
        {"internal key", "4000", 2, 53, 0, "4000", "0", 0},
        {"no local key: local cost", "2345678", 3, 0, 0, "2345678", "0.25", 0},
        {"empty number is incoming", "", 1, 0, 0, "", "0", 0},
    };
    // The default record supplies the prefixes 00 and 0 and the local tariff of 0.25 that the
    // expected values rely on.
    const TSetupDataRec settings;
    for (const Case& c : cases) {
        // Each row needs a fresh record, because a call that arrives with type 1 is kept as
        // incoming. Reusing one would carry the result of the "13" row into the rows after it.
        CallRec call;
        ClassifyDialledNumber(fixtureKeys(), settings, QString::fromLatin1(c.number), "", call);
        EXPECT_EQ(call.CallType, c.callType) << c.name;
        EXPECT_EQ(call.Key_id, c.keyId) << c.name;
        EXPECT_EQ(call.CallKey, c.callKey) << c.name;
        EXPECT_EQ(call.Phone, QString::fromLatin1(c.phone)) << c.name;
        EXPECT_EQ(call.Tariff, Money::parse(QString::fromLatin1(c.tariff)).value()) << c.name;
        EXPECT_EQ(call.Tariff_Type, c.tariffType) << c.name;
    }
}

// The maximum lengths decide where the search for a code starts. They are counted per type: 9661
// gives 4, the national codes 1 and 5 give 1, and 800 gives 3. The nine-digit code of key 54 has
// an unknown type and must raise none of them.
TEST(Classify, CodeLengthsComeFromTheKeysAsStored) {
    EXPECT_EQ(fixtureKeys().MaxInternationalCodeLen(), 4);
    EXPECT_EQ(fixtureKeys().MaxNationalCodeLen(), 1);
    EXPECT_EQ(fixtureKeys().MaxLocalCodeLen(), 3);
    EXPECT_EQ(TariffKeyList().MaxLocalCodeLen(), 0);
    // A look-up by code needs the type as well: 966 exists as type 5, so the same code asked for
    // as type 4 gives a null pointer.
    EXPECT_NE(fixtureKeys().find(5, u"966"), nullptr);
    EXPECT_EQ(fixtureKeys().find(4, u"966"), nullptr);
    EXPECT_EQ(fixtureKeys().findById(171)->Key_Code, QStringLiteral("5"));
}

// Two signs of an incoming call are stronger than the dialled digits. 00966123 would otherwise
// take the international route and match key 11 by 966.
TEST(Classify, CallerIdAndIncomingMarkWinOverPrefixes) {
    TSetupDataRec settings;
    settings.CallerID = QStringLiteral("CLI");
    CallRec call;
    // The marker is looked for in the received line, the fourth argument, and not in the dialled
    // number. When it is found, no key is assigned.
    ClassifyDialledNumber(fixtureKeys(), settings, QStringLiteral("00966123"), "IN CLI 00966123",
                          call);
    EXPECT_EQ(call.CallType, 1);
    EXPECT_EQ(call.Key_id, 0);

    CallRec marked;
    // The type must be set before the classification, which reads it as a mark from the record.
    // The number is then stored whole, with its prefix.
    marked.CallType = 1;
    ClassifyDialledNumber(fixtureKeys(), TSetupDataRec(), QStringLiteral("00966123"), "", marked);
    EXPECT_EQ(marked.CallType, 1);
    EXPECT_EQ(marked.Phone, QStringLiteral("00966123"));
}

// An empty prefix setting works differently for the two routes: without a national prefix that
// route is skipped, while without an international prefix every number is tried as international.
// So 201234 matches code 20 with nothing stripped before it and leaves 1234.
TEST(Classify, PrefixSettingsChangeTheRoute) {
    TSetupDataRec noNational;
    noNational.NatPrefix = QString();
    CallRec a;
    ClassifyDialledNumber(fixtureKeys(), noNational, QStringLiteral("0123"), "", a);
    EXPECT_EQ(a.CallType, 3);  // no national prefix: looked up locally

    TSetupDataRec noInternational;
    noInternational.IntLPrefix = QString();
    CallRec b;
    ClassifyDialledNumber(fixtureKeys(), noInternational, QStringLiteral("201234"), "", b);
    EXPECT_EQ(b.CallType, 5);
    EXPECT_EQ(b.Key_id, 17);
    EXPECT_EQ(b.Phone, QStringLiteral("1234"));
}

// A number counts as internal when the setting is on, it lies within 200 to 299 and the call has
// no trunk. 300 fails on the range and 215 on trunk 3, and both fall back to the local tariff of
// 0.25.
TEST(Classify, InternalRangeNeedsTheSettingAndNoTrunk) {
    TSetupDataRec settings;
    settings.UseInternalCalls = true;
    settings.ExtStart = 200;
    settings.ExtEnd = 299;
    const struct {
        const char* number;
        int trunk;
        int type;
        const char* tariff;
    } cases[] = {{"215", 0, 2, "0"}, {"300", 0, 3, "0.25"}, {"215", 3, 3, "0.25"}};
    for (const auto& c : cases) {
        CallRec call;
        call.Trunk = c.trunk;
        ClassifyDialledNumber(fixtureKeys(), settings, QString::fromLatin1(c.number), "", call);
        EXPECT_EQ(call.CallType, c.type) << c.number << " trunk " << c.trunk;
        EXPECT_EQ(call.Tariff, Money::parse(QString::fromLatin1(c.tariff)).value()) << c.number;
    }
}

// The trace of a classification names the key found with the length of its code, or tells why
// there was none; and asking for it changes nothing in the call.
TEST(Classify, TraceTellsTheKeyAndItsCodeLengthOrWhyNone) {
    // setup may change the settings and the call before the classification runs. A row without a
    // matched key expects id 0 and code length 0, and line must equal the whole explanation text,
    // character for character.
    struct TraceCase {
        const char* name;
        const char* number;
        std::function<void(TSetupDataRec&, CallRec&)> setup;
        KeyOutcome outcome;
        KeyRoute route;
        int keyId;
        int codeLength;
        const char* line;
    };
    auto plain = [](TSetupDataRec&, CallRec&) {};
    auto internalRange = [](TSetupDataRec& s, CallRec&) {
        s.UseInternalCalls = true;
        s.ExtStart = 200;
        s.ExtEnd = 299;
    };
    // The text quotes the digits searched after the prefix and the range of code lengths tried, so
    // both follow from the fixture: up to 4 for international, 1 for national and 3 for local
    // codes. A change to the key list shows up here as a text difference.
    const TraceCase cases[] = {
        {"the longest international code wins", "009661234567", plain, KeyOutcome::Matched,
         KeyRoute::International, 40, 4,
         "International: key 40 matched by its 4-digit code 9661 in 9661234567 after the prefix 00 "
         "(codes of 4 down to 1 digits tried); tariff 2.0000, According to duration"},
        {"a shorter code when the longer fails", "009665123456", plain, KeyOutcome::Matched,
         KeyRoute::International, 11, 3,
         "International: key 11 matched by its 3-digit code 966 in 9665123456 after the prefix 00 "
         "(codes of 4 down to 1 digits tried); tariff 1.5000, According to duration"},
        {"no international key", "00999123", plain, KeyOutcome::NoKey, KeyRoute::International, 0,
         0,
         "International: no key code begins 999123 after the prefix 00 (codes of 4 down to 1 "
         "digits tried); tariff 0.0000"},
        {"a national key of one digit", "0123456", plain, KeyOutcome::Matched, KeyRoute::National,
         167, 1,
         "National: key 167 matched by its 1-digit code 1 in 123456 after the prefix 0 (codes of "
         "1 digit tried); tariff 0.7500, According to duration"},
        {"a fixed-charge local key", "1122", plain, KeyOutcome::Matched, KeyRoute::Local, 9, 2,
         "Local: key 9 matched by its 2-digit code 11 in 1122 (codes of 3 down to 1 digits "
         "tried); tariff 1.0000, Fixed charge not discountable"},
        {"no local key: the local tariff", "2345678", plain, KeyOutcome::LocalTariff,
         KeyRoute::Local, 0, 0,
         "Local: no key code begins 2345678 (codes of 3 down to 1 digits tried); the local "
         "tariff 0.2500 applies"},
        {"an extension number without a trunk", "215", internalRange, KeyOutcome::InternalRange,
         KeyRoute::Local, 0, 0,
         "Internal: no key code begins 215 (codes of 3 down to 1 digits tried), an extension "
         "number dialled without a trunk"},
        {"no number", "", plain, KeyOutcome::EmptyNumber, KeyRoute::None, 0, 0,
         "Incoming: no number was dialled"},
        {"the caller-ID marker", "00966123",
         [](TSetupDataRec& s, CallRec&) { s.CallerID = QStringLiteral("CLI"); },
         KeyOutcome::CallerId, KeyRoute::None, 0, 0,
         "Incoming: the record holds the caller-ID marker"},
        {"already marked incoming", "00966123", [](TSetupDataRec&, CallRec& c) { c.CallType = 1; },
         KeyOutcome::MarkedIncoming, KeyRoute::None, 0, 0,
         "Incoming: the record marks the call incoming"},
    };
    for (const TraceCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSetupDataRec settings;
        CallRec untraced;
        // The setup runs once and the result is copied, so that the traced and the untraced call
        // start from the same record, including a type that setup has already marked.
        c.setup(settings, untraced);
        CallRec call = untraced;
        // Every row passes a line that holds "CLI", yet it counts only in the row whose settings
        // name that marker; the others are classified by their number.
        ClassifyDialledNumber(fixtureKeys(), settings, QString::fromLatin1(c.number),
                              "IN CLI 00966123", untraced);
        KeyLookupTrace trace;
        ClassifyDialledNumber(fixtureKeys(), settings, QString::fromLatin1(c.number),
                              "IN CLI 00966123", call, &trace);
        // Comparing the whole records proves that asking for a trace has no effect on any field of
        // the call.
        EXPECT_EQ(call, untraced);
        EXPECT_TRUE(trace.classified);
        EXPECT_EQ(trace.outcome, c.outcome);
        EXPECT_EQ(trace.route, c.route);
        EXPECT_EQ(trace.key.Key_id, c.keyId);
        EXPECT_EQ(trace.codeLength, c.codeLength);
        // The trace carries a copy of the key found. Without a match it is a default key, whose
        // empty code agrees with the expected length of 0.
        EXPECT_EQ(trace.key.Key_Code.size(), c.codeLength);
        EXPECT_EQ(trace.CallType, call.CallType);
        EXPECT_EQ(trace.Tariff, call.Tariff);
        EXPECT_EQ(keyLookupText(trace).toStdString(), c.line);
    }

    // A caller-ID marker set and absent from the line: no look-up, the call type stays.
    TSetupDataRec marked;
    marked.CallerID = QStringLiteral("CLI");
    CallRec call;
    call.CallType = kCallLocal;
    KeyLookupTrace trace;
    // This entry point leaves a call alone when a marker is configured and the line "OUT" lacks
    // it. The number would match key 40, so a key id of 0 shows that no look-up took place.
    ClassifyMarkedNumber(fixtureKeys(), marked, QStringLiteral("009661234567"), "OUT", call,
                         &trace);
    EXPECT_EQ(trace.outcome, KeyOutcome::NotLookedUp);
    EXPECT_EQ(call.Key_id, 0);
    EXPECT_EQ(keyLookupText(trace).toStdString(),
              "No key look-up: the caller-ID marker is set and the line lacks it, so the call "
              "type stays Local");
}

// The order of the steps matters: non-digits go first, then one occurrence of the prefix, then the
// cut to 15 digits. For 9123456789012345678 with prefix 9, cutting first would leave 14 digits
// instead of the expected 15.
TEST(PrepareNumber, KeepsDigitsRemovesPrefixOnceAndCuts) {
    const struct {
        const char* field;
        const char* prefix;
        const char* expected;
    } cases[] = {
        {"9-00966 1 234", "9", "009661234"},
        {"99123", "9", "9123"},
        {"0091234", "9", "0091234"},
        {"(9   ) 00349515487", "", "900349515487"},
        {"123456789012345678901", "", "123456789012345"},
        {"9123456789012345678", "9", "123456789012345"},
        {"abc", "", ""},
        {"  9", " ", "9"},  // a blank prefix removes nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrepareDialledNumber(c.field, QString::fromLatin1(c.prefix)),
                  QString::fromLatin1(c.expected))
            << c.field;
}

// With raw storage a matched number is put together again from prefix, code and remainder: 00,
// 9661 and 234567. Without a key the phone still holds the full number, so nothing may be put in
// front of it. The rebuilt text is cut to 15 characters, so a 16-digit number loses its last
// digit.
TEST(StoredPhone, RebuildsRawNumbersOnlyWhenAKeyMatched) {
    TSetupDataRec raw;
    raw.UseRawData = true;
    const struct {
        const char* number;
        bool useRaw;
        const char* stored;
    } cases[] = {
        {"009661234567", true, "009661234567"},
        {"009661234567", false, "234567"},
        {"0123456", true, "0123456"},
        {"00999123", true, "00999123"},  // no key: stored as received, no "0" code added
        {"8001234", true, "8001234"},
        {"0096612345678901", true, "009661234567890"},  // cut to 15
    };
    for (const auto& c : cases) {
        TSetupDataRec settings;
        settings.UseRawData = c.useRaw;
        CallRec call;
        ClassifyDialledNumber(fixtureKeys(), settings, QString::fromLatin1(c.number), "", call);
        EXPECT_EQ(StoredPhone(call, settings), QString::fromLatin1(c.stored)) << c.number;
    }
}

TEST(TariffKeyCsv, ReadsKeysAndReportsBadLines) {
    const Result<TariffKeyList> ok = TariffKeyList::fromCsv(
        "Key_id,Key_Type,Key_Code,Name_a,Name_e,Cost,Cost_Type,Group_id\n"
        "11,5,966,\"السعودية\",Saudi Arabia,1.5,0,1\n"
        "17,5,20,مصر,\"Egypt, Arab Rep.\",6,0,2\n");
    ASSERT_TRUE(ok.ok()) << ok.error().toStdString();
    ASSERT_EQ(ok->keys().size(), 2);
    EXPECT_EQ(ok->keys()[1].Name_e, QStringLiteral("Egypt, Arab Rep."));
    // Money is held in ten-thousandths, so 1.5 is the raw value 15000.
    EXPECT_EQ(ok->keys()[0].Cost, Money::fromRaw(15000));

    const struct {
        const char* body;
        const char* error;
    } bad[] = {
        {"x,5,966,a,b,1,0,1\n", "line 2: Key_id"},
        {"1,5,966,a,b,1.x,0,1\n", "line 2: Cost"},
        {"1,5,966,a,b,1,0\n", "line 2: expected 8 fields"},
    };
    for (const auto& b : bad) {
        const Result<TariffKeyList> r = TariffKeyList::fromCsv(
            QByteArray("Key_id,Key_Type,Key_Code,Name_a,Name_e,Cost,Cost_Type,Group_id\n") +
            b.body);
        ASSERT_FALSE(r.ok()) << b.body;
        // Only the beginning of the message is fixed: the line and the column, or the number of
        // fields expected. The third body has seven fields instead of eight.
        EXPECT_TRUE(r.error().startsWith(QLatin1String(b.error))) << r.error().toStdString();
    }
}

}  // namespace
}  // namespace quorvane
