// The texts of the shared message boxes and of the language switch, in both languages, as data
// and pure rules; the boxes themselves are drawn by the widget layer.
#pragma once

#include "common/language.h"

#include <QString>

namespace quorvane {

// The four message box operations.
enum class MessageOperation {
    ShowMsg,    // information, OK
    ShowError,  // error, OK; "Operation aborted" shows nothing
    Sure,       // question, Yes/No; the text is followed by "Are you sure?"
    SelectYes,  // question, Yes/No; the text is shown unchanged
};

// The kind of a box, which decides its icon and title.
enum class MessageKind { Information, Error, Alert };

enum class MessageButton { Ok, Cancel, Yes, No };

MessageKind messageKindOf(MessageOperation operation);

// "Information"/"Error"/"Alert" or their Arabic forms.
QString messageBoxTitle(MessageKind kind, Language language);

// "Ok", "Cancel", "Yes", "No" or their Arabic forms.
QString buttonText(MessageButton button, Language language);

// The text a Sure box shows: the text, a blank and "Are you sure?" in the language.
QString sureText(const QString& text, Language language);

// The text the box of the operation shows: sureText for Sure, the text itself otherwise.
QString shownText(MessageOperation operation, const QString& text, Language language);

// False for "Operation aborted" in any letter case: that error is raised to abort an action
// silently and is never shown.
bool shouldShowError(const QString& text);

// The line written to the diagnostic log before a box is shown: "ShowMsg: ", "ShowError: ",
// "Sure: " or "SelectYes: " followed by the text.
QString messageLogLine(MessageOperation operation, const QString& text);

// Why a window with unsaved changes may not close: the component's name, a line break and
// "Please save or cancel changes first." in the language.
QString closeRefusalText(const QString& componentName, Language language);

// The message shown before the program ends to switch language.
QString languageChangeText(Language language);

}  // namespace quorvane
