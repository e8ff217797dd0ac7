// SqlDataAccess: look-ups, datasets and statement runs on a QtSql connection.
#include "sql_data_access.h"

#include "collation.h"
#include "routines.h"

#include "common/sql_literal.h"
#include "dbadmin/sql_dialect.h"
#include "dbadmin/sql_guard.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

#include <limits>

namespace quorvane {

namespace {

// Guarantees a non-empty message, so a failure built from a driver error always carries some text.
QString errorText(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("database error") : text;
}

}  // namespace

// Cuts a script at semicolons that stand outside quoted literals and bracketed names. SQL comments
// are not recognised, so a script containing them has to be stripped first, as statementsOf in
// schema.cpp does with removeScriptComments.
QStringList splitSqlStatements(QStringView text) {
    QStringList pieces;
    // Drops pieces that are blank after trimming, so "a;;b;" gives just "a" and "b".
    auto flush = [&](qsizetype from, qsizetype to) {
        const QStringView piece = text.mid(from, to - from).trimmed();
        if (!piece.isEmpty()) pieces.append(piece.toString());
    };
    qsizetype start = 0;
    QChar closer;  // the character that ends the literal or name being read; null outside
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside a literal or name only its own closer counts. In 'it''s; ok' the doubled quote is
        // skipped as a pair, the semicolon is passed over and the last quote ends the literal. If
        // the closer never comes, the rest of the text stays in one piece.
        if (!closer.isNull()) {
            if (c != closer) continue;
            // A doubled closer stands for itself inside the literal or name.
            if (i + 1 < text.size() && text[i + 1] == closer)
                ++i;
            else
                closer = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            closer = c;
        } else if (c == u'[') {
            closer = u']';
        } else if (c == u';') {
            // The semicolon itself belongs to neither piece.
            flush(start, i);
            start = i + 1;
        }
    }
    // Picks up the last statement when no semicolon follows it.
    flush(start, text.size());
    return pieces;
}

Status setPostgresConnectionText(QSqlDatabase& db, QStringView text) {
    QString host, user, password, name;
    // Qt's value for "no port given", which leaves the choice to the driver.
    int port = -1;
    // Pairs are separated by spaces, so a value ends at the next space. When a key occurs twice
    // the later one wins.
    for (const QStringView pair : text.split(u' ', Qt::SkipEmptyParts)) {
        // Only the first equals sign separates, so "dbname=a=b" gives the value "a=b". A key
        // without an equals sign gets an empty value, which for port is an error.
        const qsizetype eq = pair.indexOf(u'=');
        const QStringView key = eq < 0 ? pair : pair.left(eq);
        const QString value = eq < 0 ? QString() : pair.mid(eq + 1).toString();
        if (key == u"host") {
            host = value;
        } else if (key == u"port") {
            bool ok = false;
            port = value.toInt(&ok);
            if (!ok) return Status::failure(QStringLiteral("port is not a number: ") + value);
        } else if (key == u"user") {
            user = value;
        } else if (key == u"password") {
            password = value;
        } else if (key == u"dbname") {
            name = value;
        } else {
            return Status::failure(QStringLiteral("unknown connection key: ") + key.toString());
        }
    }
    // Nothing is written to db until the whole text has been read, so a failure above leaves it as
    // it was. Keys that were absent are set to empty values, replacing earlier settings.
    db.setHostName(host);
    db.setPort(port);
    db.setUserName(user);
    db.setPassword(password);
    db.setDatabaseName(name);
    return {};
}

SqlDataAccess::SqlDataAccess(QString connectionName)
    : m_connectionName(std::move(connectionName)) {}

// Passing true makes database() skip installing the collation and the routines; the caller vouches
// that the connection already has both.
SqlDataAccess::SqlDataAccess(QString connectionName, bool connectionPrepared)
    : m_connectionName(std::move(connectionName)), m_connectionReady(connectionPrepared) {}

// Turns the program's SQL into the text for the connected back end. Both run() and prepare() pass
// through here, so a new way of executing caller SQL has to do so too, or it skips translation and
// the statement check.
Result<QString> SqlDataAccess::backendSql(const QString& sql) const {
    // Reads the driver name without opening the connection. An unknown connection has an empty
    // driver name and therefore fails as unsupported.
    const QString driver = QSqlDatabase::database(m_connectionName, false).driverName();
    const bool postgres = driver == u"QPSQL";
    if (driver != u"QSQLITE" && !postgres)
        return Result<QString>::failure(QStringLiteral("unsupported database driver \"") + driver +
                                        u'"');
    Result<QString> text =
        translateSql(sql, postgres ? SqlBackend::PostgreSQL : SqlBackend::SQLite);
    if (!text) return text;
    // What a client's SQL may not do, checked on the text the back end will run.
    if (const Status allowed = checkBackendStatement(*text, postgres, currentSqlTrust()); !allowed)
        return Result<QString>::failure(allowed.error());
    return text;
}

