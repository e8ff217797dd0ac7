// Resolving a provider's SQL to its table: catalog look-ups, packets of rows and delta apply.
#include "delta_resolver.h"

#include "common/sql_literal.h"
#include "common/text_codec.h"
#include "common/password_hash.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>
#include <optional>

namespace quorvane {

namespace {

// Turns a provider's SELECT into work on the first table it names: rows are read out as a packet
// or as JSON text, and a delta's inserts, updates and deletes are written back. A small tokenizer
// finds the table name, and the SQLite or PostgreSQL catalog gives its columns and key. Readers
// type their fields from that description and fall back to the values where it is missing, while
// applyDelta() fails without it. Applying runs in one transaction with a savepoint per change, and
// an update or delete must still find the row with its original values.
const QString kNotFoundOrChanged = QStringLiteral("Record not found or changed by another user");

// ---- the first table of a SELECT ----

struct Token {
    // Word covers keywords, bare names and digits alike; callers tell a keyword apart with
    // isWord().
    enum Kind { Word, QuotedName, Punct, Literal } kind;
    QString text;  // a quoted name without its quotes
};

// Enough of the dialect's tokens to find the FROM clause: literals, bracketed and quoted names
// and comments are skipped as units, so nothing inside them counts.
Result<QList<Token>> tokenize(QStringView sql) {
    QList<Token> tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    auto isWordChar = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'@' || c == u'#' || c == u'$';
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            while (i < n && sql[i] != u'\n') ++i;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            if (end < 0)
                return Result<QList<Token>>::failure(QStringLiteral("unterminated comment"));
            i = end + 2;
        } else if (c == u'\'' || c == u'[' || c == u'"') {
            // A doubled closer stands for one such character inside the unit: 'it''s' gives it's,
            // and [a]]b] gives a]b.
            const QChar closer = c == u'[' ? QChar(u']') : c;
            QString text;
            ++i;
            bool closed = false;
            while (i < n) {
                if (sql[i] == closer) {
                    if (i + 1 < n && sql[i + 1] == closer) {
                        text += closer;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += sql[i++];
            }
            if (!closed)
                return Result<QList<Token>>::failure(
                    QStringLiteral("unterminated literal or name"));
            // Only single quotes make a Literal. Double quotes and brackets give a QuotedName,
            // which can name a table but is never taken for a keyword.
            tokens.append({c == u'\'' ? Token::Literal : Token::QuotedName, text});
        } else if (isWordChar(c)) {
            const qsizetype start = i;
            while (i < n && isWordChar(sql[i])) ++i;
            tokens.append({Token::Word, sql.mid(start, i - start).toString()});
        } else {
            tokens.append({Token::Punct, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// The kind is checked as well, so a column written [from] or a literal 'from' is not mistaken for
// the keyword.
bool isWord(const Token& t, QStringView word) {
    return t.kind == Token::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

// ---- column types ----

bool isCharacterType(const QString& base) {
    // The names are compared exactly, so base must already be in lower case and without its
    // length, as fieldTypeOfDeclaredType() prepares it.
    static const QStringList names =
        QStringLiteral("char|varchar|nchar|nvarchar|character|character varying|text|ntext")
            .split(u'|');
    return names.contains(base);
}

// The value type of a field that is not a column of the table: what the values hold, else
// what the driver reports.
FieldType fieldTypeOfValues(const QSqlField& field, const QList<QVariantList>& rows, int column) {
    // Accepts "-3" and "12.50" but not "1.23456", whose five decimals do not fit; such a field
    // stays a String.
    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]+(\\.[0-9]{1,4})?$"));
    // The driver's type stands when there are no rows or the column is null in all of them.
    // Otherwise the first value that is not null decides, and later rows are not looked at.
    QMetaType type = field.metaType();
    bool decimalText = false;
    for (const QVariantList& row : rows) {
        const QVariant& v = row[column];
        if (v.isNull()) continue;
        type = v.metaType();
        decimalText = type.id() == QMetaType::QString && decimal.match(v.toString()).hasMatch();
        break;
    }
    switch (type.id()) {
        case QMetaType::Bool: return FieldType::Boolean;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: return FieldType::Integer;
        case QMetaType::Float:
        case QMetaType::Double: return FieldType::Float;
        case QMetaType::QDate:
        case QMetaType::QDateTime: return FieldType::DateTime;
        case QMetaType::QByteArray: return FieldType::Blob;
        case QMetaType::QString:
            // PostgreSQL reports numeric (sums of money) as a double and reads it as exact text.
            if (decimalText && field.metaType().id() == QMetaType::Double) return FieldType::Money;
            return FieldType::String;
        default: return FieldType::String;
    }
}

// Codes that are not whole numbers become 1: a PostgreSQL state of "23505" gives 23505, while
// "42P01" has a letter and gives 1.
int nativeCode(const QSqlError& error) {
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code : 1;
}

// Never answers an empty text, so a failure always has something to show.
QString errorText(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("database error") : text;
}

bool isSqlite(const QSqlDatabase& db) {
    return db.driverName() == u"QSQLITE";
}

// ---- catalog ----

Result<TableInfo> describeSqliteTable(const QSqlDatabase& db, const QString& table) {
    using R = Result<TableInfo>;
    TableInfo info;
    info.name = table;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + sqlQuote(table) + u')'))
        return R::failure(errorText(q.lastError()));
    // QMap iterates by its key, so values() gives the columns in key order whatever their order in
    // the table. For PRIMARY KEY (b, a), b has position 1 and a has 2, and keyFields becomes b, a.
    QMap<int, QString> primary;  // position in the key -> column
    while (q.next()) {
        TableColumn c;
        c.name = q.value(1).toString();
        c.declaredType = q.value(2).toString();
        c.type = fieldTypeOfDeclaredType(c.declaredType, &c.size);
        // A NOT NULL column with a default is not required, because the database fills it when an
        // insert leaves it out.
        c.required = q.value(3).toInt() != 0 && q.value(4).isNull();
        c.hidden = isHiddenColumn(table, c.name);
        if (const int pk = q.value(5).toInt(); pk > 0) primary.insert(pk, c.name);
        info.columns.append(c);
    }
    if (info.columns.isEmpty()) return R::failure(QStringLiteral("no table ") + table);
    info.keyFields = primary.values();
    if (info.keyFields.isEmpty()) {
        // The first unique index in order of creation (sqlite_master keeps that order).
        QStringList unique;
        // index_list tells which indexes are unique, but the choice among them needs the creation
        // order, so the names are matched against sqlite_master below.
        if (!q.exec(QStringLiteral("PRAGMA index_list(") + sqlQuote(table) + u')'))
            return R::failure(errorText(q.lastError()));
        while (q.next())
            if (q.value(2).toInt() != 0) unique.append(q.value(1).toString());
        if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                   "tbl_name = ") +
                    sqlQuote(table) + QStringLiteral(" COLLATE NOCASE ORDER BY rowid")))
            return R::failure(errorText(q.lastError()));
        QString first;
        while (first.isEmpty() && q.next())
            if (unique.contains(q.value(0).toString())) first = q.value(0).toString();
        // Without a unique index keyFields stays empty. Changes then identify a row by its
        // comparable columns alone.
        if (!first.isEmpty()) {
            if (!q.exec(QStringLiteral("PRAGMA index_info(") + sqlQuote(first) + u')'))
                return R::failure(errorText(q.lastError()));
            // Sorted by position in the index, as for the primary key above.
            QMap<int, QString> columns;
            while (q.next()) columns.insert(q.value(0).toInt(), q.value(2).toString());
            info.keyFields = columns.values();
        }
    }
    return info;
}

Result<TableInfo> describePostgresTable(const QSqlDatabase& db, const QString& table) {
    using R = Result<TableInfo>;
    TableInfo info;
    info.name = table;
    // The name is folded to lower case, as PostgreSQL does with unquoted names. to_regclass gives
    // null for an unknown relation, so the query returns no rows and the check for empty columns
    // reports it.
    const QString relation = QStringLiteral("to_regclass(") + sqlQuote(table.toLower()) + u')';
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(
            QStringLiteral("SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
                           "a.attnotnull, a.atthasdef FROM pg_attribute a WHERE a.attrelid = ") +
            relation +
            QStringLiteral(" AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum")))
        return R::failure(errorText(q.lastError()));
    while (q.next()) {
        TableColumn c;
        c.name = q.value(0).toString();
        // format_type writes the type with its modifiers, such as "character varying(30)" or
        // "numeric(19,4)", which give a String of size 30 and a Money.
        c.declaredType = q.value(1).toString();
        c.type = fieldTypeOfDeclaredType(c.declaredType, &c.size);
        c.required = q.value(2).toBool() && !q.value(3).toBool();
        c.hidden = isHiddenColumn(table, c.name);
        info.columns.append(c);
    }
    if (info.columns.isEmpty()) return R::failure(QStringLiteral("no table ") + table);
    // The primary key first, then unique indexes in order of creation (their oids); partial and
    // expression indexes cannot identify a row.
    if (!q.exec(QStringLiteral("SELECT i.indexrelid::oid::bigint, a.attname FROM pg_index i JOIN "
                               "pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = "
                               "ANY(i.indkey) WHERE i.indrelid = ") +
                relation +
                QStringLiteral(" AND (i.indisprimary OR i.indisunique) AND i.indpred IS NULL AND "
                               "i.indexprs IS NULL ORDER BY i.indisprimary DESC, "
                               "i.indexrelid::oid::bigint, array_position(i.indkey::int2[], "
                               "a.attnum)")))
        return R::failure(errorText(q.lastError()));
    // The rows hold every suitable index, one row per column, best index first. Only the first
    // index is taken: with rows (100, a), (100, b), (105, c) the loop stops at 105 and the key is
    // a, b. The value -1 means that no row has been read.
    qint64 index = -1;
    while (q.next()) {
        if (index >= 0 && q.value(0).toLongLong() != index) break;
        index = q.value(0).toLongLong();
        info.keyFields.append(q.value(1).toString());
    }
    return info;
}

// A delta's member named like column (any letter case).
std::optional<QJsonValue> memberOf(const QJsonObject& o, const QString& column) {
    // A lookup by name in QJsonObject minds the letter case, so the members are scanned. An absent
    // member gives nullopt, which callers must keep apart from a member that is present and null.
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key().compare(column, Qt::CaseInsensitive) == 0) return it.value();
    return std::nullopt;
}

