// The raw journal: daily append-only files of the bytes received from the PBX.
#include "raw_journal.h"

#include "common/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace quorvane {

RawJournal::RawJournal(QString folder, Clock clock)
    : m_folder(std::move(folder)), m_clock(std::move(clock)) {}

QString RawJournal::fileName(QDate day) {
    return day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".raw");
}

QStringList RawJournal::files(const QString& folder) {
    static const QRegularExpression kName(QStringLiteral("^\\d{8}\\.raw$"));
    QDir dir(folder);
    // Names are the day as yyyymmdd, so name order is day order.
    const QStringList names = dir.entryList({QStringLiteral("*.raw")}, QDir::Files, QDir::Name);
    QStringList out;
    for (const QString& name : names)
        if (kName.match(name).hasMatch()) out.append(dir.filePath(name));
    return out;
}

Status RawJournal::openFor(QDate day) {
    close();
    if (!QDir().mkpath(m_folder))
        return Status::failure(QStringLiteral("Cannot create the raw journal folder %1")
                                   .arg(QDir::toNativeSeparators(m_folder)));
    m_file.setFileName(QDir(m_folder).filePath(fileName(day)));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        const QString error =
            QStringLiteral("Cannot open the raw journal %1: %2")
                .arg(QDir::toNativeSeparators(m_file.fileName()), m_file.errorString());
        return Status::failure(error);
    }
    m_day = day;
    return {};
}

Status RawJournal::append(QByteArrayView bytes) {
    const QDate today = (m_clock ? m_clock() : systemNow()).date();
    if (!m_file.isOpen() || today != m_day) {
        // The finished day's file goes to disk before the next one starts.
        if (m_file.isOpen()) {
            if (Status s = sync(); !s) return s;
        }
        if (Status s = openFor(today); !s) return s;
    }
    if (bytes.isEmpty()) return {};
    errno = 0;
    const qint64 written = m_file.write(bytes.data(), bytes.size());
    if (written != bytes.size() || !m_file.flush()) {
        const QString error =
            QStringLiteral("Cannot write the raw journal %1: %2")
                .arg(QDir::toNativeSeparators(m_file.fileName()), fileErrorText(m_file, errno));
        // The file may hold part of the bytes; the next append starts on a fresh handle.
        close();
        return Status::failure(error);
    }
    return {};
}

Status RawJournal::sync() {
    if (!m_file.isOpen()) return {};
    if (!m_file.flush() || ::fsync(m_file.handle()) != 0)
        return Status::failure(QStringLiteral("Cannot write the raw journal %1 to disk")
                                   .arg(QDir::toNativeSeparators(m_file.fileName())));
    return {};
}

void RawJournal::close() {
    if (m_file.isOpen()) m_file.close();
    m_day = QDate();
}

}  // namespace quorvane
