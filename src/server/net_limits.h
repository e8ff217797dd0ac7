// NetLimits: the limits both transports and their SessionHub apply so that clients cannot exhaust
// the server (memory, descriptors, threads) before, or without, logging in. The connection file
// reads them (ServerConfig::netLimits); the transports apply them.
#pragma once

#include <QtGlobal>

namespace quorvane {

inline constexpr qint64 kDefaultMaxBytesBeforeLogin = 64 * 1024;
inline constexpr int kDefaultReadTimeoutMs = 30000;
inline constexpr int kDefaultLoginTimeoutMs = 60000;
inline constexpr int kDefaultKeepAliveTimeoutMs = 60000;
inline constexpr int kDefaultMaxConnections = 1000;
inline constexpr int kDefaultMaxConnectionsPerAddress = 100;
inline constexpr int kDefaultMaxSessionsBeforeLogin = 1000;
inline constexpr int kDefaultMaxSessionsBeforeLoginPerAddress = 100;

// One set for the hub and every transport attached to it. Times are in milliseconds; a time or
// count of 0 turns that limit off. "Address" means the peer's IPv4 address, or the /64 network of
// an IPv6 address (one host usually holds a whole /64).
struct NetLimits {
    // The largest TCP frame or HTTP body of a request whose session has not logged in. The
    // transport's own limit (MaxFrameBytes) applies once it has, and is never exceeded.
    qint64 maxBytesBeforeLogin = kDefaultMaxBytesBeforeLogin;
    // A request that has started (TLS handshake, HTTP head, frame, body) must be complete within
    // this time, and an answer must keep moving out (no write progress for this long closes).
    int readTimeoutMs = kDefaultReadTimeoutMs;
    // A connection whose session has not logged in is closed after this long without a request;
    // an HTTP session that has not logged in ends after this long without one.
    int loginTimeoutMs = kDefaultLoginTimeoutMs;
    // An HTTP connection is closed after this long without a request (clients reopen).
    int keepAliveTimeoutMs = kDefaultKeepAliveTimeoutMs;
    // A TCP connection whose session has logged in is closed after this long without a request;
    // 0 (default): never, since the desktop client keeps its connection open for hours.
    int idleTimeoutMs = 0;
    // Open connections of all transports together, and from one address. A connection above a
    // cap is closed at once (HTTP: after a 503 answer) with a log line.
    int maxConnections = kDefaultMaxConnections;
    int maxConnectionsPerAddress = kDefaultMaxConnectionsPerAddress;
    // HTTP sessions that have not logged in, together and made from one address. A new one above
    // a cap ends the least recently used such session without a running call.
    int maxSessionsBeforeLogin = kDefaultMaxSessionsBeforeLogin;
    int maxSessionsBeforeLoginPerAddress = kDefaultMaxSessionsBeforeLoginPerAddress;
    // When accepting fails for want of descriptors, listeners pause this long (or until a
    // connection closes) instead of retrying at once.
    int acceptRetryMs = 500;
    // At most one log line per kind of refusal or timeout in this time; the next one counts those
    // left out.
    int logIntervalMs = 10000;
};

}  // namespace quorvane
