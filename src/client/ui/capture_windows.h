// The capture set-up windows' commands: "CommSetup", "CallFormat", "CallReceive" and
// "OnOffPass" take over their placeholders in the command registry.
#pragma once

namespace quorvane {

class CommandRegistry;

// Binds the four commands to their windows (each checks the "Open" right of its screen and does
// nothing while reception is on line).
void registerCaptureWindows(CommandRegistry& commands);

}  // namespace quorvane
