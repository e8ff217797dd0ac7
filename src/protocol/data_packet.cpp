// Data packets, deltas and apply results to and from their JSON forms.
#include "data_packet.h"

#include "common/money.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace quorvane {

namespace {

// Integers beyond this travel as text: a JSON number is a double on most readers.
constexpr qint64 kExactJsonInteger = qint64(1) << 53;

// The position of a name is the value of its FieldType, and both fieldTypeName and
// fieldTypeFromName rely on that. FieldType::String is 3, so it reads "string". A type added to
// the enum needs its name at the same position here, or the later names shift and lookups run past
// the end.
const char* const kTypeNames[] = {"integer", "float",    "money", "string",
                                  "boolean", "datetime", "blob"};

// T appears only in the return type, so it cannot be deduced and callers name it, as in
// fail<QVariant>(...).
template <class T>
Result<T> fail(const QString& text) {
    return Result<T>::failure(text);
}

// Words for the JSON type of a value, used in messages such as "a money value cannot be a number".
// The default case covers an undefined value, which is what reading a missing member gives.
QString jsonKind(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Null: return QStringLiteral("null");
        case QJsonValue::Bool: return QStringLiteral("a boolean");
        case QJsonValue::Double: return QStringLiteral("a number");
        case QJsonValue::String: return QStringLiteral("text");
        case QJsonValue::Array: return QStringLiteral("an array");
        case QJsonValue::Object: return QStringLiteral("an object");
        default: return QStringLiteral("nothing");
    }
}

// Reads "YYYY-MM-DD HH:MM:SS" with an optional ".zzz" (or "T" between date and time) without
// going through locale or time zone rules: a packet's date-times are wall-clock values with no
// zone, and a 100,000-row packet must not consult the time zone database per value.
bool readDateTimeText(QStringView text, QDate& date, QTime& time) {
    // 19 characters is the form without milliseconds, 23 the form with ".zzz". This test comes
    // first because the fixed positions read below, up to text[18], or text[22] in the long form,
    // exist only for these lengths.
    if (text.size() != 19 && text.size() != 23) return false;
    // Reads count characters as a decimal number and stops at the first that is not an ASCII
    // digit, so signs, spaces and other scripts' digits are refused. "07" gives 0, then 0 * 10 + 7
    // = 7. With at most four digits per call an int cannot overflow.
    auto digits = [&](qsizetype from, qsizetype count, int& out) {
        out = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9') return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec, ms = 0;
    if (text[4] != u'-' || text[7] != u'-' || (text[10] != u' ' && text[10] != u'T') ||
        text[13] != u':' || text[16] != u':')
        return false;
    if (!digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !digits(11, 2, h) ||
        !digits(14, 2, mi) || !digits(17, 2, sec))
        return false;
    // In the 19-character form ms keeps its initial 0; the longer form must have a dot and exactly
    // three digits.
    if (text.size() == 23 && (text[19] != u'.' || !digits(20, 3, ms))) return false;
    // Digits alone do not make a date: "2023-02-29 10:00:00" passes everything above and is
    // refused here. The caller's date and time are assigned after this last test, so a failed read
    // leaves them as they were.
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, sec, ms)) return false;
    date = QDate(y, mo, d);
    time = QTime(h, mi, sec, ms);
    return true;
}

// Milliseconds are written only when they are not zero: 10:20:30.000 becomes "10:20:30" and
// 10:20:30.050 becomes "10:20:30.050". appendPacketValueJson depends on this rule when it decides
// that a text needs no rewriting.
QString dateTimeText(const QDate& date, const QTime& time) {
    return date.toString(u"yyyy-MM-dd") + u' ' +
           time.toString(time.msec() != 0 ? u"HH:mm:ss.zzz" : u"HH:mm:ss");
}

// Takes the date and time parts as they stand, with no conversion between zones; the zone itself
// is not written.
QString dateTimeText(const QDateTime& dt) {
    return dateTimeText(dt.date(), dt.time());
}

// A packet date-time as a local QDateTime (the wall-clock value as written).
QDateTime parseDateTimeText(const QString& text) {
    QDate date;
    QTime time;
    // The "T" form is refused here although readDateTimeText takes it: that leniency serves driver
    // texts in packetValueToJson, while a packet's own values must use the space. The length test
    // keeps text[10] in range for short texts.
    if (text.size() > 10 && text[10] == u'T') return {};
    if (!readDateTimeText(text, date, time)) return {};
    return QDateTime(date, time);
}

}  // namespace

