// The password text encoding, URL encoding and SQL literals.
#include "common/sql_literal.h"
#include "common/text_codec.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Each character becomes two upper-case hex digits with the low one first: "a" is 0x61 and gives
// 16, "1" is 0x31 and gives 13.
TEST(PasswordText, EncodesLowNibbleFirst) {
    EXPECT_EQ(encodePasswordText(u"A").value(), QStringLiteral("14"));  // 0x41
    EXPECT_EQ(encodePasswordText(u"").value(), QString());
    EXPECT_EQ(encodePasswordText(QString(QChar(0xFF))).value(), QStringLiteral("FF"));
    EXPECT_EQ(encodePasswordText(u"a1").value(), QStringLiteral("1613"));
}

TEST(PasswordText, RoundTripsEveryByteValue) {
    // The text includes character 0, so neither direction may treat it as the end of the string.
    QString all;
    for (int c = 0; c < 256; ++c) all += QChar(c);
    const Result<QString> enc = encodePasswordText(all);
    ASSERT_TRUE(enc.ok());
    EXPECT_EQ(decodePasswordText(enc.value()).value(), all);
}

TEST(PasswordText, RejectsWhatItCannotCarryOrRead) {
    EXPECT_FALSE(encodePasswordText(u"\u0645").ok());  // Arabic letter: above 255
    // Two texts have an odd length; the others contain something that is not an upper-case hex
    // digit. "14 4" has an even length, so only its space can give it away.
    const char* bad[] = {"1", "141", "1G", "g1", "14 4"};
    for (const char* b : bad) {
        const Result<QString> r = decodePasswordText(QString::fromLatin1(b));
        EXPECT_FALSE(r.ok()) << b;
        EXPECT_FALSE(r.error().isEmpty());
    }
}

// A space becomes a plus sign, so a real plus must be escaped as %2B or decoding would turn it
// into a space.
TEST(UrlEncoding, EncodesUtf8BytesAndSpaces) {
    const struct {
        const char16_t* text;
        const char* encoded;
    } cases[] = {
        {u"Name like 'ab%'", "Name+like+%27ab%25%27"},
        {u"a-b_c.d~e", "a-b_c.d~e"},
        {u"\u0645", "%D9%85"},
        {u"1+1=2", "1%2B1%3D2"},
        {u"", ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(urlEncode(text), QString::fromLatin1(c.encoded)) << c.encoded;
        EXPECT_EQ(urlDecode(QString::fromLatin1(c.encoded)).value(), text) << c.encoded;
    }
    // The decoder accepts more than the encoder writes: %20 for a space and lower-case hex digits.
    EXPECT_EQ(urlDecode(u"a%20b%2fc").value(), QStringLiteral("a b/c"));
}

TEST(UrlEncoding, RejectsBrokenInput) {
    // %FF and %C3 are well-formed escapes, but their bytes are not complete UTF-8. The last text
    // is a bare letter outside ASCII, which has to arrive escaped.
    for (const char16_t* bad : {u"%", u"%2", u"%G1", u"abc%", u"%FF", u"%C3", u"\u0645"}) {
        const Result<QString> r = urlDecode(QString::fromUtf16(bad));
        EXPECT_FALSE(r.ok()) << QString::fromUtf16(bad).toStdString();
    }
}

TEST(SqlLiteral, DoublesInnerQuotes) {
    EXPECT_EQ(sqlQuote(u"O'Brien"), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(sqlQuote(u"'; Drop Table Calls; --"), QStringLiteral("'''; Drop Table Calls; --'"));
    EXPECT_EQ(sqlQuote(u""), QStringLiteral("''"));
    // The two extra arguments go inside the quotes, before and after the text, and the text's own
    // quote is still doubled.
    EXPECT_EQ(sqlLikeQuote(u"a'b", u"%", u"%"), QStringLiteral("'%a''b%'"));
}

}  // namespace
}  // namespace quorvane
