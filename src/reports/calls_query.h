// The calls query ("Queries & Reports") and the day-by-day browse of stored calls, without
// widgets: the criteria as typed, their validation, the SQL of the query and of the deletion of
// unbilled calls, the readable criteria line, the fields calculated per row, and the SQL and
// caption of the browse screen. The query screen and a headless report share all of it.
//
// SQL is written in the system's dialect (docs/sql-dialect.md) and runs on every back end the
// translator serves. Nothing typed reaches SQL as typed: numbers enter only after they are
// checked to be whole numbers and are written back in their plain decimal form, and the texts of
// Phone, Code A and Code B enter only as quoted LIKE patterns (a quote typed there finds a quote).
//
// The User criterion: the user entries are extensions of Table_03 (the list shows department
// number, ": " and user name, and gives the extension number), so the criterion tests the
// extension column: "Calls.Ext = " first, or "Calls.Ext Between " first " And " second. Sorting
// by User orders by the user's name in the interface language, then the extension, then the
// date ("Order By Table_03.Name_e, Calls.Ext, Calls.Call_date" in English, Name_a in Arabic);
// grouping by User groups on the field Ext. The department condition is on Table_03.Dep_id.
#pragma once

#include "bilingual/screen_text.h"
#include "common/data_access.h"
#include "common/language.h"
#include "common/money.h"
#include "common/result.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <functional>

namespace quorvane {

class CostingEngine;

// The sorting choices of the query screen, in the order the screen lists them.
enum class CallsSort { DateTime, Key, Phone, Trunk, Extension, User, CodeA, CodeB };

// Every criterion of the query screen as the user left it: a tick per criterion and its boxes'
// texts as typed. Values of an unticked criterion are ignored.
struct CallsQueryCriteria {
    bool date = false;
    int dateFrom = 0;  // yyyymmdd; 0 is an empty box
    int dateTo = 0;

    bool time = false;
    QString timeFrom;  // "hh:mm" as typed; blanks and "_" of the mask are ignored
    QString timeTo;

    bool incoming = false;  // call types 1 .. 5 and the calls not answered (Con_Code > 1)
    bool internal = false;
    bool local = false;
    bool national = false;
    bool international = false;
    bool notAnswered = false;

    bool cityKey = false;     // counts only while national is ticked
    QString cityKeyCode;      // the chosen national key's code
    bool countryKey = false;  // counts only while international is ticked
    QString countryKeyCode;   // the chosen international key's code

    bool phone = false;
    QString phoneText;  // the beginning of the number

    bool duration = false;
    QString durationFrom;  // seconds
    QString durationTo;    // may stay empty: exactly durationFrom

    bool trunk = false;
    QString trunkFrom;
    QString trunkTo;  // may stay empty: exactly trunkFrom

    bool extension = false;
    QString extensionText;  // numbers and ranges: "101,105-110"

    bool user = false;
    QString userFirst;   // extension number of the first chosen user
    QString userSecond;  // extension number of the second one; empty when none is chosen

    bool codeA = false;
    QString codeAText;  // the beginning of Code_a
    bool codeB = false;
    QString codeBText;  // the beginning of Code_b

    bool department = false;
    QString departmentNumber;  // the chosen entry's part before ":"

