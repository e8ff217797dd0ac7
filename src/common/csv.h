// A small CSV reader for the data files the tools take (tariff keys, access codes, seeds):
// UTF-8, comma-separated, fields optionally in double quotes with "" for a quote.
#pragma once

#include "result.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace quorvane {

struct CsvRow {
    int line = 0;  // 1-based line number where the row starts
    QStringList fields;
};

// Splits the text into rows. Blank lines are skipped; CR LF and LF both end a row; a UTF-8
// byte order mark is ignored. An unterminated quoted field, or text after a closing quote, is
// an error naming its line.
Result<QList<CsvRow>> parseCsv(const QByteArray& text);

// Reads a CSV whose first row must be exactly the given header (compared without regard to
// case) and whose every other row has as many fields; errors name the line.
Result<QList<CsvRow>> parseCsvWithHeader(const QByteArray& text, const QStringList& header);

}  // namespace quorvane
