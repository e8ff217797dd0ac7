// Data packets, deltas and apply results through their JSON forms: round trips of every field
// type, exact money and 64-bit integers, and the errors of malformed input.
#include "protocol/data_packet.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace quorvane {
namespace {

// Text that is not valid JSON comes back as an empty object without complaint, so a literal must
// be well formed for its case to test what it is meant to.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// One row holds values at the edge of what each type can carry, the other holds nulls in every
// column. Nulls are accepted even in the first field, which has both of its flags set: the
// conversion carries those flags but does not enforce them on the rows.
TEST(DataPacketTest, EveryFieldTypeSurvivesTextJson) {
    DataPacket packet;
    packet.fields = {
        {"id", FieldType::Integer, 0, true, true},     {"rate", FieldType::Float, 0, false, false},
        {"cost", FieldType::Money, 0, false, false},   {"name", FieldType::String, 30, false, true},
        {"flag", FieldType::Boolean, 0, false, false}, {"at", FieldType::DateTime, 0, false, false},
        {"data", FieldType::Blob, 0, false, false}};
    // A leap day with 7 milliseconds: the fraction has to be written as .007, since losing the
    // zeros would turn it into 700.
    const QDateTime at(QDate(2024, 2, 29), QTime(23, 59, 58, 7));
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, and the money
    // amount is the largest 64-bit integer with four decimals. The blob gives its length
    // explicitly because it starts with a zero byte, where a plain C string would end.
    packet.rows = {
        {qlonglong(9007199254740993LL), 0.1, QStringLiteral("922337203685477.5807"),
         QStringLiteral("O'Brien \u0639"), true, at, QByteArray("\x00\xff\x10", 3)},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};

    // Through text, as the wire carries it.
    const QByteArray text = QJsonDocument(dataPacketToJson(packet)).toJson();
    const Result<DataPacket> back = dataPacketFromJson(QJsonDocument::fromJson(text).object());
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    ASSERT_EQ(back->fields.size(), packet.fields.size());
    for (qsizetype i = 0; i < packet.fields.size(); ++i) {
        EXPECT_EQ(back->fields[i].name, packet.fields[i].name);
        EXPECT_EQ(back->fields[i].type, packet.fields[i].type);
        EXPECT_EQ(back->fields[i].size, packet.fields[i].size);
        EXPECT_EQ(back->fields[i].key, packet.fields[i].key);
        EXPECT_EQ(back->fields[i].required, packet.fields[i].required);
    }
    // The size is asserted, not just expected, because the lines below index into the rows.
    ASSERT_EQ(back->rows.size(), 2);
    EXPECT_EQ(back->rows[0], packet.rows[0]);
    for (const QVariant& v : back->rows[1]) EXPECT_TRUE(v.isNull());
}

TEST(DataPacketTest, DirectTextIsTheSameJsonAsTheTree) {
    // The text writer serves large packets; it must say exactly what the tree says, whatever
    // the strings hold and whatever form the driver gave the values in.
    DataPacket packet;
    packet.fields = {
        {"id", FieldType::Integer, 0, true, true},     {"rate", FieldType::Float, 0, false, false},
        {"cost", FieldType::Money, 0, false, false},   {"name", FieldType::String, 30, false, true},
        {"flag", FieldType::Boolean, 0, false, false}, {"at", FieldType::DateTime, 0, false, false},
        {"data", FieldType::Blob, 0, false, false}};
    // The values deliberately come in forms that do not match their field types: money as a
    // double, a boolean as the text "1", a date-time as text and an integer as a plain int. The
    // strings hold quotes, backslashes, control characters and Arabic letters, which the text
    // writer must escape or encode itself.
    packet.rows = {
        {qlonglong(9007199254740993LL), 0.1, 2.5,
         QStringLiteral("quote \" back\\ tab\t nl\n \u0001"), QStringLiteral("1"),
         QStringLiteral("2026-12-13 09:05:00"), QByteArray("\x00\xff", 2)},
        {-7, 1e300, QStringLiteral("0.1000"), QStringLiteral("\u0639\u0631\u0628\u064a"), false,
         QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58, 7)), QByteArray()},
        {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}};
    QJsonParseError error;
    // The text is parsed before comparing, so spacing and member order may differ between the two
    // writers and only the content counts. An unescaped control character would already show up
    // here as a parse error.
    const QJsonDocument direct = QJsonDocument::fromJson(dataPacketJsonText(packet), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(direct.object(), dataPacketToJson(packet));
}