// The reason a change was not applied. The code stays 1 when the failure did not come from the
// driver.
struct ChangeFailure {
    QString message;
    int code = 1;
};

// The value to bind for column from its JSON form. Money and date-times are bound as their exact
// text, which both back ends convert to the column's type without going through a double.
Result<QVariant> bindValueOf(const TableColumn& column, const QJsonValue& json) {
    // A password column takes null, text that already has the hash form, or an encoded password.
    // The last is decoded and hashed here, so the plain text is never bound; an empty password is
    // refused.
    if (column.hidden) {
        if (json.isNull()) return QVariant();
        if (!json.isString())
            return Result<QVariant>::failure(QStringLiteral("a password must be text"));
        const QString text = json.toString();
        if (isPasswordHash(text)) return QVariant(text);
        const Result<QString> password = decodePasswordText(text);
        if (!password) return Result<QVariant>::failure(password.error());
        if (password->isEmpty())
            return Result<QVariant>::failure(QStringLiteral("Password is empty"));
        const Result<QString> hash = hashPassword(*password);
        if (!hash) return Result<QVariant>::failure(hash.error());
        return QVariant(*hash);
    }
    // The conversion also checks the value, so a date-time is bound as its original text only
    // after it has been parsed.
    Result<QVariant> v = packetValueFromJson(json, column.type);
    if (!v) return Result<QVariant>::failure(column.name + QStringLiteral(": ") + v.error());
    if (column.type == FieldType::DateTime && !v->isNull()) return QVariant(json.toString());
    return v;
}

