// The headless QuorvaneSvr: a service without windows, and the one-shot database creation.
#pragma once

#include <QCoreApplication>

namespace quorvane {

// Runs the program without windows; answers the exit status.
int runHeadless(QCoreApplication& app);

}  // namespace quorvane
