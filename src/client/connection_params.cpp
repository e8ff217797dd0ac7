// BuildConnectionParams: the parameter list of each connection type.
#include "connection_params.h"

#include "common/sql_literal.h"

namespace quorvane {

// Maps connection types to and from their names and numbers and builds the "Name=value" list for a
// connection. BuildConnectionParams traces its input if a trace function is set, empties the
// caller's list and then adds a protocol, a port and a host according to the type. A port of zero
// or less counts as not set, which decides the protocol.
QString connectionTypeName(ConnectionType type) {
    switch (type) {
        case coLocal: return QStringLiteral("coLocal");
        case coNetwork: return QStringLiteral("coNetwork");
        case coWeb: return QStringLiteral("coWeb");
    }
    return {};
}

ConnectionType connectionTypeFromInt(int value) {
    switch (value) {
        case coNetwork: return coNetwork;
        case coWeb: return coWeb;
        default: return coLocal;
    }
}

void BuildConnectionParams(QStringList& params, ConnectionType type, const QString& path,
                           const QString& host, int tcpPort, int httpPort,
                           const TraceWriter& trace) {
    if (trace)
        trace(QStringLiteral("TDM.BuildConnectionParams (TStrings, ") + connectionTypeName(type) +
              QStringLiteral(", ") + sqlQuote(host) + QStringLiteral(", ") + sqlQuote(path) + u')');
    params.clear();
    const auto addTcp = [&] {
        params << QStringLiteral("CommunicationProtocol=tcp/ip")
               << QStringLiteral("Port=") + QString::number(tcpPort);
    };
    const auto addHttp = [&] {
        params << QStringLiteral("CommunicationProtocol=http")
               << QStringLiteral("Port=") + QString::number(httpPort);
    };
    switch (type) {
        case coLocal:
            params << QStringLiteral("HostName=LocalHost");
            // A local connection ignores httpPort; without a TCP port the list holds the host name
            // alone.
            if (tcpPort > 0) addTcp();
            break;
        case coNetwork:
            // TCP wins when both ports are set, and HTTP is the fallback. With neither, no
            // protocol or port entry is added.
            if (tcpPort > 0)
                addTcp();
            else if (httpPort > 0)
                addHttp();
            params << QStringLiteral("HostName=") + host;
            break;
        case coWeb:
            // The preference is reversed here: httpPort 0 with tcpPort 8000 gives
            // "CommunicationProtocol=tcp/ip" and "Port=8000", still followed by host and URL path.
            if (httpPort > 0)
                addHttp();
            else if (tcpPort > 0)
                addTcp();
            params << QStringLiteral("HostName=") + host << QStringLiteral("URLPath=") + path;
            break;
    }
}

}  // namespace quorvane
