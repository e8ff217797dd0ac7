// The capture port as a receiver uses it: settings made from the line settings, and bytes
// arriving over real TCP connections (from the real PBX simulator and from sockets of the
// test) and over a real pseudo-terminal pair.
#include "capture/port/capture_port.h"

#include "process_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {
namespace {

// Thirty seconds, the limit for a killed child process to end; the wait returns as soon as the
// process is gone.
constexpr int kWaitMs = 30000;

using test::ensureCoreApp;
using test::PtyPair;
using test::waitFor;

// Lets queued events run (deferred deletes, socket notifications) without waiting for anything.
void settle() {
    // Twenty rounds of 5 ms, about 100 ms in all. Tests call this before checking that a count has
    // stayed the same, because a signal that should not come cannot be waited for.
    for (int i = 0; i < 20; ++i) {
        QEventLoop loop;
        // The timer is the only thing that ends exec() here. The loop is also its receiver, so it
        // cannot fire on a loop that is already destroyed.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

QString samplePath(const char* file) {
    return QStringLiteral(QUORVANE_SAMPLES_DIR "/") + QString::fromLatin1(file);
}

// A non-void function cannot use ASSERT, so a file that does not open marks the test failed and
// yields an empty array, and the caller runs on with that.
QByteArray readSample(const char* file) {
    QFile f(samplePath(file));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    return f.readAll();
}

// A TCP port that nobody listens on right now.
quint16 freePort() {
    // Listening on port 0 makes the system pick a number. The server closes when it goes out of
    // scope, so the number is free on return but not reserved: use it soon.
    QTcpServer s;
    EXPECT_TRUE(s.listen(QHostAddress::Any, 0));
    return s.serverPort();
}

// Everything a port reported, in order.
struct Recorder {
    // Build the recorder before open(), since a client port reports its connection while open() is
    // still running. The lambdas keep this object's address, so it must not be copied or moved
    // afterwards.
    explicit Recorder(CapturePort& port) {
        QObject::connect(&port, &CapturePort::dataReceived, &port,
                         [this](const QByteArray& b) { data += b; });
        QObject::connect(&port, &CapturePort::connected, &port, [this] { ++connects; });
        QObject::connect(&port, &CapturePort::disconnected, &port, [this] { ++disconnects; });
        QObject::connect(&port, &CapturePort::errorOccurred, &port,
                         [this](const QString& e) { errors.append(e); });
        // The byte count and the open state are taken inside the signal handler. Read later by the
        // test, they could not show whether data came after the loss or whether the port was
        // closed before it was reported.
        QObject::connect(&port, &CapturePort::linkLost, &port, [this, &port] {
            ++losses;
            bytesAtLoss = data.size();
            openAtLoss = port.isOpen();
        });
    }
    QByteArray data;
    int connects = 0;
    int disconnects = 0;
    int losses = 0;
    // Neither this start value nor the one of openAtLoss is what a correct loss leaves behind, so
    // a check on them fails if linkLost never ran.
    qsizetype bytesAtLoss = -1;
    bool openAtLoss = true;
    QStringList errors;
};

// The PBX simulator as a child process.
struct Sim : test::ChildProcess {
    explicit Sim(const QStringList& args)
        : ChildProcess(QStringLiteral(QUORVANE_PBXSIM_PATH), args) {}
};

// A port for the pseudo-terminal's near end, as serial port number 2.
void useNearEnd(CapturePort& port, const PtyPair& pty) {
    SerialDeviceMap map;
    // The map counts from 0 and port numbers from 1, so index 1 belongs to port number 2. The
    // other end, ends[0], stays free for the test or the simulator.
    map.devices[1] = pty.ends[1];
    port.setSerialDevices(map);
    port.setPortNumber(2);
    port.setLayer(CapturePort::Layer::Serial);
}

void useTcp(CapturePort& port, CapturePort::SocketMode mode, quint16 tcpPort,
            const QString& address = QStringLiteral("127.0.0.1")) {
    port.setLayer(CapturePort::Layer::Tcp);
    port.setSocketMode(mode);
    port.setAddress(address);
    // The service is text because the port accepts more than valid numbers here; the failure cases
    // replace it with a name and with a number out of range.
    port.setService(QString::number(tcpPort));
}

// --- settings ------------------------------------------------------------------------------

TEST(SerialDeviceMap, ConfiguredDevicesAndDefaults) {
    // A number looks up index number - 1, and an entry without a configured device falls back to
    // /dev/ttyS with that same index. Number 4 finds devices[3], /dev/pts/7, while number 3 finds
    // nothing and gives /dev/ttyS2.
    SerialDeviceMap map;
    map.devices[0] = QStringLiteral("/dev/ttyUSB0");
    map.devices[3] = QStringLiteral("/dev/pts/7");
    struct Case {
        int number;
        const char* device;
    };
    const std::vector<Case> cases = {{1, "/dev/ttyUSB0"}, {2, "/dev/ttyS1"}, {3, "/dev/ttyS2"},
                                     {4, "/dev/pts/7"},   {5, "/dev/ttyS4"}, {9, "/dev/ttyS8"}};
    for (const Case& c : cases)
        EXPECT_EQ(map.deviceFor(c.number), QString::fromLatin1(c.device)) << c.number;
    EXPECT_EQ(SerialDeviceMap().deviceFor(1), QStringLiteral("/dev/ttyS0"));
}

TEST(ConfigurePort, MapsEveryLineSetting) {
    using P = CapturePort::Parity;
    using F = CapturePort::SoftwareFlow;
    using L = CapturePort::Layer;
    using M = CapturePort::SocketMode;
    // The record as stored, followed by the values the port's getters must return after
    // ConfigurePort.
    struct Case {
        CommSetupRec in;
        int portNumber, baud, dataBits, stopBits;
        P parity;
        bool dtr, rts, dsr, cts;
        F flow;
        L layer;
        M mode;
    };
    // Fills a record from positional arguments, so the order must match the rows below: port,
    // speed, data bits, parity, stop bits, DTR, RTS, DSR, CTS, software flow, address, service,
    // connection type, client.
    auto rec = [](int commPort, int baud, int dataBits, int parity, int stopBits, bool dtr,
                  bool rts, bool dsr, bool cts, int sw, const char* ip, const char* service,
                  int connType, bool client) {
        CommSetupRec r;
        r.CommPort = commPort;
        r.BaudRate = baud;
        r.DataBits = dataBits;
        r.Parity = parity;
        r.StopBits = stopBits;
        r.UseDTR = dtr;
        r.UseRTS = rts;
        r.ReqDSR = dsr;
        r.ReqCTS = cts;
        r.SwFlowOption = sw;
        r.PBX_IP = QString::fromLatin1(ip);
        r.PBX_Port = QString::fromLatin1(service);
        r.Conn_Type = uint8_t(connType);
        r.NModeClient = client;
        return r;
    };
    // Several stored values are choice indexes, not the settings themselves. CommPort 0 is port 1;
    // DataBits adds 5, so 3 means 8 bits; StopBits 0 and 1 mean 1 and 2. Parity runs even, mark,
    // none, odd, space from 0, and software flow runs both, none, receive, transmit from 0.
    const std::vector<Case> cases = {
        // The stored defaults: Com1, 2400 8N1, no flow, serial, client.
        {rec(0, 2400, 3, 2, 0, false, false, false, false, 1, "192.168.1.1", "23", 1, true), 1,
         2400, 8, 1, P::None, false, false, false, false, F::None, L::Serial, M::Client},
        // Parity 0 even, 7 bits, the "1.5" stop-bit choice passes 2, software flow both, TCP.
        {rec(1, 9600, 2, 0, 1, true, false, false, false, 0, "10.0.0.5", "2300", 2, true), 2, 9600,
         7, 2, P::Even, true, false, false, false, F::Both, L::Tcp, M::Client},
        {rec(2, 1200, 0, 1, 0, false, true, false, false, 2, "10.0.0.6", "9000", 2, false), 3, 1200,
         5, 1, P::Mark, false, true, false, false, F::Receive, L::Tcp, M::Server},
        {rec(3, 115200, 1, 3, 0, false, false, true, false, 3, "", "", 0, false), 4, 115200, 6, 1,
         P::Odd, false, false, true, false, F::Transmit, L::Serial, M::Server},
        // Conn_Type other than 2 is serial; the four hardware flags together.
        {rec(0, 0, 3, 4, 1, true, true, true, true, 1, "a", "b", 7, true), 1, 0, 8, 2, P::Space,
         true, true, true, true, F::None, L::Serial, M::Client},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        CapturePort port;
        // Lowered first so that the later check proves ConfigurePort raises RTS itself. It must do
        // so even in rows where UseRTS is false: the state of the signal is separate from its use
        // for flow control.
        port.setRts(false);
        ConfigurePort(port, c.in);
        EXPECT_EQ(port.portNumber(), c.portNumber) << i;
        EXPECT_EQ(port.baudRate(), c.baud) << i;
        EXPECT_EQ(port.dataBits(), c.dataBits) << i;
        EXPECT_EQ(port.stopBits(), c.stopBits) << i;
        EXPECT_EQ(port.parity(), c.parity) << i;
        EXPECT_EQ(port.hardwareFlow().useDtr, c.dtr) << i;
        EXPECT_EQ(port.hardwareFlow().useRts, c.rts) << i;
        EXPECT_EQ(port.hardwareFlow().requireDsr, c.dsr) << i;
        EXPECT_EQ(port.hardwareFlow().requireCts, c.cts) << i;
        EXPECT_EQ(port.softwareFlow(), c.flow) << i;
        EXPECT_TRUE(port.rts()) << i;
        EXPECT_EQ(port.address(), c.in.PBX_IP) << i;
        EXPECT_EQ(port.service(), c.in.PBX_Port) << i;
        EXPECT_EQ(port.layer(), c.layer) << i;
        EXPECT_EQ(port.socketMode(), c.mode) << i;
        // No device map was set, so the default name applies. It follows the port number even in
        // the TCP rows: CommPort 1 gives number 2 and /dev/ttyS1.
        EXPECT_EQ(port.serialDevicePath(), QStringLiteral("/dev/ttyS%1").arg(c.portNumber - 1))
            << i;
        // Configuring only stores settings; opening remains a separate step for the caller.
        EXPECT_FALSE(port.isOpen()) << i;
    }
}

TEST(ConfigurePort, ClosesAnOpenPortQuietly) {
    ensureCoreApp();
    CapturePort port;
    Recorder rec(port);
    // Server mode opens without any peer, which makes it the simplest way to get an open port
    // here.
    useTcp(port, CapturePort::SocketMode::Server, freePort());
    ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
    ASSERT_TRUE(port.isOpen());
    CommSetupRec s;
    s.Conn_Type = 2;
    s.PBX_Port = QStringLiteral("23");
    // ConfigurePort has to close the listening port before it takes the new settings. The service
    // 23 is only stored, since nothing opens the port again.
    ConfigurePort(port, s);
    EXPECT_FALSE(port.isOpen());
    settle();
    // A close caused by new settings is the program's own doing, so it must count neither as a
    // lost link nor as a disconnect.
    EXPECT_EQ(rec.losses, 0);
    EXPECT_EQ(rec.disconnects, 0);
}

// --- opening fails with the reason --------------------------------------------------------

TEST(CapturePortOpen, FailuresNameTheReason) {
    ensureCoreApp();
    // This server has to live until the end of the loop: it holds the port that the "listening
    // port taken" case tries to listen on.
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::Any, 0));
    const quint16 takenPort = taken.serverPort();
    const quint16 refusedPort = freePort();
    PtyPair pty;
    ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";

    // Each setup runs on a fresh port, and each fragment in mustContain has to appear in the
    // error. Some setups capture the terminal pair and port numbers by reference, so those must
    // outlive the table.
    struct Case {
        const char* name;
        std::function<void(CapturePort&)> setup;
        QStringList mustContain;
    };
    const std::vector<Case> cases = {
        {"missing serial device",
         [](CapturePort& p) {
             SerialDeviceMap map;
             map.devices[0] = QStringLiteral("/nonexistent/ttyQ0");
             p.setSerialDevices(map);
             p.setPortNumber(1);
         },
         {QStringLiteral("Cannot open /nonexistent/ttyQ0: ")}},
        {"nine data bits",
         [&](CapturePort& p) {
             // The terminal itself exists and can be opened, so the failure can only come from the
             // data bits. The setter takes 9 without complaint; open() is where it is refused.
             useNearEnd(p, pty);
             p.setDataBits(9);
         },
         {pty.ends[1], QStringLiteral("9 data bits")}},
        {"refused connection",
         [&](CapturePort& p) { useTcp(p, CapturePort::SocketMode::Client, refusedPort); },
         {QStringLiteral("127.0.0.1"), QString::number(refusedPort), QStringLiteral("refused")}},
        {"unknown service",
         [](CapturePort& p) {
             // Port 1 is only a filler that the next line overwrites with a service name.
             useTcp(p, CapturePort::SocketMode::Client, 1);
             p.setService(QStringLiteral("no-such-service-here"));
         },
         {QStringLiteral("Unknown service"), QStringLiteral("no-such-service-here")}},
        {"port out of range",
         [](CapturePort& p) {
             useTcp(p, CapturePort::SocketMode::Server, 1);
             // Ports end at 65535. Cut down to 16 bits, 70000 would become 4464 and the port would
             // listen there without a word, so the value has to be refused and named as it was
             // given.
             p.setService(QStringLiteral("70000"));
         },
         {QStringLiteral("70000")}},
        {"no address",
         [](CapturePort& p) { useTcp(p, CapturePort::SocketMode::Client, 2300, QString()); },
         {QStringLiteral("2300"), QStringLiteral("no address")}},
        {"listening port taken",
         [&](CapturePort& p) { useTcp(p, CapturePort::SocketMode::Server, takenPort); },
         {QString::number(takenPort), QStringLiteral("in use")}},
    };
    for (const Case& c : cases) {
        CapturePort port;
        Recorder rec(port);
        c.setup(port);
        const Status st = port.open();
        EXPECT_FALSE(st.ok()) << c.name;
        EXPECT_FALSE(port.isOpen()) << c.name;
        // The returned status and errorString() must carry the same text, so a caller may use
        // either.
        EXPECT_EQ(port.errorString(), st.error()) << c.name;
        EXPECT_FALSE(st.error().endsWith(QStringLiteral(": "))) << c.name;  // a reason follows
        for (const QString& part : c.mustContain)
            EXPECT_TRUE(st.error().contains(part)) << c.name << ": " << st.error().toStdString();
        // A failed open never had a link, so it reports neither a connection nor a loss.
        EXPECT_EQ(rec.connects, 0) << c.name;
        EXPECT_EQ(rec.losses, 0) << c.name;
    }
}

// --- TCP client ----------------------------------------------------------------------------

TEST(CapturePortTcpClient, ReceivesTheSimulatorThenLosesTheLink) {
    ensureCoreApp();
    const QByteArray file = readSample("panasonic-kx-ta308.txt");
    // Extra simulator arguments and the exact bytes that must arrive before the link ends.
    struct Case {
        QStringList extra;
        QByteArray expected;
    };
    // Everything three times, then the simulator closes; and a link cut in the middle of a record.
    const std::vector<Case> cases = {
        {{QStringLiteral("--repeat"), QStringLiteral("3")}, file.repeated(3)},
        {{QStringLiteral("--cut-after-bytes"), QStringLiteral("37")}, file.left(37)},
    };
    for (const Case& c : cases) {
        const std::string name = c.extra.join(u' ').toStdString();
        // With port 0 the simulator listens on a number the system picks, which listeningPort()
        // then returns. This avoids a clash with other programs on the machine.
        Sim sim(QStringList{QStringLiteral("--file"), samplePath("panasonic-kx-ta308.txt"),
                            QStringLiteral("--tcp-server"), QStringLiteral("0")} +
                c.extra);
        const quint16 simPort = sim.listeningPort();
        ASSERT_NE(simPort, 0) << name;
        CapturePort port;
        Recorder rec(port);
        useTcp(port, CapturePort::SocketMode::Client, simPort);
        ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
        EXPECT_TRUE(port.isOpen());
        // Checked without waiting: in client mode open() returns only once the connection stands,
        // and connected has been emitted by then.
        EXPECT_EQ(rec.connects, 1) << name;
        // Waits for the loss and not for a byte count, so that surplus bytes would show in the
        // comparison below. In the second case exactly 37 bytes must arrive, although they end
        // inside a record.
        ASSERT_TRUE(waitFor([&] { return rec.losses > 0; })) << name;
        EXPECT_EQ(rec.data, c.expected) << name;
        // All bytes were delivered before the loss, and the port was closed when it came.
        EXPECT_EQ(rec.bytesAtLoss, c.expected.size()) << name;
        EXPECT_FALSE(rec.openAtLoss) << name;
        EXPECT_FALSE(port.isOpen()) << name;
        // In client mode the peer's closing gives one disconnect, one loss and one error text, and
        // that text names address and port.
        EXPECT_EQ(rec.disconnects, 1) << name;
        ASSERT_EQ(rec.errors.size(), 1) << name;
        EXPECT_TRUE(rec.errors[0].contains(QStringLiteral("127.0.0.1")) &&
                    rec.errors[0].contains(QString::number(simPort)))
            << rec.errors[0].toStdString();
        EXPECT_EQ(port.errorString(), rec.errors[0]);
        settle();
        EXPECT_EQ(rec.losses, 1) << name;  // reported once
        sim.finish();
    }
}

TEST(CapturePortTcpClient, WritesReachThePeer) {
    ensureCoreApp();
    QTcpServer pbx;
    ASSERT_TRUE(pbx.listen(QHostAddress::LocalHost, 0));
    CapturePort port;
    Recorder rec(port);
    useTcp(port, CapturePort::SocketMode::Client, pbx.serverPort());
    ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
    ASSERT_TRUE(waitFor([&] { return pbx.hasPendingConnections(); }));
    // The server is the parent of the sockets it hands out. The pointer is declared after the
    // server and so deletes the socket first, which takes it off the parent's list and prevents a
    // second delete.
    std::unique_ptr<QTcpSocket> peer(pbx.nextPendingConnection());
    // Four letters plus CR and LF make 6 bytes; write() returns the number it accepted.
    EXPECT_EQ(port.write("ping\r\n"), 6);
    QByteArray got;
    // TCP keeps no message borders, so the text may come in pieces. Each try adds what is there
    // until all 6 bytes are in.
    ASSERT_TRUE(waitFor([&] {
        got += peer->readAll();
        return got.size() >= 6;
    }));
    EXPECT_EQ(got, QByteArray("ping\r\n"));
    peer->write("pong");
    ASSERT_TRUE(waitFor([&] { return rec.data.size() >= 4; }));
    EXPECT_EQ(rec.data, QByteArray("pong"));
}

// --- TCP server ----------------------------------------------------------------------------

TEST(CapturePortTcpServer, TakesSuccessiveConnectionsFromTheSimulator) {
    ensureCoreApp();
    const QByteArray iwatsu = readSample("iwatsu.txt");
    const QByteArray general = readSample("general.txt");
    CapturePort port;
    Recorder rec(port);
    const quint16 listenPort = freePort();
    // An empty address is fine for listening, whereas a client without one fails to open.
    useTcp(port, CapturePort::SocketMode::Server, listenPort, QString());
    ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
    const QString target = QStringLiteral("127.0.0.1:%1").arg(listenPort);

    // Two runs one after the other, then a run whose link is cut every 100 bytes and that
    // connects again each time: each connection is taken, nothing lost or doubled.
    struct Run {
        // One simulator run: the sample it sends, its extra arguments and the bytes that must
        // arrive from it.
        const char* file;
        QStringList extra;
        QByteArray bytes;
    };
    const std::vector<Run> runs = {
        {"iwatsu.txt", {}, iwatsu},
        {"general.txt", {}, general},
        {"iwatsu.txt",
         {QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--cut-after-bytes"),
          QStringLiteral("100"), QStringLiteral("--reconnect")},
         iwatsu.repeated(2)},
    };
    // Both totals grow over the runs because the port and its recorder serve all of them and are
    // never reset.
    QByteArray expected;
    int connections = 0;
    for (const Run& r : runs) {
        Sim sim(QStringList{QStringLiteral("--file"), samplePath(r.file),
                            QStringLiteral("--tcp-client"), target} +
                r.extra);
        expected += r.bytes;
        // The simulator ends first, but its last bytes may still be waiting in the socket, so the
        // counts are only compared after the wait below.
        EXPECT_EQ(sim.finish(), 0) << sim.err.toStdString();
        // The sender's own report says how many connections it made, which saves working that out
        // from file size and cut length.
        static const QRegularExpression over(QStringLiteral("over (\\d+) connection"));
        const auto m = over.match(sim.err);
        ASSERT_TRUE(m.hasMatch()) << sim.err.toStdString();
        connections += m.captured(1).toInt();
        // Both conditions are needed: the last byte can arrive before the end of its connection
        // has been noticed.
        EXPECT_TRUE(waitFor([&] {
            return rec.data.size() >= expected.size() && rec.disconnects == connections;
        })) << r.file;
        EXPECT_EQ(rec.data, expected) << r.file;
        EXPECT_EQ(rec.connects, connections) << r.file;
        // A PBX that hangs up ends only its own connection; the server goes on listening for the
        // next one.
        EXPECT_TRUE(port.isOpen()) << r.file;
    }
    // One connection for each of the first two runs makes 2, so a total above 3 shows that the
    // third run really came back at least once after a cut.
    EXPECT_GT(connections, 3);
    EXPECT_EQ(rec.losses, 0);
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join(u'\n').toStdString();
}

TEST(CapturePortTcpServer, ANewConnectionReplacesTheOldPeer) {
    ensureCoreApp();
    CapturePort port;
    Recorder rec(port);
    const quint16 listenPort = freePort();
    useTcp(port, CapturePort::SocketMode::Server, listenPort);
    ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, listenPort);
    ASSERT_TRUE(waitFor([&] { return rec.connects == 1; }));
    first.write("old-");
    ASSERT_TRUE(waitFor([&] { return rec.data.size() >= 4; }));

