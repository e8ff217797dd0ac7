// DocumentsStore: files kept under generated names in one folder, which table rows refer to.
// Every path it opens, writes or deletes is a plain file name inside that folder, reached without
// following a symbolic link; what it writes only the owner may read.
#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QString>

namespace quorvane {

// The documents folder to use: configured when it names a folder (it is created when missing),
// else dataDir + "Files/" (created when missing). Folders created here get mode 0700. An empty
// setting or one that is only a path separator counts as unset; the caller saves the answer as
// setting 2 when it differs from the setting. The answer ends with "/". Fails when the folder
// cannot be created.
Result<QString> ensureDocumentsFolder(const QString& configured, const QString& dataDir);

class DocumentsStore {
public:
    DocumentsStore() = default;  // no folder: every path is refused
    // folder: the documents folder (ensureDocumentsFolder); it must exist.
    explicit DocumentsStore(QString folder);

    // A new name: the 16 bytes of a random UUID as 32 upper-case hexadecimal digits.
    static QString newDocumentName();

    // The full path of the stored file name inside the folder. Refused: an empty name, "." and
    // "..", names holding "/" or "\" (so no absolute path and no way out of the folder), a name
    // that is a symbolic link, and any name whose canonical path is not directly inside the
    // canonical folder. The file need not exist.
    Result<QString> pathOf(const QString& name) const;

    // Writes data under a new name and answers the name. The file is created there (never
    // through an existing entry, a symbolic link included) with mode 0600 whatever the umask,
    // and synced before the name is answered. A write that fails removes the partial file.
    Result<QString> checkIn(const QByteArray& data) const;
    // The content of the stored file name; "File not found <name>" when it does not exist or is
    // not a regular file. The file is opened without following a symbolic link, so a name that
    // becomes a link after pathOf's check is refused as well.
    Result<QByteArray> read(const QString& name) const;
    // Deletes the stored file name; a name that does not exist is not an error, one that is not a
    // regular file is refused. The entry itself is removed, never what a link points to.
    Status remove(const QString& name) const;

    const QString& folder() const { return m_folder; }

private:
    QString m_folder;  // ends with "/"
};

}  // namespace quorvane