// Writes one change at a time to one table by building parameterised SQL from the catalog's
// columns. It opens no transaction or savepoint itself; applyDelta() surrounds each apply() with
// them. The data access and the table are held by reference and must outlive it.
class Applier {
public:
    Applier(const QSqlDatabase& db, SqlDataAccess& data, const TableInfo& table)
        : m_db(db), m_data(data), m_table(table), m_sqlite(isSqlite(db)) {}

    // Frees the last statement; does nothing when there is none. After a failed statement, call it
    // only once the savepoint has been rolled back.
    void releaseStatement() { m_query.reset(); }

    std::optional<ChangeFailure> apply(const DeltaChange& change) {
        switch (change.op) {
            case DeltaOp::Insert: return insert(change.values);
            case DeltaOp::Update: return update(change.original, change.values);
            case DeltaOp::Delete: return remove(change.original);
        }
        return ChangeFailure{QStringLiteral("unknown change")};
    }

private:
    // Quotes a name in brackets with inner closers doubled, so a]b becomes [a]]b]. run() passes
    // the finished text through backendSql() before it is prepared.
    static QString name(const QString& column) {
        QString n = column;
        return u'[' + n.replace(u']', QStringLiteral("]]")) + u']';
    }

    // Hidden columns are read out as null, so comparing them would miss the row. Floats may not
    // compare equal after their trip through JSON. Key fields are compared in whereOf() whatever
    // this answers.
    bool isComparable(const TableColumn& c) const {
        return !c.hidden && c.type != FieldType::Blob && c.type != FieldType::Float;
    }

