// ServerLog: appended text lines of the server, made safe before they are written.
#include "server_log.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// The escape of a character that must not reach the file as it is; empty for the others.
QString escapeOf(char16_t c) {
    switch (c) {
        case u'\r': return QStringLiteral("\\r");
        case u'\n': return QStringLiteral("\\n");
        case u'\t': return QStringLiteral("\\t");
        case 0x2028: return QStringLiteral("\\u2028");
        case 0x2029: return QStringLiteral("\\u2029");
        default: break;
    }
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f))
        return QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    return {};
}

// Opens the log for appending; a new file is made owner-only whatever the umask. -1 on failure.
int openForAppend(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    int fd = ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        return fd;
    }
    if (errno != EEXIST) return -1;
    return ::open(encoded.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
}

}  // namespace

ServerLog::ServerLog(QString path, Clock clock)
    : m_path(std::move(path)), m_clock(std::move(clock)) {}

QString ServerLog::safeLine(const QString& line) {
    QString out;
    out.reserve(std::min<qsizetype>(line.size(), kMaxLineChars) + 16);
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QString escape = escapeOf(line[i].unicode());
        // A surrogate pair stays together.
        const bool pair = escape.isEmpty() && line[i].isHighSurrogate() && i + 1 < size &&
                          line[i + 1].isLowSurrogate();
        const qsizetype width = escape.isEmpty() ? (pair ? 2 : 1) : escape.size();
        if (out.size() + width > kMaxLineChars) {
            qsizetype left = 0;  // code points, a surrogate pair counting once
            for (qsizetype j = i; j < size; ++j)
                if (!(line[j].isLowSurrogate() && j > i && line[j - 1].isHighSurrogate())) ++left;
            out += QStringLiteral("... (") + QString::number(left) +
                   QStringLiteral(" more characters)");
            break;
        }
        if (!escape.isEmpty()) {
            out += escape;
        } else {
            out += line[i];
            if (pair) out += line[++i];
        }
    }
    return out;
}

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
    // One write of the whole line, so that lines of several processes never mix either.
    const QByteArray bytes = safeLine(line).toUtf8() + QByteArrayLiteral("\r\n");
    std::lock_guard lock(m_mutex);
    const int fd = openForAppend(m_path);
    if (fd < 0) return;
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
}

}  // namespace quorvane
