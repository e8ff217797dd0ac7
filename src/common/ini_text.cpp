// IniText: parsing, look-up, setting and the atomic rewrite of an INI file.
#include "ini_text.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

Status systemError(const QString& what, const QString& path) {
    // Reads errno, so it has to run before close, unlink or another call can change it.
    return Status::failure(what + QStringLiteral(" ") + path + QStringLiteral(": ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

Result<IniText> IniText::read(const QString& path) {
    QFile file(path);
    if (!file.exists()) return IniText{};
    if (!file.open(QIODevice::ReadOnly))
        return Result<IniText>::failure(QStringLiteral("cannot read ") + path +
                                        QStringLiteral(": ") + file.errorString());
    return parse(QString::fromUtf8(file.readAll()));
}

IniText IniText::parse(const QString& text) {
    IniText ini;
    // A single CR LF anywhere makes text() end every line that way.
    ini.m_crlf = text.contains(QLatin1String("\r\n"));
    QStringList lines = text.split(u'\n');
    // "a=1" with a line end splits into "a=1" and an empty piece. Kept, that piece would add a
    // blank line at each save.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();  // the final line end
    QString section;
    for (QString raw : lines) {
        if (raw.endsWith(u'\r')) raw.chop(1);
        Line line;
        line.text = raw;
        const QString trimmed = raw.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            section = trimmed.mid(1, trimmed.size() - 2).trimmed();
            line.header = true;
        } else if (!trimmed.startsWith(u';') && !trimmed.startsWith(u'#')) {
            const qsizetype eq = trimmed.indexOf(u'=');
            // Only the first "=" separates, so "a=b=c" has the value "b=c". A line that starts
            // with "=" gets no key and is kept as plain text.
            if (eq > 0) {
                line.key = trimmed.left(eq).trimmed();
                line.value = trimmed.mid(eq + 1).trimmed();
            }
        }
        // A header line carries the name of its own section too; set() relies on this to find
        // sections that have no keys yet.
        line.section = section;
        ini.m_lines << line;
    }
    return ini;
}

int IniText::find(const QString& section, const QString& key) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        // Without the test for an empty key, looking up an empty name would match headers,
        // comments and blank lines.
        if (!line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key))
            return i;
    }
    return -1;
}

QString IniText::value(const QString& section, const QString& key, const QString& fallback,
                       bool* found) const {
    const int at = find(section, key);
    // Lets a caller tell a key with an empty value from a missing key, which the returned text
    // alone cannot show.
    if (found) *found = at >= 0;
    return at < 0 ? fallback : m_lines[at].value;
}

void IniText::set(const QString& section, const QString& key, const QString& value) {
    if (const int at = find(section, key); at >= 0) {
        Line& line = m_lines[at];
        line.value = value;
        // The key keeps the spelling of the file but the line is rebuilt, so "Port = 5" set to 6
        // becomes "Port=6". text() writes only the text field, so it must change together with
        // value.
        line.text = line.key + u'=' + value;
        return;
    }
    Line line;
    line.key = key;
    line.value = value;
    line.text = key + u'=' + value;
    // After the last non-blank line of the section, so a blank line before the next header stays.
    int after = -1;
    // Takes over the spelling of the section's header, so a new key is filed under the name the
    // file uses.
    QString sectionName = section;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (!sameName(l.section, section)) continue;
        if (l.header) sectionName = l.section;
        // The header counts as well, so a key can be added to an empty section. When a section
        // occurs more than once, the key goes into its last block.
        if (l.header || !l.text.trimmed().isEmpty()) after = i;
    }
    // The unnamed section has no header to create: with no lines of its own, after stays -1 and
    // the key becomes the first line of the file.
    if (after < 0 && !section.isEmpty()) {
        Line header;
        header.header = true;
        header.section = section;
        header.text = u'[' + section + u']';
        m_lines << header;
        after = static_cast<int>(m_lines.size()) - 1;
    }
    line.section = sectionName;
    m_lines.insert(after + 1, line);
}

QString IniText::text() const {
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    // The last line gets a line end too, even if the text read had none.
    for (const Line& line : m_lines) text += line.text + eol;
    return text;
}

Status IniText::save(const QString& path, unsigned permissions) const {
    const QByteArray bytes = text().toUtf8();
    // The new file sits in the target's folder so that the rename stays on one file system and
    // replaces the old file in one step; mkstemp creates it readable by the owner only.
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    // mkstemp writes the chosen name into tmpl, which is why tmpPath is taken from it only
    // afterwards.
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return systemError(QStringLiteral("cannot create a file beside"), path);
    const QString tmpPath = QFile::decodeName(tmpl);
    const auto fail = [&](const QString& what, const QString& which) {
        // The message is built first because close and unlink may overwrite errno.
        const Status s = systemError(what, which);
        if (fd >= 0) ::close(fd);
        ::unlink(tmpl.constData());
        return s;
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // A write interrupted by a signal is repeated; a short write only advances written, and
        // the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(QStringLiteral("cannot write"), tmpPath);
        written += n;
    }
    // Both steps come before the rename: the file must have its final permissions when it appears
    // under path, and its data must be on disk before it replaces the old contents.
    if (::fchmod(fd, static_cast<mode_t>(permissions)) != 0 || ::fsync(fd) != 0)
        return fail(QStringLiteral("cannot write"), tmpPath);
    // A failed close is handled here and not through fail(), which would close the descriptor a
    // second time; by then its number could belong to another open file.
    if (::close(fd) != 0) {
        const Status s = systemError(QStringLiteral("cannot write"), tmpPath);
        ::unlink(tmpl.constData());
        return s;
    }
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const Status s = systemError(QStringLiteral("cannot replace"), path);
        ::unlink(tmpl.constData());
        return s;
    }
    return {};
}

}  // namespace quorvane
