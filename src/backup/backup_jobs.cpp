// The backup's decisions: the daily backup, one verified set, retention and restore.
#include "backup_jobs.h"

#include "common/settings_store.h"
#include "dbadmin/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <algorithm>

namespace quorvane {

namespace {

// A whole file mapped for reading; an empty view for an empty file.
class MappedFile {
public:
    // Maps the whole file at once. m_file is a member because the mapping lasts only as long as
    // its QFile, so a view must not outlive this object. Call open() once, and look at view() only
    // after it succeeded.
    Status open(const QString& path) {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            return Status::failure(QStringLiteral("Cannot open ") + path + QStringLiteral(": ") +
                                   m_file.errorString());
        m_size = m_file.size();
        // A mapping of zero bytes fails, so an empty file succeeds here with m_data left null, and
        // view() gives an empty view instead of an error.
        if (m_size == 0) return {};
        m_data = m_file.map(0, m_size);
        if (!m_data)
            return Status::failure(QStringLiteral("Cannot read ") + path + QStringLiteral(": ") +
                                   m_file.errorString());
        return {};
    }
    QByteArrayView view() const {
        return QByteArrayView(reinterpret_cast<const char*>(m_data), qsizetype(m_size));
    }

private:
    QFile m_file;
    uchar* m_data = nullptr;
    qint64 m_size = 0;
};

// Work files beside the backup file, removed when the job ends.
class WorkFiles {
public:
    // Builds the common start of the names: for "/b/202405.bak", make("image") yields
    // "/b/.202405-image.tmp". The names are the same on every run, so the caller must hold the
    // backup file's FileLock before making one; otherwise two jobs would overwrite each other's
    // images.
    explicit WorkFiles(const QString& backupFile) {
        const QFileInfo info(backupFile);
        m_prefix = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName();
    }
    ~WorkFiles() {
        for (const QString& f : m_made) QFile::remove(f);
    }
    // An empty file readable by the owner only (it receives a database image); "" when it
    // cannot be made.
    Result<QString> make(const QString& what) {
        const QString path = m_prefix + u'-' + what + QStringLiteral(".tmp");
        // A job that was killed never ran its destructor, so a file of this name may be left over;
        // it goes first, so that neither its content nor its permissions carry over.
        QFile::remove(path);
        if (Status s = createOwnerOnlyFile(path); !s) return Result<QString>::failure(s.error());
        // Noted only after the file was created, so the destructor deletes just what this object
        // made.
        m_made << path;
        return path;
    }

private:
    QString m_prefix;
    QStringList m_made;
};

// Opens path and hands produce a sink that appends each piece it is given. Truncating an existing
// file keeps its permissions, so a file from WorkFiles::make stays readable by the owner only.
// After a failure the partly written file remains; WorkFiles deletes it at the end of the job.
Status writeImageFile(const QString& path, const std::function<Status(const ByteSink&)>& produce) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                               out.errorString());
    const Status s = produce([&out](QByteArrayView bytes) -> Status {
        // A short write, as on a full disk, counts as a failure. Nothing here remembers it, so
        // produce has to pass the sink's status on in its own result.
        if (out.write(bytes.data(), bytes.size()) != bytes.size())
            return Status::failure(QStringLiteral("Cannot write ") + out.fileName() +
                                   QStringLiteral(": ") + out.errorString());
        return {};
    });
    if (!s) return s;
    // QFile buffers what it writes, so an error in the last bytes may show only here. Without this
    // check a cut-off image could pass for a whole one.
    if (!out.flush())
        return Status::failure(QStringLiteral("Cannot write ") + path + QStringLiteral(": ") +
                               out.errorString());
    return {};
}

// Rebuilds the image of set into path (set 1's image given as reference for a differential set).
Status rebuildInto(const QString& file, const BackupSetEntry& set, QByteArrayView reference,
                   const QString& path) {
    return writeImageFile(
        path, [&](const ByteSink& sink) { return rebuildImage(file, set, reference, sink); });
}

