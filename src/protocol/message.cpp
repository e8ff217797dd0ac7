// Call messages: JSON encoding and strict parsing of requests and responses.
#include "protocol/message.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>

namespace quorvane {
namespace {

// Turns calls and their outcomes into compact JSON messages and back again. The encoders write the
// structs as they stand, while the parsers check one field after another and return at the first
// failure, so a caller gets either a complete message or an error text. Both parsers go through
// parseObject and the field helpers, whose errors are worded by missingOrWrong. An outcome becomes
// an answer in two steps: responseFor picks the status and the matching half of the data, then
// encodeResponse writes it.
constexpr double kMaxExactInteger = 9007199254740992.0;  // 2^53: larger ids lose precision

Result<QJsonObject> parseObject(QByteArrayView message) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(message.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return Result<QJsonObject>::failure(QStringLiteral("not JSON: ") + error.errorString() +
                                            QStringLiteral(" at offset ") +
                                            QString::number(error.offset));
    if (!doc.isObject()) return Result<QJsonObject>::failure(QStringLiteral("not a JSON object"));
    return doc.object();
}

// Looks at presence only, so a field holding JSON null counts as present and is reported as being
// of the wrong type, not as missing.
QString missingOrWrong(const QJsonObject& object, const QString& field, const char* type) {
    return object.contains(field)
               ? QStringLiteral("field \"") + field + QStringLiteral("\" is not ") +
                     QLatin1String(type)
               : QStringLiteral("field \"") + field + QStringLiteral("\" is missing");
}

Result<qint64> integerField(const QJsonObject& object, const QString& field, double min,
                            double max) {
    const QJsonValue value = object.value(field);
    const double number = value.toDouble();
    if (!value.isDouble() || std::trunc(number) != number || number < min || number > max)
        return Result<qint64>::failure(missingOrWrong(object, field, "an integer in range"));
    // Converting a double outside the range of qint64 is undefined behaviour, so the range check
    // must come before this cast.
    return qint64(number);
}

Result<QString> stringField(const QJsonObject& object, const QString& field) {
    const QJsonValue value = object.value(field);
    if (!value.isString())
        return Result<QString>::failure(missingOrWrong(object, field, "a string"));
    return value.toString();
}

Result<QJsonArray> arrayField(const QJsonObject& object, const QString& field) {
    const QJsonValue value = object.value(field);
    if (!value.isArray())
        return Result<QJsonArray>::failure(missingOrWrong(object, field, "an array"));
    return value.toArray();
}

}  // namespace

QByteArray encodeRequest(const RpcRequest& request) {
    QJsonObject object;
    object.insert(QStringLiteral("id"), double(request.id));
    object.insert(QStringLiteral("class"), request.className);
    object.insert(QStringLiteral("method"), request.method);
    object.insert(QStringLiteral("args"), request.args);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QByteArray CallOutcome::resultText() const {
    // An empty resultJson means that no text was prepared; even a result without values is written
    // as "[]", never as empty text.
    return resultJson.isEmpty() ? QJsonDocument(result).toJson(QJsonDocument::Compact) : resultJson;
}

QByteArray encodeResponse(const RpcResponse& response) {
    // Splices the prepared text in without parsing it, so resultJson must itself be a valid JSON
    // array. Id 7 with [1,2] gives {"id":7,"result":[1,2]}.
    if (response.ok() && !response.resultJson.isEmpty())
        return QByteArrayLiteral("{\"id\":") + QByteArray::number(response.id) +
               QByteArrayLiteral(",\"result\":") + response.resultJson + '}';
    QJsonObject object;
    object.insert(QStringLiteral("id"), double(response.id));
    // Writes either result or error, never both, because parseResponse rejects a message with both
    // or neither.
    if (response.ok()) {
        object.insert(QStringLiteral("result"), response.result);
    } else {
        object.insert(QStringLiteral("error"), response.error);
        object.insert(QStringLiteral("status"), response.status);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

Result<RpcRequest> parseRequest(QByteArrayView message) {
    using R = Result<RpcRequest>;
    const Result<QJsonObject> object = parseObject(message);
    if (!object) return R::failure(object.error());
    const Result<qint64> id = integerField(*object, QStringLiteral("id"), 0, kMaxExactInteger);
    if (!id) return R::failure(id.error());
    const Result<QString> className = stringField(*object, QStringLiteral("class"));
    if (!className) return R::failure(className.error());
    const Result<QString> method = stringField(*object, QStringLiteral("method"));
    if (!method) return R::failure(method.error());
    const Result<QJsonArray> args = arrayField(*object, QStringLiteral("args"));
    if (!args) return R::failure(args.error());
    return RpcRequest{*id, *className, *method, *args};
}

Result<RpcResponse> parseResponse(QByteArrayView message) {
    using R = Result<RpcResponse>;
    const Result<QJsonObject> object = parseObject(message);
    if (!object) return R::failure(object.error());
    const Result<qint64> id = integerField(*object, QStringLiteral("id"), 0, kMaxExactInteger);
    if (!id) return R::failure(id.error());
    const bool hasResult = object->contains(QStringLiteral("result"));
    const bool hasError = object->contains(QStringLiteral("error"));
    // Equal flags mean both fields or neither. Presence counts, not value, so "error":null beside
    // a result is refused too.
    if (hasResult == hasError)
        return R::failure(
            QStringLiteral("exactly one of \"result\" and \"error\" must be present"));
    RpcResponse response;
    response.id = *id;
    if (hasResult) {
        const Result<QJsonArray> result = arrayField(*object, QStringLiteral("result"));
        if (!result) return R::failure(result.error());
        response.result = *result;
        // The status keeps its default of 200, and a "status" field sent along with a result is
        // not looked at.
        return response;
    }
    const Result<QString> error = stringField(*object, QStringLiteral("error"));
    if (!error) return R::failure(error.error());
    // The lower bound keeps 200 out, so a response carrying an error can never report ok().
    const Result<qint64> status = integerField(*object, QStringLiteral("status"), 400, 599);
    if (!status) return R::failure(status.error());
    response.error = *error;
    response.status = int(*status);
    return response;
}

int statusOf(CallOutcome::Kind kind) {
    switch (kind) {
        case CallOutcome::Kind::Ok: return kStatusOk;
        case CallOutcome::Kind::NotFound: return kStatusNotFound;
        case CallOutcome::Kind::BadRequest: return kStatusBadRequest;
        case CallOutcome::Kind::Refused: return kStatusForbidden;
    }
    // Reached only by a value that is none of the enumerators.
    return kStatusBadRequest;
}

RpcResponse responseFor(qint64 id, const CallOutcome& outcome) {
    RpcResponse response;
    response.id = id;
    response.status = statusOf(outcome.kind);
    // Copies only the half that fits the status: a NotFound outcome yields 404 and its error text,
    // with the result left empty. On success both forms of the result go along, and encodeResponse
    // prefers the text.
    if (response.ok()) {
        response.result = outcome.result;
        response.resultJson = outcome.resultJson;
    } else
        response.error = outcome.error;
    return response;
}

}  // namespace quorvane
