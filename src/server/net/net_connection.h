// NetConnection: what the connections of both transports share: the socket and its TLS handshake,
// the connection's slot in the hub's caps, and the one timer that enforces the read, write and idle
// limits (NetLimits).
#pragma once

#include "server/net/session_hub.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace quorvane {

// Lives in the hub's thread and is owned by its transport (QObject parent). The subclass frames
// requests in readAvailable() (called when bytes arrived, when the socket took bytes written, and
// whenever the subclass asks), answers them, and calls rearm() after each change of its state so
// the timer follows phase():
//   - answer bytes not taken by the client for readTimeoutMs (no write progress): closed;
//   - Reading (part of a request received, or the TLS handshake running) for readTimeoutMs since
//     that request started: closed;
//   - Idle for idleTimeoutMs(): closed;
//   - Waiting (a call of the connection is running or queued): no limit, the client waits for us.
// The connection deletes itself (deleteLater) once its socket closed; ended() runs just before.
class NetConnection : public QObject {
public:
    // socket: connected, without parent (a QSslSocket with its server configuration under TLS);
    // becomes a child of this. The connection was admitted by the hub; its slot is given back when
    // it ends. transport: "TCP" or "HTTP", for log lines.
    NetConnection(SessionHub& hub, QTcpSocket* socket, const QHostAddress& peer, QString transport,
                  QObject* parent);

    // Starts the TLS handshake (under TLS) or reads what has arrived. Called once by the
    // transport after construction.
    void begin();
    // Drops the connection now; queued requests are discarded.
    void abort();
    bool isFinished() const { return m_finished; }

protected:
    enum class Phase {
        Idle,     // nothing of a next request received, no call running or queued
        Reading,  // part of a request received
        Waiting,  // a call of this connection is running or queued
    };

    virtual void readAvailable() = 0;
    virtual Phase phase() const = 0;
    // How long this connection may stay Idle; 0: for ever.
    virtual int idleTimeoutMs() const = 0;
    // The connection ended (closed by either side); the subclass lets go of its session.
    virtual void ended() = 0;

    // Re-evaluates the timer from phase() and the socket's unsent bytes.
    void rearm();
    // Logs "<transport> connection from <peer> closed: <reason>" and drops the connection.
    void closeForError(const QString& reason);
    // Like closeForError for the limits; the log line is rate-limited (kind: its throttle key).
    void closeForLimit(const QString& kind, const QString& reason);
    // Bytes written by the subclass that the socket has not sent yet (plain and encrypted).
    qint64 unsentBytes() const;
    // Whether the subclass may read (the TLS handshake is done).
    bool isReady() const { return !m_handshaking; }

    SessionHub& m_hub;
    QTcpSocket* m_socket;  // child of this; a QSslSocket under TLS
    QHostAddress m_peerAddress;
    QString m_peer;       // address:port, for the log
    QString m_transport;  // "TCP" or "HTTP"

private:
    enum class Deadline { None, Write, Read, Idle };
    void finish();
    void expired();

    QTimer m_timer;  // single shot, at the nearest deadline
    Deadline m_deadline = Deadline::None;
    qint64 m_writeSinceMs = -1;  // last write progress while bytes are unsent, else -1
    qint64 m_readSinceMs = -1;   // start of the Reading phase, else -1
    qint64 m_idleSinceMs = -1;   // start of the Idle phase, else -1
    bool m_handshaking = false;  // TLS handshake running
    bool m_finished = false;     // closed; waiting for deleteLater
};

}  // namespace quorvane
