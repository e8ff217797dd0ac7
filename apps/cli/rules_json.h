// The offline tool's costing-rule file: a JSON array of objects named by the columns of the
// rule table, stored into a database's Table_04 so the engine reads rules as it always does.
#pragma once

#include "common/data_access.h"
#include "common/result.h"

#include <QByteArray>

namespace quorvane {

// Parses the rule file and inserts one Table_04 row per object. Dates are "YYYY-MM-DD",
// times "HH:MM" (or "HH:MM:SS"), flags true/false or 0/1, money as a number or decimal text.
// An unknown column or a value of the wrong kind is an error naming the rule's position.
Status insertRulesJson(DataAccess& data, const QByteArray& json);

// Inserts tariff keys into Table_01 (for the key-group criterion).
class TariffKeyList;
Status insertTariffKeys(DataAccess& data, const TariffKeyList& keys);

}  // namespace quorvane
