// Date numbers, the Hijri conversion and DateTime.
#include "common/date_time.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(Hijri, ConvertsBothWays) {
    const struct {
        int gregorian;
        int hijri;
    } cases[] = {{20151212, 14370301}, {20150101, 14360311}};
    // The direction is chosen from the number itself, so the same function must undo its own
    // result.
    for (const auto& c : cases) {
        EXPECT_EQ(hijriConvert(c.gregorian), c.hijri) << c.gregorian;
        EXPECT_EQ(hijriConvert(c.hijri), c.gregorian) << c.hijri;
    }
}

TEST(Hijri, RoundTripsEveryDayOfACentury) {
    for (QDate d(1950, 1, 1); d < QDate(2077, 1, 1); d = d.addDays(1)) {
        const int g = dateNumber(d);
        const int h = gregorianToHijri(g);
        // A failed conversion returns its input, and an unchanged number would survive the trip
        // back. This check keeps such a failure from passing as a success.
        ASSERT_NE(h, g) << g;
        ASSERT_GE(h / 10000, 1369) << g;
        ASSERT_EQ(hijriToGregorian(h), g) << g << " -> " << h;
    }
}

TEST(Hijri, FailedConversionReturnsInput) {
    // Among these are month 13, day 0, 30 February, and day 31 of a Hijri month, which has at most
    // 30 days.
    for (int bad : {0, -5, 20151332, 20150230, 14371301, 14370100, 14370231})
        EXPECT_EQ(hijriConvert(bad), bad) << bad;
}

TEST(DateNumbers, RoundTripAndRejectImpossibleDays) {
    EXPECT_EQ(dateNumber(QDate(2015, 12, 31)), 20151231);
    // An invalid date and 0 stand for each other in both directions.
    EXPECT_EQ(dateNumber(QDate()), 0);
    EXPECT_EQ(dateFromNumber(20151231), QDate(2015, 12, 31));
    EXPECT_FALSE(dateFromNumber(20150631).isValid());
    EXPECT_FALSE(dateFromNumber(20150229).isValid());
    EXPECT_FALSE(dateFromNumber(0).isValid());
    EXPECT_EQ(timeNumber(13, 5), 1305);
}

// The week runs from Saturday as 1 to Friday as 7, unlike QDate::dayOfWeek, where Monday is 1.
TEST(DateNumbers, WeekdayCountsFromSaturday) {
    EXPECT_EQ(dayNoFromSaturday(QDate(2015, 12, 26)), 1);  // Saturday
    EXPECT_EQ(dayNoFromSaturday(QDate(2015, 12, 27)), 2);
    EXPECT_EQ(dayNoFromSaturday(QDate(2015, 12, 25)), 7);  // Friday
}

TEST(DateTimeText, ParsesAndPrints) {
    const Result<DateTime> dt = DateTime::parse(u"2015-03-01 23:30:05");
    ASSERT_TRUE(dt.ok());
    EXPECT_EQ(dt->toString(), QStringLiteral("2015-03-01 23:30:05"));
    EXPECT_EQ(DateTime::parse(u"2015-03-01")->toString(), QStringLiteral("2015-03-01 00:00:00"));
    for (const char* bad : {"2015-06-31 10:00:00", "2015-03-01 24:00:00", "01/03/2015", "", "x"})
        EXPECT_FALSE(DateTime::parse(QString::fromLatin1(bad)).ok()) << bad;
    // The second argument is milliseconds since midnight: 23:59:00 here and 00:01:00 on the next
    // day, so the difference of 120 seconds crosses midnight.
    const DateTime a(QDate(2015, 3, 1), (23 * 3600 + 59 * 60) * 1000);
    const DateTime b(QDate(2015, 3, 2), 60 * 1000);
    EXPECT_EQ(a.secsTo(b), 120);
    EXPECT_EQ(b.secsTo(a), -120);
}

}  // namespace
}  // namespace quorvane
