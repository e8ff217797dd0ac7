// SessionHub: the sessions of the server's transports, the worker threads that run their calls,
// and the limits the transports share (connections per address and in total, sessions that have not
// logged in). Transports hand it the raw bytes of each request; a worker decodes them, runs the
// call and encodes the answer, and the hub hands the answer back on its own thread.
#pragma once

#include "protocol/rpc_session.h"
#include "server/net_limits.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <list>
#include <memory>
#include <vector>

namespace quorvane {

inline constexpr int kDefaultHttpSessionTimeoutMs = 1200000;  // 20 minutes

struct HubSession;  // one session; opaque to the transports
using SessionRef = std::shared_ptr<HubSession>;
using LogFunction = std::function<void(const QString&)>;

// What the hub needs of a transport: stop accepting and drop every connection (shutdown()), and
// news that a connection slot was given back (a listener paused for want of descriptors may
// accept again).
class HubTransport {
public:
    virtual void shutdown() = 0;
    virtual void connectionReleased() {}

protected:
    ~HubTransport() = default;
};

// The answer a worker made of one request. What bytes holds is the transport's business (a whole
// frame for TCP, the body for HTTP).
struct WireAnswer {
    QByteArray bytes;
    int status = 200;    // the answer's status (HTTP)
    QString unreadable;  // not empty: the request could not be read, this says why; no answer
};

// Inside a job: calls the job's session (its RpcSession object is made at the first call).
using SessionCall = std::function<CallOutcome(const QString& className, const QString& method,
                                              const QJsonArray& args)>;
// Runs on a worker, under the session's call lock: decodes the request's bytes, makes at most one
// call through the SessionCall, encodes the answer. Should not throw; a throw counts as an
// unreadable request (reason "internal error: ..."). A throw of the session object inside the
// call is answered as a 400 outcome "internal error" instead.
using Job = std::function<WireAnswer(const SessionCall& call)>;
// Runs on the hub thread with the job's answer and whether the session is logged in after it.
using JobDone = std::function<void(const WireAnswer& answer, bool loggedIn)>;

// Lives in, and is used only from, the thread whose event loop created it (the "hub thread"),
// like the transports attached to it. Sessions are created by the transports (one per TCP
// connection; one per HTTP session id) and their RpcSession object by the factory at the first
// call, on a worker thread. Jobs run on a QThreadPool whose threads never expire (each keeps its
// thread-local database connection); the jobs of one session never overlap. A session ends when
// its transport closes it (TCP), when idle longer than the HTTP timeout (the login timeout while
// not logged in; swept by a timer, never while a call runs), or when evicted to make room for a
// newer session that has not logged in either; its RpcSession object is destroyed on the hub
// thread once no call of it runs.
class SessionHub : public QObject {
public:
    // log receives one line per notable event (closed connections, TLS errors, expired sessions,
    // refusals); it is called on the hub thread and must not block long. workerThreads <= 0 takes
    // defaultWorkerThreads().
    SessionHub(RpcSessionFactory factory, LogFunction log,
               int httpSessionTimeoutMs = kDefaultHttpSessionTimeoutMs,
               int workerThreads = defaultWorkerThreads(), QObject* parent = nullptr);
    // stop()s first.
    ~SessionHub() override;

    // max(8, 2 x QThread::idealThreadCount()).
    static int defaultWorkerThreads();

    // The limits of this hub and its transports; new values apply to what happens afterwards
    // (connections already open keep their count, sessions over a lowered cap are evicted as new
    // ones come).
    void setLimits(const NetLimits& limits);
    const NetLimits& limits() const { return m_limits; }

    // Counts a new connection from peer against the connection caps. False when a cap is reached
    // (with a log line naming the transport and the peer, rate-limited): the caller closes it.
    bool admitConnection(const QHostAddress& peer, const QString& transport);
    // Gives back the slot of an admitted connection and tells the transports.
    void releaseConnection(const QHostAddress& peer);
    int connectionCount() const { return m_connectionCount; }

