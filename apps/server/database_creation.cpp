// Database creation and adoption with the connection file.
#include "database_creation.h"

#include "common/secret_text.h"

#include "server/server_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QFileInfo>

namespace quorvane {

// Creates a database or adopts an existing one, and records its connection in the connection file,
// whose name follows the program's. Creation and adoption share one path: load the file, do the
// database work, then change a copy of the configuration and save it. A database is recorded only
// after that work succeeded. The command-line entry builds a request from the options and goes
// through the same creation function, while listDatabases only looks for candidates.
QString programBaseName() {
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // "QuorvaneSvr.exe" gives "QuorvaneSvr"; the fixed name serves when the application path
    // yields no name.
    return base.isEmpty() ? QStringLiteral("QuorvaneSvr") : base;
}

QString connectionFilePath(const QString& dataDir) {
    return ServerConfig::filePath(dataDir, programBaseName());
}

Result<QString> createAndRecordDatabase(const NewDatabaseRequest& request,
                                        const QString& configPath) {
    Result<ServerConfig> config = ServerConfig::load(configPath);
    if (!config) return Result<QString>::failure(config.error());
    // Checked before anything is created, so a configured server is not left with a second,
    // unrecorded database.
    if (config->isDatabaseConfigured())
        return Result<QString>::failure(QStringLiteral("a database is already configured in ") +
                                        configPath);
    // Zero means the request is valid; any other number selects the message to return.
    if (const int message = validateNewDatabase(request); message != 0)
        return Result<QString>::failure(creationMessage(message, Language::English));
    // createDatabase fills this in, and these credentials, not those of the request, are what gets
    // recorded.
    DatabaseLogin login;
    const Result<QString> created = createDatabase(request, &login);
    if (!created) return Result<QString>::failure(created.error());
    ServerConfig updated = *config;
    // The || chain runs in order: save is reached only if setDatabase succeeded, and s holds the
    // error of whichever step failed.
    if (Status s = updated.setDatabase(request.driver, request.host, request.port, *created,
                                       login.login, login.password);
        !s || !(s = updated.save(configPath)))
        return Result<QString>::failure(s.error());
    return *created;
}

Result<QString> adoptAndRecordDatabase(const NewDatabaseRequest& request,
                                       const QString& configPath) {
    Result<ServerConfig> config = ServerConfig::load(configPath);
    if (!config) return Result<QString>::failure(config.error());
    ExistingDatabase existing;
    existing.driver = request.driver;
    existing.host = request.host;
    existing.port = request.port;
    existing.login = request.login;
    existing.loginPassword = request.loginPassword;
    existing.database = request.name;
    const Result<AdoptionCheck> check = adoptDatabase(existing);
    // Two kinds of failure are kept apart: here the check itself could not be carried out, while
    // below it ran and turned the database down with a message number.
    if (!check) return Result<QString>::failure(check.error());
    if (!check->accepted)
        return Result<QString>::failure(creationMessage(check->message, Language::English));
    ServerConfig updated = *config;
    // Adoption makes no new login, so the request's own login and password are recorded.
    if (Status s = updated.setDatabase(request.driver, request.host, request.port, request.name,
                                       request.login, request.loginPassword);
        !s || !(s = updated.save(configPath)))
        return Result<QString>::failure(s.error());
    return request.name;
}

Result<QStringList> listDatabases(const NewDatabaseRequest& request) {
    QStringList names;
    // Any driver but QPSQL is handled as file-based. Folder and file name are joined without a
    // separator, so programDir must end in a slash.
    if (request.driver != u"QPSQL") {
        // Embedded databases: the database files of the data folder and its "Data" folder.
        for (const QString& folder :
             {request.programDir, request.programDir + QStringLiteral("Data/")})
            for (const QString& file :
                 QDir(folder).entryList({QStringLiteral("*.db")}, QDir::Files))
                names.append(folder + file);
        return names;
    }
    const QString name = QStringLiteral("qv_list_databases");
    Status s;
    {
        // The inner block destroys the connection handle and the query before removeDatabase runs;
        // Qt warns about a connection still in use otherwise. Errors are therefore kept in s and
        // returned after the clean-up.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(request.host);
        // Port 0 means not given and leaves the driver's default in place.
        if (request.port > 0) db.setPort(request.port);
        db.setUserName(request.login);
        db.setPassword(request.loginPassword);
        // PostgreSQL needs some database to connect to before pg_database can be read, and
        // "postgres" is the customary one.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            s = Status::failure(db.lastError().text());
        } else {
            QSqlQuery query(db);
            if (!query.exec(QStringLiteral(
                    "SELECT datname FROM pg_database WHERE NOT datistemplate ORDER BY datname")))
                s = Status::failure(query.lastError().text());
            while (query.next()) names.append(query.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (!s) return Result<QStringList>::failure(s.error());
    return names;
}

Result<QString> createDatabaseFromCommandLine(const CommandLine& cl) {
    NewDatabaseRequest request;
    request.driver = cl.driver;
    request.host = cl.dbHost;
    request.port = cl.dbPort;
    request.login = cl.dbLogin;
    if (!cl.dbLoginPasswordFile.isEmpty()) {
        const Result<QString> secret = readSecret(cl.dbLoginPasswordFile);
        if (!secret) return secret;
        request.loginPassword = *secret;
    }
    // An absent name, like an absent administrator login below, keeps the default of
    // NewDatabaseRequest.
    if (!cl.dbName.isEmpty()) request.name = cl.dbName;
    request.folder = cl.dbFolder.isEmpty() ? cl.host.dataDir : cl.dbFolder;
    // The folder is used as a prefix for file names, so "/data" becomes "/data/".
    if (!request.folder.endsWith(u'/')) request.folder += u'/';
    request.adminGroup = cl.adminGroup;
    if (!cl.adminUser.isEmpty()) request.adminUser = cl.adminUser;
    request.programDir = cl.host.dataDir;
    const QString configPath = connectionFilePath(cl.host.dataDir);
    // Refuse before asking for anything when a database is already there.
    const Result<ServerConfig> config = ServerConfig::load(configPath);
    if (!config) return Result<QString>::failure(config.error());
    if (config->isDatabaseConfigured())
        return Result<QString>::failure(QStringLiteral("a database is already configured in ") +
                                        configPath);
    const Result<QString> password = readSecret(cl.adminPasswordFile);
    if (!password) return password;
    // The password is read only once, so the confirmation is filled with the same text instead of
    // being asked for.
    request.adminPassword = *password;
    request.confirmPassword = *password;
    const Result<QString> created = createAndRecordDatabase(request, configPath);
    if (!created) return created;
    return QStringLiteral("QuorvaneSvr: created database ") + *created +
           QStringLiteral(" and wrote ") + configPath;
}

}  // namespace quorvane
