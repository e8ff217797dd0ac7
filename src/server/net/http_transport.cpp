// HttpTransport: a small HTTP/1.1 server: request framing, routing to calls, answers in order.
#include "server/net/http_transport.h"

#include "protocol/message.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

#include <deque>
#include <optional>

namespace quorvane {
namespace {

constexpr qint64 kReadChunkBytes = 256 * 1024;
constexpr size_t kMaxQueuedRequests = 64;
const QByteArray kRestPrefix = QByteArrayLiteral("/datasnap/rest/");

QString peerOf(const QTcpSocket& socket) {
    return socket.peerAddress().toString() + QLatin1Char(':') + QString::number(socket.peerPort());
}

QByteArray reasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 411: return "Length Required";
        case 413: return "Content Too Large";
        case 431: return "Request Header Fields Too Large";
    }
    return "Error";
}

// Comma-separated header tokens, lower-cased ("Connection: Keep-Alive, Upgrade").
QList<QByteArray> tokensOf(const QByteArray& value) {
    QList<QByteArray> tokens;
    for (const QByteArray& part : value.split(',')) tokens.append(part.trimmed().toLower());
    return tokens;
}

QString dsSessionOf(const QByteArray& pragma) {
    for (const QByteArray& part : pragma.split(',')) {
        const QByteArray token = part.trimmed();
        if (token.toLower().startsWith("dssession=")) return QString::fromLatin1(token.mid(10));
    }
    return {};
}

// The request line and the headers that matter here.
struct RequestHead {
    QByteArray method;
    QByteArray path;  // without the query
    bool http10 = false;
    std::optional<qint64> contentLength;
    bool hasTransferEncoding = false;
    QList<QByteArray> connection;  // tokens of Connection
    QString sessionId;             // from Pragma: dssession=<id>
};

// Parses the bytes before the empty line. Failure: the text of a 400 answer.
Result<RequestHead> parseHead(const QByteArray& head) {
    using R = Result<RequestHead>;
    const QList<QByteArray> lines = head.split('\n');
    RequestHead parsed;
    const QList<QByteArray> parts =
        lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/'))
        return R::failure(QStringLiteral("malformed request line"));
    for (char c : parts[0])
        if (c < 'A' || c > 'Z') return R::failure(QStringLiteral("malformed request method"));
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return R::failure(QStringLiteral("unsupported protocol version"));
    parsed.method = parts[0];
    const qsizetype query = parts[1].indexOf('?');
    parsed.path = query < 0 ? parts[1] : parts[1].left(query);
    parsed.http10 = parts[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t'))
            return R::failure(QStringLiteral("malformed header line"));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            if (!ok || length < 0 || value.startsWith('+') ||
                (parsed.contentLength && *parsed.contentLength != length))
                return R::failure(QStringLiteral("malformed Content-Length"));
            parsed.contentLength = length;
        } else if (name == "transfer-encoding") {
            parsed.hasTransferEncoding = true;
        } else if (name == "connection") {
            parsed.connection += tokensOf(value);
        } else if (name == "pragma") {
            const QString id = dsSessionOf(value);
            if (!id.isEmpty()) parsed.sessionId = id;
        }
    }
    return parsed;
}

Result<QString> decodeSegment(const QByteArray& segment) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(segment);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return Result<QString>::failure(QStringLiteral("path is not UTF-8"));
    return text;
}

QByteArray errorBody(const QString& error) {
    QJsonObject object;
    object.insert(QStringLiteral("error"), error);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

}  // namespace

