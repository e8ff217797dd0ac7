// HttpTransport: a small HTTP/1.1 server: request framing, routing to calls, answers in order.
#include "server/net/http_transport.h"

#include "protocol/message.h"
#include "server/net/http_request_reader.h"
#include "server/net/net_connection.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>

#include <deque>

namespace quorvane {
namespace {

constexpr qint64 kReadChunkBytes = 256 * 1024;
constexpr size_t kMaxQueuedRequests = 64;
// No further request is taken while this much of the answers is unsent.
constexpr qint64 kMaxUnsentBytes = 1024 * 1024;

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
        : NetConnection(owner.m_hub, socket, peer, QStringLiteral("HTTP"), &owner),
          m_owner(owner),
          m_reader(owner.m_maxHeadBytes, owner.m_maxBodyBytes) {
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
            m_reader.append(m_socket->read(kReadChunkBytes));
        }
        dispatch();
    }

    Phase phase() const override {
        if (m_busy || !m_queue.empty()) return Phase::Waiting;
        return m_reader.headRead() || m_reader.bufferedBytes() > 0 ? Phase::Reading : Phase::Idle;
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
        bool close = false;        // close the connection after this answer
    };

    enum class Take {
        Taken,     // a request or a fatal error answer was queued
        NeedMore,  // the buffer holds no complete request yet
        Wait,      // the next request waits until the connection has nothing in flight
    };

    // Takes one complete request (or a fatal framing error) out of the reader.
    Take takeRequest() {
        // The limits may have changed since the last request.
        m_reader.setMaxHeadBytes(m_owner.m_maxHeadBytes);
        m_reader.setMaxBodyBytes(m_owner.m_maxBodyBytes);
        HttpRequestReader::Next next = m_reader.next();
        if (next == HttpRequestReader::Next::Head) {
            // Before login a request is read only when nothing else is in flight: requests before
            // it may log its session in, and the connection holds at most one small request.
            const bool loggedIn =
                SessionHub::isLoggedIn(m_hub.findHttpSession(m_reader.head().sessionId));
            if (!loggedIn && (m_busy || !m_queue.empty())) return Take::Wait;
            m_reader.admit(loggedIn ? 0 : m_hub.limits().maxBytesBeforeLogin);
            next = m_reader.next();
        }
        switch (next) {
            case HttpRequestReader::Next::NeedMore:
            case HttpRequestReader::Next::Head: return Take::NeedMore;
            case HttpRequestReader::Next::Failed: {
                const HttpReadError& error = m_reader.error();
                queue(Pending{error.status, error.text, {}, {}, {}, error.sessionId, true});
                return Take::Taken;
            }
            case HttpRequestReader::Next::Request: break;
        }
        HttpRequestReader::Request request = m_reader.takeRequest();
        const HttpRoute route = routeHttpRequest(request.head);
        Pending pending{route.status,
                        route.error,
                        route.className,
                        route.method,
                        {},
                        request.head.sessionId,
                        request.head.closesConnection()};
        if (route.status == 0 && request.head.method == "POST")
            pending.body = std::move(request.body);
        queue(std::move(pending));
        return Take::Taken;
    }

    // After a closing answer nothing more is read.
    void queue(Pending pending) {
        if (pending.close) m_stopReading = true;
        m_queue.push_back(std::move(pending));
    }

    void dispatch() {
        while (!isFinished() && !m_busy && !m_queue.empty()) {
            Pending& front = m_queue.front();
            if (front.status != 0) {
                // Answered here: a session is named only when the request named a live one.
                const SessionRef session = m_hub.findHttpSession(front.requestedSession);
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
    HttpRequestReader m_reader;
    std::deque<Pending> m_queue;  // front: the request being answered
    bool m_busy = false;          // the front call is in the hub
    bool m_loggedIn = false;      // the session of the last answered call is logged in
    bool m_stopReading = false;   // a closing answer is queued or sent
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
