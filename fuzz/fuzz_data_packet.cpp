// The readers of remote datasets: data packets, deltas and apply results. The input is JSON
// text; an object is given to all three readers. What a reader accepts must survive being written
// and read again unchanged, and the packet's direct JSON text writer must give the same JSON as
// the JSON object writer.
#include "fuzz_support.h"

#include "protocol/data_packet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

QString compact(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

bool sameFields(const PacketField& a, const PacketField& b) {
    return a.name == b.name && a.type == b.type && a.size == b.size && a.key == b.key &&
           a.required == b.required;
}

// JSON equality with numbers compared by value: Qt keeps a whole number that it reads from text
// as an integer, but one made from a double above 2^53 as a double, and its own comparison
// tells the two apart.
bool sameJson(const QJsonValue& a, const QJsonValue& b) {
    if (a.isDouble() && b.isDouble()) return a.toDouble() == b.toDouble();
    if (a.type() != b.type()) return false;
    if (a.isArray()) {
        const QJsonArray x = a.toArray();
        const QJsonArray y = b.toArray();
        if (x.size() != y.size()) return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameJson(x[i], y[i])) return false;
        return true;
    }
    if (a.isObject()) {
        const QJsonObject x = a.toObject();
        const QJsonObject y = b.toObject();
        if (x.keys() != y.keys()) return false;
        for (auto it = x.begin(); it != x.end(); ++it)
            if (!sameJson(it.value(), y.value(it.key()))) return false;
        return true;
    }
    return a == b;
}

// True when every text value of the packet is whole characters. A lone surrogate (JSON allows
// "\ud800") becomes "?" in the direct writer's UTF-8 while the object writer keeps the escape;
// the two writers are compared only on text they can both carry.
bool wellFormedTexts(const DataPacket& packet) {
    for (const QVariantList& row : packet.rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            if (packet.fields[c].type == FieldType::String) {
                const QString text = row[c].toString();
                if (QString::fromUtf8(text.toUtf8()) != text) return false;
            }
    return true;
}

bool samePacket(const DataPacket& a, const DataPacket& b) {
    if (a.fields.size() != b.fields.size() || a.rows != b.rows) return false;
    for (qsizetype i = 0; i < a.fields.size(); ++i)
        if (!sameFields(a.fields[i], b.fields[i])) return false;
    return true;
}

void checkPacket(const QJsonObject& json) {
    const Result<DataPacket> packet = dataPacketFromJson(json);
    if (!packet) return;
    for (const QVariantList& row : packet->rows) FUZZ_CHECK(row.size() == packet->fields.size());

    const QJsonObject written = dataPacketToJson(*packet);
    const Result<DataPacket> again = dataPacketFromJson(written);
    FUZZ_CHECK_MSG(again.ok(), compact(written) + QStringLiteral(": ") + again.error());
    FUZZ_CHECK_MSG(samePacket(*packet, *again),
                   compact(json) + QStringLiteral(" became ") + compact(dataPacketToJson(*again)));

    if (!wellFormedTexts(*packet)) return;
    const QByteArray text = dataPacketJsonText(*packet);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    FUZZ_CHECK_MSG(error.error == QJsonParseError::NoError && doc.isObject(),
                   fuzz::shown(text) + QStringLiteral(": ") + error.errorString());
    FUZZ_CHECK_MSG(sameJson(doc.object(), written), fuzz::shown(text) + QStringLiteral(" is not ") +
                                                        fuzz::shownText(compact(written)));
}

void checkDelta(const QJsonObject& json) {
    const Result<Delta> delta = deltaFromJson(json);
    if (!delta) return;
    const QJsonObject written = deltaToJson(*delta);
    const Result<Delta> again = deltaFromJson(written);
    FUZZ_CHECK_MSG(again.ok(), compact(written) + QStringLiteral(": ") + again.error());
    FUZZ_CHECK(again->changes.size() == delta->changes.size());
    for (qsizetype i = 0; i < delta->changes.size(); ++i) {
        const DeltaChange& a = delta->changes[i];
        const DeltaChange& b = again->changes[i];
        FUZZ_CHECK(a.op == b.op);
        // Only what the op uses is written: insert values, update both, delete the original.
        if (a.op != DeltaOp::Delete) FUZZ_CHECK(a.values == b.values);
        if (a.op != DeltaOp::Insert) FUZZ_CHECK(a.original == b.original);
    }
    FUZZ_CHECK(deltaToJson(*again) == written);
}

void checkApplyResult(const QJsonObject& json) {
    const Result<ApplyResult> result = applyResultFromJson(json);
    if (!result) return;
    const QJsonObject written = applyResultToJson(*result);
    const Result<ApplyResult> again = applyResultFromJson(written);
    FUZZ_CHECK_MSG(again.ok(), compact(written) + QStringLiteral(": ") + again.error());
    FUZZ_CHECK(again->applied == result->applied && again->errorCount == result->errorCount);
    FUZZ_CHECK(again->errors.size() == result->errors.size());
    FUZZ_CHECK(applyResultToJson(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isObject()) return 0;
    const QJsonObject json = doc.object();
    checkPacket(json);
    checkDelta(json);
    checkApplyResult(json);
    return 0;
}
