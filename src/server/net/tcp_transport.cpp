// TcpTransport: accepts connections, cuts frames, queues requests, answers them in order.
#include "server/net/tcp_transport.h"

#include "protocol/message.h"

#include <QPointer>
#include <QTcpSocket>

#include <deque>

namespace quorvane {
namespace {

constexpr qint64 kReadChunkBytes = 256 * 1024;
constexpr size_t kMaxQueuedRequests = 64;

QString peerOf(const QTcpSocket& socket) {
    return socket.peerAddress().toString() + QLatin1Char(':') + QString::number(socket.peerPort());
}

}  // namespace

class TcpTransport::Connection : public QObject {
public:
    Connection(TcpTransport& owner, QTcpSocket* socket)
        : QObject(&owner),
          m_owner(owner),
          m_socket(socket),
          m_reader(owner.m_maxFrameBytes),
          m_session(owner.m_hub.openSession()),
          m_peer(peerOf(*socket)) {
        socket->setParent(this);
        socket->setReadBufferSize(kReadChunkBytes);
        connect(socket, &QTcpSocket::readyRead, this, [this] { pump(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    }

    // Drops the connection now (queued requests are discarded).
    void abort() {
        if (m_finished) return;
        m_socket->abort();
        finish();
    }

    void pump() {
        while (!m_finished) {
            QByteArray frame;
            while (m_queue.size() < kMaxQueuedRequests) {
                const FrameReader::Next next = m_reader.next(frame);
                if (next == FrameReader::Next::None) break;
                if (next == FrameReader::Next::TooLarge)
                    return closeForError(
                        QStringLiteral("frame larger than %1 bytes").arg(m_reader.maxFrameBytes()));
                Result<RpcRequest> request = parseRequest(frame);
                if (!request)
                    return closeForError(QStringLiteral("malformed message: ") + request.error());
                m_queue.push_back(std::move(request.value()));
            }
            if (m_queue.size() >= kMaxQueuedRequests || m_socket->bytesAvailable() == 0) break;
            m_reader.append(m_socket->read(kReadChunkBytes));
        }
        dispatch();
    }

private:
    void dispatch() {
        if (m_finished || m_busy || m_queue.empty()) return;
        m_busy = true;
        RpcRequest request = std::move(m_queue.front());
        m_queue.pop_front();
        QPointer<Connection> self(this);
        const qint64 id = request.id;
        m_owner.m_hub.submit(m_session, request.className, request.method, request.args,
                             [self, id](const CallOutcome& outcome) {
                                 if (self) self->answered(id, outcome);
                             });
    }

    void answered(qint64 id, const CallOutcome& outcome) {
        m_busy = false;
        if (m_finished) return;
        m_socket->write(encodeFrame(encodeResponse(responseFor(id, outcome))));
        pump();
    }

    void closeForError(const QString& reason) {
        m_owner.m_hub.log(QStringLiteral("TCP connection from %1 closed: %2").arg(m_peer, reason));
        abort();
    }

    void finish() {
        if (m_finished) return;
        m_finished = true;
        m_queue.clear();
        m_owner.m_hub.closeSession(m_session);
        m_owner.forget(this);
        deleteLater();
    }

    TcpTransport& m_owner;
    QTcpSocket* m_socket;  // child of this
    FrameReader m_reader;
    SessionRef m_session;
    QString m_peer;                  // address:port, for the log
    std::deque<RpcRequest> m_queue;  // received, not yet handed to the hub
    bool m_busy = false;             // a call of this connection is in the hub
    bool m_finished = false;         // closed; waiting for deleteLater
};

TcpTransport::TcpTransport(SessionHub& hub, qint64 maxFrameBytes, QObject* parent)
    : QObject(parent), m_hub(hub), m_maxFrameBytes(maxFrameBytes) {
    m_hub.attach(this);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { acceptPending(); });
}

TcpTransport::~TcpTransport() {
    shutdown();
    m_hub.detach(this);
}

Status TcpTransport::listen(const QHostAddress& address, quint16 port) {
    if (m_server.isListening()) m_server.close();
    if (!m_server.listen(address, port))
        return Status::failure(QStringLiteral("TCP transport cannot listen on %1 port %2: %3")
                                   .arg(address.toString())
                                   .arg(port)
                                   .arg(m_server.errorString()));
    return {};
}

void TcpTransport::acceptPending() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_hub.isStopped()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* connection = new Connection(*this, socket);
        m_connections.insert(connection);
        connection->pump();  // bytes may have arrived with the connection
    }
}

void TcpTransport::forget(Connection* connection) {
    m_connections.erase(connection);
}

void TcpTransport::shutdown() {
    m_server.close();
    const std::unordered_set<Connection*> connections = m_connections;
    for (Connection* connection : connections) connection->abort();
}

}  // namespace quorvane
