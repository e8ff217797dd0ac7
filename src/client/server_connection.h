// ServerConnection: the client's one connection to the server, opened from the stored
// connection settings through the connection parameter list, and the stubs made on it.
#pragma once

#include "client_settings.h"
#include "common/result.h"
#include "connection_params.h"
#include "protocol/rpc_client.h"
#include "server_stubs.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace quorvane {

// What a parameter list asks for, with the defaults of what it leaves out.
struct ConnectionTarget {
    bool http = false;  // CommunicationProtocol "http"; else "tcp/ip" (the default)
    QString host;       // HostName; "LocalHost" becomes 127.0.0.1; empty is 127.0.0.1
    quint16 port = 0;   // Port; else the default port of the protocol
    QString context;    // HTTP: URLPath (with a final "/") + "datasnap/"
};

class ServerConnection {
public:
    // Ports used when the parameters name none. TCP 211 is the port such a connection has
    // always defaulted to; HTTP 8080 is also the port the server suggests at its first start.
    // A server set up on another TCP port (it suggests 2013) must have that port stored.
    static constexpr quint16 kDefaultTcpPort = 211;
    static constexpr quint16 kDefaultHttpPort = 8080;
    // The failure text of ServerConnect; a line break and the error follow it.
    static constexpr char kConnectFailure[] =
        "Can't connect to  server due to the following error:";

    // trace receives the connection's trace lines; may be empty.
    explicit ServerConnection(TraceWriter trace = {});
    ~ServerConnection();

    // Reads "Key=Value" parameters (names without regard to case; unknown names ignored).
    // Fails on a port that is not a number from 1 to 65535 or an unknown protocol.
    static Result<ConnectionTarget> targetOf(const QStringList& params);

    // Writes "TDM.ServerConnect", reads section "Connection" of settings (the ports default to
    // the current ports), keeps its ports as the current ports, and connects with them
    // (connectWith). On failure the text is kConnectFailure + "\n" + the error, and the
    // previous connection, if any, is gone.
    Status ServerConnect(const ClientSettings& settings);
    // Builds the parameter list (BuildConnectionParams), opens the connection and asks the
    // server's version (allowed before login), so success means the server answered. Then the
    // stubs are made on the new connection (the previous connection and stubs are dropped
    // first). Fails with the error of the parameters, the connect or the call.
    Status connectWith(const ConnectionSettings& settings);

    // Drops the connection and the stubs (the server ends the session).
    void disconnect();
    bool isConnected() const { return m_client != nullptr; }

    // Valid while connected; nullptr otherwise. Owned by this object.
    RpcClient* client() { return m_client.get(); }
    TMethodAdminClient* methodAdmin() { return m_methodAdmin.get(); }
    TUserSecurityClient* userSecurity() { return m_userSecurity.get(); }

    // The server's answer to GetVersion at the last connect.
    const QString& serverVersion() const { return m_serverVersion; }
    // The parameter list of the last connect.
    const QStringList& params() const { return m_params; }
    int currentTcpPort() const { return m_currentTcpPort; }
    int currentHttpPort() const { return m_currentHttpPort; }

    // Time allowed for opening the connection and for each call (default 30 s and 120 s).
    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }
    void setCallTimeout(int ms) { m_callTimeoutMs = ms; }

private:
    void trace(const QString& line) const;

    TraceWriter m_trace;
    QStringList m_params;
    std::unique_ptr<RpcClient> m_client;
    std::unique_ptr<TMethodAdminClient> m_methodAdmin;
    std::unique_ptr<TUserSecurityClient> m_userSecurity;
    QString m_serverVersion;
    int m_currentTcpPort = 0;
    int m_currentHttpPort = 0;
    int m_connectTimeoutMs = 30000;
    int m_callTimeoutMs = kDefaultCallTimeoutMs;
};

}  // namespace quorvane
