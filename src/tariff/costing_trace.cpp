// The explanation of a cost as lines of English text and as JSON steps.
#include "costing_trace.h"

#include "costing.h"

#include "common/call_rec.h"

#include <QJsonObject>

namespace quorvane {
namespace {

// Turns a finished costing trace into two parallel forms, lines of text for a reader and JSON
// objects for a program, without computing any cost. Both exported builders walk the trace in the
// same order: key look-up, charging option, rules, decision, money steps, result. The JSON
// builders call the same text functions as the line builder, so wording changed once changes in
// both outputs. The rule that decided is held as an index into the trace's rule list and resolved
// through decidingRule, which the rule and decision texts share. All functions take the trace by
// const reference and keep no state between calls.
const QString kRoundedNote = QStringLiteral(" (rounded to four decimal places, ties to even)");

// A code outside the five known types is shown by its number, so a call of type 9 reads "type 9"
// and the stray value stays visible in the explanation.
QString callTypeName(int32_t type) {
    switch (type) {
        case kCallIncoming: return QStringLiteral("Incoming");
        case kCallInternal: return QStringLiteral("Internal");
        case kCallLocal: return QStringLiteral("Local");
        case kCallNational: return QStringLiteral("National");
        case kCallInternational: return QStringLiteral("International");
        default: return QStringLiteral("type %1").arg(type);
    }
}

// An unlisted charge type is worded as charged by duration with its number kept, so code 7 reads
// "type 7, by duration".
QString chargeTypeName(int32_t type) {
    switch (type) {
        case kChargeByDuration: return QStringLiteral("According to duration");
        case kChargeFixedDiscountable: return QStringLiteral("Fixed charge discountable");
        case kChargeFixedNotDiscountable: return QStringLiteral("Fixed charge not discountable");
        default: return QStringLiteral("type %1, by duration").arg(type);
    }
}

// The names of list 5; empty for a code outside it.
QString operatorName(int32_t op) {
    // The empty result for an unknown code ends up as an empty OperatorName in the JSON, where the
    // numeric Operator beside it still identifies the code.
    switch (op) {
        case kOpEqual: return QStringLiteral("Equal");
        case kOpNotEqual: return QStringLiteral("Not Equal");
        case kOpBetween: return QStringLiteral("Between");
        case kOpGreater: return QStringLiteral("Greater Than");
        case kOpGreaterEqual: return QStringLiteral("Greater Than Or Equal");
        case kOpLess: return QStringLiteral("Less Than");
        case kOpLessEqual: return QStringLiteral("Less Than Or Equal");
        default: return QString();
    }
}

// Unlike operatorName this never returns an empty text, because it stands in the middle of a
// condition. A code such as 9 prints as "operator 9 (never holds)", in line with the compare
// functions, which give false for codes outside 1 to 7.
QString operatorSymbol(int32_t op) {
    switch (op) {
        case kOpEqual: return QStringLiteral("=");
        case kOpNotEqual: return QStringLiteral("<>");
        case kOpBetween: return QStringLiteral("between");
        case kOpGreater: return QStringLiteral(">");
        case kOpGreaterEqual: return QStringLiteral(">=");
        case kOpLess: return QStringLiteral("<");
        case kOpLessEqual: return QStringLiteral("<=");
        default: return QStringLiteral("operator %1 (never holds)").arg(op);
    }
}

// The names of list 6; empty for a code outside it.
QString functionName(int32_t func) {
    // Callers depend on the empty result: decisionText takes it as the sign of a function that
    // leaves the tariff alone and then prints the numeric code instead.
    switch (func) {
        case kFuncAddPercent: return QStringLiteral("Add percentage");
        case kFuncAddAmount: return QStringLiteral("Add amount");
        case kFuncChangeCost: return QStringLiteral("Change cost");
        default: return QString();
    }
}

// None yields an empty text, so callers that print or store a route have to deal with that case
// themselves; keyJson leaves the route fields out for it.
QString routeName(KeyRoute route) {
    switch (route) {
        case KeyRoute::International: return QStringLiteral("international");
        case KeyRoute::National: return QStringLiteral("national");
        case KeyRoute::Local: return QStringLiteral("local");
        case KeyRoute::None: break;
    }
    // Reached for None and for a value that matches no enumerator. The switch has no default
    // label, so a compiler with that warning enabled can point out an enumerator added later.
    return QString();
}

// These short names become the Outcome field of the JSON key step, so rewording one changes what a
// reader of that JSON has to match. The sentences for people come from classifiedKeyText and
// carriedKeyText instead.
QString keyOutcomeName(KeyOutcome outcome) {
    switch (outcome) {
        case KeyOutcome::NotTraced: return QStringLiteral("not traced");
        case KeyOutcome::Matched: return QStringLiteral("matched");
        case KeyOutcome::NoKey: return QStringLiteral("no key");
        case KeyOutcome::LocalTariff: return QStringLiteral("local tariff");
        case KeyOutcome::InternalRange: return QStringLiteral("internal");
        case KeyOutcome::EmptyNumber: return QStringLiteral("empty number");
        case KeyOutcome::MarkedIncoming: return QStringLiteral("marked incoming");
        case KeyOutcome::CallerId: return QStringLiteral("caller id");
        case KeyOutcome::NotLookedUp: return QStringLiteral("not looked up");
        case KeyOutcome::UnknownKey: return QStringLiteral("unknown key");
    }
    return QString();
}

// Gives the Outcome value of the JSON charging step. "not reached" does not appear in the output
// of costingTraceToJson, which leaves the step out in that case.
QString chargingOutcomeName(ChargingOutcome outcome) {
    switch (outcome) {
        case ChargingOutcome::NotReached: return QStringLiteral("not reached");
        case ChargingOutcome::NotCharged: return QStringLiteral("not charged");
        case ChargingOutcome::FixedNotDiscountable: return QStringLiteral("fixed not discountable");
        case ChargingOutcome::Ignored: return QStringLiteral("ignored");
        case ChargingOutcome::FixedCharge: return QStringLiteral("fixed charge");
        case ChargingOutcome::WholeCall: return QStringLiteral("whole call");
        case ChargingOutcome::PerSecond: return QStringLiteral("per second");
        case ChargingOutcome::Units: return QStringLiteral("units");
    }
    return QString();
}

// Used in the JSON and in the readable criterion line alike, so the words must fit after a colon,
// as in "Duration 30 >= 60: not met". "not compared" is a third state, distinct from a failed
// comparison.
QString criterionResultName(CriterionResult result) {
    switch (result) {
        case CriterionResult::Met: return QStringLiteral("met");
        case CriterionResult::NotMet: return QStringLiteral("not met");
        case CriterionResult::NotCompared: return QStringLiteral("not compared");
    }
    return QString();
}

QString ruleResultName(RuleResult result) {
    switch (result) {
        case RuleResult::Decided: return QStringLiteral("decided");
        case RuleResult::Skipped: return QStringLiteral("skipped");
        case RuleResult::NotReached: return QStringLiteral("not reached");
    }
    return QString();
}

QString amountKindName(AmountKind kind) {
    switch (kind) {
        case AmountKind::Units: return QStringLiteral("units");
        case AmountKind::PerSecond: return QStringLiteral("per second");
        case AmountKind::OneUnit: return QStringLiteral("one unit");
        case AmountKind::MinCharge: return QStringLiteral("minimum charge");
        case AmountKind::ExtraCost: return QStringLiteral("extra cost");
        case AmountKind::ExtraPercent: return QStringLiteral("extra percent");
    }
    return QString();
}

// The one place that fixes how amounts are written, in sentences and in JSON fields. Amounts
// therefore reach the JSON as text and do not pass through a binary floating-point number.
QString money(Money m) {
    return m.toString();
}

// Uses the short form of the number because the value is a rate and not an amount; amountJson uses
// that same short form without the percent sign.
QString percent(Money m) {
    return m.toShortString() + u'%';
}

// A compared value as the text shows it: call types and days of the week with their names,
// phone numbers and codes in quotes.
QString shownValue(int item, const QString& value) {
    // Day numbers start at 1 with Saturday, so the index is the day minus one: value 7 picks entry
    // 6 and prints "7 (Friday)". Reordering the names would mislabel every day.
    static const char* const kWeekdays[] = {"Saturday",  "Sunday",   "Monday", "Tuesday",
                                            "Wednesday", "Thursday", "Friday"};
    switch (item) {
        case 3: return value + QStringLiteral(" (") + callTypeName(value.toInt()) + u')';
        case 13: {
            // toInt gives 0 for an empty or non-numeric text, which falls outside 1 to 7 and
            // prints "no date". The range test also keeps the array index within bounds.
            const int day = value.toInt();
            const QString name = day >= 1 && day <= 7 ? QLatin1String(kWeekdays[day - 1])
                                                      : QStringLiteral("no date");
            return value + QStringLiteral(" (") + name + u')';
        }
        // The quotes make an empty value visible as "" and show where a value with blanks begins
        // and ends.
        case 5:
        case 10:
        case 11: return u'"' + value + u'"';
        default: return value;
    }
}

// "Duration 30 >= 60", "Time 23:30:00 between 22:00:00 and 06:00:00".
QString criterionCondition(const CriterionTrace& c) {
    // An empty call value on criterion 12 prints as "?" so the condition does not show a gap.
    // Other criteria pass their empty value to shownValue, which for the quoted ones gives "".
    const QString call = c.callValue.isEmpty() && c.item == 12 ? QStringLiteral("?")
                                                               : shownValue(c.item, c.callValue);
    QString text =
        c.name + u' ' + call + u' ' + operatorSymbol(c.op) + u' ' + shownValue(c.item, c.value1);
    // The second value has a meaning only for Between; for the other operators it is left out, and
    // ruleJson omits Value2 under the same condition.
    if (c.op == kOpBetween) text += QStringLiteral(" and ") + shownValue(c.item, c.value2);
    return text;
}

// The note, when there is one, follows the result in brackets. It is how the error text of a key
// group look-up that failed gets into the line.
QString criterionText(const CriterionTrace& c) {
    QString text = criterionCondition(c) + QStringLiteral(": ") + criterionResultName(c.result);
    if (!c.note.isEmpty()) text += QStringLiteral(" (") + c.note + u')';
    return text;
}

// The name is appended after the number has been filled in, so a "%1" inside a rule name is not
// taken for a placeholder.
QString ruleLabel(const RuleTrace& r) {
    QString label = QStringLiteral("Priority %1").arg(r.Priority);
    if (!r.Name_e.isEmpty()) label += QStringLiteral(" \"") + r.Name_e + u'"';
    return label;
}

// Looks a criterion up by its number and not by position, since the list need not hold all
// thirteen. Returns null when the number is absent. The pointer refers into the rule's own list
// and lasts only as long as that list is unchanged.
const CriterionTrace* criterionOf(const RuleTrace& r, int item) {
    for (const CriterionTrace& c : r.criteria)
        if (c.item == item) return &c;
    return nullptr;
}

// Explains one rule's fate in a sentence. It needs the whole trace and not just the rule, because
// a rule that was not reached is explained by the rule that decided before it.
QString ruleText(const RuleTrace& r, const CostingTrace& trace) {
    const QString label = ruleLabel(r);
    switch (r.result) {
        case RuleResult::Decided:
            // A rule without criteria holds for every call, so claiming that its criteria were met
            // would be misleading; it gets its own wording.
            return label +
                   (r.criteria.empty() ? QStringLiteral(": no criteria, every call matches")
                                       : QStringLiteral(": every criterion met")) +
                   QStringLiteral("; this rule decides");
        case RuleResult::Skipped: {
            // The failing criterion is found by the number stored in the rule. If that number is
            // not in the list, the text falls back to a plain "skipped" and the null pointer is
            // not followed.
            const CriterionTrace* failed = criterionOf(r, r.failedItem);
            if (!failed) return label + QStringLiteral(": skipped");
            return label + QStringLiteral(": skipped, ") + criterionCondition(*failed) +
                   (failed->result == CriterionResult::NotCompared
                        ? QStringLiteral(" could not be compared")
                        : QStringLiteral(" not met"));
        }
        case RuleResult::NotReached: {
            const RuleTrace* decided = trace.decidingRule();
            QString text = label + QStringLiteral(": not reached");
            if (decided)
                text += QStringLiteral(", priority %1 decided first").arg(decided->Priority);
            // The criteria of rules after the deciding one are compared for the explanation too,
            // so the text can say how the rule would have ended. A rule with no criteria counts as
            // matching here.
            if (r.allMet()) return text + QStringLiteral("; it would match");
            // Names the first criterion that failed. If none failed but some could not be
            // compared, the loop finds nothing and the text makes no claim either way.
            for (const CriterionTrace& c : r.criteria)
                if (c.result == CriterionResult::NotMet)
                    return text + QStringLiteral("; it would not match, ") + criterionCondition(c) +
                           QStringLiteral(" not met");
            return text;
        }
    }
    return label;
}

// Only exactly 1 takes the singular, so zero reads "0 units".
QString unitsText(int64_t units) {
    return units == 1 ? QStringLiteral("1 unit") : QStringLiteral("%1 units").arg(units);
}

// Shows the subtraction only when there is free time: 100 s with a FreeTime of 10 gives "100 s
// less FreeTime 10 s = 90 s". The result is the recorded charged duration, not a value worked out
// here, so the text reports what the trace holds.
QString durationText(const ChargingTrace& c) {
    if (c.option.FreeTime == 0) return QStringLiteral("%1 s").arg(c.durReceived);
    return QStringLiteral("%1 s less FreeTime %2 s = %3 s")
        .arg(c.durReceived)
        .arg(c.option.FreeTime)
        .arg(c.durCharged);
}

// Words the charging step by its outcome. Each outcome reads only the option fields that led to
// it, and NotReached gives an empty text, which the two exported builders avoid by leaving the
// step out.
QString chargingText(const ChargingTrace& c) {
    const QString calls = callTypeName(c.CallType) + QStringLiteral(" calls");
    const QString chargeType =
        QStringLiteral("Charge type %1 (%2)").arg(c.Tariff_Type).arg(chargeTypeName(c.Tariff_Type));
    switch (c.outcome) {
        case ChargingOutcome::NotReached: return QString();
        case ChargingOutcome::NotCharged:
            return calls + QStringLiteral(" have no charging option: the call costs nothing");
        case ChargingOutcome::FixedNotDiscountable:
            return chargeType +
                   QStringLiteral(": the tariff is the cost; no rule or charging option applies");
        case ChargingOutcome::Ignored:
            // arg is applied to the literal before the call type is joined in front, because the
            // member call binds tighter than the plus sign. The same holds for the cases below.
            return calls + QStringLiteral(
                               ": %1 s is not more than IgnoreTime %2 s: the call "
                               "costs nothing")
                               .arg(c.durReceived)
                               .arg(c.option.IgnoreTime);
        case ChargingOutcome::FixedCharge:
            return chargeType +
                   QStringLiteral(": one unit at the tariff, whatever the duration (%1 s)")
                       .arg(c.durReceived);
        case ChargingOutcome::WholeCall:
            // durationText is filled in after the BaseTime. It consists of numbers and fixed words
            // without a percent sign, so chaining the arg calls cannot create a new placeholder.
            return calls + QStringLiteral(": BaseTime %1: the call (%2) is one unit at the tariff")
                               .arg(c.option.BaseTime)
                               .arg(durationText(c));
        case ChargingOutcome::PerSecond:
            return calls + QStringLiteral(", cost per second: %1 charged at the tariff per %2 s")
                               .arg(durationText(c))
                               .arg(c.option.BaseTime);
        case ChargingOutcome::Units:
            // For 130 s with BaseTime 60 and NextCall 10, the engine counts 130 div 60 = 2 units,
            // and the remainder of 10 reaches NextCall and adds one, so the sentence ends in "3
            // units". With NextCall 11 the remainder would not count and it would end in "2
            // units".
            return calls + QStringLiteral(
                               ": %1 in units of %2 s, a remainder of %3 s or more "
                               "counting as one: %4")
                               .arg(durationText(c))
                               .arg(c.option.BaseTime)
                               .arg(c.option.NextCall)
                               .arg(unitsText(c.units));
    }
    return QString();
}

// Describes what the rule search did to the tariff. Function and amount are taken from the
// decision record, while the label comes from the rule it points to.
QString decisionText(const CostingTrace& trace) {
    const DecisionTrace& d = trace.decision;
    const RuleTrace* rule = trace.decidingRule();
    // Without a valid deciding rule there is no function or amount to explain, so the tariff is
    // reported as it was before the search.
    if (!rule) return QStringLiteral("No rule matched: the tariff stays ") + money(d.tariffBefore);
    const QString label = ruleLabel(*rule);
    const QString name = functionName(d.Func_id);
    if (name.isEmpty())
        return label + QStringLiteral(" has function %1, which leaves the tariff at %2")
                           .arg(d.Func_id)
                           .arg(money(d.tariffAfter));
    // The same Amount field is a rate for one function and money for the others: 10 under "Add
    // percentage" takes a tariff of 2 to 2.2, while under "Add amount" it takes it to 12.
    const QString amount = d.Func_id == kFuncAddPercent ? percent(d.Amount) : money(d.Amount);
    return label + QStringLiteral(" applies ") + name + u' ' + amount +
           QStringLiteral(": tariff ") + money(d.tariffBefore) + QStringLiteral(" -> ") +
           money(d.tariffAfter) + (d.rounded ? kRoundedNote : QString());
}

// Writes one money step as an equation. Which fields carry a meaning depends on the kind: count
// for units and seconds, baseTime for the per-second share, before for the steps that change an
// earlier amount.
QString amountText(const AmountTrace& a) {
    QString text;
    switch (a.kind) {
        case AmountKind::Units:
            text = unitsText(a.count) + QStringLiteral(" x ") + money(a.operand) +
                   QStringLiteral(" = ") + money(a.result);
            break;
        case AmountKind::PerSecond:
            // The share is seconds times tariff divided by BaseTime: 90 s at 0.5 per 60 s gives
            // 0.75. The shown result is the recorded one, and the rounding note is added below if
            // it was rounded.
            text = QStringLiteral("%1 s x %2 / %3 s = %4")
                       .arg(a.count)
                       .arg(money(a.operand))
                       .arg(a.baseTime)
                       .arg(money(a.result));
            break;
        case AmountKind::OneUnit:
            text = QStringLiteral("One unit at the tariff: ") + money(a.result);
            break;
        case AmountKind::MinCharge:
            text = QStringLiteral("Minimum charge %1 raises %2 to %3")
                       .arg(money(a.operand), money(a.before), money(a.result));
            break;
        case AmountKind::ExtraCost:
            text = QStringLiteral("Extra cost: %1 + %2 = %3")
                       .arg(money(a.before), money(a.operand), money(a.result));
            break;
        case AmountKind::ExtraPercent:
            // The three texts go in with a single arg call, which fills all places in one pass, so
            // the percent sign inside the first text is not searched for placeholders.
            text = QStringLiteral("Extra %1: %2 -> %3")
                       .arg(percent(a.operand), money(a.before), money(a.result));
            break;
    }
    return a.rounded ? text + kRoundedNote : text;
}

// A failed costing shows the error in place of the amount, so a cost left in the trace is not
// mistaken for a result.
QString costText(const CostingTrace& trace) {
    return trace.ok ? QStringLiteral("Cost: ") + money(trace.cost)
                    : QStringLiteral("Costing failed: ") + trace.error;
}

// The leading blank belongs to the name, so the callers' patterns put it directly after the key
// number and a key without a name leaves no double blank.
QString keyName(const TariffKey& key) {
    return key.Name_e.isEmpty() ? QString() : QStringLiteral(" \"") + key.Name_e + u'"';
}

QString tariffText(const KeyLookupTrace& k) {
    return QStringLiteral("tariff ") + money(k.Tariff) + QStringLiteral(", ") +
           chargeTypeName(k.Tariff_Type);
}

// "4 down to 1 digits", or that there are no codes to search.
QString searchedLengths(const KeyLookupTrace& k) {
    // A longest code of zero or less means the search had nothing to try. Otherwise the lengths
    // run downward from the longest, so 4 gives "codes of 4 down to 1 digits tried".
    if (k.longestCode <= 0) return QStringLiteral("no %1 key codes exist").arg(routeName(k.route));
    if (k.longestCode == 1) return QStringLiteral("codes of 1 digit tried");
    return QStringLiteral("codes of %1 down to 1 digits tried").arg(k.longestCode);
}

// Cuts the prefix off by its length alone, so the number must begin with that prefix. Number
// 0012345 with prefix 00 gives "12345 after the prefix 00"; with no prefix the whole number is
// returned.
QString afterPrefix(const KeyLookupTrace& k) {
    const QString rest = k.number.mid(k.prefix.size());
    if (k.prefix.isEmpty()) return rest;
    return rest + QStringLiteral(" after the prefix ") + k.prefix;
}

// Key names, codes, numbers and errors are data: each text below fills its placeholders in one
// pass, so that a "%1" inside them stays as it is.
QString classifiedKeyText(const KeyLookupTrace& k) {
    // Used when this trace recorded the classification itself, so it can tell how the number was
    // searched. The outcomes that arise only when a stored key is read give an empty text.
    const QString type = callTypeName(k.CallType);
    switch (k.outcome) {
        case KeyOutcome::Matched:
            return QStringLiteral("%1: key %2%3 matched by its %4-digit code %5 in %6 (%7); %8")
                .arg(type, QString::number(k.key.Key_id), keyName(k.key),
                     QString::number(k.codeLength), k.key.Key_Code, afterPrefix(k),
                     searchedLengths(k), tariffText(k));
        case KeyOutcome::NoKey:
            return QStringLiteral("%1: no key code begins %2 (%3); tariff %4")
                .arg(type, afterPrefix(k), searchedLengths(k), money(k.Tariff));
        case KeyOutcome::LocalTariff:
            // Here and for the internal range the number is printed whole, without splitting off a
            // prefix as the two cases above do.
            return QStringLiteral("%1: no key code begins %2 (%3); the local tariff %4 applies")
                .arg(type, k.number, searchedLengths(k), money(k.Tariff));
        case KeyOutcome::InternalRange:
            return QStringLiteral(
                       "%1: no key code begins %2 (%3), an extension number dialled "
                       "without a trunk")
                .arg(type, k.number, searchedLengths(k));
        case KeyOutcome::EmptyNumber: return type + QStringLiteral(": no number was dialled");
        case KeyOutcome::MarkedIncoming:
            return type + QStringLiteral(": the record marks the call incoming");
        case KeyOutcome::CallerId:
            return type + QStringLiteral(": the record holds the caller-ID marker");
        case KeyOutcome::NotLookedUp:
            return QStringLiteral(
                       "No key look-up: the caller-ID marker is set and the line "
                       "lacks it, so the call type stays ") +
                   type;
        case KeyOutcome::UnknownKey:
        case KeyOutcome::NotTraced: break;
    }
    return QString();
}

// Counterpart for a call that was already classified: it knows the key the call carries but not
// the search that found it, so it mentions no route, prefix or tried lengths.
QString carriedKeyText(const KeyLookupTrace& k) {
    const QString type = callTypeName(k.CallType);
    const QString id = QString::number(k.key.Key_id);
    switch (k.outcome) {
        case KeyOutcome::Matched:
            return QStringLiteral(
                       "The call came classified %1 on key %2%3, whose %4-digit code "
                       "%5 began the number (group %6); %7")
                .arg(type, id, keyName(k.key), QString::number(k.codeLength), k.key.Key_Code,
                     QString::number(k.key.Group_id), tariffText(k));
        case KeyOutcome::NoKey:
            return QStringLiteral(
                       "The call came classified %1 without a tariff key (Key_id 0); "
                       "%2")
                .arg(type, tariffText(k));
        case KeyOutcome::UnknownKey:
            return QStringLiteral(
                       "The call came classified %1 on key %2, which the key table "
                       "does not hold; %3")
                .arg(type, id, tariffText(k));
        // Here "not traced" means that the key could not be read, and the note holds the reason.
        // Without a note the exported builders leave the key step out and this text is not asked
        // for.
        case KeyOutcome::NotTraced:
            return QStringLiteral(
                       "The call came classified %1 on key %2, which could not be "
                       "read: %3")
                .arg(type, id, k.note);
        default: break;
    }
    return QString();
}

QJsonObject keyJson(const KeyLookupTrace& k) {
    QJsonObject o{{"Step", "key"},
                  {"Text", keyLookupText(k)},
                  {"Outcome", keyOutcomeName(k.outcome)},
                  {"Classified", k.classified}};
    if (k.classified) {
        // Route, prefix and longest code describe a search, so they are written only if one took
        // place. A reader of the JSON has to treat them as optional.
        if (k.route != KeyRoute::None) {
            o["Route"] = routeName(k.route);
            o["Prefix"] = k.prefix;
            o["LongestCode"] = k.longestCode;
        }
        o["Number"] = k.number;
    }
    // Key_id 0 stands for no key, and the field is then left out. An id that the key table does
    // not hold is still written, without the details below, which need a match.
    if (k.key.Key_id != 0) o["Key_id"] = k.key.Key_id;
    if (k.outcome == KeyOutcome::Matched) {
        o["Key_Type"] = k.key.Key_Type;
        o["Key_Code"] = k.key.Key_Code;
        o["CodeLength"] = k.codeLength;
        o["Name_e"] = k.key.Name_e;
        o["Name_a"] = k.key.Name_a;
        o["Group_id"] = k.key.Group_id;
    }
    o["CallType"] = k.CallType;
    o["Tariff"] = money(k.Tariff);
    o["Tariff_Type"] = k.Tariff_Type;
    if (!k.note.isEmpty()) o["Note"] = k.note;
    return o;
}

QJsonObject chargingJson(const ChargingTrace& c) {
    QJsonObject o{{"Step", "charging"},
                  {"Text", chargingText(c)},
                  {"Outcome", chargingOutcomeName(c.outcome)},
                  {"CallType", c.CallType},
                  {"Tariff_Type", c.Tariff_Type},
                  {"Dur", c.durReceived}};
    // A call type without a charging option has no settings to show. Returning here keeps default
    // values from appearing as if they had been configured.
    if (c.outcome == ChargingOutcome::NotCharged) return o;
    const CallTypeOption& p = c.option;
    o["BaseTime"] = p.BaseTime;
    o["NextCall"] = p.NextCall;
    o["FreeTime"] = p.FreeTime;
    o["IgnoreTime"] = p.IgnoreTime;
    o["CostPerSec"] = p.CostPerSec;
    o["MinCharge"] = money(p.MinCharge);
    o["ExtraCost"] = money(p.ExtraCost);
    o["ExtraPercent"] = money(p.ExtraPercent);
    switch (c.outcome) {
        // Charged duration and units are written only for the outcomes that price the call through
        // its option. For an ignored call or a fixed charge that bypasses the options, these
        // fields are absent.
        case ChargingOutcome::FixedCharge:
        case ChargingOutcome::WholeCall:
        case ChargingOutcome::PerSecond:
        case ChargingOutcome::Units:
            o["ChargedDur"] = c.durCharged;
            o["Units"] = c.units;
            break;
        default: break;
    }
    return o;
}

// Holds the rule's sentence and, nested under Criteria, one object per criterion in the order of
// the trace. Operator is the raw code, so an unknown operator can still be recognised when its
// name is empty.
QJsonObject ruleJson(const RuleTrace& r, const CostingTrace& trace) {
    QJsonArray criteria;
    for (const CriterionTrace& c : r.criteria) {
        QJsonObject o{{"Item", c.item},
                      {"Name", c.name},
                      {"Call", c.callValue},
                      {"Operator", c.op},
                      {"OperatorName", operatorName(c.op)},
                      {"Value1", c.value1},
                      {"Result", criterionResultName(c.result)},
                      {"Text", criterionText(c)}};
        if (c.op == kOpBetween) o["Value2"] = c.value2;
        if (!c.note.isEmpty()) o["Note"] = c.note;
        criteria.append(o);
    }
    QJsonObject o{
        {"Step", "rule"},       {"Text", ruleText(r, trace)}, {"Priority", r.Priority},
        {"Name_e", r.Name_e},   {"Name_a", r.Name_a},         {"Result", ruleResultName(r.result)},
        {"Func_id", r.Func_id}, {"Amount", money(r.Amount)},  {"Criteria", criteria}};
    // Written only for a skipped rule, because in the other results no criterion ended the match.
    if (r.result == RuleResult::Skipped) o["FailedItem"] = r.failedItem;
    return o;
}

QJsonObject decisionJson(const CostingTrace& trace) {
    const DecisionTrace& d = trace.decision;
    QJsonObject o{{"Step", "decision"},
                  {"Text", decisionText(trace)},
                  {"TariffBefore", money(d.tariffBefore)},
                  {"Tariff", money(d.tariffAfter)}};
    if (const RuleTrace* rule = trace.decidingRule()) {
        o["Priority"] = rule->Priority;
        o["Func_id"] = d.Func_id;
        o["Function"] = functionName(d.Func_id);
        o["Amount"] = money(d.Amount);
        o["Rounded"] = d.rounded;
    } else {
        // An explicit null, not a missing field, marks that no rule decided. The function and
        // amount fields are left out in that case, while both tariffs are present either way.
        o["Priority"] = QJsonValue::Null;
    }
    return o;
}

QJsonObject amountJson(const AmountTrace& a) {
    QJsonObject o{{"Step", "amount"},
                  {"Text", amountText(a)},
                  {"Kind", amountKindName(a.kind)},
                  {"Operand", a.kind == AmountKind::ExtraPercent ? a.operand.toShortString()
                                                                 : money(a.operand)},
                  {"Result", money(a.result)},
                  {"Rounded", a.rounded}};
    switch (a.kind) {
        // The cast names the exact type that QJsonValue accepts. On platforms where int64_t is a
        // plain long, passing it unconverted would fit several constructors equally well and fail
        // to compile.
        case AmountKind::Units: o["Count"] = static_cast<qint64>(a.count); break;
        case AmountKind::PerSecond:
            o["Count"] = static_cast<qint64>(a.count);
            o["BaseTime"] = a.baseTime;
            break;
        case AmountKind::MinCharge:
        case AmountKind::ExtraCost:
        case AmountKind::ExtraPercent: o["Before"] = money(a.before); break;
        case AmountKind::OneUnit: break;
    }
    return o;
}

QJsonObject costJson(const CostingTrace& trace) {
    QJsonObject o{{"Step", "cost"}, {"Text", costText(trace)}};
    // Cost and Error exclude each other, so a reader can tell success from failure by which of the
    // two fields is present.
    if (trace.ok)
        o["Cost"] = money(trace.cost);
    else
        o["Error"] = trace.error;
    return o;
}

}  // namespace

// True for an empty list, which matches a rule without criteria holding for every call. A
// criterion that could not be compared makes the result false, just as a failed one does.
bool RuleTrace::allMet() const {
    for (const CriterionTrace& c : criteria)
        if (c.result != CriterionResult::Met) return false;
    return true;
}

// Returns null when no rule decided or when the index does not fit the list, so callers must test
// the result. The pointer refers into the rules vector and becomes invalid when that vector grows
// or is cleared.
const RuleTrace* CostingTrace::decidingRule() const {
    if (decision.rule < 0 || static_cast<size_t>(decision.rule) >= rules.size()) return nullptr;
    return &rules[static_cast<size_t>(decision.rule)];
}

// The classified flag selects between the two wordings, which accept different sets of outcomes;
// sending an outcome to the wrong one can give an empty text.
QString keyLookupText(const KeyLookupTrace& key) {
    return key.classified ? classifiedKeyText(key) : carriedKeyText(key);
}

// Steps that the costing did not get to are left out, but the cost line is added without a
// condition, so even a failed costing gives at least one line with its error.
std::vector<TraceLine> costingTraceLines(const CostingTrace& trace) {
    std::vector<TraceLine> lines;
    // A key step counts as recorded if any of the three signs is present. The note has to be
    // tested as well, because a key that could not be read keeps the outcome NotTraced and would
    // otherwise vanish from the explanation.
    if (trace.key.classified || trace.key.outcome != KeyOutcome::NotTraced ||
        !trace.key.note.isEmpty())
        lines.push_back({QStringLiteral("key"), keyLookupText(trace.key)});
    if (trace.charging.outcome != ChargingOutcome::NotReached)
        lines.push_back({QStringLiteral("charging"), chargingText(trace.charging)});
    for (const RuleTrace& r : trace.rules) {
        lines.push_back({QStringLiteral("rule"), ruleText(r, trace)});
        // Criterion lines carry the same "rule" tag as their rule and follow it directly; the 1 in
        // the third field tells them apart from the rule's own line.
        for (const CriterionTrace& c : r.criteria)
            lines.push_back({QStringLiteral("rule"), criterionText(c), 1});
    }
    // The flag is needed because a decision without a rule is a valid result: it separates
    // "searched and nothing matched" from "the search did not take place".
    if (trace.decision.reached) lines.push_back({QStringLiteral("decision"), decisionText(trace)});
    for (const AmountTrace& a : trace.amounts)
        lines.push_back({QStringLiteral("amount"), amountText(a)});
    lines.push_back({QStringLiteral("cost"), costText(trace)});
    return lines;
}

// Gives one object per step, told apart by its Step field. Criteria are nested in their rule here
// instead of following it as separate entries, so the array can be shorter than the list of lines.
QJsonArray costingTraceToJson(const CostingTrace& trace) {
    QJsonArray steps;
    // The same conditions as in costingTraceLines decide which steps appear. Changing them in one
    // place only would make the two forms of one explanation disagree.
    if (trace.key.classified || trace.key.outcome != KeyOutcome::NotTraced ||
        !trace.key.note.isEmpty())
        steps.append(keyJson(trace.key));
    if (trace.charging.outcome != ChargingOutcome::NotReached)
        steps.append(chargingJson(trace.charging));
    for (const RuleTrace& r : trace.rules) steps.append(ruleJson(r, trace));
    if (trace.decision.reached) steps.append(decisionJson(trace));
    for (const AmountTrace& a : trace.amounts) steps.append(amountJson(a));
    steps.append(costJson(trace));
    return steps;
}

}  // namespace quorvane
