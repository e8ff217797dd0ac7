// ClientSettings: a small INI reader and writer of its own (the server's connection file has
// one too) so that key names with blanks stay as written and unknown lines survive a rewrite.
#include "client_settings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace quorvane {

namespace {

// The lines of an INI file, as read, with the means to find and set one key.
class IniText {
public:
    // A missing file is empty; a file that cannot be read is an error.
    static Result<IniText> read(const QString& path) {
        IniText ini;
        QFile file(path);
        if (!file.exists()) return ini;
        if (!file.open(QIODevice::ReadOnly))
            return Result<IniText>::failure(QStringLiteral("cannot read ") + path +
                                            QStringLiteral(": ") + file.errorString());
        const QString text = QString::fromUtf8(file.readAll());
        ini.m_crlf = text.contains(QLatin1String("\r\n"));
        ini.m_lines = text.split(u'\n');
        if (!ini.m_lines.isEmpty() && ini.m_lines.last().isEmpty()) ini.m_lines.removeLast();
        for (QString& line : ini.m_lines)
            if (line.endsWith(u'\r')) line.chop(1);
        return ini;
    }

    // The value of the first occurrence of key in section; found tells whether there is one.
    QString value(const QString& section, const QString& key, bool& found) const {
        const int i = find(section, key);
        found = i >= 0;
        if (!found) return {};
        const QString& line = m_lines.at(i);
        return line.mid(line.indexOf(u'=') + 1).trimmed();
    }

    void set(const QString& section, const QString& key, const QString& value) {
        const QString line = key + u'=' + value;
        if (const int i = find(section, key); i >= 0) {
            m_lines[i] = line;
            return;
        }
        // After the last key line of the section, or a new section at the end of the file.
        int header = -1;
        for (int i = 0; i < m_lines.size(); ++i) {
            if (sectionOf(m_lines.at(i)).compare(section, Qt::CaseInsensitive) == 0 &&
                isHeader(m_lines.at(i))) {
                header = i;
                break;
            }
        }
        if (header < 0) {
            m_lines << u'[' + section + u']' << line;
            return;
        }
        int insertAt = header + 1;
        for (int i = header + 1; i < m_lines.size() && !isHeader(m_lines.at(i)); ++i)
            if (!m_lines.at(i).trimmed().isEmpty()) insertAt = i + 1;
        m_lines.insert(insertAt, line);
    }

    Status write(const QString& path) const {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return Status::failure(QStringLiteral("cannot write ") + path + QStringLiteral(": ") +
                                   file.errorString());
        const QString end = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString text;
        for (const QString& line : m_lines) text += line + end;
        file.write(text.toUtf8());
        if (!file.commit())
            return Status::failure(QStringLiteral("cannot write ") + path + QStringLiteral(": ") +
                                   file.errorString());
        return {};
    }

private:
    static bool isHeader(const QString& line) {
        const QString t = line.trimmed();
        return t.startsWith(u'[') && t.endsWith(u']');
    }
    static QString sectionOf(const QString& headerLine) {
        const QString t = headerLine.trimmed();
        return t.mid(1, t.size() - 2).trimmed();
    }
    // The line index of the first "key=value" of section; -1 when there is none.
    int find(const QString& section, const QString& key) const {
        QString current;
        for (int i = 0; i < m_lines.size(); ++i) {
            const QString& line = m_lines.at(i);
            if (isHeader(line)) {
                current = sectionOf(line);
                continue;
            }
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0 || line.trimmed().startsWith(u';')) continue;
            if (current.compare(section, Qt::CaseInsensitive) == 0 &&
                line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                return i;
        }
        return -1;
    }

    QStringList m_lines;
    bool m_crlf = false;
};

const QString kConnection = QStringLiteral("Connection");

}  // namespace

ClientSettings::ClientSettings(const QString& dataDir)
    : m_path(QDir(dataDir).filePath(QString::fromLatin1(kFileName))) {}

QString ClientSettings::ReadLocalSetting(const QString& section, const QString& key,
                                         const QString& defaultValue) const {
    const Result<IniText> ini = IniText::read(m_path);
    if (!ini) return defaultValue;
    bool found = false;
    const QString value = ini->value(section, key, found);
    return found ? value : defaultValue;
}

Status ClientSettings::WriteLocalSetting(const QString& section, const QString& key,
                                         const QString& value) {
    return writeValues(section, {{key, value}});
}

Status ClientSettings::writeValues(const QString& section,
                                   const QList<QPair<QString, QString>>& values) {
    Result<IniText> ini = IniText::read(m_path);
    if (!ini) return Status::failure(ini.error());
    for (const auto& [key, value] : values) ini.value().set(section, key, value);
    return ini->write(m_path);
}

int ClientSettings::readInt(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int n = ReadLocalSetting(section, key, QString()).toInt(&ok);
    return ok ? n : defaultValue;
}

ConnectionSettings ClientSettings::connection(int defaultTcp, int defaultHttp) const {
    ConnectionSettings s;
    s.tcpPort = readInt(kConnection, QStringLiteral("TCP"), defaultTcp);
    s.httpPort = readInt(kConnection, QStringLiteral("HTTP"), defaultHttp);
    s.type = connectionTypeFromInt(readInt(kConnection, QStringLiteral("Type"), coLocal));
    s.host = ReadLocalSetting(kConnection, QStringLiteral("Host"), QString());
    s.path = ReadLocalSetting(kConnection, QStringLiteral("Path"), QString());
    return s;
}

Status ClientSettings::setConnection(const ConnectionSettings& settings) {
    return writeValues(kConnection, {{QStringLiteral("TCP"), QString::number(settings.tcpPort)},
                                     {QStringLiteral("HTTP"), QString::number(settings.httpPort)},
                                     {QStringLiteral("Type"), QString::number(settings.type)},
                                     {QStringLiteral("Host"), settings.host},
                                     {QStringLiteral("Path"), settings.path}});
}

QString ClientSettings::lastUserName() const {
    return ReadLocalSetting(QStringLiteral("Login"), QStringLiteral("User name"), QString());
}

Status ClientSettings::setLastUserName(const QString& name) {
    return WriteLocalSetting(QStringLiteral("Login"), QStringLiteral("User name"), name);
}

Language ClientSettings::language() const {
    return readInt(QStringLiteral("Global"), QStringLiteral("GUI"), 0) == 1 ? Language::Arabic
                                                                            : Language::English;
}

Status ClientSettings::setLanguage(Language language) {
    return WriteLocalSetting(
        QStringLiteral("Global"), QStringLiteral("GUI"),
        language == Language::Arabic ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace quorvane
