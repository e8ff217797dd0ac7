// The capture pipeline in-process, against a real QuorvaneSvr on loopback: bytes given to its
// port by the test go through the filters, numbering and every sink. Faults are injected for
// real: a data folder on a small filesystem that the test fills up and empties again, a PMS
// folder that is moved away and back, a capture log whose folder is missing, garbage, a line
// of a megabyte and a burst of ten thousand records.
#include "capture_settings_support.h"
#include "process_support.h"
#include "program_server.h"

#include "../../apps/pbxsim/generator.h"
#include "capture/pms_export.h"
#include "client/capture/capture_monitor.h"
#include "client/capture/capture_pipeline.h"
#include "client/remote_data.h"
#include "client/server_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <memory>

namespace quorvane {
namespace {

const QString kAdmin = QStringLiteral("Admin");
const QString kAdminPassword = QStringLiteral("P1peline-Pass");
const QString kProfile = QStringLiteral("Panasonic KX-TA308");

ServerProcess& server() {
    return programServer(kAdminPassword);
}

// The pipeline's link: a connection of its own, logged in as the administrator.
class TestLink final : public CaptureLink {
public:
    RemoteData* remote() override { return m_remote.get(); }
    Status reconnect() override {
        m_remote.reset();
        m_connection.setConnectTimeout(10000);
        m_connection.setCallTimeout(60000);
        if (Status s = m_connection.connectWith({server().tcpPort(), 0, coLocal, {}, {}}); !s)
            return s;
        const Result<bool> in = m_connection.userSecurity()->Login_User(kAdmin, kAdminPassword);
        if (!in) return Status::failure(in.error());
        if (!*in) return Status::failure(QStringLiteral("login refused"));
        m_remote = std::make_unique<RemoteData>(*m_connection.methodAdmin());
        return {};
    }

private:
    ServerConnection m_connection;
    std::unique_ptr<RemoteData> m_remote;
};

class KeptReporter final : public CaptureReporter {
public:
    void error(const QString& text) override { errors << text; }
    void info(const QString& text) override { infos << text; }
    void note(const QString& text) override { notes << text; }
    // The errors that are faults: a new database has no costing rules, which is said as well.
    QStringList faults() const {
        QStringList out;
        for (const QString& e : errors)
            if (!e.startsWith(QStringLiteral("Calls are costed 0"))) out << e;
        return out;
    }
    qsizetype errorsAbout(const QString& what) const {
        return errors.filter(what, Qt::CaseInsensitive).size();
    }
    QStringList errors, infos, notes;
};

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small filesystem of its own (tmpfs), so that the test can fill it up and empty it again.
// Needs the right to mount; the tests that use it are skipped without.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes) {
        m_path = m_dir.path() + QStringLiteral("/disk");
        QDir().mkpath(m_path);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0,
                            options.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_path + u'/'; }
    // Writes a filler file until the filesystem is full.
    void fill() {
        QFile filler(path() + QStringLiteral("filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Append));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        // The last partial page too.
        QFile more(path() + QStringLiteral("filler2"));
        if (more.open(QIODevice::WriteOnly)) {
            while (more.write("f", 1) == 1 && more.flush()) {
            }
        }
    }
    void empty() {
        QFile::remove(path() + QStringLiteral("filler"));
        QFile::remove(path() + QStringLiteral("filler2"));
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
    bool m_mounted = false;
};

struct StoredCall {
    qint64 id = 0;
    int ext = 0;
    int dur = 0;
    bool operator==(const StoredCall&) const = default;
};

std::ostream& operator<<(std::ostream& os, const StoredCall& c) {
    return os << "#" << c.id << " ext " << c.ext << " dur " << c.dur;
}

class CapturePipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(server().tcpPort(), 0);
        ASSERT_TRUE(m_reader.reconnect());
        ASSERT_TRUE(m_link.reconnect());
        ASSERT_TRUE(m_reader.remote()->RemoteExec(QStringLiteral("delete from Calls")));
        ASSERT_TRUE(m_pbx.listen(QHostAddress::LocalHost));
        ASSERT_TRUE(test::useProfile(m_settings, kProfile));
        test::tcpClientTo(m_settings, m_pbx.serverPort());
        useDataFolder(m_dir.path() + u'/');
    }
    void TearDown() override { m_pipeline.reset(); }

    void useDataFolder(const QString& folder) {
        m_options.dataDir = folder;
        m_options.station = QStringLiteral("pipeline-test");
        m_options.captureLogPath = folder + QStringLiteral("capture.log");
        m_options.retryIntervalMs = 50;
    }
    // PMS export to a new, empty "CallsLog.DBF" in folder.
    void exportTo(const QString& folder) {
        QDir().mkpath(folder);
        ASSERT_TRUE(PmsExportFile::createEmpty(folder));
        m_settings.LinkToPms = true;
        m_settings.PmsDataFile = folder;
    }

    CapturePipeline& pipeline() {
        if (!m_pipeline) {
            m_pipeline = std::make_unique<CapturePipeline>(
                m_settings, m_link, m_reporter, m_options, std::make_unique<CapturePort>());
            QObject::connect(m_pipeline.get(), &CapturePipeline::callDelivered,
                             [this](const CallRec&, qint64 id) { m_delivered << id; });
        }
        return *m_pipeline;
    }
    void goOnLine() {
        ASSERT_TRUE(pipeline().goOnLine()) << m_reporter.errors.join(u'\n').toStdString();
    }
    // The PBX prints bytes: they arrive on the pipeline's port.
    void print(const QByteArray& bytes) { emit pipeline().port()->dataReceived(bytes); }

    // count generated records; their calls are appended to m_sent.
    QByteArray records(int count, uint32_t seed) {
        const Result<pbxsim::GeneratedRecords> made =
            pbxsim::generateRecords(kProfile, count, seed);
        EXPECT_TRUE(made.ok());
        QByteArray bytes;
        if (!made) return bytes;
        for (const QByteArray& r : made->records) bytes += r;
        m_sent += made->calls;
        return bytes;
    }

    QList<StoredCall> stored() {
        ClientDataSet set;
        const Status s = m_reader.remote()->OpenRemoteDataSet(
            set, QStringLiteral("TestCalls"),
            QStringLiteral("select Call_id, Ext, Duration from Calls order by Call_id"));
        EXPECT_TRUE(s) << s.error().toStdString();
        QList<StoredCall> calls;
        for (int r = 0; r < set.rowCount(); ++r)
            calls.append({qint64(set.value(r, u"Call_id").toString().toDouble()),
                          int(set.value(r, u"Ext").toString().toDouble()),
                          int(set.value(r, u"Duration").toString().toDouble())});
        return calls;
    }
    // What Calls must hold: every call sent, in order, numbered from 1.
    QList<StoredCall> expected() const {
        QList<StoredCall> calls;
        for (const pbxsim::GeneratedCall& c : m_sent)
            calls.append({calls.size() + 1, c.ext, c.dur});
        return calls;
    }
    // The EXTENSION column of the PMS file, in record order.
    static QList<int> readExtensions(const QString& folder);
    QList<int> sentExtensions() const {
        QList<int> out;
        for (const pbxsim::GeneratedCall& c : m_sent) out << c.ext;
        return out;
    }

    QTemporaryDir m_dir;
    TSetupDataRec m_settings;
    CaptureOptions m_options;
    TestLink m_link;
    TestLink m_reader;
    KeptReporter m_reporter;
    QTcpServer m_pbx;
    std::unique_ptr<CapturePipeline> m_pipeline;
    QList<qint64> m_delivered;
    QList<pbxsim::GeneratedCall> m_sent;
};

// The dBase file read directly: the header gives the record count, the record length and where
// the records begin; EXTENSION is the first field of the standard layout.
QList<int> CapturePipelineTest::readExtensions(const QString& folder) {
    const QByteArray dbf = readFile(QDir(folder).filePath(PmsExportFile::fileName()));
    QList<int> out;
    if (dbf.size() < 32) return out;
    const auto u16 = [&](int at) { return int(uchar(dbf[at])) | int(uchar(dbf[at + 1])) << 8; };
    const int count = u16(4) | u16(6) << 16;
    const int headerLength = u16(8);
    const int recordLength = u16(10);
    for (int r = 0; r < count; ++r) {
        const qsizetype at = headerLength + qsizetype(r) * recordLength;
        if (at + recordLength > dbf.size()) break;
        // Byte 0 is the deletion flag; EXTENSION (C10) follows.
        out << dbf.mid(at + 1, 10).trimmed().toInt();
    }
    return out;
}

// A call goes through every sink in order: Calls holds it under the next number, the PMS file
// has its row and the capture log its line; bursts and single records alike.
TEST_F(CapturePipelineTest, EveryCallReachesEverySinkInOrder) {
    exportTo(m_dir.path() + QStringLiteral("/pms"));
    goOnLine();
    print(records(1, 1));
    print(records(25, 2));  // a burst
    const QByteArray split = records(1, 3);
    print(split.left(10));  // one record in two pieces
    print(split.mid(10));

    EXPECT_EQ(stored(), expected());
    EXPECT_EQ(m_delivered.size(), 27);
    EXPECT_EQ(readExtensions(m_settings.PmsDataFile), sentExtensions());
    EXPECT_EQ(readFile(m_options.captureLogPath).count("  Ext :"), 27);
    EXPECT_TRUE(m_reporter.faults().isEmpty()) << m_reporter.errors.join(u'\n').toStdString();
    const CaptureHealth health = pipeline().health();
    EXPECT_TRUE(health.onLine);
    EXPECT_EQ(health.spooled, 0);
    EXPECT_FALSE(health.lastCall.isNull());
    EXPECT_TRUE(health.pmsLinked);
    EXPECT_FALSE(health.pmsFailing);
    EXPECT_GT(health.dataFreeBytes, 0);
    EXPECT_EQ(pipeline().receiverKind(), ReceiverKind::FixedPosition);
}

// The filters decide what reaches the sinks: a call left out is shown but neither numbered nor
// written anywhere.
TEST_F(CapturePipelineTest, CallsLeftOutByTheFiltersReachNoSink) {
    m_settings.SaveLocal = false;
    m_settings.SaveIncoming = false;
    exportTo(m_dir.path() + QStringLiteral("/pms"));
    goOnLine();
    QList<CallRec> displayed;
    QObject::connect(&pipeline(), &CapturePipeline::callDisplayed,
                     [&](const CallRec& call) { displayed << call; });
    print(records(60, 7));
    ASSERT_EQ(displayed.size(), m_sent.size());
    QList<StoredCall> want;
    QList<int> wantExtensions;
    for (const CallRec& c : displayed) {
        const bool local = c.CallType == kCallLocal || c.CallType == kCallInternal;
        if (local || c.CallType == kCallIncoming) continue;
        want.append({want.size() + 1, c.Ext, c.Dur});
        wantExtensions << c.Ext;
    }
    ASSERT_GT(want.size(), 0);
    ASSERT_LT(want.size(), displayed.size()) << "the seed gives no local call";
    EXPECT_EQ(stored(), want);
    EXPECT_EQ(readExtensions(m_settings.PmsDataFile), wantExtensions);
    EXPECT_EQ(readFile(m_options.captureLogPath).count("  Ext :"), want.size());
}

// A sink whose file cannot be written is said once, the other sinks go on, and it writes again
// by itself once it can, saying how many lines it lost.
TEST_F(CapturePipelineTest, ASinkThatFailsIsSaidOnceAndResumesByItself) {
    const QString logFolder = m_dir.path() + QStringLiteral("/logs");
    m_options.captureLogPath = logFolder + QStringLiteral("/capture.log");
    goOnLine();
    print(records(5, 11));
    EXPECT_EQ(stored(), expected());
    EXPECT_EQ(m_reporter.faults().size(), 1) << m_reporter.errors.join(u'\n').toStdString();
    EXPECT_EQ(m_reporter.errorsAbout(QStringLiteral("capture log")), 1);

    ASSERT_TRUE(QDir().mkpath(logFolder));
    print(records(3, 12));
    EXPECT_EQ(stored(), expected());
    EXPECT_EQ(m_reporter.faults().size(), 1);
    EXPECT_EQ(readFile(m_options.captureLogPath).count("  Ext :"), 3);
    EXPECT_EQ(m_reporter.notes.filter(QStringLiteral("5 line(s) were lost")).size(), 1)
        << m_reporter.notes.join(u'\n').toStdString();
}

// Going off line while a message box holds the reading loop (a handler runs): bytes that arrive
// meanwhile are still read, and the pipeline stops once the loop has returned.
TEST_F(CapturePipelineTest, GoingOffLineInsideTheReadingLoopStopsAfterIt) {
    goOnLine();
    const QByteArray later = records(4, 22);
    const QByteArray first = records(3, 21);
    // The calls of `later` were generated first: keep m_sent in the order printed.
    m_sent = m_sent.mid(4) + m_sent.mid(0, 4);
    bool inside = false;
    bool pendingInside = false;
    bool onLineInside = false;
    QObject::connect(&pipeline(), &CapturePipeline::callDisplayed, [&] {
        if (inside) return;
        inside = true;
        pipeline().goOffLine();
        print(later);
        pendingInside = pipeline().offLinePending();
        onLineInside = pipeline().isOnLine();
    });
    print(first);
    EXPECT_TRUE(pendingInside);
    EXPECT_TRUE(onLineInside);
    EXPECT_FALSE(pipeline().isOnLine());
    EXPECT_EQ(stored(), expected());
}

// What a PBX may send besides records: the receiver recovers at the next good record, holds no
// more than one line's buffer, and a burst of ten thousand records is stored whole, in order.
TEST_F(CapturePipelineTest, GarbageAHugeLineAndABigBurstAreSurvived) {
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator random(5);
    for (char& c : garbage) c = char(random.bounded(256));
    const struct {
        const char* label;
        QByteArray before;
        int records;
    } cases[] = {
        {"random bytes", garbage, 5},
        {"a line of 1 MB without a terminator", QByteArray(1024 * 1024, 'x'), 5},
        {"nothing but a burst", QByteArray(), 10000},
    };
    goOnLine();
    uint32_t seed = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(m_reader.remote()->RemoteExec(QStringLiteral("delete from Calls")));
        const qsizetype before = m_delivered.size();
        m_sent.clear();
        // The record after the junk starts on a line of its own.
        print(c.before + (c.before.isEmpty() ? QByteArray() : QByteArray("\r\n")));
        const qsizetype junk = m_delivered.size() - before;
        m_sent.clear();
        print(records(c.records, seed++));
        EXPECT_LE(pipeline().bufferedBytes(), kLineBufferLimit);
        QList<StoredCall> calls = stored();
        // Whatever the junk made of itself, the good records come after it, numbered on.
        ASSERT_EQ(calls.size(), junk + c.records);
        calls = calls.mid(junk);
        ASSERT_EQ(calls.size(), m_sent.size());
        for (qsizetype i = 0; i < calls.size(); ++i) {
            ASSERT_EQ(calls[i].ext, m_sent[i].ext) << i;
            ASSERT_EQ(calls[i].dur, m_sent[i].dur) << i;
        }
        EXPECT_EQ(pipeline().spooledCount(), 0);
    }
}

