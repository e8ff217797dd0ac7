// The capture set-up windows' commands.
#include "capture_windows.h"

#include "call_format_screen.h"
#include "call_receive_screen.h"
#include "client/registries.h"
#include "comm_setup_screen.h"
#include "on_off_password_screen.h"

namespace quorvane {

// Ties four command names to the functions that open the capture set-up windows; the names must
// stay as callers use them, as TCallReceive::setup() does when it runs "CommSetup".
void registerCaptureWindows(CommandRegistry& commands) {
    commands.ReplaceCommand(QStringLiteral("CommSetup"), [] { openCommSetup(); });
    commands.ReplaceCommand(QStringLiteral("CallFormat"), [] { openCallFormat(); });
    commands.ReplaceCommand(QStringLiteral("CallReceive"), [] { openCallReceive(); });
    commands.ReplaceCommand(QStringLiteral("OnOffPass"), [] { openOnOffPassword(); });
}

}  // namespace quorvane
