// Creating a new database (SQLite file or PostgreSQL database), checking an existing one before
// it is adopted, and the version upgrade run at every start.
#include "database_setup.h"

#include "collation.h"
#include "database_setup_texts.h"
#include "owner_only_files.h"
#include "common/sql_literal.h"
#include "common/password_hash.h"
#include "routines.h"
#include "common/settings_store.h"
#include "sql_data_access.h"
#include "sql_guard.h"
#include "table_script.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <sodium.h>

#include <atomic>
#include <span>

namespace quorvane {

namespace {

// PostgreSQL cuts longer identifiers (in UTF-8 bytes) short, which would create a database under
// another name than the one recorded.
constexpr int kPostgresMaxIdentifierBytes = 63;

// An unknown number gives an empty string, not an error.
QString textOf(std::span<const SetupText> texts, int number, Language language) {
    for (const SetupText& t : texts)
        if (t.number == number)
            return QString::fromUtf8(language == Language::Arabic ? t.arabic : t.english);
    return {};
}

// A QtSql connection of this module's own, removed again when the object ends.
class OwnConnection {
public:
    // Qt finds connections by name in one process-wide list, and adding a name again replaces the
    // earlier connection. The atomic counter keeps the names distinct, also between threads.
    OwnConnection() {
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("qv_setup_") + QString::number(++serial);
    }
    // The inner block ends the local QSqlDatabase before removeDatabase, which otherwise finds the
    // connection still in use. Queries on this connection must likewise end before the object
    // does.
    ~OwnConnection() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isValid()) db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    // A copy would hold the same name and remove the connection a second time.
    OwnConnection(const OwnConnection&) = delete;
    OwnConnection& operator=(const OwnConnection&) = delete;