// The PMS file's folder (a network share) goes away while calls arrive: the calls are stored,
// the rows are kept in the backlog beside the spool, said once; when the folder is back the
// rows are written in order before any newer one, also after a restart of the capture.
TEST_F(CapturePipelineTest, APmsFolderThatVanishesGetsItsRowsWhenItReturns) {
    const QString share = m_dir.path() + QStringLiteral("/share");
    const QString away = m_dir.path() + QStringLiteral("/share-away");
    const QString backlog = m_options.dataDir + QStringLiteral("Spool/pms.backlog");
    exportTo(share);
    goOnLine();
    print(records(3, 31));
    ASSERT_TRUE(QDir().rename(share, away));
    print(records(4, 32));
    print(records(2, 33));
    EXPECT_EQ(stored(), expected());
    EXPECT_EQ(m_reporter.errorsAbout(QStringLiteral("dbPMS")), 1)
        << m_reporter.errors.join(u'\n').toStdString();
    EXPECT_EQ(readFile(backlog).count('\n'), 6);
    EXPECT_EQ(pipeline().health().pmsBacklog, 6);
    EXPECT_TRUE(pipeline().health().pmsFailing);

    // Back while on line: the retry timer writes the rows without waiting for a call.
    ASSERT_TRUE(QDir().rename(away, share));
    EXPECT_TRUE(test::waitFor([&] { return pipeline().health().pmsBacklog == 0; }, 10000));
    EXPECT_EQ(readExtensions(share), sentExtensions());
    EXPECT_FALSE(QFile::exists(backlog));
    EXPECT_EQ(m_reporter.notes.filter(QStringLiteral("6 row(s) kept meanwhile")).size(), 1);

    // Away again, then the capture ends and starts again once it is back.
    ASSERT_TRUE(QDir().rename(share, away));
    print(records(2, 34));
    pipeline().goOffLine();
    m_pipeline.reset();
    EXPECT_EQ(readFile(backlog).count('\n'), 2);
    ASSERT_TRUE(QDir().rename(away, share));
    goOnLine();
    print(records(1, 35));
    EXPECT_EQ(stored(), expected());
    EXPECT_EQ(readExtensions(share), sentExtensions());
    EXPECT_FALSE(QFile::exists(backlog));
}

