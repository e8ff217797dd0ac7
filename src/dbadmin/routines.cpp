// The database routines in C++, their registration as SQLite functions, and their PL/pgSQL
// counterparts created on PostgreSQL.
#include "routines.h"

#include "sqlite_handle.h"

#include "common/date_time.h"

#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <sqlite3.h>

#include <cmath>
#include <limits>

namespace quorvane {
namespace {

// The declared result width of the routines.
constexpr qsizetype kResultWidth = 10;

// Pads to a minimum width only: 7 gives "07", while 123 stays "123", so long hour counts keep
// their digits here and are shortened later, in timeText.
QString twoDigits(int value) {
    return QString::number(value).rightJustified(2, u'0');
}

// Steps 3 and 4 shared by both time routines.
QString timeText(int hours, int minutes, int showAm, int rightLeft) {
    // Stays empty unless showAm is 1 and rightLeft is 0 or 1, so any other language still gets the
    // 12-hour figure but no letter.
    QString suffix;
    if (showAm == 1) {
        if (rightLeft == 0)
            suffix = hours > 11 ? QStringLiteral("p") : QStringLiteral("a");
        else if (rightLeft == 1)
            suffix = hours > 11 ? QStringLiteral("م") : QStringLiteral("ص");
        // Must come after the suffix is chosen: 13 picks "p" and only then becomes 1. Reducing
        // first would make every hour from 13 to 23 look like morning.
        if (hours > 12) hours -= 12;
    }
    // The cut matters only for very large inputs. Minute value 2147483647 without the suffix gives
    // 35791394 hours and 7 minutes, "35791394:07", which is eleven characters and comes back as
    // "35791394:0".
    return (twoDigits(hours) + u':' + twoDigits(minutes) + suffix).left(kResultWidth);
}

// ---- SQLite ----

// Reads argc integer arguments into out. A NULL argument sets a NULL result, anything that is
// not a whole number in the int range an error; both return false.
bool readInts(sqlite3_context* ctx, int argc, sqlite3_value** argv, int* out) {
    // The caller's out array needs room for argc values. Arguments are examined left to right and
    // the first NULL or bad one decides the result, so (NULL, 'abc') gives NULL while ('abc',
    // NULL) gives an error.
    for (int i = 0; i < argc; ++i) {
        sqlite3_value* v = argv[i];
        // Text that looks like a number is converted first, so '810' is accepted as the integer
        // 810, while 'abc' keeps its text type, leaves ok false and ends in the error below.
        const int type = sqlite3_value_numeric_type(v);
        if (type == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return false;
        }
        qint64 whole = 0;
        bool ok = false;
        if (type == SQLITE_INTEGER) {
            whole = sqlite3_value_int64(v);
            ok = true;
        } else if (type == SQLITE_FLOAT) {
            const double d = sqlite3_value_double(v);
            // Accepts 8.0 but not 8.5. The 4e18 bound lies below the 64-bit limit of about
            // 9.22e18, which keeps the following cast defined; converting an infinite or larger
            // double to qint64 would be undefined behaviour.
            ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 4e18;
            if (ok) whole = static_cast<qint64>(d);
        }
        // The comparison is done on the 64-bit value, so 2147483648 is refused here instead of
        // wrapping to a negative int at the narrowing below.
        if (!ok || whole < std::numeric_limits<int>::min() ||
            whole > std::numeric_limits<int>::max()) {
            // The message counts arguments from 1, as an SQL author does, while i counts from 0.
            const QByteArray msg = QStringLiteral("argument %1 is not an integer in the int range")
                                       .arg(i + 1)
                                       .toUtf8();
            sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
            return false;
        }
        out[i] = static_cast<int>(whole);
    }
    return true;
}

// Hands a C++ text to SQLite as the function's result. An empty text becomes '' and not NULL, so
// NULL results come only from NULL arguments.
void resultText(sqlite3_context* ctx, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy during the call. That is required because
    // utf8 is destroyed when this function returns.
    sqlite3_result_text(ctx, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The pattern of all the wrappers below: the array has as many elements as the argCount registered
// for the routine, and when readInts returns false it has already set the NULL or error result, so
// nothing else may be set.
void sqlMinIndexToTimeStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int a[3];
    if (readInts(ctx, argc, argv, a)) resultText(ctx, sp_MinIndexToTimeStr(a[0], a[1], a[2]));
}
void sqlIntToTimeStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int a[3];
    if (readInts(ctx, argc, argv, a)) resultText(ctx, sp_IntToTimeStr(a[0], a[1], a[2]));
}
void sqlDayName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int a[2];
    if (readInts(ctx, argc, argv, a)) resultText(ctx, DayName(a[0], a[1]));
}
// The one wrapper with an integer result; a number that is not a real day reaches SQL as 0, not as
// NULL.
void sqlDateDayNo(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int a[2];
    if (readInts(ctx, argc, argv, a)) sqlite3_result_int(ctx, DateDayNo(a[0], a[1]));
}
void sqlDateDayName(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int a[3];
    if (readInts(ctx, argc, argv, a)) resultText(ctx, DateDayName(a[0], a[1], a[2]));
}
void sqlIntToDateStr(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    int a[2];
    if (readInts(ctx, argc, argv, a)) resultText(ctx, IntToDateStr(a[0], a[1]));
}

// One row of the registration table. The function pointer has the signature SQLite requires for
// scalar functions.
struct SqliteRoutine {
    const char* name;
    int argCount;
    void (*function)(sqlite3_context*, int, sqlite3_value**);
};

// Each argCount must equal the array length in its wrapper. SQLite rejects a call with a different
// number of arguments before the wrapper runs, which is why the wrappers don't check argc
// themselves; a larger count here would make readInts write past the array.
constexpr SqliteRoutine kSqliteRoutines[] = {
    {"sp_MinIndexToTimeStr", 3, sqlMinIndexToTimeStr},
    {"sp_IntToTimeStr", 3, sqlIntToTimeStr},
    {"DayName", 2, sqlDayName},
    {"DateDayNo", 2, sqlDateDayNo},
    {"DateDayName", 3, sqlDateDayName},
    {"IntToDateStr", 2, sqlIntToDateStr},
};

// Registers the table row by row on the native handle and stops at the first failure; rows
// registered before it stay registered.
Status installOnSqlite(const QSqlDatabase& db) {
    const Result<sqlite3*> handle = sqliteHandle(db);
    if (!handle) return Status::failure(handle.error());
    sqlite3* sqlite = handle.value();
    for (const SqliteRoutine& r : kSqliteRoutines) {
        // The deterministic flag holds because each result depends on the arguments alone, and a
        // routine added to the table must keep to that. The null pointers mean no user data, no
        // aggregate callbacks and no destructor. Registering the same name, argument count and
        // encoding again replaces the earlier function, so a repeated call does no harm.
        const int rc = sqlite3_create_function_v2(sqlite, r.name, r.argCount,
                                                  SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                  r.function, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return Status::failure(
                QStringLiteral("cannot register %1: %2")
                    .arg(QLatin1String(r.name), QString::fromUtf8(sqlite3_errstr(rc))));
    }
    return {};
}

// ---- PostgreSQL ----

// The same contracts as the C++ functions; the Hijri arithmetic of datedayno repeats
// hijriToGregorian step by step in double precision, so both back ends agree on every day.
const QStringList& postgresRoutines() {
    // The order matters: PostgreSQL by default checks the body of an SQL-language function when it
    // is created, so qv_timetext must precede the two time routines, and dayname and datedayno
    // must precede datedayname. STRICT gives NULL for a NULL argument, matching readInts. The
    // names are lower case because PostgreSQL folds unquoted names that way. A change to a C++
    // routine needs the same change here.
    static const QStringList statements = {
        // Formatting shared by both time routines, as timeText is in C++.
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION qv_timetext(h int, m int, showam int, rightleft int)
RETURNS text LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    suffix text := '';
BEGIN
    IF showam = 1 THEN
        IF rightleft = 0 THEN
            suffix := CASE WHEN h > 11 THEN 'p' ELSE 'a' END;
        ELSIF rightleft = 1 THEN
            suffix := CASE WHEN h > 11 THEN 'م' ELSE 'ص' END;
        END IF;
        IF h > 12 THEN h := h - 12; END IF;
    END IF;
    RETURN left(CASE WHEN h < 10 THEN '0' ELSE '' END || h::text || ':' ||
                CASE WHEN m < 10 THEN '0' ELSE '' END || m::text || suffix, 10);
END $$)"),
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION sp_minindextotimestr(fvalue int, showam int, rightleft int)
RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN fvalue <= 0 THEN ''
                ELSE qv_timetext(fvalue / 60, fvalue % 60, showam, rightleft) END
$$)"),
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION sp_inttotimestr(fvalue int, showam int, rightleft int)
RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE WHEN fvalue <= 0 THEN ''
                ELSE qv_timetext(fvalue / 100, fvalue % 100, showam, rightleft) END
$$)"),
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION dayname(dayno int, rightleft int)
RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE
        WHEN dayno < 1 OR dayno > 7 THEN ''
        WHEN rightleft = 0 THEN (ARRAY['Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday',
                                       'Thursday', 'Friday'])[dayno]
        WHEN rightleft = 1 THEN (ARRAY['السبت', 'الاحد', 'الاثنين', 'الثلاثاء', 'الاربعاء',
                                       'الخميس', 'الجمعة'])[dayno]
        ELSE '' END
$$)"),
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION datedayno(pdate int, hijri int)
RETURNS int LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE
    y bigint;
    m bigint;
    d bigint;
    a bigint;
    e bigint;
    g bigint;
    guard int;
