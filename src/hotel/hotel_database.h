// The stand-in hotel database: the tables of the hotel product's database that the link uses
// (data/hotel/hotel_tables.sql) and a small demo hotel (data/hotel/hotel_demo.sql), both
// compiled into the library, and their creation on a SQLite file or a PostgreSQL database.
#pragma once

#include "hotel_connection.h"

#include "common/data_access.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

namespace quorvane {

// The table script and the demo script as written, comments included.
QString hotelTablesScript();
QString hotelDemoScript();

// The tables the table script creates, in its order.
QStringList hotelTableNames();

// Runs the table script (comments removed) and, with withDemo, the demo script on data. The
// connection must know the collation and the routines (SqlDataAccess installs them before its
// first statement unless told they are there). The first failing statement stops the run with
// its error; what ran before it stays (there is no transaction).
Status createHotelDatabase(DataAccess& data, bool withDemo);

// Creates the stand-in where info points and answers its connection text (formatHotelConnStr;
// a SQLite file's path made absolute).
//  - SQLite: makes the file (its folder must exist) in write-ahead-log mode. A file that exists
//    already is used only when it holds no tables; otherwise it is refused and left as it was.
//    A file made here is removed again when the creation fails.
//  - PostgreSQL: creates the database when the server has none of that name (connecting to the
//    maintenance database "postgres" for that), then, in the database's default schema, the
//    collation, the routines (IntToDateStr among them) and the tables. Refused, changing
//    nothing, when one of the tables exists already.
// Errors return the database's text.
Result<QString> createHotelStandIn(const HotelConnectionInfo& info, bool withDemo);

}  // namespace quorvane
