// The table behind a provider's SQL: reading its rows into a data packet with the columns'
// types and keys, and applying a client's delta to it in one transaction with an optimistic
// check of every changed row. docs/data-packets.md describes the rules.
#pragma once

#include "common/result.h"
#include "dbadmin/sql_data_access.h"
#include "protocol/data_packet.h"

#include <QString>
#include <QStringView>

#include <functional>

namespace quorvane {

// The table a delta is written to: the first table after FROM of the outermost SELECT of sql,
// written bracketed, quoted or bare, with an optional "dbo." (or other owner) prefix, which is
// dropped. Fails when sql is not a SELECT or its first FROM item is not a table name.
Result<QString> firstTableOfSelect(QStringView sql);

// A column of a table as the back end's catalog describes it.
struct TableColumn {
    QString name;          // as the catalog spells it (lower case on PostgreSQL)
    QString declaredType;  // SQLite: as declared; PostgreSQL: format_type, e.g. numeric(19,4)
    FieldType type = FieldType::String;
    int size = 0;           // characters of a sized character type
    bool key = false;       // one of the key fields
    bool required = false;  // NOT NULL without a default
    bool hidden = false;    // never sent, never compared (isHiddenColumn)
};

struct TableInfo {
    QString name;
    QList<TableColumn> columns;
    // The primary key, else the first unique index (in order of creation); empty when the table
    // has neither, and rows are then found by all their comparable columns.
    QStringList keyFields;

    // The column named name (any letter case); nullptr when there is none.
    const TableColumn* column(QStringView name) const;
};

// The packet type of a declared column type, compared without regard to case: money,
// smallmoney and numeric/decimal with four decimals -> Money; float, real, double -> Float;
// the integer types (bit, which holds -1 as well as 0 and 1, included) -> Integer; boolean ->
// Boolean; date and time types -> DateTime; image, varbinary, binary, blob, bytea -> Blob;
// everything else -> String. size receives the size of a character type ("Varchar(30)" -> 30),
// else 0.
FieldType fieldTypeOfDeclaredType(QStringView declaredType, int* size);

// secUsers.User_pass: a password hash never leaves the server. It is sent as null and never
// compared; a value written to it is a new password (see applyDelta).
bool isHiddenColumn(QStringView table, QStringView column);

// The columns and key of table from the catalog of the connection's back end (SQLite: PRAGMA
// table_info, index_list, index_info; PostgreSQL: pg_attribute, pg_index in the search path).
// Fails when the table does not exist.
Result<TableInfo> describeTable(SqlDataAccess& data, const QString& table);

// Runs sql (the system's dialect) and answers its rows as a packet. Fields that are columns of
// firstTableOfSelect(sql) get that column's type, size, key and required flags; other fields
// (joins, expressions) get a type from what the driver reports and its values. When sql has no
// table to resolve (a SELECT without FROM), every field is typed that way. Hidden columns are
// sent as null. Fails with the database's text.
// With normalizeValues false the rows keep the driver's values (the hidden column still comes
// out null), for callers that write them out with dataPacketJsonText straight away.
Result<DataPacket> readDataPacket(SqlDataAccess& data, const QString& sql,
                                  bool normalizeValues = true);

// The packet of sql as compact JSON text (dataPacketJsonText's form), written row by row as the
// query runs when every field is a column of the resolved table; otherwise through
// readDataPacket. Fails with the database's text.
Result<QByteArray> readDataPacketJson(SqlDataAccess& data, const QString& sql);

// Applies delta to the table of providerSql (firstTableOfSelect); fields that are not columns
// of that table are not written.
// - insert: INSERT of the given values.
// - update: UPDATE of the changed values of the row whose key fields equal their original
//   values and whose other comparable columns (not blob, not floating point, not hidden) are
//   not distinct from their original values; no such row is the error "Record not found or
//   changed by another user" (the row is never overwritten).
// - delete: DELETE with the same condition and the same error.
// All changes run in one transaction (SQLite: BEGIN IMMEDIATE, so concurrent writers wait on the
// busy timeout). maxErrors 0: the first error stops the run and everything is rolled back;
// -1: everything that can be applied is applied and committed; n > 0: rolled back as soon as
// more than n changes failed. onError is called for each failed change (index, text, the
// driver's native code as a number, 1 when there is none).
// The hidden User_pass of secUsers: a written value is the password in the password text
// encoding; it is decoded and stored as hashPassword(...) of it, a value that is already a hash
// is stored as it is, and an empty password is the error "Password is empty".
// alongside, when given, runs after each change that applied, inside the same transaction and
// the change's savepoint: its failure undoes the change and counts as that change's failure.
// Fails (nothing applied) when the table cannot be resolved or the transaction cannot start or
// commit; failed changes are reported in the result, not as a failure.
Result<ApplyResult> applyDelta(SqlDataAccess& data, const QString& providerSql, const Delta& delta,
                               int maxErrors,
                               const std::function<void(const ApplyError&)>& onError = {},
                               const std::function<Status(const DeltaChange&)>& alongside = {});

}  // namespace quorvane