class HttpTransport::Connection : public QObject {
public:
    Connection(HttpTransport& owner, QTcpSocket* socket)
        : QObject(&owner), m_owner(owner), m_socket(socket), m_peer(peerOf(*socket)) {
        socket->setParent(this);
        socket->setReadBufferSize(kReadChunkBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    }

    void abort() {
        if (m_finished) return;
        m_socket->abort();
        finish();
    }

    // Reads and frames requests while the queue has room, then hands the next one on.
    void pump() {
        while (!m_finished && !m_stopReading && m_queue.size() < kMaxQueuedRequests) {
            if (takeRequest()) continue;
            if (m_stopReading || m_socket->bytesAvailable() == 0) break;
            m_buffer += m_socket->read(kReadChunkBytes);
        }
        dispatch();
    }

private:
    // One request or a prepared error answer, in arrival order.
    struct Pending {
        int status = 0;     // 0: a call; otherwise the error answer's status
        QString error;      // text of the error answer
        QString className;  // of the call
        QString method;
        QJsonArray args;
        QString requestedSession;  // from the request's Pragma
        bool withSession = true;   // false when the head could not be read
        bool close = false;        // close the connection after this answer
    };

    // Takes one complete request (or a fatal framing error) out of the buffer.
    bool takeRequest() {
        if (!m_head) {
            // Blank lines before a request line are tolerated.
            while (m_buffer.startsWith("\r\n")) m_buffer.remove(0, 2);
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0 ? m_buffer.size() > m_owner.m_maxHeadBytes : end > m_owner.m_maxHeadBytes)
                return fatal(
                    431,
                    QStringLiteral("request head larger than %1 bytes").arg(m_owner.m_maxHeadBytes),
                    false);
            if (end < 0) return false;
            Result<RequestHead> head = parseHead(m_buffer.left(end));
            m_buffer.remove(0, end + 4);
            if (!head) return fatal(400, head.error(), false);
            if (head->hasTransferEncoding)
                return fatal(411, QStringLiteral("send the body with a Content-Length"), true,
                             head->sessionId);
            if (!head->contentLength && head->method == "POST")
                return fatal(411, QStringLiteral("POST needs a Content-Length"), true,
                             head->sessionId);
            if (head->contentLength.value_or(0) > m_owner.m_maxBodyBytes)
                return fatal(
                    413, QStringLiteral("body larger than %1 bytes").arg(m_owner.m_maxBodyBytes),
                    true, head->sessionId);
            m_head = std::move(head.value());
        }
        const qint64 length = m_head->contentLength.value_or(0);
        if (m_buffer.size() < length) return false;
        const QByteArray body = m_buffer.left(length);
        m_buffer.remove(0, length);
        m_queue.push_back(route(*m_head, body));
        if (m_queue.back().close) m_stopReading = true;
        m_head.reset();
        return true;
    }

    // Queues an error answer after which the connection closes; nothing more is read.
    bool fatal(int status, const QString& error, bool withSession, const QString& session = {}) {
        Pending pending;
        pending.status = status;
        pending.error = error;
        pending.withSession = withSession;
        pending.requestedSession = session;
        pending.close = true;
        m_queue.push_back(std::move(pending));
        m_stopReading = true;
        m_buffer.clear();
        return true;
    }

    static Pending route(const RequestHead& head, const QByteArray& body) {
        Pending pending;
        pending.requestedSession = head.sessionId;
        pending.close = head.http10 ? !head.connection.contains("keep-alive")
                                    : head.connection.contains("close");
        auto refuse = [&pending](int status, const QString& error) {
            pending.status = status;
            pending.error = error;
            return pending;
        };
        if (head.method != "GET" && head.method != "POST")
            return refuse(405, QStringLiteral("method %1 not allowed; use GET or POST")
                                   .arg(QString::fromLatin1(head.method)));
        const QString notFound = QStringLiteral("no such path: ") + QString::fromLatin1(head.path);
        if (!head.path.startsWith(kRestPrefix)) return refuse(404, notFound);
        QList<QByteArray> segments = head.path.mid(kRestPrefix.size()).split('/');
        if (segments.size() == 3 && segments[2].isEmpty()) segments.removeLast();
        if (segments.size() != 2 || segments[0].isEmpty() || segments[1].isEmpty())
            return refuse(404, notFound);
        const Result<QString> className = decodeSegment(segments[0]);
        const Result<QString> method = decodeSegment(segments[1]);
        if (!className || !method) return refuse(404, notFound);
        pending.className = *className;
        pending.method = *method;
        if (head.method == "POST" && !body.trimmed().isEmpty()) {
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
            if (error.error != QJsonParseError::NoError)
                return refuse(400, QStringLiteral("body is not JSON: ") + error.errorString());
            if (!doc.isArray()) return refuse(400, QStringLiteral("body is not a JSON array"));
            pending.args = doc.array();
        }
        return pending;
    }

    void dispatch() {
        while (!m_finished && !m_busy && !m_queue.empty()) {
            Pending& front = m_queue.front();
            SessionRef session;
            if (front.withSession) session = m_owner.m_hub.httpSession(front.requestedSession);
            if (front.status != 0) {
                Pending pending = std::move(front);
                m_queue.pop_front();
                send(pending.status, errorBody(pending.error), session, pending.close);
                continue;
            }
            m_busy = true;
            QPointer<Connection> self(this);
            m_owner.m_hub.submit(session, front.className, front.method, front.args,
                                 [self, session](const CallOutcome& outcome) {
                                     if (self) self->answered(session, outcome);
                                 });
            return;
        }
    }

    void answered(const SessionRef& session, const CallOutcome& outcome) {
        m_busy = false;
        if (m_finished) return;
        const bool close = m_queue.front().close;
        m_queue.pop_front();
        const int status = statusOf(outcome.kind);
        QByteArray body;
        if (status == kStatusOk) {
            body = QByteArrayLiteral("{\"result\":") + outcome.resultText() + '}';
        } else {
            body = errorBody(outcome.error);
        }
        send(status, body, session, close);
        pump();
    }

