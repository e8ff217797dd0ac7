// The monthly backup file's layout, reading, appending and rebuilding of images.
#include "backup_file.h"

#include "dbadmin/owner_only_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtEndian>

#include <unistd.h>

namespace quorvane {

namespace {

// A set: kSetMagic, the header's length (4 bytes, little-endian), the header (UTF-8 JSON), the
// payload's length (8 bytes, little-endian), the payload (one zstd frame), kEndMagic and the
// SHA-256 of header + payload + payload length.
constexpr char kSetMagic[] = "QVBKSET1";
constexpr char kEndMagic[] = "QVBKEND1";
// The literals also carry a terminating zero, so sizeof would give 9; the QByteArray built from
// one stops at the zero and has 8 bytes.
constexpr qint64 kMagicSize = 8;
constexpr qint64 kTrailerSize = kMagicSize + 32;
// Bounds what readBackupFile reads for a header when the stored length is garbage.
constexpr quint32 kMaxHeaderSize = 64 * 1024;

// The byte order is fixed so that the file does not depend on the machine: 300 is stored as 2C 01
// 00 00.
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le64(quint64 v) {
    QByteArray b(8, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// The keys and value formats are part of the file format and must match parseHeader. The image
// size is stored as text because JSON numbers are commonly held as doubles, which are exact only
// up to 2^53.
QByteArray headerJson(const BackupSetHeader& h) {
    QJsonObject o;
    o[QStringLiteral("position")] = h.position;
    o[QStringLiteral("type")] = int(h.type);
    o[QStringLiteral("finished")] = h.finished.toUTC().toString(Qt::ISODateWithMs);
    o[QStringLiteral("kind")] = imageKindName(h.kind);
    o[QStringLiteral("database")] = h.database;
    o[QStringLiteral("imageSize")] = QString::number(h.imageSize);
    o[QStringLiteral("imageSha256")] = QString::fromLatin1(h.imageSha256.toHex());
    o[QStringLiteral("compression")] = QStringLiteral("zstd");
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Missing keys read as 0 or empty text. The checks below turn these into failures for every field
// except the database name, which may be empty.
Result<BackupSetHeader> parseHeader(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (!doc.isObject())
        return Result<BackupSetHeader>::failure(QStringLiteral("the set header is not readable"));
    const QJsonObject o = doc.object();
    BackupSetHeader h;
    h.position = o.value(QStringLiteral("position")).toInt();
    const int type = o.value(QStringLiteral("type")).toInt();
    const QString kind = o.value(QStringLiteral("kind")).toString();
    h.finished =
        QDateTime::fromString(o.value(QStringLiteral("finished")).toString(), Qt::ISODateWithMs);
    h.database = o.value(QStringLiteral("database")).toString();
    bool sizeOk = false;
    h.imageSize = o.value(QStringLiteral("imageSize")).toString().toLongLong(&sizeOk);
    h.imageSha256 =
        QByteArray::fromHex(o.value(QStringLiteral("imageSha256")).toString().toLatin1());
    // Tested as a number before the cast, so that h.type holds only one of the two known values.
    if (type != int(BackupSetType::Full) && type != int(BackupSetType::Differential))
        return Result<BackupSetHeader>::failure(QStringLiteral("unknown set type %1").arg(type));
    h.type = BackupSetType(type);
    if (kind == imageKindName(ImageKind::SqliteDatabase))
        h.kind = ImageKind::SqliteDatabase;
    else if (kind == imageKindName(ImageKind::PostgresArchive))
        h.kind = ImageKind::PostgresArchive;
    else
        return Result<BackupSetHeader>::failure(QStringLiteral("unknown image kind ") + kind);
    // fromHex skips characters that are not hex digits, so the length test is what catches a
    // shortened or garbled hash: 64 digits must give 32 bytes.
    if (o.value(QStringLiteral("compression")).toString() != u"zstd" || !sizeOk ||
        h.imageSize < 0 || h.imageSha256.size() != 32 || h.position < 1 || !h.finished.isValid())
        return Result<BackupSetHeader>::failure(QStringLiteral("the set header is incomplete"));
    return h;
}

// appendBackupSet feeds its own running hash in this same order: header, payload, then length,
// which it knows only at the end. A change here must be made there too, and makes existing sets
// fail verification.
QByteArray setChecksum(const QByteArray& rawHeader, QByteArrayView payload) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(rawHeader);
    hash.addData(payload);
    hash.addData(le64(quint64(payload.size())));
    return hash.result();
}

QString fileError(const QFile& file, const QString& what) {
    return what + QStringLiteral(" ") + file.fileName() + QStringLiteral(": ") + file.errorString();
}

// The order matters: flush moves Qt's buffered bytes to the system, and fsync then forces the
// system's copy to the disk.
Status syncToDisk(QFile& file) {
    if (!file.flush()) return Status::failure(fileError(file, QStringLiteral("Cannot write")));
    if (::fsync(file.handle()) != 0)
        return Status::failure(QStringLiteral("Cannot force ") + file.fileName() +
                               QStringLiteral(" to the disk"));
    return {};
}

}  // namespace

// These names are stored in set headers and compared by parseHeader, so changing one makes
// existing files unreadable.
QString imageKindName(ImageKind kind) {
    return kind == ImageKind::SqliteDatabase ? QStringLiteral("sqlite")
                                             : QStringLiteral("postgresql");
}

// Dividing by 100 drops the day: 20240315 becomes 202403 and gives "202403.bak". No separator is
// added after folder.
QString monthlyBackupFileName(const QString& folder, int dateNumber) {
    return folder + QString::number(dateNumber / 100).rightJustified(6, u'0') +
           QStringLiteral(".bak");
}

// The pattern covers the whole string, so a name with a folder in front does not match. The month
// is not checked: "202499.bak" passes.
bool isMonthlyBackupFileName(const QString& fileName) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{6}\\.[bB][aA][kK]$"));
    return pattern.match(fileName).hasMatch();
}

// Walks from set to set by the stored lengths and stops at the first one that does not fit,
// keeping the sets before it and giving the reason in tail. An empty file succeeds with no sets.
// Checksums are not compared here; that is verifyBackupSet's work.
Result<BackupFileListing> readBackupFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<BackupFileListing>::failure(fileError(file, QStringLiteral("Cannot open")));
    const qint64 size = file.size();
    BackupFileListing listing;
    qint64 at = 0;
    while (at < size) {
        auto stop = [&](const QString& why) {
            listing.tail = QStringLiteral("%1 bytes from offset %2 are not a complete set: %3")
                               .arg(size - at)
                               .arg(at)
                               .arg(why);
        };
        if (!file.seek(at)) {
            stop(file.errorString());
            break;
        }
        const QByteArray magic = file.read(kMagicSize);
        if (magic != QByteArray(kSetMagic)) {
            // A wrong mark at offset 0 is an error rather than a tail. Otherwise appendBackupSet,
            // which cuts the file at goodEnd, would empty a file that is not a backup.
            if (at == 0)
                return Result<BackupFileListing>::failure(path +
                                                          QStringLiteral(" is not a backup file"));
            stop(QStringLiteral("no set starts there"));
            break;
        }
        const QByteArray lengthBytes = file.read(4);
        if (lengthBytes.size() != 4) {
            stop(QStringLiteral("the header is cut off"));
            break;
        }
        const quint32 headerSize = qFromLittleEndian<quint32>(lengthBytes.constData());
        if (headerSize == 0 || headerSize > kMaxHeaderSize) {
            stop(QStringLiteral("the header's length is wrong"));
            break;
        }
        BackupSetEntry entry;
        entry.start = at;
        entry.rawHeader = file.read(headerSize);
        const QByteArray payloadLength = file.read(8);
        if (entry.rawHeader.size() != qsizetype(headerSize) || payloadLength.size() != 8) {
            stop(QStringLiteral("the header is cut off"));
            break;
        }
        const Result<BackupSetHeader> header = parseHeader(entry.rawHeader);
        if (!header) {
            stop(header.error());
            break;
        }
        entry.header = *header;
        // Mark, header length, header and payload length come first: a 200-byte header in a set at
        // offset 0 puts the payload at 8 + 4 + 200 + 8 = 220.
        entry.payloadOffset = at + kMagicSize + 4 + headerSize + 8;
        entry.payloadSize = qint64(qFromLittleEndian<quint64>(payloadLength.constData()));
        // A stored length above the signed range turns negative here. Subtracting from the file
        // size, instead of adding to the payload size, keeps a huge length from overflowing: with
        // 1000 bytes and the payload at 220, at most 1000 - 220 - 40 = 740 are accepted.
        if (entry.payloadSize < 0 ||
            entry.payloadSize > size - entry.payloadOffset - kTrailerSize) {
            stop(QStringLiteral("the set is cut off"));
            break;
        }
        entry.end = entry.payloadOffset + entry.payloadSize + kTrailerSize;
        // This also stops at a set whose writing was interrupted: its length field still says 0,
        // so payload bytes stand where the end mark is expected.
        if (!file.seek(entry.payloadOffset + entry.payloadSize) ||
            file.read(kMagicSize) != QByteArray(kEndMagic)) {
            stop(QStringLiteral("the set has no end mark"));
            break;
        }
        // Positions must run 1, 2, 3 without gaps, so a set's number is also its place in the
        // list.
        if (entry.header.position != listing.sets.size() + 1) {
            stop(QStringLiteral("set %1 follows set %2")
                     .arg(entry.header.position)
                     .arg(listing.sets.size()));
            break;
        }
        // Compares two truths: the set is first, and the set is full. Both or neither must hold,
        // because later sets need set 1 as their reference.
        if ((entry.header.position == 1) != (entry.header.type == BackupSetType::Full)) {
            stop(QStringLiteral("set %1 has the wrong type").arg(entry.header.position));
            break;
        }
        listing.sets.append(entry);
        // Moves forward only after every check has passed, so it marks the point where the next
        // append may start.
        listing.goodEnd = entry.end;
        at = entry.end;
    }
    return listing;
}

Status verifyBackupSet(const QString& path, const BackupSetEntry& set) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(fileError(file, QStringLiteral("Cannot open")));
    // The entry may come from an earlier listing, and the file may have become shorter since.
    if (set.end > file.size())
        return Status::failure(QStringLiteral("Backup set %1 is cut off").arg(set.header.position));
    // An empty range cannot be mapped, so an empty payload keeps a null pointer and is hashed as
    // zero bytes.
    uchar* payload = set.payloadSize > 0 ? file.map(set.payloadOffset, set.payloadSize) : nullptr;
    if (set.payloadSize > 0 && !payload)
        return Status::failure(fileError(file, QStringLiteral("Cannot read")));
    // Uses the header bytes as stored; JSON written anew could differ in form and so in hash.
    const QByteArray sum = setChecksum(
        set.rawHeader,
        QByteArrayView(reinterpret_cast<const char*>(payload), qsizetype(set.payloadSize)));
    if (payload) file.unmap(payload);
    // Skips the end mark to reach the stored hash. A short read compares unequal and is reported
    // as damage.
    file.seek(set.payloadOffset + set.payloadSize + kMagicSize);
    if (file.read(32) != sum)
        return Status::failure(
            QStringLiteral("Backup set %1 is damaged: its checksum does not match")
                .arg(set.header.position));
    return {};
}

