// RpcSession: what the server transports see of a client session: named calls with JSON arguments
// in, a result array or an error out. The transports own one per TCP connection or HTTP session id,
// serialise the calls of each session and run them on worker threads.
#pragma once

#include <QJsonArray>
#include <QString>

#include <functional>
#include <memory>

namespace quorvane {

struct CallOutcome {
    enum class Kind {
        Ok,          // result holds the method's result (if any) and then its out arguments
        NotFound,    // no such class or method (HTTP 404)
        BadRequest,  // arguments of the wrong number or type (HTTP 400)
        Refused,     // the session may not make this call, e.g. "Not logged in." (HTTP 403)
    };
    Kind kind = Kind::Ok;
    QJsonArray result;
    QString error;  // the reason when kind is not Ok
    // When not empty, the result array already written as compact JSON text; it is sent as it
    // is in place of result (a large answer then never becomes a JSON tree).
    QByteArray resultJson;

    static CallOutcome ok(QJsonArray result) { return {Kind::Ok, std::move(result), {}, {}}; }
    static CallOutcome okJson(QByteArray resultJson) {
        return {Kind::Ok, {}, {}, std::move(resultJson)};
    }
    static CallOutcome failure(Kind kind, QString error) {
        return {kind, {}, std::move(error), {}};
    }
    // The result array as compact JSON text.
    QByteArray resultText() const;
};

class RpcSession {
public:
    virtual ~RpcSession() = default;
    // Runs className.method with args. Called on a worker thread, never for two calls of the
    // same session at once. Must not throw.
    virtual CallOutcome call(const QString& className, const QString& method,
                             const QJsonArray& args) = 0;
    // Whether a login has succeeded on this session (and no failed login has ended it since).
    // The transports ask it on the worker thread right after each call, under the same lock as
    // the call, so it is never read while a call of the session runs. Sessions that are not
    // logged in get the tighter limits of the transports (small requests, short idle times).
    virtual bool isLoggedIn() const { return false; }
};

// Makes the session for a new TCP connection or HTTP session id (id: the session id, random and
// unguessable; peer: the address of the client that opened it, an IPv4 address or the /64
// network of an IPv6 one, empty when unknown). Called on any thread.
using RpcSessionFactory =
    std::function<std::unique_ptr<RpcSession>(const QString& id, const QString& peer)>;

}  // namespace quorvane