    // The condition that a column still holds its original value v: "IS NULL" for a null,
    // else equality with the bound value, so a null matches only a null on both back ends.
    // Date-times are compared as moments on SQLite, which keeps them as text.
    QString sameAs(const TableColumn& c, const QVariant& v) const {
        // This term has no mark, so whereOf() must add no bind for a null value.
        if (v.isNull()) return name(c.name) + QStringLiteral(" IS NULL");
        if (m_sqlite && c.type == FieldType::DateTime)
            return QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', ") + name(c.name) +
                   QStringLiteral(") = strftime('%Y-%m-%d %H:%M:%f', ?)");
        return name(c.name) + QStringLiteral(" = ?");
    }

    // The condition that finds the row as it was read; fills binds.
    std::optional<ChangeFailure> whereOf(const QJsonObject& original, QString& where,
                                         QVariantList& binds) const {
        QStringList terms;
        // Every key field must be present, or the condition could match more rows than the one
        // that was read.
        for (const QString& key : m_table.keyFields)
            if (!memberOf(original, key))
                return ChangeFailure{QStringLiteral("The original values lack the key field ") +
                                     key};
        // Each column found in original adds a term, so a row changed since by someone else no
        // longer matches. Original values ID 5, Name null and Price 2.50 give "[ID] = ? AND [Name]
        // IS NULL AND [Price] = ?" with two binds. Comparable columns that original lacks are left
        // out.
        for (const TableColumn& c : m_table.columns) {
            if (!m_table.keyFields.contains(c.name) && !isComparable(c)) continue;
            const std::optional<QJsonValue> json = memberOf(original, c.name);
            if (!json) continue;
            Result<QVariant> v = bindValueOf(c, *json);
            if (!v) return ChangeFailure{v.error()};
            terms.append(sameAs(c, *v));
            if (!v->isNull()) binds.append(*v);
        }
        // Reached only for a table without key fields when no comparable column is among the
        // original values; without this check the WHERE would be empty.
        if (terms.isEmpty())
            return ChangeFailure{QStringLiteral("The original values identify no row of ") +
                                 m_table.name};
        where = terms.join(QStringLiteral(" AND "));
        return std::nullopt;
    }

    // The table's columns among values, with the values to bind.
    std::optional<ChangeFailure> columnsOf(const QJsonObject& values, QStringList& columns,
                                           QVariantList& binds) const {
        // The loop goes over the table's columns, not over values. Members that belong to other
        // tables of a join are thereby dropped, and the names put in the SQL come from the
        // catalog, never from the delta.
        for (const TableColumn& c : m_table.columns) {
            const std::optional<QJsonValue> json = memberOf(values, c.name);
            if (!json) continue;
            Result<QVariant> v = bindValueOf(c, *json);
            if (!v) return ChangeFailure{v.error()};
            columns.append(name(c.name));
            binds.append(*v);
        }
        return std::nullopt;
    }

    std::optional<ChangeFailure> insert(const QJsonObject& values) {
        QStringList columns;
        QVariantList binds;
        if (auto f = columnsOf(values, columns, binds)) return f;
        // Unlike update(), an insert with nothing for this table is a failure.
        if (columns.isEmpty())
            return ChangeFailure{QStringLiteral("The new row holds no column of ") + m_table.name};
        QStringList marks;
        // One mark per column, in the order of binds: columns ID and Name give "([ID], [Name])
        // VALUES (?, ?)". Columns missing from values are not named, so the database applies its
        // defaults.
        for (qsizetype i = 0; i < columns.size(); ++i) marks.append(QStringLiteral("?"));
        return run(QStringLiteral("INSERT INTO ") + name(m_table.name) + QStringLiteral(" (") +
                       columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                       marks.join(QStringLiteral(", ")) + u')',
                   binds, false);
    }