// Gives the open connection, preparing it on first use. It does not open a closed one; the caller
// gets a failure instead.
Result<QSqlDatabase> SqlDataAccess::database() const {
    if (!QSqlDatabase::contains(m_connectionName))
        return Result<QSqlDatabase>::failure(
            QStringLiteral("no database connection \"%1\"").arg(m_connectionName));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return Result<QSqlDatabase>::failure(
            QStringLiteral("database connection \"%1\" is not open").arg(m_connectionName));
    // Text columns are declared with the case- and accent-insensitive collation, and the
    // database's routines are called by name: the connection must know both before any
    // statement runs.
    if (!m_connectionReady) {
        // The flag is set only after both installations succeed, so a failed attempt is repeated
        // at the next call. It belongs to this object and not to the connection: a second object
        // on the same connection installs again unless it was constructed as prepared.
        Status s = installCollation(m_connectionName);
        if (s) s = installRoutines(m_connectionName);
        if (!s) return Result<QSqlDatabase>::failure(s.error());
        m_connectionReady = true;
    }
    return db;
}

Status SqlDataAccess::run(QSqlQuery& query, const QString& sql) const {
    const Result<QString> text = backendSql(sql);
    if (!text) return Status::failure(text.error());
    // Has to be set before exec() to take effect. Rows can then be read only once, from first to
    // last, which is all that select() does.
    query.setForwardOnly(true);
    // PostgreSQL's numeric (the money columns) then comes back as its exact decimal text rather
    // than a double; the SQLite driver reads its values the same way under this policy.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.exec(*text)) return Status::failure(errorText(query.lastError()));
    return {};
}

// The first half of a prepared run: the returned query goes to runPrepared() with its values, and
// can be run again with others without repeating the translation and check.
Result<QSqlQuery> SqlDataAccess::prepare(const QString& sql) const {
    const Result<QSqlDatabase> db = database();
    if (!db) return Result<QSqlQuery>::failure(db.error());
    const Result<QString> text = backendSql(sql);
    if (!text) return Result<QSqlQuery>::failure(text.error());
    // The query is set up as in run(), so prepared statements deliver numbers in the same form.
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!query.prepare(*text)) return Result<QSqlQuery>::failure(errorText(query.lastError()));
    return query;
}

Result<int> SqlDataAccess::runPrepared(QSqlQuery& query, const QVariantList& values) {
    // Values are bound by position from 0, so their order must be that of the placeholders in the
    // SQL.
    for (qsizetype i = 0; i < values.size(); ++i) query.bindValue(int(i), values[i]);
    if (!query.exec()) return Result<int>::failure(errorText(query.lastError()));
    // Qt answers -1 here when the number of rows cannot be determined or the statement is a
    // SELECT, so a negative value is not a failure.
    return query.numRowsAffected();
}

bool SqlDataAccess::isPostgres() const {
    return QSqlDatabase::database(m_connectionName, false).driverName() == u"QPSQL";
}

// The one place where result rows are read; openDataSet() and the look-ups all end here.
Result<DataSet> SqlDataAccess::select(const QString& sql, bool firstRowOnly) const {
    const Result<QSqlDatabase> db = database();
    if (!db) return Result<DataSet>::failure(db.error());
    QSqlQuery query(*db);
    if (const Status s = run(query, sql); !s) return Result<DataSet>::failure(s.error());
    DataSet data;
    // The column names are taken before the first row is fetched, so a result without rows still
    // lists its fields.
    const QSqlRecord record = query.record();
    const int columns = record.count();
    for (int c = 0; c < columns; ++c) data.fields.append(record.fieldName(c));
    while (query.next()) {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // The driver marks NULL with a typed null value; the interface promises QVariant().
            QVariant v = query.value(c);
            row.append(v.isNull() ? QVariant() : std::move(v));
        }
        data.rows.append(std::move(row));
        // The look-ups need one row only, so the rest of the result is never fetched.
        if (firstRowOnly) break;
    }
    // next() answers false both at the end of the rows and on an error during fetching. Only this
    // check tells them apart; without it a broken read would pass for a short but complete result.
    if (query.lastError().isValid()) return Result<DataSet>::failure(errorText(query.lastError()));
    return data;
}

Result<DataSet> SqlDataAccess::openDataSet(const QString& /*providerName*/, const QString& sql) {
    return select(sql, false);
}

