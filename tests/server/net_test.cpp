// Server transports end to end on loopback: TCP frames and HTTP requests against a fixture session
// class, driven by the synchronous clients (and by raw sockets for what those never send).
#include "protocol/frame.h"
#include "protocol/message.h"
#include "protocol/rpc_client.h"
#include "server/net/http_transport.h"
#include "server/net_limits.h"
#include "server/net/session_hub.h"
#include "server/net/tcp_transport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCipher>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

namespace quorvane {
namespace {

// The transports need a Qt application object; one serves every test of the binary.
class QtApplicationEnvironment : public ::testing::Environment {
public:
    // An application object that already exists is used as it is, since Qt allows only one at a
    // time.
    void SetUp() override {
        if (!QCoreApplication::instance()) m_app = new QCoreApplication(m_argc, m_argv);
    }
    // Deletes only the object made here; if another one was found, m_app is null and the delete
    // does nothing.
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // must be members and not locals of SetUp.
    int m_argc = 1;
    char m_name[16] = "server_net";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication* m_app = nullptr;
};
// Runs during static initialization, so the environment is registered before the tests start.
// Googletest takes ownership of the object; the variable exists only to have an initializer.
[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// A safety bound for waits that should end much sooner; reaching it fails the test.
constexpr int kPatienceMs = 30000;

// What the fixture sessions observed, shared by every session of one server.
struct Probe {
    // Also the source of the serial numbers: each new session takes the value after its own
    // increment.
    std::atomic<int> created = 0;
    std::atomic<int> destroyed = 0;
    // Number of Busy calls running at this moment. More than one at a time sets overlapped, which
    // stays set.
    std::atomic<int> inBusyCall = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<int> busyCalls = 0;

    // Guards blocked and latchOpen, which the Block calls wait on. The atomics above can be read
    // without it.
    std::mutex mutex;
    std::condition_variable changed;
    int blocked = 0;  // Block calls that have started
    bool latchOpen = false;

    // The latch is never closed again, so a Block call that starts later returns at once. This is
    // why TearDown can open it without knowing whether a call is waiting.
    void openLatch() {
        std::lock_guard<std::mutex> lock(mutex);
        latchOpen = true;
        changed.notify_all();
    }
};

// Methods of class "Echo": Args (returns its arguments), Session (id and serial of the session
// object), Count (calls made on this object), Block (waits for the probe's latch), Busy (detects
// overlapping calls), Refuse, Bad, Login and Logout (the session's login state), Big (a string of
// the given number of bytes), Peer (the client's address); anything else is not found.
class EchoSession : public RpcSession {
public:
    EchoSession(Probe& probe, QString id, QString peer)
        : m_probe(probe), m_id(std::move(id)), m_peer(std::move(peer)) {
        // Increment and read are one atomic step, so two sessions made at the same time cannot get
        // the same serial.
        m_serial = ++m_probe.created;
    }
    ~EchoSession() override { ++m_probe.destroyed; }

    // Runs on the hub's worker threads. m_count and m_loggedIn are plain members without a lock,
    // which is right only because the hub runs the calls of one session one after the other; the
    // Busy test checks that promise.
    CallOutcome call(const QString& className, const QString& method,
                     const QJsonArray& args) override {
        using Kind = CallOutcome::Kind;
        if (className != QLatin1String("Echo"))
            return CallOutcome::failure(Kind::NotFound, "no class " + className);
        if (method == QLatin1String("Args")) return CallOutcome::ok(args);
        if (method == QLatin1String("Session")) return CallOutcome::ok({m_id, m_serial});
        if (method == QLatin1String("Count")) return CallOutcome::ok({++m_count});
        if (method == QLatin1String("Peer")) return CallOutcome::ok({m_peer});
        if (method == QLatin1String("Refuse"))
            return CallOutcome::failure(Kind::Refused, "Not logged in.");
        if (method == QLatin1String("Bad"))
            return CallOutcome::failure(Kind::BadRequest, "1 argument expected");
        if (method == QLatin1String("Block")) {
            // The count goes up and the notice goes out before the wait, so a test can tell that
            // the call has really reached a worker.
            std::unique_lock<std::mutex> lock(m_probe.mutex);
            ++m_probe.blocked;
            m_probe.changed.notify_all();
            // The condition covers a latch opened before the call came and wakeups without cause.
            // The time bound keeps a failed test from holding a worker forever; "gave up" then
            // shows in the answer.
            const bool opened = m_probe.changed.wait_for(
                lock, std::chrono::milliseconds(kPatienceMs), [this] { return m_probe.latchOpen; });
            return CallOutcome::ok({opened ? "released" : "gave up"});
        }
        if (method == QLatin1String("Login")) {
            m_loggedIn = true;
            return CallOutcome::ok({true});
        }
        if (method == QLatin1String("Logout")) {
            m_loggedIn = false;
            return CallOutcome::ok({false});
        }
        if (method == QLatin1String("Big"))
            return CallOutcome::ok({QString(args.at(0).toInt(), QLatin1Char('x'))});
        if (method == QLatin1String("Busy")) {
            // fetch_add gives the count before this call joined, so anything but 0 means another
            // Busy call is inside.
            if (m_probe.inBusyCall.fetch_add(1) != 0) m_probe.overlapped = true;
            // Giving up the processor again and again stretches the call, so that an overlap, if
            // the hub allowed one, would very likely be seen.
            for (int i = 0; i < 200; ++i) QThread::yieldCurrentThread();
            m_probe.inBusyCall.fetch_sub(1);
            ++m_probe.busyCalls;
            return CallOutcome::ok({});
        }
        return CallOutcome::failure(Kind::NotFound, "no method Echo." + method);
    }
    // The limits before login depend on this answer, so Login and Logout move a session in and out
    // of them.
    bool isLoggedIn() const override { return m_loggedIn; }

private:
    Probe& m_probe;
    QString m_id;
    QString m_peer;    // the client's address, as the factory was given it
    int m_serial = 0;  // 1 for the first session object made, 2 for the second, ...
    int m_count = 0;
    bool m_loggedIn = false;
};

// Reads until the peer closes the connection (or the patience runs out).
QByteArray readUntilClosed(QTcpSocket& socket) {
    QByteArray bytes;
    const QDeadlineTimer deadline(kPatienceMs);
    // Bytes are collected in pieces, as an answer can arrive in several. A wait that ends without
    // data is no reason to stop; only the state and the deadline are.
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        bytes += socket.readAll();
    }
    // Data that came together with the close is still in the buffer when the loop ends.
    return bytes + socket.readAll();
}

struct RawExchange {
    QByteArray answer;  // every byte received until the server closed
    bool closed = false;
};

// Sends bytes on a fresh connection and reads until the server closes it.
RawExchange rawExchange(quint16 port, const QByteArray& bytes) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Without a connection the result keeps closed as false, so a failed connect does not look
    // like the server closing.
    if (!socket.waitForConnected(kPatienceMs)) return {};
    socket.write(bytes);
    socket.waitForBytesWritten(kPatienceMs);
    RawExchange result;
    result.answer = readUntilClosed(socket);
    // False when the patience ran out with the connection still open.
    result.closed = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}

// The HTTP answers in a byte stream: status code, one header's value, body.
struct HttpAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    // The first line with the name wins, in upper or lower case. Trimming also takes off the "\r"
    // that splitting at "\n" leaves behind. A missing header gives an empty value.
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

// Cuts a stream into answers by their Content-Length, which is what makes pipelined answers
// separable. Bytes after the last complete head are ignored, so callers compare the number of
// answers with what they expect.
QList<HttpAnswer> splitAnswers(QByteArray stream) {
    QList<HttpAnswer> answers;
    for (;;) {
        const qsizetype end = stream.indexOf("\r\n\r\n");
        if (end < 0) break;
        HttpAnswer answer;
        answer.head = stream.left(end);
        // "HTTP/1.1 " is nine characters long, so the three digits of the status start at offset
        // 9.
        answer.status = answer.head.mid(9, 3).toInt();
        const qsizetype length = answer.header("Content-Length").toLongLong();
        answer.body = stream.mid(end + 4, length);
        // Removes the head, the four bytes of the blank line and the body, so the next answer
        // starts at the front.
        stream.remove(0, end + 4 + length);
        answers.append(answer);
    }
    return answers;
}

// A connection from a chosen loopback address (127.0.0.x), for the caps per address. Blocking:
// call it off the serving thread.
std::unique_ptr<QTcpSocket> connectFrom(quint16 port, const QString& from = "127.0.0.1") {
    auto socket = std::make_unique<QTcpSocket>();
    // Binding before connecting fixes the source address the server will see; for the usual
    // address the system's choice is left alone.
    if (from != QLatin1String("127.0.0.1")) socket->bind(QHostAddress(from));
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    socket->waitForConnected(kPatienceMs);
    return socket;
}

// Whether the server closes the connection within ms; what it sent meanwhile goes to received.
bool closedWithin(QTcpSocket& socket, int ms, QByteArray* received = nullptr) {
    const QDeadlineTimer deadline(ms);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // At least 1 ms, so that the last round still gives the socket a moment to notice a close.
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        // Read in either case, even when nobody wants the bytes, so that unread data does not pile
        // up in the socket.
        const QByteArray bytes = socket.readAll();
        if (received) *received += bytes;
    }
    // Collects what arrived together with the close, after the last read in the loop.
    const QByteArray rest = socket.readAll();
    if (received) *received += rest;
    return socket.state() != QAbstractSocket::ConnectedState;
}

