// HotelConnections: the hotel database connections of the threads that serve calls. A QtSql
// connection belongs to the thread that opened it, so every thread gets its own, opened on first
// use from the hotel connection text in force at that moment.
#pragma once

#include "common/data_access.h"
#include "common/result.h"

#include <QString>

#include <atomic>
#include <functional>

namespace quorvane {

class HotelConnections {
public:
    HotelConnections();
    // Closes the destroying thread's connection; other threads close theirs when they end.
    ~HotelConnections();
    HotelConnections(const HotelConnections&) = delete;
    HotelConnections& operator=(const HotelConnections&) = delete;

    // Runs work on the calling thread's connection to the hotel database that connStr names
    // (hotel_connection.h), through SqlDataAccess, so every statement passes the system's SQL
    // dialect layer. The connection is opened when the thread has none, when its connection was
    // opened with another text, or when it is not open. When work fails and the connection
    // then turns out to be lost (the hotel database was restarted or went away), it is closed,
    // opened again and work runs once more: work must be safe to run twice in that case (each
    // statement commits on its own, and one cut off by a lost connection did not run). Answers
    // work's status; a text that does not parse, or a database that cannot be opened, fails
    // with the reason (the password never appears in it) without running work. A PostgreSQL
    // server that does not answer fails after the connect timeout. Safe to call from any
    // thread.
    Status run(const QString& connStr, const std::function<Status(DataAccess&)>& work);

    // Closes the calling thread's connection, if it has one; the next run opens it again.
    void closeForThisThread();

private:
    const quint64 m_serial;  // tells this object's connections apart from other instances'
    static inline std::atomic<quint64> s_nextSerial{1};
};

}  // namespace quorvane
