// SessionHub: the sessions of the server's transports and the worker threads that run their calls.
// Transports hand it calls; it runs them on workers (one at a time per session) and hands each
// outcome back on its own thread.
#pragma once

#include "protocol/rpc_session.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

inline constexpr int kDefaultHttpSessionTimeoutMs = 1200000;  // 20 minutes

struct HubSession;  // one session; opaque to the transports
using SessionRef = std::shared_ptr<HubSession>;
using LogFunction = std::function<void(const QString&)>;

// What the hub needs of a transport: stop accepting and drop every connection (stop()).
class HubTransport {
public:
    virtual void shutdown() = 0;

protected:
    ~HubTransport() = default;
};

// Lives in, and is used only from, the thread whose event loop created it (the "hub thread"),
// like the transports attached to it. Sessions are created by the transports (one per TCP
// connection; one per HTTP session id) and their RpcSession object by the factory at the first
// call, on a worker thread. Calls run on a QThreadPool whose threads never expire (each keeps its
// thread-local database connection); the calls of one session never overlap. A session ends when
// its transport closes it (TCP) or when idle longer than the HTTP timeout (swept by a timer, never
// while a call runs); its RpcSession object is destroyed on the hub thread once no call of it runs.
class SessionHub : public QObject {
public:
    using Done = std::function<void(const CallOutcome&)>;

    // log receives one line per notable event (closed connections, TLS errors, expired sessions);
    // it is called on the hub thread and must not block long. workerThreads <= 0 takes
    // defaultWorkerThreads().
    SessionHub(RpcSessionFactory factory, LogFunction log,
               int httpSessionTimeoutMs = kDefaultHttpSessionTimeoutMs,
               int workerThreads = defaultWorkerThreads(), QObject* parent = nullptr);
    // stop()s first.
    ~SessionHub() override;

    // max(8, 2 x QThread::idealThreadCount()).
    static int defaultWorkerThreads();

    // A new session for a connection (TCP). Ended by closeSession().
    SessionRef openSession();
    // Ends a connection's session: its RpcSession is destroyed now, or when its running call ends.
    void closeSession(const SessionRef& session);
    // The live HTTP session with this id (its idle time restarts), or a new one when the id is
    // empty, unknown or expired.
    SessionRef httpSession(const QString& requestedId);
    static QString idOf(const SessionRef& session);

    // Runs className.method(args) in the session on a worker; done then runs on the hub thread
    // with the outcome, unless the hub was stopped meanwhile. After stop() calls are not run and
    // done is never called.
    void submit(const SessionRef& session, const QString& className, const QString& method,
                const QJsonArray& args, Done done);

    // Shuts down every attached transport, waits for running calls, destroys every session.
    // Idempotent.
    void stop();
    bool isStopped() const { return m_stopped; }

    void log(const QString& line) const;

    // For transports: stop() shuts them down. A transport detaches in its destructor.
    void attach(HubTransport* transport);
    void detach(HubTransport* transport);

    // Sessions alive (TCP and HTTP), and calls submitted whose outcome was not handed back yet.
    int sessionCount() const { return int(m_sessions.size()); }
    int callsInFlight() const { return m_callsInFlight; }
    int httpSessionTimeoutMs() const { return m_httpTimeoutMs; }

private:
    SessionRef newSession(bool http);
    void finished(const SessionRef& session, const CallOutcome& outcome, const Done& done);
    void destroyIfEnded(const SessionRef& session);
    void sweepExpired();
    void expire(const SessionRef& session);

    RpcSessionFactory m_factory;
    LogFunction m_log;
    int m_httpTimeoutMs;
    QThreadPool m_pool;
    QTimer m_sweepTimer;
    QElapsedTimer m_clock;                    // idle times of HTTP sessions
    QHash<QString, SessionRef> m_sessions;    // by id, every live session
    std::vector<HubTransport*> m_transports;  // attached, not owned
    int m_callsInFlight = 0;
    bool m_stopped = false;
};

}  // namespace quorvane
