// The costing engine on a real SQLite file: charging options, rule matching and priority,
// loading rules as SQLite hands them back, key groups, the comparison functions and the
// rounding of invoice amounts.
#include "tariff/costing.h"

#include "costing_fixture.h"

#include "dbadmin/schema.h"
#include "dbadmin/sql_data_access.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTime>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

// A rule that no call of these tests matches, so the tariff stays as classified.
const Rule kNeverMatches{1, {{8, kOpEqual, "9999"}}, kFuncChangeCost, "99"};

// Costs one call per row from default options plus the row's edits. Besides the cost it checks the
// units counted and the duration left, because CalcCallCost writes both back into the call.
TEST_F(CostingTest, ChargingOptions) {
    // options edits a default settings record, dur is the duration going in and durAfter the one
    // left in the call. terms is the number of units charged; under CostPerSec it counts seconds
    // instead.
    struct Case {
        const char* label;
        std::function<void(TSetupDataRec&)> options;
        int callType;
        int chargeType;
        const char* tariff;
        int dur;
        const char* cost;
        int terms;
        int durAfter;
    };
    // Adapts an edit of one option set to the settings record. Option[2] belongs to international
    // calls, the type used by nearly all rows; Option[0] is for local and Option[1] for national
    // calls.
    auto intl = [](auto edit) { return [edit](TSetupDataRec& s) { edit(s.Option[2]); }; };
    auto none = [](TSetupDataRec&) {};
    // By default 61 s is one full minute and a remainder of 1 s, which reaches NextCall 1 and adds
    // a unit: 2 x 1.5 = 3. With NextCall 0 even a remainder of 0 adds one, so 120 s costs 3 units.
    // Free time is taken off first: 20 s less 30 leaves -10 and no unit, and the minimum charge of
    // 1 still applies.
    const std::vector<Case> cases = {
        {"61 s by defaults: two units", none, 5, 0, "1.5", 61, "3", 2, 61},
        {"60 s by defaults: one unit", none, 5, 0, "1.5", 60, "1.5", 1, 60},
        {"1 s: a started unit", none, 5, 0, "1.5", 1, "1.5", 1, 1},
        {"0 s: IgnoreTime 0 reaches it", none, 5, 0, "1.5", 0, "0", 0, 0},
        {"NextCall 0 adds a unit on an exact multiple",
         intl([](CallTypeOption& o) { o.NextCall = 0; }), 5, 0, "1.5", 120, "4.5", 3, 120},
        {"NextCall 30, remainder 29", intl([](CallTypeOption& o) { o.NextCall = 30; }), 5, 0, "1.5",
         89, "1.5", 1, 89},
        {"NextCall 30, remainder 30", intl([](CallTypeOption& o) { o.NextCall = 30; }), 5, 0, "1.5",
         90, "3", 2, 90},
        {"IgnoreTime 10 reaches 10 s", intl([](CallTypeOption& o) { o.IgnoreTime = 10; }), 5, 0,
         "1.5", 10, "0", 0, 10},
        {"IgnoreTime 10, 11 s charged", intl([](CallTypeOption& o) { o.IgnoreTime = 10; }), 5, 0,
         "1.5", 11, "1.5", 1, 11},
        {"FreeTime 30, 20 s: nothing left, minimum charge",
         intl([](CallTypeOption& o) { o.FreeTime = 30; }), 5, 0, "1.5", 20, "1", 0, -10},
        {"FreeTime 30, 100 s: 70 s charged", intl([](CallTypeOption& o) { o.FreeTime = 30; }), 5, 0,
         "1.5", 100, "3", 2, 70},
        {"CostPerSec 90 s", intl([](CallTypeOption& o) { o.CostPerSec = true; }), 5, 0, "1.5", 90,
         "2.25", 90, 90},
        {"CostPerSec exact half rounds to even, up", intl([](CallTypeOption& o) {
             // One second at 0.0003 per 2 s is 0.00015, exactly half way between two amounts of
             // four decimals; rounding to even gives 0.0002.
             o.CostPerSec = true;
             o.BaseTime = 2;
             // The default minimum charge of 1 would cover so small a cost, so it is set to zero
             // here.
             o.MinCharge = Money();
         }),
         5, 0, "0.0003", 1, "0.0002", 1, 1},
        {"CostPerSec exact half rounds to even, down", intl([](CallTypeOption& o) {
             // The same half on the other side: 0.0001 / 2 = 0.00005, and the even neighbour is 0.
             o.CostPerSec = true;
             o.BaseTime = 2;
             o.MinCharge = Money();
         }),
         5, 0, "0.0001", 1, "0", 1, 1},
        {"MinCharge floors the cost", none, 5, 0, "0.1", 30, "1", 1, 30},
        {"ExtraCost wins over ExtraPercent", intl([](CallTypeOption& o) {
             // Both surcharges are set, but only the fixed one is added: two units cost 3, plus
             // 0.5 gives 3.5. The percentage alone would give 3.3, and it is applied to the cost
             // after the minimum charge has been enforced.
             o.ExtraCost = money("0.5");
             o.ExtraPercent = money("10");
         }),
         5, 0, "1.5", 61, "3.5", 2, 61},
        {"ExtraPercent alone", intl([](CallTypeOption& o) { o.ExtraPercent = money("10"); }), 5, 0,
         "1.5", 61, "3.3", 2, 61},
        {"ExtraPercent applies after the minimum charge",
         intl([](CallTypeOption& o) { o.ExtraPercent = money("10"); }), 5, 0, "0.1", 30, "1.1", 1,
         30},
        {"charge type 2 costs its tariff whatever the options", intl([](CallTypeOption& o) {
             // Charge type 2 bypasses every option: minimum, surcharge and free time are set, yet
             // the cost stays at the tariff of 1, no units are counted and the duration of 5000 s
             // is left as it was.
             o.MinCharge = money("5");
             o.ExtraCost = money("2");
             o.FreeTime = 30;
         }),
         5, 2, "1", 5000, "1", 0, 5000},
        {"charge type 1 with MinCharge, duration untouched",
         intl([](CallTypeOption& o) { o.FreeTime = 30; }), 5, 1, "0.5", 500, "1", 1, 500},
        {"charge type 1 is charged however short", intl([](CallTypeOption& o) {
             // 5 s lies well within the ignored 100 s, which would make a call charged by duration
             // free. Charge type 1 does not look at it and still charges one unit.
             o.IgnoreTime = 100;
             o.MinCharge = Money();
         }),
         5, 1, "0.5", 5, "0.5", 1, 5},
        {"charge type 1 under CostPerSec is one unit at the tariff", intl([](CallTypeOption& o) {
             // Counting seconds would multiply the tariff by the duration; charge type 1 stays at
             // one unit of 0.5 for 500 s.
             o.CostPerSec = true;
             o.MinCharge = Money();
         }),
         5, 1, "0.5", 500, "0.5", 1, 500},
        {"charge type 1 with ExtraPercent",
         intl([](CallTypeOption& o) { o.ExtraPercent = money("10"); }), 5, 1, "2", 500, "2.2", 1,
         500},
        {"BaseTime 0 charges the whole call as one unit",
         intl([](CallTypeOption& o) { o.BaseTime = 0; }), 5, 0, "1.5", 125, "1.5", 1, 125},
        {"BaseTime 0 under CostPerSec", intl([](CallTypeOption& o) {
             // A base time of 0 cannot be used as a divisor. The per-second formula gives way to
             // the same single unit as the formula by units.
             o.BaseTime = 0;
             o.CostPerSec = true;
         }),
         5, 0, "1.5", 125, "1.5", 1, 125},
        {"BaseTime 0 still deducts FreeTime", intl([](CallTypeOption& o) {
             // The deduction does not depend on the base time: 125 - 30 leaves 95 s, charged as
             // one unit.
             o.BaseTime = 0;
             o.FreeTime = 30;
         }),
         5, 0, "1.5", 125, "1.5", 1, 95},
        {"an unknown charge type counts by duration", none, 5, 7, "1.5", 61, "3", 2, 61},
        {"local calls use the local options",
         [](TSetupDataRec& s) {
             // The two option sets differ so that a mix-up shows: with the local base of 30 s, 61
             // s makes 3 units and costs 4.5, while the international base of 600 s would give one
             // unit and 1.5.
             s.Option[0].BaseTime = 30;
             s.Option[2].BaseTime = 600;
         },
         3, 0, "1.5", 61, "4.5", 3, 61},
        {"national calls use the national options",
         [](TSetupDataRec& s) {
             // Two units at 1.5 make 3, which the national minimum raises to 5; under the
             // international minimum of 0 the cost would remain 3.
             s.Option[1].MinCharge = money("5");
             s.Option[2].MinCharge = money("0");
         },
         4, 0, "1.5", 61, "5", 2, 61},
    };
    // At least one active rule has to exist, or the charged call types fail before any option is
    // applied. This one asks for extension 9999 while the calls come from 201.
    setRules({kNeverMatches});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every row starts again from the defaults, so no option leaks from one row into the next.
        TSetupDataRec s;
        c.options(s);
        CostingEngine engine(data, s);
        CallRec call = intlCall(c.dur);
        call.CallType = c.callType;
        call.Tariff_Type = c.chargeType;
        call.Tariff = money(c.tariff);
        const Result<Money> cost = engine.CalcCallCost(call);
        EXPECT_EQ(shown(cost), c.cost);
        EXPECT_EQ(call.Terms, c.terms);
        EXPECT_EQ(call.Dur, c.durAfter);
        // The tariff is the price per unit and must come out as it went in; minimum charge and
        // surcharges act on the cost alone.
        EXPECT_EQ(shown(call.Tariff), c.tariff);
    }
}

