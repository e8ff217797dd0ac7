// SessionHub: session records, the worker pool, per-session serialisation and HTTP session expiry.
#include "server/net/session_hub.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <exception>
#include <mutex>

namespace quorvane {

// Keeps the sessions of the transports and runs their calls on a worker pool. run() counts a job
// and starts it; runJob() executes it under the session's callMutex and posts the answer back as a
// queued event, which finished() handles in the hub's thread. Maps, lists and counters belong to
// that thread, while workers share just callMutex, the object it guards and the cancelled flag. An
// ended session is destroyed once its running count is 0, so closing it never waits for a call.
// HTTP sessions not logged in are also kept in a list ordered by last use, from which the oldest
// idle one is evicted at a cap.
struct HubSession {
    QString id;         // 32 hex digits, random
    bool http = false;  // HTTP sessions expire; connection sessions are closed by their transport
    QString peerKey;    // SessionHub::addressKey of the peer whose request made it

    std::mutex callMutex;                 // held while a job of this session runs
    std::unique_ptr<RpcSession> object;   // guarded by callMutex; made at the first call
    std::atomic<bool> cancelled = false;  // ended: jobs not yet started are not run

    // Hub thread only.
    int running = 0;         // jobs submitted whose answer was not handed back yet
    bool ended = false;      // closed or expired; destroyed once running is 0
    bool loggedIn = false;   // as the last finished job left it
    qint64 lastUsedMs = 0;   // hub clock at the last request or answer
    bool anonymous = false;  // in the hub's list of HTTP sessions not logged in, at anonymousPos
    // Meaningful only while anonymous is true. A std::list iterator stays valid when other entries
    // come and go and when its own entry is spliced to the back.
    std::list<SessionRef>::iterator anonymousPos;
};

namespace {

// Draws 128 bits from the system's random generator. Each word is padded to 8 hex digits, so 0xab
// becomes 000000ab and the id has 32 digits whatever the values.
QString randomSessionId() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString id;
    for (quint32 word : words) id += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return id;
}

// Enough of an id to follow a session in the log without handing the log reader its key.
QString shortId(const QString& id) {
    return id.left(8);
}

CallOutcome internalError(const char* what) {
    return CallOutcome::failure(
        CallOutcome::Kind::BadRequest,
        what ? QStringLiteral("internal error: ") + QString::fromLocal8Bit(what)
             : QStringLiteral("internal error"));
}

// Runs a job under the session's call lock and posts its answer to the hub while still holding
// the lock, so the hub learns the login states of one session's jobs in the order they ran.
void runJob(const RpcSessionFactory& factory, HubSession& session, const Job& job,
            const std::function<void(WireAnswer, bool)>& post) {
    std::lock_guard<std::mutex> lock(session.callMutex);
    // Jobs that were waiting for the lock or a thread when the session ended stop here, but still
    // post an answer so that finished() can bring the running count down.
    if (session.cancelled) {
        post(WireAnswer{{}, 0, QStringLiteral("session ended")}, false);
        return;
    }
    const SessionCall call = [&factory, &session](const QString& className, const QString& method,
                                                  const QJsonArray& args) -> CallOutcome {
        // Checked at each call, since one job may make several: a call already running is not
        // interrupted, but the next one is refused.
        if (session.cancelled)
            return CallOutcome::failure(CallOutcome::Kind::Refused,
                                        QStringLiteral("session ended"));
        // A session class must not throw; should one do so anyway, the worker and the server
        // live on.
        try {
            // Made in a worker at the first call, so a slow factory does not hold up the hub's
            // thread. A factory that returns null is tried again at the next call.
            if (!session.object) session.object = factory(session.id, session.peerKey);
            if (!session.object)
                return CallOutcome::failure(CallOutcome::Kind::Refused,
                                            QStringLiteral("no session could be created"));
            return session.object->call(className, method, args);
        } catch (const std::exception& e) {
            return internalError(e.what());
        } catch (...) {
            return internalError(nullptr);
        }
    };
    WireAnswer answer;
    try {
        // Catches what the job itself throws outside the calls; without it no answer would be
        // posted and the running count would never return to 0.
        answer = job(call);
    } catch (const std::exception& e) {
        answer = WireAnswer{{}, 400, internalError(e.what()).error};
    } catch (...) {
        answer = WireAnswer{{}, 400, internalError(nullptr).error};
    }
    const bool loggedIn = session.object && session.object->isLoggedIn();
    post(std::move(answer), loggedIn);
}

}  // namespace

