// The monthly backup file: the backup folder + YYYYMM + ".bak", holding numbered backup sets one
// after another. Set 1 is a full set (the whole database image); every later set of the month is
// a differential set, the day's image compressed against set 1's image. docs/backup.md gives the
// byte layout.
//
// Sets are only ever appended: a set that is being written when the program dies or the disk
// fills is an incomplete tail, which readers report and ignore and the next append cuts off, so
// every earlier set stays intact and readable. Each set carries the SHA-256 of its image and of
// its own bytes; a set whose bytes do not match is reported as damaged and never restored.
#pragma once

#include "backup_codec.h"
#include "common/result.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace quorvane {

// The types "RESTORE HeaderOnly" reports: 1 a full database backup, 5 a differential one.
enum class BackupSetType : int { Full = 1, Differential = 5 };

// What a set's image is: an SQLite database file or a PostgreSQL archive (pg_dump, custom
// format).
enum class ImageKind : int { SqliteDatabase = 1, PostgresArchive = 2 };
QString imageKindName(ImageKind kind);

struct BackupSetHeader {
    int position = 0;  // 1 for the full set, then 2, 3, ...
    BackupSetType type = BackupSetType::Full;
    QDateTime finished;  // when the image was taken (stored in UTC)
    ImageKind kind = ImageKind::SqliteDatabase;
    QString database;  // the name of the database backed up
    qint64 imageSize = 0;
    QByteArray imageSha256;  // 32 bytes
};

struct BackupSetEntry {
    BackupSetHeader header;
    qint64 start = 0;          // offset of the set's first byte
    qint64 payloadOffset = 0;  // offset of the compressed image
    qint64 payloadSize = 0;
    qint64 end = 0;        // offset just past the set
    QByteArray rawHeader;  // the header's bytes as stored, part of the set's checksum
};

struct BackupFileListing {
    QList<BackupSetEntry> sets;  // the complete sets in file order
    qint64 goodEnd = 0;          // end of the last complete set
    QString tail;                // not empty: what follows goodEnd is not a complete set, and why
};

// folder (ending in "/") + the year and month of dateNumber (yyyymmdd) + ".bak".
QString monthlyBackupFileName(const QString& folder, int dateNumber);
// True for this system's monthly file names: six digits and ".bak" (any case).
bool isMonthlyBackupFileName(const QString& fileName);

// Reads the set headers of the file (the images are not read). Fails when the file cannot be
// opened or does not start like a backup file.
Result<BackupFileListing> readBackupFile(const QString& path);

// Checks a set's bytes against its checksum (reads the whole set).
Status verifyBackupSet(const QString& path, const BackupSetEntry& set);

// Appends a set holding image (compressed against reference when the set is differential) and
// forces it to the disk. An incomplete tail left by an earlier failure is cut off first; a
// failure while writing (a full disk) cuts the file back to where it was. header.imageSize and
// header.imageSha256 are filled in from image. Answers the entry of the new set.
Result<BackupSetEntry> appendBackupSet(const QString& path, BackupSetHeader header,
                                       QByteArrayView image, QByteArrayView reference);

// Cuts the file back to length (used when a set just written does not verify).
Status truncateBackupFile(const QString& path, qint64 length);

// Rebuilds the image of set into sink: verifies the set's bytes, decompresses it (against
// reference, set 1's image, for a differential set) and checks the image's SHA-256. A damaged
// set fails and the sink may have received part of an image.
Status rebuildImage(const QString& path, const BackupSetEntry& set, QByteArrayView reference,
                    const ByteSink& sink);

}  // namespace quorvane