QString fieldTypeName(FieldType type) {
    return QString::fromLatin1(kTypeNames[static_cast<int>(type)]);
}

// Compares exactly, including case, so "Integer" is unknown. An empty name fails too, which is how
// dataPacketFromJson catches a field whose type is missing or not text.
Result<FieldType> fieldTypeFromName(QStringView name) {
    for (int i = 0; i < int(std::size(kTypeNames)); ++i)
        if (name == QLatin1String(kTypeNames[i])) return static_cast<FieldType>(i);
    return fail<FieldType>(QStringLiteral("unknown field type \"") + name.toString() + u'"');
}

QJsonValue packetValueToJson(const QVariant& v, FieldType type) {
    // NULL is settled before the type is looked at. Otherwise the conversions below would turn it
    // into an ordinary value, such as 0 for a Float or false for a Boolean.
    if (v.isNull() || !v.isValid()) return QJsonValue::Null;
    switch (type) {
        case FieldType::Integer: {
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            // A value that does not convert to a whole number goes out as its text instead of as a
            // misleading 0.
            if (!ok) return v.toString();
            // Both ends are included: 9007199254740992 (2^53) is sent as a number,
            // 9007199254740993 as the text "9007199254740993". packetValueFromJson takes both
            // forms.
            if (n >= -kExactJsonInteger && n <= kExactJsonInteger) return double(n);
            return QString::number(n);
        }
        case FieldType::Float: return v.toDouble();
        case FieldType::Money: {
            const Result<Money> m = Money::fromVariant(v);
            return m ? m->toString() : v.toString();
        }
        case FieldType::Boolean: {
            // Text needs its own rule because QVariant::toBool counts nearly every non-empty text
            // as true. Here a whole number is true unless it is zero, and other text is true only
            // when it spells "true" in any case: "0" and "no" give false, "-1" and " TRUE " give
            // true.
            if (v.metaType().id() == QMetaType::QString) {
                const QString t = v.toString().trimmed();
                bool ok = false;
                const qint64 n = t.toLongLong(&ok);
                if (ok) return n != 0;
                return t.compare(u"true", Qt::CaseInsensitive) == 0;
            }
            return v.toBool();
        }
        case FieldType::DateTime: {
            if (v.metaType().id() == QMetaType::QDateTime) return dateTimeText(v.toDateTime());
            if (v.metaType().id() == QMetaType::QDate) return dateTimeText(v.toDate().startOfDay());
            // SQLite keeps dates as text; the usual forms are brought to the packet's form.
            const QString text = v.toString().trimmed();
            QDate date;
            QTime time;
            // The fixed-position reader is tried first because it is much cheaper than
            // QDateTime::fromString. Writing the parts again also normalises them:
            // "2024-03-05T10:20:30.000" becomes "2024-03-05 10:20:30".
            if (readDateTimeText(text, date, time)) return dateTimeText(date, time);
            // Slower fallback for what the reader above refused. A text with a date alone is the
            // main case: "2024-03-05" matches the last format and becomes "2024-03-05 00:00:00".
            for (const QString& format :
                 {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"),
                  QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"),
                  QStringLiteral("yyyy-MM-dd")}) {
                const QDateTime dt = QDateTime::fromString(text, format);
                if (dt.isValid()) return dateTimeText(dt);
            }
            // Text that fits none of the forms is passed on unchanged so that the value is not
            // lost, but packetValueFromJson will refuse it as a DateTime.
            return text;
        }
        case FieldType::Blob: return QString::fromLatin1(v.toByteArray().toBase64());
        case FieldType::String: return v.toString();
    }
    // Each enumerator returns above; this covers a FieldType holding some other number.
    return v.toString();
}

