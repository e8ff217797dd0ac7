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

// Operators (list 5).
enum CostOperator : int32_t {
    kOpEqual = 1, kOpNotEqual = 2, kOpBetween = 3, kOpGreater = 4, kOpGreaterEqual = 5,
    kOpLess = 6, kOpLessEqual = 7,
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
    QDate date1, date2;
    int time1 = 0, time2 = 0;  // milliseconds since midnight
    QString text1, text2;
};

struct CostingRule {
    std::array<RuleCriterion, kCriteriaCount> criteria;  // criteria[0] is criterion 1
    int32_t Func_id = 0;
    Money Amount;
};

bool CompareIntValue(int32_t op, int64_t x, int64_t v1, int64_t v2);
bool CompareTextValue(int32_t op, QStringView x, QStringView v1, QStringView v2);
bool CompareDateValue(int32_t op, const QDate& x, const QDate& v1, const QDate& v2);
bool CompareTimeValue(int32_t op, int xMsecs, int v1Msecs, int v2Msecs);

// Rounds an invoice amount by the Rounding setting: 0 unchanged, 1 fraction dropped, 2 up to
// the next half, 3 up to the next whole, 4 to the nearest whole (a fraction of exactly one half
// rounds up). Other modes leave the amount unchanged.
Money ApplyCostRounding(Money amount, int32_t rounding);

// The rule set of one process with its loaded flag. Reaches rules and key groups only through
// the DataAccess; reads the options from the settings record, which must outlive it.
class CostingEngine {
public:
    CostingEngine(DataAccess& data, const TSetupDataRec& settings,
                  Language language = Language::English);

    // (Re)loads the active rules in priority order. Fails with "Costing methods not defined."
    // (in the interface language) when no active rule exists; the set is then unloaded.
    // A row that cannot be read ends the load with its error; rules read so far stay.
    Status InitCosting();
    // The cost of a call; updates call.Tariff, call.Dur (free time removed) and call.Terms.
    // Incoming, internal and unknown call types cost 0 without loading rules.
    Result<Money> CalcCallCost(CallRec& call);

    bool loaded() const { return m_loaded; }
    const std::vector<CostingRule>& rules() const { return m_rules; }
    void setLanguage(Language language) { m_language = language; }

    // The message of the no-rules error in a language.
    static QString noRulesMessage(Language language);

private:
    bool ruleMatches(const CostingRule& rule, const CallRec& call);
    Result<int32_t> keyGroup(int32_t keyId);

    DataAccess& m_data;
    const TSetupDataRec& m_settings;
    Language m_language;
    std::vector<CostingRule> m_rules;
    bool m_loaded = false;
    QHash<int32_t, int32_t> m_groupCache;  // Key_id -> Group_id, cleared by InitCosting
};

}  // namespace quorvane
