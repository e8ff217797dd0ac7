// Capture end to end: a real QuorvaneSvr with an embedded database, the headless capture
// (QuorvaneClient --capture) and quorvane-pbxsim over TCP and a socat pseudo-terminal pair. The
// calls must land in Calls exactly once, with the values the receivers give, also when the
// server dies in the middle of a feed (outages of the database and of the server, and several
// capture points on one database, are in capture_faults_e2e_test.cpp).
#include "capture_e2e_support.h"

#include "capture/pms_export.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

namespace quorvane {
namespace {

using namespace capture_test;
using test::PtyPair;

// The one SQLite server of the suites below: the test that kills it starts it again.
ServerProcess& server() {
    return sharedServer(SqlBackend::SQLite);
}

class CaptureE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server().tcpPort(), 0);
        Reader reader(server());
        ASSERT_TRUE(reader.exec(QStringLiteral("delete from Calls")));
    }
};

struct ProfileCase {
    const char* file;
    const char* profile;
    int lineCount;  // 0: the profile's own
};

// Every built-in profile's sample, sent by the simulator as a TCP server, captured by the
// headless client in client mode: Calls holds what the profile's receiver decodes, in order,
// numbered from 1; the capture log has a line per call and the PMS file a row per call.
TEST_F(CaptureE2E, EveryProfileSampleLandsInCallsOverTcp) {
    const ProfileCase cases[] = {
        {"general.txt", "General", 1},
        {"meridian-normal.txt", "Meridian Normal", 0},
        {"meredian-1.txt", "Meredian 1", 0},
        {"meredian-2.txt", "Meredian 2", 0},
        {"iwatsu.txt", "Iwatsu", 0},
        {"panasonic-kxtd500.txt", "Panasonic KXTD500", 0},
        {"panasonic-kx-ta308.txt", "Panasonic KX-TA308", 0},
        {"panasonic-kx-616.txt", "Panasonic KX-616", 0},
        {"avaya-unformatted.txt", "AVAYA (unformatted)", 0},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.profile);
        Reader reader(server());
        ASSERT_TRUE(reader.exec(QStringLiteral("delete from Calls")));
        const QString file = QStringLiteral(QUORVANE_SAMPLES_DIR "/") + QString::fromLatin1(c.file);
        Program sim = simulator(
            {QStringLiteral("--file"), file, QStringLiteral("--tcp-server"), QStringLiteral("0")});
        const quint16 port = sim.listeningPort();
        ASSERT_NE(port, 0) << sim.output().toStdString();

        ClientFolder folder(server());
        ASSERT_TRUE(PmsExportFile::createEmpty(folder.path()).ok());
        const TSetupDataRec s = configureProfile(server(), c.profile, [&](TSetupDataRec& s) {
            if (c.lineCount > 0) s.LineCount = c.lineCount;
            s.LinkToPms = true;
            s.PmsDataFile = folder.path();
            tcpClientTo(s, port);
        });
        const std::vector<CallRec> expected = expectedCalls(s, readFile(file));
        ASSERT_FALSE(expected.empty());

        Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
        ASSERT_TRUE(waitFor([&] { return reader.count() >= qint64(expected.size()); }, 60000))
            << capture.output().toStdString();
        EXPECT_EQ(sim.finish(30000), 0) << sim.output().toStdString();
        // The simulator closed the link after the file: the capture goes off line by itself.
        EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
        EXPECT_TRUE(capture.output().contains(
            QStringLiteral("TCP/IP link failed, IP 127.0.0.1 Port ") + QString::number(port)))
            << capture.output().toStdString();

        const DataSet rows = reader.rows(
            QStringLiteral("select Call_id, Ext, Trunk, Duration, Phone, Call_type, Call_time "
                           "from Calls order by Call_id"));
        ASSERT_EQ(rows.rows.size(), qsizetype(expected.size()));
        for (qsizetype i = 0; i < rows.rows.size(); ++i) {
            SCOPED_TRACE(i);
            const QVariantList& r = rows.rows[i];
            const CallRec& e = expected[size_t(i)];
            EXPECT_EQ(intOf(r[0]), i + 1);
            EXPECT_EQ(intOf(r[1]), e.Ext);
            EXPECT_EQ(intOf(r[2]), e.Trunk);
            EXPECT_EQ(intOf(r[3]), e.Dur);
            EXPECT_EQ(r[4].toString(), StoredPhone(e, s));
            EXPECT_EQ(intOf(r[5]), e.CallType);
            if (!s.CallFormat.UseSysTime) {
                EXPECT_EQ(intOf(r[6]), callTimeOf(e));
            }
        }
        // One capture log line and one PMS row per stored call.
        const QString log = QString::fromUtf8(readFile(folder.logFile()));
        EXPECT_EQ(log.count(QStringLiteral("  Ext :")), qsizetype(expected.size()))
            << log.toStdString();
        PmsExportFile pms;
        ASSERT_TRUE(pms.open(folder.path()).ok());
        EXPECT_EQ(pms.recordCount(), int(expected.size()));
    }
}

