// The PBX simulator as a receiver meets it: the real program sending over real TCP
// connections and a pseudo-terminal pair, and generated records decoded by the receivers.
#include "generator.h"
#include "process_support.h"
#include "sender.h"

#include "capture/event_receiver.h"
#include "capture/fixed_receiver.h"
#include "capture/pbx_profiles.h"
#include "capture/start_end_receiver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace quorvane::pbxsim {
namespace {

// Upper limit in milliseconds for waiting on the simulator, so that one that hangs makes a test
// fail instead of blocking the run.
constexpr int kWaitMs = 30000;

using test::ensureCoreApp;

// The expected bytes of a sample. A file that cannot be opened fails the test and yields no bytes.
QByteArray readSample(const QString& file) {
    QFile f(QStringLiteral(QUORVANE_SAMPLES_DIR "/") + file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll();
}

// The same folder as readSample() uses, so the simulator sends the very file that the test
// compares with.
QString samplePath(const char* file) {
    return QStringLiteral(QUORVANE_SAMPLES_DIR "/") + QString::fromLatin1(file);
}

// The simulator as a child process.
struct Sim : test::ChildProcess {
    explicit Sim(const QStringList& args)
        : ChildProcess(QStringLiteral(QUORVANE_PBXSIM_PATH), args) {}
};

// A receiver in TCP server mode: keeps what each connection brought, in connection order.
struct ListeningReceiver {
    // Qt's sockets need the application object first. Port 0 lets the system pick a free port,
    // which address() then passes on to the simulator.
    ListeningReceiver() {
        ensureCoreApp();
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }

    // Collects until the simulator has ended and every connection is drained.
    void collect(Sim& sim) {
        QElapsedTimer t;
        t.start();
        bool ended = false;
        while (t.elapsed() < kWaitMs) {
            // There is no event loop, so the wait of zero is what lets QProcess notice the exit.
            // The state is checked first because waitForFinished() returns false for a process
            // that has already stopped.
            ended = sim.process.state() == QProcess::NotRunning || sim.process.waitForFinished(0);
            // Once the simulator has ended this is the last pass, so it waits longer for a
            // connection that is still in the queue.
            server.waitForNewConnection(ended ? 100 : 10);
            while (server.hasPendingConnections()) {
                // sockets and connections grow together, so index i means the same connection in
                // both.
                sockets.emplace_back(server.nextPendingConnection());
                connections.append(QByteArray());
            }
            for (size_t i = 0; i < sockets.size(); ++i) {
                QTcpSocket& s = *sockets[i];
                if (ended) {
                    // The sender is gone, so reading goes on until its close arrives or nothing
                    // has come for 200 ms.
                    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(200))
                        connections[qsizetype(i)] += s.readAll();
                } else {
                    s.waitForReadyRead(5);
                }
                // Also takes what was buffered when the wait ended or the connection closed.
                // Without it the last bytes could be lost.
                connections[qsizetype(i)] += s.readAll();
            }
            // The flag was set before this pass read the sockets, so everything the simulator sent
            // has had a chance to be collected.
            if (ended) return;
        }
        ADD_FAILURE() << "the simulator did not end";
    }
    QByteArray all() const { return connections.join(); }

    QTcpServer server;
    // Declared after the server and therefore destroyed before it. The server is the QObject
    // parent of these sockets and would otherwise delete them a second time.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QList<QByteArray> connections;
};

// Connects to a server-mode simulator and reads until it closes the connection.
QByteArray readFromServer(Sim& sim) {
    ensureCoreApp();
    const uint16_t port = sim.listeningPort();
    EXPECT_NE(port, 0) << "no \"listening on PORT\" line";
    // Without a port there is nothing to connect to. The failure is already recorded, and the
    // empty result lets the caller go on to its own checks.
    if (port == 0) return {};
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket.waitForConnected(kWaitMs));
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (socket.state() == QAbstractSocket::ConnectedState && t.elapsed() < kWaitMs) {
        socket.waitForReadyRead(100);
        got += socket.readAll();
    }
    // The state can change to disconnected while received bytes are still in the buffer, so the
    // rest is read after the loop.
    got += socket.readAll();
    return got;
}