// Only one backup or restore at a time works on a monthly file (the start-up backup and
// "--backup-now", or a restore from the tray and one from the command line).
class FileLock {
public:
    explicit FileLock(const QString& file) : m_lock(file + QStringLiteral(".lock")) {
        // Zero turns off the rule that a lock is stale once it reaches a certain age, so a long
        // backup does not lose its lock to a second program. QLockFile still takes over a lock
        // whose process on this machine has ended.
        m_lock.setStaleLockTime(0);
    }
    Status take() {
        // Waits up to 60000 ms, one minute, for the other job to finish before giving up.
        if (m_lock.tryLock(60000)) return {};
        return Status::failure(QStringLiteral("Another backup or restore is using ") +
                               m_lock.fileName().chopped(5));
    }

private:
    QLockFile m_lock;
};

// Gives fourteen digits without separators, fit for a file name: 7 May 2024, 09:03:05 becomes
// "20240507090305".
QString stamp(const DateTime& now) {
    return now.date().toString(QStringLiteral("yyyyMMdd")) +
           now.time().toString(QStringLiteral("HHmmss"));
}

// Ends the progress display however the job ends.
struct ProgressScope {
    BackupQuestions& questions;
    ProgressScope(BackupQuestions& q, bool restore) : questions(q) {
        questions.progressStarted(restore);
    }
    ~ProgressScope() { questions.progressEnded(); }
};

}  // namespace

BackupSettings readBackupSettings(SettingsStore& store) {
    BackupSettings s;
    const QString on = store.ReadSetting(3, QStringLiteral("False")).trimmed();
    // "True" in any case, "1" and "-1" switch the backup on; any other text, an empty one
    // included, leaves it off.
    s.doBackup =
        on.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 || on == u"1" || on == u"-1";
    s.folder = store.ReadSetting(4, QStringLiteral("{Dir}BackUp/"));
    // Later code appends file names directly to the folder, hence the separator. An empty path
    // stays empty, as adding "/" would turn it into the root folder.
    if (!s.folder.isEmpty() && !s.folder.endsWith(u'/')) s.folder += u'/';
    // Text that is not a number becomes 0, which BackUpSQLDataBase takes as "no backup yet", so a
    // backup is due. A count that cannot be read also becomes 0, and the retention then still
    // keeps one file.
    s.lastDate = store.ReadSetting(5, QStringLiteral("0")).trimmed().toInt();
    s.count = store.ReadSetting(6, QStringLiteral("1")).trimmed().toInt();
    return s;
}

bool IsSQlFileExist(const QString& fileName) {
    const QFileInfo info(fileName);
    return info.exists() && info.isFile();
}

