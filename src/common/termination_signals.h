// Termination signals as a clean shutdown: SIGTERM and SIGINT run a handler on the event loop
// (the server stops its transports and sessions as after "Shut down"; the headless capture goes
// off line), never inside the signal handler.
#pragma once

#include "common/result.h"

#include <QCoreApplication>

#include <functional>

namespace quorvane {

// Installs the handlers (once per process); handler runs on app's event loop each time a signal
// arrives. SIGPIPE is ignored (a peer that went away is an error of that connection only).
Status onTerminationSignals(QCoreApplication& app, std::function<void()> handler);
// onTerminationSignals with app.quit().
Status quitOnTerminationSignals(QCoreApplication& app);

}  // namespace quorvane
