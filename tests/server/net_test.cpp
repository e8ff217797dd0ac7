// Server transports end to end on loopback: TCP frames and HTTP requests against a fixture session
// class, driven by the synchronous clients (and by raw sockets for what those never send).
#include "protocol/frame.h"
#include "protocol/message.h"
#include "protocol/rpc_client.h"
#include "server/net/http_transport.h"
#include "server/net/session_hub.h"
#include "server/net/tcp_transport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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
    void SetUp() override {
        if (!QCoreApplication::instance()) m_app = new QCoreApplication(m_argc, m_argv);
    }
    void TearDown() override {
        delete m_app;
        m_app = nullptr;
    }

private:
    int m_argc = 1;
    char m_name[16] = "server_net";
    char* m_argv[2] = {m_name, nullptr};
    QCoreApplication* m_app = nullptr;
};
[[maybe_unused]] auto* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// A safety bound for waits that should end much sooner; reaching it fails the test.
constexpr int kPatienceMs = 30000;

// What the fixture sessions observed, shared by every session of one server.
struct Probe {
    std::atomic<int> created = 0;
    std::atomic<int> destroyed = 0;
    std::atomic<int> inBusyCall = 0;
    std::atomic<bool> overlapped = false;
    std::atomic<int> busyCalls = 0;

    std::mutex mutex;
    std::condition_variable changed;
    int blocked = 0;  // Block calls that have started
    bool latchOpen = false;

    void openLatch() {
        std::lock_guard<std::mutex> lock(mutex);
        latchOpen = true;
        changed.notify_all();
    }
};

// Methods of class "Echo": Args (returns its arguments), Session (id and serial of the session
// object), Count (calls made on this object), Block (waits for the probe's latch), Busy (detects
// overlapping calls), Refuse, Bad; anything else is not found.
class EchoSession : public RpcSession {
public:
    EchoSession(Probe& probe, QString id) : m_probe(probe), m_id(std::move(id)) {
        m_serial = ++m_probe.created;
    }
    ~EchoSession() override { ++m_probe.destroyed; }

    CallOutcome call(const QString& className, const QString& method,
                     const QJsonArray& args) override {
        using Kind = CallOutcome::Kind;
        if (className != QLatin1String("Echo"))
            return CallOutcome::failure(Kind::NotFound, "no class " + className);
        if (method == QLatin1String("Args")) return CallOutcome::ok(args);
        if (method == QLatin1String("Session")) return CallOutcome::ok({m_id, m_serial});
        if (method == QLatin1String("Count")) return CallOutcome::ok({++m_count});
        if (method == QLatin1String("Refuse"))
            return CallOutcome::failure(Kind::Refused, "Not logged in.");
        if (method == QLatin1String("Bad"))
            return CallOutcome::failure(Kind::BadRequest, "1 argument expected");
        if (method == QLatin1String("Block")) {
            std::unique_lock<std::mutex> lock(m_probe.mutex);
            ++m_probe.blocked;
            m_probe.changed.notify_all();
            const bool opened = m_probe.changed.wait_for(
                lock, std::chrono::milliseconds(kPatienceMs), [this] { return m_probe.latchOpen; });
            return CallOutcome::ok({opened ? "released" : "gave up"});
        }
        if (method == QLatin1String("Busy")) {
            if (m_probe.inBusyCall.fetch_add(1) != 0) m_probe.overlapped = true;
            for (int i = 0; i < 200; ++i) QThread::yieldCurrentThread();
            m_probe.inBusyCall.fetch_sub(1);
            ++m_probe.busyCalls;
            return CallOutcome::ok({});
        }
        return CallOutcome::failure(Kind::NotFound, "no method Echo." + method);
    }

private:
    Probe& m_probe;
    QString m_id;
    int m_serial = 0;  // 1 for the first session object made, 2 for the second, ...
    int m_count = 0;
};

// Reads until the peer closes the connection (or the patience runs out).
QByteArray readUntilClosed(QTcpSocket& socket) {
    QByteArray bytes;
    const QDeadlineTimer deadline(kPatienceMs);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        bytes += socket.readAll();
    }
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
    if (!socket.waitForConnected(kPatienceMs)) return {};
    socket.write(bytes);
    socket.waitForBytesWritten(kPatienceMs);
    RawExchange result;
    result.answer = readUntilClosed(socket);
    result.closed = socket.state() != QAbstractSocket::ConnectedState;
    return result;
}

// The HTTP answers in a byte stream: status code, one header's value, body.
struct HttpAnswer {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QByteArray header(const QByteArray& name) const {
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }
};

