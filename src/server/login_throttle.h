// LoginThrottle: the growing wait after failed logins, kept per user name and per peer address,
// so that passwords cannot be guessed at the speed of the network.
#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

namespace quorvane {

struct LoginThrottleRules {
    int nameFreeFailures = 5;       // failures for one user name that cost no wait
    int peerFreeFailures = 20;      // failures from one address that cost no wait (an address
                                    // may be a whole office behind one router)
    qint64 firstWaitMs = 1000;      // the wait after the first failure beyond the free ones
    qint64 maxNameWaitMs = 30000;   // a user name waits at most this long (an attacker cannot
                                    // lock a real user out for long)
    qint64 maxPeerWaitMs = 300000;  // an address waits at most this long
    qint64 forgetAfterMs = 900000;  // a name or address without failures this long starts over
    int maxEntries = 10000;         // names (and addresses) remembered; the stalest go first
};

// Thread-safe; shared by every session of the server. Each failure beyond the free ones doubles
// the wait (1 s, 2 s, 4 s, ...) up to the cap; a success clears the name.
class LoginThrottle {
public:
    using MonotonicClock = std::function<qint64()>;  // milliseconds, never going back

    explicit LoginThrottle(LoginThrottleRules rules = {}, MonotonicClock clock = {});

    // How long an attempt for name from peer must still wait; 0: it may be checked now. An
    // empty peer is not tracked (calls that do not come over the network).
    qint64 waitMs(const QString& name, const QString& peer);
    void failed(const QString& name, const QString& peer);
    // Clears the name's failures (not the peer's).
    void succeeded(const QString& name);

    const LoginThrottleRules& rules() const { return m_rules; }

private:
    struct Entry {
        int failures = 0;
        qint64 lastFailureMs = 0;
    };
    using Table = QHash<QString, Entry>;

    static QString nameKey(const QString& name);
    qint64 waitOf(const Table& table, const QString& key, int free, qint64 cap, qint64 now) const;
    void fail(Table& table, const QString& key, qint64 now);

    LoginThrottleRules m_rules;
    MonotonicClock m_clock;
    std::mutex m_mutex;
    Table m_names;
    Table m_peers;
};

}  // namespace quorvane
