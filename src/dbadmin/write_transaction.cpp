// Write transactions on SQLite and PostgreSQL.
#include "write_transaction.h"

#include "common/sql_literal.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvane {

// Leaving the scope early, for instance on an error return, undoes the work; after a successful
// commit this does nothing.
WriteTransaction::~WriteTransaction() {
    rollback();
}

Status WriteTransaction::plain(const QString& sql) {
    const Result<QSqlDatabase> db = m_data.database();
    if (!db) return Status::failure(db.error());
    QSqlQuery q(*db);
    if (q.exec(sql)) return {};
    const QSqlError e = q.lastError();
    // Prefers the database's own message and falls back to Qt's text when the driver gives none.
    return Status::failure(e.databaseText().isEmpty() ? e.text() : e.databaseText());
}

Status WriteTransaction::begin(const QString& lockName) {
    const bool postgres = m_data.isPostgres();
    if (Status s = plain(postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
        !s)
        return s;
    // Set before the lock is requested, since rollback() does nothing while this is false and a
    // failed lock must still end the transaction.
    m_active = true;
    if (postgres && !lockName.isEmpty()) {
        if (Status s = plain(QStringLiteral("SELECT pg_advisory_xact_lock(hashtext(") +
                             sqlQuote(lockName) + QStringLiteral("))"));
            !s) {
            rollback();
            return s;
        }
    }
    return {};
}

Status WriteTransaction::commit() {
    if (!m_active) return Status::failure(QStringLiteral("no transaction is open"));
    const Status s = plain(QStringLiteral("COMMIT"));
    if (!s) {
        // A failed COMMIT can leave the transaction open, so it is ended here.
        rollback();
        return s;
    }
    m_active = false;
    return {};
}

void WriteTransaction::rollback() {
    if (!m_active) return;
    // Cleared first, so ROLLBACK is sent once whatever its outcome.
    m_active = false;
    plain(QStringLiteral("ROLLBACK"));
}

}  // namespace quorvane
