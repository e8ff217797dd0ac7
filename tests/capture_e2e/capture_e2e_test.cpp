// Capture end to end: a real QuorvaneSvr with an embedded database, the headless capture
// (QuorvaneClient --capture) and quorvane-pbxsim over TCP and a socat pseudo-terminal pair. The
// calls must land in Calls exactly once, with the values the receivers give, also when the
// server dies in the middle of a feed or two capture points store into one database.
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
#include "client/ui/client_app.h"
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

// Waits for cond, running the event loop; false on timeout.
bool waitFor(const std::function<bool()>& cond, int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (cond()) return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return cond();
}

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
    QTemporaryDir dir;
    {
        ClientSettings settings(dir.path() + u'/');
        EXPECT_TRUE(settings.setConnection({server().tcpPort(), 0, coLocal, {}, {}}).ok());
    }
    ClientApp app(dir.path() + u'/');
    app.setTimeouts(10000, 60000);
    EXPECT_TRUE(app.ServerConnect().ok());
    const Result<bool> in = app.login(kAdmin, kAdminPassword);
    EXPECT_TRUE(in.ok() && *in);
    edit(app.setup());
    const Status saved = app.SaveSetupData();
    EXPECT_TRUE(saved.ok()) << saved.error().toStdString();
    return app.setup();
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

// A running program with its output collected.
class Program {
public:
    Program(const QString& program, const QStringList& args) {
        m_p.setProgram(program);
        m_p.setArguments(args);
        m_p.start();
        EXPECT_TRUE(m_p.waitForStarted(30000)) << program.toStdString();
    }
    ~Program() {
        if (m_p.state() != QProcess::NotRunning) {
            m_p.kill();
            m_p.waitForFinished(10000);
        }
    }
    QProcess& process() { return m_p; }
    QString output() {
        m_out += QString::fromUtf8(m_p.readAllStandardOutput());
        m_err += QString::fromUtf8(m_p.readAllStandardError());
        return m_out + QStringLiteral("\n--- stderr ---\n") + m_err;
    }
    // The port of a simulator in TCP server mode ("listening on PORT").
    quint16 listeningPort() {
        static const QRegularExpression re(QStringLiteral("listening on (\\d+)"));
        quint16 port = 0;
        waitFor(
            [&] {
                const auto m = re.match(output());
                if (m.hasMatch()) port = quint16(m.captured(1).toUInt());
                return port != 0;
            },
            30000);
        return port;
    }
    // SIGTERM and the exit code (-1 when it had to be killed).
    int terminate() {
        if (m_p.state() == QProcess::NotRunning) return exitCode();
        m_p.terminate();
        if (!m_p.waitForFinished(60000)) {
            m_p.kill();
            m_p.waitForFinished(10000);
            return -1;
        }
        return exitCode();
    }
    int waitExit(int ms) {
        if (m_p.state() != QProcess::NotRunning && !m_p.waitForFinished(ms)) return -2;
        return exitCode();
    }
    int exitCode() const { return m_p.exitStatus() == QProcess::NormalExit ? m_p.exitCode() : -1; }

private:
    QProcess m_p;
    QString m_out, m_err;
};

QStringList captureArgs(const ClientFolder& folder) {
    return {QStringLiteral("--capture"),
            QStringLiteral("--data-dir"),
            folder.path(),
            QStringLiteral("--user"),
            kAdmin,
            QStringLiteral("--password-file"),
            folder.passwordFile()};
}

// Storing everything: the filters let every call through.
void storeAll(TSetupDataRec& s) {
    s.SaveIncoming = true;
    s.SaveLocal = true;
    s.SaveZeroDur = true;
    s.LinkToPms = false;
    s.OnlinePrint = false;
}