// The same capture over a serial line: a socat pseudo-terminal pair, the client's "COM port"
// 1 mapped to one end in its settings file, the simulator writing to the other.
TEST_F(CaptureE2E, SerialLineThroughAPseudoTerminalPair) {
    PtyPair pty;
    ASSERT_EQ(pty.ends.size(), 2) << "socat made no pseudo-terminal pair";
    ClientFolder folder(server());
    {
        ClientSettings settings(folder.path());
        ASSERT_TRUE(settings
                        .WriteLocalSetting(QStringLiteral("Serial ports"), QStringLiteral("Com1"),
                                           pty.ends[1])
                        .ok());
    }
    const TSetupDataRec s = configureProfile(server(), "Panasonic KX-TA308", [](TSetupDataRec& s) {
        EXPECT_TRUE(ApplyProfileLineSettings(profileNamed("Panasonic KX-TA308"), s).ok());
        s.CommSetup.Conn_Type = 1;
        s.CommSetup.CommPort = 0;  // "Com1"
        // A pseudo-terminal has no modem lines to wait for.
        s.CommSetup.UseDTR = s.CommSetup.UseRTS = s.CommSetup.ReqDSR = s.CommSetup.ReqCTS = false;
    });
    const QString file = QStringLiteral(QUORVANE_SAMPLES_DIR "/panasonic-kx-ta308.txt");
    const std::vector<CallRec> expected = expectedCalls(s, readFile(file));

    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    Reader reader(server());
    ASSERT_TRUE(
        waitFor([&] { return capture.output().contains(QStringLiteral("on line as")); }, 30000))
        << capture.output().toStdString();
    Program sim = simulator({QStringLiteral("--file"), file, QStringLiteral("--device"),
                             pty.ends[0], QStringLiteral("--baud"), QStringLiteral("9600")});
    EXPECT_EQ(sim.finish(30000), 0) << sim.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return reader.count() >= qint64(expected.size()); }, 60000))
        << capture.output().toStdString();
    EXPECT_EQ(capture.terminate(), 0) << capture.output().toStdString();
    EXPECT_EQ(reader.count(), qint64(expected.size()));
    // Every received byte is in the day's raw journal.
    const QStringList journals = QDir(folder.path() + QStringLiteral("Raw"))
                                     .entryList({QStringLiteral("*.raw")}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    EXPECT_EQ(readFile(folder.path() + QStringLiteral("Raw/") + journals.first()), readFile(file));
}

// 10,000 generated records; the server is killed (SIGKILL) in the middle and started again on
// the same port. Every call is stored exactly once.
TEST_F(CaptureE2E, ServerKilledInTheMiddleOfAFeedStoresEveryCallOnce) {
    constexpr int kCalls = 10000;
    Program sim = simulator(generatedFeed(kCalls, 1, 2000));
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0);
    configureProfile(server(), "Panasonic KX-TA308",
                     [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    ClientFolder folder(server());
    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    {
        Reader reader(server());
        ASSERT_TRUE(waitFor([&] { return reader.count() >= 2000; }, 120000))
            << capture.output().toStdString();
    }
    // Killed without warning, in the middle of the feed.
    const quint16 serverPort = server().tcpPort();
    server().kill();
    QThread::msleep(1500);
    ASSERT_TRUE(server().start({QStringLiteral("--tcp-port"), QString::number(serverPort)}).ok());
    ASSERT_EQ(server().tcpPort(), serverPort);

    Reader reader(server());
    EXPECT_EQ(sim.finish(120000), 0) << sim.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return reader.count() >= kCalls; }, 180000))
        << reader.count() << "\n"
        << capture.output().toStdString();
    EXPECT_EQ(capture.finish(60000), 3);
    EXPECT_EQ(reader.count(), kCalls);
    EXPECT_EQ(distinctCalls(reader), kCalls);
    EXPECT_TRUE(capture.output().contains(QStringLiteral("The server cannot be reached")))
        << capture.output().toStdString();
}