// Units are counted for every duration as Dur div BaseTime plus one for a remainder of at least
// NextCall, whatever the base time and however long the call.
TEST_F(CostingTest, UnitsOfManyDurationsAndBaseTimes) {
    // The rule set is needed for costing to run at all, and since it matches no call here, only
    // the counting of units is tested.
    setRules({kNeverMatches});
    struct Options {
        int baseTime;
        int nextCall;
        int freeTime;
    };
    // The sets cover the corners of the formula. With base 1 there is never a remainder; with base
    // 2 and NextCall 2 the remainder cannot reach the limit, so 3 s is one unit; with base 61 and
    // NextCall 60 only the largest remainder counts; and 90 s of free time exceeds the shortest
    // durations.
    const std::vector<Options> options = {{1, 1, 0},  {2, 1, 0},      {7, 3, 0},    {60, 1, 0},
                                          {60, 0, 0}, {61, 60, 0},    {3600, 1, 0}, {60, 1, 90},
                                          {2, 2, 0},  {1000003, 1, 0}};
    std::vector<int> durations;
    for (int d = 1; d <= 4000; ++d) durations.push_back(d);
    // Beyond the dense range come the edge of 16 bits, the power of two up to which a float holds
    // every integer, and the largest 32-bit durations. Narrower or imprecise arithmetic would
    // miscount units there.
    for (int d : {65535, 65536, 1 << 24, std::numeric_limits<int32_t>::max() - 1,
                  std::numeric_limits<int32_t>::max()})
        durations.push_back(d);
    for (const Options& o : options) {
        TSetupDataRec s;
        s.Option[2].BaseTime = o.baseTime;
        s.Option[2].NextCall = o.nextCall;
        s.Option[2].FreeTime = o.freeTime;
        CostingEngine engine(data, s);
        for (int dur : durations) {
            SCOPED_TRACE(testing::Message() << "base " << o.baseTime << " next " << o.nextCall
                                            << " free " << o.freeTime << " dur " << dur);
            CallRec call = intlCall(dur);
            ASSERT_TRUE(engine.CalcCallCost(call).ok());
            const int64_t left = int64_t(dur) - o.freeTime;
            // Division truncates towards zero, also when free time exceeds the call. 1 s less 90
            // leaves -89: the quotient by 60 is -1 and the remainder -29 stays below NextCall, so
            // -1 unit is expected.
            const int64_t units = left / o.baseTime + (left % o.baseTime >= o.nextCall ? 1 : 0);
            // These are ASSERTs because the loops cost about 40,000 calls; the first wrong count
            // ends the test instead of repeating the failure for every duration.
            ASSERT_EQ(call.Dur, left);
            ASSERT_EQ(call.Terms, units);
        }
    }
}

