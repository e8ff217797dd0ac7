// The database routines: the C++ functions over tables of cases, then the same routines called
// through SQL on SQLite and PostgreSQL after installRoutines, which must agree with the C++.
#include "common/date_time.h"
#include "dbadmin/routines.h"
#include "dbadmin/sql_data_access.h"
#include "test_databases.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <climits>
#include <vector>

namespace quorvane {
namespace {

// Checks the time, date and weekday routines twice: as direct C++ calls over tables of cases, then
// by the same names inside SQL statements on each back end. The C++ side is the reference. Many of
// its fixed answers are repeated in SQL, and a sweep over whole years compares the two day by day.
// The SQL fixture installs the routines in SetUp, before any query uses them, and its scalar
// helper reduces a query to one value. TimeCase serves both time routines, whose arguments differ
// just in how value encodes the time.
struct TimeCase {
    int value, showAm, rightLeft;
    QString expected;
};

TEST(RoutinesTest, MinIndexToTimeStr) {
    // The value counts minutes: 810 is 13 * 60 + 30, so 13:30, or 01:30p after taking off 12. Hour
    // 0 stays 00 and hour 12 stays 12 in the 12-hour form. Zero gives empty text, not midnight.
    // INT_MAX is 35791394 hours and 7 minutes, eleven characters before the cut.
    const std::vector<TimeCase> cases = {
        {0, 1, 0, ""},
        {-5, 0, 0, ""},
        {720, 1, 0, "12:00p"},
        {30, 1, 1, QStringLiteral("00:30ص")},
        {810, 1, 0, "01:30p"},
        {810, 0, 0, "13:30"},
        {810, 1, 1, QStringLiteral("01:30م")},
        {659, 1, 0, "10:59a"},
        {1, 1, 0, "00:01a"},
        {1439, 0, 0, "23:59"},
        {810, 1, 2, "01:30"},  // no suffix in an unknown language; the hours still go to 12
        {810, 2, 0, "13:30"},  // only 1 switches to the 12-hour form
        {6000, 0, 0, "100:00"},
        {INT_MAX, 0, 0, "35791394:0"},  // cut to the declared ten characters
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(sp_MinIndexToTimeStr(c.value, c.showAm, c.rightLeft), c.expected)
            << c.value << ", " << c.showAm << ", " << c.rightLeft;
}

TEST(RoutinesTest, IntToTimeStr) {
    // Here the value holds hours and minutes as decimal digits: 1345 / 100 gives 13 and the
    // remainder is 45. Zero and negative values give empty text, as in the routine above.
    const std::vector<TimeCase> cases = {
        {0, 1, 0, ""},
        {-930, 0, 0, ""},
        {5, 0, 0, "00:05"},
        {59, 1, 0, "00:59a"},
        {930, 0, 0, "09:30"},
        {1345, 1, 0, "01:45p"},
        {1345, 0, 0, "13:45"},
        {1200, 1, 1, QStringLiteral("12:00م")},
        {1159, 1, 1, QStringLiteral("11:59ص")},
        {975, 0, 0, "09:75"},    // minutes are the last two digits, unchecked
        {2400, 1, 0, "12:00p"},  // 24 is above 11 and loses 12
    };
    for (const TimeCase& c : cases)
        EXPECT_EQ(sp_IntToTimeStr(c.value, c.showAm, c.rightLeft), c.expected)
            << c.value << ", " << c.showAm << ", " << c.rightLeft;
}

TEST(RoutinesTest, DayNameCoversTheWeekInBothLanguages) {
    const QStringList english = {"Saturday",  "Sunday",   "Monday", "Tuesday",
                                 "Wednesday", "Thursday", "Friday"};
    const QStringList arabic = {QStringLiteral("السبت"),    QStringLiteral("الاحد"),
                                QStringLiteral("الاثنين"),  QStringLiteral("الثلاثاء"),
                                QStringLiteral("الاربعاء"), QStringLiteral("الخميس"),
                                QStringLiteral("الجمعة")};
    // Day 1 is Saturday, so the lists start there and are indexed with day - 1.
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(DayName(day, 0), english[day - 1]) << day;
        EXPECT_EQ(DayName(day, 1), arabic[day - 1]) << day;
    }
    // A day outside 1 to 7 or a language other than 0 and 1 gives no name. Qt treats a null and an
    // empty QString as equal, so this check does not tell them apart.
    for (const auto& [day, language] :
         std::vector<std::pair<int, int>>{{0, 0}, {8, 0}, {-1, 1}, {8, 1}, {3, 2}, {3, -1}})
        EXPECT_EQ(DayName(day, language), QString()) << day << ", " << language;
}

TEST(RoutinesTest, DateDayNo) {
    struct Case {
        int date, hijri, expected;
    };
    // Real days give 1 for Saturday up to 7 for Friday, which leaves 0 free to mean that the
    // number is no date in the chosen calendar.
    const std::vector<Case> cases = {
        {20151226, 0, 1},                     // Saturday
        {20151225, 0, 7},                     // Friday
        {20151231, 0, 6},                     // Thursday
        {20000101, 0, 1},  {20240229, 0, 6},  // a leap day, Thursday
        {20151226, 2, 1},                     // only 1 means Hijri
        {14370301, 1, 1},                     // 12 December 2015, a Saturday
        {14360311, 1, 6},                     // 1 January 2015, a Thursday
        {20150230, 0, 0},                     // no such day
        {20151301, 0, 0},  {19000229, 0, 0}, {0, 0, 0},
        {-20151226, 0, 0}, {14371301, 1, 0},  // Hijri month 13
        {14370231, 1, 0},                     // Hijri day 31
        {14370001, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateDayNo(c.date, c.hijri), c.expected) << c.date << ", " << c.hijri;
    // The same day written in both calendars must give the same weekday.
    EXPECT_EQ(DateDayNo(14370301, 1), DateDayNo(20151212, 0));
}

TEST(RoutinesTest, HijriDayNoFollowsTheConvertedGregorianDay) {
    // Walks 1096 consecutive days. The expected Hijri weekday is taken from the date converted
    // back, not from the starting day, so the check holds even where the two conversions do not
    // return to the same day.
    for (QDate day(2014, 1, 1); day <= QDate(2016, 12, 31); day = day.addDays(1)) {
        const int hijri = gregorianToHijri(dateNumber(day));
        const QDate back = dateFromNumber(hijriToGregorian(hijri));
        // An invalid date has no weekday to compare with, so the test stops here.
        ASSERT_TRUE(back.isValid()) << hijri;
        EXPECT_EQ(DateDayNo(hijri, 1), dayNoFromSaturday(back)) << hijri;
        EXPECT_EQ(DateDayNo(dateNumber(day), 0), dayNoFromSaturday(day)) << dateNumber(day);
    }
}

TEST(RoutinesTest, DateDayName) {
    struct Case {
        int date, hijri, rightLeft;
        QString expected;
    };
    // The third argument picks the language of the name. An impossible date and an unknown
    // language both give empty text, not an error.
    const std::vector<Case> cases = {
        {20151225, 0, 0, "Friday"},   {20151226, 0, 1, QStringLiteral("السبت")},
        {14370301, 1, 0, "Saturday"}, {20150230, 0, 0, ""},
        {20151225, 0, 5, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateDayName(c.date, c.hijri, c.rightLeft), c.expected)
            << c.date << ", " << c.hijri << ", " << c.rightLeft;
}

TEST(RoutinesTest, IntToDateStr) {
    struct Case {
        int date, rightLeft;
        QString expected;
    };
    // The digits are split without a calendar check, so 20151399 becomes 99/13/2015, and short
    // numbers are padded with zeros, so 1 becomes 0000/00/01. Zero, negative numbers and anything
    // above eight digits give empty text, as does a second argument other than 0 or 1.
    const std::vector<Case> cases = {
        {20151231, 0, "31/12/2015"},
        {20151231, 1, "2015/12/31"},
        {20151399, 0, "99/13/2015"},
        {9991231, 0, "31/12/0999"},
        {1, 1, "0000/00/01"},
        {99999999, 0, "99/99/9999"},
        {0, 0, ""},
        {-20151231, 1, ""},
        {100000000, 0, ""},
        {20151231, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntToDateStr(c.date, c.rightLeft), c.expected) << c.date << ", " << c.rightLeft;
}

TEST(RoutinesTest, InstallFailsWithoutAnOpenConnection) {
    // An unregistered name must fail as a result. The second half covers a connection that is
    // registered but has not been opened.
    EXPECT_FALSE(installRoutines(QStringLiteral("routines_test_no_such_connection")).ok());
    const QString name = TestDatabase::nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QStringLiteral(":memory:"));
        const Status closed = installRoutines(name);
        EXPECT_FALSE(closed.ok());
        EXPECT_TRUE(closed.error().contains(QStringLiteral("not open")))
            << closed.error().toStdString();
    }
    // The QSqlDatabase handle above has to go out of scope first; Qt warns that the connection is
    // still in use if a handle is alive when it is removed.
    QSqlDatabase::removeDatabase(name);
}

// ---- Through SQL on each back end ----

class RoutinesSqlTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        const Status installed = installRoutines(connectionName());
        ASSERT_TRUE(installed.ok()) << installed.error().toStdString();
    }

