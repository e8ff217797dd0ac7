// The list form in which window definitions store bilingual tables: "(count v v v ...)" where
// every value is a decimal integer or a single-quoted string ('' stands for one quote).
#pragma once

#include "common/result.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvane {

// One value of a persisted list.
struct ListValue {
    enum class Kind { Integer, String };
    Kind kind = Kind::Integer;
    qint64 integer = 0;  // when kind is Integer
    QString string;      // when kind is String, quotes already undone
    int position = 0;    // 1-based character position where the value starts in the text
};

// Reads "( v v ... )". Blanks, tabs and line breaks may stand before, between and after the
// tokens. Fails with "position N: ..." (1-based character position) on a missing parenthesis,
// an unterminated string, a malformed value or text after the closing parenthesis.
Result<QList<ListValue>> parseValueList(const QString& text);

// Checks values of the form "count record record ..." where every record has the given shape
// and returns the records. Integers must fit 32 bits. Fails with "position N: ..." when the
// count is missing or negative, a value has the wrong kind, or the records do not match the
// count.
Result<QList<QList<ListValue>>> countedRecords(const QList<ListValue>& values,
                                               const QList<ListValue::Kind>& shape);

// Parses and checks in one step.
Result<QList<QList<ListValue>>> parseCountedList(const QString& text,
                                                 const QList<ListValue::Kind>& shape);

// The quoted form of a string: 'text' with every quote doubled.
QString quoteListString(const QString& text);

// "(count v v ...)" from already encoded values; "(0)" when there are none.
QString writeCountedList(int count, const QStringList& encodedValues);

}  // namespace quorvane
