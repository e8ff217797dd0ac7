// Report templates: one file per report and language (docs/reports.md), a page and a list of
// bands, each band a strip of the page holding text objects, lines and images. Read once from
// JSON; every expression is parsed at load, so a template with a fault fails to load with the
// place of the fault instead of printing wrongly.
#pragma once

#include "report_expression.h"

#include "common/result.h"

#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <vector>

namespace quorvane {

inline constexpr int kReportFormatVersion = 1;
// The file name extension of report templates.
inline constexpr char kReportTemplateSuffix[] = ".qrt";

struct ReportFont {
    QString family;
    double size = 0;  // points; 0: the report's
    bool bold = false;
    bool italic = false;
};

// Horizontal placement of a text in its box. Leading and trailing follow the report's direction
// (leading is the right side in a right-to-left report).
enum class ReportAlign { Leading, Center, Trailing };

struct ReportObject {
    enum Kind { Text, Line, Rect, Image };
    Kind kind = Text;
    QString name;
    int tag = 0;
    QRectF box;  // millimetres from the band's leading-top corner (left-top for left to right)
    ReportTextTemplate text;
    QString source;  // the text as written in the template
    QString format;  // picture for numbers without their own ("#,0.00", "duration", "date")
    ReportAlign align = ReportAlign::Leading;
    bool wrap = false;
    ReportFont font;
    QString frame;             // sides framed: any of "l", "t", "r", "b" ("ltrb" for a box)
    QString fill;              // background colour ("#eeeeee"); none when empty
    QString image;             // Image: file name, relative to the template's folder
    ReportExpression visible;  // empty: always
};

enum class ReportBandKind {
    Title,         // once, at the top of the first page
    PageHeader,    // at the top of every page
    ColumnHeader,  // under the page header on every page
    GroupHeader,   // when its condition's value changes
    Detail,        // once per row ("MasterData")
    GroupFooter,   // after the last row of a group
    Summary,       // once, after the last row
    PageFooter,    // at the bottom of every page
    Child,         // right after its parent band
};

struct ReportBand {
    ReportBandKind kind = ReportBandKind::Detail;
    QString name;
    QString parent;  // Child: the band it follows
    double height = 0;
    ReportExpression visible;    // empty: always
    ReportExpression condition;  // GroupHeader: the value that starts a new group
    QString conditionSource;
    bool startNewPage = false;  // GroupHeader: each group on a page of its own
    std::vector<ReportObject> objects;
};

struct ReportTemplate {
    QString name;
    QString folder;             // where the file was read (images are found there)
    QSizeF pageSize{210, 297};  // millimetres, as oriented
    QMarginsF margins{10, 10, 10, 10};
    bool rightToLeft = false;
    ReportFont font{QStringLiteral("Noto Sans"), 9, false, false};
    QString dataset = QStringLiteral("db");  // the alias of the main dataset
    QString dateFormat;  // DATE() and "date" pictures; the settings' form when empty
    std::vector<ReportBand> bands;
    std::vector<ReportAggregate> aggregates;  // every SUM/COUNT/MIN/MAX of the template

    // The first band of a kind, or of a name; nullptr when none.
    ReportBand* band(ReportBandKind kind);
    ReportBand* band(const QString& name);
    // The group headers in the order of the file (outermost first) and their footers.
    std::vector<const ReportBand*> groupHeaders() const;
    // The width between the margins.
    double contentWidth() const { return pageSize.width() - margins.left() - margins.right(); }
};

// Reads a template from JSON text. Errors name the band and object at fault.
Result<std::shared_ptr<ReportTemplate>> parseReportTemplate(const QByteArray& json,
                                                            const QString& name = {});
// Reads the template file at path.
Result<std::shared_ptr<ReportTemplate>> loadReportTemplate(const QString& path);

}  // namespace quorvane
