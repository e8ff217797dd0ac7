// The script that fills a new database: every table and index, then the seed rows, in the
// system's own SQL dialect.
#pragma once

#include "common/data_access.h"
#include "common/result.h"

#include <QString>
#include <QStringList>

namespace quorvane {

// The table script as written, comments included: the seventeen tables with their keys,
// defaults and indexes, each statement ended by ";".
QString tableScript();

// One insert per seed row of List_Names, Lists and Table_01 (in that order), every value
// written as a quoted literal, as the database converts it to the column's type.
QStringList seedStatements();

// The tables' names in the order the script creates them.
QStringList scriptTableNames();

// Runs the table script (comments removed) and then the seed rows on data. The first failing
// statement stops the run with its error; what ran before it stays (there is no transaction).
Status createDatabaseObjects(DataAccess& data);

}  // namespace quorvane
