// The daily backup, retention and restore on a real database of each kind: a SQLite file, and a
// database of its own on the PostgreSQL test server. The clock is fixed by each test.
#include "backup/backup_jobs.h"

#include "common/settings_store.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/table_script.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace quorvane {
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The database kind a test runs on; each TEST_P below runs once for either value.
enum class Kind { SQLite, PostgreSQL };

// Plays the operator with replies set beforehand, No to both questions unless a test says
// otherwise. asked counts the two questions together, so a test can tell that one was put at all.
struct Answers : BackupQuestions {
    bool dateBack = false;
    bool replaceOther = false;
    int asked = 0;
    int progressSteps = 0;
    bool confirmDateWentBack() override {
        ++asked;
        return dateBack;
    }
    bool confirmReplaceOtherBackup() override {
        ++asked;
        return replaceOther;
    }
    void progressStep(int, int) override { ++progressSteps; }
};

// The time is given in milliseconds since midnight: 9 * 3600 * 1000 = 32400000 is nine in the
// morning.
DateTime day(int y, int m, int d) {
    return DateTime(QDate(y, m, d), 9 * 3600 * 1000);
}

// "key=value" pairs of a libpq connection text.
QHash<QString, QString> conninfo(const QString& text) {
    // "host=localhost port=5432" gives two entries. The cut is at the first '=', so a value may
    // contain more of them, but a quoted value with a blank in it is not understood. Words without
    // a key are passed over.
    QHash<QString, QString> out;
    for (const QString& pair : text.split(u' ', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq > 0) out.insert(pair.left(eq), pair.mid(eq + 1));
    }
    return out;
}