    // The single value of a one-row, one-column query.
    QVariant scalar(const QString& sql) {
        const Result<DataSet> result = m_access.openDataSet(QString(), sql);
        if (!result.ok()) {
            // ASSERT macros cannot be used in a function that returns a value, so the failure is
            // recorded and a null QVariant returned. A caller that expects NULL would accept that
            // value, but the recorded failure still fails the test.
            ADD_FAILURE() << sql.toStdString() << ": " << result.error().toStdString();
            return {};
        }
        // The shape is checked before indexing, because a result without rows has no element to
        // read.
        if (result->rowCount() != 1 || result->fields.size() != 1) {
            ADD_FAILURE() << sql.toStdString() << ": not one value";
            return {};
        }
        return result->rows[0][0];
    }

    SqlDataAccess m_access{connectionName()};
};

TEST_P(RoutinesSqlTest, TextRoutinesAnswerAsInCpp) {
    // The routine names are accepted in any letter case, and with or without the dbo. prefix.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Select DayName(1, 0)", "Saturday"},
        {"Select dayname(7, 1)", QStringLiteral("الجمعة")},
        {"Select DAYNAME(8, 0)", ""},
        {"Select dbo.IntToDateStr(20151231, 1)", "2015/12/31"},
        {"Select dbo.IntToDateStr(20151231, 0)", "31/12/2015"},
        {"Select IntToDateStr(9991231, 0)", "31/12/0999"},
        {"Select IntToDateStr(20151231, 2)", ""},
        {"Select sp_MinIndexToTimeStr(0, 1, 0)", ""},
        {"Select sp_MinIndexToTimeStr(720, 1, 0)", "12:00p"},
        {"Select sp_MinIndexToTimeStr(30, 1, 1)", QStringLiteral("00:30ص")},
        {"Select sp_MinIndexToTimeStr(810, 1, 0)", "01:30p"},
        {"Select sp_MinIndexToTimeStr(810, 0, 0)", "13:30"},
        {"Select sp_MinIndexToTimeStr(810, 1, 2)", "01:30"},
        {"Select sp_MinIndexToTimeStr(2147483647, 0, 0)", "35791394:0"},
        {"Select sp_IntToTimeStr(0, 1, 0)", ""},
        {"Select dbo.sp_IntToTimeStr(5, 0, 0)", "00:05"},
        {"Select dbo.sp_IntToTimeStr(930, 0, 0)", "09:30"},
        {"Select dbo.sp_IntToTimeStr(1345, 1, 0)", "01:45p"},
        {"Select sp_IntToTimeStr(1200, 1, 1)", QStringLiteral("12:00م")},
        {"Select sp_IntToTimeStr(975, 0, 0)", "09:75"},
        {"Select dbo.DateDayName(20151225, 0, 0)", "Friday"},
        {"Select DateDayName(20151226, 0, 1)", QStringLiteral("السبت")},
        {"Select DateDayName(14370301, 1, 0)", "Saturday"},
        {"Select DateDayName(20150230, 0, 0)", ""},
    };
    for (const auto& [sql, expected] : cases) {
        const QVariant value = scalar(sql);
        // A null QVariant also converts to empty text, so the cases that expect "" need this to
        // show that the routine returned an empty string and not NULL.
        EXPECT_FALSE(value.isNull()) << sql.toStdString();
        EXPECT_EQ(value.toString(), expected) << sql.toStdString();
    }
}