// The answers of a raw framed connection, one after the other.
class FrameStream {
public:
    // Keeps only a reference, so the socket must outlive the stream. Bytes read beyond one frame
    // stay in this object's reader; a second stream on the same socket is fine only when no answer
    // is pending.
    explicit FrameStream(QTcpSocket& socket) : m_socket(socket) {}
    void send(qint64 id, const QString& method, const QJsonArray& args = {}) {
        // Requests go to the class "Echo"; the id comes back in the answer and lets the caller
        // match the two.
        m_socket.write(encodeFrame(encodeRequest({id, "Echo", method, args})));
        m_socket.waitForBytesWritten(kPatienceMs);
    }
    // The next answer; failure when the connection ends (or nothing comes) first.
    Result<RpcResponse> next() {
        const QDeadlineTimer deadline(kPatienceMs);
        QByteArray frame;
        // The reader is asked first, because an earlier read may already have brought the next
        // frame along.
        while (m_reader.next(frame) != FrameReader::Next::Frame) {
            // waitForReadyRead waits for new data, so bytes already in the socket's buffer have to
            // be looked for first or they would be waited for in vain.
            if (deadline.hasExpired() ||
                (m_socket.bytesAvailable() == 0 &&
                 !m_socket.waitForReadyRead(int(deadline.remainingTime()))))
                return Result<RpcResponse>::failure(QStringLiteral("no answer"));
            m_reader.append(m_socket.readAll());
        }
        return parseResponse(frame);
    }
    Result<RpcResponse> call(qint64 id, const QString& method, const QJsonArray& args = {}) {
        send(id, method, args);
        return next();
    }

private:
    QTcpSocket& m_socket;
    // A limit of one GiB, so that a size limit met in a test is the server's and not this
    // reader's.
    FrameReader m_reader{1 << 30};
};

// Builds one complete request, with a Content-Length even for an empty body. By default it asks
// the server to close, which is what ends the reading in httpExchange; pass false for a request
// that has to leave the connection open.
QByteArray httpRequest(const QByteArray& method, const QString& path, const QByteArray& body = {},
                       const QString& session = {}, bool close = true) {
    QByteArray request =
        method + " /datasnap/rest/Echo/" + path.toUtf8() +
        " HTTP/1.1\r\nHost: h\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (!session.isEmpty()) request += "Pragma: dssession=" + session.toLatin1() + "\r\n";
    if (close) request += "Connection: close\r\n";
    return request + "\r\n" + body;
}

// One request on a fresh connection from the given address; the answers until the server closes.
QList<HttpAnswer> httpExchange(quint16 port, const QByteArray& request,
                               const QString& from = "127.0.0.1") {
    auto socket = connectFrom(port, from);
    socket->write(request);
    socket->waitForBytesWritten(kPatienceMs);
    // Reading ends with the connection, so the last request in the bytes should carry "Connection:
    // close". Without it the call lasts until the server drops the idle connection or the patience
    // runs out.
    return splitAnswers(readUntilClosed(*socket));
}

// Cuts off "dssession=", which is ten characters long. An answer without the header gives an empty
// id.
QString sessionOf(const HttpAnswer& answer) {
    return QString::fromLatin1(answer.header("Pragma").mid(10));
}

// A self-signed certificate for 127.0.0.1 in dir; empty paths when openssl is missing.
std::pair<QString, QString> makeCertificate(const QTemporaryDir& dir) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) return {};
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess process;
    // The key is written without a passphrase so the server can load it unattended. The address is
    // also given as a subjectAltName, where a client checking the peer's name looks for an IP
    // address.
    process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2",
                            "-keyout", key, "-out", cert});
    // A command that fails is treated like a missing one, so callers need to look only at whether
    // the path is empty.
    if (!process.waitForFinished(kPatienceMs) || process.exitCode() != 0) return {};
    return {cert, key};
}

class NetTest : public ::testing::Test {
protected:
    void TearDown() override {
        // The latch comes first, because the hub waits for running calls when it ends. The
        // transports go before the hub, as they were built on a reference to it.
        m_probe.openLatch();  // never leave a worker waiting
        m_tcp.reset();
        m_http.reset();
        m_hub.reset();
    }

    // With a certificate both transports speak TLS, as in the server program.
    void startServer(int httpSessionTimeoutMs = kDefaultHttpSessionTimeoutMs,
                     const QString& certFile = {}, const QString& keyFile = {},
                     const NetLimits& limits = NetLimits()) {
        // The hub makes a session through the first function and writes its log lines through the
        // second. The final 4 is the number of workers, on which
        // RequestBytesAreDecodedByTheWorkersNotTheEventLoop relies to keep all of them busy.
        m_hub = std::make_unique<SessionHub>(
            [this](const QString& id, const QString& peer) {
                return std::make_unique<EchoSession>(m_probe, id, peer);
            },
            [this](const QString& line) { m_log.append(line); }, httpSessionTimeoutMs, 4);
        // Set before the transports listen, so no connection is accepted under the default limits.
        m_hub->setLimits(limits);
        m_tcp = std::make_unique<TcpTransport>(*m_hub);
        m_http = std::make_unique<HttpTransport>(*m_hub);
        // Port 0 lets the system pick a free port, so test runs side by side do not collide; tests
        // ask serverPort() for the number.
        const Status tcp = m_tcp->listen(QHostAddress::LocalHost, 0, certFile, keyFile);
        ASSERT_TRUE(tcp.ok()) << tcp.error().toStdString();
        const Status http = m_http->listen(QHostAddress::LocalHost, 0, certFile, keyFile);
        ASSERT_TRUE(http.ok()) << http.error().toStdString();
    }

    void startServer(const NetLimits& limits) {
        startServer(kDefaultHttpSessionTimeoutMs, {}, {}, limits);
    }

    // Serves events for ms (to let timeouts pass).
    void serveFor(int ms) {
        // Goes through serveUntil and so cannot last longer than kPatienceMs.
        const QDeadlineTimer deadline(ms);
        serveUntil([&] { return deadline.hasExpired(); });
    }

    // Counts lines, not places: a line that contains the text twice counts once.
    int logCount(const QString& part) const {
        int count = 0;
        for (const QString& line : m_log) count += line.contains(part) ? 1 : 0;
        return count;
    }

    // Runs a blocking client job on its own thread while this thread's event loop serves it.
    template <class F>
    auto offThread(F job) {
        // The server's sockets live on the calling thread. A client that blocked here would keep
        // the server from ever answering it, so the job gets its own thread and this one goes on
        // handling events.
        auto future = std::async(std::launch::async, std::move(job));
        // The wait of zero only asks whether the job is done, and the 5 ms bound returns control
        // soon enough to ask again.
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return future.get();
    }

    // Serves events until the condition holds; false if it did not within the patience bound.
    bool serveUntil(const std::function<bool()>& condition) {
        // The condition is tested before the deadline, so one that already holds succeeds without
        // serving any event.
        const QDeadlineTimer deadline(kPatienceMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            // processEvents called outside a running event loop does not carry out deleteLater, so
            // those deletions are sent by hand. Without this, closed connections could stay alive
            // and their counts would not drop.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    int blockedCalls() {
        // The workers change the count under this mutex, so it is read under it too.
        std::lock_guard<std::mutex> lock(m_probe.mutex);
        return m_probe.blocked;
    }

    bool logHas(const QString& part) const {
        for (const QString& line : m_log)
            if (line.contains(part)) return true;
        return false;
    }

    // For single calls from the test's own thread; jobs that make several calls in a row use
    // offThread directly.
    Result<QJsonArray> callOn(RpcClient& client, const QString& method,
                              const QJsonArray& args = {}) {
        return offThread([&] { return client.call(QStringLiteral("Echo"), method, args); });
    }

    // Takes the port of the running server, so startServer has to come first. The last argument
    // false means no TLS.
    std::unique_ptr<HttpRpcClient> httpClient() {
        auto client = std::make_unique<HttpRpcClient>(QStringLiteral("127.0.0.1"),
                                                      m_http->serverPort(), false);
        client->setCallTimeout(kPatienceMs);
        return client;
    }

    // Declared before the hub and the transports, so it is destroyed after them: the sessions hold
    // a reference to it and count themselves out in their destructors.
    Probe m_probe;
    QStringList m_log;
    std::unique_ptr<SessionHub> m_hub;
    std::unique_ptr<TcpTransport> m_tcp;
    std::unique_ptr<HttpTransport> m_http;
};

TEST_F(NetTest, OutcomesMapToStatusesOnBothTransports) {
    startServer();
    // One table for both transports: the status and the error text must not depend on the way the
    // call came in.
    struct Row {
        QString method;
        int status;
        QString error;
    };
    const Row rows[] = {
        {"Args", 200, {}},
        {"Nope", 404, "no method Echo.Nope"},
        {"Bad", 400, "1 argument expected"},
        {"Refuse", 403, "Not logged in."},
        {"Args", 200, {}},  // a failed call leaves the connection usable
    };
    // One value of several JSON kinds, null and nested ones included, to show that arguments
    // survive the trip both ways unchanged.
    const QJsonArray args{"x", 1, QJsonValue::Null, QJsonArray{true}, QJsonObject{{"k", "v"}}};
    auto http = httpClient();
    // TCP clients must stay on one thread: the whole table runs on one.
    offThread([&] {
        TcpRpcClient tcp;
        tcp.setCallTimeout(kPatienceMs);
        EXPECT_TRUE(tcp.connectTo("127.0.0.1", m_tcp->serverPort()).ok());
        // Used through the common base class, so both clients run exactly the same rows.
        for (RpcClient* client :
             {static_cast<RpcClient*>(&tcp), static_cast<RpcClient*>(http.get())}) {
            for (const Row& row : rows) {
                const Result<QJsonArray> result = client->call("Echo", row.method, args);
                // The status is checked for failed calls too, since it is what tells a refusal
                // (403) from a bad request (400) or an unknown method (404).
                EXPECT_EQ(client->lastStatus(), row.status) << row.method.toStdString();
                if (row.status == 200) {
                    EXPECT_TRUE(result.ok()) << result.error().toStdString();
                    EXPECT_EQ(result.value(), args);
                } else {
                    EXPECT_EQ(result.error(), row.error);
                }
            }
        }
        return 0;
    });
}

TEST_F(NetTest, TcpConnectionIsOneSessionAndEndsWithTheConnection) {
    startServer();
    offThread([&] {
        TcpRpcClient first, second;
        EXPECT_TRUE(first.connectTo("127.0.0.1", m_tcp->serverPort()).ok());
        EXPECT_TRUE(second.connectTo("127.0.0.1", m_tcp->serverPort()).ok());
        // Counting goes on within one connection (1, then 2) and starts again at 1 on the other,
        // so each connection has its own session object.
        EXPECT_EQ(first.call("Echo", "Count", {}).value(), QJsonArray{1});
        EXPECT_EQ(first.call("Echo", "Count", {}).value(), QJsonArray{2});
        EXPECT_EQ(second.call("Echo", "Count", {}).value(), QJsonArray{1});
        return 0;
    });  // both clients disconnect here
    EXPECT_EQ(m_probe.created, 2);
    // The server learns of the disconnects only when it handles events, hence the wait.
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 2; }));
    EXPECT_EQ(m_hub->sessionCount(), 0);
}

