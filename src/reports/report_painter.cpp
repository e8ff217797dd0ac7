// Drawing report pages with QPainter.
#include "report_painter.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>

#include <memory>

namespace quorvane {

namespace {

// Each setting falls back on its own: an empty family or a size of 0 or less takes the report's,
// and a size set in neither becomes 9 points. Bold is an "or", so an item can't turn off the
// report's bold; italic comes from the item alone.
QFont fontOf(const ReportFont& own, const ReportFont& report) {
    QFont font(own.family.isEmpty() ? report.family : own.family);
    font.setPointSizeF(own.size > 0 ? own.size : (report.size > 0 ? report.size : 9));
    font.setBold(own.bold || report.bold);
    font.setItalic(own.italic);
    return font;
}

// The side of the box a text sits on. Leading and trailing are already turned for the report's
// direction here, so the side is absolute (Qt would otherwise turn it again for right-to-left
// text).
Qt::Alignment horizontal(ReportAlign align, bool rightToLeft) {
    switch (align) {
        case ReportAlign::Center: return Qt::AlignHCenter;
        case ReportAlign::Trailing:
            return Qt::AlignAbsolute | (rightToLeft ? Qt::AlignLeft : Qt::AlignRight);
        case ReportAlign::Leading: break;
    }
    // Leading leaves the switch and lands here: the left side, or the right side in a
    // right-to-left report.
    return Qt::AlignAbsolute | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft);
}

// A font with its metrics on the device drawn on.
struct Face {
    QFont font;
    // Measured for one device's resolution, so a Face serves only the painter it was made for.
    QFontMetricsF metrics;
    double widest;  // the widest character's advance
};

}  // namespace

// A page number outside the document draws nothing.
void paintReportPage(QPainter& painter, const ReportDocument& document, int page) {
    if (page < 0 || page >= static_cast<int>(document.pages.size())) return;
    paintReportPage(painter, document, document.pages[page]);
}