Result<QVariant> packetValueFromJson(const QJsonValue& v, FieldType type) {
    using R = Result<QVariant>;
    // Only an explicit JSON null means NULL. An undefined value is not null, so it goes on to the
    // type checks and fails there as "nothing".
    if (v.isNull()) return QVariant();
    // Prepared ahead of the switch because the mismatch branches and the final return share it.
    const QString wrong = QStringLiteral("a ") + fieldTypeName(type) +
                          QStringLiteral(" value cannot be ") + jsonKind(v);
    switch (type) {
        case FieldType::Integer: {
            if (v.isDouble()) {
                const double d = v.toDouble();
                // The first test refuses fractions such as 2.5, and also NaN, which differs from
                // itself. The second refuses magnitudes above 2^53, infinity included, and so
                // keeps the cast below within the range of qlonglong.
                if (d != std::floor(d) || std::fabs(d) > double(kExactJsonInteger))
                    return fail<QVariant>(QStringLiteral("not an exact whole number: ") +
                                          QString::number(d, 'g', 17));
                return QVariant(qlonglong(d));
            }
            // The text form exists for numbers beyond 2^53, but small ones are accepted in it as
            // well. toLongLong clears ok for text that is not a number and for one outside 64
            // bits, such as "9223372036854775808".
            if (v.isString()) {
                bool ok = false;
                const qlonglong n = v.toString().toLongLong(&ok);
                if (!ok)
                    return fail<QVariant>(QStringLiteral("not a whole number: ") + v.toString());
                return QVariant(n);
            }
            return R::failure(wrong);
        }
        case FieldType::Float:
            if (!v.isDouble()) return R::failure(wrong);
            return QVariant(v.toDouble());
        case FieldType::Money: {
            if (!v.isString()) return R::failure(wrong);
            const Result<Money> m = Money::parse(v.toString());
            if (!m) return fail<QVariant>(QStringLiteral("not a money amount: ") + v.toString());
            // The amount is written again from the parsed Money, so the row holds Money's own
            // spelling and not the sender's.
            return QVariant(m->toString());
        }
        case FieldType::String:
            if (!v.isString()) return R::failure(wrong);
            return QVariant(v.toString());
        case FieldType::Boolean:
            if (!v.isBool()) return R::failure(wrong);
            return QVariant(v.toBool());
        case FieldType::DateTime: {
            if (!v.isString()) return R::failure(wrong);
            const QDateTime dt = parseDateTimeText(v.toString());
            if (!dt.isValid())
                return fail<QVariant>(QStringLiteral("not a date and time: ") + v.toString());
            return QVariant(dt);
        }
        case FieldType::Blob: {
            if (!v.isString()) return R::failure(wrong);
            // By default Qt skips characters outside the base64 alphabet and would return altered
            // bytes; with this option the decoding fails instead. Characters outside Latin-1
            // become "?" in toLatin1, which is not in the alphabet, so they fail too.
            const auto decoded = QByteArray::fromBase64Encoding(
                v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) return fail<QVariant>(QStringLiteral("not base64: ") + v.toString());
            return QVariant(*decoded);
        }
    }
    return R::failure(wrong);
}

// Builds the packet as a JSON tree. dataPacketJsonText writes the same content as text, so a
// change to the format has to be made in both.
QJsonObject dataPacketToJson(const DataPacket& packet) {
    QJsonArray fields;
    for (const PacketField& f : packet.fields) {
        QJsonObject o{{QStringLiteral("name"), f.name},
                      {QStringLiteral("type"), fieldTypeName(f.type)},
                      {QStringLiteral("key"), f.key},
                      {QStringLiteral("required"), f.required}};
        // A size of 0 means "not sized" and is left out; dataPacketFromJson reads an absent size
        // back as 0.
        if (f.size > 0) o.insert(QStringLiteral("size"), f.size);
        fields.append(o);
    }
    QJsonArray rows;
    for (const QVariantList& row : packet.rows) {
        QJsonArray r;
        // The fields set the length of each row: a short row is filled up with nulls, and values
        // beyond the last field are not written. This matters because dataPacketFromJson refuses a
        // row whose length differs from the number of fields.
        for (qsizetype c = 0; c < packet.fields.size(); ++c)
            r.append(
                packetValueToJson(c < row.size() ? row[c] : QVariant(), packet.fields[c].type));
        rows.append(r);
    }
    return {{QStringLiteral("fields"), fields}, {QStringLiteral("rows"), rows}};
}

