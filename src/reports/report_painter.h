// Drawing laid-out report pages: on any paint device (the preview's images, a printer) and to
// PDF files. Arabic is shaped and laid out right to left by Qt's text layout.
#pragma once

#include "report_engine.h"

#include "common/result.h"

#include <QImage>
#include <QString>

class QPainter;

namespace quorvane {

// Draws page (from 0) of document with painter, whose device has its paper's top-left corner
// at the origin; the device's logical resolution sets the scale.
void paintReportPage(QPainter& painter, const ReportDocument& document, int page);
void paintReportPage(QPainter& painter, const ReportDocument& document, const ReportPage& page);

// The page as an image at dpi dots per inch (white paper).
QImage renderReportPage(const ReportDocument& document, int page, double dpi);

// Writes every page to a PDF file at path (title: the document's title). Fails with the
// reason when the file cannot be written.
Status writeReportPdf(const ReportDocument& document, const QString& path, const QString& title);
// Lays the template out over the source straight into a PDF file, one page at a time (a long
// report holds its rows and one page, not every page).
Result<StreamedReport> writeReportPdf(const ReportTemplate& report, const ReportSource& source,
                                      const QString& path, const QString& title);

}  // namespace quorvane
