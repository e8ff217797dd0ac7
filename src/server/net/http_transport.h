// HttpTransport: the server's HTTP/1.1 transport (plain, or TLS when given a certificate):
// "POST|GET /datasnap/rest/<Class>/<Method>" runs one call in the session named by the
// "Pragma: dssession=<id>" header (see docs/protocol.md).
#pragma once

#include "common/result.h"
#include "server/net/net_listener.h"
#include "server/net/session_hub.h"

#include <QHostAddress>
#include <QObject>

#include <memory>
#include <unordered_set>

namespace quorvane {

inline constexpr qint64 kDefaultMaxHttpBodyBytes = 64 * 1024 * 1024;  // 64 MiB
inline constexpr qint64 kDefaultMaxHttpHeadBytes = 64 * 1024;         // request line + headers

// Lives in the hub's thread and runs in its event loop. Connections are kept alive (HTTP/1.1
// default, or "Connection: keep-alive" on HTTP/1.0) and may pipeline requests; answers go out in
// request order, one call in flight per connection. A request whose session has not logged in is
// read only when the connection has nothing else in flight, and its body may not exceed the hub's
// NetLimits::maxBytesBeforeLogin. Bodies are decoded and answers encoded on the workers. Errors
// are answered as JSON {"error":"<text>"} with 400, 403, 404, 405, 411, 413 or 431; after 400
// (unreadable request), 411, 413 and 431 the connection is closed since the rest of its bytes
// cannot be framed. A connection above one of the hub's caps gets 503 (plain HTTP) and is closed.
// The hub's timeouts apply (NetLimits). The hub must outlive the transport.
class HttpTransport : public QObject, public HubTransport {
public:
    explicit HttpTransport(SessionHub& hub, qint64 maxBodyBytes = kDefaultMaxHttpBodyBytes,
                           QObject* parent = nullptr);
    ~HttpTransport() override;

    // Take effect for requests read afterwards. The body limit is that of logged-in sessions.
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }
    void setMaxHeadBytes(qint64 bytes) { m_maxHeadBytes = bytes; }

    // port 0 picks a free port (see serverPort()). With certFile and keyFile (PEM) the transport
    // speaks TLS only (serverTlsConfiguration); failing TLS handshakes are logged. Fails with the
    // reason and the address and port (e.g. a taken port), or when the certificate or key cannot
    // be read.
    Status listen(const QHostAddress& address, quint16 port, const QString& certFile = {},
                  const QString& keyFile = {});
    quint16 serverPort() const { return m_listener.serverPort(); }
    bool isListening() const { return m_listener.isListening(); }
    bool usesTls() const { return m_listener.usesTls(); }
    int connectionCount() const { return int(m_connections.size()); }

    // Stops listening and closes every connection. HTTP sessions stay until they expire.
    void shutdown() override;
    void close() { shutdown(); }
    void connectionReleased() override { m_listener.connectionReleased(); }

private:
    class Connection;
    void accepted(QTcpSocket* socket, const QHostAddress& peer);
    void forget(Connection* connection);

    SessionHub& m_hub;
    NetListener m_listener;
    qint64 m_maxBodyBytes = kDefaultMaxHttpBodyBytes;
    qint64 m_maxHeadBytes = kDefaultMaxHttpHeadBytes;
    std::unordered_set<Connection*> m_connections;  // owned through QObject parenting
};

}  // namespace quorvane
