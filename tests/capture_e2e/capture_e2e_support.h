// What the capture end-to-end tests share: the servers of the test program (one per back end),
// a capture point's data folder, a connection of the test's own for reading Calls, the capture
// and simulator programs, the settings of the profile the tests feed, and the calls the
// receivers decode from given bytes, to compare with what Calls holds.
#pragma once

#include "capture_settings_support.h"
#include "process_support.h"
#include "receiver_rig.h"
#include "program_server.h"

#include "capture/event_receiver.h"
#include "capture/fixed_receiver.h"
#include "capture/pbx_profiles.h"
#include "capture/start_end_receiver.h"
#include "client/client_settings.h"
#include "client/remote_data.h"
#include "client/server_connection.h"
#include "client/host/client_app.h"
#include "generator.h"
#include "tariff/classify.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace quorvane::capture_test {

inline const QString kAdmin = QStringLiteral("Admin");
inline const QString kAdminPassword = QStringLiteral("Adm1n-Pass");
// The PBX whose generated records the feeds send.
inline const QString kFeedProfile = QStringLiteral("Panasonic KX-TA308");

inline QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using test::waitFor;
using Program = test::ChildProcess;

inline std::map<SqlBackend, std::unique_ptr<ServerProcess>>& serverSlots() {
    static std::map<SqlBackend, std::unique_ptr<ServerProcess>> servers;
    return servers;
}

// The program's server of backend: created and started on first use, shared by the tests (a
// test that stops it starts it again on the same port). Its TCP port is 0 when it could not
// start (reported as a failure).
inline ServerProcess& sharedServer(SqlBackend backend) {
    std::unique_ptr<ServerProcess>& slot = serverSlots()[backend];
    if (!slot) {
        slot = std::make_unique<ServerProcess>(backend);
        Status st = slot->create(kAdminPassword);
        if (st) st = slot->start();
        if (!st) ADD_FAILURE() << st.error().toStdString();
    }
    return *slot;
}

// Stops the shared servers (and drops their PostgreSQL databases) before the program ends.
inline void stopSharedServers() {
    for (auto& [backend, server] : serverSlots()) server->stop();
    serverSlots().clear();
}

// Why a test on backend cannot run here ("" when it can).
inline QString backendMissing(SqlBackend backend) {
    if (backend == SqlBackend::PostgreSQL && testPostgres().isEmpty())
        return QStringLiteral(
            "QUORVANE_TEST_PG is not set; scripts/test starts a PostgreSQL server and sets it");
    return {};
}

