// The table of message box texts and the rules built on it.
#include "message_texts.h"

namespace quorvane {
namespace {

// A text in both languages (UTF-8).
struct MsgText {
    const char* english;
    const char* arabic;
    // Any value other than Arabic yields the English text. The char arrays are decoded as UTF-8 on
    // each call.
    QString in(Language language) const {
        return QString::fromUtf8(language == Language::Arabic ? arabic : english);
    }
};

// The initialisers here and below are positional, English first and Arabic second, the reverse of
// the Arabic-first order of the string tables' records.
constexpr MsgText kTitleInformation{"Information", "معلومات"};
constexpr MsgText kTitleError{"Error", "خطأ"};
constexpr MsgText kTitleAlert{"Alert", "تنبيه"};

constexpr MsgText kButtonOk{"Ok", "موافق"};
constexpr MsgText kButtonCancel{"Cancel", "إهمال"};
constexpr MsgText kButtonYes{"Yes", "نعم"};
constexpr MsgText kButtonNo{"No", "لا"};

constexpr MsgText kAreYouSure{"Are you sure?", "هل أنت متأكد؟"};
constexpr MsgText kSaveOrCancelFirst{"Please save or cancel changes first.",
                                     "من فضلك قم بحفظ أو إهمال التعديلات أولاً."};
constexpr MsgText kLanguageChange{"The program wil be closed to take effect.",
                                  "سيتم إغلاق البرنامج لعمل التغيير فى اللغة"};

}  // namespace

MessageKind messageKindOf(MessageOperation operation) {
    // The switch has no default, so a compiler can warn when a new operation is left out. The
    // return after it serves values outside the enumeration.
    switch (operation) {
        case MessageOperation::ShowMsg: return MessageKind::Information;
        case MessageOperation::ShowError: return MessageKind::Error;
        // Both Yes/No questions share one kind, and so one title; they differ only in the text
        // that shownText gives them.
        case MessageOperation::Sure:
        case MessageOperation::SelectYes: return MessageKind::Alert;
    }
    return MessageKind::Alert;
}

QString messageBoxTitle(MessageKind kind, Language language) {
    switch (kind) {
        case MessageKind::Information: return kTitleInformation.in(language);
        case MessageKind::Error: return kTitleError.in(language);
        case MessageKind::Alert: return kTitleAlert.in(language);
    }
    // Reached only with a value outside the enumeration; the title is then a null string.
    return {};
}

QString buttonText(MessageButton button, Language language) {
    switch (button) {
        case MessageButton::Ok: return kButtonOk.in(language);
        case MessageButton::Cancel: return kButtonCancel.in(language);
        case MessageButton::Yes: return kButtonYes.in(language);
        case MessageButton::No: return kButtonNo.in(language);
    }
    return {};
}

QString sureText(const QString& text, Language language) {
    // The text keeps its own punctuation: "Delete item 5." gives "Delete item 5. Are you sure?" in
    // English. An empty text leaves the blank in front of the question.
    return text + u' ' + kAreYouSure.in(language);
}

QString shownText(MessageOperation operation, const QString& text, Language language) {
    // Only the appended question depends on the language; the caller's text is passed through as
    // given and must already be in the right one.
    return operation == MessageOperation::Sure ? sureText(text, language) : text;
}

bool shouldShowError(const QString& text) {
    // compare returns 0 for equal strings, so anything else is shown. The whole text has to match:
    // "OPERATION ABORTED" is suppressed, but "Operation aborted." with a full stop is shown.
    return text.compare(QLatin1String("Operation aborted"), Qt::CaseInsensitive) != 0;
}

QString messageLogLine(MessageOperation operation, const QString& text) {
    // The prefix is fixed English, and the text is logged as passed in, without the "Are you
    // sure?" that shownText adds for Sure.
    switch (operation) {
        case MessageOperation::ShowMsg: return QStringLiteral("ShowMsg: ") + text;
        case MessageOperation::ShowError: return QStringLiteral("ShowError: ") + text;
        case MessageOperation::Sure: return QStringLiteral("Sure: ") + text;
        case MessageOperation::SelectYes: return QStringLiteral("SelectYes: ") + text;
    }
    return text;
}

QString closeRefusalText(const QString& componentName, Language language) {
    // The component name is not translated; only the second line follows the language.
    return componentName + u'\n' + kSaveOrCancelFirst.in(language);
}

QString languageChangeText(Language language) {
    return kLanguageChange.in(language);
}

}  // namespace quorvane
