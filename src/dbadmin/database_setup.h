// Database creation, adoption of an existing database and the version upgrade: what the server
// runs before it serves when no usable database is configured, and at every start.
#pragma once

#include "common/data_access.h"
#include "common/language.h"
#include "common/database_version.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

namespace quorvane {

// What the creation window collects.
struct NewDatabaseRequest {
    QString driver = QStringLiteral("QSQLITE");   // QSQLITE or QPSQL
    QString host;                                 // PostgreSQL server; unused for SQLite
    int port = 0;                                 // PostgreSQL port; 0 for the driver's default
    QString login, loginPassword;                 // PostgreSQL login; empty for the defaults
    QString name = QStringLiteral("QuorvaneDB");  // the database name (SQLite: file base name)
    QString folder;      // SQLite: where the file goes, ending in "/"; empty: programDir + "Data/"
    QString adminGroup;  // name of the first user group
    QString adminUser = QStringLiteral("Admin");  // the first administrator's login
    QString adminPassword, confirmPassword;
    QString programDir;  // the server's data folder, ending in "/"
};

// The PostgreSQL login the server is to use for a database it created.
struct DatabaseLogin {
    QString login;  // empty: the driver's default
    QString password;
};

// An existing database to adopt.
struct ExistingDatabase {
    QString driver = QStringLiteral("QSQLITE");  // QSQLITE or QPSQL
    QString host;                                // PostgreSQL server
    int port = 0;                                // PostgreSQL port; 0 for the default
    QString login, loginPassword;                // PostgreSQL login
    QString database;  // SQLite: the database file; PostgreSQL: the database name
};

// The text of a numbered message of the creation window (1, 3, 4, 5, 6, 8, 9, 10) or of the
// upgrade (1); empty for another number.
QString creationMessage(int number, Language language);
QString upgradeMessage(int number, Language language);

// 0 when the request may go ahead, else the number of the first failing check's message: 1 empty
// database name, 3 empty administrators group, 4 empty user name, 5 empty password, 6 password
// and confirmation differ. Names that are only blanks count as empty; passwords are compared as
// typed.
int validateNewDatabase(const NewDatabaseRequest& request);

// Creates a new database and fills it: the collation and routines, the tables and seed rows, the
// administrators group (user 1, parent 0, Features 4095) and the first administrator (user 2 in
// group 1, Features 4095, the password stored as hashPassword's hash), and the settings 1
// "Version" = kDatabaseVersion, 3 "DoBackup" = "False", 4 "BackupPath" = programDir + "BackUp/",
// 5 "BackupLastDate" = "0", 6 "BackupCount" = "1". The database, group and user names are used
// without surrounding blanks and line breaks; every value enters SQL through sqlQuote.
//  - SQLite: the file folder + name + ".db"; refused with "database already exists" when that
//    file (or a symbolic link of that name) exists, so nothing is ever overwritten. The file is
//    made with mode 0600 and missing folders with 0700 whatever the umask (SQLite gives the -wal
//    and -shm files the database file's mode); a file SQLite cannot open is removed again.
//  - PostgreSQL: CREATE DATABASE with the name as a quoted identifier (any character is taken
//    literally, never as SQL), issued on the maintenance database "postgres" of the host, then
//    the objects are made in the new database's default schema. When the request's login is a
//    superuser, a login of the database's own is created first (name + "_server", LOGIN
//    without superuser, database creation, role creation, replication or row-security bypass
//    rights, a random 32-character password), owns the new database and makes its objects;
//    serverLogin then receives it. A login that is no superuser makes and owns everything
//    itself. An existing login of that name makes the creation fail before anything is made.
// Validation (validateNewDatabase) must have passed; a request that fails it is refused with its
// message text. Returns the database actually created (SQLite: the file's path; PostgreSQL: the
// name). Errors return the database's text. A database created before a later step failed stays
// as far as it got (a second attempt with the same name is refused), as there is no transaction
// around the script. Runs on the calling thread with connections of its own, closed on return.
// serverLogin (when given) receives the login the server is to connect with.
Result<QString> createDatabase(const NewDatabaseRequest& request,
                               DatabaseLogin* serverLogin = nullptr);

// The outcome of checking a database for adoption.
struct AdoptionCheck {
    bool accepted = false;  // every required table is there
    int message = 0;        // the creation window's message: 9 accepted, 10 refused
    QStringList missing;    // the required tables that are missing
};

// The tables a database must have to be taken as one of this system's.
QStringList requiredTables();

// Checks the tables of the open connection registered under connectionName against
// requiredTables(), names compared trimmed and lower-cased (SQLite: the file's tables;
// PostgreSQL: the tables of the connection's current schema). Fails with the driver's text.
Result<AdoptionCheck> checkAdoptableDatabase(const QString& connectionName);

// Opens the existing database with a connection of its own, checks it and closes it again. An
// empty database name is refused with message 1 (accepted false); a database that cannot be
// opened fails with the driver's text (a SQLite file that does not exist is not created).
Result<AdoptionCheck> adoptDatabase(const ExistingDatabase& database);

// What the version upgrade did.
struct UpgradeOutcome {
    QString from;           // the stored version ("10.0.6" when there was none)
    QString to;             // the version saved back
    bool upgraded = false;  // false when from was already kDatabaseVersion (nothing to show)
};

// Reads setting 1 "Version" (a missing row is written with kDatabaseVersion) and, unless it is
// already kDatabaseVersion, moves it along the chain "10.0.0".."10.0.3" -> "10.0.4", then
// "10.0.4", "10.0.5" -> "10.0.6", and saves it back (a version outside the chain is saved
// unchanged and still reported as upgraded, as the user is told the version reached). The chain
// only renumbers; no statement of this release changes tables. Fails when the setting cannot be
// saved.
Result<UpgradeOutcome> ProgramUpgrade(DataAccess& data);

// The version the chain leads to from version (version itself when outside the chain).
QString upgradedVersion(const QString& version);

// Upgrade message 1 followed directly by the version.
QString upgradeCompletedText(const QString& version, Language language);

}  // namespace quorvane