// The summary line reports these totals.
void expectSummary(const QString& err, qsizetype bytes, qsizetype records) {
    EXPECT_TRUE(err.contains(QStringLiteral("sent %1 bytes, %2 records").arg(bytes).arg(records)))
        << err.toStdString();
}

// --- file source ---------------------------------------------------------------------------

struct FileCase {
    const char* file;
    QStringList extra;  // pace options
    // Must agree with the --repeat in extra: the simulator acts on the option, while the expected
    // bytes are worked out from this number.
    int repeat;
};

// One list for both TCP directions, built at the first call, so each file and pace is tried as
// client and as server.
const std::vector<FileCase>& fileCases() {
    static const std::vector<FileCase> cases = {
        {"meridian-normal.txt", {}, 1},
        {"meredian-1.txt", {}, 1},
        {"panasonic-kxtd500.txt", {QStringLiteral("--repeat"), QStringLiteral("3")}, 3},
        {"avaya-unformatted.txt", {QStringLiteral("--rate"), QStringLiteral("500")}, 1},
    };
    return cases;
}

// The receiver is listening before the simulator starts, because the simulator is the side that
// connects.
TEST(PbxSimFile, TcpClientModeArrivesByteExact) {
    for (const FileCase& c : fileCases()) {
        const QByteArray file = readSample(QString::fromLatin1(c.file));
        ListeningReceiver rx;
        Sim sim(QStringList{QStringLiteral("--file"), samplePath(c.file),
                            QStringLiteral("--tcp-client"), rx.address()} +
                c.extra);
        // Reading has to happen while the simulator is still sending. Waiting for its exit first
        // could block both sides once the socket buffers are full.
        rx.collect(sim);
        EXPECT_EQ(sim.finish(), 0) << c.file << sim.err.toStdString();
        // Repeats go over the same connection, so even a file sent three times must arrive on one.
        ASSERT_EQ(rx.connections.size(), 1) << c.file;
        EXPECT_EQ(rx.all(), file.repeated(c.repeat)) << c.file;
        expectSummary(sim.err, file.size() * c.repeat, splitRecords(file).size() * c.repeat);
    }
}

TEST(PbxSimFile, TcpServerModeArrivesByteExact) {
    for (const FileCase& c : fileCases()) {
        const QByteArray file = readSample(QString::fromLatin1(c.file));
        // Port 0 leaves the choice to the system. readFromServer() learns the real port from the
        // line the simulator prints.
        Sim sim(QStringList{QStringLiteral("--file"), samplePath(c.file),
                            QStringLiteral("--tcp-server"), QStringLiteral("0")} +
                c.extra);
        EXPECT_EQ(readFromServer(sim), file.repeated(c.repeat)) << c.file;
        EXPECT_EQ(sim.finish(), 0) << c.file << sim.err.toStdString();
    }
}

// All 256 byte values go through, NUL, CR and LF among them, then an empty line and a tail without
// a line end. Any text conversion or added line end would change the result.
TEST(PbxSimFile, BinaryBytesAndAFileWithoutFinalLineEndPassUnchanged) {
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    QByteArray bytes;
    for (int i = 0; i < 256; ++i) bytes.append(char(i));
    bytes += "\r\rlast line without end";
    f.write(bytes);
    // Closing writes out what is buffered, so the simulator finds the whole file. The file itself
    // stays until f is destroyed.
    f.close();
    ListeningReceiver rx;
    Sim sim({QStringLiteral("--file"), f.fileName(), QStringLiteral("--tcp-client"), rx.address()});
    rx.collect(sim);
    EXPECT_EQ(sim.finish(), 0) << sim.err.toStdString();
    EXPECT_EQ(rx.all(), bytes);
}

