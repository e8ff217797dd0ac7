// Capture end to end under outages and with several capture points: the PostgreSQL server
// stopped while calls keep arriving, the application server stopped (SIGTERM) and started
// again, a capture stopped with calls still in its spool, and two capture points (or a capture
// and a replay of another point's raw journal) storing into one database on each back end.
// Every call must land in Calls exactly once; where one capture point stores, in the order the
// PBX sent them.
#include "capture_e2e_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvane {
namespace {

using namespace capture_test;

const QString kUnreachable =
    QStringLiteral("The server cannot be reached. Calls go on being received");
const QString kAnswersAgain = QStringLiteral("The server answers again");

// Runs a program to its end; answers its exit code (-1 when it did not end normally) and what it
// wrote.
struct ToolRun {
    int code = -1;
    QString out;
};
ToolRun runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    ToolRun run;
    if (!p.waitForStarted(30000)) {
        run.out = p.errorString();
        return run;
    }
    p.waitForFinished(180000);
    run.out = QString::fromUtf8(p.readAll());
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(10000);
        return run;
    }
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

QString postgresBin() {
    const QString bin = qEnvironmentVariable("QUORVANE_PG_BIN");
    return bin.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : bin;
}

// A PostgreSQL cluster of the test's own, made by scripts/pg-test-cluster, which the test stops
// and starts again (the cluster of the test run serves other test programs meanwhile). Run as
// the postgres user when the tests run as root, as the script does.
class PrivateCluster {
public:
    PrivateCluster() {
        // The postgres user must reach the cluster's folder inside the temporary one.
        QFile::setPermissions(m_parent.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadGroup |
                                                   QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther);
        const QString dir = m_parent.path() + QStringLiteral("/cluster");
        const ToolRun run = runTool(script(), {QStringLiteral("start"), dir});
        if (run.code != 0) {
            m_error = QStringLiteral("the cluster did not start: ") + run.out;
            return;
        }
        m_dir = dir;
        const QStringList lines = run.out.trimmed().split(u'\n');
        m_keys = postgresKeys(lines.last());
        if (!m_keys.contains(QStringLiteral("port")))
            m_error = QStringLiteral("no connection text: ") + run.out;
    }
    ~PrivateCluster() {
        if (!m_dir.isEmpty()) runTool(script(), {QStringLiteral("stop"), m_dir});
    }
    PrivateCluster(const PrivateCluster&) = delete;
    PrivateCluster& operator=(const PrivateCluster&) = delete;

    const QString& error() const { return m_error; }
    const QMap<QString, QString>& keys() const { return m_keys; }

