// Costing engine: loading the active rules of Table_04, matching a call against them, turning
// tariff and duration into a cost, and rounding invoice amounts.
#include "costing.h"

#include "costing_trace.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane {

namespace {

// Money steps work on amounts in ten-thousandths. Each step forms its product or quotient once
// and rounds it once, to the nearest ten-thousandth with ties to even.

// Brings an extended-precision value in ten-thousandths to Money, saturating at the ends.
Money roundRaw(long double raw) {
    if (std::isnan(raw)) return Money();
    constexpr long double kTwoTo63 = 9223372036854775808.0L;
    if (raw >= kTwoTo63 - 0.5L) return Money::fromRaw(std::numeric_limits<int64_t>::max());
    if (raw < -kTwoTo63) return Money::fromRaw(std::numeric_limits<int64_t>::min());
    // llrintl rounds in the current mode, which is to nearest with ties to even by default; a
    // truncating cast would switch the x87 control word twice per step.
    return Money::fromRaw(std::llrintl(raw));
}

// n / d to the nearest whole number, ties to even; 0 < d < 2^62.
int64_t divideRounded(int64_t n, int64_t d) {
    int64_t q = n / d;
    const int64_t r = n % d;  // same sign as n
    const auto rest = r < 0 ? 0 - static_cast<uint64_t>(r) : static_cast<uint64_t>(r);
    const auto divisor = static_cast<uint64_t>(d);
    if (2 * rest > divisor || (2 * rest == divisor && (q & 1))) q += n < 0 ? -1 : 1;
    return q;
}

// amount * count / divisor; 0 < divisor < 2^62. While the product fits in 64 bits it is exact
// and its quotient is rounded exactly; that is also where an extended-precision quotient
// rounds, since its error stays below the distance between a tie and any other fraction of
// the divisor. Larger products are formed in extended precision.
Money scaled(Money amount, int64_t count, int64_t divisor) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(amount.raw(), count, &product))
        return Money::fromRaw(divideRounded(product, divisor));
    return roundRaw(static_cast<long double>(amount.raw()) * static_cast<long double>(count) /
                    static_cast<long double>(divisor));
}

// amount * units; both are whole numbers of ten-thousandths and units, so the product is
// exact (and saturates at the ends of the range).
Money timesUnits(Money amount, int64_t units) {
    int64_t product = 0;
    if (!__builtin_mul_overflow(amount.raw(), units, &product)) return Money::fromRaw(product);
    return Money::fromRaw((amount.raw() < 0) != (units < 0) ? std::numeric_limits<int64_t>::min()
                                                            : std::numeric_limits<int64_t>::max());
}

// amount * (1 + percent / 100) = amount * (10^6 + percent) / 10^6, the percent being in
// ten-thousandths.
Money addPercent(Money amount, Money percent) {
    constexpr int64_t kDenominator = 1000000;
    int64_t factor = 0;
    if (!__builtin_add_overflow(kDenominator, percent.raw(), &factor))
        return scaled(amount, factor, kDenominator);
    return roundRaw(
        static_cast<long double>(amount.raw()) *
        (static_cast<long double>(kDenominator) + static_cast<long double>(percent.raw())) /
        static_cast<long double>(kDenominator));
}

Money saturatingAdd(Money a, Money b) {
    int64_t sum = 0;
    if (!__builtin_add_overflow(a.raw(), b.raw(), &sum)) return Money::fromRaw(sum);
    return Money::fromRaw(b.raw() > 0 ? std::numeric_limits<int64_t>::max()
                                      : std::numeric_limits<int64_t>::min());
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

template <class T>
bool compareOrdered(int32_t op, const T& x, const T& v1, const T& v2) {
    switch (op) {
        case kOpEqual: return x == v1;
        case kOpNotEqual: return x != v1;
        case kOpBetween: return v1 <= x && x <= v2;
        case kOpGreater: return x > v1;
        case kOpGreaterEqual: return x >= v1;
        case kOpLess: return x < v1;
        case kOpLessEqual: return x <= v1;
        default: return false;
    }
}

char16_t foldAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - (u'a' - u'A')) : c;
}

