// The tariff key list (table Table_01) held in memory by a receiver, indexed on (type, code),
// with the three longest code lengths that bound the prefix search.
#pragma once

#include "common/data_access.h"
#include "common/money.h"
#include "common/result.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace quorvane {

struct TariffKey {
    int32_t Key_id = 0;
    int32_t Key_Type = 0;  // call type a matching number receives (1..5)
    QString Key_Code;      // digits the number (after the prefix) begins with
    QString Name_a;
    QString Name_e;
    Money Cost;             // per unit for charge type 0, the whole charge for 1 and 2
    int32_t Cost_Type = 0;  // list 3
    int32_t Group_id = 0;   // list 2; 0 for none

    bool operator==(const TariffKey&) const = default;
};

class TariffKeyList {
public:
    TariffKeyList() = default;
    explicit TariffKeyList(QList<TariffKey> keys);

    // Builds the list from the rows of "Select * From Table_01 Order By Key_type, Key_code;".
    static Result<TariffKeyList> fromDataSet(const DataSet& rows);
    // Parses a CSV file with the header
    // Key_id,Key_Type,Key_Code,Name_a,Name_e,Cost,Cost_Type,Group_id (UTF-8, fields may be
    // double-quoted with "" for a quote). Errors name the line number.
    static Result<TariffKeyList> fromCsv(const QByteArray& csv);

    const QList<TariffKey>& keys() const { return m_keys; }
    // The key with exactly this type and code (whole, case-sensitive); nullptr when none.
    const TariffKey* find(int32_t keyType, QStringView code) const;
    // The key with this Key_id; nullptr when none.
    const TariffKey* findById(int32_t keyId) const;

    int MaxLocalCodeLen() const { return m_maxLocal; }                  // types 1, 2 and 3
    int MaxNationalCodeLen() const { return m_maxNational; }            // type 4
    int MaxInternationalCodeLen() const { return m_maxInternational; }  // type 5

private:
    QList<TariffKey> m_keys;
    // Per key type 1..5: packed digit code -> index into m_keys.
    std::array<QHash<quint64, int>, 5> m_byTypeCode;
    QHash<int32_t, int> m_byId;
    int m_maxLocal = 0;
    int m_maxNational = 0;
    int m_maxInternational = 0;
};

}  // namespace quorvane