// CR LF together is one line end, and a lone CR or LF is one as well: "a\rb\nc" gives three
// records, the last without an end. Joining the records must give the input back, so nothing is
// dropped or added.
TEST(PbxSimRecords, SplitKeepsEveryByteAndEndsRecordsAtLineEnds) {
    struct Case {
        QByteArray text;
        QList<QByteArray> records;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"a\r\nb\r\n", {"a\r\n", "b\r\n"}},
        {"a\rb\nc", {"a\r", "b\n", "c"}},
        {"\r\n\r\n", {"\r\n", "\r\n"}},
        {"x\r", {"x\r"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitRecords(c.text), c.records) << c.text.toStdString();
        EXPECT_EQ(splitRecords(c.text).join(), c.text);
    }
}

// --- pseudo-terminal -----------------------------------------------------------------------

using test::PtyPair;

TEST(PbxSimDevice, PseudoTerminalDeliversByteExact) {
    // Once with no extra option and once with a line speed; the bytes must be the same.
    const std::vector<QStringList> extras = {{},
                                             {QStringLiteral("--baud"), QStringLiteral("9600")}};
    for (const QStringList& extra : extras) {
        PtyPair pty;
        ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";
        // The test holds its end open before the simulator starts, so there is a reader from the
        // first byte on.
        pty.open(1, O_RDONLY);
        ASSERT_GE(pty.fd, 0);
        const QByteArray file = readSample(QStringLiteral("panasonic-kx-616.txt"));
        Sim sim(QStringList{QStringLiteral("--file"), samplePath("panasonic-kx-616.txt"),
                            QStringLiteral("--device"), pty.ends[0], QStringLiteral("--repeat"),
                            QStringLiteral("2")} +
                extra);
        // The read is told how many bytes to expect, two copies of the file. It comes before
        // finish() because a terminal buffers only a little, and the sender would stall if nobody
        // read.
        EXPECT_EQ(pty.read(file.size() * 2), file.repeated(2)) << extra.join(u' ').toStdString();
        EXPECT_EQ(sim.finish(), 0) << sim.err.toStdString();
    }
}

// A link that cannot be opened ends with status 1, apart from status 2 for bad arguments, and the
// message names the device.
TEST(PbxSimDevice, MissingDeviceIsALinkFailure) {
    Sim sim({QStringLiteral("--file"), samplePath("iwatsu.txt"), QStringLiteral("--device"),
             QStringLiteral("/nonexistent/tty")});
    EXPECT_EQ(sim.finish(), 1);
    EXPECT_TRUE(sim.err.contains(QStringLiteral("/nonexistent/tty"))) << sim.err.toStdString();
}

// --- faults --------------------------------------------------------------------------------

TEST(PbxSimFaults, CutAfterBytesClosesExactlyThere) {
    const QByteArray file = readSample(QStringLiteral("general.txt"));
    struct Case {
        qsizetype cut;
        // A cut before the end counts as a broken link and gives 1; a cut at the very length of
        // the file gives 0.
        int exitCode;
    };
    // Mid-record, after the first byte, one byte short of the end, and exactly at the end
    // (everything sent: no cut needed).
    const std::vector<Case> cases = {{37, 1}, {1, 1}, {file.size() - 1, 1}, {file.size(), 0}};
    for (const Case& c : cases) {
        ListeningReceiver rx;
        Sim sim({QStringLiteral("--file"), samplePath("general.txt"),
                 QStringLiteral("--tcp-client"), rx.address(), QStringLiteral("--cut-after-bytes"),
                 QString::number(c.cut)});
        rx.collect(sim);
        EXPECT_EQ(sim.finish(), c.exitCode) << c.cut << sim.err.toStdString();
        ASSERT_EQ(rx.connections.size(), 1) << c.cut;
        // The receiver must hold exactly the first bytes up to the cut, even when that splits a
        // record.
        EXPECT_EQ(rx.connections[0], file.left(c.cut)) << c.cut;
        EXPECT_TRUE(sim.err.contains(QStringLiteral("sent %1 bytes").arg(c.cut)))
            << sim.err.toStdString();
    }
}