int compareFolded(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = foldAsciiLetter(a[i].unicode());
        const char16_t cb = foldAsciiLetter(b[i].unicode());
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A phone beyond this is larger than every amount a money value can hold, so saturating there
// keeps every comparison right while the scaled value stays far inside 128 bits.
constexpr int64_t kPhoneCap = 100000000000000000;  // 10^17

// The phone as a whole number: blanks around a non-empty run of ASCII digits.
bool parsePhone(QStringView phone, int64_t& number) {
    qsizetype begin = 0, end = phone.size();
    while (begin < end && phone[begin].isSpace()) ++begin;
    while (end > begin && phone[end - 1].isSpace()) --end;
    if (begin == end) return false;
    int64_t n = 0;
    for (qsizetype i = begin; i < end; ++i) {
        const char16_t c = phone[i].unicode();
        if (c < u'0' || c > u'9') return false;
        n = n >= kPhoneCap ? kPhoneCap : n * 10 + (c - u'0');
    }
    number = n;
    return true;
}

bool comparePhoneNumber(int32_t op, int64_t phone, Money v1, Money v2) {
    const __int128 x = static_cast<__int128>(phone) * Money::kScale;
    return compareOrdered<__int128>(op, x, v1.raw(), v2.raw());
}

// Phone numbers whose value in ten-thousandths still fits in 64 bits.
constexpr int64_t kMaxScaledPhone = std::numeric_limits<int64_t>::max() / Money::kScale;

// Saturday = 1 .. Friday = 7 of a Julian day number, as dayNoFromSaturday numbers the days
// (Julian day 0 was a Monday); 0 for the null date. Works on the number so that costing does
// not call into the calendar for every call.
int weekdayOfJulianDay(int64_t jd) {
    if (jd == QDate().toJulianDay()) return 0;
    const int64_t fromMonday = ((jd % 7) + 7) % 7;
    return static_cast<int>((fromMonday + 2) % 7 + 1);
}

// The call values a check can compare. The ones before kSrcGroup are gathered for every cost;
// the group and the phone (in ten-thousandths) are read on first use; the texts compare
// through their rule criterion.
enum Source : uint8_t {
    kSrcCallType,
    kSrcCallKey,
    kSrcDur,
    kSrcTrunk,
    kSrcExt,
    kSrcAccCode,
    kSrcDay,   // Julian day of the call's date
    kSrcTime,  // milliseconds since midnight
    kSrcWeekday,
    kSrcGroup,
    kSrcPhone,
    kSrcCodeA,
    kSrcCodeB,
};
constexpr int kNumericSources = kSrcPhone + 1;
constexpr uint32_t kGatheredSources = (1u << kSrcGroup) - 1;

constexpr std::array<Source, kCriteriaCount> kCriterionSource{
    kSrcDay, kSrcTime,    kSrcCallType, kSrcCallKey, kSrcPhone, kSrcDur,     kSrcTrunk,
    kSrcExt, kSrcAccCode, kSrcCodeA,    kSrcCodeB,   kSrcGroup, kSrcWeekday,
};

// A numeric check holds when (x - lo), taken unsigned, is at most span, inverted by negate.
// An empty range cannot be written that way and is written as "not the full range".
struct Range {
    int64_t lo;
    uint64_t span;
    bool negate;
};
constexpr int64_t kMinInt64 = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr Range kAlways{kMinInt64, std::numeric_limits<uint64_t>::max(), false};
constexpr Range kNever{kMinInt64, std::numeric_limits<uint64_t>::max(), true};

Range closedRange(int64_t lo, int64_t hi, bool negate = false) {
    if (lo > hi) return negate ? kAlways : kNever;
    return {lo, static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo), negate};
}

// The range of an operator over ordered integers, as compareOrdered defines it.
Range rangeFor(int32_t op, int64_t v1, int64_t v2) {
    switch (op) {
        case kOpEqual: return closedRange(v1, v1);
        case kOpNotEqual: return closedRange(v1, v1, true);
        case kOpBetween: return closedRange(v1, v2);
        case kOpGreater: return v1 == kMaxInt64 ? kNever : closedRange(v1 + 1, kMaxInt64);
        case kOpGreaterEqual: return closedRange(v1, kMaxInt64);
        case kOpLess: return v1 == kMinInt64 ? kNever : closedRange(kMinInt64, v1 - 1);
        case kOpLessEqual: return closedRange(kMinInt64, v1);
        default: return kNever;
    }
}

bool inRange(int64_t x, int64_t lo, uint64_t span, bool negate) {
    return ((static_cast<uint64_t>(x) - static_cast<uint64_t>(lo)) <= span) != negate;
}

// Where a check goes among the checks of its rule, lowest first: the ones most likely to fail,
// so that a rule that does not match is mostly decided by its first comparison. Values gathered
// before the rule search come before the phone, the texts and the key group, which cost a
// conversion, a text comparison or a look-up; so the group is looked up only for a rule whose
// other criteria hold. The order changes no other result, since comparing has no side effect.
int checkRank(uint8_t source, int32_t op, const Range& range) {
    switch (source) {
        case kSrcPhone: return 7;
        case kSrcCodeA:
        case kSrcCodeB: return 8;
        case kSrcGroup: return 9;
        default: break;
    }
    if (range.span == kAlways.span) return range.negate ? 0 : 6;  // never holds, always holds
    switch (op) {
        case kOpEqual:
            // Call types and weekdays have few values; most calls share one of them.
            return (source == kSrcCallType || source == kSrcWeekday) ? 2 : 1;
        case kOpBetween: return 3;
        case kOpNotEqual: return 5;
        default: return 4;
    }
}

// The key group cache holds key ids up to kMaxIndexedKey by index, with kUnknownGroup in the
// places not looked up yet.
constexpr int32_t kUnknownGroup = std::numeric_limits<int32_t>::min();
constexpr int32_t kMaxIndexedKey = 65535;

// Reading stored values. Drivers hand the same column back in different shapes (SQLite keeps
// what was written: integer, real or text), so each reader accepts every shape that carries
// the value exactly and reports the rest. NULL reads as zero, empty or a null date.

QString shownValue(const QVariant& v) {
    return QStringLiteral("\"%1\"").arg(v.toString());
}

Result<int64_t> readInteger(const QVariant& v) {
    if (v.isNull()) return int64_t(0);
    auto bad = [&] {
        return Result<int64_t>::failure(QStringLiteral("not a whole number: ") + shownValue(v));
    };
    switch (v.typeId()) {
        case QMetaType::Bool: return int64_t(v.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::SChar:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::UInt: return int64_t(v.toLongLong());
        case QMetaType::ULongLong: {
            const qulonglong u = v.toULongLong();
            if (u > static_cast<qulonglong>(std::numeric_limits<int64_t>::max())) return bad();
            return static_cast<int64_t>(u);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double d = v.toDouble();
            if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.0e18) return bad();
            return static_cast<int64_t>(d);
        }
        default: break;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return int64_t(0);
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok);
    if (ok) return int64_t(n);
    if (text.compare(u"true", Qt::CaseInsensitive) == 0) return int64_t(1);
    if (text.compare(u"false", Qt::CaseInsensitive) == 0) return int64_t(0);
    const Result<Money> m = Money::parse(text);  // "5.0"
    if (m && m->raw() % Money::kScale == 0) return m->raw() / Money::kScale;
    return bad();
}

