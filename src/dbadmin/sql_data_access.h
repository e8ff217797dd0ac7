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

// Sets host, port, user, password and database name of a PostgreSQL connection from a text of
// blank-separated key=value pairs ("host=127.0.0.1 port=5432 user=postgres dbname=quorvane"),
// the form scripts/pg-test-cluster prints. An unknown key or a port that is not a number is an
// error and leaves db as it was.
Status setPostgresConnectionText(QSqlDatabase& db, QStringView text);

class SqlDataAccess : public DataAccess {
public:
    // Works on the QSqlDatabase registered under connectionName. The caller adds, opens, closes
    // and removes that connection; this object only looks it up for each request and holds no
    // handle of its own between requests, so it may outlive the connection (requests then fail).
    explicit SqlDataAccess(QString connectionName);
    // connectionPrepared: the collation and routines are already known to the connection (the
    // server prepares its connections when it opens them), so none are installed on first use.
    SqlDataAccess(QString connectionName, bool connectionPrepared);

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

    // A statement of the system's dialect prepared once on this connection, to be run many
    // times with values bound to its "?" marks in order (runPrepared). Values travel apart
    // from the text, so no value can change what the statement does.
    Result<QSqlQuery> prepare(const QString& sql) const;
    // Binds values in order and runs query; answers the number of rows it changed (for an
    // update or delete). Fails with the driver's text.
    static Result<int> runPrepared(QSqlQuery& query, const QVariantList& values);
    // Whether the connection is to PostgreSQL (otherwise SQLite).
    bool isPostgres() const;

    // Every statement of every service passes through here before it reaches the driver: the
    // one place where the system's SQL text is turned into the back end's (translateSql for the
    // connection's driver, QSQLITE or QPSQL). Fails for another driver and for a statement that
    // translateSql refuses; nothing is run then.
    Result<QString> backendSql(const QString& sql) const;
    // The connection, or an error when it is not registered or not open.
    Result<QSqlDatabase> database() const;

private:
    // Runs one statement on query (created on database()); fails with the driver's text.
    Status run(QSqlQuery& query, const QString& sql) const;
    // The rows of a query: all of them, or at most the first.
    Result<DataSet> select(const QString& sql, bool firstRowOnly) const;

    QString m_connectionName;
    mutable bool m_connectionReady = false;  // collation and routines installed

public:
    // The next free key (see DataAccess). The column type comes from the back end: on SQLite
    // from the column's declared type name (keyColumnKindOfTypeName), elsewhere from the type
    // the driver reports for "Select * From <table> Where 1=0" (keyColumnKindOfMetaType). The
    // maximum is DMax(table, field, criteria). Fails with the driver's text, or when the field
    // is not a column of table.
    Result<QString> Get_Next_ID(const QString& table, const QString& field,
                                const QString& criteria) override;
};

// How Get_Next_ID counts on a column.
enum class KeyColumnKind { Character, Numeric, Unsupported };

// The kind of a declared SQL column type, compared without regard to case and ignoring a size
// or precision in brackets: character types (char, varchar, nchar, nvarchar, text, ...) are
// Character; whole, floating, decimal and money types are Numeric; everything else (bit,
// boolean, date and time types, binary types, an empty name) is Unsupported.
KeyColumnKind keyColumnKindOfTypeName(QStringView declaredType);
// The kind of the type a driver reports for a column: strings are Character, integers and
// floating point numbers Numeric, all others (bool, dates, byte arrays) Unsupported.
KeyColumnKind keyColumnKindOfMetaType(QMetaType type);

// The key after max (empty counts as "0"). character: the text rule of Get_Next_ID; otherwise
// max + 1 in decimal (whole numbers stay whole, "2.5" gives "3.5"), failing when max is not a
// number. The text rule does not carry: "19" gives "110", and "A10" sorts below "A9", so a
// character key column keeps its maximum only while its keys have the same length.
Result<QString> nextKeyText(const QString& max, bool character);

}  // namespace quorvane
