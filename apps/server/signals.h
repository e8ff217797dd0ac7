// Termination signals as a clean shutdown: SIGTERM and SIGINT end the event loop, so the server
// stops its transports and sessions on the main thread as after "Shut down".
#pragma once

#include "common/result.h"

#include <QCoreApplication>

namespace quorvane {

// Installs the handlers (once per process); app.quit() runs when a signal arrives. SIGPIPE is
// ignored (a peer that went away is an error of that connection only).
Status quitOnTerminationSignals(QCoreApplication& app);

}  // namespace quorvane
