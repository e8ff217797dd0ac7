// TcpTransport: the server's TCP transport. Each connection is one session carrying
// length-prefixed JSON call messages (see docs/protocol.md).
#pragma once

#include "common/result.h"
#include "protocol/frame.h"
#include "server/net/session_hub.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <memory>
#include <unordered_set>

namespace quorvane {

// Lives in the hub's thread and runs in its event loop. Requests of one connection are answered
// one after the other, in order; pipelined requests wait in a short queue (reading from the
// socket pauses while it is full). A frame above the limit or a message that does not parse
// closes that connection (with a log line naming the peer); other connections are unaffected.
// The hub must outlive the transport.
class TcpTransport : public QObject, public HubTransport {
public:
    explicit TcpTransport(SessionHub& hub, qint64 maxFrameBytes = kDefaultMaxFrameBytes,
                          QObject* parent = nullptr);
    ~TcpTransport() override;

    // Takes effect for connections accepted afterwards. Default 64 MiB.
    void setMaxFrameBytes(qint64 bytes) { m_maxFrameBytes = bytes; }

    // port 0 picks a free port (see serverPort()). Fails with Qt's reason and the address and
    // port, e.g. when the port is taken.
    Status listen(const QHostAddress& address, quint16 port);
    quint16 serverPort() const { return m_server.serverPort(); }
    bool isListening() const { return m_server.isListening(); }
    int connectionCount() const { return int(m_connections.size()); }

    // Stops listening and closes every connection (their sessions end).
    void shutdown() override;
    void close() { shutdown(); }

private:
    class Connection;
    void acceptPending();
    void forget(Connection* connection);

    SessionHub& m_hub;
    QTcpServer m_server;
    qint64 m_maxFrameBytes = kDefaultMaxFrameBytes;
    std::unordered_set<Connection*> m_connections;  // owned through QObject parenting
};

}  // namespace quorvane
