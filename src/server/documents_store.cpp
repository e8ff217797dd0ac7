// The documents folder: generated names, path checks before every file operation, and file
// operations that do not follow a symbolic link at the stored name.
#include "documents_store.h"

#include "dbadmin/owner_only_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Works on its own copy and adds a slash only when one is missing, so "/srv/Files" and
// "/srv/Files/" both come out as "/srv/Files/".
QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString errnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of data to fd; false with errno set when a write fails.
bool writeAll(int fd, const QByteArray& data) {
    // done moves on by what each write reports: when 4096 of 10000 bytes are taken, the next round
    // offers the remaining 5904. Empty data skips the loop and counts as written.
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        // A signal arrived before any byte was taken, so the same range is offered again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        done += n;
    }
    return true;
}

}  // namespace

Result<QString> ensureDocumentsFolder(const QString& configured, const QString& dataDir) {
    const QString trimmed = configured.trimmed();
    // A lone separator counts as unset because it would otherwise make the root directory the
    // documents folder.
    const bool unset = trimmed.isEmpty() || trimmed == u"/" || trimmed == u"\\";
    const QString folder = withSlash(unset ? withSlash(dataDir) + QStringLiteral("Files")
                                           : QDir::fromNativeSeparators(trimmed));
    if (const Status made = makeOwnerOnlyFolder(folder); !made)
        return Result<QString>::failure(QStringLiteral("cannot create the documents folder ") +
                                        folder + QStringLiteral(": ") + made.error());
    return folder;
}

DocumentsStore::DocumentsStore(QString folder) : m_folder(withSlash(std::move(folder))) {}

QString DocumentsStore::newDocumentName() {
    // The UUID's 16 raw bytes give two hexadecimal digits each, without braces or dashes, so the
    // name always passes pathOf's character checks.
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()).toUpper();
}

Result<QString> DocumentsStore::pathOf(const QString& name) const {
    using R = Result<QString>;
    const QString refused = QStringLiteral("Refused document path: ") + name;
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QChar(0)))
        return R::failure(refused);
    // The folder itself may be reached through a link: it is resolved here, and the parent
    // comparison below uses the resolved form. The result has no trailing slash, hence the one
    // added for path. It is empty when the folder does not exist.
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    if (folder.isEmpty())
        return R::failure(QStringLiteral("The documents folder does not exist: ") + m_folder);
    const QString path = folder + u'/' + name;
    const QFileInfo info(path);
    // Asked before exists(), which follows links and answers false for a dangling one; such a name
    // would otherwise pass as a file still to be created.
    if (info.isSymLink()) return R::failure(refused);
    // A name with nothing at it passes, because checkIn needs the path before the file exists.
    if (info.exists() && QFileInfo(info.canonicalFilePath()).absolutePath() != folder)
        return R::failure(refused);
    return path;
}

Result<QString> DocumentsStore::checkIn(const QByteArray& data) const {
    using R = Result<QString>;
    const QString name = newDocumentName();
    const Result<QString> path = pathOf(name);
    if (!path) return path;
    // The name is new and random, so nobody refers to the file before it is answered; O_EXCL
    // makes sure the file is created here and not reached through whatever is at the name.
    const QByteArray encoded = QFile::encodeName(*path);
    const int fd = ::open(encoded.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        // errno is copied first, since building the message may overwrite it.
        const int error = errno;
        return R::failure(QStringLiteral("cannot create a document: ") + errnoText(error));
    }
    // The steps run in this order and stop at the first failure, which leaves its errno for the
    // next line. fchmod is needed because the umask can take bits away from the mode given to
    // open.
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
    int error = written ? 0 : errno;
    // close can report a late write error. It counts only when the earlier steps succeeded, so the
    // first error is the one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        ::unlink(encoded.constData());
        return R::failure(QStringLiteral("cannot write a document: ") + errnoText(error));
    }
    return name;
}

Result<QByteArray> DocumentsStore::read(const QString& name) const {
    using R = Result<QByteArray>;
    const Result<QString> path = pathOf(name);
    if (!path) return R::failure(path.error());
    // O_NONBLOCK: a FIFO at the name must not hold the call; it is refused below.
    const int fd = ::open(QFile::encodeName(*path).constData(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return R::failure(QStringLiteral("File not found ") + name);
        // ELOOP is how open answers O_NOFOLLOW when the last part of the path is a symbolic link.
        if (error == ELOOP) return R::failure(QStringLiteral("Refused document path: ") + name);
        return R::failure(QStringLiteral("cannot open ") + name + QStringLiteral(": ") +
                          errnoText(error));
    }
    struct stat st {};
    // Asks about the open descriptor and not the path, so the check and the read concern the same
    // file. A directory can be opened read-only and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return R::failure(QStringLiteral("File not found ") + name);
    }
    QFile file;
    // file owns the descriptor only once open succeeds; until then it must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return R::failure(file.errorString());
    }
    QByteArray content = file.readAll();
    // readAll gives back whatever it got before an error, so only the error state tells a cut-off
    // read from a complete or empty file.
    if (file.error() != QFileDevice::NoError) return R::failure(file.errorString());
    return content;
}

Status DocumentsStore::remove(const QString& name) const {
    const Result<QString> path = pathOf(name);
    if (!path) return Status::failure(path.error());
    // unlink never follows a link: a name swapped for one after the check loses only the link.
    const QByteArray encoded = QFile::encodeName(*path);
    struct stat st {};
    // lstat describes the entry itself, so a link shows up as a link and fails the regular-file
    // test below.
    if (::lstat(encoded.constData(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT) return {};
        return Status::failure(QStringLiteral("cannot read ") + name + QStringLiteral(": ") +
                               errnoText(error));
    }
    if (!S_ISREG(st.st_mode))
        return Status::failure(QStringLiteral("Not a stored document: ") + name);
    if (::unlink(encoded.constData()) != 0) {
        const int error = errno;
        // The file may vanish between lstat and unlink; the wanted state is reached, so this is
        // success as above.
        if (error == ENOENT) return {};
        return Status::failure(QStringLiteral("cannot delete ") + name + QStringLiteral(": ") +
                               errnoText(error));
    }
    return {};
}

}  // namespace quorvane
