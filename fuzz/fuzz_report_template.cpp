// Report templates: files a customer may edit by hand. The input is a template's JSON text. A
// template either fails to load with a reason, or loads and lays out over a small dataset (and
// over none) without crashing, every placed item inside the paper, and the page streamed report
// giving the same pages as the whole one.
#include "fuzz_support.h"

#include "reports/report_engine.h"
#include "reports/report_template.h"

#include <QDateTime>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

DataSet sampleRows(int count) {
    DataSet rows;
    rows.fields = {"Ext", "Cost", "Duration", "Phone", "Call_date", "Call_type"};
    for (int i = 0; i < count; ++i)
        rows.rows.append({200 + i / 2, QStringLiteral("%1.2500").arg(i), 61 * i,
                          QStringLiteral("0096612%1").arg(i),
                          QDateTime(QDate(2026, 3, 1 + i % 28), QTime(i % 24, 5)), 1 + i % 5});
    return rows;
}

void check(const ReportTemplate& report, int rowCount, bool literalMarker) {
    ReportSource source;
    source.rows = sampleRows(rowCount);
    source.calculatedFields = {"DurStr", "CallCost"};
    source.calculate = [](int row) -> Result<QVariantList> {
        return QVariantList{QStringLiteral("00:01:%1").arg(row % 60, 2, 10, QChar(u'0')),
                            QStringLiteral("%1.5000").arg(row)};
    };
    source.variables = {{QStringLiteral("FirmName"), QStringLiteral("Acme")},
                        {QStringLiteral("ShowLocal"), rowCount % 2 == 0}};
    source.fillTag = [](int tag, const QString& text, const QString&, int) {
        return tag == 900 ? QStringLiteral("criteria") : text;
    };
    const Result<ReportDocument> doc = layoutReport(report, source);
    if (!doc) {
        FUZZ_CHECK(!doc.error().isEmpty());
        return;
    }
    FUZZ_CHECK(doc->rowsPrinted == rowCount);
    FUZZ_CHECK(!doc->pages.empty());
    const QRectF paper(QPointF(0, 0), report.pageSize);
    for (const ReportPage& page : doc->pages)
        for (const PlacedItem& item : page.items) {
            // Objects lie inside their bands and bands start inside the margins; a band taller
            // than the page is the only thing that may reach below the paper.
            FUZZ_CHECK(item.rect.left() >= -0.001 && item.rect.right() <= paper.right() + 0.001);
            FUZZ_CHECK(item.rect.top() >= -0.001);
            // No page count left unfilled (unless the template wrote the marker itself).
            FUZZ_CHECK(literalMarker || !item.text.contains(QChar(1)));
        }
    int streamed = 0;
    bool same = true;
    const Result<StreamedReport> done =
        streamReport(report, source, [&](const ReportDocument&, const ReportPage& page, int index) {
            same = same && index == streamed && index < int(doc->pages.size()) &&
                   page.items.size() == doc->pages[index].items.size();
            for (size_t i = 0; same && i < page.items.size(); ++i)
                same = page.items[i].text == doc->pages[index].items[i].text &&
                       page.items[i].rect == doc->pages[index].items[i].rect;
            ++streamed;
            return Status();
        });
    FUZZ_CHECK(done.ok());
    FUZZ_CHECK(same);
    FUZZ_CHECK(streamed == int(doc->pages.size()) && done->pages == streamed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A template is a page of text; the loader refuses anything far larger before parsing.
    if (size > 64 * 1024) return 0;
    const QByteArray json(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result<std::shared_ptr<ReportTemplate>> report =
        parseReportTemplate(json, QStringLiteral("fuzz"));
    if (!report) {
        FUZZ_CHECK(report.error().startsWith(QStringLiteral("fuzz: ")));
        return 0;
    }
    // Very many small pages would only make the run slow.
    const ReportTemplate& t = **report;
    double smallest = t.pageSize.height();
    for (const ReportBand& b : t.bands) smallest = std::min(smallest, b.height);
    const int rows = smallest < 0.5 ? 3 : 12;
    const bool literalMarker = json.contains('\x01') || json.contains("\\u0001");
    check(t, 0, literalMarker);
    check(t, rows, literalMarker);
    return 0;
}