    std::optional<ChangeFailure> update(const QJsonObject& original, const QJsonObject& values) {
        QStringList columns;
        QVariantList binds;
        if (auto f = columnsOf(values, columns, binds)) return f;
        QString where;
        QVariantList whereBinds;
        // The condition is built before the check for empty columns, so original values without
        // the key fail even when nothing would be written.
        if (auto f = whereOf(original, where, whereBinds)) return f;
        // Only fields of other tables changed: nothing of this table to write.
        if (columns.isEmpty()) return std::nullopt;
        QStringList sets;
        for (const QString& c : columns) sets.append(c + QStringLiteral(" = ?"));
        // Marks are bound by position, so the SET values must come before those of the WHERE.
        return run(QStringLiteral("UPDATE ") + name(m_table.name) + QStringLiteral(" SET ") +
                       sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where,
                   binds + whereBinds, true);
    }

    std::optional<ChangeFailure> remove(const QJsonObject& original) {
        QString where;
        QVariantList binds;
        if (auto f = whereOf(original, where, binds)) return f;
        return run(
            QStringLiteral("DELETE FROM ") + name(m_table.name) + QStringLiteral(" WHERE ") + where,
            binds, true);
    }

    std::optional<ChangeFailure> run(const QString& sql, const QVariantList& binds,
                                     bool mustHitRow) {
        const Result<QString> text = m_data.backendSql(sql);
        if (!text) return ChangeFailure{text.error()};
        // The statement is kept in the member, not in a local, so that it outlives a failed exec
        // until applyDelta() has rolled back.
        m_query = std::make_unique<QSqlQuery>(m_db);
        QSqlQuery& q = *m_query;
        if (!q.prepare(*text))
            return ChangeFailure{errorText(q.lastError()), nativeCode(q.lastError())};
        for (qsizetype i = 0; i < binds.size(); ++i) q.bindValue(int(i), binds[i]);
        if (!q.exec()) return ChangeFailure{errorText(q.lastError()), nativeCode(q.lastError())};
        // No error but no row hit: the row was deleted, or one of the compared columns no longer
        // holds its original value. Inserts pass false and skip this test.
        if (mustHitRow && q.numRowsAffected() == 0) return ChangeFailure{kNotFoundOrChanged};
        return std::nullopt;
    }

    QSqlDatabase m_db;
    // The last statement. It is released only after its savepoint is rolled back or released:
    // PostgreSQL refuses to free a prepared statement inside an aborted transaction.
    std::unique_ptr<QSqlQuery> m_query;
    SqlDataAccess& m_data;
    const TableInfo& m_table;
    bool m_sqlite;
};

// Runs a transaction statement as written, without backendSql(). The query is destroyed on return,
// so it holds nothing open on the connection.
bool execPlain(const QSqlDatabase& db, const QString& sql, QString* error = nullptr) {
    QSqlQuery q(db);
    if (q.exec(sql)) return true;
    if (error) *error = errorText(q.lastError());
    return false;
}

}  // namespace

Result<QString> firstTableOfSelect(QStringView sql) {
    using R = Result<QString>;
    const Result<QList<Token>> tokens = tokenize(sql);
    if (!tokens) return R::failure(tokens.error());
    const QList<Token>& t = *tokens;
    // The text must begin with SELECT after its comments, so a query that starts with WITH is
    // refused.
    if (t.isEmpty() || !isWord(t.first(), u"select"))
        return R::failure(QStringLiteral("the provider's SQL is not a SELECT"));
    // Only a FROM outside all parentheses counts, which passes over subqueries in the select list
    // and forms such as EXTRACT(year FROM d). "SELECT (SELECT MAX(x) FROM b) FROM dbo.[Order
    // Items] o" gives Order Items.
    int depth = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].kind == Token::Punct && t[i].text == u"(") ++depth;
        if (t[i].kind == Token::Punct && t[i].text == u")") --depth;
        if (depth != 0 || !isWord(t[i], u"from")) continue;
        // owner.table: the last part names the table.
        QString table;
        // Each dot moves on by two tokens, so the last name part wins; an alias follows without a
        // dot and ends the loop.
        qsizetype j = i + 1;
        while (j < t.size() && (t[j].kind == Token::Word || t[j].kind == Token::QuotedName)) {
            table = t[j].text;
            if (j + 1 < t.size() && t[j + 1].kind == Token::Punct && t[j + 1].text == u".")
                j += 2;
            else
                break;
        }
        // Also the result for a FROM that opens with a parenthesis, as a derived table does.
        if (table.isEmpty())
            return R::failure(QStringLiteral("the provider's SQL selects from no table"));
        return table;
    }
    return R::failure(QStringLiteral("the provider's SQL selects from no table"));
}

