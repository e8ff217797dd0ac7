// The account texts between server and client: formats, round trips and malformed texts.
#include "protocol/account_texts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Each case runs both ways: the struct must give exactly this text, and the text must give back an
// equal struct. The name is not escaped, so the parser has to work from both ends. "9|a|b|3|..."
// splits into ten parts; the first is the id, the last seven are the number and six flags, and
// what remains, "a|b", is the name.
TEST(AccountTexts, UserInfoRoundTripsAndKeepsNamesWithSeparators) {
    struct Case {
        AccountUserInfo info;
        const char* text;
    };
    // The value 63 has all six feature bits set, hence six TRUE. The other rows set one or two
    // bits, or none, which ties bits to positions: kCanEditPerm alone turns on the fifth flag. An
    // empty name still keeps its place between two separators.
    const Case cases[] = {
        {{1, QStringLiteral("Admin"), 0, 63}, "1|Admin|0|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"},
        {{7, QStringLiteral("Clerk"), 2, kCanAddUser | kCanViewUserLog},
         "7|Clerk|2|FALSE|FALSE|TRUE|FALSE|FALSE|TRUE"},
        {{9, QStringLiteral("a|b"), 3, 0}, "9|a|b|3|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE"},
        {{4, QString(), 2, kCanEditPerm}, "4||2|FALSE|FALSE|FALSE|FALSE|TRUE|FALSE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatUserInfo(c.info), QString::fromUtf8(c.text));
        const Result<AccountUserInfo> parsed = parseUserInfo(QString::fromUtf8(c.text));
        ASSERT_TRUE(parsed) << parsed.error().toStdString();
        EXPECT_EQ(*parsed, c.info) << c.text;
    }
}

// Surrounding spaces are ignored too, so " True " counts. "yes" and "1" read as false without
// failing the parse, which leaves flags one, two and six.
TEST(AccountTexts, FlagsAreReadIgnoringCaseAndAnythingElseIsFalse) {
    const Result<AccountUserInfo> parsed =
        parseUserInfo(QStringLiteral("5|U|1|true| True |yes|1|FALSE|TRUE"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->features, kCanAddGroup | kCanDelGroup | kCanViewUserLog);
}

// In turn: too few parts, an id that is not a number, a third part that is not a number, and a
// screen with two flags where four are needed.
TEST(AccountTexts, MalformedTextsAreRefused) {
    EXPECT_FALSE(parseUserInfo(QStringLiteral("1|Admin|0|TRUE")));
    EXPECT_FALSE(parseUserInfo(QStringLiteral("x|Admin|0|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")));
    EXPECT_FALSE(parseUserInfo(QStringLiteral("1|Admin|p|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")));
    EXPECT_FALSE(parseScreenRights(QStringLiteral("Key_List_1|TRUE|TRUE")));
}

TEST(AccountTexts, ScreenRightsRoundTrip) {
    const QList<AccountScreenRight> screens{
        {QStringLiteral("Key_List_1"), kScreenOpen | kScreenEdit},
        {QStringLiteral("User_Log"), kAllScreenRights},
    };
    // Screens are joined into one flat list, five parts each: the name, then four flags. Open and
    // edit are the first and third flags.
    const QString text = formatScreenRights(screens);
    EXPECT_EQ(text,
              QStringLiteral("Key_List_1|TRUE|FALSE|TRUE|FALSE|User_Log|TRUE|TRUE|TRUE|TRUE"));
    EXPECT_EQ(parseScreenRights(text).value(), screens);
    EXPECT_EQ(formatScreenRights({}), QString());
    // No screens is a valid state, so empty text must parse to an empty list and not to an error.
    const Result<QList<AccountScreenRight>> empty = parseScreenRights(QString());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

}  // namespace
}  // namespace quorvane