    // The PBX comes back on a new connection while the old one still looks alive.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, listenPort);
    ASSERT_TRUE(waitFor([&] { return rec.connects == 2; }));
    // The first socket never disconnects by itself, so reaching this state proves that the port
    // dropped it in favour of the new one.
    EXPECT_TRUE(waitFor([&] { return first.state() == QAbstractSocket::UnconnectedState; }))
        << "the old peer was not closed";
    second.write("new");
    ASSERT_TRUE(waitFor([&] { return rec.data.size() >= 7; }));
    // Four old bytes and three new ones, 7 in all, in order of arrival: changing the peer must not
    // discard what was already received.
    EXPECT_EQ(rec.data, QByteArray("old-new"));
    // Writes must go to the newest peer, which is why the answer is read from the second socket.
    EXPECT_EQ(port.write("ack"), 3);
    QByteArray got;
    ASSERT_TRUE(waitFor([&] {
        got += second.readAll();
        return got.size() >= 3;
    }));
    EXPECT_EQ(got, QByteArray("ack"));

    second.disconnectFromHost();
    // This one disconnect belongs to the second socket. Being replaced is not reported as a
    // disconnect, so the first socket must have added none.
    ASSERT_TRUE(waitFor([&] { return rec.disconnects == 1; }));
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(rec.losses, 0);
    // An open server port without a peer refuses the write with -1 and neither queues it for the
    // next connection nor raises an error.
    EXPECT_EQ(port.write("x"), -1);  // no PBX connected now
    EXPECT_TRUE(rec.errors.isEmpty()) << rec.errors.join(u'\n').toStdString();
}

