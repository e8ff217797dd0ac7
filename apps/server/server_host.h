// ServerHost: the start-up, serving and shutdown of QuorvaneSvr, shared by the tray program and
// the headless service. Questions that a window would ask come through the Questions interface,
// which the tray program answers with windows and the service with its command-line options.
#pragma once

#include "backup/backup_jobs.h"
#include "common/date_time.h"
#include "common/result.h"
#include "server/database_settings.h"
#include "server/server_config.h"
#include "server/server_context.h"
#include "server/server_log.h"

#include <QLockFile>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace quorvane {

class SessionHub;
class TcpTransport;
class HttpTransport;

// The server's folders and the start-up options given on the command line.
struct HostOptions {
    QString dataDir;                  // ends with "/"
    std::optional<quint16> tcpPort;   // overrides "Port"/"TCP"; 0 = any free port
    std::optional<quint16> httpPort;  // overrides "Port"/"HTTP"; 0 = any free port
    QString listenAddress = QStringLiteral("0.0.0.0");
    Clock clock = &systemNow;  // "today" of the daily backup
};

// The lock a serving QuorvaneSvr holds on its data folder; a restore from the command line
// refuses while another process holds it.
QString servingLockPath(const QString& dataDir);

// The daily backup's questions and progress (BackupQuestions) come through here too.
class Questions : public BackupQuestions {
public:
    // The ports when none are configured; nullopt ends the program (the window was cancelled).
    virtual std::optional<std::pair<quint16, quint16>> askPorts() = 0;
    // Creates or adopts a database and writes the connection file; false ends the program.
    virtual bool createDatabase(ServerConfig& config) = 0;
    // A failure the user must see before the program goes on or ends.
    virtual void showError(const QString& text) = 0;
    // The version upgrade moved the database from one version to another.
    virtual void showUpgrade(const QString& from, const QString& to) = 0;
};

class ServerHost {
public:
    explicit ServerHost(HostOptions options);
    ~ServerHost();

    // Runs the start-up: temporary folder, ports, transports, database (creation when none is
    // configured, then the version upgrade), documents folder. An error ends the program: the
    // caller prints or shows it.
    Status start(Questions& questions);
    // Stops the transports, waits for running calls and ends every session.
    void stop();

    quint16 tcpPort() const;
    quint16 httpPort() const;
    ServerLog& log() { return *m_log; }
    const QString& configPath() const { return m_configPath; }
    // Setting 1 "Version" of the database, "" when it cannot be read (About window).
    QString databaseVersion();
    // The database access of the calling thread (the tray's windows), once serving.
    Result<SqlDataAccess*> data();
    // The backup settings as stored now ("BackupPath" and the others).
    Result<BackupSettings> backupSettings();
    // Restores a set of a monthly file into the served database (RestoreSQLDataBase); the
    // caller ends the program on success.
    Status restoreBackup(const QString& file, int position, BackupQuestions& questions);

private:
    Status connectDatabase(Questions& questions, ServerConfig& config);
    // The documents folder from the connection file (recorded there at the first start), with
    // setting 2 of the database brought in line with it.
    Result<QString> documentsFolder(SqlDataAccess& data, ServerConfig& config);
    // The daily backup, run once the database is connected and before clients are served.
    void runStartupBackup(const DatabaseSettings& settings, SqlDataAccess& data,
                          Questions& questions);

    HostOptions m_options;
    QString m_configPath;
    std::unique_ptr<ServerLog> m_log;
    std::unique_ptr<QLockFile> m_servingLock;
    std::unique_ptr<ThreadConnections> m_connections;
    std::unique_ptr<ServerContext> m_context;
    std::atomic<ServerContext*> m_readyContext{nullptr};  // set once the database is connected
    std::unique_ptr<SessionHub> m_hub;
    std::unique_ptr<TcpTransport> m_tcp;
    std::unique_ptr<HttpTransport> m_http;
};

}  // namespace quorvane