namespace {

// Works on the UTF-8 bytes. Every byte of a multi-byte character is 0x80 or above, so none can be
// mistaken for a quote, a backslash or a control character, and they are copied through unchanged.
void appendJsonString(QByteArray& out, QStringView text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        // Plain char may be signed. Without this cast a byte such as 0xC3 would be negative, pass
        // the test for control characters below and index kHex out of range.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

void appendJsonText(QByteArray& out, const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool: out += v.toBool() ? "true" : "false"; break;
        case QJsonValue::Double: {
            const double d = v.toDouble();
            // JSON has no spelling for infinity or NaN, so they have to be caught before the
            // number is formatted.
            if (!std::isfinite(d))
                out += "null";
            else
                out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            break;
        }
        case QJsonValue::String: appendJsonString(out, v.toString()); break;
        case QJsonValue::Array:
        case QJsonValue::Object: {
            // QJsonDocument holds an array or an object at its top level, not a single value,
            // which is why the scalar types are written by hand above.
            const QJsonDocument doc =
                v.isArray() ? QJsonDocument(v.toArray()) : QJsonDocument(v.toObject());
            out += doc.toJson(QJsonDocument::Compact);
            break;
        }
        default: out += "null"; break;
    }
}

// The direct paths below write their text and return. A path that cannot be sure of giving the
// same result as packetValueToJson breaks out of the switch instead, and the general call at the
// end handles the value. A new shortcut must keep to that, or a value's text would depend on how
// the driver happened to store it.
void appendPacketValueJson(QByteArray& out, const QVariant& v, FieldType type) {
    if (v.isNull() || !v.isValid()) {
        out += "null";
        return;
    }
    // The stored type is compared, not what the variant could convert to, so each shortcut meets
    // exactly the representation it was written for.
    const int id = v.metaType().id();
    switch (type) {
        case FieldType::String:
            if (id == QMetaType::QString) {
                appendJsonString(out, v.toString());
                return;
            }
            break;
        case FieldType::Integer:
            if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::Short) {
                const qlonglong n = v.toLongLong();
                // Larger numbers fall through to the general path, which writes them as quoted
                // text.
                if (n >= -kExactJsonInteger && n <= kExactJsonInteger) {
                    out += QByteArray::number(n);
                    return;
                }
            }
            break;
        case FieldType::Money:
            // An amount kept as a double with at most 15 significant digits (every amount below
            // 10^11) is the double nearest to its decimal value, so scaling and rounding gives
            // its ten-thousandths exactly.
            if (id == QMetaType::Double) {
                const double d = v.toDouble();
                // Below 10^11 the scaled value stays under 10^15, well inside both the exact range
                // of a double (about 9 * 10^15) and that of llround. For example, 1.25 scales to
                // 12500 ten-thousandths. Infinity and NaN are excluded because llround has no
                // defined result for them.
                if (std::isfinite(d) && std::fabs(d) < 1e11) {
                    out += '"';
                    out += Money::fromRaw(std::llround(d * 10000.0)).toString().toLatin1();
                    out += '"';
                    return;
                }
            }
            break;
        case FieldType::DateTime:
            if (id == QMetaType::QString) {
                QDate date;
                QTime time;
                const QString text = v.toString();
                // Being readable is not enough; the text must already be what dateTimeText would
                // write. "2024-03-05T10:20:30" needs its "T" replaced and "2024-03-05
                // 10:20:30.000" must lose its zeros, so both take the general path.
                if (readDateTimeText(text, date, time) && text.size() > 10 && text[10] == u' ' &&
                    (text.size() == 19 || time.msec() != 0)) {
                    // Already in the packet's form.
                    appendJsonString(out, text);
                    return;
                }
            }
            break;
        default: break;
    }
    appendJsonText(out, packetValueToJson(v, type));
}

