// ServerConfig: the server connection file "<program>.ini" in the server's data folder: the
// ports and transport limits ("Port"), the database ("Connection") and the documents access code
// ("Documents"). Key names with blanks ("Data source", "User name") stay as they are and a
// rewrite keeps what the file holds that this class does not know (IniText).
#pragma once

#include "common/ini_text.h"
#include "common/result.h"
#include "database_settings.h"
#include "net_limits.h"

#include <QList>
#include <QString>

namespace quorvane {

class ServerConfig {
public:
    // The value of Host while no database is configured (also assumed when the key is missing).
    static constexpr char kNoHost[] = "***";

    // Defaults everywhere, data folder "" (relative database files are then taken as given).
    ServerConfig() = default;

    // dataDir + programName + ".ini".
    static QString filePath(const QString& dataDir, const QString& programName);

    // Reads the file at path (UTF-8; lines end in LF or CR LF; "[Section]" headers and
    // "key=value" lines, blanks around names and values ignored; sections and keys compared
    // without regard to case, the first occurrence of a key counting; other lines are kept as
    // they are). A missing file gives the defaults. The data folder becomes the file's folder.
    // Fails when the file cannot be read or a numeric key of "Port" or "Connection" holds
    // something other than a whole number (the error names the file, section and key).
    static Result<ServerConfig> load(const QString& path);

    // Writes every section and line read by load, with the values set since, plus the keys that
    // were set but not present. The text goes to a new file in the same folder, readable and
    // writable by the owner only (0600: it holds database credentials), which then replaces the
    // file at path in one rename; on failure the old file stays and the temporary one is
    // removed. Lines end as they did in the file read (LF for a new file).
    Status save(const QString& path) const;

    // The folder "Data source" of a SQLite database is relative to, ending in "/".
    const QString& dataDir() const { return m_dataDir; }
    void setDataDir(const QString& dir);

    // [Port]
    int tcpPort() const;              // TCP; 0 (default): not configured yet
    int httpPort() const;             // HTTP; 0 (default): no HTTP transport
    qint64 maxFrameBytes() const;     // MaxFrameBytes; largest frame a client may send
    int sessionTimeoutMs() const;     // SessionTimeoutMs; idle HTTP sessions end after this
    QString certificateFile() const;  // Certificate; with Key: TLS, empty: plain TCP and HTTP
    QString keyFile() const;          // Key; with Certificate, both ports speak only TLS
    // The limits against exhaustion of the Port section (docs/server.md, "Limits against
    // exhaustion"); NetLimits' defaults for keys that are missing.
    NetLimits netLimits() const;
    void setTcpPort(int port);
    void setHttpPort(int port);
    void setMaxFrameBytes(qint64 bytes);
    void setSessionTimeoutMs(int ms);
    void setCertificateFile(const QString& path);
    void setKeyFile(const QString& path);

    // [Connection]
    QString host() const;        // Host; kNoHost when missing
    QString dataSource() const;  // Data source: SQLite file or PostgreSQL database name
    QString driver() const;      // Driver: QSQLITE (default) or QPSQL
    int databasePort() const;    // Port: PostgreSQL port, 0 for the driver's default
    // User name and Password, decoded from the password text encoding. A missing key (or an
    // empty value) is the empty text: for SQLite nothing is needed, for PostgreSQL an empty login
    // lets the driver use its defaults (the operating system user, a password file). A stored
    // value that is not in the encoding is an error naming the key.
    Result<QString> userName() const;
    Result<QString> password() const;

    // True when Host is not kNoHost and Data source is not empty.
    bool isDatabaseConfigured() const;

    // The settings to open the configured database: decoded credentials; for SQLite a relative
    // Data source is taken relative to dataDir(). Fails when no database is configured, the
    // driver is neither QSQLITE nor QPSQL, or a credential cannot be decoded.
    Result<DatabaseSettings> databaseSettings() const;

    // Records the database that creation or adoption chose (Host, Data source, Driver, Port and
    // the encoded User name and Password). Fails, changing nothing, when a credential holds a
    // character the password text encoding cannot carry (code 256 or more).
    Status setDatabase(const QString& driver, const QString& host, int port,
                       const QString& dataSource, const QString& login,
                       const QString& loginPassword);
    // Back to "no database configured" (Host = kNoHost); the other keys stay.
    void clearDatabase();

    // [Documents]
    QString docAccessCode() const;  // Access code; kDefaultDocAccessCode when missing
    void setDocAccessCode(const QString& code);
    // Folder: the documents folder the server writes to. It is the server's own setting, so that
    // no client's SQL can move it (setting 2 in the database only mirrors it); empty when the
    // file has none yet.
    QString documentsFolder() const;
    void setDocumentsFolder(const QString& folder);

    // The raw text of a key (sections and keys compared without regard to case); fallback when
    // the key is missing. set() replaces the first occurrence or appends the key to its section
    // (a missing section is appended to the file).
    QString value(const QString& section, const QString& key, const QString& fallback) const;
    void set(const QString& section, const QString& key, const QString& value);

private:
    qint64 number(const QString& section, const QString& key, qint64 fallback) const;
    Result<QString> credential(const QString& key) const;

    IniText m_ini;
    QString m_dataDir;
};

}  // namespace quorvane
