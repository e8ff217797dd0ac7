// CallRec as one JSON object per line, the offline tool's exchange format: field names are the
// record's own, dates "YYYY-MM-DD HH:MM:SS", money as decimal text with four places.
#pragma once

#include "common/call_rec.h"
#include "common/result.h"

#include <QByteArray>
#include <QJsonArray>

#include <optional>

namespace quorvane {

// One line (no trailing newline), fields in declaration order; extraMoney adds a last field.
QByteArray callToJsonLine(const CallRec& call, const char* extraName = nullptr,
                          std::optional<Money> extraMoney = std::nullopt);
// The object line with one more field, an array, as its last field.
QByteArray withJsonArray(const QByteArray& objectLine, const char* name, const QJsonArray& value);
// Reads a line written by callToJsonLine (extra fields such as "Cost" and "Trace" are ignored;
// missing fields keep their zero value). Money may be a string or a number. Unknown fields,
// wrong types and impossible dates are errors.
Result<CallRec> callFromJsonLine(const QByteArray& line);

}  // namespace quorvane
