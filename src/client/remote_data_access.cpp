// RemoteDataAccess: the server's look-ups first, a query through a provider where their answer
// cannot be told apart.
#include "remote_data_access.h"

namespace quorvane {

// The client dataset lives only for this call; the caller gets its content as a plain DataSet with
// no link back to the provider.
Result<DataSet> RemoteDataAccess::openDataSet(const QString& providerName, const QString& sql) {
    ClientDataSet rows;
    if (const Status s = m_remote.OpenRemoteDataSet(rows, providerName, sql); !s)
        return Result<DataSet>::failure(s.error());
    return rows.toDataSet();
}

// Asks the database itself, for cases where a look-up's neutral answer hides what happened.
// Expression Name_e with criteria Ext=5 and top set gives "Select Top 1 Name_e From", the table,
// then "Where (Ext=5)". Aggregates pass top as false, since they yield one row anyway.
Result<QVariant> RemoteDataAccess::exact(const QString& table, const QString& expression,
                                         const QString& criteria, bool top) {
    QString sql = (top ? QStringLiteral("Select Top 1 ") : QStringLiteral("Select ")) + expression +
                  QStringLiteral(" From ") + table;
    // Blank criteria must drop the whole clause, as "Where ()" is not valid SQL.
    if (!criteria.trimmed().isEmpty()) sql += QStringLiteral(" Where (") + criteria + u')';
    const Result<DataSet> rows = openDataSet(QString::fromLatin1(kExactProvider), sql);
    if (!rows) return Result<QVariant>::failure(rows.error());
    // No row is a success with an invalid QVariant, which keeps it apart from a failed query.
    if (rows->rowCount() == 0 || rows->fields.isEmpty()) return QVariant();
    return rows->rows.first().value(0);
}

Result<QVariant> RemoteDataAccess::valueOrExact(const Result<QString>& answer, const QString& table,
                                                const QString& expression, const QString& criteria,
                                                bool top) {
    if (!answer) return Result<QVariant>::failure(answer.error());
    // "0" may stand for a real zero, no row or null, so only that answer costs a second query.
    // Other answers are returned as text, while exact returns the value as the dataset holds it;
    // callers should convert and not rely on the type.
    if (*answer != u"0") return QVariant(*answer);
    return exact(table, expression, criteria, top);
}

Result<QVariant> RemoteDataAccess::DLookup(const QString& table, const QString& fieldExpression,
                                           const QString& criteria) {
    return valueOrExact(m_remote.RemoteLookup(table, fieldExpression, criteria), table,
                        fieldExpression, criteria, true);
}

Result<qint64> RemoteDataAccess::DCount(const QString& table, const QString& criteria) {
    const Result<qint64> n = m_remote.RemoteCount(table, criteria);
    // The order matters: *n may be read only once n is known to hold a value. A count of 3 is
    // returned at once; 0 is counted again through the provider, where a failure shows up as an
    // error.
    if (!n || *n > 0) return n;
    const Result<QVariant> counted = exact(table, QStringLiteral("Count(*)"), criteria, false);
    if (!counted) return Result<qint64>::failure(counted.error());
    return counted->toLongLong();
}

// If no rows match, the look-up says "0" and the second query yields the database's own Sum, null
// in standard SQL, so the caller can tell it from a sum that really is zero.
Result<QVariant> RemoteDataAccess::DSum(const QString& table, const QString& field,
                                        const QString& criteria) {
    return valueOrExact(m_remote.RemoteSum(table, field, criteria), table,
                        QStringLiteral("Sum (") + field + QStringLiteral(") As The_Sum_Amount"),
                        criteria, false);
}

Result<QVariant> RemoteDataAccess::DMax(const QString& table, const QString& field,
                                        const QString& criteria) {
    return valueOrExact(m_remote.RemoteMax(table, field, criteria), table,
                        QStringLiteral("Max (") + field + QStringLiteral(") As The_Max_Value"),
                        criteria, false);
}

// The fallback expression is the same text RemoteMin builds, so both queries ask for the same
// value; keep the two in step.
Result<QVariant> RemoteDataAccess::DMin(const QString& table, const QString& field,
                                        const QString& criteria) {
    return valueOrExact(m_remote.RemoteMin(table, field, criteria), table,
                        QStringLiteral("Min (") + field + QStringLiteral(") As The_Min_Value"),
                        criteria, false);
}

Status RemoteDataAccess::Exec(const QString& sql) {
    return m_remote.RemoteExec(sql);
}

Result<QString> RemoteDataAccess::Get_Next_ID(const QString& table, const QString& field,
                                              const QString& criteria) {
    const Result<QString> next = m_remote.RemoteGetNextId(table, field, criteria);
    // Passes on both a failed call and a usable key. Only an empty key, the server's sign of
    // failure, goes on to fetch the reason.
    if (!next || !next->isEmpty()) return next;
    const Result<QString> message = m_remote.methodAdmin().ErrorMessage();
    if (!message) return Result<QString>::failure(message.error());
    // Always a failure, even if the message is empty, so an empty key never reaches the caller as
    // a valid one.
    return Result<QString>::failure(*message);
}

}  // namespace quorvane