// length should be a set boundary, such as the start of the set to drop; any other value leaves an
// incomplete tail.
Status truncateBackupFile(const QString& path, qint64 length) {
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || !file.resize(length))
        return Status::failure(fileError(file, QStringLiteral("Cannot cut back")));
    return syncToDisk(file);
}

// The steps are: list the existing sets, number the new one, write its head with an empty length
// field, stream the payload, add the trailer, fill in the length, and force it all to the disk.
// For a full set reference must be empty, because rebuildImage decompresses full sets without one.
Result<BackupSetEntry> appendBackupSet(const QString& path, BackupSetHeader header,
                                       QByteArrayView image, QByteArrayView reference) {
    using R = Result<BackupSetEntry>;
    BackupFileListing listing;
    // A missing or empty file counts as having no sets, so the new set gets position 1 and starts
    // at offset 0.
    if (QFileInfo::exists(path) && QFileInfo(path).size() > 0) {
        Result<BackupFileListing> read = readBackupFile(path);
        if (!read) return R::failure(read.error());
        listing = *read;
    }
    header.position = int(listing.sets.size()) + 1;
    header.imageSize = image.size();
    header.imageSha256 = QCryptographicHash::hash(image, QCryptographicHash::Sha256);
    // The caller chooses the type, but the position follows from the file, so the two must agree:
    // after two sets the new one is number 3 and must be differential. Testing this here leaves
    // the file untouched on refusal.
    if ((header.position == 1) != (header.type == BackupSetType::Full))
        return R::failure(header.position == 1
                              ? QStringLiteral("The first set of a backup file must be full")
                              : QStringLiteral("Only the first set of a backup file is full"));

    // A backup holds the whole database: a new file is readable by the owner only, as the
    // database file is.
    if (!QFileInfo::exists(path))
        if (Status s = createOwnerOnlyFile(path); !s) return R::failure(s.error());
    QFile file(path);
    // ReadWrite keeps the existing sets; WriteOnly alone would empty the file on opening.
    if (!file.open(QIODevice::ReadWrite))
        return R::failure(fileError(file, QStringLiteral("Cannot open")));
    const qint64 start = listing.goodEnd;
    // Takes the file back to the end of the last complete set. The message is built before the
    // call, so the resize cannot replace the file's error text in it.
    auto fail = [&](const QString& why) {
        file.resize(start);
        file.flush();
        return R::failure(why);
    };
    if (file.size() != start && !file.resize(start))
        return R::failure(fileError(file, QStringLiteral("Cannot cut the incomplete set off")));
    if (!file.seek(start)) return R::failure(fileError(file, QStringLiteral("Cannot seek in")));

    BackupSetEntry entry;
    entry.header = header;
    entry.start = start;
    entry.rawHeader = headerJson(header);
    QCryptographicHash sum(QCryptographicHash::Sha256);
    sum.addData(entry.rawHeader);
    // The payload's length is unknown until compression ends, so eight zero bytes hold its place.
    const QByteArray head =
        QByteArray(kSetMagic) + le32(quint32(entry.rawHeader.size())) + entry.rawHeader + le64(0);
    if (file.write(head) != head.size())
        return fail(fileError(file, QStringLiteral("Cannot write")));
    entry.payloadOffset = start + head.size();

    qint64 written = 0;
    // Bytes are hashed and counted as they are written, so the compressed payload never has to be
    // held in memory whole.
    const Status compressed = compressImage(image, reference, [&](QByteArrayView bytes) -> Status {
        if (file.write(bytes.data(), bytes.size()) != bytes.size())
            return Status::failure(fileError(file, QStringLiteral("Cannot write")));
        sum.addData(bytes);
        written += bytes.size();
        return {};
    });
    if (!compressed) return fail(compressed.error());
    entry.payloadSize = written;
    sum.addData(le64(quint64(written)));
    const QByteArray trailer = QByteArray(kEndMagic) + sum.result();
    // The trailer goes in at the current end, then the length field just before the payload is
    // overwritten. With a payload at offset 220 that field is bytes 212 to 219.
    if (file.write(trailer) != trailer.size() || !file.seek(entry.payloadOffset - 8) ||
        file.write(le64(quint64(written))) != 8)
        return fail(fileError(file, QStringLiteral("Cannot write")));
    // The entry is returned only once the bytes are forced out; a failure here removes the set
    // again.
    if (const Status s = syncToDisk(file); !s) return fail(s.error());
    entry.end = entry.payloadOffset + written + kTrailerSize;
    return entry;
}