// The PBX link cut in the middle of a record: the capture goes off line with the link failure,
// and every call received whole before the cut is stored.
TEST_F(CaptureE2E, LinkCutMidRecordKeepsWhatWasReceived) {
    const QString file = QStringLiteral(QUORVANE_SAMPLES_DIR "/panasonic-kx-ta308.txt");
    const QByteArray bytes = readFile(file);
    // Cut in the middle of the last record: up to and into it.
    const qsizetype lastRecord = bytes.lastIndexOf('\n', bytes.size() - 3);
    const qsizetype cut = lastRecord + 20;
    Program sim =
        simulator({QStringLiteral("--file"), file, QStringLiteral("--cut-after-bytes"),
                   QString::number(cut), QStringLiteral("--tcp-server"), QStringLiteral("0")});
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0);
    const TSetupDataRec s = configureProfile(server(), "Panasonic KX-TA308",
                                             [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    const std::vector<CallRec> whole = expectedCalls(s, bytes.left(cut));
    ASSERT_EQ(whole.size(), expectedCalls(s, bytes).size() - 1);
    ClientFolder folder(server());
    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
    EXPECT_TRUE(capture.output().contains(QStringLiteral("TCP/IP link failed")));
    Reader reader(server());
    EXPECT_EQ(reader.count(), qint64(whole.size()));
}

// A mistake in the call format (two lines per record for a PBX that prints one) stores only
// every other call, but the raw journal keeps what the PBX sent. Once the format is put right,
// replaying the journal stores the calls that were lost and leaves the stored ones alone;
// replaying it again stores nothing; after some calls were deleted, a replay stores exactly
// those, and a call that occurs twice in the output is stored twice.
TEST_F(CaptureE2E, ReplayingTheRawJournalAfterAFormatMistakeStoresEveryCallOnce) {
    constexpr int kCalls = 300;
    Program sim = simulator(generatedFeed(kCalls, 5, 0));
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0);
    configureProfile(server(), "Panasonic KX-TA308", [&](TSetupDataRec& s) {
        tcpClientTo(s, port);
        s.LineCount = 2;
    });
    ClientFolder folder(server());
    {
        Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
        EXPECT_EQ(sim.finish(60000), 0) << sim.output().toStdString();
        EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
    }
    Reader reader(server());
    EXPECT_EQ(reader.count(), kCalls / 2);
    const QStringList journals = QDir(folder.path() + QStringLiteral("Raw"))
                                     .entryList({QStringLiteral("*.raw")}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    const QString journal = folder.path() + QStringLiteral("Raw/") + journals.first();

    const TSetupDataRec s = configureProfile(server(), "Panasonic KX-TA308");
    const std::vector<CallRec> expected = expectedCalls(s, readFile(journal));
    ASSERT_EQ(expected.size(), size_t(kCalls));

    ReplayRun run = replay(folder, journal);
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("150 call(s) stored, 150 already stored")))
        << run.out.toStdString();
    // In the order the PBX printed them: the first of every pair, then the others.
    const DataSet rows = reader.rows(
        QStringLiteral("select Ext, Trunk, Duration, Phone, Call_time from Calls order by "
                       "Call_id"));
    ASSERT_EQ(rows.rows.size(), kCalls);
    for (int i = 0; i < kCalls; ++i) {
        SCOPED_TRACE(i);
        const QVariantList& r = rows.rows[i];
        const int printed = i < kCalls / 2 ? 2 * i : 2 * (i - kCalls / 2) + 1;
        const CallRec& e = expected[size_t(printed)];
        EXPECT_EQ(intOf(r[0]), e.Ext);
        EXPECT_EQ(intOf(r[1]), e.Trunk);
        EXPECT_EQ(intOf(r[2]), e.Dur);
        EXPECT_EQ(r[3].toString(), StoredPhone(e, s));
        EXPECT_EQ(intOf(r[4]), callTimeOf(e));
    }

    run = replay(folder, journal);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("0 call(s) stored, 300 already stored")))
        << run.out.toStdString();
    EXPECT_EQ(reader.count(), kCalls);

    // Two calls lost; the output with its first record printed twice.
    ASSERT_TRUE(reader.exec(QStringLiteral("delete from Calls where Call_id <= 2")));
    const QByteArray bytes = readFile(journal);
    const QString twice = folder.path() + QStringLiteral("twice.raw");
    {
        QFile f(twice);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes + bytes.left(bytes.indexOf('\n') + 1));
    }
    run = replay(folder, twice);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("3 call(s) stored, 298 already stored")))
        << run.out.toStdString();
    EXPECT_EQ(reader.count(), kCalls + 1);
    EXPECT_EQ(distinctCalls(reader), kCalls);
}

// A replay on the data folder of a capture that is running would share its spool: refused.
TEST_F(CaptureE2E, ReplayIsRefusedWhileACaptureUsesTheDataFolder) {
    // Slow enough that the capture is still on line while the replay tries.
    Program sim = simulator(generatedFeed(60, 9, 2));
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0);
    configureProfile(server(), "Panasonic KX-TA308",
                     [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    ClientFolder folder(server());
    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    ASSERT_TRUE(
        waitFor([&] { return capture.output().contains(QStringLiteral("on line as")); }, 30000))
        << capture.output().toStdString();
    const QString raw = folder.path() + QStringLiteral("some.raw");
    {
        QFile f(raw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    const ReplayRun run = replay(folder, raw);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("in use by another capture")))
        << run.err.toStdString();
    EXPECT_EQ(capture.terminate(), 0) << capture.output().toStdString();
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int code = RUN_ALL_TESTS();
    quorvane::capture_test::stopSharedServers();
    return code;
}