// Each row stores its own rules and looks at the tariff left in the call, not at the cost. A cost
// would blur the result: a tariff of 0.75 for one minute is lifted to the minimum charge of 1.
TEST_F(CostingTest, RuleMatchingAndPriority) {
    struct Case {
        const char* label;
        std::vector<Rule> rules;
        std::function<void(CallRec&)> call;
        const char* tariff;  // after costing
    };
    auto same = [](CallRec&) {};
    // The returned function keeps only the pointer to the text, which is fine for string literals
    // as they live as long as the program.
    auto atTime = [](const char* when) { return [when](CallRec& c) { c.Date = at(when); }; };
    auto phone = [](const char* p) {
        return [p](CallRec& c) { c.Phone = QString::fromLatin1(p); };
    };
    auto keyId = [](int id) { return [id](CallRec& c) { c.Key_id = id; }; };
    // Criterion 2 compares the time of day, so the date part of the stored values has no effect. A
    // first bound later than the second means a range across midnight, with both ends included:
    // 22:00:00 and 06:00:00 match, 06:00:01 does not.
    const Rule nightHalf{1,
                         {{2, kOpBetween, "'1899-12-30 22:00:00'", "'1899-12-30 06:00:00'"}},
                         kFuncAddPercent,
                         "-50"};
    // Dates treat reversed bounds differently from times: the range is read as 1 to 10 March with
    // both days included, rather than as everything outside it.
    const Rule firstDecade{
        1, {{1, kOpBetween, "'2015-03-10'", "'2015-03-01'"}}, kFuncChangeCost, "2"};
    // A single rule that sets the tariff to 2, so that in these rows 2 means the criteria held and
    // 1.5 means they did not.
    auto change2 = [](std::vector<Crit> criteria) {
        return std::vector<Rule>{{1, std::move(criteria), kFuncChangeCost, "2"}};
    };
    // Criteria are numbered: 1 date, 2 time, 3 call type, 4 key code, 5 phone, 6 duration, 7
    // trunk, 8 extension, 9 access code, 10 and 11 the two codes, 12 key group, 13 day of the week
    // from Saturday as 1. The lowest matching priority ends the search, even if its function, such
    // as 0 or 4, changes nothing.
    const std::vector<Case> cases = {
        {"no rule matches: the tariff stays", {kNeverMatches}, same, "1.5"},
        {"a rule without criteria matches every call", change2({}), same, "2"},
        {"only the first matching priority acts",
         {{2, {}, kFuncChangeCost, "9"}, {1, {}, kFuncChangeCost, "2"}},
         same,
         "2"},
        {"a rule that fails passes the call on",
         {{1, {{8, kOpEqual, "9999"}}, kFuncChangeCost, "9"}, {2, {}, kFuncAddAmount, "0.25"}},
         same,
         "1.75"},
        {"inactive rules take no part",
         {{1, {}, kFuncChangeCost, "9", false}, {2, {}, kFuncChangeCost, "2"}},
         same,
         "2"},
        {"every enabled criterion must hold", change2({{8, kOpEqual, "201"}, {7, kOpEqual, "4"}}),
         same, "1.5"},
        {"all enabled criteria hold", change2({{8, kOpEqual, "201"}, {7, kOpEqual, "3"}}), same,
         "2"},
        {"add percentage -50 halves", {{1, {}, kFuncAddPercent, "-50"}}, same, "0.75"},
        {"add percentage 10", {{1, {}, kFuncAddPercent, "10"}}, same, "1.65"},
        {"add amount -0.5", {{1, {}, kFuncAddAmount, "'-0.5'"}}, same, "1"},
        {"Func_id 0 leaves the tariff and ends the search",
         {{1, {}, 0, "9"}, {2, {}, kFuncChangeCost, "2"}},
         same,
         "1.5"},
        {"Func_id 4 leaves the tariff and ends the search",
         {{1, {}, 4, "9"}, {2, {}, kFuncChangeCost, "2"}},
         same,
         "1.5"},
        {"operator 0 never holds", change2({{8, 0, "201"}}), same, "1.5"},
        {"operator 8 never holds", change2({{8, 8, "201"}}), same, "1.5"},
        {"operator -1 never holds", change2({{8, -1, "201"}}), same, "1.5"},
        {"night rule at 23:30", {nightHalf}, atTime("2015-03-04 23:30:00"), "0.75"},
        {"night rule at 05:00", {nightHalf}, atTime("2015-03-04 05:00:00"), "0.75"},
        {"night rule at 22:00", {nightHalf}, atTime("2015-03-04 22:00:00"), "0.75"},
        {"night rule at 06:00", {nightHalf}, atTime("2015-03-04 06:00:00"), "0.75"},
        {"night rule at 06:00:01", {nightHalf}, atTime("2015-03-04 06:00:01"), "1.5"},
        {"night rule at 21:59", {nightHalf}, atTime("2015-03-04 21:59:00"), "1.5"},
        {"night rule at 12:00", {nightHalf}, same, "1.5"},
        {"time Between equal bounds covers the day",
         change2({{2, kOpBetween, "'10:00:00'", "'10:00'"}}), same, "2"},
        {"reversed date range, first day", {firstDecade}, atTime("2015-03-01 00:00:00"), "2"},
        {"reversed date range, last day", {firstDecade}, atTime("2015-03-10 23:59:00"), "2"},
        {"reversed date range, day before", {firstDecade}, atTime("2015-02-28 23:59:00"), "1.5"},
        {"reversed date range, day after", {firstDecade}, atTime("2015-03-11 00:00:00"), "1.5"},
        {"date compares the day, not the time", change2({{1, kOpEqual, "'2015-03-04 08:00:00'"}}),
         same, "2"},
        {"date Greater Than a later time of the day before",
         change2({{1, kOpGreater, "'2015-03-03 18:00:00'"}}), same, "2"},
        {"call type", change2({{3, kOpEqual, "5"}}), same, "2"},
        {"other call type", change2({{3, kOpEqual, "4"}}), same, "1.5"},
        {"key code Between", change2({{4, kOpBetween, "900", "999"}}), same, "2"},
        {"phone Equal", change2({{5, kOpEqual, "5551234"}}), same, "2"},
        {"phone with leading zero is the same number", change2({{5, kOpEqual, "5551234"}}),
         phone("05551234"), "2"},
        {"phone Between", change2({{5, kOpBetween, "5550000", "'5559999'"}}), same, "2"},
        {"phone Greater Than", change2({{5, kOpGreater, "'6000000'"}}), same, "1.5"},
        {"phone Less Than a fraction above it", change2({{5, kOpLess, "'5551234.5'"}}), same, "2"},
        {"empty phone never matches, even Not Equal", change2({{5, kOpNotEqual, "1"}}), phone(""),
         "1.5"},
        {"non-numeric phone never matches", change2({{5, kOpNotEqual, "1"}}), phone("55A"), "1.5"},
        {"duration", change2({{6, kOpLessEqual, "60"}}), same, "2"},
        {"trunk Between", change2({{7, kOpBetween, "1", "3"}}), same, "2"},
        {"integer Between with reversed bounds never holds", change2({{7, kOpBetween, "3", "1"}}),
         same, "1.5"},
        {"extension Not Equal", change2({{8, kOpNotEqual, "200"}}), same, "2"},
        {"access code Greater Than Or Equal", change2({{9, kOpGreaterEqual, "12"}}), same, "2"},
        {"code A ignores letter case", change2({{10, kOpEqual, "'abc'"}}), same, "2"},
        {"code A Between", change2({{10, kOpBetween, "'A'", "'B'"}}), same, "2"},
        {"code A differs", change2({{10, kOpEqual, "'ABCX'"}}), same, "1.5"},
        {"code A value is cut to 10 characters", change2({{10, kOpEqual, "'0123456789XYZ'"}}),
         [](CallRec& c) { c.Code_a = QStringLiteral("0123456789"); }, "2"},
        {"code B Greater Than", change2({{11, kOpGreater, "'X'"}}), same, "2"},
        {"key group of the call's key", change2({{12, kOpEqual, "1"}}), same, "2"},
        {"key in another group", change2({{12, kOpEqual, "1"}}), keyId(11), "1.5"},
        {"unknown key is group 0", change2({{12, kOpEqual, "0"}}), keyId(99), "2"},
        {"Wednesday is day 5", change2({{13, kOpEqual, "5"}}), same, "2"},
        {"Saturday is day 1", change2({{13, kOpEqual, "1"}}), atTime("2015-03-07 12:00:00"), "2"},
        {"Friday is day 7", change2({{13, kOpBetween, "6", "7"}}), atTime("2015-03-06 12:00:00"),
         "2"},
        {"Wednesday is not in Thursday..Friday", change2({{13, kOpBetween, "6", "7"}}), same,
         "1.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The table has to be filled before the engine costs its first call, because that call
        // loads the rules and later ones work from the loaded set.
        setRules(c.rules);
        CostingEngine engine(data, settings);
        CallRec call = intlCall();
        c.call(call);
        const Result<Money> cost = engine.CalcCallCost(call);
        ASSERT_TRUE(cost.ok()) << cost.error().toStdString();
        EXPECT_EQ(shown(call.Tariff), c.tariff);
    }
}

// The rules are made ready for matching as ranges; whatever the operator and values, a rule
// must decide as the comparison functions do. Rule k also requires access code k, so one load
// holds every case and a call reaches only its own rule.
TEST_F(CostingTest, PreparedRulesDecideAsTheCompareFunctions) {
    // The expected results come from the comparison functions, which have tests of their own
    // further down. 180 rules, one for each operator and pair of bounds, are probed with 1380
    // calls in total.
    struct Probe {
        // set changes the one field under test, and rule is the number the call will carry as its
        // access code. expected is calculated while the rules are being written, before the engine
        // has loaded anything.
        int rule;
        std::function<void(CallRec&)> set;
        bool expected;
        std::string what;
    };
    std::vector<Probe> probes;
    // All inserts run inside one transaction, which spares SQLite a separate commit for each of
    // the many rules.
    QStringList statements{"Begin"};
    int rule = 0;
    // The running number serves as priority, as the required access code and as the number kept in
    // the probes. Probes must therefore be added after their rule and before the next call of
    // addRule.
    auto addRule = [&](int criterion, int op, const QString& v1, const QString& v2) {
        ++rule;
        statements << insertStatement(
            {rule,
             {{criterion, op, v1, v2}, {9, kOpEqual, QString::number(rule)}},
             kFuncChangeCost,
             "2"});
    };
    // The valid operators are 1 to 7. The values -1, 0 and 8 lie just outside and have to match
    // nothing.
    const std::vector<int> ops{-1, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    auto sql = [](int64_t v) { return QString::number(v); };
    auto quoted = [](const char* v) { return QStringLiteral("'%1'").arg(QLatin1String(v)); };
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

    // Includes reversed and equal bounds and the limits of 64 bits. Turning "greater than v" into
    // a range starting at v + 1 would overflow at the maximum, where the right answer is that no
    // value matches; "less than" has the same edge at the minimum.
    const std::vector<std::pair<int64_t, int64_t>> intBounds{{5, 7},    {7, 5},    {5, 5},
                                                             {kMax, 0}, {kMin, 0}, {kMin, kMax}};
    // Extensions are 32-bit while the bounds are 64-bit, so both ends of the smaller type are
    // tried as well as the values around 5 and 7.
    const std::vector<int32_t> exts{std::numeric_limits<int32_t>::min(), 4, 5, 6, 7, 8,
                                    std::numeric_limits<int32_t>::max()};
    for (int op : ops)
        for (const auto& [v1, v2] : intBounds) {
            addRule(8, op, sql(v1), sql(v2));
            for (int32_t x : exts)
                probes.push_back({rule, [x](CallRec& c) { c.Ext = x; },
                                  CompareIntValue(op, x, v1, v2),
                                  "ext " + std::to_string(op) + " " + std::to_string(x) + " " +
                                      std::to_string(v1) + " " + std::to_string(v2)});
        }

    const std::vector<std::pair<const char*, const char*>> dateBounds{
        {"2015-03-01", "2015-03-10"}, {"2015-03-10", "2015-03-01"}, {"2015-03-05", "2015-03-05"}};
    // One day before the range, its first day, a day inside, its last day and one day after it,
    // which is enough to catch an end wrongly included or left out.
    const std::vector<const char*> days{"2015-02-28", "2015-03-01", "2015-03-05", "2015-03-10",
                                        "2015-03-11"};
    for (int op : ops)
        for (const auto& [v1, v2] : dateBounds) {
            addRule(1, op, quoted(v1), quoted(v2));
            for (const char* x : days)
                probes.push_back({rule, [x](CallRec& c) { c.Date = at(x); },
                                  CompareDateValue(op, at(x).date(), at(v1).date(), at(v2).date()),
                                  "date " + std::to_string(op) + " " + x + " " + v1 + " " + v2});
        }

    // Gives milliseconds since midnight, the form in which CompareTimeValue takes times. The
    // format demands three decimals, so every text in the lists below is written with them.
    auto msecs = [](const char* t) {
        return QTime::fromString(QString::fromLatin1(t), QStringLiteral("HH:mm:ss.zzz"))
            .msecsSinceStartOfDay();
    };
    // A range within the day, one across midnight, one with equal bounds, which covers the whole
    // day, and one that ends a millisecond before it starts and so covers the day by wrapping
    // round.
    const std::vector<std::pair<const char*, const char*>> timeBounds{
        {"08:00:00.000", "17:00:00.000"},
        {"22:00:00.000", "06:00:00.000"},
        {"10:00:00.000", "10:00:00.000"},
        {"17:00:00.000", "16:59:59.999"}};
    const std::vector<const char*> times{"00:00:00.000", "05:00:00.000", "06:00:00.000",
                                         "08:00:00.000", "12:00:00.000", "16:59:59.999",
                                         "17:00:00.000", "22:00:00.000", "23:59:59.999"};
    for (int op : ops)
        for (const auto& [v1, v2] : timeBounds) {
            addRule(2, op, quoted(v1), quoted(v2));
            for (const char* x : times) {
                const int ms = msecs(x);
                probes.push_back({rule,
                                  [ms](CallRec& c) { c.Date = DateTime(QDate(2015, 3, 4), ms); },
                                  CompareTimeValue(op, ms, msecs(v1), msecs(v2)),
                                  "time " + std::to_string(op) + " " + x + " " + v1 + " " + v2});
            }
        }

    // 12.5 lies between two whole phone numbers, so 12 is below it and 13 above. 922337203685477
    // is the largest whole amount that Money can hold in 64 bits with four decimals.
    const std::vector<std::pair<const char*, const char*>> phoneBounds{{"5551234", "0"},
                                                                       {"5550000", "5559999"},
                                                                       {"5559999", "5550000"},
                                                                       {"12.5", "0"},
                                                                       {"922337203685477", "1"}};
    // The empty and the lettered text match under no operator, and 05551234 counts as 5551234. The
    // last two numeric entries exceed what Money can hold and must compare as larger rather than
    // overflow.
    const std::vector<const char*> phones{"",
                                          "12",
                                          "13",
                                          "5551234",
                                          "05551234",
                                          "922337203685477",
                                          "922337203685478",
                                          "99999999999999999999",
                                          "abc"};
    for (int op : ops)
        for (const auto& [v1, v2] : phoneBounds) {
            addRule(5, op, quoted(v1), quoted(v2));
            for (const char* x : phones)
                probes.push_back(
                    {rule, [x](CallRec& c) { c.Phone = QString::fromLatin1(x); },
                     ComparePhoneValue(op, QString::fromLatin1(x), money(v1), money(v2)),
                     "phone " + std::to_string(op) + " '" + x + "' " + v1 + " " + v2});
        }

    statements << "Commit";
    exec(statements.join(u';'));
    CostingEngine engine(data, settings);
    // Loading explicitly separates a load error from a wrong decision, and the count of rules
    // below proves that none was lost on the way.
    const Status loaded = engine.InitCosting();
    ASSERT_TRUE(loaded.ok()) << loaded.error().toStdString();
    ASSERT_EQ(engine.rules().size(), static_cast<size_t>(rule));
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.what);
        CallRec call = intlCall();
        // The access code selects the rule: of all the rules loaded, only the one with this number
        // can have its criterion 9 fulfilled, so the others cannot change the tariff.
        call.Acc_code = p.rule;
        p.set(call);
        ASSERT_TRUE(engine.CalcCallCost(call).ok());
        // The tariff becomes 2 if the rule matched and otherwise stays at 1.5, so this comparison
        // reads off the engine's decision.
        EXPECT_EQ(call.Tariff == money("2"), p.expected);
    }
}

