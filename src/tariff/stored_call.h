// A stored call read back for costing: the call record of a row of table Calls, as the cost
// query, the reports and invoicing cost calls that are already in the database.
#pragma once

#include "common/call_rec.h"
#include "common/data_access.h"
#include "common/result.h"

#include <optional>

namespace quorvane {

// The call record of row of rows (a query on Calls): Call_type, Call_date (day and time of day),
// Trunk, Ext, Duration, Phone, Call_key, Key_id, Acc_code, Code_a, Code_b, Tariff and
// Tariff_Type. A missing or null column leaves its field zero or empty; a Tariff that is not an
// amount is an error naming the row's Call_id.
Result<CallRec> storedCall(const DataSet& rows, int row);

// The same for every row of one data set, its columns looked up once.
class StoredCallReader {
public:
    // rows must outlive the reader.
    explicit StoredCallReader(const DataSet& rows);
    Result<CallRec> read(int row) const;

private:
    static constexpr int kColumns = 14;
    const DataSet& m_rows;
    int m_columns[kColumns];
};

}  // namespace quorvane
