// The guard on the server's connections: the SQLite authorizer and the statement check for
// PostgreSQL, both keyed by the calling thread's trust.
#include "sql_guard.h"

#include "sqlite_handle.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <libpq-fe.h>

#include <array>

namespace quorvane {

namespace {

thread_local SqlTrust t_trust = SqlTrust::Server;

// The tables that change only through the security methods.
constexpr std::array<const char*, 6> kSecurityTables = {"secUsers", "secUsersList",  "secLog",
                                                        "sec_Perm", "sec_Functions", "sec_Users"};

bool isAccountsTable(QStringView table) {
    return table.compare(u"secUsers", Qt::CaseInsensitive) == 0;
}

bool isHashColumn(QStringView column) {
    return column.compare(u"User_pass", Qt::CaseInsensitive) == 0;
}

// ---- SQLite ----
// The authorizer sees names as UTF-8 text (or null) and runs for every name a statement
// touches while it is prepared, so it compares them in place.

bool is(const char* text, const char* name) {
    return text && sqlite3_stricmp(text, name) == 0;
}

bool isAny(const char* text, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (is(text, name)) return true;
    return false;
}

bool isSecurityTableName(const char* table) {
    for (const char* name : kSecurityTables)
        if (is(table, name)) return true;
    return false;
}

bool pragmaAllowed(const char* name, const char* argument) {
    // Reads of the catalog; their argument is a table or index name.
    if (isAny(name, {"table_info", "table_xinfo", "index_list", "index_info", "index_xinfo",
                     "foreign_key_list"}))
        return true;
    // Read only: with an argument they would set the value.
    if (isAny(name, {"user_version", "schema_version", "data_version", "encoding"}))
        return argument == nullptr;
    return false;
}

int sqliteAuthorizer(void*, int action, const char* a, const char* b, const char*, const char*) {
    // What no one may do, whatever the trust: reach other files, load code, register
    // tokenizers (the two-argument fts3_tokenizer takes a raw pointer).
    switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH: return SQLITE_DENY;
        case SQLITE_FUNCTION:
            if (isAny(b, {"fts3_tokenizer", "load_extension"})) return SQLITE_DENY;
            break;
        default: break;
    }
    const SqlTrust trust = t_trust;
    if (trust == SqlTrust::Server) return SQLITE_OK;
    switch (action) {
        case SQLITE_PRAGMA: return pragmaAllowed(a, b) ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_READ:
            // The hash reads as NULL: "Select * From secUsers" keeps working.
            return is(a, "secUsers") && is(b, "User_pass") ? SQLITE_IGNORE : SQLITE_OK;
        case SQLITE_INSERT:
        case SQLITE_DELETE:
        case SQLITE_UPDATE:
            if (!isSecurityTableName(a)) return SQLITE_OK;
            return trust == SqlTrust::AccountAdmin && is(a, "secUsers") ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_DROP_TABLE: return isSecurityTableName(a) ? SQLITE_DENY : SQLITE_OK;
        case SQLITE_ALTER_TABLE:
        case SQLITE_CREATE_INDEX:
        case SQLITE_DROP_INDEX:
        case SQLITE_DROP_TRIGGER: return isSecurityTableName(b) ? SQLITE_DENY : SQLITE_OK;
        // Temporary objects live on the worker's connection and would outlive the call (a
        // temporary table named like a real one hides it from the next session); triggers
        // would run other SQL in other sessions' statements.
        case SQLITE_CREATE_TEMP_TABLE:
        case SQLITE_CREATE_TEMP_INDEX:
        case SQLITE_CREATE_TEMP_VIEW:
        case SQLITE_CREATE_TEMP_TRIGGER:
        case SQLITE_CREATE_TRIGGER:
        case SQLITE_CREATE_VTABLE:
        case SQLITE_DROP_VTABLE: return SQLITE_DENY;
        default: return SQLITE_OK;
    }
}

// ---- PostgreSQL statement check ----

struct Token {
    enum Kind { Word, Quoted, Literal, Number, Punct } kind = Punct;
    QString text;  // words and quoted names lower-cased, without quotes
};

// Splits a PostgreSQL statement into tokens. Fails on what would let text hide from the check:
// comments, dollar quotes, escape strings (E'...'), Unicode escapes (U&), unterminated quotes.
Result<QList<Token>> tokenize(QStringView sql) {
    using R = Result<QList<Token>>;
    QList<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == u'-' && i + 1 < n && sql[i + 1] == u'-')
            return R::failure(QStringLiteral("comment"));
        if (c == u'/' && i + 1 < n && sql[i + 1] == u'*')
            return R::failure(QStringLiteral("comment"));
        if (c == u'$') return R::failure(QStringLiteral("dollar sign"));
        if (c == u'\'' || c == u'"') {
            QString text;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                text += sql[j++];
            }
            if (!closed) return R::failure(QStringLiteral("unterminated quote"));
            if (c == u'\'') {
                // E'...' takes backslash escapes and U&'...' Unicode ones: the quote would not
                // end where it seems to.
                if (!tokens.isEmpty() && tokens.last().kind == Token::Word && i > 0 &&
                    isWordChar(sql[i - 1]) && tokens.last().text == u"e")
                    return R::failure(QStringLiteral("escape string"));
                tokens.append({Token::Literal, text});
            } else {
                tokens.append({Token::Quoted, text.toLower()});
            }
            i = j + 1;
            continue;
        }
        if (c == u'&' && !tokens.isEmpty() && tokens.last().kind == Token::Word &&
            tokens.last().text == u"u" && i > 0 && isWordChar(sql[i - 1]))
            return R::failure(QStringLiteral("Unicode escape"));
        if (isWordChar(c)) {
            qsizetype j = i;
            while (j < n && isWordChar(sql[j])) ++j;
            const QString word = sql.mid(i, j - i).toString().toLower();
            tokens.append({c.isDigit() ? Token::Number : Token::Word, word});
            i = j;
            continue;
        }
        tokens.append({Token::Punct, QString(c)});
        ++i;
    }
    return tokens;
}

