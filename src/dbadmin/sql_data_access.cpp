// SqlDataAccess: look-ups, datasets and statement runs on a QtSql connection.
#include "sql_data_access.h"

#include <QSqlError>
#include <QSqlRecord>

namespace quorvane {

namespace {

QString errorText(const QSqlError& error) {
    const QString text = error.text().trimmed();
    return text.isEmpty() ? QStringLiteral("database error") : text;
}

}  // namespace

QStringList splitSqlStatements(QStringView text) {
    QStringList pieces;
    auto flush = [&](qsizetype from, qsizetype to) {
        const QStringView piece = text.mid(from, to - from).trimmed();
        if (!piece.isEmpty()) pieces.append(piece.toString());
    };
    qsizetype start = 0;
    QChar closer;  // the character that ends the literal or name being read; null outside
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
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
            flush(start, i);
            start = i + 1;
        }
    }
    flush(start, text.size());
    return pieces;
}

SqlDataAccess::SqlDataAccess(QString connectionName)
    : m_connectionName(std::move(connectionName)) {}

QString SqlDataAccess::backendSql(const QString& sql) const {
    return sql;
}

Result<QSqlDatabase> SqlDataAccess::database() const {
    if (!QSqlDatabase::contains(m_connectionName))
        return Result<QSqlDatabase>::failure(
            QStringLiteral("no database connection \"%1\"").arg(m_connectionName));
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen())
        return Result<QSqlDatabase>::failure(
            QStringLiteral("database connection \"%1\" is not open").arg(m_connectionName));
    return db;
}

Status SqlDataAccess::run(QSqlQuery& query, const QString& sql) const {
    query.setForwardOnly(true);
    if (!query.exec(backendSql(sql))) return Status::failure(errorText(query.lastError()));
    return {};
}

Result<DataSet> SqlDataAccess::select(const QString& sql, bool firstRowOnly) const {
    const Result<QSqlDatabase> db = database();
    if (!db) return Result<DataSet>::failure(db.error());
    QSqlQuery query(*db);
    if (const Status s = run(query, sql); !s) return Result<DataSet>::failure(s.error());
    DataSet data;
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
        if (firstRowOnly) break;
    }
    if (query.lastError().isValid()) return Result<DataSet>::failure(errorText(query.lastError()));
    return data;
}

Result<DataSet> SqlDataAccess::openDataSet(const QString& /*providerName*/, const QString& sql) {
    return select(sql, false);
}

Result<QVariant> SqlDataAccess::DLookup(const QString& table, const QString& fieldExpression,
                                        const QString& criteria) {
    QString sql = QStringLiteral("Select ") + fieldExpression + QStringLiteral(" From ") + table;
    if (!criteria.trimmed().isEmpty()) sql += QStringLiteral(" Where (") + criteria + u')';
    const Result<DataSet> data = select(sql, true);
    if (!data) return Result<QVariant>::failure(data.error());
    if (data->rows.isEmpty() || data->rows.first().isEmpty()) return QVariant();
    return data->rows.first().first();
}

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
    const QStringList statements = splitSqlStatements(sql);
    if (statements.isEmpty()) return {};
    const Result<QSqlDatabase> db = database();
    if (!db) return Status::failure(db.error());
    for (const QString& statement : statements) {
        QSqlQuery query(*db);
        if (const Status s = run(query, statement); !s) return s;
    }
    return {};
}

}  // namespace quorvane