// The data folder's disk full: the raw journal, the spool, the PMS file and the capture log
// all fail. Every call is still stored (sent from memory), each failure is said once, and all
// of them write again by themselves once there is space; the PMS file gets the rows it missed
// in order, and nothing stays spooled.
TEST_F(CapturePipelineTest, AFullDiskLosesNoCallAndEverythingResumes) {
    SmallDisk disk(512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "mounting a small filesystem needs the right to mount";
    useDataFolder(disk.path());
    exportTo(disk.path() + QStringLiteral("pms"));
    goOnLine();
    print(records(2, 41));
    disk.fill();
    // Files already open still have room in their last page: enough calls to need more.
    for (uint32_t seed = 42; seed < 52; ++seed) print(records(8, seed));
    EXPECT_EQ(stored(), expected());
    const QString errors = m_reporter.errors.join(u'\n');
    EXPECT_EQ(m_reporter.errorsAbout(QStringLiteral("journal")), 1) << errors.toStdString();
    EXPECT_EQ(m_reporter.errorsAbout(QStringLiteral("call spool")), 1) << errors.toStdString();
    EXPECT_EQ(m_reporter.errorsAbout(QStringLiteral("capture log")), 1) << errors.toStdString();
    EXPECT_GE(m_reporter.errorsAbout(QStringLiteral("dbPMS")), 1) << errors.toStdString();
    EXPECT_LE(m_reporter.errorsAbout(QStringLiteral("dbPMS")), 2) << errors.toStdString();
    EXPECT_GT(pipeline().health().pmsBacklog, 0);
    EXPECT_TRUE(pipeline().health().journalFailing);
    const qsizetype errorsWhileFull = m_reporter.errors.size();

    disk.empty();
    print(records(3, 44));
    EXPECT_EQ(stored(), expected());
    EXPECT_EQ(m_reporter.errors.size(), errorsWhileFull) << errors.toStdString();
    EXPECT_EQ(readExtensions(m_settings.PmsDataFile), sentExtensions());
    const CaptureHealth health = pipeline().health();
    EXPECT_EQ(health.spooled, 0);
    EXPECT_EQ(health.unspooled, 0);
    EXPECT_EQ(health.pmsBacklog, 0);
    EXPECT_FALSE(health.journalFailing);
    const QString notes = m_reporter.notes.join(u'\n');
    EXPECT_TRUE(notes.contains(QStringLiteral("raw journal is written again")))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("the call spool: written again")))
        << notes.toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("the capture log: written again")))
        << notes.toStdString();
    // The journal holds the bytes received since it could be written again.
    pipeline().goOffLine();
    const QStringList journals = RawJournal::files(disk.path() + QStringLiteral("Raw"));
    ASSERT_EQ(journals.size(), 1);
    EXPECT_GT(readFile(journals.first()).size(), 0);
    std::cerr << m_reporter.errors.join(u'\n').toStdString() << "\n--\n"
              << m_reporter.notes.join(u'\n').toStdString() << "\n";
    m_pipeline.reset();  // before the disk goes
}