Result<Money> readMoney(const QVariant& v) {
    if (v.isNull()) return Money();
    QString text;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return Result<Money>::failure(QStringLiteral("not an amount"));
        // The shortest decimal text that reads back to the same double is the amount that was
        // written, for amounts of up to 15 significant digits.
        text = QString::number(d, 'f', QLocale::FloatingPointShortest);
    } else {
        text = v.toString();
    }
    return Money::parse(text);
}

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM[:SS[.zzz]]" (or "T" between) and a bare time of day.
Result<DateTime> parseDateTimeText(QStringView text) {
    const QStringView t = text.trimmed();
    auto bad = [&] {
        return Result<DateTime>::failure(QStringLiteral("not a date or time: \"%1\"").arg(t));
    };
    QStringView datePart;
    QStringView timePart = t;
    if (t.size() >= 10 && t[4] == u'-') {
        datePart = t.left(10);
        timePart = t.mid(10);
        if (!timePart.isEmpty()) {
            if (timePart[0] != u' ' && timePart[0] != u'T') return bad();
            timePart = timePart.mid(1).trimmed();
        }
    }
    QDate date;
    if (!datePart.isEmpty()) {
        date = QDate::fromString(datePart.toString(), QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid()) return bad();
    }
    int msecs = 0;
    if (!timePart.isEmpty()) {
        const QString tt = timePart.toString();
        QTime time;
        for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
            time = QTime::fromString(tt, QLatin1String(format));
            if (time.isValid()) break;
        }
        if (!time.isValid()) return bad();
        msecs = time.msecsSinceStartOfDay();
    }
    return DateTime(date, msecs);
}

Result<DateTime> readDateTime(const QVariant& v) {
    if (v.isNull()) return DateTime();
    switch (v.typeId()) {
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            return DateTime::fromDateAndTime(dt.date(), dt.time());
        }
        case QMetaType::QDate: return DateTime(v.toDate());
        case QMetaType::QTime: return DateTime(QDate(), v.toTime().msecsSinceStartOfDay());
        default: break;
    }
    const QString text = v.toString();
    if (text.trimmed().isEmpty()) return DateTime();
    return parseDateTimeText(text);
}

enum class ValueKind { Date, Time, Integer, Amount, Text };

// The type in which each criterion (1..13) holds and compares its values.
constexpr std::array<ValueKind, kCriteriaCount> kValueKinds{
    ValueKind::Date,    ValueKind::Time,    ValueKind::Integer, ValueKind::Integer,
    ValueKind::Amount,  ValueKind::Integer, ValueKind::Integer, ValueKind::Integer,
    ValueKind::Integer, ValueKind::Text,    ValueKind::Text,    ValueKind::Integer,
    ValueKind::Integer,
};

constexpr qsizetype kRuleTextLength = 10;

// Stores one rule value of kind into the criterion's first or second slot.
Status readRuleValue(ValueKind kind, const QVariant& v, RuleCriterion& c, bool first) {
    switch (kind) {
        case ValueKind::Date:
        case ValueKind::Time: {
            const Result<DateTime> dt = readDateTime(v);
            if (!dt) return Status::failure(dt.error());
            if (kind == ValueKind::Date)
                (first ? c.date1 : c.date2) = dt->date();
            else
                (first ? c.time1 : c.time2) = dt->msecsOfDay();
            return {};
        }
        case ValueKind::Integer: {
            const Result<int64_t> n = readInteger(v);
            if (!n) return Status::failure(n.error());
            (first ? c.int1 : c.int2) = *n;
            return {};
        }
        case ValueKind::Amount: {
            const Result<Money> m = readMoney(v);
            if (!m) return Status::failure(m.error());
            (first ? c.money1 : c.money2) = *m;
            return {};
        }
        case ValueKind::Text:
            (first ? c.text1 : c.text2) =
                v.isNull() ? QString() : v.toString().left(kRuleTextLength);
            return {};
    }
    return {};
}

// Column positions of Table_04 in the loaded dataset.
struct RuleColumns {
    int priority = -1, funcId = -1, amount = -1;
    int nameA = -1, nameE = -1;  // optional
    std::array<int, kCriteriaCount> item{}, op{}, value1{}, value2{};
};

Result<RuleColumns> findRuleColumns(const DataSet& data) {
    RuleColumns cols;
    QString missing;
    auto find = [&](const QString& name) {
        const int i = data.fieldIndex(name);
        if (i < 0 && missing.isEmpty()) missing = name;
        return i;
    };
    cols.priority = find(QStringLiteral("Priority"));
    cols.funcId = find(QStringLiteral("Func_id"));
    cols.amount = find(QStringLiteral("Amount"));
    cols.nameA = data.fieldIndex(u"Name_a");
    cols.nameE = data.fieldIndex(u"Name_e");
    for (int n = 1; n <= kCriteriaCount; ++n) {
        cols.item[n - 1] = find(QStringLiteral("Item_%1").arg(n));
        cols.op[n - 1] = find(QStringLiteral("Operator_%1").arg(n));
        cols.value1[n - 1] = find(QStringLiteral("Value1_%1").arg(n));
        cols.value2[n - 1] = find(QStringLiteral("Value2_%1").arg(n));
    }
    if (!missing.isEmpty())
        return Result<RuleColumns>::failure(
            QStringLiteral("the costing rules have no column %1").arg(missing));
    return cols;
}

