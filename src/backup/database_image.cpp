// SQLite online backup and pg_dump / pg_restore behind DatabaseImager.
#include "database_image.h"

#include "dbadmin/collation.h"
#include "dbadmin/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUuid>

#include <sqlite3.h>

namespace quorvane {

namespace {

// An sqlite3 connection of its own (not Qt's), closed on scope exit.
class SqliteConnection {
public:
    SqliteConnection() = default;
    // A handle may exist even when opening failed, as SQLite keeps the error text in it, so it is
    // closed here in both cases.
    ~SqliteConnection() {
        if (m_db) sqlite3_close_v2(m_db);
    }
    // A copy would close the same handle twice.
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Call it once for each object, as a second call would overwrite the handle without closing
    // it. A "file:" URI is understood only when flags include SQLITE_OPEN_URI.
    Status open(const QString& uriOrPath, int flags, int busyTimeoutMs = 30000) {
        const int rc =
            sqlite3_open_v2(QFile::encodeName(uriOrPath).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK)
            return Status::failure(error(QStringLiteral("Cannot open ") + uriOrPath));
        // While another connection holds a lock, SQLite keeps trying for this many milliseconds
        // before it reports the database as busy.
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
        return {};
    }
    sqlite3* get() const { return m_db; }
    // Reads the text of the connection's latest error, so call it before using the handle again.
    // The handle is null only when SQLite had no memory for it.
    QString error(const QString& what) const {
        return what + QStringLiteral(": ") +
               (m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"));
    }

private:
    sqlite3* m_db = nullptr;
};

// Copies the whole of source's main database into destination's, in one step: one read
// transaction on the source and one write transaction on the destination.
Status copyDatabase(SqliteConnection& source, SqliteConnection& destination) {
    // The destination comes first in this call. A failure to start is recorded on the destination
    // connection, which is why the messages are read from there.
    sqlite3_backup* backup = sqlite3_backup_init(destination.get(), "main", source.get(), "main");
    if (!backup) return Status::failure(destination.error(QStringLiteral("Cannot start the copy")));
    // -1 asks for all remaining pages in one call, so no other writer can change the source
    // between two parts of the copy.
    const int step = sqlite3_backup_step(backup, -1);
    // Called whatever the step returned, because it frees the backup object and rolls back an
    // unfinished write to the destination. Both results are tested afterwards, as either call can
    // report the failure.
    const int finish = sqlite3_backup_finish(backup);
    if (step != SQLITE_DONE || finish != SQLITE_OK)
        return Status::failure(destination.error(QStringLiteral("The copy failed")));
    return {};
}

// The URI that opens an image read-only and as it is: no locks, no journal or WAL files.
QString immutableUri(const QString& file) {
    // Characters with a meaning in a URI are encoded and only the slashes are kept: "/b/a b?.tmp"
    // becomes "file:/b/a%20b%3F.tmp?immutable=1". Without this a "?" in the path would end the
    // file name early. The file must not change while it is open this way, since SQLite does not
    // look for changes.
    return QStringLiteral("file:") +
           QString::fromLatin1(QUrl::toPercentEncoding(QFileInfo(file).absoluteFilePath(), "/")) +
           QStringLiteral("?immutable=1");
}

// Images are whole SQLite database files. Taking and restoring are the same page copy in opposite
// directions, with this object's busy timeout on the live database.
class SqliteImager : public DatabaseImager {
public:
    SqliteImager(QString file, int busyTimeoutMs)
        : m_file(std::move(file)), m_busyTimeoutMs(busyTimeoutMs) {}
    ImageKind kind() const override { return ImageKind::SqliteDatabase; }
    // Only the file name, without its folder, so a database moved elsewhere still matches the name
    // stored in its earlier sets.
    QString databaseName() const override { return QFileInfo(m_file).fileName(); }

    // Copies the live database into imageFile, which may be an existing empty file: SQLite takes
    // that for an empty database and fills it.
    Status takeImage(const QString& imageFile) override {
        SqliteConnection source;
        SqliteConnection image;
        // Tested first so that a missing database gets a plain message instead of SQLite's general
        // one about opening files.
        if (!QFileInfo(m_file).isFile())
            return Status::failure(QStringLiteral("The database file ") + m_file +
                                   QStringLiteral(" does not exist"));
        // Opened for writing although it is only read, so that SQLite can roll back a journal left
        // by a crash. SQLITE_OPEN_CREATE is left out, so a missing file is never replaced by an
        // empty database.
        if (Status s = source.open(m_file, SQLITE_OPEN_READWRITE, m_busyTimeoutMs); !s) return s;
        if (Status s = image.open(imageFile, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE); !s)
            return s;
        return copyDatabase(source, image);
    }