// Seven rules give each day number its own tariff, so the tariff after costing is the day the
// engine worked out. The fourteen days run from Thursday 25 December 2014, day 6, to Wednesday 7
// January 2015, day 5.
TEST_F(CostingTest, DayOfWeekOverTwoWeeksAcrossAYearEnd) {
    std::vector<Rule> rules;
    for (int d = 1; d <= 7; ++d)
        rules.push_back(
            {d, {{13, kOpEqual, QString::number(d)}}, kFuncChangeCost, QString::number(d)});
    setRules(rules);
    CostingEngine engine(data, settings);
    for (QDate day(2014, 12, 25); day <= QDate(2015, 1, 7); day = day.addDays(1)) {
        SCOPED_TRACE(day.toString(Qt::ISODate).toStdString());
        CallRec call = intlCall();
        call.Date = DateTime(day, 12 * 3600 * 1000);
        ASSERT_TRUE(engine.CalcCallCost(call).ok());
        EXPECT_EQ(call.Tariff, Money::fromUnits(dayNoFromSaturday(day)));
    }
    // A call without a date has no day of the week.
    CallRec undated = intlCall();
    // None of the seven rules may hold for an empty date. The call is still costed without an
    // error, at its original tariff.
    undated.Date = DateTime();
    ASSERT_TRUE(engine.CalcCallCost(undated).ok());
    EXPECT_EQ(shown(undated.Tariff), "1.5");
}

