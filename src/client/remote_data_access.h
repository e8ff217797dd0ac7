// RemoteDataAccess: the DataAccess interface over the server, so that the settings store, the
// costing engine and the other domain code run in the client as they run on a database.
#pragma once

#include "common/data_access.h"
#include "remote_data.h"

namespace quorvane {

// The server's look-up methods answer "0" for a zero, a null, no row and a failure alike (and
// DCount 0 for a failure). Where the interface must tell these apart, an answer of "0" (0) is
// asked again as a query through the provider kExactProvider, whose packet carries nulls,
// typed values and the server's error text:
//   DLookup, DMax, DMin: any other answer is returned as text (the server's value text); "0"
//     becomes the query's value (null for no row or a null, a failure for a bad query).
//   DSum: the same; the sum of no rows is null, as the interface says.
//   DCount: a count above 0 is returned; 0 is confirmed by the query.
// openDataSet opens the SQL through the caller's provider name; values are in the packet's
// forms (money as four-decimal text). Exec fails with the server's error text. Get_Next_ID fails
// with the server's error text when the server answers "". Every call that gets no answer fails
// with the transport's text.
class RemoteDataAccess : public DataAccess {
public:
    static constexpr char kExactProvider[] = "RemoteDataAccessQ";

    // remote must outlive this object.
    explicit RemoteDataAccess(RemoteData& remote) : m_remote(remote) {}

    Result<DataSet> openDataSet(const QString& providerName, const QString& sql) override;
    Result<QVariant> DLookup(const QString& table, const QString& fieldExpression,
                             const QString& criteria) override;
    Result<qint64> DCount(const QString& table, const QString& criteria) override;
    Result<QVariant> DSum(const QString& table, const QString& field,
                          const QString& criteria) override;
    Result<QVariant> DMax(const QString& table, const QString& field,
                          const QString& criteria) override;
    Result<QVariant> DMin(const QString& table, const QString& field,
                          const QString& criteria) override;
    Status Exec(const QString& sql) override;
    Result<QString> Get_Next_ID(const QString& table, const QString& field,
                                const QString& criteria) override;

private:
    // The server's answer, or the exact query's value when it answered "0".
    Result<QVariant> valueOrExact(const Result<QString>& answer, const QString& table,
                                  const QString& expression, const QString& criteria, bool top);
    // The first row's first value of "Select [Top 1] expression From table [Where (criteria)]";
    // null when there is no row.
    Result<QVariant> exact(const QString& table, const QString& expression, const QString& criteria,
                           bool top);

    RemoteData& m_remote;
};

}  // namespace quorvane
