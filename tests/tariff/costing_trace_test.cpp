// The explanation of a cost as the costing engine writes it: which rule decided and which
// criterion failed, the charging and money steps, the key step of a classified call, the JSON
// steps, and costing with an explanation giving the very cost costing without one gives.
#include "tariff/costing_trace.h"

#include "costing_fixture.h"

#include "tariff/classify.h"

#include <QJsonObject>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// The rule results of a trace, a few characters per rule: "D" decided, "S6" skipped at
// criterion 6, "N+" not reached and would match, "N-" not reached and would not.
std::string summary(const CostingTrace& t) {
    std::string out;
    for (const RuleTrace& r : t.rules) {
        // The separator goes in only once something has been written, so a trace without rules
        // gives an empty string and two rules give, for example, "S6 D".
        if (!out.empty()) out += ' ';
        switch (r.result) {
            case RuleResult::Decided: out += "D"; break;
            case RuleResult::Skipped: out += "S" + std::to_string(r.failedItem); break;
            // allMet() speaks for a rule the search did not get to, so its criteria must have been
            // compared for the explanation even though they could not affect the cost.
            case RuleResult::NotReached: out += r.allMet() ? "N+" : "N-"; break;
        }
    }
    return out;
}

// The texts of the lines of one step, joined by " | ".
std::string stepLines(const CostingTrace& t, const char* step) {
    std::string out;
    for (const TraceLine& l : costingTraceLines(t)) {
        // Level 0 holds the one line that stands for a step, and deeper levels hold details such
        // as a rule's criteria. Dropping those lets a test compare a whole step with one string.
        if (l.step != QLatin1String(step) || l.level != 0) continue;
        if (!out.empty()) out += " | ";
        out += l.text.toStdString();
    }
    return out;
}

// Looks at lines of every level and needs the whole text to be equal, so a criterion's line can be
// found as well as a step's, but part of a line is not enough.
bool hasLine(const CostingTrace& t, const std::string& text) {
    for (const TraceLine& l : costingTraceLines(t))
        if (l.text.toStdString() == text) return true;
    return false;
}

// Used in failure messages: the whole explanation, with four spaces of indent for each level, so
// that the criteria stand under their rule.
std::string allLines(const CostingTrace& t) {
    std::string out;
    for (const TraceLine& l : costingTraceLines(t))
        out += std::string(l.level * 4, ' ') + l.text.toStdString() + "\n";
    return out;
}

// Names the call in a failure message with the fields the rules and the charging depend on, so
// that a failing random call can be built again by hand.
std::string describe(const CallRec& c) {
    return "type " + std::to_string(c.CallType) + " charge " + std::to_string(c.Tariff_Type) +
           " dur " + std::to_string(c.Dur) + " at " + c.Date.toString().toStdString() + " ext " +
           std::to_string(c.Ext) + " trunk " + std::to_string(c.Trunk) + " acc " +
           std::to_string(c.Acc_code) + " key " + std::to_string(c.Key_id) + "/" +
           std::to_string(c.CallKey) + " phone '" + c.Phone.toStdString() + "' codes '" +
           c.Code_a.toStdString() + "' '" + c.Code_b.toStdString() + "' tariff " + shown(c.Tariff);
}

using CostingTraceTest = CostingTest;