Result<BackupSetEntry> SQLServerDBBackup(DatabaseImager& imager, const QString& file,
                                         BackupSetType type, const DateTime& now,
                                         BackupQuestions& questions, QStringList* log) {
    using R = Result<BackupSetEntry>;
    auto note = [log](const QString& line) {
        if (log) *log << line;
    };
    // The lock comes before the first look at the file, so what is read below still holds when the
    // set is appended. The order of the locals matters as well: they are destroyed in reverse, so
    // the mappings go first, then the work files, then the progress display, and the lock last.
    FileLock lock(file);
    if (Status s = lock.take(); !s) return R::failure(s.error());
    ProgressScope progress(questions, false);
    questions.progressStep(1, 4);

    // What the file holds decides whether a differential set can be made.
    std::optional<BackupSetEntry> first;
    if (IsSQlFileExist(file)) {
        const Result<BackupFileListing> listing = readBackupFile(file);
        // Only the first set's kind and database name are compared. A readable file without sets
        // counts as this database's own and is kept, while a file that cannot be read as a backup
        // file is treated like another database's, so the operator is asked before it is deleted.
        const bool ours =
            listing && (listing->sets.isEmpty() ||
                        (listing->sets.first().header.kind == imager.kind() &&
                         listing->sets.first().header.database == imager.databaseName()));
        if (!ours) {
            if (!questions.confirmReplaceOtherBackup())
                return R::failure(QStringLiteral("The backup file ") + file +
                                  QStringLiteral(" belongs to another database"));
            if (!QFile::remove(file)) return R::failure(QStringLiteral("Cannot delete ") + file);
            note(QStringLiteral("Deleted the backup file of another database: ") + file);
        } else {
            if (!listing->tail.isEmpty())
                note(file + QStringLiteral(": ") + listing->tail +
                     QStringLiteral("; it is cut off before the next set"));
            // With no sets, first stays empty, and that alone turns the new set into a full one
            // further down.
            if (!listing->sets.isEmpty()) first = listing->sets.first();
        }
    }

    WorkFiles work(file);
    MappedFile reference;
    QString referencePath;
    if (type == BackupSetType::Differential && first) {
        const Result<QString> made = work.make(QStringLiteral("reference"));
        if (!made) return R::failure(made.error());
        referencePath = *made;
        // Set 1 is rebuilt without a reference, since it is the full set the differential ones are
        // built on.
        const Status rebuilt = rebuildInto(file, *first, {}, referencePath);
        if (!rebuilt) {
            // Without a sound set 1 no later set of the file can be restored: the file is kept
            // under another name and the month starts again with a full set.
            const QString aside = file + QStringLiteral(".damaged-") + stamp(now);
            // The new name, such as "202405.bak.damaged-20240507090305", no longer ends in ".bak",
            // so the retention does not count or delete it. If the rename fails the job stops,
            // because a new set must not be added behind a damaged set 1.
            if (!QFile::rename(file, aside))
                return R::failure(rebuilt.error() + QStringLiteral("; cannot rename ") + file);
            note(rebuilt.error() + QStringLiteral("; the file is kept as ") + aside +
                 QStringLiteral(" and a new one started"));
            // Clearing first makes the type full below, and the append then starts a new file
            // under the old name.
            first.reset();
        } else if (Status s = reference.open(referencePath); !s) {
            return R::failure(s.error());
        }
    }
    // This must come before the header is filled in and the reference is chosen, as both follow
    // the final type and not the one asked for.
    if (!first) type = BackupSetType::Full;

    const Result<QString> imagePath = work.make(QStringLiteral("image"));
    if (!imagePath) return R::failure(imagePath.error());
    // The image is taken only after the file has been examined, so a refusal or a failed rename
    // costs no work on the database.
    if (Status s = imager.takeImage(*imagePath); !s) return R::failure(s.error());
    questions.progressStep(2, 4);
    MappedFile image;
    if (Status s = image.open(*imagePath); !s) return R::failure(s.error());

    BackupSetHeader header;
    header.type = type;
    // The caller's time is used instead of the clock, so a job that runs past midnight still
    // carries the day its monthly file was chosen by.
    header.finished = QDateTime(now.date(), now.time());
    header.kind = imager.kind();
    header.database = imager.databaseName();
    // The same reference serves for writing the set and for rebuilding it in the check; a
    // different one would not give the same image back.
    const QByteArrayView ref =
        type == BackupSetType::Differential ? reference.view() : QByteArrayView();
    const Result<BackupSetEntry> written = appendBackupSet(file, header, image.view(), ref);
    if (!written) return written;
    questions.progressStep(3, 4);

    // Verification: the set is read back from the file and rebuilt, then checked as a database.
    const Result<QString> checkPath = work.make(QStringLiteral("check"));
    // Rebuilding from the file, not from the image still at hand, is what shows that the stored
    // set can be restored. The check as a database runs only when the rebuild succeeded.
    Status verified = checkPath ? rebuildInto(file, *written, ref, *checkPath)
                                : Status::failure(checkPath.error());
    if (verified) verified = imager.checkImage(*checkPath);
    if (!verified) {
        // Cuts the file back to the offset where the new set began, so the earlier sets remain and
        // the next backup does not build behind a bad one.
        truncateBackupFile(file, written->start);
        return R::failure(QStringLiteral("The backup did not verify: ") + verified.error());
    }
    questions.progressStep(4, 4);
    return written;
}

