// HttpTransport: a small HTTP/1.1 server: request framing, routing to calls, answers in order.
#include "server/net/http_transport.h"

#include "protocol/message.h"
#include "server/net/net_connection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <deque>
#include <optional>

namespace quorvane {
namespace {

constexpr qint64 kReadChunkBytes = 256 * 1024;
constexpr size_t kMaxQueuedRequests = 64;
// No further request is taken while this much of the answers is unsent.
constexpr qint64 kMaxUnsentBytes = 1024 * 1024;
const QByteArray kRestPrefix = QByteArrayLiteral("/datasnap/rest/");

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
        case 503: return "Service Unavailable";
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

QByteArray answerHead(int status, qint64 bodyBytes, const QString& session, bool close) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonOf(status) +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(bodyBytes) + "\r\n";
    if (!session.isEmpty()) head += "Pragma: dssession=" + session.toLatin1() + "\r\n";
    if (status == 405) head += "Allow: GET, POST\r\n";
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    return head;
}

// The whole answer to a connection refused at one of the hub's caps.
QByteArray refusalAnswer() {
    const QByteArray body = errorBody(QStringLiteral("too many connections; try again later"));
    return answerHead(503, body.size(), {}, true) + body;
}

// Runs on a worker: the body is decoded, the call made and the answer's body written there, so a
// large body never holds up the event loop.
WireAnswer runCall(const QString& className, const QString& method, const QByteArray& body,
                   const SessionCall& call) {
    QJsonArray args;
    if (!body.trimmed().isEmpty()) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
        if (error.error != QJsonParseError::NoError)
            return WireAnswer{
                errorBody(QStringLiteral("body is not JSON: ") + error.errorString()), 400, {}};
        if (!doc.isArray())
            return WireAnswer{errorBody(QStringLiteral("body is not a JSON array")), 400, {}};
        args = doc.array();
    }
    const CallOutcome outcome = call(className, method, args);
    const int status = statusOf(outcome.kind);
    if (status != kStatusOk) return WireAnswer{errorBody(outcome.error), status, {}};
    return WireAnswer{QByteArrayLiteral("{\"result\":") + outcome.resultText() + '}', status, {}};
}

}  // namespace

class HttpTransport::Connection : public NetConnection {
public:
    Connection(HttpTransport& owner, QTcpSocket* socket, const QHostAddress& peer)
        : NetConnection(owner.m_hub, socket, peer, QStringLiteral("HTTP"), &owner), m_owner(owner) {
        socket->setReadBufferSize(kReadChunkBytes);
    }

protected:
    // Reads and frames requests while the rules allow, then hands the next one on.
    void readAvailable() override {
        while (!isFinished() && isReady() && !m_stopReading &&
               m_queue.size() < kMaxQueuedRequests && unsentBytes() <= kMaxUnsentBytes) {
            const Take take = takeRequest();
            if (take == Take::Taken) continue;
            if (take == Take::Wait || m_stopReading || m_socket->bytesAvailable() == 0) break;
            m_buffer += m_socket->read(kReadChunkBytes);
        }
        dispatch();
    }

    Phase phase() const override {
        if (m_busy || !m_queue.empty()) return Phase::Waiting;
        return m_head || !m_buffer.isEmpty() ? Phase::Reading : Phase::Idle;
    }

    int idleTimeoutMs() const override {
        const NetLimits& limits = m_hub.limits();
        if (m_loggedIn || limits.loginTimeoutMs <= 0) return limits.keepAliveTimeoutMs;
        if (limits.keepAliveTimeoutMs <= 0) return limits.loginTimeoutMs;
        return qMin(limits.keepAliveTimeoutMs, limits.loginTimeoutMs);
    }

    void ended() override {
        m_queue.clear();
        m_owner.forget(this);
    }

private:
    // One request or a prepared error answer, in arrival order.
    struct Pending {
        int status = 0;     // 0: a call; otherwise the error answer's status
        QString error;      // text of the error answer
        QString className;  // of the call
        QString method;
        QByteArray body;           // the call's JSON arguments, decoded on the worker
        QString requestedSession;  // from the request's Pragma
        bool withSession = true;   // false when the head could not be read
        bool close = false;        // close the connection after this answer
    };

    enum class Take {
        Taken,     // a request or a fatal error answer was queued
        NeedMore,  // the buffer holds no complete request yet
        Wait,      // the next request waits until the connection has nothing in flight
    };

