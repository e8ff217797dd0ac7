// The three ways a client reaches the server and the connection parameter list built from the
// stored connection settings.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace quorvane {

enum ConnectionType { coLocal = 0, coNetwork = 1, coWeb = 2 };

// "coLocal", "coNetwork", "coWeb"; "" for a value outside the enum.
QString connectionTypeName(ConnectionType type);
// 0, 1, 2 as their type; any other stored number is coLocal (the stored default).
ConnectionType connectionTypeFromInt(int value);

// Receives one diagnostic line per traced step; may be empty (nothing is written).
using TraceWriter = std::function<void(const QString&)>;

// Clears params, then fills it:
//   coLocal:   "HostName=LocalHost", then with tcpPort > 0 "CommunicationProtocol=tcp/ip" and
//              "Port=<tcpPort>".
//   coNetwork: with tcpPort > 0 "CommunicationProtocol=tcp/ip", "Port=<tcpPort>", else with
//              httpPort > 0 "CommunicationProtocol=http", "Port=<httpPort>"; then
//              "HostName=<host>".
//   coWeb:     as coNetwork with HTTP preferred over TCP; then "HostName=<host>" and
//              "URLPath=<path>".
// What is not given takes the connection's defaults (ServerConnection). Writes the trace line
// "TDM.BuildConnectionParams (TStrings, <type name>, '<host>', '<path>')" (quotes inside host
// and path doubled).
void BuildConnectionParams(QStringList& params, ConnectionType type, const QString& path,
                           const QString& host, int tcpPort, int httpPort,
                           const TraceWriter& trace = {});

}  // namespace quorvane