    // Stops the postmaster (fast: open connections are ended) and waits until it is gone.
    Status stop() {
        return pgCtl({QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-m"),
                      QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")});
    }
    // Starts it again as the script does: same port, same options; waits until it accepts
    // connections.
    Status start() {
        const QString options = QStringLiteral(
                                    "-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off "
                                    "-c max_connections=200")
                                    .arg(m_keys.value(QStringLiteral("port")), m_dir);
        return pgCtl({QStringLiteral("-D"), m_dir + QStringLiteral("/data"), QStringLiteral("-l"),
                      m_dir + QStringLiteral("/server.log"), QStringLiteral("-w"),
                      QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"), options,
                      QStringLiteral("start")});
    }

private:
    static QString script() {
        return QStringLiteral(QUORVANE_SOURCE_DIR "/scripts/pg-test-cluster");
    }
    Status pgCtl(const QStringList& args) {
        const QString pgCtl = postgresBin() + QStringLiteral("/pg_ctl");
        const ToolRun run =
            ::geteuid() == 0 ? runTool(QStringLiteral("runuser"),
                                       QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                                   QStringLiteral("--"), pgCtl} +
                                           args)
                             : runTool(pgCtl, args);
        if (run.code != 0) return Status::failure(QStringLiteral("pg_ctl: ") + run.out);
        return {};
    }

    QTemporaryDir m_parent;
    QString m_dir;
    QMap<QString, QString> m_keys;
    QString m_error;
};

// The notices of the capture about the server, in its standard error and in its log.
struct Notices {
    qsizetype unreachable = 0;
    qsizetype answersAgain = 0;
};
Notices noticesIn(const QString& text) {
    return {text.count(kUnreachable), text.count(kAnswersAgain)};
}

// Creates and starts server; false (with a failure) when it cannot.
bool createAndStart(ServerProcess& server) {
    Status s = server.create(kAdminPassword);
    if (s) s = server.start();
    EXPECT_TRUE(s.ok()) << s.error().toStdString();
    return s.ok();
}

// A steady feed from the simulator, captured; its store goes away for a while in the middle
// (outage stops it, restore brings it back) and the capture goes on receiving. Afterwards Calls
// holds every call once, in the order sent, and the capture said once that the server cannot
// be reached and once that it answers again.
void feedThroughAnOutage(ServerProcess& server, const std::function<Status()>& outage,
                         const std::function<Status()>& restore) {
    constexpr int kCalls = 1500;
    constexpr int kRate = 50;  // calls per second: the feed lasts 30 seconds
    constexpr int kSeed = 31;
    // Calls stored before the outage, and received while it lasts (some 12 seconds).
    constexpr int kBefore = 250;
    constexpr int kDuring = 600;
    Program sim = simulator(generatedFeed(kCalls, kSeed, kRate));
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0) << sim.output().toStdString();
    const TSetupDataRec s =
        configureProfile(server, kFeedProfile, [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    const QStringList sent = callTexts(expectedCalls(s, generatedBytes(kCalls, kSeed)), s);
    ASSERT_EQ(sent.size(), kCalls);

    ClientFolder folder(server);
    Program capture = startCapture(folder);
    Reader reader(server);
    ASSERT_TRUE(waitFor([&] { return reader.count() >= kBefore; }, 60000))
        << capture.output().toStdString();

    const Status down = outage();
    ASSERT_TRUE(down.ok()) << down.error().toStdString();
    ASSERT_TRUE(waitFor([&] { return capture.output().contains(kUnreachable); }, 60000))
        << capture.output().toStdString();
    const qsizetype receivedAtNotice = folder.receivedCount();
    ASSERT_TRUE(
        waitFor([&] { return folder.receivedCount() >= receivedAtNotice + kDuring; }, 60000))
        << folder.receivedCount() << "\n"
        << capture.output().toStdString();
    const Status up = restore();
    ASSERT_TRUE(up.ok()) << up.error().toStdString();

    EXPECT_EQ(sim.finish(120000), 0) << sim.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return reader.count() >= kCalls; }, 180000))
        << reader.count() << "\n"
        << capture.output().toStdString();
    // The PBX closed the link after the feed: the capture ends by itself once all is stored.
    EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();

    const StoredCalls stored = storedCalls(reader);
    EXPECT_EQ(stored.calls.size(), kCalls);
    EXPECT_EQ(stored.distinctIds, kCalls);
    EXPECT_TRUE(stored.calls == sent) << firstDifference(stored.calls, sent);
    EXPECT_FALSE(QFile::exists(folder.rejectedFile())) << readFile(folder.rejectedFile()).data();

    const QString output = capture.output();
    const Notices onStderr = noticesIn(output);
    EXPECT_EQ(onStderr.unreachable, 1) << output.toStdString();
    EXPECT_EQ(onStderr.answersAgain, 1) << output.toStdString();
    // Nothing else is said per call either: hundreds were kept during the outage.
    EXPECT_LT(capture.err.count(u'\n'), 100) << output.toStdString();
    const Notices inLog = noticesIn(QString::fromUtf8(readFile(folder.logFile())));
    EXPECT_EQ(inLog.unreachable, 1);
    EXPECT_EQ(inLog.answersAgain, 1);
}