// The same cut with the simulator listening: the client sees the connection close after 50 bytes,
// and the simulator ends with 1.
TEST(PbxSimFaults, CutInServerModeClosesExactlyThere) {
    const QByteArray file = readSample(QStringLiteral("iwatsu.txt"));
    Sim sim({QStringLiteral("--file"), samplePath("iwatsu.txt"), QStringLiteral("--tcp-server"),
             QStringLiteral("0"), QStringLiteral("--cut-after-bytes"), QStringLiteral("50")});
    EXPECT_EQ(readFromServer(sim), file.left(50));
    EXPECT_EQ(sim.finish(), 1);
}

// With --reconnect the cut applies to each connection anew, and sending resumes at the next byte.
// Joining the connections in order must therefore give the whole text, with no byte missing or
// sent twice.
TEST(PbxSimFaults, ReconnectDeliversEverythingExactlyOnce) {
    const QByteArray file = readSample(QStringLiteral("meredian-1.txt"));
    for (const qsizetype cut : {qsizetype(97), qsizetype(1000)}) {
        ListeningReceiver rx;
        Sim sim({QStringLiteral("--file"), samplePath("meredian-1.txt"),
                 QStringLiteral("--tcp-client"), rx.address(), QStringLiteral("--cut-after-bytes"),
                 QString::number(cut), QStringLiteral("--reconnect"), QStringLiteral("--repeat"),
                 QStringLiteral("2")});
        rx.collect(sim);
        EXPECT_EQ(sim.finish(), 0) << sim.err.toStdString();
        EXPECT_EQ(rx.all(), file.repeated(2)) << cut;
        const qsizetype total = file.size() * 2;
        // Division rounded up. For example, 2500 bytes cut at 1000 need (2500 + 999) / 1000 = 3
        // connections, while exactly 2000 bytes need 2.
        ASSERT_EQ(rx.connections.size(), (total + cut - 1) / cut) << cut;
        // The last connection is left out because it carries only the remainder.
        for (qsizetype i = 0; i + 1 < rx.connections.size(); ++i)
            EXPECT_EQ(rx.connections[i].size(), cut) << cut << " connection " << i;
        // The totals cover all connections together, and a record split between two of them still
        // counts once.
        expectSummary(sim.err, total, splitRecords(file).size() * 2);
    }
}

