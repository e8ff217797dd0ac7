// Reading and writing call records as JSON lines.
#include "call_json.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace quorvane {
namespace {

// Turns a call record into one line of JSON and back. Writing goes through Writer, which puts the
// commas between fields and sends each text through the escaping function here; the result is
// finished by a closing brace that callToJsonLine adds itself. withJsonArray works on such a
// finished line as plain bytes and reopens it at its end. Reading lets Qt parse the line, then
// matches each field by name to a member of the record and stops at the first one that does not
// fit. A field added to the record needs a line in both directions, since the reader refuses names
// it does not know.
void appendJsonString(QByteArray& out, const QString& text) {
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
            case u'"': out += "\\\""; break;
            case u'\\': out += "\\\\"; break;
            case u'\n': out += "\\n"; break;
            case u'\r': out += "\\r"; break;
            case u'\t': out += "\\t"; break;
            default:
                if (u < 0x20) {
                    out += QByteArray("\\u00") + QByteArray::number(u, 16).rightJustified(2, '0');
                } else {
                    out += QString(c).toUtf8();
                }
        }
    }
    out += '"';
}

// Builds one object from left to right. The text starts with the opening brace, and whoever uses
// the Writer must append the closing one after the last field.
struct Writer {
    QByteArray out = "{";
    bool first = true;
    // Puts a comma before every field but the first, so no field has to know whether another
    // follows. The name is written without escaping and must therefore hold no quote, backslash or
    // control character.
    void key(const char* name) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += name;
        out += "\":";
    }
    void integer(const char* name, int64_t v) {
        key(name);
        out += QByteArray::number(static_cast<qlonglong>(v));
    }
    void text(const char* name, const QString& v) {
        key(name);
        appendJsonString(out, v);
    }
};

}  // namespace

QByteArray callToJsonLine(const CallRec& c, const char* extraName, std::optional<Money> extra) {
    Writer w;
    w.integer("ConditionCode", c.ConditionCode);
    w.integer("CallType", c.CallType);
    w.text("Date", c.Date.toString());
    w.integer("Trunk", c.Trunk);
    w.integer("Ext", c.Ext);
    w.integer("Dur", c.Dur);
    w.text("Phone", c.Phone);
    w.integer("CallKey", c.CallKey);
    w.integer("Key_id", c.Key_id);
    w.integer("Acc_code", c.Acc_code);
    w.text("Code_a", c.Code_a);
    w.text("Code_b", c.Code_b);
    w.text("Tariff", c.Tariff.toString());
    w.integer("Tariff_Type", c.Tariff_Type);
    w.integer("Terms", c.Terms);
    w.integer("Acc_ext", c.Acc_ext);
    // The extra field needs both a name and an amount; with either one missing the line ends after
    // Acc_ext.
    if (extraName && extra) w.text(extraName, extra->toString());
    w.out += '}';
    return w.out;
}

QByteArray withJsonArray(const QByteArray& objectLine, const char* name, const QJsonArray& value) {
    // Cuts the object open at its last closing brace, so that brace must be the one that ends the
    // object.
    QByteArray out = objectLine.left(objectLine.lastIndexOf('}'));
    // An empty object leaves only the opening brace, size 1, and gets no comma; {"a":1} leaves
    // {"a":1 and needs one before the new field.
    if (out.size() > 1) out += ',';
    out += '"';
    out += name;
    out += "\":";
    out += QJsonDocument(value).toJson(QJsonDocument::Compact);
    out += '}';
    return out;
}

Result<CallRec> callFromJsonLine(const QByteArray& line) {
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &perr);
    // The parser's own text goes into the error, and runRate puts the input line number in front
    // of it.
    if (perr.error != QJsonParseError::NoError)
        return Result<CallRec>::failure(QStringLiteral("malformed JSON: ") + perr.errorString());
    if (!doc.isObject()) return Result<CallRec>::failure(QStringLiteral("not a JSON object"));
    const QJsonObject o = doc.object();
    CallRec c;
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString& name = it.key();
        const QJsonValue v = it.value();
        auto fail = [&](const char* what) {
            return Result<CallRec>::failure(
                QStringLiteral("field \"%1\": %2").arg(name, QLatin1String(what)));
        };
        // JSON has a single number type, so whole numbers arrive as doubles. The cast back and
        // forth finds fractions: 12.5 is cut to 12, which differs from 12.5, and the field is
        // refused, while 12.0 passes as 12.
        auto asInt = [&](int32_t* target) -> bool {
            if (!v.isDouble()) return false;
            const double d = v.toDouble();
            if (d != static_cast<double>(static_cast<int32_t>(d))) return false;
            *target = static_cast<int32_t>(d);
            return true;
        };
        // The chain below only picks which member to fill, so the check and the error text for
        // integers stand in one place. Null afterwards means that the field is not one of the
        // integer ones.
        int32_t* intField = nullptr;
        if (name == QLatin1String("ConditionCode"))
            intField = &c.ConditionCode;
        else if (name == QLatin1String("CallType"))
            intField = &c.CallType;
        else if (name == QLatin1String("Trunk"))
            intField = &c.Trunk;
        else if (name == QLatin1String("Ext"))
            intField = &c.Ext;
        else if (name == QLatin1String("Dur"))
            intField = &c.Dur;
        else if (name == QLatin1String("CallKey"))
            intField = &c.CallKey;
        else if (name == QLatin1String("Key_id"))
            intField = &c.Key_id;
        else if (name == QLatin1String("Acc_code"))
            intField = &c.Acc_code;
        else if (name == QLatin1String("Tariff_Type"))
            intField = &c.Tariff_Type;
        else if (name == QLatin1String("Terms"))
            intField = &c.Terms;
        else if (name == QLatin1String("Acc_ext"))
            intField = &c.Acc_ext;
        if (intField) {
            if (!asInt(intField)) return fail("expected a whole number");
            continue;
        }
        // The three text fields share one type check; the conditional expression below yields the
        // member itself, which is why it can stand on the left of the assignment.
        if (name == QLatin1String("Phone") || name == QLatin1String("Code_a") ||
            name == QLatin1String("Code_b")) {
            if (!v.isString()) return fail("expected a text");
            (name == QLatin1String("Phone")    ? c.Phone
             : name == QLatin1String("Code_a") ? c.Code_a
                                               : c.Code_b) = v.toString();
        } else if (name == QLatin1String("Date")) {
            if (!v.isString()) return fail("expected a date text");
            // An empty date text is accepted and leaves the member as CallRec made it; a text that
            // is not empty must parse.
            if (v.toString().isEmpty()) continue;
            const Result<DateTime> d = DateTime::parse(v.toString());
            if (!d) return Result<CallRec>::failure(QStringLiteral("field \"Date\": ") + d.error());
            c.Date = d.value();
        } else if (name == QLatin1String("Tariff")) {
            // A numeric amount is written out with six fixed decimals before parsing, so 1.5
            // becomes 1.500000 and a very small number does not reach Money::parse in exponent
            // form.
            const QString text = v.isString()   ? v.toString()
                                 : v.isDouble() ? QString::number(v.toDouble(), 'f', 6)
                                                : QString();
            const Result<Money> m = Money::parse(text);
            if (!m) return fail("expected an amount");
            c.Tariff = m.value();
        } else if (name == QLatin1String("Cost") || name == QLatin1String("Trace")) {
            continue;  // written by an earlier rating; recomputed
        } else {
            return Result<CallRec>::failure(QStringLiteral("unknown field \"%1\"").arg(name));
        }
    }
    return c;
}

}  // namespace quorvane
