// The data folder rule and the emptying of a temporary folder.
#include "program_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorvane {

// Chooses and creates the folder a program keeps its data in, and clears the entries of a given
// folder without following links; the two functions share no state.
Result<QString> resolveDataDir(const QString& dir) {
    QString folder = dir;
    if (folder.isEmpty()) {
        const QString programDir = QCoreApplication::applicationDirPath();
        folder = QFileInfo(programDir).isWritable()
                     ? programDir
                     : QDir::homePath() + QStringLiteral("/.local/share/Quorvane");
    }
    folder = QDir(folder).absolutePath();
    if (!QDir().mkpath(folder))
        return Result<QString>::failure(QStringLiteral("cannot create the data folder ") + folder);
    // absolutePath() drops a trailing slash except for the root folder, so the test keeps "/" from
    // becoming "//".
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

void emptyFolder(const QString& dir, SubfolderRule subfolders) {
    QDir folder(dir);
    if (!folder.exists()) {
        QDir().mkpath(dir);
        return;
    }
    // System is asked for as well because Qt lists broken symbolic links under it.
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // Links are tested first: isDir() follows a link to a folder, and removeRecursively()
        // would then delete the target's files.
        if (entry.isSymLink() || entry.isJunction() || !entry.isDir())
            QFile::remove(entry.absoluteFilePath());
        else if (subfolders == SubfolderRule::Remove)
            QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

}  // namespace quorvane
