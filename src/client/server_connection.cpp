// ServerConnection: parameters to a TCP or HTTP client, connect, version check, stubs.
#include "server_connection.h"

namespace quorvane {

// Turns connection settings into one live client, checked by a version call, and the two stubs
// that call through it. ServerConnect supplies the remembered ports as defaults and hands over to
// connectWith, which drops the old connection, builds the parameter list, has targetOf reduce it
// to a target and opens a TCP or HTTP client. The client, the stubs and the version text are
// stored only after the server has answered, so a failed attempt leaves the object disconnected.
ServerConnection::ServerConnection(TraceWriter trace) : m_trace(std::move(trace)) {}

ServerConnection::~ServerConnection() {
    disconnect();
}

void ServerConnection::trace(const QString& line) const {
    if (m_trace) m_trace(line);
}

Result<ConnectionTarget> ServerConnection::targetOf(const QStringList& params) {
    using R = Result<ConnectionTarget>;
    ConnectionTarget t;
    QString urlPath;
    int port = 0;
    for (const QString& param : params) {
        const qsizetype eq = param.indexOf(u'=');
        // Skips an entry without "=" or with nothing before it: "=5" gives eq 0 and is ignored.
        if (eq <= 0) continue;
        const QString name = param.left(eq).trimmed();
        const QString value = param.mid(eq + 1).trimmed();
        const auto is = [&](const char* n) {
            return name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0;
        };
        if (is("CommunicationProtocol")) {
            if (value.compare(u"http", Qt::CaseInsensitive) == 0)
                t.http = true;
            else if (value.compare(u"tcp/ip", Qt::CaseInsensitive) == 0)
                t.http = false;
            else
                return R::failure(QStringLiteral("unknown communication protocol ") + value);
        } else if (is("Port")) {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                return R::failure(QStringLiteral("invalid port ") + value);
        } else if (is("HostName")) {
            t.host = value;
        } else if (is("URLPath")) {
            urlPath = value;
        }
    }
    if (t.host.isEmpty() || t.host.compare(u"LocalHost", Qt::CaseInsensitive) == 0)
        t.host = QStringLiteral("127.0.0.1");
    // port is still 0 unless a Port entry passed the range check, so 0 means "not given" and the
    // cast loses nothing. The default is chosen after the loop because the protocol may be listed
    // after the port.
    t.port = port > 0 ? static_cast<quint16>(port) : (t.http ? kDefaultHttpPort : kDefaultTcpPort);
    // The server's methods sit under "<URLPath>/datasnap/rest/".
    while (urlPath.startsWith(u'/')) urlPath.remove(0, 1);
    // "/app" loses its leading slash, gains a final one and gives the context "app/datasnap/"; an
    // empty path gives "datasnap/".
    if (!urlPath.isEmpty() && !urlPath.endsWith(u'/')) urlPath += u'/';
    t.context = urlPath + QStringLiteral("datasnap/");
    return t;
}

Status ServerConnection::ServerConnect(const ClientSettings& settings) {
    trace(QStringLiteral("TDM.ServerConnect"));
    const ConnectionSettings s = settings.connection(m_currentTcpPort, m_currentHttpPort);
    // Kept before the attempt, so they are the defaults of the next read even if this connect
    // fails.
    m_currentTcpPort = s.tcpPort;
    m_currentHttpPort = s.httpPort;
    if (const Status c = connectWith(s); !c)
        return Status::failure(QString::fromLatin1(kConnectFailure) + u'\n' + c.error());
    return {};
}

Status ServerConnection::connectWith(const ConnectionSettings& settings) {
    disconnect();
    BuildConnectionParams(m_params, settings.type, settings.path, settings.host, settings.tcpPort,
                          settings.httpPort, m_trace);
    const Result<ConnectionTarget> target = targetOf(m_params);
    if (!target) return Status::failure(target.error());
    std::unique_ptr<RpcClient> client;
    if (target->http) {
        client =
            std::make_unique<HttpRpcClient>(target->host, target->port, false, target->context);
        // The first call opens the connection: it must not wait longer than a connect would.
        client->setCallTimeout(m_connectTimeoutMs);
    } else {
        auto tcp = std::make_unique<TcpRpcClient>();
        if (const Status s = tcp->connectTo(target->host, target->port, m_connectTimeoutMs); !s)
            return s;
        client = std::move(tcp);
        client->setCallTimeout(m_callTimeoutMs);
    }
    // A temporary stub on the local client: if the version call fails, both are destroyed on
    // return and the members stay empty.
    TMethodAdminClient admin(*client);
    const Result<QString> version = admin.GetVersion();
    if (!version) return Status::failure(version.error());
    // Over HTTP this replaces the connect limit set for the first call; over TCP it repeats the
    // value already set.
    client->setCallTimeout(m_callTimeoutMs);
    m_serverVersion = *version;
    m_client = std::move(client);
    m_methodAdmin = std::make_unique<TMethodAdminClient>(*m_client);
    m_userSecurity = std::make_unique<TUserSecurityClient>(*m_client);
    return {};
}

void ServerConnection::disconnect() {
    // The stubs hold references to the client, so they go before it. Resetting an empty pointer
    // does nothing, so the call may be repeated.
    m_methodAdmin.reset();
    m_userSecurity.reset();
    m_client.reset();
    m_serverVersion.clear();
}

}  // namespace quorvane
