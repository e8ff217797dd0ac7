// ClientSettings: the client's settings file "QuorvaneClient.ini" in its data folder: the server
// connection ("Connection"), the last user name ("Login") and the interface language
// ("Global"). Other sections (window positions, grid columns) are kept as they are.
#pragma once

#include "common/language.h"
#include "common/result.h"
#include "connection_params.h"

#include <QString>

namespace quorvane {

// The stored connection of section "Connection".
struct ConnectionSettings {
    int tcpPort = 0;                // TCP; 0 = not set
    int httpPort = 0;               // HTTP; 0 = not set
    ConnectionType type = coLocal;  // Type
    QString host;                   // Host (network and internet)
    QString path;                   // Path: URL path (internet)
};

class ClientSettings {
public:
    static constexpr char kFileName[] = "QuorvaneClient.ini";

    // dataDir is the client's data folder (with or without a final separator).
    explicit ClientSettings(const QString& dataDir);

    const QString& filePath() const { return m_path; }

    // Each call reads the file, reads or writes one value, and is done: changes made by another
    // program in between are seen. The file is UTF-8 text with "[Section]" headers and
    // "key=value" lines; sections and keys are compared without regard to case and key names
    // keep their blanks ("User name"). A missing file or key gives defaultValue.
    QString ReadLocalSetting(const QString& section, const QString& key,
                             const QString& defaultValue) const;
    // Replaces the first occurrence of the key or appends it to its section (a missing section
    // is appended); every other line stays as it was. The text goes to a temporary file that
    // replaces the file in one rename. Fails with the file's error text, leaving the file as it
    // was.
    Status WriteLocalSetting(const QString& section, const QString& key, const QString& value);

    // Section "Connection". A port or type that is missing or not a whole number takes its
    // default (the ports: defaultTcp and defaultHttp, the current ports of the caller).
    ConnectionSettings connection(int defaultTcp = 0, int defaultHttp = 0) const;
    // Writes the five keys in one rewrite of the file.
    Status setConnection(const ConnectionSettings& settings);

    // Section "Login", key "User name": the last user who logged in.
    QString lastUserName() const;
    Status setLastUserName(const QString& name);

    // Section "Global", key "GUI": 1 is Arabic, any other value English.
    Language language() const;
    Status setLanguage(Language language);

private:
    int readInt(const QString& section, const QString& key, int defaultValue) const;
    // Writes several keys of one section in one rewrite.
    Status writeValues(const QString& section, const QList<QPair<QString, QString>>& values);

    QString m_path;
};

}  // namespace quorvane