    // Takes one complete request (or a fatal framing error) out of the buffer.
    Take takeRequest() {
        if (!m_head) {
            // Blank lines before a request line are tolerated.
            while (m_buffer.startsWith("\r\n")) m_buffer.remove(0, 2);
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0 ? m_buffer.size() > m_owner.m_maxHeadBytes : end > m_owner.m_maxHeadBytes)
                return fatal(
                    431,
                    QStringLiteral("request head larger than %1 bytes").arg(m_owner.m_maxHeadBytes),
                    false);
            if (end < 0) return Take::NeedMore;
            Result<RequestHead> head = parseHead(m_buffer.left(end));
            m_buffer.remove(0, end + 4);
            if (!head) return fatal(400, head.error(), false);
            if (head->hasTransferEncoding)
                return fatal(411, QStringLiteral("send the body with a Content-Length"), true,
                             head->sessionId);
            if (!head->contentLength && head->method == "POST")
                return fatal(411, QStringLiteral("POST needs a Content-Length"), true,
                             head->sessionId);
            m_head = std::move(head.value());
            m_admitted = false;
        }
        const qint64 length = m_head->contentLength.value_or(0);
        if (!m_admitted) {
            if (length > m_owner.m_maxBodyBytes)
                return fatal(
                    413, QStringLiteral("body larger than %1 bytes").arg(m_owner.m_maxBodyBytes),
                    true, m_head->sessionId);
            // Before login a request is read only when nothing else is in flight: requests before
            // it may log its session in, and the connection holds at most one small request.
            const bool loggedIn = SessionHub::isLoggedIn(m_hub.findHttpSession(m_head->sessionId));
            if (!loggedIn && (m_busy || !m_queue.empty())) return Take::Wait;
            const qint64 beforeLogin = m_hub.limits().maxBytesBeforeLogin;
            if (!loggedIn && beforeLogin > 0 && length > beforeLogin)
                return fatal(
                    413, QStringLiteral("body larger than %1 bytes before login").arg(beforeLogin),
                    true, m_head->sessionId);
            m_admitted = true;
            // Room for the whole body at once: growing step by step would copy a large body
            // again and again as its bytes arrive.
            if (m_buffer.size() < length) m_buffer.reserve(length);
        }
        if (m_buffer.size() < length) return Take::NeedMore;
        QByteArray body;
        if (m_buffer.size() == length) {
            body = std::move(m_buffer);  // a large body is usually all that is buffered
            m_buffer = QByteArray();
        } else {
            body = m_buffer.left(length);
            m_buffer.remove(0, length);
        }
        m_queue.push_back(route(*m_head, std::move(body)));
        if (m_queue.back().close) m_stopReading = true;
        m_head.reset();
        return Take::Taken;
    }

    // Queues an error answer after which the connection closes; nothing more is read.
    Take fatal(int status, const QString& error, bool withSession, const QString& session = {}) {
        Pending pending;
        pending.status = status;
        pending.error = error;
        pending.withSession = withSession;
        pending.requestedSession = session;
        pending.close = true;
        m_queue.push_back(std::move(pending));
        m_stopReading = true;
        m_buffer.clear();
        m_head.reset();
        return Take::Taken;
    }

    static Pending route(const RequestHead& head, QByteArray body) {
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
        if (head.method == "POST") pending.body = std::move(body);
        return pending;
    }

    void dispatch() {
        while (!isFinished() && !m_busy && !m_queue.empty()) {
            Pending& front = m_queue.front();
            if (front.status != 0) {
                // Answered here: a session is named only when the request named a live one.
                SessionRef session;
                if (front.withSession) session = m_hub.findHttpSession(front.requestedSession);
                Pending pending = std::move(front);
                m_queue.pop_front();
                send(pending.status, errorBody(pending.error), SessionHub::idOf(session),
                     pending.close);
                continue;
            }
            m_busy = true;
            const SessionRef session = m_hub.httpSession(front.requestedSession, m_peerAddress);
            QPointer<Connection> self(this);
            m_hub.run(
                session,
                [className = front.className, method = front.method, body = std::move(front.body)](
                    const SessionCall& call) { return runCall(className, method, body, call); },
                [self, id = SessionHub::idOf(session)](const WireAnswer& answer, bool loggedIn) {
                    if (self) self->answered(id, answer, loggedIn);
                });
            return;
        }
    }

    void answered(const QString& session, const WireAnswer& answer, bool loggedIn) {
        m_busy = false;
        if (isFinished()) return;
        m_loggedIn = loggedIn;
        const bool close = m_queue.front().close;
        m_queue.pop_front();
        send(answer.status, answer.bytes, session, close);
        readAvailable();
        rearm();
    }

    void send(int status, const QByteArray& body, const QString& session, bool close) {
        m_socket->write(answerHead(status, body.size(), session, close));
        m_socket->write(body);
        if (close) {
            m_stopReading = true;
            m_queue.clear();
            m_socket->disconnectFromHost();  // after the answer is written
        }
    }

    HttpTransport& m_owner;
    QByteArray m_buffer;                // received bytes not yet framed
    std::optional<RequestHead> m_head;  // read, waiting for its body
    bool m_admitted = false;            // m_head's body may be read (its limits were checked)
    std::deque<Pending> m_queue;        // front: the request being answered
    bool m_busy = false;                // the front call is in the hub
    bool m_loggedIn = false;            // the session of the last answered call is logged in
    bool m_stopReading = false;         // a closing answer is queued or sent
};

HttpTransport::HttpTransport(SessionHub& hub, qint64 maxBodyBytes, QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_listener(hub, QStringLiteral("HTTP"), refusalAnswer(),
                 [this](QTcpSocket* socket, const QHostAddress& peer) { accepted(socket, peer); }),
      m_maxBodyBytes(maxBodyBytes) {
    m_hub.attach(this);
}

HttpTransport::~HttpTransport() {
    shutdown();
    m_hub.detach(this);
}

Status HttpTransport::listen(const QHostAddress& address, quint16 port, const QString& certFile,
                             const QString& keyFile) {
    return m_listener.start(address, port, certFile, keyFile);
}

void HttpTransport::accepted(QTcpSocket* socket, const QHostAddress& peer) {
    auto* connection = new Connection(*this, socket, peer);
    m_connections.insert(connection);
    connection->begin();
}

void HttpTransport::forget(Connection* connection) {
    m_connections.erase(connection);
}

void HttpTransport::shutdown() {
    m_listener.close();
    const std::unordered_set<Connection*> connections = m_connections;
    for (Connection* connection : connections) connection->abort();
}

}  // namespace quorvane
