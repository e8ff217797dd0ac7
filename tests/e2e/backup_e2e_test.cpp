// The daily backup of the real QuorvaneSvr at start-up, and its backup commands: --backup-now
// while serving, --list-backups, and --restore (refused while a server serves the folder).
#include "server_process.h"

#include "common/settings_store.h"
#include "dbadmin/sql_data_access.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QSqlDatabase>

namespace quorvane {
namespace {

// Drives the server program from outside and checks the result through a second, direct connection
// to the same database. The fixture creates the server's data but does not start it; the test
// starts and stops it around the commands, because a restore needs it stopped. Setting 900 is a
// marker that gets a new value between backups, so reading it after a restore tells which set came
// back.
std::string str(const QString& s) {
    return s.toStdString();
}

class BackupE2E : public ::testing::TestWithParam<SqlBackend> {
protected:
    // A skip or a failed assertion here leaves the later members null, and TearDown still runs
    // then. The server is created first because the direct connection opens its database.
    void SetUp() override {
        if (GetParam() == SqlBackend::PostgreSQL && testPostgres().isEmpty())
            GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
        server = std::make_unique<ServerProcess>(GetParam());
        const Status created = server->create(QStringLiteral("Secret-Pass-1"));
        ASSERT_TRUE(created.ok()) << str(created.error());
        const Status opened = server->openDirect(connection);
        ASSERT_TRUE(opened.ok()) << str(opened.error());
        data = std::make_unique<SqlDataAccess>(connection, true);
        // The store keeps working on *data, which in turn works on the named connection; TearDown
        // undoes this chain from the end.
        store =
            std::make_unique<SettingsStore>(*data, server->dataDir(), SettingsStore::LogWriter{});
    }
    // Qt wants nothing to use a connection when it is removed, so the store and the data access go
    // first. Passing false keeps database() from reopening the connection just to close it.
    void TearDown() override {
        store.reset();
        data.reset();
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        server.reset();
    }
    // Takes the arguments by value because it appends the data folder to them, so that every
    // command works on this fixture's server.
    ProgramRun command(QStringList args) {
        return runServerProgram(args << QStringLiteral("--data-dir") << server->dataDir());
    }
    QString month() const { return QDate::currentDate().toString(QStringLiteral("yyyyMM")); }

    std::unique_ptr<ServerProcess> server;
    // Qt keeps connection names for the whole process, so the name must be removed before the next
    // backend's SetUp adds it again.
    QString connection = QStringLiteral("backup_e2e");
    std::unique_ptr<SqlDataAccess> data;
    std::unique_ptr<SettingsStore> store;
};

// Start-up makes set 1 with the marker "first", --backup-now makes set 2 with "second", and
// "third" is in neither set.
TEST_P(BackupE2E, StartUpBacksUpOnceADayAndTheCommandsListAndRestore) {
    const QString folder = server->dataDir() + QStringLiteral("BackUp/");
    // The settings are written before start() because the daily backup is made at start-up and
    // needs them by then.
    ASSERT_TRUE(store->SaveSetting(3, QStringLiteral("DoBackup"), QStringLiteral("True")).ok());
    ASSERT_TRUE(store->SaveSetting(4, QStringLiteral("BackupPath"), folder).ok());
    ASSERT_TRUE(store->SaveSetting(900, QStringLiteral("Marker"), QStringLiteral("first")).ok());

    ASSERT_TRUE(server->start().ok());
    const QString file = folder + month() + QStringLiteral(".bak");
    EXPECT_TRUE(QFile::exists(file));
    // The file name tells only the month; setting 5 tells the day of the last backup.
    EXPECT_EQ(store->ReadSetting(5, QString()),
              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));

    // While the server serves the folder a restore is refused; a backup is not.
    const ProgramRun refused = command(
        {QStringLiteral("--restore"), month(), QStringLiteral("--set"), QStringLiteral("1")});
    EXPECT_EQ(refused.exitCode, 2) << str(refused.err);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("serving"))) << str(refused.err);
    ASSERT_TRUE(store->SaveSetting(900, QStringLiteral("Marker"), QStringLiteral("second")).ok());
    const ProgramRun now = command({QStringLiteral("--backup-now")});
    ASSERT_EQ(now.exitCode, 0) << str(now.err);
    EXPECT_TRUE(now.out.contains(QStringLiteral("Backup set 2 (differential"))) << str(now.out);
    // Written after the last backup, so a restore that changed nothing would still read "third"
    // below.
    ASSERT_TRUE(store->SaveSetting(900, QStringLiteral("Marker"), QStringLiteral("third")).ok());
    EXPECT_EQ(server->stop(), 0);

    const ProgramRun listed = command({QStringLiteral("--list-backups"), month()});
    ASSERT_EQ(listed.exitCode, 0) << str(listed.err);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("Backup #"))) << str(listed.out);
    // The newline ties the number to the start of a row; two columns without spaces follow, then
    // the kind of the set.
    EXPECT_TRUE(listed.out.contains(QRegularExpression(QStringLiteral("\n1 +\\S+ \\S+ +full"))))
        << str(listed.out);
    EXPECT_TRUE(
        listed.out.contains(QRegularExpression(QStringLiteral("\n2 +\\S+ \\S+ +differential"))))
        << str(listed.out);

    struct Case {
        const char* set;
        const char* marker;
    };
    // Set 1 goes first, so restoring set 2 afterwards also shows that an older restore leaves the
    // later set usable.
    for (const Case c : {Case{"1", "first"}, Case{"2", "second"}}) {
        const ProgramRun restored = command({QStringLiteral("--restore"), month(),
                                             QStringLiteral("--set"), QString::fromLatin1(c.set)});
        ASSERT_EQ(restored.exitCode, 0) << str(restored.err);
        EXPECT_EQ(store->ReadSetting(900, QString()), QString::fromLatin1(c.marker));
    }
    const ProgramRun missing =
        command({QStringLiteral("--list-backups"), QStringLiteral("199901")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("No backup files at this date.")))
        << str(missing.err);

    // The same day again: the restored database's last backup date is today, so no new set.
    ASSERT_TRUE(server->start().ok());
    // Set 2, restored last, was taken after start-up had put today's date in setting 5.
    EXPECT_EQ(server->stop(), 0);
    const ProgramRun again = command({QStringLiteral("--list-backups"), month()});
    EXPECT_FALSE(again.out.contains(QRegularExpression(QStringLiteral("\n3 ")))) << str(again.out);
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupE2E,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         [](const ::testing::TestParamInfo<SqlBackend>& info) {
                             return info.param == SqlBackend::SQLite ? "SQLite" : "PostgreSQL";
                         });

}  // namespace
}  // namespace quorvane