// The explanation's texts of compared values: whole numbers in decimal, days as YYYY-MM-DD
// ("none" for a call or rule value without a day), times of day as HH:MM:SS (with milliseconds
// when there are any), amounts in their shortest form, texts as they are.

QString dayText(const QDate& day) {
    return day.isValid() ? day.toString(Qt::ISODate) : QStringLiteral("none");
}

QString timeOfDayText(int64_t msecs) {
    const QTime t = QTime::fromMSecsSinceStartOfDay(static_cast<int>(msecs));
    return t.toString(msecs % 1000 != 0 ? QStringLiteral("HH:mm:ss.zzz")
                                        : QStringLiteral("HH:mm:ss"));
}

// The names of the criteria Item_1 .. Item_13.
constexpr std::array<const char*, kCriteriaCount> kCriterionNames{
    "Date",      "Time",        "Call type", "Call key", "Phone",     "Duration",    "Trunk",
    "Extension", "Access code", "Code A",    "Code B",   "Key group", "Day of week",
};

// One of the rule's values of criterion index i (0-based), first or second.
QString ruleValueText(int i, const RuleCriterion& c, bool first) {
    switch (kValueKinds[i]) {
        case ValueKind::Date: return dayText(first ? c.date1 : c.date2);
        case ValueKind::Time: return timeOfDayText(first ? c.time1 : c.time2);
        case ValueKind::Integer: return QString::number(first ? c.int1 : c.int2);
        case ValueKind::Amount: return (first ? c.money1 : c.money2).toShortString();
        case ValueKind::Text: return first ? c.text1 : c.text2;
    }
    return QString();
}

// Whether amount * count / divisor, as scaled() forms it, had more than four decimals.
bool scaledIsRounded(Money amount, int64_t count, int64_t divisor) {
    return (static_cast<__int128>(amount.raw()) * count) % divisor != 0;
}

// Whether addPercent(amount, percent) had more than four decimals.
bool percentIsRounded(Money amount, Money percent) {
    constexpr int64_t kDenominator = 1000000;
    const __int128 factor = static_cast<__int128>(kDenominator) + percent.raw();
    return (static_cast<__int128>(amount.raw()) * factor) % kDenominator != 0;
}

}  // namespace

bool CompareIntValue(int32_t op, int64_t x, int64_t v1, int64_t v2) {
    return compareOrdered(op, x, v1, v2);
}

bool CompareTextValue(int32_t op, QStringView x, QStringView v1, QStringView v2) {
    if (op == kOpBetween) return compareFolded(v1, x) <= 0 && compareFolded(x, v2) <= 0;
    return compareOrdered(op, compareFolded(x, v1), 0, 0);
}

bool CompareDateValue(int32_t op, const QDate& x, const QDate& v1, const QDate& v2) {
    if (op == kOpBetween) return v1 < v2 ? (v1 <= x && x <= v2) : (v2 <= x && x <= v1);
    return compareOrdered(op, x, v1, v2);
}

bool CompareTimeValue(int32_t op, int xMsecs, int v1Msecs, int v2Msecs) {
    if (op == kOpBetween && v1Msecs >= v2Msecs) return xMsecs >= v1Msecs || xMsecs <= v2Msecs;
    return compareOrdered(op, xMsecs, v1Msecs, v2Msecs);
}

bool ComparePhoneValue(int32_t op, QStringView phone, Money v1, Money v2) {
    int64_t number = 0;
    return parsePhone(phone, number) && comparePhoneNumber(op, number, v1, v2);
}

Money ApplyCostRounding(Money amount, int32_t rounding) {
    if (rounding < 1 || rounding > 4) return amount;
    const bool negative = amount.raw() < 0;
    const uint64_t scale = Money::kScale;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(amount.raw()) : static_cast<uint64_t>(amount.raw());
    const uint64_t whole = magnitude / scale * scale;
    const uint64_t f = magnitude % scale;  // the fraction in ten-thousandths
    const uint64_t half = scale / 2;
    uint64_t result = magnitude;
    switch (rounding) {
        case 1: result = whole; break;
        case 2:
            result = (f == 0 || f == half) ? magnitude : whole + (f < half ? half : scale);
            break;
        case 3: result = f > 0 ? whole + scale : magnitude; break;
        case 4: result = f == 0 ? magnitude : whole + (f < half ? 0 : scale); break;
    }
    constexpr uint64_t kMaxPositive = std::numeric_limits<int64_t>::max();
    if (!negative) return Money::fromRaw(static_cast<int64_t>(std::min(result, kMaxPositive)));
    if (result > kMaxPositive) return Money::fromRaw(std::numeric_limits<int64_t>::min());
    return Money::fromRaw(-static_cast<int64_t>(result));
}

struct CostingEngine::CallFacts {
    // Indexed by Source; only the entries the rules compare are filled, and ready has the bit
    // 1 << source of each filled one.
    std::array<int64_t, kNumericSources> values;
    uint32_t ready = kGatheredSources;
    // 0 not read yet, 1 a number in values[kSrcPhone], 2 a number too large for ten-thousandths
    // in 64 bits (in phone), -1 empty or not a number.
    int8_t phoneState = 0;
    int64_t phone = 0;
    QString error;  // set when a look-up failed
};

CostingEngine::CostingEngine(DataAccess& data, const TSetupDataRec& settings, Language language)
    : m_data(data), m_settings(settings), m_language(language) {}

QString CostingEngine::noRulesMessage(Language language) {
    return language == Language::Arabic ? QStringLiteral("لم يتم تعريف بنود حساب التكلفة.")
                                        : QStringLiteral("Costing methods not defined.");
}

