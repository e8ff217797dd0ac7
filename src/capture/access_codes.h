// The access-code list a receiver holds while on line: access code -> the extension that owns
// it (table Table_02), so a call dialled with a code is charged to the code's owner.
#pragma once

#include "common/data_access.h"
#include "common/result.h"

#include <QByteArray>
#include <QHash>

#include <cstdint>

namespace quorvane {

using AccessCodeTable = QHash<int32_t, int32_t>;  // Acc_code -> Acc_ext

// Parses a CSV with the header "Acc_code,Acc_ext" (compared without regard to case). Both
// fields must be whole numbers in the 32-bit range (blanks around them allowed); a code listed
// twice is an error. Errors name the line.
Result<AccessCodeTable> accessCodesFromCsv(const QByteArray& csv);

// Builds the table from the rows of "select * from Table_02" (columns Acc_code and Acc_ext,
// found without regard to case). A row with a null Acc_code is skipped; a null Acc_ext reads
// 0. A missing column or a value that is not a whole number is an error naming the row.
Result<AccessCodeTable> accessCodesFromDataSet(const DataSet& rows);

}  // namespace quorvane
