// Quoted SQL literals.
#include "sql_literal.h"

namespace quorvane {

// A plain literal is a LIKE literal without wildcards, so the quote doubling lives in one place;
// empty text gives ''.
QString sqlQuote(QStringView text) {
    return sqlLikeQuote(text, {}, {});
}

QString sqlLikeQuote(QStringView text, QStringView prefix, QStringView suffix) {
    QString out;
    out.reserve(text.size() + prefix.size() + suffix.size() + 4);
    out += u'\'';
    // The affixes are copied as they are, without doubling.
    out += prefix;
    for (const QChar c : text) {
        if (c == u'\'') out += u'\'';
        out += c;
    }
    out += suffix;
    out += u'\'';
    return out;
}

}  // namespace quorvane
