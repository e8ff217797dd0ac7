// Password hashes: what verifies, what never does, and that every hash carries its own salt.
#include "common/password_hash.h"

#include <gtest/gtest.h>

#include <QString>

namespace quorvane {
namespace {

// Near misses of the stored password must fail: one letter in another case, the last character
// missing, and no password at all.
TEST(PasswordHash, VerifiesOnlyTheExactPassword) {
    const Result<QString> hash = hashPassword(QStringLiteral("Secret-42"));
    ASSERT_TRUE(hash.ok()) << hash.error().toStdString();
    EXPECT_TRUE(hash->startsWith(QLatin1String("$argon2id$")));
    // The bound is strict, so a hash may have at most 127 characters.
    EXPECT_LT(hash->size(), 128);
    EXPECT_TRUE(isPasswordHash(*hash));
    EXPECT_TRUE(verifyPassword(*hash, QStringLiteral("Secret-42")));
    EXPECT_FALSE(verifyPassword(*hash, QStringLiteral("secret-42")));
    EXPECT_FALSE(verifyPassword(*hash, QStringLiteral("Secret-4")));
    EXPECT_FALSE(verifyPassword(*hash, QString()));
}

TEST(PasswordHash, EachHashHasItsOwnSalt) {
    const Result<QString> first = hashPassword(QStringLiteral("same"));
    const Result<QString> second = hashPassword(QStringLiteral("same"));
    ASSERT_TRUE(first.ok() && second.ok());
    // Equal passwords must not give equal texts. Both still verify below although verifyPassword
    // gets only the stored text and the password, so whatever differs between the hashes has to be
    // readable from the text itself.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(verifyPassword(*first, QStringLiteral("same")));
    EXPECT_TRUE(verifyPassword(*second, QStringLiteral("same")));
}

TEST(PasswordHash, ArabicAndEmptyPasswords) {
    const QString arabic = QStringLiteral(u"كلمة السر");
    const Result<QString> hash = hashPassword(arabic);
    ASSERT_TRUE(hash.ok());
    EXPECT_TRUE(verifyPassword(*hash, arabic));
    // This text adds one combining mark to the Arabic password. It must count as a different
    // password, so such marks may not be stripped before hashing.
    EXPECT_FALSE(verifyPassword(*hash, QStringLiteral(u"كلمة السّر")));

    const Result<QString> empty = hashPassword(QString());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(verifyPassword(*empty, QString()));
    // An empty password can be hashed, but a single space does not match it, so input may not be
    // trimmed.
    EXPECT_FALSE(verifyPassword(*empty, QStringLiteral(" ")));
}

// Stored texts that are not hashes (old plain or encoded passwords, damage) never let anyone in,
// not even with the stored text itself as the password.
TEST(PasswordHash, TextsThatAreNotHashesNeverVerify) {
    const Result<QString> real = hashPassword(QStringLiteral("pw"));
    ASSERT_TRUE(real.ok());
    QString damaged = *real;
    // Swapping to A, or to B where A already stands, guarantees a real change. The last character
    // is left alone because in unpadded base64 it can carry unused bits.
    damaged[damaged.size() - 2] = damaged[damaged.size() - 2] == u'A' ? u'B' : u'A';
    const QString argon2i = QStringLiteral(
        "$argon2i$v=19$m=4096,t=3,p=1$c29tZXNhbHQ$iWh06vD8Fy27wf9npn6FXWiCX4K6pW6Ue1Bnzz07Z8A");
    const struct {
        const char* label;
        QString stored;
    } rows[] = {
        {"empty", QString()},
        {"plain", QStringLiteral("pw")},
        {"encoded", QStringLiteral("077")},
        {"prefix only", QStringLiteral("$argon2id$")},
        {"cut short", real->left(real->size() - 10)},
        {"damaged", damaged},
        {"other algorithm", argon2i},
        {"too long", *real + QString(200, u'A')},
        {"not ASCII", real->left(real->size() - 1) + QChar(0x00e9)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_FALSE(verifyPassword(row.stored, QStringLiteral("pw")));
        // For the "plain" row both calls compare "pw" with "pw", which a fallback to plain
        // comparison would accept.
        EXPECT_FALSE(verifyPassword(row.stored, row.stored));
    }
    EXPECT_FALSE(isPasswordHash(QStringLiteral("pw")));
    EXPECT_FALSE(isPasswordHash(QString()));
    EXPECT_FALSE(isPasswordHash(argon2i));
}

}  // namespace
}  // namespace quorvane
