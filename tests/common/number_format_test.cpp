// Picture formats of amounts and the hh:mm:ss form of durations.
#include "common/number_format.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct FormatCase {
    const char* value;
    const char* picture;
    const char* expected;
};

TEST(NumberFormat, FormatsAmountsByPicture) {
    const FormatCase cases[] = {
        // Totals of the cost columns: optional decimals, thousands grouped.
        {"1234.5", "#,#0.####", "1,234.5"},
        {"0", "#,#0.####", "0"},
        {"0.0001", "#,#0.####", "0.0001"},
        {"1234567.125", "#,#0.####", "1,234,567.125"},
        {"-1234.5", "#,#0.####", "-1,234.5"},
        // Fixed decimals, rounded half away from zero.
        {"1234.5", "#,0.00", "1,234.50"},
        {"2.345", "#,0.00", "2.35"},
        {"-2.345", "#,0.00", "-2.35"},
        {"-0.004", "#,0.00", "0.00"},
        {"999.999", "#,0.00", "1,000.00"},
        {"100", "0.00", "100.00"},
        {"1000", "0", "1000"},
        // Optional integer digits.
        {"0.5", "#.##", ".5"},
        {"0", "#", ""},
        // Leading zeros asked for.
        {"7", "000", "007"},
        // Text around the digits, quoted or not.
        {"12.5", "'SAR '#,0.00", "SAR 12.50"},
        {"12.5", "#,0.00 %", "12.50 %"},
        // Sections: positive; negative (no sign of its own); zero.
        {"-3", "#,0.00;(#,0.00)", "(3.00)"},
        {"0", "#,0.00;(#,0.00);'-'", "-"},
        {"0.001", "#,0.00;(#,0.00);'nil'", "nil"},
        {"5", "#,0.00;(#,0.00);'nil'", "5.00"},
        // More than four decimals cannot show more than the amount holds.
        {"1.2345", "0.000000", "1.2345"},
    };
    for (const FormatCase& c : cases) {
        const Result<Money> value = Money::parse(QString::fromLatin1(c.value));
        ASSERT_TRUE(value.ok()) << c.value;
        EXPECT_EQ(formatNumber(*value, QString::fromLatin1(c.picture)).toStdString(),
                  std::string(c.expected))
            << c.value << " with " << c.picture;
    }
}

TEST(NumberFormat, DurationsAreHoursMinutesSecondsOfTwoDigitsAtLeast) {
    const std::pair<qint64, const char*> cases[] = {
        {0, "00:00:00"},     {65, "00:01:05"},      {3599, "00:59:59"}, {3600, "01:00:00"},
        {86399, "23:59:59"}, {360000, "100:00:00"}, {-5, "00:00:00"},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_EQ(durationText(seconds).toStdString(), std::string(expected)) << seconds;
}

TEST(Money, ReadsStoredValuesExactly) {
    const std::pair<QVariant, const char*> cases[] = {
        {QVariant(0.15), "0.1500"},
        {QVariant(1234.5678), "1234.5678"},
        {QVariant(7), "7.0000"},
        {QVariant(qlonglong(-3)), "-3.0000"},
        {QVariant(QStringLiteral(" 2.5 ")), "2.5000"},
    };
    for (const auto& [value, expected] : cases) {
        const Result<Money> m = Money::fromVariant(value);
        ASSERT_TRUE(m.ok()) << value.toString().toStdString();
        EXPECT_EQ(m->toString().toStdString(), std::string(expected));
    }
    EXPECT_FALSE(Money::fromVariant(QVariant()).ok());
    EXPECT_FALSE(Money::fromVariant(QVariant(QStringLiteral("abc"))).ok());
}

}  // namespace
}  // namespace quorvane
