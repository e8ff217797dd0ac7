// Capture end to end: a real QuorvaneSvr with an embedded database, the headless capture
// (QuorvaneClient --capture) and quorvane-pbxsim over TCP and a socat pseudo-terminal pair. The
// calls must land in Calls exactly once, with the values the receivers give, also when the
// server dies in the middle of a feed or two capture points store into one database.
#include "capture_settings_support.h"
#include "process_support.h"
#include "receiver_rig.h"
#include "server_process.h"

#include "capture/event_receiver.h"
#include "capture/fixed_receiver.h"
#include "capture/pbx_profiles.h"
#include "capture/pms_export.h"
#include "capture/start_end_receiver.h"
#include "client/client_settings.h"
#include "client/remote_data.h"
#include "client/server_connection.h"
#include "client/host/client_app.h"
#include "tariff/classify.h"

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

const QString kAdmin = QStringLiteral("Admin");
const QString kAdminPassword = QStringLiteral("Adm1n-Pass");

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using test::waitFor;

// The one server of this program: created once, started and stopped by the tests that kill it.
ServerProcess& server() {
    static std::unique_ptr<ServerProcess> s = [] {
        auto p = std::make_unique<ServerProcess>(SqlBackend::SQLite);
        Status st = p->create(kAdminPassword);
        if (st) st = p->start();
        if (!st) ADD_FAILURE() << st.error().toStdString();
        return p;
    }();
    return *s;
}

// A capture client's data folder pointing at the server, with the administrator's password in
// a file of its own.
class ClientFolder {
public:
    ClientFolder() {
        ClientSettings settings(path());
        EXPECT_TRUE(settings.setConnection({server().tcpPort(), 0, coLocal, {}, {}}).ok());
        QFile pw(passwordFile());
        EXPECT_TRUE(pw.open(QIODevice::WriteOnly));
        pw.write(kAdminPassword.toUtf8() + '\n');
        pw.close();
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    QString path() const { return m_dir.path() + u'/'; }
    QString passwordFile() const { return m_dir.path() + QStringLiteral("/password"); }
    QString logFile() const { return path() + QStringLiteral("QuorvaneClient.LOG"); }
    // Points the folder at the server's current port (after a restart).
    void repoint() {
        ClientSettings settings(path());
        EXPECT_TRUE(settings.setConnection({server().tcpPort(), 0, coLocal, {}, {}}).ok());
    }

private:
    QTemporaryDir m_dir;
};

// Logs in as the administrator in-process and lets edit change the stored settings record.
TSetupDataRec configure(const std::function<void(TSetupDataRec&)>& edit) {
    const Result<TSetupDataRec> saved =
        test::saveCaptureSettings(server().tcpPort(), kAdmin, kAdminPassword, edit);
    EXPECT_TRUE(saved.ok()) << saved.error().toStdString();
    return saved ? *saved : TSetupDataRec();
}

// A connection of the test's own for reading Calls (no ClientApp: only one may exist).
class Reader {
public:
    bool connect() {
        m_remote.reset();
        m_connection.setConnectTimeout(10000);
        m_connection.setCallTimeout(60000);
        if (!m_connection.connectWith({server().tcpPort(), 0, coLocal, {}, {}})) return false;
        const Result<bool> in = m_connection.userSecurity()->Login_User(kAdmin, kAdminPassword);
        if (!in || !*in) return false;
        m_remote = std::make_unique<RemoteData>(*m_connection.methodAdmin());
        return true;
    }
    qint64 count(const QString& criteria = {}) {
        if (!m_remote && !connect()) return -1;
        const Result<qint64> n = m_remote->RemoteCount(QStringLiteral("Calls"), criteria);
        if (!n) {
            m_remote.reset();
            return -1;
        }
        return *n;
    }
    DataSet rows(const QString& sql) {
        if (!m_remote && !connect()) return {};
        ClientDataSet set;
        if (!m_remote->OpenRemoteDataSet(set, QStringLiteral("TestCallsReader"), sql)) return {};
        return set.toDataSet();
    }
    bool exec(const QString& sql) {
        if (!m_remote && !connect()) return false;
        return bool(m_remote->RemoteExec(sql));
    }

private:
    ServerConnection m_connection;
    std::unique_ptr<RemoteData> m_remote;
};

using Program = test::ChildProcess;
using test::PtyPair;

QStringList captureArgs(const ClientFolder& folder) {
    return {QStringLiteral("--capture"),
            QStringLiteral("--data-dir"),
            folder.path(),
            QStringLiteral("--user"),
            kAdmin,
            QStringLiteral("--password-file"),
            folder.passwordFile()};
}

using test::storeAll;
using test::tcpClientTo;

TariffKeyList seedKeys() {
    const Result<TariffKeyList> keys =
        TariffKeyList::fromCsv(readFile(QStringLiteral(QUORVANE_SEED_DIR "/table_01.csv")));
    EXPECT_TRUE(keys.ok());
    return keys ? *keys : TariffKeyList();
}

// The calls the pipeline's receiver for the settings delivers from bytes.
std::vector<CallRec> expectedCalls(const TSetupDataRec& s, const QByteArray& bytes) {
    const TariffKeyList keys = seedKeys();
    if (s.PBX == 2) {
        test::CollectingRig<EventReceiver> rig(s, keys);
        rig.receiver.feed(bytes);
        return rig.delivered;
    }
    if (s.PBX == 3) {
        test::CollectingRig<StartEndReceiver> rig(s, keys);
        rig.receiver.feed(bytes);
        return rig.delivered;
    }
    test::CollectingRig<FixedReceiver> rig(s, keys, AccessCodeTable{});
    rig.receiver.feed(bytes);
    return rig.delivered;
}

const PbxProfile& profileNamed(const char* name) {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), QString::fromLatin1(name));
    EXPECT_NE(profile, nullptr) << name;
    static const PbxProfile none;
    return profile ? *profile : none;
}

