// Money: fixed-point amounts with four decimal places, held as 64-bit ten-thousandths.
#pragma once

#include "result.h"

#include <QString>
#include <QVariant>
#include <QStringView>

#include <cstdint>

namespace quorvane {

class Money {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Money() = default;
    static constexpr Money fromRaw(int64_t tenThousandths) { return Money(tenThousandths); }
    static constexpr Money fromUnits(int64_t units) { return Money(units * kScale); }
    // Brings an extended-precision amount in currency units to ten-thousandths, rounding to
    // nearest with ties to even. Values outside the 64-bit range saturate.
    static Money fromLongDouble(long double units);
    // Decimal text in the C form: optional blanks, optional sign, digits, optional "." and
    // digits ("1", "-0.25", ".5", "12."). More than four decimals round half to even.
    // Anything else (empty text, letters, exponents, "1,5", overflow) is an error.
    static Result<Money> parse(QStringView text);
    // A stored value as exact money: decimal text as it is, an integer as whole units, a double
    // through its shortest decimal text (exact for every amount kept in a double). A null or
    // empty value is an error, as is text parse refuses.
    static Result<Money> fromVariant(const QVariant& value);

    constexpr int64_t raw() const { return m_raw; }
    long double toLongDouble() const { return static_cast<long double>(m_raw) / kScale; }
    // Always four decimals and "." as separator: "1.5000", "-0.2500", "0.0000".
    QString toString() const;
    // Shortest text that reads back to the same value: "1.5", "-0.25", "3".
    QString toShortString() const;
    // Plain text with exactly decimals digits after the point (0 .. 4; none and no point for
    // 0), rounded half away from zero when fewer than four are kept: 1.2550 with 2 is "1.26",
    // -0.0049 with 2 is "0.00" (no sign on a value that rounds to zero).
    QString toFixed(int decimals) const;

    // Products and quotients are formed in extended precision and rounded once, to nearest,
    // ties to even.
    Money times(long double factor) const { return fromLongDouble(toLongDouble() * factor); }
    Money dividedBy(long double divisor) const { return fromLongDouble(toLongDouble() / divisor); }

    constexpr Money operator+(Money o) const { return Money(m_raw + o.m_raw); }
    constexpr Money operator-(Money o) const { return Money(m_raw - o.m_raw); }
    constexpr Money operator-() const { return Money(-m_raw); }
    constexpr Money& operator+=(Money o) {
        m_raw += o.m_raw;
        return *this;
    }
    constexpr Money& operator-=(Money o) {
        m_raw -= o.m_raw;
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

}  // namespace quorvane