TEST_P(RoutinesSqlTest, DateDayNoAnswersAsInCpp) {
    const std::vector<std::pair<QString, int>> cases = {
        {"Select DateDayNo(20151226, 0)", 1}, {"Select DateDayNo(20151225, 0)", 7},
        {"Select DateDayNo(14370301, 1)", 1}, {"Select DateDayNo(14360311, 1)", 6},
        {"Select DateDayNo(20151212, 0)", 1}, {"Select DateDayNo(20150230, 0)", 0},
        {"Select DateDayNo(19000229, 0)", 0}, {"Select DateDayNo(14371301, 1)", 0},
        {"Select DateDayNo(0, 1)", 0},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(scalar(sql).toInt(), expected) << sql.toStdString();
}

// The PostgreSQL functions repeat the C++ arithmetic; every Hijri day number of three years
// (including the impossible day 30 of each month) and every Gregorian day of two years must give
// the C++ answer.
TEST_P(RoutinesSqlTest, DayNumbersAgreeWithCppOverYears) {
    for (int year = 1436; year <= 1438; ++year) {
        for (int month = 1; month <= 12; ++month) {
            // One statement asks for a whole month, one column for each day, so the 1080 Hijri
            // numbers take 36 queries.
            QStringList columns;
            std::vector<int> expected;
            for (int day = 1; day <= 30; ++day) {
                // Builds the digits of the date: 1437 * 10000 + 3 * 100 + 1 is 14370301.
                const int date = year * 10000 + month * 100 + day;
                columns << QStringLiteral("DateDayNo(%1, 1)").arg(date);
                expected.push_back(DateDayNo(date, 1));
            }
            const QString sql = QStringLiteral("Select ") + columns.join(QStringLiteral(", "));
            const Result<DataSet> result = m_access.openDataSet(QString(), sql);
            ASSERT_TRUE(result.ok()) << result.error().toStdString();
            ASSERT_EQ(result->rowCount(), 1);
            // Column day - 1 holds the answer for that day, in the order in which the columns were
            // added.
            for (int day = 1; day <= 30; ++day)
                EXPECT_EQ(result->rows[0][day - 1].toInt(), expected[day - 1])
                    << year * 10000 + month * 100 + day;
        }
    }
    for (int year = 2015; year <= 2016; ++year) {
        for (int month = 1; month <= 12; ++month) {
            QStringList columns;
            // Each month runs to 31, so numbers such as 20150230 are included and both sides must
            // answer 0 for them.
            for (int day = 1; day <= 31; ++day)
                columns << QStringLiteral("DateDayNo(%1, 0)").arg(year * 10000 + month * 100 + day);
            const QString sql = QStringLiteral("Select ") + columns.join(QStringLiteral(", "));
            const Result<DataSet> result = m_access.openDataSet(QString(), sql);
            ASSERT_TRUE(result.ok()) << result.error().toStdString();
            for (int day = 1; day <= 31; ++day) {
                const int date = year * 10000 + month * 100 + day;
                EXPECT_EQ(result->rows[0][day - 1].toInt(), DateDayNo(date, 0)) << date;
            }
        }
    }
}

TEST_P(RoutinesSqlTest, RoutinesReadColumnsAndNullGivesNull) {
    ASSERT_TRUE(m_access
                    .Exec("Create Table Routine_Args (D int, T int);"
                          "Insert Into Routine_Args (D, T) Values (20151231, 1345);"
                          "Insert Into Routine_Args (D, T) Values (20151226, 930)")
                    .ok());
    // The order by D puts 20151226 first although it was inserted second, so the row positions
    // below do not depend on insertion order.
    const Result<DataSet> rows = m_access.openDataSet(
        QString(),
        "Select dbo.IntToDateStr(D, 1), sp_IntToTimeStr(T, 1, 0), DateDayName(D, 0, 0) "
        "From Routine_Args Order By D");
    ASSERT_TRUE(rows.ok()) << rows.error().toStdString();
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->rows[0][0].toString(), "2015/12/26");
    EXPECT_EQ(rows->rows[0][1].toString(), "09:30a");
    EXPECT_EQ(rows->rows[0][2].toString(), "Saturday");
    EXPECT_EQ(rows->rows[1][0].toString(), "2015/12/31");
    EXPECT_EQ(rows->rows[1][1].toString(), "01:45p");
    EXPECT_EQ(rows->rows[1][2].toString(), "Thursday");

    // A single NULL argument, in either position, makes the whole result NULL, unlike a bad value,
    // which gives empty text or 0.
    for (const QString sql : {"Select DayName(NULL, 0)", "Select DateDayNo(20151226, NULL)",
                              "Select dbo.IntToDateStr(NULL, 1)"})
        EXPECT_TRUE(scalar(sql).isNull()) << sql.toStdString();
}

TEST_P(RoutinesSqlTest, ArgumentBeyondIntFails) {
    // 3000000000 is above the int maximum of 2147483647. The statement has to fail; wrapped to 32
    // bits the number would be negative and would pass as a day without a name.
    EXPECT_FALSE(m_access.openDataSet(QString(), "Select DayName(3000000000, 0)").ok());
}

TEST_P(RoutinesSqlTest, InstallingAgainKeepsTheRoutines) {
    // SetUp has already installed the routines on this connection, so this is the second call; it
    // must neither fail on the existing ones nor leave them unusable.
    const Status again = installRoutines(connectionName());
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(scalar("Select DayName(2, 0)").toString(), "Sunday");
}

// Supplies the back ends as parameters; without it the TEST_P cases above would have nothing to
// run on.
QUORVANE_ON_EACH_BACKEND(RoutinesSqlTest);

}  // namespace
}  // namespace quorvane