// Stores the settings of a profile's call format and PBX type, everything let through by the
// filters, and whatever edit adds; answers the record as stored.
TSetupDataRec configureProfile(const char* name,
                               const std::function<void(TSetupDataRec&)>& edit = {}) {
    const PbxProfile& profile = profileNamed(name);
    return configure([&](TSetupDataRec& s) {
        EXPECT_TRUE(test::useProfile(s, profile.name).ok());
        if (edit) edit(s);
    });
}

// The simulator in TCP server mode sending count generated records of the profile that the
// capture tests use.
QStringList generatedFeed(int count, int seed, int rate) {
    return {QStringLiteral("--generate"),   QStringLiteral("Panasonic KX-TA308"),
            QStringLiteral("--count"),      QString::number(count),
            QStringLiteral("--seed"),       QString::number(seed),
            QStringLiteral("--rate"),       QString::number(rate),
            QStringLiteral("--tcp-server"), QStringLiteral("0")};
}

Program simulator(const QStringList& args) {
    return Program(QStringLiteral(QUORVANE_PBXSIM_PATH), args);
}

int intOf(const QVariant& v) {
    return v.isNull() ? 0 : int(v.toString().toDouble());
}

class CaptureE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server().tcpPort(), 0);
        Reader reader;
        ASSERT_TRUE(reader.exec(QStringLiteral("delete from Calls")));
    }
};

