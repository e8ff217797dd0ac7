// The shell's registries and the logged-in user's rights: names ignoring case, titles per
// language, and the rights rules of the screen list.
#include "client/registries.h"
#include "client/user_rights.h"

#include <gtest/gtest.h>

#include <QSet>

namespace quorvane {
namespace {

// Gives each test a registry of its own, filled in the fixed order that the tests on the first and
// last screen rely on.
ScreenRegistry shellScreens() {
    ScreenRegistry screens;
    registerShellScreens(screens);
    return screens;
}

TEST(Registries, CommandsRunByNameIgnoringCaseFirstMatchWins) {
    CommandRegistry commands;
    QStringList ran;
    commands.RegisterCommand(QStringLiteral("GoOFFLine"), [&] { ran << QStringLiteral("first"); });
    // The same name in another case is accepted but not reached: RunCommand stops at the first
    // match, so only "first" runs.
    commands.RegisterCommand(QStringLiteral("gooffline"), [&] { ran << QStringLiteral("second"); });
    EXPECT_TRUE(commands.RunCommand(QStringLiteral("GOOFFLINE")));
    EXPECT_EQ(ran, QStringList{QStringLiteral("first")});
    const Status unknown = commands.RunCommand(QStringLiteral("Nothing"));
    // The message repeats the name as the caller wrote it.
    EXPECT_EQ(unknown.error(), QStringLiteral("The specified procedure [Nothing] not registered."));
    // Replacing also ignores case and takes over the entry that runs, which a second
    // RegisterCommand would not do.
    commands.ReplaceCommand(QStringLiteral("GOOFFLINE"), [&] { ran << QStringLiteral("real"); });
    EXPECT_TRUE(commands.RunCommand(QStringLiteral("GoOFFLine")));
    EXPECT_EQ(ran.last(), QStringLiteral("real"));
}

TEST(Registries, ShellScreensInTableOrderWithTitlesPerLanguage) {
    const ScreenRegistry screens = shellScreens();
    ASSERT_FALSE(screens.screens().isEmpty());
    EXPECT_EQ(screens.screens().first().Key, QStringLiteral("Group_Sec"));
    EXPECT_EQ(screens.screens().last().Key, QStringLiteral("Calls_List"));
    EXPECT_EQ(screens.ScreenTitle(QStringLiteral("Key_List_1"), Language::English),
              QStringLiteral("Key Codes & Prices"));
    EXPECT_EQ(screens.ScreenTitle(QStringLiteral("Key_List_1"), Language::Arabic),
              QStringLiteral("المفاتيح والأسعار"));
    // Screen keys are compared exactly, unlike command names, and an unknown key gives an empty
    // title.
    EXPECT_EQ(screens.ScreenTitle(QStringLiteral("key_list_1"), Language::English), QString());
    // Every screen key is registered once.
    QSet<QString> keys;
    for (const TScreen_List& s : screens.screens()) {
        EXPECT_FALSE(keys.contains(s.Key)) << s.Key.toStdString();
        keys.insert(s.Key);
    }
}

TEST(UserRights, ScreenListRules) {
    const ScreenRegistry screens = shellScreens();
    // The first three fields are the id, the name and the parent id, followed by six flags for the
    // user administration rights.
    const QString info = QStringLiteral("7|Clerk|2|FALSE|FALSE|TRUE|FALSE|TRUE|FALSE");
    UserRights rights;
    // An empty list allows everything on every registered screen.
    ASSERT_TRUE(rights.LoadUserRights(info, QString(), screens));
    EXPECT_EQ(rights.screens().size(), screens.screens().size());
    EXPECT_TRUE(rights.HasPermission(QStringLiteral("User_Log"), QStringLiteral("Delete")));
    EXPECT_EQ(rights.user().User_name, QStringLiteral("Clerk"));
    EXPECT_EQ(rights.user().Parent_ID, 2);
    EXPECT_TRUE(rights.user().secUser.CanAddUser);
    EXPECT_TRUE(rights.user().secUser.CanEditPerm);
    EXPECT_FALSE(rights.user().secUser.CanDelUser);

    // Each screen takes five fields: its key and four flags, with Open first and Delete last. So
    // User_Log may be opened and deleted from, and Key_List_1 allows all but Open.
    ASSERT_TRUE(rights.LoadUserRights(
        info, QStringLiteral("User_Log|TRUE|FALSE|FALSE|TRUE|Key_List_1|FALSE|TRUE|TRUE|TRUE"),
        screens));
    struct Case {
        const char* key;
        const char* operation;
        bool allowed;
    };
    // Operations ignore case but keys do not. "key_list_1" therefore counts as missing from the
    // list and is allowed to open, although Key_List_1 is denied it. Print has no flag in the
    // record and is refused.
    const Case cases[] = {
        {"User_Log", "delete", true}, {"User_Log", "DELETE", true},  {"User_Log", "Add", false},
        {"User_Log", "Print", false}, {"Key_List_1", "Open", false}, {"Key_List_1", "Edit", true},
        {"Calls_List", "Open", true},  // missing from a non-empty list: allowed
        {"key_list_1", "Open", true},  // keys compare exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(rights.HasPermission(QString::fromUtf8(c.key), QString::fromUtf8(c.operation)),
                  c.allowed)
            << c.key << " " << c.operation;
    // Titles come from the registry; a key it does not know has none.
    EXPECT_EQ(rights.screens()[0].ScreenNameE, QString());
    EXPECT_EQ(rights.screens()[1].ScreenNameE, QStringLiteral("Key Codes & Prices"));
}

TEST(UserRights, BadTextsChangeNothing) {
    const ScreenRegistry screens = shellScreens();
    UserRights rights;
    // A good load comes first, so there is a state that the bad texts could damage.
    ASSERT_TRUE(rights.LoadUserRights(QStringLiteral("1|Admin|1|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"),
                                      QString(), screens));
    EXPECT_FALSE(rights.LoadUserRights(QStringLiteral("garbage"), QString(), screens));
    // The user text is valid here and only the screen record is cut short, two fields instead of
    // five. The user must still be Admin, so nothing may be stored until both texts have been
    // read.
    EXPECT_FALSE(rights.LoadUserRights(QStringLiteral("2|B|1|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"),
                                       QStringLiteral("Key_List_1|TRUE"), screens));
    EXPECT_EQ(rights.user().User_name, QStringLiteral("Admin"));
}

TEST(UserRights, ScreenRightsTextOfAList) {
    QList<TzSecUsersFormPreviliges> list = allScreensAllowed(shellScreens());
    // Replaces the flags of the first screen only. The second keeps all four, so the text shows
    // both a mixed and a full record.
    list[0].setFeatures(kScreenOpen | kScreenDelete);
    const QString text = screenRightsText(list);
    // Records follow one another with the same '|' that separates their fields, so a reader has to
    // count in fives.
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("Group_Sec|TRUE|FALSE|FALSE|TRUE|Group_Details|TRUE|TRUE|TRUE|TRUE|")));
    // 4095 has the low twelve bits set. After the trip through the record only the rights it can
    // hold come back, and together they must equal kAllAdminRights.
    EXPECT_EQ(TzSecUsersPreviliges::fromFeatures(4095).features(), kAllAdminRights);
}

}  // namespace
}  // namespace quorvane