// --- close() -------------------------------------------------------------------------------

TEST(CapturePortClose, EndsTheLinkWithoutReportingALoss) {
    ensureCoreApp();
    for (const auto mode : {CapturePort::SocketMode::Client, CapturePort::SocketMode::Server}) {
        const bool client = mode == CapturePort::SocketMode::Client;
        // The objects for both modes are made in each round, but only those of the current mode
        // are used. The accepted socket is declared after its server so that it is destroyed
        // first.
        QTcpServer pbxServer;
        QTcpSocket pbxClient;
        std::unique_ptr<QTcpSocket> accepted;
        CapturePort port;
        Recorder rec(port);
        if (client) {
            ASSERT_TRUE(pbxServer.listen(QHostAddress::LocalHost, 0));
            useTcp(port, mode, pbxServer.serverPort());
            ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
            // The client's open() can return before the server object has processed the
            // connection, since the system completes the handshake by itself.
            ASSERT_TRUE(waitFor([&] { return pbxServer.hasPendingConnections(); }));
            accepted.reset(pbxServer.nextPendingConnection());
        } else {
            const quint16 p = freePort();
            useTcp(port, mode, p);
            ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
            pbxClient.connectToHost(QHostAddress::LocalHost, p);
            ASSERT_TRUE(waitFor([&] { return rec.connects == 1; }));
        }
        // From here on both modes share the same checks on the PBX side of the link.
        QTcpSocket& pbx = client ? *accepted : pbxClient;
        port.close();
        EXPECT_FALSE(port.isOpen()) << client;
        // The far side must see the connection end, while the port that closed it reports nothing.
        // Loss signals are kept for links that end without close().
        ASSERT_TRUE(waitFor([&] { return pbx.state() == QAbstractSocket::UnconnectedState; }))
            << client;
        settle();
        EXPECT_EQ(rec.losses, 0) << client;
        EXPECT_EQ(rec.disconnects, 0) << client;
        EXPECT_TRUE(rec.errors.isEmpty()) << client;
    }
}

