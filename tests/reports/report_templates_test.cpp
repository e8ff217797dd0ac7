// The shipped report templates (data/reports): every report of the catalogue has its Arabic and
// its English file, every file loads, and each one laid out over a few rows prints its rows,
// totals, titles and page numbers, with no text cut at its box or printed over another, column
// titles on every page and the rows the screen asked to leave out left out. Each first page is
// also written as a PNG picture into the pictures folder for a person to look at.
#include "reports/report_engine.h"
#include "reports/report_painter.h"
#include "reports/report_selections.h"
#include "reports/report_template.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

namespace quorvane {
namespace {

// Both folders come in as macros from the build and must expand to string literals, because
// QStringLiteral accepts nothing else. The templates are read from kFolder and the pictures are
// written to kPictures, so a run adds nothing to the folder whose exact contents are checked
// below.
const QString kFolder = QStringLiteral(QUORVANE_SOURCE_REPORTS_DIR);
const QString kPictures = QStringLiteral(QUORVANE_REPORT_PICTURES_DIR);
// Taken from the library's own constant, so the file names expected below follow the suffix the
// lookup functions are given.
const QString kSuffix = QString::fromLatin1(kReportTemplateSuffix);

// The reports found by name (English file with an "e" after the name), and the user log (with
// the "e" before it).
const QStringList kCatalogue = {"Rep400",   "Rep401",   "Rep402",   "Rep403",   "Rep404",
                                "Rep405-1", "Rep405-2", "Rep406-1", "Rep406-2", "Rep407",
                                "Rep408-1", "Rep408-2", "Rep408-3", "Rep409",   "Rep120"};
// Kept out of kCatalogue because its file is found by another lookup function. A test that walks
// over all reports has to add it, as the file check does.
const QString kUserLog = QStringLiteral("UserLog");

// The one place that knows which lookup a report needs. The callers pass a plain report name and a
// language. An empty result is taken by loaded() as no file found.
QString templatePath(const QString& report, bool arabic) {
    if (report == kUserLog)
        return findPrefixedReportTemplate(kFolder, report,
                                          arabic ? Language::Arabic : Language::English, kSuffix);
    return findReportTemplate(kFolder, report, arabic ? Language::Arabic : Language::English,
                              kSuffix);
}

// What the Arabic interface reads where the English one reads the key: names of the fixture's
// rows, the reports' captions and the texts the fixture expects.
const QHash<QString, QString> kArabic = {
    {"Acme Trading Co.", "شركة أكمي للتجارة"},
    {"King Fahd Road, Riyadh - Tel 011 555 1234", "طريق الملك فهد، الرياض - هاتف 011 555 1234"},
    {"Incoming", "وارد"},
    {"Internal", "داخلي"},
    {"Local", "محلي"},
    {"National", "مباشر"},
    {"International", "دولي"},
    {"Ahmad Salem", "أحمد سالم"},
    {"Mona Khalid", "منى خالد"},
    {"Front desk", "الاستقبال"},
    {"Sales", "المبيعات"},
    {"Reception", "الاستقبال"},
    {"1: Sales", "1: المبيعات"},
    {"2: Reception", "2: الاستقبال"},
    {"Riyadh", "الرياض"},
    {"Jeddah", "جدة"},
    {"United Kingdom", "المملكة المتحدة"},
    {"Per minute", "بالدقيقة"},
    {"Gulf", "الخليج"},
    {"Europe", "أوروبا"},
    {"Outside line", "خط خارجي"},
    {"Manager line", "خط المدير"},
    {"Service 10%", "خدمة 10%"},
    {"Service 10%:", "خدمة 10%:"},
    {"Thank you for staying with us", "شكراً لإقامتكم معنا"},
    {"Keys & Prices", "المفاتيح والأسعار"},
    {"Access codes", "رموز التشغيل"},
    {"Departments & Extensions Lists", "قوائم الأقسام والتحويلات"},
    {"Extensions List", "قوائم التحويلات"},
    {"Calls for a specific day", "المكالمات ليوم محدد"},
    {"Queries & Reports", "الاستعلام والتقارير"},
    {"Not Billed Extensions", "التحويلات التي لم تحاسب"},
    {"Invoice", "فاتورة"},
    {"Invoices Reports", "تقارير الفواتير"},
    {"Extensions Usage Rate", "معدلات استخدام التحويلات"},
    {"Cost Query", "الإستعلام عن التكلفة"},
    {"User Log", "سجل المستخدم"},
    {"Rate for Local/International Calls In 01/03/2026  --  31/03/2026",
     "معدل المكالمات محلي/دولي  خلال 01/03/2026  --  31/03/2026"},
    {"(Date: 01/03/2026 - 31/03/2026)  (National)  ",
     "(التاريخ: 01/03/2026 - 31/03/2026)  (مباشر)  "},
    {"Opened Keys & Prices", "فتح المفاتيح والأسعار"},
    {"Printed the invoice 47", "طباعة الفاتورة 47"},
};

// Only values that hold a QString are looked up; numbers, dates, booleans and null values pass
// through with their type kept. The lookup takes the whole text, so "Service 10%" and "Service
// 10%:" need an entry each, and the spaces at the end of the criteria text count. A text without
// an entry, such as "0044" or "admin", stays as it is in both languages.
QVariant inLanguage(const QVariant& value, bool arabic) {
    if (!arabic || value.metaType().id() != QMetaType::QString) return value;
    return kArabic.value(value.toString(), value.toString());
}

// A text the report prints in English, and in Arabic (the English one through kArabic when
// none is given).
struct Shown {
    // Held as UTF-8 source text and turned into a QString in in(), which lets the cases list plain
    // literals.
    const char* english;
    // Needed when the Arabic comes from the template itself, such as the caption in "Keys: 2".
    // Texts that come from the rows or the variables have their Arabic in kArabic already.
    const char* arabic = nullptr;

