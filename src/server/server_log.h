// ServerLog: the server's log file "<program>.LOG" in its data folder, appended line by line from
// any thread, created when missing and never rotated.
#pragma once

#include "common/date_time.h"

#include <QString>

#include <mutex>

namespace quorvane {

class ServerLog {
public:
    // path: the log file. clock gives the date and time of WriteServerLog lines.
    ServerLog(QString path, Clock clock);

    // Appends date number + ":" + time number (hour * 100 + minute, no leading zeros) + ": " +
    // text as one line. A write that fails is dropped: logging never stops the server.
    void WriteServerLog(const QString& text);
    // Appends text preceded by as many blanks as the current indentation.
    void WriteLogLine(const QString& text);
    void setIndentation(int blanks);

    const QString& path() const { return m_path; }

private:
    void append(const QString& line);

    QString m_path;
    Clock m_clock;
    std::mutex m_mutex;  // one writer at a time; lines never interleave
    int m_indentation = 0;
};

}  // namespace quorvane