QList<HttpAnswer> splitAnswers(QByteArray stream) {
    QList<HttpAnswer> answers;
    for (;;) {
        const qsizetype end = stream.indexOf("\r\n\r\n");
        if (end < 0) break;
        HttpAnswer answer;
        answer.head = stream.left(end);
        answer.status = answer.head.mid(9, 3).toInt();
        const qsizetype length = answer.header("Content-Length").toLongLong();
        answer.body = stream.mid(end + 4, length);
        stream.remove(0, end + 4 + length);
        answers.append(answer);
    }
    return answers;
}

class NetTest : public ::testing::Test {
protected:
    void TearDown() override {
        m_probe.openLatch();  // never leave a worker waiting
        m_tcp.reset();
        m_http.reset();
        m_hub.reset();
    }

    void startServer(int httpSessionTimeoutMs = kDefaultHttpSessionTimeoutMs,
                     const QString& certFile = {}, const QString& keyFile = {}) {
        m_hub = std::make_unique<SessionHub>(
            [this](const QString& id) { return std::make_unique<EchoSession>(m_probe, id); },
            [this](const QString& line) { m_log.append(line); }, httpSessionTimeoutMs, 4);
        m_tcp = std::make_unique<TcpTransport>(*m_hub);
        m_http = std::make_unique<HttpTransport>(*m_hub);
        ASSERT_TRUE(m_tcp->listen(QHostAddress::LocalHost, 0).ok());
        const Status http = m_http->listen(QHostAddress::LocalHost, 0, certFile, keyFile);
        ASSERT_TRUE(http.ok()) << http.error().toStdString();
    }

    // Runs a blocking client job on its own thread while this thread's event loop serves it.
    template <class F>
    auto offThread(F job) {
        auto future = std::async(std::launch::async, std::move(job));
        while (future.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return future.get();
    }

    // Serves events until the condition holds; false if it did not within the patience bound.
    bool serveUntil(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(kPatienceMs);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        return true;
    }

    int blockedCalls() {
        std::lock_guard<std::mutex> lock(m_probe.mutex);
        return m_probe.blocked;
    }

    bool logHas(const QString& part) const {
        for (const QString& line : m_log)
            if (line.contains(part)) return true;
        return false;
    }

    Result<QJsonArray> callOn(RpcClient& client, const QString& method,
                              const QJsonArray& args = {}) {
        return offThread([&] { return client.call(QStringLiteral("Echo"), method, args); });
    }

    std::unique_ptr<HttpRpcClient> httpClient() {
        auto client = std::make_unique<HttpRpcClient>(QStringLiteral("127.0.0.1"),
                                                      m_http->serverPort(), false);
        client->setCallTimeout(kPatienceMs);
        return client;
    }

    Probe m_probe;
    QStringList m_log;
    std::unique_ptr<SessionHub> m_hub;
    std::unique_ptr<TcpTransport> m_tcp;
    std::unique_ptr<HttpTransport> m_http;
};

TEST_F(NetTest, OutcomesMapToStatusesOnBothTransports) {
    startServer();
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
    const QJsonArray args{"x", 1, QJsonValue::Null, QJsonArray{true}, QJsonObject{{"k", "v"}}};
    auto http = httpClient();
    // TCP clients must stay on one thread: the whole table runs on one.
    offThread([&] {
        TcpRpcClient tcp;
        tcp.setCallTimeout(kPatienceMs);
        EXPECT_TRUE(tcp.connectTo("127.0.0.1", m_tcp->serverPort()).ok());
        for (RpcClient* client :
             {static_cast<RpcClient*>(&tcp), static_cast<RpcClient*>(http.get())}) {
            for (const Row& row : rows) {
                const Result<QJsonArray> result = client->call("Echo", row.method, args);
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
        EXPECT_EQ(first.call("Echo", "Count", {}).value(), QJsonArray{1});
        EXPECT_EQ(first.call("Echo", "Count", {}).value(), QJsonArray{2});
        EXPECT_EQ(second.call("Echo", "Count", {}).value(), QJsonArray{1});
        return 0;
    });  // both clients disconnect here
    EXPECT_EQ(m_probe.created, 2);
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 2; }));
    EXPECT_EQ(m_hub->sessionCount(), 0);
}

