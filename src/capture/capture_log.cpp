// The file-backed diagnostic capture log.
#include "capture_log.h"

namespace quorvane {

// Appends raw bytes and text lines to one file through the same flushed writes, so both stand in
// the order they were made; with no file open, writes are dropped.
FileCaptureLog::~FileCaptureLog() {
    close();
}

Status FileCaptureLog::open(const QString& path) {
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return Status::failure(
            QStringLiteral("cannot open capture log %1: %2").arg(path, m_file.errorString()));
    }
    return {};
}

void FileCaptureLog::close() {
    if (!m_file.isOpen()) return;
    // Has to come before the close, because writeLine writes nothing once the file is closed.
    writeLine({});
    m_file.close();
}

void FileCaptureLog::writeRaw(QByteArrayView bytes) {
    if (!m_file.isOpen()) return;
    m_file.write(bytes.data(), bytes.size());
    m_file.flush();
}

void FileCaptureLog::writeLine(QStringView text) {
    if (!m_file.isOpen()) return;
    QByteArray line = text.toLatin1();
    line.append('\n');
    m_file.write(line);
    m_file.flush();
}

}  // namespace quorvane