bool isName(const Token& t) {
    return t.kind == Token::Word || t.kind == Token::Quoted;
}
bool isWord(const Token& t, const char* word) {
    return t.kind == Token::Word && t.text == QLatin1String(word);
}
bool isPunct(const Token& t, char16_t c) {
    return t.kind == Token::Punct && t.text.size() == 1 && t.text[0] == c;
}

Status refused(const QString& why) {
    return Status::failure(QStringLiteral("This statement is not allowed: ") + why);
}

// Functions that reach server files, programs, settings, other connections, or keep state on
// the connection past the call.
bool isForbiddenFunction(const QString& name) {
    static const QStringList exact = {
        QStringLiteral("set_config"),
        QStringLiteral("pg_stat_file"),
        QStringLiteral("pg_terminate_backend"),
        QStringLiteral("pg_cancel_backend"),
        QStringLiteral("pg_reload_conf"),
        QStringLiteral("pg_rotate_logfile"),
        QStringLiteral("pg_promote"),
        QStringLiteral("pg_current_logfile"),
        QStringLiteral("pg_advisory_lock"),
        QStringLiteral("pg_advisory_lock_shared"),
        QStringLiteral("pg_export_snapshot"),
        QStringLiteral("pg_switch_wal"),
        QStringLiteral("pg_import_system_collations"),
    };
    static const QStringList prefixes = {
        QStringLiteral("pg_read_"),        QStringLiteral("pg_ls_"),     QStringLiteral("pg_file_"),
        QStringLiteral("pg_logdir_"),      QStringLiteral("lo_"),        QStringLiteral("dblink"),
        QStringLiteral("pg_backup_"),      QStringLiteral("pg_create_"), QStringLiteral("pg_drop_"),
        QStringLiteral("pg_replication_"),
    };
    if (exact.contains(name)) return true;
    for (const QString& p : prefixes)
        if (name.startsWith(p)) return true;
    // query_to_xml and its kin run a query given as text, out of this check's sight, and
    // table_to_xml turns whole rows into text.
    return name.contains(QLatin1String("_to_xml"));
}

