// SQL literals for text that comes from users or files. Every such text enters SQL only
// through these helpers: quoted, with inner quotes doubled, so it can never end the literal.
#pragma once

#include <QString>
#include <QStringView>

namespace quorvane {

// 'text' with every ' doubled: O'Brien -> 'O''Brien'.
QString sqlQuote(QStringView text);
// A LIKE pattern literal: the user's text with ' doubled, wrapped as '<prefix><text><suffix>'.
// The prefix and suffix are the caller's wildcards ("%"), never user input.
QString sqlLikeQuote(QStringView text, QStringView prefix, QStringView suffix);

}  // namespace quorvane
