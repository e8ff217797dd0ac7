// Texts of the queries on the hotel database.
#include "hotel_queries.h"

namespace quorvane {

// Builds the hotel query texts around one shared join, which both longer queries wrap in a bracket
// and extend with the customers. The aliases a to d set here are used by those queries and by the
// conditions callers append, so they cannot be renamed alone. Left joins keep a room that lacks a
// type, status or stay.
QString hotelRoomJoinSql() {
    return QStringLiteral(
        "((  ( Units a left join unitTypes b On a.unit_type=b.unit_type)  left join LStatus c On "
        "a.status_id=c.status_id ) left join bills_b d On a.unit_id=d.unit_id ) ");
}

// The bracket opened after "from" is closed behind the customers join, so a caller can append its
// own "where" directly.
QString storedGuestQuerySql() {
    return QStringLiteral(
               "Select d.bill_ID as Rent_id, a.unit_id, d.cust_id as Guest_id, e.cust_name as "
               "Guest_Name, dbo.IntToDateStr(d.Date_In, 0) as Actual_in, "
               "dbo.IntToDateStr(d.Date_Out, 0) as Actual_out, a.unit_type as Unit_type, "
               "b.name_a as UnitTypeA, b.name_e as UnitTypeE from (") +
           hotelRoomJoinSql() + QStringLiteral(" left join customers e On d.cust_id=e.cust_id) ");
}

QString guestListSql() {
    return QStringLiteral(
               "Select d.bill_ID as Rent_id, a.unit_id, d.cust_id as Guest_id, e.cust_name as "
               "Guest_Name, d.Date_In as Actual_in, d.Date_Out as Actual_out, a.unit_type as "
               "Unit_type, b.name_a as UnitTypeA, b.name_e as UnitTypeE, a.Phone_ext as   "
               "Ext_id, CAST(a.Phone_ext AS varchar(10)) || ' (غرفة رقم ' || a.unit_id || ')' as "
               "Ext_TextA, CAST(a.Phone_ext AS varchar(10)) || ' (room # "
               "' || a.unit_id || ')' as Ext_TextE from (") +
           hotelRoomJoinSql() +
           QStringLiteral(
               " left join customers e On d.cust_id=e.cust_id)  where (d.checked_out=0) And "
               "(a.Phone_ext Is Not Null) Order By a.unit_id");
}

}  // namespace quorvane
