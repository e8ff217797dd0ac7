// CSV and XLSX files of report rows.
#include "report_export.h"

#include "report_painter.h"

#include "common/number_format.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <xlsxwriter.h>

namespace quorvane {

namespace {

// The text form of a value for both file kinds. Dates take a fixed year-first form, independent of
// the report's own date settings.
QString cellText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate) return v.toDate().toString(Qt::ISODate);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (isNumericVariant(v)) {
        const Result<Money> m = Money::fromVariant(v);
        // Goes through Money for its short form; a number that Money can't take falls back to the
        // variant's own text.
        return m ? m->toShortString() : v.toString();
    }
    return v.toString();
}

QString csvField(const QVariant& v) {
    QString text = cellText(v);
    // A text a spreadsheet would run as a formula is kept a text.
    if (!isNumericVariant(v) && !text.isEmpty() &&
        (text[0] == u'=' || text[0] == u'+' || text[0] == u'-' || text[0] == u'@'))
        text.prepend(u'\'');
    // A field holding a separator, quote or line break is wrapped in quotes with inner quotes
    // doubled: 5" pipe becomes "5"" pipe".
    if (text.contains(u',') || text.contains(u'"') || text.contains(u'\n') || text.contains(u'\r'))
        text = u'"' + QString(text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

}  // namespace

QByteArray reportCsv(const ReportTable& table) {
    // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding.
    QByteArray out("\xEF\xBB\xBF");
    const auto line = [&out](const QStringList& fields) {
        out += fields.join(u',').toUtf8();
        out += "\r\n";
    };
    QStringList header;
    // Titles get the same quoting as values, since a field name may hold a comma too.
    for (const QString& h : table.header) header << csvField(h);
    line(header);
    for (const QVariantList& row : table.rows) {
        QStringList fields;
        for (const QVariant& v : row) fields << csvField(v);
        line(fields);
    }
    return out;
}

Status writeReportXlsx(const ReportTable& table, const QString& path, const QString& sheetName) {
    const QByteArray file = QFile::encodeName(path);
    // The workbook owns the sheets and formats made from it, and workbook_close() frees them all.
    // No path below returns before that call.
    lxw_workbook* book = workbook_new(file.constData());
    if (!book) return Status::failure(QStringLiteral("Can't write %1.").arg(path));
    // Sheet names are at most 31 characters and may not hold []:*?/\.
    QString name = sheetName.left(31);
    // One character replaces one, so the name stays within 31: Q1/Q2 becomes Q1_Q2.
    for (const QChar c : QStringLiteral("[]:*?/\\")) name.replace(c, u'_');
    const QByteArray sheetText = (name.isEmpty() ? QStringLiteral("Report") : name).toUtf8();
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetText.constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    lxw_format* dateFormat = workbook_add_format(book);
    format_set_num_format(dateFormat, "yyyy-mm-dd hh:mm:ss");
    for (int c = 0; c < table.header.size(); ++c)
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                               table.header[c].toUtf8().constData(), bold);
    for (int r = 0; r < table.rows.size(); ++r) {
        const QVariantList& row = table.rows[r];
        // Row 0 holds the titles, so data row 0 goes to sheet row 1.
        const auto xr = static_cast<lxw_row_t>(r + 1);
        for (int c = 0; c < row.size(); ++c) {
            const QVariant& v = row[c];
            const auto xc = static_cast<lxw_col_t>(c);
            // An empty value leaves its cell unwritten, which keeps it apart from an empty text or
            // a zero.
            if (v.isNull() || !v.isValid()) continue;
            if (isNumericVariant(v)) {
                worksheet_write_number(sheet, xr, xc, v.toDouble(), nullptr);
            } else if (v.metaType().id() == QMetaType::QDateTime ||
                       v.metaType().id() == QMetaType::QDate) {
                // A plain date converts to midnight, so both types share one cell format. Seconds
                // are passed whole, without milliseconds.
                const QDateTime d = v.toDateTime();
                lxw_datetime when{d.date().year(),   d.date().month(),
                                  d.date().day(),    d.time().hour(),
                                  d.time().minute(), static_cast<double>(d.time().second())};
                worksheet_write_datetime(sheet, xr, xc, &when, dateFormat);
            } else {
                // Amounts held as exact text are numbers in a numeric column; any other text
                // (a phone number with its leading zeros) stays a text.
                const QString text = cellText(v);
                // value(c) answers false past the end of the list, so an unlisted column counts as
                // text. In a numeric column "12.50" becomes the number 12.5, while a text that
                // doesn't parse is written as it is.
                const Result<Money> amount =
                    table.numeric.value(c) ? Money::parse(text) : Result<Money>::failure({});
                if (amount)
                    worksheet_write_number(sheet, xr, xc,
                                           static_cast<double>(amount->toLongDouble()), nullptr);
                else
                    worksheet_write_string(sheet, xr, xc, text.toUtf8().constData(), nullptr);
            }
        }
    }
    // The file is put together and written here, so disk errors show up at this point. The
    // workbook is freed even on failure and mustn't be used afterwards.
    if (workbook_close(book) != LXW_NO_ERROR)
        return Status::failure(QStringLiteral("Can't write %1.").arg(path));
    return {};
}

Status writeReportTable(const ReportTable& table, const QString& path, const QString& sheetName) {
    // Lower case makes the test accept .XLSX and .CSV too.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xlsx") return writeReportXlsx(table, path, sheetName);
    if (suffix != u"csv")
        return Status::failure(QStringLiteral("%1: the file must end in .csv or .xlsx").arg(path));
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failed write
    // leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(reportCsv(table)) < 0 || !file.commit())
        return Status::failure(QStringLiteral("Can't write %1: %2").arg(path, file.errorString()));
    return {};
}

Status saveReport(const ReportDocument& document, const ReportSource& source, const QString& title,
                  const QString& path) {
    // A PDF is drawn from the pages already laid out. The other kinds go back to the source and
    // compute the rows again, taking just the name from the document, which becomes the sheet name
    // in an .xlsx file.
    if (QFileInfo(path).suffix().toLower() == u"pdf") return writeReportPdf(document, path, title);
    const Result<ReportTable> table = reportTable(source);
    if (!table) return Status::failure(table.error());
    return writeReportTable(*table, path, document.name);
}

}  // namespace quorvane