// The pointer leads into columns, so it is valid only while this TableInfo lives and its list is
// unchanged.
const TableColumn* TableInfo::column(QStringView name) const {
    for (const TableColumn& c : columns)
        if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

FieldType fieldTypeOfDeclaredType(QStringView declaredType, int* size) {
    // Cleared first, because only character types with a single length set it below.
    if (size) *size = 0;
    const QString text = declaredType.toString().toLower().simplified();
    const qsizetype bracket = text.indexOf(u'(');
    const QString base = (bracket < 0 ? text : text.left(bracket)).trimmed();
    // The text between the brackets, split at commas: "VARCHAR( 40 )" gives the base varchar and
    // one argument, later trimmed to 40. An argument that is no number, as in nvarchar(max),
    // leaves the size 0.
    const QStringList args =
        bracket < 0 ? QStringList()
                    : text.mid(bracket + 1).section(u')', 0, 0).split(u',', Qt::SkipEmptyParts);
    if (base == u"money" || base == u"smallmoney") return FieldType::Money;
    // Four decimals mark an amount of money: decimal(19,4) is Money, while decimal(10,2) and a
    // plain numeric are Float.
    if (base == u"numeric" || base == u"decimal")
        return args.size() == 2 && args[1].trimmed() == u"4" ? FieldType::Money : FieldType::Float;
    if (base == u"float" || base == u"real" || base == u"double" || base == u"double precision")
        return FieldType::Float;
    static const QStringList integers =
        QStringLiteral("bit|tinyint|smallint|mediumint|int|integer|bigint|int2|int4|int8")
            .split(u'|');
    if (integers.contains(base)) return FieldType::Integer;
    if (base == u"boolean" || base == u"bool") return FieldType::Boolean;
    if (base.startsWith(u"datetime") || base == u"smalldatetime" || base == u"date" ||
        base.startsWith(u"timestamp"))
        return FieldType::DateTime;
    static const QStringList blobs =
        QStringLiteral("image|varbinary|binary|blob|bytea").split(u'|');
    if (blobs.contains(base)) return FieldType::Blob;
    if (size && isCharacterType(base) && args.size() == 1) *size = args[0].trimmed().toInt();
    // Types not recognised above end here as String too, with size 0.
    return FieldType::String;
}

// The one rule for the password column. The catalog readers use it to mark the column, and
// readDataPacket() also applies it to a field's name alone.
bool isHiddenColumn(QStringView table, QStringView column) {
    return table.compare(u"secUsers", Qt::CaseInsensitive) == 0 &&
           column.compare(u"User_pass", Qt::CaseInsensitive) == 0;
}

Result<TableInfo> describeTable(SqlDataAccess& data, const QString& table) {
    const Result<QSqlDatabase> db = data.database();
    if (!db) return Result<TableInfo>::failure(db.error());
    // Catalog statements are the back end's own text; they do not pass through backendSql.
    return isSqlite(*db) ? describeSqliteTable(*db, table) : describePostgresTable(*db, table);
}

namespace {

// The query of a packet, run, and the table its fields resolve against (none for a view or a
// name the catalog does not know: such fields are typed from their values).
struct PacketQuery {
    std::unique_ptr<QSqlQuery> query;
    std::optional<TableInfo> table;
};

Result<PacketQuery> runPacketQuery(SqlDataAccess& data, const QString& sql) {
    using R = Result<PacketQuery>;
    const Result<QSqlDatabase> db = data.database();
    if (!db) return R::failure(db.error());
    const Result<QString> text = data.backendSql(sql);
    if (!text) return R::failure(text.error());
    PacketQuery run;
    // Failing to find or describe the table is no error when reading, in contrast to applyDelta().
    // The name is taken from the provider's own SQL, not from the translated text.
    if (const Result<QString> name = firstTableOfSelect(sql); name) {
        if (Result<TableInfo> info = describeTable(data, *name); info) run.table = std::move(*info);
    }
    run.query = std::make_unique<QSqlQuery>(*db);
    run.query->setForwardOnly(true);
    // Makes the driver return PostgreSQL numerics as text instead of doubles, which
    // fieldTypeOfValues() relies on to recognise money.
    run.query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!run.query->exec(*text)) return R::failure(errorText(run.query->lastError()));
    return run;
}

}  // namespace

