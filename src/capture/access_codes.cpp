// Loading the access-code list from a CSV file or from the rows of Table_02.
#include "access_codes.h"

#include "common/csv.h"

#include <QStringList>

#include <limits>

namespace quorvane {
namespace {

// Builds the hash from access code to extension out of two sources, giving up at the first bad
// value with a message that names its line or row. The CSV path reads text through toInt32, where
// an empty field is an error; the DataSet path reads variants through variantToInt32, where null
// counts as 0. Each table is filled locally and returned only after its last row has passed, so a
// caller gets no partial list.
bool toInt32(const QString& text, int32_t& out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (ok) out = v;
    return ok;
}

bool variantToInt32(const QVariant& v, int32_t& out) {
    if (v.isNull()) {
        out = 0;
        return true;
    }
    bool ok = false;
    // Read as 64 bits first so that the range check can see an overflow: 3000000000 converts here
    // but is refused as above 2147483647.
    const qlonglong n = v.toLongLong(&ok);
    if (!ok || n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
        return false;
    out = static_cast<int32_t>(n);
    return true;
}

}  // namespace

Result<AccessCodeTable> accessCodesFromCsv(const QByteArray& csv) {
    // The order of this list fixes the positions used below: field 0 is the code, field 1 the
    // extension.
    const auto rows =
        parseCsvWithHeader(csv, {QStringLiteral("Acc_code"), QStringLiteral("Acc_ext")});
    if (!rows) return Result<AccessCodeTable>::failure(rows.error());
    AccessCodeTable table;
    for (const CsvRow& row : rows.value()) {
        int32_t code = 0;
        int32_t ext = 0;
        if (!toInt32(row.fields.at(0), code)) {
            return Result<AccessCodeTable>::failure(
                QStringLiteral("line %1: Acc_code is not a whole number: \"%2\"")
                    .arg(row.line)
                    .arg(row.fields.at(0)));
        }
        if (!toInt32(row.fields.at(1), ext)) {
            return Result<AccessCodeTable>::failure(
                QStringLiteral("line %1: Acc_ext is not a whole number: \"%2\"")
                    .arg(row.line)
                    .arg(row.fields.at(1)));
        }
        if (table.contains(code)) {
            return Result<AccessCodeTable>::failure(
                QStringLiteral("line %1: access code %2 is listed twice").arg(row.line).arg(code));
        }
        table.insert(code, ext);
    }
    return table;
}

Result<AccessCodeTable> accessCodesFromDataSet(const DataSet& rows) {
    const int codeCol = rows.fieldIndex(u"Acc_code");
    const int extCol = rows.fieldIndex(u"Acc_ext");
    if (codeCol < 0 || extCol < 0) {
        return Result<AccessCodeTable>::failure(
            QStringLiteral("access codes: the rows lack the Acc_code or Acc_ext column"));
    }
    AccessCodeTable table;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QVariant codeValue = rows.rows.at(r).value(codeCol);
        // Tested before the conversion, which would otherwise turn the null into code 0.
        if (codeValue.isNull()) continue;
        int32_t code = 0;
        int32_t ext = 0;
        if (!variantToInt32(codeValue, code) ||
            !variantToInt32(rows.rows.at(r).value(extCol), ext)) {
            return Result<AccessCodeTable>::failure(
                QStringLiteral("access codes: row %1 does not hold whole numbers").arg(r + 1));
        }
        // insert replaces an existing value, so when several rows share a code the last one gives
        // the extension.
        table.insert(code, ext);
    }
    return table;
}

}  // namespace quorvane
