// The queries on the hotel product's database that both the server and the client's invoice
// window use; texts only (no database code), so the client can name them without a database
// library.
#pragma once

#include <QString>

namespace quorvane {

// The rooms joined to their types, statuses and stays: "((( Units a ... ) left join bills_b d
// On a.unit_id=d.unit_id ) ", to be followed by more joins or a WHERE clause.
QString hotelRoomJoinSql();

// The server's stored guest query without a WHERE clause: per room and stay "Rent_id",
// "unit_id", "Guest_id", "Guest_Name", "Actual_in" and "Actual_out" (DD/MM/YYYY through the
// hotel database's IntToDateStr), "Unit_type", "UnitTypeA", "UnitTypeE" from Units a,
// unitTypes b, LStatus c, bills_b d and customers e.
QString storedGuestQuerySql();

// The guest list of the invoice window in guest mode (provider "Inv_AddQ"), current stays of
// rooms with an extension, by room: "Rent_id", "unit_id", "Guest_id", "Guest_Name",
// "Actual_in", "Actual_out" (date numbers), "Unit_type", "UnitTypeA", "UnitTypeE", "Ext_id"
// and the display texts "Ext_TextA" ("<ext> (غرفة رقم <room>)") and "Ext_TextE"
// ("<ext> (room # <room>)").
QString guestListSql();

}  // namespace quorvane
