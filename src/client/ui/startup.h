// The client's start-up sequence (also run by re-login): connect (with the connection setup
// screen until a connection works), check the server's version, log the user in, then show
// the main window.
#pragma once

#include <QString>

namespace quorvane {

class TClientMainForm;

enum class StartupResult {
    LoggedIn,         // the main window is shown
    SetupCancelled,   // the connection setup screen was cancelled
    VersionMismatch,  // the server speaks another version (message 6 shown)
    LoginRefused,     // the login screen closed without OK
};

// Runs the sequence on window (hidden until the login succeeds). The screens are modal: the
// call returns when the sequence is over. Anything but LoggedIn means the program ends.
StartupResult runStartupSequence(TClientMainForm& window);

// The exit code of the program for a start-up that did not log in.
int exitCodeOf(StartupResult result);

}  // namespace quorvane
