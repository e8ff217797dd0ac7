// The login throttle's tables of failures per name and per peer.
#include "login_throttle.h"

#include <QElapsedTimer>

#include <algorithm>

namespace quorvane {

namespace {

qint64 steadyMs() {
    static const QElapsedTimer started = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return started.elapsed();
}

constexpr int kNameKeyLength = 100;  // secUsers.User_name is shorter; longer names are one key

}  // namespace

LoginThrottle::LoginThrottle(LoginThrottleRules rules, MonotonicClock clock)
    : m_rules(rules), m_clock(clock ? std::move(clock) : MonotonicClock(&steadyMs)) {}

QString LoginThrottle::nameKey(const QString& name) {
    // Names are compared without regard to case, as the database compares them.
    return name.left(kNameKeyLength).toCaseFolded();
}

qint64 LoginThrottle::waitOf(const Table& table, const QString& key, int free, qint64 cap,
                             qint64 now) const {
    const auto it = table.constFind(key);
    if (it == table.constEnd()) return 0;
    const Entry& e = it.value();
    if (now - e.lastFailureMs >= m_rules.forgetAfterMs) return 0;
    const int beyond = e.failures - free;
    if (beyond <= 0) return 0;
    qint64 wait = m_rules.firstWaitMs;
    for (int i = 1; i < beyond && wait < cap; ++i) wait *= 2;
    wait = std::min(wait, cap);
    return std::max<qint64>(0, e.lastFailureMs + wait - now);
}

qint64 LoginThrottle::waitMs(const QString& name, const QString& peer) {
    const qint64 now = m_clock();
    std::lock_guard lock(m_mutex);
    qint64 wait =
        waitOf(m_names, nameKey(name), m_rules.nameFreeFailures, m_rules.maxNameWaitMs, now);
    if (!peer.isEmpty())
        wait = std::max(
            wait, waitOf(m_peers, peer, m_rules.peerFreeFailures, m_rules.maxPeerWaitMs, now));
    return wait;
}

void LoginThrottle::fail(Table& table, const QString& key, qint64 now) {
    auto it = table.find(key);
    if (it == table.end()) {
        if (table.size() >= m_rules.maxEntries) {
            // Forget what has expired; when nothing has, the stalest entry.
            table.removeIf([&](const Table::iterator& e) {
                return now - e->lastFailureMs >= m_rules.forgetAfterMs;
            });
            if (table.size() >= m_rules.maxEntries) {
                auto stalest = std::min_element(table.begin(), table.end(),
                                                [](const Entry& a, const Entry& b) {
                                                    return a.lastFailureMs < b.lastFailureMs;
                                                });
                table.erase(stalest);
            }
        }
        it = table.insert(key, Entry{});
    } else if (now - it->lastFailureMs >= m_rules.forgetAfterMs) {
        it->failures = 0;
    }
    ++it->failures;
    it->lastFailureMs = now;
}

void LoginThrottle::failed(const QString& name, const QString& peer) {
    const qint64 now = m_clock();
    std::lock_guard lock(m_mutex);
    fail(m_names, nameKey(name), now);
    if (!peer.isEmpty()) fail(m_peers, peer, now);
}

void LoginThrottle::succeeded(const QString& name) {
    // The peer keeps its count: a login to an account of one's own must not buy more guesses
    // at another.
    std::lock_guard lock(m_mutex);
    m_names.remove(nameKey(name));
}

}  // namespace quorvane
