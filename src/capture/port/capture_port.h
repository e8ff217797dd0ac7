// CapturePort: the byte stream a PBX prints its call records on, over one of three device
// layers chosen by the line settings: a serial line (QSerialPort), a TCP client that connects
// to the PBX (QTcpSocket), or a TCP server that the PBX connects to (QTcpServer, one peer at a
// time). The receivers never see the layer: bytes arrive through dataReceived.
//
// A port is never opened by itself: configure() only records the settings (and drops DTR and
// RTS), open() opens it, close() closes it. While open, the serial layer keeps at most
// kFlowOffThreshold bytes unread before it stops reading from the device, so the driver's flow
// control (hardware or XON/XOFF, as configured) holds the PBX back; reading resumes below
// kFlowOnThreshold.
#pragma once

#include "common/result.h"
#include "common/setup_data.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace quorvane {

// Where each serial port number ("COM port" 1 .. 4 of the line settings) is on this machine.
// Unset numbers map to "/dev/ttyS" + (number - 1).
struct SerialDeviceMap {
    QString devices[4];  // devices[n - 1] for port number n; empty = the default
    QString deviceFor(int portNumber) const;
};

class CapturePort : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFlowOffThreshold = 3686;
    static constexpr qint64 kFlowOnThreshold = 409;

    enum class Layer { Serial, Tcp };
    enum class SocketMode { Client, Server };
    enum class Parity { Even, Mark, None, Odd, Space };
    enum class SoftwareFlow { Both, None, Receive, Transmit };
    // Hardware flow options, a set of four flags.
    struct HardwareFlow {
        bool useDtr = false;
        bool useRts = false;
        bool requireDsr = false;
        bool requireCts = false;
    };

    explicit CapturePort(QObject* parent = nullptr);
    ~CapturePort() override;

    // Settings; they take effect at the next open().
    void setPortNumber(int number) { m_portNumber = number; }
    int portNumber() const { return m_portNumber; }
    void setBaudRate(int baud) { m_baud = baud; }  // 0 or less: the device's current speed
    int baudRate() const { return m_baud; }
    void setDataBits(int bits) { m_dataBits = bits; }
    int dataBits() const { return m_dataBits; }
    void setStopBits(int count) { m_stopBits = count; }  // 1, or 2 (the "1.5" choice too)
    int stopBits() const { return m_stopBits; }
    void setParity(Parity parity) { m_parity = parity; }
    Parity parity() const { return m_parity; }
    void setHardwareFlow(HardwareFlow flow) { m_hardwareFlow = flow; }
    HardwareFlow hardwareFlow() const { return m_hardwareFlow; }
    void setSoftwareFlow(SoftwareFlow flow) { m_softwareFlow = flow; }
    SoftwareFlow softwareFlow() const { return m_softwareFlow; }
    void setRts(bool raised) { m_rts = raised; }
    bool rts() const { return m_rts; }
    void setAddress(const QString& address) { m_address = address; }
    const QString& address() const { return m_address; }
    // Port number or service name text ("23").
    void setService(const QString& service) { m_service = service; }
    const QString& service() const { return m_service; }
    void setLayer(Layer layer) { m_layer = layer; }
    Layer layer() const { return m_layer; }
    void setSocketMode(SocketMode mode) { m_mode = mode; }
    SocketMode socketMode() const { return m_mode; }
    void setSerialDevices(const SerialDeviceMap& map) { m_devices = map; }
    const SerialDeviceMap& serialDevices() const { return m_devices; }
    // The device path the serial layer opens for the current port number.
    QString serialDevicePath() const { return m_devices.deviceFor(m_portNumber); }
    // How long open() waits for a TCP client connection (milliseconds).
    void setConnectTimeout(int msecs) { m_connectTimeoutMs = msecs; }

    // Opens the port: the serial device with its line settings; in TCP client mode connects
    // to address:service and waits for the connection; in TCP server mode listens on service
    // (any address) and takes the first PBX that connects (a later one replaces a lost one).
    // Fails with the reason (also kept in errorString()); the port is then closed.
    Status open();
    void close();
    // Serial: the device is open. TCP client: connected. TCP server: listening.
    bool isOpen() const;
    QString errorString() const { return m_error; }
    // Non-zero while the serial line reports an error (framing, parity, overrun, break);
    // cleared by the next good read. Always 0 on TCP.
    int lineError() const { return m_lineError; }
    // Bytes written to the link (the capture test does not need it; tests and loopback do).
    qint64 write(const QByteArray& bytes);

signals:
    // Bytes as they arrive, in order.
    void dataReceived(const QByteArray& bytes);
    // Socket layer: a connection was made (client: connected; server: a PBX connected).
    void connected();
    // Socket layer: the connection ended (client: the port is closed from now on; server: the
    // port keeps listening for the PBX to connect again).
    void disconnected();
    // A device or socket error, with its text.
    void errorOccurred(const QString& text);
    // An open port closed without close() being called (serial device gone, TCP client link
    // lost). isOpen() is false from here on.
    void linkLost();

private:
    struct Impl;
    std::unique_ptr<Impl> d;

    int m_portNumber = 1;
    int m_baud = 2400;
    int m_dataBits = 8;
    int m_stopBits = 1;
    Parity m_parity = Parity::None;
    HardwareFlow m_hardwareFlow;
    SoftwareFlow m_softwareFlow = SoftwareFlow::None;
    bool m_rts = false;
    QString m_address;
    QString m_service;
    Layer m_layer = Layer::Serial;
    SocketMode m_mode = SocketMode::Client;
    SerialDeviceMap m_devices;
    int m_connectTimeoutMs = 5000;
    QString m_error;
    int m_lineError = 0;

    friend struct Impl;
};

// Configures port from the line settings: closes it; port number CommPort + 1, baud BaudRate,
// data bits DataBits + 5, stop bits StopBits + 1, parity, the four hardware flags, software
// flow, RTS raised, address PBX_IP and service PBX_Port, TCP/IP layer when Conn_Type is 2 and
// serial otherwise, client mode when NModeClient is set and server mode otherwise. The caller
// opens the port afterwards.
void ConfigurePort(CapturePort& port, const CommSetupRec& settings);

}  // namespace quorvane