void tcpClientTo(TSetupDataRec& s, quint16 port) {
    s.CommSetup.Conn_Type = 2;
    s.CommSetup.NModeClient = true;
    s.CommSetup.PBX_IP = QStringLiteral("127.0.0.1");
    s.CommSetup.PBX_Port = QString::number(port);
}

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
        Program sim(
            QStringLiteral(QUORVANE_PBXSIM_PATH),
            {QStringLiteral("--file"), file, QStringLiteral("--tcp-server"), QStringLiteral("0")});
        const quint16 port = sim.listeningPort();
        ASSERT_NE(port, 0) << sim.output().toStdString();

        ClientFolder folder;
        ASSERT_TRUE(PmsExportFile::createEmpty(folder.path()).ok());
        const PbxProfile* profile =
            findPbxProfile(builtInPbxProfiles(), QString::fromLatin1(c.profile));
        ASSERT_NE(profile, nullptr);
        const TSetupDataRec s = configure([&](TSetupDataRec& s) {
            ASSERT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
            s.PBX = pbxTypeOfProfile(*profile);
            if (c.lineCount > 0) s.LineCount = c.lineCount;
            storeAll(s);
            s.LinkToPms = true;
            s.PmsDataFile = folder.path();
            tcpClientTo(s, port);
        });
        const std::vector<CallRec> expected = expectedCalls(s, readFile(file));
        ASSERT_FALSE(expected.empty());

        Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
        ASSERT_TRUE(waitFor([&] { return reader.count() >= qint64(expected.size()); }, 60000))
            << capture.output().toStdString();
        EXPECT_EQ(sim.waitExit(30000), 0) << sim.output().toStdString();
        // The simulator closed the link after the file: the capture goes off line by itself.
        EXPECT_EQ(capture.waitExit(60000), 3) << capture.output().toStdString();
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
                const int minutes = e.Date.msecsOfDay() / 60000;
                EXPECT_EQ(intOf(r[6]), minutes / 60 * 100 + minutes % 60);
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
    QTemporaryDir dir;
    const QString a = dir.path() + QStringLiteral("/pbx");
    const QString b = dir.path() + QStringLiteral("/capture");
    Program socat(QStringLiteral("socat"), {QStringLiteral("pty,raw,echo=0,link=") + a,
                                            QStringLiteral("pty,raw,echo=0,link=") + b});
    ASSERT_TRUE(waitFor([&] { return QFile::exists(a) && QFile::exists(b); }, 10000));

    ClientFolder folder;
    {
        ClientSettings settings(folder.path());
        ASSERT_TRUE(
            settings.WriteLocalSetting(QStringLiteral("Serial ports"), QStringLiteral("Com1"), b)
                .ok());
    }
    const PbxProfile* profile =
        findPbxProfile(builtInPbxProfiles(), QStringLiteral("Panasonic KX-TA308"));
    ASSERT_NE(profile, nullptr);
    const TSetupDataRec s = configure([&](TSetupDataRec& s) {
        ASSERT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
        ASSERT_TRUE(ApplyProfileLineSettings(*profile, s).ok());
        s.PBX = pbxTypeOfProfile(*profile);
        storeAll(s);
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
    Program sim(QStringLiteral(QUORVANE_PBXSIM_PATH),
                {QStringLiteral("--file"), file, QStringLiteral("--device"), a,
                 QStringLiteral("--baud"), QStringLiteral("9600")});
    EXPECT_EQ(sim.waitExit(30000), 0) << sim.output().toStdString();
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
    const PbxProfile* profile =
        findPbxProfile(builtInPbxProfiles(), QStringLiteral("Panasonic KX-TA308"));
    ASSERT_NE(profile, nullptr);
    Program sim(QStringLiteral(QUORVANE_PBXSIM_PATH),
                {QStringLiteral("--generate"), QStringLiteral("Panasonic KX-TA308"),
                 QStringLiteral("--count"), QString::number(kCalls), QStringLiteral("--rate"),
                 QStringLiteral("2000"), QStringLiteral("--tcp-server"), QStringLiteral("0")});
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0);
    configure([&](TSetupDataRec& s) {
        ASSERT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
        s.PBX = pbxTypeOfProfile(*profile);
        storeAll(s);
        tcpClientTo(s, port);
    });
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
    EXPECT_EQ(sim.waitExit(120000), 0) << sim.output().toStdString();
    ASSERT_TRUE(waitFor([&] { return reader.count() >= kCalls; }, 180000))
        << reader.count() << "\n"
        << capture.output().toStdString();
    EXPECT_EQ(capture.waitExit(60000), 3);
    EXPECT_EQ(reader.count(), kCalls);
    const DataSet distinct =
        reader.rows(QStringLiteral("select count(*) from (select distinct Call_date, Ext, Trunk, "
                                   "Duration, Phone from Calls) q"));
    ASSERT_EQ(distinct.rows.size(), 1);
    EXPECT_EQ(intOf(distinct.rows[0][0]), kCalls);
    EXPECT_TRUE(capture.output().contains(QStringLiteral("The server cannot be reached")))
        << capture.output().toStdString();
}

