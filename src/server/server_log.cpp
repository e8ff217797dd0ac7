// ServerLog: appended text lines of the server.
#include "server_log.h"

#include <QFile>

namespace quorvane {

ServerLog::ServerLog(QString path, Clock clock)
    : m_path(std::move(path)), m_clock(std::move(clock)) {}

void ServerLog::WriteServerLog(const QString& text) {
    const DateTime now = m_clock ? m_clock() : systemNow();
    const QTime t = now.time();
    append(QString::number(dateNumber(now.date())) + u':' +
           QString::number(timeNumber(t.hour(), t.minute())) + QStringLiteral(": ") + text);
}

void ServerLog::WriteLogLine(const QString& text) {
    int blanks = 0;
    {
        std::lock_guard lock(m_mutex);
        blanks = m_indentation;
    }
    append(QString(blanks, u' ') + text);
}

void ServerLog::setIndentation(int blanks) {
    std::lock_guard lock(m_mutex);
    m_indentation = blanks < 0 ? 0 : blanks;
}

void ServerLog::append(const QString& line) {
    std::lock_guard lock(m_mutex);
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write(line.toUtf8());
    file.write("\r\n");
}

}  // namespace quorvane