// The PostgreSQL server of the database stopped for some 12-15 seconds while calls arrive,
// then started again: the application server goes on answering (with errors) meanwhile and
// uses the database again by itself once it is back.
TEST(CaptureOutageE2E, DatabaseStoppedWhileCallsArriveStoresEveryCallOnceInOrder) {
    if (!QFileInfo::exists(postgresBin() + QStringLiteral("/pg_ctl")))
        GTEST_SKIP() << "no PostgreSQL server programs in " << postgresBin().toStdString();
    PrivateCluster cluster;
    ASSERT_TRUE(cluster.error().isEmpty()) << cluster.error().toStdString();
    ServerProcess server(SqlBackend::PostgreSQL, cluster.keys());
    ASSERT_TRUE(createAndStart(server));
    feedThroughAnOutage(
        server, [&] { return cluster.stop(); }, [&] { return cluster.start(); });
    EXPECT_EQ(server.stop(), 0) << server.output().toStdString();
}

// The application server stopped (SIGTERM) for some 12-15 seconds while calls arrive, then
// started again on the same port.
TEST(CaptureOutageE2E, ServerStoppedWhileCallsArriveStoresEveryCallOnceInOrder) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(createAndStart(server));
    quint16 serverPort = 0;
    feedThroughAnOutage(
        server,
        [&]() -> Status {
            serverPort = server.tcpPort();
            if (const int code = server.stop(); code != 0)
                return Status::failure(QStringLiteral("the server ended with ") +
                                       QString::number(code) + u'\n' + server.output());
            return {};
        },
        [&]() -> Status {
            Status s = server.start({QStringLiteral("--tcp-port"), QString::number(serverPort)});
            if (s && server.tcpPort() != serverPort)
                s = Status::failure(QStringLiteral("the server took another port"));
            return s;
        });
    EXPECT_EQ(server.stop(), 0) << server.output().toStdString();
}

