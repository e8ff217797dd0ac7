// Loading the rule file and the tariff keys into the costing tables.
#include "rules_json.h"

#include "common/date_time.h"
#include "common/money.h"
#include "common/sql_literal.h"
#include "tariff/tariff_keys.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace quorvane {
namespace {

// The shapes of value a rule column can take. columnKind picks one from the column's name, and
// literal then decides by it which JSON values are accepted and how they are written in SQL.
enum class Kind { Integer, Flag, Money, Text, Date, Time };

// The kind of value a Table_04 column holds; false when the column does not exist.
bool columnKind(const QString& name, Kind* kind) {
    static const QRegularExpression re(QStringLiteral("^(Item|Operator|Value1|Value2)_([0-9]+)$"));
    if (name == QLatin1String("Priority") || name == QLatin1String("Func_id")) {
        *kind = Kind::Integer;
        return true;
    }
    if (name == QLatin1String("Name_a") || name == QLatin1String("Name_e")) {
        *kind = Kind::Text;
        return true;
    }
    if (name == QLatin1String("Amount")) {
        *kind = Kind::Money;
        return true;
    }
    if (name == QLatin1String("Active")) {
        *kind = Kind::Flag;
        return true;
    }
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch()) return false;
    const int n = m.captured(2).toInt();
    // Only 1 to 13 are accepted. A number too long for an int comes back from toInt as 0 and is
    // refused as well. On false, *kind is left unset, so callers must test the result first.
    if (n < 1 || n > 13) return false;
    // Item and Operator have one kind for every number; only Value1 and Value2 go on to the
    // numbered cases. So Operator_1 is an Integer, Value1_1 a Date, and Value2_3 falls to the last
    // branch as an Integer.
    const QString part = m.captured(1);
    if (part == QLatin1String("Item"))
        *kind = Kind::Flag;
    else if (part == QLatin1String("Operator"))
        *kind = Kind::Integer;
    else if (n == 1)
        *kind = Kind::Date;
    else if (n == 2)
        *kind = Kind::Time;
    else if (n == 5)
        *kind = Kind::Money;
    else if (n == 10 || n == 11)
        *kind = Kind::Text;
    else
        *kind = Kind::Integer;
    return true;
}

// The SQL literal of a JSON value of a column kind; an error text when it does not fit.
Result<QString> literal(Kind kind, const QJsonValue& v) {
    auto bad = [](const char* what) { return Result<QString>::failure(QString::fromLatin1(what)); };
    switch (kind) {
        case Kind::Integer: {
            const double d = v.toDouble();
            if (!v.isDouble() || d != static_cast<double>(static_cast<int32_t>(d)))
                return bad("expected a whole number");
            return QString::number(static_cast<int32_t>(d));
        }
        case Kind::Flag:
            if (v.isBool()) return QString::number(v.toBool() ? 1 : 0);
            if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1))
                return QString::number(static_cast<int>(v.toDouble()));
            return bad("expected true, false, 0 or 1");
        case Kind::Money: {
            // The 'f' format with six decimals keeps large and tiny numbers out of exponent form:
            // 1234567.5 becomes "1234567.500000".
            const QString text = v.isString()   ? v.toString()
                                 : v.isDouble() ? QString::number(v.toDouble(), 'f', 6)
                                                : QString();
            const Result<Money> m = Money::parse(text);
            if (!m) return bad("expected an amount");
            return sqlQuote(m->toShortString());
        }
        case Kind::Text:
            if (!v.isString()) return bad("expected a text");
            return sqlQuote(v.toString());
        case Kind::Date: {
            // A value that is not a string reads as an empty text and so as no date. "2023-02-30"
            // has the right form but is no real day and is refused too.
            const QDate d = QDate::fromString(v.toString(), QStringLiteral("yyyy-MM-dd"));
            if (!v.isString() || !d.isValid()) return bad("expected a date YYYY-MM-DD");
            return sqlQuote(DateTime(d).toString());
        }
        case Kind::Time: {
            const QString t = v.toString();
            QTime tm = QTime::fromString(t, QStringLiteral("HH:mm"));
            if (!tm.isValid()) tm = QTime::fromString(t, QStringLiteral("HH:mm:ss"));
            if (!v.isString() || !tm.isValid()) return bad("expected a time HH:MM");
            // A time of day is kept in a date-time column on the zero day.
            return sqlQuote(DateTime::fromDateAndTime(QDate(1899, 12, 30), tm).toString());
        }
    }
    return bad("unsupported");
}

}  // namespace

