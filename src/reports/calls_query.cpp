// The calls query: criteria checks, the SQL texts of the query, the deletion and the browse
// screen, the criteria line and the fields calculated per row.
#include "calls_query.h"

#include "common/date_time.h"
#include "common/number_format.h"
#include "common/sql_literal.h"
#include "tariff/costing.h"
#include "tariff/stored_call.h"

#include <QDateTime>
#include <QVariant>

#include <limits>
#include <optional>
#include <vector>

namespace quorvane {
namespace {

// The condition of a ticked criterion whose values cannot be written as SQL: no call meets it.
const QString kNoCall = QStringLiteral("1=0");

// A whole number as typed: decimal digits with blanks around them, at most 2147483647.
std::optional<qint64> wholeNumber(QStringView typed) {
    const QStringView text = typed.trimmed();
    if (text.isEmpty()) return std::nullopt;
    qint64 value = 0;
    // Plain ASCII digits alone count, so a sign, a decimal point or an Arabic-Indic digit gives
    // nothing. Leading zeros are accepted and lost: "007" is 7.
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        // Testing the limit after each digit keeps value small enough that the next multiplication
        // by 10 cannot overflow qint64, however long the typed text is. "2147483648" is refused at
        // its tenth digit.
        if (value > std::numeric_limits<qint32>::max()) return std::nullopt;
    }
    return value;
}

bool isBlank(QStringView text) {
    return text.trimmed().isEmpty();
}

// A time of day typed in the "hh:mm" box as "hh:mm" with two-digit hours; blanks and the
// mask's "_" are ignored, so " 8:30" is "08:30". Nothing for an empty box or an impossible time.
std::optional<QString> clockText(QStringView typed) {
    QString text;
    for (const QChar c : typed)
        if (c != u' ' && c != u'_') text += c;
    const qsizetype colon = text.indexOf(u':');
    // One or two characters must stand before the colon and exactly two after it. "8:30" has its
    // colon at 1 and size 4, and 4 - 1 = 3 passes; "8:5" is refused. A missing colon gives -1, and
    // an untouched mask shrinks to ":" with its colon at 0, so both fail the first test.
    if (colon < 1 || colon > 2 || text.size() - colon != 3) return std::nullopt;
    const std::optional<qint64> hour = wholeNumber(QStringView(text).left(colon));
    const std::optional<qint64> minute = wholeNumber(QStringView(text).mid(colon + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    // The zero padding matters because the time condition compares times as text: unpadded, "8:30"
    // would sort after "10:00".
    return QStringLiteral("%1:%2")
        .arg(*hour, 2, 10, QLatin1Char('0'))
        .arg(*minute, 2, 10, QLatin1Char('0'));
}

// A number range as typed in a from and a to box: the to box may stay empty.
struct NumberRange {
    qint64 from = 0;
    std::optional<qint64> to;  // none: exactly from
};

// A blank to box means a single number, but a to box with something unreadable in it fails the
// whole range instead of being dropped. The two ends are not compared with each other, so 10 to 5
// is accepted, and as a Between condition it matches no row.
std::optional<NumberRange> numberRange(QStringView from, QStringView to) {
    const std::optional<qint64> first = wholeNumber(from);
    if (!first) return std::nullopt;
    NumberRange range{*first, std::nullopt};
    if (!isBlank(to)) {
        range.to = wholeNumber(to);
        if (!range.to) return std::nullopt;
    }
    return range;
}

// "<column> = n" or "<column> Between a And b".
QString rangeCondition(const QString& column, const NumberRange& range) {
    if (!range.to) return column + QStringLiteral(" = ") + QString::number(range.from);
    return column + QStringLiteral(" Between ") + QString::number(range.from) +
           QStringLiteral(" And ") + QString::number(*range.to);
}

// The extensions of an extension text: its cleaned items, empty ones skipped. Nothing when no
// item is left, when an item holds more than two numbers or a number is too large.
std::optional<std::vector<NumberRange>> extensionRanges(QStringView typed) {
    // The views made by the splits below point into this string, so it must stay a named local
    // that outlives the loop.
    const QString cleaned = cleanExtensionText(typed);
    std::vector<NumberRange> ranges;
    for (const QStringView item : QStringView(cleaned).split(u',', Qt::SkipEmptyParts)) {
        // Skipping empty parts makes "5-" and "-5" the single number 5, while a lone "-" leaves no
        // number and is passed over on the next line.
        const QList<QStringView> numbers = item.split(u'-', Qt::SkipEmptyParts);
        if (numbers.isEmpty()) continue;
        // One bad item refuses the whole text, so "101,1-2-3" does not quietly become a query for
        // 101 alone.
        if (numbers.size() > 2) return std::nullopt;
        // The cleaned item holds digits only, so numberRange can fail here only on a number above
        // the limit. The empty view passed for one number stands for an empty to box.
        const std::optional<NumberRange> range =
            numberRange(numbers.front(), numbers.size() == 2 ? numbers.back() : QStringView());
        if (!range) return std::nullopt;
        ranges.push_back(*range);
    }
    if (ranges.empty()) return std::nullopt;
    return ranges;
}

// 0 marks an empty date box, so it is turned down before any conversion.
bool validDate(int date) {
    return date != 0 && dateFromNumber(date).isValid();
}

// Validation, the SQL and the criteria line all ask this function whether the key applies, which
// keeps the three in agreement. A key left ticked under an unticked national type is ignored.
bool nationalKeyCounts(const CallsQueryCriteria& c) {
    return c.national && c.cityKey;
}
bool internationalKeyCounts(const CallsQueryCriteria& c) {
    return c.international && c.countryKey;
}

QString wrapped(const QString& condition) {
    return u'(' + condition + u')';
}

// The call-type item of national or international calls, with the chosen key when it counts.
QString keyedTypeCondition(int callType, bool keyCounts, QStringView keyCode) {
    const QString type = QStringLiteral("Calls.Call_type=") + QString::number(callType);
    if (!keyCounts) return type;
    // The key is compared as a number, so a code typed "02" gives "(Calls.Call_type=4) And
    // (Calls.Call_key=2)" for type 4. An unreadable code yields the no-call condition; leaving the
    // key out instead would widen the query, and the deletion, to every call of that type.
    const std::optional<qint64> key = wholeNumber(keyCode);
    if (!key) return kNoCall;
    return wrapped(type) + QStringLiteral(" And ") +
           wrapped(QStringLiteral("Calls.Call_key=") + QString::number(*key));
}

// Ticked types add calls to each other, so they are joined by Or. Calls not answered are found by
// Con_Code, not by type, so ticking them with incoming selects calls that meet either test. A key
// that cannot be read cancels its own item and leaves the others working. With nothing ticked the
// result is empty, meaning no restriction.
QString callTypesCondition(const CallsQueryCriteria& c) {
    QStringList items;
    if (c.national) items << keyedTypeCondition(4, nationalKeyCounts(c), c.cityKeyCode);
    if (c.international)
        items << keyedTypeCondition(5, internationalKeyCounts(c), c.countryKeyCode);
    if (c.incoming) items << QStringLiteral("Calls.Call_type=1");
    if (c.internal) items << QStringLiteral("Calls.Call_type=2");
    if (c.local) items << QStringLiteral("Calls.Call_type=3");
    if (c.notAnswered) items << QStringLiteral("Calls.Con_Code>1");
    for (QString& item : items) item = wrapped(item);
    return items.join(QStringLiteral(" Or "));
}

// The column name goes into the SQL unquoted, so callers must pass a fixed name and not user text.
// The callers have already turned away blank text, whose pattern would restrict nothing.
QString likeCondition(const char* column, QStringView typed) {
    return QString::fromLatin1(column) + QStringLiteral(" Like ") +
           sqlLikeQuote(typed.trimmed(), {}, u"%");
}

QString caption(qint32 id, Language language) {
    return screenText(kCallsQueryCaptions, id, language);
}

// A number that is not a calendar day is shown as its digits, so the criteria line can be built
// from unvalidated criteria too.
QString defaultDateText(int date) {
    const QDate day = dateFromNumber(date);
    return day.isValid() ? day.toString(QStringLiteral("dd/MM/yyyy")) : QString::number(date);
}

QString orDefault(const QString& name, QStringView typed) {
    return name.isEmpty() ? typed.trimmed().toString() : name;
}

}  // namespace

qint32 callsSortCaptionId(CallsSort sort) {
    switch (sort) {
        case CallsSort::DateTime: return kCaptionSortDateTime;
        case CallsSort::Key: return kCaptionSortKey;
        case CallsSort::Phone: return kCaptionSortPhone;
        case CallsSort::Trunk: return kCaptionSortTrunk;
        case CallsSort::Extension: return kCaptionSortExtension;
        case CallsSort::User: return kCaptionSortUser;
        case CallsSort::CodeA: return kCaptionSortCodeA;
        case CallsSort::CodeB: return kCaptionSortCodeB;
    }
    // Reached only by a value outside the enumerators; it falls back to date and time, as
    // callsQueryOrderBy does.
    return kCaptionSortDateTime;
}

// The tests use the same helpers as callsQueryConditions, so a criterion fails here exactly when
// its values would produce the no-call condition there. Change the two together. Only the first
// failure is reported, and reversed ranges pass.
int validateCallsQuery(const CallsQueryCriteria& c) {
    if (c.date && (!validDate(c.dateFrom) || !validDate(c.dateTo))) return kCallsQueryBadDate;
    if (c.time && (!clockText(c.timeFrom) || !clockText(c.timeTo))) return kCallsQueryBadTime;
    if (nationalKeyCounts(c) && !wholeNumber(c.cityKeyCode)) return kCallsQueryBadCityKey;
    if (internationalKeyCounts(c) && !wholeNumber(c.countryKeyCode))
        return kCallsQueryBadCountryKey;
    if (c.phone && isBlank(c.phoneText)) return kCallsQueryBadPhone;
    if (c.duration && !numberRange(c.durationFrom, c.durationTo)) return kCallsQueryBadDuration;
    if (c.trunk && !numberRange(c.trunkFrom, c.trunkTo)) return kCallsQueryBadTrunk;
    if (c.extension && !extensionRanges(c.extensionText)) return kCallsQueryBadExtension;
    if (c.user && !numberRange(c.userFirst, c.userSecond)) return kCallsQueryBadUser;
    if (c.codeA && isBlank(c.codeAText)) return kCallsQueryBadCodeA;
    if (c.codeB && isBlank(c.codeBText)) return kCallsQueryBadCodeB;
    if (c.department && !wholeNumber(c.departmentNumber)) return kCallsQueryBadDepartment;
    return 0;
}

// Blanks are removed, not treated as separators: "101 102" becomes the one number 101102, and only
// a comma starts a new extension.
QString cleanExtensionText(QStringView text) {
    QString cleaned;
    for (const QChar c : text)
        if ((c >= u'0' && c <= u'9') || c == u',' || c == u'-') cleaned += c;
    return cleaned;
}

QStringList callsQueryConditions(const CallsQueryCriteria& c) {
    QStringList conditions;
    if (c.date) {
        // Style 112 turns the call's moment into yyyymmdd, which is compared as an integer. The
        // time of day drops out, so a call at 23:59 on the last day is still inside the range.
        conditions << (validDate(c.dateFrom) && validDate(c.dateTo)
                           ? QStringLiteral("((CAST (CONVERT(varchar,Calls.Call_date,112) as INT "
                                            ")) Between ") +
                                 QString::number(c.dateFrom) + QStringLiteral(" And ") +
                                 QString::number(c.dateTo) + u')'
                           : kNoCall);
    }
    if (c.time) {
        const std::optional<QString> from = clockText(c.timeFrom);
        const std::optional<QString> to = clockText(c.timeTo);
        // Style 108 gives hh:mm:ss, compared as text. The window applies to every day of the date
        // range separately: 08:00 to 10:00 over three days selects those two hours on each of
        // them. With seconds fixed at 00, a to time of 17:00 takes in 17:00:00 but not 17:00:01.
        conditions << (from && to ? QStringLiteral("( convert (varchar, Calls.Call_date,108))  "
                                                   "Between '") +
                                        *from + QStringLiteral(":00'  and  '") + *to +
                                        QStringLiteral(":00'  ")
                                  : kNoCall);
    }
    // An empty text must be left out here, because the wrapping below would turn it into "()",
    // which is not valid SQL.
    if (const QString types = callTypesCondition(c); !types.isEmpty()) conditions << types;
    if (c.phone)
        conditions << (isBlank(c.phoneText) ? kNoCall : likeCondition("Calls.Phone", c.phoneText));
    if (c.duration) {
        const std::optional<NumberRange> range = numberRange(c.durationFrom, c.durationTo);
        conditions << (range ? rangeCondition(QStringLiteral("Calls.Duration"), *range) : kNoCall);
    }
    if (c.trunk) {
        const std::optional<NumberRange> range = numberRange(c.trunkFrom, c.trunkTo);
        conditions << (range ? rangeCondition(QStringLiteral("Calls.Trunk"), *range) : kNoCall);
    }
    if (c.extension) {
        QStringList items;
        // For "101,105-110" the items are "(Calls.Ext=101)" and "(Calls.Ext Between 105 And 110)".
        // A refused text leaves the list empty, which becomes the no-call condition below.
        if (const auto ranges = extensionRanges(c.extensionText)) {
            for (const NumberRange& r : *ranges)
                items << wrapped(r.to ? QStringLiteral("Calls.Ext Between ") +
                                            QString::number(r.from) + QStringLiteral(" And ") +
                                            QString::number(*r.to)
                                      : QStringLiteral("Calls.Ext=") + QString::number(r.from));
        }
        conditions << (items.isEmpty() ? kNoCall : items.join(QStringLiteral(" Or ")));
    }
    // Two chosen users select all extensions from the first number to the second, not just those
    // two. If the extension criterion is ticked as well, a call must meet both.
    if (c.user) {
        const std::optional<NumberRange> range = numberRange(c.userFirst, c.userSecond);
        conditions << (range ? rangeCondition(QStringLiteral("Calls.Ext"), *range) : kNoCall);
    }
    if (c.codeA)
        conditions << (isBlank(c.codeAText) ? kNoCall : likeCondition("Calls.Code_a", c.codeAText));
    if (c.codeB)
        conditions << (isBlank(c.codeBText) ? kNoCall : likeCondition("Calls.Code_b", c.codeBText));
    // This is the one condition on a table other than Calls, so a statement using the list must
    // join Table_03. A call whose extension has no row there has a null Dep_id and does not match.
    if (c.department) {
        const std::optional<qint64> department = wholeNumber(c.departmentNumber);
        conditions << (department
                           ? QStringLiteral("Table_03.Dep_id=") + QString::number(*department)
                           : kNoCall);
    }
    // The parentheses are essential, because the callers join the list by And while the call types
    // and extensions contain Or. And binds tighter, so without them "date And (type 4) Or (type
    // 5)" would let in type 5 calls of every date, in the deletion as well.
    for (QString& condition : conditions) condition = wrapped(condition);
    return conditions;
}

QString callsQueryOrderBy(CallsSort sort, Language language) {
    switch (sort) {
        case CallsSort::DateTime: return QStringLiteral("Order By Calls.Call_date");
        case CallsSort::Key: return QStringLiteral("Order By Calls.Call_key");
        case CallsSort::Phone: return QStringLiteral("Order By Calls.Phone");
        case CallsSort::Trunk: return QStringLiteral("Order By Calls.Trunk");
        case CallsSort::Extension: return QStringLiteral("Order By Calls.Ext");
        // The extension follows the name so that two users with the same name do not have their
        // calls mixed. The report groups this sorting on Ext, and a group needs its rows next to
        // each other.
        case CallsSort::User:
            return language == Language::Arabic
                       ? QStringLiteral("Order By Table_03.Name_a, Calls.Ext, Calls.Call_date")
                       : QStringLiteral("Order By Table_03.Name_e, Calls.Ext, Calls.Call_date");
        case CallsSort::CodeA: return QStringLiteral("Order By Calls.Code_a");
        case CallsSort::CodeB: return QStringLiteral("Order By Calls.Code_b");
    }
    return QStringLiteral("Order By Calls.Call_date");
}

QString callsQuerySql(const CallsQueryCriteria& criteria, Language language) {
    QString where = callsQueryConditions(criteria).join(QStringLiteral(" And "));
    // The list test always follows, so the joining And is added only when there is something
    // before it. That test also keeps a call from being repeated when another list in Lists has an
    // item with the same id.
    if (!where.isEmpty()) where += QStringLiteral(" And ");
    return QString::fromUtf8(kCallsQuerySelect) + QStringLiteral(" Where ") + where +
           QStringLiteral("(Lists.List_id=1) ") + callsQueryOrderBy(criteria.sort, language);
}

namespace {

// The calls the delete removes: joined with their extensions (for the department), the
// conditions, and never a call on an invoice.
QString unbilledMatches(const CallsQueryCriteria& criteria) {
    // Both the deletion and its count are built from this text, so the number shown and the calls
    // removed follow the same conditions. The Left Join keeps calls whose extension is not in
    // Table_03; an inner join would put them out of the deletion's reach.
    QString where = callsQueryConditions(criteria).join(QStringLiteral(" And "));
    if (!where.isEmpty()) where += QStringLiteral(" And ");
    return QStringLiteral("from Calls  LEFT JOIN Table_03 ON Calls.Ext = Table_03.Ext Where ") +
           where + QStringLiteral("((Invoice_id Is Null) Or (Invoice_id=0))");
}

}  // namespace

QString callsQueryDeleteSql(const CallsQueryCriteria& criteria) {
    // The finished statement has two From clauses: the first names the table that loses rows, the
    // second, from unbilledMatches, supplies the join to filter by. Rows of Table_03 are not
    // deleted.
    return QStringLiteral("Delete From Calls ") + unbilledMatches(criteria);
}

QString callsQueryDeleteCountSql(const CallsQueryCriteria& criteria) {
    // Count(*) counts joined rows, so it equals the number of calls as long as Table_03 holds one
    // row per extension.
    return QStringLiteral("Select Count(*) As Calls_count ") + unbilledMatches(criteria);
}

QString callsQueryCriteriaText(const CallsQueryCriteria& c, Language language,
                               const CallsQueryNames& names) {
    const auto dateText = [&](int date) {
        // An unset std::function throws when called, so it is tested first.
        return names.dateText ? names.dateText(date) : defaultDateText(date);
    };
    const auto range = [&](qint32 id, const QString& from, const QString& to) {
        return u'(' + caption(id, language) + QStringLiteral(": ") + from + QStringLiteral(" - ") +
               to + QStringLiteral(")  ");
    };
    const auto single = [&](qint32 id, const QString& value) {
        return u'(' + caption(id, language) + QStringLiteral("= ") + value + QStringLiteral(")  ");
    };
    const auto valued = [&](qint32 id, const QString& value) {
        return u'(' + caption(id, language) + QStringLiteral(": ") + value + QStringLiteral(")  ");
    };
    // An empty to box chooses the "=" form, matching the SQL: 30 alone gives "(Duration= 30)",
    // while 60 and 120 give "(Duration: 60 - 120)".
    const auto fromTo = [&](qint32 id, QStringView from, QStringView to) {
        return isBlank(to) ? single(id, from.trimmed().toString())
                           : range(id, from.trimmed().toString(), to.trimmed().toString());
    };
    const auto typeText = [&](qint32 id, bool keyCounts, const QString& key) {
        return keyCounts ? valued(id, key) : u'(' + caption(id, language) + QStringLiteral(")  ");
    };
    // The "*" tells the reader that the text is only a beginning, as in the Like condition: "12"
    // is shown as "(Code A= 12* )".
    const auto code = [&](qint32 id, QStringView text) {
        return u'(' + caption(id, language) + QStringLiteral("= ") + text.trimmed().toString() +
               QStringLiteral("* )  ");
    };

    // The line is built whether or not printCriteria is set; that choice is left to the caller.
    // Each part ends with two blanks, which separate it from the next.
    QString line;
    if (c.date) line += range(kCaptionDate, dateText(c.dateFrom), dateText(c.dateTo));
    // A valid time is shown in its padded form, the one the SQL uses, and an unreadable one as it
    // was typed.
    if (c.time)
        line += range(kCaptionTime, clockText(c.timeFrom).value_or(c.timeFrom.trimmed()),
                      clockText(c.timeTo).value_or(c.timeTo.trimmed()));
    if (c.national)
        line += typeText(kCaptionNational, nationalKeyCounts(c),
                         orDefault(names.cityKey, c.cityKeyCode));
    if (c.international)
        line += typeText(kCaptionInternational, internationalKeyCounts(c),
                         orDefault(names.countryKey, c.countryKeyCode));
    if (c.incoming) line += typeText(kCaptionIncoming, false, {});
    if (c.internal) line += typeText(kCaptionInternal, false, {});
    if (c.local) line += typeText(kCaptionLocal, false, {});
    if (c.notAnswered) line += typeText(kCaptionNotAnswered, false, {});
    if (c.phone) line += valued(kCaptionPhone, c.phoneText.trimmed());
    if (c.duration) line += fromTo(kCaptionDuration, c.durationFrom, c.durationTo);
    if (c.trunk) line += fromTo(kCaptionTrunk, c.trunkFrom, c.trunkTo);
    if (c.extension) line += u'(' + cleanExtensionText(c.extensionText) + QStringLiteral(")  ");
    if (c.user) {
        const QString first = orDefault(names.userFirst, c.userFirst);
        // The typed second entry decides between one user and a range, not its display name, so
        // the line agrees with the condition in the SQL.
        line += isBlank(c.userSecond)
                    ? single(kCaptionUser, first)
                    : range(kCaptionUser, first, orDefault(names.userSecond, c.userSecond));
    }
    if (c.codeA) line += code(kCaptionCodeA, c.codeAText);
    if (c.codeB) line += code(kCaptionCodeB, c.codeBText);
    if (c.department)
        line += valued(kCaptionDepartment, orDefault(names.department, c.departmentNumber));
    return line;
}

bool callsQueryGrouped(const CallsQueryCriteria& criteria) {
    // Sorting by date and time has no group field, so the tick has no effect there.
    return criteria.grouping && criteria.sort != CallsSort::DateTime;
}

QString callsQueryTemplate(bool grouping) {
    // Expects the answer of callsQueryGrouped, not the raw tick, which with DateTime would pick
    // the grouped template although its group condition is empty.
    return grouping ? QStringLiteral("Rep405-1") : QStringLiteral("Rep405-2");
}

// These are field names of the query's result, hence without a table prefix. Each must stay in
// step with callsQueryOrderBy, since a sorting that scatters equal values would split a group into
// several.
QString callsQueryGroupField(CallsSort sort) {
    switch (sort) {
        case CallsSort::DateTime: return {};
        case CallsSort::Key: return QStringLiteral("Call_key");
        case CallsSort::Phone: return QStringLiteral("Phone");
        case CallsSort::Trunk: return QStringLiteral("Trunk");
        case CallsSort::Extension:
        case CallsSort::User: return QStringLiteral("Ext");
        case CallsSort::CodeA: return QStringLiteral("Code_a");
        case CallsSort::CodeB: return QStringLiteral("Code_b");
    }
    return {};
}

QString callsQueryGroupCondition(CallsSort sort) {
    const QString field = callsQueryGroupField(sort);
    // The empty case is kept apart so that DateTime does not give a condition on a field without a
    // name.
    return field.isEmpty() ? QString() : QStringLiteral("db.\"") + field + u'"';
}

Result<CallsQueryRowValues> callsQueryRowValues(CostingEngine& engine, const DataSet& rows,
                                                int row) {
    Result<CallRec> call = storedCall(rows, row);
    if (!call) return Result<CallsQueryRowValues>::failure(call.error());
    // The type is taken before costing, because the engine receives a changeable record; the
    // column chosen below therefore follows the type as stored.
    const int callType = call->CallType;
    CallsQueryRowValues values;
    values.durStr = durationText(call->Dur);
    // The cost is worked out anew for the row, and a failure fails the whole row instead of
    // returning a zero that could pass for a free call.
    const Result<Money> cost = engine.CalcCallCost(call.value());
    if (!cost) return Result<CallsQueryRowValues>::failure(cost.error());
    values.cost = *cost;
    // The cost goes into at most one of the three columns. A national call costing 12 has 12 in
    // cost and c4, with c3 and c5 left at zero; types outside these three have the amount in cost
    // alone.
    switch (callType) {
        case kCallLocal: values.c3 = *cost; break;
        case kCallNational: values.c4 = *cost; break;
        case kCallInternational: values.c5 = *cost; break;
        default: break;
    }
    return values;
}

bool callsQueryRowPrinted(Money cost, bool printZeroCost) {
    // The comparison is with exactly zero, so even the smallest amount is printed.
    return printZeroCost || cost != Money();
}

QString browseCallsSql(int day) {
    // Style 112 reduces the call's moment to yyyymmdd text, so the day must be an eight-digit
    // number to match. It is written into the SQL unchecked, and a number that is no real day
    // finds no calls.
    return QStringLiteral("Select * From Calls  Where (convert (varchar, Call_date,112)  = '") +
           QString::number(day) + QStringLiteral("')  Order By Call_date");
}

Result<QDate> earliestCallDay(DataAccess& data, QDate today) {
    const Result<QVariant> earliest =
        data.DMin(QStringLiteral("Calls"), QStringLiteral("Call_date"), QString());
    if (!earliest) return Result<QDate>::failure(earliest.error());
    QDate day;
    // The minimum over a table without calls is null; day then stays invalid and the last test
    // turns it into today.
    if (!earliest->isNull()) {
        day = earliest->toDateTime().date();
        // A value that QVariant cannot convert to a date and time gets a second chance as text. If
        // that fails too, the result is today and not an error; only a failed look-up is reported
        // as one.
        if (!day.isValid()) {
            const Result<DateTime> parsed = DateTime::parse(earliest->toString().trimmed());
            if (parsed) day = parsed->date();
        }
    }
    // Callers can rely on a valid result no later than today, even if a call is stored with a
    // future date.
    if (!day.isValid() || day > today) return today;
    return day;
}

QString browseCallsCaption(Language language, QStringView dayText) {
    return caption(kCaptionBrowseScreen, language) + QStringLiteral(": ") + dayText.toString();
}

}  // namespace quorvane