inline std::string backendName(const ::testing::TestParamInfo<SqlBackend>& info) {
    return info.param == SqlBackend::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// A capture client's data folder pointing at a server, with the administrator's password in a
// file of its own.
class ClientFolder {
public:
    explicit ClientFolder(const ServerProcess& server) : m_server(server) {
        repoint();
        writePasswordFile(passwordFile(), kAdminPassword);
    }
    QString path() const { return m_dir.path() + u'/'; }
    QString passwordFile() const { return m_dir.path() + QStringLiteral("/password"); }
    QString logFile() const { return path() + QStringLiteral("QuorvaneClient.LOG"); }
    QString spoolFile() const { return path() + QStringLiteral("Spool/calls.spool"); }
    QString rejectedFile() const { return path() + QStringLiteral("Spool/calls.rejected"); }
    // Points the folder at the server's current port (after a restart).
    void repoint() {
        ClientSettings settings(path());
        EXPECT_TRUE(settings.setConnection({m_server.tcpPort(), 0, coLocal, {}, {}}).ok());
    }
    // The calls the capture received so far: its log has a line for each.
    qsizetype receivedCount() const {
        return QString::fromUtf8(readFile(logFile())).count(QStringLiteral("  Ext :"));
    }

private:
    const ServerProcess& m_server;
    QTemporaryDir m_dir;
};

// Logs in as the administrator in-process and lets edit change the stored settings record.
inline TSetupDataRec configure(const ServerProcess& server,
                               const std::function<void(TSetupDataRec&)>& edit) {
    const Result<TSetupDataRec> saved =
        test::saveCaptureSettings(server.tcpPort(), kAdmin, kAdminPassword, edit);
    EXPECT_TRUE(saved.ok()) << saved.error().toStdString();
    return saved ? *saved : TSetupDataRec();
}

// A connection of the test's own for reading Calls (no ClientApp: only one may exist). It
// follows the server to its current port and connects again after a failed request.
class Reader {
public:
    explicit Reader(const ServerProcess& server) : m_server(server) {}

    bool connect() {
        m_remote.reset();
        m_connection.setConnectTimeout(10000);
        m_connection.setCallTimeout(60000);
        if (!m_connection.connectWith({m_server.tcpPort(), 0, coLocal, {}, {}})) return false;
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
        if (!m_remote->OpenRemoteDataSet(set, QStringLiteral("TestCallsReader"), sql)) {
            m_remote.reset();
            return {};
        }
        return set.toDataSet();
    }
    bool exec(const QString& sql) {
        if (!m_remote && !connect()) return false;
        if (m_remote->RemoteExec(sql)) return true;
        m_remote.reset();
        return false;
    }

private:
    const ServerProcess& m_server;
    ServerConnection m_connection;
    std::unique_ptr<RemoteData> m_remote;
};

inline QStringList captureArgs(const ClientFolder& folder) {
    return {QStringLiteral("--capture"),
            QStringLiteral("--data-dir"),
            folder.path(),
            QStringLiteral("--user"),
            kAdmin,
            QStringLiteral("--password-file"),
            folder.passwordFile()};
}

inline Program startCapture(const ClientFolder& folder) {
    return Program(QStringLiteral(QUORVANE_CLIENT_BIN), captureArgs(folder));
}

using test::storeAll;
using test::tcpClientTo;

inline TariffKeyList seedKeys() {
    const Result<TariffKeyList> keys =
        TariffKeyList::fromCsv(readFile(QStringLiteral(QUORVANE_SEED_DIR "/table_01.csv")));
    EXPECT_TRUE(keys.ok());
    return keys ? *keys : TariffKeyList();
}

// The calls the pipeline's receiver for the settings delivers from bytes.
inline std::vector<CallRec> expectedCalls(const TSetupDataRec& s, const QByteArray& bytes) {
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

inline const PbxProfile& profileNamed(const QString& name) {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), name);
    EXPECT_NE(profile, nullptr) << name.toStdString();
    static const PbxProfile none;
    return profile ? *profile : none;
}
inline const PbxProfile& profileNamed(const char* name) {
    return profileNamed(QString::fromLatin1(name));
}

// Stores the settings of a profile's call format and PBX type, everything let through by the
// filters, and whatever edit adds; answers the record as stored.
inline TSetupDataRec configureProfile(const ServerProcess& server, const QString& name,
                                      const std::function<void(TSetupDataRec&)>& edit = {}) {
    const PbxProfile& profile = profileNamed(name);
    return configure(server, [&](TSetupDataRec& s) {
        EXPECT_TRUE(test::useProfile(s, profile.name).ok());
        if (edit) edit(s);
    });
}
inline TSetupDataRec configureProfile(const ServerProcess& server, const char* name,
                                      const std::function<void(TSetupDataRec&)>& edit = {}) {
    return configureProfile(server, QString::fromLatin1(name), edit);
}

// The simulator in TCP server mode sending count generated records of the feed profile; rate
// in records per second, 0 as fast as it can.
inline QStringList generatedFeed(int count, int seed, int rate) {
    return {QStringLiteral("--generate"),   kFeedProfile,
            QStringLiteral("--count"),      QString::number(count),
            QStringLiteral("--seed"),       QString::number(seed),
            QStringLiteral("--rate"),       QString::number(rate),
            QStringLiteral("--tcp-server"), QStringLiteral("0")};
}

