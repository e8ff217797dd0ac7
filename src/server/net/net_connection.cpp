// NetConnection: socket signals, the TLS handshake, timeouts and the connection's slot.
#include "server/net/net_connection.h"

#include <QDeadlineTimer>
#include <QSslSocket>
#include <QTcpSocket>

#include <limits>

namespace quorvane {
namespace {

// Drives one accepted socket until it closes. Under TLS, begin() starts the handshake and reading
// waits until it is done; otherwise it reads at once. Socket events call the subclass's
// readAvailable() and then rearm(), which turns three start times into one deadline for the shared
// timer; expired() closes the connection for the deadline that was set. Closing from either side
// runs through finish(), where m_finished makes sure the hub slot is given back once, however many
// signals arrive. Times come from a monotonic clock, so changing the system time moves no
// deadline.
qint64 nowMs() {
    return QDeadlineTimer::current().deadline();
}

QString peerOf(const QTcpSocket& socket) {
    return socket.peerAddress().toString() + QLatin1Char(':') + QString::number(socket.peerPort());
}

}  // namespace

// The peer text is built here, while the socket is connected, because Qt clears a socket's peer
// address and port when it closes and the log lines need them later.
NetConnection::NetConnection(SessionHub& hub, QTcpSocket* socket, const QHostAddress& peer,
                             QString transport, QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_socket(socket),
      m_peerAddress(peer),
      m_peer(peerOf(*socket)),
      m_transport(std::move(transport)) {
    socket->setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { expired(); });
    connect(socket, &QTcpSocket::readyRead, this, [this] {
        if (m_finished || m_handshaking) return;
        readAvailable();
        rearm();
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_finished) return;
        m_writeSinceMs = -1;  // progress: the write clock starts again
        readAvailable();      // the subclass may have held requests back for the unsent bytes
        rearm();
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        m_handshaking = true;
        // Under TLS, bytesWritten reports plain bytes handed to encryption and this signal reports
        // encrypted bytes sent on, so either one restarts the write clock.
        connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] {
            if (m_finished) return;
            m_writeSinceMs = -1;
            rearm();
        });
        connect(ssl, &QSslSocket::encrypted, this, [this] {
            if (m_finished) return;
            // Cleared before the read, since isReady() depends on it. Request bytes that came with
            // the end of the handshake may bring no further readyRead, so they are read here.
            m_handshaking = false;
            readAvailable();
            rearm();
        });
        auto logFailure = [this](const QString& reason) {
            m_hub.logLimited(QStringLiteral("tls"), QStringLiteral("TLS handshake with %1 (%2) "
                                                                   "failed: %3")
                                                        .arg(m_peer, m_transport, reason));
        };
        connect(ssl, &QSslSocket::sslErrors, this, [logFailure](const QList<QSslError>& errors) {
            QStringList texts;
            for (const QSslError& error : errors) texts.append(error.errorString());
            logFailure(texts.join(QStringLiteral("; ")));
        });
        connect(ssl, &QAbstractSocket::errorOccurred, this,
                [this, ssl, logFailure](QAbstractSocket::SocketError) {
                    // Socket errors after the handshake are left to the disconnected signal and
                    // get no TLS log line.
                    if (m_handshaking && !m_finished) logFailure(ssl->errorString());
                });
    }
}

void NetConnection::begin() {
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
        ssl->startServerEncryption();
    } else {
        readAvailable();  // bytes may have arrived with the connection
    }
    // Also starts the read clock for the handshake, so a client that connects and stays silent is
    // still timed out.
    rearm();
}

void NetConnection::abort() {
    if (m_finished) return;
    // On a connected socket this emits disconnected at once, which already runs finish(); the call
    // below then does nothing, but it is needed when no signal comes.
    m_socket->abort();
    finish();
}

void NetConnection::finish() {
    if (m_finished) return;
    m_finished = true;
    m_timer.stop();
    m_hub.releaseConnection(m_peerAddress);
    ended();
    // Deferred because this often runs inside a signal of the socket, a child of this object;
    // deleting now would destroy the sender while it is emitting.
    deleteLater();
}

