// DataAccess: the one way domain code reaches stored data. Datasets are opened by provider
// name and SQL in the system's SQL dialect; single values come from the look-up services.
// The server and tests implement it directly on a database connection, the client over the
// wire; costing, invoicing, settings and reports see only this interface.
#pragma once

#include "result.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace quorvane {

// The rows of one query: column names and, per row, one value per column (a null QVariant
// for SQL NULL).
struct DataSet {
    QStringList fields;
    QList<QVariantList> rows;

    // Index of a column, compared without regard to case; -1 when there is none.
    int fieldIndex(QStringView name) const;
    // The value of a column in a row; a null QVariant when the column does not exist.
    QVariant value(int row, QStringView field) const;
    int rowCount() const { return static_cast<int>(rows.size()); }
};

class DataAccess {
public:
    virtual ~DataAccess() = default;

    // Runs a query under a provider name and returns its rows.
    virtual Result<DataSet> openDataSet(const QString& providerName, const QString& sql) = 0;
    // The value of fieldExpression in the first row of table matching criteria (no WHERE when
    // criteria is empty); a null QVariant when no row matches.
    virtual Result<QVariant> DLookup(const QString& table, const QString& fieldExpression,
                                     const QString& criteria) = 0;
    // The number of rows of table matching criteria.
    virtual Result<qint64> DCount(const QString& table, const QString& criteria) = 0;
    // Sum, maximum and minimum of field over the matching rows; null when there are none.
    virtual Result<QVariant> DSum(const QString& table, const QString& field,
                                  const QString& criteria) = 0;
    virtual Result<QVariant> DMax(const QString& table, const QString& field,
                                  const QString& criteria) = 0;
    virtual Result<QVariant> DMin(const QString& table, const QString& field,
                                  const QString& criteria) = 0;
    // Runs one or more statements separated by ";"; the first failure stops the run.
    virtual Status Exec(const QString& sql) = 0;
    // The next free key of table.field among the rows matching criteria (all rows when empty),
    // derived from their maximum (no rows count as "0"). A character column increments the
    // text: a last character that is not a digit gets "1" appended, a last "9" becomes "10",
    // any other last digit goes up by one ("A7" -> "A8", "A9" -> "A10", "AB" -> "AB1"). A
    // numeric column gives the maximum + 1 as decimal text. Any other column type fails with
    // "GetNextID error: Unsupported field data type.". Nothing is reserved: two callers that
    // ask before either inserts get the same key.
    virtual Result<QString> Get_Next_ID(const QString& table, const QString& field,
                                        const QString& criteria) = 0;
};

}  // namespace quorvane