// Looks up groups for a negative id, for 0, for the largest 16-bit value and for 70000, which is
// not in the table. Key 0 has a row here, so its group 3 must be found and 0 must not be taken to
// mean "no key".
TEST_F(CostingTest, KeyGroupsOfAnyKeyId) {
    exec(
        "Insert Into Table_01 (Key_id, Key_Type, Key_Code, Group_id) Values "
        "(-5, 5, '1', 3), (32767, 5, '2', 3), (0, 5, '3', 3)");
    setRules({{1, {{12, kOpEqual, "3"}}, kFuncChangeCost, "2"}});
    CostingEngine engine(data, settings);
    struct Case {
        int keyId;
        const char* tariff;
    };
    // -5, 70000 and 0 come up twice, so that a second look-up, answered from what the engine
    // remembers, is shown to agree with the first. This includes remembering that 70000 was not
    // found.
    const std::vector<Case> cases = {{-5, "2"},      {32767, "2"}, {0, "2"},       {10, "1.5"},
                                     {70000, "1.5"}, {-5, "2"},    {70000, "1.5"}, {0, "2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyId);
        CallRec call = intlCall();
        call.Key_id = c.keyId;
        ASSERT_TRUE(engine.CalcCallCost(call).ok());
        EXPECT_EQ(shown(call.Tariff), c.tariff);
    }
}

// Free time is taken off before the rules are matched. Of 330 s, 270 s remain, which is not above
// 300, so the tariff stays at 1.5; matching on the original duration would have changed it to 1.
// With charge type 1 nothing is deducted, and the same 330 s does match.
TEST_F(CostingTest, DurationCriterionSeesTheDurationAfterFreeTime) {
    settings.Option[2].FreeTime = 60;
    setRules({{1, {{6, kOpGreater, "300"}}, kFuncChangeCost, "1"}});
    struct Case {
        int chargeType;
        int dur;
        const char* tariff;
        const char* cost;
    };
    const std::vector<Case> cases = {
        {0, 330, "1.5", "7.5"},  // 270 s left: no match, 5 units
        {0, 361, "1", "6"},      // 301 s left: match, 6 units
        {1, 330, "1", "1"},      // fixed charge keeps its duration
    };
    CostingEngine engine(data, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dur);
        CallRec call = intlCall(c.dur);
        call.Tariff_Type = c.chargeType;
        EXPECT_EQ(shown(engine.CalcCallCost(call)), c.cost);
        EXPECT_EQ(shown(call.Tariff), c.tariff);
    }
}

// CalcCallCost is not repeatable on the same record, because it stores the reduced duration and
// the changed tariff. First 100 - 30 = 70 s makes 2 units at 1.65; then 70 - 30 = 40 s makes one
// unit at 1.65 plus 10 percent, 1.815. To cost a call again, start from the record as classified.
TEST_F(CostingTest, ASecondCostStartsFromTheUpdatedRecord) {
    settings.Option[2].FreeTime = 30;
    setRules({{1, {}, kFuncAddPercent, "10"}});
    CostingEngine engine(data, settings);
    CallRec call = intlCall(100);
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "3.3");
    EXPECT_EQ(call.Dur, 70);
    EXPECT_EQ(shown(call.Tariff), "1.65");
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "1.815");
    EXPECT_EQ(call.Dur, 40);
    EXPECT_EQ(call.Terms, 1);
    EXPECT_EQ(shown(call.Tariff), "1.815");
}

// An inactive rule counts as no rule. Types other than local, national and international cost 0
// without needing any, so only the three charged types report the error.
TEST_F(CostingTest, WithoutActiveRulesOnlyChargedCallTypesFail) {
    setRules({{1, {}, kFuncChangeCost, "2", false}});
    struct Case {
        int callType;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, "0"},
        {kCallIncoming, "0"},
        {kCallInternal, "0"},
        {kCallLocal, "error: Costing methods not defined."},
        {kCallNational, "error: Costing methods not defined."},
        {kCallInternational, "error: Costing methods not defined."},
        {6, "0"},
    };
    CostingEngine engine(data, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callType);
        CallRec call = intlCall(61);
        call.CallType = c.callType;
        EXPECT_EQ(shown(engine.CalcCallCost(call)), c.expected);
        // Finding no rules does not count as loaded, which is what lets the same engine try again
        // at the next cost.
        EXPECT_FALSE(engine.loaded());
    }
    // The failed load is retried by the next cost, which sees a rule added since.
    exec(insertStatement({2, {}, kFuncChangeCost, "2"}));
    CallRec call = intlCall(61);
    // The engine that has just failed picks up the new rule without an explicit InitCosting: two
    // units at the new tariff of 2.
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "4");
    EXPECT_TRUE(engine.loaded());
}

// The table is empty here, so both costing and loading fail with the same message. The language is
// looked up when the message is made, so changing it on an existing engine affects the next error.
TEST_F(CostingTest, NoRulesMessageFollowsTheLanguage) {
    CostingEngine engine(data, settings, Language::Arabic);
    CallRec call = intlCall();
    const Result<Money> cost = engine.CalcCallCost(call);
    ASSERT_FALSE(cost.ok());
    EXPECT_EQ(cost.error(), QStringLiteral("لم يتم تعريف بنود حساب التكلفة."));
    const Status init = engine.InitCosting();
    EXPECT_EQ(init.error(), CostingEngine::noRulesMessage(Language::Arabic));
    engine.setLanguage(Language::English);
    EXPECT_EQ(engine.InitCosting().error(), QStringLiteral("Costing methods not defined."));
}

// A usable rule is present, so loaded() staying false shows that the engine returned before
// reading the table.
TEST_F(CostingTest, IncomingCallsDoNotLoadRules) {
    setRules({{1, {}, kFuncChangeCost, "2"}});
    CostingEngine engine(data, settings);
    CallRec call = intlCall(61);
    call.CallType = kCallIncoming;
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "0");
    EXPECT_FALSE(engine.loaded());
    // Compares with a newly made call to show that no field was touched: no units, no deduction
    // from the duration and no change of tariff.
    EXPECT_EQ(call, [] {
        CallRec c = intlCall(61);
        c.CallType = kCallIncoming;
        return c;
    }());
}

