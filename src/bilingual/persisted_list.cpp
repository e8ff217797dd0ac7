// Reader and writer of the persisted list form of bilingual tables.
#include "persisted_list.h"

#include <cstdint>

namespace quorvane {
namespace {

// A no-break space or any other character outside these four counts as text, so between values it
// makes the parse fail.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Takes a 0-based index and reports it 1-based. The message is appended after arg() has run, so a
// "%1" inside it would stay untouched.
QString at(int index, const QString& message) {
    return QStringLiteral("position %1: ").arg(index + 1) + message;
}

}  // namespace

// One cursor, i, moves forward through the text and each branch leaves it just past the value it
// read. Values need no blank between them where the boundary is clear: "(12'x')" gives an integer
// and a string.
Result<QList<ListValue>> parseValueList(const QString& text) {
    using R = Result<QList<ListValue>>;
    QList<ListValue> values;
    const int n = int(text.size());
    int i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(text[i])) ++i;
    };
    skipBlanks();
    if (i >= n || text[i] != u'(') return R::failure(at(i, QStringLiteral("expected '('")));
    ++i;
    for (;;) {
        skipBlanks();
        if (i >= n) return R::failure(at(i, QStringLiteral("expected ')'")));
        const QChar c = text[i];
        if (c == u')') {
            ++i;
            break;
        }
        ListValue v;
        v.position = i + 1;
        if (c == u'\'') {
            v.kind = ListValue::Kind::String;
            // The opening quote's index is kept so that an unterminated string is reported where
            // it began, not at the end of the text.
            const int start = i++;
            bool closed = false;
            while (i < n) {
                if (text[i] == u'\'') {
                    // A doubled quote must be tested before a closing one. In 'a''b' the second
                    // quote is followed by a third, so one quote is added and reading goes on to
                    // b; the result is the single value a'b, not two strings.
                    if (i + 1 < n && text[i + 1] == u'\'') {
                        v.string += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                v.string += text[i++];
            }
            if (!closed) return R::failure(at(start, QStringLiteral("unterminated string")));
        } else if (c == u'-' || c.isDigit()) {
            const int start = i;
            if (c == u'-') ++i;
            while (i < n && text[i] >= u'0' && text[i] <= u'9') ++i;
            bool ok = false;
            // A lone "-" and a number beyond 64 bits fail here. So does a non-ASCII digit:
            // isDigit() lets it into this branch, but the loop above takes 0 to 9 alone and leaves
            // an empty slice.
            v.integer = text.mid(start, i - start).toLongLong(&ok);
            if (!ok) return R::failure(at(start, QStringLiteral("malformed integer")));
            // Stops "12a" or "1-2" from being read as a number followed by something else; the
            // error points at the offending character.
            if (i < n && !isBlank(text[i]) && text[i] != u')' && text[i] != u'\'')
                return R::failure(at(i, QStringLiteral("malformed integer")));
        } else {
            return R::failure(at(i, QStringLiteral("expected an integer, a string or ')'")));
        }
        values.append(std::move(v));
    }
    skipBlanks();
    if (i < n) return R::failure(at(i, QStringLiteral("unexpected text after ')'")));
    return values;
}

// For the shape Integer, String the list "(2 10 'a' 11 'b')" has count 2 and width 2, so four
// values must follow, and the records start at indexes 1 and 3.
Result<QList<QList<ListValue>>> countedRecords(const QList<ListValue>& values,
                                               const QList<ListValue::Kind>& shape) {
    using R = Result<QList<QList<ListValue>>>;
    auto failAt = [](int position, const QString& message) {
        return R::failure(QStringLiteral("position %1: ").arg(position) + message);
    };
    if (values.isEmpty()) return R::failure(QStringLiteral("the list has no count"));
    const ListValue& count = values.first();
    if (count.kind != ListValue::Kind::Integer)
        return failAt(count.position, QStringLiteral("expected the count"));
    if (count.integer < 0 || count.integer > INT32_MAX)
        return failAt(count.position, QStringLiteral("invalid count %1").arg(count.integer));
    const qsizetype available = values.size() - 1;
    const qsizetype width = shape.size();
    // Must hold before the loop, since mid() shortens a slice that runs past the end and record[f]
    // would then index outside it.
    if (available != count.integer * width) {
        return failAt(count.position,
                      QStringLiteral("the count says %1 items, the list holds %2 values after it")
                          .arg(count.integer)
                          .arg(available));
    }
    QList<QList<ListValue>> records;
    records.reserve(count.integer);
    for (qsizetype r = 0; r < count.integer; ++r) {
        QList<ListValue> record = values.mid(1 + r * width, width);
        for (qsizetype f = 0; f < width; ++f) {
            const ListValue& v = record[f];
            if (v.kind != shape[f]) {
                return failAt(v.position, shape[f] == ListValue::Kind::Integer
                                              ? QStringLiteral("expected an integer")
                                              : QStringLiteral("expected a string"));
            }
            // The parser accepts 64 bits; this narrower check lets callers convert record integers
            // to 32 bits without loss.
            if (v.kind == ListValue::Kind::Integer &&
                (v.integer < INT32_MIN || v.integer > INT32_MAX))
                return failAt(v.position, QStringLiteral("integer out of range"));
        }
        records.append(std::move(record));
    }
    return records;
}

Result<QList<QList<ListValue>>> parseCountedList(const QString& text,
                                                 const QList<ListValue::Kind>& shape) {
    const Result<QList<ListValue>> values = parseValueList(text);
    if (!values) return Result<QList<QList<ListValue>>>::failure(values.error());
    return countedRecords(*values, shape);
}

// The inverse of the string branch in parseValueList: it's becomes 'it''s', and an empty text
// becomes two quotes, which read back as an empty string.
QString quoteListString(const QString& text) {
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

// The count is the number of records, which can differ from the number of values: two records of
// two fields pass 2 and four values. Strings must already have gone through quoteListString,
// because nothing is escaped here.
QString writeCountedList(int count, const QStringList& encodedValues) {
    QString out = u'(' + QString::number(count);
    for (const QString& v : encodedValues) out += u' ' + v;
    return out + u')';
}

}  // namespace quorvane