BEGIN
    IF pdate <= 0 THEN RETURN 0; END IF;
    y := pdate / 10000;
    m := pdate / 100 % 100;
    d := pdate % 100;
    IF hijri = 1 THEN
        IF m < 1 OR m > 12 OR d < 1 OR d > 30 THEN RETURN 0; END IF;
        y := y - 1;
        m := m - 1;
        a := trunc((y * 10631 + 14)::float8 / 30.0::float8) + d
             + trunc(m::float8 * 29.5::float8 + 0.5::float8) + 227015;
        y := trunc(a::float8 / 365.25::float8) + 3;
        guard := 0;
        LOOP
            y := y - 1;
            e := a + y / 100 + y / 4000 - trunc(y::float8 * 365.25::float8 - 365::float8)
                 - y / 400 - 2;
            guard := guard + 1;
            IF guard > 100 THEN RETURN 0; END IF;
            EXIT WHEN e >= 60;
        END LOOP;
        m := trunc(e::float8 / 30.6::float8) + 3;
        guard := 0;
        LOOP
            m := m - 1;
            g := trunc(m::float8 * 30.6::float8 - 32.4::float8);
            guard := guard + 1;
            IF guard > 100 THEN RETURN 0; END IF;
            EXIT WHEN g < e;
        END LOOP;
        d := e - g;
        IF m > 12 THEN
            m := m - 12;
            y := y + 1;
        END IF;
        IF y * 10000 + m * 100 + d <= 0 THEN RETURN 0; END IF;
    END IF;
    IF y < 1 OR y > 999999 OR m < 1 OR m > 12 OR d < 1 OR
       d > extract(day FROM make_date(y::int, m::int, 1) + interval '1 month - 1 day') THEN
        RETURN 0;
    END IF;
    RETURN (extract(dow FROM make_date(y::int, m::int, d::int))::int + 1) % 7 + 1;