Result<DataPacket> readDataPacket(SqlDataAccess& data, const QString& sql, bool normalizeValues) {
    using R = Result<DataPacket>;
    Result<PacketQuery> run = runPacketQuery(data, sql);
    if (!run) return R::failure(run.error());
    QSqlQuery& q = *run.value().query;
    const std::optional<TableInfo>& table = run.value().table;
    const QSqlRecord record = q.record();
    DataPacket packet;
    // All rows are read before the fields are typed, because a field that is no column of the
    // table takes its type from the values.
    while (q.next()) {
        QVariantList row;
        for (int c = 0; c < record.count(); ++c) {
            const QVariant v = q.value(c);
            // A typed null from the driver is replaced by an empty QVariant, so nulls look the
            // same whatever the column.
            row.append(v.isNull() ? QVariant() : v);
        }
        packet.rows.append(std::move(row));
    }
    // next() answers false both at the end and on an error, so this check keeps a broken read from
    // passing as a short packet.
    if (q.lastError().isValid()) return R::failure(errorText(q.lastError()));
    QList<bool> hidden;
    for (int c = 0; c < record.count(); ++c) {
        PacketField f;
        f.name = record.fieldName(c);
        // The look-up goes by the name in the result, so an expression or an alias unknown to the
        // table is typed from its values.
        const TableColumn* column = table ? table->column(f.name) : nullptr;
        if (column) {
            f.type = column->type;
            f.size = column->size;
            f.key = table->keyFields.contains(column->name);
            f.required = column->required;
        } else {
            f.type = fieldTypeOfValues(record.field(c), packet.rows, c);
        }
        // A hash column is never sent, whichever table of a join it comes from.
        hidden.append((column && column->hidden) || isHiddenColumn(u"secUsers", f.name));
        packet.fields.append(f);
    }
    // Values in the packet's forms (exact money text, whole numbers, date-times).
    for (QVariantList& row : packet.rows) {
        for (int c = 0; c < record.count(); ++c) {
            if (hidden[c]) {
                row[c] = QVariant();
                continue;
            }
            const FieldType type = packet.fields[c].type;
            if (!normalizeValues || row[c].isNull() || type == FieldType::String) continue;
            // The value goes to its JSON form and back, which gives it the same shape as one that
            // came from a packet. If it cannot be read back, the driver's value stays.
            const QJsonValue json = packetValueToJson(row[c], type);
            if (Result<QVariant> v = packetValueFromJson(json, type); v)
                row[c] = std::move(v.value());
        }
    }
    return packet;
}

// Writes each row straight into the text as it is read, without holding a packet in memory. This
// works only when every field is a known column, since the fields come first in the text and their
// types must be settled before the rows.
Result<QByteArray> readDataPacketJson(SqlDataAccess& data, const QString& sql) {
    using R = Result<QByteArray>;
    Result<PacketQuery> run = runPacketQuery(data, sql);
    if (!run) return R::failure(run.error());
    QSqlQuery& q = *run.value().query;
    const std::optional<TableInfo>& table = run.value().table;
    const QSqlRecord record = q.record();
    const int count = record.count();
    QList<PacketField> fields;
    QList<bool> hidden;
    for (int c = 0; c < count; ++c) {
        PacketField f;
        f.name = record.fieldName(c);
        const TableColumn* column = table ? table->column(f.name) : nullptr;
        if (!column) {
            // A field typed by its values needs every row first.
            q.finish();
            // The SQL is run a second time here, and the fields gathered so far are dropped.
            // Passing false leaves the values as the driver gave them, though hidden ones are
            // still cleared.
            const Result<DataPacket> packet = readDataPacket(data, sql, false);
            if (!packet) return R::failure(packet.error());
            return dataPacketJsonText(*packet);
        }
        f.type = column->type;
        f.size = column->size;
        f.key = table->keyFields.contains(column->name);
        f.required = column->required;
        fields.append(f);
        hidden.append(column->hidden);
    }
    QByteArray out;
    out += "{\"fields\":";
    out += packetFieldsJsonText(fields);
    out += ",\"rows\":[";
    bool first = true;
    while (q.next()) {
        // Each row is an array in the order of the fields, as in [[1,"a"],[2,null]].
        out += first ? "[" : ",[";
        first = false;
        for (int c = 0; c < count; ++c) {
            if (c > 0) out += ',';
            if (hidden[c])
                out += "null";
            else
                appendPacketValueJson(out, q.value(c), fields[c].type);
        }
        out += ']';
    }
    // On a read error the text built so far is discarded, so no partial result is returned.
    if (q.lastError().isValid()) return R::failure(errorText(q.lastError()));
    out += "]}";
    return out;
}

