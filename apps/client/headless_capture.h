// The headless capture: QuorvaneClient --capture runs the capture pipeline without windows, for
// a capture machine run as a service.
#pragma once

#include <QCoreApplication>
#include <QString>

namespace quorvane {

struct HeadlessCaptureArgs {
    QString dataDir;       // resolved data folder
    QString user;          // user to log in with
    QString passwordFile;  // file holding the password (first line)
    bool diagnosticLog = false;
};

// Exit codes: 0 stopped by SIGTERM/SIGINT (off line cleanly); 1 could not start (connection,
// version, login, settings, going on line); 3 went off line by itself (the PBX link was lost;
// the calls kept for the server are sent first),
// so that a service manager starts it again.
inline constexpr int kCaptureLinkLostExit = 3;

int runHeadlessCapture(QCoreApplication& app, const HeadlessCaptureArgs& args);

}  // namespace quorvane