END $$)"),
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION datedayname(pdate int, hijri int, rightleft int)
RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT dayname(datedayno(pdate, hijri), rightleft)
$$)"),
        QStringLiteral(R"(
CREATE OR REPLACE FUNCTION inttodatestr(pdate int, rightleft int)
RETURNS text LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT CASE
        WHEN pdate < 1 OR pdate > 99999999 THEN ''
        WHEN rightleft = 0 THEN substr(lpad(pdate::text, 8, '0'), 7, 2) || '/' ||
                                substr(lpad(pdate::text, 8, '0'), 5, 2) || '/' ||
                                substr(lpad(pdate::text, 8, '0'), 1, 4)
        WHEN rightleft = 1 THEN substr(lpad(pdate::text, 8, '0'), 1, 4) || '/' ||
                                substr(lpad(pdate::text, 8, '0'), 5, 2) || '/' ||
                                substr(lpad(pdate::text, 8, '0'), 7, 2)
        ELSE '' END
$$)"),
    };
    return statements;
}

// Runs the statements in list order, one at a time. No transaction is opened here, so functions
// created before a failure remain unless the caller's own transaction is rolled back.
Status installOnPostgres(const QSqlDatabase& db) {
    QSqlQuery query(db);
    for (const QString& statement : postgresRoutines()) {
        if (!query.exec(statement)) return Status::failure(query.lastError().text());
    }
    return {};
}

}  // namespace

