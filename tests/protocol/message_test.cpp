// Call messages: round trips, the exact wire form, status mapping and rejected inputs.
#include "protocol/message.h"

#include <gtest/gtest.h>

#include <QJsonObject>

namespace quorvane {
namespace {

// The wire text is compared byte for byte, so it fixes the key order (args, class, id, method,
// which is alphabetical) and the lack of white space. The arguments mix text, null, a fraction and
// a nested array, so that a value changing its type on the way is noticed.
TEST(MessageTest, RequestWireFormAndRoundTrip) {
    const RpcRequest request{7, "TMethodAdmin", "DLookup",
                             QJsonArray{"Name", "Lists", QJsonValue::Null, 2.5, QJsonArray{1}}};
    const QByteArray bytes = encodeRequest(request);
    EXPECT_EQ(
        bytes,
        R"({"args":["Name","Lists",null,2.5,[1]],"class":"TMethodAdmin","id":7,"method":"DLookup"})");
    const Result<RpcRequest> parsed = parseRequest(bytes);
    // A fatal check, since the lines below reach into the parsed value, which a failed Result does
    // not hold.
    ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
    EXPECT_EQ(parsed->id, 7);
    EXPECT_EQ(parsed->className, "TMethodAdmin");
    EXPECT_EQ(parsed->method, "DLookup");
    EXPECT_EQ(parsed->args, request.args);
}

TEST(MessageTest, NonAsciiTextSurvivesAsUtf8) {
    const RpcRequest request{1, "TUserSecurity", "Login", QJsonArray{"مدير", "Éclair"}};
    const QByteArray bytes = encodeRequest(request);
    // The four bytes are U+0645 and U+062F, the first two letters of the first argument. The round
    // trip below would pass with escapes as well, so this line alone holds the encoding.
    EXPECT_TRUE(bytes.contains("\xd9\x85\xd8\xaf"));  // UTF-8, not \u escapes
    EXPECT_EQ(parseRequest(bytes)->args, request.args);
}

TEST(MessageTest, ResponsesForEachOutcomeKind) {
    struct Row {
        CallOutcome outcome;
        QByteArray wire;
    };
    // A success carries "result" and no "status"; a failure carries "error" with "status" and no
    // "result". The kind picks the number: NotFound gives 404, BadRequest 400 and Refused 403.
    const Row rows[] = {
        {CallOutcome::ok(QJsonArray{1, "x"}), R"({"id":3,"result":[1,"x"]})"},
        {CallOutcome::failure(CallOutcome::Kind::NotFound, "no method"),
         R"({"error":"no method","id":3,"status":404})"},
        {CallOutcome::failure(CallOutcome::Kind::BadRequest, "2 arguments expected"),
         R"({"error":"2 arguments expected","id":3,"status":400})"},
        {CallOutcome::failure(CallOutcome::Kind::Refused, "Not logged in."),
         R"({"error":"Not logged in.","id":3,"status":403})"},
    };
    for (const Row& row : rows) {
        const RpcResponse response = responseFor(3, row.outcome);
        EXPECT_EQ(encodeResponse(response), row.wire);
        const Result<RpcResponse> parsed = parseResponse(row.wire);
        ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
        EXPECT_EQ(parsed->id, 3);
        // The wire text of the success has no status, so parseResponse has to supply the value
        // that statusOf gives for that kind.
        EXPECT_EQ(parsed->status, statusOf(row.outcome.kind));
        EXPECT_EQ(parsed->result, row.outcome.result);
        EXPECT_EQ(parsed->error, row.outcome.error);
    }
}

struct BadInput {
    const char* name;
    QByteArray message;
    const char* errorPart;  // the error names what is wrong
};

TEST(MessageTest, MalformedRequestsAreRejectedWithTheReason) {
    // A bare string is refused as no JSON at all, while an array is JSON of the wrong shape, so
    // the two get different errors. Likewise an absent member "is missing", and one of the wrong
    // type or range gets the "is not" error: for the id that covers "1", 1.5, -1 and 1e300.
    const BadInput rows[] = {
        {"empty", "", "not JSON"},
        {"garbage", "\x01\x02hello", "not JSON"},
        {"truncated", R"({"id":1,"class":"A")", "not JSON"},
        {"array", R"([1,2])", "not a JSON object"},
        {"string", R"("x")", "not JSON"},
        {"no id", R"({"class":"A","method":"B","args":[]})", "\"id\" is missing"},
        {"id text", R"({"id":"1","class":"A","method":"B","args":[]})", "\"id\" is not"},
        {"id fraction", R"({"id":1.5,"class":"A","method":"B","args":[]})", "\"id\" is not"},
        {"id negative", R"({"id":-1,"class":"A","method":"B","args":[]})", "\"id\" is not"},
        {"id huge", R"({"id":1e300,"class":"A","method":"B","args":[]})", "\"id\" is not"},
        {"no class", R"({"id":1,"method":"B","args":[]})", "\"class\" is missing"},
        {"class number", R"({"id":1,"class":5,"method":"B","args":[]})", "\"class\" is not"},
        {"no method", R"({"id":1,"class":"A","args":[]})", "\"method\" is missing"},
        {"method null", R"({"id":1,"class":"A","method":null,"args":[]})", "\"method\" is not"},
        {"no args", R"({"id":1,"class":"A","method":"B"})", "\"args\" is missing"},
        {"args object", R"({"id":1,"class":"A","method":"B","args":{}})", "\"args\" is not"},
    };
    for (const BadInput& row : rows) {
        const Result<RpcRequest> parsed = parseRequest(row.message);
        EXPECT_FALSE(parsed.ok()) << row.name;
        EXPECT_TRUE(parsed.error().contains(QLatin1String(row.errorPart)))
            << row.name << ": " << parsed.error().toStdString();
    }
}

TEST(MessageTest, MalformedResponsesAreRejectedWithTheReason) {
    // The "both" row has a valid status, so the only thing wrong in it is that result and error
    // stand together. An error may not come with status 200 either.
    const BadInput rows[] = {
        {"not json", "nope", "not JSON"},
        {"neither", R"({"id":1})", "exactly one"},
        {"both", R"({"id":1,"result":[],"error":"x","status":400})", "exactly one"},
        {"result object", R"({"id":1,"result":{}})", "\"result\" is not"},
        {"error number", R"({"id":1,"error":3,"status":400})", "\"error\" is not"},
        {"no status", R"({"id":1,"error":"x"})", "\"status\" is missing"},
        {"status 200", R"({"id":1,"error":"x","status":200})", "\"status\" is not"},
        {"no id", R"({"result":[]})", "\"id\" is missing"},
    };
    for (const BadInput& row : rows) {
        const Result<RpcResponse> parsed = parseResponse(row.message);
        EXPECT_FALSE(parsed.ok()) << row.name;
        EXPECT_TRUE(parsed.error().contains(QLatin1String(row.errorPart)))
            << row.name << ": " << parsed.error().toStdString();
    }
}

TEST(MessageTest, LargestExactIdRoundTrips) {
    // JSON numbers are commonly held as doubles, which represent whole numbers without gaps up to
    // 2^53 = 9007199254740992. The cast comes before the shift because shifting a 32-bit int by 53
    // is undefined.
    const qint64 id = qint64(1) << 53;
    const Result<RpcRequest> parsed = parseRequest(encodeRequest({id, "A", "B", {}}));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed->id, id);
}

}  // namespace
}  // namespace quorvane
