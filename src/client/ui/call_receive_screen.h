// TCallReceive: the capture test. It opens the capture port, lists the raw lines the PBX sends,
// and saves the selected lines of one complete call as the sample record with the number of
// lines per record.
#pragma once

#include "capture/port/capture_port.h"
#include "client/host/capture_settings.h"
#include "screen_dialog.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace quorvane {

// The "CallReceive" command: opens the window modally (screen key "Call_Receive", needs its
// "Open" right); nothing happens while reception is on line.
void openCallReceive();

class TCallReceive : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Call_Receive";
    static constexpr char kFormName[] = "CallReceive";
    static const ScreenInfo kInfo;
    enum Text {
        kStopFirst = 100,    // "Please stop receiving calls first."
        kSelectLines = 101,  // "You must select one row or more that represent a complete call."
        kSaved = 102,        // "The selected call section with (@) lines has been saved ."
        kSaveFailed = 103,   // the settings could not be saved; the error follows
    };

    // The list of lines is "Lines", the error label "ConnectionError", the buttons
    // "ReceiveButton", "StopButton", "SaveButton", "SetupButton" and "CloseButton".
    explicit TCallReceive(QWidget* parent = nullptr);
    ~TCallReceive() override;

    // "Receive": loads the settings, configures the window's port from them and opens it; the
    // shared on-line flag is set while it is open. False (port's error shown) when it fails.
    bool receive();
    // "Stop": closes the port and clears the on-line flag.
    void stop();
    // "Save": the selected lines as sample record and line count, saved. False when nothing is
    // selected (message 101) or the save fails.
    bool save();
    // "Setup": the communication setup (command "CommSetup").
    void setup();
    bool receiving() const;

    CapturePort& port() { return m_port; }
    QListWidget* lines() const { return m_lines; }

    // Closing is refused while receiving (message 100).
    void done(int result) override;

private:
    void setButtons();
    void received(const QByteArray& bytes);
    void showConnectionError(bool shown);

    CapturePort m_port;
    ReceivedLineSplitter m_splitter;
    bool m_receiving = false;
    QListWidget* m_lines = nullptr;
    QLabel* m_error = nullptr;
};

}  // namespace quorvane
