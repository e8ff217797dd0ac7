// The system writes SQL in one dialect (bracketed names, CONVERT styles, Top n, joined Delete and
// Update, money/bit/datetime types); translateSql turns one such statement into the text that a
// given back end runs. docs/sql-dialect.md lists what each back end receives.
#pragma once

#include "common/result.h"

#include <QString>
#include <QStringView>

namespace quorvane {

enum class SqlBackend { SQLite, PostgreSQL };

// Translates one statement (a trailing ";" is dropped; several statements separated by ";" are
// translated one by one and joined again) for backend. The text is tokenized (string literals
// with '' inside, N'' literals, [names] with ]], "names" with "", -- and /* */ comments, numbers,
// words, punctuation); comments are dropped, and layout is reduced to single spaces.
//
// Names: [x] and "x" become "x" lower-cased on PostgreSQL, where the server folds bare names to
// lower case itself, so Table_01, [Table_01] and table_01 name one table there; SQLite compares
// names without regard to case and receives [x] as written. Keywords and bare names pass
// unchanged.
//
// Fails, naming the construct ("unsupported construct: OUTER APPLY"), when the statement uses
// something that is not translated or cannot be parsed (an unterminated literal, a CONVERT style
// other than 108 and 112); no partial translation is returned.
Result<QString> translateSql(QStringView sql, SqlBackend backend);

// Removes the comments of a script of statements before it is split at ";": first, as long as
// the text holds both a "/*" and a "*/" after it, the text from the first "/*" through the first
// "*/" that follows it is deleted; then every "//" and the rest of its line are deleted, keeping
// the line end. "--" comments are kept. Neither step regards quotes: a "//" inside a string
// literal starts a comment too. A "*/" that stands before every "/*" is left in place.
QString removeScriptComments(QStringView script);

}  // namespace quorvane
