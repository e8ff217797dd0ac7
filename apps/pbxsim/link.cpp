/*
 * Carries bytes to a receiver over an outgoing TCP connection, an accepted TCP connection or a
 * device path. makeLink chooses the transport from the options, and the caller then uses open,
 * write and close without knowing which one it got. Each open first drops what an earlier one left
 * behind, so a link can be opened again after a failure. The calls block: the TCP links use Qt's
 * waitFor functions, so no event loop has to run. Failures come back as a Status with a readable
 * text.
 */
#include "link.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace quorvane::pbxsim {

namespace {

// How long a connection attempt and a write may take before the link counts as failed.
constexpr int kConnectTimeoutMs = 10000;
constexpr int kWriteTimeoutMs = 30000;

// Returns only when the socket's own buffer is empty or an error stops it. Success means the bytes
// went to the operating system, not that the receiver has read them.
Status writeSocket(QTcpSocket& socket, QByteArrayView bytes) {
    if (socket.state() != QAbstractSocket::ConnectedState)
        return Status::failure(QStringLiteral("connection lost"));
    if (socket.write(bytes.data(), bytes.size()) != bytes.size())
        return Status::failure(socket.errorString());
    // QTcpSocket::write only queues the bytes; without this loop nothing would be sent, as no
    // event loop runs. The time limit starts anew with each wait, so a long write may take more
    // than 30 seconds in all while some bytes keep moving.
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return Status::failure(socket.errorString());
    }
    return {};
}

void closeSocket(QTcpSocket& socket) {
    if (socket.state() == QAbstractSocket::UnconnectedState) return;
    socket.disconnectFromHost();  // sends what is still buffered first
    // With nothing left to send the socket may already be unconnected here, and there is then
    // nothing to wait for.
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(kWriteTimeoutMs);
    // Drops what could not be sent within the time limit, so the socket ends unconnected in every
    // case.
    socket.abort();
}

class TcpClientLink final : public Link {
public:
    TcpClientLink(QString host, uint16_t port) : m_host(std::move(host)), m_port(port) {}

    Status open() override {
        // connectToHost needs an unconnected socket; this discards an earlier connection together
        // with its unsent bytes.
        m_socket.abort();
        m_socket.connectToHost(m_host, m_port);
        if (!m_socket.waitForConnected(kConnectTimeoutMs))
            return Status::failure(QStringLiteral("cannot connect to %1:%2: %3")
                                       .arg(m_host)
                                       .arg(m_port)
                                       .arg(m_socket.errorString()));
        return {};
    }
    Status write(QByteArrayView bytes) override { return writeSocket(m_socket, bytes); }
    void close() override { closeSocket(m_socket); }

private:
    QString m_host;
    uint16_t m_port;
    QTcpSocket m_socket;
};

class TcpServerLink final : public Link {
public:
    // Must succeed before open, which only waits on the listening server.
    Status listen(const QString& address, uint16_t port) {
        QHostAddress host;
        if (!host.setAddress(address))
            return Status::failure(QStringLiteral("not an address to listen on: ") + address);
        if (!m_server.listen(host, port))
            return Status::failure(QStringLiteral("cannot listen on %1 port %2: %3")
                                       .arg(address)
                                       .arg(port)
                                       .arg(m_server.errorString()));
        // Prints the port really bound: asked for port 0, the system picks a free one. The flush
        // lets a program reading through a pipe see the line at once.
        std::printf("listening on %u\n", unsigned(m_server.serverPort()));
        std::fflush(stdout);
        return {};
    }

    // Waits, without a time limit, for the receiver to connect: a PBX prints to whoever
    // listens to it, whenever that is.
    Status open() override {
        delete m_socket;
        m_socket = nullptr;
        // A receiver that connected before this call is already queued and is taken without
        // waiting.
        while (!m_server.hasPendingConnections()) {
            if (!m_server.waitForNewConnection(-1))
                return Status::failure(QStringLiteral("accepting a connection failed: ") +
                                       m_server.errorString());
        }
        m_socket = m_server.nextPendingConnection();
        return {};
    }
    Status write(QByteArrayView bytes) override {
        if (!m_socket) return Status::failure(QStringLiteral("no receiver connected"));
        return writeSocket(*m_socket, bytes);
    }
    void close() override {
        if (m_socket) closeSocket(*m_socket);
    }
    // Runs before m_server is destroyed. The accepted socket is the server's child, and deleting
    // it first takes it off the server's list, so it is not deleted twice.
    ~TcpServerLink() override { delete m_socket; }

private:
    QTcpServer m_server;
    // Null until the first open. After close it still points to the unconnected socket, so a write
    // then reports "connection lost".
    QTcpSocket* m_socket = nullptr;
};