void NetConnection::closeForError(const QString& reason) {
    if (m_finished) return;
    m_hub.log(QStringLiteral("%1 connection from %2 closed: %3").arg(m_transport, m_peer, reason));
    abort();
}

void NetConnection::closeForLimit(const QString& kind, const QString& reason) {
    if (m_finished) return;
    m_hub.logLimited(
        kind, QStringLiteral("%1 connection from %2 closed: %3").arg(m_transport, m_peer, reason));
    abort();
}

qint64 NetConnection::unsentBytes() const {
    qint64 bytes = m_socket->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) bytes += ssl->encryptedBytesToWrite();
    return bytes;
}

// Safe to call repeatedly: a running clock keeps its start time, so extra calls do not extend a
// deadline. With a read timeout of 30000 ms and a request begun at 1000, a call at 5000 sets the
// timer to 26000 ms.
void NetConnection::rearm() {
    if (m_finished) return;
    const qint64 now = nowMs();
    const bool writing = unsentBytes() > 0;
    // The subclass is not asked for its phase during the handshake, which counts as Reading.
    const Phase phase = m_handshaking ? Phase::Reading : this->phase();
    // Each clock starts when its state begins and stops when it ends.
    m_writeSinceMs = writing ? (m_writeSinceMs < 0 ? now : m_writeSinceMs) : -1;
    m_readSinceMs = phase == Phase::Reading ? (m_readSinceMs < 0 ? now : m_readSinceMs) : -1;
    const bool idle = phase == Phase::Idle && !writing;
    m_idleSinceMs = idle ? (m_idleSinceMs < 0 ? now : m_idleSinceMs) : -1;

    const int readTimeout = m_hub.limits().readTimeoutMs;
    qint64 deadline = -1;
    m_deadline = Deadline::None;
    // Unsent bytes take precedence over the phase, so even a Waiting connection can time out while
    // its client takes nothing.
    if (writing) {
        if (readTimeout > 0) {
            deadline = m_writeSinceMs + readTimeout;
            m_deadline = Deadline::Write;
        }
    } else if (phase == Phase::Reading) {
        if (readTimeout > 0) {
            deadline = m_readSinceMs + readTimeout;
            m_deadline = Deadline::Read;
        }
    } else if (idle) {
        const int idleTimeout = idleTimeoutMs();
        if (idleTimeout > 0) {
            deadline = m_idleSinceMs + idleTimeout;
            m_deadline = Deadline::Idle;
        }
    }
    if (m_deadline == Deadline::None) {
        m_timer.stop();
        return;
    }
    // A deadline already past gives 0, which fires at the next turn of the event loop, and the
    // upper bound keeps the value within int.
    m_timer.start(int(qBound(qint64(0), deadline - now, qint64(std::numeric_limits<int>::max()))));
}

void NetConnection::expired() {
    if (m_finished) return;
    const int readTimeout = m_hub.limits().readTimeoutMs;
    switch (m_deadline) {
        case Deadline::None: return;
        case Deadline::Write:
            return closeForLimit(
                QStringLiteral("timeout"),
                QStringLiteral("the client took no answer bytes for %1 ms").arg(readTimeout));
        case Deadline::Read:
            return closeForLimit(
                QStringLiteral("timeout"),
                (m_handshaking ? QStringLiteral("TLS handshake not complete within %1 ms")
                               : QStringLiteral("request not complete within %1 ms"))
                    .arg(readTimeout));
        case Deadline::Idle:
            // Ordinary for kept-alive HTTP connections, common under probes: rate-limited.
            m_hub.logLimited(QStringLiteral("idle"),
                             QStringLiteral("%1 connection from %2 closed: no request for %3 ms")
                                 .arg(m_transport, m_peer)
                                 .arg(idleTimeoutMs()));
            return abort();
    }
}

}  // namespace quorvane