// Applies the changes in order and commits those that worked, even when others failed within the
// limit. A failed result means that the work as a whole could not run; failures of single changes
// are listed in ApplyResult and passed to onError as they occur.
Result<ApplyResult> applyDelta(SqlDataAccess& data, const QString& providerSql, const Delta& delta,
                               int maxErrors, const std::function<void(const ApplyError&)>& onError,
                               const std::function<Status(const DeltaChange&)>& alongside) {
    using R = Result<ApplyResult>;
    const Result<QString> tableName = firstTableOfSelect(providerSql);
    if (!tableName) return R::failure(tableName.error());
    const Result<TableInfo> table = describeTable(data, *tableName);
    if (!table) return R::failure(table.error());
    const Result<QSqlDatabase> db = data.database();
    if (!db) return R::failure(db.error());
    QString error;
    // SQLite: take the write lock now, so a concurrent writer makes this wait on the busy
    // timeout instead of failing on its first write inside a read transaction.
    if (!execPlain(*db, isSqlite(*db) ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"),
                   &error))
        return R::failure(error);
    Applier applier(*db, data, *table);
    ApplyResult result;
    int applied = 0;
    // Each change runs under a savepoint: a failed statement leaves the transaction usable
    // (PostgreSQL aborts the whole transaction otherwise) and undoes only that change.
    for (qsizetype i = 0; i < delta.changes.size(); ++i) {
        if (!execPlain(*db, QStringLiteral("SAVEPOINT qv_change"), &error)) {
            execPlain(*db, QStringLiteral("ROLLBACK"));
            return R::failure(error);
        }
        std::optional<ChangeFailure> failure = applier.apply(delta.changes[i]);
        if (!failure && alongside) {
            // The change has succeeded, so the transaction is not aborted and its statement can be
            // freed before the callback runs.
            applier.releaseStatement();
            // The callback runs under the same savepoint, so its failure also undoes the change it
            // accompanies.
            if (const Status done = alongside(delta.changes[i]); !done)
                failure = ChangeFailure{done.error(), 1};
        }
        // Rolling back to a savepoint leaves the savepoint itself in place, so the release below
        // is needed in both cases before the next change sets it again. Only after that is the
        // statement freed.
        if (failure) execPlain(*db, QStringLiteral("ROLLBACK TO SAVEPOINT qv_change"));
        execPlain(*db, QStringLiteral("RELEASE SAVEPOINT qv_change"));
        applier.releaseStatement();
        if (!failure) {
            ++applied;
            continue;
        }
        // The index is the change's position in the delta, counted from 0.
        const ApplyError e{int(i), failure->message, failure->code};
        result.errors.append(e);
        ++result.errorCount;
        if (onError) onError(e);
        // With maxErrors 0 the first error stops the run, with 2 the third does, and a negative
        // value never stops it. Stopping undoes the earlier changes as well, and applied stays at
        // its initial value beside the collected errors.
        if (maxErrors == 0 || (maxErrors > 0 && result.errorCount > maxErrors)) {
            execPlain(*db, QStringLiteral("ROLLBACK"));
            return result;
        }
    }
    if (!execPlain(*db, QStringLiteral("COMMIT"), &error)) {
        execPlain(*db, QStringLiteral("ROLLBACK"));
        return R::failure(error);
    }
    // Set only after the commit, so the count never includes changes that were undone.
    result.applied = applied;
    return result;
}

}  // namespace quorvane