// Dates are compared as yyyymmdd numbers, whose order is that of the calendar. With a last date of
// 20240506 and today 20240507, May's file exists and gets a differential set; on 20240601 there is
// no June file yet, so a full set starts one. On failure outcome.lastDate keeps the old date, so
// the backup stays due.
BackupOutcome BackUpSQLDataBase(DatabaseImager& imager, const QString& folder, int lastDate,
                                const DateTime& now, BackupQuestions& questions, QStringList* log) {
    BackupOutcome outcome;
    outcome.lastDate = lastDate;
    const int today = dateNumber(now.date());
    outcome.file = monthlyBackupFileName(folder, today);
    const bool exists = IsSQlFileExist(outcome.file);
    auto backUp = [&](BackupSetType type) {
        const Result<BackupSetEntry> set =
            SQLServerDBBackup(imager, outcome.file, type, now, questions, log);
        if (!set) {
            outcome.error = set.error();
            return;
        }
        outcome.ok = true;
        outcome.lastDate = today;
        outcome.written = *set;
    };
    // Same day but no file means that the file has gone since, so the backup is made again.
    // runDailyBackup returns earlier on the same day, so this case arises only for other callers.
    if ((today == lastDate && !exists) || lastDate == 0 || today > lastDate) {
        backUp(exists ? BackupSetType::Differential : BackupSetType::Full);
        return outcome;
    }
    // Already backed up today with the file in place: a success with written left empty, which
    // tells the caller that no set was added.
    if (today == lastDate) {
        outcome.ok = true;
        return outcome;
    }
    // The date went back before the last backup.
    if (!questions.confirmDateWentBack()) {
        outcome.error = QStringLiteral(
                            "The system date went back before the last backup (%1); "
                            "no backup was made")
                            .arg(lastDate);
        return outcome;
    }
    // With a last date of 20240610 and today 20240503, June's file goes and May's, if there, gets
    // a differential set. With 20240520 and 20240503 both dates share May's file, so it is deleted
    // and a full set starts it anew. That is why the file's existence is tested again below
    // instead of using exists.
    const QString later = monthlyBackupFileName(folder, lastDate);
    if (!QFile::remove(later)) {
        outcome.error = QStringLiteral("Cannot delete the later backup file ") + later;
        return outcome;
    }
    if (log) *log << QStringLiteral("The system date went back: deleted ") + later;
    // The month's file may still exist when the later backups were of another month; its set 1
    // is then the reference of a new differential set.
    backUp(IsSQlFileExist(outcome.file) ? BackupSetType::Differential : BackupSetType::Full);
    return outcome;
}

// The count is one of monthly files, not of sets or days: a count of 2 with files for March, April
// and May deletes March's and keeps every set in the other two.
Result<QStringList> DeleteLocalExtraBackupFiles(int count, const QString& folder) {
    QDir dir(folder);
    if (!dir.exists())
        return Result<QStringList>::failure(QStringLiteral("The backup folder ") + folder +
                                            QStringLiteral(" does not exist"));
    QStringList names;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.isSymLink() || !info.isFile()) continue;  // links are never followed or deleted
        if (isMonthlyBackupFileName(info.fileName())) names << info.fileName();
    }
    // The names are digits of fixed length, so sorting them as text puts the oldest month first.
    std::sort(names.begin(), names.end());
    QStringList deleted;
    // The newest file is always kept: it holds the backup just written. A count of 0 (or
    // less) would otherwise delete it right after writing it.
    while (names.size() > std::max(count, 1)) {
        const QString path = dir.filePath(names.takeFirst());
        if (!QFile::remove(path))
            return Result<QStringList>::failure(QStringLiteral("Cannot delete ") + path);
        deleted << path;
    }
    return deleted;
}

