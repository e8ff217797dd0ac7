// TCommSetup: the communication setup window: the serial line or TCP/IP link the PBX prints on,
// the PBX type chosen from the PBX profile file (with its call format applied on request), the
// profile's line settings ("Default Setup") and a test that opens the port.
#pragma once

#include "capture/pbx_profiles.h"
#include "capture/port/capture_port.h"
#include "screen_dialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace quorvane {

// The "CommSetup" command: opens the window modally (screen key "Comm_Setup", needs its "Open"
// right); nothing happens while reception is on line.
void openCommSetup();

class TCommSetup : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Comm_Setup";
    static constexpr char kFormName[] = "CommSetup";
    static const ScreenInfo kInfo;
    enum Text {
        kTestPassed = 100,    // "port has been tested successfuly."
        kSaveFailed = 101,    // the settings could not be saved; the error follows
        kProfileFile = 102,   // the profile file could not be read; the error follows
        kProfileValues = 103  // the chosen profile holds values that are not numbers
    };

    // Loads the settings record, writes the profile file "PBX" of the client's data folder from
    // the built-in profiles when it is missing, fills the PBX list from it and shows the
    // settings. Controls carry the names of the settings they edit ("CommPort", "BaudRate",
    // "DataBits", "Parity", "StopBits", "UseDTR", "UseRTS", "ReqDSR", "ReqCTS", "SwFlowOption",
    // "PBX_IP", "PBX_Port", "ServerMode", "Conn_Type", "PBX", "AutoFormat") plus "SerialDevice"
    // (the device of the chosen COM port); the panels are "SerialPanel" and "TcpPanel".
    explicit TCommSetup(QWidget* parent = nullptr);

    // "Ok": stores the controls in the settings record (with the address and port rules and,
    // when "Auto Call Format" is checked, the call format of the chosen profile), writes the
    // serial devices to the client settings file, saves the record and closes. False, with the
    // reason shown and the window open, when the save fails.
    bool confirm();
    // "Default Setup": the line settings of the chosen profile into the settings record and the
    // controls; the port field becomes "23".
    void defaultSetup();
    // "Test": configures the window's port from the controls, opens it, reports and closes it.
    // True when it opened.
    bool test();
    // Step one of the test on its own: the window's port configured from the controls.
    void configureTestPort();

    CapturePort& port() { return m_port; }
    const PbxProfileList& profiles() const { return m_profiles; }

private:
    void showSettings();
    void showLineSettings(const CommSetupRec& comm);
    void showChannel();
    void showServerMode();
    // The settings the controls show, on top of base (fields the window does not show kept).
    CommSetupRec controlsSettings(CommSetupRec base) const;
    // Keeps the device field's text for the COM port it belongs to.
    void keepShownDevice();
    SerialDeviceMap deviceMap() const;
    const PbxProfile* chosenProfile() const;

    PbxProfileList m_profiles;
    CapturePort m_port;
    QString m_devices[4];
    int m_devicePort = -1;  // the COM port index whose device the field shows

    QComboBox* m_commPort = nullptr;
    QLineEdit* m_device = nullptr;
    QComboBox* m_baud = nullptr;
    QComboBox* m_dataBits = nullptr;
    QComboBox* m_parity = nullptr;
    QComboBox* m_stopBits = nullptr;
    QCheckBox* m_useDtr = nullptr;
    QCheckBox* m_useRts = nullptr;
    QCheckBox* m_reqDsr = nullptr;
    QCheckBox* m_reqCts = nullptr;
    QComboBox* m_swFlow = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLineEdit* m_tcpPort = nullptr;
    QCheckBox* m_serverMode = nullptr;
    QComboBox* m_channel = nullptr;
    QComboBox* m_pbx = nullptr;
    QCheckBox* m_autoFormat = nullptr;
    QGroupBox* m_serialPanel = nullptr;
    QGroupBox* m_tcpPanel = nullptr;
};

}  // namespace quorvane
