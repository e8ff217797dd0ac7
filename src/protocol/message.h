// Call messages of the TCP transport: a request names a class, a method and a JSON argument array;
// the response carries the result array or an error text with an HTTP-like status. Both are UTF-8
// compact JSON objects (see docs/protocol.md).
#pragma once

#include "common/result.h"
#include "protocol/rpc_session.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QString>

namespace quorvane {

inline constexpr int kStatusOk = 200;
inline constexpr int kStatusBadRequest = 400;
inline constexpr int kStatusForbidden = 403;
inline constexpr int kStatusNotFound = 404;

// {"id":1,"class":"TMethodAdmin","method":"DLookup","args":[...]}
struct RpcRequest {
    qint64 id = 0;      // chosen by the client, echoed by the answer
    QString className;  // e.g. "TMethodAdmin"
    QString method;     // e.g. "DLookup"
    QJsonArray args;
};

// {"id":1,"result":[...]} or {"id":1,"error":"text","status":404}
struct RpcResponse {
    qint64 id = 0;
    int status = kStatusOk;  // 200, or the 4xx code of the failure
    QJsonArray result;       // when status is 200
    QString error;           // when status is not 200
    QByteArray resultJson;   // when not empty: result as compact JSON text, sent instead of it

    bool ok() const { return status == kStatusOk; }
};

QByteArray encodeRequest(const RpcRequest& request);
QByteArray encodeResponse(const RpcResponse& response);

// Parse one message. Failures name what is wrong: not JSON (with the parser's text and offset),
// not an object, a missing or ill-typed field. Ids are integers in [0, 2^53].
Result<RpcRequest> parseRequest(QByteArrayView message);
Result<RpcResponse> parseResponse(QByteArrayView message);

// The status of a call outcome: Ok 200, NotFound 404, BadRequest 400, Refused 403.
int statusOf(CallOutcome::Kind kind);
RpcResponse responseFor(qint64 id, const CallOutcome& outcome);

}  // namespace quorvane
