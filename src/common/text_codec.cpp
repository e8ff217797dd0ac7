// The password text encoding and URL encoding.
#include "text_codec.h"

#include <QByteArray>
#include <QStringDecoder>

namespace quorvane {
namespace {

// The value of a symbol, or -1. The match is case-sensitive: "A" is 10, "a" is -1. The bound of 16
// leaves out the array's terminating zero.
int symbolValue(QChar c) {
    for (int i = 0; i < 16; ++i)
        if (c == QLatin1Char(kPasswordAlphabet[i])) return i;
    return -1;
}

// Accepts both cases, although urlEncode writes upper case only; -1 for anything else.
int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

// Explicit ASCII ranges keep the answer independent of the locale, which isalnum would not.
bool isUnreserved(unsigned char b) {
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
           b == '_' || b == '.' || b == '~';
}

}  // namespace

// Low digit first: "A" is 65, 65 % 16 = 1 and 65 / 16 = 4, so it becomes "14".
Result<QString> encodePasswordText(QStringView text) {
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // From 256 on, c / 16 is 16 or more and would index past the 16 symbols. The reported
        // position counts from 1.
        if (c >= 256)
            return Result<QString>::failure(
                QStringLiteral("character U+%1 at position %2 cannot be encoded")
                    .arg(static_cast<int>(c), 4, 16, QLatin1Char('0'))
                    .arg(i + 1));
        out += QLatin1Char(kPasswordAlphabet[c % 16]);
        out += QLatin1Char(kPasswordAlphabet[c / 16]);
    }
    return out;
}

Result<QString> decodePasswordText(QStringView encoded) {
    // Symbols come in pairs; an even length also keeps encoded[i + 1] inside the text below.
    if (encoded.size() % 2 != 0)
        return Result<QString>::failure(
            QStringLiteral("encoded text has an odd length (%1)").arg(encoded.size()));
    QString out;
    out.reserve(encoded.size() / 2);
    for (qsizetype i = 0; i < encoded.size(); i += 2) {
        const int lo = symbolValue(encoded[i]);
        const int hi = symbolValue(encoded[i + 1]);
        // The message names the first bad symbol of the pair, counted from 1.
        if (lo < 0 || hi < 0)
            return Result<QString>::failure(
                QStringLiteral("encoded text holds a symbol outside the alphabet at position %1")
                    .arg(lo < 0 ? i + 1 : i + 2));
        // The low digit comes first: "14" gives 1 + 16 * 4 = 65, "A".
        out += QChar(static_cast<char16_t>(lo + 16 * hi));
    }
    return out;
}

// Works on UTF-8 bytes, so one character may give several escapes: "é" is C3 A9 and becomes
// "%C3%A9".
QString urlEncode(QStringView text) {
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // char may be signed; without the cast C3 would be negative and the shift below would give
        // a negative index into kHex.
        const auto b = static_cast<unsigned char>(ch);
        if (isUnreserved(b)) {
            out += QLatin1Char(static_cast<char>(b));
        } else if (b == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += QLatin1Char(kHex[b >> 4]);
            out += QLatin1Char(kHex[b & 15]);
        }
    }
    return out;
}

// Collects raw bytes first and decodes them together at the end, because one character may be
// spread over several escapes.
Result<QString> urlDecode(QStringView encoded) {
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == u'+') {
            bytes += ' ';
        } else if (c == u'%') {
            // An escape cut off by the end of the text yields -1, like a wrong digit, so "%4" at
            // the end is an error.
            const int hi = i + 1 < encoded.size() ? hexValue(encoded[i + 1]) : -1;
            const int lo = i + 2 < encoded.size() ? hexValue(encoded[i + 2]) : -1;
            if (hi < 0 || lo < 0)
                return Result<QString>::failure(
                    QStringLiteral("broken \"%\" escape at position %1").arg(i + 1));
            bytes += static_cast<char>(hi * 16 + lo);
            // Skips the two digits; the loop's own ++i passes the "%".
            i += 2;
        } else if (c.unicode() < 128) {
            bytes += static_cast<char>(c.unicode());
        } else {
            return Result<QString>::failure(
                QStringLiteral("URL-encoded text holds a non-ASCII character at position %1")
                    .arg(i + 1));
        }
    }
    // Stateless makes an incomplete sequence at the end an error instead of keeping it for a next
    // call: "%C3" alone is refused.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() means something only after
    // it.
    QString out = decoder(bytes);
    if (decoder.hasError())
        return Result<QString>::failure(QStringLiteral("URL-encoded text is not UTF-8"));
    return out;
}

}  // namespace quorvane