TEST(DataPacketTest, MoneyAndLargeIntegersStayExact) {
    // The first row's integer is 2^53 = 9007199254740992, the last value expected as a number; the
    // second row is one higher and must switch to text.
    const QJsonObject json =
        dataPacketToJson({{{"n", FieldType::Integer}, {"m", FieldType::Money}},
                          {{qlonglong(1) << 53, 1.25},
                           {(qlonglong(1) << 53) + 1, QStringLiteral("-922337203685477.5808")},
                           {qlonglong(-42), qlonglong(7)}}});
    const QJsonArray rows = json.value("rows").toArray();
    // Up to 2^53 a JSON number; beyond it text, which a double could not hold.
    EXPECT_TRUE(rows[0].toArray()[0].isDouble());
    EXPECT_EQ(rows[1].toArray()[0], QJsonValue(QStringLiteral("9007199254740993")));
    // Money is always decimal text with four decimals, whatever form the database gave.
    EXPECT_EQ(rows[0].toArray()[1], QJsonValue(QStringLiteral("1.2500")));
    // This is the smallest 64-bit integer with four decimals. Its 19 digits are more than a double
    // keeps, so an amount that arrives as text must not pass through one on its way out.
    EXPECT_EQ(rows[1].toArray()[1], QJsonValue(QStringLiteral("-922337203685477.5808")));
    EXPECT_EQ(rows[2].toArray()[1], QJsonValue(QStringLiteral("7.0000")));
}

// A zero fraction is left out altogether, while 60 milliseconds become ".060", padded to three
// digits. Text input is brought to the same form, with a space in place of the "T".
TEST(DataPacketTest, DateTimesCarryMillisecondsOnlyWhenThereAreSome) {
    EXPECT_EQ(packetValueToJson(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)), FieldType::DateTime),
              QJsonValue(QStringLiteral("2025-01-02 03:04:05")));
    EXPECT_EQ(
        packetValueToJson(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 60)), FieldType::DateTime),
        QJsonValue(QStringLiteral("2025-01-02 03:04:05.060")));
    // SQLite keeps date-times as text in several forms.
    EXPECT_EQ(packetValueToJson(QStringLiteral("2025-01-02T03:04:05"), FieldType::DateTime),
              QJsonValue(QStringLiteral("2025-01-02 03:04:05")));
}

TEST(DataPacketTest, MalformedPacketsAreRefusedWithTheReason) {
    struct Case {
        const char* json;
        // Checking the reason as well as the refusal keeps a case from passing because some other
        // check rejected it first.
        const char* error;  // a part of the error text
    };
    // The cases go from the packet's outline through the field descriptions to single values.
    // Values are held to their field's type: an integer may come as text, as large ones do, so
    // "12x" fails on its content, whereas a float given as text is refused for its form. Money
    // given as a JSON number is refused even when it looks exact, like 1.25. A date-time needs a
    // real calendar day and a time part.
    const Case cases[] = {
        {R"({"rows":[]})", "\"fields\" is not an array"},
        {R"({"fields":[]})", "\"rows\" is not an array"},
        {R"({"fields":[{"type":"integer"}],"rows":[]})", "has no name"},
        {R"({"fields":[{"name":"a","type":"decimal"}],"rows":[]})", "unknown field type"},
        {R"({"fields":[{"name":"a","type":"string","size":2.5}],"rows":[]})", "size"},
        {R"({"fields":[{"name":"a","type":"string","key":1}],"rows":[]})", "\"key\" is not"},
        {R"({"fields":[{"name":"a","type":"string"}],"rows":[["x","y"]]})", "has 2 values"},
        {R"({"fields":[{"name":"a","type":"string"}],"rows":[{"a":"x"}]})", "not an array"},
        {R"({"fields":[{"name":"a","type":"integer"}],"rows":[[1.5]]})", "exact whole"},
        {R"({"fields":[{"name":"a","type":"integer"}],"rows":[["12x"]]})", "not a whole number"},
        {R"({"fields":[{"name":"a","type":"money"}],"rows":[[1.25]]})", "cannot be a number"},
        {R"({"fields":[{"name":"a","type":"money"}],"rows":[["1,25"]]})", "not a money amount"},
        {R"({"fields":[{"name":"a","type":"boolean"}],"rows":[[1]]})", "cannot be a number"},
        {R"({"fields":[{"name":"a","type":"datetime"}],"rows":[["2025-02-30 00:00:00"]]})",
         "not a date and time"},
        {R"({"fields":[{"name":"a","type":"datetime"}],"rows":[["2025-01-02"]]})",
         "not a date and time"},
        {R"({"fields":[{"name":"a","type":"blob"}],"rows":[["**"]]})", "not base64"},
        {R"({"fields":[{"name":"a","type":"float"}],"rows":[["1.5"]]})", "cannot be text"},
    };
    for (const Case& c : cases) {
        const Result<DataPacket> r = dataPacketFromJson(parse(c.json));
        EXPECT_FALSE(r.ok()) << c.json;
        EXPECT_TRUE(r.error().contains(QString::fromUtf8(c.error)))
            << c.json << " -> " << r.error().toStdString();
    }
}

