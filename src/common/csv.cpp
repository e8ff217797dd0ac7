// CSV reading.
#include "csv.h"

namespace quorvane {

// Splits the decoded text in one pass, character by character, with flags for being inside quotes
// or just behind a closing one. Each row remembers its starting line, which parseCsvWithHeader()
// uses to report a wrong header or field count after the split.
Result<QList<CsvRow>> parseCsv(const QByteArray& bytes) {
    QString text = QString::fromUtf8(bytes);
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    QList<CsvRow> rows;
    CsvRow row;
    QString field;
    int line = 1;
    bool inQuotes = false;
    bool afterQuote = false;  // just closed a quoted field: only "," or an end of line may follow
    bool rowHasContent = false;
    auto endField = [&] {
        row.fields.append(field);
        field.clear();
        afterQuote = false;
    };
    auto endRow = [&] {
        endField();
        // A blank line yields one empty field without content and is dropped. A line holding just
        // "" sets rowHasContent and is kept, and a lone comma gives two empty fields.
        if (rowHasContent || row.fields.size() > 1) rows.append(row);
        row = CsvRow{};
        rowHasContent = false;
    };
    row.line = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == u'"') {
                // A doubled quote is one literal quote, so "a""b" reads as a"b; the extra step
                // skips the second one.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                    afterQuote = true;
                }
            } else {
                if (c == u'\n') ++line;
                field += c;
            }
            continue;
        }
        if (c == u',') {
            endField();
            rowHasContent = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            endRow();
            ++line;
            row.line = line;
        } else if (afterQuote) {
            return Result<QList<CsvRow>>::failure(
                QStringLiteral("line %1: text after a closing quote").arg(line));
        } else if (c == u'"' && field.isEmpty()) {
            // A quote opens a quoted field just at the field's start; in a"b it is ordinary text.
            inQuotes = true;
            rowHasContent = true;
        } else {
            field += c;
            rowHasContent = true;
        }
    }
    if (inQuotes)
        return Result<QList<CsvRow>>::failure(
            QStringLiteral("line %1: unterminated quoted field").arg(row.line));
    // Stores a last row that has no line end. After a final line break nothing is pending, so no
    // extra row appears.
    if (rowHasContent || !field.isEmpty()) endRow();
    return rows;
}

Result<QList<CsvRow>> parseCsvWithHeader(const QByteArray& text, const QStringList& header) {
    Result<QList<CsvRow>> parsed = parseCsv(text);
    if (!parsed) return parsed;
    // This is a reference into parsed, so removing the header below changes the result that is
    // returned.
    QList<CsvRow>& rows = parsed.value();
    if (rows.isEmpty())
        return Result<QList<CsvRow>>::failure(
            QStringLiteral("line 1: missing header \"%1\"").arg(header.join(u',')));
    const CsvRow& head = rows.first();
    // Equal sizes are required first, which keeps the index in the loop within head.fields.
    bool same = head.fields.size() == header.size();
    for (qsizetype i = 0; same && i < header.size(); ++i)
        same = head.fields[i].trimmed().compare(header[i], Qt::CaseInsensitive) == 0;
    if (!same)
        return Result<QList<CsvRow>>::failure(QStringLiteral("line %1: expected the header \"%2\"")
                                                  .arg(head.line)
                                                  .arg(header.join(u',')));
    rows.removeFirst();
    for (const CsvRow& r : rows) {
        if (r.fields.size() != header.size())
            return Result<QList<CsvRow>>::failure(
                QStringLiteral("line %1: expected %2 fields, found %3")
                    .arg(r.line)
                    .arg(header.size())
                    .arg(r.fields.size()));
    }
    return parsed;
}

}  // namespace quorvane