Result<QVariant> SqlDataAccess::DLookup(const QString& table, const QString& fieldExpression,
                                        const QString& criteria) {
    QString sql = QStringLiteral("Select ") + fieldExpression + QStringLiteral(" From ") + table;
    // The parentheses keep a criteria text such as "a = 1 Or b = 2" together as one condition. A
    // blank text means no condition at all.
    if (!criteria.trimmed().isEmpty()) sql += QStringLiteral(" Where (") + criteria + u')';
    const Result<DataSet> data = select(sql, true);
    if (!data) return Result<QVariant>::failure(data.error());
    // No matching row gives the same null QVariant as a row whose value is NULL, so callers cannot
    // tell the two apart.
    if (data->rows.isEmpty() || data->rows.first().isEmpty()) return QVariant();
    return data->rows.first().first();
}

// Runs as a look-up, so criteria "Dept_ID = 0" on Settings becomes "Select Count(*) As
// The_Total_Count From Settings Where (Dept_ID = 0)".
Result<qint64> SqlDataAccess::DCount(const QString& table, const QString& criteria) {
    const Result<QVariant> v =
        DLookup(table, QStringLiteral("Count(*) As The_Total_Count"), criteria);
    if (!v) return Result<qint64>::failure(v.error());
    if (v->isNull()) return qint64(0);
    bool ok = false;
    const qint64 n = v->toLongLong(&ok);
    if (!ok) return Result<qint64>::failure(QStringLiteral("count is not a number"));
    return n;
}

// SQL's Sum over no rows, or over NULLs alone, is NULL, so the answer is then a null QVariant and
// not 0. DMax and DMin behave alike.
Result<QVariant> SqlDataAccess::DSum(const QString& table, const QString& field,
                                     const QString& criteria) {
    return DLookup(table, QStringLiteral("Sum(") + field + QStringLiteral(") As The_Sum_Amount"),
                   criteria);
}

Result<QVariant> SqlDataAccess::DMax(const QString& table, const QString& field,
                                     const QString& criteria) {
    return DLookup(table, QStringLiteral("Max(") + field + QStringLiteral(") As The_Max_Value"),
                   criteria);
}

Result<QVariant> SqlDataAccess::DMin(const QString& table, const QString& field,
                                     const QString& criteria) {
    return DLookup(table, QStringLiteral("Min(") + field + QStringLiteral(") As The_Min_Value"),
                   criteria);
}

Status SqlDataAccess::Exec(const QString& sql) {
    // Splitting comes before translation, so every statement is translated and checked by itself.
    const QStringList statements = splitSqlStatements(sql);
    // Text without any statement succeeds without touching the connection, even a closed one.
    if (statements.isEmpty()) return {};
    const Result<QSqlDatabase> db = database();
    if (!db) return Status::failure(db.error());
    // Stops at the first failure. No transaction is opened here, so the statements before it stay
    // applied unless the caller has one to roll back.
    for (const QString& statement : statements) {
        QSqlQuery query(*db);
        if (const Status s = run(query, statement); !s) return s;
    }
    return {};
}

// ---- next free key ----

