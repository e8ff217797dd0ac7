// The four shared message boxes. Title, buttons and direction follow the application's
// language; the box is sized to its text (at most two thirds of the screen wide), centred
// horizontally and placed at one third of the free height. With the diagnostic log on, each box
// first writes its log line ("ShowMsg: " + text, ...).
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace quorvane {

// Information box with OK.
void ShowMsg(const QString& text);
// Error box with OK; afterwards focus (a field or another control) receives the focus. The
// text "Operation aborted" (any letter case) shows nothing: it aborts an action silently.
void ShowError(const QString& text, QWidget* focus = nullptr);
// Question box with Yes and No showing text + " Are you sure?"; true on Yes.
bool Sure(const QString& text, bool defaultYes = true);
// Question box with Yes and No showing text as it is; true on Yes.
bool SelectYes(const QString& text, bool defaultYes = true);

// Where the boxes write their log lines; empty turns the diagnostic log off.
void setMessageLog(std::function<void(const QString&)> log);

// The object name of every box, so that a box can be told from other dialogs.
inline constexpr char kMessageBoxName[] = "QuorvaneMessageBox";

}  // namespace quorvane
