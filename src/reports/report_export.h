// A report's rows as files for other programs: CSV (UTF-8) and XLSX, the dataset's fields and
// the calculated ones, as the report prints them (rows it leaves out are left out here too).
#pragma once

#include "report_engine.h"

#include "common/result.h"

#include <QByteArray>
#include <QString>

namespace quorvane {

// RFC 4180 text: a UTF-8 byte order mark (so spreadsheet programs read Arabic right), the header
// row, then one row per line ending in CR LF; a field holding a comma, quote or line break is
// quoted with "" for a quote. Dates as "yyyy-MM-dd HH:mm:ss", numbers as their decimal text, a
// text that a spreadsheet would take as a formula ("=", "+", "-", "@" first) is prefixed with
// a quote.
QByteArray reportCsv(const ReportTable& table);

// An XLSX workbook of one sheet named sheetName: the header row in bold, numbers as numbers,
// dates as dates, texts as texts.
Status writeReportXlsx(const ReportTable& table, const QString& path, const QString& sheetName);

// Writes the table by the file name's extension (".csv" or ".xlsx").
Status writeReportTable(const ReportTable& table, const QString& path, const QString& sheetName);

// Saves a laid-out report by the file name's extension: ".pdf" its pages (titled title), ".csv"
// and ".xlsx" the rows of source.
Status saveReport(const ReportDocument& document, const ReportSource& source, const QString& title,
                  const QString& path);

}  // namespace quorvane
