// TcpTransport: accepts connections, cuts frames, queues requests, answers them in order.
#include "server/net/tcp_transport.h"

#include "protocol/message.h"
#include "server/net/net_connection.h"

#include <QPointer>
#include <QTcpSocket>

#include <deque>

namespace quorvane {
namespace {

constexpr qint64 kReadChunkBytes = 256 * 1024;
constexpr size_t kMaxQueuedRequests = 64;
// No further request is taken while this much of the answers is unsent: a client that sends
// without reading cannot make the server buffer answers without end.
constexpr qint64 kMaxUnsentBytes = 1024 * 1024;

// Runs on a worker: the message is decoded, the call made and the answer framed there, so a large
// frame never holds up the event loop.
WireAnswer runFrame(const QByteArray& frame, const SessionCall& call) {
    Result<RpcRequest> request = parseRequest(frame);
    if (!request) return WireAnswer{{}, 0, QStringLiteral("malformed message: ") + request.error()};
    const CallOutcome outcome =
        call(request->className, request->method, std::move(request.value().args));
    return WireAnswer{
        encodeFrame(encodeResponse(responseFor(request->id, outcome))), statusOf(outcome.kind), {}};
}

}  // namespace

class TcpTransport::Connection : public NetConnection {
public:
    Connection(TcpTransport& owner, QTcpSocket* socket, const QHostAddress& peer)
        : NetConnection(owner.m_hub, socket, peer, QStringLiteral("TCP"), &owner),
          m_owner(owner),
          m_reader(owner.m_maxFrameBytes),
          m_maxFrameBytes(owner.m_maxFrameBytes),
          m_session(owner.m_hub.openSession(peer)) {
        socket->setReadBufferSize(kReadChunkBytes);
    }

protected:
    // Takes frames while the rules allow, then hands the next one on.
    void readAvailable() override {
        while (!isFinished() && isReady() && mayTakeRequest()) {
            m_reader.setMaxFrameBytes(frameLimit());
            QByteArray frame;
            const FrameReader::Next next = m_reader.next(frame);
            if (next == FrameReader::Next::Frame) {
                m_queue.push_back(std::move(frame));
                continue;
            }
            if (next == FrameReader::Next::TooLarge) {
                const bool beforeLogin = frameLimit() < m_maxFrameBytes;
                return closeForError(
                    QStringLiteral("frame larger than %1 bytes%2")
                        .arg(frameLimit())
                        .arg(beforeLogin ? QStringLiteral(" before login") : QString()));
            }
            if (m_socket->bytesAvailable() == 0) break;
            m_reader.append(m_socket->read(kReadChunkBytes));
        }
        dispatch();
    }

    Phase phase() const override {
        if (m_busy || !m_queue.empty()) return Phase::Waiting;
        return m_reader.hasPartialFrame() ? Phase::Reading : Phase::Idle;
    }

    int idleTimeoutMs() const override {
        return m_loggedIn ? m_hub.limits().idleTimeoutMs : m_hub.limits().loginTimeoutMs;
    }

    void ended() override {
        m_queue.clear();
        m_hub.closeSession(m_session);
        m_owner.forget(this);
    }

private:
    // Before login one request at a time (and only small ones): the next is read once the
    // previous one is answered, when a login may have raised the limit.
    bool mayTakeRequest() const {
        if (m_queue.size() >= kMaxQueuedRequests || unsentBytes() > kMaxUnsentBytes) return false;
        return m_loggedIn || (!m_busy && m_queue.empty());
    }

    qint64 frameLimit() const {
        const qint64 beforeLogin = m_hub.limits().maxBytesBeforeLogin;
        if (m_loggedIn || beforeLogin <= 0) return m_maxFrameBytes;
        return qMin(m_maxFrameBytes, beforeLogin);
    }

    void dispatch() {
        if (isFinished() || m_busy || m_queue.empty()) return;
        m_busy = true;
        QByteArray frame = std::move(m_queue.front());
        m_queue.pop_front();
        QPointer<Connection> self(this);
        m_hub.run(
            m_session,
            [frame = std::move(frame)](const SessionCall& call) { return runFrame(frame, call); },
            [self](const WireAnswer& answer, bool loggedIn) {
                if (self) self->answered(answer, loggedIn);
            });
    }

    void answered(const WireAnswer& answer, bool loggedIn) {
        m_busy = false;
        if (isFinished()) return;
        m_loggedIn = loggedIn;
        if (!answer.unreadable.isEmpty()) return closeForError(answer.unreadable);
        m_socket->write(answer.bytes);
        readAvailable();
        rearm();
    }

    TcpTransport& m_owner;
    FrameReader m_reader;
    qint64 m_maxFrameBytes;  // of a logged-in session
    SessionRef m_session;
    std::deque<QByteArray> m_queue;  // frames received, not yet handed to the hub
    bool m_busy = false;             // a call of this connection is in the hub
    bool m_loggedIn = false;         // as the last answered call left the session
};

TcpTransport::TcpTransport(SessionHub& hub, qint64 maxFrameBytes, QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_listener(hub, QStringLiteral("TCP"), {},
                 [this](QTcpSocket* socket, const QHostAddress& peer) { accepted(socket, peer); }),
      m_maxFrameBytes(maxFrameBytes) {
    m_hub.attach(this);
}

TcpTransport::~TcpTransport() {
    shutdown();
    m_hub.detach(this);
}

Status TcpTransport::listen(const QHostAddress& address, quint16 port, const QString& certFile,
                            const QString& keyFile) {
    return m_listener.start(address, port, certFile, keyFile);
}

void TcpTransport::accepted(QTcpSocket* socket, const QHostAddress& peer) {
    auto* connection = new Connection(*this, socket, peer);
    m_connections.insert(connection);
    connection->begin();
}

void TcpTransport::forget(Connection* connection) {
    m_connections.erase(connection);
}

void TcpTransport::shutdown() {
    m_listener.close();
    const std::unordered_set<Connection*> connections = m_connections;
    for (Connection* connection : connections) connection->abort();
}

}  // namespace quorvane