// An insert carries only new values, a delete only the original ones, and an update both; its new
// values may name just the columns that change.
TEST(DeltaTest, ChangesRoundTripAndKeepTheirOrder) {
    const QJsonObject json = parse(R"({"changes":[
        {"op":"insert","values":{"Ext":101,"Name":"a"}},
        {"op":"update","original":{"Ext":102,"Name":"b","Cost":"1.0000"},"values":{"Name":"c"}},
        {"op":"delete","original":{"Ext":103}}]})");
    const Result<Delta> delta = deltaFromJson(json);
    ASSERT_TRUE(delta.ok()) << delta.error().toStdString();
    ASSERT_EQ(delta->changes.size(), 3);
    EXPECT_EQ(delta->changes[0].op, DeltaOp::Insert);
    EXPECT_EQ(delta->changes[1].op, DeltaOp::Update);
    // The amount is still JSON text here. A delta has no field list, so its values stay as they
    // were sent.
    EXPECT_EQ(delta->changes[1].original.value("Cost"), QJsonValue(QStringLiteral("1.0000")));
    EXPECT_EQ(delta->changes[2].op, DeltaOp::Delete);
    // Equality with the input also means nothing extra is written: the insert must not gain an
    // "original" member, nor the delete a "values" member. Array comparison covers the order of
    // the changes.
    EXPECT_EQ(deltaToJson(*delta), json);
}

TEST(DeltaTest, MalformedDeltasAreRefused) {
    // In turn: no change list, an unknown operation, an update and a delete without their original
    // values, values given as an array, and a change that is not an object.
    const char* const cases[] = {
        R"({})",
        R"({"changes":[{"op":"upsert","values":{}}]})",
        R"({"changes":[{"op":"update","values":{"a":1}}]})",
        R"({"changes":[{"op":"delete"}]})",
        R"({"changes":[{"op":"insert","values":[1]}]})",
        R"({"changes":[7]})",
    };
    for (const char* json : cases) EXPECT_FALSE(deltaFromJson(parse(json)).ok()) << json;
}

// The round trip covers both counters and an error entry.
TEST(ApplyResultTest, RoundTripsAndRefusesMissingMembers) {
    ApplyResult result;
    result.applied = 2;
    result.errorCount = 1;
    result.errors.append({1, QStringLiteral("Record not found or changed by another user"), 1});
    const Result<ApplyResult> back = applyResultFromJson(applyResultToJson(result));
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back->applied, 2);
    EXPECT_EQ(back->errorCount, 1);
    ASSERT_EQ(back->errors.size(), 1);
    EXPECT_EQ(back->errors[0].change, 1);
    EXPECT_EQ(back->errors[0].message, result.errors[0].message);
    EXPECT_EQ(back->errors[0].code, 1);

    // The count is not worked out from the error list when it is absent; the result is refused.
    // The second text has the count, but its error entry holds nothing besides the change number.
    EXPECT_FALSE(applyResultFromJson(parse(R"({"applied":1,"errors":[]})")).ok());
    EXPECT_FALSE(
        applyResultFromJson(parse(R"({"applied":1,"errorCount":1,"errors":[{"change":0}]})")).ok());
}

}  // namespace
}  // namespace quorvane
