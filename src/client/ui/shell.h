// The shell's routines that screens call: commands by name, opening secured screens, rights
// checks before data changes, screen titles.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

namespace quorvane {

// Runs the command; an unknown name shows the error "The specified procedure [name] not
// registered." and nothing else happens.
void RunCommand(const QString& name);

// The logged-in user's right (Part of the rights loaded at login).
bool HasPermission(const QString& screenKey, const QString& operation);

// True when the user may add / edit / delete on the screen; otherwise shows "Sorry, you are
// not permitted to add." (edit, delete) in the application's language and answers false: the
// caller leaves its data as it was.
bool RequireAdd(const QString& screenKey);
bool RequireEdit(const QString& screenKey);
bool RequireDelete(const QString& screenKey);
// The text RequireAdd/Edit/Delete show ("Add", "Edit" or "Delete").
QString notPermittedText(const QString& operation);

// The screen's title in the application's language; "" for an unknown key.
QString ScreenTitle(const QString& screenKey);

// The body of every screen command: without the "Open" right on screenKey nothing happens;
// when a window named formName is open it comes to the front; otherwise create() makes the
// screen (its object name becomes formName), it is shown modally and deleted when it closes.
void OpenScreen(const QString& screenKey, const QString& formName,
                const std::function<QDialog*()>& create);

// The open top-level window of that object name, nullptr when none.
QWidget* findOpenWindow(const QString& formName);

// What a command whose screen is not built yet shows.
QString notAvailableText();

}  // namespace quorvane
