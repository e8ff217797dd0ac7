// ServerLog: the server's log file "<program>.LOG" in its data folder, appended line by line from
// any thread, created when missing (owner-only, mode 0600) and never rotated. Texts often carry
// what clients sent (user names, SQL), so a text can never add a line of its own or flood the
// file: control characters are written as visible escapes and long lines are cut.
#pragma once

#include "common/date_time.h"

#include <QString>

#include <mutex>

namespace quorvane {

class ServerLog {
public:
    // path: the log file. clock gives the date and time of WriteServerLog lines.
    ServerLog(QString path, Clock clock);

    // The longest line written, in characters, before the marker of what was cut.
    static constexpr int kMaxLineChars = 2000;

    // Appends date number + ":" + time number (hour * 100 + minute, no leading zeros) + ": " +
    // text as one line ending in CR LF. A write that fails is dropped: logging never stops the
    // server. Every line is first made safe (safeLine).
    void WriteServerLog(const QString& text);
    // Appends text preceded by as many blanks as the current indentation, made safe likewise.
    void WriteLogLine(const QString& text);
    void setIndentation(int blanks);

    const QString& path() const { return m_path; }

    // line as it is written: CR, LF and tab as "\r", "\n", "\t"; the other C0 controls, DEL and
    // the C1 controls (U+0080..U+009F) as "\x" + two lower-case hexadecimal digits ("\x1b");
    // U+2028 and U+2029 as "\u2028" and "\u2029". Other characters, backslashes included, stay
    // as they are. A result longer than kMaxLineChars is cut there (never inside an escape or a
    // surrogate pair) and followed by "... (N more characters)", N counting the characters
    // (code points) of line left out.
    static QString safeLine(const QString& line);

private:
    void append(const QString& line);

    QString m_path;
    Clock m_clock;
    std::mutex m_mutex;  // one writer at a time; lines never interleave
    int m_indentation = 0;
};

}  // namespace quorvane