TEST(PbxSimFaults, NoReceiverIsALinkFailure) {
    ensureCoreApp();
    quint16 port = 0;
    {
        // Listening for a moment finds a free port. The probe closes at the end of the block, so
        // nobody is listening there when the simulator tries to connect.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Sim sim({QStringLiteral("--file"), samplePath("iwatsu.txt"), QStringLiteral("--tcp-client"),
             QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_EQ(sim.finish(), 1);
    // The summary line says why nothing was sent.
    EXPECT_EQ(sim.err.count(u'\n'), 1) << sim.err.toStdString();
    EXPECT_TRUE(sim.err.contains(QStringLiteral("cannot connect"))) << sim.err.toStdString();
    expectSummary(sim.err, 0, 0);
}

// --- arguments -----------------------------------------------------------------------------

TEST(PbxSimArguments, BadArgumentsGiveTwoAndOneLine) {
    const QString file = samplePath("iwatsu.txt");
    // A well-formed address, so that the refusal is not due to the link. Nobody has to listen
    // there, since these arguments are refused before any connection is made.
    const QString client = QStringLiteral("127.0.0.1:9");
    // The lists cover a missing or doubled source or link, values out of range such as port 65536,
    // options that do not go with the chosen source or link, --reconnect without a cut, an option
    // without its value, an unknown option and an unreadable file.
    const std::vector<QStringList> cases = {
        {},
        {QStringLiteral("--file"), file},
        {QStringLiteral("--tcp-client"), client},
        {QStringLiteral("--file"), file, QStringLiteral("--generate"), QStringLiteral("Iwatsu"),
         QStringLiteral("--count"), QStringLiteral("1"), QStringLiteral("--tcp-client"), client},
        {QStringLiteral("--generate"), QStringLiteral("Iwatsu"), QStringLiteral("--tcp-client"),
         client},
        {QStringLiteral("--generate"), QStringLiteral("No Such PBX"), QStringLiteral("--count"),
         QStringLiteral("1"), QStringLiteral("--tcp-client"), client},
        {QStringLiteral("--generate"), QStringLiteral("Iwatsu"), QStringLiteral("--count"),
         QStringLiteral("0"), QStringLiteral("--tcp-client"), client},
        {QStringLiteral("--file"), file, QStringLiteral("--count"), QStringLiteral("3"),
         QStringLiteral("--tcp-client"), client},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"),
         QStringLiteral("localhost")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"),
         QStringLiteral("localhost:65536")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-server"), QStringLiteral("x")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-server"), QStringLiteral("0"),
         QStringLiteral("--device"), QStringLiteral("/dev/null")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--listen"), QStringLiteral("0.0.0.0")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--baud"), QStringLiteral("9600")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--rate"), QStringLiteral("-1")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--repeat"), QStringLiteral("0")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--cut-after-bytes"), QStringLiteral("0")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--reconnect")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--rate")},
        {QStringLiteral("--file"), file, QStringLiteral("--tcp-client"), client,
         QStringLiteral("--bogus")},
        {QStringLiteral("--file"), QStringLiteral("/nonexistent/file"),
         QStringLiteral("--tcp-client"), client},
    };
    for (const QStringList& args : cases) {
        Sim sim(args);
        // Status 2 tells wrong arguments from a link that failed, which gives 1.
        EXPECT_EQ(sim.finish(), 2) << args.join(u' ').toStdString();
        EXPECT_EQ(sim.err.count(u'\n'), 1)
            << args.join(u' ').toStdString() << ": " << sim.err.toStdString();
        EXPECT_TRUE(sim.out.isEmpty()) << args.join(u' ').toStdString();
    }
}

// --- generated records ---------------------------------------------------------------------

DateTime fixedNow() {
    // A fixed clock, 09:30:45 on 15 March 2024, given as 34245 seconds times 1000 because DateTime
    // takes milliseconds here. Layouts that take the date or year from the system then have a
    // result that can be predicted.
    return DateTime(QDate(2024, 3, 15), (9 * 3600 + 30 * 60 + 45) * 1000);
}

// Decodes bytes with the receiver the profile's PBX type uses.
std::vector<CallRec> decode(const PbxProfile& profile, const QByteArray& bytes,
                            QStringList& reports) {
    // Sets up the call format as the profile defines it and feeds all bytes at once to one of
    // three receivers: type 2 is read as event lines, type 3 as start and end records, the rest by
    // fixed positions. Complaints of the receiver go to reports, so the caller can demand that
    // there are none.
    TSetupDataRec s;
    EXPECT_TRUE(ApplyProfileCallFormat(profile, s).ok());
    s.PBX = pbxTypeOfProfile(profile);
    // "General" leaves LineCount 0, which never completes a record; its layout is one line.
    if (s.LineCount == 0) s.LineCount = 1;
    const TariffKeyList keys;
    std::vector<CallRec> calls;
    auto keep = [&calls](const CallRec& c) { calls.push_back(c); };
    auto report = [&reports](const QString& r) { reports.append(r); };
    if (s.PBX == 2) {
        EventReceiver rx(s, keys, fixedNow);
        rx.setDeliverHandler(keep);
        rx.setReportHandler(report);
        rx.feed(bytes);
        // Every group of lines ends with its release line: nothing is left half assembled.
        EXPECT_FALSE(rx.callOpen()) << profile.name.toStdString();
    } else if (s.PBX == 3) {
        StartEndReceiver rx(s, keys, fixedNow);
        rx.setDeliverHandler(keep);
        rx.setReportHandler(report);
        rx.feed(bytes);
    } else {
        FixedReceiver rx(s, keys, {}, fixedNow);
        rx.setDeliverHandler(keep);
        rx.setReportHandler(report);
        rx.feed(bytes);
    }
    return calls;
}