    void send(int status, const QByteArray& body, const SessionRef& session, bool close) {
        QByteArray answer =
            "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
            "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
            QByteArray::number(body.size()) + "\r\n";
        if (session) answer += "Pragma: dssession=" + SessionHub::idOf(session).toLatin1() + "\r\n";
        if (status == 405) answer += "Allow: GET, POST\r\n";
        answer += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        answer += body;
        m_socket->write(answer);
        if (close) {
            m_stopReading = true;
            m_queue.clear();
            m_socket->disconnectFromHost();  // after the answer is written
        }
    }

    void finish() {
        if (m_finished) return;
        m_finished = true;
        m_queue.clear();
        m_owner.forget(this);
        deleteLater();
    }

    HttpTransport& m_owner;
    QTcpSocket* m_socket;               // child of this; a QSslSocket under TLS
    QString m_peer;                     // address:port, for the log
    QByteArray m_buffer;                // received bytes not yet framed
    std::optional<RequestHead> m_head;  // read, waiting for its body
    std::deque<Pending> m_queue;        // front: the request being answered
    bool m_busy = false;                // the front call is in the hub
    bool m_stopReading = false;         // a closing answer is queued or sent
    bool m_finished = false;            // closed; waiting for deleteLater
};

HttpTransport::HttpTransport(SessionHub& hub, qint64 maxBodyBytes, QObject* parent)
    : QObject(parent), m_hub(hub), m_maxBodyBytes(maxBodyBytes) {
    m_hub.attach(this);
}

HttpTransport::~HttpTransport() {
    shutdown();
    m_hub.detach(this);
}

quint16 HttpTransport::serverPort() const {
    return m_server ? m_server->serverPort() : 0;
}

bool HttpTransport::isListening() const {
    return m_server && m_server->isListening();
}

Status HttpTransport::listen(const QHostAddress& address, quint16 port, const QString& certFile,
                             const QString& keyFile) {
    if (m_server) m_server->close();
    m_server.reset();
    m_tls = !certFile.isEmpty() || !keyFile.isEmpty();
    if (m_tls) {
        if (!QSslSocket::supportsSsl())
            return Status::failure(QStringLiteral("TLS is not available on this system"));
        QFile cert(certFile);
        QFile key(keyFile);
        if (!cert.open(QIODevice::ReadOnly))
            return Status::failure(
                QStringLiteral("cannot read %1: %2").arg(certFile, cert.errorString()));
        if (!key.open(QIODevice::ReadOnly))
            return Status::failure(
                QStringLiteral("cannot read %1: %2").arg(keyFile, key.errorString()));
        const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll());
        const QByteArray keyBytes = key.readAll();
        QSslKey privateKey(keyBytes, QSsl::Rsa);
        if (privateKey.isNull()) privateKey = QSslKey(keyBytes, QSsl::Ec);
        if (chain.isEmpty())
            return Status::failure(QStringLiteral("no PEM certificate in %1").arg(certFile));
        if (privateKey.isNull())
            return Status::failure(QStringLiteral("no usable PEM private key in %1").arg(keyFile));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(privateKey);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients bring no certificate
        auto server = std::make_unique<QSslServer>();
        server->setSslConfiguration(config);
        auto logFailure = [this](QSslSocket* socket, const QString& reason) {
            m_hub.log(
                QStringLiteral("TLS handshake with %1 failed: %2").arg(peerOf(*socket), reason));
        };
        connect(server.get(), &QSslServer::sslErrors, this,
                [logFailure](QSslSocket* socket, const QList<QSslError>& errors) {
                    QStringList texts;
                    for (const QSslError& error : errors) texts.append(error.errorString());
                    logFailure(socket, texts.join(QStringLiteral("; ")));
                });
        connect(server.get(), &QSslServer::errorOccurred, this,
                [logFailure](QSslSocket* socket, QAbstractSocket::SocketError) {
                    logFailure(socket, socket->errorString());
                });
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this,
            [this] { acceptPending(); });
    if (!m_server->listen(address, port)) {
        const QString error = m_server->errorString();
        m_server.reset();
        return Status::failure(QStringLiteral("HTTP transport cannot listen on %1 port %2: %3")
                                   .arg(address.toString())
                                   .arg(port)
                                   .arg(error));
    }
    return {};
}

void HttpTransport::acceptPending() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        if (m_hub.isStopped()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* connection = new Connection(*this, socket);
        m_connections.insert(connection);
        connection->pump();
    }
}

void HttpTransport::forget(Connection* connection) {
    m_connections.erase(connection);
}

void HttpTransport::shutdown() {
    if (m_server) m_server->close();
    const std::unordered_set<Connection*> connections = m_connections;
    for (Connection* connection : connections) connection->abort();
}

}  // namespace quorvane
