#include "capture/port/capture_port.h"

#include <QHostAddress>
#include <QPointer>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/serial.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace quorvane {

QString SerialDeviceMap::deviceFor(int portNumber) const {
    if (portNumber >= 1 && portNumber <= 4 && !devices[portNumber - 1].isEmpty())
        return devices[portNumber - 1];
    return QStringLiteral("/dev/ttyS") + QString::number(portNumber - 1);
}

namespace {

// The TCP port of a service text: a decimal number, or a name from the services database.
Result<quint16> servicePort(const QString& service) {
    const QString text = service.trimmed();
    bool numeric = false;
    const uint number = text.toUInt(&numeric);
    if (numeric) {
        if (number == 0 || number > 65535)
            return Result<quint16>::failure(QStringLiteral("Invalid port %1").arg(text));
        return quint16(number);
    }
    if (!text.isEmpty()) {
        const QByteArray name = text.toLatin1();
        if (const servent* entry = ::getservbyname(name.constData(), "tcp"))
            return quint16(ntohs(quint16(entry->s_port)));
    }
    return Result<quint16>::failure(QStringLiteral("Unknown service \"%1\"").arg(text));
}

// The speed the device is set to now, so that a port without a configured baud rate keeps it.
// 0 when it cannot be read.
int currentDeviceSpeed(const QString& path) {
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return 0;
    termios tio{};
    const bool ok = ::tcgetattr(fd, &tio) == 0;
    ::close(fd);
    if (!ok) return 0;
    static constexpr std::array<std::pair<speed_t, int>, 19> kSpeeds = {{
        {B50, 50},       {B75, 75},         {B110, 110},       {B134, 134},       {B150, 150},
        {B200, 200},     {B300, 300},       {B600, 600},       {B1200, 1200},     {B1800, 1800},
        {B2400, 2400},   {B4800, 4800},     {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
        {B57600, 57600}, {B115200, 115200}, {B230400, 230400}, {B460800, 460800},
    }};
    const speed_t speed = ::cfgetispeed(&tio);
    for (const auto& [code, baud] : kSpeeds)
        if (code == speed) return baud;
    return 0;
}

// Sets the terminal's XON/XOFF flags for flow: IXOFF for receiving, IXON for transmitting.
Status applySoftwareFlow(int fd, CapturePort::SoftwareFlow flow) {
    using F = CapturePort::SoftwareFlow;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return Status::failure(QString::fromLocal8Bit(strerror(errno)));
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
    if (flow == F::Both || flow == F::Transmit) tio.c_iflag |= IXON;
    if (flow == F::Both || flow == F::Receive) tio.c_iflag |= IXOFF;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0)
        return Status::failure(QString::fromLocal8Bit(strerror(errno)));
    return {};
}

// Line error flags reported by lineError(), from the driver's error counters.
constexpr int kFramingError = 1;
constexpr int kParityError = 2;
constexpr int kOverrunError = 4;
constexpr int kBreakCondition = 8;

}  // namespace

struct CapturePort::Impl {
    explicit Impl(CapturePort* owner) : q(owner) {}

    CapturePort* q;
    // The open layer; at most one of serial, socket and server is set.
    QSerialPort* serial = nullptr;
    QTcpSocket* socket = nullptr;  // TCP client
    QTcpServer* server = nullptr;  // TCP server
    QTcpSocket* peer = nullptr;    // TCP server: the PBX connected now
    QString openAddress;           // the device path or remote address the port was opened with
    quint16 openPort = 0;

    // The driver's line error counters at the last read. The counters exist only on real
    // UARTs; pseudo-terminals and USB adapters without them report no line errors.
    serial_icounter_struct counters{};
    bool haveCounters = false;

    Status openSerial();
    Status openClient();
    Status openServer();

    void readSerial();
    void serialError(QSerialPort::SerialPortError error);
    bool readCounters(serial_icounter_struct& out) const {
        return serial && ::ioctl(serial->handle(), TIOCGICOUNT, &out) == 0;
    }

    void readSocket(QTcpSocket* from);
    void clientLost(const QString& reason);
    void acceptPeers();
    void peerGone(QTcpSocket* which, const QString& reason);

    // Stops the given object talking to the port and deletes it once control is back in the
    // event loop (it may be the sender of the signal being handled).
    template <class T>
    void retire(T*& object) {
        if (!object) return;
        T* o = std::exchange(object, nullptr);
        QObject::disconnect(o, nullptr, q, nullptr);
        o->close();
        o->deleteLater();
    }
};

