// The report catalogue's jobs: for each report, from its selection, the template's name, the
// rows (read once through DataAccess), the calculated fields, the filter, the report variables
// and the values filled while printing. Screens, the command line and the benchmarks make their
// reports here, so a report prints the same whichever way it is asked for.
//
// Calculated fields and variables each template can use (beyond its dataset's fields and the
// variables every report gets: FirmName, FirmName_, _FirmName, FooterText, _FooterText,
// FooterText_, Title (the report's caption), PrintDate (today as the settings show dates)):
//   Rep400        TypeName, GroupName, CostTypeName (names in the language)
//   Rep401        -
//   Rep402        -
//   Rep403        DepName ("n: name")
//   Rep404        DurStr, TypeName, UserName; Day (the day as shown); tags 200 (its "@" becomes
//                 the day), 201..205 (duration of call types 1..5)
//   Rep405-1/-2   DurStr, Cost (replaces the stored Cost), C3, C4, C5, TypeName, KeyName,
//                 UserName; Criteria (the criteria line) and tag 900 (the same, in band "Cri",
//                 shown only with "Print criteria"); group header "GroupHeader1" tests the
//                 sorting's field
//   Rep406-1      DurStr, Cost; tags 200 (first "@" the first date, next "@" the second),
//                 201..205, 211..215, 220 (the row's extension's totals)
//   Rep406-2      the same tags per extension row
//   Rep407        DurStr, TypeName, KeyName; variables inv.<field> of the invoice, ShowLocal,
//                 PrintZeroCost; tags 200 (ExtraName + ":" with an extra cost), 210..212 (the
//                 invoice footers InvTail1..3)
//   Rep408-1/-2   DepName, ExtName; tag 200 (ExtraName with an extra cost)
//   Rep408-3      one row per call of each invoice, the invoice's fields as Inv_<field>, DurStr,
//                 TypeName, KeyName; variables T1..T3, ShowLocal, PrintZeroCost, ExtraName
//   Rep409        Dur (hours), UserName; MemH (the title line)
//   Rep120        DurStr, CallCost, TypeName; ShowLocal; tag 200 (ExtraName with an extra cost)
//   UserLog       LogDate, LogTime (as shown); UserName
#pragma once

#include "calls_query.h"
#include "report_engine.h"
#include "report_selections.h"

#include "common/data_access.h"
#include "common/language.h"
#include "common/result.h"
#include "common/setup_data.h"

#include <QDate>
#include <QString>

namespace quorvane {

// What every job reads: the data, the settings (date forms, PrintZeroCost, ExtraName, firm
// name, costing options) and the language of the report. data must outlive the jobs made.
struct ReportContext {
    DataAccess* data = nullptr;
    TSetupDataRec settings;
    Language language = Language::English;

    // A date as the settings show dates.
    QString dateText(const QDate& date) const;
};

struct ReportJob {
    QString templateName;           // "Rep400", "Rep406-1", ... (found by findReportTemplate)
    QString title;                  // the report's caption in the language
    bool prefixedTemplate = false;  // the user log's own file rule
    ReportSource source;
};

Result<ReportJob> rep400Job(const ReportContext& context, const Rep400Selection& selection);
Result<ReportJob> rep401Job(const ReportContext& context, Rep401Sort sort);
Result<ReportJob> rep402Job(const ReportContext& context);
Result<ReportJob> rep403Job(const ReportContext& context, Rep403Sort sort);
// The calls of one day; browsed: the form the browse window prints.
Result<ReportJob> rep404Job(const ReportContext& context, const QDate& day, bool browsed = false);
// Fails with the first validation message of the criteria (in the language).
Result<ReportJob> rep405Job(const ReportContext& context, const CallsQueryCriteria& criteria,
                            const CallsQueryNames& names = {});
Result<ReportJob> rep406Job(const ReportContext& context, const Rep406Selection& selection);
Result<ReportJob> rep407Job(const ReportContext& context, qint64 invoiceId, bool showLocal);
// Fails with the validation message of the selection.
Result<ReportJob> rep408Job(const ReportContext& context, const Rep408Selection& selection);
Result<ReportJob> rep409Job(const ReportContext& context, const Rep409Selection& selection);
// The cost query's SQL: the calls of ext not invoiced yet, all of them or (from and to as
// yyyymmdd, both days included) those of a period, by date and time.
QString costQuerySql(int ext, bool period, int from, int to);
// The cost query's print: ext's calls not invoiced yet, all or from..to (yyyymmdd).
Result<ReportJob> rep120Job(const ReportContext& context, int ext, bool period, int from, int to,
                            bool showLocal);
// One user's log entries from..to (yyyymmdd, 0: open).
Result<ReportJob> userLogJob(const ReportContext& context, int userId, int from, int to);

// The template of a job in folder for the context's language; fails with "Can't load report
// file." (in the language), the folder and the name, or with the template's own fault.
Result<std::shared_ptr<ReportTemplate>> loadJobTemplate(const ReportJob& job, const QString& folder,
                                                        Language language);
// Loads the template and lays the job out.
Result<ReportDocument> prepareReport(const ReportJob& job, const QString& folder,
                                     Language language);
// Makes the job's file without keeping its pages: ".pdf" laid out page by page into the file
// (the template from folder in language), ".csv" and ".xlsx" its rows. Answers the rows printed
// (exported) and the pages (0 for rows).
Result<StreamedReport> writeJobFile(const ReportJob& job, const QString& folder, Language language,
                                    const QString& path);

// Where the templates are: $QUORVANE_REPORTS_DIR when set, else the "Reports" folder beside the
// program, else the installation's shared folder (../share/quorvane/reports from the program).
QString reportsFolder();

}  // namespace quorvane