// The test generates the records itself with the same name, count and seed that it gives the
// simulator. That gives it both the exact bytes to expect on the wire and the calls that the
// receiver must decode from them.
TEST(PbxSimGenerate, EveryProfileDecodesToTheGeneratedCalls) {
    const QStringList profiles = generatableProfiles();
    // Every built-in profile, in the built-in order.
    QStringList builtIn;
    for (const PbxProfile& p : builtInPbxProfiles()) builtIn.append(p.name);
    // The order counts too, so a built-in profile that the generator does not know, or lists
    // elsewhere, is noticed here.
    EXPECT_EQ(profiles, builtIn);
    constexpr int kCount = 40;
    constexpr uint32_t kSeed = 7;
    for (const QString& name : profiles) {
        const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), name);
        ASSERT_NE(profile, nullptr);
        // A second setup, used only to tell which parts of the date and time this layout takes
        // from the clock.
        TSetupDataRec s;
        ApplyProfileCallFormat(*profile, s);
        s.PBX = pbxTypeOfProfile(*profile);
        const auto expected = generateRecords(name, kCount, kSeed);
        ASSERT_TRUE(expected.ok()) << expected.error().toStdString();

        Sim sim({QStringLiteral("--generate"), name, QStringLiteral("--count"),
                 QString::number(kCount), QStringLiteral("--seed"), QString::number(kSeed),
                 QStringLiteral("--tcp-server"), QStringLiteral("0")});
        const QByteArray bytes = readFromServer(sim);
        EXPECT_EQ(sim.finish(), 0) << sim.err.toStdString();
        EXPECT_EQ(bytes, expected.value().records.join()) << name.toStdString();

        QStringList reports;
        const std::vector<CallRec> calls = decode(*profile, bytes, reports);
        EXPECT_TRUE(reports.isEmpty())
            << name.toStdString() << ": " << reports.join(u'|').toStdString();
        // The number of calls must be right before the loop below indexes them.
        ASSERT_EQ(calls.size(), size_t(kCount)) << name.toStdString();
        for (int i = 0; i < kCount; ++i) {
            const GeneratedCall& g = expected.value().calls[i];
            const CallRec& c = calls[size_t(i)];
            const std::string where = name.toStdString() + " #" + std::to_string(i) + ": " +
                                      expected.value().records[i].toStdString();
            EXPECT_EQ(c.Ext, g.ext) << where;
            EXPECT_EQ(c.Trunk, g.trunk) << where;
            EXPECT_EQ(c.Phone, g.phone) << where;
            EXPECT_EQ(c.Dur, g.dur) << where;
            // A layout without a year: the fixed-position receiver reads year 2000, the
            // start/end receiver this year.
            const int year = g.year != 0 ? g.year : s.PBX == 3 ? fixedNow().date().year() : 2000;
            // A layout that uses the system date is compared with the day of the fixed clock, 15
            // March 2024, whatever day was generated.
            const QDate day =
                s.CallFormat.UseSysDate ? fixedNow().date() : QDate(year, g.month, g.day);
            EXPECT_EQ(c.Date.date(), day) << where;
            // The time is compared only when the record carries it. QTime(hour, minute) has zero
            // seconds, so the decoded time must have none either.
            if (!s.CallFormat.UseSysTime) {
                EXPECT_EQ(c.Date.time(), QTime(g.hour, g.minute)) << where;
            }
        }
    }
}