Status CostingEngine::InitCosting() {
    m_loaded = false;
    m_rules.clear();
    m_checks.clear();
    m_prepared.clear();
    m_groupByKey.clear();
    m_groupCache.clear();

    const Result<qint64> count =
        m_data.DCount(QStringLiteral("Table_04"), QStringLiteral("Active=1"));
    if (!count) return Status::failure(count.error());
    if (*count == 0) return Status::failure(noRulesMessage(m_language));

    const Result<DataSet> data = m_data.openDataSet(
        QStringLiteral("InitCosting"),
        QStringLiteral("Select * From Table_04 Where [Active]=1 Order By Priority"));
    if (!data) return Status::failure(data.error());

    // From here on the set counts as loaded, even when a row cannot be read: the rules before
    // that row stay in use.
    const Status read = readRules(*data);
    prepareRules();
    m_loaded = true;
    return read;
}

Status CostingEngine::readRules(const DataSet& data) {
    const Result<RuleColumns> found = findRuleColumns(data);
    if (!found) return Status::failure(found.error());
    const RuleColumns& cols = *found;

    m_rules.reserve(static_cast<size_t>(data.rowCount()));
    for (const QVariantList& row : data.rows) {
        static const QVariant kNull;
        auto cell = [&](int column) -> const QVariant& {
            return column < row.size() ? row[column] : kNull;
        };
        auto rowError = [&](int column, const QString& error) {
            return Status::failure(
                QStringLiteral("costing rule %1, column %2: %3")
                    .arg(cell(cols.priority).toString(), data.fields[column], error));
        };
        const Result<int64_t> priority = readInteger(cell(cols.priority));
        if (!priority) return rowError(cols.priority, priority.error());

        CostingRule rule;
        rule.Priority = clampToInt32(*priority);
        if (cols.nameA >= 0) rule.Name_a = cell(cols.nameA).toString();
        if (cols.nameE >= 0) rule.Name_e = cell(cols.nameE).toString();
        for (int i = 0; i < kCriteriaCount; ++i) {
            RuleCriterion& c = rule.criteria[i];
            const Result<int64_t> item = readInteger(cell(cols.item[i]));
            if (!item) return rowError(cols.item[i], item.error());
            const Result<int64_t> op = readInteger(cell(cols.op[i]));
            if (!op) return rowError(cols.op[i], op.error());
            c.enabled = *item != 0;
            c.op = clampToInt32(*op);
            if (!c.enabled) continue;
            if (const Status s = readRuleValue(kValueKinds[i], cell(cols.value1[i]), c, true); !s)
                return rowError(cols.value1[i], s.error());
            if (const Status s = readRuleValue(kValueKinds[i], cell(cols.value2[i]), c, false); !s)
                return rowError(cols.value2[i], s.error());
        }
        const Result<int64_t> func = readInteger(cell(cols.funcId));
        if (!func) return rowError(cols.funcId, func.error());
        const Result<Money> amount = readMoney(cell(cols.amount));
        if (!amount) return rowError(cols.amount, amount.error());
        rule.Func_id = clampToInt32(*func);
        rule.Amount = *amount;
        m_rules.push_back(std::move(rule));
    }
    return {};
}

void CostingEngine::prepareRules() {
    m_checks.clear();
    m_prepared.clear();
    m_needsWeekday = false;
    m_prepared.reserve(m_rules.size());
    for (const CostingRule& rule : m_rules) {
        std::array<Check, kCriteriaCount> checks;
        std::array<int, kCriteriaCount> ranks{};
        int count = 0;
        for (int i = 0; i < kCriteriaCount; ++i) {
            const RuleCriterion& c = rule.criteria[i];
            if (!c.enabled) continue;
            Range range = kAlways;
            switch (kValueKinds[i]) {
                case ValueKind::Date: {
                    const int64_t d1 = c.date1.toJulianDay(), d2 = c.date2.toJulianDay();
                    range = c.op == kOpBetween ? closedRange(std::min(d1, d2), std::max(d1, d2))
                                               : rangeFor(c.op, d1, d2);
                    break;
                }
                case ValueKind::Time:
                    // From v1 past midnight to v2 is everything outside the open gap (v2, v1).
                    range = (c.op == kOpBetween && c.time1 >= c.time2)
                                ? closedRange(int64_t(c.time2) + 1, int64_t(c.time1) - 1, true)
                                : rangeFor(c.op, c.time1, c.time2);
                    break;
                case ValueKind::Integer: range = rangeFor(c.op, c.int1, c.int2); break;
                case ValueKind::Amount:
                    range = rangeFor(c.op, c.money1.raw(), c.money2.raw());
                    break;
                case ValueKind::Text: break;  // compared through the criterion
            }
            const Check check{range.lo, range.span, &c, kCriterionSource[i], range.negate};
            if (check.source == kSrcWeekday) m_needsWeekday = true;
            // Insertion by rank keeps criterion order among equal ranks.
            const int rank = checkRank(check.source, c.op, range);
            int at = count++;
            for (; at > 0 && ranks[at - 1] > rank; --at) {
                checks[at] = checks[at - 1];
                ranks[at] = ranks[at - 1];
            }
            checks[at] = check;
            ranks[at] = rank;
        }
        PreparedRule prepared;
        prepared.Func_id = rule.Func_id;
        prepared.Amount = rule.Amount;
        // The first check is always on a gathered value: a rule with only late checks starts
        // with one that always holds.
        prepared.first = {kAlways.lo, kAlways.span, nullptr, kSrcCallType, false};
        prepared.moreBegin = static_cast<uint32_t>(m_checks.size());
        for (int k = 0; k < count; ++k) {
            if (k == 0 && checks[0].source < kSrcGroup)
                prepared.first = checks[0];
            else
                m_checks.push_back(checks[k]);
        }
        prepared.moreEnd = static_cast<uint32_t>(m_checks.size());
        m_prepared.push_back(prepared);
    }
}

