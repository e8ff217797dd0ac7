// The seed rows that a new database receives, as UTF-8 CSV texts with a header line naming
// the table's columns.
#pragma once

#include <QByteArray>

namespace quorvane {

// Table_01: Key_id,Key_Type,Key_Code,Name_a,Name_e,Cost,Cost_Type,Group_id (285 rows).
QByteArray seedTable01Csv();
// List_Names: List_id,Name_a,Name_e,System,Can_Add (8 rows).
QByteArray seedListNamesCsv();
// Lists: List_id,Item_id,Name_a,Name_e,Can_Edit,Can_Del (28 rows).
QByteArray seedListsCsv();

}  // namespace quorvane
