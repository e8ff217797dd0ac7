// TcpTransport: the server's TCP transport (plain, or TLS when given a certificate). Each
// connection is one session carrying length-prefixed JSON call messages (see docs/protocol.md).
#pragma once

#include "common/result.h"
#include "protocol/frame.h"
#include "server/net/net_listener.h"
#include "server/net/session_hub.h"

#include <QHostAddress>
#include <QObject>

#include <memory>
#include <unordered_set>

namespace quorvane {

// Lives in the hub's thread and runs in its event loop. Requests of one connection are answered
// one after the other, in order. Once the session has logged in, pipelined requests wait in a
// short queue (reading from the socket pauses while it is full, or while much of the answers is
// unsent); before, a connection's requests are read one at a time and a frame may not exceed
// the hub's NetLimits::maxBytesBeforeLogin. Messages are decoded and answers encoded on the
// workers. A frame above the limit or a message that does not parse closes that connection (with a
// log line naming the peer); other connections are unaffected. The hub's caps and timeouts apply
// (NetLimits). The hub must outlive the transport.
class TcpTransport : public QObject, public HubTransport {
public:
    explicit TcpTransport(SessionHub& hub, qint64 maxFrameBytes = kDefaultMaxFrameBytes,
                          QObject* parent = nullptr);
    ~TcpTransport() override;

    // The largest frame of a logged-in session. Takes effect for connections accepted
    // afterwards. Default 64 MiB.
    void setMaxFrameBytes(qint64 bytes) { m_maxFrameBytes = bytes; }

    // port 0 picks a free port (see serverPort()). With certFile and keyFile (PEM) the transport
    // speaks TLS only (serverTlsConfiguration); failing handshakes are logged. Fails with Qt's
    // reason and the address and port, e.g. when the port is taken, or when the certificate or
    // key cannot be read.
    Status listen(const QHostAddress& address, quint16 port, const QString& certFile = {},
                  const QString& keyFile = {});
    quint16 serverPort() const { return m_listener.serverPort(); }
    bool isListening() const { return m_listener.isListening(); }
    bool usesTls() const { return m_listener.usesTls(); }
    int connectionCount() const { return int(m_connections.size()); }

    // Stops listening and closes every connection (their sessions end).
    void shutdown() override;
    void close() { shutdown(); }
    void connectionReleased() override { m_listener.connectionReleased(); }

private:
    class Connection;
    void accepted(QTcpSocket* socket, const QHostAddress& peer);
    void forget(Connection* connection);

    SessionHub& m_hub;
    NetListener m_listener;
    qint64 m_maxFrameBytes = kDefaultMaxFrameBytes;
    std::unordered_set<Connection*> m_connections;  // owned through QObject parenting
};

}  // namespace quorvane