// The bytes that feed sends: the generator is the simulator's own.
inline QByteArray generatedBytes(int count, int seed) {
    const auto generated = pbxsim::generateRecords(kFeedProfile, count, uint32_t(seed));
    EXPECT_TRUE(generated.ok());
    QByteArray bytes;
    if (generated)
        for (const QByteArray& record : generated.value().records) bytes += record;
    return bytes;
}

inline Program simulator(const QStringList& args) {
    return Program(QStringLiteral(QUORVANE_PBXSIM_PATH), args);
}

inline int intOf(const QVariant& v) {
    return v.isNull() ? 0 : int(v.toString().toDouble());
}

// Calls rows that differ in what a call is (day and time, extension, trunk, duration, number).
inline int distinctCalls(Reader& reader) {
    const DataSet distinct = reader.rows(
        QStringLiteral("select count(*) from (select distinct Call_date, Ext, Trunk, Duration, "
                       "Phone from Calls) q"));
    EXPECT_EQ(distinct.rows.size(), 1);
    return distinct.rows.size() == 1 ? intOf(distinct.rows[0][0]) : -1;
}

// A call as a text of what tells calls apart: extension, trunk, duration, stored number and
// time of day.
inline QString callText(int ext, int trunk, int dur, const QString& phone, int time) {
    return QStringLiteral("ext %1 trunk %2 dur %3 phone %4 time %5")
        .arg(ext)
        .arg(trunk)
        .arg(dur)
        .arg(phone)
        .arg(time);
}
inline QString callText(const CallRec& call, const TSetupDataRec& s) {
    return callText(call.Ext, call.Trunk, call.Dur, StoredPhone(call, s), callTimeOf(call));
}

// Calls as stored, in Call_id order.
struct StoredCalls {
    QStringList calls;          // callText of each row
    QList<qint64> ids;          // their Call_id
    qsizetype distinctIds = 0;  // different Call_id values among them
};

inline StoredCalls storedCalls(Reader& reader) {
    const DataSet rows = reader.rows(
        QStringLiteral("select Call_id, Ext, Trunk, Duration, Phone, Call_time from Calls order "
                       "by Call_id"));
    StoredCalls stored;
    QSet<qint64> ids;
    for (const QVariantList& r : rows.rows) {
        const qint64 id = qint64(r[0].toString().toDouble());
        stored.ids.append(id);
        ids.insert(id);
        stored.calls.append(
            callText(intOf(r[1]), intOf(r[2]), intOf(r[3]), r[4].toString(), intOf(r[5])));
    }
    stored.distinctIds = ids.size();
    return stored;
}

inline QStringList callTexts(const std::vector<CallRec>& calls, const TSetupDataRec& s) {
    QStringList texts;
    for (const CallRec& call : calls) texts.append(callText(call, s));
    return texts;
}

// How often each call occurs.
inline QMap<QString, int> occurrences(const QStringList& calls) {
    QMap<QString, int> counts;
    for (const QString& call : calls) ++counts[call];
    return counts;
}

// The first position where two lists of calls differ, for failure messages ("" when equal).
inline std::string firstDifference(const QStringList& stored, const QStringList& expected) {
    for (qsizetype i = 0; i < std::min(stored.size(), expected.size()); ++i)
        if (stored[i] != expected[i])
            return "row " + std::to_string(i) + ": stored " + stored[i].toStdString() + ", sent " +
                   expected[i].toStdString();
    if (stored.size() != expected.size())
        return std::to_string(stored.size()) + " stored, " + std::to_string(expected.size()) +
               " sent";
    return {};
}

// quorvane-cli replay run on a capture point's data folder.
struct ReplayRun {
    int code = -2;
    QString out;
    QString err;
};

inline ReplayRun replay(const ClientFolder& folder, const QString& rawFile) {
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

}  // namespace quorvane::capture_test
