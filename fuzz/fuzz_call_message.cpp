// The JSON call messages of the TCP transport. The input is one message, read both as a request
// and as a response. A message that parses must encode back to a message that parses to the same
// request or response; ids stay within 0..2^53 and an error status within 400..599.
#include "fuzz_support.h"

#include "protocol/message.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

// 2^53 is 9007199254740992. Up to this value a double holds every whole number exactly, so an id
// survives a JSON reader that keeps numbers as doubles.
constexpr qint64 kMaxId = qint64(1) << 53;

// Used only to show both sides when a comparison fails.
QString compact(const QJsonArray& array) {
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Input that does not parse is a normal outcome, but the refusal must come with an error text.
// Input that parses is encoded, parsed again and compared field by field.
void checkRequest(QByteArrayView message) {
    const Result<RpcRequest> request = parseRequest(message);
    if (!request) {
        FUZZ_CHECK(!request.error().isEmpty());
        return;
    }
    FUZZ_CHECK(request->id >= 0 && request->id <= kMaxId);
    const QByteArray encoded = encodeRequest(*request);
    const Result<RpcRequest> again = parseRequest(encoded);
    // This check has to come before the comparisons, because they all dereference again.
    FUZZ_CHECK_MSG(again.ok(), fuzz::shown(encoded) + QStringLiteral(": ") + again.error());
    FUZZ_CHECK(again->id == request->id);
    FUZZ_CHECK_MSG(again->className == request->className, fuzz::shownText(request->className) +
                                                               QStringLiteral(" became ") +
                                                               fuzz::shownText(again->className));
    FUZZ_CHECK_MSG(again->method == request->method, fuzz::shownText(request->method) +
                                                         QStringLiteral(" became ") +
                                                         fuzz::shownText(again->method));
    FUZZ_CHECK_MSG(again->args == request->args,
                   compact(request->args) + QStringLiteral(" became ") + compact(again->args));
}

// Follows the same round trip as checkRequest, with further rules for the status and for the
// pre-encoded result.
void checkResponse(QByteArrayView message) {
    const Result<RpcResponse> response = parseResponse(message);
    if (!response) {
        FUZZ_CHECK(!response.error().isEmpty());
        return;
    }
    FUZZ_CHECK(response->id >= 0 && response->id <= kMaxId);
    FUZZ_CHECK(response->ok() || (response->status >= 400 && response->status <= 599));
    // The parser puts the result in result and must leave resultJson empty; that field is filled
    // only on the way out, as in the last step here.
    FUZZ_CHECK(response->resultJson.isEmpty());
    const QByteArray encoded = encodeResponse(*response);
    const Result<RpcResponse> again = parseResponse(encoded);
    FUZZ_CHECK_MSG(again.ok(), fuzz::shown(encoded) + QStringLiteral(": ") + again.error());
    FUZZ_CHECK(again->id == response->id);
    FUZZ_CHECK(again->status == response->status);
    FUZZ_CHECK_MSG(again->error == response->error, fuzz::shownText(response->error) +
                                                        QStringLiteral(" became ") +
                                                        fuzz::shownText(again->error));
    FUZZ_CHECK_MSG(again->result == response->result,
                   compact(response->result) + QStringLiteral(" became ") + compact(again->result));

    // The pre-encoded result path writes the same message.
    if (response->ok()) {
        // Works on a copy, so the parsed response stays unchanged as the reference for the
        // comparison.
        RpcResponse prepared = *response;
        prepared.resultJson = QJsonDocument(response->result).toJson(QJsonDocument::Compact);
        const Result<RpcResponse> fromPrepared = parseResponse(encodeResponse(prepared));
        // ok() is tested first, so a message that fails to parse is caught here before its fields
        // are read.
        FUZZ_CHECK(fromPrepared.ok() && fromPrepared->id == response->id &&
                   fromPrepared->result == response->result);
    }
}

}  // namespace

// The input has no terminating zero, so the view carries its length. The same bytes go to both
// checks, whichever kind of message they resemble, and neither check can change them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView message(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRequest(message);
    checkResponse(message);
    return 0;
}