CapturePort::CapturePort(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

CapturePort::~CapturePort() {
    close();
}

Status CapturePort::open() {
    close();
    m_error.clear();
    Status status;
    if (m_layer == Layer::Serial)
        status = d->openSerial();
    else if (m_mode == SocketMode::Client)
        status = d->openClient();
    else
        status = d->openServer();
    if (!status.ok()) {
        close();
        m_error = status.error();
        return status;
    }
    if (d->socket) emit connected();
    return status;
}

void CapturePort::close() {
    d->retire(d->serial);
    d->retire(d->peer);
    d->retire(d->socket);
    d->retire(d->server);
    d->haveCounters = false;
    m_lineError = 0;
}

bool CapturePort::isOpen() const {
    if (d->serial) return d->serial->isOpen();
    if (d->socket) return d->socket->state() == QAbstractSocket::ConnectedState;
    if (d->server) return d->server->isListening();
    return false;
}

qint64 CapturePort::write(const QByteArray& bytes) {
    if (d->serial) return d->serial->write(bytes);
    if (d->socket) return d->socket->write(bytes);
    if (d->peer) return d->peer->write(bytes);
    return -1;
}

// --- serial ------------------------------------------------------------------------------

Status CapturePort::Impl::openSerial() {
    const QString path = q->serialDevicePath();
    if (q->m_dataBits < 5 || q->m_dataBits > 8)
        return Status::failure(QStringLiteral("Cannot open %1: %2 data bits are not possible")
                                   .arg(path)
                                   .arg(q->m_dataBits));

    openAddress = path;
    serial = new QSerialPort(q);
    serial->setPortName(path);  // a full path is used as it is
    const int baud = q->m_baud > 0 ? q->m_baud : currentDeviceSpeed(path);
    if (baud > 0) serial->setBaudRate(baud);
    serial->setDataBits(QSerialPort::DataBits(q->m_dataBits));
    switch (q->m_parity) {
        case Parity::Even: serial->setParity(QSerialPort::EvenParity); break;
        case Parity::Mark: serial->setParity(QSerialPort::MarkParity); break;
        case Parity::None: serial->setParity(QSerialPort::NoParity); break;
        case Parity::Odd: serial->setParity(QSerialPort::OddParity); break;
        case Parity::Space: serial->setParity(QSerialPort::SpaceParity); break;
    }
    // The line settings offer 1 and 1.5 stop bits, passed here as 1 and 2. A POSIX terminal has
    // no 1.5 setting (a UART uses 1.5 stop bits only with 5 data bits, where its 2 means 1.5),
    // so anything above 1 is two stop bits.
    serial->setStopBits(q->m_stopBits > 1 ? QSerialPort::TwoStop : QSerialPort::OneStop);

    // Flow control. The driver knows one hardware handshake, RTS/CTS, which serves both the
    // "use RTS" and the "require CTS" option. "Require DSR" holds back what the port sends
    // while DSR is low; the driver has no such handshake, and a capture port sends nothing to
    // the PBX, so it is kept with the settings only. XON/XOFF is set per direction on the
    // terminal once it is open (below).
    const HardwareFlow hw = q->m_hardwareFlow;
    const bool hardware = hw.useRts || hw.requireCts;
    serial->setFlowControl(hardware ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);

    // Unread bytes beyond this stay in the driver, whose flow control then holds the PBX back;
    // reading resumes as soon as the application has taken what was read.
    serial->setReadBufferSize(kFlowOffThreshold);

    if (!serial->open(QIODevice::ReadWrite))
        return Status::failure(
            QStringLiteral("Cannot open %1: %2").arg(path, serial->errorString()));

    // XON/XOFF by direction: on receive the driver sends XOFF as its input fills and XON once
    // it drains (IXOFF); on transmit it stops sending at an XOFF from the PBX (IXON). Qt offers
    // both directions or none.
    if (Status s = applySoftwareFlow(serial->handle(), q->m_softwareFlow); !s) {
        serial->close();
        return Status::failure(
            QStringLiteral("Cannot set the flow control of %1: %2").arg(path, s.error()));
    }

    // Modem lines. A device without them (a pseudo-terminal) refuses these; that is not a
    // reason to refuse the port, the data still flows.
    serial->setDataTerminalReady(hw.useDtr);
    if (!hardware) serial->setRequestToSend(q->m_rts);
    serial->clearError();

    haveCounters = readCounters(counters);
    QObject::connect(serial, &QSerialPort::readyRead, q, [this] { readSerial(); });
    QObject::connect(serial, &QSerialPort::errorOccurred, q,
                     [this](QSerialPort::SerialPortError e) { serialError(e); });
    return {};
}

void CapturePort::Impl::readSerial() {
    if (!serial) return;
    const QByteArray bytes = serial->readAll();
    if (haveCounters) {
        serial_icounter_struct now{};
        if (readCounters(now)) {
            int flags = 0;
            if (now.frame != counters.frame) flags |= kFramingError;
            if (now.parity != counters.parity) flags |= kParityError;
            if (now.overrun != counters.overrun || now.buf_overrun != counters.buf_overrun)
                flags |= kOverrunError;
            if (now.brk != counters.brk) flags |= kBreakCondition;
            counters = now;
            q->m_lineError = flags;  // a read without new errors clears the status
        }
    } else {
        q->m_lineError = 0;
    }
    if (!bytes.isEmpty()) emit q->dataReceived(bytes);
}

void CapturePort::Impl::serialError(QSerialPort::SerialPortError error) {
    if (!serial || error == QSerialPort::NoError) return;
    const QString text =
        QStringLiteral("Serial port %1: %2").arg(openAddress, serial->errorString());
    // A device that is gone (unplugged adapter, hung-up line, closed pseudo-terminal) reports
    // a resource error, or a read error when the driver only answers reads with end of file;
    // either way no more data can come and the read notification would fire without end, so
    // the port closes.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError) {
        QPointer<CapturePort> self(q);
        q->m_error = text;
        retire(serial);
        q->m_lineError = 0;
        emit q->errorOccurred(text);
        if (self) emit self->linkLost();
        return;
    }
    serial->clearError();
    q->m_error = text;
    emit q->errorOccurred(text);
}

