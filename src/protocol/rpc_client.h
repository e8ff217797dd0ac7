// Synchronous clients of the server's call protocol, over framed TCP or over HTTP(S). They block
// the calling thread (QAbstractSocket::waitFor*) and need no event loop, so tests, benchmarks and
// the desktop client's worker threads can all use them.
#pragma once

#include "common/result.h"
#include "protocol/frame.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QList>
#include <QSslCertificate>
#include <QSslSocket>
#include <QString>

#include <memory>

namespace quorvane {

inline constexpr int kDefaultCallTimeoutMs = 120000;

// One call at a time. An instance is used by one thread at a time; its socket belongs to the
// thread that opened it (see each subclass for a change of thread). No call ever throws, hangs
// past its timeout or crashes on a broken connection: failures come back as a failed Result.
class RpcClient {
public:
    virtual ~RpcClient() = default;

    // Runs className.method(args) on the server. On success the result array; on failure the
    // server's error text (lastStatus() its 4xx code) or a transport error (lastStatus() 0).
    virtual Result<QJsonArray> call(const QString& className, const QString& method,
                                    const QJsonArray& args) = 0;

    // 200 after a successful call, the server's 4xx code after a refused one, 0 after a transport
    // failure (no connection, timeout, broken or malformed answer) and before the first call.
    int lastStatus() const { return m_lastStatus; }

    // The whole of one call (connecting, sending, waiting, reading) must end within this time;
    // otherwise the connection is dropped and the call fails. Default 120 s.
    void setCallTimeout(int ms) { m_callTimeoutMs = ms; }
    int callTimeout() const { return m_callTimeoutMs; }

    // TLS (when the client uses it): certificates trusted in addition to the system's (e.g. a
    // self-signed server certificate), and whether the server's certificate is verified (default
    // VerifyPeer). Take effect at the next connection. TLS 1.2 or later is required.
    void addCaCertificates(const QList<QSslCertificate>& certificates);
    Status addCaCertificateFile(const QString& pemFile);
    void setPeerVerifyMode(QSslSocket::PeerVerifyMode mode) { m_verifyMode = mode; }

protected:
    Result<QJsonArray> transportFailure(const QString& error);
    Result<QJsonArray> serverFailure(int status, const QString& error);
    Result<QJsonArray> success(QJsonArray result);
    // Opens socket to host and port, encrypted when useTls, within timeoutMs.
    Status openSocket(QSslSocket& socket, const QString& host, quint16 port, bool useTls,
                      int timeoutMs) const;

    int m_lastStatus = 0;
    int m_callTimeoutMs = kDefaultCallTimeoutMs;
    QList<QSslCertificate> m_caCertificates;
    QSslSocket::PeerVerifyMode m_verifyMode = QSslSocket::VerifyPeer;
};

// Calls over one TCP connection carrying length-prefixed JSON messages (plain, or TLS when
// asked); the connection is one server session. Request ids start at 1 and increase; an answer
// with another id is a protocol failure. After a timeout or a protocol failure the connection is
// closed (the session is lost) and connectTo() must be called again. A connection that the server
// closed while it was idle (it does so with connections not logged in) is opened again at the
// next call, as a new session, and a call whose request met such a connection closed before any
// byte of its answer came back is sent once more on a new one. The thread that connects must make
// the calls.
class TcpRpcClient : public RpcClient {
public:
    TcpRpcClient();
    ~TcpRpcClient() override;

    // Whether connectTo() opens a TLS connection (the server's TCP port then needs a
    // certificate); default false. Takes effect at the next connectTo().
    void setUseTls(bool useTls) { m_useTls = useTls; }
    bool usesTls() const { return m_useTls; }

    // Connects (and under TLS completes the handshake, verifying the server's certificate as
    // set) within timeoutMs; fails with the reason (and the TLS errors).
    Status connectTo(const QString& host, quint16 port, int timeoutMs = 30000);
    void disconnect();
    bool isConnected() const;
    // Answers longer than this close the connection. Default 64 MiB.
    void setMaxFrameBytes(qint64 bytes) { m_maxFrameBytes = bytes; }

    Result<QJsonArray> call(const QString& className, const QString& method,
                            const QJsonArray& args) override;

private:
    Status open(int timeoutMs);
    // Sends one framed request and reads its answer. Sets retryable when the connection had
    // carried calls before and ended before any byte of the answer came.
    Result<QJsonArray> exchange(const QByteArray& request, qint64 id,
                                const QDeadlineTimer& deadline, bool reused, bool& retryable);

    QString m_host;
    quint16 m_port = 0;
    std::unique_ptr<QSslSocket> m_socket;  // in plain mode unless m_useTls
    std::unique_ptr<FrameReader> m_reader;
    qint64 m_nextId = 1;
    qint64 m_maxFrameBytes = kDefaultMaxFrameBytes;
    bool m_useTls = false;
    bool m_used = false;  // the connection has answered a call
};

// Calls as HTTP/1.1 requests "POST /<context>rest/<Class>/<Method>" with the JSON argument array
// as body, over one kept-alive connection (plain or TLS). The session id of the first answer's
// "Pragma: dssession=<id>" header is kept and sent back with every request. A connection that
// the server closed is reopened at the next call; a call whose request met a connection closed
// before any byte of the answer came back is sent once more on a new connection. A call from
// another thread than the previous one opens a new connection in the calling thread.
class HttpRpcClient : public RpcClient {
public:
    HttpRpcClient(QString host, quint16 port, bool useTls,
                  QString context = QStringLiteral("datasnap/"));
    ~HttpRpcClient() override;

    Result<QJsonArray> call(const QString& className, const QString& method,
                            const QJsonArray& args) override;

    // The session id the server gave (empty before the first answer). Setting one makes the next
    // request ask for that session; the server answers with a new id if it does not know it.
    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString& id) { m_sessionId = id; }

    // Closes the connection; the session id is kept.
    void disconnect();

private:
    struct Answer {
        int status = 0;
        QByteArray body;
        QString sessionId;
        bool close = false;  // the server closes the connection after this answer
    };
    Status ensureConnected(const QDeadlineTimer& deadline, bool& reused);
    // Sends one request and reads its answer. Sets retryable when the connection was reused and
    // ended before any byte of the answer came (the server closed it while it was idle).
    Result<Answer> exchange(const QByteArray& request, const QDeadlineTimer& deadline, bool reused,
                            bool& retryable);

    QString m_host;
    quint16 m_port;
    bool m_useTls;
    QString m_context;
    QString m_sessionId;
    std::unique_ptr<QSslSocket> m_socket;
};

}  // namespace quorvane