    // A failed open may leave the name registered; the destructor removes it either way. For
    // SQLite, database is the file path and the host, port and login are ignored.
    Status open(const QString& driver, const QString& host, int port, const QString& login,
                const QString& password, const QString& database) {
        QSqlDatabase db = QSqlDatabase::addDatabase(driver, m_name);
        if (!db.isValid())
            return Status::failure(QStringLiteral("the database driver ") + driver +
                                   QStringLiteral(" is not installed"));
        db.setDatabaseName(database);
        if (driver != u"QSQLITE") {
            db.setHostName(host);
            // Port 0 leaves the choice to the driver's default.
            if (port > 0) db.setPort(port);
            db.setUserName(login);
            db.setPassword(password);
        }
        if (!db.open()) {
            const QString error = db.lastError().text().trimmed();
            return Status::failure(error.isEmpty() ? QStringLiteral("cannot open the database")
                                                   : error);
        }
        return {};
    }
    const QString& name() const { return m_name; }

private:
    QString m_name;
};

// The code that follows treats everything other than QSQLITE as PostgreSQL, so other drivers are
// turned away here.
Status checkDriver(const QString& driver) {
    if (driver == u"QSQLITE" || driver == u"QPSQL") return {};
    return Status::failure(QStringLiteral("unsupported database driver ") + driver);
}

// "name" with inner double quotes doubled: a PostgreSQL identifier taken literally.
QString quoteIdentifier(const QString& name) {
    // The quotes also keep upper-case letters, which PostgreSQL folds to lower case in a bare
    // identifier. For example, a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Everything a new database holds, made through the open connection.
Status fillNewDatabase(const QString& connectionName, const NewDatabaseRequest& request) {
    // The collation comes before the tables because their text columns are declared with it. Each
    // step returns its error at once and the later ones do not run.
    if (Status s = installCollation(connectionName); !s) return s;
    if (Status s = installRoutines(connectionName); !s) return s;
    SqlDataAccess data(connectionName, /*connectionPrepared=*/true);
    if (Status s = createDatabaseObjects(data); !s) return s;
    const Result<QString> hash = hashPassword(request.adminPassword);
    if (!hash) return Status::failure(hash.error());
    // The group is row 1 under parent 0 and the administrator is row 2 under parent 1, so the ids
    // must match these literals. Names are trimmed just as validateNewDatabase trims them for its
    // check, and only the hash of the password is stored.
    const Status users =
        data.Exec(QStringLiteral("Insert Into secUsers (User_id, Parent_id, User_name, Features) "
                                 "Values (1, 0, ") +
                  sqlQuote(request.adminGroup.trimmed()) + QStringLiteral(", 4095);") +
                  QStringLiteral("Insert Into secUsers (User_id, Parent_id, User_name, User_pass, "
                                 "Features) Values (2, 1, ") +
                  sqlQuote(request.adminUser.trimmed()) + QStringLiteral(", ") + sqlQuote(*hash) +
                  QStringLiteral(", 4095);"));
    if (!users) return users;
    SettingsStore settings(data, request.programDir, {});
    // The ids matter as much as the names: ProgramUpgrade reads the version by id 1. "BackUp/" is
    // joined to programDir directly, so programDir must end in a separator.
    const struct {
        int id;
        const char* name;
        QString value;
    } rows[] = {
        {1, "Version", QString::fromLatin1(kDatabaseVersion)},
        {3, "DoBackup", QStringLiteral("False")},
        {4, "BackupPath", request.programDir + QStringLiteral("BackUp/")},
        {6, "BackupCount", QStringLiteral("1")},
        {5, "BackupLastDate", QStringLiteral("0")},
    };
    for (const auto& row : rows)
        if (Status s = settings.SaveSetting(row.id, QLatin1String(row.name), row.value); !s)
            return s;
    return {};
}

// Returns the full path of the new file, which is what a later connection needs as its database
// name.
Result<QString> createSqliteDatabase(const NewDatabaseRequest& request) {
    // No separator is added between folder and name, so a folder given in the request must end in
    // one: "/srv/data/" and "main" give "/srv/data/main.db".
    const QString folder =
        request.folder.isEmpty() ? request.programDir + QStringLiteral("Data/") : request.folder;
    const QString path = folder + request.name.trimmed() + QStringLiteral(".db");
    // exists() follows links and is false for a link whose target is gone; isSymLink() catches
    // that case, so a dangling link counts as taken too.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return Result<QString>::failure(QStringLiteral("database already exists: ") + path);
    if (Status s = makeOwnerOnlyFolder(folder); !s) return Result<QString>::failure(s.error());
    // The file holds password hashes: made owner-only before SQLite opens it, since SQLite keeps
    // the mode of an existing file and gives its -wal and -shm files the same mode.
    if (Status s = createOwnerOnlyFile(path); !s)
        return Result<QString>::failure(s.error().startsWith(u"exists: ")
                                            ? QStringLiteral("database already exists: ") + path
                                            : s.error());
    OwnConnection connection;
    if (Status s = connection.open(request.driver, {}, 0, {}, {}, path); !s) {
        QFile::remove(path);  // still the empty file made above
        return Result<QString>::failure(s.error());
    }
    {
        // The journal mode is recorded in the database file, so later connections use WAL as well.
        // The block ends the query before the tables are made.
        QSqlQuery query(QSqlDatabase::database(connection.name(), false));
        if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
            return Result<QString>::failure(query.lastError().text());
    }
    if (Status s = fillNewDatabase(connection.name(), request); !s)
        return Result<QString>::failure(s.error());
    return path;
}

// A password for a login the server makes for itself: 32 letters and digits from the system's
// random source.
QString randomLoginPassword() {
    // sodium_init returns 1 when the library is already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0) return {};
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString password;
    // randombytes_uniform picks each of the 62 symbols with equal chance, which a plain remainder
    // of a random number would not; the -1 leaves out the terminating zero.
    for (int i = 0; i < 32; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return password;
}

// Needs two connections: CREATE DATABASE has to be sent from a database that already exists, here
// "postgres", and the tables are then made through a connection to the new one. Returns the
// trimmed name.
Result<QString> createPostgresDatabase(const NewDatabaseRequest& request, DatabaseLogin* used) {
    const QString name = request.name.trimmed();
    // The limit counts bytes, not characters: an Arabic letter takes two bytes in UTF-8, so 32 of
    // them make 64 and are refused.
    if (name.toUtf8().size() > kPostgresMaxIdentifierBytes)
        return Result<QString>::failure(QStringLiteral("the database name is longer than ") +
                                        QString::number(kPostgresMaxIdentifierBytes) +
                                        QStringLiteral(" bytes"));
    // The login the new database will be used with: the one from the request, unless that is a
    // superuser and is replaced below.
    DatabaseLogin login{request.login, request.loginPassword};
    {
        OwnConnection server;
        if (Status s = server.open(request.driver, request.host, request.port, request.login,
                                   request.loginPassword, QStringLiteral("postgres"));
            !s)
            return Result<QString>::failure(s.error());
        const QSqlDatabase db = QSqlDatabase::database(server.name(), false);
        // A failed check ends the creation; it is not taken as "no superuser".
        const Result<bool> superuser = connectsAsSuperuser(db);
        if (!superuser) return Result<QString>::failure(superuser.error());
        QSqlQuery query(db);
        QString owner;
        if (*superuser) {
            // A superuser reads and writes the server's files and runs programs through SQL:
            // the database gets a login of its own without those rights, which owns it and its
            // tables and which the server then uses.
            login.login = name + QStringLiteral("_server");
            // "_server" adds 7 bytes, so on this path the database name can have at most 56. A
            // longer login name would be cut short by PostgreSQL and no longer match the one
            // recorded.
            if (login.login.toUtf8().size() > kPostgresMaxIdentifierBytes)
                return Result<QString>::failure(
                    QStringLiteral("the database name is too long for its login name ") +
                    login.login);
            login.password = randomLoginPassword();
            // CREATE ROLE takes no bound parameters, so the values are put into the text: the name
            // as a quoted identifier, the password as a quoted literal.
            if (!query.exec(QStringLiteral("CREATE ROLE ") + quoteIdentifier(login.login) +
                            QStringLiteral(" LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE "
                                           "NOREPLICATION NOBYPASSRLS PASSWORD ") +
                            sqlQuote(login.password)))
                return Result<QString>::failure(query.lastError().text());
            owner = QStringLiteral(" OWNER ") + quoteIdentifier(login.login);
        }
        // owner is empty for an ordinary login, which then owns the database because it creates
        // it.
        if (!query.exec(QStringLiteral("CREATE DATABASE ") + quoteIdentifier(name) + owner))
            return Result<QString>::failure(query.lastError().text());
    }
    // Opened with the chosen login, not always the request's, so the tables made through it belong
    // to the login that will use them.
    OwnConnection connection;
    if (Status s = connection.open(request.driver, request.host, request.port, login.login,
                                   login.password, name);
        !s)
        return Result<QString>::failure(s.error());
    if (Status s = fillNewDatabase(connection.name(), request); !s)
        return Result<QString>::failure(s.error());
    // Set only after everything has succeeded; on an earlier error the caller keeps the login that
    // createDatabase put there.
    if (used) *used = login;
    return name;
}

}  // namespace

QString creationMessage(int number, Language language) {
    return textOf(kCreationTexts, number, language);
}

QString upgradeMessage(int number, Language language) {
    return textOf(kUpgradeTexts, number, language);
}

// Returns the number of the first failed check, to be turned into text by creationMessage, or 0
// when all pass. Names of blanks only count as empty; the password is not trimmed, so blanks in it
// are kept and must match in the confirmation.
int validateNewDatabase(const NewDatabaseRequest& request) {
    if (request.name.trimmed().isEmpty()) return 1;
    if (request.adminGroup.trimmed().isEmpty()) return 3;
    if (request.adminUser.trimmed().isEmpty()) return 4;
    if (request.adminPassword.isEmpty()) return 5;
    if (request.adminPassword != request.confirmPassword) return 6;
    return 0;
}

// Runs the checks that need no connection before any file, role or database is made. The result is
// a file path for SQLite and a database name for PostgreSQL.
Result<QString> createDatabase(const NewDatabaseRequest& request, DatabaseLogin* serverLogin) {
    if (const int message = validateNewDatabase(request); message != 0)
        return Result<QString>::failure(creationMessage(message, Language::English));
    if (Status s = checkDriver(request.driver); !s) return Result<QString>::failure(s.error());
    // Preset with the request's login; only the superuser case of createPostgresDatabase ends with
    // a different one.
    if (serverLogin) *serverLogin = {request.login, request.loginPassword};
    return request.driver == u"QSQLITE" ? createSqliteDatabase(request)
                                        : createPostgresDatabase(request, serverLogin);
}

// Upper and lower case here serve the messages only: checkAdoptableDatabase compares in lower
// case.
QStringList requiredTables() {
    return {QStringLiteral("secUsersList"), QStringLiteral("secUsers"),
            QStringLiteral("List_Names"),   QStringLiteral("Settings"),
            QStringLiteral("Calls"),        QStringLiteral("Table_01"),
            QStringLiteral("Table_04")};
}

// Reads only the catalogue and changes nothing. Missing tables are an answer, with accepted false
// and their names listed; failure is kept for a closed connection or a query that cannot run.
Result<AdoptionCheck> checkAdoptableDatabase(const QString& connectionName) {
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.isOpen())
        return Result<AdoptionCheck>::failure(QStringLiteral("the database is not open"));
    // The catalogue queries are back-end text, so they bypass the dialect translation.
    const QString sql = db.driverName() == u"QSQLITE"
                            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'")
                            : QStringLiteral(
                                  "SELECT table_name FROM information_schema.tables "
                                  "WHERE table_schema = current_schema()");
    QSqlQuery query(db);
    if (!query.exec(sql)) return Result<AdoptionCheck>::failure(query.lastError().text());
    // Lower case on both sides, because PostgreSQL stores unquoted names that way: a table created
    // as secUsers is listed as "secusers".
    QStringList present;
    while (query.next()) present << query.value(0).toString().trimmed().toLower();
    AdoptionCheck check;
    // The missing names keep the spelling of requiredTables(), not the lower-case form used for
    // comparing.
    for (const QString& table : requiredTables())
        if (!present.contains(table.trimmed().toLower())) check.missing << table;
    check.accepted = check.missing.isEmpty();
    check.message = check.accepted ? 9 : 10;
    return check;
}

// An empty name comes back as a check result with a message number, while driver, file and
// connection problems are failures with an error text.
Result<AdoptionCheck> adoptDatabase(const ExistingDatabase& database) {
    if (database.database.trimmed().isEmpty()) {
        AdoptionCheck check;
        check.message = 1;
        return check;
    }
    if (Status s = checkDriver(database.driver); !s)
        return Result<AdoptionCheck>::failure(s.error());
    // Opening a missing SQLite file would create an empty one, so a mistyped path has to be
    // stopped before the connection is opened.
    if (database.driver == u"QSQLITE" && !QFileInfo(database.database).isFile())
        return Result<AdoptionCheck>::failure(QStringLiteral("no database file ") +
                                              database.database);
    // Lives only for the check: the connection is closed and removed on return, and the result
    // holds none of it.
    OwnConnection connection;
    if (Status s = connection.open(database.driver, database.host, database.port, database.login,
                                   database.loginPassword, database.database);
        !s)
        return Result<AdoptionCheck>::failure(s.error());
    return checkAdoptableDatabase(connection.name());
}

// The steps are chained, each seeing the result of the one before: "10.0.1" becomes "10.0.4" and
// then kDatabaseVersion in the same call. A new step belongs in this order. A version that matches
// no step is returned unchanged.
QString upgradedVersion(const QString& version) {
    QString v = version;
    if (v == u"10.0.0" || v == u"10.0.1" || v == u"10.0.2" || v == u"10.0.3")
        v = QStringLiteral("10.0.4");
    if (v == u"10.0.4" || v == u"10.0.5") v = QString::fromLatin1(kDatabaseVersion);
    return v;
}

// Compares and rewrites the stored version only; no table is altered here.
Result<UpgradeOutcome> ProgramUpgrade(DataAccess& data) {
    SettingsStore settings(data, QString(), {});
    UpgradeOutcome outcome;
    // The default is the current version, so a database without a version row counts as up to
    // date.
    outcome.from = settings.ReadSetting(1, QString::fromLatin1(kDatabaseVersion));
    outcome.upgraded = outcome.from != QLatin1String(kDatabaseVersion);
    outcome.to = upgradedVersion(outcome.from);
    // Saved also when nothing moved: a row that ReadSetting has just created gets its name.
    if (Status s = settings.SaveSetting(1, QStringLiteral("Version"), outcome.to); !s)
        return Result<UpgradeOutcome>::failure(s.error());
    return outcome;
}

// The version is joined on directly, so any space between them has to be part of the message text.
QString upgradeCompletedText(const QString& version, Language language) {
    return upgradeMessage(1, language) + version;
}

}  // namespace quorvane