// Two capture points, each with a PBX of its own, store into one database at the same time:
// their call numbers collide all the time; every call is stored once.
TEST_F(CaptureE2E, TwoCapturePointsIntoOneDatabaseStoreEveryCallOnce) {
    constexpr int kCalls = 1500;
    const PbxProfile* profile =
        findPbxProfile(builtInPbxProfiles(), QStringLiteral("Panasonic KX-TA308"));
    ASSERT_NE(profile, nullptr);
    Program simA(QStringLiteral(QUORVANE_PBXSIM_PATH),
                 {QStringLiteral("--generate"), QStringLiteral("Panasonic KX-TA308"),
                  QStringLiteral("--count"), QString::number(kCalls), QStringLiteral("--seed"),
                  QStringLiteral("11"), QStringLiteral("--rate"), QStringLiteral("500"),
                  QStringLiteral("--tcp-server"), QStringLiteral("0")});
    Program simB(QStringLiteral(QUORVANE_PBXSIM_PATH),
                 {QStringLiteral("--generate"), QStringLiteral("Panasonic KX-TA308"),
                  QStringLiteral("--count"), QString::number(kCalls), QStringLiteral("--seed"),
                  QStringLiteral("22"), QStringLiteral("--rate"), QStringLiteral("500"),
                  QStringLiteral("--tcp-server"), QStringLiteral("0")});
    const quint16 portA = simA.listeningPort();
    const quint16 portB = simB.listeningPort();
    ASSERT_TRUE(portA != 0 && portB != 0);
    // Both capture points read the one stored settings record; each starts with its PBX's port
    // in it.
    const auto setFor = [&](quint16 port) {
        configure([&](TSetupDataRec& s) {
            ASSERT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
            s.PBX = pbxTypeOfProfile(*profile);
            storeAll(s);
            tcpClientTo(s, port);
        });
    };
    ClientFolder folderA, folderB;
    setFor(portA);
    Program captureA(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folderA));
    ASSERT_TRUE(
        waitFor([&] { return captureA.output().contains(QStringLiteral("on line as")); }, 30000))
        << captureA.output().toStdString();
    setFor(portB);
    Program captureB(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folderB));
    Reader reader;
    ASSERT_TRUE(waitFor([&] { return reader.count() >= 2 * kCalls; }, 180000))
        << reader.count() << "\n"
        << captureA.output().toStdString() << captureB.output().toStdString();
    EXPECT_EQ(captureA.waitExit(60000), 3);
    EXPECT_EQ(captureB.waitExit(60000), 3);
    EXPECT_EQ(reader.count(), 2 * kCalls);
    const DataSet distinct =
        reader.rows(QStringLiteral("select count(*) from (select distinct Call_date, Ext, Trunk, "
                                   "Duration, Phone from Calls) q"));
    ASSERT_EQ(distinct.rows.size(), 1);
    EXPECT_EQ(intOf(distinct.rows[0][0]), 2 * kCalls);
}

// The PBX link cut in the middle of a record: the capture goes off line with the link failure,
// and every call received whole before the cut is stored.
TEST_F(CaptureE2E, LinkCutMidRecordKeepsWhatWasReceived) {
    const QString file = QStringLiteral(QUORVANE_SAMPLES_DIR "/panasonic-kx-ta308.txt");
    const QByteArray bytes = readFile(file);
    // Cut in the middle of the last record: up to and into it.
    const qsizetype lastRecord = bytes.lastIndexOf('\n', bytes.size() - 3);
    const qsizetype cut = lastRecord + 20;
    const PbxProfile* profile =
        findPbxProfile(builtInPbxProfiles(), QStringLiteral("Panasonic KX-TA308"));
    Program sim(QStringLiteral(QUORVANE_PBXSIM_PATH),
                {QStringLiteral("--file"), file, QStringLiteral("--cut-after-bytes"),
                 QString::number(cut), QStringLiteral("--tcp-server"), QStringLiteral("0")});
    const quint16 port = sim.listeningPort();
    ASSERT_NE(port, 0);
    const TSetupDataRec s = configure([&](TSetupDataRec& s) {
        ASSERT_TRUE(ApplyProfileCallFormat(*profile, s).ok());
        s.PBX = pbxTypeOfProfile(*profile);
        storeAll(s);
        tcpClientTo(s, port);
    });
    const std::vector<CallRec> whole = expectedCalls(s, bytes.left(cut));
    ASSERT_EQ(whole.size(), expectedCalls(s, bytes).size() - 1);
    ClientFolder folder;
    Program capture(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
    EXPECT_EQ(capture.waitExit(60000), 3) << capture.output().toStdString();
    EXPECT_TRUE(capture.output().contains(QStringLiteral("TCP/IP link failed")));
    Reader reader;
    EXPECT_EQ(reader.count(), qint64(whole.size()));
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