SessionHub::SessionHub(RpcSessionFactory factory, LogFunction log, int httpSessionTimeoutMs,
                       int workerThreads, QObject* parent)
    : QObject(parent),
      m_factory(std::move(factory)),
      m_log(std::move(log)),
      m_httpTimeoutMs(httpSessionTimeoutMs) {
    // A count of 0 or less selects the default. The expiry of -1 below keeps idle threads instead
    // of ending and recreating them.
    m_pool.setMaxThreadCount(workerThreads > 0 ? workerThreads : defaultWorkerThreads());
    m_pool.setExpiryTimeout(-1);
    m_clock.start();
    QObject::connect(&m_sweepTimer, &QTimer::timeout, this, [this] { sweepExpired(); });
    armSweep();
}

SessionHub::~SessionHub() {
    stop();
}

int SessionHub::defaultWorkerThreads() {
    // Twice the core count but at least 8: 2 cores give 8 threads, 6 cores give 12.
    return qMax(8, 2 * QThread::idealThreadCount());
}

void SessionHub::setLimits(const NetLimits& limits) {
    m_limits = limits;
    armSweep();
}

// Sweeps at a quarter of the shortest timeout, kept between 10 ms and one minute. A timeout of
// 120000 ms gives a sweep every 30000 ms; one of 3600000 ms would give 900000 and is cut to 60000.
void SessionHub::armSweep() {
    if (m_stopped) return;
    int shortest = m_httpTimeoutMs;
    if (m_limits.loginTimeoutMs > 0) shortest = qMin(shortest, m_limits.loginTimeoutMs);
    m_sweepTimer.setInterval(qBound(10, shortest / 4, 60000));
    m_sweepTimer.start();
}

void SessionHub::log(const QString& line) const {
    if (m_log) m_log(line);
}

// Writes at most one line per kind in each logIntervalMs and counts the rest. With an interval of
// 10000 ms and lines at 0, 3000, 7000 and 12000, the first and last are written, the last with
// "and 2 more". The count appears only when a later line of that kind gets through.
void SessionHub::logLimited(const QString& kind, const QString& line) {
    Throttle& throttle = m_throttles[kind];
    const qint64 now = m_clock.elapsed();
    if (throttle.lastMs >= 0 && now - throttle.lastMs < m_limits.logIntervalMs) {
        ++throttle.leftOut;
        return;
    }
    QString text = line;
    if (throttle.leftOut > 0)
        text +=
            QStringLiteral(" (and %1 more like it since the last such line)").arg(throttle.leftOut);
    throttle.leftOut = 0;
    throttle.lastMs = now;
    log(text);
}

void SessionHub::attach(HubTransport* transport) {
    m_transports.push_back(transport);
}

void SessionHub::detach(HubTransport* transport) {
    std::erase(m_transports, transport);
}

QString SessionHub::addressKey(const QHostAddress& address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    if (isV4) return QHostAddress(v4).toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        Q_IPV6ADDR bytes = address.toIPv6Address();
        for (int i = 8; i < 16; ++i) bytes[i] = 0;
        return QHostAddress(bytes).toString() + QStringLiteral("/64");
    }
    return address.toString();
}

// Each true result takes a slot that must be given back by exactly one releaseConnection() with
// the same address; a refusal changes no count. A limit of 0 or less switches that cap off.
bool SessionHub::admitConnection(const QHostAddress& peer, const QString& transport) {
    const QString key = addressKey(peer);
    QString why;
    if (m_limits.maxConnections > 0 && m_connectionCount >= m_limits.maxConnections) {
        why = QStringLiteral("%1 connections are open, the most allowed")
                  .arg(m_limits.maxConnections);
    } else if (m_limits.maxConnectionsPerAddress > 0 &&
               m_connectionsPerAddress.value(key) >= m_limits.maxConnectionsPerAddress) {
        why = QStringLiteral("%1 connections from this address are open, the most allowed")
                  .arg(m_limits.maxConnectionsPerAddress);
    }
    if (!why.isEmpty()) {
        logLimited(QStringLiteral("refused"), QStringLiteral("%1 connection from %2 refused: %3")
                                                  .arg(transport, peer.toString(), why));
        return false;
    }
    ++m_connectionCount;
    ++m_connectionsPerAddress[key];
    return true;
}

void SessionHub::releaseConnection(const QHostAddress& peer) {
    const QString key = addressKey(peer);
    --m_connectionCount;
    auto it = m_connectionsPerAddress.find(key);
    // Entries that reach 0 are removed, so the map holds just addresses with open connections.
    if (it != m_connectionsPerAddress.end() && --it.value() <= 0) m_connectionsPerAddress.erase(it);
    // Iterates over a copy, so a transport may attach or detach during the callback.
    const std::vector<HubTransport*> transports = m_transports;
    for (HubTransport* transport : transports) transport->connectionReleased();
}