Status checkPostgresClientStatement(QStringView sql) {
    const Result<QList<Token>> lexed = tokenize(sql);
    if (!lexed) return refused(lexed.error());
    const QList<Token>& t = *lexed;
    qsizetype start = 0;
    while (start < t.size() && isPunct(t[start], u'(')) ++start;
    if (start >= t.size()) return {};
    const Token& first = t[start];
    if (first.kind == Token::Word) {
        static const QStringList forbiddenFirst = {
            QStringLiteral("set"),      QStringLiteral("reset"),      QStringLiteral("copy"),
            QStringLiteral("do"),       QStringLiteral("load"),       QStringLiteral("discard"),
            QStringLiteral("listen"),   QStringLiteral("notify"),     QStringLiteral("unlisten"),
            QStringLiteral("security"), QStringLiteral("import"),     QStringLiteral("reassign"),
            QStringLiteral("grant"),    QStringLiteral("revoke"),     QStringLiteral("prepare"),
            QStringLiteral("execute"),  QStringLiteral("deallocate"), QStringLiteral("declare"),
            QStringLiteral("fetch"),    QStringLiteral("move"),       QStringLiteral("close"),
            QStringLiteral("explain"),  QStringLiteral("call"),       QStringLiteral("checkpoint"),
            QStringLiteral("comment"),
        };
        if (forbiddenFirst.contains(first.text)) return refused(first.text.toUpper());
        if (first.text == u"alter" || first.text == u"create" || first.text == u"drop") {
            static const QStringList objects = {
                QStringLiteral("system"),      QStringLiteral("role"),
                QStringLiteral("user"),        QStringLiteral("group"),
                QStringLiteral("default"),     QStringLiteral("database"),
                QStringLiteral("extension"),   QStringLiteral("function"),
                QStringLiteral("procedure"),   QStringLiteral("language"),
                QStringLiteral("event"),       QStringLiteral("trigger"),
                QStringLiteral("rule"),        QStringLiteral("temp"),
                QStringLiteral("temporary"),   QStringLiteral("server"),
                QStringLiteral("foreign"),     QStringLiteral("cast"),
                QStringLiteral("operator"),    QStringLiteral("aggregate"),
                QStringLiteral("transform"),   QStringLiteral("subscription"),
                QStringLiteral("publication"), QStringLiteral("conversion"),
                QStringLiteral("collation"),   QStringLiteral("schema"),
                QStringLiteral("tablespace"),  QStringLiteral("routine"),
            };
            // CREATE [OR REPLACE] [GLOBAL|LOCAL] [TEMP|...] <object>: the object is among the
            // first few words.
            for (qsizetype k = start + 1; k < t.size() && k <= start + 4; ++k)
                if (t[k].kind == Token::Word && objects.contains(t[k].text))
                    return refused(first.text.toUpper() + u' ' + t[k].text.toUpper());
        }
    }
    bool namesSecurityTable = false;
    bool namesAccounts = false;
    for (qsizetype k = 0; k < t.size(); ++k) {
        const Token& tok = t[k];
        if (!isName(tok)) continue;
        if (tok.text == u"pg_temp" || tok.text.startsWith(u"pg_temp_"))
            return refused(QStringLiteral("temporary objects"));
        if (tok.kind == Token::Word && (tok.text == u"temp" || tok.text == u"temporary") && k > 0 &&
            isWord(t[k - 1], "into"))
            return refused(QStringLiteral("temporary objects"));
        if (k + 1 < t.size() && isPunct(t[k + 1], u'(') && isForbiddenFunction(tok.text))
            return refused(tok.text);
        if (isSecurityTable(tok.text)) namesSecurityTable = true;
        if (isAccountsTable(tok.text)) namesAccounts = true;
    }
    if (!namesSecurityTable) return {};

    const QString security = QStringLiteral(
        "the security tables change only through the "
        "security methods");
    if (!isWord(first, "select")) return refused(security);
    for (const Token& tok : t) {
        if (tok.kind != Token::Word) continue;
        if (tok.text == u"insert" || tok.text == u"update" || tok.text == u"delete" ||
            tok.text == u"merge" || tok.text == u"truncate" || tok.text == u"into")
            return refused(security);
        if (tok.text == u"user_pass") return refused(QStringLiteral("User_pass"));
    }
    for (const Token& tok : t)
        if (tok.kind == Token::Quoted && tok.text == u"user_pass")
            return refused(QStringLiteral("User_pass"));
    if (!namesAccounts) return {};

    // secUsers only as a table without an alias, or in front of one of its columns; "*" only as
    // the outermost select list or in count(*). No whole row of secUsers can then become a
    // value (secUsers::text, row_to_json(s), a subquery's "*").
    static const QStringList afterTable = {
        QStringLiteral("where"),  QStringLiteral("on"),        QStringLiteral("inner"),
        QStringLiteral("left"),   QStringLiteral("right"),     QStringLiteral("full"),
        QStringLiteral("cross"),  QStringLiteral("join"),      QStringLiteral("natural"),
        QStringLiteral("order"),  QStringLiteral("group"),     QStringLiteral("having"),
        QStringLiteral("limit"),  QStringLiteral("offset"),    QStringLiteral("union"),
        QStringLiteral("except"), QStringLiteral("intersect"),
    };
    const QString wholeRow = QStringLiteral(
        "secUsers may be named only as a table without an "
        "alias or before one of its columns");
    for (qsizetype k = 0; k < t.size(); ++k) {
        const Token& tok = t[k];
        if (isPunct(tok, u'*')) {
            const bool outerList = k == start + 1;
            const bool count = k >= 2 && k + 1 < t.size() && isPunct(t[k - 1], u'(') &&
                               isWord(t[k - 2], "count") && isPunct(t[k + 1], u')');
            if (!outerList && !count) return refused(wholeRow);
            continue;
        }
        if (!isName(tok) || !isAccountsTable(tok.text)) continue;
        // A schema in front ("public"."secusers") belongs to the name.
        qsizetype before = k - 1;
        if (before >= 1 && isPunct(t[before], u'.') && isName(t[before - 1])) before -= 2;
        const Token* prev = before >= 0 ? &t[before] : nullptr;
        const Token* next = k + 1 < t.size() ? &t[k + 1] : nullptr;
        if (next && isPunct(*next, u'.')) {
            if (k + 2 < t.size() && isName(t[k + 2]) && !isHashColumn(t[k + 2].text)) continue;
            return refused(wholeRow);
        }
        const bool asTable = prev && (isWord(*prev, "from") || isWord(*prev, "join"));
        const bool noAlias = !next || isPunct(*next, u')') || isPunct(*next, u';') ||
                             (next->kind == Token::Word && afterTable.contains(next->text));
        if (!asTable || !noAlias) return refused(wholeRow);
    }
    return {};
}

}  // namespace