// Two separate checks guard the result. The set's own checksum is tested first, so damaged bytes
// are found before the sink receives anything; the image's size and hash can be tested only after
// the last piece has gone out. A caller must therefore not use the output until this succeeds.
Status rebuildImage(const QString& path, const BackupSetEntry& set, QByteArrayView reference,
                    const ByteSink& sink) {
    if (const Status s = verifyBackupSet(path, set); !s) return s;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(fileError(file, QStringLiteral("Cannot open")));
    uchar* payload = file.map(set.payloadOffset, set.payloadSize);
    if (!payload) return Status::failure(fileError(file, QStringLiteral("Cannot read")));
    // Size and hash are gathered piece by piece on the way to the sink, so the image is not held
    // here as a whole.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    const Status s = decompressImage(
        QByteArrayView(reinterpret_cast<const char*>(payload), qsizetype(set.payloadSize)),
        set.header.type == BackupSetType::Differential ? reference : QByteArrayView(),
        [&](QByteArrayView bytes) -> Status {
            hash.addData(bytes);
            size += bytes.size();
            return sink(bytes);
        });
    // The mapping must last until decompression has ended, since the decoder reads straight from
    // it.
    file.unmap(payload);
    if (!s)
        return Status::failure(
            QStringLiteral("Backup set %1 is damaged: %2").arg(set.header.position).arg(s.error()));
    // Compares with the values appendBackupSet took from the image before compressing it.
    if (size != set.header.imageSize || hash.result() != set.header.imageSha256)
        return Status::failure(
            QStringLiteral("Backup set %1 is damaged: the rebuilt image differs from the one "
                           "backed up")
                .arg(set.header.position));
    return {};
}

}  // namespace quorvane
