// Per-thread hotel database connections with one reconnect after a lost connection.
#include "hotel_connections.h"

#include "hotel_connection.h"

#include "dbadmin/sql_data_access.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <map>
#include <memory>
#include <utility>

namespace quorvane {

namespace {

// One thread's connection; closed and removed by the thread that opened it.
struct ThreadHotelConnection {
    QString name;
    QString connStr;  // the text it was opened with
    std::unique_ptr<SqlDataAccess> access;
    ~ThreadHotelConnection() {
        access.reset();
        closeHotelDatabase(name);
    }
};

using ConnectionMap = std::map<quint64, std::unique_ptr<ThreadHotelConnection>>;

// The calling thread's connections. A plain pointer, which has no destructor, so it can be read
// while the thread ends whatever the order in which its thread-local objects and Qt's data of
// the thread go: the owner below deletes the map and clears the pointer, and the finished
// handler then finds nothing to close.
thread_local ConnectionMap* t_connections = nullptr;
struct ConnectionMapOwner {
    bool armed = false;
    ~ConnectionMapOwner() { delete std::exchange(t_connections, nullptr); }
};
thread_local ConnectionMapOwner t_owner;
thread_local bool t_closeOnFinish = false;

ConnectionMap& threadConnections() {
    if (!t_connections) {
        t_owner.armed = true;  // constructs the owner on this thread
        t_connections = new ConnectionMap;
    }
    return *t_connections;
}

// A QThread (a pool worker) closes its connections when it finishes, while QtSql is still
// whole; thread-local destructors would run only after QThread::wait() has returned. Threads
// not started by Qt close theirs when the owner above ends.
void closeConnectionsWhenThreadFinishes() {
    if (t_closeOnFinish || !QCoreApplication::instance()) return;
    QThread* thread = QThread::currentThread();
    if (!thread || thread == QCoreApplication::instance()->thread()) return;
    t_closeOnFinish = true;
    QObject::connect(
        thread, &QThread::finished, thread,
        [] {
            if (t_connections) t_connections->clear();
        },
        Qt::DirectConnection);
}

// Whether the connection still reaches its database: a trivial statement answers. The text is
// the same on both back ends and runs directly on the driver.
bool connectionAlive(const QString& name) {
    const QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isValid() || !db.isOpen()) return false;
    QSqlQuery query(db);
    return query.exec(QStringLiteral("SELECT 1"));
}

}  // namespace

HotelConnections::HotelConnections() : m_serial(s_nextSerial++) {}

HotelConnections::~HotelConnections() {
    closeForThisThread();
}

void HotelConnections::closeForThisThread() {
    if (t_connections) t_connections->erase(m_serial);
}

Status HotelConnections::run(const QString& connStr,
                             const std::function<Status(DataAccess&)>& work) {
    auto open = [&]() -> Result<SqlDataAccess*> {
        using R = Result<SqlDataAccess*>;
        ConnectionMap& connections = threadConnections();
        if (auto it = connections.find(m_serial); it != connections.end()) {
            const ThreadHotelConnection& c = *it->second;
            if (c.connStr == connStr && QSqlDatabase::database(c.name, false).isOpen())
                return c.access.get();
            connections.erase(it);
        }
        const Result<HotelConnectionInfo> info = parseHotelConnStr(connStr);
        if (!info) return R::failure(QStringLiteral("the hotel connection text: ") + info.error());
        const QString name =
            QStringLiteral("qv_hotel_") + QString::number(m_serial) + u'_' +
            QString::number(reinterpret_cast<quintptr>(QThread::currentThread()), 16);
        if (const Status s = openHotelDatabase(*info, name); !s)
            return R::failure(QStringLiteral("the hotel database cannot be opened: ") + s.error());
        auto connection = std::make_unique<ThreadHotelConnection>();
        connection->name = name;
        connection->connStr = connStr;
        // SQLite keeps the collation and the routines per handle: they are registered on the
        // first statement. On PostgreSQL they belong to the hotel database, where the
        // stand-in's creation put them; the link makes no objects in a database it only uses.
        connection->access = std::make_unique<SqlDataAccess>(
            name, /*connectionPrepared=*/info->kind == HotelDbKind::PostgreSQL);
        SqlDataAccess* access = connection->access.get();
        connections.emplace(m_serial, std::move(connection));
        closeConnectionsWhenThreadFinishes();
        return access;
    };

    Result<SqlDataAccess*> access = open();
    if (!access) return Status::failure(access.error());
    const Status first = work(**access);
    if (first || connectionAlive((*access)->connectionName())) return first;

    closeForThisThread();
    access = open();
    if (!access)
        return Status::failure(QStringLiteral("the connection to the hotel database was lost (") +
                               first.error() + QStringLiteral("); ") + access.error());
    return work(**access);
}

}  // namespace quorvane
