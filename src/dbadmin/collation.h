// The database collation on a connection: text columns, "=", ORDER BY, unique indexes and LIKE
// compare without regard to case or accents (see text_fold.h).
#pragma once

#include "common/result.h"

#include <QString>

namespace quorvane {

// The collation name that text columns are declared with on each back end.
inline constexpr char kSqliteCollation[] = "QV_CI_AI";
inline constexpr char kPostgresCollation[] = "ci_ai";

// Makes the connection compare text case- and accent-insensitively. SQLite: registers the
// collation QV_CI_AI, the function qv_fold(text) and a LIKE that compares folds (SQLite's own
// folds ASCII letters only). PostgreSQL: creates the ICU collation ci_ai and the function
// qv_fold(text) in the current schema when they are missing. Run once after opening the
// connection, before tables are created or queried.
Status installCollation(const QString& connectionName);

}  // namespace quorvane