// The monitor raises an alert once (a log line or box, the alert command with the alert's key,
// its state and its text as arguments, never through a shell) and keeps the status file.
TEST_F(CapturePipelineTest, TheMonitorRaisesAlertsOnceRunsTheCommandAndWritesTheStatus) {
    const QString calls = m_dir.path() + QStringLiteral("/alert calls");
    const QString script = m_dir.path() + QStringLiteral("/alert.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$3\" >> \"$(dirname \"$0\")/alert "
            "calls\"\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    AlertSettings settings;
    settings.diskFreeMb = qint64(1) << 40;  // more than any disk: the alert is raised at once
    settings.command = script;
    const QString statusFile = m_dir.path() + QStringLiteral("/CaptureStatus.txt");
    goOnLine();
    CaptureMonitor monitor(pipeline(), m_reporter, settings, statusFile);
    monitor.check();
    monitor.check();
    EXPECT_EQ(m_reporter.errorsAbout(QStringLiteral("Alert disk-filling")), 1);
    EXPECT_TRUE(monitor.alerts().raised(AlertKind::DiskFilling));
    const QString status = QString::fromUtf8(readFile(statusFile));
    EXPECT_TRUE(status.startsWith(QStringLiteral("state=online last-call=none spooled=0 ")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral(" alerts=disk-filling\n"))) << status.toStdString();
    ASSERT_TRUE(test::waitFor([&] { return readFile(calls).contains('\n'); }, 10000));
    const QString line = QString::fromUtf8(readFile(calls)).trimmed();
    EXPECT_TRUE(line.startsWith(QStringLiteral("disk-filling|raised|Only "))) << line.toStdString();

    print(records(2, 51));
    pipeline().goOffLine();
    monitor.check();
    EXPECT_TRUE(QString::fromUtf8(readFile(statusFile))
                    .startsWith(QStringLiteral("state=offline last-call=2")));
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
