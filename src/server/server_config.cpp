// The server connection file: parsing, typed access with defaults, and the owner-only atomic
// rewrite.
#include "server_config.h"

#include "common/text_codec.h"
#include "server_context.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <limits>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

const QString kPort = QStringLiteral("Port");
const QString kConnection = QStringLiteral("Connection");
const QString kDocuments = QStringLiteral("Documents");

constexpr qint64 kDefaultMaxFrameBytes = 67108864;
constexpr int kDefaultSessionTimeoutMs = 1200000;

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The numeric keys load checks, with their largest value.
struct NumericKey {
    const QString& section;
    const char* key;
    qint64 maximum;
};
const NumericKey kNumericKeys[] = {
    {kPort, "TCP", 65535},
    {kPort, "HTTP", 65535},
    {kPort, "MaxFrameBytes", std::numeric_limits<qint64>::max()},
    {kPort, "SessionTimeoutMs", std::numeric_limits<int>::max()},
    {kConnection, "Port", 65535},
};

Status systemError(const QString& what, const QString& path) {
    return Status::failure(what + QStringLiteral(" ") + path + QStringLiteral(": ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
}

}  // namespace

QString ServerConfig::filePath(const QString& dataDir, const QString& programName) {
    return dataDir + programName + QStringLiteral(".ini");
}

void ServerConfig::setDataDir(const QString& dir) {
    m_dataDir = dir;
    if (!m_dataDir.isEmpty() && !m_dataDir.endsWith(u'/')) m_dataDir += u'/';
}

Result<ServerConfig> ServerConfig::load(const QString& path) {
    ServerConfig config;
    config.setDataDir(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.exists()) return config;
    if (!file.open(QIODevice::ReadOnly))
        return Result<ServerConfig>::failure(QStringLiteral("cannot read ") + path +
                                             QStringLiteral(": ") + file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    config.m_crlf = text.contains(QLatin1String("\r\n"));
    QStringList lines = text.split(u'\n');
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
            if (eq > 0) {
                line.key = trimmed.left(eq).trimmed();
                line.value = trimmed.mid(eq + 1).trimmed();
            }
        }
        line.section = section;
        config.m_lines << line;
    }
    for (const NumericKey& k : kNumericKeys) {
        const int at = config.find(k.section, QLatin1String(k.key));
        if (at < 0) continue;
        bool ok = false;
        const qint64 n = config.m_lines[at].value.toLongLong(&ok);
        if (!ok || n < 0 || n > k.maximum)
            return Result<ServerConfig>::failure(
                path + QStringLiteral(": [") + k.section + QStringLiteral("] ") +
                QLatin1String(k.key) + QStringLiteral(" must be a whole number from 0 to ") +
                QString::number(k.maximum) + QStringLiteral(", not \"") + config.m_lines[at].value +
                u'"');
    }
    return config;
}

Status ServerConfig::save(const QString& path) const {
    const QString eol = m_crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const Line& line : m_lines) text += line.text + eol;
    const QByteArray bytes = text.toUtf8();

    // mkstemp creates the file with mode 0600, in the target's folder so the rename stays on
    // one file system and replaces the old file in one step.
    QByteArray tmpl = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return systemError(QStringLiteral("cannot create a file beside"), path);
    const QString tmpPath = QFile::decodeName(tmpl);
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const Status s = systemError(QStringLiteral("cannot write"), tmpPath);
            ::close(fd);
            ::unlink(tmpl.constData());
            return s;
        }
        written += n;
    }
    if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) {
        const Status s = systemError(QStringLiteral("cannot write"), tmpPath);
        ::close(fd);
        ::unlink(tmpl.constData());
        return s;
    }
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

int ServerConfig::find(const QString& section, const QString& key) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (!line.key.isEmpty() && sameName(line.section, section) && sameName(line.key, key))
            return i;
    }
    return -1;
}

QString ServerConfig::value(const QString& section, const QString& key,
                            const QString& fallback) const {
    const int at = find(section, key);
    return at < 0 ? fallback : m_lines[at].value;
}

void ServerConfig::set(const QString& section, const QString& key, const QString& value) {
    if (const int at = find(section, key); at >= 0) {
        Line& line = m_lines[at];
        line.value = value;
        line.text = line.key + u'=' + value;
        return;
    }
    Line line;
    line.key = key;
    line.value = value;
    line.text = key + u'=' + value;
    // After the last non-blank line of the section, so a blank line before the next header stays.
    int after = -1;
    QString sectionName = section;
    for (int i = 0; i < m_lines.size(); ++i) {
        const Line& l = m_lines[i];
        if (!sameName(l.section, section)) continue;
        if (l.header) sectionName = l.section;
        if (l.header || !l.text.trimmed().isEmpty()) after = i;
    }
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

qint64 ServerConfig::number(const QString& section, const QString& key, qint64 fallback) const {
    const int at = find(section, key);
    if (at < 0) return fallback;
    bool ok = false;
    const qint64 n = m_lines[at].value.toLongLong(&ok);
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
    return d.isEmpty() ? QStringLiteral("QSQLITE") : d.toUpper();
}
int ServerConfig::databasePort() const {
    return static_cast<int>(number(kConnection, QStringLiteral("Port"), 0));
}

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
    return host() != QLatin1String(kNoHost) && !dataSource().trimmed().isEmpty();
}

Result<DatabaseSettings> ServerConfig::databaseSettings() const {
    if (!isDatabaseConfigured())
        return Result<DatabaseSettings>::failure(QStringLiteral("no database is configured"));
    DatabaseSettings settings;
    settings.driver = driver();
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
        if (QDir::isRelativePath(settings.database) && !m_dataDir.isEmpty())
            settings.database = QDir::cleanPath(m_dataDir + settings.database);
    } else {
        settings.host = host();
    }
    return settings;
}

Status ServerConfig::setDatabase(const QString& driver, const QString& host, int port,
                                 const QString& dataSource, const QString& login,
                                 const QString& loginPassword) {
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

void ServerConfig::clearDatabase() {
    set(kConnection, QStringLiteral("Host"), QString::fromLatin1(kNoHost));
}

QString ServerConfig::docAccessCode() const {
    return value(kDocuments, QStringLiteral("Access code"),
                 QString::fromLatin1(kDefaultDocAccessCode));
}
void ServerConfig::setDocAccessCode(const QString& code) {
    set(kDocuments, QStringLiteral("Access code"), code);
}

}  // namespace quorvane
