// The tray QuorvaneSvr: a notification-area icon with its menu, and the start-up windows (port
// setting, database creation, upgrade notice) in Arabic or English.
#pragma once

#include <QCoreApplication>

namespace quorvane {

// Runs the program with windows; answers the exit status. app is a QApplication.
int runTray(QCoreApplication& app);

}  // namespace quorvane