    CallsSort sort = CallsSort::DateTime;
    bool printCriteria = false;  // the report shows the criteria line
    bool grouping = false;       // "Data grouping"; only with a sorting other than DateTime
};

// The numbered texts of the query screen. 113 is the select part of the query, the same text in
// both languages. 114 is this system's own: a department entry that is not a number.
enum CallsQueryTextId : qint32 {
    kCallsQueryDeleteWarning = 100,
    kCallsQueryBadDate = 101,
    kCallsQueryBadTime = 102,
    kCallsQueryBadCityKey = 103,
    kCallsQueryBadCountryKey = 104,
    kCallsQueryBadPhone = 105,
    kCallsQueryBadDuration = 106,
    kCallsQueryBadTrunk = 107,
    kCallsQueryBadExtension = 108,
    kCallsQueryBadUser = 109,
    kCallsQueryBadCodeA = 110,
    kCallsQueryBadCodeB = 111,
    kCallsQuerySelectPart = 113,
    kCallsQueryBadDepartment = 114,
};

// The select part: every column of Calls, the call type's names (TypeNameA, TypeNameE; inner
// join of Lists, restricted to list 1 by the query's Where), the key's names (KeyNameA,
// KeyNameE), the user's names (UserNameA, UserNameE) and the duration in the column of its call
// type (Di1 .. Di5, 0 in the others).
inline constexpr char kCallsQuerySelect[] =
    "Select Calls.*, Lists.Name_a As TypeNameA, Lists.Name_e As TypeNameE, "
    "Table_01.Name_a As KeyNameA, Table_01.Name_e As KeyNameE, "
    "Table_03.Name_a As UserNameA, Table_03.Name_e As UserNameE, "
    "Case When Calls.Call_type=1 Then Calls.Duration Else 0 End As Di1, "
    "Case When Calls.Call_type=2 Then Calls.Duration Else 0 End As Di2, "
    "Case When Calls.Call_type=3 Then Calls.Duration Else 0 End As Di3, "
    "Case When Calls.Call_type=4 Then Calls.Duration Else 0 End As Di4, "
    "Case When Calls.Call_type=5 Then Calls.Duration Else 0 End As Di5 "
    "From Calls Inner Join Lists On Lists.Item_id = Calls.Call_type "
    "Left Join Table_01 On Table_01.Key_id = Calls.Key_id "
    "Left Join Table_03 On Table_03.Ext = Calls.Ext";

inline constexpr ScreenText kCallsQueryTexts[] = {
    {kCallsQueryDeleteWarning,
     "سيتم إلغاء جميع المكالمات الهاتفية التي تقع ضمن النطاق المحدد في هذه الشاشة.",
     "All call records which satisfies the specified criteria will be erased."},
    {kCallsQueryBadDate, "التاريخ غير صحيح.", "Incorrect date."},
    {kCallsQueryBadTime, "الوقت غير صحيح.", "Incorrect time."},
    {kCallsQueryBadCityKey, "مفتاح المدينة غير صحيح.", "Incorrect city code."},
    {kCallsQueryBadCountryKey, "مفتاح الدولة غير صحيح.", "Incorrect country code."},
    {kCallsQueryBadPhone, "رقم الهاتف غير صحيح.", "Incorrect phone number."},
    {kCallsQueryBadDuration, "بيانات المدة غير صحيحة.", "Incorrect duration."},
    {kCallsQueryBadTrunk, "رقم الخط غير صحيح.", "Incorrect trunk."},
    {kCallsQueryBadExtension, "رقم التحويلة غير صحيح.", "Incorrect extension."},
    {kCallsQueryBadUser, "بيانات المستخدم غير صحيحة.", "Incorrect user."},
    {kCallsQueryBadCodeA, "بيانات كود-أ غير صحيحة.", "Incorrect Code A."},
    {kCallsQueryBadCodeB, "بيانات كود - ب غير صحيحة.", "Incorrect Code B."},
    {kCallsQuerySelectPart, kCallsQuerySelect, kCallsQuerySelect},
    {kCallsQueryBadDepartment, "بيانات القسم غير صحيحة.", "Incorrect department."},
};

// Captions of the query screen and the browse screen: titles, criteria, call types, sortings,
// options and buttons. The criteria line (callsQueryCriteriaText) names criteria by these.
enum CallsQueryCaptionId : qint32 {
    kCaptionQueryScreen = 1,
    kCaptionDate,
    kCaptionTime,
    kCaptionIncoming,
    kCaptionInternal,
    kCaptionLocal,
    kCaptionNational,
    kCaptionInternational,
    kCaptionNotAnswered,
    kCaptionCityKey,
    kCaptionCountryKey,
    kCaptionPhone,
    kCaptionDuration,
    kCaptionTrunk,
    kCaptionExtension,
    kCaptionUser,
    kCaptionCodeA,
    kCaptionCodeB,
    kCaptionDepartment,
    kCaptionSorting,
    kCaptionSortDateTime,
    kCaptionSortKey,
    kCaptionSortPhone,
    kCaptionSortTrunk,
    kCaptionSortExtension,
    kCaptionSortUser,
    kCaptionSortCodeA,
    kCaptionSortCodeB,
    kCaptionPrintCriteria,
    kCaptionDataGrouping,
    kCaptionOk,
    kCaptionDelete,
    kCaptionCancel,
    kCaptionAreYouSure,
    kCaptionBrowseScreen,
    kCaptionPrior,
    kCaptionNext,
    kCaptionPickDate,
    kCaptionPrint,
    kCaptionClose,
    kCaptionBrowseDateTitle,
    kCaptionBrowseDateLabel,
};

// Button and sorting captions carry "&&" for a literal "&", as widget captions take it.
inline constexpr ScreenText kCallsQueryCaptions[] = {
    {kCaptionQueryScreen, "الاستعلام والتقارير", "Queries & Reports"},
    {kCaptionDate, "التاريخ", "Date"},
    {kCaptionTime, "الوقت", "Time"},
    {kCaptionIncoming, "وارد", "Incoming"},
    {kCaptionInternal, "داخلي", "Internal"},
    {kCaptionLocal, "محلي", "Local"},
    {kCaptionNational, "مباشر", "National"},
    {kCaptionInternational, "دولي", "International"},
    {kCaptionNotAnswered, "مكالمات لم يتم الرد عليها", "Callses not answered"},
    {kCaptionCityKey, "مفتاح المدينة", "City key"},
    {kCaptionCountryKey, "مفتاح الدولة", "Country key"},
    {kCaptionPhone, "رقم الهاتف", "Phone"},
    {kCaptionDuration, "المدة", "Duration"},
    {kCaptionTrunk, "الخط", "Trunk"},
    {kCaptionExtension, "التحويلة", "Extension"},
    {kCaptionUser, "المستخدم", "User"},
    {kCaptionCodeA, "كود - أ", "Code A"},
    {kCaptionCodeB, "كود - ب", "Code B"},
    {kCaptionDepartment, "قسم محدد", "Specific dept."},
    {kCaptionSorting, "الترتيب", "Sorting"},
    {kCaptionSortDateTime, "التاريخ والوقت", "Date && time"},
    {kCaptionSortKey, "المفتاح", "Key"},
    {kCaptionSortPhone, "رقم الهاتف", "Phone"},
    {kCaptionSortTrunk, "الخط", "Trunk"},
    {kCaptionSortExtension, "التحويلة", "Extension"},
    {kCaptionSortUser, "المستخدم", "User"},
    {kCaptionSortCodeA, "كود - أ", "Code A"},
    {kCaptionSortCodeB, "كود - ب", "Code B"},
    {kCaptionPrintCriteria, "طباعة شروط الاستعلام", "Print criteria"},
    {kCaptionDataGrouping, "تجميع البيانات", "Data grouping"},
    {kCaptionOk, "موافق", "Ok"},
    {kCaptionDelete, "إلغاء", "Delete"},
    {kCaptionCancel, "إهمال", "Cancel"},
    {kCaptionAreYouSure, "هل أنت متأكد؟", "Are you sure?"},
    {kCaptionBrowseScreen, "استعراض المكالمات", "Browse Calls"},
    {kCaptionPrior, "السابق", "Prior"},
    {kCaptionNext, "التالي", "Next"},
    {kCaptionPickDate, "التاريخ", "date"},
    {kCaptionPrint, "طباعة", "Print"},
    {kCaptionClose, "إغلاق", "Close"},
    {kCaptionBrowseDateTitle, "استعراض المكالمات", "Browse calls"},
    {kCaptionBrowseDateLabel, "التاريخ", "Date"},
};

// The caption id of a sorting choice.
qint32 callsSortCaptionId(CallsSort sort);

// The dataset name the query is opened under.
inline constexpr char kCallsQueryDataSet[] = "Rep_405";

// 0 when the criteria can be queried, else the id of the first failing message, in this order:
// 101 date ticked with an empty or impossible date; 102 time ticked with a time that is empty
// or not a valid hh:mm (00:00 .. 23:59); 103 city key counted (ticked while national is) with a
// code that is empty or not a whole number; 104 the same for the country key; 105 phone ticked
// with an empty (blank) text; 106 duration ticked with a first box that is not a whole number,
// or a second box that is neither empty nor one; 107 the same for the trunk; 108 extension
// ticked with a text that gives no extension (see callsQueryConditions) or holds an item with
// more than two numbers ("1-2-3") or a number beyond the integer range; 109 user ticked with a
// first entry that is not an extension number, or a second entry that is neither empty nor one;
// 110, 111 Code A, Code B ticked with an empty (blank) text; 114 department ticked with an
// entry that is not a whole number. Whole numbers are decimal digits (blanks around them
// ignored) up to 2147483647.
int validateCallsQuery(const CallsQueryCriteria& criteria);

// The extension text with only its digits, "," and "-" kept ("10 1,a5-7" gives "101,5-7").
QString cleanExtensionText(QStringView text);

// The conditions of the ticked criteria, each in "(" ")", in this order: date, time, call types
// (one condition of the ticked types joined by " Or ": national, international, incoming,
// internal, local, not answered), phone, duration, trunk, extension, user, Code A, Code B,
// department. The extension text is cleaned and split at ","; empty items are skipped, an item
// "a-b" is a range, an item with one empty side ("5-", "-5") is the single number.
// Validation is not repeated here, but nothing unchecked enters the SQL: a ticked criterion (or a
// national or international key) whose values do not validate gives "(1=0)", which no call meets,
// so a deletion built without validation never reaches more calls than its valid criteria do.
// Times are written with two-digit hours ("8:30" as "08:30:00").
QStringList callsQueryConditions(const CallsQueryCriteria& criteria);

// "Order By " and the sorting's columns; User orders by the user's name in language.
QString callsQueryOrderBy(CallsSort sort, Language language);

// The query: the select part, " Where ", the conditions joined by " And " (followed by " And "
// when there are any), "(Lists.List_id=1)", then the sorting clause.
QString callsQuerySql(const CallsQueryCriteria& criteria, Language language);

// The deletion of the unbilled calls that meet the criteria: calls joined with their
// extensions (for the department), the conditions, and always "((Invoice_id Is Null) Or
// (Invoice_id=0))", so a call on an invoice is never deleted. With no criterion it deletes
// every unbilled call.
QString callsQueryDeleteSql(const CallsQueryCriteria& criteria);
// The number of calls that delete would remove, as one row with the field Calls_count.
QString callsQueryDeleteCountSql(const CallsQueryCriteria& criteria);

// What the criteria line names beside the typed values. Empty names fall back to the typed code
// or number.
struct CallsQueryNames {
    QString cityKey;     // the chosen national key as the list shows it
    QString countryKey;  // the chosen international key as the list shows it
    QString userFirst;   // the first user as the list shows it
    QString userSecond;  // the second user as the list shows it
    QString department;  // the chosen department as the list shows it
    // A date number as the screen shows dates; dd/mm/yyyy when not set.
    std::function<QString(int)> dateText;
};

// The readable line of the ticked criteria in language, in the order of the conditions:
// "(" caption ": " values ")  " per criterion, ranges as from " - " to; a single duration, trunk
// or user as "(" caption "= " value ")  "; Code A and Code B as "(" caption "= " text "* )  ";
// each call type as "(" caption ")  " or, with its key, "(" caption ": " key ")  "; the
// extensions as "(" cleaned text ")  ". Values are shown as typed (times and numbers trimmed).
QString callsQueryCriteriaText(const CallsQueryCriteria& criteria, Language language,
                               const CallsQueryNames& names = {});

// Whether the report groups: "Data grouping" ticked with a sorting other than DateTime.
bool callsQueryGrouped(const CallsQueryCriteria& criteria);
// The template: "Rep405-1" when grouping, else "Rep405-2".
QString callsQueryTemplate(bool grouping);
// The field the group header tests: Call_key, Phone, Trunk, Ext (Extension and User), Code_a,
// Code_b; empty for DateTime.
QString callsQueryGroupField(CallsSort sort);
// The group header's condition: db."<field>"; empty for DateTime.
QString callsQueryGroupCondition(CallsSort sort);

// The fields calculated for each row of the query.
struct CallsQueryRowValues {
    QString durStr;  // Duration as hh:mm:ss
    Money cost;      // CalcCallCost of the stored call; replaces the stored Cost
    Money c3;        // the cost when the call is local, else 0
    Money c4;        // the cost when the call is national, else 0
    Money c5;        // the cost when the call is international, else 0
};

// The calculated fields of row of rows (the query's result): the call record is read with
// storedCall and costed with engine. Fails with storedCall's error (a tariff that is not an
// amount) or the engine's ("Costing methods not defined.", a failed look-up).
Result<CallsQueryRowValues> callsQueryRowValues(CostingEngine& engine, const DataSet& rows,
                                                int row);

// Whether a row is printed: always with PrintZeroCost on, otherwise only when its cost is not 0.
bool callsQueryRowPrinted(Money cost, bool printZeroCost);

// The browse screen's dataset and its look-ups.
inline constexpr char kBrowseCallsDataSet[] = "Calls_Listdb";
inline constexpr char kBrowseCallTypesSql[] = "Select * From Lists Where List_id=1;";
inline constexpr char kBrowseUsersSql[] = "Select * From Table_03;";

// The calls of one day (yyyymmdd), ordered by their date and time.
QString browseCallsSql(int day);

// The first day the browse date dialog offers: the day of the earliest stored call, or today
// when there is none or it lies after today. Fails with the look-up's error.
Result<QDate> earliestCallDay(DataAccess& data, QDate today);

// The browse window's caption: the screen's caption in language, ": " and the day as shown.
QString browseCallsCaption(Language language, QStringView dayText);

}  // namespace quorvane
