// The guard on the server's database connections: what SQL sent by clients may not do. Clients
// send SQL by design (providers, Exec, look-ups); the guard keeps that SQL inside the system's
// tables and away from what would outlive the call or leave the database: files, extensions,
// per-connection settings, the security tables and the password hashes.
#pragma once

#include "common/result.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringView>

namespace quorvane {

// Who a statement runs for. The server's own statements (logins, the security methods, start-up)
// run as Server; everything a client's call makes runs as Client; applying a client's changes
// to the accounts table after the server checked the session's rights runs as AccountAdmin.
enum class SqlTrust {
    Server,        // no restriction beyond what no one may do (files, extensions, tokenizers)
    Client,        // reads everything but the hashes; no security table changes; no state
    AccountAdmin,  // Client, but secUsers rows may be written (the server built the SQL)
};

// The trust of statements run on this thread now (Server unless a scope says otherwise).
SqlTrust currentSqlTrust();

// Sets the calling thread's trust for its lifetime and restores the previous one after.
class SqlTrustScope {
public:
    explicit SqlTrustScope(SqlTrust trust);
    ~SqlTrustScope();
    SqlTrustScope(const SqlTrustScope&) = delete;
    SqlTrustScope& operator=(const SqlTrustScope&) = delete;

private:
    SqlTrust m_previous;
};

// The tables that change only through the security methods: secUsers, secUsersList, secLog,
// sec_Functions, sec_Perm, sec_Users (compared without regard to case).
bool isSecurityTable(QStringView table);

// Installs the guard on an open SQLite connection (the handle of Qt's driver):
// - always: no ATTACH or DETACH (which also stops VACUUM INTO), no extension loading, no
//   fts3_tokenizer (either form), defensive mode (no writable schema or shadow tables);
// - Client and AccountAdmin: only the read-only PRAGMAs of the allow list (table_info,
//   table_xinfo, index_list, index_info, index_xinfo, foreign_key_list without limits;
//   user_version, schema_version, data_version, encoding only as reads); no temporary tables,
//   views or triggers, no triggers at all, no virtual tables; secUsers.User_pass reads as NULL;
//   no inserts, updates, deletes or schema changes of a security table (AccountAdmin: secUsers
//   rows may be inserted, updated and deleted).
// Refused statements fail to prepare with "not authorized"; nothing of them runs.
Status installSqliteGuard(const QSqlDatabase& db);

// Checks one statement, as the back end will receive it, against the rules of the current
// trust that the back end cannot enforce itself. SQLite: VACUUM from clients (its authorizer
// does the rest). PostgreSQL, for Client trust: no SET, RESET, COPY, DO, LOAD, DISCARD,
// LISTEN, NOTIFY, ALTER SYSTEM, no CREATE of functions, procedures, triggers, rules,
// extensions, languages or temporary objects, no calls of the functions that reach server files,
// programs, settings or other connections (pg_read_file, lo_import, set_config, dblink, ...);
// a statement that names a security table must be a SELECT that changes nothing, must not
// name User_pass, and may name secUsers only as a table of its FROM or JOIN without an alias or
// in front of one of its columns (so no whole row of secUsers can be turned into text);
// dollar quotes, escape strings and Unicode-escaped names are refused since they would hide a
// name from this check. AccountAdmin and Server statements pass.
// The answer names the rule: "This statement is not allowed: ...".
Status checkBackendStatement(QStringView backendSql, bool postgres, SqlTrust trust);

// Whether an open connection logs in as a PostgreSQL superuser, which reaches the server's files
// and programs through SQL whatever the checks above. False on SQLite.
Result<bool> connectsAsSuperuser(const QSqlDatabase& db);

// Rolls back the transaction an open connection (SQLite or PostgreSQL) is in, if any: true when
// there was one. Used after every call so that nothing a call began outlives it.
Result<bool> rollBackOpenTransaction(const QSqlDatabase& db);

}  // namespace quorvane
