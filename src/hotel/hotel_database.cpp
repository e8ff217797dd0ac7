// Creating the stand-in hotel database from its embedded scripts.
#include "hotel_database.h"

#include "common/sql_literal.h"
#include "dbadmin/collation.h"
#include "dbadmin/routines.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/sql_dialect.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace quorvane {

namespace hotel_detail {
// Both return raw UTF-8 bytes, which hotelTablesScript and hotelDemoScript below decode into
// QString.
QByteArray hotelTablesSql();
QByteArray hotelDemoSql();
}  // namespace hotel_detail

namespace {

// PostgreSQL cuts longer identifiers (in UTF-8 bytes) short.
constexpr int kPostgresMaxIdentifierBytes = 63;

// A connection of its own, removed when the object ends.
class SetupConnection {
public:
    // Only picks a name; nothing is registered with QtSql until a caller opens a connection under
    // it. The atomic counter keeps names distinct even when setups run on several threads:
    // qv_hotel_setup_1, then qv_hotel_setup_2.
    SetupConnection() {
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("qv_hotel_setup_") + QString::number(++serial);
    }
    // Runs on every early return too. It does no harm when opening failed, because
    // closeHotelDatabase does nothing for a name that is not registered. The object must end on
    // the thread that opened the connection.
    ~SetupConnection() { closeHotelDatabase(m_name); }
    SetupConnection(const SetupConnection&) = delete;
    SetupConnection& operator=(const SetupConnection&) = delete;
    const QString& name() const { return m_name; }
    // The false keeps QtSql from opening the connection as a side effect. Handles taken from here
    // must be gone before this object ends, since QtSql expects no user of a connection when it is
    // removed.
    QSqlDatabase database() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Doubling inner quotes keeps the name one identifier: a"b becomes "a""b". The quotes also stop
// PostgreSQL from folding the name to lower case.
QString quoteIdentifier(const QString& name) {
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// Catalogue queries are back-end text: they run directly on the driver.
Result<QStringList> firstColumn(const QSqlDatabase& db, const QString& sql) {
    // A query without rows gives an empty list, not a failure; callers rely on that to tell
    // "nothing there" from "could not look".
    QSqlQuery query(db);
    if (!query.exec(sql)) return Result<QStringList>::failure(query.lastError().text());
    QStringList values;
    while (query.next()) values << query.value(0).toString();
    return values;
}

Result<QString> createOnSqlite(const HotelConnectionInfo& info, bool withDemo) {
    using R = Result<QString>;
    const QFileInfo file(info.file);
    const QString path = file.absoluteFilePath();
    // exists() follows links and is false for a dangling one. Counting the link as existing sends
    // it to the isFile() refusal below, so the clean-up at the end never takes it for a file made
    // here.
    const bool existed = file.exists() || file.isSymLink();
    if (existed && !file.isFile()) return R::failure(path + QStringLiteral(" is not a file"));
    if (!existed && !QFileInfo(file.absolutePath()).isDir())
        return R::failure(QStringLiteral("there is no folder ") + file.absolutePath());
    HotelConnectionInfo created = info;
    created.file = path;
    // Declared outside the block so that the result outlives the connection: the block must close
    // the database before its files can be removed.
    Status outcome;
    {
        SetupConnection connection;
        {
            // Opened directly, because openHotelDatabase refuses a file that does not exist yet.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection.name());
            db.setDatabaseName(path);
            if (!db.open()) return R::failure(db.lastError().text());
        }
        // Declared after connection, so this handle is destroyed first, before the connection is
        // removed.
        const QSqlDatabase db = connection.database();
        if (existed) {
            // Also fails for a file that is not a SQLite database, which is then left alone.
            const Result<QStringList> tables = firstColumn(
                db, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table'"));
            if (!tables) return R::failure(path + QStringLiteral(": ") + tables.error());
            if (!tables->isEmpty())
                return R::failure(path +
                                  QStringLiteral(" already holds tables; nothing was changed"));
        }
        {
            QSqlQuery query(db);
            // Write-ahead logging is recorded in the database file, so later connections get it
            // without asking. The query ends with its block, before the scripts run.
            if (!query.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                outcome = Status::failure(query.lastError().text());
        }
        if (outcome) {
            // Without connectionPrepared, SqlDataAccess installs the collation and routines itself
            // before the first statement.
            SqlDataAccess data(connection.name());
            outcome = createHotelDatabase(data, withDemo);
        }
    }
    if (!outcome) {
        // Only a file made here is deleted, along with SQLite's side files such as hotel.db-wal. A
        // file that was there before stays.
        if (!existed) {
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + QLatin1String(suffix));
        }
        return R::failure(outcome.error());
    }
    return formatHotelConnStr(created);
}

Result<QString> createOnPostgres(const HotelConnectionInfo& info, bool withDemo) {
    using R = Result<QString>;
    if (info.database.isEmpty()) return R::failure(QStringLiteral("no database name is given"));
    // Counted in UTF-8 bytes, not characters: 32 times "ü" is 64 bytes and is refused. A name cut
    // short by the server would no longer match the lookup below.
    if (info.database.toUtf8().size() > kPostgresMaxIdentifierBytes)
        return R::failure(QStringLiteral("the database name is longer than %1 bytes")
                              .arg(kPostgresMaxIdentifierBytes));
    {
        // CREATE DATABASE needs a session in some other database, hence this short-lived
        // connection to "postgres"; it closes before the target is opened.
        SetupConnection server;
        if (const Status s = openHotelDatabase(info, server.name(), QStringLiteral("postgres")); !s)
            return R::failure(s.error());
        // The comparison respects case, as does the quoted name in CREATE DATABASE, so both mean
        // the same database.
        const Result<QStringList> existing =
            firstColumn(server.database(), QStringLiteral("SELECT datname FROM pg_database WHERE "
                                                          "datname = ") +
                                               sqlQuote(info.database));
        if (!existing) return R::failure(existing.error());
        if (existing->isEmpty()) {
            QSqlQuery query(server.database());
            if (!query.exec(QStringLiteral("CREATE DATABASE ") + quoteIdentifier(info.database)))
                return R::failure(query.lastError().text());
        }
    }
    SetupConnection connection;
    if (const Status s = openHotelDatabase(info, connection.name()); !s)
        return R::failure(s.error());
    const Result<QStringList> tables = firstColumn(
        connection.database(), QStringLiteral("SELECT table_name FROM information_schema.tables "
                                              "WHERE table_schema = current_schema()"));
    if (!tables) return R::failure(tables.error());
    // Case is ignored, so an existing "units" also blocks "Units". Tables with other names do not
    // matter here, unlike on SQLite, where a single table is enough to refuse.
    for (const QString& table : hotelTableNames()) {
        if (tables->contains(table, Qt::CaseInsensitive))
            return R::failure(QStringLiteral("the database %1 already holds the table %2; "
                                             "nothing was changed")
                                  .arg(info.database, table));
    }
    // The collation and routines must be in place before the scripts run. Each step runs only if
    // the one before succeeded, so s keeps the first error.
    Status s = installCollation(connection.name());
    if (s) s = installRoutines(connection.name());
    if (s) {
        // Tells SqlDataAccess that the two installs above are done.
        SqlDataAccess data(connection.name(), /*connectionPrepared=*/true);
        s = createHotelDatabase(data, withDemo);
    }
    if (!s) return R::failure(s.error());
    return formatHotelConnStr(info);
}

}  // namespace

QString hotelTablesScript() {
    return QString::fromUtf8(hotel_detail::hotelTablesSql());
}

QString hotelDemoScript() {
    return QString::fromUtf8(hotel_detail::hotelDemoSql());
}

// Keep in step with the table script: createOnPostgres looks for these names only, so a table left
// out here would not be noticed before the script runs.
QStringList hotelTableNames() {
    return {QStringLiteral("Units"),   QStringLiteral("unitTypes"), QStringLiteral("LStatus"),
            QStringLiteral("bills_b"), QStringLiteral("customers"), QStringLiteral("Bills_a"),
            QStringLiteral("Bills_c"), QStringLiteral("Vouchers"),  QStringLiteral("Lists")};
}

Status createHotelDatabase(DataAccess& data, bool withDemo) {
    if (const Status s = data.Exec(removeScriptComments(hotelTablesScript())); !s) return s;
    if (withDemo) return data.Exec(removeScriptComments(hotelDemoScript()));
    return {};
}

Result<QString> createHotelStandIn(const HotelConnectionInfo& info, bool withDemo) {
    return info.kind == HotelDbKind::SQLite ? createOnSqlite(info, withDemo)
                                            : createOnPostgres(info, withDemo);
}

}  // namespace quorvane