// SQLite keeps each value in the form it was written, so numbers arrive as text and dates with or
// without a time. The row mixes these forms on purpose-made columns and checks what each criterion
// holds after loading.
TEST_F(CostingTest, LoadsRuleValuesAsSqliteReturnsThem) {
    exec(
        "Insert Into Table_04 (Priority, Active, Func_id, Amount, "
        "Item_1, Operator_1, Value1_1, Value2_1, Item_2, Operator_2, Value1_2, Value2_2, "
        "Item_3, Operator_3, Value1_3, Value2_3, Item_4, Operator_4, Value1_4, "
        "Item_5, Operator_5, Value1_5, Value2_5, Item_6, Operator_6, Value1_6, Value2_6, "
        "Item_7, Operator_7, Value1_7, Item_9, Operator_9, Value1_9, Value2_9, "
        "Item_10, Operator_10, Value1_10, Item_11, Operator_11, Value1_11, Value2_11, "
        "Item_12, Operator_12, Value1_12, Value2_12, Item_13, Operator_13, Value1_13) Values ("
        "2, 1, 1, '-12.5', "
        "1, 3, '2015-03-10 13:45:00', '2015-03-01', 1, 3, '1899-12-30 22:00:00', '06:30', "
        "1, 1, 5, '4', 1, 1, 966, "
        "1, 3, '5551234', '1234567890.1234', 1, 4, 300, NULL, "
        "0, 1, 5, '1', 5, '12', 13, "
        "1, 1, 'ABCDEFGHIJKLMN', 0, 1, 'zz', 'yy', "
        "1, 1, 1, 2, 1, 1, 7)");
    // The rows go in with priorities 2, 3, 1 and 0. Loading must sort them and drop the inactive
    // one, leaving 1, 2, 3.
    exec(insertStatement({3, {}, kFuncAddAmount, "0.25"}));
    exec(insertStatement({1, {}, kFuncChangeCost, "2"}));
    exec(insertStatement({0, {}, kFuncChangeCost, "9", false}));

    CostingEngine engine(data, settings);
    const Status s = engine.InitCosting();
    ASSERT_TRUE(s.ok()) << s.error().toStdString();
    EXPECT_TRUE(engine.loaded());
    const std::vector<CostingRule>& rules = engine.rules();
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(rules[0].Priority, 1);
    EXPECT_EQ(rules[1].Priority, 2);
    EXPECT_EQ(rules[2].Priority, 3);
    EXPECT_EQ(shown(rules[2].Amount), "0.25");

    const CostingRule& r = rules[1];
    EXPECT_EQ(r.Func_id, kFuncAddPercent);
    EXPECT_EQ(shown(r.Amount), "-12.5");
    // The array counts from 0 and the columns from 1, so c[0] holds the values of Item_1 and c[12]
    // those of Item_13.
    const auto& c = r.criteria;
    // The time of day is dropped from a date bound, and the two bounds stay in the order stored;
    // reversed ranges are dealt with in matching, not here.
    EXPECT_EQ(c[0].date1, QDate(2015, 3, 10));
    EXPECT_EQ(c[0].date2, QDate(2015, 3, 1));
    EXPECT_EQ(c[0].op, kOpBetween);
    EXPECT_EQ(c[1].time1, 22 * 3600 * 1000);
    // A time may be stored without a date and without seconds: 06:30 becomes 23,400,000 ms after
    // midnight.
    EXPECT_EQ(c[1].time2, (6 * 60 + 30) * 60 * 1000);
    EXPECT_EQ(c[2].int1, 5);
    EXPECT_EQ(c[2].int2, 4);
    EXPECT_EQ(c[3].int1, 966);
    // The insert gives no second value for criterion 4, and the resulting NULL reads as 0.
    EXPECT_EQ(c[3].int2, 0);
    EXPECT_EQ(c[4].money1, money("5551234"));
    EXPECT_EQ(c[4].money2, money("1234567890.1234"));
    EXPECT_EQ(c[5].op, kOpGreater);
    EXPECT_EQ(c[5].int1, 300);
    EXPECT_EQ(c[5].int2, 0);     // NULL reads as 0
    EXPECT_FALSE(c[6].enabled);  // disabled: its stored value is not held
    // The operator of a disabled criterion is kept although its value is not: 5 is stored, 0 is
    // held.
    EXPECT_EQ(c[6].op, kOpEqual);
    EXPECT_EQ(c[6].int1, 0);
    // The insert does not mention criterion 8 at all, so its switch is NULL, and that counts as
    // disabled.
    EXPECT_FALSE(c[7].enabled);
    EXPECT_EQ(c[8].op, kOpGreaterEqual);
    EXPECT_EQ(c[8].int1, 12);
    EXPECT_EQ(c[8].int2, 13);
    // The stored text has 14 letters and is cut to the 10 characters that the codes are compared
    // with.
    EXPECT_EQ(c[9].text1, QStringLiteral("ABCDEFGHIJ"));
    EXPECT_TRUE(c[9].text2.isEmpty());
    EXPECT_FALSE(c[10].enabled);
    EXPECT_TRUE(c[10].text1.isEmpty());
    EXPECT_EQ(c[11].int1, 1);
    EXPECT_EQ(c[11].int2, 2);
    EXPECT_EQ(c[12].int1, 7);
    int enabled = 0;
    for (const RuleCriterion& one : c) enabled += one.enabled ? 1 : 0;
    // Criteria 7, 8 and 11 are off, which leaves ten of the thirteen.
    EXPECT_EQ(enabled, 10);
}

// Rules are read in order of priority, and the first bad value stops the reading. Rule 1 is kept,
// while the faulty rule 2 and the sound rule 3 behind it are both left out.
TEST_F(CostingTest, AnUnreadableRowEndsTheLoadAndKeepsTheRulesBeforeIt) {
    struct Case {
        Crit bad;
        const char* column;
        const char* shownValue;
    };
    // A second value is checked even under Equal, which does not use it: 5.5 is no whole number. A
    // time is refused when its date part does not exist, though only the time of day would be
    // compared.
    const std::vector<Case> cases = {
        {{5, kOpEqual, "'abc'"}, "Value1_5", "abc"},
        {{6, kOpEqual, "1", "5.5"}, "Value2_6", "5.5"},
        {{1, kOpEqual, "'yesterday'"}, "Value1_1", "yesterday"},
        {{2, kOpEqual, "'25:00'"}, "Value1_2", "25:00"},
        {{2, kOpEqual, "'2015-02-30 10:00:00'"}, "Value1_2", "2015-02-30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        // An empty list just clears the table, so each case begins without the rows of the one
        // before.
        setRules({});
        // A bad value of a disabled criterion is never read.
        exec(
            "Insert Into Table_04 (Priority, Active, Func_id, Amount, Item_5, Value1_5) "
            "Values (1, 1, 3, 2, 0, 'junk')");
        exec(insertStatement({2, {c.bad}, kFuncChangeCost, "9"}));
        exec(insertStatement({3, {}, kFuncChangeCost, "9"}));

        CostingEngine engine(data, settings);
        const Status s = engine.InitCosting();
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().contains(QString::fromLatin1(c.column))) << s.error().toStdString();
        EXPECT_TRUE(s.error().contains(QString::fromLatin1(c.shownValue)))
            << s.error().toStdString();
        // Unlike a load that finds no rules, this one counts as loaded in spite of its error. The
        // next cost therefore works with the shortened set instead of trying again.
        EXPECT_TRUE(engine.loaded());
        ASSERT_EQ(engine.rules().size(), 1u);
        EXPECT_EQ(engine.rules()[0].Priority, 1);

        // Costing that triggers such a load reports its error once, then costs with the rules
        // that were read.
        CostingEngine lazy(data, settings);
        CallRec first = intlCall();
        const Result<Money> failed = lazy.CalcCallCost(first);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), s.error());
        CallRec second = intlCall();
        // The surviving rule sets the tariff to 2, and 60 s is one unit.
        EXPECT_EQ(shown(lazy.CalcCallCost(second)), "2");
    }
}