TEST(PbxSimGenerate, SameSeedSameRecordsOtherSeedOthers) {
    for (const QString& name :
         {QStringLiteral("Panasonic KX-TA308"), QStringLiteral("Meredian 1")}) {
        const auto a = generateRecords(name, 20, 3);
        // The lower-case name must find the same profile and give the same records, since names
        // are matched without regard to case.
        const auto b = generateRecords(name.toLower(), 20, 3);
        const auto c = generateRecords(name, 20, 4);
        ASSERT_TRUE(a.ok() && b.ok() && c.ok()) << name.toStdString();
        EXPECT_EQ(a.value().records, b.value().records) << name.toStdString();
        EXPECT_NE(a.value().records, c.value().records) << name.toStdString();
        for (const QByteArray& r : a.value().records) EXPECT_TRUE(r.endsWith("\r\n"));
    }
}

// An unknown name is refused both by the generator and by the program, where it counts as a bad
// argument and gives 2, not a link failure.
TEST(PbxSimGenerate, UnknownProfileIsRefused) {
    const auto r = generateRecords(u"No Such PBX", 1, 1);
    ASSERT_FALSE(r.ok());
    // The refusal names what can be generated.
    EXPECT_TRUE(r.error().contains(QStringLiteral("Meredian 1"))) << r.error().toStdString();
    Sim sim({QStringLiteral("--generate"), QStringLiteral("No Such PBX"), QStringLiteral("--count"),
             QStringLiteral("1"), QStringLiteral("--tcp-client"), QStringLiteral("127.0.0.1:9")});
    EXPECT_EQ(sim.finish(), 2);
}

// The kinds of line the event-style PBX prints, in the columns of its real output.
enum class LineShape {
    Header,
    Outgoing,
    Hold,
    Digits,
    Transferred,
    FromTransfer,
    Unhold,
    Released
};

// Sets shape only when it returns true; for an unknown line the caller's variable is left
// untouched. The patterns are anchored at both ends, so one extra or missing space makes a line
// unknown.
bool lineShape(const QByteArray& line, LineShape& shape) {
    // The spacing fixes the columns: 8 dashes, 3 spaces, date, 3 spaces, time, 3 spaces and "EXT =
    // " fill 39 characters, so the extension starts at column 40. Seven spaces and "LINE = " then
    // put the line number at column 57.
    static const QRegularExpression header(
        QStringLiteral("^-{8}   \\d\\d/\\d\\d/\\d\\d   \\d\\d:\\d\\d:\\d\\d   EXT = \\d{3}       "
                       "LINE = \\d{4}$"));
    static const QRegularExpression event(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d   (OUTGOING CALL|HOLD|TRANSFERRED|FROM TRANSFER|"
                       "UNHOLD|CALL RELEASED)$"));
    // The 11 spaces stand where other event lines have their time of 8 characters and the gap of
    // 3.
    static const QRegularExpression digits(QStringLiteral("^ {11}DIGITS DIALLED   \\d{1,15}$"));
    const QString text = QString::fromLatin1(line);
    if (header.match(text).hasMatch()) {
        shape = LineShape::Header;
        return true;
    }
    if (digits.match(text).hasMatch()) {
        shape = LineShape::Digits;
        return true;
    }
    const QRegularExpressionMatch m = event.match(text);
    if (!m.hasMatch()) return false;
    static const QHash<QString, LineShape> kinds = {
        {QStringLiteral("OUTGOING CALL"), LineShape::Outgoing},
        {QStringLiteral("HOLD"), LineShape::Hold},
        {QStringLiteral("TRANSFERRED"), LineShape::Transferred},
        {QStringLiteral("FROM TRANSFER"), LineShape::FromTransfer},
        {QStringLiteral("UNHOLD"), LineShape::Unhold},
        {QStringLiteral("CALL RELEASED"), LineShape::Released},
    };
    // The pattern lets through just the six texts in the map, so an entry is found. A new event
    // must be added to both, because value() returns the first enumerator, Header, for a key that
    // is not there.
    shape = kinds.value(m.captured(1));
    return true;
}

