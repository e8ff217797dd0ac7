// IniText: an INI file's lines as read, with typed look-up and in-place setting of one key, and
// an atomic rewrite. Key names keep their blanks ("User name", "Data source"), unknown lines and
// comments survive a rewrite, and lines end as they did in the file read.
#pragma once

#include "result.h"

#include <QList>
#include <QString>

namespace quorvane {

class IniText {
public:
    // A missing file is empty; a file that cannot be read is an error naming it. UTF-8; lines
    // end in LF or CR LF; "[Section]" headers and "key=value" lines, blanks around names and
    // values ignored; lines starting with ";" or "#" are comments.
    static Result<IniText> read(const QString& path);
    static IniText parse(const QString& text);

    // The value of the first occurrence of key in section (both compared without regard to
    // case); fallback when there is none. found, when given, tells which.
    QString value(const QString& section, const QString& key, const QString& fallback = {},
                  bool* found = nullptr) const;
    // Replaces the first occurrence, or adds the key after the last non-blank line of its
    // section (a missing section is added at the end).
    void set(const QString& section, const QString& key, const QString& value);

    // The file's text.
    QString text() const;
    // Writes the text to a new file beside path with the given permissions (0600 for files
    // holding credentials), flushes it to disk and renames it over path in one step. On failure
    // path keeps its old contents and the new file is removed.
    Status save(const QString& path, unsigned permissions = 0644) const;

private:
    struct Line {
        QString text;     // the line as written
        QString section;  // the section it belongs to ("" before the first header)
        QString key;      // empty for headers, comments, blank and other lines
        QString value;
        bool header = false;
    };
    int find(const QString& section, const QString& key) const;

    QList<Line> m_lines;
    bool m_crlf = false;
};

}  // namespace quorvane
