// The daily backup, its retention, the writing of one verified set and the restore of a set:
// the backup's decisions, apart from how an image is taken (DatabaseImager) and from windows
// (BackupQuestions).
#pragma once

#include "backup_file.h"
#include "common/date_time.h"
#include "common/result.h"
#include "database_image.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

class SettingsStore;

// The operator's answers and the progress display: boxes and a progress window in the tray
// program, a command-line option and the log in the service.
class BackupQuestions {
public:
    virtual ~BackupQuestions() = default;
    // The date went back before the last backup: delete the later backups and back up anew?
    virtual bool confirmDateWentBack() = 0;
    // The month's file holds another database's backups: delete it and start a new file?
    virtual bool confirmReplaceOtherBackup() = 0;
    // A backup or restore begins (restore false: a backup), moves on (done of total steps) and
    // ends.
    virtual void progressStarted(bool /*restore*/) {}
    virtual void progressStep(int /*done*/, int /*total*/) {}
    virtual void progressEnded() {}
};

// Settings 3 to 6.
struct BackupSettings {
    bool doBackup = false;  // "DoBackup"
    QString folder;         // "BackupPath", ending in "/"
    int lastDate = 0;       // "BackupLastDate", yyyymmdd, 0 for none
    int count = 1;          // "BackupCount"
};

// Reads settings 3 to 6 ("{Dir}" in the path is the store's program folder; a path without a
// trailing separator gets one).
BackupSettings readBackupSettings(SettingsStore& store);

// IsSQlFileExist: true when fileName is a regular file (not a folder).
bool IsSQlFileExist(const QString& fileName);

// SQLServerDBBackup: appends a set of the type to file and verifies it: the set is rebuilt from
// the file, its image compared with the one backed up and checked as a database. A set that does
// not verify is cut off again and the backup fails. A differential set needs the file's set 1:
// when the file holds none (a new or empty file) the set is full. A file that is not a backup
// file of this database is replaced when the operator agrees; a file whose set 1 is damaged is
// renamed aside (".damaged-yyyymmddhhmmss") and a new file started. Answers the new set.
Result<BackupSetEntry> SQLServerDBBackup(DatabaseImager& imager, const QString& file,
                                         BackupSetType type, const DateTime& now,
                                         BackupQuestions& questions, QStringList* log = nullptr);

struct BackupOutcome {
    bool ok = false;
    int lastDate = 0;                       // the last backup date to keep
    QString error;                          // why, when !ok
    std::optional<BackupSetEntry> written;  // the set written, if any
    QString file;                           // the monthly file used
};

// BackUpSQLDataBase: decides the file and the kind of backup from today's date, the last backup
// date and the file's existence, and asks when the date went back.
BackupOutcome BackUpSQLDataBase(DatabaseImager& imager, const QString& folder, int lastDate,
                                const DateTime& now, BackupQuestions& questions,
                                QStringList* log = nullptr);

// DeleteLocalExtraBackupFiles: keeps the newest count monthly backup files of folder (names of six
// digits + ".bak"; no other file is touched), deleting the older ones. Answers the deleted paths.
Result<QStringList> DeleteLocalExtraBackupFiles(int count, const QString& folder);

enum class DailyBackupStep {
    Off,            // "DoBackup" is off
    SameDay,        // already backed up today
    NotConfigured,  // no database configured
    Failed,         // the backup or its folder failed: "BackupLastDate" stays
    Done,           // backed up (or nothing to do) and "BackupLastDate" saved
};

struct DailyBackupResult {
    DailyBackupStep step = DailyBackupStep::Off;
    BackupOutcome outcome;
    QStringList deleted;  // files removed by retention
    QStringList log;      // lines for the server log
};

// The daily backup at start-up: reads the settings, backs up when due, saves "BackupLastDate"
// only on success, then applies the retention.
DailyBackupResult runDailyBackup(SettingsStore& store, DatabaseImager& imager, bool configured,
                                 const DateTime& now, BackupQuestions& questions);

// RestoreSQLDataBase: rebuilds the image of the set at position (set 1, then the set itself for
// a differential set), checks it and puts it in place of the database, all or nothing. A damaged
// set, an image of another kind of database or a failed check changes nothing.
Status RestoreSQLDataBase(DatabaseImager& imager, const QString& file, int position,
                          BackupQuestions& questions);

}  // namespace quorvane