    // A new session for a connection (TCP). Ended by closeSession().
    SessionRef openSession(const QHostAddress& peer = {});
    // Ends a connection's session: its RpcSession is destroyed now, or when its running call ends.
    void closeSession(const SessionRef& session);
    // The live HTTP session with this id (its idle time restarts), or a new one when the id is
    // empty, unknown or expired. A new session counts against the caps of sessions not logged in
    // (peer: the address it came from).
    SessionRef httpSession(const QString& requestedId, const QHostAddress& peer = {});
    // The live HTTP session with this id (its idle time restarts), or null; never makes one.
    SessionRef findHttpSession(const QString& id);
    static QString idOf(const SessionRef& session);
    // Whether the session's last call left it logged in (hub thread).
    static bool isLoggedIn(const SessionRef& session);

    // Runs job for the session on a worker; done then runs on the hub thread with the answer,
    // unless the hub was stopped meanwhile. After stop() jobs are not run and done is never
    // called.
    void run(const SessionRef& session, Job job, JobDone done);

    // Shuts down every attached transport, waits for running calls, destroys every session.
    // Idempotent.
    void stop();
    bool isStopped() const { return m_stopped; }

    void log(const QString& line) const;
    // Logs line unless a line of the same kind was logged less than limits().logIntervalMs ago;
    // the next line of that kind that is logged tells how many were left out.
    void logLimited(const QString& kind, const QString& line);

    // For transports: stop() shuts them down. A transport detaches in its destructor.
    void attach(HubTransport* transport);
    void detach(HubTransport* transport);

    // Sessions alive (TCP and HTTP), HTTP sessions alive that have not logged in, and jobs
    // submitted whose answer was not handed back yet.
    int sessionCount() const { return int(m_sessions.size()); }
    int sessionsBeforeLoginCount() const { return int(m_anonymous.size()); }
    int callsInFlight() const { return m_callsInFlight; }
    int httpSessionTimeoutMs() const { return m_httpTimeoutMs; }

    // The key the per-address caps count by: the IPv4 address (also when mapped into IPv6), or
    // the /64 network of an IPv6 address.
    static QString addressKey(const QHostAddress& address);

private:
    struct Throttle {
        qint64 lastMs = -1;  // hub clock of the last line logged
        int leftOut = 0;     // lines of this kind not logged since
    };

    SessionRef newSession(bool http, const QString& peerKey);
    void finished(const SessionRef& session, const WireAnswer& answer, bool loggedIn,
                  const JobDone& done);
    void destroyIfEnded(const SessionRef& session);
    void sweepExpired();
    void expire(const SessionRef& session);
    qint64 timeoutOf(const HubSession& session) const;
    bool isExpired(const HubSession& session) const;
    void armSweep();
    // The list of HTTP sessions not logged in, least recently used first.
    void markAnonymous(const SessionRef& session, bool anonymous);
    void touch(const SessionRef& session);
    void makeRoomForAnonymous(const QString& peerKey);
    bool evictOldestAnonymous(const QString& peerKey, const char* why);

    RpcSessionFactory m_factory;
    LogFunction m_log;
    int m_httpTimeoutMs;
    NetLimits m_limits;
    QThreadPool m_pool;
    QTimer m_sweepTimer;
    QElapsedTimer m_clock;                        // idle times, log throttling
    QHash<QString, SessionRef> m_sessions;        // by id, every live session
    std::list<SessionRef> m_anonymous;            // HTTP sessions not logged in, by last use
    QHash<QString, int> m_anonymousPerAddress;    // entries of m_anonymous by address key
    QHash<QString, int> m_connectionsPerAddress;  // admitted connections by address key
    QHash<QString, Throttle> m_throttles;         // by kind
    std::vector<HubTransport*> m_transports;      // attached, not owned
    int m_connectionCount = 0;
    int m_callsInFlight = 0;
    bool m_stopped = false;
};

}  // namespace quorvane