class BackupJobs : public ::testing::TestWithParam<Kind> {
protected:
    // The order counts: the connection must be open before data is built on it, and store works
    // through data. Each test starts with the program's tables and an empty Probe table.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/BackUp/");
        if (GetParam() == Kind::SQLite) {
            settings.driver = QStringLiteral("QSQLITE");
            settings.database = dir.filePath(QStringLiteral("Quorvane.db"));
        } else {
            const QString text = qEnvironmentVariable("QUORVANE_TEST_PG").trimmed();
            // A skip leaves SetUp at once and the test body is not run, but TearDown still is.
            // TearDown therefore has to cope with empty pointers and connections that were never
            // opened.
            if (text.isEmpty()) GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
            const auto info = conninfo(text);
            settings.driver = QStringLiteral("QPSQL");
            settings.host = info.value(QStringLiteral("host"));
            settings.port = info.value(QStringLiteral("port")).toInt();
            settings.user = info.value(QStringLiteral("user"));
            settings.password = info.value(QStringLiteral("password"));
            // The process id keeps test runs at the same time on one server apart, the serial the
            // tests within one run. s_serial has already been raised once for the connection name,
            // so in a first fixture backup_test_1 goes with a database ending in _2.
            settings.database = QStringLiteral("qv_backup_%1_%2")
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(++s_serial);
            // A database cannot be created or dropped through a connection to itself, so a second
            // connection goes to one that already exists.
            DatabaseSettings admin = settings;
            admin.database = info.value(QStringLiteral("dbname"), QStringLiteral("postgres"));
            ASSERT_TRUE(openDatabaseConnection(admin, adminConnection).ok());
            QSqlQuery q(QSqlDatabase::database(adminConnection, false));
            // CREATE DATABASE takes no bound values, so the name is joined into the text. It
            // consists of lower case letters, digits and underscores, which PostgreSQL leaves as
            // they are without quotes.
            ASSERT_TRUE(q.exec(QStringLiteral("CREATE DATABASE ") + settings.database))
                << str(q.lastError().text());
            // Set only after the database was really made, so TearDown drops nothing that this
            // test did not create.
            created = true;
        }
        const Status opened = openDatabaseConnection(settings, connection);
        ASSERT_TRUE(opened.ok()) << str(opened.error());
        ASSERT_TRUE(installDatabaseObjects(connection).ok());
        data = std::make_unique<SqlDataAccess>(connection, true);
        const Status made = createDatabaseObjects(*data);
        ASSERT_TRUE(made.ok()) << str(made.error());
        exec("Create Table Probe (Id Integer Primary Key, V Varchar(40))");
        store =
            std::make_unique<SettingsStore>(*data, dir.path() + u'/', SettingsStore::LogWriter{});
        // The imager is built from the settings as they are now; a test that changes settings
        // afterwards has to build a new one.
        imager = makeDatabaseImager(settings, dir.path() + u'/');
    }

    void TearDown() override {
        // store holds on to *data and so goes first. Both are gone before the connection is closed
        // and removed, because Qt wants a connection out of use by then.
        store.reset();
        data.reset();
        QSqlDatabase::database(connection, false).close();
        QSqlDatabase::removeDatabase(connection);
        if (created) {
            // q lives only in this block, so it no longer uses the admin connection when that is
            // removed below. FORCE ends sessions still open on the test database, which would
            // otherwise make the drop fail.
            QSqlQuery q(QSqlDatabase::database(adminConnection, false));
            q.exec(QStringLiteral("DROP DATABASE IF EXISTS ") + settings.database +
                   QStringLiteral(" WITH (FORCE)"));
        }
        QSqlDatabase::database(adminConnection, false).close();
        QSqlDatabase::removeDatabase(adminConnection);
    }

    // A failed ASSERT leaves only this helper: the test is marked as failed but goes on with its
    // next statement.
    void exec(const QString& sql) {
        const Status s = data->Exec(sql);
        ASSERT_TRUE(s.ok()) << str(sql) << ": " << str(s.error());
    }
    void exec(const char* sql) { exec(QString::fromUtf8(sql)); }
    // The probe rows as "id=v" in order of id.
    QString probe() {
        // Reads through the test's own connection, which was open before any restore, so the
        // result also shows that this connection outlives one. Two rows read "1=first,2=second".
        QSqlQuery q(QSqlDatabase::database(connection, false));
        EXPECT_TRUE(q.exec(QStringLiteral("Select Id, V From Probe Order By Id")));
        QStringList rows;
        while (q.next()) rows << q.value(0).toString() + u'=' + q.value(1).toString();
        return rows.join(u',');
    }
    // Every table of the database with its rows, each table's rows sorted: equal snapshots are
    // equal databases. The settings are left out: the backup itself moves "BackupLastDate" and
    // reads missing settings in, after or before its image is taken.
    QStringList snapshot() {
        QSqlDatabase db = QSqlDatabase::database(connection, false);
        QSqlQuery tables(db);
        EXPECT_TRUE(tables.exec(
            GetParam() == Kind::SQLite
                ? QStringLiteral("Select name From sqlite_master Where type = 'table' And name "
                                 "Not Like 'sqlite_%' Order By name")
                : QStringLiteral("Select table_name From information_schema.tables Where "
                                 "table_schema = current_schema() And table_type = 'BASE TABLE' "
                                 "Order By table_name")));
        QStringList out;
        while (tables.next()) {
            const QString table = tables.value(0).toString();
            // Case is ignored because PostgreSQL folds unquoted table names to lower case.
            if (table.compare(QStringLiteral("Settings"), Qt::CaseInsensitive) == 0) continue;
            QSqlQuery rows(db);
            EXPECT_TRUE(rows.exec(QStringLiteral("Select * From ") + table)) << str(table);
            QStringList lines;
            while (rows.next()) {
                QStringList fields;
                // Values are compared as text, so a null and an empty string look the same in a
                // snapshot.
                for (int i = 0; i < rows.record().count(); ++i) fields << rows.value(i).toString();
                lines << fields.join(u'|');
            }
            // A Select without Order By promises no order, and a restore may store the rows in
            // another one. Sorting leaves only real differences.
            lines.sort();
            out << table + QStringLiteral(" (") + QString::number(lines.size()) +
                       QStringLiteral("): ") + lines.join(u';');
        }
        return out;
    }
    // The tables whose rows differ between two snapshots.
    static QStringList differences(const QStringList& a, const QStringList& b) {
        QStringList out;
        // Tables are compared by their place in the list, and value() gives an empty text past the
        // end, so a table on one side only also shows up. Each side is cut to 300 characters, so
        // the two may look alike in a message although they differ further on.
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
            if (a.value(i) != b.value(i))
                out << a.value(i).left(300) + QStringLiteral(" <> ") + b.value(i).left(300);
        return out;
    }
    // A day of work: calls stored, some billed to an invoice, a probe row.
    void work(int day) {
        // Day 14 makes calls 1400 to 1419 on extensions 200 to 203, five calls each. The day goes
        // into the date text as it is, so it must be a two-digit day of December.
        for (int i = 0; i < 20; ++i) {
            const int id = day * 100 + i;
            exec(QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Duration, "
                                "Tariff, Tariff_Type, Key_id, Phone, Cost) Values (%1, "
                                "'2026-12-%2 10:00:00', 3, %3, 30, 0.5, 1, 0, '0223%1', 0.5)")
                     .arg(id)
                     .arg(day)
                     .arg(200 + i % 4));
        }
        // The total matches the calls billed below: extension 200 has five calls of the day at
        // 0.5, together 2.5. The day serves as invoice number and as date.
        exec(QStringLiteral(
                 "Insert Into Invoices (Invoice_id, Ext, Invoice_date, Total_cost) Values (%1, "
                 "200, '2026-12-%1 18:00:00', 2.5)")
                 .arg(day));
        // The test for Null keeps calls of earlier days on their own invoices: work(15) bills
        // 1500, 1504, 1508, 1512 and 1516 and leaves those of day 14 alone.
        exec(QStringLiteral("Update Calls Set Invoice_id = %1 Where Ext = 200 And Invoice_id Is "
                            "Null")
                 .arg(day));
    }

    // Writes the switch, the folder and the number of monthly files to keep, the settings the
    // daily backup is run with here. Setting 5, the last date, is not touched, so calling this
    // does not make a day count as backed up.
    void setBackup(bool on, int count = 1) {
        ASSERT_TRUE(store
                        ->SaveSetting(3, QStringLiteral("DoBackup"),
                                      on ? QStringLiteral("True") : QStringLiteral("False"))
                        .ok());
        ASSERT_TRUE(store->SaveSetting(4, QStringLiteral("BackupPath"), folder).ok());
        ASSERT_TRUE(
            store->SaveSetting(6, QStringLiteral("BackupCount"), QString::number(count)).ok());
    }
    // The date as a yyyymmdd number, or 0 as long as no backup has stored one.
    int lastDate() { return store->ReadSetting(5, QStringLiteral("0")).toInt(); }
    // Gives -1 when the file is missing or cannot be read, so a check for a number of sets cannot
    // pass by mistake.
    int setsIn(const QString& name) {
        const Result<BackupFileListing> l = readBackupFile(folder + name);
        return l ? int(l->sets.size()) : -1;
    }
    DailyBackupResult daily(const DateTime& now, bool configured = true) {
        return runDailyBackup(*store, *imager, configured, now, answers);
    }

    // Shared by all fixtures of the run, because Qt's connection names are known to the whole
    // process.
    static inline int s_serial = 0;
    QTemporaryDir dir;
    QString folder;
    DatabaseSettings settings;
    QString connection = QStringLiteral("backup_test_") + QString::number(++s_serial);
    // Takes the number that connection has just drawn, so it must stay declared after it.
    QString adminConnection = QStringLiteral("backup_admin_") + QString::number(s_serial);
    bool created = false;
    std::unique_ptr<SqlDataAccess> data;
    std::unique_ptr<SettingsStore> store;
    std::unique_ptr<DatabaseImager> imager;
    Answers answers;
};

