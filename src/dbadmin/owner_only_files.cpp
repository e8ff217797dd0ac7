// Owner-only files and folders. Modes are set with chmod after creating, as the umask may take
// bits off the mode given to mkdir and open; existing entries are reached without following a
// final symbolic link.
#include "owner_only_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Takes the error number as an argument because later calls may overwrite errno; callers copy
// errno first and build the message afterwards.
QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Pads to at least three octal digits after a leading 0, so mode 0600 gives "0600", mode 0 gives
// "0000" and 04755 keeps its extra digit as "04755".
QString octal(int mode) {
    return QStringLiteral("0%1").arg(mode, 3, 8, QLatin1Char('0'));
}

}  // namespace

// Walks the absolute, cleaned path from the root down, creating one component at a time: "/a/b"
// tries "/a", then "/a/b". Only folders made here get mode 0700; those already present keep
// theirs. A failure part way leaves the folders created before it.
Status makeOwnerOnlyFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString prefix;
    for (const QString& part : absolute.split(u'/', Qt::SkipEmptyParts)) {
        prefix += u'/' + part;
        const QByteArray encoded = QFile::encodeName(prefix);
        if (::mkdir(encoded.constData(), 0700) == 0) {
            if (::chmod(encoded.constData(), 0700) != 0) {
                const int error = errno;
                return Status::failure(QStringLiteral("cannot set the permissions of ") + prefix +
                                       QStringLiteral(": ") + errnoText(error));
            }
            continue;
        }
        const int error = errno;
        struct stat st {};
        // stat follows links, so an existing link that leads to a folder is accepted as a
        // component.
        if (error == EEXIST && ::stat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        // EEXIST here means the name is taken but could not be confirmed as a folder, so ENOTDIR
        // gives a more useful text than "File exists".
        return Status::failure(QStringLiteral("cannot create the folder ") + prefix +
                               QStringLiteral(": ") + errnoText(error == EEXIST ? ENOTDIR : error));
    }
    return {};
}

// Leaves an empty, closed file for the caller to open by name. An existing entry gives the
// distinct "exists: " failure and stays untouched.
Status createOwnerOnlyFile(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    // O_EXCL refuses any existing entry, a symbolic link included, so nothing is ever reused.
    const int fd = ::open(encoded.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) return Status::failure(QStringLiteral("exists: ") + path);
        return Status::failure(QStringLiteral("cannot create ") + path + QStringLiteral(": ") +
                               errnoText(error));
    }
    const int set = ::fchmod(fd, 0600);
    // Saved before close and unlink, which may change errno; it has meaning only when fchmod
    // failed.
    const int error = errno;
    ::close(fd);
    if (set != 0) {
        ::unlink(encoded.constData());
        return Status::failure(QStringLiteral("cannot set the permissions of ") + path +
                               QStringLiteral(": ") + errnoText(error));
    }
    return {};
}

// Returns the former mode when it was changed and 0 when there was nothing to do. The two cannot
// be confused, as a changed file had at least one group or other bit set.
Result<int> tightenToOwnerOnly(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    // A missing file, a link, another user's file or one already closed to group and others counts
    // as nothing to do, not as an error.
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid() || (st.st_mode & 077) == 0)
        return 0;
    // The change goes through a descriptor of the file checked here: a name swapped for a link
    // in between is not followed, one swapped for another file is checked again.
    const int fd =
        ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Opening needs read permission, so a file whose mode denies its owner reading can fail here
    // and keep its mode.
    if (fd < 0) {
        const int error = errno;
        return Result<int>::failure(QStringLiteral("cannot open ") + path + QStringLiteral(": ") +
                                    errnoText(error));
    }
    Result<int> result = 0;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        result = Result<int>::failure(QStringLiteral("cannot read ") + path + QStringLiteral(": ") +
                                      errnoText(error));
    } else if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0) {
        const int former = static_cast<int>(st.st_mode & 07777);
        // The mask only takes bits away: 0644 becomes 0600, 0444 becomes 0400 and 0755 loses its
        // execute bits too.
        if (::fchmod(fd, static_cast<mode_t>(former & 0600)) == 0) {
            result = former;
        } else {
            const int error = errno;
            result = Result<int>::failure(QStringLiteral("cannot set the permissions of ") + path +
                                          QStringLiteral(": ") + errnoText(error));
        }
    }
    ::close(fd);
    return result;
}

// Handles each path on its own, so one failure does not stop the rest. Unchanged files add no
// line; an empty list means nothing was changed and nothing failed.
QStringList tightenToOwnerOnly(const QStringList& paths) {
    QStringList lines;
    for (const QString& path : paths) {
        const Result<int> former = tightenToOwnerOnly(path);
        if (!former)
            lines << QStringLiteral("Permissions not tightened: ") + former.error();
        else if (*former != 0)
            lines << QStringLiteral("Permissions of ") + path + QStringLiteral(" tightened from ") +
                         octal(*former) + QStringLiteral(" to ") + octal(*former & 0600);
    }
    return lines;
}

}  // namespace quorvane