// The lines of a record ended by CR LF, without their ends; false when a line is not so ended.
bool crLfLines(const QByteArray& record, QList<QByteArray>& lines) {
    lines.clear();
    qsizetype from = 0;
    while (from < record.size()) {
        // Only the pair ends a line. A lone CR or LF stays inside the line, where the patterns of
        // lineShape() then refuse it.
        const qsizetype end = record.indexOf("\r\n", from);
        if (end < 0) return false;
        lines.append(record.mid(from, end - from));
        from = end + 2;
    }
    return true;
}

// The shapes are first tried on the sample and then applied to generated calls, so the generator
// is held to patterns that the sample itself meets. Each generated call must match one of the two
// sequences as a whole, not just line by line.
TEST(PbxSimGenerate, EventLineCallsArePlainOrTransferredLikeTheRealOutput) {
    using enum LineShape;
    const QList<LineShape> plain = {Header, Outgoing, Digits, Released};
    // The second header, at index 5, belongs to the extension that takes over the call; the checks
    // below rely on that index.
    const QList<LineShape> transferred = {Header, Outgoing,     Hold,   Digits,  Transferred,
                                          Header, FromTransfer, Unhold, Released};

    // The shipped output of this PBX: blank lines apart, every line has one of the shapes.
    QList<QByteArray> sampleLines;
    ASSERT_TRUE(crLfLines(readSample(QStringLiteral("meredian-1.txt")), sampleLines));
    for (const QByteArray& line : sampleLines) {
        LineShape shape;
        EXPECT_TRUE(line.isEmpty() || lineShape(line, shape)) << line.toStdString();
    }

    const auto generated = generateRecords(u"Meredian 1", 40, 7);
    ASSERT_TRUE(generated.ok()) << generated.error().toStdString();
    ASSERT_EQ(generated.value().records.size(), 40);
    int plainCalls = 0;
    int transferredCalls = 0;
    for (qsizetype i = 0; i < generated.value().records.size(); ++i) {
        const QByteArray& record = generated.value().records[i];
        const GeneratedCall& call = generated.value().calls[i];
        const std::string where = "#" + std::to_string(i) + ":\n" + record.toStdString();
        QList<QByteArray> lines;
        ASSERT_TRUE(crLfLines(record, lines)) << where;
        QList<LineShape> shapes;
        for (const QByteArray& line : lines) {
            LineShape shape;
            ASSERT_TRUE(lineShape(line, shape)) << where;
            shapes.append(shape);
        }
        // Header columns as the profile reads them: extension 40-42, line 57-60.
        auto extOf = [](const QByteArray& header) { return header.mid(39, 3).toInt(); };
        auto trunkOf = [](const QByteArray& header) { return header.mid(56, 4).toInt(); };
        if (shapes == plain) {
            ++plainCalls;
            EXPECT_EQ(extOf(lines[0]), call.ext) << where;
        } else if (shapes == transferred) {
            ++transferredCalls;
            // Transferred to another extension on the same line, and charged to that one.
            EXPECT_NE(extOf(lines[0]), extOf(lines[5])) << where;
            // The generated call names the extension that took over, which is also the one a
            // receiver must report.
            EXPECT_EQ(extOf(lines[5]), call.ext) << where;
            EXPECT_EQ(trunkOf(lines[5]), call.trunk) << where;
        } else {
            ADD_FAILURE() << "neither a plain nor a transferred call " << where;
        }
        // Holds for both sequences: the call stays on its outside line from the first header on.
        EXPECT_EQ(trunkOf(lines[0]), call.trunk) << where;
        // Never a number the outgoing prefix 9 would shorten.
        EXPECT_FALSE(call.phone.startsWith(u'9')) << where;
        // Durations are in seconds, so each call stays under 10800, three hours.
        EXPECT_LT(call.dur, 3 * 3600) << where;
    }
    // Both kinds must turn up among the 40 calls, or one branch above would have checked nothing.
    // Another seed or a smaller count could leave one of them out.
    EXPECT_GT(plainCalls, 0);
    EXPECT_GT(transferredCalls, 0);
}

}  // namespace
}  // namespace quorvane::pbxsim