TEST_P(BackupJobs, TheDailyBackupFollowsTheCalendar) {
    setBackup(false);
    // While the backup is switched off the folder is not even created.
    EXPECT_EQ(daily(day(2026, 11, 20)).step, DailyBackupStep::Off);
    EXPECT_FALSE(QDir(folder).exists());

    setBackup(true);
    exec("Insert Into Probe Values (1, 'first')");
    DailyBackupResult r = daily(day(2026, 11, 20));
    ASSERT_EQ(r.step, DailyBackupStep::Done) << str(r.outcome.error);
    EXPECT_EQ(lastDate(), 20261120);
    EXPECT_EQ(setsIn(QStringLiteral("202611.bak")), 1);
    EXPECT_GT(answers.progressSteps, 0);

    // A second run on the same day adds no set.
    EXPECT_EQ(daily(day(2026, 11, 20)).step, DailyBackupStep::SameDay);
    EXPECT_EQ(setsIn(QStringLiteral("202611.bak")), 1);

    exec("Insert Into Probe Values (2, 'second')");
    // A new day in the same month adds to the month's file, and as that file already has its full
    // set, the new one is differential.
    r = daily(day(2026, 11, 21));
    ASSERT_EQ(r.step, DailyBackupStep::Done) << str(r.outcome.error);
    ASSERT_TRUE(r.outcome.written.has_value());
    EXPECT_EQ(r.outcome.written->header.type, BackupSetType::Differential);
    EXPECT_EQ(setsIn(QStringLiteral("202611.bak")), 2);

    // Other programs' files in the folder are never deleted by the retention.
    const QStringList others = {QStringLiteral("notes.bak"), QStringLiteral("202612.zip"),
                                QStringLiteral("2026.bak")};
    for (const QString& name : others) {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // A new month starts a new file. With one file to keep, retention then removes November's,
    // while the three names that do not fit the monthly pattern stay.
    r = daily(day(2026, 12, 1));
    ASSERT_EQ(r.step, DailyBackupStep::Done) << str(r.outcome.error);
    EXPECT_EQ(setsIn(QStringLiteral("202612.bak")), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("202611.bak")));  // BackupCount 1
    for (const QString& name : others) EXPECT_TRUE(QFile::exists(folder + name)) << str(name);
    EXPECT_EQ(lastDate(), 20261201);

    // The date goes back a week: No leaves everything as it is.
    answers.dateBack = false;
    // 24 November lies before the stored 1 December, so the operator is asked once. The No is
    // reported as Failed, and neither the date nor the file changes.
    r = daily(day(2026, 11, 24));
    EXPECT_EQ(r.step, DailyBackupStep::Failed);
    EXPECT_EQ(answers.asked, 1);
    EXPECT_EQ(lastDate(), 20261201);
    EXPECT_EQ(setsIn(QStringLiteral("202612.bak")), 1);

    // Yes deletes the later month's file and starts the current month with a full set.
    answers.dateBack = true;
    // November's file was already removed by retention, so this run has to begin a new one, and
    // its count of sets is 1 again. The last date moves back with it, and the following day counts
    // forward from there.
    r = daily(day(2026, 11, 24));
    ASSERT_EQ(r.step, DailyBackupStep::Done) << str(r.outcome.error);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("202612.bak")));
    EXPECT_EQ(setsIn(QStringLiteral("202611.bak")), 1);
    EXPECT_EQ(lastDate(), 20261124);

    // Runs with a later date, so it is the missing configuration and not the calendar that stops
    // it, and the date stays.
    EXPECT_EQ(daily(day(2026, 11, 25), false).step, DailyBackupStep::NotConfigured);
    EXPECT_EQ(lastDate(), 20261124);
}

