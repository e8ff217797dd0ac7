// Showing a catalogue report: its template found and loaded, the rows laid out with a progress
// window that can cancel, and the preview. Every report screen ends here.
#pragma once

#include "reports/report_jobs.h"

#include <functional>

class QWidget;

namespace quorvane {

// Prepares job (a failed job shows its error) in the interface language from reportsFolder()
// and shows it in the preview, modal over parent. A template that cannot be loaded shows "Can't
// load report file." with the folder and name, and nothing is printed. Answers whether the
// preview was shown.
bool previewReport(const Result<ReportJob>& job, QWidget* parent = nullptr);
// The same for the job make gives in the current context (a missing context shows its error).
bool previewReport(const std::function<Result<ReportJob>(const ReportContext&)>& make,
                   QWidget* parent = nullptr);

// The context of reports made in this program: set once by the program (the client sets it at
// login: its data access, settings and language).
void setReportContextProvider(std::function<Result<ReportContext>()> provider);
// The current context; fails when none is set or the provider fails (not connected).
Result<ReportContext> currentReportContext();

}  // namespace quorvane
