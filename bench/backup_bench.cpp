// Backup and restore of an embedded database with N stored calls (default 1,000,000):
//  - a full backup (online image, compression into the monthly file, verification) against a
//    plain copy of the database file, measured in the same run;
//  - the size of a differential set after 1% of the calls changed, against the full set's size
//    (goal: at most 5%);
//  - the restore of that differential set against the full backup's time.
//   build/bench/quorvane-backup-bench [calls N]
#include "backup/backup_jobs.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/table_script.h"
#include "server/database_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace quorvane {
namespace {

// Shared by fillCalls and run. main removes the connection only after run has returned, when the
// QSqlDatabase and QSqlQuery objects local to run are gone, as Qt requires.
const QString kConnection = QStringLiteral("bench_backup");

// Answers no to both questions without prompting, so the timed jobs never wait for a person.
struct Quiet : BackupQuestions {
    bool confirmDateWentBack() override { return false; }
    bool confirmReplaceOtherBackup() override { return false; }
};

// Returns wall time in seconds, or -1 when the work reports failure. Callers therefore test for a
// value below 0; 0 itself still counts as success.
double seconds(const std::function<bool()>& work) {
    QElapsedTimer t;
    t.start();
    if (!work()) return -1;
    return double(t.nsecsElapsed()) / 1e9;
}

// Returning false lets it close a condition such as "commit() || fail(...)". In run, "return
// fail(...), 1" prints the text and yields the exit code 1.
bool fail(const QString& text) {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return false;
}

// One prepared insert inside one transaction, which spares a commit per row. The ids run from 1 to
// calls without gaps; the update in run relies on this to hit one row in a hundred.
bool fillCalls(int calls) {
    QSqlDatabase db = QSqlDatabase::database(kConnection);
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral(
        "INSERT INTO Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, Phone, "
        "Duration, Trunk, Ext, Tariff, Cost) VALUES (?, ?, ?, ?, 12, 7, ?, ?, ?, ?, 0.25, ?)"));
    for (int id = 1; id <= calls; ++id) {
        q.bindValue(0, id);
        // Days stop at 28, so each month gets valid dates. Id 37 gives month 1 + 37 % 12 = 2 and
        // day 1 + 37 % 28 = 10, stored as 2026-02-10.
        q.bindValue(1, QStringLiteral("2026-%1-%2 00:00:00")
                           .arg(1 + id % 12, 2, 10, QChar(u'0'))
                           .arg(1 + id % 28, 2, 10, QChar(u'0')));
        q.bindValue(2, (id * 7) % 1440);
        q.bindValue(3, 3 + id % 3);
        q.bindValue(4,
                    QStringLiteral("0096650") + QString::number(1000000 + (id * 7919) % 9000000));
        q.bindValue(5, 1 + (id * 31) % 1800);
        q.bindValue(6, 1 + id % 24);
        q.bindValue(7, 100 + (id * 13) % 900);
        // Costs run from 0.00 to 49.99; id 100 gives 3700 / 100 = 37.00.
        q.bindValue(8, double((id * 37) % 5000) / 100.0);
        if (!q.exec()) return fail(q.lastError().text());
    }
    return db.commit() || fail(db.lastError().text());
}

int run(int calls) {
    QTemporaryDir dir;
    DatabaseSettings settings;
    settings.database = dir.filePath(QStringLiteral("Quorvane.db"));
    if (Status s = openDatabaseConnection(settings, kConnection); !s) return fail(s.error()), 1;
    {
        SqlDataAccess data(kConnection, true);
        if (Status s = createDatabaseObjects(data); !s) return fail(s.error()), 1;
    }
    std::printf("filling %d calls...\n", calls);
    std::fflush(stdout);
    if (!fillCalls(calls)) return 1;
    // In WAL mode committed rows can still sit in the log beside the database. The checkpoint
    // moves them into the main file, so that the size read next and the plain copy cover all the
    // calls.
    QSqlQuery(QSqlDatabase::database(kConnection))
        .exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    const qint64 dbSize = QFile(settings.database).size();

    const QString folder = dir.path() + QStringLiteral("/BackUp/");
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("202612.bak");
    const auto imager = makeDatabaseImager(settings, dir.path() + u'/');
    Quiet quiet;

    // The copy goes to the same temporary directory as the backup, so both write to the same disk.
    // It is removed right after the timing.
    const double copy = seconds([&] {
        return QFile::copy(settings.database, dir.filePath(QStringLiteral("copy.db"))) ||
               fail(QStringLiteral("copy failed"));
    });
    QFile::remove(dir.filePath(QStringLiteral("copy.db")));
    qint64 fullSize = 0;
    const double full = seconds([&] {
        const Result<BackupSetEntry> set = SQLServerDBBackup(*imager, file, BackupSetType::Full,
                                                             DateTime(QDate(2026, 12, 14)), quiet);
        if (!set) return fail(set.error());
        // The size is the span of this set within the file, not the file's length, because the
        // differential set goes into the same file later.
        fullSize = set->end - set->start;
        return true;
    });

    // 1% of the calls change (billed to an invoice and re-costed), spread over the table.
    QSqlQuery q(QSqlDatabase::database(kConnection));
    // Picks ids 37, 137, 237 and so on: 10,000 rows of 1,000,000. It must run after the full
    // backup and before the differential one, and it is not timed.
    if (!q.exec(QStringLiteral("UPDATE Calls SET Invoice_id = 77, Cost = Cost + 1 WHERE "
                               "Call_id % 100 = 37")))
        return fail(q.lastError().text()), 1;
    qint64 diffSize = 0;
    const double diff = seconds([&] {
        const Result<BackupSetEntry> set = SQLServerDBBackup(
            *imager, file, BackupSetType::Differential, DateTime(QDate(2026, 12, 15)), quiet);
        if (!set) return fail(set.error());
        diffSize = set->end - set->start;
        return true;
    });
    const double restore = seconds([&] {
        // The 2 stands for the differential set, the second one written to the file after the full
        // set.
        const Status s = RestoreSQLDataBase(*imager, file, 2, quiet);
        return s.ok() || fail(s.error());
    });
    // A failed step does not stop the later ones; the results are checked together here, before a
    // -1 could enter a ratio.
    if (copy < 0 || full < 0 || diff < 0 || restore < 0) return 1;

    std::printf("database: %d calls, %.1f MB\n", calls, double(dbSize) / 1e6);
    std::printf("plain copy of the file       %8.2f s\n", copy);
    std::printf("full backup (verified)       %8.2f s   ratio to the copy   %6.2f\n", full,
                full / copy);
    std::printf("differential backup          %8.2f s   ratio to the full   %6.2f\n", diff,
                diff / full);
    std::printf("restore of the differential  %8.2f s   ratio to the full   %6.2f\n", restore,
                restore / full);
    // The goal is only printed: a full set of 100 MB and a differential set of 3 MB show 3.00%,
    // and a larger share does not change the exit code.
    std::printf(
        "full set %.2f MB, differential set %.3f MB: %.2f%% of the full set (goal <= 5%%)\n",
        double(fullSize) / 1e6, double(diffSize) / 1e6,
        100.0 * double(diffSize) / double(fullSize));
    QSqlDatabase::database(kConnection).close();
    return 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int calls = 1000000;
    const QStringList args = app.arguments();
    // Arguments are read as name and value pairs; a last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2)
        if (args[i] == u"calls") calls = args[i + 1].toInt();
    const int status = quorvane::run(calls);
    QSqlDatabase::removeDatabase(quorvane::kConnection);
    return status;
}
