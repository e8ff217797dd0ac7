// Binds every command of the shell's registration table to its routine, in the table's order.
#pragma once

namespace quorvane {

class ClientApp;
class TClientMainForm;

// Registers the commands on app's command registry. The shell's own commands act on window;
// commands whose screen is not part of this program yet say so (after the screen's "Open"
// right, like a real screen). Screens that arrive later take over with ReplaceCommand.
void registerShellCommands(ClientApp& app, TClientMainForm& window);

// Closes every open window but the main one; false when one refused to close.
bool closeOpenScreens(const TClientMainForm& window);

}  // namespace quorvane