// --- serial --------------------------------------------------------------------------------

TEST(CapturePortSerial, SimulatorBytesArriveExactlyWithEachLineSetting) {
    using P = CapturePort::Parity;
    using F = CapturePort::SoftwareFlow;
    // The settings given to the port before it opens; the bytes expected are the same in all rows.
    struct Case {
        const char* name;
        int baud, dataBits, stopBits;
        P parity;
        CapturePort::HardwareFlow hw;
        F sw;
    };
    // A pseudo-terminal carries whole bytes and has no modem lines. These rows therefore show that
    // each setting can be opened and leaves the data unchanged, not how bits are framed on a wire.
    // Speed 0 keeps whatever speed the device has.
    const std::vector<Case> cases = {
        {"9600 8N1", 9600, 8, 1, P::None, {}, F::None},
        {"2400 7E1", 2400, 7, 1, P::Even, {}, F::None},
        {"device speed, 8O2", 0, 8, 2, P::Odd, {}, F::None},
        {"mark parity, XON/XOFF", 1200, 7, 1, P::Mark, {}, F::Both},
        {"space parity, all hardware flags",
         19200,
         8,
         1,
         P::Space,
         {true, true, true, true},
         F::Receive},
    };
    const QByteArray file = readSample("panasonic-kx-616.txt");
    for (const Case& c : cases) {
        PtyPair pty;
        ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";
        CapturePort port;
        Recorder rec(port);
        useNearEnd(port, pty);
        port.setBaudRate(c.baud);
        port.setDataBits(c.dataBits);
        port.setStopBits(c.stopBits);
        port.setParity(c.parity);
        port.setHardwareFlow(c.hw);
        port.setSoftwareFlow(c.sw);
        port.setRts(true);
        ASSERT_TRUE(port.open().ok()) << c.name << ": " << port.errorString().toStdString();
        EXPECT_TRUE(port.isOpen()) << c.name;
        // Started only after open(), so that the port's terminal settings already apply when the
        // first byte arrives.
        Sim sim({QStringLiteral("--file"), samplePath("panasonic-kx-616.txt"),
                 QStringLiteral("--device"), pty.ends[0], QStringLiteral("--repeat"),
                 QStringLiteral("3")});
        EXPECT_TRUE(waitFor([&] { return rec.data.size() >= file.size() * 3; })) << c.name;
        // The wait ends at three times the file size; this comparison then catches altered or
        // doubled bytes that a count alone would miss.
        EXPECT_EQ(rec.data, file.repeated(3)) << c.name;
        EXPECT_EQ(sim.finish(), 0) << c.name << sim.err.toStdString();
        EXPECT_EQ(port.lineError(), 0) << c.name;
    }
}