// --- TCP client ---------------------------------------------------------------------------

Status CapturePort::Impl::openClient() {
    const Result<quint16> port = servicePort(q->m_service);
    if (!port.ok())
        return Status::failure(
            QStringLiteral("Cannot connect to %1: %2").arg(q->m_address, port.error()));
    if (q->m_address.trimmed().isEmpty())
        return Status::failure(QStringLiteral("Cannot connect to port %1: no address").arg(*port));

    socket = new QTcpSocket(q);
    socket->connectToHost(q->m_address.trimmed(), *port);
    if (!socket->waitForConnected(q->m_connectTimeoutMs)) {
        const QString reason =
            socket->error() == QAbstractSocket::SocketTimeoutError
                ? QStringLiteral("no answer within %1 ms").arg(q->m_connectTimeoutMs)
                : socket->errorString();
        return Status::failure(QStringLiteral("Cannot connect to %1 port %2: %3")
                                   .arg(q->m_address)
                                   .arg(*port)
                                   .arg(reason));
    }
    openAddress = q->m_address;
    openPort = *port;
    QObject::connect(socket, &QTcpSocket::readyRead, q, [this] { readSocket(socket); });
    QObject::connect(socket, &QTcpSocket::disconnected, q,
                     [this] { clientLost(QStringLiteral("the PBX closed the connection")); });
    QTcpSocket* const s = socket;
    QObject::connect(s, &QTcpSocket::errorOccurred, q, [this, s](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::SocketTimeoutError) return;  // only a wait that timed out
        clientLost(e == QAbstractSocket::RemoteHostClosedError
                       ? QStringLiteral("the PBX closed the connection")
                       : s->errorString());
    });
    return {};
}

void CapturePort::Impl::readSocket(QTcpSocket* from) {
    if (!from) return;
    const QByteArray bytes = from->readAll();
    if (!bytes.isEmpty()) emit q->dataReceived(bytes);
}

void CapturePort::Impl::clientLost(const QString& reason) {
    if (!socket) return;  // already handled (error and disconnect both report a loss)
    const QByteArray rest = socket->readAll();
    const QString text = QStringLiteral("TCP/IP link to %1 port %2 lost: %3")
                             .arg(openAddress)
                             .arg(openPort)
                             .arg(reason);
    q->m_error = text;
    retire(socket);
    QPointer<CapturePort> self(q);
    // Bytes that came with the end of the connection are delivered before the loss.
    if (!rest.isEmpty()) emit q->dataReceived(rest);
    if (self) emit self->disconnected();
    if (self) emit self->errorOccurred(text);
    if (self) emit self->linkLost();
}

// --- TCP server ---------------------------------------------------------------------------