TEST_F(NetTest, TcpSessionOutlivesItsConnectionUntilTheRunningCallEnds) {
    startServer();
    const quint16 port = m_tcp->serverPort();
    auto caller = std::async(std::launch::async, [this, port] {
        QTcpSocket socket;
        socket.connectToHost("127.0.0.1", port);
        socket.waitForConnected(kPatienceMs);
        socket.write(encodeFrame(encodeRequest({1, "Echo", "Block", {}})));
        socket.waitForBytesWritten(kPatienceMs);
        std::unique_lock<std::mutex> lock(m_probe.mutex);
        m_probe.changed.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                                 [this] { return m_probe.blocked == 1; });
        return 0;  // closes the connection with the call running
    });
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    caller.get();
    ASSERT_TRUE(serveUntil([&] { return m_tcp->connectionCount() == 0; }));
    EXPECT_EQ(m_probe.destroyed, 0);
    m_probe.openLatch();
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 1; }));
}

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
    m_tcp->setMaxFrameBytes(1024);
    struct Row {
        const char* name;
        QByteArray bytes;
        QString logPart;
    };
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
    auto good = std::async(std::launch::async, [port, done = badOnesDone.get_future()] {
        TcpRpcClient client;
        client.connectTo("127.0.0.1", port);
        const bool before = client.call("Echo", "Count", {}).value() == QJsonArray{1};
        done.wait();
        return before && client.call("Echo", "Count", {}).value() == QJsonArray{2};
    });
    ASSERT_TRUE(serveUntil([&] { return m_probe.created == 1; }));
    for (const Row& row : rows) {
        m_log.clear();
        const RawExchange exchange = offThread([&] { return rawExchange(port, row.bytes); });
        EXPECT_TRUE(exchange.closed) << row.name;
        EXPECT_TRUE(exchange.answer.isEmpty()) << row.name;
        EXPECT_TRUE(logHas(row.logPart)) << row.name << ": " << m_log.join('|').toStdString();
        EXPECT_TRUE(logHas("127.0.0.1:")) << row.name;  // the peer is named
    }
    badOnesDone.set_value();
    ASSERT_TRUE(serveUntil(
        [&] { return good.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(good.get());
}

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
    EXPECT_NE(blocked.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    m_probe.openLatch();
    ASSERT_TRUE(serveUntil(
        [&] { return blocked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(blocked.get().value(), QJsonArray{"released"});

    // Four HTTP connections share one session id and call at once.
    auto first = httpClient();
    ASSERT_TRUE(callOn(*first, "Busy").ok());
    const QString id = first->sessionId();
    const quint16 httpPort = m_http->serverPort();
    const int createdBefore = m_probe.created;
    offThread([&] {
        std::vector<std::future<bool>> callers;
        for (int c = 0; c < 4; ++c)
            callers.push_back(std::async(std::launch::async, [id, httpPort] {
                HttpRpcClient client("127.0.0.1", httpPort, false);
                client.setSessionId(id);
                bool allOk = true;
                for (int i = 0; i < 25; ++i) allOk = client.call("Echo", "Busy", {}).ok() && allOk;
                return allOk && client.sessionId() == id;
            }));
        for (auto& caller : callers) EXPECT_TRUE(caller.get());
        return 0;
    });
    EXPECT_EQ(m_probe.busyCalls, 101);
    EXPECT_EQ(m_probe.created, createdBefore);
    EXPECT_FALSE(m_probe.overlapped);
}

TEST_F(NetTest, TakenPortIsAFailureNamingThePort) {
    startServer();
    TcpTransport tcp(*m_hub);
    HttpTransport http(*m_hub);
    const quint16 tcpPort = m_tcp->serverPort();
    const quint16 httpPort = m_http->serverPort();
    const Status tcpStatus = tcp.listen(QHostAddress::LocalHost, tcpPort);
    const Status httpStatus = http.listen(QHostAddress::LocalHost, httpPort);
    ASSERT_FALSE(tcpStatus.ok());
    ASSERT_FALSE(httpStatus.ok());
    EXPECT_TRUE(tcpStatus.error().contains(QString::number(tcpPort)))
        << tcpStatus.error().toStdString();
    EXPECT_TRUE(tcpStatus.error().contains("in use")) << tcpStatus.error().toStdString();
    EXPECT_TRUE(httpStatus.error().contains(QString::number(httpPort)));
}

TEST_F(NetTest, HttpPostGetAndPercentEncodedPath) {
    startServer();
    auto client = httpClient();
    const QJsonArray args{"مدير", 12.5};
    EXPECT_EQ(callOn(*client, "Args", args).value(), args);

    const quint16 port = m_http->serverPort();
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
    const QByteArray close = "Host: h\r\nConnection: close\r\n";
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
        ASSERT_EQ(answers.size(), 1) << row.name << ": " << exchange.answer.left(300).toStdString();
        EXPECT_EQ(answers[0].status, row.status) << row.name;
        EXPECT_TRUE(exchange.closed) << row.name;
        const QJsonObject body = QJsonDocument::fromJson(answers[0].body).object();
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
    EXPECT_EQ(first[0].toString(), client->sessionId());
    EXPECT_EQ(callOn(*client, "Session").value(), first);  // same session object

    auto other = httpClient();
    other->setSessionId(client->sessionId());
    EXPECT_EQ(callOn(*other, "Session").value(), first);  // another connection, same session

    client->setSessionId(QStringLiteral("0123456789abcdef0123456789abcdef"));
    const QJsonArray renewed = callOn(*client, "Session").value();
    EXPECT_NE(client->sessionId(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(renewed[0].toString(), client->sessionId());
    EXPECT_NE(renewed[1], first[1]);
    EXPECT_EQ(m_probe.created, 2);
}

TEST_F(NetTest, IdleHttpSessionExpiresButNotUnderARunningCall) {
    startServer(200);
    auto client = httpClient();
    ASSERT_TRUE(callOn(*client, "Count").ok());
    const QString expiredId = client->sessionId();
    ASSERT_TRUE(serveUntil([&] { return m_probe.destroyed == 1; }));
    EXPECT_TRUE(logHas("expired"));
    EXPECT_FALSE(logHas(expiredId));  // the log names a session without giving away its key
    EXPECT_EQ(callOn(*client, "Count").value(), QJsonArray{1});  // a fresh session
    EXPECT_NE(client->sessionId(), expiredId);

    // A call held for many timeouts keeps its session alive.
    const quint16 port = m_http->serverPort();
    const QString id = client->sessionId();
    auto held = std::async(std::launch::async, [port, id] {
        HttpRpcClient c("127.0.0.1", port, false);
        c.setSessionId(id);
        const bool ok = c.call("Echo", "Block", {}).ok();
        return ok && c.sessionId() == id;
    });
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    QDeadlineTimer severalTimeouts(1000);
    serveUntil([&] { return severalTimeouts.hasExpired(); });
    EXPECT_EQ(m_probe.destroyed, 1);
    m_probe.openLatch();
    ASSERT_TRUE(serveUntil(
        [&] { return held.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_TRUE(held.get());
    EXPECT_TRUE(serveUntil([&] { return m_probe.destroyed == 2; }));
}

TEST_F(NetTest, HttpKeepAlivePipeliningAndClose) {
    startServer();
    const quint16 port = m_http->serverPort();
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
    ASSERT_EQ(answers.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[i].status, 200);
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
    m_http->shutdown();
    ASSERT_TRUE(m_http->listen(QHostAddress::LocalHost, port).ok());
    EXPECT_EQ(callOn(*client, "Count").value(), QJsonArray{2});
}

TEST_F(NetTest, HttpOverTlsWithASelfSignedCertificate) {
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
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
    startServer(kDefaultHttpSessionTimeoutMs, cert, key);
    ASSERT_TRUE(m_http->usesTls());

    HttpRpcClient trusting("127.0.0.1", m_http->serverPort(), true);
    ASSERT_TRUE(trusting.addCaCertificateFile(cert).ok());
    EXPECT_EQ(callOn(trusting, "Args", {"secret"}).value(), QJsonArray{"secret"});
    const QJsonArray session = callOn(trusting, "Session").value();
    EXPECT_EQ(session[0].toString(), trusting.sessionId());

    HttpRpcClient distrusting("127.0.0.1", m_http->serverPort(), true);
    const Result<QJsonArray> refused = callOn(distrusting, "Args");
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(distrusting.lastStatus(), 0);
    EXPECT_TRUE(serveUntil([&] { return logHas("TLS handshake"); }));

    HttpRpcClient unverified("127.0.0.1", m_http->serverPort(), true);
    unverified.setPeerVerifyMode(QSslSocket::VerifyNone);
    EXPECT_TRUE(callOn(unverified, "Args").ok());

    HttpRpcClient plain("127.0.0.1", m_http->serverPort(), false);
    plain.setCallTimeout(kPatienceMs);
    EXPECT_FALSE(callOn(plain, "Args").ok());
}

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
    ASSERT_TRUE(callOn(*http, "Count").ok());
    ASSERT_TRUE(serveUntil([&] { return blockedCalls() == 1; }));
    m_probe.openLatch();
    m_hub->stop();  // the held call's answer is never handed back: its connection is gone
    EXPECT_EQ(m_probe.destroyed, m_probe.created);
    EXPECT_EQ(m_hub->sessionCount(), 0);
    EXPECT_FALSE(m_tcp->isListening());
    EXPECT_FALSE(m_http->isListening());
    ASSERT_TRUE(serveUntil(
        [&] { return caller.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(caller.get(), std::make_pair(false, 0));
    const bool reconnected =
        offThread([port] { return TcpRpcClient().connectTo("127.0.0.1", port, 2000).ok(); });
    EXPECT_FALSE(reconnected);
}

}  // namespace
}  // namespace quorvane
