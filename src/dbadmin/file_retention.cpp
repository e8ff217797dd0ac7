// Backup file retention on the server's file system. Every file is reached through a descriptor
// of its folder and is looked at and removed without following symbolic links.
#include "file_retention.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

FileDeletion failed(int code, QString message) {
    FileDeletion result;
    result.errorCode = code;
    result.message = std::move(message);
    return result;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// The absolute folder path with duplicate and trailing separators removed; empty when the path
// is relative, holds a "." or ".." component, a "\" or a NUL.
QString cleanAbsoluteFolder(const QString& path) {
    if (!path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0))) return {};
    QStringList parts;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u"." || part == u"..") return {};
        parts << part;
    }
    return u'/' + parts.join(u'/');
}

// An open descriptor of a folder, closed on destruction.
class FolderHandle {
public:
    explicit FolderHandle(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          m_error(m_fd < 0 ? errno : 0) {}
    ~FolderHandle() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }

private:
    int m_fd;
    int m_error;
};

FileDeletion openFailure(const FolderHandle& folder, const QString& path) {
    const int code =
        folder.error() == ENOENT || folder.error() == ENOTDIR ? kFileNotFound : kFileSystemError;
    return failed(
        code, QStringLiteral("cannot open the folder %1: %2").arg(path, errnoText(folder.error())));
}

// Deletes the entry name of the folder when it is a regular file; records the deletion in
// result or sets its error. A symbolic link is refused: unlinkat never follows one, so an entry
// swapped for a link after the check loses only the link itself.
bool deleteEntry(const FolderHandle& folder, const QString& folderPath, const QString& name,
                 FileDeletion& result) {
    const QByteArray encoded = QFile::encodeName(name);
    const QString path = folderPath == u"/" ? u'/' + name : folderPath + u'/' + name;
    struct stat st {};
    if (::fstatat(folder.fd(), encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        result.errorCode = error == ENOENT ? kFileNotFound : kFileSystemError;
        result.message = QStringLiteral("cannot read %1: %2").arg(path, errnoText(error));
        return false;
    }
    if (S_ISLNK(st.st_mode)) {
        result.errorCode = kFileRefused;
        result.message = QStringLiteral("%1 is a symbolic link").arg(path);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        result.errorCode = kFileNotRegular;
        result.message = QStringLiteral("%1 is not a file").arg(path);
        return false;
    }
    if (::unlinkat(folder.fd(), encoded.constData(), 0) != 0) {
        const int error = errno;
        result.errorCode = error == ENOENT ? kFileNotFound : kFileSystemError;
        result.message = QStringLiteral("cannot delete %1: %2").arg(path, errnoText(error));
        return false;
    }
    result.deleted << path;
    return true;
}

bool isBackupName(const QString& name) {
    if (name.size() < 10) return false;
    for (int i = 0; i < 6; ++i)
        if (name[i] < u'0' || name[i] > u'9') return false;
    return name.mid(6, 4).compare(u".bak", Qt::CaseInsensitive) == 0;
}

// The regular files of the folder (links and other entries left out) with backup names,
// ascending by name with case ignored (then by exact name, so the order is total).
bool listBackupFiles(const FolderHandle& folder, const QString& folderPath, QStringList& names,
                     FileDeletion& result) {
    const int fd = ::dup(folder.fd());
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        result.errorCode = kFileSystemError;
        result.message =
            QStringLiteral("cannot list the folder %1: %2").arg(folderPath, errnoText(error));
        return false;
    }
    ::rewinddir(dir);  // the duplicate shares its position with the original descriptor
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isBackupName(name)) continue;
        struct stat st {};
        if (::fstatat(folder.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode)) names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

}  // namespace

FileDeletion sp_DeleteFiles(const QString& folderPath, int deletionType, const QString& deletedFile,
                            int copyNo) {
    const QString folderClean = cleanAbsoluteFolder(folderPath);
    if (folderClean.isEmpty())
        return failed(
            kFileRefused,
            QStringLiteral("not an absolute folder path without \"..\": %1").arg(folderPath));
    const FolderHandle folder(folderClean);
    if (folder.fd() < 0) return openFailure(folder, folderClean);

    FileDeletion result;
    QStringList names;
    if (!listBackupFiles(folder, folderClean, names, result)) return result;

    QString key = deletedFile;
    while (key.endsWith(u' ')) key.chop(1);
    int count = 0;
    for (const QString& name : names) {
        const QString stem = name.left(6);
        bool remove = false;
        if (deletionType == 0) {
            remove = ++count > copyNo;
        } else if (deletionType == 1) {
            if (stem.compare(key, Qt::CaseInsensitive) < 0) break;
            remove = true;
        }
        if (!remove) continue;
        const QString target = name.size() == 10 ? name : stem + QStringLiteral(".bak");
        if (!deleteEntry(folder, folderClean, target, result)) break;
    }
    return result;
}

FileDeletion sp_DeleteFile(const QString& fileName, const QString& allowedFolder) {
    const QString folderClean = cleanAbsoluteFolder(allowedFolder);
    if (folderClean.isEmpty())
        return failed(
            kFileRefused,
            QStringLiteral("not an absolute folder path without \"..\": %1").arg(allowedFolder));
    if (fileName.isEmpty() || fileName.contains(u'\\') || fileName.contains(QChar(0)))
        return failed(kFileRefused, QStringLiteral("not a file name: %1").arg(fileName));

    QString name = fileName;
    if (fileName.startsWith(u'/')) {
        const QString clean = cleanAbsoluteFolder(fileName);
        const qsizetype slash = clean.lastIndexOf(u'/');
        const QString parent = slash <= 0 ? QStringLiteral("/") : clean.left(slash);
        if (clean.isEmpty() || clean == u"/" || parent != folderClean)
            return failed(kFileRefused,
                          QStringLiteral("%1 is not in the folder %2").arg(fileName, folderClean));
        name = clean.mid(slash + 1);
    } else if (name.contains(u'/') || name == u"." || name == u"..") {
        return failed(kFileRefused, QStringLiteral("not a file name: %1").arg(fileName));
    }

    const FolderHandle folder(folderClean);
    if (folder.fd() < 0) return openFailure(folder, folderClean);
    FileDeletion result;
    deleteEntry(folder, folderClean, name, result);
    return result;
}

}  // namespace quorvane
