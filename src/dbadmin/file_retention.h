// Deletion of backup files on the server machine: count and date retention over the monthly
// backup files of a folder (sp_DeleteFiles) and the deletion of one file (sp_DeleteFile).
#pragma once

#include <QString>
#include <QStringList>

namespace quorvane {

// Error codes of the file routines.
enum FileErrorCode : int {
    kFileOk = 0,
    kFileRefused = 1,      // an unsafe path: "..", a separator, outside the folder, a link
    kFileNotFound = 2,     // the folder or the file does not exist
    kFileNotRegular = 3,   // the name is a folder or another non-file entry
    kFileSystemError = 4,  // the operating system refused to list or delete
};

struct FileDeletion {
    int errorCode = kFileOk;
    QString message;      // why, when errorCode is not kFileOk
    QStringList deleted;  // the full paths of the deleted files, in the order of deletion
};

// Retention over the backup files of folderPath, an absolute path without ".." components:
// the regular files directly in it (symbolic links are skipped, never followed or deleted)
// whose name has six digits and then ".bak" in any case as characters 7 to 10, taken in
// ascending order of name (case ignored). The stem is the first six characters. A qualifying
// entry names the file to delete as stem + ".bak" (the name itself when it is ten characters
// long, so the case on disk does not matter).
//  - deletionType 0: the first copyNo files are kept, every later one is deleted (copyNo <= 0
//    deletes all).
//  - deletionType 1: the walk deletes each file whose stem is greater than or equal to
//    deletedFile (compared as text, trailing spaces of deletedFile ignored) and stops at the
//    first smaller stem. The walk is ascending, so a smaller first stem deletes nothing.
//  - any other type deletes nothing.
// A failed deletion stops the walk; its code and the files deleted before it are returned.
FileDeletion sp_DeleteFiles(const QString& folderPath, int deletionType, const QString& deletedFile,
                            int copyNo);

// Deletes one regular file directly inside allowedFolder (an absolute path without ".."
// components). fileName is either a bare name or an absolute path whose folder is
// allowedFolder as written (after removing duplicate and trailing separators). Refused: an
// empty name, a ".." or "." component, a "\" anywhere, a relative name with a separator, an
// absolute path in another folder, and a symbolic link (the link is left in place).
FileDeletion sp_DeleteFile(const QString& fileName, const QString& allowedFolder);

}  // namespace quorvane
