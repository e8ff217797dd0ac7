// SqlDataAccess: the DataAccess services run directly on a QtSql connection; used by the server
// and by tests that work on a real database file.
#pragma once

#include "common/data_access.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quorvane {

// Splits a text of statements at every ";" that lies outside a string literal ('...', with ''
// for a quote inside), a quoted name ("...") and a bracketed name ([...], with ]] for a ]
// inside). Pieces are trimmed; empty pieces are dropped. Comments are not recognised: a ";" or
// a quote inside a comment counts as if it were outside one.
QStringList splitSqlStatements(QStringView text);

class SqlDataAccess : public DataAccess {
public:
    // Works on the QSqlDatabase registered under connectionName. The caller adds, opens, closes
    // and removes that connection; this object only looks it up for each request and holds no
    // handle of its own between requests, so it may outlive the connection (requests then fail).
    explicit SqlDataAccess(QString connectionName);

    // Runs sql and returns every row. The provider name is not used: a direct connection keeps
    // no providers. SQL NULL comes back as a null QVariant(). Fails with the driver's text.
    Result<DataSet> openDataSet(const QString& providerName, const QString& sql) override;
    // "Select <fieldExpression> From <table> [Where (<criteria>)]": the first row's first
    // column, or a null QVariant when there is no row.
    Result<QVariant> DLookup(const QString& table, const QString& fieldExpression,
                             const QString& criteria) override;
    Result<qint64> DCount(const QString& table, const QString& criteria) override;
    Result<QVariant> DSum(const QString& table, const QString& field,
                          const QString& criteria) override;
    Result<QVariant> DMax(const QString& table, const QString& field,
                          const QString& criteria) override;
    Result<QVariant> DMin(const QString& table, const QString& field,
                          const QString& criteria) override;
    // Runs the statements of splitSqlStatements(sql) in order, each on its own and without a
    // transaction: the first failure stops the run with its driver text, and the statements
    // before it stay applied. A text without statements succeeds.
    Status Exec(const QString& sql) override;

    const QString& connectionName() const { return m_connectionName; }

private:
    // Every statement of every service passes through here before it reaches the driver: the
    // one place where the system's SQL text is turned into the back end's.
    QString backendSql(const QString& sql) const;
    // The connection, or an error when it is not registered or not open.
    Result<QSqlDatabase> database() const;
    // Runs one statement on query (created on database()); fails with the driver's text.
    Status run(QSqlQuery& query, const QString& sql) const;
    // The rows of a query: all of them, or at most the first.
    Result<DataSet> select(const QString& sql, bool firstRowOnly) const;

    QString m_connectionName;
};

}  // namespace quorvane
