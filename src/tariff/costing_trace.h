// The explanation of a call's cost: how the call came by its tariff key, how its charging option
// counted units, every active rule in priority order with each enabled criterion compared, the
// rule that decided, each money step and the final cost. Classification and the costing engine
// fill it as they work, so it always tells what they did. Plain data (texts and numbers), written
// as JSON steps for the offline tool and as lines of text for a window.
#pragma once

#include "tariff_keys.h"

#include "common/money.h"
#include "common/setup_data.h"

#include <QJsonArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace quorvane {

// How classification gave the call its tariff key, or why it gave none.
enum class KeyOutcome : uint8_t {
    NotTraced,       // nothing recorded
    Matched,         // the key with the longest code that begins the number
    NoKey,           // no key code begins the number (or, for a classified call, Key_id is 0)
    LocalTariff,     // no local key code begins the number: the LocalCost tariff applies
    InternalRange,   // no local key; an extension number dialled without a trunk
    EmptyNumber,     // no number: incoming
    MarkedIncoming,  // the receiver had already marked the call incoming
    CallerId,        // the record holds the caller-ID marker: incoming
    NotLookedUp,     // a caller-ID marker is set and the line lacks it: type kept, no look-up
    UnknownKey,      // the call's Key_id is not in the key table
};

// The way a number took through classification.
enum class KeyRoute : uint8_t { None, International, National, Local };

struct KeyLookupTrace {
    KeyOutcome outcome = KeyOutcome::NotTraced;
    // True when filled while classifying the number. False when the costing engine described the
    // key an already classified call carries; route, number, prefix and longestCode are then
    // not known.
    bool classified = false;
    KeyRoute route = KeyRoute::None;
    QString number;        // the number classified
    QString prefix;        // the route's prefix, removed before the search
    int longestCode = 0;   // the search tried code lengths from this one down to 1
    int codeLength = 0;    // the length of the matched code; 0 when none matched
    TariffKey key;         // the matched key; Key_id 0 when none
    int32_t CallType = 0;  // the call as classification left it
    Money Tariff;
    int32_t Tariff_Type = 0;
    QString note;  // the key table could not be read; the cost does not depend on it
};

// How the charging option of the call type turned the duration into units.
enum class ChargingOutcome : uint8_t {
    NotReached,            // costing ended before (the rules could not be loaded)
    NotCharged,            // the call type has no charging option: cost 0
    FixedNotDiscountable,  // charge type 2: the tariff is the cost; no rule or option applies
    Ignored,               // the duration is at most IgnoreTime: cost 0
    FixedCharge,           // charge type 1: one unit at the tariff, whatever the duration
    WholeCall,             // BaseTime 0 or less: the call is one unit at the tariff
    PerSecond,             // CostPerSec: the units are seconds, the tariff is per BaseTime
    Units,                 // duration div BaseTime, plus one for a remainder of NextCall or more
};

struct ChargingTrace {
    ChargingOutcome outcome = ChargingOutcome::NotReached;
    int32_t CallType = 0;
    int32_t Tariff_Type = 0;
    CallTypeOption option;    // the call type's options, when it has them
    int32_t durReceived = 0;  // Dur as the call arrived
    int32_t durCharged = 0;   // Dur after FreeTime (Units, PerSecond, WholeCall)
    int32_t units = 0;        // Terms
};

enum class CriterionResult : uint8_t { Met, NotMet, NotCompared };

// One enabled criterion (Item_n) of a rule with the values compared, as display texts.
struct CriterionTrace {
    int item = 0;       // n, 1..13
    QString name;       // "Duration"
    QString callValue;  // the call's value as compared; empty when it could not be read
    int32_t op = 0;     // Operator_n (list 5)
    QString value1;     // the rule's Value1_n
    QString value2;     // the rule's Value2_n; only for Between
    CriterionResult result = CriterionResult::NotCompared;
    QString note;  // why the criterion was not compared
};

enum class RuleResult : uint8_t {
    Decided,     // every criterion held: this rule set the tariff
    Skipped,     // a criterion failed: the search went on
    NotReached,  // an earlier rule decided; its criteria are still compared, for the reader
};

struct RuleTrace {
    int32_t Priority = 0;
    QString Name_a, Name_e;
    RuleResult result = RuleResult::NotReached;
    // Skipped: the criterion at which the engine left the rule (it compares the criteria most
    // likely to fail first); other criteria may fail as well.
    int failedItem = 0;
    std::vector<CriterionTrace> criteria;  // the enabled criteria in the order 1..13
    int32_t Func_id = 0;
    Money Amount;

    bool allMet() const;
};

// The deciding rule's function applied to the tariff.
struct DecisionTrace {
    bool reached = false;  // the rules were searched
    int rule = -1;         // index of the deciding rule in CostingTrace::rules; -1 for none
    int32_t Func_id = 0;
    Money Amount;
    Money tariffBefore;
    Money tariffAfter;
    bool rounded = false;  // the exact result had more than four decimals
};

enum class AmountKind : uint8_t {
    Units,         // units times the tariff
    PerSecond,     // seconds times the tariff over BaseTime
    OneUnit,       // the tariff as the whole charge (fixed charge, BaseTime 0)
    MinCharge,     // the minimum charge raised the cost
    ExtraCost,     // an amount added
    ExtraPercent,  // a percentage added
};

// One money step from the tariff to the cost. Every step is rounded once to four decimals,
// ties to even.
struct AmountTrace {
    AmountKind kind = AmountKind::Units;
    Money before;          // the cost before the step (MinCharge, ExtraCost, ExtraPercent)
    Money operand;         // the tariff, the minimum charge, the extra cost or the percentage
    int64_t count = 0;     // units or seconds (Units, PerSecond)
    int32_t baseTime = 0;  // PerSecond
    Money result;
    bool rounded = false;  // the exact result had more than four decimals
};

struct CostingTrace {
    KeyLookupTrace key;
    ChargingTrace charging;
    std::vector<RuleTrace> rules;  // every active rule in priority order, when searched
    DecisionTrace decision;
    std::vector<AmountTrace> amounts;
    bool ok = false;
    Money cost;     // when ok
    QString error;  // when not ok

    // The rule that decided; nullptr when none did or the rules were not searched.
    const RuleTrace* decidingRule() const;
};

// One line of the explanation: the step it belongs to ("key", "charging", "rule", "decision",
// "amount", "cost") and its English text; level 1 for the criteria under their rule.
struct TraceLine {
    QString step;
    QString text;
    int level = 0;
};

// The explanation as lines of text, in the order the steps were taken.
std::vector<TraceLine> costingTraceLines(const CostingTrace& trace);
// The explanation as JSON: one object per step with "Step", "Text" (the step's line) and its
// fields; a rule's criteria are in its "Criteria" array. Money is decimal text with four places.
QJsonArray costingTraceToJson(const CostingTrace& trace);
// The key step's line alone.
QString keyLookupText(const KeyLookupTrace& key);

}  // namespace quorvane
