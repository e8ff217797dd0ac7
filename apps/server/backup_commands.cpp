// The backup commands of QuorvaneSvr.
#include "backup_commands.h"

#include "backup/backup_jobs.h"
#include "backup/database_image.h"
#include "backup_texts.h"
#include "common/settings_store.h"
#include "database_creation.h"
#include "server_host.h"
#include "server/server_config.h"
#include "server/server_log.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QLockFile>
#include <QSqlDatabase>

#include <cstdio>

namespace quorvane {

namespace {

// The configured database, opened on a connection of this command.
class CommandDatabase {
public:
    // The order matters: the data access goes first because it uses the connection, and Qt wants a
    // connection out of use before its name is removed. When open() failed before m_opened was
    // set, there is nothing to remove.
    ~CommandDatabase() {
        m_data.reset();
        if (m_opened) {
            QSqlDatabase::database(kName, false).close();
            QSqlDatabase::removeDatabase(kName);
        }
    }
    Status open(const QString& dataDir) {
        const Result<ServerConfig> config = ServerConfig::load(connectionFilePath(dataDir));
        if (!config) return Status::failure(config.error());
        if (!config->isDatabaseConfigured())
            return Status::failure(QStringLiteral("No database is configured in ") +
                                   connectionFilePath(dataDir));
        const Result<DatabaseSettings> settings = config->databaseSettings();
        if (!settings) return Status::failure(settings.error());
        m_settings = *settings;
        if (Status s = openDatabaseConnection(m_settings, kName); !s) return s;
        m_opened = true;
        m_data = std::make_unique<SqlDataAccess>(kName, true);
        return {};
    }
    const DatabaseSettings& settings() const { return m_settings; }
    // Valid only after open() succeeded; before that m_data is null.
    SqlDataAccess& data() { return *m_data; }

private:
    static constexpr QLatin1StringView kName{"qv_backup_command"};
    DatabaseSettings m_settings;
    bool m_opened = false;
    std::unique_ptr<SqlDataAccess> m_data;
};

// SI units count in thousands, and the C locale keeps the text the same on every machine: 1500000
// gives "1.5 MB".
QString sizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

// Reports to both the log and standard error, and hands the status back so that callers can return
// the call itself.
int fail(ServerLog& log, const QString& text, int status = 1) {
    log.WriteServerLog(text);
    printLine(stderr, QStringLiteral("QuorvaneSvr: ") + text);
    return status;
}

}  // namespace

void printLine(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), to);
    std::fputc('\n', to);
    std::fflush(to);
}

bool OptionBackupAnswers::confirmDateWentBack() {
    return answer(QStringLiteral("The system date went back before the last backup"));
}

bool OptionBackupAnswers::confirmReplaceOtherBackup() {
    return answer(QStringLiteral("This month's backup file belongs to another database"));
}

// Both questions get the same fixed answer, and the report is made before the caller acts on it.
bool OptionBackupAnswers::answer(const QString& question) {
    m_report(question + QStringLiteral(": answered ") +
             (m_answer ? QStringLiteral("yes") : QStringLiteral("no")) +
             QStringLiteral(" (--backup-answer)"));
    return m_answer;
}

