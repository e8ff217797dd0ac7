// The argument decoders: the password text encoding and URL encoding. The first input byte says
// how the rest becomes text (0: Latin-1, one character per byte; 1: UTF-16 code units, two bytes
// each, lone surrogates included; 2: UTF-8). Each decoder either fails for a reason its contract
// names or gives text that encodes back to its input; every text the encoders accept decodes back
// to itself.
#include "fuzz_support.h"

#include "common/text_codec.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

bool inPasswordAlphabet(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

bool isUrlSymbol(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'-' || c == u'_' || c == u'.' || c == u'~' || c == u'+' || c == u'%';
}

// True when text is a sequence of whole characters: UTF-8 holds it exactly.
bool isWellFormed(const QString& text) {
    return QString::fromUtf8(text.toUtf8()) == text;
}

void checkPasswordText(const QString& text) {
    // Decoding: even length over the alphabet, or an error.
    const Result<QString> decoded = decodePasswordText(text);
    bool decodable = text.size() % 2 == 0;
    for (const QChar c : text) decodable = decodable && inPasswordAlphabet(c);
    FUZZ_CHECK_MSG(decoded.ok() == decodable,
                   fuzz::shownText(text) + QStringLiteral(" -> ") + decoded.error());
    if (decoded) {
        FUZZ_CHECK(decoded->size() == text.size() / 2);
        const Result<QString> again = encodePasswordText(*decoded);
        FUZZ_CHECK_MSG(again.ok() && *again == text, fuzz::shownText(text));
    }

    // Encoding: every code unit below 256, or an error.
    const Result<QString> encoded = encodePasswordText(text);
    bool encodable = true;
    for (const QChar c : text) encodable = encodable && c.unicode() < 256;
    FUZZ_CHECK_MSG(encoded.ok() == encodable,
                   fuzz::shownText(text) + QStringLiteral(" -> ") + encoded.error());
    if (encoded) {
        FUZZ_CHECK(encoded->size() == 2 * text.size());
        const Result<QString> back = decodePasswordText(*encoded);
        FUZZ_CHECK_MSG(back.ok() && *back == text,
                       fuzz::shownText(text) + QStringLiteral(" -> ") + back.error());
    }
}

void checkUrlText(const QString& text) {
    const Result<QString> decoded = urlDecode(text);
    if (decoded) {
        // Only ASCII decodes, and every result encodes to a form that decodes to it.
        for (const QChar c : text) FUZZ_CHECK(c.unicode() < 128);
        FUZZ_CHECK(decoded->size() <= text.size());
        FUZZ_CHECK(isWellFormed(*decoded));
        const QString canonical = urlEncode(*decoded);
        const Result<QString> again = urlDecode(canonical);
        FUZZ_CHECK_MSG(again.ok() && *again == *decoded,
                       fuzz::shownText(text) + QStringLiteral(" -> ") + fuzz::shownText(*decoded) +
                           QStringLiteral(" -> ") + canonical + QStringLiteral(" -> ") +
                           fuzz::shownText(*again) + u' ' + again.error());
    }

    const QString encoded = urlEncode(text);
    const qsizetype utf8Size = text.toUtf8().size();
    FUZZ_CHECK(encoded.size() >= utf8Size && encoded.size() <= 3 * utf8Size);
    for (const QChar c : encoded) FUZZ_CHECK_MSG(isUrlSymbol(c), encoded);
    if (isWellFormed(text)) {
        const Result<QString> back = urlDecode(encoded);
        FUZZ_CHECK_MSG(back.ok() && *back == text,
                       fuzz::shownText(text) + QStringLiteral(" -> ") + encoded +
                           QStringLiteral(" -> ") + fuzz::shownText(*back) + u' ' + back.error());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t form = in.byte() % 3;
    const QByteArrayView bytes = in.rest();
    QString text;
    if (form == 0) {
        text = QString::fromLatin1(bytes);
    } else if (form == 1) {
        text.resize(bytes.size() / 2);
        for (qsizetype i = 0; i < text.size(); ++i)
            text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    } else {
        text = QString::fromUtf8(bytes);
    }
    checkPasswordText(text);
    checkUrlText(text);
    return 0;
}