    Status checkImage(const QString& imageFile) override {
        // Through Qt's driver with the database's collation registered, which the text indexes
        // are declared with.
        const QString name =
            QStringLiteral("qv_backup_check_") + QUuid::createUuid().toString(QUuid::Id128);
        QStringList problems;
        QString error;
        {
            // Qt keeps connections by name, so the unique name avoids a clash with others in use.
            // The inner braces make sure that db and the query are destroyed before
            // removeDatabase, which needs the connection to be out of use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(imageFile);
            if (!db.open()) {
                error = QStringLiteral("The image is not a database: ") + db.lastError().text();
            } else if (Status s = installCollation(name); !s) {
                error = s.error();
            } else {
                QSqlQuery query(db);
                if (!query.exec(QStringLiteral("PRAGMA quick_check")))
                    error =
                        QStringLiteral("The image is not a database: ") + query.lastError().text();
                while (query.next())
                    if (query.value(0).toString() != u"ok") problems << query.value(0).toString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        if (!error.isEmpty()) return Status::failure(error);
        // At most the first five problems go into the message, as a badly damaged image can report
        // many.
        if (!problems.isEmpty())
            return Status::failure(QStringLiteral("The image fails the integrity check: ") +
                                   problems.mid(0, 5).join(QStringLiteral("; ")));
        return {};
    }

    Status restoreImage(const QString& imageFile) override {
        SqliteConnection image;
        SqliteConnection live;
        if (Status s = image.open(immutableUri(imageFile), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            !s)
            return s;
        // A writer of another connection holds the restore off for the busy timeout at most;
        // then it fails and nothing has changed.
        if (Status s = live.open(m_file, SQLITE_OPEN_READWRITE, m_busyTimeoutMs); !s) return s;
        // The live file is overwritten through SQLite in one transaction, so other connections see
        // either the old content or the whole image.
        return copyDatabase(image, live);
    }

private:
    QString m_file;
    int m_busyTimeoutMs;
};

// Escapes a field of a PostgreSQL password file.
QString passFileField(const QString& text) {
    QString out = text;
    // Backslashes come first; otherwise those added for the colons would be doubled in turn. The
    // text a:b\c becomes a\:b\\c.
    out.replace(u'\\', QStringLiteral("\\\\"));
    out.replace(u':', QStringLiteral("\\:"));
    return out;
}

// Images are pg_dump archives in the custom format, made and read by the PostgreSQL tools. run()
// starts each of them; tool() picks the program for the calls that need the server.
class PostgresImager : public DatabaseImager {
public:
    PostgresImager(DatabaseSettings settings, QString workFolder)
        : m_settings(std::move(settings)), m_workFolder(std::move(workFolder)) {}
    ImageKind kind() const override { return ImageKind::PostgresArchive; }
    QString databaseName() const override { return m_settings.database; }

    // No database is named among the arguments; pg_dump takes it from PGDATABASE, which run()
    // sets. With --no-password a missing password is an error instead of a prompt that nobody
    // would answer.
    Status takeImage(const QString& imageFile) override {
        return run(QStringLiteral("pg_dump"),
                   {QStringLiteral("--format=custom"), QStringLiteral("--compress=0"),
                    QStringLiteral("--no-password"), QStringLiteral("--file=") + imageFile});
    }

    // Lists the archive's table of contents, which fails for a file that is not a readable
    // archive. It needs no server, hence the false for connects.
    Status checkImage(const QString& imageFile) override {
        return run(QStringLiteral("pg_restore"), {QStringLiteral("--list"), imageFile}, false);
    }

    Status restoreImage(const QString& imageFile) override {
        // The archive's objects are dropped and made again in one transaction; a lock another
        // session holds makes the restore fail after a while rather than wait for ever.
        return run(QStringLiteral("pg_restore"),
                   {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                    QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                    QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                    QStringLiteral("--no-password"),
                    QStringLiteral("--dbname=") + m_settings.database, imageFile});
    }

private:
    // The tool of the server's major version when installed, else the one on the PATH.
    Result<QString> tool(const QString& name) {
        // The server is asked once and the answer kept. The number holds the major version in
        // front: 160004 / 10000 gives 16. It stays 0 when the query fails, so the next call asks
        // again.
        if (m_majorVersion == 0) {
            const QString connection =
                QStringLiteral("qv_backup_version_") + QUuid::createUuid().toString(QUuid::Id128);
            {
                Status opened = openDatabaseConnection(m_settings, connection);
                if (!opened) return Result<QString>::failure(opened.error());
                QSqlQuery query(QSqlDatabase::database(connection, false));
                if (query.exec(QStringLiteral("SHOW server_version_num")) && query.next())
                    m_majorVersion = query.value(0).toInt() / 10000;
            }
            // The query is already destroyed at the end of the block above, so the connection can
            // be closed and removed from Qt's list.
            QSqlDatabase::database(connection, false).close();
            QSqlDatabase::removeDatabase(connection);
            if (m_majorVersion == 0)
                return Result<QString>::failure(
                    QStringLiteral("Cannot read the PostgreSQL server's version"));
        }
        // For version 16 and pg_dump this is "/usr/lib/postgresql/16/bin/pg_dump". If that cannot
        // be run, the bare name lets the system search the PATH. The match matters because pg_dump
        // refuses a server of a newer major version than its own.
        const QString matching =
            QStringLiteral("/usr/lib/postgresql/%1/bin/").arg(m_majorVersion) + name;
        return QFileInfo(matching).isExecutable() ? matching : name;
    }

    // Runs one tool to its end and turns its exit code into a Status. The connection details
    // travel in the environment, not in the arguments. With connects false none of them are set
    // and no password file is made.
    Status run(const QString& name, QStringList arguments, bool connects = true) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString passFile;
        if (connects) {
            const Result<QString> program = tool(name);
            if (!program) return Status::failure(program.error());
            m_program = *program;
            if (!m_settings.host.isEmpty()) env.insert(QStringLiteral("PGHOST"), m_settings.host);
            if (m_settings.port > 0)
                env.insert(QStringLiteral("PGPORT"), QString::number(m_settings.port));
            if (!m_settings.user.isEmpty()) env.insert(QStringLiteral("PGUSER"), m_settings.user);
            env.insert(QStringLiteral("PGDATABASE"), m_settings.database);
            env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c lock_timeout=30000"));
            // An inherited PGPASSWORD would take precedence over the password file, so it is
            // removed from the tool's environment.
            env.remove(QStringLiteral("PGPASSWORD"));
            if (!m_settings.password.isEmpty()) {
                // The password goes through a password file only the owner can read: never on
                // the command line, where every user of the machine could see it.
                passFile = m_workFolder + QStringLiteral(".pgpass-") +
                           QUuid::createUuid().toString(QUuid::Id128);
                // The four stars match any host, port, database and user, so the line holds for
                // whatever connection the tool makes.
                const QByteArray line =
                    QStringLiteral("*:*:*:*:%1\n").arg(passFileField(m_settings.password)).toUtf8();
                // Created with its restricted permissions before the password is written, so at no
                // moment can others read it. m_workFolder is joined without a separator, so it has
                // to end in one.
                if (Status s = createOwnerOnlyFile(passFile); !s) return s;
                QFile file(passFile);
                if (!file.open(QIODevice::WriteOnly) || file.write(line) != line.size()) {
                    QFile::remove(passFile);
                    return Status::failure(QStringLiteral("Cannot write ") + passFile);
                }
                env.insert(QStringLiteral("PGPASSFILE"), passFile);
            }
        } else if (m_program.isEmpty() || !m_program.endsWith(name)) {
            // Reading an archive needs no server; the tool of the last connection's version is
            // the best match, else the one on the PATH.
            m_program = QFileInfo(m_program).path() + u'/' + name;
            if (!QFileInfo(m_program).isExecutable()) m_program = name;
        }
        QProcess process;
        process.setProcessEnvironment(env);
        // Errors and normal output share one channel, so the message below can quote what the tool
        // reported.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(m_program, arguments);
        const bool started = process.waitForStarted(30000);
        // No time limit, since a dump or restore of a large database may take long.
        if (started) process.waitForFinished(-1);
        // Removed only after the tool has ended, as it reads the file when it connects, and before
        // the results are tested, so that the failure returns below do not leave it behind.
        if (!passFile.isEmpty()) QFile::remove(passFile);
        if (!started)
            return Status::failure(QStringLiteral("Cannot run ") + m_program +
                                   QStringLiteral(": ") + process.errorString());
        // A crash and a nonzero exit code both count as failure. Only the last 2000 characters of
        // the output are kept, where the tool's final error stands.
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return Status::failure(QFileInfo(m_program).fileName() + QStringLiteral(" failed: ") +
                                   QString::fromUtf8(process.readAll()).trimmed().right(2000));
        return {};
    }

    DatabaseSettings m_settings;
    QString m_workFolder;
    int m_majorVersion = 0;
    QString m_program;
};

}  // namespace

// "QPSQL" selects PostgreSQL; any other driver name gives the SQLite imager, for which
// settings.database is the path of the file. workFolder is used only for the PostgreSQL password
// file.
std::unique_ptr<DatabaseImager> makeDatabaseImager(const DatabaseSettings& settings,
                                                   const QString& workFolder) {
    if (settings.driver == u"QPSQL") return std::make_unique<PostgresImager>(settings, workFolder);
    return std::make_unique<SqliteImager>(settings.database, settings.busyTimeoutMs);
}

}  // namespace quorvane