Result<int32_t> CostingEngine::keyGroup(int32_t keyId) {
    const bool byIndex = keyId >= 0 && keyId <= kMaxIndexedKey;
    const auto index = static_cast<size_t>(keyId);
    if (byIndex && index < m_groupByKey.size() && m_groupByKey[index] != kUnknownGroup)
        return m_groupByKey[index];
    if (!byIndex) {
        if (const auto it = m_groupCache.constFind(keyId); it != m_groupCache.constEnd())
            return *it;
    }
    const Result<QVariant> v =
        m_data.DLookup(QStringLiteral("Table_01"), QStringLiteral("Group_id"),
                       QStringLiteral("Key_id=") + QString::number(keyId));
    if (!v) return Result<int32_t>::failure(v.error());
    const Result<int64_t> group = readInteger(*v);  // no such key: null, group 0
    if (!group)
        return Result<int32_t>::failure(
            QStringLiteral("group of key %1: %2").arg(keyId).arg(group.error()));
    // A group equal to kUnknownGroup would only be looked up again each time.
    const int32_t g = clampToInt32(*group);
    if (byIndex) {
        if (index >= m_groupByKey.size()) m_groupByKey.resize(index + 1, kUnknownGroup);
        m_groupByKey[index] = g;
    } else {
        m_groupCache.insert(keyId, g);
    }
    return g;
}

bool CostingEngine::lateCheck(const Check& c, const CallRec& call, CallFacts& facts) {
    const RuleCriterion& rc = *c.criterion;
    switch (c.source) {
        case kSrcGroup: {
            if (!facts.error.isEmpty()) return false;  // the look-up failed before
            const Result<int32_t> group = keyGroup(call.Key_id);
            if (!group) {
                facts.error = group.error();
                return false;
            }
            facts.values[kSrcGroup] = *group;
            facts.ready |= 1u << kSrcGroup;
            return inRange(facts.values[kSrcGroup], c.lo, c.span, c.negate);
        }
        case kSrcPhone:
            if (facts.phoneState == 0) {
                if (!parsePhone(call.Phone, facts.phone)) {
                    facts.phoneState = -1;
                } else if (facts.phone <= kMaxScaledPhone) {
                    facts.values[kSrcPhone] = facts.phone * Money::kScale;
                    facts.ready |= 1u << kSrcPhone;
                    facts.phoneState = 1;
                } else {
                    facts.phoneState = 2;
                }
            }
            if (facts.phoneState == 1)
                return inRange(facts.values[kSrcPhone], c.lo, c.span, c.negate);
            return facts.phoneState == 2 &&
                   comparePhoneNumber(rc.op, facts.phone, rc.money1, rc.money2);
        case kSrcCodeA: return CompareTextValue(rc.op, call.Code_a, rc.text1, rc.text2);
        case kSrcCodeB: return CompareTextValue(rc.op, call.Code_b, rc.text1, rc.text2);
        default: return false;
    }
}

int32_t CostingEngine::countUnits(int32_t dur, const CallTypeOption& o, UnitDivisor& divisor) {
    int32_t quotient = 0;
    int32_t rest = 0;
    if (dur >= 0 && o.BaseTime >= 2) {
        // For a divisor d >= 2 and any n < 2^32, n div d is the high word of n * ceil(2^64 / d)
        // (Lemire, Kaser and Kurz); a multiplication instead of a division on every cost.
        if (divisor.base != o.BaseTime) {
            divisor.base = o.BaseTime;
            divisor.magic =
                std::numeric_limits<uint64_t>::max() / static_cast<uint64_t>(o.BaseTime) + 1;
        }
        quotient = static_cast<int32_t>(
            (static_cast<unsigned __int128>(divisor.magic) * static_cast<uint32_t>(dur)) >> 64);
        rest = dur - quotient * o.BaseTime;
    } else {
        quotient = dur / o.BaseTime;
        rest = dur % o.BaseTime;
    }
    return quotient + (rest >= o.NextCall ? 1 : 0);
}

Result<Money> CostingEngine::CalcCallCost(CallRec& call) {
    return costCall<false>(call, nullptr);
}

Result<Money> CostingEngine::CalcCallCost(CallRec& call, CostingTrace& trace) {
    KeyLookupTrace key;
    if (trace.key.classified) key = std::move(trace.key);
    trace = CostingTrace();
    trace.key = std::move(key);
    if (!trace.key.classified) describeCallKey(call, trace.key);
    const Result<Money> cost = costCall<true>(call, &trace);
    trace.ok = cost.ok();
    if (cost)
        trace.cost = *cost;
    else
        trace.error = cost.error();
    return cost;
}