namespace {

const QString kUnsupportedKeyType = QStringLiteral("GetNextID error: Unsupported field data type.");

bool isAsciiDigit(QChar c) {
    // QChar::isDigit() would also accept digits of other scripts, such as Arabic-Indic ones, which
    // the test for '9' in nextKeyText() does not cover.
    return c >= u'0' && c <= u'9';
}

// The declared type of table.field as SQLite keeps it (empty when the column has none), read
// from the table's schema. PRAGMA is back-end text already, so it bypasses backendSql().
Result<QString> sqliteDeclaredType(QSqlDatabase db, const QString& table, const QString& field) {
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA table_info(") + sqlQuote(table) + u')'))
        return Result<QString>::failure(errorText(query.lastError()));
    while (query.next()) {
        // Each row of table_info describes one column: value 1 is its name, value 2 its declared
        // type. A table that does not exist yields no rows and so ends in the error below.
        if (query.value(1).toString().compare(field, Qt::CaseInsensitive) == 0)
            return query.value(2).toString();
    }
    return Result<QString>::failure(QStringLiteral("GetNextID error: no column ") + field +
                                    QStringLiteral(" in ") + table);
}

}  // namespace

KeyColumnKind keyColumnKindOfTypeName(QStringView declaredType) {
    QStringView name = declaredType;
    // Length and precision are cut off first: "Varchar(50)" is compared as "varchar" and
    // "Decimal(18, 4)" as "decimal". simplified() then reduces inner runs of spaces, so "DOUBLE
    // PRECISION" matches too.
    if (const qsizetype bracket = name.indexOf(u'('); bracket >= 0) name = name.left(bracket);
    const QString t = name.trimmed().toString().toLower().simplified();
    static const QStringList character =
        QStringLiteral(
            "char|varchar|nchar|nvarchar|text|ntext|varchar2|nvarchar2|character|"
            "character varying|varying character|native character|clob|string")
            .split(u'|');
    static const QStringList numeric =
        QStringLiteral(
            "tinyint|smallint|mediumint|int|integer|bigint|int2|int4|int8|"
            "unsigned big int|word|real|float|double|double precision|decimal|numeric|"
            "money|smallmoney")
            .split(u'|');
    // The whole name must match an entry. Types outside both lists, such as datetime and bit, and
    // an empty declaration are unsupported.
    if (character.contains(t)) return KeyColumnKind::Character;
    if (numeric.contains(t)) return KeyColumnKind::Numeric;
    return KeyColumnKind::Unsupported;
}

// Classifies by the value type the driver reports. Get_Next_ID() keeps this answer for PostgreSQL
// and replaces it for SQLite. Dates, booleans and byte arrays fall to the default.
KeyColumnKind keyColumnKindOfMetaType(QMetaType type) {
    switch (type.id()) {
        case QMetaType::QString:
        case QMetaType::QChar: return KeyColumnKind::Character;
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Float:
        case QMetaType::Double: return KeyColumnKind::Numeric;
        default: return KeyColumnKind::Unsupported;
    }
}

Result<QString> nextKeyText(const QString& max, bool character) {
    // An empty maximum means there are no keys yet; starting from "0" makes the first key "1" for
    // both kinds, and ensures that back() below has a character to read.
    const QString current = max.isEmpty() ? QStringLiteral("0") : max;
    if (character) {
        // Only the last character is counted on, with no carry to the left: "A12" gives "A13",
        // "A19" gives "A110" and "AB" gives "AB1".
        const QChar last = current.back();
        if (!isAsciiDigit(last)) return current + u'1';
        if (last == u'9') return current.left(current.size() - 1) + QStringLiteral("10");
        return current.left(current.size() - 1) + QChar(last.unicode() + 1);
    }
    QString text = current.trimmed();
    // PostgreSQL's numeric (money) comes back as exact decimal text such as "5.0000": a whole
    // number in that form counts on exactly rather than through a double.
    static const QRegularExpression wholeDecimal(QStringLiteral("^([+-]?[0-9]+)\\.0*$"));
    if (const QRegularExpressionMatch m = wholeDecimal.match(text); m.hasMatch())
        text = m.captured(1);
    bool ok = false;
    const qlonglong whole = text.toLongLong(&ok);
    // Adding 1 to the largest 64-bit value would overflow, so that case goes on to the double
    // path, as do fractions: "2.5" gives "3.5".
    if (ok && whole < std::numeric_limits<qlonglong>::max()) return QString::number(whole + 1);
    const double number = text.toDouble(&ok);
    if (!ok)
        return Result<QString>::failure(
            QStringLiteral("GetNextID error: maximum is not a number: ") + current);
    return QString::number(number + 1, 'g', 15);
}

Result<QString> SqlDataAccess::Get_Next_ID(const QString& table, const QString& field,
                                           const QString& criteria) {
    const Result<QSqlDatabase> db = database();
    if (!db) return Result<QString>::failure(db.error());
    // The condition is never true, so this query fetches no rows and serves only to learn the
    // columns and their types.
    QSqlQuery probe(*db);
    if (const Status s =
            run(probe, QStringLiteral("Select * From ") + table + QStringLiteral(" Where 1=0"));
        !s)
        return Result<QString>::failure(s.error());
    const QSqlRecord record = probe.record();
    const int column = record.indexOf(field);
    if (column < 0)
        return Result<QString>::failure(QStringLiteral("GetNextID error: no column ") + field +
                                        QStringLiteral(" in ") + table);
    KeyColumnKind kind = keyColumnKindOfMetaType(record.field(column).metaType());
    // On PostgreSQL the driver's field types tell the kinds apart (varchar as a string, numeric
    // as a double, timestamp as a date and time); bit columns are small integers there, so they
    // count on like SmallInt.
    // The SQLite driver reports every declared type it does not know (SmallInt, money,
    // Varchar) as a string; the declared type name is what tells them apart there.
    if (db->driverName().startsWith(QLatin1String("QSQLITE"))) {
        const Result<QString> declared = sqliteDeclaredType(*db, table, field);
        if (!declared) return Result<QString>::failure(declared.error());
        kind = keyColumnKindOfTypeName(*declared);
    }
    if (kind == KeyColumnKind::Unsupported) return Result<QString>::failure(kUnsupportedKeyType);
    // The criteria narrow the maximum, so numbering can run separately within a group of rows.
    // Nothing is reserved: a second call before the new row is inserted gives the same key.
    const Result<QVariant> max = DMax(table, field, criteria);
    if (!max) return Result<QString>::failure(max.error());
    // NULL means no row matched or no key was set, and is passed on as the empty text that starts
    // the numbering at "1".
    return nextKeyText(max->isNull() ? QString() : max->toString(),
                       kind == KeyColumnKind::Character);
}

}  // namespace quorvane
