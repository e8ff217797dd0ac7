// WriteTransaction: one transaction on a direct connection that writes, taken so that it waits
// for other writers instead of failing half-way, and rolled back unless it is committed.
#pragma once

#include "common/result.h"
#include "sql_data_access.h"

#include <QString>

namespace quorvane {

class WriteTransaction {
public:
    // data must outlive the transaction.
    explicit WriteTransaction(SqlDataAccess& data) : m_data(data) {}
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // Starts the transaction. SQLite: "BEGIN IMMEDIATE", which takes the database's write lock
    // at once (a second writer waits on the busy timeout), so two such transactions never
    // interleave. PostgreSQL: "BEGIN" and, when lockName is given, a transaction-scoped advisory
    // lock on it, so every transaction that names the same lock runs one after the other.
    Status begin(const QString& lockName = {});
    Status commit();
    // Undoes everything since begin; nothing happens when no transaction is open.
    void rollback();

    bool active() const { return m_active; }

private:
    Status plain(const QString& sql);

    SqlDataAccess& m_data;
    bool m_active = false;
};

}  // namespace quorvane
