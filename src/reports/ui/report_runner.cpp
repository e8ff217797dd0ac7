// Preparing a report with progress, then the preview.
#include "report_runner.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "report_preview.h"

#include <QApplication>
#include <QProgressDialog>

namespace quorvane {

namespace {

// Runs a report job through to its preview: the document is prepared behind a progress window,
// then shown modally. The job comes ready made or is built by a callback from the current context,
// which a provider supplies. That provider lives in the static returned here by reference, so
// setting it replaces what later calls use; until one is set, asking for a context fails.
std::function<Result<ReportContext>()>& provider() {
    static std::function<Result<ReportContext>()> p;
    return p;
}

}  // namespace

void setReportContextProvider(std::function<Result<ReportContext>()> p) {
    provider() = std::move(p);
}

Result<ReportContext> currentReportContext() {
    if (!provider()) return Result<ReportContext>::failure(QStringLiteral("Not connected."));
    return provider()();
}

bool previewReport(const Result<ReportJob>& job, QWidget* parent) {
    if (!job) {
        ShowError(job.error());
        return false;
    }
    // A copy, because the job is const and its progress callback is set below.
    ReportJob run = *job;
    QProgressDialog progress(parent);
    progress.setObjectName(QStringLiteral("ReportProgress"));
    progress.setWindowTitle(run.title);
    progress.setLabelText(
        biText(QStringLiteral("جاري إعداد التقرير..."), QStringLiteral("Preparing the report...")));
    progress.setCancelButtonText(biText(QStringLiteral("إلغاء"), QStringLiteral("Cancel")));
    progress.setMinimumDuration(400);
    progress.setWindowModality(Qt::WindowModal);
    run.source.progress = [&progress](int done, int total) {
        // A maximum of 0 would turn the bar into a busy indicator, so a total of 0 counts as 1.
        progress.setMaximum(std::max(1, total));
        progress.setValue(done);
        QApplication::processEvents();
        return !progress.wasCanceled();
    };
    const Language language = appLanguage();
    Result<ReportDocument> document = prepareReport(run, reportsFolder(), language);
    progress.reset();
    if (!document) {
        // A cancelled report is no error to report.
        if (!progress.wasCanceled()) ShowError(document.error());
        return false;
    }
    // The callback refers to the local progress window and the preview keeps its own copy of the
    // source, so the callback is dropped first.
    run.source.progress = {};
    TReportPreview preview(std::move(document.value()), run.source, run.title, parent);
    preview.exec();
    return true;
}

bool previewReport(const std::function<Result<ReportJob>(const ReportContext&)>& make,
                   QWidget* parent) {
    const Result<ReportContext> context = currentReportContext();
    if (!context) {
        ShowError(context.error());
        return false;
    }
    return previewReport(make(*context), parent);
}

}  // namespace quorvane