// The steps run in a fixed order: settings, folder, same-day test, configuration, backup, saving
// the date, retention. Each early return leaves a step that tells the caller how far it got, and
// old files are deleted only after a new backup is verified and its date saved.
DailyBackupResult runDailyBackup(SettingsStore& store, DatabaseImager& imager, bool configured,
                                 const DateTime& now, BackupQuestions& questions) {
    DailyBackupResult result;
    const BackupSettings settings = readBackupSettings(store);
    result.outcome.lastDate = settings.lastDate;
    if (!settings.doBackup) return result;
    const QString folder = settings.folder;
    // One level, as the folder is named; made readable by the owner only, since it holds
    // copies of the database.
    if (!QDir(folder).exists() &&
        !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        result.step = DailyBackupStep::Failed;
        result.outcome.error = QStringLiteral("Cannot create the backup folder ") + folder;
        result.log << result.outcome.error;
        return result;
    }
    // The date alone decides here; the file's existence is not looked at. The folder has been made
    // by now even when no backup is due.
    if (dateNumber(now.date()) == settings.lastDate) {
        result.step = DailyBackupStep::SameDay;
        return result;
    }
    if (!configured) {
        result.step = DailyBackupStep::NotConfigured;
        return result;
    }
    result.outcome =
        BackUpSQLDataBase(imager, folder, settings.lastDate, now, questions, &result.log);
    if (!result.outcome.ok) {
        result.step = DailyBackupStep::Failed;
        result.log << QStringLiteral("Backup failed: ") + result.outcome.error;
        return result;
    }
    if (result.outcome.written)
        result.log << QStringLiteral("Backup set %1 (%2) written to %3")
                          .arg(result.outcome.written->header.position)
                          .arg(result.outcome.written->header.type == BackupSetType::Full
                                   ? QStringLiteral("full")
                                   : QStringLiteral("differential"))
                          .arg(result.outcome.file);
    // Saved before the retention, so trouble with old files cannot make today's backup run again.
    // If saving fails, the new set stays in the file, but the step is Failed and nothing is
    // deleted.
    if (Status s = store.SaveSetting(5, QStringLiteral("BackupLastDate"),
                                     QString::number(result.outcome.lastDate));
        !s) {
        result.step = DailyBackupStep::Failed;
        result.outcome.error = s.error();
        result.log << QStringLiteral("Cannot save the last backup date: ") + s.error();
        return result;
    }
    result.step = DailyBackupStep::Done;
    // The backup itself is complete at this point, so a retention error is only logged and the
    // step stays Done.
    const Result<QStringList> deleted = DeleteLocalExtraBackupFiles(settings.count, folder);
    if (!deleted) {
        result.log << QStringLiteral("Backup retention: ") + deleted.error();
    } else {
        result.deleted = *deleted;
        for (const QString& f : *deleted) result.log << QStringLiteral("Deleted old backup ") + f;
    }
    return result;
}

Status RestoreSQLDataBase(DatabaseImager& imager, const QString& file, int position,
                          BackupQuestions& questions) {
    FileLock lock(file);
    if (Status s = lock.take(); !s) return s;
    const Result<BackupFileListing> listing = readBackupFile(file);
    if (!listing) return Status::failure(listing.error());
    const auto& sets = listing->sets;
    // Sets are found by the position in their header, not by their index in the list. A set that
    // was cut off is not in the list and so cannot be chosen.
    const auto chosen = std::find_if(sets.begin(), sets.end(), [position](const BackupSetEntry& e) {
        return e.header.position == position;
    });
    if (chosen == sets.end())
        return Status::failure(
            QStringLiteral("%1 holds no complete backup set %2").arg(file).arg(position));
    // Only the kind has to match, since an SQLite image and a PostgreSQL archive cannot stand in
    // for each other. The database name is not compared.
    if (chosen->header.kind != imager.kind())
        return Status::failure(
            QStringLiteral("Backup set %1 holds a %2 image; the database is %3")
                .arg(position)
                .arg(imageKindName(chosen->header.kind), imageKindName(imager.kind())));
    // Started only after the checks above, so a refused restore shows no progress display.
    ProgressScope progress(questions, true);
    questions.progressStep(1, 4);
    WorkFiles work(file);
    const Result<QString> fullPath = work.make(QStringLiteral("restore-full"));
    if (!fullPath) return Status::failure(fullPath.error());
    // Set 1 is needed in any case: it is the image itself when position is 1 and the reference for
    // a differential set. The list cannot be empty here, as the chosen set was found in it.
    if (Status s = rebuildInto(file, sets.first(), {}, *fullPath); !s) return s;
    QString imagePath = *fullPath;
    questions.progressStep(2, 4);
    // The reference is mapped only inside this block, so the mapping is gone before the database
    // is touched. imagePath then names the rebuilt set instead of set 1's image.
    if (chosen->header.type == BackupSetType::Differential) {
        MappedFile reference;
        if (Status s = reference.open(*fullPath); !s) return s;
        const Result<QString> setPath = work.make(QStringLiteral("restore-set"));
        if (!setPath) return Status::failure(setPath.error());
        imagePath = *setPath;
        if (Status s = rebuildInto(file, *chosen, reference.view(), imagePath); !s) return s;
    }
    // The last step that leaves the database alone: an image that fails here is never handed to
    // restoreImage.
    if (Status s = imager.checkImage(imagePath); !s) return s;
    questions.progressStep(3, 4);
    if (Status s = imager.restoreImage(imagePath); !s) return s;
    questions.progressStep(4, 4);
    return {};
}

}  // namespace quorvane