// Calls rows that differ in what a call is (day and time, extension, trunk, duration, number).
int distinctCalls(Reader& reader) {
    const DataSet distinct = reader.rows(
        QStringLiteral("select count(*) from (select distinct Call_date, Ext, Trunk, Duration, "
                       "Phone from Calls) q"));
    EXPECT_EQ(distinct.rows.size(), 1);
    return distinct.rows.size() == 1 ? intOf(distinct.rows[0][0]) : -1;
}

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
        Reader reader;
        ASSERT_TRUE(reader.exec(QStringLiteral("delete from Calls")));
        const QString file = QStringLiteral(QUORVANE_SAMPLES_DIR "/") + QString::fromLatin1(c.file);
        Program sim = simulator(
            {QStringLiteral("--file"), file, QStringLiteral("--tcp-server"), QStringLiteral("0")});
        const quint16 port = sim.listeningPort();
        ASSERT_NE(port, 0) << sim.output().toStdString();

        ClientFolder folder;
        ASSERT_TRUE(PmsExportFile::createEmpty(folder.path()).ok());
        const TSetupDataRec s = configureProfile(c.profile, [&](TSetupDataRec& s) {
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
    ClientFolder folder;
    {
        ClientSettings settings(folder.path());
        ASSERT_TRUE(settings
                        .WriteLocalSetting(QStringLiteral("Serial ports"), QStringLiteral("Com1"),
                                           pty.ends[1])
                        .ok());
    }
    const TSetupDataRec s = configureProfile("Panasonic KX-TA308", [](TSetupDataRec& s) {
        EXPECT_TRUE(ApplyProfileLineSettings(profileNamed("Panasonic KX-TA308"), s).ok());
        s.CommSetup.Conn_Type = 1;
        s.CommSetup.CommPort = 0;  // "Com1"
        // A pseudo-terminal has no modem lines to wait for.
        s.CommSetup.UseDTR = s.CommSetup.UseRTS = s.CommSetup.ReqDSR = s.CommSetup.ReqCTS = false;
    });
    const QString file = QStringLiteral(QUORVANE_SAMPLES_DIR "/panasonic-kx-ta308.txt");
    const std::vector<CallRec> expected = expectedCalls(s, readFile(file));

    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    Reader reader;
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
    configureProfile("Panasonic KX-TA308", [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    ClientFolder folder;
    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    {
        Reader reader;
        ASSERT_TRUE(waitFor([&] { return reader.count() >= 2000; }, 120000))
            << capture.output().toStdString();
    }
    // Killed without warning, in the middle of the feed.
    const quint16 serverPort = server().tcpPort();
    server().kill();
    QThread::msleep(1500);
    ASSERT_TRUE(server().start({QStringLiteral("--tcp-port"), QString::number(serverPort)}).ok());
    ASSERT_EQ(server().tcpPort(), serverPort);

    Reader reader;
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

// Two capture points, each with a PBX of its own, store into one database at the same time:
// their call numbers collide all the time; every call is stored once.
TEST_F(CaptureE2E, TwoCapturePointsIntoOneDatabaseStoreEveryCallOnce) {
    constexpr int kCalls = 1500;
    Program simA = simulator(generatedFeed(kCalls, 11, 500));
    Program simB = simulator(generatedFeed(kCalls, 22, 500));
    const quint16 portA = simA.listeningPort();
    const quint16 portB = simB.listeningPort();
    ASSERT_TRUE(portA != 0 && portB != 0);
    // Both capture points read the one stored settings record; each starts with its PBX's port
    // in it.
    ClientFolder folderA, folderB;
    configureProfile("Panasonic KX-TA308", [&](TSetupDataRec& s) { tcpClientTo(s, portA); });
    Program captureA(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folderA));
    ASSERT_TRUE(
        waitFor([&] { return captureA.output().contains(QStringLiteral("on line as")); }, 30000))
        << captureA.output().toStdString();
    configureProfile("Panasonic KX-TA308", [&](TSetupDataRec& s) { tcpClientTo(s, portB); });
    Program captureB(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folderB));
    Reader reader;
    ASSERT_TRUE(waitFor([&] { return reader.count() >= 2 * kCalls; }, 180000))
        << reader.count() << "\n"
        << captureA.output().toStdString() << captureB.output().toStdString();
    EXPECT_EQ(captureA.finish(60000), 3);
    EXPECT_EQ(captureB.finish(60000), 3);
    EXPECT_EQ(reader.count(), 2 * kCalls);
    EXPECT_EQ(distinctCalls(reader), 2 * kCalls);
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
    const TSetupDataRec s =
        configureProfile("Panasonic KX-TA308", [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    const std::vector<CallRec> whole = expectedCalls(s, bytes.left(cut));
    ASSERT_EQ(whole.size(), expectedCalls(s, bytes).size() - 1);
    ClientFolder folder;
    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
    EXPECT_TRUE(capture.output().contains(QStringLiteral("TCP/IP link failed")));
    Reader reader;
    EXPECT_EQ(reader.count(), qint64(whole.size()));
}

// quorvane-cli replay run on a capture point's data folder.
struct ReplayRun {
    int code = -2;
    QString out;
    QString err;
};

ReplayRun replay(const ClientFolder& folder, const QString& rawFile) {
    Program cli(QStringLiteral(QUORVANE_CLI_BIN),
                {QStringLiteral("replay"), QStringLiteral("--raw"), rawFile,
                 QStringLiteral("--data-dir"), folder.path(), QStringLiteral("--user"), kAdmin,
                 QStringLiteral("--password-file"), folder.passwordFile()});
    ReplayRun run;
    run.code = cli.finish(120000);
    run.out = cli.out;
    run.err = cli.err;
    return run;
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
    configureProfile("Panasonic KX-TA308", [&](TSetupDataRec& s) {
        tcpClientTo(s, port);
        s.LineCount = 2;
    });
    ClientFolder folder;
    {
        Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
        EXPECT_EQ(sim.finish(60000), 0) << sim.output().toStdString();
        EXPECT_EQ(capture.finish(60000), 3) << capture.output().toStdString();
    }
    Reader reader;
    EXPECT_EQ(reader.count(), kCalls / 2);
    const QStringList journals = QDir(folder.path() + QStringLiteral("Raw"))
                                     .entryList({QStringLiteral("*.raw")}, QDir::Files);
    ASSERT_EQ(journals.size(), 1);
    const QString journal = folder.path() + QStringLiteral("Raw/") + journals.first();

    const TSetupDataRec s = configureProfile("Panasonic KX-TA308");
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
    configureProfile("Panasonic KX-TA308", [&](TSetupDataRec& s) { tcpClientTo(s, port); });
    ClientFolder folder;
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
    quorvane::server().stop();
    return code;
}
