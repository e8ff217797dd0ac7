// quorvane-cli hotel-db: creates the stand-in for the hotel product's database (the tables the
// hotel link uses, optionally with the demo hotel) on a SQLite file or a PostgreSQL database.
#pragma once

#include <QStringList>

namespace quorvane {

// args are the words after "hotel-db": (--sqlite FILE | --postgres "host=... port=... user=...
// [password=...] dbname=...") [--demo]. Prints the hotel connection text ("ConnStr") of the new
// database on standard output, with the password masked. Exit codes: 0 created; 1 the creation
// failed or was refused (an existing SQLite file with tables, a PostgreSQL database that holds
// the tables already) with one line on standard error; 2 a bad option (the line says which).
// "--help" prints the usage.
int runHotelDbCommand(const QStringList& args);

// The usage lines of the command, for the tool's usage text.
extern const char kHotelDbUsage[];

}  // namespace quorvane