Status CapturePort::Impl::openServer() {
    const Result<quint16> port = servicePort(q->m_service);
    if (!port.ok()) return Status::failure(QStringLiteral("Cannot listen: %1").arg(port.error()));
    server = new QTcpServer(q);
    if (!server->listen(QHostAddress::Any, *port))
        return Status::failure(
            QStringLiteral("Cannot listen on port %1: %2").arg(*port).arg(server->errorString()));
    openAddress.clear();
    openPort = *port;
    QObject::connect(server, &QTcpServer::newConnection, q, [this] { acceptPeers(); });
    return {};
}

void CapturePort::Impl::acceptPeers() {
    while (server && server->hasPendingConnections()) {
        QTcpSocket* next = server->nextPendingConnection();
        if (!next) break;
        // One PBX at a time; a new connection is the PBX coming back after a lost link, so
        // it replaces the old one (whatever the old one still held is delivered first).
        if (peer) {
            // What the old connection sent before the new one came may still be unread, in
            // the socket or in the system's buffer: take it all first. Each read is delivered
            // through readyRead; an old connection found closed is finished by peerGone.
            QTcpSocket* const old = peer;
            QPointer<CapturePort> self(q);
            while (self && peer == old && old->waitForReadyRead(0)) {
            }
            if (!self) return;
            if (peer == old) {
                readSocket(old);
                retire(peer);
            }
            if (!server) {
                next->deleteLater();  // the port was closed by a receiver of the data
                return;
            }
        }
        peer = next;
        peer->setParent(q);
        QObject::connect(peer, &QTcpSocket::readyRead, q, [this, next] {
            if (peer == next) readSocket(next);
        });
        QObject::connect(peer, &QTcpSocket::disconnected, q,
                         [this, next] { peerGone(next, QString()); });
        QObject::connect(
            peer, &QTcpSocket::errorOccurred, q, [this, next](QAbstractSocket::SocketError e) {
                if (e == QAbstractSocket::SocketTimeoutError) return;  // the drain above
                peerGone(next, e == QAbstractSocket::RemoteHostClosedError ? QString()
                                                                           : next->errorString());
            });
        QPointer<CapturePort> self(q);
        emit q->connected();
        if (!self) return;
    }
}

void CapturePort::Impl::peerGone(QTcpSocket* which, const QString& reason) {
    if (!which || which != peer) return;
    const QByteArray rest = peer->readAll();
    retire(peer);
    QPointer<CapturePort> self(q);
    if (!rest.isEmpty()) emit q->dataReceived(rest);
    if (self && !reason.isEmpty()) {
        const QString text = QStringLiteral("TCP/IP connection from the PBX on port %1: %2")
                                 .arg(openPort)
                                 .arg(reason);
        self->m_error = text;
        emit self->errorOccurred(text);
    }
    if (self) emit self->disconnected();
}

// --- settings -----------------------------------------------------------------------------

void ConfigurePort(CapturePort& port, const CommSetupRec& settings) {
    port.close();
    port.setPortNumber(settings.CommPort + 1);
    port.setBaudRate(settings.BaudRate);
    port.setDataBits(settings.DataBits + 5);
    port.setStopBits(settings.StopBits + 1);
    switch (settings.Parity) {
        case 0: port.setParity(CapturePort::Parity::Even); break;
        case 1: port.setParity(CapturePort::Parity::Mark); break;
        case 3: port.setParity(CapturePort::Parity::Odd); break;
        case 4: port.setParity(CapturePort::Parity::Space); break;
        default: port.setParity(CapturePort::Parity::None); break;  // 2, and unknown values
    }
    CapturePort::HardwareFlow flow;
    flow.useDtr = settings.UseDTR;
    flow.useRts = settings.UseRTS;
    flow.requireDsr = settings.ReqDSR;
    flow.requireCts = settings.ReqCTS;
    port.setHardwareFlow(flow);
    switch (settings.SwFlowOption) {
        case 0: port.setSoftwareFlow(CapturePort::SoftwareFlow::Both); break;
        case 2: port.setSoftwareFlow(CapturePort::SoftwareFlow::Receive); break;
        case 3: port.setSoftwareFlow(CapturePort::SoftwareFlow::Transmit); break;
        default: port.setSoftwareFlow(CapturePort::SoftwareFlow::None); break;  // 1, and unknown
    }
    port.setRts(true);
    port.setAddress(settings.PBX_IP);
    port.setService(settings.PBX_Port);
    port.setLayer(settings.Conn_Type == 2 ? CapturePort::Layer::Tcp : CapturePort::Layer::Serial);
    port.setSocketMode(settings.NModeClient ? CapturePort::SocketMode::Client
                                            : CapturePort::SocketMode::Server);
}

}  // namespace quorvane