TEST_P(BackupJobs, AFailedBackupLeavesTheLastDateAlone) {
    setBackup(true);
    // The backup folder's name is taken by a file: the folder cannot be made.
    QFile blocker(dir.path() + QStringLiteral("/BackUp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const DailyBackupResult r = daily(day(2026, 11, 20));
    EXPECT_EQ(r.step, DailyBackupStep::Failed);
    EXPECT_FALSE(r.outcome.error.isEmpty());
    // Had the date moved, the day would count as backed up although no set was written.
    EXPECT_EQ(lastDate(), 0);
}

TEST_P(BackupJobs, EachSetRestoresThatDaysDatabase) {
    // Three files are kept so that retention plays no part here.
    setBackup(true, 3);
    QList<QStringList> states;  // the whole database as each set saw it
    work(14);
    exec("Insert Into Probe Values (1, 'monday')");
    states << snapshot();  // the set is taken before "BackupLastDate" moves
    ASSERT_EQ(daily(day(2026, 12, 14)).step, DailyBackupStep::Done);
    work(15);
    exec("Insert Into Probe Values (2, 'tuesday')");
    states << snapshot();  // the set is taken before "BackupLastDate" moves
    ASSERT_EQ(daily(day(2026, 12, 15)).step, DailyBackupStep::Done);
    // The third day also changes and deletes older rows, so its set must carry more than
    // additions. Call 1403 is on extension 203 and so belongs to no invoice.
    exec("Update Probe Set V = 'changed' Where Id = 1");
    exec("Delete From Probe Where Id = 2");
    exec("Delete From Calls Where Call_id = 1403");
    work(16);
    exec("Insert Into Probe Values (3, 'wednesday')");
    states << snapshot();  // the set is taken before "BackupLastDate" moves
    ASSERT_EQ(daily(day(2026, 12, 16)).step, DailyBackupStep::Done);
    // Made after the last set, so these rows must be gone after each of the restores below.
    exec("Insert Into Probe Values (4, 'after the last backup')");
    work(17);
    const QString file = folder + QStringLiteral("202612.bak");
    ASSERT_EQ(setsIn(QStringLiteral("202612.bak")), 3);

    struct Case {
        int position;
        const char* rows;
    };
    // The order goes back, further back and then forward again: a restore to an early set must not
    // cost the later sets in the file.
    const Case cases[] = {
        {2, "1=monday,2=tuesday"},
        {1, "1=monday"},
        {3, "1=changed,3=wednesday"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const Status s = RestoreSQLDataBase(*imager, file, c.position, answers);
        ASSERT_TRUE(s.ok()) << str(s.error());
        // The server's own connection stays usable and sees the restored data.
        EXPECT_EQ(probe(), QString::fromLatin1(c.rows));
        // Positions count from 1 and states from 0. The snapshots cover tables that probe does not
        // see, such as Calls and Invoices.
        EXPECT_EQ(differences(snapshot(), states[c.position - 1]), QStringList());
    }
    // The file has three sets, so position 9 is refused, and the database stays as the last
    // restore, that of set 3, left it.
    const Status missing = RestoreSQLDataBase(*imager, file, 9, answers);
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(probe(), QStringLiteral("1=changed,3=wednesday"));
}

TEST_P(BackupJobs, ADamagedSetIsNeverRestoredAndTheDatabaseStaysAsItWas) {
    setBackup(true, 3);
    exec("Insert Into Probe Values (1, 'monday')");
    ASSERT_EQ(daily(day(2026, 12, 14)).step, DailyBackupStep::Done);
    exec("Insert Into Probe Values (2, 'tuesday')");
    const DailyBackupResult second = daily(day(2026, 12, 15));
    ASSERT_EQ(second.step, DailyBackupStep::Done);
    const QString file = folder + QStringLiteral("202612.bak");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The result of the backup tells where its payload lies, so the byte is written inside set
        // 2 and leaves set 1 and the headers alone.
        const BackupSetEntry& set = *second.outcome.written;
        f.seek(set.payloadOffset + set.payloadSize / 3);
        f.putChar('\x7f');
    }
    exec("Insert Into Probe Values (3, 'now')");
    const Status s = RestoreSQLDataBase(*imager, file, 2, answers);
    EXPECT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(QStringLiteral("damaged"))) << str(s.error());
    // Row 3 was added after the set was taken; that it is still there shows that the refusal came
    // before anything was replaced.
    EXPECT_EQ(probe(), QStringLiteral("1=monday,2=tuesday,3=now"));

    // The next day's differential set still has its sound set 1.
    ASSERT_EQ(daily(day(2026, 12, 16)).step, DailyBackupStep::Done);
    // Set 3 was taken against set 1, so the damaged set 2 between them does not matter.
    ASSERT_TRUE(RestoreSQLDataBase(*imager, file, 3, answers).ok());
    EXPECT_EQ(probe(), QStringLiteral("1=monday,2=tuesday,3=now"));
}

TEST_P(BackupJobs, ARestoreThatFailsHalfWayLeavesTheDatabaseAsItWas) {
    setBackup(true, 3);
    work(14);
    ASSERT_EQ(daily(day(2026, 12, 14)).step, DailyBackupStep::Done);
    work(15);
    QStringList before;
    const QString otherName = connection + QStringLiteral("_other");
    if (GetParam() == Kind::SQLite) {
        // Another connection is writing: the restore cannot take the database and gives up.
        settings.busyTimeoutMs = 300;
        imager = makeDatabaseImager(settings, dir.path() + u'/');
        ASSERT_TRUE(openDatabaseConnection(settings, otherName).ok());
        QSqlQuery q(QSqlDatabase::database(otherName, false));
        // Begin Immediate takes SQLite's write lock at once, not at the first change. Others can
        // still read, which the snapshot below relies on.
        ASSERT_TRUE(q.exec(QStringLiteral("Begin Immediate")));
        ASSERT_TRUE(q.exec(QStringLiteral("Insert Into Probe Values (7, 'pending')")));
    } else {
        // An object made after the backup depends on a table the restore must drop: the
        // restore fails after it began, and its transaction is rolled back.
        exec("Create View Probe_View As Select Id From Probe");
    }
    // On SQLite the pending row is not committed yet and so is not in this snapshot. That is why
    // it is deleted again before the comparison.
    before = snapshot();
    const Status s = RestoreSQLDataBase(*imager, folder + QStringLiteral("202612.bak"), 1, answers);
    EXPECT_FALSE(s.ok());
    // Commit ends the lock and makes the row visible to the test's connection. Finding it there
    // shows that the other writer's work was not lost to the failed restore.
    if (GetParam() == Kind::SQLite) {
        QSqlQuery q(QSqlDatabase::database(otherName, false));
        EXPECT_TRUE(q.exec(QStringLiteral("Commit")));
        q.finish();
        QSqlDatabase::database(otherName, false).close();
        QSqlDatabase::removeDatabase(otherName);
        EXPECT_EQ(probe(), QStringLiteral("7=pending"));
        exec("Delete From Probe Where Id = 7");
    }
    EXPECT_EQ(differences(snapshot(), before), QStringList());
    // Once nothing is in the way the same set restores.
    if (GetParam() == Kind::PostgreSQL) exec("Drop View Probe_View");
    const Status again =
        RestoreSQLDataBase(*imager, folder + QStringLiteral("202612.bak"), 1, answers);
    EXPECT_TRUE(again.ok()) << str(again.error());
}

TEST_P(BackupJobs, ADifferentialSetCostsLittleNextToTheFullOne) {
    setBackup(true, 3);
    // One transaction around the 5000 inserts; otherwise each would be committed by itself, which
    // is far slower.
    data->Exec(QStringLiteral("Begin"));
    for (int i = 1; i <= 5000; ++i)
        exec(QStringLiteral("Insert Into Probe Values (%1, 'call %2 to 0096650%3')")
                 .arg(i)
                 .arg(i * 7)
                 .arg(i * 31 % 100000));
    data->Exec(QStringLiteral("Commit"));
    const DailyBackupResult full = daily(day(2026, 12, 14));
    ASSERT_EQ(full.step, DailyBackupStep::Done) << str(full.outcome.error);
    // Changes 50 of the 5000 rows, spread evenly through the table, so the changes do not all lie
    // in one place of the image.
    exec("Update Probe Set V = 'changed' Where Id % 100 = 0");
    const DailyBackupResult diff = daily(day(2026, 12, 15));
    ASSERT_EQ(diff.step, DailyBackupStep::Done) << str(diff.outcome.error);
    // The differential payload must be less than a fifth of the full one.
    EXPECT_LT(diff.outcome.written->payloadSize * 5, full.outcome.written->payloadSize)
        << diff.outcome.written->payloadSize << " against " << full.outcome.written->payloadSize;
}

TEST_P(BackupJobs, AnotherDatabasesFileIsReplacedOnlyWhenTheOperatorAgrees) {
    setBackup(true);
    // appendBackupSet is called directly here, before any daily backup could have made the folder.
    QDir().mkpath(folder);
    BackupSetHeader h;
    h.type = BackupSetType::Full;
    h.finished = QDateTime(QDate(2026, 12, 1), QTime(8, 0));
    // The kind is the imager's own, so the database name is what tells this file from one of ours.
    // The payload is no real image, which does not matter as it is never restored.
    h.kind = imager->kind();
    h.database = QStringLiteral("SomeoneElse");
    ASSERT_TRUE(appendBackupSet(folder + QStringLiteral("202612.bak"), h, "other", {}).ok());

    answers.replaceOther = false;
    // The No counts as a failed backup, and the last date stays at its starting value.
    EXPECT_EQ(daily(day(2026, 12, 14)).step, DailyBackupStep::Failed);
    EXPECT_EQ(lastDate(), 0);
    answers.replaceOther = true;
    const DailyBackupResult r = daily(day(2026, 12, 14));
    ASSERT_EQ(r.step, DailyBackupStep::Done) << str(r.outcome.error);
    const Result<BackupFileListing> l = readBackupFile(folder + QStringLiteral("202612.bak"));
    ASSERT_TRUE(l.ok());
    // A single set under our own name shows that the file was replaced and not added to.
    ASSERT_EQ(l->sets.size(), 1);
    EXPECT_EQ(l->sets.first().header.database, imager->databaseName());
}

INSTANTIATE_TEST_SUITE_P(Backends, BackupJobs, ::testing::Values(Kind::SQLite, Kind::PostgreSQL),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names; they end the test's name, so one kind can be picked with a
                             // filter.
                             return info.param == Kind::SQLite ? "SQLite" : "PostgreSQL";
                         });

