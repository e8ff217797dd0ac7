// Installing the case- and accent-insensitive comparison on SQLite and PostgreSQL connections.
#include "collation.h"

#include "sqlite_handle.h"
#include "text_fold.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace quorvane {
namespace {

// The text is fetched before its length: sqlite3_value_text may convert the value, and
// sqlite3_value_bytes then counts the converted UTF-8 bytes. SQL NULL gives a null QString.
QString textArg(sqlite3_value* v) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return bytes ? QString::fromUtf8(bytes, sqlite3_value_bytes(v)) : QString();
}

// SQLite passes lengths because the buffers need not end in a zero byte. Texts whose folds compare
// equal return 0, which is what makes "=" and unique indexes on such columns treat them as the
// same value.
int sqliteCompare(void*, int lenA, const void* a, int lenB, const void* b) {
    const int c = compareFolded(QString::fromUtf8(static_cast<const char*>(a), lenA),
                                QString::fromUtf8(static_cast<const char*>(b), lenB));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// NULL stays NULL, as in the PostgreSQL qv_fold, which is declared STRICT.
void sqliteFold(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QByteArray folded = foldText(textArg(argv[0])).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the call returns; folded is destroyed at
    // the end of this function.
    sqlite3_result_text(ctx, folded.constData(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

// like(pattern, text [, escape]): SQLite passes the pattern first.
void sqliteLike(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // As in standard SQL, LIKE with NULL on either side is NULL, neither true nor false.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Stays a null QChar in the two-argument form, where no escape was given.
    QChar escape;
    if (argc == 3) {
        const QString e = textArg(argv[2]);
        // The size counts UTF-16 units, so an empty or NULL escape and a character outside the
        // basic plane are refused too.
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = e[0];
    }
    // The arguments change places: likeFolded takes the text first, then the pattern.
    sqlite3_result_int(ctx, likeFolded(textArg(argv[1]), textArg(argv[0]), escape) ? 1 : 0);
}

// Each step runs only while rc is SQLITE_OK, so sqlite3_errmsg at the end still describes the step
// that failed. SQLite keeps these registrations per connection, not in the file, so every
// connection needs them.
Status installOnSqlite(QSqlDatabase& db) {
    const Result<sqlite3*> handle = sqliteHandle(db);
    if (!handle) return Status::failure(handle.error());
    sqlite3* s = handle.value();
    int rc = sqlite3_create_collation_v2(s, kSqliteCollation, SQLITE_UTF8, nullptr, sqliteCompare,
                                         nullptr);
    // SQLITE_DETERMINISTIC promises the same result for the same arguments, which SQLite demands
    // of functions used in indexes. Registering "like" replaces the built-in operator; the
    // three-argument form serves LIKE ... ESCAPE and has to be replaced separately.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(s, "qv_fold", 1, flags, nullptr, sqliteFold, nullptr,
                                        nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(s, "like", 2, flags, nullptr, sqliteLike, nullptr, nullptr,
                                        nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_create_function_v2(s, "like", 3, flags, nullptr, sqliteLike, nullptr, nullptr,
                                        nullptr);
    if (rc != SQLITE_OK)
        return Status::failure(QStringLiteral("cannot install the text collation: ") +
                               QString::fromUtf8(sqlite3_errmsg(s)));
    return {};
}

// The collation compares at ICU level 1, base letters only, and "deterministic = false" lets texts
// with different bytes be equal. qv_fold gets there by rewriting: NFD splits a letter from its
// marks, the regular expression drops the marks and lower() folds case, so "É" becomes "E" plus
// U+0301, then "E", then "e".
Status installOnPostgres(QSqlDatabase& db) {
    // Marks removed as foldText removes them: combining diacritics, Arabic harakat (not hamza and
    // madda), Quranic marks and the superscript alef.
    const QString statements[] = {
        QStringLiteral("DO $$ BEGIN "
                       "IF NOT EXISTS (SELECT 1 FROM pg_collation WHERE collname = 'ci_ai' "
                       "AND collnamespace = current_schema()::regnamespace) THEN "
                       "CREATE COLLATION ci_ai (provider = icu, locale = 'und-u-ks-level1', "
                       "deterministic = false); END IF; END $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION qv_fold(t text) RETURNS text "
                       "LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT lower(regexp_replace("
                       "normalize(t COLLATE \"C\", NFD), "
                       "'[\\u0300-\\u036f\\u0610-\\u061a\\u064b-\\u0652"
                       "\\u0656-\\u065f\\u0670\\u06d6-\\u06ed]', "
                       "'', 'g')) $$"),
    };
    QSqlQuery query(db);
    // Both statements can be repeated: the first looks in the catalogue before creating, the
    // second replaces the function.
    for (const QString& sql : statements) {
        if (!query.exec(sql))
            return Status::failure(QStringLiteral("cannot install the text collation: ") +
                                   query.lastError().text());
    }
    return {};
}

}  // namespace

Status installCollation(const QString& connectionName) {
    // The false stops Qt from opening a closed connection during the lookup, so it is reported
    // below instead.
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.isValid() || !db.isOpen())
        return Status::failure(QStringLiteral("connection \"") + connectionName +
                               QStringLiteral("\" is not open"));
    if (db.driverName() == QLatin1String("QSQLITE")) return installOnSqlite(db);
    if (db.driverName() == QLatin1String("QPSQL")) return installOnPostgres(db);
    return Status::failure(QStringLiteral("unsupported database driver ") + db.driverName());
}

}  // namespace quorvane
