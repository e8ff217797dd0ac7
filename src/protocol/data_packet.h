// The JSON forms of remote datasets, shared by client and server: a data packet (fields and
// rows), a delta (the changes a client applies) and the result of applying one.
// docs/data-packets.md describes the formats.
#pragma once

#include "common/result.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariant>

namespace quorvane {

enum class FieldType { Integer, Float, Money, String, Boolean, DateTime, Blob };

// "integer", "float", "money", "string", "boolean", "datetime", "blob".
QString fieldTypeName(FieldType type);
Result<FieldType> fieldTypeFromName(QStringView name);

struct PacketField {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;           // characters of a sized string column; 0 when not sized
    bool key = false;       // part of the key that identifies a row of the table
    bool required = false;  // NOT NULL without a default: an insert must give a value
};

// The values of a row, one per field, in the form of the field's type: Integer qlonglong,
// Float double, Money the exact decimal text with four decimals ("1.2500"), String QString,
// Boolean bool, DateTime QDateTime, Blob QByteArray; SQL NULL is a null QVariant().
struct DataPacket {
    QList<PacketField> fields;
    QList<QVariantList> rows;
};

// The JSON value of v read as type: Integer a number while |v| <= 2^53, else decimal text;
// Money decimal text with four decimals (from a number, a decimal text or a Money-readable
// value); DateTime "YYYY-MM-DD HH:MM:SS" (".zzz" added when the milliseconds are not zero; a
// text that is not a date and time passes as it is); Blob base64; null for a null v.
QJsonValue packetValueToJson(const QVariant& v, FieldType type);
// The reverse, checking the JSON form: Integer a whole number (exact up to 2^53) or decimal
// text; Float a number; Money decimal text only (a JSON number could already have lost digits);
// String text; Boolean true/false; DateTime "YYYY-MM-DD HH:MM:SS[.zzz]"; Blob base64. null is
// accepted for every type and gives a null QVariant().
Result<QVariant> packetValueFromJson(const QJsonValue& v, FieldType type);

QJsonObject dataPacketToJson(const DataPacket& packet);
// The same packet as compact JSON text (UTF-8), written straight from the rows without building
// a JSON tree first: a 100,000-row packet is sent this way. The rows may hold their values in
// any form packetValueToJson reads (driver values need no conversion first).
QByteArray dataPacketJsonText(const DataPacket& packet);
// Appends the JSON text of packetValueToJson(v, type), with direct paths for the common driver
// values (whole numbers, money held as a double or as decimal text, plain text, date-time text).
void appendPacketValueJson(QByteArray& out, const QVariant& v, FieldType type);
// The packet's "fields" member as compact JSON text.
QByteArray packetFieldsJsonText(const QList<PacketField>& fields);
// Appends v as compact JSON text (strings escaped as JSON requires, numbers in their shortest
// exact form, non-finite numbers as null).
void appendJsonText(QByteArray& out, const QJsonValue& v);
// Fails naming what is wrong: a missing or mistyped member, an unknown type, a row whose length
// differs from the fields', a value that does not fit its field's type.
Result<DataPacket> dataPacketFromJson(const QJsonObject& json);

enum class DeltaOp { Insert, Update, Delete };

// One change of a delta. Values stay in their JSON form: the resolver reads them with the
// types of the table's columns (packetValueFromJson).
struct DeltaChange {
    DeltaOp op = DeltaOp::Insert;
    QJsonObject original;  // update, delete: every field of the row as it was read
    QJsonObject values;    // insert: the new row's values; update: the changed fields only
};

struct Delta {
    QList<DeltaChange> changes;  // applied in this order
};

QJsonObject deltaToJson(const Delta& delta);
// Fails on an unknown op, a missing "original" for update and delete, a missing "values" for
// insert and update, or members of the wrong JSON type.
Result<Delta> deltaFromJson(const QJsonObject& json);

struct ApplyError {
    int change = 0;  // index of the change in the delta
    QString message;
    int code = 1;  // the database's native error code, 1 when it has none
};

struct ApplyResult {
    int applied = 0;     // changes that are in the database after the run
    int errorCount = 0;  // changes that failed
    QList<ApplyError> errors;
};

QJsonObject applyResultToJson(const ApplyResult& result);
Result<ApplyResult> applyResultFromJson(const QJsonObject& json);

}  // namespace quorvane