// Retention keeps the newest monthly files, never fewer than the one just written, and never
// touches another program's files.
TEST(BackupRetention, KeepsTheNewestFilesAndNeverTheLastOneWritten) {
    // Counts of 0 and -3 give the same result as 1: the newest file is kept whatever the setting
    // says.
    const struct {
        int count;
        QStringList kept;
    } cases[] = {
        {3,
         {QStringLiteral("202610.bak"), QStringLiteral("202611.bak"),
          QStringLiteral("202612.bak")}},
        {2, {QStringLiteral("202611.bak"), QStringLiteral("202612.bak")}},
        {1, {QStringLiteral("202612.bak")}},
        {0, {QStringLiteral("202612.bak")}},
        {-3, {QStringLiteral("202612.bak")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QTemporaryDir dir;
        for (const char* name :
             {"202609.bak", "202610.bak", "202611.bak", "202612.bak", "notes.bak"}) {
            // The files are left empty, as retention goes by the name and not by what is inside.
            QFile f(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        const Result<QStringList> deleted = DeleteLocalExtraBackupFiles(c.count, dir.path());
        ASSERT_TRUE(deleted.ok()) << str(deleted.error());
        // Sorting by name is sorting by month, since the names are year and month in fixed width,
        // so the list can be compared directly with kept.
        QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
        left.removeAll(QStringLiteral("notes.bak"));
        EXPECT_EQ(left, c.kept);
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("notes.bak"))));
    }
}

}  // namespace
}  // namespace quorvane
