// ClientSettings over IniText: key names with blanks stay as written and unknown lines survive a
// rewrite.
#include "client_settings.h"

#include "common/ini_text.h"

#include <QDir>
#include <QFile>
#include <QStringList>

namespace quorvane {

namespace {

// Reads and writes named settings in an INI file, keeping nothing in memory but the file's path.
// Every read goes through ReadLocalSetting, which loads the file afresh, and every write through
// writeValues, which loads it, changes the keys and saves the whole text. The typed accessors
// above these two only choose section and key names and convert numbers, so a getter and its
// setter must agree on both the names and the number codes.
const QString kConnection = QStringLiteral("Connection");

}  // namespace

ClientSettings::ClientSettings(const QString& dataDir)
    : m_path(QDir(dataDir).filePath(QString::fromLatin1(kFileName))) {}

QString ClientSettings::ReadLocalSetting(const QString& section, const QString& key,
                                         const QString& defaultValue) const {
    const Result<IniText> ini = IniText::read(m_path);
    // A file that cannot be read gives the default, just as a missing key does; callers of the
    // getters see no error.
    if (!ini) return defaultValue;
    return ini->value(section, key, defaultValue);
}

Status ClientSettings::WriteLocalSetting(const QString& section, const QString& key,
                                         const QString& value) {
    return writeValues(section, {{key, value}});
}

Status ClientSettings::writeValues(const QString& section,
                                   const QList<QPair<QString, QString>>& values) {
    Result<IniText> ini = IniText::read(m_path);
    // Stops before saving, so a failed read cannot lead to a file that holds just the new keys.
    if (!ini) return Status::failure(ini.error());
    for (const auto& [key, value] : values) ini.value().set(section, key, value);
    return ini->save(m_path);
}

int ClientSettings::readInt(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    // The empty default makes toInt fail for a missing key, so that case and text such as "80x"
    // both end at defaultValue. A stored 0 or negative number is valid and is returned.
    const int n = ReadLocalSetting(section, key, QString()).toInt(&ok);
    return ok ? n : defaultValue;
}

ConnectionSettings ClientSettings::connection(int defaultTcp, int defaultHttp) const {
    ConnectionSettings s;
    s.tcpPort = readInt(kConnection, QStringLiteral("TCP"), defaultTcp);
    s.httpPort = readInt(kConnection, QStringLiteral("HTTP"), defaultHttp);
    // Two fallbacks apply: a missing or non-numeric type reads as coLocal, and
    // connectionTypeFromInt maps a number it does not know to coLocal too.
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
    // The codes must match language(), which takes 1 as Arabic and everything else as English.
    return WriteLocalSetting(
        QStringLiteral("Global"), QStringLiteral("GUI"),
        language == Language::Arabic ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace quorvane
