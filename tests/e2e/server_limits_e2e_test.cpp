// End-to-end: the limits against exhaustion of the real QuorvaneSvr: the Port settings of the
// connection file reach both transports, TLS on the TCP port, the failed login's reason kept for
// ErrorMessage, and the descriptor limit (the server waits without spinning and serves again).
#include "server_process.h"

#include "common/text_codec.h"
#include "protocol/frame.h"
#include "protocol/message.h"
#include "protocol/rpc_client.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace quorvane {
namespace {

const QString kAdminPassword = QStringLiteral("Limits-Pass1");
constexpr int kPatienceMs = 30000;

QString encu(const QString& text) {
    return *encodePasswordText(urlEncode(text));
}

std::string str(const QString& s) {
    return s.toStdString();
}

bool login(RpcClient& client, const QString& password = kAdminPassword) {
    const auto r = client.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                               {encu(QStringLiteral("Admin")), encu(password)});
    return r && r->at(0).toBool();
}

// Appends a [Port] section with these lines to the server's connection file.
void addPortSettings(const ServerProcess& server, const QByteArray& lines) {
    QFile file(server.connectionFile());
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("\n[Port]\n" + lines);
}

// Whether the server closes the connection within ms.
bool closedWithin(QTcpSocket& socket, int ms) {
    const QDeadlineTimer deadline(ms);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        socket.readAll();
    }
    return socket.state() != QAbstractSocket::ConnectedState;
}

std::unique_ptr<QTcpSocket> connectTo(quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    socket->waitForConnected(kPatienceMs);
    return socket;
}

// The HTTP status of one request sent on a fresh connection (0 when none came).
int httpStatus(quint16 port, const QByteArray& request) {
    auto socket = connectTo(port);
    socket->write(request);
    QByteArray answer;
    while (!answer.contains("\r\n") && socket->waitForReadyRead(kPatienceMs))
        answer += socket->readAll();
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// User plus system time of a process so far, in seconds.
double cpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(sysconf(_SC_CLK_TCK));
}

TEST(ServerLimits, PortSettingsOfTheConnectionFileReachBothTransports) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    addPortSettings(server, "ReadTimeoutMs=300\nLoginTimeoutMs=400\nMaxBytesBeforeLogin=2048\n");
    ASSERT_TRUE(server.start()) << str(server.output());
    const QJsonArray bigArgs{QString(4000, u'a')};
    const QByteArray bigBody = QJsonDocument(bigArgs).toJson(QJsonDocument::Compact);

    // A frame that never completes is closed after the read timeout.
    auto half = connectTo(server.tcpPort());
    half->write(encodeFrame("{\"id\":1}").left(6));
    EXPECT_TRUE(closedWithin(*half, 10000));

    // Before login a frame or body above 2048 bytes is refused.
    auto raw = connectTo(server.tcpPort());
    raw->write(encodeFrame(encodeRequest({1, "TMethodAdmin", "GetVersion", bigArgs})));
    EXPECT_TRUE(closedWithin(*raw, 10000));
    EXPECT_EQ(
        httpStatus(server.httpPort(),
                   "POST /datasnap/rest/TMethodAdmin/GetVersion HTTP/1.1\r\nContent-Length: " +
                       QByteArray::number(bigBody.size()) + "\r\n\r\n" + bigBody),
        413);

    // The desktop client's way: the version, a while at the login window (longer than the login
    // timeout: the server closes the idle connection), then the login on a new connection, and
    // then large requests are fine.
    TcpRpcClient client;
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    ASSERT_TRUE(client.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {}));
    QThread::msleep(1200);
    ASSERT_TRUE(login(client));
    const auto big =
        client.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), bigArgs);
    EXPECT_EQ(client.lastStatus(), 400) << str(big.error());  // answered: too many arguments
    QThread::msleep(1200);  // a logged-in TCP connection is not closed for idleness
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(client.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {}));
    EXPECT_EQ(server.stop(), 0) << str(server.output());
}

