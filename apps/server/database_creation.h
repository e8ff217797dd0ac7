// Creating or adopting the server's database and recording it in the connection file, for the
// creation window and for "QuorvaneSvr --headless --create-db".
#pragma once

#include "command_line.h"
#include "dbadmin/database_setup.h"

#include <QString>

namespace quorvane {

// The name of the running program without its folder and extension ("QuorvaneSvr"), which the
// connection file and the log are named after.
QString programBaseName();

// The connection file of the data folder.
QString connectionFilePath(const QString& dataDir);

// Creates the database of request and writes its connection to the connection file at
// configPath (other keys of the file are kept). Fails when the file already names a database,
// when validation fails (the message of its number) or with the database's text.
Result<QString> createAndRecordDatabase(const NewDatabaseRequest& request,
                                        const QString& configPath);

// Adopts the existing database request names (driver, host, login and name; for SQLite the
// name is the database file) after checking its tables, and records it like creation.
Result<QString> adoptAndRecordDatabase(const NewDatabaseRequest& request,
                                       const QString& configPath);

// The databases the creation window offers for adoption: SQLite files of the data folder and its
// "Data" folder, or the databases of the PostgreSQL server request names.
Result<QStringList> listDatabases(const NewDatabaseRequest& request);

// The headless creation: the request from the options, the administrator's password from
// --admin-password-file or standard input (one line; never from the command line). Answers the
// line to print.
Result<QString> createDatabaseFromCommandLine(const CommandLine& cl);

}  // namespace quorvane
