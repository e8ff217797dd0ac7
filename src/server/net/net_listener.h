// NetListener: the listening socket of a transport. It counts each accepted connection against the
// hub's caps, wraps it in a QSslSocket when the transport speaks TLS, and pauses instead of
// spinning when the process runs out of descriptors.
#pragma once

#include "common/result.h"
#include "server/net/session_hub.h"

#include <QHostAddress>
#include <QSocketNotifier>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTcpSocket;

namespace quorvane {

// The server side TLS configuration of both transports: the PEM certificate chain and private key
// (RSA or EC) read from the files, TLS 1.2 or later, and only forward-secret cipher suites (the
// TLS 1.3 suites; for TLS 1.2 ECDHE or DHE key exchange with AES-GCM or ChaCha20-Poly1305). No
// client certificate is asked. Fails when TLS is not available or a file cannot be read or holds
// no usable certificate or key.
Result<QSslConfiguration> serverTlsConfiguration(const QString& certFile, const QString& keyFile);

// Lives in the hub's thread. Accepted connections go to the transport through the callback,
// already counted against the hub's caps (the transport gives the slot back with
// SessionHub::releaseConnection); a connection above a cap is closed at once, after the refusal
// bytes when there are some and the connection is not TLS (a plain HTTP answer). The listener
// accepts by itself rather than through QTcpServer, which retries at once when accept() fails for
// want of descriptors (EMFILE) and so spins the event loop: when accepting fails it stops for
// NetLimits::acceptRetryMs or until connectionReleased(), whichever comes first, and says so in one
// log line (rate-limited). It holds a few spare descriptors while it accepts and lets them go when
// the process runs out, so that the log, the database and the rest of the process have some while
// it waits; it accepts again only once it holds them again.
class NetListener : public QObject {
public:
    // socket: connected, without parent, a QSslSocket configured for the server side (handshake
    // not started) under TLS; peer: its address.
    using Accepted = std::function<void(QTcpSocket* socket, const QHostAddress& peer)>;

    // name: the transport's name for log lines ("TCP", "HTTP").
    NetListener(SessionHub& hub, QString name, QByteArray refusal, Accepted accepted,
                QObject* parent = nullptr);
    ~NetListener() override;

    // Listens on address and port (0: a free port); with tls, every accepted connection is a
    // QSslSocket with that configuration. Fails with the reason, the address and the port.
    Status start(const QHostAddress& address, quint16 port,
                 std::optional<QSslConfiguration> tls = std::nullopt);
    // The same with TLS when certFile or keyFile is given (serverTlsConfiguration of both);
    // fails when they cannot be read.
    Status start(const QHostAddress& address, quint16 port, const QString& certFile,
                 const QString& keyFile);
    // Stops listening; connections already accepted are the transport's.
    void close();
    bool isListening() const { return m_server.isListening(); }
    quint16 serverPort() const { return m_server.serverPort(); }
    bool usesTls() const { return m_tls.has_value(); }
    // Accepts again at once if paused after a failure.
    void connectionReleased();
    // Paused after an accept failure.
    bool isPaused() const { return m_paused; }

private:
    void acceptReady();
    void incoming(int descriptor);
    void pause(const QString& reason);
    void resume();
    // Opens spare descriptors up to their number; false when the process has too few left.
    bool holdSpares();
    void releaseSpares();

    SessionHub& m_hub;
    QString m_name;
    QByteArray m_refusal;  // written to plain connections refused at a cap
    Accepted m_accepted;
    QTcpServer m_server;  // binds and listens; its own accepting stays paused
    std::unique_ptr<QSocketNotifier> m_notifier;  // the listening socket is readable
    std::optional<QSslConfiguration> m_tls;
    QTimer m_retry;  // single shot: accept again after a failure
    bool m_paused = false;
    std::vector<int> m_spares;  // descriptors of /dev/null held in reserve
};

}  // namespace quorvane