template <bool kTraced>
Result<Money> CostingEngine::costCall(CallRec& call, CostingTrace* trace) {
    const CallTypeOption* option = m_settings.optionForCallType(call.CallType);
    if constexpr (kTraced) {
        ChargingTrace& t = trace->charging;
        t.CallType = call.CallType;
        t.Tariff_Type = call.Tariff_Type;
        t.durReceived = call.Dur;
        if (option)
            t.option = *option;
        else
            t.outcome = ChargingOutcome::NotCharged;
    }
    if (!option) return Money();

    if (!m_loaded) {
        if (const Status s = InitCosting(); !s) return Result<Money>::failure(s.error());
    }
    if (m_prepared.empty()) return Result<Money>::failure(noRulesMessage(m_language));

    if (call.Tariff_Type == kChargeFixedNotDiscountable) {
        if constexpr (kTraced) trace->charging.outcome = ChargingOutcome::FixedNotDiscountable;
        return call.Tariff;
    }

    const CallTypeOption& o = *option;
    // A base time of 0 (or below) has no unit length: the call is charged as one unit.
    const bool wholeCall = o.BaseTime <= 0;
    const bool fixed = call.Tariff_Type == kChargeFixedDiscountable;
    if (fixed) {
        call.Terms = 1;
    } else {
        if (o.IgnoreTime >= call.Dur) {
            if constexpr (kTraced) trace->charging.outcome = ChargingOutcome::Ignored;
            return Money();
        }
        call.Dur = clampToInt32(int64_t(call.Dur) - o.FreeTime);
        if (wholeCall)
            call.Terms = 1;
        else if (o.CostPerSec)
            call.Terms = call.Dur;
        else
            call.Terms = countUnits(call.Dur, o, m_unitDivisors[call.CallType - kCallLocal]);
    }
    if constexpr (kTraced) {
        ChargingTrace& t = trace->charging;
        t.outcome = fixed          ? ChargingOutcome::FixedCharge
                    : wholeCall    ? ChargingOutcome::WholeCall
                    : o.CostPerSec ? ChargingOutcome::PerSecond
                                   : ChargingOutcome::Units;
        t.durCharged = call.Dur;
        t.units = call.Terms;
    }

    CallFacts facts;
    const int64_t day = call.Date.date().toJulianDay();
    facts.values[kSrcCallType] = call.CallType;
    facts.values[kSrcCallKey] = call.CallKey;
    facts.values[kSrcDur] = call.Dur;
    facts.values[kSrcTrunk] = call.Trunk;
    facts.values[kSrcExt] = call.Ext;
    facts.values[kSrcAccCode] = call.Acc_code;
    facts.values[kSrcDay] = day;
    facts.values[kSrcTime] = call.Date.msecsOfDay();
    if (m_needsWeekday) facts.values[kSrcWeekday] = weekdayOfJulianDay(day);

    const PreparedRule* matched = nullptr;
    if constexpr (kTraced) {
        matched = traceRules(call, facts, *trace);
    } else {
        // The first rule whose checks all hold; the first check that fails ends a rule.
        auto holds = [&](const Check& c) {
            if ((facts.ready >> c.source) & 1u) [[likely]]
                return inRange(facts.values[c.source], c.lo, c.span, c.negate);
            return lateCheck(c, call, facts);
        };
        const Check* const more = m_checks.data();
        for (const PreparedRule& rule : m_prepared) {
            const Check& first = rule.first;
            if (!inRange(facts.values[first.source], first.lo, first.span, first.negate)) continue;
            bool all = true;
            for (uint32_t k = rule.moreBegin; all && k != rule.moreEnd; ++k) all = holds(more[k]);
            if (all) {
                matched = &rule;
                break;
            }
        }
    }
    // A failed look-up fails every check that needs it, and the cost fails as a whole.
    if (!facts.error.isEmpty()) [[unlikely]]
        return Result<Money>::failure(facts.error);
    if constexpr (kTraced) {
        DecisionTrace& d = trace->decision;
        d.reached = true;
        d.tariffBefore = call.Tariff;
        if (matched) {
            d.rule = static_cast<int>(matched - m_prepared.data());
            d.Func_id = matched->Func_id;
            d.Amount = matched->Amount;
            d.rounded = matched->Func_id == kFuncAddPercent &&
                        percentIsRounded(call.Tariff, matched->Amount);
        }
    }
    if (matched) {
        switch (matched->Func_id) {
            case kFuncAddPercent: call.Tariff = addPercent(call.Tariff, matched->Amount); break;
            case kFuncAddAmount: call.Tariff = saturatingAdd(call.Tariff, matched->Amount); break;
            case kFuncChangeCost: call.Tariff = matched->Amount; break;
            default: break;
        }
    }
    if constexpr (kTraced) trace->decision.tariffAfter = call.Tariff;

    Money cost;
    if (fixed || wholeCall)
        cost = call.Tariff;
    else if (o.CostPerSec)
        cost = scaled(call.Tariff, call.Terms, o.BaseTime);
    else
        cost = timesUnits(call.Tariff, call.Terms);
    if constexpr (kTraced) {
        AmountTrace a;
        a.operand = call.Tariff;
        a.result = cost;
        if (fixed || wholeCall) {
            a.kind = AmountKind::OneUnit;
        } else if (o.CostPerSec) {
            a.kind = AmountKind::PerSecond;
            a.count = call.Terms;
            a.baseTime = o.BaseTime;
            a.rounded = scaledIsRounded(call.Tariff, call.Terms, o.BaseTime);
        } else {
            a.kind = AmountKind::Units;
            a.count = call.Terms;
        }
        trace->amounts.push_back(a);
    }

    if (o.MinCharge > cost) {
        if constexpr (kTraced)
            trace->amounts.push_back({AmountKind::MinCharge, cost, o.MinCharge, 0, 0, o.MinCharge});
        cost = o.MinCharge;
    }
    if (o.ExtraCost > Money()) {
        const Money before = cost;
        cost = saturatingAdd(cost, o.ExtraCost);
        if constexpr (kTraced)
            trace->amounts.push_back({AmountKind::ExtraCost, before, o.ExtraCost, 0, 0, cost});
    } else if (o.ExtraPercent > Money()) {
        const Money before = cost;
        cost = addPercent(cost, o.ExtraPercent);
        if constexpr (kTraced)
            trace->amounts.push_back({AmountKind::ExtraPercent, before, o.ExtraPercent, 0, 0, cost,
                                      percentIsRounded(before, o.ExtraPercent)});
    }
    return cost;
}