// A capture stopped (SIGTERM) while the server is down keeps the calls it could not store in
// its spool; once the server is back, the next run of the capture stores them, once each and
// before the calls it receives itself.
TEST(CaptureOutageE2E, CallsKeptByAStoppedCaptureAreStoredOnceByItsNextRun) {
    constexpr int kFirst = 60;   // calls of the first run: some stored, the rest kept
    constexpr int kSecond = 20;  // calls the next run receives
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(createAndStart(server));
    const quint16 serverPort = server.tcpPort();

    Program simA = simulator(generatedFeed(kFirst, 51, 20));
    const quint16 portA = simA.listeningPort();
    ASSERT_NE(portA, 0) << simA.output().toStdString();
    const TSetupDataRec s =
        configureProfile(server, kFeedProfile, [&](TSetupDataRec& s) { tcpClientTo(s, portA); });
    const QStringList sent =
        callTexts(expectedCalls(s, generatedBytes(kFirst, 51) + generatedBytes(kSecond, 52)), s);
    ASSERT_EQ(sent.size(), kFirst + kSecond);

    ClientFolder folder(server);
    Reader reader(server);
    qsizetype kept = 0;
    {
        Program capture = startCapture(folder);
        ASSERT_TRUE(waitFor([&] { return reader.count() >= 10; }, 60000))
            << capture.output().toStdString();
        ASSERT_EQ(server.stop(), 0) << server.output().toStdString();
        EXPECT_EQ(simA.finish(60000), 0) << simA.output().toStdString();
        ASSERT_TRUE(waitFor(
            [&] {
                return folder.receivedCount() >= kFirst && capture.output().contains(kUnreachable);
            },
            60000))
            << capture.output().toStdString();
        EXPECT_EQ(capture.terminate(), 0) << capture.output().toStdString();
        static const QRegularExpression stopped(
            QStringLiteral("stopped; (\\d+) call\\(s\\) still kept for the server"));
        const QRegularExpressionMatch m = stopped.match(capture.output());
        ASSERT_TRUE(m.hasMatch()) << capture.output().toStdString();
        kept = m.captured(1).toInt();
        EXPECT_GT(kept, 0);
        EXPECT_FALSE(readFile(folder.spoolFile()).isEmpty());
    }

    ASSERT_TRUE(server.start({QStringLiteral("--tcp-port"), QString::number(serverPort)}).ok());
    ASSERT_EQ(server.tcpPort(), serverPort);
    // The kept calls are not in Calls yet (an insert whose answer was lost may be). The
    // reader's first request fails: its session ended with the server.
    qint64 before = -1;
    ASSERT_TRUE(waitFor([&] { return (before = reader.count()) >= 0; }, 30000));
    EXPECT_LT(before, kFirst);
    EXPECT_GE(before + kept, kFirst);

    Program simB = simulator(generatedFeed(kSecond, 52, 0));
    const quint16 portB = simB.listeningPort();
    ASSERT_NE(portB, 0) << simB.output().toStdString();
    configureProfile(server, kFeedProfile, [&](TSetupDataRec& s) { tcpClientTo(s, portB); });
    Program capture = startCapture(folder);
    ASSERT_TRUE(waitFor([&] { return reader.count() >= kFirst + kSecond; }, 60000))
        << reader.count() << "\n"
        << capture.output().toStdString();
    EXPECT_EQ(simB.finish(60000), 0) << simB.output().toStdString();
    EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
    EXPECT_TRUE(capture.output().contains(QStringLiteral("stopped; 0 call(s) still kept")))
        << capture.output().toStdString();

    const StoredCalls stored = storedCalls(reader);
    EXPECT_EQ(stored.calls.size(), kFirst + kSecond);
    EXPECT_EQ(stored.distinctIds, kFirst + kSecond);
    EXPECT_TRUE(stored.calls == sent) << firstDifference(stored.calls, sent);
    EXPECT_FALSE(QFile::exists(folder.rejectedFile())) << readFile(folder.rejectedFile()).data();
    EXPECT_EQ(server.stop(), 0) << server.output().toStdString();
}