// The terminal's own flags after the port opened it: XON/XOFF only in the chosen direction
// (the driver sends XOFF for receiving, obeys it for transmitting), beside RTS/CTS.
TEST(CapturePortSerial, XonXoffIsSetPerDirection) {
    using F = CapturePort::SoftwareFlow;
    // The chosen flow and whether RTS/CTS is on, then the expected IXOFF and IXON. Receive sets
    // only IXOFF, Transmit only IXON, Both sets the two.
    const struct {
        F flow;
        bool hardware;
        bool ixoff, ixon;
    } cases[] = {
        {F::None, false, false, false},   {F::Both, false, true, true},
        {F::Receive, false, true, false}, {F::Transmit, false, false, true},
        {F::Receive, true, true, false},
    };
    for (const auto& c : cases) {
        const std::string name = std::to_string(int(c.flow)) + (c.hardware ? " rts/cts" : "");
        PtyPair pty;
        ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";
        CapturePort port;
        useNearEnd(port, pty);
        port.setBaudRate(9600);
        CapturePort::HardwareFlow hw;
        // CRTSCTS is a single terminal flag for both directions, so the RTS and CTS options are
        // switched together.
        hw.useRts = hw.requireCts = c.hardware;
        port.setHardwareFlow(hw);
        port.setSoftwareFlow(c.flow);
        ASSERT_TRUE(port.open().ok()) << name << ": " << port.errorString().toStdString();
        // Terminal settings belong to the device and not to a descriptor, so a second one reads
        // what the port has set. O_NOCTTY keeps the terminal from becoming the test's controlling
        // one, and O_NONBLOCK keeps the open from waiting for a carrier.
        const int fd =
            ::open(pty.ends[1].toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0) << name;
        termios tio{};
        // The result is kept so that the descriptor is closed before an ASSERT can leave the test.
        const bool read = ::tcgetattr(fd, &tio) == 0;
        ::close(fd);
        ASSERT_TRUE(read) << name;
        EXPECT_EQ((tio.c_iflag & IXOFF) != 0, c.ixoff) << name;
        EXPECT_EQ((tio.c_iflag & IXON) != 0, c.ixon) << name;
        // With IXANY any received character would restart stopped output; only XON may do that.
        EXPECT_EQ((tio.c_iflag & IXANY) != 0, false) << name;
        EXPECT_EQ((tio.c_cflag & CRTSCTS) != 0, c.hardware) << name;
    }
}