TEST(ServerLimits, AnUnreadablePortSettingStopsTheStart) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    addPortSettings(server, "MaxConnectionsPerAddress=many\n");
    const Status started = server.start();
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().contains(QStringLiteral("MaxConnectionsPerAddress")))
        << str(started.error());
}

TEST(ServerLimits, TheTcpPortSpeaksTlsWhenTheConnectionFileNamesACertificate) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    const QString cert = server.dataDir() + QStringLiteral("server.crt");
    const QString key = server.dataDir() + QStringLiteral("server.key");
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                   "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "2",
                   "-keyout", key, "-out", cert});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    addPortSettings(server, ("Certificate=" + cert + "\nKey=" + key + "\n").toUtf8());
    ASSERT_TRUE(server.start()) << str(server.output());

    TcpRpcClient tls;
    tls.setUseTls(true);
    ASSERT_TRUE(tls.addCaCertificateFile(cert));
    ASSERT_TRUE(tls.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    EXPECT_TRUE(login(tls));
    const auto version = tls.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {});
    ASSERT_TRUE(version) << str(version.error());

    // Plain frames are not spoken on a TLS port.
    TcpRpcClient plain;
    plain.setCallTimeout(5000);
    ASSERT_TRUE(plain.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    EXPECT_FALSE(plain.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {}));
    EXPECT_EQ(server.stop(), 0) << str(server.output());
}

TEST(ServerLimits, TheReasonOfAFailedHttpLoginOutlivesSessionlessRequests) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    ASSERT_TRUE(server.start()) << str(server.output());
    HttpRpcClient client(QStringLiteral("127.0.0.1"), server.httpPort(), false);
    EXPECT_FALSE(login(client, QStringLiteral("wrong")));
    // Others keep making sessions meanwhile (fewer than the caps).
    for (int i = 0; i < 50; ++i) {
        HttpRpcClient passer(QStringLiteral("127.0.0.1"), server.httpPort(), false);
        ASSERT_TRUE(passer.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {}));
    }
    const auto reason =
        client.call(QStringLiteral("TUserSecurity"), QStringLiteral("ErrorMessage"), {});
    ASSERT_TRUE(reason) << str(reason.error());
    EXPECT_EQ(reason->at(0).toString(), QStringLiteral("Incorrect user name or password."));
    EXPECT_EQ(server.stop(), 0) << str(server.output());
}

TEST(ServerLimits, AtTheDescriptorLimitTheServerWaitsWithoutSpinningAndServesAgain) {
#if defined(__SANITIZE_ADDRESS__)
    // The undefined-behaviour checker opens a pipe to check an object's type the first time it
    // meets it; with no descriptor left it reports a false error and stops the server.
    GTEST_SKIP() << "not meaningful under the sanitizers, which need descriptors of their own";
#endif
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    server.setChildSetup([] {
        const rlimit limit{64, 64};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    ASSERT_TRUE(server.start()) << str(server.output());

    // More connections than the server has descriptors for; those it cannot accept wait in the
    // listening queue (or are not even connected).
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < 100; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server.tcpPort());
        socket->waitForConnected(1000);
        flood.push_back(std::move(socket));
    }
    QThread::msleep(500);
    const double before = cpuSeconds(server.pid());
    QThread::msleep(2000);
    const double used = cpuSeconds(server.pid()) - before;
    ASSERT_GE(before, 0);
    // Spinning on the listening socket costs a whole core; waiting costs next to nothing.
    EXPECT_LT(used, 0.5) << "CPU seconds in 2 s at the descriptor limit";

    for (auto& socket : flood) socket->abort();
    flood.clear();
    TcpRpcClient client;
    client.setCallTimeout(kPatienceMs);
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    const auto version =
        client.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {});
    EXPECT_TRUE(version) << str(version.error());
    EXPECT_TRUE(login(client));
    EXPECT_EQ(server.stop(), 0) << str(server.output());
    // The spare descriptors the listener let go of carried the log line.
    QFile log(server.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("cannot accept connections: Too many open files"));
}

}  // namespace
}  // namespace quorvane