// Changes in the table take effect only through InitCosting. The call is made anew before each
// cost, since costing leaves the rule's tariff in the record.
TEST_F(CostingTest, InitCostingReloadsChangedRules) {
    setRules({{1, {}, kFuncChangeCost, "2"}});
    CostingEngine engine(data, settings);
    CallRec call = intlCall();
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "2");
    exec("Update Table_04 Set Amount = '3.25'");
    call = intlCall();
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "2");  // the loaded set stays until reloaded
    ASSERT_TRUE(engine.InitCosting().ok());
    call = intlCall();
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "3.25");
}

// The group of a key is remembered after its first look-up. Moving key 10 to group 2 goes
// unnoticed until InitCosting, which forgets the groups along with the old rules; after it the
// rule for group 1 no longer matches.
TEST_F(CostingTest, KeyGroupsAreCachedUntilTheRulesAreReloaded) {
    setRules({{1, {{12, kOpEqual, "1"}}, kFuncChangeCost, "2"}});
    CostingEngine engine(data, settings);
    CallRec call = intlCall();
    ASSERT_TRUE(engine.CalcCallCost(call).ok());
    EXPECT_EQ(shown(call.Tariff), "2");

    exec("Update Table_01 Set Group_id = 2 Where Key_id = 10");
    call = intlCall();
    ASSERT_TRUE(engine.CalcCallCost(call).ok());
    EXPECT_EQ(shown(call.Tariff), "2");

    ASSERT_TRUE(engine.InitCosting().ok());
    call = intlCall();
    ASSERT_TRUE(engine.CalcCallCost(call).ok());
    EXPECT_EQ(shown(call.Tariff), "1.5");
}

// Loading rules does not touch the key table, so its absence shows up only when a criterion asks
// for the group. The cost then fails with the database's own error rather than taking the key as
// group 0.
TEST_F(CostingTest, AFailingGroupLookUpFailsTheCost) {
    setRules({{1, {{12, kOpEqual, "1"}}, kFuncChangeCost, "2"}});
    exec("Drop Table Table_01");
    CostingEngine engine(data, settings);
    CallRec call = intlCall();
    const Result<Money> cost = engine.CalcCallCost(call);
    ASSERT_FALSE(cost.ok());
    EXPECT_TRUE(cost.error().contains(QStringLiteral("no such table: Table_01")))
        << cost.error().toStdString();

    // A rule that fails on an earlier criterion never asks for the group.
    setRules({{1, {{8, kOpEqual, "9999"}, {12, kOpEqual, "1"}}, kFuncChangeCost, "9"},
              {2, {}, kFuncChangeCost, "2"}});
    ASSERT_TRUE(engine.InitCosting().ok());
    call = intlCall();
    // Criteria are tested in the order of their numbers and the first that fails ends the rule.
    // Extension 9999 fails before the group is needed, so the second rule sets the tariff although
    // Table_01 is gone.
    EXPECT_EQ(shown(engine.CalcCallCost(call)), "2");
}

// A query that cannot run leaves the engine not loaded, in contrast to a bad value in a row, which
// leaves it loaded with the rules before that row.
TEST_F(CostingTest, DataAccessErrorsOfTheLoadAreReported) {
    exec("Drop Table Table_04");
    CostingEngine engine(data, settings);
    const Status s = engine.InitCosting();
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(QStringLiteral("no such table: Table_04")))
        << s.error().toStdString();
    EXPECT_FALSE(engine.loaded());
}

// The second bound matters for Between alone, so the other operators pass 0. Between includes both
// ends and does not swap them: 6 is not between 7 and 5. Unknown operators give false even when
// all three values are equal.
TEST(CompareValues, Integers) {
    struct Case {
        int op;
        int64_t x, v1, v2;
        bool expected;
    };
    const std::vector<Case> cases = {
        {kOpEqual, 5, 5, 0, true},
        {kOpEqual, 4, 5, 0, false},
        {kOpNotEqual, 4, 5, 0, true},
        {kOpNotEqual, 5, 5, 0, false},
        {kOpBetween, 5, 5, 7, true},
        {kOpBetween, 7, 5, 7, true},
        {kOpBetween, 8, 5, 7, false},
        {kOpBetween, 4, 5, 7, false},
        {kOpBetween, 6, 7, 5, false},
        {kOpGreater, 6, 5, 0, true},
        {kOpGreater, 5, 5, 0, false},
        {kOpGreaterEqual, 5, 5, 0, true},
        {kOpGreaterEqual, 4, 5, 0, false},
        {kOpLess, 4, 5, 0, true},
        {kOpLess, 5, 5, 0, false},
        {kOpLessEqual, 5, 5, 0, true},
        {kOpLessEqual, 6, 5, 0, false},
        {0, 5, 5, 5, false},
        {8, 5, 5, 5, false},
        {-1, 5, 5, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.x << " " << c.v1 << " " << c.v2);
        EXPECT_EQ(CompareIntValue(c.op, c.x, c.v1, c.v2), c.expected);
    }
}

// The letters a to z compare as capitals and everything else by its code, so é and É differ. A
// text that is the beginning of another sorts before it. Reversed bounds match nothing, as with
// integers and unlike dates.
TEST(CompareValues, Texts) {
    struct Case {
        int op;
        const char16_t* x;
        const char16_t* v1;
        const char16_t* v2;
        bool expected;
    };
    const std::vector<Case> cases = {
        {kOpEqual, u"abc", u"ABC", u"", true},
        {kOpEqual, u"abc", u"abd", u"", false},
        {kOpNotEqual, u"abc", u"ABC", u"", false},
        {kOpLess, u"a", u"B", u"", true},
        {kOpGreater, u"b", u"A", u"", true},
        // Letters compare as upper case, so "_" (after "Z") is above every letter.
        {kOpGreater, u"_", u"a", u"", true},
        {kOpEqual, u"\u00e9", u"\u00c9", u"", false},  // no folding beyond A..Z
        {kOpLess, u"ab", u"abc", u"", true},
        {kOpGreaterEqual, u"abc", u"ab", u"", true},
        {kOpLessEqual, u"ABC", u"abc", u"", true},
        {kOpBetween, u"m", u"A", u"Z", true},
        {kOpBetween, u"z", u"a", u"Z", true},
        {kOpBetween, u"m", u"Z", u"A", false},
        {kOpEqual, u"", u"", u"", true},
        {0, u"a", u"a", u"a", false},
        {8, u"a", u"a", u"a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << QString::fromUtf16(c.x).toStdString()
                                        << " " << QString::fromUtf16(c.v1).toStdString());
        EXPECT_EQ(CompareTextValue(c.op, c.x, c.v1, c.v2), c.expected);
    }
}

// Between puts its bounds in order first and includes both, so 10 to 1 March accepts the 1st, 5th
// and 10th but not the 11th. An empty QDate compares as earlier than any real day and so fulfils
// Less Than.
TEST(CompareValues, Dates) {
    const QDate mar1(2015, 3, 1), mar5(2015, 3, 5), mar10(2015, 3, 10), mar11(2015, 3, 11);
    struct Case {
        int op;
        QDate x, v1, v2;
        bool expected;
    };
    const std::vector<Case> cases = {
        {kOpBetween, mar5, mar1, mar10, true},
        {kOpBetween, mar5, mar10, mar1, true},
        {kOpBetween, mar1, mar10, mar1, true},
        {kOpBetween, mar10, mar10, mar1, true},
        {kOpBetween, mar11, mar10, mar1, false},
        {kOpBetween, mar11, mar1, mar10, false},
        {kOpBetween, mar5, mar5, mar5, true},
        {kOpEqual, mar5, mar5, {}, true},
        {kOpNotEqual, mar5, mar5, {}, false},
        {kOpGreater, mar10, mar5, {}, true},
        {kOpGreaterEqual, mar5, mar5, {}, true},
        {kOpLess, mar1, mar5, {}, true},
        {kOpLessEqual, mar10, mar5, {}, false},
        {kOpLess, QDate(), mar1, {}, true},
        {0, mar5, mar5, mar5, false},
        {8, mar5, mar5, mar5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.op << " " << c.x.toString().toStdString() << " "
                     << c.v1.toString().toStdString() << " " << c.v2.toString().toStdString());
        EXPECT_EQ(CompareDateValue(c.op, c.x, c.v1, c.v2), c.expected);
    }
}