// Ending a session while a worker is inside it would pull the object away from the running call.
// So the connection goes at once and the session only when its call has returned.
TEST_F(NetTest, TcpSessionOutlivesItsConnectionUntilTheRunningCallEnds) {
    startServer();
    const quint16 port = m_tcp->serverPort();
    // A raw socket, because the RPC client would sit waiting for the answer and could not drop the
    // connection in the middle of the call.
    auto caller = std::async(std::launch::async, [this, port] {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", port);
        socket.waitForConnected(kPatienceMs);
        socket.write(encodeFrame(encodeRequest({1, "Echo", "Block", {}})));
        socket.waitForBytesWritten(kPatienceMs);
        // Waits on the probe until the call has started, so the socket closes under a running call
        // and not before the request was taken up.
        std::unique_lock<std::mutex> lock(m_probe.mutex);
        m_probe.changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                                 [this] { return m_probe.blocked == 1; });
        return 0;  // closes the connection with the call running
    });
    // Served until the call runs before caller.get() blocks this thread; the other way round the
    // request would never be read.
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    caller.get();
    ASSERT_TRUE(serveUntil([&] { return m_tcp->connectionCount() == 0; }));
    // The connection is gone, but the session still has its call and must not have been destroyed.
    EXPECT_EQ(m_probe.destroyed, 0);
    m_probe.openLatch();
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 1; }));
}

// Requests of one connection are answered one by one in the order they came, even when they arrive
// in a single write and half of them fail.
TEST_F(NetTest, PipelinedTcpRequestsAreAnsweredInOrder) {
    startServer();
    const quint16 port = m_tcp->serverPort();
    const QList<qint64> ids = offThread([port] {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", port);
        socket.waitForConnected(kPatienceMs);
        QByteArray burst;
        for (int id = 1; id <= 20; ++id)
            burst += encodeFrame(encodeRequest({id, "Echo", id % 2 ? "Count" : "Nope", {}}));
        socket.write(burst);
        FrameReader reader;
        QList<qint64> answered;
        QByteArray frame;
        while (answered.size() < 20 && socket.waitForReadyRead(kPatienceMs)) {
            reader.append(socket.readAll());
            // One read can bring several frames, so the reader is emptied before waiting again.
            while (reader.next(frame) == FrameReader::Next::Frame)
                answered.append(parseResponse(frame)->id);
        }
        return answered;
    });
    QList<qint64> expected;
    for (int id = 1; id <= 20; ++id) expected.append(id);
    EXPECT_EQ(ids, expected);
}