TEST(CapturePortSerial, BinaryBytesBothWays) {
    PtyPair pty;
    ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";
    // The test holds the far end itself here, in place of the simulator, so that it can both write
    // and read raw bytes.
    ASSERT_TRUE(pty.open(0));
    CapturePort port;
    Recorder rec(port);
    useNearEnd(port, pty);
    port.setBaudRate(9600);
    ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();

    // Every byte value, terminators and XON/XOFF included, more than the read buffer holds.
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    // 256 values times 20 is 5120 bytes. If the threshold is ever raised to that or beyond, the
    // check below fails and the factor has to grow with it.
    const QByteArray sent = all.repeated(20);
    ASSERT_GT(sent.size(), CapturePort::kFlowOffThreshold);
    ASSERT_TRUE(pty.write(sent));
    EXPECT_TRUE(waitFor([&] { return rec.data.size() >= sent.size(); }));
    // The bytes 0x11 and 0x13 are XON and XOFF, and CR and LF are among the values too. All must
    // pass as plain data, with none swallowed or translated.
    EXPECT_EQ(rec.data, sent);

    // The same for the other direction: output processing, such as turning LF into CR LF, would
    // make the far end read something else.
    EXPECT_EQ(port.write(all), all.size());
    EXPECT_EQ(pty.read(all.size()), all);
}

