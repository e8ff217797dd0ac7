// The sqlite3 handle behind a QtSql SQLite connection, for registering the program's own
// collation and functions on it. Internal to this library.
#pragma once

#include "common/result.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace quorvane {

// The open connection's handle; an error when the driver is not SQLite or not open.
inline Result<sqlite3*> sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return Result<sqlite3*>::failure(QStringLiteral("the SQLite driver gives no handle"));
    sqlite3* s = *static_cast<sqlite3* const*>(handle.constData());
    if (!s) return Result<sqlite3*>::failure(QStringLiteral("the SQLite connection is not open"));
    return s;
}

}  // namespace quorvane