    // For Arabic the text given here wins, then the kArabic entry, then the English text itself.
    // So {"Sales"} is looked for as its Arabic entry, while {"3.25"} is looked for unchanged in
    // both languages.
    QString in(bool isArabic) const {
        if (!isArabic) return QString::fromUtf8(english);
        if (arabic) return QString::fromUtf8(arabic);
        return kArabic.value(QString::fromUtf8(english), QString::fromUtf8(english));
    }
};

// One report printed over hand-written rows as its job hands them to the engine.
struct TemplateCase {
    QString report;      // the catalogue's name
    QString variant;     // told apart from other cases of the same report (picture names)
    DataSet rows;        // the dataset's fields, then the calculated fields
    // sourceOf() cuts this many fields off the end and serves them through the calculate hook.
    // Rep400 has 11 fields and 3 calculated ones, so 8 are stored in the dataset. A wrong number
    // here moves fields from one side to the other without any error in the fixture itself.
    int calculated = 0;  // how many of the last fields are calculated
    // Added on top of the variables that each report gets from sourceOf(), replacing one of the
    // same name. Texts go through kArabic, while flags such as ShowLocal are passed as they are.
    QHash<QString, QVariant> variables;
    // Filled tags: each "@" of the template's text takes the next value; a text without "@"
    // becomes the first value (as the report jobs fill them).
    QHash<int, QStringList> tags;
    // Bands by name, switched on or off as the screen does it. A band that is not named here is
    // left to the template and the engine.
    QHash<QString, bool> bandVisible;
    // Group band name to the condition that replaces the template's own. It is an expression and
    // is never translated.
    QHash<QString, QString> groupConditions;
    // Found as part of a printed text, so "14.37" also matches inside a longer one. Give a caption
    // with its number where the number alone could match by chance.
    std::vector<Shown> shown;   // printed
    // Also compared as part of a text, which makes it strict: the text may not occur even inside a
    // longer one on any page.
    std::vector<Shown> hidden;  // printed nowhere
    // The exact page count for the rows as given. The test of long reports repeats the rows and
    // takes the count from the document instead.
    int pages = 1;
};

// The order must match the list that callValues() returns, 19 names to 19 values, since the two
// are paired by position alone.
const QStringList kCallFields = {"Call_id",     "Call_date", "Call_time",  "Call_type", "Call_key",
                                 "Key_id",      "Phone",     "Duration",   "Trunk",     "Ext",
                                 "Acc_code",    "Acc_ext",   "Code_a",     "Code_b",    "Tariff",
                                 "Tariff_Type", "Cost",      "Invoice_id", "Con_Code"};

struct Call {
    int id;
    const char* at;  // "yyyy-MM-dd HH:mm"
    // In these fixtures 1 goes with the name Incoming, 3 with Local, 4 with National and 5 with
    // International. The names are written by hand beside the calls, so a changed type needs its
    // name changed too.
    int type;
    const char* phone;
    // In seconds: 185 goes with the text "00:03:05" in the calculated fields. The totals of
    // durations expected below are worked out from these numbers.
    int duration;
    int ext;
    const char* cost;  // stored cost (exact text as amounts arrive); nullptr: none
    // 0 means not billed yet and becomes a null Invoice_id in the row.
    int invoice = 0;
};

// Builds one row in the order of kCallFields. The time is also given as a number, hour * 100 +
// minute, so 09:15 becomes 915. Columns that the cases do not vary hold constants. A missing cost
// and an invoice of 0 become null values rather than empty text or zero.
QVariantList callValues(const Call& c) {
    // The text must follow the pattern exactly, with two digits for each part. Otherwise the date
    // is invalid and the time number computed from it is meaningless.
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(c.at), u"yyyy-MM-dd HH:mm");
    return {c.id,
            at,
            at.time().hour() * 100 + at.time().minute(),
            c.type,
            c.type == 4 ? 12 : 0,
            c.type >= 3 ? c.type : 0,
            QString::fromLatin1(c.phone),
            c.duration,
            3,
            c.ext,
            9,
            0,
            QStringLiteral("77"),
            QString(),
            QStringLiteral("1.0000"),
            1,
            c.cost ? QVariant(QString::fromLatin1(c.cost)) : QVariant(),
            c.invoice ? QVariant(c.invoice) : QVariant(),
            1};
}

// Rows of fields: the Calls columns followed by extra columns with their values per call.
DataSet callRows(const std::vector<Call>& calls, const QStringList& extraFields,
                 const QList<QVariantList>& extra) {
    // Joins each call with the extra values at the same index, so both lists must be in the same
    // order. A call without an entry gets an empty list, which leaves a short row that sourceOf()
    // later fills up with nulls.
    DataSet rows;
    rows.fields = kCallFields + extraFields;
    for (size_t i = 0; i < calls.size(); ++i)
        rows.rows.append(callValues(calls[i]) + extra.value(static_cast<qsizetype>(i)));
    return rows;
}

const QString kDuration = QStringLiteral("duration");

// The invoice fields as Rep_407db1 reads them (and Rep408-3 repeats them as Inv_<field>).
const QStringList kInvoiceFields = {
    "Invoice_id", "Invoice_date", "Ext",        "Cust_name", "Cost_a",  "Cost_b", "Cost_c",
    "Cost",       "Extra_cost",   "Total_cost", "Posted",    "Room_id", "Rent_id"};

// Returns 13 values in the order of kInvoiceFields; local, national and international go to
// Cost_a, Cost_b and Cost_c. Nothing is added up here: cost, extra and total are given by the
// caller, so the figures must be made to agree by hand, as in 1.2500 + 3.0000 + 10.1234 = 14.3734.
// Amounts stay exact text.
QVariantList invoiceValues(int id, const char* at, int ext, const char* customer, const char* local,
                           const char* national, const char* international, const char* cost,
                           const char* extra, const char* total, int posted, const char* room) {
    return {id,
            QDateTime::fromString(QString::fromLatin1(at), u"yyyy-MM-dd HH:mm"),
            ext,
            QString::fromLatin1(customer),
            QString::fromLatin1(local),
            QString::fromLatin1(national),
            QString::fromLatin1(international),
            QString::fromLatin1(cost),
            QString::fromLatin1(extra),
            QString::fromLatin1(total),
            posted,
            QString::fromLatin1(room),
            0};
}

// The calls of invoice 47 (ext 101) and 48 (ext 102): a local call, a national one, an
// international one and an incoming call that costs nothing.
const std::vector<Call> kInvoiceCalls = {
    {11, "2026-03-30 09:15", 3, "2223344", 61, 101, "1.2500", 47},
    {12, "2026-03-30 10:40", 4, "0126543210", 185, 101, "3.0000", 47},
    {13, "2026-03-31 11:05", 5, "00441234567890", 400, 101, "10.1234", 47},
    {14, "2026-03-31 12:30", 1, "0509998877", 90, 101, "0.0000", 47},
};
// The last three names are the calculated fields, which is why the cases that use this list set
// calculated to 3. They must stay at the end, also after other fields are put in front.
const QStringList kInvoiceCallNames = {"TypeNameA", "TypeNameE", "KeyNameA", "KeyNameE",
                                       "DurStr",    "TypeName",  "KeyName"};
// One entry for each call of kInvoiceCalls, in the same order, since they are joined by index. The
// incoming call has no key, so its three key names are null.
const QList<QVariantList> kInvoiceCallValues = {
    {"محلي", "Local", "الرياض", "Riyadh", "00:01:01", "Local", "Riyadh"},
    {"مباشر", "National", "جدة", "Jeddah", "00:03:05", "National", "Jeddah"},
    {"دولي", "International", "المملكة المتحدة", "United Kingdom", "00:06:40", "International",
     "United Kingdom"},
    {"وارد", "Incoming", QVariant(), QVariant(), "00:01:30", "Incoming", QVariant()},
};

// The invoice reports on a single invoice read its heading and totals from variables named "inv."
// plus the field, not from the rows. The two flags decide which calls are listed; the amounts are
// the same for all four combinations.
QHash<QString, QVariant> invoiceVariables(bool showLocal, bool printZeroCost) {
    QHash<QString, QVariant> v{
        {"Title", "Invoice"}, {"ShowLocal", showLocal}, {"PrintZeroCost", printZeroCost}};
    const QVariantList values =
        invoiceValues(47, "2026-03-31 18:00", 101, "Ahmad Salem", "1.2500", "3.0000", "10.1234",
                      "14.3734", "1.4373", "16.0000", 0, "");
    // Names and values are paired by position, so a field added to kInvoiceFields needs its value
    // added in invoiceValues() at the same place.
    for (qsizetype i = 0; i < kInvoiceFields.size(); ++i)
        v.insert(QStringLiteral("inv.") + kInvoiceFields[i], values[i]);
    return v;
}

// Builds the whole list anew on each call, so a test may change its copies, as the one on long
// reports does, without touching the others. The sums, counts and durations under shown are worked
// out by hand from the rows: when a row changes, its expected texts have to be worked out again.
std::vector<TemplateCase> templateCases() {
    std::vector<TemplateCase> cases;

    {
        TemplateCase c;
        c.report = "Rep400";
        c.rows.fields = {"Key_id",    "Key_Type", "Key_Code", "Name_a",    "Name_e",      "Cost",
                         "Cost_Type", "Group_id", "TypeName", "GroupName", "CostTypeName"};
        // Two National keys followed by one International key. The count of 2 is printed for the
        // first group and the total of 3 at the end.
        c.rows.rows = {
            {1, 4, "011", "الرياض", "Riyadh", "0.5000", 1, 1, "National", "Gulf", "Per minute"},
            {2, 4, "012", "جدة", "Jeddah", "0.7500", 1, 1, "National", "Gulf", "Per minute"},
            {3, 5, "0044", "المملكة المتحدة", "United Kingdom", "3.2500", 1, 2, "International",
             "Europe", "Per minute"},
        };
        c.calculated = 3;
        c.variables = {{"Title", "Keys & Prices"}};
        // Amounts are stored with four decimals and printed with two: "3.2500" must appear as
        // 3.25. The captions with counts exist only in the templates, so they carry their Arabic
        // here.
        c.shown = {{"Keys & Prices"},
                   {"National"},
                   {"International"},
                   {"United Kingdom"},
                   {"0044"},
                   {"3.25"},
                   {"0.75"},
                   {"Europe"},
                   {"Keys: 2", "عدد المفاتيح: 2"},
                   {"Total keys: 3", "إجمالي عدد المفاتيح: 3"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep401";
        c.rows.fields = {"Acc_code", "Acc_text", "Acc_ext", "Notes"};
        // Covers a null text field beside a filled one. All four fields are stored ones, so
        // calculated stays 0.
        c.rows.rows = {{8, "Manager line", 101, QVariant()}, {9, "Outside line", 0, "Default"}};
        c.variables = {{"Title", "Access codes"}};
        c.shown = {{"Access codes"},
                   {"Manager line"},
                   {"Outside line"},
                   {"Access codes: 2", "عدد رموز التشغيل: 2"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep402";
        c.rows.fields = {"Dep_id", "DepName", "Ext", "ExtName"};
        // The two rows of department 1 stand together and give the count of 2 under it. The single
        // row of department 2 then makes the total 3.
        c.rows.rows = {{1, "Sales", 101, "Ahmad Salem"},
                       {1, "Sales", 102, "Mona Khalid"},
                       {2, "Reception", 200, "Front desk"}};
        c.variables = {{"Title", "Departments & Extensions Lists"}};
        c.shown = {{"Department 1: Sales", "القسم 1: المبيعات"},
                   {"Department 2: Reception", "القسم 2: الاستقبال"},
                   {"Mona Khalid"},
                   {"Extensions of the department: 2", "عدد تحويلات القسم: 2"},
                   {"Total extensions: 3", "إجمالي عدد التحويلات: 3"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep403";
        c.rows.fields = {"Ext", "Dep_id", "Name_a", "Name_e", "DepName"};
        c.rows.rows = {{101, 1, "أحمد سالم", "Ahmad Salem", "1: Sales"},
                       {102, 1, "منى خالد", "Mona Khalid", "1: Sales"},
                       {200, 2, "الاستقبال", "Front desk", "2: Reception"}};
        // Only DepName is calculated. Both name columns are stored fields, as in the other
        // language-dependent rows.
        c.calculated = 1;
        c.variables = {{"Title", "Extensions List"}};
        c.shown = {{"Mona Khalid"}, {"2: Reception"}, {"Extensions: 3", "عدد التحويلات: 3"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep404";
        // None of the calls has a cost, and the incoming one has no phone number either, so the
        // layout is also run over empty cells. The durations are 125 + 61 + 300 = 486 seconds,
        // which is the expected total of 00:08:06.
        c.rows = callRows({{1, "2026-03-09 08:05", 5, "00441234567890", 125, 101, nullptr},
                           {2, "2026-03-09 09:12", 3, "4567890", 61, 102, nullptr},
                           {3, "2026-03-09 10:30", 1, "", 300, 101, nullptr}},
                          {"DurStr", "TypeName", "UserName"},
                          {{"00:02:05", "International", "Ahmad Salem"},
                           {"00:01:01", "Local", "Mona Khalid"},
                           {"00:05:00", "Incoming", "Ahmad Salem"}});
        c.calculated = 3;
        c.variables = {{"Title", "Calls for a specific day"}, {"Day", "09/03/2026"}};
        // 200 takes the day. 201 to 205 take the total duration for call types 1 to 5: 201 has the
        // incoming 00:05:00, 203 the local 00:01:01 and 205 the international 00:02:05.
        c.tags = {{200, {"09/03/2026"}}, {201, {"00:05:00"}}, {202, {"00:00:00"}},
                  {203, {"00:01:01"}},   {204, {"00:00:00"}}, {205, {"00:02:05"}}};
        c.shown = {{"Calls for a specific day"},
                   {"Calls of 09/03/2026", "مكالمات يوم 09/03/2026"},
                   {"00441234567890"},
                   {"09:12"},
                   {"Mona Khalid"},
                   {"00:02:05"},
                   {"00:01:01"},
                   {"Calls: 3", "عدد المكالمات: 3"},
                   {"00:08:06"},
                   {"International"}};
        cases.push_back(c);
    }
    // The query's rows: Calls, the names of both languages, the durations by call type, then the
    // calculated fields.
    const QStringList queryNames = {"TypeNameA", "TypeNameE", "KeyNameA", "KeyNameE", "UserNameA",
                                    "UserNameE", "Di1",       "Di2",      "Di3",      "Di4",
                                    "Di5",       "DurStr",    "Cost",     "C3",       "C4",
                                    "C5",        "TypeName",  "KeyName",  "UserName"};
    // Shared by both query reports. Calls 21 and 22 go to the same number and stand together,
    // which gives the grouped report one group of two and one of one. All three are of type 4, so
    // only Di4 holds a duration and only C4 an amount.
    const DataSet queryRows = callRows(
        {{21, "2026-03-02 08:00", 4, "0126543210", 185, 101, nullptr},
         {22, "2026-03-05 13:45", 4, "0126543210", 60, 102, nullptr},
         {23, "2026-03-07 19:20", 4, "0138887766", 1250, 101, nullptr}},
        queryNames,
        {{"مباشر", "National", "جدة", "Jeddah", "أحمد سالم", "Ahmad Salem", 0, 0, 0, 185, 0,
          "00:03:05", "3.0000", "0.0000", "3.0000", "0.0000", "National", "Jeddah", "Ahmad Salem"},
         {"مباشر", "National", "جدة", "Jeddah", "منى خالد", "Mona Khalid", 0, 0, 0, 60, 0,
          "00:01:00", "1.5000", "0.0000", "1.5000", "0.0000", "National", "Jeddah", "Mona Khalid"},
         {"مباشر", "National", "الرياض", "Riyadh", "أحمد سالم", "Ahmad Salem", 0, 0, 0, 1250, 0,
          "00:20:50", "1234.5000", "0.0000", "1234.5000", "0.0000", "National", "Riyadh",
          "Ahmad Salem"}});
    // The spaces inside and at the end are part of the key in kArabic. Without them the Arabic run
    // would look for the English text.
    const QString criteria = QStringLiteral("(Date: 01/03/2026 - 31/03/2026)  (National)  ");
    {
        // Grouped by phone: the screen replaces the group header's condition.
        TemplateCase c;
        c.report = "Rep405-1";
        c.rows = queryRows;
        c.calculated = 8;
        c.variables = {{"Title", "Queries & Reports"}, {"Criteria", criteria}};
        c.tags = {{900, {criteria}}};
        c.bandVisible = {{"Cri", true}};
        // With the phone as the condition the first two calls form one group: 3.00 + 1.50 = 4.50
        // and 185 + 60 = 245 seconds, 00:04:05. The third call is a group of its own with
        // 1,234.50. The totals under shown, 1,239.00 and 00:24:55, cover all three.
        c.groupConditions = {{"GroupHeader1", "db.\"Phone\""}};
        c.shown = {{"Queries & Reports"},
                   {"(Date: 01/03/2026 - 31/03/2026)  (National)  "},
                   {"Subtotal (calls: 2)", "المجموع (عدد المكالمات: 2)"},
                   {"Subtotal (calls: 1)", "المجموع (عدد المكالمات: 1)"},
                   {"4.50"},
                   {"00:04:05"},
                   {"1,234.50"},
                   {"Total (calls: 3)", "الإجمالي (عدد المكالمات: 3)"},
                   {"1,239.00"},
                   {"00:24:55"},
                   {"02/03/2026"},
                   {"19:20"}};
        cases.push_back(c);
    }
    {
        // Without "Print criteria" the criteria band stays out.
        TemplateCase c;
        c.report = "Rep405-2";
        c.rows = queryRows;
        c.calculated = 8;
        c.variables = {{"Title", "Queries & Reports"}, {"Criteria", criteria}};
        // The text is filled in all the same, so only the hidden band can keep it off the paper.
        c.tags = {{900, {criteria}}};
        c.bandVisible = {{"Cri", false}};
        c.shown = {{"Queries & Reports"},
                   {"Total (calls: 3)", "الإجمالي (عدد المكالمات: 3)"},
                   {"1,239.00"},
                   {"Jeddah"},
                   {"0138887766"}};
        // Also guards against the criteria being printed by some other band, since the whole
        // document is searched.
        c.hidden = {{"(Date: 01/03/2026 - 31/03/2026)  (National)  "}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep406-1";
        // Two calls of extension 101, then one of 102. The subtotal of the first is 10.1234 +
        // 1.2500 = 11.3734, printed as 11.37, over 461 seconds, 00:07:41. With the third call the
        // grand total is 14.3734, printed as 14.37.
        c.rows = callRows(
            {{31, "2026-03-03 08:00", 5, "00441234567890", 400, 101, nullptr},
             {32, "2026-03-04 09:30", 3, "4567890", 61, 101, nullptr},
             {33, "2026-03-05 17:10", 4, "0126543210", 185, 102, nullptr}},
            {"TypeName", "KeyName", "Acc_text", "Dep_id", "DepName", "ExtName", "DurStr", "Cost"},
            {{"International", "United Kingdom", "Outside line", 1, "Sales", "Ahmad Salem",
              "00:06:40", "10.1234"},
             {"Local", "Riyadh", "Outside line", 1, "Sales", "Ahmad Salem", "00:01:01", "1.2500"},
             {"National", "Jeddah", "Manager line", 2, "Reception", "Mona Khalid", "00:03:05",
              "3.0000"}});
        c.calculated = 2;
        c.variables = {{"Title", "Not Billed Extensions"}};
        // The text of object 200 has two places to fill, and the dates go in from left to right.
        // The other values are those of extension 101. The hook answers by tag alone, so extension
        // 102 is filled with the same figures, and only texts that hold for 101 are expected from
        // these tags.
        c.tags = {{200, {"01/03/2026", "31/03/2026"}},
                  {201, {"00:00:00"}},
                  {202, {"00:00:00"}},
                  {203, {"00:01:01"}},
                  {204, {"00:00:00"}},
                  {205, {"00:06:40"}},
                  {211, {""}},
                  {212, {""}},
                  {213, {"1.25"}},
                  {214, {""}},
                  {215, {"10.12"}},
                  {220, {"11.37"}}};
        c.shown = {
            {"Calls from 01/03/2026 to 31/03/2026", "المكالمات من 01/03/2026 إلى 31/03/2026"},
            {"Extension 101  Ahmad Salem", "التحويلة 101  أحمد سالم"},
            {"Dept.: Reception", "القسم: الاستقبال"},
            {"Outside line"},
            {"00:06:40"},
            {"10.12"},
            {"11.37"},
            {"00:07:41"},
            {"Grand total (calls: 3)", "الإجمالي العام (عدد المكالمات: 3)"},
            {"14.37"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep406-2";
        c.rows.fields = {"Ext", "ExtName", "Dep_id", "DepName", "Calls_count", "Duration"};
        // One row for each extension, with its calls already counted and timed. 461 + 185 = 646
        // seconds gives the expected 00:10:46.
        c.rows.rows = {{101, "Ahmad Salem", 1, "Sales", 2, 461},
                       {102, "Mona Khalid", 2, "Reception", 1, 185}};
        c.variables = {{"Title", "Not Billed Extensions"}};
        // The same tags as in Rep406-1, but here they stand for both extensions together. So 204
        // has the duration of the national call and 220 the full 14.37.
        c.tags = {{200, {"01/03/2026", "31/03/2026"}},
                  {201, {"00:00:00"}},
                  {202, {"00:00:00"}},
                  {203, {"00:01:01"}},
                  {204, {"00:03:05"}},
                  {205, {"00:06:40"}},
                  {211, {""}},
                  {212, {""}},
                  {213, {"1.25"}},
                  {214, {"3.00"}},
                  {215, {"10.12"}},
                  {220, {"14.37"}}};
        c.shown = {
            {"Calls from 01/03/2026 to 31/03/2026", "المكالمات من 01/03/2026 إلى 31/03/2026"},
            {"Mona Khalid"},
            {"Reception"},
            {"00:06:40"},
            {"14.37"},
            {"Total (extensions: 2)", "الإجمالي (عدد التحويلات: 2)"},
            {"Total duration: 00:10:46", "إجمالي المدة: 00:10:46"}};
        cases.push_back(c);
    }
    {
        // Neither local calls nor calls that cost nothing.
        TemplateCase c;
        c.report = "Rep407";
        c.rows = callRows(kInvoiceCalls, kInvoiceCallNames, kInvoiceCallValues);
        c.calculated = 3;
        // Both flags off: the local call and the free incoming call must not be listed, which
        // leaves the national and the international one.
        c.variables = invoiceVariables(false, false);
        c.tags = {{200, {"Service 10%:"}},
                  {210, {"Thank you for staying with us"}},
                  {211, {""}},
                  {212, {""}}};
        // The invoice's amounts still include the local call: 1.25 is printed and the cost is
        // 14.37, though the two listed calls alone come to 13.12. The count and the duration cover
        // the listed calls only, 185 + 400 = 585 seconds, 00:09:45.
        c.shown = {{"Invoice no.: 47", "رقم الفاتورة: 47"},
                   {"Date: 31/03/2026", "التاريخ: 31/03/2026"},
                   {"Customer: Ahmad Salem", "العميل: أحمد سالم"},
                   {"0126543210"},
                   {"00441234567890"},
                   {"United Kingdom"},
                   {"10.12"},
                   {"1.25"},
                   {"14.37"},
                   {"Service 10%:"},
                   {"1.44"},
                   {"16.00"},
                   {"Thank you for staying with us"},
                   // The listed calls are counted and timed.
                   {"Number of calls: 2", "عدد المكالمات: 2"},
                   {"Total duration: 00:09:45", "إجمالي المدة: 00:09:45"}};
        // The first two are the phone numbers of the left-out calls, which occur nowhere else in
        // the fixture.
        c.hidden = {{"2223344"}, {"0509998877"}, {"Room: ", "الغرفة: "}};
        cases.push_back(c);
    }
    {
        // With local calls and free calls; no extra cost, and a hotel room.
        TemplateCase c;
        c.report = "Rep407";
        // Becomes part of the trace label and of the picture's file name. Without it the pictures
        // of this case would overwrite those of the case before.
        c.variant = "all";
        c.rows = callRows(kInvoiceCalls, kInvoiceCallNames, kInvoiceCallValues);
        c.calculated = 3;
        c.variables = invoiceVariables(true, true);
        // These have to come after invoiceVariables(), since each insert replaces the value set
        // there. With the extra cost at zero the total equals the cost, 14.3734.
        c.variables.insert("inv.Extra_cost", "0.0000");
        c.variables.insert("inv.Total_cost", "14.3734");
        c.variables.insert("inv.Room_id", "305");
        c.tags = {{200, {""}}, {210, {""}}, {211, {""}}, {212, {""}}};
        // All four calls are listed now, and the free one shows its cost as 0.00 instead of being
        // dropped.
        c.shown = {{"2223344"},
                   {"0509998877"},
                   {"0.00"},
                   {"Room: 305", "الغرفة: 305"},
                   {"Number of calls: 4", "عدد المكالمات: 4"}};
        // The caption and the amount must both disappear; checking only one could leave a bare
        // number or a bare caption unnoticed.
        c.hidden = {{"Service 10%:"}, {"1.44"}};
        cases.push_back(c);
    }
    // The invoices of two departments: Rep_408db with the calculated department and user names.
    DataSet invoices;
    // Dep_id is a stored field, and the two names after it are the calculated ones.
    invoices.fields = kInvoiceFields + QStringList{"Dep_id", "DepName", "ExtName"};
    // Two invoices in department 1 and one in department 2. The department total is 16.00 +
    // 1,358.00 = 1,374.00 and the grand total adds 3.00 to give 1,377.00. Only invoice 47 is
    // posted, so it alone can account for the expected "Yes".
    invoices.rows = {
        invoiceValues(47, "2026-03-31 18:00", 101, "Ahmad Salem", "1.2500", "3.0000", "10.1234",
                      "14.3734", "1.4373", "16.0000", 1, "") +
            QVariantList{1, "1: Sales", "Ahmad Salem"},
        invoiceValues(48, "2026-03-31 18:05", 102, "Mona Khalid", "0.0000", "1234.5000", "0.0000",
                      "1234.5000", "123.4500", "1358.0000", 0, "") +
            QVariantList{1, "1: Sales", "Mona Khalid"},
        invoiceValues(49, "2026-04-01 09:00", 200, "Front desk", "2.5000", "0.0000", "0.0000",
                      "2.5000", "0.2500", "3.0000", 0, "") +
            QVariantList{2, "2: Reception", "Front desk"},
    };
    {
        TemplateCase c;
        c.report = "Rep408-1";
        c.rows = invoices;
        c.calculated = 2;
        c.variables = {{"Title", "Invoices Reports"}};
        c.tags = {{200, {"Service 10%"}}};
        c.shown = {{"Department 1: Sales", "القسم 1: المبيعات"},
                   {"Department 2: Reception", "القسم 2: الاستقبال"},
                   {"Service 10%"},
                   {"1,234.50"},
                   {"1,374.00"},
                   {"Department total (invoices: 2)", "مجموع القسم (عدد الفواتير: 2)"},
                   {"Grand total (invoices: 3)", "الإجمالي العام (عدد الفواتير: 3)"},
                   {"1,377.00"},
                   {"Yes", "نعم"},
                   {"31/03/2026"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep408-2";
        c.rows = invoices;
        c.calculated = 2;
        c.variables = {{"Title", "Invoices Reports"}};
        c.tags = {{200, {"Service 10%"}}};
        // The department is a column here, so it is expected as "2: Reception" and not in a
        // heading of its own. The extra cost of invoice 48 is checked by its printed form, 123.45.
        c.shown = {
            {"2: Reception"}, {"Front desk"},
            {"Service 10%"},  {"123.45"},
            {"1,377.00"},     {"Grand total (invoices: 3)", "الإجمالي العام (عدد الفواتير: 3)"}};
        cases.push_back(c);
    }
    {
        // Two invoices, each on a page of its own: invoice 47's four calls and invoice 48's one.
        TemplateCase c;
        c.report = "Rep408-3";
        c.calculated = 3;
        // The prefix keeps the invoice's fields apart from those of its calls: Invoice_id, Ext and
        // Cost exist in both. Each row then has 14 invoice fields, 19 call fields and 7 names, in
        // this order, and the appended rows must follow it.
        for (const QString& f : kInvoiceFields + QStringList{"Dep_id"})
            c.rows.fields << QStringLiteral("Inv_") + f;
        c.rows.fields += kCallFields + kInvoiceCallNames;
        const QVariantList inv47 =
            invoiceValues(47, "2026-03-31 18:00", 101, "Ahmad Salem", "1.2500", "3.0000", "10.1234",
                          "14.3734", "1.4373", "16.0000", 1, "") +
            QVariantList{1};
        const QVariantList inv48 =
            invoiceValues(48, "2026-03-31 18:05", 102, "Mona Khalid", "0.0000", "1234.5000",
                          "0.0000", "1234.5000", "0.0000", "1234.5000", 0, "") +
            QVariantList{1};
        // The invoice's values are repeated on each of its calls, so the heading and the totals
        // can be read from any row of the invoice.
        for (size_t i = 0; i < kInvoiceCalls.size(); ++i)
            c.rows.rows.append(inv47 + callValues(kInvoiceCalls[i]) + kInvoiceCallValues[i]);
        c.rows.rows.append(
            inv48 +
            callValues({15, "2026-03-31 08:00", 4, "0138887766", 1250, 102, "1234.5000", 48}) +
            QVariantList{"مباشر", "National", "الرياض", "Riyadh", "00:20:50", "National",
                         "Riyadh"});
        // Both flags are off as in the first Rep407 case, so invoice 47 lists two of its four
        // calls. The extra cost's name comes in as a variable here and is expected in print with a
        // colon after it.
        c.variables = {{"Title", "Invoices Reports"},
                       {"T1", "Thank you for staying with us"},
                       {"ShowLocal", false},
                       {"PrintZeroCost", false},
                       {"ExtraName", "Service 10%"}};
        // The counts 2 and 1 show that counting starts again with each invoice. The page text
        // shows that the page total covers the whole document and not one invoice.
        c.shown = {{"Invoice no.: 47", "رقم الفاتورة: 47"},
                   {"Invoice no.: 48", "رقم الفاتورة: 48"},
                   {"Customer: Mona Khalid", "العميل: منى خالد"},
                   {"00441234567890"},
                   {"0138887766"},
                   {"Service 10%:"},
                   {"1.44"},
                   {"16.00"},
                   {"1,234.50"},
                   {"Thank you for staying with us"},
                   {"Number of calls: 2", "عدد المكالمات: 2"},
                   {"Number of calls: 1", "عدد المكالمات: 1"},
                   {"Page 2 of 2", "صفحة 2 من 2"}};
        c.hidden = {{"2223344"}, {"0509998877"}};
        c.pages = 2;
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = "Rep409";
        c.rows.fields = {"Ext", "Dur", "UserName"};
        // Dur is a plain number and is printed with a thousands separator: 12 + 1530 = 1,542. Only
        // Ext is a stored field; the other two are calculated.
        c.rows.rows = {{101, 12, "Ahmad Salem"}, {102, 1530, "Mona Khalid"}};
        c.calculated = 2;
        c.variables = {
            {"Title", "Extensions Usage Rate"},
            {"MemH", "Rate for Local/International Calls In 01/03/2026  --  31/03/2026"}};
        c.shown = {{"Rate for Local/International Calls In 01/03/2026  --  31/03/2026"},
                   {"Mona Khalid"},
                   {"1,530"},
                   {"1,542"},
                   {"Extensions: 2", "عدد التحويلات: 2"}};
        cases.push_back(c);
    }
    {
        // The local call is costed but not listed.
        TemplateCase c;
        c.report = "Rep120";
        // The total covers all three calls, 10.1234 + 1.2500 + 3.0000 = 14.3734, over 646 seconds,
        // 00:10:46. This differs from Rep407, where calls that are not listed are not counted
        // either.
        c.rows = callRows({{41, "2026-03-10 08:00", 5, "00441234567890", 400, 101, nullptr},
                           {42, "2026-03-11 09:30", 3, "2223344", 61, 101, nullptr},
                           {43, "2026-03-12 17:10", 4, "0126543210", 185, 101, nullptr}},
                          {"DurStr", "CallCost", "TypeName"},
                          {{"00:06:40", "10.1234", "International"},
                           {"00:01:01", "1.2500", "Local"},
                           {"00:03:05", "3.0000", "National"}});
        c.calculated = 3;
        c.variables = {{"Title", "Cost Query"}, {"ShowLocal", false}};
        c.tags = {{200, {"Service 10%"}}};
        c.shown = {{"Cost Query"},  {"Extension: 101", "التحويلة: 101"},
                   {"10.12"},       {"0126543210"},
                   {"14.37"},       {"00:10:46"},
                   {"Service 10%"}, {"Total (calls: 3)", "الإجمالي (عدد المكالمات: 3)"}};
        c.hidden = {{"2223344"}};
        cases.push_back(c);
    }
    {
        TemplateCase c;
        c.report = kUserLog;
        c.rows.fields = {"Log_date", "Log_time",  "User_id", "OP_Remarks",
                         "Sec_ID",   "User_name", "LogDate", "LogTime"};
        // Date and time are stored as numbers and read as text only in the calculated LogDate and
        // LogTime: 805 goes with "08:05". The remarks change with the language, while the user's
        // name is the same in both.
        c.rows.rows = {
            {20260309, 805, 2, "Opened Keys & Prices", 12, "admin", "09/03/2026", "08:05"},
            {20260309, 1710, 2, "Printed the invoice 47", 31, "admin", "09/03/2026", "17:10"}};
        c.calculated = 2;
        c.variables = {{"Title", "User Log"}, {"UserName", "admin"}};
        c.shown = {{"User Log"},
                   {"User: admin", "المستخدم: admin"},
                   {"Opened Keys & Prices"},
                   {"17:10"},
                   {"Entries: 2", "عدد العمليات: 2"}};
        cases.push_back(c);
    }
    return cases;
}

// The case's rows, variables and hooks as a report job hands them to the engine, in a language.
ReportSource sourceOf(const TemplateCase& c, bool arabic) {
    // Turns one hand-written case into what the engine takes: stored fields as a dataset,
    // calculated fields through a hook, then variables, band switches, group conditions and tag
    // texts. Translation happens here, so a single set of rows serves both languages.
    ReportSource s;
    // For Rep404, with 19 call fields, 3 names and 3 calculated, this gives 19 stored fields.
    const qsizetype stored = c.rows.fields.size() - c.calculated;
    s.rows.fields = c.rows.fields.mid(0, stored);
    s.calculatedFields = c.rows.fields.mid(stored);
    QList<QVariantList> calculated;
    for (const QVariantList& row : c.rows.rows) {
        QVariantList values;
        // Each text of a row is translated, also those in the columns meant for English. In an
        // Arabic run TypeNameE therefore holds the Arabic name too.
        for (const QVariant& v : row) values.append(inLanguage(v, arabic));
        // Gives each row exactly one value for each field. A short row is filled up with null
        // values, so the cut below always falls at the same place.
        values.resize(c.rows.fields.size());
        s.rows.rows.append(values.mid(0, stored));
        // Appended together with the stored part, so the hook can find a row's calculated values
        // by the same index.
        calculated.append(values.mid(stored));
    }
    // The list is captured by copy because the hook runs after this function has returned. A row
    // number outside the list gives an empty list, not a crash.
    s.calculate = [calculated](int row) -> Result<QVariantList> { return calculated.value(row); };
    const QString firm = inLanguage(QStringLiteral("Acme Trading Co."), arabic).toString();
    const QString footer =
        inLanguage(QStringLiteral("King Fahd Road, Riyadh - Tel 011 555 1234"), arabic).toString();
    // The firm's name and the footer are given in each spelling with and without an underscore, so
    // a template may use any of them and print the same text. The test expects both on each page
    // of each report.
    s.variables = {{"FirmName", firm},         {"FirmName_", firm},     {"_FirmName", firm},
                   {"FooterText", footer},     {"_FooterText", footer}, {"FooterText_", footer},
                   {"PrintDate", "31/03/2026"}};
    // Runs after the common variables, so a case can replace one of them by using its name.
    for (auto it = c.variables.cbegin(); it != c.variables.cend(); ++it)
        s.variables.insert(it.key(), inLanguage(it.value(), arabic));
    s.bandVisible = c.bandVisible;
    s.groupConditions = c.groupConditions;
    // Translated once and captured by copy, so the hook does not need the case or the language any
    // more.
    QHash<int, QStringList> tags;
    for (auto it = c.tags.cbegin(); it != c.tags.cend(); ++it) {
        QStringList values;
        for (const QString& v : it.value()) values << inLanguage(v, arabic).toString();
        tags.insert(it.key(), values);
    }
    // Answers by tag alone and ignores the object's other details and the row. A tag that the case
    // does not list keeps the template's text.
    s.fillTag = [tags](int tag, const QString& text, const QString&, int) {
        const auto values = tags.constFind(tag);
        if (values == tags.cend()) return text;
        // Without a mark the whole text is replaced by the first value, or by an empty text if the
        // list has none.
        if (!text.contains(u'@')) return values->value(0);
        QString out;
        qsizetype next = 0;
        // With "Calls from @ to @" and two dates, each mark takes the next date. Marks left over
        // when the values run out are printed as "@", which makes a forgotten value visible;
        // surplus values are ignored.
        for (const QChar ch : text)
            if (ch == u'@' && next < values->size())
                out += values->at(next++);
            else
                out += ch;
        return out;
    };
    return s;
}

// Reports a failed lookup or load as a test failure and returns nullptr, so callers only need to
// skip that report and can go on with the next one.
std::shared_ptr<ReportTemplate> loaded(const QString& report, bool arabic) {
    const QString path = templatePath(report, arabic);
    if (path.isEmpty()) {
        ADD_FAILURE() << report.toStdString() << (arabic ? " (Arabic)" : " (English)")
                      << ": no template file";
        return nullptr;
    }
    Result<std::shared_ptr<ReportTemplate>> t = loadReportTemplate(path);
    // An EXPECT and not an ASSERT: it lets the function go on to return nullptr, and an ASSERT
    // could not be used in a function that returns a value.
    EXPECT_TRUE(t.ok()) << t.error().toStdString();
    return t ? *t : nullptr;
}

// Every text of every page, page by page.
QList<QStringList> pageTexts(const ReportDocument& doc) {
    // A page without text still adds an empty list, so the index here is the index in doc.pages.
    // Lines, pictures and empty texts are left out.
    QList<QStringList> pages;
    for (const ReportPage& page : doc.pages) {
        QStringList texts;
        for (const PlacedItem& item : page.items)
            if (item.kind == ReportObject::Text && !item.text.isEmpty()) texts << item.text;
        pages << texts;
    }
    return pages;
}

// Looks for the text inside each single printed item. A caption and a number placed as two
// separate objects are therefore not found as one text.
bool printed(const QList<QStringList>& pages, const QString& text) {
    for (const QStringList& page : pages)
        for (const QString& t : page)
            if (t.contains(text)) return true;
    return false;
}

// The page number starts at 1, so callers with an index add 1. The result is compared as a whole
// item and not as a part, so "Page 1 of 2" cannot match "Page 1 of 20".
QString pageText(int page, int pages, bool arabic) {
    return arabic ? QStringLiteral("صفحة %1 من %2").arg(page).arg(pages)
                  : QStringLiteral("Page %1 of %2").arg(page).arg(pages);
}

// Gives for example "Rep407/all (English)", which is what a failure message shows as its trace.
std::string label(const TemplateCase& c, bool arabic) {
    return (c.report + (c.variant.isEmpty() ? QString() : u'/' + c.variant) +
            (arabic ? QStringLiteral(" (Arabic)") : QStringLiteral(" (English)")))
        .toStdString();
}

TEST(ReportTemplates, EveryReportHasItsArabicAndEnglishFile) {
    QStringList expected;
    // 16 names in two languages make 32 files, and each of them is also loaded.
    for (const QString& report : kCatalogue + QStringList{kUserLog}) {
        for (const bool arabic : {true, false}) {
            const QString path = templatePath(report, arabic);
            // The English file of a catalogue report puts the "e" after the name, as in Rep400e,
            // and the user log puts it before, as in eUserLog. The name is built here by hand so
            // that the lookup functions are checked against something other than themselves.
            const QString file =
                report == kUserLog ? (arabic ? QString() : QStringLiteral("e")) + report + kSuffix
                                   : report + (arabic ? QString() : QStringLiteral("e")) + kSuffix;
            expected << file;
            EXPECT_EQ(QFileInfo(path).fileName(), file) << report.toStdString();
            const std::shared_ptr<ReportTemplate> t = loaded(report, arabic);
            // The failure is already recorded by loaded(); going on keeps one bad file from hiding
            // the state of the others.
            if (!t) continue;
            // The direction and the font have to fit the language, since the file's name alone
            // does not prove that its content is the right one.
            EXPECT_EQ(t->rightToLeft, arabic) << file.toStdString();
            EXPECT_EQ(t->font.family,
                      arabic ? QStringLiteral("Noto Naskh Arabic") : QStringLiteral("Noto Sans"))
                << file.toStdString();
            EXPECT_TRUE(t->band(ReportBandKind::PageHeader)) << file.toStdString();
            EXPECT_TRUE(t->band(ReportBandKind::PageFooter)) << file.toStdString();
            EXPECT_TRUE(t->band(QStringLiteral("MasterData"))) << file.toStdString();
            // Rep408-3 prints its column titles under each invoice's heading instead.
            if (report != u"Rep408-3") {
                EXPECT_TRUE(t->band(ReportBandKind::ColumnHeader)) << file.toStdString();
            }
        }
    }
    // Nothing else is shipped: a stray file would be copied beside the programs.
    const QStringList files =
        QDir(kFolder).entryList({QStringLiteral("*")}, QDir::Files, QDir::Name);
    // The names were gathered in catalogue order, while the folder is listed by name. The lists
    // are compared item by item, so they need the same order first.
    expected.sort();
    EXPECT_EQ(files, expected);
}

TEST(ReportTemplates, TheScreensFindTheBandsAndObjectsTheyFill) {
    // Band and group names the screens address, tagged objects they fill, per report.
    struct Needs {
        // Only reports with something to fill are listed. A band or tag renamed in a template
        // would otherwise go unnoticed until a screen addressed it.
        const char* report;
        QStringList bands;
        QList<int> tags;
    };
    const Needs needs[] = {
        {"Rep404", {}, {200, 201, 202, 203, 204, 205}},
        {"Rep405-1", {"Cri", "GroupHeader1"}, {900}},
        {"Rep405-2", {"Cri"}, {900}},
        {"Rep406-1",
         {"GroupHeader1"},
         {200, 201, 202, 203, 204, 205, 211, 212, 213, 214, 215, 220}},
        {"Rep406-2", {}, {200, 201, 202, 203, 204, 205, 211, 212, 213, 214, 215, 220}},
        {"Rep407", {}, {200, 210, 211, 212}},
        {"Rep408-1", {}, {200}},
        {"Rep408-2", {}, {200}},
        {"Rep120", {}, {200}},
    };
    for (const Needs& n : needs) {
        for (const bool arabic : {true, false}) {
            const std::shared_ptr<ReportTemplate> t = loaded(QString::fromLatin1(n.report), arabic);
            if (!t) continue;
            for (const QString& band : n.bands)
                EXPECT_TRUE(t->band(band)) << n.report << " " << band.toStdString();
            // Gathered over all bands, so an object may be moved to another band without failing
            // here. Tag 0 marks an object without a tag.
            QList<int> tags;
            for (const ReportBand& b : t->bands)
                for (const ReportObject& o : b.objects)
                    if (o.tag != 0) tags << o.tag;
            // Checks one direction only: a template may have more tags than the screens fill.
            for (const int tag : n.tags)
                EXPECT_TRUE(tags.contains(tag))
                    << n.report << (arabic ? " ar" : " en") << " tag " << tag;
        }
    }
    // "Cri" follows the title band.
    for (const char* report : {"Rep405-1", "Rep405-2"}) {
        // The place of the band is checked in the Arabic file only. The test of the criteria's
        // position at the end covers both languages through the layout.
        const std::shared_ptr<ReportTemplate> t = loaded(QString::fromLatin1(report), true);
        ASSERT_TRUE(t);
        const ReportBand* cri = t->band(QStringLiteral("Cri"));
        ASSERT_TRUE(cri);
        EXPECT_EQ(cri->kind, ReportBandKind::Child);
        // A child band names its parent as text, so the parent has to be looked up. A wrong name
        // gives no band and stops the test here instead of reading through a null pointer.
        const ReportBand* parent = t->band(cri->parent);
        ASSERT_TRUE(parent);
        EXPECT_EQ(parent->kind, ReportBandKind::Title);
    }
}

// Writes the document as PDF and its first page as a PNG picture named name in the pictures
// folder.
void writePictures(const ReportDocument& doc, const QString& name) {
    // An ASSERT leaves only this function, so after a failure the caller goes on with the next
    // report. It also requires the function to return void.
    ASSERT_TRUE(QDir().mkpath(kPictures));
    const QString pdf = QDir(kPictures).filePath(name + QStringLiteral(".pdf"));
    const Status written = writeReportPdf(doc, pdf, name);
    ASSERT_TRUE(written.ok()) << written.error().toStdString();
    // A low limit that catches an empty or broken file without depending on the exact size, which
    // changes with the fonts.
    EXPECT_GT(QFileInfo(pdf).size(), 1000) << name.toStdString();
    // The tool is optional. Where it is not installed the PDF has still been written and checked,
    // and only the picture is left out.
    const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (pdftoppm.isEmpty()) return;
    QProcess p;
    // The tool adds ".png" to the given name itself. With -singlefile it adds no page number, so
    // the file is found below under the plain name. 60 dots per inch keeps the pictures small.
    p.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                       QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"),
                       pdf, QDir(kPictures).filePath(name)});
    // Fails after a minute, and also when the program could not be started, so a hanging tool
    // cannot block the run.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // Loads the picture back, since an exit code of 0 alone does not show that a readable file was
    // written.
    EXPECT_FALSE(QImage(QDir(kPictures).filePath(name + QStringLiteral(".png"))).isNull())
        << name.toStdString();
}

TEST(ReportTemplates, PrintTheirRowsTotalsAndPageNumbers) {
    for (const TemplateCase& c : templateCases()) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(label(c, arabic));
            const std::shared_ptr<ReportTemplate> t = loaded(c.report, arabic);
            if (!t) continue;
            const Result<ReportDocument> doc = layoutReport(*t, sourceOf(c, arabic));
            ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
            // Must stop the test on a mismatch: the loop below indexes the pages up to the
            // expected count.
            ASSERT_EQ(static_cast<int>(doc->pages.size()), c.pages);
            EXPECT_EQ(doc->rightToLeft, arabic);
            const QList<QStringList> pages = pageTexts(*doc);
            const QString firm = inLanguage(QStringLiteral("Acme Trading Co."), arabic).toString();
            const QString footer =
                inLanguage(QStringLiteral("King Fahd Road, Riyadh - Tel 011 555 1234"), arabic)
                    .toString();
            const QString printDate = arabic ? QStringLiteral("تاريخ الطباعة: 31/03/2026")
                                             : QStringLiteral("Printed: 31/03/2026");
            for (int p = 0; p < c.pages; ++p) {
                // contains() on a list of texts compares whole items, so these four must be
                // printed exactly as given. The texts of the case go through printed(), which also
                // accepts a part.
                EXPECT_TRUE(pages[p].contains(pageText(p + 1, c.pages, arabic)))
                    << "page " << p + 1;
                EXPECT_TRUE(pages[p].contains(firm)) << "page " << p + 1;
                EXPECT_TRUE(pages[p].contains(footer)) << "page " << p + 1;
                EXPECT_TRUE(pages[p].contains(printDate)) << "page " << p + 1;
            }
            for (const Shown& s : c.shown)
                EXPECT_TRUE(printed(pages, s.in(arabic))) << s.in(arabic).toStdString();
            for (const Shown& s : c.hidden)
                EXPECT_FALSE(printed(pages, s.in(arabic))) << s.in(arabic).toStdString();
            // The template's file name already differs between the languages by its "e", so the
            // two pictures of a report do not overwrite each other. The second Rep407 case gives
            // for example Rep407e-all.
            const QString file = QFileInfo(templatePath(c.report, arabic)).completeBaseName();
            writePictures(*doc, file + (c.variant.isEmpty() ? QString() : u'-' + c.variant));
        }
    }
}

// The font a laid-out text is drawn with, as the painter chooses it.
QFont drawnFont(const PlacedItem& item, const ReportDocument& doc) {
    // Family and size come from the item, then from the document, and the size falls back to 9
    // points. Bold counts if either asks for it, italic only if the item does. This has to stay in
    // step with the painter, or the measured widths say nothing about the printed page.
    QFont font(item.font.family.isEmpty() ? doc.font.family : item.font.family);
    font.setPointSizeF(item.font.size > 0 ? item.font.size
                                          : (doc.font.size > 0 ? doc.font.size : 9));
    font.setBold(item.font.bold || doc.font.bold);
    font.setItalic(item.font.italic);
    return font;
}

// A paint device of the PDF's resolution, to measure texts as they are drawn there.
const QImage& measuringDevice() {
    // Built on first use and kept, because each text of each report is measured against it.
    // Nothing is drawn on it, so 8 by 8 dots are enough; only the resolution matters. 600 dots per
    // inch are about 23622 dots per metre.
    static const QImage device = [] {
        QImage image(8, 8, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(600 / 0.0254));
        image.setDotsPerMeterY(qRound(600 / 0.0254));
        return image;
    }();
    return device;
}

TEST(ReportTemplates, NoTextIsCutAtItsBoxOrPrintedOverAnother) {
    // Measured widths come in dots at 600 per inch, boxes in millimetres. One dot is about 0.042
    // mm, so 472 dots are about 20 mm.
    const double mmPerDot = 25.4 / 600;
    for (const TemplateCase& c : templateCases()) {
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(label(c, arabic));
            const std::shared_ptr<ReportTemplate> t = loaded(c.report, arabic);
            if (!t) continue;
            const Result<ReportDocument> doc = layoutReport(*t, sourceOf(c, arabic));
            ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
            for (size_t p = 0; p < doc->pages.size(); ++p) {
                const std::vector<PlacedItem>& items = doc->pages[p].items;
                for (size_t i = 0; i < items.size(); ++i) {
                    const PlacedItem& item = items[i];
                    if (item.kind != ReportObject::Text || item.text.isEmpty()) continue;
                    const QFontMetricsF metrics(drawnFont(item, *doc), &measuringDevice());
                    // The painter keeps 0.6 mm of air at each side.
                    const double room = item.rect.width() - 1.2;
                    const double width = metrics.horizontalAdvance(item.text) * mmPerDot;
                    // A wrapped text may be wider than its box because it continues on the next
                    // line. For it only the height of a single line is checked below, not that of
                    // all its lines.
                    if (!item.wrap) {
                        EXPECT_LE(width, room + 0.05)
                            << "cut: \"" << item.text.toStdString() << "\" in " << room
                            << " mm of band " << item.band.toStdString();
                    }
                    // Ascent plus descent is the height of one line without the gap to the next.
                    // The small tolerance here and above takes up rounding in the measurement.
                    const double height = (metrics.ascent() + metrics.descent()) * mmPerDot;
                    EXPECT_LE(height, item.rect.height() + 0.05)
                        << "too tall: \"" << item.text.toStdString() << "\" " << height << " mm";
                    // No box may come closer than 10 mm to the right edge of the paper: on a page
                    // 210 mm wide it has to end by 200 mm.
                    EXPECT_LE(item.rect.right(), doc->pageSize.width() - 10 + 0.001);
                    // Starting after i compares each pair once and never an item with itself.
                    for (size_t j = i + 1; j < items.size(); ++j) {
                        const PlacedItem& other = items[j];
                        if (other.kind != ReportObject::Text || other.text.isEmpty()) continue;
                        // Compares the boxes and not the drawn letters, so it also catches texts
                        // that would collide only with longer data. Boxes that merely touch share
                        // no area and pass, and the limit of 0.01 mm allows for rounding.
                        const QRectF common = item.rect.intersected(other.rect);
                        EXPECT_FALSE(common.width() > 0.01 && common.height() > 0.01)
                            << "\"" << item.text.toStdString() << "\" over \""
                            << other.text.toStdString() << "\" on page " << p + 1;
                    }
                }
            }
        }
    }
}

TEST(ReportTemplates, LongReportsRepeatHeadersAndColumnTitlesOnEveryPage) {
    // Taken by value, since the rows are multiplied in place.
    for (TemplateCase c : templateCases()) {
        // Enough rows for several pages.
        const QList<QVariantList> rows = c.rows.rows;
        // 39 rounds on top of the original make 40 times the rows: 2 become 80. The expected texts
        // of the case no longer hold for these rows, so none of them is checked here.
        for (int copy = 1; copy < 40; ++copy) c.rows.rows += rows;
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(label(c, arabic));
            const std::shared_ptr<ReportTemplate> t = loaded(c.report, arabic);
            if (!t) continue;
            const Result<ReportDocument> doc = layoutReport(*t, sourceOf(c, arabic));
            ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
            const int count = static_cast<int>(doc->pages.size());
            // Stops the test when everything fits on one page, since the titles are then read from
            // the second.
            ASSERT_GT(count, 1);
            const QList<QStringList> pages = pageTexts(*doc);
            // The column titles of a page: the column header band's, or on the query's first
            // page the band that puts them under the criteria.
            const auto titlesOf = [&doc](int page) {
                QStringList titles;
                for (const PlacedItem& item : doc->pages[page].items)
                    if ((item.band == u"ColumnHeader1" || item.band == u"FirstPageColumns") &&
                        !item.text.isEmpty())
                        titles << item.text;
                return titles;
            };
            // The second page is the reference because the first may take its titles from
            // FirstPageColumns. The loop then compares each page with it, including the first.
            const QStringList titles = titlesOf(1);
            // Rep408-3 may have no titles in these bands, so for it the loop only checks that all
            // pages agree.
            if (c.report != u"Rep408-3") {
                EXPECT_FALSE(titles.isEmpty());
            }
            const QString firm = inLanguage(QStringLiteral("Acme Trading Co."), arabic).toString();
            for (int p = 0; p < count; ++p) {
                EXPECT_TRUE(pages[p].contains(pageText(p + 1, count, arabic))) << "page " << p + 1;
                EXPECT_TRUE(pages[p].contains(firm)) << "page " << p + 1;
                // The same texts in the same order, which also fails if a page prints its titles
                // twice.
                EXPECT_EQ(titlesOf(p), titles) << "page " << p + 1;
            }
        }
    }
}

TEST(ReportTemplates, TheQueryPrintsItsCriteriaAboveTheColumnTitlesOfTheFirstPage) {
    const std::vector<TemplateCase> cases = templateCases();
    for (const TemplateCase& c : cases) {
        if (!c.report.startsWith(u"Rep405")) continue;
        for (const bool criteria : {true, false}) {
            for (const bool arabic : {false, true}) {
                SCOPED_TRACE(label(c, arabic) + (criteria ? " with criteria" : " without"));
                const std::shared_ptr<ReportTemplate> t = loaded(c.report, arabic);
                ASSERT_TRUE(t);
                ReportSource source = sourceOf(c, arabic);
                // Replaces the setting of the case, so both reports are laid out with and without
                // the criteria.
                source.bandVisible.insert(QStringLiteral("Cri"), criteria);
                const Result<ReportDocument> doc = layoutReport(*t, source);
                ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
                const QString criteriaText =
                    inLanguage(QStringLiteral("(Date: 01/03/2026 - 31/03/2026)  (National)  "),
                               arabic)
                        .toString();
                const QString phone =
                    arabic ? QStringLiteral("رقم الهاتف") : QStringLiteral("Phone");
                // -1 means not found, as a placed item lies at 0 or further down the page.
                double criteriaTop = -1;
                double phoneTop = -1;
                double firstRowTop = -1;
                int phoneTitles = 0;
                for (const PlacedItem& item : doc->pages[0].items) {
                    if (item.text == criteriaText) criteriaTop = item.rect.top();
                    if (item.text == phone) {
                        phoneTop = item.rect.top();
                        ++phoneTitles;
                    }
                    // Keeps the first item of the first row and ignores the later ones.
                    if (item.band == u"MasterData" && firstRowTop < 0)
                        firstRowTop = item.rect.top();
                }
                // Exactly one: two bands can print the column titles on the first page, and if
                // both did, the title would appear twice. It also makes sure that phoneTop has
                // been set before it is compared.
                EXPECT_EQ(phoneTitles, 1);
                EXPECT_LT(phoneTop, firstRowTop);
                if (criteria) {
                    // Needed before the comparison below, which a criteria text that was not found
                    // would also pass with its -1.
                    EXPECT_GE(criteriaTop, 0);
                    EXPECT_LT(criteriaTop, phoneTop);
                } else {
                    // Still -1, so the text was not printed on the first page.
                    EXPECT_LT(criteriaTop, 0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvane
