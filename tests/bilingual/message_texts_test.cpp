// Message box texts, the language setting and window placement rules.
#include "bilingual/app_language.h"
#include "bilingual/message_texts.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks the functions that choose message box texts, translate the language setting to and from
// its stored value, and name and place windows. They get what they need as arguments, so the tests
// open no window. A title is found in two steps: messageKindOf turns the operation into a kind,
// and the kind and language then give the title. Expected texts are kept as UTF-8 and converted
// with fromUtf8, because the Arabic ones would be garbled if read as Latin-1.
TEST(MessageTexts, TitlesAndButtonsPerLanguage) {
    const struct {
        MessageOperation operation;
        const char* english;
        const char* arabic;
    } titles[] = {
        {MessageOperation::ShowMsg, "Information", "معلومات"},
        {MessageOperation::ShowError, "Error", "خطأ"},
        {MessageOperation::Sure, "Alert", "تنبيه"},
        {MessageOperation::SelectYes, "Alert", "تنبيه"},
    };
    for (const auto& t : titles) {
        const MessageKind kind = messageKindOf(t.operation);
        EXPECT_EQ(messageBoxTitle(kind, Language::English), QString::fromUtf8(t.english));
        EXPECT_EQ(messageBoxTitle(kind, Language::Arabic), QString::fromUtf8(t.arabic));
    }
    const struct {
        MessageButton button;
        const char* english;
        const char* arabic;
    } buttons[] = {
        {MessageButton::Ok, "Ok", "موافق"},
        {MessageButton::Cancel, "Cancel", "إهمال"},
        {MessageButton::Yes, "Yes", "نعم"},
        {MessageButton::No, "No", "لا"},
    };
    for (const auto& b : buttons) {
        EXPECT_EQ(buttonText(b.button, Language::English), QString::fromUtf8(b.english));
        EXPECT_EQ(buttonText(b.button, Language::Arabic), QString::fromUtf8(b.arabic));
    }
}

TEST(MessageTexts, SureAddsTheQuestionAndSelectYesDoesNot) {
    const QString text = QStringLiteral("Delete invoice 12?");
    EXPECT_EQ(shownText(MessageOperation::Sure, text, Language::English),
              QStringLiteral("Delete invoice 12? Are you sure?"));
    EXPECT_EQ(sureText(QStringLiteral("حذف"), Language::Arabic),
              QStringLiteral("حذف هل أنت متأكد؟"));
    // SelectYes passes its text through unchanged even in Arabic, where Sure would append the
    // Arabic question.
    EXPECT_EQ(shownText(MessageOperation::SelectYes, text, Language::Arabic), text);
}

TEST(MessageTexts, OperationAbortedIsNeverShown) {
    // Upper and lower case are ignored, but the whole text has to match.
    for (const char* text : {"Operation aborted", "OPERATION ABORTED", "operation Aborted"})
        EXPECT_FALSE(shouldShowError(QString::fromUtf8(text))) << text;
    // One extra full stop or leading space makes it a different text, so nothing is trimmed or
    // searched for inside the message. An empty error is shown too.
    for (const char* text : {"Operation aborted.", " Operation aborted", "Aborted", ""})
        EXPECT_TRUE(shouldShowError(QString::fromUtf8(text))) << text;
}

TEST(MessageTexts, LogLinesAndWindowTexts) {
    EXPECT_EQ(messageLogLine(MessageOperation::ShowMsg, QStringLiteral("x")),
              QStringLiteral("ShowMsg: x"));
    EXPECT_EQ(messageLogLine(MessageOperation::ShowError, QStringLiteral("x")),
              QStringLiteral("ShowError: x"));
    // Sure and SelectYes share a box title, so the prefix is what tells them apart in the log.
    EXPECT_EQ(messageLogLine(MessageOperation::Sure, QStringLiteral("x")),
              QStringLiteral("Sure: x"));
    EXPECT_EQ(messageLogLine(MessageOperation::SelectYes, QStringLiteral("x")),
              QStringLiteral("SelectYes: x"));
    // The first argument gets its own line and is not translated; only the sentence below it
    // follows the language.
    EXPECT_EQ(closeRefusalText(QStringLiteral("Fx"), Language::English),
              QStringLiteral("Fx\nPlease save or cancel changes first."));
    EXPECT_EQ(closeRefusalText(QStringLiteral("Fx"), Language::Arabic),
              QStringLiteral("Fx\nمن فضلك قم بحفظ أو إهمال التعديلات أولاً."));
    EXPECT_EQ(languageChangeText(Language::English),
              QStringLiteral("The program wil be closed to take effect."));
    EXPECT_EQ(languageChangeText(Language::Arabic),
              QStringLiteral("سيتم إغلاق البرنامج لعمل التغيير فى اللغة"));
}

TEST(AppLanguage, GuiKeyChoosesTheLanguage) {
    const struct {
        const char* value;
        Language language;
    } cases[] = {
        {"1", Language::Arabic}, {" 1 ", Language::Arabic}, {"0", Language::English},
        {"", Language::English}, {"2", Language::English},  {"11", Language::English},
    };
    // Only 1, with blanks around it allowed, means Arabic. The case 11 rules out a test on the
    // first character, and an empty value falls back to English.
    for (const auto& c : cases)
        EXPECT_EQ(languageFromGuiKey(QString::fromUtf8(c.value)), c.language) << c.value;
    for (Language l : {Language::English, Language::Arabic}) {
        EXPECT_EQ(languageFromGuiKey(guiKeyOf(l)), l);
        EXPECT_NE(otherLanguage(l), l);
    }
    // The round trip above would also pass if English were written as 2, so the stored value
    // itself is pinned here.
    EXPECT_EQ(guiKeyOf(Language::English), QStringLiteral("0"));
}

TEST(AppLanguage, WindowSectionKeysAndPlacement) {
    EXPECT_EQ(windowSettingsSection(QStringLiteral("ArchiveNew"), QStringLiteral("Fx")),
              QStringLiteral("ArchiveNew.Fx"));
    // Position and size are switched separately, and Maximized goes with the size.
    EXPECT_EQ(windowSettingsKeys(true, false), (QStringList{"Left", "Top"}));
    EXPECT_EQ(windowSettingsKeys(false, true), (QStringList{"Width", "Height", "Maximized"}));
    // Across, (1000 - 400) / 2 leaves 300 on each side. Down, 600 are free, with 200 above and 400
    // below, so the window sits higher than the middle.
    EXPECT_EQ(placementTopLeft(QRect(0, 0, 1000, 700), 400, 100), QPoint(300, 200));
    // The window is larger than the area, and centring it would give a negative offset, (300 -
    // 500) / 2 = -100. It starts at the area's own corner instead, which keeps its top left
    // visible.
    EXPECT_EQ(placementTopLeft(QRect(10, 20, 300, 200), 500, 400), QPoint(10, 20));
}

}  // namespace
}  // namespace quorvane
