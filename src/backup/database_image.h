// Images of the server's database for the backup file, and their restore.
//  - SQLite: the image is a copy of the database file taken with SQLite's online backup, in one
//    read transaction, so it is consistent while clients keep writing. A restore copies a checked
//    image back into the live database the same way, in one write transaction: other connections
//    see either the old database or the restored one, never a mix, and a failure changes nothing.
//  - PostgreSQL: the image is a pg_dump archive (custom format, uncompressed so that the day's
//    archive compresses well against set 1's). A restore runs pg_restore in a single transaction
//    that drops and recreates the archive's objects: a failure rolls everything back. The tools
//    of the server's major version are used when installed (/usr/lib/postgresql/N/bin).
#pragma once

#include "backup_file.h"
#include "common/result.h"
#include "server/database_settings.h"

#include <QString>

#include <memory>

namespace quorvane {

class DatabaseImager {
public:
    virtual ~DatabaseImager() = default;
    virtual ImageKind kind() const = 0;
    // The database's name as recorded in the sets: the file name (SQLite) or the database name.
    virtual QString databaseName() const = 0;
    // Writes a consistent image of the live database to imageFile, an existing empty file (its
    // permissions are kept) or a new one.
    virtual Status takeImage(const QString& imageFile) = 0;
    // Checks that imageFile is a sound database image: SQLite's quick check (the integrity check
    // without its index-order pass, minutes on a large database); for an archive,
    // pg_restore reads its table of contents.
    virtual Status checkImage(const QString& imageFile) = 0;
    // Replaces the live database's content with the image's, all or nothing.
    virtual Status restoreImage(const QString& imageFile) = 0;
};

// The imager of the database the settings name. workFolder (ending in "/") receives short-lived
// files (a PostgreSQL password file, readable by the owner only).
std::unique_ptr<DatabaseImager> makeDatabaseImager(const DatabaseSettings& settings,
                                                   const QString& workFolder);

}  // namespace quorvane