// Takes one of three paths: backup returns first, then listing, and what remains is a restore. All
// three need the configured database to open, even the listing, because the backup folder is read
// from its settings.
int runBackupCommand(const CommandLine& cl) {
    const QString dataDir = cl.host.dataDir;
    ServerLog log(dataDir + programBaseName() + QStringLiteral(".LOG"), &systemNow);

    // A restore replaces what a serving server works on: refused while one holds the folder.
    QLockFile serving(servingLockPath(dataDir));
    // Zero turns off expiry by age, so a lock that a server has held for longer than Qt's default
    // of thirty seconds still counts.
    serving.setStaleLockTime(0);
    // Only a restore tries the lock, so backups and listings can run beside a serving server. The
    // attempt does not wait, and a lock gained here is held until the function returns, which
    // covers the whole restore.
    if (cl.restoreMonth != 0 && !serving.tryLock(0)) {
        qint64 pid = 0;
        QString host, app;
        serving.getLockInfo(&pid, &host, &app);
        return fail(log,
                    QStringLiteral("The server is serving the data folder %1 (process %2): stop "
                                   "it before restoring")
                        .arg(dataDir)
                        .arg(pid),
                    2);
    }

    // Declared before the store and the imager, so it is destroyed after them and the connection
    // outlives the store that works on it.
    CommandDatabase db;
    if (Status s = db.open(dataDir); !s) return fail(log, s.error());
    SettingsStore store(db.data(), dataDir, {});
    const BackupSettings settings = readBackupSettings(store);
    const std::unique_ptr<DatabaseImager> imager = makeDatabaseImager(db.settings(), dataDir);
    OptionBackupAnswers answers(cl.backupAnswer,
                                [&log](const QString& line) { log.WriteServerLog(line); });

    if (cl.backupNow) {
        // mkdir creates only the last level, so the parent folder must exist. The new folder is
        // open to its owner alone.
        if (!QFileInfo(settings.folder).isDir() &&
            !QDir().mkdir(settings.folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return fail(log, QStringLiteral("Cannot create the backup folder ") + settings.folder);
        // Read once, so that the file name, the set and the saved date agree even when the backup
        // runs past midnight.
        const DateTime now = systemNow();
        const QString file = monthlyBackupFileName(settings.folder, dateNumber(now.date()));
        QStringList lines;
        // Asks for a differential set, but the final message takes the type from the returned
        // header, which may say full.
        const Result<BackupSetEntry> set =
            SQLServerDBBackup(*imager, file, BackupSetType::Differential, now, answers, &lines);
        // Logged before the result is checked, so the lines of a failed backup are kept too.
        for (const QString& line : lines) log.WriteServerLog(line);
        if (!set) return fail(log, QStringLiteral("Backup failed: ") + set.error());
        // Saved only after the set is written. If saving fails the status is 1, although the set
        // is already in the file.
        if (Status s = store.SaveSetting(5, QStringLiteral("BackupLastDate"),
                                         QString::number(dateNumber(now.date())));
            !s)
            return fail(log, QStringLiteral("Cannot save the last backup date: ") + s.error());
        const QString done =
            QStringLiteral("Backup set %1 (%2, %3) written to %4")
                .arg(set->header.position)
                .arg(set->header.type == BackupSetType::Full ? QStringLiteral("full")
                                                             : QStringLiteral("differential"))
                .arg(sizeText(set->end - set->start), file);
        log.WriteServerLog(done);
        printLine(stdout, done);
        return 0;
    }

    const int month = cl.listBackups != 0 ? cl.listBackups : cl.restoreMonth;
    // The file name is built from a full date number, so the first day stands for the month:
    // 202403 becomes 20240301.
    const QString file = monthlyBackupFileName(settings.folder, month * 100 + 1);
    if (!IsSQlFileExist(file))
        return fail(log, backup_texts::kNoBackupAtDate.in(false) + QStringLiteral(" (") + file +
                             QStringLiteral(")"));

    if (cl.listBackups != 0) {
        const Result<BackupFileListing> listing = readBackupFile(file);
        if (!listing) return fail(log, listing.error());
        printLine(stdout, file);
        // Negative widths pad on the right. They must match those of the rows below; 19 is the
        // length of a date printed as yyyy-MM-dd HH:mm:ss.
        printLine(stdout, QStringLiteral("%1  %2  %3  %4")
                              .arg(backup_texts::kBackupNumber.in(false), -9)
                              .arg(backup_texts::kBackupDate.in(false), -19)
                              .arg(QStringLiteral("Type"), -12)
                              .arg(QStringLiteral("Size")));
        for (const BackupSetEntry& set : listing->sets)
            printLine(stdout, QStringLiteral("%1  %2  %3  %4")
                                  .arg(set.header.position, -9)
                                  .arg(set.header.finished.toLocalTime().toString(
                                           QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                       -19)
                                  .arg(set.header.type == BackupSetType::Full
                                           ? QStringLiteral("full")
                                           : QStringLiteral("differential"),
                                       -12)
                                  .arg(sizeText(set.end - set.start)));
        // An incomplete end of the file is only mentioned; the listing still succeeds with status
        // 0.
        if (!listing->tail.isEmpty())
            printLine(stdout, QStringLiteral("Not a complete set: ") + listing->tail);
        return 0;
    }

    const Status restored = RestoreSQLDataBase(*imager, file, cl.restoreSet, answers);
    if (!restored)
        return fail(
            log, backup_texts::kRestoreFailed.in(false) + QStringLiteral(": ") + restored.error());
    const QString done =
        QStringLiteral("Restored backup set %1 of %2").arg(cl.restoreSet).arg(file);
    log.WriteServerLog(done);
    printLine(stdout, done);
    return 0;
}

}  // namespace quorvane
