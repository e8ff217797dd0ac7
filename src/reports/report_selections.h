// The report catalogue's selections: for each printed report, the choices of its selection
// screen, how they are checked, the SQL of its datasets, the template it prints and the values
// filled in while it prints; the texts of those screens in both languages; where templates are
// found. The report screens and the command-line reports share these, so both select, check and
// print alike. No widgets here: every function takes the screen's choices as plain values.
#pragma once

#include "bilingual/screen_text.h"
#include "common/data_access.h"
#include "common/language.h"
#include "common/money.h"
#include "common/result.h"
#include "common/setup_data.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QVariant>

#include <array>
#include <optional>
#include <vector>

namespace quorvane {

class CostingEngine;

// Named values handed to a loaded report: texts as QString, flags as bool. The values are plain
// data, not expressions to evaluate, so a quote in a firm name prints as typed.
using ReportVariables = QHash<QString, QVariant>;

// Texts shared by every report screen, and the template loading failure.
enum ReportText : qint32 {
    kReportOk = 1,
    kReportCancel = 2,
    kReportCantLoad = 100,  // followed by a line break, the folder and the name
};
inline constexpr ScreenText kReportTexts[] = {
    {kReportOk, "موافق", "Ok"},
    {kReportCancel, "إلغاء", "Cancel"},
    {kReportCantLoad, "لم يمكن تحميل ملف التقرير.", "Can't load report file."},
};

// The template file of report name in folder: name + "e" + extension for English when that file
// exists, otherwise name + extension; Arabic uses name + extension only. extension may be given
// with or without its leading "."; folder with or without a trailing "/". Empty when no such
// file exists.
QString findReportTemplate(const QString& folder, const QString& name, Language language,
                           const QString& extension);
// The user log's own rule: the letter "e" goes before the name in English ("eUserLog"), nothing
// in Arabic, and there is no fall-back to the other file. Empty when the file does not exist.
QString findPrefixedReportTemplate(const QString& folder, const QString& name, Language language,
                                   const QString& extension);
// "Can't load report file." in language, a line break, then folder and name joined by "/" (a
// folder already ending in "/" gets none).
QString reportLoadError(const QString& folder, const QString& name, Language language);

// The values every loaded report receives: "FirmName", "FirmName_" and "_FirmName" hold the
// setting FirmName; "_FooterText", "FooterText" and "FooterText_" hold FooterText.
ReportVariables reportCommonVariables(const TSetupDataRec& settings);

// A code list of table Lists as a look-up dataset ("Select * From Lists Where List_id=n;"), and
// the extensions ("Select * From Table_03;").
QString codeListSql(int listId);
QString extensionListSql();
// A numbered entry as look-up lists show it: "3: Sales".
QString numberedName(qint64 number, const QString& name);

// The total stored Duration per call type 1 .. 5 ([0] is type 1) of rows holding the columns
// Call_type and Duration; rows of other call types add nothing, a null Duration adds 0.
std::array<qint64, 5> durationsByCallType(const DataSet& rows);

// "Keys & Prices" (Rep400): the keys of Table_01 by range and sorting.
enum class Rep400Range {
    None = -1,  // no range chosen (cleared by a sorting); lists every key, as All does
    All = 0,
    Incoming,
    Internal,
    Local,
    National,
    International,
};
enum class Rep400Sort { NoSort, ArabicName, EnglishName, Code, Group };
struct Rep400Selection {
    Rep400Range range = Rep400Range::All;
    Rep400Sort sort = Rep400Sort::NoSort;
};
// The selection after the user chooses sort: "By Group" selects International; any other
// sorting clears International when it was the range (no range is then chosen) and keeps any
// other range.
Rep400Selection rep400ChooseSort(Rep400Selection selection, Rep400Sort sort);
// "Select * From Table_01 ", "Where Key_Type=n" for a range of one call type, " Order By ",
// "Key_Type, " and Key_id, Name_a, Name_e, Key_Code or Group_id by the sorting.
QString rep400Sql(const Rep400Selection& selection);
inline constexpr char kRep400DataSet[] =
    "Rep_400DB";  // look-ups of lists 1, 2, 3: "Rep_400Q1" .. "Q3"
enum Rep400Text : qint32 {
    kRep400Caption = 1,
    kRep400RangeCaption = 10,
    kRep400RangeAll,
    kRep400RangeIncoming,
    kRep400RangeInternal,
    kRep400RangeLocal,
    kRep400RangeNational,
    kRep400RangeInternational,
    kRep400SortCaption = 20,
    kRep400SortNone,
    kRep400SortArabicName,
    kRep400SortEnglishName,
    kRep400SortCode,
    kRep400SortGroup,
};
inline constexpr ScreenText kRep400Texts[] = {
    {kRep400Caption, "المفاتيح والأسعار", "Keys & Prices"},
    {kRep400RangeCaption, "المجال", "Range"},
    {kRep400RangeAll, "كل السجلات", "All records"},
    {kRep400RangeIncoming, "وارد", "Incoming"},
    {kRep400RangeInternal, "داخلي", "Internal"},
    {kRep400RangeLocal, "محلي", "Local"},
    {kRep400RangeNational, "مباشر", "National"},
    {kRep400RangeInternational, "دولي", "International"},
    {kRep400SortCaption, "الترتيب", "Sorting"},
    {kRep400SortNone, "بدون ترتيب", "No Sort"},
    {kRep400SortArabicName, "حسب الاسم العربي", "By Arabic name"},
    {kRep400SortEnglishName, "حسب الاسم الإنجليزي", "By English name"},
    {kRep400SortCode, "حسب الكود/الرقم", "By Code/Number"},
    {kRep400SortGroup, "حسب المجموعة", "By Group"},
};

// "Access codes" (Rep401).
enum class Rep401Sort { AccessCode, Description };
// "Select * From Table_02 Order By Acc_code" or "... Order By Acc_text".
QString rep401Sql(Rep401Sort sort);
inline constexpr char kRep401DataSet[] = "Rep_401";
enum Rep401Text : qint32 {
    kRep401Caption = 1,
    kRep401SortCaption = 20,
    kRep401SortAccessCode,
    kRep401SortDescription,
};
inline constexpr ScreenText kRep401Texts[] = {
    {kRep401Caption, "رموز التشغيل", "Access codes"},
    {kRep401SortCaption, "الترتيب", "Sorting"},
    {kRep401SortAccessCode, "رمز التشغيل", "Access code"},
    {kRep401SortDescription, "الوصف", "Description"},
};

// Departments with their extensions (Rep402, printed without a selection screen): the
// departments of list 4 joined with the extensions of Table_03 that belong to them, as Dep_id,
// DepName, Ext and ExtName (names in language), ordered by department and extension.
// Departments without extensions and extensions without a listed department are left out.
QString rep402Sql(Language language);
inline constexpr char kRep402DataSet[] = "Rep_402db";
enum Rep402Text : qint32 { kRep402Caption = 1 };
inline constexpr ScreenText kRep402Texts[] = {
    {kRep402Caption, " قوائم الأقسام والتحويلات", "Departments & Extensions Lists"},
};

// "Extensions List" (Rep403).
enum class Rep403Sort { ExtNumber, UserName, DeptNumber };
// "Select * From Table_03 Order By " and Ext, Name_a or Dep_id.
QString rep403Sql(Rep403Sort sort);
inline constexpr char kRep403DataSet[] = "Rep_403DB";  // departments: "Rep_403Q1"
enum Rep403Text : qint32 {
    kRep403Caption = 1,
    kRep403SortCaption = 20,
    kRep403SortExtNumber,
    kRep403SortUserName,
    kRep403SortDeptNumber,
};
inline constexpr ScreenText kRep403Texts[] = {
    {kRep403Caption, "قوائم التحويلات", "Extensions List"},
    {kRep403SortCaption, "الترتيب", "Sorting"},
    {kRep403SortExtNumber, "رقم التحويلة", "Ext. number"},
    {kRep403SortUserName, "اسم المستخدم", "User name"},
    {kRep403SortDeptNumber, "رقم القسم", "Dept. number"},
};

// "Calls for a specific day" (Rep404). The calls of day ordered by Call_date, as the selection
// screen asks for them (date number between day and day) ...
QString rep404Sql(const QDate& day);
// ... and as the browse screen asks for the day it shows (the day's text in style 112).
QString rep404BrowsedDaySql(const QDate& day);
inline constexpr char kRep404DataSet[] = "Rep_404db";  // call types "Rep_404Q1", users "Rep_404Q2"
// Tags 201 .. 205 ([0] is 201): the total duration of the listed calls of call type 1 .. 5 as
// "hh:mm:ss".
std::array<QString, 5> rep404DurationTags(const DataSet& calls);
// Tag 200: its text with every "@" replaced by the date as shown.
QString rep404Title(const QString& text, const QString& dayText);
enum Rep404Text : qint32 { kRep404Caption = 1, kRep404Date = 10 };
inline constexpr ScreenText kRep404Texts[] = {
    {kRep404Caption, "المكالمات ليوم محدد", "Calls for a specific day"},
    {kRep404Date, "التاريخ", "Date"},
};

// "Not Billed Extensions" (Rep406): the unbilled calls (Invoice_id null or 0) whose call day
// lies from..to, both included. A null date counts as day number 0.
struct Rep406Selection {
    QDate from, to;           // "Starting from", "To"
    bool onlyTotals = false;  // "Only totals"
};
// "TRep406Rs": every unbilled call of the range, ordered by extension.
QString rep406TotalsSql(const QDate& from, const QDate& to);
inline constexpr char kRep406TotalsDataSet[] = "TRep406Rs";
// "Rep_406db": every unbilled call of the range with its columns of Calls and TypeName (call
// type), KeyName (tariff key), Acc_text (access code), Dep_id, DepName (department) and ExtName
// (user), names in language, ordered by extension and call date. A call whose type, key, access
// code, extension or department is not listed keeps its row with those names null.
QString rep406CallsSql(const QDate& from, const QDate& to, Language language);
// "Rep_406db2": one row per extension with unbilled calls in the range: Ext, ExtName, Dep_id,
// DepName (names in language), Calls_count and Duration (the summed Duration), ordered by Ext.
QString rep406ExtensionsSql(const QDate& from, const QDate& to, Language language);
// "Rep406-2" over "Rep_406db2" with only totals, else "Rep406-1" over "Rep_406db".
QString rep406Template(bool onlyTotals);
QString rep406DataSet(bool onlyTotals);

// One extension's unbilled calls as the totals count them. [0] is call type 1.
struct ExtensionTotals {
    qint32 ext = 0;
    std::array<qint64, 5> duration{};  // stored Duration in seconds per call type
    std::array<Money, 5> cost{};       // cost per call type

