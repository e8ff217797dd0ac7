// Password hashes with libsodium's Argon2id string form (crypto_pwhash_str), at the library's
// interactive cost: about 64 MiB and a fraction of a second per hash on a server.
#include "common/password_hash.h"

#include <sodium.h>

#include <QByteArray>

namespace quorvane {

namespace {

// sodium_init must run once before any other call; a function-local static is initialised once
// even when several threads ask at the same time.
bool sodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The stored text as the NUL-terminated bytes libsodium reads; empty when it cannot be a hash
// (too long for the string form, or not ASCII).
QByteArray hashBytes(const QString& hash) {
    if (hash.isEmpty() || hash.size() >= static_cast<qsizetype>(crypto_pwhash_STRBYTES)) return {};
    for (const QChar c : hash)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return {};
    return hash.toLatin1();
}

}  // namespace

Result<QString> hashPassword(const QString& password) {
    if (!sodiumReady())
        return Result<QString>::failure(QStringLiteral("the password library cannot start"));
    const QByteArray bytes = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return Result<QString>::failure(QStringLiteral("not enough memory to hash a password"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password) {
    if (!sodiumReady() || !isPasswordHash(hash)) return false;
    const QByteArray stored = hashBytes(hash);
    const QByteArray bytes = password.toUtf8();
    return crypto_pwhash_str_verify(stored.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0;
}

bool isPasswordHash(const QString& text) {
    if (!sodiumReady() || !text.startsWith(QLatin1String("$argon2id$"))) return false;
    const QByteArray stored = hashBytes(text);
    // -1 means the text is not a hash string at all; 0 and 1 are hashes (1: other costs).
    return !stored.isEmpty() &&
           crypto_pwhash_str_needs_rehash(stored.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != -1;
}

}  // namespace quorvane