SessionRef SessionHub::newSession(bool http, const QString& peerKey) {
    auto session = std::make_shared<HubSession>();
    do {
        session->id = randomSessionId();
    } while (m_sessions.contains(session->id));
    session->http = http;
    session->peerKey = peerKey;
    session->lastUsedMs = m_clock.elapsed();
    m_sessions.insert(session->id, session);
    return session;
}

SessionRef SessionHub::openSession(const QHostAddress& peer) {
    return newSession(false, addressKey(peer));
}

void SessionHub::closeSession(const SessionRef& session) {
    if (!session || session->ended) return;
    session->ended = true;
    session->cancelled = true;
    markAnonymous(session, false);
    destroyIfEnded(session);
}

// Keeps the flag, the list and the per-address count in step. Removal drops the list's own
// reference, so the caller must pass one held elsewhere, not the list's element.
void SessionHub::markAnonymous(const SessionRef& session, bool anonymous) {
    if (anonymous == session->anonymous) {
        if (anonymous)  // used again: to the back of the list
            m_anonymous.splice(m_anonymous.end(), m_anonymous, session->anonymousPos);
        return;
    }
    session->anonymous = anonymous;
    if (anonymous) {
        session->anonymousPos = m_anonymous.insert(m_anonymous.end(), session);
        ++m_anonymousPerAddress[session->peerKey];
    } else {
        m_anonymous.erase(session->anonymousPos);
        auto it = m_anonymousPerAddress.find(session->peerKey);
        if (it != m_anonymousPerAddress.end() && --it.value() <= 0) m_anonymousPerAddress.erase(it);
    }
}

void SessionHub::touch(const SessionRef& session) {
    session->lastUsedMs = m_clock.elapsed();
    if (session->anonymous) markAnonymous(session, true);
}

// A login timeout applies until the session is logged in and can only shorten the general one:
// with 600000 and 60000 ms, a session gets 60000 before login and 600000 after.
qint64 SessionHub::timeoutOf(const HubSession& session) const {
    if (session.loggedIn || m_limits.loginTimeoutMs <= 0) return m_httpTimeoutMs;
    return qMin(m_httpTimeoutMs, m_limits.loginTimeoutMs);
}

bool SessionHub::isExpired(const HubSession& session) const {
    // A session with a job queued or running does not expire, however long the call takes;
    // finished() restarts its idle time.
    return session.http && !session.ended && session.running == 0 &&
           m_clock.elapsed() - session.lastUsedMs > timeoutOf(session);
}

SessionRef SessionHub::findHttpSession(const QString& id) {
    if (id.isEmpty()) return {};
    const SessionRef found = m_sessions.value(id);
    // Ids of connection sessions are turned away too, so an HTTP request cannot take over a
    // session that belongs to a connection.
    if (!found || !found->http || found->ended) return {};
    // Idle past the timeout but not swept yet: it is expired all the same.
    if (isExpired(*found)) {
        expire(found);
        return {};
    }
    touch(found);
    return found;
}

SessionRef SessionHub::httpSession(const QString& requestedId, const QHostAddress& peer) {
    // An unknown, ended or expired id leads to a new session with a fresh id; the requested one is
    // never adopted.
    if (SessionRef found = findHttpSession(requestedId)) return found;
    const QString key = addressKey(peer);
    makeRoomForAnonymous(key);
    SessionRef session = newSession(true, key);
    markAnonymous(session, true);
    return session;
}

// Runs before the new session is added, hence >=: with a cap of 5 and 5 present, one is evicted
// and the new one makes 5 again. Sessions with running jobs are passed over, so the loops stop
// when no idle one is left.
void SessionHub::makeRoomForAnonymous(const QString& peerKey) {
    const int perAddress = m_limits.maxSessionsBeforeLoginPerAddress;
    while (perAddress > 0 && m_anonymousPerAddress.value(peerKey) >= perAddress)
        if (!evictOldestAnonymous(peerKey, "from one address")) break;
    const int total = m_limits.maxSessionsBeforeLogin;
    while (total > 0 && int(m_anonymous.size()) >= total)
        if (!evictOldestAnonymous({}, "in all")) break;
}