TEST(CapturePortSerial, DeviceGoneIsALostLink) {
    PtyPair pty;
    ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";
    ASSERT_TRUE(pty.open(0));
    CapturePort port;
    Recorder rec(port);
    useNearEnd(port, pty);
    ASSERT_TRUE(port.open().ok()) << port.errorString().toStdString();
    ASSERT_TRUE(pty.write("before"));
    // The bytes have to be in before the kill, because data still inside the terminal pair could
    // vanish with it.
    ASSERT_TRUE(waitFor([&] { return rec.data.size() >= 6; }));

    // The socat process keeps the pair alive, so killing it hangs up the port's end much as
    // pulling out a USB adapter would.
    pty.socat.kill();
    pty.socat.waitForFinished(kWaitMs);
    ASSERT_TRUE(waitFor([&] { return rec.losses > 0; })) << "the port did not notice";
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(rec.openAtLoss);
    EXPECT_EQ(rec.data, QByteArray("before"));
    ASSERT_EQ(rec.errors.size(), 1);
    // The message must name the device path, so that the user can tell which line failed.
    EXPECT_TRUE(rec.errors.last().contains(pty.ends[1])) << rec.errors.last().toStdString();
    settle();
    // A dead device can go on signalling; the loss must still be reported just once.
    EXPECT_EQ(rec.losses, 1);
}

}  // namespace
}  // namespace quorvane