int CostingEngine::explainCheck(const Check& c, const CallRec& call, CallFacts& facts,
                                QString& note) {
    if ((facts.ready >> c.source) & 1u)
        return inRange(facts.values[c.source], c.lo, c.span, c.negate) ? 1 : 0;
    if (c.source != kSrcGroup) return lateCheck(c, call, facts) ? 1 : 0;
    if (!facts.error.isEmpty()) {  // the search's own look-up failed
        note = facts.error;
        return -1;
    }
    // The group through the cache, as lateCheck reads it, but a failure stays with this check:
    // whether the cost fails is for the search alone to decide.
    const Result<int32_t> group = keyGroup(call.Key_id);
    if (!group) {
        note = group.error();
        return -1;
    }
    facts.values[kSrcGroup] = *group;
    facts.ready |= 1u << kSrcGroup;
    return inRange(*group, c.lo, c.span, c.negate) ? 1 : 0;
}

const CostingEngine::PreparedRule* CostingEngine::traceRules(const CallRec& call, CallFacts& facts,
                                                             CostingTrace& trace) {
    const PreparedRule* matched = nullptr;
    const Check* const more = m_checks.data();
    trace.rules.reserve(m_prepared.size());
    for (size_t r = 0; r < m_prepared.size(); ++r) {
        const PreparedRule& rule = m_prepared[r];
        const CostingRule& source = m_rules[r];
        RuleTrace& out = trace.rules.emplace_back();
        out.Priority = source.Priority;
        out.Name_a = source.Name_a;
        out.Name_e = source.Name_e;
        out.Func_id = source.Func_id;
        out.Amount = source.Amount;

        // The search as CalcCallCost runs it: the same checks in the same order.
        if (matched) {
            out.result = RuleResult::NotReached;
        } else {
            const Check* failed = nullptr;
            if (!inRange(facts.values[rule.first.source], rule.first.lo, rule.first.span,
                         rule.first.negate))
                failed = &rule.first;
            for (uint32_t k = rule.moreBegin; !failed && k != rule.moreEnd; ++k) {
                const Check& c = more[k];
                const bool holds = ((facts.ready >> c.source) & 1u)
                                       ? inRange(facts.values[c.source], c.lo, c.span, c.negate)
                                       : lateCheck(c, call, facts);
                if (!holds) failed = &c;
            }
            if (failed) {
                out.result = RuleResult::Skipped;
                out.failedItem =
                    failed->criterion
                        ? static_cast<int>(failed->criterion - source.criteria.data()) + 1
                        : 0;
            } else {
                out.result = RuleResult::Decided;
                matched = &rule;
            }
        }

        // Every enabled criterion, compared through its own check.
        for (int i = 0; i < kCriteriaCount; ++i) {
            const RuleCriterion& rc = source.criteria[i];
            if (!rc.enabled) continue;
            const Check* check = rule.first.criterion == &rc ? &rule.first : nullptr;
            for (uint32_t k = rule.moreBegin; !check && k != rule.moreEnd; ++k)
                if (more[k].criterion == &rc) check = &more[k];
            CriterionTrace& ct = out.criteria.emplace_back();
            ct.item = i + 1;
            ct.name = QLatin1String(kCriterionNames[i]);
            ct.op = rc.op;
            ct.value1 = ruleValueText(i, rc, true);
            if (rc.op == kOpBetween) ct.value2 = ruleValueText(i, rc, false);
            const int holds = check ? explainCheck(*check, call, facts, ct.note) : -1;
            ct.result = holds < 0    ? CriterionResult::NotCompared
                        : holds == 1 ? CriterionResult::Met
                                     : CriterionResult::NotMet;
            switch (kCriterionSource[i]) {
                case kSrcDay: ct.callValue = dayText(call.Date.date()); break;
                case kSrcTime: ct.callValue = timeOfDayText(facts.values[kSrcTime]); break;
                case kSrcPhone: ct.callValue = call.Phone; break;
                case kSrcCodeA: ct.callValue = call.Code_a; break;
                case kSrcCodeB: ct.callValue = call.Code_b; break;
                case kSrcGroup:
                    if ((facts.ready >> kSrcGroup) & 1u)
                        ct.callValue = QString::number(facts.values[kSrcGroup]);
                    break;
                default: ct.callValue = QString::number(facts.values[kCriterionSource[i]]); break;
            }
        }
    }
    return matched;
}

void CostingEngine::describeCallKey(const CallRec& call, KeyLookupTrace& key) {
    key = KeyLookupTrace();
    key.CallType = call.CallType;
    key.Tariff = call.Tariff;
    key.Tariff_Type = call.Tariff_Type;
    if (call.Key_id == 0) {
        key.outcome = KeyOutcome::NoKey;
        return;
    }
    const Result<DataSet> rows = m_data.openDataSet(
        QStringLiteral("CostingTrace"),
        QStringLiteral("Select * From Table_01 Where Key_id=") + QString::number(call.Key_id));
    const Result<TariffKeyList> keys =
        rows ? TariffKeyList::fromDataSet(*rows) : Result<TariffKeyList>::failure(rows.error());
    if (!keys) {
        key.key.Key_id = call.Key_id;
        key.note = keys.error();
        return;
    }
    const TariffKey* found = keys->findById(call.Key_id);
    if (!found) {
        key.key.Key_id = call.Key_id;
        key.outcome = KeyOutcome::UnknownKey;
        return;
    }
    key.outcome = KeyOutcome::Matched;
    key.key = *found;
    key.codeLength = static_cast<int>(found->Key_Code.size());
}

}  // namespace quorvane
