// The costing engine: the ordered costing rules (table Table_04) adjust a classified call's
// tariff; the charging options of its call type turn tariff and duration into a cost.
#pragma once

#include "common/call_rec.h"
#include "common/data_access.h"
#include "common/date_time.h"
#include "common/language.h"
#include "common/money.h"
#include "common/result.h"
#include "common/setup_data.h"

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace quorvane {

struct CostingTrace;
struct KeyLookupTrace;

// Operators (list 5).
enum CostOperator : int32_t {
    kOpEqual = 1,
    kOpNotEqual = 2,
    kOpBetween = 3,
    kOpGreater = 4,
    kOpGreaterEqual = 5,
    kOpLess = 6,
    kOpLessEqual = 7,
};
// Functions (list 6).
enum CostFunction : int32_t { kFuncAddPercent = 1, kFuncAddAmount = 2, kFuncChangeCost = 3 };

inline constexpr int kCriteriaCount = 13;

// One criterion of a rule. Only the value of the criterion's own type is used: text for
// criteria 10 and 11 (at most 10 characters), money for 5, a date for 1, a time of day (ms)
// for 2, an integer for the others. Values are held only when the criterion is enabled.
struct RuleCriterion {
    bool enabled = false;
    int32_t op = 0;
    int64_t int1 = 0, int2 = 0;
    Money money1, money2;
    QDate date1, date2;        // null when the stored value is NULL (earlier than every day)
    int time1 = 0, time2 = 0;  // milliseconds since midnight
    QString text1, text2;
};

struct CostingRule {
    int32_t Priority = 0;
    QString Name_a, Name_e;  // the rule's names, when the table has them; for explanations only
    std::array<RuleCriterion, kCriteriaCount> criteria;  // criteria[0] is criterion 1
    int32_t Func_id = 0;
    Money Amount;
};

// Each compares the call's value x with the rule's values by an operator code; any code
// outside 1..7 gives false. Between includes both ends.
// Integers: Between holds only for v1 <= x <= v2, so v1 > v2 never matches.
bool CompareIntValue(int32_t op, int64_t x, int64_t v1, int64_t v2);
// Texts compared by UTF-16 code, with the letters a..z taken as A..Z (no other folding).
// Between holds for v1 <= x <= v2 in that order.
bool CompareTextValue(int32_t op, QStringView x, QStringView v1, QStringView v2);
// Calendar days; Between takes its bounds in either order. A null date is earlier than every
// real day.
bool CompareDateValue(int32_t op, const QDate& x, const QDate& v1, const QDate& v2);
// Times of day in milliseconds; Between with v1 < v2 holds for v1 <= x <= v2, with v1 >= v2 it
// wraps past midnight (x >= v1 or x <= v2), so equal bounds cover the whole day.
bool CompareTimeValue(int32_t op, int xMsecs, int v1Msecs, int v2Msecs);
// The phone criterion: the call's phone read as a whole number (optional blanks around a run of
// decimal digits) compared numerically with the rule's amounts. An empty or non-numeric phone
// never matches, whatever the operator (Not Equal included).
bool ComparePhoneValue(int32_t op, QStringView phone, Money v1, Money v2);

// Rounds an invoice amount by the Rounding setting: 0 unchanged, 1 fraction dropped, 2 up to
// the next half, 3 up to the next whole, 4 to the nearest whole (a fraction of exactly one half
// rounds up). Other modes leave the amount unchanged. A negative amount is rounded by its
// magnitude and keeps its sign (1 goes toward zero, 2, 3 and the half of 4 away from it).
Money ApplyCostRounding(Money amount, int32_t rounding);

// The rule set of one process with its loaded flag. Reaches rules and key groups only through
// the DataAccess; reads the options from the settings record, which must outlive it, at every
// cost. Not thread-safe: one engine per thread.
class CostingEngine {
public:
    CostingEngine(DataAccess& data, const TSetupDataRec& settings,
                  Language language = Language::English);
    CostingEngine(const CostingEngine&) = delete;  // the prepared rules point into m_rules
    CostingEngine& operator=(const CostingEngine&) = delete;

    // (Re)loads the active rules in priority order and forgets the cached key groups. Fails
    // with "Costing methods not defined." (in the interface language) when no active rule
    // exists, or with the data access error; the set is then empty and unloaded. A row that
    // cannot be read ends the load with its error; the rules read so far stay and the set
    // counts as loaded.
    Status InitCosting();
    // The cost of a call; updates call.Tariff (rule-adjusted), call.Dur (free time removed,
    // charge type 0) and call.Terms. Incoming, internal and unknown call types cost 0 without
    // loading rules. Loads the rules when they are not loaded and returns the load's error if
    // it fails (a later call then costs with the rules read so far); fails with "Costing
    // methods not defined." when the set is empty, and with the look-up's error when the key
    // group of the call cannot be read.
    // A fixed charge (type 1) is one unit at the tariff, also under CostPerSec; an option with
    // a BaseTime of 0 or less charges any call as one unit at the tariff. Every money step
    // (percentage, units times tariff, per-second share, extra percentage) is rounded once to
    // ten-thousandths, ties to even.
    Result<Money> CalcCallCost(CallRec& call);
    // The same cost, explained in trace (costing_trace.h): the call's tariff key, the charging
    // option's units, every active rule in priority order with each enabled criterion compared,
    // the deciding rule, the money steps and the result. The trace is cleared first, except a key
    // step that classification of this call filled (trace.key.classified); otherwise the key
    // step describes the call's Key_id as the key table holds it. Explaining never changes the
    // cost: the rules decide exactly as without a trace. Comparing the criteria that the search
    // did not need may look up the key group; a failure of that look-up is noted on the
    // criterion and does not fail the cost.
    Result<Money> CalcCallCost(CallRec& call, CostingTrace& trace);

    bool loaded() const { return m_loaded; }
    const std::vector<CostingRule>& rules() const { return m_rules; }
    void setLanguage(Language language) { m_language = language; }

    // The message of the no-rules error in a language.
    static QString noRulesMessage(Language language);

private:
    struct CallFacts;  // the call's compared values, gathered once per cost

    // One enabled criterion made ready for matching. Most criteria become "the call's value
    // lies (or, with negate, does not lie) in lo .. lo + span"; phone numbers too large for
    // that and the texts compare through their RuleCriterion.
    struct Check {
        int64_t lo = 0;
        uint64_t span = 0;
        const RuleCriterion* criterion = nullptr;  // points into m_rules
        uint8_t source = 0;                        // which value of the call is compared
        bool negate = false;
    };
    // A rule as matching uses it. Its checks are ordered so that the one most likely to fail
    // comes first; that one is held inline, since most rules are decided there, and the others
    // are m_checks[moreBegin, moreEnd). The first check is on a value gathered before the
    // search; a rule without such a criterion starts with a check that always holds.
    struct PreparedRule {
        Check first;
        uint32_t moreBegin = 0;
        uint32_t moreEnd = 0;
        int32_t Func_id = 0;
        Money Amount;
    };

    // Divides durations by the BaseTime of one call type's options with one multiplication;
    // refreshed whenever that BaseTime differs from base.
    struct UnitDivisor {
        int32_t base = 0;
        uint64_t magic = 0;
    };
    // Dur div BaseTime, plus one when Dur mod BaseTime reaches NextCall; BaseTime > 0.
    static int32_t countUnits(int32_t dur, const CallTypeOption& option, UnitDivisor& divisor);

    // The cost, with the explanation written into trace when kTraced; the untraced one does no
    // work for an explanation.
    template <bool kTraced>
    Result<Money> costCall(CallRec& call, CostingTrace* trace);
    // The rule search of a traced cost: decides as the untraced search does, then compares every
    // enabled criterion of every rule for the explanation. Returns the deciding rule.
    const PreparedRule* traceRules(const CallRec& call, CallFacts& facts, CostingTrace& trace);
    // Whether a check holds, for the explanation; a key group that cannot be read leaves the
    // check not compared (-1) with the error in note, and facts.error untouched.
    int explainCheck(const Check& check, const CallRec& call, CallFacts& facts, QString& note);
    // The key step of a call that arrived classified: its Key_id as Table_01 holds it.
    void describeCallKey(const CallRec& call, KeyLookupTrace& key);

    // Appends the rules of data to m_rules, stopping at the first row it cannot read.
    Status readRules(const DataSet& data);
    // Builds m_checks and m_prepared from m_rules.
    void prepareRules();
    // A check on a value that is not gathered before the rule search: the key group and the
    // phone, read on first use, and the texts. A failing look-up gives false and leaves its
    // text in facts.
    bool lateCheck(const Check& check, const CallRec& call, CallFacts& facts);
    // Group_id of a tariff key, from the cache or Table_01; 0 when the key does not exist.
    Result<int32_t> keyGroup(int32_t keyId);

    DataAccess& m_data;
    const TSetupDataRec& m_settings;
    Language m_language;
    std::vector<CostingRule> m_rules;
    std::vector<Check> m_checks;
    std::vector<PreparedRule> m_prepared;
    bool m_needsWeekday = false;                // some check compares the day of the week
    std::array<UnitDivisor, 3> m_unitDivisors;  // local, national, international
    bool m_loaded = false;
    // Key_id -> Group_id of the keys looked up since the last load. Key ids are small numbers
    // (SmallInt in Table_01) and are held by index; any other id goes to the hash.
    std::vector<int32_t> m_groupByKey;     // kUnknownGroup where not looked up yet
    QHash<int32_t, int32_t> m_groupCache;  // ids outside 0 .. 65535
};

}  // namespace quorvane