bool SessionHub::evictOldestAnonymous(const QString& peerKey, const char* why) {
    for (const SessionRef& candidate : m_anonymous) {
        if (candidate->running > 0 || (!peerKey.isEmpty() && candidate->peerKey != peerKey))
            continue;
        // The copy keeps the session alive; the reference into the list would dangle once its
        // entry is erased. The session has no running job, so it is destroyed at once and the
        // caller's count drops.
        const SessionRef session = candidate;  // closeSession unlinks it from the list
        logLimited(QStringLiteral("evicted"),
                   QStringLiteral("HTTP session %1... of %2 ended to make room: too many "
                                  "sessions not logged in %3")
                       .arg(shortId(session->id), session->peerKey, QLatin1String(why)));
        closeSession(session);
        return true;
    }
    return false;
}

QString SessionHub::idOf(const SessionRef& session) {
    return session ? session->id : QString();
}

bool SessionHub::isLoggedIn(const SessionRef& session) {
    return session && session->loggedIn;
}

void SessionHub::run(const SessionRef& session, Job job, JobDone done) {
    Q_ASSERT(session);
    // After stop() the job is dropped and done is never called, so callers must not wait for it.
    if (m_stopped) return;
    ++session->running;
    ++m_callsInFlight;
    touch(session);
    // The closure holds its own reference to the session, and so does the queued event, so the
    // session outlives its removal from the hub until the answer is handled.
    m_pool.start([this, session, job = std::move(job), done = std::move(done)] {
        runJob(m_factory, *session, job, [this, &session, &done](WireAnswer answer, bool in) {
            // The hub outlives every running job (stop() waits for them), so posting to it is
            // safe.
            QMetaObject::invokeMethod(
                this,
                [this, session, answer = std::move(answer), in, done] {
                    finished(session, answer, in, done);
                },
                Qt::QueuedConnection);
        });
    });
}

void SessionHub::finished(const SessionRef& session, const WireAnswer& answer, bool loggedIn,
                          const JobDone& done) {
    if (m_stopped) return;
    --session->running;
    --m_callsInFlight;
    // A job of an ended session must not put it back into the anonymous list. Otherwise a login
    // takes the session off the list, and a logout puts it back.
    if (!session->ended) {
        session->loggedIn = loggedIn;
        if (session->http) markAnonymous(session, !loggedIn);
    }
    session->lastUsedMs = m_clock.elapsed();
    // Called even when the session has ended, and after the login state is updated, so the
    // callback sees the new one. It may close the session itself; the call below then finds
    // nothing more to do.
    if (done) done(answer, loggedIn);
    destroyIfEnded(session);
}

void SessionHub::destroyIfEnded(const SessionRef& session) {
    if (!session->ended || session->running > 0) return;
    {
        // The answer is posted with this lock held, so the worker may not have released it yet;
        // taking it waits for that.
        std::lock_guard<std::mutex> lock(session->callMutex);
        session->object.reset();
    }
    m_sessions.remove(session->id);
}

void SessionHub::sweepExpired() {
    // Collected first, because expire() removes entries from m_sessions and would disturb the loop
    // over it.
    QList<SessionRef> expired;
    for (const SessionRef& session : std::as_const(m_sessions))
        if (isExpired(*session)) expired.append(session);
    for (const SessionRef& session : expired) expire(session);
}

void SessionHub::expire(const SessionRef& session) {
    const QString line = QStringLiteral("HTTP session %1... expired after %2 ms without requests")
                             .arg(shortId(session->id))
                             .arg(m_clock.elapsed() - session->lastUsedMs);
    // Sessions that never logged in come and go by the thousand when probed: their lines are
    // rate-limited.
    if (session->loggedIn)
        log(line);
    else
        logLimited(QStringLiteral("expired"), line + QStringLiteral(" (not logged in)"));
    closeSession(session);
}

// The order matters: m_stopped blocks new jobs, the transports shut down, cancelled refuses
// further calls, clear() drops jobs not yet started and waitForDone() waits for the rest. Only
// then are the objects destroyed. Answers posted meanwhile are ignored by finished().
void SessionHub::stop() {
    if (m_stopped) return;
    m_stopped = true;
    m_sweepTimer.stop();
    const std::vector<HubTransport*> transports = m_transports;
    for (HubTransport* transport : transports) transport->shutdown();
    for (const SessionRef& session : std::as_const(m_sessions)) session->cancelled = true;
    m_pool.clear();
    m_pool.waitForDone();
    for (const SessionRef& session : std::as_const(m_sessions)) {
        std::lock_guard<std::mutex> lock(session->callMutex);
        session->object.reset();
        session->ended = true;
        // Reset before the list is cleared, since the stored positions become invalid and a
        // reference held elsewhere may outlive this.
        session->anonymous = false;
    }
    m_anonymous.clear();
    m_anonymousPerAddress.clear();
    m_sessions.clear();
    m_callsInFlight = 0;
}

}  // namespace quorvane
