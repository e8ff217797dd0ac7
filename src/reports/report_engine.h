// The report engine: lays a template's bands out over the rows of its dataset into pages of
// placed items (texts, lines, boxes, images in millimetres), which the painter draws on screen,
// paper or PDF. Layout decides everything that is printed; drawing only draws.
#pragma once

#include "report_template.h"

#include "common/data_access.h"
#include "common/result.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace quorvane {

// What a report is printed from: the rows of its dataset with their calculated fields, the
// report variables, and the screen's hooks.
struct ReportSource {
    DataSet rows;
    // Names of calculated fields ("DurStr", "Cost"), and the values of one row, in that order.
    // Computed once per row as the row is laid out (and exported).
    QStringList calculatedFields;
    std::function<Result<QVariantList>(int row)> calculate;
    // A row is printed only when this answers true (none: every row).
    std::function<bool(int row, const QVariantList& calculated)> printed;
    // Fields held as exact text that are amounts (exported as numbers).
    QStringList numericFields;
    // Report variables (FirmName, ShowLocal, T1, ...).
    QHash<QString, QVariant> variables;
    // Band visibility set by the screen (a band named here shows only when true), and group
    // conditions replaced by the screen (band name -> expression text).
    QHash<QString, bool> bandVisible;
    QHash<QString, QString> groupConditions;
    // A text object with a tag: its text as printed (with the row's values) goes through this;
    // the answer is printed. Context: the band's name and the row (-1 outside rows).
    std::function<QString(int tag, const QString& text, const QString& band, int row)> fillTag;
    // Dates and times: the settings' forms.
    QString dateFormat = QStringLiteral("dd/mm/yyyy");
    QChar dateSeparator = u'/';
    // Asked every few rows: rows done and rows in all; false cancels the report.
    std::function<bool(int done, int total)> progress;
};

struct PlacedItem {
    ReportObject::Kind kind = ReportObject::Text;
    QRectF rect;  // millimetres from the paper's top-left corner
    QString text;
    ReportFont font;
    ReportAlign align = ReportAlign::Leading;
    bool wrap = false;
    QString frame;
    QString fill;
    QString image;  // absolute path
    QString name;   // the object's name, and its band's
    QString band;
};

struct ReportPage {
    std::vector<PlacedItem> items;
};

struct ReportDocument {
    QString name;
    QSizeF pageSize;  // millimetres
    bool rightToLeft = false;
    ReportFont font;
    std::vector<ReportPage> pages;
    int rowsPrinted = 0;
};

// Lays out the template over the source. Fails with a calculated field's error, or "Cancelled."
// when progress answered false.
Result<ReportDocument> layoutReport(const ReportTemplate& report, const ReportSource& source);

// Receives each page of a streamed report as soon as it is complete (page from 0), with the
// document's page size, direction and font (its pages list is not to be read); a failure stops
// the report with that failure.
using PageSink =
    std::function<Status(const ReportDocument& document, const ReportPage& page, int index)>;
struct StreamedReport {
    int rowsPrinted = 0;
    int pages = 0;
};
// Lays out the template over the source as layoutReport does, handing the pages to sink one at
// a time instead of keeping them: a long report to a file holds its rows and one page.
Result<StreamedReport> streamReport(const ReportTemplate& report, const ReportSource& source,
                                    const PageSink& sink);

// The rows a report exports: the dataset's fields and the calculated ones, the printed rows only.
struct ReportTable {
    QStringList header;
    QList<bool> numeric;  // per column: an amount held as text is a number
    QList<QVariantList> rows;
};
Result<ReportTable> reportTable(const ReportSource& source);

}  // namespace quorvane