// Each rule is executed as soon as it has been checked, and the first error ends the loop. Rules
// ahead of the bad one have then already been inserted.
Status insertRulesJson(DataAccess& data, const QByteArray& json) {
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    if (perr.error != QJsonParseError::NoError) {
        // Report the line of the offset so a hand-edited file is easy to mend.
        const int line = static_cast<int>(json.left(perr.offset).count('\n')) + 1;
        return Status::failure(
            QStringLiteral("line %1: malformed JSON: %2").arg(line).arg(perr.errorString()));
    }
    if (!doc.isArray()) return Status::failure(QStringLiteral("expected a JSON array of rules"));
    const QJsonArray rules = doc.array();
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QString where = QStringLiteral("rule %1").arg(i + 1);
        if (!rules[i].isObject()) return Status::failure(where + QStringLiteral(": not an object"));
        const QJsonObject o = rules[i].toObject();
        if (!o.contains(QLatin1String("Priority")))
            return Status::failure(where + QStringLiteral(": Priority is missing"));
        QStringList columns, values;
        for (auto it = o.begin(); it != o.end(); ++it) {
            Kind kind;
            // The key becomes part of the statement between brackets, so it has to be a known
            // column name before it is used.
            if (!columnKind(it.key(), &kind))
                return Status::failure(where +
                                       QStringLiteral(": unknown column \"%1\"").arg(it.key()));
            // A null leaves the column out of the insert, so the table's own default applies. The
            // name has been checked by then, so a misspelt column is reported even when its value
            // is null.
            if (it.value().isNull()) continue;
            const Result<QString> lit = literal(kind, it.value());
            if (!lit)
                return Status::failure(where +
                                       QStringLiteral(": %1: %2").arg(it.key(), lit.error()));
            columns << u'[' + it.key() + u']';
            values << lit.value();
        }
        // Both markers are replaced in one pass, so a "%1" within a rule's text stays as written.
        const Status s = data.Exec(QStringLiteral("Insert Into Table_04 (%1) Values (%2)")
                                       .arg(columns.join(u','), values.join(u',')));
        if (!s) return Status::failure(where + QStringLiteral(": ") + s.error());
    }
    return {};
}

// The values are joined by position, so their order must follow the column list. Numbers go in
// bare, texts and the cost quoted; the first failing key ends the loop with the earlier ones
// already inserted.
Status insertTariffKeys(DataAccess& data, const TariffKeyList& keys) {
    for (const TariffKey& k : keys.keys()) {
        // Built by concatenation: names are user data and must never meet QString::arg.
        const QString sql = QStringLiteral(
                                "Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e, "
                                "Cost, Cost_Type, Group_id) Values (") +
                            QString::number(k.Key_id) + u',' + QString::number(k.Key_Type) + u',' +
                            sqlQuote(k.Key_Code) + u',' + sqlQuote(k.Name_a) + u',' +
                            sqlQuote(k.Name_e) + u',' + sqlQuote(k.Cost.toShortString()) + u',' +
                            QString::number(k.Cost_Type) + u',' + QString::number(k.Group_id) +
                            u')';
        const Status s = data.Exec(sql);
        // The id is filled in before the error text is appended, so percent signs in that text are
        // left alone.
        if (!s) return Status::failure(QStringLiteral("tariff key %1: ").arg(k.Key_id) + s.error());
    }
    return {};
}

}  // namespace quorvane