// Several capture points storing into one database, on each back end: the program's shared
// server of the back end, Calls emptied first.
class CapturePointsE2E : public ::testing::TestWithParam<SqlBackend> {
protected:
    void SetUp() override {
        if (const QString why = backendMissing(GetParam()); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        ASSERT_NE(server().tcpPort(), 0);
        Reader reader(server());
        ASSERT_TRUE(reader.exec(QStringLiteral("delete from Calls")));
    }
    ServerProcess& server() { return sharedServer(GetParam()); }

    // Calls holds exactly the calls of sent (each as often as it occurs there), under distinct
    // call numbers, and no call was refused.
    void expectEveryCallOnce(const QStringList& sent, const QList<const ClientFolder*>& folders) {
        Reader reader(server());
        const StoredCalls stored = storedCalls(reader);
        EXPECT_EQ(stored.calls.size(), sent.size());
        EXPECT_EQ(stored.distinctIds, sent.size());
        const QMap<QString, int> storedCount = occurrences(stored.calls);
        const QMap<QString, int> sentCount = occurrences(sent);
        for (auto it = sentCount.begin(); it != sentCount.end(); ++it)
            EXPECT_EQ(storedCount.value(it.key()), it.value()) << it.key().toStdString();
        for (auto it = storedCount.begin(); it != storedCount.end(); ++it)
            EXPECT_TRUE(sentCount.contains(it.key())) << "never sent: " << it.key().toStdString();
        for (const ClientFolder* folder : folders)
            EXPECT_FALSE(QFile::exists(folder->rejectedFile()))
                << readFile(folder->rejectedFile()).data();
    }
};

// Two capture points, each with a PBX of its own, store into one database at the same time:
// their call numbers collide all the time; every call is stored once.
TEST_P(CapturePointsE2E, TwoCapturePointsIntoOneDatabaseStoreEveryCallOnce) {
    constexpr int kCalls = 1500;
    Program simA = simulator(generatedFeed(kCalls, 11, 500));
    Program simB = simulator(generatedFeed(kCalls, 22, 500));
    const quint16 portA = simA.listeningPort();
    const quint16 portB = simB.listeningPort();
    ASSERT_TRUE(portA != 0 && portB != 0);
    // Both capture points read the one stored settings record; each starts with its PBX's port
    // in it.
    ClientFolder folderA(server()), folderB(server());
    const TSetupDataRec s =
        configureProfile(server(), kFeedProfile, [&](TSetupDataRec& s) { tcpClientTo(s, portA); });
    Program captureA = startCapture(folderA);
    ASSERT_TRUE(
        waitFor([&] { return captureA.output().contains(QStringLiteral("on line as")); }, 30000))
        << captureA.output().toStdString();
    configureProfile(server(), kFeedProfile, [&](TSetupDataRec& s) { tcpClientTo(s, portB); });
    Program captureB = startCapture(folderB);
    Reader reader(server());
    ASSERT_TRUE(waitFor([&] { return reader.count() >= 2 * kCalls; }, 180000))
        << reader.count() << "\n"
        << captureA.output().toStdString() << captureB.output().toStdString();
    EXPECT_EQ(captureA.finish(60000), 3) << captureA.output().toStdString();
    EXPECT_EQ(captureB.finish(60000), 3) << captureB.output().toStdString();
    EXPECT_EQ(reader.count(), 2 * kCalls);
    EXPECT_EQ(distinctCalls(reader), 2 * kCalls);
    const QStringList sent = callTexts(expectedCalls(s, generatedBytes(kCalls, 11)), s) +
                             callTexts(expectedCalls(s, generatedBytes(kCalls, 22)), s);
    expectEveryCallOnce(sent, {&folderA, &folderB});
}

// A capture point stores the calls of its PBX while the raw journal of another capture point
// is replayed into the same database: both number calls from the same largest Call_id, and
// every call of each is stored once.
TEST_P(CapturePointsE2E, CaptureWhileAnotherPointsJournalIsReplayedStoresEveryCallOnce) {
    constexpr int kLive = 1200;  // at 100 a second: the feed outlasts the replay
    constexpr int kReplayed = 1000;
    Program sim = simulator(generatedFeed(kLive, 61, 100));
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0) << sim.output().toStdString();
    const TSetupDataRec s =
        configureProfile(server(), kFeedProfile, [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    ClientFolder live(server()), other(server());
    // The other point's journal: the bytes its PBX printed.
    ASSERT_TRUE(QDir().mkpath(other.path() + QStringLiteral("Raw")));
    const QString journal = other.path() + QStringLiteral("Raw/journal.raw");
    const QByteArray replayedBytes = generatedBytes(kReplayed, 62);
    {
        QFile f(journal);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(replayedBytes);
    }

    Program capture = startCapture(live);
    Reader reader(server());
    ASSERT_TRUE(waitFor([&] { return reader.count() >= 100; }, 60000))
        << capture.output().toStdString();
    const ReplayRun run = replay(other, journal);
    EXPECT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(sim.finish(120000), 0) << sim.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return reader.count() >= kLive + kReplayed; }, 180000))
        << reader.count() << "\n"
        << capture.output().toStdString() << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
    const QStringList sent = callTexts(expectedCalls(s, generatedBytes(kLive, 61)), s) +
                             callTexts(expectedCalls(s, replayedBytes), s);
    expectEveryCallOnce(sent, {&live, &other});
}

INSTANTIATE_TEST_SUITE_P(Backends, CapturePointsE2E,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         backendName);

}  // namespace
}  // namespace quorvane