    Money total() const;
};
// The calculated Cost of a Calls row: CalcCallCost of the row's call record (storedCall).
// Fails with the record's or the costing's error.
Result<Money> storedCallCost(CostingEngine& engine, const DataSet& rows, int row);
// The per-extension totals of the "TRep406Rs" rows, in row order: each row is costed; a call
// whose cost is 0 is skipped unless printZeroCost; a counted call whose extension differs from
// the previous counted call's starts a new entry. Durations add the stored Duration, not the
// duration left after free time. A call type outside 1 .. 5 adds nothing but still counts for
// its extension's entry. The first row that cannot be costed fails the whole with its error.
Result<std::vector<ExtensionTotals>> rep406Totals(CostingEngine& engine, const DataSet& rows,
                                                  bool printZeroCost);
// The entry of ext; nullptr when it has none.
const ExtensionTotals* findExtensionTotals(const std::vector<ExtensionTotals>& totals, qint32 ext);
// Whether a detail row of this cost is printed: always with printZeroCost, else when it is not 0.
bool printsDetailRow(Money cost, bool printZeroCost);
// Tag 200: its text with the first "@" replaced by the first date and the next "@" by the
// second, both as shown; further "@" stay.
QString rep406Title(const QString& text, const QString& fromText, const QString& toText);
// The texts of one extension's tags: 201 .. 205 the durations of call types 1 .. 5 as
// "hh:mm:ss"; 211 .. 215 the costs formatted "#,0.00", empty when 0; 220 the sum of the five
// costs rounded by ApplyCostRounding(rounding), formatted "#,0.00", empty when 0. An extension
// without an entry (nullptr) shows zero durations and empty costs.
QHash<int, QString> rep406ExtensionTags(const ExtensionTotals* totals, qint32 rounding);
enum Rep406Text : qint32 {
    kRep406Caption = 1,
    kRep406From = 10,
    kRep406To,
    kRep406OnlyTotals,
};
inline constexpr ScreenText kRep406Texts[] = {
    {kRep406Caption, "التحويلات التي لم تحاسب", "Not Billed Extensions"},
    {kRep406From, "إعتباراً من", "Starting from"},
    {kRep406To, "إلى", "To"},
    {kRep406OnlyTotals, "الإجماليات فقط", "Only totals"},
};

// "Invoices Reports" (Rep408).
enum class Rep408Range {
    InvoiceGroup,    // "Group of invoices": invoice numbers invoiceFrom .. invoiceTo
    ExtensionGroup,  // "Specific extension": extensions extFrom .. extTo
    Customer,        // "Specific customer"
    DateRange,       // "Date range": invoice days from .. to
    Department,      // "Specific dept."
    AllDepartments,  // "All departments": no condition
};
enum class Rep408Posting { All, Posted, Unposted };
enum class Rep408Calls { Totals, Detailed };
// The boxes hold the text as typed; every number is checked before it enters SQL.
struct Rep408Selection {
    Rep408Range range = Rep408Range::AllDepartments;
    QString invoiceFrom, invoiceTo;
    QString extFrom, extTo;
    QString customer;
    QDate from, to;      // a null date counts as day number 0
    QString department;  // the chosen department's number; empty when none is chosen
    Rep408Posting posting = Rep408Posting::All;
    Rep408Calls calls = Rep408Calls::Totals;
    bool showLocal = false;  // "Show local calls"
};
// 0 when the selection may be printed, else the id of its message in kRep408Texts: "Specific
// dept." without a department or with one that is not a whole number: kRep408BadDepartment;
// "Specific customer" with a blank name: kRep408BadCustomer; "Group of invoices" with either box
// empty or not a whole number: kRep408BadInvoices; "Specific extension" likewise:
// kRep408BadExtensions. Boxes are read without surrounding blanks.
qint32 rep408Validation(const Rep408Selection& selection);
// The where clause: " Where " followed by the conditions of the range and of the posting, each
// in parentheses, joined by " And "; empty when neither has one. The customer's name (without
// surrounding blanks) enters only as a quoted literal. Fails with the validation message in
// language.
Result<QString> rep408WhereClause(const Rep408Selection& selection, Language language);
// "Rep_408db": the invoices of the where clause with their extension's Dep_id, ordered by
// department, extension, invoice date and number. Invoices whose extension is not in Table_03
// are not listed.
QString rep408InvoicesSql(const QString& whereClause);
// "Rep_408db2": the calls of one invoice with TypeNameA, TypeNameE (call type) and KeyNameA,
// KeyNameE (tariff key), ordered by Call_id.
QString rep408CallsSql(qint64 invoiceId);
inline constexpr char kRep408InvoicesDataSet[] = "Rep_408db";
inline constexpr char kRep408CallsDataSet[] = "Rep_408db2";  // departments: "Rep_408Q"
// "Rep408-3" for Detailed; for Totals "Rep408-2" with "All departments", else "Rep408-1".
QString rep408Template(const Rep408Selection& selection);
// The variables of "Detailed": "T1" .. "T3" from InvTail1 .. InvTail3 (each only when not
// blank), "ShowLocal" (bool), "PrintZeroCost" (bool) and "ExtraName".
ReportVariables rep408DetailedVariables(const TSetupDataRec& settings, bool showLocal);
// Tag 200: ExtraName when an extra-cost type is configured (ExtraCostType not 0); no value
// otherwise (the template's text stays).
std::optional<QString> rep408ExtraNameTag(const TSetupDataRec& settings);
enum Rep408Text : qint32 {
    kRep408Caption = 1,
    kRep408RangeCaption = 10,
    kRep408RangeInvoices,
    kRep408RangeExtension,
    kRep408RangeCustomer,
    kRep408RangeDates,
    kRep408RangeDepartment,
    kRep408RangeAllDepartments,
    kRep408From,
    kRep408To,
    kRep408PostingCaption = 20,
    kRep408PostingAll,
    kRep408PostingPosted,
    kRep408PostingUnposted,
    kRep408CallsCaption = 30,
    kRep408CallsTotals,
    kRep408CallsDetailed,
    kRep408ShowLocal,
    kRep408BadDepartment = 100,
    kRep408BadCustomer,
    kRep408BadInvoices,
    kRep408BadExtensions,
};
inline constexpr ScreenText kRep408Texts[] = {
    {kRep408Caption, "تقارير الفواتير", "Invoices Reports"},
    {kRep408RangeCaption, "مجال الفواتير", "Invoices  range"},
    {kRep408RangeInvoices, "مجموعة فواتير", "Group of invoices"},
    {kRep408RangeExtension, "تحويلة محددة", "Specific extension"},
    {kRep408RangeCustomer, "عميل محدد", "Specific customer"},
    {kRep408RangeDates, "فترة محددة", "Date range"},
    {kRep408RangeDepartment, "قسم محدد", "Specific dept."},
    {kRep408RangeAllDepartments, "كل الأقسام", "All departments"},
    {kRep408From, "من", "From"},
    {kRep408To, "إلى", "To"},
    {kRep408PostingCaption, "الترحيل", "Posting"},
    {kRep408PostingAll, "كل السجلات", "All records"},
    {kRep408PostingPosted, "مرحّلة", "Posted"},
    {kRep408PostingUnposted, "غير مرحّلة", "Unposted"},
    {kRep408CallsCaption, "المكالمات", "Calls"},
    {kRep408CallsTotals, "إجماليات", "Totals"},
    {kRep408CallsDetailed, "تفصيلي", "Detailed"},
    {kRep408ShowLocal, "إظهار المكالمات المحلية", "Show local calls"},
    {kRep408BadDepartment, "بيانات القسم غير صحيحة.", "Incorrect department."},
    {kRep408BadCustomer, "بيانات العميل غير صحيحة.", "Incorrect customer."},
    {kRep408BadInvoices, "أرقام الفواتير غير صحيحة.", "Incorrect invoices range."},
    {kRep408BadExtensions, "مجال التحويلات غير صحيح.", "Incorrect extensions range."},
};

// "Extensions Usage Rate" (Rep409): the extensions with calls of the ticked call types, in the
// extension range and the period, each with its calls' total duration in hours.
struct Rep409Selection {
    std::array<bool, 5> callTypes{};  // [0] "Incoming" .. [4] "International"; none: every type
    bool allExtensions = true;        // unticked: extensions extFrom .. extTo, or extFrom alone
    QString extFrom, extTo;           // as typed
    bool dateRange = false;
    QDate from, to;
};
// 0 when the selection may be printed, else the id of its message in kRep409Texts: with
// "All extensions" unticked, an empty first box, a box that is not a whole number, or boxes
// that do not form a whole number when written one after the other (boxes read without
// surrounding blanks): kRep409BadExtensions; "Date range" ticked with either date empty
// (null or invalid): kRep409BadDate.
qint32 rep409Validation(const Rep409Selection& selection);
// The conditions joined by " And ": the ticked call types as " ( " "(Call_Type=n)" joined by
// " OR " " ) "; "Ext =" a when the second box is empty, else "(Ext Between a And b)"; the period
// as "(Call_date Between '<from> 00:00:00' And '<to> 23:59:59' )"; always "(Duration > 0)".
// Assumes a selection that passed rep409Validation.
QString rep409Conditions(const Rep409Selection& selection);
// "Rep_409": "Select DISTINCT Ext From Calls where " and the conditions, ordered by Ext. Fails
// with the validation message in language.
Result<QString> rep409Sql(const Rep409Selection& selection, Language language);
inline constexpr char kRep409DataSet[] = "Rep_409";
// The criteria on Calls of one extension's Dur: "Ext=" ext, and the call types and the period of
// the selection. Dur is restricted by the same call types and period as the list of extensions,
// not summed over every call the extension ever made: a rate "for Local calls in March" counts
// the local calls of March. (The extension range needs no repeating: Dur is one extension's.)
QString rep409DurCriteria(const Rep409Selection& selection, qint32 ext);
// Seconds in whole hours: a remainder above half an hour rounds up, otherwise down (1800 s is
// 0 hours, 1801 s is 1).
qint64 roundedHours(qint64 seconds);
// The Dur of ext: the sum of Duration over rep409DurCriteria in rounded hours (0 when no call
// matches). Fails with the data access error.
Result<qint64> rep409Dur(DataAccess& data, const Rep409Selection& selection, qint32 ext);
// "MemH": "Rate for # Calls @" with "#" the names of the ticked call types joined by "/" (all
// five joined by "\" when none is ticked) and "@" "In " followed by the dates as shown joined by
// "  --  " with "Date range", else nothing; in language.
QString rep409Title(const Rep409Selection& selection, Language language, const QString& fromText,
                    const QString& toText);
enum Rep409Text : qint32 {
    kRep409Caption = 1,
    kRep409CallTypesCaption = 10,
    kRep409Incoming,
    kRep409Internal,
    kRep409Local,
    kRep409National,
    kRep409International,
    kRep409AllExtensions = 20,
    kRep409From,
    kRep409To,
    kRep409DateRange = 30,
    kRep409BadExtensions = 100,
    kRep409BadDate,
    kRep409RateTitle = 110,
    kRep409RateIn,
};
inline constexpr ScreenText kRep409Texts[] = {
    {kRep409Caption, "معدلات استخدام التحويلات", "Extensions Usage Rate"},
    {kRep409CallTypesCaption, "أنواع المكالمات", "Call types"},
    {kRep409Incoming, "وارد", "Incoming"},
    {kRep409Internal, "داخلي", "Internal"},
    {kRep409Local, "محلي", "Local"},
    {kRep409National, "مباشر", "National"},
    {kRep409International, "دولي", "International"},
    {kRep409AllExtensions, "كل التحويلات", "All extensions"},
    {kRep409From, "من", "From"},
    {kRep409To, "إلى", "To"},
    {kRep409DateRange, "فترة محددة", "Date range"},
    {kRep409BadExtensions, "مجال التحويلات غير صحيح", "Incorrect extension range"},
    {kRep409BadDate, "التاريخ غير صحيح.", "Incorrect date."},
    {kRep409RateTitle, "معدل المكالمات #  @", "Rate for # Calls @"},
    {kRep409RateIn, "خلال ", "In "},
};

}  // namespace quorvane
