// Binds every command of the shell's registration table to its routine, in the table's order.
#pragma once

namespace quorvane {

class ClientApp;
class TClientMainForm;

// Registers the commands on app's command registry. The shell's own commands act on window;
// commands whose screen is not part of this program yet say so (after the screen's "Open"
// right, like a real screen). Screens that arrive later take over with ReplaceCommand. The
// capture windows and reception ("GoOnLine", "GOFFLine") are bound here too; diagnosticLog
// (the program was started with "Log") makes reception write the diagnostic capture log.
void registerShellCommands(ClientApp& app, TClientMainForm& window, bool diagnosticLog = false);

// Closes every open window but the main one; false when one refused to close.
bool closeOpenScreens(const TClientMainForm& window);

}  // namespace quorvane