QString sp_MinIndexToTimeStr(int value, int showAm, int rightLeft) {
    if (value <= 0) return {};
    // Hours do not wrap at 24: 1500 gives "25:00", or "13:00p" with showAm 1 and rightLeft 0.
    return timeText(value / 60, value % 60, showAm, rightLeft);
}

QString sp_IntToTimeStr(int value, int showAm, int rightLeft) {
    // Besides negative values this catches 0, so midnight exactly is shown as an empty text; 5
    // gives "00:05".
    if (value <= 0) return {};
    return timeText(value / 100, value % 100, showAm, rightLeft);
}

QString DayName(int dayNo, int rightLeft) {
    static const char16_t* const english[] = {u"Saturday",  u"Sunday",   u"Monday", u"Tuesday",
                                              u"Wednesday", u"Thursday", u"Friday"};
    static const char16_t* const arabic[] = {u"السبت",    u"الاحد",  u"الاثنين", u"الثلاثاء",
                                             u"الاربعاء", u"الخميس", u"الجمعة"};
    // Guards the array indexes below, and also turns the 0 that DateDayNo answers for an unreal
    // day into an empty name, which DateDayName relies on.
    if (dayNo < 1 || dayNo > 7) return {};
    if (rightLeft == 0) return QString::fromUtf16(english[dayNo - 1]);
    if (rightLeft == 1) return QString::fromUtf16(arabic[dayNo - 1]);
    return {};
}

int DateDayNo(int dateNumber, int hijri) {
    // Any hijri value other than 1 leaves the number unconverted, so it is read as Gregorian.
    int gregorian = dateNumber;
    if (hijri == 1) {
        gregorian = hijriToGregorian(dateNumber);
        // hijriToGregorian hands back its input when it cannot convert; a Hijri day and its
        // Gregorian day never share a number (the years lie centuries apart).
        if (gregorian == dateNumber) return 0;
    }
    const QDate date = dateFromNumber(gregorian);
    // An invalid date must be caught before the weekday is asked for; 0 lies outside 1 to 7 and so
    // cannot be mistaken for a day.
    return date.isValid() ? dayNoFromSaturday(date) : 0;
}

QString DateDayName(int dateNumber, int hijri, int rightLeft) {
    return DayName(DateDayNo(dateNumber, hijri), rightLeft);
}

QString IntToDateStr(int dateNumber, int rightLeft) {
    // The upper bound keeps the number within eight digits, so the fixed positions cut out below
    // always line up.
    if (dateNumber < 1 || dateNumber > 99999999) return {};
    // Padding puts the year at positions 0 to 3, the month at 4 and 5, the day at 6 and 7. The
    // number 101 becomes "00000101" and, with rightLeft 0, "01/01/0000".
    const QString digits = QString::number(dateNumber).rightJustified(8, u'0');
    if (rightLeft == 0) return digits.mid(6, 2) + u'/' + digits.mid(4, 2) + u'/' + digits.left(4);
    if (rightLeft == 1) return digits.left(4) + u'/' + digits.mid(4, 2) + u'/' + digits.mid(6, 2);
    return {};
}

Status installRoutines(const QString& connectionName) {
    // The false argument looks the connection up without opening it, so a closed connection is
    // reported below rather than opened as a side effect.
    const QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid())
        return Status::failure(QStringLiteral("no connection named \"%1\"").arg(connectionName));
    if (!db.isOpen())
        return Status::failure(
            QStringLiteral("the connection \"%1\" is not open").arg(connectionName));
    if (db.driverName() == u"QSQLITE") return installOnSqlite(db);
    if (db.driverName() == u"QPSQL") return installOnPostgres(db);
    return Status::failure(
        QStringLiteral("no database routines for the driver %1").arg(db.driverName()));
}

}  // namespace quorvane