TEST(CompareValues, TimesOfDay) {
    // Turns a clock time into milliseconds since midnight; t(22, 0) is 79,200,000.
    auto t = [](int h, int m, int s = 0, int ms = 0) {
        return ((h * 60 + m) * 60 + s) * 1000 + ms;
    };
    struct Case {
        int op;
        int x, v1, v2;
        bool expected;
    };
    // If the first bound is later than the second, Between holds from the first to midnight and
    // from midnight to the second, so 23:30 and 05:00 lie between 22:00 and 06:00. Equal bounds
    // accept the entire day, even the minute before the bound.
    const std::vector<Case> cases = {
        {kOpBetween, t(12, 0), t(8, 0), t(17, 0), true},
        {kOpBetween, t(17, 0), t(8, 0), t(17, 0), true},
        {kOpBetween, t(17, 0, 0, 1), t(8, 0), t(17, 0), false},
        {kOpBetween, t(7, 59, 59, 999), t(8, 0), t(17, 0), false},
        {kOpBetween, t(23, 30), t(22, 0), t(6, 0), true},
        {kOpBetween, t(5, 0), t(22, 0), t(6, 0), true},
        {kOpBetween, t(0, 0), t(22, 0), t(6, 0), true},
        {kOpBetween, t(12, 0), t(22, 0), t(6, 0), false},
        {kOpBetween, t(0, 0), t(10, 0), t(10, 0), true},
        {kOpBetween, t(23, 59, 59, 999), t(10, 0), t(10, 0), true},
        {kOpBetween, t(9, 59), t(10, 0), t(10, 0), true},
        {kOpEqual, t(12, 0), t(12, 0), 0, true},
        {kOpEqual, t(12, 0), t(12, 0, 0, 1), 0, false},
        {kOpNotEqual, t(12, 0), t(12, 0, 0, 1), 0, true},
        {kOpGreater, t(12, 0, 0, 1), t(12, 0), 0, true},
        {kOpGreaterEqual, t(12, 0), t(12, 0), 0, true},
        {kOpLess, t(11, 59), t(12, 0), 0, true},
        {kOpLessEqual, t(12, 1), t(12, 0), 0, false},
        {0, t(12, 0), t(12, 0), t(12, 0), false},
        {9, t(12, 0), t(12, 0), t(12, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " " << c.x << " " << c.v1 << " " << c.v2);
        EXPECT_EQ(CompareTimeValue(c.op, c.x, c.v1, c.v2), c.expected);
    }
}

// The phone is compared as a number: outer blanks and leading zeros do not count. Anything else
// that is not a digit, such as a plus sign or an inner blank, makes the result false under every
// operator, Not Equal included.
TEST(CompareValues, PhoneAsAWholeNumber) {
    // The largest Money is 922337203685477.5807, so 922337203685477 is still below it and
    // 922337203685478 already above. A number of twenty digits must likewise compare as greater
    // and not wrap round or be clipped to equal.
    const Money maxMoney = Money::fromRaw(std::numeric_limits<int64_t>::max());
    struct Case {
        int op;
        const char* phone;
        Money v1, v2;
        bool expected;
    };
    const std::vector<Case> cases = {
        {kOpEqual, "5551234", money("5551234"), {}, true},
        {kOpEqual, " 5551234 ", money("5551234"), {}, true},
        {kOpEqual, "0012", money("12"), {}, true},
        {kOpNotEqual, "1", money("2"), {}, true},
        {kOpNotEqual, "", money("1"), {}, false},
        {kOpNotEqual, "12a", money("1"), {}, false},
        {kOpNotEqual, "+12", money("1"), {}, false},
        {kOpNotEqual, "1 2", money("1"), {}, false},
        {kOpLess, "12", money("12.5"), {}, true},
        {kOpGreater, "13", money("12.5"), {}, true},
        {kOpEqual, "12", money("12.5"), {}, false},
        {kOpBetween, "12", money("11.5"), money("12.0001"), true},
        {kOpBetween, "12", money("12.0001"), money("11.5"), false},
        {kOpGreater, "99999999999999999999", maxMoney, {}, true},
        {kOpEqual, "99999999999999999999", maxMoney, {}, false},
        {kOpLess, "922337203685477", maxMoney, {}, true},
        {kOpGreater, "922337203685478", maxMoney, {}, true},
        {0, "12", money("12"), money("12"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.op << " \"" << c.phone << "\" " << shown(c.v1));
        EXPECT_EQ(ComparePhoneValue(c.op, QString::fromLatin1(c.phone), c.v1, c.v2), c.expected);
    }
}

// Mode 1 cuts towards zero, 2 goes away from zero to the next half, 3 away from zero to the next
// whole, and 4 to the nearest whole with halves away from zero, so 2.5 gives 3 and -3.5 gives -4.
// Mode 0 and unknown modes return the amount as it is; 3.12345 shows as 3.1234 because Money has
// four decimals.
TEST(ApplyCostRounding, ByMode) {
    struct Case {
        int mode;
        const char* amount;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {0, "3.2", "3.2"},   {0, "3.12345", "3.1234"}, {1, "3.99", "3"},
        {1, "3", "3"},       {1, "0.9999", "0"},       {1, "-3.99", "-3"},
        {2, "3.2", "3.5"},   {2, "3.5", "3.5"},        {2, "3.7", "4"},
        {2, "3", "3"},       {2, "3.0001", "3.5"},     {2, "3.5001", "4"},
        {2, "-3.2", "-3.5"}, {3, "3.01", "4"},         {3, "3", "3"},
        {3, "3.0001", "4"},  {3, "-3.01", "-4"},       {4, "3.4999", "3"},
        {4, "3.5", "4"},     {4, "3.5001", "4"},       {4, "3", "3"},
        {4, "0.5", "1"},     {4, "2.5", "3"},          {4, "-3.5", "-4"},
        {4, "-3.4", "-3"},   {5, "3.2", "3.2"},        {-1, "3.2", "3.2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.amount);
        EXPECT_EQ(shown(ApplyCostRounding(money(c.amount), c.mode)), c.expected);
    }
}

// Rounding the largest amount up to a whole would pass the range of 64 bits, so mode 3 returns the
// limit itself. Cutting in mode 1 stays within the range.
TEST(ApplyCostRounding, ExtremeAmountsSaturate) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(ApplyCostRounding(Money::fromRaw(kMax), 3).raw(), kMax);
    EXPECT_EQ(ApplyCostRounding(Money::fromRaw(kMin), 3).raw(), kMin);
    // Whole amounts are multiples of 10000 raw, and integer division drops the rest towards zero
    // for both signs, as mode 1 does: the maximum becomes 9223372036854770000.
    EXPECT_EQ(ApplyCostRounding(Money::fromRaw(kMax), 1).raw(), kMax / 10000 * 10000);
    EXPECT_EQ(ApplyCostRounding(Money::fromRaw(kMin), 1).raw(), kMin / 10000 * 10000);
}

}  // namespace
}  // namespace quorvane
