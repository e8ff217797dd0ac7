// SessionHub: session records, the worker pool, per-session serialisation and HTTP session expiry.
#include "server/net/session_hub.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QThread>

#include <atomic>
#include <exception>
#include <mutex>

namespace quorvane {

struct HubSession {
    QString id;         // 32 hex digits, random
    bool http = false;  // HTTP sessions expire; connection sessions are closed by their transport

    std::mutex callMutex;                 // held while a call of this session runs
    std::unique_ptr<RpcSession> object;   // guarded by callMutex; made at the first call
    std::atomic<bool> cancelled = false;  // ended: calls not yet started are not run

    // Hub thread only.
    int running = 0;        // calls submitted whose outcome was not handed back yet
    bool ended = false;     // closed or expired; destroyed once running is 0
    qint64 lastUsedMs = 0;  // hub clock at the last request or answer
};

namespace {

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

CallOutcome runGuarded(const RpcSessionFactory& factory, HubSession& session,
                       const QString& className, const QString& method, const QJsonArray& args) {
    std::lock_guard<std::mutex> lock(session.callMutex);
    if (session.cancelled)
        return CallOutcome::failure(CallOutcome::Kind::Refused, QStringLiteral("session ended"));
    // A session class must not throw; should one do so anyway, the worker and the server live on.
    try {
        if (!session.object) session.object = factory(session.id);
        if (!session.object)
            return CallOutcome::failure(CallOutcome::Kind::Refused,
                                        QStringLiteral("no session could be created"));
        return session.object->call(className, method, args);
    } catch (const std::exception& e) {
        return CallOutcome::failure(
            CallOutcome::Kind::BadRequest,
            QStringLiteral("internal error: ") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return CallOutcome::failure(CallOutcome::Kind::BadRequest,
                                    QStringLiteral("internal error"));
    }
}

}  // namespace

SessionHub::SessionHub(RpcSessionFactory factory, LogFunction log, int httpSessionTimeoutMs,
                       int workerThreads, QObject* parent)
    : QObject(parent),
      m_factory(std::move(factory)),
      m_log(std::move(log)),
      m_httpTimeoutMs(httpSessionTimeoutMs) {
    m_pool.setMaxThreadCount(workerThreads > 0 ? workerThreads : defaultWorkerThreads());
    m_pool.setExpiryTimeout(-1);
    m_clock.start();
    m_sweepTimer.setInterval(qBound(10, m_httpTimeoutMs / 4, 60000));
    QObject::connect(&m_sweepTimer, &QTimer::timeout, this, [this] { sweepExpired(); });
    m_sweepTimer.start();
}

SessionHub::~SessionHub() {
    stop();
}

int SessionHub::defaultWorkerThreads() {
    return qMax(8, 2 * QThread::idealThreadCount());
}

void SessionHub::log(const QString& line) const {
    if (m_log) m_log(line);
}

void SessionHub::attach(HubTransport* transport) {
    m_transports.push_back(transport);
}

void SessionHub::detach(HubTransport* transport) {
    std::erase(m_transports, transport);
}

SessionRef SessionHub::newSession(bool http) {
    auto session = std::make_shared<HubSession>();
    do {
        session->id = randomSessionId();
    } while (m_sessions.contains(session->id));
    session->http = http;
    session->lastUsedMs = m_clock.elapsed();
    m_sessions.insert(session->id, session);
    return session;
}

SessionRef SessionHub::openSession() {
    return newSession(false);
}

void SessionHub::closeSession(const SessionRef& session) {
    if (!session || session->ended) return;
    session->ended = true;
    session->cancelled = true;
    destroyIfEnded(session);
}

SessionRef SessionHub::httpSession(const QString& requestedId) {
    if (!requestedId.isEmpty()) {
        const SessionRef found = m_sessions.value(requestedId);
        if (found && found->http && !found->ended) {
            // Idle past the timeout but not swept yet: it is expired all the same.
            if (found->running == 0 && m_clock.elapsed() - found->lastUsedMs > m_httpTimeoutMs) {
                expire(found);
            } else {
                found->lastUsedMs = m_clock.elapsed();
                return found;
            }
        }
    }
    return newSession(true);
}

QString SessionHub::idOf(const SessionRef& session) {
    return session ? session->id : QString();
}

void SessionHub::submit(const SessionRef& session, const QString& className, const QString& method,
                        const QJsonArray& args, Done done) {
    Q_ASSERT(session);
    if (m_stopped) return;
    ++session->running;
    ++m_callsInFlight;
    session->lastUsedMs = m_clock.elapsed();
    m_pool.start([this, session, className, method, args, done = std::move(done)] {
        const CallOutcome outcome = runGuarded(m_factory, *session, className, method, args);
        // The hub outlives every running task (stop() waits for them), so posting to it is safe.
        QMetaObject::invokeMethod(
            this, [this, session, outcome, done] { finished(session, outcome, done); },
            Qt::QueuedConnection);
    });
}

void SessionHub::finished(const SessionRef& session, const CallOutcome& outcome, const Done& done) {
    if (m_stopped) return;
    --session->running;
    --m_callsInFlight;
    session->lastUsedMs = m_clock.elapsed();
    if (done) done(outcome);
    destroyIfEnded(session);
}

void SessionHub::destroyIfEnded(const SessionRef& session) {
    if (!session->ended || session->running > 0) return;
    {
        std::lock_guard<std::mutex> lock(session->callMutex);
        session->object.reset();
    }
    m_sessions.remove(session->id);
}

void SessionHub::sweepExpired() {
    const qint64 now = m_clock.elapsed();
    QList<SessionRef> expired;
    for (const SessionRef& session : std::as_const(m_sessions)) {
        if (session->http && !session->ended && session->running == 0 &&
            now - session->lastUsedMs > m_httpTimeoutMs)
            expired.append(session);
    }
    for (const SessionRef& session : expired) expire(session);
}

void SessionHub::expire(const SessionRef& session) {
    log(QStringLiteral("HTTP session %1... expired after %2 ms without requests")
            .arg(shortId(session->id))
            .arg(m_clock.elapsed() - session->lastUsedMs));
    closeSession(session);
}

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
    }
    m_sessions.clear();
    m_callsInFlight = 0;
}

}  // namespace quorvane