TEST_F(CostingTraceTest, RulesNameTheDecidingRuleAndTheFailingCriterion) {
    struct Case {
        const char* label;
        std::vector<Rule> rules;
        // Changes the fixture's international call before it is costed; same leaves it as it is.
        std::function<void(CallRec&)> call;
        const char* summary;
        std::vector<std::string> lines;  // each must be among the trace's lines
        const char* cost;
        // Deducted from the duration before the rules compare it. Only the last case sets it, and
        // the others take the default of 0.
        int freeTime = 0;
    };
    auto same = [](CallRec&) {};
    // A rule without criteria, placed last to catch what earlier rules let through. It turns the
    // tariff of 1.5 into 1.75, so a cost of 1.75 proves that the rule before it was skipped.
    const Rule plus25{9, {}, kFuncAddAmount, "0.25"};
    // The first time is later than the second, so the range runs over midnight: 23:30 is inside it
    // and 12:00 is outside.
    const Crit nightHours{2, kOpBetween, "'22:00'", "'06:00'"};
    const Rule night{1, {nightHours}, kFuncAddPercent, "-50", true, "Night"};
    // The unchanged call lasts 60 s from extension 201, on Wednesday 2015-03-04 at 12:00, at a
    // tariff of 1.5. It is one unit, so the cost is the tariff after the rules unless the minimum
    // charge is higher: halving gives 0.7500, which is raised to 1. Days count from Saturday as 1,
    // which makes Wednesday 5 and Friday 7.
    const std::vector<Case> cases = {
        {"duration below the rule's minimum",
         {{1, {{6, kOpGreaterEqual, "120"}}, kFuncChangeCost, "9", true, "Long calls"}, plus25},
         same,
         "S6 D",
         {"Priority 1 \"Long calls\": skipped, Duration 60 >= 120 not met",
          "Duration 60 >= 120: not met",
          "Priority 9: no criteria, every call matches; this rule decides",
          "Priority 9 applies Add amount 0.2500: tariff 1.5000 -> 1.7500"},
         "1.75"},
        {"the day of the week differs",
         {{1, {{13, kOpEqual, "7"}}, kFuncChangeCost, "9", true, "Fridays"}, plus25},
         same,
         "S13 D",
         {"Day of week 5 (Wednesday) = 7 (Friday): not met"},
         "1.75"},
        {"the first matching rule decides and the next is not reached",
         {{1, {{8, kOpEqual, "201"}}, kFuncAddPercent, "-50"}, plus25},
         same,
         "D N+",
         {"Extension 201 = 201: met", "Priority 1: every criterion met; this rule decides",
          "Priority 9: not reached, priority 1 decided first; it would match",
          "Priority 1 applies Add percentage -50%: tariff 1.5000 -> 0.7500"},
         "1"},
        {"no rule matches",
         {{1, {{8, kOpEqual, "9999"}}, kFuncChangeCost, "9"},
          {2, {{3, kOpEqual, "4"}}, kFuncChangeCost, "9"}},
         same,
         "S8 S3",
         {"Call type 5 (International) = 4 (National): not met",
          "No rule matched: the tariff stays 1.5000"},
         "1.5"},
        {"the time of day is outside the night",
         {night, plus25},
         same,
         "S2 D",
         {"Priority 1 \"Night\": skipped, Time 12:00:00 between 22:00:00 and 06:00:00 not met"},
         "1.75"},
        {"the night range past midnight holds",
         {night, plus25},
         [](CallRec& c) { c.Date = at("2015-03-04 23:30:00"); },
         "D N+",
         {"Time 23:30:00 between 22:00:00 and 06:00:00: met"},
         "1"},
        // The engine leaves a rule at the check most likely to fail (an Equal before a
        // Between); every other criterion is still compared.
        {"two criteria fail",
         {{1, {nightHours, {8, kOpEqual, "9999"}}, kFuncChangeCost, "9"}},
         same,
         "S8",
         {"Time 12:00:00 between 22:00:00 and 06:00:00: not met", "Extension 201 = 9999: not met"},
         "1.5"},
        {"the key group of the call's key",
         {{1, {{12, kOpEqual, "2"}}, kFuncChangeCost, "9"}},
         same,
         "S12",
         {"Key group 1 = 2: not met"},
         "1.5"},
        // The search leaves the rule at the extension; the group is read for the reader only.
        {"the key group after an earlier failure",
         {{1, {{8, kOpEqual, "9999"}, {12, kOpEqual, "1"}}, kFuncChangeCost, "9"}},
         same,
         "S8",
         {"Extension 201 = 9999: not met", "Key group 1 = 1: met"},
         "1.5"},
        {"the key group of a rule not reached",
         {{1, {}, kFuncAddAmount, "0"}, {2, {{12, kOpNotEqual, "1"}}, kFuncChangeCost, "9"}},
         same,
         "D N-",
         {"Key group 1 <> 1: not met"},
         "1.5"},
        {"a rule after the decision that would not match",
         {{1, {}, kFuncAddAmount, "0"}, {2, {{6, kOpGreater, "300"}}, kFuncChangeCost, "9"}},
         same,
         "D N-",
         {"Priority 2: not reached, priority 1 decided first; it would not match, Duration 60 > "
          "300 not met"},
         "1.5"},
        {"phone and code values are quoted",
         {{1, {{5, kOpEqual, "5551234"}, {10, kOpEqual, "'abc'"}}, kFuncChangeCost, "2"}},
         same,
         "D",
         {"Phone \"5551234\" = \"5551234\": met", "Code A \"AbC\" = \"abc\": met",
          "Priority 1 applies Change cost 2.0000: tariff 1.5000 -> 2.0000"},
         "2"},
        {"an empty phone is never met",
         {{1, {{5, kOpNotEqual, "1"}}, kFuncChangeCost, "2"}},
         [](CallRec& c) { c.Phone.clear(); },
         "S5",
         {"Phone \"\" <> \"1\": not met"},
         "1.5"},
        {"an operator outside the list never holds",
         {{1, {{7, 8, "3"}}, kFuncChangeCost, "2"}},
         same,
         "S7",
         {"Trunk 3 operator 8 (never holds) 3: not met"},
         "1.5"},
        {"a function outside the list ends the search",
         {{1, {}, 4, "9"}, {2, {}, kFuncChangeCost, "2"}},
         same,
         "D N+",
         {"Priority 1 has function 4, which leaves the tariff at 1.5000"},
         "1.5"},
        {"the duration compared is the one after FreeTime",
         {{1, {{6, kOpGreater, "30"}}, kFuncChangeCost, "2"}},
         [](CallRec& c) { c.Dur = 50; },
         "S6",
         {"Duration 20 > 30: not met"},
         "1.5",
         30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The rules have to be stored before the engines are built, because an engine works from
        // the rules it has loaded and does not notice a later change until InitCosting.
        setRules(c.rules);
        // A copy, so that one case's FreeTime does not carry over into the next.
        TSetupDataRec s = settings;
        // Option[2] is the one that international calls, type 5, are charged by. With FreeTime 30
        // a call of 50 s is compared as 20 s.
        s.Option[2].FreeTime = c.freeTime;
        CostingEngine plain(data, s), explained(data, s);
        CallRec call = intlCall();
        c.call(call);
        // Costing writes to the record it is given: the tariff after the rules ends up in it. Each
        // engine therefore needs its own copy, taken before either of them runs.
        CallRec traced = call;
        CostingTrace trace;
        const Result<Money> cost = explained.CalcCallCost(traced, trace);
        EXPECT_EQ(shown(cost), c.cost);
        EXPECT_EQ(shown(plain.CalcCallCost(call)), c.cost);
        EXPECT_EQ(summary(trace), c.summary);
        // Only the lines that matter to the case are listed. Other lines may be present, and the
        // full explanation is printed when one is missing.
        for (const std::string& line : c.lines)
            EXPECT_TRUE(hasLine(trace, line)) << line << "\nin:\n" << allLines(trace);
        // The cost goes through Money so that the expected line has the engine's way of writing
        // amounts and not the short form used in the table.
        EXPECT_TRUE(hasLine(trace, "Cost: " + money(c.cost).toString().toStdString()));
    }
}

TEST_F(CostingTraceTest, ChargingAndMoneySteps) {
    struct Case {
        const char* label;
        // Applied to every call type's option, so a case need not know which option its call type
        // uses.
        std::function<void(CallTypeOption&)> options;
        int callType;
        int chargeType;
        const char* tariff;
        int dur;
        // The full text of the charging step, compared as a whole.
        const char* charging;
        // The money steps in the order they were applied, joined by " | ". An empty string means
        // that there must be no such step.
        const char* amounts;
        // False where the cost is settled before any rule is looked at: charge type 2, a call
        // within IgnoreTime and an incoming call.
        bool rulesSearched;
        const char* cost;
    };
    auto none = [](CallTypeOption&) {};
    // Traced through the first case: 61 s is one full unit of 60 s and a remainder of 1 s, so 2
    // units, and 2 x 0.1 = 0.2 is raised to the minimum of 1. In the tie case 3.33% of 1.5 is
    // 0.04995, and 1.54995 lies midway between 1.5499 and 1.5500, so the even last digit wins.
    const std::vector<Case> cases = {
        {"units, raised to the minimum charge", none, 5, 0, "0.1", 61,
         "International calls: 61 s in units of 60 s, a remainder of 1 s or more counting as "
         "one: 2 units",
         "2 units x 0.1000 = 0.2000 | Minimum charge 1.0000 raises 0.2000 to 1.0000", true, "1"},
        {"FreeTime is deducted first", [](CallTypeOption& o) { o.FreeTime = 30; }, 5, 0, "1.5", 100,
         "International calls: 100 s less FreeTime 30 s = 70 s in units of 60 s, a remainder of "
         "1 s or more counting as one: 2 units",
         "2 units x 1.5000 = 3.0000", true, "3"},
        {"per second, rounded",
         [](CallTypeOption& o) {
             o.CostPerSec = true;
             // Seven does not divide 10 evenly: 10 x 1 / 7 = 1.428571..., so the result has to be
             // rounded and the line has to say so.
             o.BaseTime = 7;
             o.MinCharge = Money();
         },
         5, 0, "1", 10, "International calls, cost per second: 10 s charged at the tariff per 7 s",
         "10 s x 1.0000 / 7 s = 1.4286 (rounded to four decimal places, ties to even)", true,
         "1.4286"},
        {"per second, exact",
         [](CallTypeOption& o) {
             o.CostPerSec = true;
             // Here 90 x 1.5 / 60 is exactly 2.25, so the line must carry no remark about
             // rounding.
             o.MinCharge = Money();
         },
         5, 0, "1.5", 90,
         "International calls, cost per second: 90 s charged at the tariff per 60 s",
         "90 s x 1.5000 / 60 s = 2.2500", true, "2.25"},
        {"an extra percentage, a tie rounded to even",
         [](CallTypeOption& o) { o.ExtraPercent = money("3.33"); }, 5, 0, "1.5", 60,
         "International calls: 60 s in units of 60 s, a remainder of 1 s or more counting as "
         "one: 1 unit",
         "1 unit x 1.5000 = 1.5000 | Extra 3.33%: 1.5000 -> 1.5500 (rounded to four decimal "
         "places, ties to even)",
         true, "1.55"},
        {"an extra cost", [](CallTypeOption& o) { o.ExtraCost = money("0.5"); }, 3, 0, "1.5", 61,
         "Local calls: 61 s in units of 60 s, a remainder of 1 s or more counting as one: 2 units",
         "2 units x 1.5000 = 3.0000 | Extra cost: 3.0000 + 0.5000 = 3.5000", true, "3.5"},
        {"a fixed charge", none, 5, 1, "2", 60,
         "Charge type 1 (Fixed charge discountable): one unit at the tariff, whatever the "
         "duration (60 s)",
         "One unit at the tariff: 2.0000", true, "2"},
        {"BaseTime 0", [](CallTypeOption& o) { o.BaseTime = 0; }, 4, 0, "1.5", 125,
         "National calls: BaseTime 0: the call (125 s) is one unit at the tariff",
         "One unit at the tariff: 1.5000", true, "1.5"},
        {"a fixed charge not discountable", none, 5, 2, "2", 60,
         "Charge type 2 (Fixed charge not discountable): the tariff is the cost; no rule or "
         "charging option applies",
         "", false, "2"},
        {"within IgnoreTime", [](CallTypeOption& o) { o.IgnoreTime = 10; }, 5, 0, "1.5", 10,
         "International calls: 10 s is not more than IgnoreTime 10 s: the call costs nothing", "",
         false, "0"},
        {"an incoming call", none, 1, 0, "1.5", 60,
         "Incoming calls have no charging option: the call costs nothing", "", false, "0"},
    };
    // No case uses extension 9999, so this rule is searched and skipped without touching the
    // tariff. A wrong match would show at once as a cost built on 99.
    setRules({{1, {{8, kOpEqual, "9999"}}, kFuncChangeCost, "99"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TSetupDataRec s;
        for (CallTypeOption& o : s.Option) c.options(o);
        // A new engine for each case, since the options are handed over when it is built. The
        // stored rule is the same for all of them.
        CostingEngine engine(data, s);
        CallRec call = intlCall(c.dur);
        call.CallType = c.callType;
        call.Tariff_Type = c.chargeType;
        call.Tariff = money(c.tariff);
        CostingTrace trace;
        EXPECT_EQ(shown(engine.CalcCallCost(call, trace)), c.cost);
        EXPECT_EQ(stepLines(trace, "charging"), c.charging);
        EXPECT_EQ(stepLines(trace, "amount"), c.amounts);
        EXPECT_EQ(trace.decision.reached, c.rulesSearched);
        // One rule is stored, so a search leaves one entry. A call settled earlier must leave
        // none, not an entry marked as not reached.
        EXPECT_EQ(trace.rules.size(), c.rulesSearched ? 1u : 0u);
        EXPECT_EQ(stepLines(trace, "cost"), "Cost: " + money(c.cost).toString().toStdString());
    }
}

// Whether the call meets a criterion, by the comparison functions (the key groups are those of
// the fixture's keys: 10 in group 1, 11 in group 2, no other key).
bool meets(int item, const RuleCriterion& r, const CallRec& c) {
    // Item numbers are those used in the rules. The record passed in must be the one costing has
    // already worked on, because item 6 compares Dur as it stands and the engine compares the
    // duration after FreeTime.
    switch (item) {
        case 1: return CompareDateValue(r.op, c.Date.date(), r.date1, r.date2);
        case 2: return CompareTimeValue(r.op, c.Date.msecsOfDay(), r.time1, r.time2);
        case 3: return CompareIntValue(r.op, c.CallType, r.int1, r.int2);
        case 4: return CompareIntValue(r.op, c.CallKey, r.int1, r.int2);
        // Phone limits are taken from the criterion's money operands, not from its text operands
        // as for the codes.
        case 5: return ComparePhoneValue(r.op, c.Phone, r.money1, r.money2);
        case 6: return CompareIntValue(r.op, c.Dur, r.int1, r.int2);
        case 7: return CompareIntValue(r.op, c.Trunk, r.int1, r.int2);
        case 8: return CompareIntValue(r.op, c.Ext, r.int1, r.int2);
        case 9: return CompareIntValue(r.op, c.Acc_code, r.int1, r.int2);
        case 10: return CompareTextValue(r.op, c.Code_a, r.text1, r.text2);
        case 11: return CompareTextValue(r.op, c.Code_b, r.text1, r.text2);
        case 12:
            // A key that is in neither group counts as group 0, so a criterion such as "group <>
            // 1" can hold for a call without a known key.
            return CompareIntValue(r.op,
                                   c.Key_id == 10   ? 1
                                   : c.Key_id == 11 ? 2
                                                    : 0,
                                   r.int1, r.int2);
        case 13: return CompareIntValue(r.op, dayNoFromSaturday(c.Date.date()), r.int1, r.int2);
        default: return false;
    }
}

// Over many calls, options and rules of every criterion, explaining changes neither the cost nor
// the record, and the explanation agrees with the comparisons and with itself: every criterion's
// verdict is the comparison's, the deciding rule is the first whose criteria all hold, every rule
// before it failed on a criterion it reports as not met, and the money steps end at the cost.
TEST_F(CostingTraceTest, ExplainingGivesTheSameCostAsNotExplaining) {
    // Together the nine rules use all thirteen criteria. The priorities run from 1 to 9 without a
    // gap, which the loop below relies on when it expects priority r + 1 at index r. Rule 7 has
    // function 4, which ends the search but leaves the tariff alone.
    setRules({
        {1, {{13, kOpEqual, "7"}, {3, kOpEqual, "4"}}, kFuncAddPercent, "-25"},
        {2,
         {{2, kOpBetween, "'22:00'", "'06:00'"}, {6, kOpGreaterEqual, "30"}},
         kFuncAddPercent,
         "-50"},
        {3, {{12, kOpEqual, "2"}}, kFuncChangeCost, "1.25"},
        {4, {{5, kOpBetween, "5550000", "5559999"}}, kFuncAddAmount, "0.3333"},
        {5, {{10, kOpEqual, "'abc'"}, {9, kOpGreater, "5"}}, kFuncAddPercent, "12.5"},
        {6,
         {{1, kOpBetween, "'2015-03-10'", "'2015-03-01'"}, {7, kOpNotEqual, "3"}},
         kFuncChangeCost,
         "0.7"},
        {7, {{4, kOpLess, "100"}, {8, kOpLessEqual, "150"}}, 4, "9"},
        {8, {{11, kOpGreater, "'X'"}, {12, kOpNotEqual, "1"}}, kFuncAddAmount, "0.01"},
        {9, {{6, kOpBetween, "0", "45"}}, kFuncAddPercent, "3.33"},
    });
    // The first set keeps the defaults, and the other two are changed below.
    std::vector<TSetupDataRec> options(3);
    for (CallTypeOption& o : options[1].Option) {
        o.CostPerSec = true;
        // Seven-second periods and an extra of 3.33% give many results with more than four
        // decimals, so rounding is exercised often.
        o.BaseTime = 7;
        o.ExtraPercent = money("3.33");
    }
    for (CallTypeOption& o : options[2].Option) {
        // Deducts time before the rules run and lets short calls end at IgnoreTime, so the
        // duration compared differs from the one drawn.
        o.FreeTime = 30;
        o.IgnoreTime = 5;
        o.NextCall = 30;
        o.ExtraCost = money("0.5");
    }
    // Besides a number inside rule 4's range and its upper limit there are an empty phone, one
    // with a letter, and one of twenty digits that is too large for a 64-bit integer.
    const char* phones[] = {"5551234", "5559999", "", "12a", "99999999999999999999", "0"};
    const char* codesA[] = {"abc", "ABC", "x", ""};
    const char* codesB[] = {"Y", "A", ""};
    // Keys 10 and 11 have groups; 99 and 0 are not in the key table.
    const int keyIds[] = {10, 11, 99, 0};
    const int callKeys[] = {966, 20, 5};
    // With a fixed seed this generator gives the same sequence on every platform, so a failure can
    // be repeated.
    std::mt19937 rng(20150304);
    // Gives 0 to n - 1, and n must be above zero. A plain remainder is used because the results of
    // the standard distributions may differ between libraries.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    int decided = 0, undecided = 0, early = 0;
    for (const TSetupDataRec& s : options) {
        CostingEngine plain(data, s), explained(data, s);
        for (int i = 0; i < 1500; ++i) {
            CallRec call;
            call.CallType = pick(7);
            // One call in ten draws a charge type from 0 to 2, so about one in fifteen has a fixed
            // charge and most calls still get as far as the rules.
            call.Tariff_Type = pick(10) == 0 ? pick(3) : 0;
            call.Dur = pick(400);
            // The dates run from 25 February to 16 March 2015, so they fall on every weekday and
            // on both sides of rule 6's dates. The time is drawn in seconds and turned into
            // milliseconds.
            call.Date = DateTime(QDate(2015, 2, 25).addDays(pick(20)), pick(86400) * 1000);
            // Extensions 100 to 299, on both sides of rule 7's limit of 150.
            call.Ext = 100 + pick(200);
            call.Trunk = pick(6);
            call.Acc_code = pick(11);
            call.Key_id = keyIds[pick(4)];
            call.CallKey = callKeys[pick(3)];
            call.Phone = QString::fromLatin1(phones[pick(6)]);
            call.Code_a = QString::fromLatin1(codesA[pick(4)]);
            call.Code_b = QString::fromLatin1(codesB[pick(3)]);
            // Raw units are ten-thousandths, so the tariffs lie between 0.0000 and 2.9999.
            call.Tariff = Money::fromRaw(pick(30000));
            // The text is built here, before costing changes the record, so a failure shows the
            // call as it was drawn.
            SCOPED_TRACE(describe(call));

            CallRec traced = call;
            CostingTrace trace;
            const Result<Money> expected = plain.CalcCallCost(call);
            const Result<Money> got = explained.CalcCallCost(traced, trace);
            ASSERT_EQ(shown(got), shown(expected));
            // Both records have been through costing by now, so this compares what the two engines
            // wrote into them, not the input.
            ASSERT_EQ(traced, call);
            ASSERT_EQ(trace.ok, expected.ok());
            if (expected) {
                ASSERT_EQ(trace.cost, *expected);
            }
            // Calls settled early may have no money steps. Where there are some, the last one must
            // already be the final cost, with nothing added afterwards.
            if (!trace.amounts.empty()) {
                ASSERT_EQ(trace.amounts.back().result, *expected);
            }
            // Settled before the rules, so there is nothing more to compare for this call.
            if (!trace.decision.reached) {
                ++early;
                ASSERT_TRUE(trace.rules.empty());
                continue;
            }
            // After costing, call.Tariff holds the tariff that the deciding rule left, or the
            // unchanged one if no rule matched.
            ASSERT_EQ(trace.decision.tariffAfter, call.Tariff);
            ASSERT_EQ(trace.rules.size(), 9u);
            // An index into trace.rules, not a priority; a negative value means that no rule
            // decided.
            const int decider = trace.decision.rule;
            (decider >= 0 ? decided : undecided) += 1;
            for (int r = 0; r < 9; ++r) {
                const RuleTrace& rule = trace.rules[static_cast<size_t>(r)];
                SCOPED_TRACE(rule.Priority);
                ASSERT_EQ(rule.Priority, r + 1);
                for (const CriterionTrace& c : rule.criteria) {
                    SCOPED_TRACE(c.item);
                    // The key table can be read throughout this test, so every criterion must have
                    // a verdict, including those of rules the search did not reach.
                    ASSERT_NE(c.result, CriterionResult::NotCompared);
                    // The engine keeps a rule's criteria in slots by item number, counted from
                    // zero, so item 6 is in slot 5.
                    const RuleCriterion& source =
                        explained.rules()[static_cast<size_t>(r)].criteria[c.item - 1];
                    ASSERT_EQ(c.result == CriterionResult::Met, meets(c.item, source, traced));
                }
                // The test for a decider comes first because r > -1 would hold for every rule.
                // Without a decider, all nine rules fall through to the last branch and must be
                // skipped.
                if (decider >= 0 && r > decider) {
                    ASSERT_EQ(rule.result, RuleResult::NotReached);
                } else if (r == decider) {
                    ASSERT_EQ(rule.result, RuleResult::Decided);
                    ASSERT_TRUE(rule.allMet());
                } else {
                    ASSERT_EQ(rule.result, RuleResult::Skipped);
                    // Stays false if failedItem names a criterion that the rule does not have, so
                    // that mistake fails the test as well.
                    bool failedReported = false;
                    for (const CriterionTrace& c : rule.criteria)
                        if (c.item == rule.failedItem)
                            failedReported = c.result == CriterionResult::NotMet;
                    ASSERT_TRUE(failedReported) << allLines(trace);
                }
            }
        }
    }
    // The calls reach every way through the engine.
    EXPECT_GT(decided, 100);
    // Guards against a change to the rules or the ranges that would leave one of these ways almost
    // untried while the loop still passed.
    EXPECT_GT(undecided, 100);
    EXPECT_GT(early, 100);
}

TEST_F(CostingTraceTest, AFailingGroupLookUpIsNotedWhereTheSearchDidNotNeedIt) {
    // The key groups are read from this table, so from here on every look-up of a group fails.
    exec("Drop Table Table_01");
    // The search leaves rule 1 at the extension and never asks for the group.
    setRules({{1, {{8, kOpEqual, "9999"}, {12, kOpEqual, "1"}}, kFuncChangeCost, "9"},
              {2, {}, kFuncChangeCost, "2"}});
    CostingEngine plain(data, settings), explained(data, settings);
    CallRec call = intlCall();
    CallRec traced = call;
    CostingTrace trace;
    EXPECT_EQ(shown(plain.CalcCallCost(call)), "2");
    // The failed look-up served only the explanation, so it must not turn a cost that can be
    // worked out into an error.
    EXPECT_EQ(shown(explained.CalcCallCost(traced, trace)), "2");
    EXPECT_EQ(summary(trace), "S8 D");
    ASSERT_EQ(trace.rules[0].criteria.size(), 2u);
    const CriterionTrace& group = trace.rules[0].criteria[1];
    EXPECT_EQ(group.item, 12);
    // Neither met nor not met: without a group there was nothing to compare, and the note gives
    // the reason.
    EXPECT_EQ(group.result, CriterionResult::NotCompared);
    EXPECT_TRUE(group.note.contains(QStringLiteral("no such table: Table_01")))
        << group.note.toStdString();
    EXPECT_TRUE(trace.key.note.contains(QStringLiteral("no such table: Table_01")));

    // Where the search needs it, the cost fails as it does without an explanation.
    setRules({{1, {{12, kOpEqual, "1"}}, kFuncChangeCost, "2"}});
    // Both engines still hold the earlier rules, and InitCosting makes them load the new one.
    ASSERT_TRUE(plain.InitCosting().ok());
    ASSERT_TRUE(explained.InitCosting().ok());
    // The earlier costing left a tariff of 2 in both records, so they start again from a fresh
    // call.
    call = traced = intlCall();
    const Result<Money> failed = plain.CalcCallCost(call);
    ASSERT_FALSE(failed.ok());
    // The same trace is used again, so the checks below also show that the earlier success is
    // replaced by the failure.
    EXPECT_EQ(shown(explained.CalcCallCost(traced, trace)), shown(failed));
    EXPECT_FALSE(trace.ok);
    EXPECT_EQ(trace.error, failed.error());
    // On failure the last step carries the error in place of an amount.
    EXPECT_EQ(stepLines(trace, "cost"), "Costing failed: " + failed.error().toStdString());
}

TEST_F(CostingTraceTest, KeyStepOfACallThatArrivesClassified) {
    exec("Update Table_01 Set Name_e = 'Saudi Arabia' Where Key_id = 10");
    // Adding 0 keeps the tariff at 1.5, so the key step is the only thing that varies between the
    // cases.
    setRules({{1, {}, kFuncAddAmount, "0"}});
    struct Case {
        int keyId;
        KeyOutcome outcome;
        const char* line;
    };
    const Case cases[] = {
        {10, KeyOutcome::Matched,
         "The call came classified International on key 10 \"Saudi Arabia\", whose 3-digit code "
         "966 began the number (group 1); tariff 1.5000, According to duration"},
        {0, KeyOutcome::NoKey,
         "The call came classified International without a tariff key (Key_id 0); tariff "
         "1.5000, According to duration"},
        {99, KeyOutcome::UnknownKey,
         "The call came classified International on key 99, which the key table does not hold; "
         "tariff 1.5000, According to duration"},
    };
    CostingEngine engine(data, settings);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyId);
        CallRec call = intlCall();
        call.Key_id = c.keyId;
        // A new trace for each case, because a key step that classification has filled in is kept
        // and not written again.
        CostingTrace trace;
        ASSERT_TRUE(engine.CalcCallCost(call, trace).ok());
        EXPECT_FALSE(trace.key.classified);
        EXPECT_EQ(trace.key.outcome, c.outcome);
        EXPECT_EQ(stepLines(trace, "key"), c.line);
    }

    // A key step that classification of this call wrote stays.
    const TariffKeyList keys({TariffKey{10, 5, "966", "", "Saudi Arabia", money("1.5"), 0, 1},
                              TariffKey{12, 5, "9665", "", "Mobile", money("2"), 0, 1}});
    CallRec call = intlCall();
    CostingTrace trace;
    // Classification writes to the trace that is costed next. Both codes begin 966512345, but the
    // longer one is tried first, so 9665 wins over 966 and the tariff becomes 2.
    ClassifyDialledNumber(keys, settings, QStringLiteral("00966512345"), "", call, &trace.key);
    ASSERT_TRUE(engine.CalcCallCost(call, trace).ok());
    EXPECT_TRUE(trace.key.classified);
    // The fixture's key table has no key 12, so a key step rewritten by the engine would report an
    // unknown key here.
    EXPECT_EQ(trace.key.key.Key_id, 12);
    EXPECT_EQ(stepLines(trace, "key"),
              "International: key 12 \"Mobile\" matched by its 4-digit code 9665 in 966512345 "
              "after the prefix 00 (codes of 4 down to 1 digits tried); tariff 2.0000, According "
              "to duration");
}

TEST_F(CostingTraceTest, JsonStepsCarryTheLinesAndTheValuesCompared) {
    // Adds a second money step. Rule 2 makes the tariff 1.5 + 0.25 = 1.75, the 61 s are 2 units
    // for 3.5, and the extra cost brings that to 4.
    settings.Option[2].ExtraCost = money("0.5");
    setRules({{1, {{2, kOpBetween, "'22:00'", "'06:00'"}}, kFuncAddPercent, "-50", true, "Night"},
              {2, {}, kFuncAddAmount, "0.25", true, "All"}});
    CostingEngine engine(data, settings);
    CallRec call = intlCall(61);
    CostingTrace trace;
    ASSERT_TRUE(engine.CalcCallCost(call, trace).ok());
    const QJsonArray steps = costingTraceToJson(trace);

    QStringList kinds, texts;
    for (const QJsonValue& v : steps) {
        kinds << v[QLatin1String("Step")].toString();
        texts << v[QLatin1String("Text")].toString();
    }
    // Fixes the order of the steps, and the indexes used below depend on it: the rules are at 2
    // and 3, the decision at 4, the amounts at 5 and 6, and the cost at 7.
    EXPECT_EQ(kinds.join(u' '),
              QStringLiteral("key charging rule rule decision amount amount cost"));
    QStringList lineTexts;
    for (const TraceLine& l : costingTraceLines(trace))
        if (l.level == 0) lineTexts << l.text;
    EXPECT_EQ(texts, lineTexts);

    const QJsonObject night = steps[2].toObject();
    EXPECT_EQ(night[QLatin1String("Priority")].toInt(), 1);
    EXPECT_EQ(night[QLatin1String("Name_e")].toString(), QStringLiteral("Night"));
    EXPECT_EQ(night[QLatin1String("Result")].toString(), QStringLiteral("skipped"));
    EXPECT_EQ(night[QLatin1String("FailedItem")].toInt(), 2);
    // Amounts are written as text with four decimals, not as JSON numbers, so no digits are lost
    // to floating point.
    EXPECT_EQ(night[QLatin1String("Amount")].toString(), QStringLiteral("-50.0000"));
    const QJsonObject time = night[QLatin1String("Criteria")][0].toObject();
    // The whole object is compared, so a member that is added, renamed or left out fails the test
    // too.
    EXPECT_EQ(time,
              (QJsonObject{{"Item", 2},
                           {"Name", "Time"},
                           {"Call", "12:00:00"},
                           {"Operator", 3},
                           {"OperatorName", "Between"},
                           {"Value1", "22:00:00"},
                           {"Value2", "06:00:00"},
                           {"Result", "not met"},
                           {"Text", "Time 12:00:00 between 22:00:00 and 06:00:00: not met"}}));

    const QJsonObject decision = steps[4].toObject();
    EXPECT_EQ(decision[QLatin1String("Priority")].toInt(), 2);
    EXPECT_EQ(decision[QLatin1String("Function")].toString(), QStringLiteral("Add amount"));
    EXPECT_EQ(decision[QLatin1String("TariffBefore")].toString(), QStringLiteral("1.5000"));
    EXPECT_EQ(decision[QLatin1String("Tariff")].toString(), QStringLiteral("1.7500"));
    const QJsonObject units = steps[5].toObject();
    EXPECT_EQ(units[QLatin1String("Kind")].toString(), QStringLiteral("units"));
    EXPECT_EQ(units[QLatin1String("Count")].toInt(), 2);
    EXPECT_EQ(units[QLatin1String("Result")].toString(), QStringLiteral("3.5000"));
    EXPECT_EQ(steps[7][QLatin1String("Cost")].toString(), QStringLiteral("4.0000"));

    // Without a deciding rule the decision names no priority.
    setRules({{1, {{8, kOpEqual, "9999"}}, kFuncChangeCost, "9"}});
    ASSERT_TRUE(engine.InitCosting().ok());
    // The first costing left 1.75 in the record, and the text expected below needs the original
    // 1.5.
    call = intlCall(61);
    ASSERT_TRUE(engine.CalcCallCost(call, trace).ok());
    const QJsonArray none = costingTraceToJson(trace);
    // With a single rule the decision moves up to index 3.
    ASSERT_EQ(none[3][QLatin1String("Step")].toString(), QStringLiteral("decision"));
    // The member must be present and null. A member left out would read as undefined, for which
    // isNull() is false.
    EXPECT_TRUE(none[3][QLatin1String("Priority")].isNull());
    EXPECT_EQ(none[3][QLatin1String("Text")].toString().toStdString(),
              "No rule matched: the tariff stays 1.5000");
}

}  // namespace
}  // namespace quorvane
