// The server connection file: parsing, typed access with defaults, and the owner-only atomic
// rewrite.
#include "server_config.h"

#include "common/text_codec.h"
#include "server_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <iterator>
#include <limits>
#include <vector>

namespace quorvane {

namespace {

// Wraps the text of the connection file and interprets it on demand. load reads the text and
// checks its numeric keys once; the getters then parse their key again from the held text on each
// call, so a value changed by set shows at once. Setters change only the text in memory, and
// nothing reaches the disk until save. databaseSettings draws on the [Connection] getters and the
// data folder to build what is needed to open the database. The two key tables below tie the check
// in load to what the getters can hold.
const QString kPort = QStringLiteral("Port");
const QString kConnection = QStringLiteral("Connection");
const QString kDocuments = QStringLiteral("Documents");

// 64 MiB (64 * 1024 * 1024).
constexpr qint64 kDefaultMaxFrameBytes = 67108864;
// 20 minutes (20 * 60 * 1000 ms).
constexpr int kDefaultSessionTimeoutMs = 1200000;

// Held as qint64 so that it compares with parsed values without narrowing and matches the other
// arguments of qBound, which must share one type.
constexpr qint64 kMaxInt = std::numeric_limits<int>::max();

// The keys of the transports' limits (NetLimits), declared once: name, field (an int or the one
// qint64).
struct LimitKey {
    const char* key;
    // A pointer to member, so that one loop can fill every int limit of a NetLimits.
    int NetLimits::*field;
};
// Drives both the range check in load and the reading in netLimits, so a new int limit needs only
// an entry here.
const LimitKey kLimitKeys[] = {
    {"ReadTimeoutMs", &NetLimits::readTimeoutMs},
    {"LoginTimeoutMs", &NetLimits::loginTimeoutMs},
    {"KeepAliveTimeoutMs", &NetLimits::keepAliveTimeoutMs},
    {"IdleTimeoutMs", &NetLimits::idleTimeoutMs},
    {"MaxConnections", &NetLimits::maxConnections},
    {"MaxConnectionsPerAddress", &NetLimits::maxConnectionsPerAddress},
    {"MaxSessionsBeforeLogin", &NetLimits::maxSessionsBeforeLogin},
    {"MaxSessionsBeforeLoginPerAddress", &NetLimits::maxSessionsBeforeLoginPerAddress},
};
// Kept out of kLimitKeys because its field is a qint64, which an int member pointer cannot
// address.
constexpr char kMaxBytesBeforeLogin[] = "MaxBytesBeforeLogin";

// The numeric keys load checks, with their largest value.
struct NumericKey {
    // A reference, so it must name a string that outlives the entry, such as the constants above.
    // It also makes entries copyable but not assignable.
    const QString& section;
    const char* key;
    qint64 maximum;
};
// Each maximum fits the type its getter returns: SessionTimeoutMs=3000000000 is refused by load
// rather than narrowed by the cast to int in sessionTimeoutMs.
const NumericKey kNumericKeys[] = {
    {kPort, "TCP", 65535},
    {kPort, "HTTP", 65535},
    {kPort, "MaxFrameBytes", std::numeric_limits<qint64>::max()},
    {kPort, "SessionTimeoutMs", kMaxInt},
    {kPort, kMaxBytesBeforeLogin, std::numeric_limits<qint64>::max()},
    {kConnection, "Port", 65535},
};

}  // namespace

// No separator is added, so dataDir must already end in "/": "/srv/data/" and "app" give
// "/srv/data/app.ini".
QString ServerConfig::filePath(const QString& dataDir, const QString& programName) {
    return dataDir + programName + QStringLiteral(".ini");
}

void ServerConfig::setDataDir(const QString& dir) {
    m_dataDir = dir;
    // An empty folder stays empty: a lone "/" would mean the root, and databaseSettings tests for
    // empty to leave relative paths alone.
    if (!m_dataDir.isEmpty() && !m_dataDir.endsWith(u'/')) m_dataDir += u'/';
}

Result<ServerConfig> ServerConfig::load(const QString& path) {
    ServerConfig config;
    // absolutePath gives no trailing slash for an ordinary folder; setDataDir adds it.
    config.setDataDir(QFileInfo(path).absolutePath());
    Result<IniText> ini = IniText::read(path);
    if (!ini) return Result<ServerConfig>::failure(ini.error());
    config.m_ini = std::move(ini.value());
    std::vector<NumericKey> keys(std::begin(kNumericKeys), std::end(kNumericKeys));
    // The int limits all belong to [Port] and share the largest int as their bound.
    for (const LimitKey& k : kLimitKeys) keys.push_back({kPort, k.key, kMaxInt});
    for (const NumericKey& k : keys) {
        bool found = false;
        const QString text = config.m_ini.value(k.section, QLatin1String(k.key), {}, &found);
        // A missing key is not an error; its getter supplies the default later.
        if (!found) continue;
        bool ok = false;
        const qint64 n = text.toLongLong(&ok);
        // Text that is no number, the empty text included, clears ok. "-1" parses but fails the
        // lower bound, and TCP=70000 fails the upper one.
        if (!ok || n < 0 || n > k.maximum)
            return Result<ServerConfig>::failure(
                path + QStringLiteral(": [") + k.section + QStringLiteral("] ") +
                QLatin1String(k.key) + QStringLiteral(" must be a whole number from 0 to ") +
                QString::number(k.maximum) + QStringLiteral(", not \"") + text + u'"');
    }
    return config;
}

Status ServerConfig::save(const QString& path) const {
    // Owner only: the file holds database credentials.
    return m_ini.save(path, 0600);
}

// The fallback stands in for a missing key only. A key present with an empty value gives the empty
// text, which is why driver and isDatabaseConfigured test for that themselves.
QString ServerConfig::value(const QString& section, const QString& key,
                            const QString& fallback) const {
    return m_ini.value(section, key, fallback);
}

void ServerConfig::set(const QString& section, const QString& key, const QString& value) {
    m_ini.set(section, key, value);
}

// Text that does not parse gives the fallback too. After load this can matter only for keys
// changed through set, which takes any text. No range is checked here.
qint64 ServerConfig::number(const QString& section, const QString& key, qint64 fallback) const {
    bool found = false;
    const QString text = m_ini.value(section, key, {}, &found);
    if (!found) return fallback;
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok ? n : fallback;
}

int ServerConfig::tcpPort() const {
    return static_cast<int>(number(kPort, QStringLiteral("TCP"), 0));
}
int ServerConfig::httpPort() const {
    return static_cast<int>(number(kPort, QStringLiteral("HTTP"), 0));
}
qint64 ServerConfig::maxFrameBytes() const {
    return number(kPort, QStringLiteral("MaxFrameBytes"), kDefaultMaxFrameBytes);
}
int ServerConfig::sessionTimeoutMs() const {
    return static_cast<int>(
        number(kPort, QStringLiteral("SessionTimeoutMs"), kDefaultSessionTimeoutMs));
}
QString ServerConfig::certificateFile() const {
    return value(kPort, QStringLiteral("Certificate"), QString());
}
QString ServerConfig::keyFile() const {
    return value(kPort, QStringLiteral("Key"), QString());
}
// Each field's own default serves as the fallback for its key. The clamp leaves loaded values
// unchanged and catches those set later: -5 becomes 0 and 3000000000 becomes 2147483647.
NetLimits ServerConfig::netLimits() const {
    NetLimits limits;
    for (const LimitKey& k : kLimitKeys)
        limits.*k.field = static_cast<int>(
            qBound(qint64(0), number(kPort, QLatin1String(k.key), limits.*k.field), kMaxInt));
    limits.maxBytesBeforeLogin =
        number(kPort, QLatin1String(kMaxBytesBeforeLogin), limits.maxBytesBeforeLogin);
    return limits;
}
// The port is stored unchecked. Callers must keep to 0 to 65535, since load refuses a saved file
// with any other value.
void ServerConfig::setTcpPort(int port) {
    set(kPort, QStringLiteral("TCP"), QString::number(port));
}
void ServerConfig::setHttpPort(int port) {
    set(kPort, QStringLiteral("HTTP"), QString::number(port));
}
void ServerConfig::setMaxFrameBytes(qint64 bytes) {
    set(kPort, QStringLiteral("MaxFrameBytes"), QString::number(bytes));
}
void ServerConfig::setSessionTimeoutMs(int ms) {
    set(kPort, QStringLiteral("SessionTimeoutMs"), QString::number(ms));
}
void ServerConfig::setCertificateFile(const QString& path) {
    set(kPort, QStringLiteral("Certificate"), path);
}
void ServerConfig::setKeyFile(const QString& path) {
    set(kPort, QStringLiteral("Key"), path);
}

QString ServerConfig::host() const {
    return value(kConnection, QStringLiteral("Host"), QString::fromLatin1(kNoHost));
}
QString ServerConfig::dataSource() const {
    return value(kConnection, QStringLiteral("Data source"), QString());
}
QString ServerConfig::driver() const {
    const QString d = value(kConnection, QStringLiteral("Driver"), QString());
    // Upper case lets "qpsql" in the file match the exact comparisons in databaseSettings.
    return d.isEmpty() ? QStringLiteral("QSQLITE") : d.toUpper();
}
int ServerConfig::databasePort() const {
    return static_cast<int>(number(kConnection, QStringLiteral("Port"), 0));
}

// key is both the name looked up and the name shown in the error, so it must be spelled as in the
// file.
Result<QString> ServerConfig::credential(const QString& key) const {
    const QString stored = value(kConnection, key, QString());
    Result<QString> decoded = decodePasswordText(stored);
    if (!decoded)
        return Result<QString>::failure(QStringLiteral("[Connection] ") + key +
                                        QStringLiteral(" of the server connection file is not "
                                                       "in the password text encoding: ") +
                                        decoded.error());
    return decoded;
}

Result<QString> ServerConfig::userName() const {
    return credential(QStringLiteral("User name"));
}
Result<QString> ServerConfig::password() const {
    return credential(QStringLiteral("Password"));
}

bool ServerConfig::isDatabaseConfigured() const {
    // Host counts for SQLite as well: a missing Host reads as kNoHost and means no database, while
    // an empty one passes. A Data source of blanks alone does not.
    return host() != QLatin1String(kNoHost) && !dataSource().trimmed().isEmpty();
}

Result<DatabaseSettings> ServerConfig::databaseSettings() const {
    if (!isDatabaseConfigured())
        return Result<DatabaseSettings>::failure(QStringLiteral("no database is configured"));
    DatabaseSettings settings;
    settings.driver = driver();
    // setDatabase stores any driver name, so an unknown one is first refused here, before the
    // credentials are decoded.
    if (settings.driver != u"QSQLITE" && settings.driver != u"QPSQL")
        return Result<DatabaseSettings>::failure(QStringLiteral("unknown database driver ") +
                                                 settings.driver);
    const Result<QString> user = userName();
    if (!user) return Result<DatabaseSettings>::failure(user.error());
    const Result<QString> pass = password();
    if (!pass) return Result<DatabaseSettings>::failure(pass.error());
    settings.user = *user;
    settings.password = *pass;
    settings.port = databasePort();
    settings.database = dataSource();
    if (settings.driver == u"QSQLITE") {
        // With the data folder "/srv/data/", "../db/main.sqlite" becomes "/srv/db/main.sqlite". An
        // absolute path is passed on unchanged.
        if (QDir::isRelativePath(settings.database) && !m_dataDir.isEmpty())
            settings.database = QDir::cleanPath(m_dataDir + settings.database);
    } else {
        // Host is handed on only for PostgreSQL; for SQLite it merely marks the database as
        // configured.
        settings.host = host();
    }
    return settings;
}

Status ServerConfig::setDatabase(const QString& driver, const QString& host, int port,
                                 const QString& dataSource, const QString& login,
                                 const QString& loginPassword) {
    // Both credentials are encoded before the first set, so a failure cannot leave a new host
    // beside an old login.
    const Result<QString> user = encodePasswordText(login);
    if (!user)
        return Status::failure(QStringLiteral("the login name cannot be stored: ") + user.error());
    const Result<QString> pass = encodePasswordText(loginPassword);
    if (!pass)
        return Status::failure(QStringLiteral("the login password cannot be stored: ") +
                               pass.error());
    set(kConnection, QStringLiteral("Host"), host);
    set(kConnection, QStringLiteral("Data source"), dataSource);
    set(kConnection, QStringLiteral("User name"), *user);
    set(kConnection, QStringLiteral("Password"), *pass);
    set(kConnection, QStringLiteral("Driver"), driver);
    set(kConnection, QStringLiteral("Port"), QString::number(port));
    return {};
}

// Overwriting Host is enough for isDatabaseConfigured to turn false. The data source and encoded
// credentials remain in the text and are written by the next save.
void ServerConfig::clearDatabase() {
    set(kConnection, QStringLiteral("Host"), QString::fromLatin1(kNoHost));
}

QString ServerConfig::docAccessCode() const {
    return value(kDocuments, QStringLiteral("Access code"),
                 QString::fromLatin1(kDefaultDocAccessCode));
}
QString ServerConfig::documentsFolder() const {
    // Returned as stored: no slash is appended, unlike in setDataDir, and a relative folder is not
    // resolved.
    return value(kDocuments, QStringLiteral("Folder"), QString());
}

void ServerConfig::setDocumentsFolder(const QString& folder) {
    set(kDocuments, QStringLiteral("Folder"), folder);
}

void ServerConfig::setDocAccessCode(const QString& code) {
    set(kDocuments, QStringLiteral("Access code"), code);
}

}  // namespace quorvane
