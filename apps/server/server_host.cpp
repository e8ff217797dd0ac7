// ServerHost: start-up order, database connection and upgrade, transports and shutdown.
#include "server_host.h"

#include "backup/database_image.h"
#include "common/program_folders.h"
#include "database_creation.h"
#include "dbadmin/database_setup.h"
#include "dbadmin/owner_only_files.h"
#include "common/settings_store.h"
#include "dbadmin/sql_guard.h"
#include "server/documents_store.h"
#include "server/net/http_transport.h"
#include "server/net/session_hub.h"
#include "server/net/tcp_transport.h"
#include "server/server_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QStandardPaths>

#include <sys/resource.h>

namespace quorvane {

namespace {

// A session of the host: the server session proper is made at its first call once the database
// is connected; a call that arrives while the server is still starting is refused.
class HostSession : public RpcSession {
public:
    HostSession(const std::atomic<ServerContext*>& context, QString id, QString peer)
        : m_context(context), m_id(std::move(id)), m_peer(std::move(peer)) {}
    CallOutcome call(const QString& className, const QString& method,
                     const QJsonArray& args) override {
        if (!m_session) {
            ServerContext* context = m_context.load();
            if (!context)
                return CallOutcome::failure(CallOutcome::Kind::Refused,
                                            QStringLiteral("The server is starting."));
            m_session = std::make_unique<ServerSession>(*context, m_id, m_peer);
        }
        return m_session->call(className, method, args);
    }
    bool isLoggedIn() const override { return m_session && m_session->isLoggedIn(); }

private:
    const std::atomic<ServerContext*>& m_context;
    QString m_id;
    QString m_peer;  // the client's address, for the waits after failed logins
    std::unique_ptr<ServerSession> m_session;
};

// Raises the soft limit of open descriptors to the hard one: the usual soft limit (1024) is
// about MaxConnections, and every connection takes a descriptor.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

ServerHost::ServerHost(HostOptions options) : m_options(std::move(options)) {
    m_configPath = connectionFilePath(m_options.dataDir);
    m_log = std::make_unique<ServerLog>(
        m_options.dataDir + programBaseName() + QStringLiteral(".LOG"), &systemNow);
}

ServerHost::~ServerHost() {
    stop();
}

QString servingLockPath(const QString& dataDir) {
    return dataDir + programBaseName() + QStringLiteral(".lock");
}

Status ServerHost::start(Questions& questions) {
    // Held while this process runs, so that a restore from the command line can tell that the
    // data folder is being served. A second server on the same folder still starts (it fails on
    // its ports or serves other ones); only the first holds the lock.
    m_servingLock = std::make_unique<QLockFile>(servingLockPath(m_options.dataDir));
    m_servingLock->setStaleLockTime(0);
    if (!m_servingLock->tryLock(0)) m_servingLock.reset();
    emptyFolder(m_options.dataDir + QStringLiteral("Temp"), SubfolderRule::Remove);
    // Files left readable to others (earlier releases, a loose umask) become owner-only.
    for (const QString& line : tightenToOwnerOnly(QStringList{m_log->path(), m_configPath}))
        m_log->WriteServerLog(line);

    Result<ServerConfig> loaded = ServerConfig::load(m_configPath);
    if (!loaded) return Status::failure(loaded.error());
    ServerConfig config = *loaded;

    // Ports: the command line wins; a first start without them asks (and keeps the answer).
    quint16 tcpPort = m_options.tcpPort.value_or(static_cast<quint16>(config.tcpPort()));
    quint16 httpPort = m_options.httpPort.value_or(static_cast<quint16>(config.httpPort()));
    if (!m_options.tcpPort && tcpPort == 0) {
        const auto ports = questions.askPorts();
        if (!ports) return Status::failure(QStringLiteral("no TCP port configured"));
        tcpPort = ports->first;
        httpPort = ports->second;
        config.setTcpPort(tcpPort);
        config.setHttpPort(httpPort);
        if (const Status s = config.save(m_configPath); !s) return s;
    } else if (config.tcpPort() == 0 && tcpPort != 0) {
        // Ports given on the command line are kept as the window's answer is, so that later
        // starts need no options; "any free port" (0) is not kept.
        config.setTcpPort(tcpPort);
        if (m_options.httpPort && httpPort != 0) config.setHttpPort(httpPort);
        if (const Status s = config.save(m_configPath); !s) return s;
    }

    m_hub = std::make_unique<SessionHub>(
        [this](const QString& id, const QString& peer) -> std::unique_ptr<RpcSession> {
            return std::make_unique<HostSession>(m_readyContext, id, peer);
        },
        [this](const QString& line) { m_log->WriteServerLog(line); }, config.sessionTimeoutMs());
    m_hub->setLimits(config.netLimits());
    raiseDescriptorLimit();
    m_tcp = std::make_unique<TcpTransport>(*m_hub);
    m_tcp->setMaxFrameBytes(config.maxFrameBytes());
    m_http = std::make_unique<HttpTransport>(*m_hub);
    m_http->setMaxBodyBytes(config.maxFrameBytes());
    const QHostAddress address(m_options.listenAddress);
    if (Status s = m_tcp->listen(address, tcpPort, config.certificateFile(), config.keyFile());
        !s) {
        m_log->WriteServerLog(QStringLiteral("Could not bind socket. Address and port are already "
                                             "in use: ") +
                              s.error());
        return Status::failure(
            QStringLiteral("Could not bind socket. Address and port are already in use\n") +
            s.error());
    }
    if (Status s = m_http->listen(address, httpPort, config.certificateFile(), config.keyFile());
        !s) {
        m_tcp->shutdown();
        m_log->WriteServerLog(QStringLiteral("Could not bind socket. Address and port are already "
                                             "in use: ") +
                              s.error());
        return Status::failure(
            QStringLiteral("Could not bind socket. Address and port are already in use\n") +
            s.error());
    }

    if (Status s = connectDatabase(questions, config); !s) {
        stop();
        return s;
    }
    const QString tls = m_tcp->usesTls() ? QStringLiteral(" (TLS)") : QString();
    m_log->WriteServerLog(
        QStringLiteral("Server started: TCP port ") + QString::number(m_tcp->serverPort()) + tls +
        QStringLiteral(", HTTP port ") + QString::number(m_http->serverPort()) + tls);
    return {};
}

Result<QString> ServerHost::documentsFolder(SqlDataAccess& data, ServerConfig& config) {
    // The folder is the connection file's: setting 2 "Storage path" in the database only
    // mirrors it, since any logged-in client can change a setting with SQL. A file without one
    // takes the database's setting once (the folder an existing installation uses), or else the
    // "Files" folder of the data folder, and keeps it from then on.
    SettingsStore store(data, m_options.dataDir, {});
    const QString stored = store.ReadSetting(2, QString());
    const bool recorded = !config.documentsFolder().isEmpty();
    // ensureDocumentsFolder turns an empty folder into the data folder's "Files" and makes it.
    const Result<QString> folder =
        ensureDocumentsFolder(recorded ? config.documentsFolder() : stored, m_options.dataDir);
    if (!folder) return folder;
    if (!recorded) {
        config.setDocumentsFolder(*folder);
        if (const Status saved = config.save(m_configPath); !saved)
            return Result<QString>::failure(saved.error());
    }
    if (stored != *folder) {
        if (!stored.isEmpty())
            m_log->WriteServerLog(
                QStringLiteral("Setting 2 (Storage path) in the database names ") + stored +
                QStringLiteral("; the documents folder stays the one of the connection file: ") +
                *folder);
        store.SaveSetting(2, QStringLiteral("Storage path"), *folder);
    }
    return folder;
}

Status ServerHost::connectDatabase(Questions& questions, ServerConfig& config) {
    for (;;) {
        if (!config.isDatabaseConfigured()) {
            if (!questions.createDatabase(config))
                return Status::failure(QStringLiteral("no database is configured"));
            Result<ServerConfig> reread = ServerConfig::load(m_configPath);
            if (!reread) return Status::failure(reread.error());
            config = *reread;
            continue;
        }
        Result<DatabaseSettings> settings = config.databaseSettings();
        Status s = settings ? Status() : Status::failure(settings.error());
        if (settings && settings->driver == u"QSQLITE") {
            const QString& file = settings->database;
            for (const QString& line : tightenToOwnerOnly(
                     QStringList{file, file + QStringLiteral("-wal"), file + QStringLiteral("-shm"),
                                 file + QStringLiteral("-journal")}))
                m_log->WriteServerLog(line);
        }
        // The start-up connection: upgrade first on a connection of its own, then the
        // connection every worker thread opens for itself.
        const QString name = QStringLiteral("qv_server_startup");
        if (s) s = openDatabaseConnection(*settings, name);
        if (s) {
            s = installDatabaseObjects(name);
            SqlDataAccess data(name, true);
            QString folder;  // the documents folder
            if (s) {
                const Result<UpgradeOutcome> upgrade = ProgramUpgrade(data);
                if (!upgrade) {
                    s = Status::failure(upgrade.error());
                } else if (upgrade->upgraded || upgrade->from != upgrade->to) {
                    m_log->WriteServerLog(upgradeCompletedText(upgrade->to, Language::English));
                    questions.showUpgrade(upgrade->from, upgrade->to);
                }
            }
            if (s) {
                if (const Result<bool> super =
                        connectsAsSuperuser(QSqlDatabase::database(name, false));
                    !super)
                    m_log->WriteServerLog(QStringLiteral("Could not tell whether the database "
                                                         "login is a superuser: ") +
                                          super.error());
                else if (*super)
                    m_log->WriteServerLog(QStringLiteral(
                        "Warning: the server logs in to PostgreSQL as a superuser, which can "
                        "read and write the server's files through SQL; give it a login without "
                        "superuser rights"));
                if (const Result<QString> documents = documentsFolder(data, config); !documents)
                    s = Status::failure(documents.error());
                else
                    folder = *documents;
            }
            if (s) runStartupBackup(*settings, data, questions);
            if (s) {
                m_connections = std::make_unique<ThreadConnections>(*settings);
                m_context = std::make_unique<ServerContext>(*m_log, *m_connections,
                                                            m_options.dataDir, &systemNow);
                m_context->setDocumentsFolder(folder);
                m_context->docAccessCode = config.docAccessCode();
                m_readyContext.store(m_context.get());
            }
            {
                QSqlDatabase db = QSqlDatabase::database(name, false);
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
        if (s) return {};
        m_log->WriteServerLog(QStringLiteral("Database connection failed: ") + s.error());
        questions.showError(s.error());
        if (!questions.createDatabase(config)) return s;
        Result<ServerConfig> reread = ServerConfig::load(m_configPath);
        if (!reread) return Status::failure(reread.error());
        config = *reread;
    }
}

void ServerHost::stop() {
    // Sessions first (the hub shuts its transports down), then what they used.
    if (m_hub) m_hub->stop();
    m_readyContext.store(nullptr);
    m_tcp.reset();
    m_http.reset();
    m_hub.reset();
}

quint16 ServerHost::tcpPort() const {
    return m_tcp ? m_tcp->serverPort() : 0;
}
quint16 ServerHost::httpPort() const {
    return m_http ? m_http->serverPort() : 0;
}

void ServerHost::runStartupBackup(const DatabaseSettings& settings, SqlDataAccess& data,
                                  Questions& questions) {
    SettingsStore store(data, m_options.dataDir, {});
    const std::unique_ptr<DatabaseImager> imager = makeDatabaseImager(settings, m_options.dataDir);
    // Reaching this point means the connection file names a database (step "no configured
    // host" of the daily backup cannot apply).
    const DailyBackupResult result =
        runDailyBackup(store, *imager, true, m_options.clock(), questions);
    for (const QString& line : result.log) m_log->WriteServerLog(line);
}

Result<SqlDataAccess*> ServerHost::data() {
    if (!m_connections)
        return Result<SqlDataAccess*>::failure(QStringLiteral("The server is not serving"));
    return m_connections->forThisThread();
}

Result<BackupSettings> ServerHost::backupSettings() {
    const Result<SqlDataAccess*> access = data();
    if (!access) return Result<BackupSettings>::failure(access.error());
    SettingsStore store(**access, m_options.dataDir, {});
    return readBackupSettings(store);
}

Status ServerHost::restoreBackup(const QString& file, int position, BackupQuestions& questions) {
    if (!m_connections) return Status::failure(QStringLiteral("The server is not serving"));
    const std::unique_ptr<DatabaseImager> imager =
        makeDatabaseImager(m_connections->settings(), m_options.dataDir);
    m_log->WriteServerLog(QStringLiteral("Restoring backup set %1 of %2").arg(position).arg(file));
    const Status s = RestoreSQLDataBase(*imager, file, position, questions);
    m_log->WriteServerLog(s ? QStringLiteral("Restore completed")
                            : QStringLiteral("Restore failed: ") + s.error());
    return s;
}

QString ServerHost::databaseVersion() {
    if (!m_connections) return {};
    const Result<SqlDataAccess*> data = m_connections->forThisThread();
    if (!data) return {};
    SettingsStore store(**data, m_options.dataDir, {});
    return store.ReadSetting(1, QString());
}

}  // namespace quorvane