// Maps a plain number to its termios constant; B0 stands for an unlisted speed, which open
// refuses.
speed_t speedOf(int baud) {
    switch (baud) {
        case 50: return B50;
        case 75: return B75;
        case 110: return B110;
        case 150: return B150;
        case 300: return B300;
        case 600: return B600;
        case 1200: return B1200;
        case 2400: return B2400;
        case 4800: return B4800;
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B0;
    }
}

// Takes the reason from errno, so call it directly after the failed system call.
QString systemError(const QString& what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

class DeviceLink final : public Link {
public:
    DeviceLink(QString path, int baud) : m_path(std::move(path)), m_baud(baud) {}
    ~DeviceLink() override { close(); }

    Status open() override {
        close();
        // O_NOCTTY keeps a serial line from becoming the controlling terminal of the process.
        // Without O_CREAT the path must already exist.
        m_fd = ::open(m_path.toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) return Status::failure(systemError(QStringLiteral("cannot open ") + m_path));
        // A pipe, a plain file or a speed of 0 skips this block and leaves the settings as they
        // are.
        if (m_baud > 0 && ::isatty(m_fd)) {
            // A raw line at the asked speed, 8 data bits, no parity, one stop bit.
            termios tio{};
            if (::tcgetattr(m_fd, &tio) != 0)
                return Status::failure(
                    systemError(QStringLiteral("cannot read the line settings of ") + m_path));
            ::cfmakeraw(&tio);
            const speed_t speed = speedOf(m_baud);
            if (speed == B0 || ::cfsetospeed(&tio, speed) != 0 || ::cfsetispeed(&tio, speed) != 0)
                return Status::failure(
                    QStringLiteral("line speed %1 is not supported").arg(m_baud));
            if (::tcsetattr(m_fd, TCSANOW, &tio) != 0)
                return Status::failure(
                    systemError(QStringLiteral("cannot set the line speed of ") + m_path));
        }
        return {};
    }
    Status write(QByteArrayView bytes) override {
        if (m_fd < 0) return Status::failure(QStringLiteral("device not open"));
        const char* p = bytes.data();
        qsizetype left = bytes.size();
        // A device may take only part of the data: if 50 of 80 bytes go, p moves on 50 and the
        // next round offers 30. A signal before any byte was written just repeats the call.
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, size_t(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                return Status::failure(systemError(QStringLiteral("writing to ") + m_path));
            }
            p += n;
            left -= n;
        }
        return {};
    }
    void close() override {
        if (m_fd < 0) return;
        // Waits until the terminal has transmitted its queued output; tcdrain works on terminals
        // only.
        if (::isatty(m_fd)) ::tcdrain(m_fd);
        ::close(m_fd);
        // Makes a repeated close harmless, as open and the destructor both call it.
        m_fd = -1;
    }

private:
    QString m_path;
    int m_baud;
    int m_fd = -1;
};

}  // namespace

Result<std::unique_ptr<Link>> makeLink(const Options& options) {
    using R = Result<std::unique_ptr<Link>>;
    switch (options.link) {
        case LinkKind::TcpClient:
            return R(std::make_unique<TcpClientLink>(options.host, options.port));
        case LinkKind::TcpServer: {
            auto link = std::make_unique<TcpServerLink>();
            // Listening starts here and not in open, so a bad address or a port in use is reported
            // when the link is made.
            if (Status s = link->listen(options.listenAddress, options.port); !s)
                return R::failure(s.error());
            return R(std::move(link));
        }
        case LinkKind::Device: return R(std::make_unique<DeviceLink>(options.device, options.baud));
        case LinkKind::None: break;
    }
    return R::failure(QStringLiteral("no link"));
}

}  // namespace quorvane::pbxsim
