// The tables of the tariff keys (Table_01) and the costing rules (Table_04) with their indexes,
// and the settings table: statements taken from the database's table script (table_script.h).
#pragma once

#include "common/data_access.h"

#include <QStringList>

namespace quorvane {

// The CREATE TABLE and CREATE INDEX statements of Table_01 and Table_04, in script order. Column
// types keep the SQL Server names (SmallInt, Varchar(n), money, bit, datetime), which SQLite takes
// as declared types. A money column has numeric affinity there: an amount written as a decimal
// literal ('1.2345' or 1.2345) is stored as a number, compares and sums as one, and reads back
// exactly through Money::parse of its shortest decimal text as long as it has at most 15
// significant digits (every amount below 10^11 with four decimals).
QStringList costingTableStatements();

// Runs costingTableStatements() through data.Exec, stopping at the first failure (a table that
// already exists is one). Statements that ran before a failure stay applied.
Status createCostingTables(DataAccess& data);

// The CREATE TABLE statement of Settings, the key/value table of the operating options: the
// primary key is (Setting_id, Dept_ID, User_ID), the scope columns default to 0 (all users,
// all departments).
QStringList settingsTableStatements();

// Runs settingsTableStatements() through data.Exec; fails when the table already exists.
Status createSettingsTable(DataAccess& data);

}  // namespace quorvane
