// Money arithmetic and its decimal text form.
#include "money.h"

#include "number_format.h"

#include <QLocale>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>

namespace quorvane {

Money Money::fromLongDouble(long double units) {
    const long double scaled = units * static_cast<long double>(kScale);
    // NaN compares false with both limits and would reach the integer cast, so it is turned into
    // zero here.
    if (std::isnan(scaled)) return Money(0);
    constexpr long double kMax = static_cast<long double>(std::numeric_limits<int64_t>::max());
    constexpr long double kMin = static_cast<long double>(std::numeric_limits<int64_t>::min());
    // The limits are tested before the cast, since casting an out-of-range value is undefined. The
    // test is >= because kMax may round up to 2^63 where long double has less precision.
    // Infinities saturate here too.
    if (scaled >= kMax) return Money(std::numeric_limits<int64_t>::max());
    if (scaled <= kMin) return Money(std::numeric_limits<int64_t>::min());
    // The default floating-point environment rounds to nearest, ties to even.
    return Money(static_cast<int64_t>(std::nearbyintl(scaled)));
}

Result<Money> Money::fromVariant(const QVariant& v) {
    // A null value gives empty text, which parse refuses.
    if (!isNumericVariant(v)) return parse(v.toString().trimmed());
    const int type = v.metaType().id();
    // The shortest text drops the binary tail of a double, so 0.1 becomes exactly 1000
    // ten-thousandths. Format 'f' avoids exponents, which parse does not accept.
    if (type == QMetaType::Double || type == QMetaType::Float)
        return parse(QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest));
    return fromUnits(v.toLongLong());
}

Result<Money> Money::parse(QStringView text) {
    const QStringView t = text.trimmed();
    auto bad = [&] {
        return Result<Money>::failure(QStringLiteral("not a number: \"%1\"").arg(text));
    };
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
    uint64_t whole = 0;
    int wholeDigits = 0;
    // The largest whole part that still fits once scaled, 922337203685477. Checking it after each
    // digit also keeps whole * 10 from overflowing, however long the text is.
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / kScale;
    // isDigit accepts digits of other scripts, for which subtracting '0' would give a wrong value;
    // the limit of 128 leaves only ASCII ones.
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++wholeDigits) {
        whole = whole * 10 + (t[i].unicode() - u'0');
        if (whole > kLimit)
            return Result<Money>::failure(QStringLiteral("amount too large: \"%1\"").arg(text));
    }
    int64_t frac = 0;  // first four decimals
    int fracDigits = 0;
    // The fifth decimal and stickyBeyond are all that rounding needs: "1.23445" is a tie and stays
    // at the even 12344, "1.23455" goes up to 12346, and "1.234451" is above the tie and gives
    // 12345.
    int roundDigit = -1;        // the fifth decimal
    bool stickyBeyond = false;  // any non-zero digit after the fifth
    if (i < t.size() && t[i] == u'.') {
        ++i;
        for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++fracDigits) {
            const int d = t[i].unicode() - u'0';
            if (fracDigits < 4)
                frac = frac * 10 + d;
            else if (fracDigits == 4)
                roundDigit = d;
            else if (d != 0)
                stickyBeyond = true;
        }
    }
    // Refuses left-over characters, and a sign or point without digits, while ".5" and "12." pass.
    if (i != t.size() || wholeDigits + fracDigits == 0) return bad();
    // Missing decimals are filled with zeros: ".5" has read 5 and becomes 5000.
    for (int k = fracDigits; k < 4; ++k) frac *= 10;
    uint64_t raw = whole * kScale + static_cast<uint64_t>(frac);
    // Half to even on the magnitude; the sign is applied afterwards, which is symmetric.
    if (roundDigit > 5 || (roundDigit == 5 && (stickyBeyond || (raw & 1)))) ++raw;
    // The decimals or the rounding can still pass the limit after the whole part fitted. The bound
    // holds for the magnitude, so negating it below cannot overflow.
    if (raw > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Result<Money>::failure(QStringLiteral("amount too large: \"%1\"").arg(text));
    const auto value = static_cast<int64_t>(raw);
    return Money(negative ? -value : value);
}

QString Money::toString() const {
    const bool negative = m_raw < 0;
    // Negating in unsigned arithmetic also works for the smallest int64_t, whose positive
    // counterpart does not fit in the signed type.
    const uint64_t mag = negative ? 0 - static_cast<uint64_t>(m_raw) : static_cast<uint64_t>(m_raw);
    QString s = QString::number(mag / kScale) + u'.' +
                QStringLiteral("%1").arg(mag % kScale, 4, 10, QLatin1Char('0'));
    return negative ? u'-' + s : s;
}

QString Money::toFixed(int decimals) const {
    decimals = std::clamp(decimals, 0, 4);
    const bool negative = m_raw < 0;
    uint64_t mag = negative ? 0 - static_cast<uint64_t>(m_raw) : static_cast<uint64_t>(m_raw);
    uint64_t divisor = 1;
    // The divisor cuts off the unwanted decimals: for 1.2550 with 2 decimals it is 100, 12550
    // splits into 125 and rest 50, and the half rounds up to 126.
    for (int i = decimals; i < 4; ++i) divisor *= 10;
    const uint64_t rest = mag % divisor;
    mag = mag / divisor + (rest * 2 >= divisor ? 1 : 0);
    // What is left counts in units of the last kept digit, so 126 is split by 100 into "1" and
    // "26".
    const uint64_t scale = static_cast<uint64_t>(kScale) / divisor;
    QString s = QString::number(mag / scale);
    if (decimals > 0)
        s += u'.' + QStringLiteral("%1").arg(mag % scale, decimals, 10, QLatin1Char('0'));
    return negative && mag != 0 ? u'-' + s : s;
}

QString Money::toShortString() const {
    QString s = toString();
    while (s.endsWith(u'0')) s.chop(1);
    // toString always contains a point, which stops the removal of zeros: "100.0000" becomes
    // "100." and then "100".
    if (s.endsWith(u'.')) s.chop(1);
    return s;
}

}  // namespace quorvane