// The members of a field have to stay the same as those dataPacketToJson writes, since
// dataPacketFromJson reads both.
QByteArray packetFieldsJsonText(const QList<PacketField>& fields) {
    QJsonArray list;
    for (const PacketField& f : fields) {
        QJsonObject o{{QStringLiteral("name"), f.name},
                      {QStringLiteral("type"), fieldTypeName(f.type)},
                      {QStringLiteral("key"), f.key},
                      {QStringLiteral("required"), f.required}};
        if (f.size > 0) o.insert(QStringLiteral("size"), f.size);
        list.append(o);
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

QByteArray dataPacketJsonText(const DataPacket& packet) {
    QByteArray out;
    // A starting estimate of 8 bytes per value, to avoid repeated growth: 100,000 rows of 10
    // fields reserve 8,000,064 bytes. Longer content still fits, as the array grows when needed.
    out.reserve(64 + packet.rows.size() * packet.fields.size() * 8);
    out += "{\"fields\":";
    out += packetFieldsJsonText(packet.fields);
    out += ",\"rows\":[";
    for (qsizetype r = 0; r < packet.rows.size(); ++r) {
        if (r > 0) out += ',';
        out += '[';
        const QVariantList& row = packet.rows[r];
        for (qsizetype c = 0; c < packet.fields.size(); ++c) {
            if (c > 0) out += ',';
            // Short rows are padded with nulls here exactly as in dataPacketToJson.
            appendPacketValueJson(out, c < row.size() ? row[c] : QVariant(), packet.fields[c].type);
        }
        out += ']';
    }
    out += "]}";
    return out;
}

// Fields are read before rows because each value is checked against the type of its column. The
// first error ends the reading, and the caller gets the message without a partly filled packet.
Result<DataPacket> dataPacketFromJson(const QJsonObject& json) {
    using R = Result<DataPacket>;
    const QJsonValue fieldsValue = json.value(QStringLiteral("fields"));
    const QJsonValue rowsValue = json.value(QStringLiteral("rows"));
    // A missing member reads as undefined, which is not an array, so this test covers absence as
    // well as a wrong type.
    if (!fieldsValue.isArray())
        return R::failure(QStringLiteral("packet: \"fields\" is not an array"));
    if (!rowsValue.isArray()) return R::failure(QStringLiteral("packet: \"rows\" is not an array"));
    DataPacket packet;
    const QJsonArray fields = fieldsValue.toArray();
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString where = QStringLiteral("packet: field ") + QString::number(i) + u' ';
        if (!fields[i].isObject()) return R::failure(where + QStringLiteral("is not an object"));
        const QJsonObject o = fields[i].toObject();
        PacketField f;
        if (!o.value(QStringLiteral("name")).isString() ||
            o.value(QStringLiteral("name")).toString().isEmpty())
            return R::failure(where + QStringLiteral("has no name"));
        f.name = o.value(QStringLiteral("name")).toString();
        const Result<FieldType> type =
            fieldTypeFromName(o.value(QStringLiteral("type")).toString());
        if (!type) return R::failure(where + type.error());
        f.type = *type;
        const QJsonValue size = o.value(QStringLiteral("size"));
        // Size may be absent, but when present it must be a number, not negative and without a
        // fraction; null is refused.
        if (!size.isUndefined() && (!size.isDouble() || size.toDouble() < 0 ||
                                    size.toDouble() != std::floor(size.toDouble())))
            return R::failure(where + QStringLiteral("has a size that is not a whole number"));
        f.size = size.toInt();
        // Runs the same check for both flags, each paired with a pointer to the member of f it
        // fills. An absent flag becomes false, while a null, a number or a text is an error.
        for (const auto& [member, flag] : {std::pair{QStringLiteral("key"), &f.key},
                                           std::pair{QStringLiteral("required"), &f.required}}) {
            const QJsonValue b = o.value(member);
            if (!b.isUndefined() && !b.isBool())
                return R::failure(where + u'"' + member + QStringLiteral("\" is not a boolean"));
            *flag = b.toBool();
        }
        packet.fields.append(f);
    }
    const QJsonArray rows = rowsValue.toArray();
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QString where = QStringLiteral("packet: row ") + QString::number(r);
        if (!rows[r].isArray()) return R::failure(where + QStringLiteral(" is not an array"));
        const QJsonArray values = rows[r].toArray();
        // Reading does not pad or cut rows as writing does. The equal length also guarantees that
        // packet.fields[c] exists for each value in the loop below.
        if (values.size() != packet.fields.size())
            return R::failure(where + QStringLiteral(" has ") + QString::number(values.size()) +
                              QStringLiteral(" values for ") +
                              QString::number(packet.fields.size()) + QStringLiteral(" fields"));
        QVariantList row;
        for (qsizetype c = 0; c < values.size(); ++c) {
            // A failure is reported with its place, for example "packet: row 3, field PRICE: a
            // money value cannot be a number". Rows are counted from 0.
            Result<QVariant> v = packetValueFromJson(values[c], packet.fields[c].type);
            if (!v)
                return R::failure(where + QStringLiteral(", field ") + packet.fields[c].name +
                                  QStringLiteral(": ") + v.error());
            row.append(std::move(v.value()));
        }
        packet.rows.append(std::move(row));
    }
    return packet;
}

QJsonObject deltaToJson(const Delta& delta) {
    QJsonArray changes;
    for (const DeltaChange& c : delta.changes) {
        QJsonObject o;
        // Writes just the members the op uses, so an original left in an insert, or values left in
        // a delete, do not reach the JSON.
        switch (c.op) {
            case DeltaOp::Insert:
                o.insert(QStringLiteral("op"), QStringLiteral("insert"));
                o.insert(QStringLiteral("values"), c.values);
                break;
            case DeltaOp::Update:
                o.insert(QStringLiteral("op"), QStringLiteral("update"));
                o.insert(QStringLiteral("original"), c.original);
                o.insert(QStringLiteral("values"), c.values);
                break;
            case DeltaOp::Delete:
                o.insert(QStringLiteral("op"), QStringLiteral("delete"));
                o.insert(QStringLiteral("original"), c.original);
                break;
        }
        changes.append(o);
    }
    return {{QStringLiteral("changes"), changes}};
}

