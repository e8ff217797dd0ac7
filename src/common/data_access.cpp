// DataSet helpers.
#include "data_access.h"

namespace quorvane {

// Finds columns by a linear scan in which the first match wins; value() builds on it and turns a
// missing column, row or cell into a null QVariant.
int DataSet::fieldIndex(QStringView name) const {
    for (int i = 0; i < fields.size(); ++i)
        if (QStringView(fields[i]).compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

QVariant DataSet::value(int row, QStringView field) const {
    const int i = fieldIndex(field);
    if (i < 0 || row < 0 || row >= rows.size() || i >= rows[row].size()) return {};
    return rows[row][i];
}

}  // namespace quorvane