// Draws the items in their stored order, so a later item covers an earlier one where they overlap.
// Positions are millimetres from the device's origin.
void paintReportPage(QPainter& painter, const ReportDocument& document, const ReportPage& page) {
    // Device dots per millimetre: at 600 dpi 600 / 25.4 = 23.6, so a box 10 mm wide takes about
    // 236 dots. The horizontal resolution serves both directions.
    const double scale = painter.device()->logicalDpiX() / 25.4;
    const auto px = [scale](const QRectF& mm) {
        return QRectF(mm.x() * scale, mm.y() * scale, mm.width() * scale, mm.height() * scale);
    };
    QPen thin(Qt::black);
    // The pen is 0.2 mm on any device, about 4.7 dots at 600 dpi.
    thin.setWidthF(0.2 * scale);
    painter.setPen(thin);
    // Fonts and their metrics, made once per page for each font the items use.
    QHash<QString, std::shared_ptr<Face>> faces;
    const auto faceOf = [&](const ReportFont& own) -> const Face& {
        // The key needs only the item's own settings, since the report's font they fall back on is
        // the same for the whole page.
        const QString key = own.family + u'|' + QString::number(own.size) + u'|' +
                            QChar(own.bold ? u'b' : u'-') + QChar(own.italic ? u'i' : u'-');
        // The hash may move its entries as it grows, but the Face behind the pointer stays put, so
        // references given out earlier and the address in "current" remain valid.
        std::shared_ptr<Face>& face = faces[key];
        if (!face) {
            const QFont font = fontOf(own, document.font);
            const QFontMetricsF metrics(font, painter.device());
            face = std::make_shared<Face>(Face{font, metrics, metrics.maxWidth()});
        }
        return *face;
    };
    // One Face exists per key, so comparing addresses is enough to skip setting the same font
    // again for neighbouring items.
    const QFont* current = nullptr;
    for (const PlacedItem& item : page.items) {
        const QRectF r = px(item.rect);
        // The fill goes first, or it would cover the item's own lines and text.
        if (!item.fill.isEmpty()) painter.fillRect(r, QColor(item.fill));
        switch (item.kind) {
            case ReportObject::Line:
                // The longer side gives the direction: 50 by 0 mm is a horizontal line along the
                // top edge, 0 by 50 a vertical one along the left edge. Equal sides count as
                // vertical.
                if (item.rect.height() < item.rect.width())
                    painter.drawLine(QLineF(r.left(), r.top(), r.right(), r.top()));
                else
                    painter.drawLine(QLineF(r.left(), r.top(), r.left(), r.bottom()));
                continue;
            case ReportObject::Rect: painter.drawRect(r); continue;
            case ReportObject::Image: {
                const QImage image(item.image);
                if (image.isNull()) continue;
                // Keeps the proportions: an image of 200 by 100 in a square box of side 50 becomes
                // 50 by 25, placed at the top left.
                const QSizeF fitted = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                painter.drawImage(QRectF(r.topLeft(), fitted), image);
                continue;
            }
            case ReportObject::Text: break;
        }
        // The frame's letters combine freely, "lt" drawing the left and top sides. An item without
        // text still gets its fill and frame.
        if (item.frame.contains(u'l')) painter.drawLine(r.topLeft(), r.bottomLeft());
        if (item.frame.contains(u'r')) painter.drawLine(r.topRight(), r.bottomRight());
        if (item.frame.contains(u't')) painter.drawLine(r.topLeft(), r.topRight());
        if (item.frame.contains(u'b')) painter.drawLine(r.bottomLeft(), r.bottomRight());
        if (item.text.isEmpty()) continue;
        const Face& face = faceOf(item.font);
        if (current != &face.font) {
            painter.setFont(face.font);
            current = &face.font;
        }
        QTextOption option(horizontal(item.align, document.rightToLeft) | Qt::AlignVCenter);
        // The direction orders mixed text within the line; the side it sits on is already settled
        // by the alignment.
        option.setTextDirection(document.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
        option.setWrapMode(item.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
        // A little air between a frame and its text.
        const QRectF inner = r.adjusted(0.6 * scale, 0, -0.6 * scale, 0);
        if (item.wrap) {
            // Wrapped text may run below its box: only then is it cut at the box.
            const QRectF needed = face.metrics.boundingRect(inner, Qt::TextWordWrap, item.text);
            if (needed.height() > r.height()) {
                painter.save();
                // The clip lasts only until restore; otherwise it would cut the items after this
                // one too.
                painter.setClipRect(r);
                painter.drawText(inner, item.text, option);
                painter.restore();
                continue;
            }
            painter.drawText(inner, item.text, option);
            continue;
        }
        // A line longer than its box ends in an ellipsis rather than running into its
        // neighbour. Measuring lays the text out once more, so only a text that might not fit
        // (by the font's widest character) is measured.
        const bool mayNotFit = item.text.size() * face.widest > inner.width();
        // With a widest character of 20 dots and 250 dots of room, 10 characters need at most 200
        // and are drawn unmeasured, while 15 could need 300 and are measured first.
        const QString text = mayNotFit && face.metrics.horizontalAdvance(item.text) > inner.width()
                                 ? face.metrics.elidedText(item.text, Qt::ElideRight, inner.width())
                                 : item.text;
        painter.drawText(inner, text, option);
    }
}

// The image's size follows from the paper: 210 mm at 96 dpi gives 210 / 25.4 * 96 = 794 pixels. A
// page number outside the document gives a blank white page.
QImage renderReportPage(const ReportDocument& document, int page, double dpi) {
    const QSize size(qRound(document.pageSize.width() / 25.4 * dpi),
                     qRound(document.pageSize.height() / 25.4 * dpi));
    QImage image(size, QImage::Format_RGB32);
    // paintReportPage takes its scale from the image's resolution, so this must be set before the
    // painter starts; 96 dpi is 3780 dots per metre.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintReportPage(painter, document, page);
    return image;
}

namespace {

// Must run before the painter begins, since that opens the first page with the layout set here.
void setUp(QPdfWriter& writer, const QSizeF& pageSize, const QString& title) {
    writer.setResolution(600);
    writer.setPageSize(QPageSize(pageSize, QPageSize::Millimeter));
    // Without margins the painter's origin is the paper's corner, from which the items' positions
    // are counted.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Quorvane"));
}

}  // namespace

// Paints each page as streamReport hands it over, so no finished pages are collected here.
Result<StreamedReport> writeReportPdf(const ReportTemplate& report, const ReportSource& source,
                                      const QString& path, const QString& title) {
    using R = Result<StreamedReport>;
    QPdfWriter writer(path);
    setUp(writer, report.pageSize, title);
    QPainter painter;
    if (!painter.begin(&writer)) return R::failure(QStringLiteral("Can't write %1.").arg(path));
    Result<StreamedReport> written = streamReport(
        report, source, [&](const ReportDocument& document, const ReportPage& page, int index) {
            // Beginning the painter has already opened the first page, so only pages from index 1
            // on ask for a new one.
            if (index > 0 && !writer.newPage())
                return Status::failure(QStringLiteral("Can't write %1.").arg(path));
            paintReportPage(painter, document, page);
            return Status();
        });
    // end() stands first in the condition so that it runs even after a failed run. Its own failure
    // is reported only when the streaming succeeded; otherwise the earlier error is returned.
    if (!painter.end() && written) return R::failure(QStringLiteral("Can't write %1.").arg(path));
    return written;
}

// The same output from a document already laid out, whose pages are all in memory.
Status writeReportPdf(const ReportDocument& document, const QString& path, const QString& title) {
    QPdfWriter writer(path);
    setUp(writer, document.pageSize, title);
    QPainter painter;
    if (!painter.begin(&writer))
        return Status::failure(QStringLiteral("Can't write %1.").arg(path));
    for (int p = 0; p < static_cast<int>(document.pages.size()); ++p) {
        if (p > 0) writer.newPage();
        paintReportPage(painter, document, p);
    }
    if (!painter.end()) return Status::failure(QStringLiteral("Can't write %1.").arg(path));
    return {};
}

}  // namespace quorvane
