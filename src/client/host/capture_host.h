// The client as the host of capture: ClientApp as the pipeline's link to the server, and the
// pipeline's options taken from the client's data folder and settings file. Used by the window
// client and by the headless capture.
#pragma once

#include "client/capture/capture_link.h"
#include "client/capture/capture_pipeline.h"
#include "client/host/client_app.h"

namespace quorvane {

class ClientAppLink final : public CaptureLink {
public:
    explicit ClientAppLink(ClientApp& app) : m_app(app) {}
    RemoteData* remote() override { return m_app.remote(); }
    Status reconnect() override { return m_app.reconnect(); }

private:
    ClientApp& m_app;
};

// The section and keys of the client settings file for capture on this machine.
inline constexpr char kCaptureSection[] = "Capture";
inline constexpr char kPrinterKey[] = "Printer";  // default "/dev/lp0"
inline constexpr char kStationKey[] = "Station";  // default: the host name

// Data folder, station name, printer device, serial devices, capture log (the client's log
// file) and short date text of the client; diagnosticLog when started with "Log".
CaptureOptions captureOptionsOf(ClientApp& app, bool diagnosticLog);

// Connects to the server the settings file names, checks its version, logs in as user with
// the password held in passwordFile and loads the settings record: how a capture without
// windows (the headless capture, the journal replay) begins. The reason of a failure.
Status beginCaptureSession(ClientApp& app, const QString& user, const QString& passwordFile);

}  // namespace quorvane
