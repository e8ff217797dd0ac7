// The database's text comparison: case- and accent-insensitive, for Latin and Arabic alike.
// Both back ends compare through the same fold so that "EGYPT" finds "Egypt" and Arabic letters
// with and without harakat compare equal; hamza and madda keep letters apart (أ is not ا).
#pragma once

#include <QString>
#include <QStringView>

namespace quorvane {

// The text decomposed (NFD), with the non-spacing marks removed (but hamza and madda), then
// case-folded.
QString foldText(QStringView text);

// Orders two texts by their folds (negative, 0, positive): texts that differ only in case or
// marks are equal, so a unique index treats them as one key.
int compareFolded(QStringView a, QStringView b);

// SQL LIKE over the folds: "%" any run, "_" one character, escape (when not null) makes the
// next pattern character literal.
bool likeFolded(QStringView text, QStringView pattern, QChar escape = QChar());

}  // namespace quorvane