Result<Delta> deltaFromJson(const QJsonObject& json) {
    using R = Result<Delta>;
    const QJsonValue changesValue = json.value(QStringLiteral("changes"));
    if (!changesValue.isArray())
        return R::failure(QStringLiteral("delta: \"changes\" is not an array"));
    Delta delta;
    const QJsonArray changes = changesValue.toArray();
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const QString where = QStringLiteral("delta: change ") + QString::number(i) + u' ';
        if (!changes[i].isObject()) return R::failure(where + QStringLiteral("is not an object"));
        const QJsonObject o = changes[i].toObject();
        // A missing or non-text op becomes an empty string, which matches none of the names and is
        // reported as unknown.
        const QString op = o.value(QStringLiteral("op")).toString();
        DeltaChange c;
        if (op == u"insert")
            c.op = DeltaOp::Insert;
        else if (op == u"update")
            c.op = DeltaOp::Update;
        else if (op == u"delete")
            c.op = DeltaOp::Delete;
        else
            return R::failure(where + QStringLiteral("has an unknown op \"") + op + u'"');
        // An update needs both objects, an insert only values and a delete only original. The
        // names and types inside them are not checked here, because a delta carries no field list.
        const bool needsOriginal = c.op != DeltaOp::Insert;
        const bool needsValues = c.op != DeltaOp::Delete;
        const QJsonValue original = o.value(QStringLiteral("original"));
        const QJsonValue values = o.value(QStringLiteral("values"));
        if (needsOriginal && !original.isObject())
            return R::failure(where + QStringLiteral("needs an \"original\" object"));
        if (needsValues && !values.isObject())
            return R::failure(where + QStringLiteral("needs a \"values\" object"));
        // toObject gives an empty object for a member that is absent, which is the normal case for
        // the one this op does not need.
        c.original = original.toObject();
        c.values = values.toObject();
        delta.changes.append(std::move(c));
    }
    return delta;
}

// errorCount is written as the result holds it, not taken from the length of the errors list; the
// reader does not compare the two either.
QJsonObject applyResultToJson(const ApplyResult& result) {
    QJsonArray errors;
    for (const ApplyError& e : result.errors)
        errors.append(QJsonObject{{QStringLiteral("change"), e.change},
                                  {QStringLiteral("message"), e.message},
                                  {QStringLiteral("code"), e.code}});
    return {{QStringLiteral("applied"), result.applied},
            {QStringLiteral("errorCount"), result.errorCount},
            {QStringLiteral("errors"), errors}};
}

Result<ApplyResult> applyResultFromJson(const QJsonObject& json) {
    using R = Result<ApplyResult>;
    // True for 3 and 3.0, false for 2.5 and for the text "3". A missing member is not a number, so
    // this also tests presence. It has to come before the toInt calls, which would quietly turn a
    // bad value into 0.
    auto whole = [](const QJsonValue& v) {
        return v.isDouble() && v.toDouble() == std::floor(v.toDouble());
    };
    if (!whole(json.value(QStringLiteral("applied"))) ||
        !whole(json.value(QStringLiteral("errorCount"))) ||
        !json.value(QStringLiteral("errors")).isArray())
        return R::failure(
            QStringLiteral("apply result: needs \"applied\", \"errorCount\" and \"errors\""));
    ApplyResult result;
    result.applied = json.value(QStringLiteral("applied")).toInt();
    result.errorCount = json.value(QStringLiteral("errorCount")).toInt();
    for (const QJsonValue& e : json.value(QStringLiteral("errors")).toArray()) {
        // Converting before the isObject test does no harm: an element that is not an object gives
        // an empty one here, and the condition below then refuses it. One bad entry fails the
        // whole result.
        const QJsonObject o = e.toObject();
        if (!e.isObject() || !whole(o.value(QStringLiteral("change"))) ||
            !o.value(QStringLiteral("message")).isString() ||
            !whole(o.value(QStringLiteral("code"))))
            return R::failure(QStringLiteral(
                "apply result: an error needs \"change\", \"message\" and \"code\""));
        result.errors.append(ApplyError{o.value(QStringLiteral("change")).toInt(),
                                        o.value(QStringLiteral("message")).toString(),
                                        o.value(QStringLiteral("code")).toInt()});
    }
    return result;
}

}  // namespace quorvane
