// The client as the host of capture: ClientApp as the pipeline's link to the server, and the
// pipeline's options taken from the client's data folder and settings file. Used by the window
// client and by the headless capture.
#pragma once

#include "client/capture/capture_link.h"
#include "client/capture/capture_alerts.h"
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
// The alerts (see AlertSettings): minutes of PBX silence (0 = off), the working hours as
// "HH:mm", calls waiting in the spool, free megabytes, and the alert command.
inline constexpr char kSilentMinutesKey[] = "AlertSilentMinutes";
inline constexpr char kWorkFromKey[] = "AlertWorkFrom";
inline constexpr char kWorkToKey[] = "AlertWorkTo";
inline constexpr char kSpoolCallsKey[] = "AlertSpoolCalls";
inline constexpr char kDiskFreeMbKey[] = "AlertDiskFreeMB";
inline constexpr char kAlertCommandKey[] = "AlertCommand";

// Data folder, station name, printer device, serial devices, capture log (the client's log
// file) and short date text of the client; diagnosticLog when started with "Log".
CaptureOptions captureOptionsOf(ClientApp& app, bool diagnosticLog);
// The alert settings of section "Capture"; a value that cannot be read keeps its default.
AlertSettings alertSettingsOf(ClientSettings& settings);
// The capture point's status file: "CaptureStatus.txt" in the data folder.
QString captureStatusFileOf(ClientApp& app);

// Connects to the server the settings file names, checks its version, logs in as user with
// the password held in passwordFile and loads the settings record: how a capture without
// windows (the headless capture, the journal replay) begins. The reason of a failure.
Status beginCaptureSession(ClientApp& app, const QString& user, const QString& passwordFile);

}  // namespace quorvane
