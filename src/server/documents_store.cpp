// The documents folder: generated names, and path checks before every file operation.
#include "documents_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

namespace quorvane {

namespace {

QString withSlash(QString folder) {
    if (!folder.endsWith(u'/')) folder += u'/';
    return folder;
}

}  // namespace

Result<QString> ensureDocumentsFolder(const QString& configured, const QString& dataDir) {
    const QString trimmed = configured.trimmed();
    const bool unset = trimmed.isEmpty() || trimmed == u"/" || trimmed == u"\\";
    const QString folder = withSlash(unset ? withSlash(dataDir) + QStringLiteral("Files")
                                           : QDir::fromNativeSeparators(trimmed));
    if (!QDir().mkpath(folder))
        return Result<QString>::failure(QStringLiteral("cannot create the documents folder ") +
                                        folder);
    return folder;
}

DocumentsStore::DocumentsStore(QString folder) : m_folder(withSlash(std::move(folder))) {}

QString DocumentsStore::newDocumentName() {
    return QString::fromLatin1(QUuid::createUuid().toRfc4122().toHex()).toUpper();
}

Result<QString> DocumentsStore::pathOf(const QString& name) const {
    using R = Result<QString>;
    const QString refused = QStringLiteral("Refused document path: ") + name;
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(u'\\') || name.contains(QChar(0)))
        return R::failure(refused);
    const QString folder = QFileInfo(m_folder).canonicalFilePath();
    if (folder.isEmpty())
        return R::failure(QStringLiteral("The documents folder does not exist: ") + m_folder);
    const QString path = folder + u'/' + name;
    const QFileInfo info(path);
    if (info.isSymLink()) return R::failure(refused);
    if (info.exists() && QFileInfo(info.canonicalFilePath()).absolutePath() != folder)
        return R::failure(refused);
    return path;
}

Result<QString> DocumentsStore::checkIn(const QByteArray& data) const {
    const QString name = newDocumentName();
    const Result<QString> path = pathOf(name);
    if (!path) return path;
    // Written under a temporary name and renamed, so a failed upload leaves no file behind.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return Result<QString>::failure(file.errorString());
    return name;
}

Result<QByteArray> DocumentsStore::read(const QString& name) const {
    const Result<QString> path = pathOf(name);
    if (!path) return Result<QByteArray>::failure(path.error());
    QFile file(*path);
    if (!QFileInfo(*path).isFile())
        return Result<QByteArray>::failure(QStringLiteral("File not found ") + name);
    if (!file.open(QIODevice::ReadOnly)) return Result<QByteArray>::failure(file.errorString());
    return file.readAll();
}

Status DocumentsStore::remove(const QString& name) const {
    const Result<QString> path = pathOf(name);
    if (!path) return Status::failure(path.error());
    const QFileInfo info(*path);
    if (!info.exists()) return {};
    if (!info.isFile()) return Status::failure(QStringLiteral("Not a stored document: ") + name);
    QFile file(*path);
    if (!file.remove()) return Status::failure(file.errorString());
    return {};
}

}  // namespace quorvane
