// The database's own routines (time and date texts, day numbers and day names) as C++ functions,
// and installRoutines, which makes them callable from SQL on a SQLite or PostgreSQL connection.
#pragma once

#include "common/result.h"

#include <QString>

namespace quorvane {

// Every routine returns at most ten characters, the width of the database's declared result:
// a longer text is cut to its first ten characters. rightLeft selects the language: 0 English,
// 1 Arabic. Date numbers are year * 10000 + month * 100 + day.

// Minutes since midnight as "HH:MM". value <= 0 gives "". With showAm = 1 hours above 12 lose
// 12 (0 stays 0, 12 stays 12) and a suffix follows: "p" when the hours before that are above 11,
// else "a" (rightLeft 0); "م" or "ص" (rightLeft 1); none for any other language. Hours and
// minutes have at least two digits: 810, 1, 0 gives "01:30p"; 810, 0, 0 gives "13:30".
QString sp_MinIndexToTimeStr(int value, int showAm, int rightLeft);
// A time number hhmm formatted as sp_MinIndexToTimeStr formats hours and minutes: the hours are
// the digits before the last two (0 for one or two digits), the minutes the last two digits,
// taken as they are (975 gives "09:75"). value <= 0 gives "".
QString sp_IntToTimeStr(int value, int showAm, int rightLeft);
// Day numbers from Saturday = 1 to Friday = 7: "Saturday" .. "Friday" (rightLeft 0), "السبت" ..
// "الجمعة" (rightLeft 1); "" for any other day number or language.
QString DayName(int dayNo, int rightLeft);
// The day number (Saturday = 1 .. Friday = 7) of a date number: a Hijri date number when
// hijri = 1 (converted with hijriToGregorian), otherwise Gregorian. 0 when the number is not a
// real day of its calendar (the database server refuses such a number with a conversion error).
int DateDayNo(int dateNumber, int hijri);
// DayName(DateDayNo(dateNumber, hijri), rightLeft); "" for a number that is not a real day.
QString DateDayName(int dateNumber, int hijri, int rightLeft);
// The eight digits of a date number, zero-padded on the left, as "DD/MM/YYYY" (rightLeft 0) or
// "YYYY/MM/DD" (rightLeft 1), without any calendar check (20151399 gives "99/13/2015"). "" for a
// number outside 1 .. 99999999 and for any other language.
QString IntToDateStr(int dateNumber, int rightLeft);

// Makes the routines above callable from SQL on the open connection registered under
// connectionName, under the same names (SQL compares them without regard to case, and the
// dialect layer drops a "dbo." owner prefix). A NULL argument gives a NULL result, and an
// argument outside the int range an error.
//  - SQLite: registered as deterministic functions on the connection's sqlite3 handle, running
//    the C++ above. The registration belongs to that handle: call again after every open.
//  - PostgreSQL: created with CREATE OR REPLACE FUNCTION (PL/pgSQL, int arguments, text result)
//    in the first schema of the connection's search_path, which keeps them; the Hijri
//    conversion of DateDayNo is the same arithmetic as hijriToGregorian.
// Fails for another driver, a closed or unknown connection, or with the driver's text.
Status installRoutines(const QString& connectionName);

}  // namespace quorvane