TEST_F(NetTest, BadTcpInputClosesOnlyThatConnection) {
    startServer();
    // Small enough that a frame just over the limit is quick to send.
    m_tcp->setMaxFrameBytes(1024);
    struct Row {
        const char* name;
        QByteArray bytes;
        QString logPart;
    };
    // The length comes first, in four bytes with the highest first: 00 00 04 01 is 1025, one over
    // the limit of 1024. The second row sends only a length, so it has to be refused without
    // waiting for the content. The others are whole frames with content that is no valid request.
    const Row rows[] = {
        {"oversized frame", QByteArray("\x00\x00\x04\x01", 4) + QByteArray(100, 'x'),
         "frame larger than 1024"},
        {"huge declared length", QByteArray("\x7f\xff\xff\xff", 4), "frame larger than 1024"},
        {"not JSON", encodeFrame("{\"id\":1,"), "malformed message: not JSON"},
        {"not an object", encodeFrame("[1]"), "malformed message: not a JSON object"},
        {"missing method", encodeFrame(R"({"id":1,"class":"Echo","args":[]})"),
         "\"method\" is missing"},
    };
    // A well-behaved client connected before the bad ones keeps its connection and session.
    const quint16 port = m_tcp->serverPort();
    std::promise<void> badOnesDone;
    // This client makes one call before and one after the bad connections. The second must count
    // 2, which only the same session can answer.
    auto good = std::async(std::launch::async, [port, done = badOnesDone.get_future()] {
        TcpRpcClient client;
        client.connectTo("127.0.0.1", port);
        const bool before = client.call("Echo", "Count", {}).value() == QJsonArray{1};
        done.wait();
        return before && client.call("Echo", "Count", {}).value() == QJsonArray{2};
    });
    // Its session has to exist first, or the test would not show that a neighbour is left alone.
    ASSERT_TRUE(serveUntil([&] { return m_probe.created == 1; }));
    for (const Row& row : rows) {
        // Cleared so that the log checks below can only be met by lines about this row.
        m_log.clear();
        const RawExchange exchange = offThread([&] { return rawExchange(port, row.bytes); });
        EXPECT_TRUE(exchange.closed) << row.name;
        // Over TCP there is no error answer to input that cannot be read, only the close and a log
        // line.
        EXPECT_TRUE(exchange.answer.isEmpty()) << row.name;
        EXPECT_TRUE(logHas(row.logPart)) << row.name << ": " << m_log.join('|').toStdString();
        EXPECT_TRUE(logHas("127.0.0.1:")) << row.name;  // the peer is named
    }
    // Releases the second call of the good client.
    badOnesDone.set_value();
    ASSERT_TRUE(serveUntil(
        [&] { return good.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(good.get());
}

// Two rules in one test: a held call must not stop other sessions, and calls of one session that
// arrive on several connections must take turns.
TEST_F(NetTest, SessionsRunConcurrentlyButOneSessionsCallsNeverOverlap) {
    startServer();
    const quint16 tcpPort = m_tcp->serverPort();
    auto blocked = std::async(std::launch::async, [tcpPort] {
        TcpRpcClient client;
        client.connectTo("127.0.0.1", tcpPort);
        return client.call("Echo", "Block", {});
    });
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    // Another session completes while the first one's call is held.
    const Result<QJsonArray> other = offThread([tcpPort] {
        TcpRpcClient client;
        client.connectTo("127.0.0.1", tcpPort);
        return client.call("Echo", "Args", {"meanwhile"});
    });
    EXPECT_EQ(other.value(), QJsonArray{"meanwhile"});
    // The first call is still held, so the second really ran beside it and not after it.
    EXPECT_NE(blocked.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    m_probe.openLatch();
    ASSERT_TRUE(serveUntil(
        [&] { return blocked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(blocked.get().value(), QJsonArray{"released"});

    // Four HTTP connections share one session id and call at once.
    auto first = httpClient();
    // This call makes the session whose id the four connections share, and is itself the first of
    // the Busy calls counted below.
    ASSERT_TRUE(callOn(*first, "Busy").ok());
    const QString id = first->sessionId();
    const quint16 httpPort = m_http->serverPort();
    const int createdBefore = m_probe.created;
    // One client per thread, all started from a job off the serving thread, so the server can
    // answer them while they run.
    offThread([&] {
        std::vector<std::future<bool>> callers;
        for (int c = 0; c < 4; ++c)
            callers.push_back(std::async(std::launch::async, [id, httpPort] {
                HttpRpcClient client("127.0.0.1", httpPort, false);
                client.setSessionId(id);
                bool allOk = true;
                // The call stands to the left of "&& allOk", so it is made even after an earlier
                // one failed and the total stays meaningful.
                for (int i = 0; i < 25; ++i) allOk = client.call("Echo", "Busy", {}).ok() && allOk;
                return allOk && client.sessionId() == id;
            }));
        for (auto& caller : callers) EXPECT_TRUE(caller.get());
        return 0;
    });
    // One call by the first client plus 4 times 25 makes 101; a smaller number would mean that
    // calls were lost.
    EXPECT_EQ(m_probe.busyCalls, 101);
    // No new session was made, so the calls really met on one object. Otherwise the missing
    // overlap would prove nothing.
    EXPECT_EQ(m_probe.created, createdBefore);
    EXPECT_FALSE(m_probe.overlapped);
}

TEST_F(NetTest, TakenPortIsAFailureNamingThePort) {
    startServer();
    // Two more transports on the same hub, aimed at the ports that the fixture's own transports
    // hold.
    TcpTransport tcp(*m_hub);
    HttpTransport http(*m_hub);
    const quint16 tcpPort = m_tcp->serverPort();
    const quint16 httpPort = m_http->serverPort();
    const Status tcpStatus = tcp.listen(QHostAddress::LocalHost, tcpPort);
    const Status httpStatus = http.listen(QHostAddress::LocalHost, httpPort);
    ASSERT_FALSE(tcpStatus.ok());
    ASSERT_FALSE(httpStatus.ok());
    // The port is in the text because a server with several ports would otherwise leave its
    // operator guessing which one is taken.
    EXPECT_TRUE(tcpStatus.error().contains(QString::number(tcpPort)))
        << tcpStatus.error().toStdString();
    EXPECT_TRUE(tcpStatus.error().contains("in use")) << tcpStatus.error().toStdString();
    EXPECT_TRUE(httpStatus.error().contains(QString::number(httpPort)));
}

TEST_F(NetTest, HttpPostGetAndPercentEncodedPath) {
    startServer();
    auto client = httpClient();
    // Arabic text and a fraction, to check the encoding as UTF-8 and numbers that are not
    // integers.
    const QJsonArray args{"مدير", 12.5};
    EXPECT_EQ(callOn(*client, "Args", args).value(), args);

    const quint16 port = m_http->serverPort();
    // "%6F" is the letter o, so the path names Echo once decoded. The query "?x=1" does not count
    // as an argument, and a GET has no body, so the method sees an empty list.
    const RawExchange get = offThread([port] {
        return rawExchange(port,
                           "GET /datasnap/rest/Ech%6F/Args?x=1 HTTP/1.1\r\nHost: h\r\n"
                           "Connection: close\r\n\r\n");
    });
    const QList<HttpAnswer> answers = splitAnswers(get.answer);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].status, 200);
    EXPECT_EQ(answers[0].body, R"({"result":[]})");
    EXPECT_EQ(answers[0].header("Content-Type"), "application/json; charset=utf-8");
    // The request named no session, so the answer has to hand out the id of a new one.
    EXPECT_TRUE(answers[0].header("Pragma").startsWith("dssession="));
    EXPECT_TRUE(get.closed);
}

TEST_F(NetTest, HttpErrorStatuses) {
    startServer();
    m_http->setMaxBodyBytes(1024);
    struct Row {
        const char* name;
        QByteArray request;
        int status;
    };
    // Rows that use this ask for the close themselves. The rows without it are requests after
    // which the server cannot trust its place in the stream, and there it has to close of its own
    // accord.
    const QByteArray close = "Host: h\r\nConnection: close\r\n";
    // The body-size row declares 1025 bytes and sends none, so it must be refused from the length
    // alone. PUT and DELETE are refused although the path is good, and chunked bodies are answered
    // like a missing length.
    const Row rows[] = {
        {"unknown method", "GET /datasnap/rest/Echo/Nope HTTP/1.1\r\n" + close + "\r\n", 404},
        {"unknown class",
         "POST /datasnap/rest/Other/Args HTTP/1.1\r\n" + close + "Content-Length: 0\r\n\r\n", 404},
        {"other path", "GET /index.html HTTP/1.1\r\n" + close + "\r\n", 404},
        {"method missing", "GET /datasnap/rest/Echo HTTP/1.1\r\n" + close + "\r\n", 404},
        {"too many segments", "GET /datasnap/rest/Echo/Args/x HTTP/1.1\r\n" + close + "\r\n", 404},
        {"refused", "GET /datasnap/rest/Echo/Refuse HTTP/1.1\r\n" + close + "\r\n", 403},
        {"body not JSON",
         "POST /datasnap/rest/Echo/Args HTTP/1.1\r\n" + close + "Content-Length: 3\r\n\r\n[1,",
         400},
        {"body an object",
         "POST /datasnap/rest/Echo/Args HTTP/1.1\r\n" + close + "Content-Length: 2\r\n\r\n{}", 400},
        {"bad request line", "HELLO\r\n\r\n", 400},
        {"bad version", "GET /datasnap/rest/Echo/Args HTTP/2.0\r\n\r\n", 400},
        {"bad header", "GET /datasnap/rest/Echo/Args HTTP/1.1\r\nno colon\r\n\r\n", 400},
        {"bad length", "POST /datasnap/rest/Echo/Args HTTP/1.1\r\nContent-Length: -4\r\n\r\n", 400},
        {"PUT", "PUT /datasnap/rest/Echo/Args HTTP/1.1\r\n" + close + "Content-Length: 2\r\n\r\n[]",
         405},
        {"DELETE", "DELETE /datasnap/rest/Echo/Args HTTP/1.1\r\n" + close + "\r\n", 405},
        {"no length", "POST /datasnap/rest/Echo/Args HTTP/1.1\r\nHost: h\r\n\r\n[]", 411},
        {"chunked",
         "POST /datasnap/rest/Echo/Args HTTP/1.1\r\nTransfer-Encoding: "
         "chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n",
         411},
        {"body too large", "POST /datasnap/rest/Echo/Args HTTP/1.1\r\nContent-Length: 1025\r\n\r\n",
         413},
        {"head too large",
         "GET /datasnap/rest/Echo/Args HTTP/1.1\r\nX: " + QByteArray(70000, 'a') + "\r\n\r\n", 431},
    };
    const quint16 port = m_http->serverPort();
    for (const Row& row : rows) {
        const RawExchange exchange = offThread([&] { return rawExchange(port, row.request); });
        const QList<HttpAnswer> answers = splitAnswers(exchange.answer);
        // Exactly one answer: bytes left after a refused head, such as the "[]" of the row without
        // a length, must not be read as another request.
        ASSERT_EQ(answers.size(), 1) << row.name << ": " << exchange.answer.left(300).toStdString();
        EXPECT_EQ(answers[0].status, row.status) << row.name;
        EXPECT_TRUE(exchange.closed) << row.name;
        const QJsonObject body = QJsonDocument::fromJson(answers[0].body).object();
        // Errors come as a JSON object with a text as well, so a client can show a reason whatever
        // the status.
        EXPECT_FALSE(body.value("error").toString().isEmpty()) << row.name;
        EXPECT_EQ(answers[0].header("Content-Type"), "application/json; charset=utf-8") << row.name;
    }
}

TEST_F(NetTest, HttpSessionIdRoundTrip) {
    startServer();
    auto client = httpClient();
    const QJsonArray first = callOn(*client, "Session").value();
    ASSERT_FALSE(client->sessionId().isEmpty());
    EXPECT_EQ(client->sessionId().size(), 32);  // 128 bits in hex
    // The id the session was made with is the one the client is given.
    EXPECT_EQ(first[0].toString(), client->sessionId());
    EXPECT_EQ(callOn(*client, "Session").value(), first);  // same session object

    auto other = httpClient();
    other->setSessionId(client->sessionId());
    EXPECT_EQ(callOn(*other, "Session").value(), first);  // another connection, same session

    client->setSessionId(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const QJsonArray renewed = callOn(*client, "Session").value();
    // An id the server does not know is not adopted; the client gets a new session under an id the
    // server chose. Otherwise a client could decide the id of a session.
    EXPECT_NE(client->sessionId(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(renewed[0].toString(), client->sessionId());
    // Another serial, so it is another object and not the first session under a new name.
    EXPECT_NE(renewed[1], first[1]);
    // The three ids used by two clients led to just two sessions.
    EXPECT_EQ(m_probe.created, 2);
}

TEST_F(NetTest, IdleHttpSessionExpiresButNotUnderARunningCall) {
    // A timeout of 200 ms, so that expiry can be waited for.
    startServer(200);
    auto client = httpClient();
    ASSERT_TRUE(callOn(*client, "Count").ok());
    const QString expiredId = client->sessionId();
    // No request comes in meanwhile, so the session ends by its timer alone.
    ASSERT_TRUE(serveUntil([&] { return m_probe.destroyed == 1; }));
    EXPECT_TRUE(logHas("expired"));
    EXPECT_FALSE(logHas(expiredId));  // the log names a session without giving away its key
    EXPECT_EQ(callOn(*client, "Count").value(), QJsonArray{1});  // a fresh session
    EXPECT_NE(client->sessionId(), expiredId);

    // A call held for many timeouts keeps its session alive.
    const quint16 port = m_http->serverPort();
    const QString id = client->sessionId();
    // A second client joins the same session by its id and holds a call in it.
    auto held = std::async(std::launch::async, [port, id] {
        HttpRpcClient c("127.0.0.1", port, false);
        c.setSessionId(id);
        const bool ok = c.call("Echo", "Block", {}).ok();
        return ok && c.sessionId() == id;
    });
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    // A full second, five times the timeout, with the call still running.
    QDeadlineTimer severalTimeouts(1000);
    serveUntil([&] { return severalTimeouts.hasExpired(); });
    // Still only the first, expired session.
    EXPECT_EQ(m_probe.destroyed, 1);
    m_probe.openLatch();
    ASSERT_TRUE(serveUntil(
        [&] { return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(held.get());
    // With the call over, the idle time counts again and the session ends as usual.
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 2; }));
}

TEST_F(NetTest, HttpKeepAlivePipeliningAndClose) {
    startServer();
    const quint16 port = m_http->serverPort();
    // Each request carries its own number as the argument, so answers can be matched to requests.
    // Extra headers are put before the blank line that ends the head.
    auto request = [](int n, const QByteArray& extra) {
        const QByteArray body = "[" + QByteArray::number(n) + "]";
        return "POST /datasnap/rest/Echo/Args HTTP/1.1\r\nHost: h\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
    };
    // Three requests in one write; the last asks to close.
    const RawExchange pipelined = offThread([&] {
        return rawExchange(port,
                           request(1, {}) + request(2, {}) + request(3, "Connection: close\r\n"));
    });
    const QList<HttpAnswer> answers = splitAnswers(pipelined.answer);
    // All three must be answered before the close the last one asked for.
    ASSERT_EQ(answers.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[i].status, 200);
        // The numbers come back as 1, 2, 3, so the answers keep the order of the requests.
        EXPECT_EQ(answers[i].body, "{\"result\":[" + QByteArray::number(i + 1) + "]}");
    }
    EXPECT_EQ(answers[0].header("Connection"), "keep-alive");
    EXPECT_EQ(answers[2].header("Connection"), "close");
    EXPECT_TRUE(pipelined.closed);

    // HTTP/1.0 closes unless asked to keep alive.
    const RawExchange http10 = offThread(
        [&] { return rawExchange(port, "GET /datasnap/rest/Echo/Args HTTP/1.0\r\n\r\n"); });
    EXPECT_EQ(splitAnswers(http10.answer).size(), 1);
    EXPECT_TRUE(http10.closed);

    // A kept-alive connection that the server closed is reopened by the client.
    auto client = httpClient();
    ASSERT_TRUE(callOn(*client, "Count").ok());
    // Ends the connections without the client being told, and the same port is opened again. The
    // client finds out only on its next call and has to connect anew.
    m_http->shutdown();
    ASSERT_TRUE(m_http->listen(QHostAddress::LocalHost, port).ok());
    // The count goes on to 2: HTTP sessions belong to the hub and outlive the transport's
    // connections. It also shows that the call ran once and not twice.
    EXPECT_EQ(callOn(*client, "Count").value(), QJsonArray{2});
}

TEST_F(NetTest, HttpOverTlsWithASelfSignedCertificate) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    // The certificate is made by the command line tool, so without it there is nothing to test
    // with.
    if (openssl.isEmpty()) GTEST_SKIP() << "the openssl command is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString cert = dir.filePath("cert.pem");
    const QString key = dir.filePath("key.pem");
    QProcess process;
    process.start(openssl, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj",
                            "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2",
                            "-keyout", key, "-out", cert});
    ASSERT_TRUE(process.waitForFinished(kPatienceMs));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // Both transports get the certificate, although this test uses only the HTTP one.
    startServer(kDefaultHttpSessionTimeoutMs, cert, key);
    ASSERT_TRUE(m_http->usesTls());

    HttpRpcClient trusting("127.0.0.1", m_http->serverPort(), true);
    // The certificate signed itself, so trusting it as an authority is what makes it valid for
    // this client.
    ASSERT_TRUE(trusting.addCaCertificateFile(cert).ok());
    EXPECT_EQ(callOn(trusting, "Args", {"secret"}).value(), QJsonArray{"secret"});
    const QJsonArray session = callOn(trusting, "Session").value();
    EXPECT_EQ(session[0].toString(), trusting.sessionId());

    HttpRpcClient distrusting("127.0.0.1", m_http->serverPort(), true);
    // This client does not know the certificate and breaks off the handshake, so the call fails
    // before any request is sent.
    const Result<QJsonArray> refused = callOn(distrusting, "Args");
    EXPECT_FALSE(refused.ok());
    // Status 0 means that no HTTP answer arrived, as opposed to an error answer from the server.
    EXPECT_EQ(distrusting.lastStatus(), 0);
    EXPECT_TRUE(serveUntil([&] { return logHas("TLS handshake"); }));

    HttpRpcClient unverified("127.0.0.1", m_http->serverPort(), true);
    // Without verification the same certificate is accepted: the refusal above came from the
    // missing trust and not from the TLS set-up.
    unverified.setPeerVerifyMode(QSslSocket::VerifyNone);
    EXPECT_TRUE(callOn(unverified, "Args").ok());

    HttpRpcClient plain("127.0.0.1", m_http->serverPort(), false);
    plain.setCallTimeout(kPatienceMs);
    // A plain request on the TLS port must fail and not be served unencrypted.
    EXPECT_FALSE(callOn(plain, "Args").ok());
}

// When stop() returns, no session, listener or running call may be left, so whatever the sessions
// use can be destroyed right after it.
TEST_F(NetTest, StopWaitsForRunningCallsAndEndsEverything) {
    startServer();
    const quint16 port = m_tcp->serverPort();
    auto caller = std::async(std::launch::async, [port] {
        TcpRpcClient client;
        client.connectTo("127.0.0.1", port);
        const Result<QJsonArray> result = client.call("Echo", "Block", {});
        return std::make_pair(result.ok(), client.lastStatus());
    });
    auto http = httpClient();
    // An idle HTTP session beside the busy TCP one, since stop() has to end both kinds.
    ASSERT_TRUE(callOn(*http, "Count").ok());
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    // Opened before stop(), which blocks this thread until the running call is over. In the other
    // order the wait would last until the Block call gave up by itself.
    m_probe.openLatch();
    m_hub->stop();  // the held call's answer is never handed back: its connection is gone
    // Checked without serving events first: the sessions are already gone when stop() returns.
    EXPECT_EQ(m_probe.destroyed, m_probe.created);
    EXPECT_EQ(m_hub->sessionCount(), 0);
    EXPECT_FALSE(m_tcp->isListening());
    EXPECT_FALSE(m_http->isListening());
    ASSERT_TRUE(serveUntil(
        [&] { return caller.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    // The call failed with status 0, so the client saw its connection end and not an error answer.
    EXPECT_EQ(caller.get(), std::make_pair(false, 0));
    const bool reconnected =
        offThread([port] { return TcpRpcClient().connectTo("127.0.0.1", port, 2000).ok(); });
    // Connecting is tried once more from outside, because isListening() alone reports only what
    // the transport believes.
    EXPECT_FALSE(reconnected);
}

// ---- Limits against exhaustion ----

TEST_F(NetTest, HttpSessionsBeforeLoginAreCappedLeastRecentlyUsedFirst) {
    NetLimits limits;
    limits.maxSessionsBeforeLogin = 6;
    limits.maxSessionsBeforeLoginPerAddress = 4;
    startServer(limits);
    const quint16 port = m_http->serverPort();
    // Each request uses a connection of its own, so a session is recognized by its id alone. If
    // there is not exactly one answer, the empty result has status 0 and fails the caller's check.
    auto get = [&](const QString& method, const QString& session = {},
                   const QString& from = "127.0.0.1") {
        const QList<HttpAnswer> answers = offThread(
            [&] { return httpExchange(port, httpRequest("GET", method, {}, session), from); });
        return answers.size() == 1 ? answers[0] : HttpAnswer{};
    };
    // The Session method answers [id, serial]. The serial names the object, so an equal serial
    // means the same session with its state.
    auto serialOf = [](const HttpAnswer& answer) {
        return QJsonDocument::fromJson(answer.body).object()["result"].toArray()[1].toInt();
    };

    // Four sessions from one address; the first is used again, so the second is the least
    // recently used.
    QStringList ids;
    // Made in the order 0 to 3; using number 0 once more below leaves number 1 as the one unused
    // the longest.
    for (int i = 0; i < 4; ++i) ids.append(sessionOf(get("Session")));
    const HttpAnswer first = get("Session", ids[0]);
    EXPECT_EQ(sessionOf(first), ids[0]);
    EXPECT_EQ(m_hub->sessionsBeforeLoginCount(), 4);

    // A fifth from that address ends the least recently used one.
    ids.append(sessionOf(get("Session")));
    // The cap of four holds: making the fifth session ended one, and the checks below tell which.
    EXPECT_EQ(m_hub->sessionsBeforeLoginCount(), 4);
    EXPECT_EQ(sessionOf(get("Session", ids[0])), ids[0]);  // kept, with its state
    EXPECT_EQ(serialOf(get("Session", ids[0])), serialOf(first));
    // Asking with the ended id makes another new session, which needs a place too and so pushes
    // out one more. That is why ids[0] is checked before it.
    EXPECT_NE(sessionOf(get("Session", ids[1])), ids[1]);  // ended: a new session answers
    EXPECT_TRUE(logHas("too many sessions not logged in from one address"));

    // A logged-in session is not counted and never ended to make room.
    ASSERT_EQ(get("Login", ids[0]).status, 200);
    for (int i = 0; i < 10; ++i) get("Session");
    EXPECT_EQ(m_hub->sessionsBeforeLoginCount(), 4);
    // Ten more sessions passed through the four places without touching the logged-in one.
    EXPECT_EQ(serialOf(get("Session", ids[0])), serialOf(first));

    // Another address has its own four, but all addresses together have six.
    for (int i = 0; i < 4; ++i) get("Session", {}, "127.0.0.2");
    // Four from each address would be eight; the cap over all addresses stops at six.
    EXPECT_EQ(m_hub->sessionsBeforeLoginCount(), 6);
    // The six plus the logged-in session, which the caps leave out.
    EXPECT_EQ(m_hub->sessionCount(), 7);
    EXPECT_EQ(serialOf(get("Session", ids[0])), serialOf(first));
    // The refusal lines are rate-limited: many sessions were ended, few lines were written.
    EXPECT_EQ(logCount("to make room"), 1);
}

TEST_F(NetTest, HttpSessionBeforeLoginEndsAfterTheLoginTimeout) {
    NetLimits limits;
    limits.loginTimeoutMs = 200;
    startServer(limits);  // logged-in sessions keep the 20 minutes
    auto anonymous = httpClient();
    auto loggedIn = httpClient();
    ASSERT_TRUE(callOn(*anonymous, "Count").ok());
    // Two sessions of equal age that differ only in the login, so the difference in their fate
    // must come from it.
    ASSERT_TRUE(callOn(*loggedIn, "Login").ok());
    const QString anonymousId = anonymous->sessionId();
    const QString loggedInId = loggedIn->sessionId();
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 1; }));
    // Three login timeouts long, enough for the second session to end if the short limit still
    // applied to it.
    serveFor(600);
    EXPECT_EQ(m_probe.destroyed, 1);
    // Login does not raise the counter, so the first Count on this session answers 1. The
    // unchanged id below shows that the session is still the old one.
    EXPECT_EQ(callOn(*loggedIn, "Count").value(), QJsonArray{1});
    EXPECT_EQ(loggedIn->sessionId(), loggedInId);
    EXPECT_EQ(callOn(*anonymous, "Count").value(), QJsonArray{1});  // a new session
    EXPECT_NE(anonymous->sessionId(), anonymousId);
    EXPECT_TRUE(logHas("expired"));
}

// The time runs from the start of a request to its end. It covers each stage at which a client can
// stall: handshake, frame length, frame content, HTTP head and HTTP body.
TEST_F(NetTest, StartedRequestsMustCompleteWithinTheReadTimeout) {
    QTemporaryDir dir;
    const auto [cert, key] = makeCertificate(dir);
    NetLimits limits;
    limits.readTimeoutMs = 200;
    limits.logIntervalMs = 0;  // a line for every row
    startServer(limits);
    // Local to the test, so it is destroyed before TearDown ends the hub it refers to.
    TcpTransport tls(*m_hub);  // a TLS port on the same hub, for the handshake
    // Without a certificate this transport never listens, its port stays 0, and the loop below
    // passes over its row.
    if (!cert.isEmpty()) {
        ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0, cert, key).ok());
    }
    const QByteArray frame = encodeFrame(encodeRequest({1, "Echo", "Args", {"x"}}));
    struct Row {
        const char* name;
        quint16 port;
        QByteArray bytes;
        bool trickle;  // one byte every 50 ms: progress does not extend the time
    };
    // Each row stops short of a whole: half of the length, one byte missing from a frame, a head
    // without its blank line, a body lacking its last two bytes. The trickled row goes on sending
    // but does not get to the end of its head in time.
    const Row rows[] = {
        {"TCP header", m_tcp->serverPort(), frame.left(2), false},
        {"TCP frame", m_tcp->serverPort(), frame.left(frame.size() - 1), false},
        {"HTTP head", m_http->serverPort(), "POST /datasnap/rest/Echo/Args HTTP/1.1\r\nHost",
         false},
        {"HTTP body", m_http->serverPort(), httpRequest("POST", "Args", "[1,2]").chopped(2), false},
        {"HTTP head trickled", m_http->serverPort(),
         "GET /datasnap/rest/Echo/Args HTTP/1.1\r\nHost: h\r\nX-Long: " + QByteArray(200, 'a'),
         true},
        {"TLS handshake", tls.serverPort(), QByteArray("\x16\x03\x01\x00", 4), false},
    };
    for (const Row& row : rows) {
        if (row.port == 0) continue;  // no openssl for the certificate
        m_log.clear();
        const bool closed = offThread([&] {
            auto socket = connectFrom(row.port);
            if (!row.trickle) {
                socket->write(row.bytes);
                return closedWithin(*socket, 5000);
            }
            // With a byte about every 50 ms the connection should be cut after some four or five
            // bytes. If each byte renewed the 200 ms, the row would go on for more than ten
            // seconds and end with false.
            for (char c : row.bytes) {
                socket->write(&c, 1);
                socket->waitForBytesWritten(1000);
                if (closedWithin(*socket, 50)) return true;
            }
            return false;
        });
        EXPECT_TRUE(closed) << row.name;
        // Served a little longer, since the log line is looked for on this thread and need not be
        // there when the client sees the close.
        EXPECT_TRUE(serveUntil([&] { return logHas("not complete within 200 ms"); }))
            << row.name << ": " << m_log.join('|').toStdString();
    }

    // A call that runs longer than the read timeout is not cut: the client waits for the server.
    const quint16 port = m_tcp->serverPort();
    auto held = std::async(std::launch::async, [port] {
        TcpRpcClient client;
        client.connectTo("127.0.0.1", port);
        return client.call("Echo", "Block", {});
    });
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    // Three read timeouts with no byte from the client. Its request is complete, so the time limit
    // must no longer apply.
    serveFor(600);
    m_probe.openLatch();
    ASSERT_TRUE(serveUntil(
        [&] { return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(held.get().value(), QJsonArray{"released"});
}

// Over TCP the connection is the session, so a logged-in client may stay quiet. Over HTTP the
// session lives apart from the connection, so an idle connection can be closed even for a
// logged-in client.
TEST_F(NetTest, IdleConnectionsCloseUnlessLoggedInOverTcp) {
    NetLimits limits;
    limits.loginTimeoutMs = 300;
    limits.keepAliveTimeoutMs = 400;
    startServer(limits);
    struct Row {
        const char* name;
        bool http;
        const char* firstCall;  // nullptr: none
        bool staysOpen;
    };
    // The two limits differ (300 ms before login, 400 ms for keep-alive), and both are well below
    // the 1500 ms each row is watched for.
    const Row rows[] = {
        {"TCP without a request", false, nullptr, false},
        {"TCP not logged in", false, "Count", false},
        {"TCP logged in", false, "Login", true},
        {"HTTP logged in (keep-alive)", true, "Login", false},
    };
    for (const Row& row : rows) {
        const quint16 port = row.http ? m_http->serverPort() : m_tcp->serverPort();
        const bool stayedOpen = offThread([&] {
            auto socket = connectFrom(port);
            if (row.firstCall && row.http) {
                // Asks to keep the connection open, so that a later close is the server's own
                // decision.
                socket->write(httpRequest("GET", row.firstCall, {}, {}, false));
                socket->waitForReadyRead(kPatienceMs);
                // Takes the answer out of the way, so that only the close is left to wait for.
                socket->readAll();
            } else if (row.firstCall) {
                FrameStream stream(*socket);
                if (!stream.call(1, row.firstCall).ok()) return false;
            }
            // True from closedWithin ends the row as not open, which is the expected outcome for
            // three of the four.
            if (closedWithin(*socket, 1500)) return false;
            // For HTTP an open connection is all that is asked; the call below uses TCP frames and
            // would not fit.
            if (row.http) return true;
            // Still the same session on the same connection.
            FrameStream stream(*socket);
            const Result<RpcResponse> count = stream.call(2, "Count");
            // The answer 1 is right, as the Login before it does not raise the counter.
            return count.ok() && count->result == QJsonArray{1};
        });
        EXPECT_EQ(stayedOpen, row.staysOpen) << row.name;
    }
    EXPECT_TRUE(logHas("no request for 300 ms"));

    // Configured, the idle limit applies to logged-in TCP connections too.
    limits.idleTimeoutMs = 300;
    // Limits can be changed while the server runs; the connection opened below falls under the new
    // ones.
    m_hub->setLimits(limits);
    const quint16 port = m_tcp->serverPort();
    const bool closed = offThread([&] {
        auto socket = connectFrom(port);
        FrameStream stream(*socket);
        // The login must succeed first, or the close could come from the shorter time allowed
        // before login.
        return stream.call(1, "Login").ok() && closedWithin(*socket, 5000);
    });
    EXPECT_TRUE(closed);
}

// Both transports draw on the same counts in the hub, so a client cannot double its share by using
// both ports.
TEST_F(NetTest, ConnectionCapsPerAddressAndInAllCoverBothTransports) {
    NetLimits limits;
    limits.maxConnections = 4;
    limits.maxConnectionsPerAddress = 2;
    startServer(limits);
    const quint16 tcpPort = m_tcp->serverPort();
    const quint16 httpPort = m_http->serverPort();
    // Keeps the accepted sockets open, and with them their places, until the test lets go of them.
    std::vector<std::unique_ptr<QTcpSocket>> open;
    // Served: the connection answers a call.
    auto served = [&](quint16 port, const QString& from, bool keep) {
        return offThread([&] {
            auto socket = connectFrom(port, from);
            bool ok = false;
            if (port == tcpPort) {
                FrameStream stream(*socket);
                ok = stream.call(1, "Count").ok();
            } else {
                socket->write(httpRequest("GET", "Count", {}, {}, false));
                QByteArray answer;
                // Reads only to the end of the head: the connection is kept alive, so waiting for
                // its end would take far too long.
                while (!answer.contains("\r\n\r\n") && socket->waitForReadyRead(kPatienceMs))
                    answer += socket->readAll();
                ok = answer.startsWith("HTTP/1.1 200");
            }
            if (keep) {
                // A socket belongs to the thread that made it, and this one ends with the job. It
                // is handed over from its own thread, as Qt demands, because the test later aborts
                // and deletes it on the main one.
                socket->moveToThread(QCoreApplication::instance()->thread());
                open.push_back(std::move(socket));
            }
            return ok;
        });
    };
    // Refused: closed at once, HTTP after a 503 answer.
    auto refused = [&](quint16 port, const QString& from, QByteArray* answer) {
        return offThread([&] {
            auto socket = connectFrom(port, from);
            return closedWithin(*socket, 5000, answer);
        });
    };

    ASSERT_TRUE(served(tcpPort, "127.0.0.1", true));
    ASSERT_TRUE(served(httpPort, "127.0.0.1", true));
    // One TCP and one HTTP connection make two in the hub's count, the full share of this address.
    ASSERT_TRUE(serveUntil([&] { return m_hub->connectionCount() == 2; }));
    QByteArray answer;
    EXPECT_TRUE(refused(tcpPort, "127.0.0.1", &answer)) << "third from one address (TCP)";
    // A refused TCP client gets no bytes at all, as it has asked nothing that could be answered.
    EXPECT_TRUE(answer.isEmpty());
    answer.clear();
    EXPECT_TRUE(refused(httpPort, "127.0.0.1", &answer)) << "third from one address (HTTP)";
    // HTTP has a status for this, so the client is told before the close.
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 503")) << answer.toStdString();

    ASSERT_TRUE(served(tcpPort, "127.0.0.2", true));
    ASSERT_TRUE(served(httpPort, "127.0.0.2", true));
    ASSERT_TRUE(serveUntil([&] { return m_hub->connectionCount() == 4; }));
    // This address has no connection yet, so only the cap of four in all can be the reason.
    EXPECT_TRUE(refused(tcpPort, "127.0.0.3", nullptr)) << "fifth in all";
    EXPECT_EQ(logCount("refused"), 1);  // three refusals, one line (rate-limited)
    EXPECT_TRUE(logHas("connection from 127.0.0.1 refused"));

    // A closed connection gives its slot back.
    open.front()->abort();
    // The server must have noticed the abort before the next connection is tried, or that one
    // could be refused as well.
    ASSERT_TRUE(serveUntil([&] { return m_hub->connectionCount() == 3; }));
    EXPECT_TRUE(served(tcpPort, "127.0.0.1", false));
    open.clear();
}

// A client that has not logged in can make the server hold only small requests. What counts is the
// state at the time a request has its turn, not at the time its bytes arrive.
TEST_F(NetTest, RequestsBeforeLoginAreSmall) {
    NetLimits limits;
    limits.maxBytesBeforeLogin = 1024;
    limits.logIntervalMs = 0;
    startServer(limits);
    // 2000 characters, so that the encoded request is well over the limit of 1024 bytes.
    const QJsonArray big{QString(2000, u'a')};
    const quint16 tcpPort = m_tcp->serverPort();
    const quint16 httpPort = m_http->serverPort();

    // TCP: a large frame closes a connection that has not logged in; once logged in it is
    // answered, also when it came in the same write as the login.
    struct TcpRow {
        const char* name;
        bool login;
        bool pipelined;
        bool answered;
    };
    // The last row is the delicate one: the large frame is already in the server's buffer while
    // the session is not logged in yet.
    const TcpRow tcpRows[] = {
        {"not logged in", false, false, false},
        {"logged in", true, false, true},
        {"sent with the login", true, true, true},
    };
    for (const TcpRow& row : tcpRows) {
        m_log.clear();
        const bool answered = offThread([&] {
            auto socket = connectFrom(tcpPort);
            FrameStream stream(*socket);
            if (row.login && !row.pipelined && !stream.call(1, "Login").ok()) return false;
            if (row.pipelined) {
                // Both frames go out in one write. Judging the size on arrival would close the
                // connection; it has to be judged after the Login in front of it has run.
                socket->write(encodeFrame(encodeRequest({1, "Echo", "Login", {}})) +
                              encodeFrame(encodeRequest({2, "Echo", "Args", big})));
                // The first answer belongs to the Login and has to be taken before the echo.
                if (!stream.next().ok()) return false;
                const Result<RpcResponse> echoed = stream.next();
                return echoed.ok() && echoed->result == big;
            }
            const Result<RpcResponse> echoed = stream.call(2, "Args", big);
            return echoed.ok() && echoed->result == big;
        });
        EXPECT_EQ(answered, row.answered) << row.name;
        if (!row.answered) {
            // The log line gives the limit before login, so it is not mistaken for the general
            // limit on frames.
            EXPECT_TRUE(serveUntil([&] {
                return logHas("frame larger than 1024 bytes before login");
            })) << m_log.join('|').toStdString();
        }
    }

    // HTTP: 413 for a session that has not logged in, also for one named but unknown.
    const QByteArray body = QJsonDocument(big).toJson(QJsonDocument::Compact);
    const QList<HttpAnswer> refused =
        offThread([&] { return httpExchange(httpPort, httpRequest("POST", "Args", body)); });
    ASSERT_EQ(refused.size(), 1);
    // Unlike TCP, HTTP has an answer for this: status 413 with the reason in the body.
    EXPECT_EQ(refused[0].status, 413);
    EXPECT_TRUE(refused[0].body.contains("before login")) << refused[0].body.toStdString();
    EXPECT_TRUE(refused[0].header("Pragma").isEmpty());  // no session was made for it

    auto client = httpClient();
    ASSERT_TRUE(callOn(*client, "Login").ok());
    const QString id = client->sessionId();
    // The same body as before, now under the id of a session that has logged in, so only the login
    // explains the other outcome.
    const QList<HttpAnswer> accepted =
        offThread([&] { return httpExchange(httpPort, httpRequest("POST", "Args", body, id)); });
    ASSERT_EQ(accepted.size(), 1);
    EXPECT_EQ(accepted[0].status, 200);

    // Pipelined behind the login of its session on the same connection: judged after it.
    auto other = httpClient();
    // Makes a session that is known but has not logged in, which the pipelined Login then changes.
    ASSERT_TRUE(callOn(*other, "Count").ok());
    const QString otherId = other->sessionId();
    const QList<HttpAnswer> pipelined = offThread([&] {
        // The first request keeps the connection open so that the second is read at all; the
        // second asks for the close that ends the exchange.
        return httpExchange(httpPort, httpRequest("GET", "Login", {}, otherId, false) +
                                          httpRequest("POST", "Args", body, otherId));
    });
    ASSERT_EQ(pipelined.size(), 2);
    EXPECT_EQ(pipelined[0].status, 200);
    EXPECT_EQ(pipelined[1].status, 200);
    // The whole argument comes back, so the body was read in full and not cut at the smaller
    // limit.
    EXPECT_EQ(QJsonDocument::fromJson(pipelined[1].body).object()["result"].toArray(), big);
}

// An answer nobody reads would stay in the server's memory for as long as the connection lasts, so
// a client that takes nothing for the read timeout is cut off.
TEST_F(NetTest, AnswersTheClientDoesNotTakeCloseTheConnection) {
    NetLimits limits;
    limits.readTimeoutMs = 300;
    startServer(limits);
    const quint16 port = m_tcp->serverPort();
    std::promise<void> seen;
    // The promise keeps this thread, and with it the open socket, in place until the server has
    // given up. If the socket closed earlier, the server would see an ordinary disconnect.
    auto reader = std::async(std::launch::async, [port, closedSeen = seen.get_future()] {
        QTcpSocket socket;
        // With its own buffer full after one byte, Qt stops reading from the system; the system's
        // buffers fill up next and then the sender is held back.
        socket.setReadBufferSize(1);  // take (almost) nothing from the network
        socket.connectToHost("127.0.0.1", port);
        socket.waitForConnected(kPatienceMs);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        // Logged in first, so that the limits before login play no part. The 32 MiB answer is far
        // more than the socket buffers on both sides are meant to take, so most of it has to wait
        // in the server.
        socket.write(encodeFrame(encodeRequest({1, "Echo", "Login", {}})) +
                     encodeFrame(encodeRequest({2, "Echo", "Big", {32 * 1024 * 1024}})));
        socket.waitForBytesWritten(kPatienceMs);
        closedSeen.wait_for(std::chrono::milliseconds(kPatienceMs));
    });
    EXPECT_TRUE(serveUntil([&] { return logHas("took no answer bytes for 300 ms"); }))
        << m_log.join('|').toStdString();
    // The close is checked as well as the log line, since the point is to give the place and the
    // memory back.
    EXPECT_TRUE(serveUntil([&] { return m_tcp->connectionCount() == 0; }));
    seen.set_value();
    reader.get();
}

// Decoding a large body takes time, and on the event loop it would hold up all connections. Here
// the workers are all occupied, so anything still answered comes from the event loop itself, and
// anything left waiting needs a worker.
TEST_F(NetTest, RequestBytesAreDecodedByTheWorkersNotTheEventLoop) {
    startServer();  // four workers
    const quint16 tcpPort = m_tcp->serverPort();
    const quint16 httpPort = m_http->serverPort();
    std::vector<std::future<Result<QJsonArray>>> blockers;
    // One blocked session per worker: four callers for the four workers given to the hub.
    for (int i = 0; i < 4; ++i)
        blockers.push_back(std::async(std::launch::async, [tcpPort] {
            TcpRpcClient client;
            client.connectTo("127.0.0.1", tcpPort);
            return client.call("Echo", "Block", {});
        }));
    // Only when all four calls have started is it certain that no worker is free.
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 4; }));

    // Every worker is busy. A body and a frame that are not JSON wait for one, while the event
    // loop goes on answering what it answers by itself (an unknown path).
    struct Seen {
        int notFound = 0;           // status of the answer to the unknown path
        bool waitedHttp = false;    // the bad body had no answer meanwhile
        bool waitedTcp = false;     // the bad frame's connection stayed open meanwhile
        QList<HttpAnswer> decoded;  // the bad body's answer once a worker took it
        bool closedTcp = false;     // the bad frame's connection once a worker took it
    };
    std::promise<void> latchOpened;
    // Set by the client's thread when its first round of checks is over; this thread polls it
    // while serving events.
    std::atomic<bool> checked = false;
    auto client = std::async(std::launch::async, [&, opened = latchOpened.get_future()] {
        Seen seen;
        auto httpBad = connectFrom(httpPort);
        // The length is right and the body complete, so the request lacks nothing but the decoding
        // that finds it bad.
        httpBad->write(httpRequest("POST", "Args", "[1,"));
        httpBad->waitForBytesWritten(kPatienceMs);
        auto tcpBad = connectFrom(tcpPort);
        tcpBad->write(encodeFrame("{\"id\":1,"));
        tcpBad->waitForBytesWritten(kPatienceMs);
        // Asked after the two bad requests were sent, so an event loop stuck on one of them would
        // show up here.
        const QList<HttpAnswer> notFound =
            httpExchange(httpPort, "GET /elsewhere HTTP/1.1\r\nConnection: close\r\n\r\n");
        seen.notFound = notFound.size() == 1 ? notFound[0].status : 0;
        seen.waitedHttp = !closedWithin(*httpBad, 100) && httpBad->bytesAvailable() == 0;
        seen.waitedTcp = !closedWithin(*tcpBad, 100);
        checked = true;
        // Waits for the test to open the latch, so the second round of checks starts only after
        // the workers are released.
        opened.wait_for(std::chrono::milliseconds(kPatienceMs));
        QByteArray received;
        closedWithin(*httpBad, kPatienceMs, &received);
        seen.decoded = splitAnswers(received);
        seen.closedTcp = closedWithin(*tcpBad, kPatienceMs);
        return seen;
    });
    ASSERT_TRUE(serveUntil([&] { return checked.load(); }));
    // The bad frame was sent long before, yet nobody has looked into it: its complaint may only
    // appear once a worker is free.
    EXPECT_FALSE(logHas("malformed message"));
    // Frees the workers first and then lets the client look for the answers they produce.
    m_probe.openLatch();
    latchOpened.set_value();
    ASSERT_TRUE(serveUntil(
        [&] { return client.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const Seen seen = client.get();
    EXPECT_EQ(seen.notFound, 404);
    EXPECT_TRUE(seen.waitedHttp);
    EXPECT_TRUE(seen.waitedTcp);
    ASSERT_EQ(seen.decoded.size(), 1);
    EXPECT_EQ(seen.decoded[0].status, 400);
    EXPECT_TRUE(seen.decoded[0].body.contains("body is not JSON"));
    EXPECT_TRUE(seen.closedTcp);
    EXPECT_TRUE(logHas("malformed message: not JSON"));
    // Collected at the end, so that no caller is still running when the test leaves, and to show
    // that the held calls were not harmed by the bad input.
    for (auto& blocker : blockers) {
        ASSERT_TRUE(serveUntil([&] {
            return blocker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        }));
        EXPECT_TRUE(blocker.get().ok());
    }
}

// The client cannot know beforehand that the server has dropped a quiet connection. It must
// connect again by itself instead of failing the next call.
TEST_F(NetTest, TcpClientReopensAConnectionTheServerClosedWhileIdle) {
    NetLimits limits;
    limits.loginTimeoutMs = 200;
    startServer(limits);
    const quint16 port = m_tcp->serverPort();
    const std::pair<QJsonArray, QJsonArray> counts = offThread([&] {
        TcpRpcClient client;
        client.setCallTimeout(kPatienceMs);
        client.connectTo("127.0.0.1", port);
        const QJsonArray before = client.call("Echo", "Count", {}).value();
        // Four login timeouts long. Only the client's thread sleeps; the server goes on being
        // served by offThread and closes the connection in that time.
        QThread::msleep(800);  // the server closes the idle connection meanwhile
        return std::make_pair(before, client.call("Echo", "Count", {}).value());
    });
    EXPECT_EQ(counts.first, QJsonArray{1});
    EXPECT_EQ(counts.second, QJsonArray{1});  // on a new connection: a new session
    // Two sessions in all, which confirms that the second count of 1 came from a new session and
    // not from a lost increment.
    EXPECT_EQ(m_probe.created, 2);
}

TEST_F(NetTest, SessionsAreMadeKnowingTheAddressOfTheirClient) {
    startServer();
    const quint16 tcpPort = m_tcp->serverPort();
    const quint16 httpPort = m_http->serverPort();
    const QString tcpPeer = offThread([&] {
        // A loopback address other than the usual one, so a server that passed a fixed address or
        // its own would fail.
        auto socket = connectFrom(tcpPort, "127.0.0.2");
        FrameStream stream(*socket);
        const Result<RpcResponse> peer = stream.call(1, "Peer");
        return peer.ok() ? peer->result.at(0).toString() : QString();
    });
    EXPECT_EQ(tcpPeer, QStringLiteral("127.0.0.2"));
    const QList<HttpAnswer> http =
        offThread([&] { return httpExchange(httpPort, httpRequest("GET", "Peer"), "127.0.0.3"); });
    ASSERT_EQ(http.size(), 1);
    // Another address than in the TCP case, and the whole body is compared, so the address has to
    // come without a port or other additions.
    EXPECT_EQ(http[0].body, R"({"result":["127.0.0.3"]})");
}

TEST_F(NetTest, TcpOverTlsWithASelfSignedCertificate) {
    QTemporaryDir dir;
    const auto [cert, key] = makeCertificate(dir);
    if (cert.isEmpty()) GTEST_SKIP() << "the openssl command is not installed";
    startServer(kDefaultHttpSessionTimeoutMs, cert, key);
    ASSERT_TRUE(m_tcp->usesTls());
    const quint16 port = m_tcp->serverPort();
    struct Row {
        const char* name;
        bool tls;
        bool trust;
        bool works;
    };
    // Only the first row may work. The second stops at the client's check of the certificate, the
    // third at the server, which finds no handshake in the bytes.
    const Row rows[] = {
        {"TLS, certificate trusted", true, true, true},
        {"TLS, certificate unknown", true, false, false},
        {"plain", false, false, false},
    };
    for (const Row& row : rows) {
        const std::pair<bool, int> outcome = offThread([&] {
            TcpRpcClient client;
            client.setCallTimeout(3000);
            // Chosen before connecting, as the handshake belongs to setting up the connection.
            client.setUseTls(row.tls);
            if (row.trust) client.addCaCertificateFile(cert);
            // The -1 marks a connection that never came about. A plain client may get past this
            // point, since its TCP connection opens without a handshake, and fails only in its
            // calls.
            if (!client.connectTo("127.0.0.1", port, 5000)) return std::make_pair(false, -1);
            const Result<QJsonArray> first = client.call("Echo", "Args", {"secret"});
            const Result<QJsonArray> second = client.call("Echo", "Count", {});
            // Count answers 1 on the second call because Args does not raise it; both calls went
            // over the same encrypted connection.
            const bool works = first.ok() && first.value() == QJsonArray{"secret"} && second.ok() &&
                               second.value() == QJsonArray{1};
            return std::make_pair(works, client.lastStatus());
        });
        EXPECT_EQ(outcome.first, row.works) << row.name;
        if (!row.works) {
            // Either -1 or 0, depending on where the attempt broke off. A positive status would
            // mean that the server had answered a client it should not have served.
            EXPECT_LE(outcome.second, 0) << row.name;
        }
    }
    EXPECT_TRUE(serveUntil([&] { return logHas("TLS handshake"); }));
}

// With forward secrecy, recorded traffic stays unreadable even if the server's key becomes known
// later. For TLS 1.2 the suites are limited to such key exchanges with AEAD encryption, while TLS
// 1.3 has no others.
TEST_F(NetTest, TlsOffersOnlyForwardSecretSuitesFromVersion12) {
    QTemporaryDir dir;
    const auto [cert, key] = makeCertificate(dir);
    if (cert.isEmpty()) GTEST_SKIP() << "the openssl command is not installed";
    startServer(kDefaultHttpSessionTimeoutMs, cert, key);
    struct Row {
        const char* cipher;  // nullptr: the client's defaults
        QSsl::SslProtocol protocol;
        bool accepted;
    };
    // Each refused row fails one of the two demands or both: the first two exchange keys by RSA,
    // and the third has a good key exchange with an older kind of encryption.
    const Row rows[] = {
        {"AES128-GCM-SHA256", QSsl::TlsV1_2, false},  // RSA key exchange
        {"AES256-SHA256", QSsl::TlsV1_2, false},
        {"ECDHE-RSA-AES256-SHA", QSsl::TlsV1_2, false},  // forward secret, but not AEAD
        {"ECDHE-RSA-AES128-GCM-SHA256", QSsl::TlsV1_2, true},
        {"ECDHE-RSA-CHACHA20-POLY1305", QSsl::TlsV1_2, true},
        {nullptr, QSsl::TlsV1_3, true},
    };
    // Both transports are tried, so that neither can fall behind the other in its TLS settings.
    for (quint16 port : {m_tcp->serverPort(), m_http->serverPort()}) {
        for (const Row& row : rows) {
            const bool accepted = offThread([&] {
                QSslSocket socket;
                QSslConfiguration config = QSslConfiguration::defaultConfiguration();
                // The certificate is not checked here, so a failed handshake can only be about the
                // version or the suite.
                config.setPeerVerifyMode(QSslSocket::VerifyNone);
                // Pins the version exactly. Otherwise a 1.2 row could succeed over TLS 1.3, where
                // its cipher plays no part.
                config.setProtocol(row.protocol);
                // With a single suite on offer, the handshake succeeds only if the server accepts
                // that very one.
                if (row.cipher) config.setCiphers({QSslCipher(QString::fromLatin1(row.cipher))});
                socket.setSslConfiguration(config);
                socket.connectToHostEncrypted("127.0.0.1", port);
                // The finished handshake is the whole answer; no request has to be sent.
                return socket.waitForEncrypted(5000);
            });
            EXPECT_EQ(accepted, row.accepted)
                << (row.cipher ? row.cipher : "TLS 1.3") << " on port " << port;
        }
    }
}

}  // namespace
}  // namespace quorvane
