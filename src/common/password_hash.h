// Password hashes of the system's user accounts: salted Argon2id (libsodium's string form, which
// carries the salt and the cost parameters), so a stored account never gives its password back.
#pragma once

#include "common/result.h"

#include <QString>

namespace quorvane {

// The hash of password (its UTF-8 bytes) in libsodium's "$argon2id$..." text form, at most 127
// characters. Fails only when the library cannot run (no memory).
Result<QString> hashPassword(const QString& password);

// True when hash is a hash made by hashPassword and password matches it exactly (letter case
// counts). Any other stored text (empty, plain, damaged) never matches.
bool verifyPassword(const QString& hash, const QString& password);

// True when text has the form hashPassword produces (so it is stored as it is, not hashed again).
bool isPasswordHash(const QString& text);

}  // namespace quorvane