SqlTrust currentSqlTrust() {
    return t_trust;
}

SqlTrustScope::SqlTrustScope(SqlTrust trust) : m_previous(t_trust) {
    t_trust = trust;
}

SqlTrustScope::~SqlTrustScope() {
    t_trust = m_previous;
}

bool isSecurityTable(QStringView table) {
    for (const char* name : kSecurityTables)
        if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

Status installSqliteGuard(const QSqlDatabase& db) {
    const Result<sqlite3*> handle = sqliteHandle(db);
    if (!handle) return Status::failure(handle.error());
    sqlite3* s = *handle;
    int set = -1;
    int rc = sqlite3_db_config(s, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, &set);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(s, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, &set);
    if (rc == SQLITE_OK) rc = sqlite3_db_config(s, SQLITE_DBCONFIG_DEFENSIVE, 1, &set);
    if (rc == SQLITE_OK) rc = sqlite3_set_authorizer(s, &sqliteAuthorizer, nullptr);
    if (rc != SQLITE_OK)
        return Status::failure(QStringLiteral("the SQL guard cannot be installed: ") +
                               QString::fromUtf8(sqlite3_errmsg(s)));
    return {};
}

Status checkBackendStatement(QStringView backendSql, bool postgres, SqlTrust trust) {
    if (trust != SqlTrust::Client) return {};
    if (postgres) return checkPostgresClientStatement(backendSql);
    // SQLite's authorizer sees everything but VACUUM, which rewrites the whole file and holds
    // every other writer off meanwhile; clients have no use for it.
    const QStringView text = backendSql.trimmed();
    if (text.left(6).compare(u"vacuum", Qt::CaseInsensitive) == 0 &&
        (text.size() == 6 || !(text[6].isLetterOrNumber() || text[6] == u'_')))
        return refused(QStringLiteral("VACUUM"));
    return {};
}

Result<bool> connectsAsSuperuser(const QSqlDatabase& db) {
    if (db.driverName() != u"QPSQL") return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT current_setting('is_superuser')")) || !query.next())
        return Result<bool>::failure(query.lastError().text());
    return query.value(0).toString() == u"on";
}

Result<bool> rollBackOpenTransaction(const QSqlDatabase& db) {
    using R = Result<bool>;
    if (!db.isOpen()) return false;
    bool open = false;
    if (db.driverName() == u"QSQLITE") {
        const Result<sqlite3*> handle = sqliteHandle(db);
        if (!handle) return R::failure(handle.error());
        open = sqlite3_get_autocommit(*handle) == 0;
    } else if (db.driverName() == u"QPSQL") {
        const QVariant handle = db.driver()->handle();
        // Qt names the type by libpq's struct tag.
        if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 &&
                                  qstrcmp(handle.typeName(), "PGconn*") != 0))
            return R::failure(QStringLiteral("the PostgreSQL driver gives no handle"));
        PGconn* conn = *static_cast<PGconn* const*>(handle.constData());
        const PGTransactionStatusType status = conn ? PQtransactionStatus(conn) : PQTRANS_UNKNOWN;
        open = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }
    if (!open) return false;
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("ROLLBACK"))) return R::failure(query.lastError().text());
    return true;
}

}  // namespace quorvane
