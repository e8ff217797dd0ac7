// A fresh stand-in hotel database per test: a SQLite file in a temporary folder, or a database
// of its own on the PostgreSQL server that QUORVANE_TEST_PG names (created with a name made of
// the process id and a serial number, dropped at the end). A reader connection of the test's
// own checks what the link wrote.
#pragma once

#include "hotel/hotel_connection.h"
#include "hotel/hotel_database.h"

#include "common/money.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/sql_dialect.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace quorvane::test {

inline const char* backendLabel(SqlBackend backend) {
    return backend == SqlBackend::PostgreSQL ? "PostgreSQL" : "SQLite";
}

// The PostgreSQL server of the test run, or nothing (the caller skips).
inline QString testServerText() {
    return qEnvironmentVariable("QUORVANE_TEST_PG").trimmed();
}

inline QString nextName(const char* prefix) {
    static int serial = 0;
    return QLatin1String(prefix) + QString::number(QCoreApplication::applicationPid()) + u'_' +
           QString::number(++serial);
}

// Drops a PostgreSQL database of the test server, whoever is still connected to it.
inline void dropTestDatabase(const HotelConnectionInfo& server, const QString& database) {
    const QString name = nextName("qv_hotel_drop_");
    if (openHotelDatabase(server, name, QStringLiteral("postgres"))) {
        QSqlQuery query(QSqlDatabase::database(name, false));
        QString quoted = database;
        quoted.replace(u'"', QStringLiteral("\"\""));
        query.exec(QStringLiteral("DROP DATABASE IF EXISTS \"") + quoted +
                   QStringLiteral("\" WITH (FORCE)"));
    }
    closeHotelDatabase(name);
}

// Where a stand-in goes for a back end; no database is made yet.
class HotelPlace {
public:
    explicit HotelPlace(SqlBackend backend) : m_backend(backend) {
        if (backend == SqlBackend::SQLite) {
            m_info.kind = HotelDbKind::SQLite;
            m_info.file = m_dir.filePath(QStringLiteral("hotel.db"));
            return;
        }
        const QString server = testServerText();
        if (server.isEmpty()) {
            m_skipReason = QStringLiteral("QUORVANE_TEST_PG is not set");
            return;
        }
        const Result<HotelConnectionInfo> info = hotelConnectionFromPostgresText(server);
        if (!info) {
            m_error = QStringLiteral("QUORVANE_TEST_PG: ") + info.error();
            return;
        }
        m_info = *info;
        m_info.database = nextName("qv_hotel_test_");
        m_dropAtEnd = true;
    }
    ~HotelPlace() {
        if (m_dropAtEnd) dropTestDatabase(m_info, m_info.database);
    }
    HotelPlace(const HotelPlace&) = delete;
    HotelPlace& operator=(const HotelPlace&) = delete;

    SqlBackend backend() const { return m_backend; }
    const HotelConnectionInfo& info() const { return m_info; }
    const QString& skipReason() const { return m_skipReason; }
    const QString& error() const { return m_error; }
    QString folder() const { return m_dir.path(); }

private:
    SqlBackend m_backend;
    QTemporaryDir m_dir;
    HotelConnectionInfo m_info;
    QString m_skipReason;
    QString m_error;
    bool m_dropAtEnd = false;
};

// A connection of the test's own to a hotel database, through the dialect layer.
class HotelReader {
public:
    explicit HotelReader(const HotelConnectionInfo& info) : m_name(nextName("qv_hotel_reader_")) {
        const Status s = openHotelDatabase(info, m_name);
        m_error = s.error();
        m_data = std::make_unique<SqlDataAccess>(m_name, info.kind == HotelDbKind::PostgreSQL);
    }
    ~HotelReader() {
        m_data.reset();
        closeHotelDatabase(m_name);
    }
    HotelReader(const HotelReader&) = delete;
    HotelReader& operator=(const HotelReader&) = delete;

    const QString& error() const { return m_error; }
    SqlDataAccess& data() { return *m_data; }

    // Every row of sql, its values as text joined by "|" (NULL as "null"); money columns as
    // Money's four-decimal text when named in moneyColumns.
    std::vector<std::string> rows(const QString& sql, const QStringList& moneyColumns = {}) {
        const Result<DataSet> set = m_data->openDataSet(QString(), sql);
        EXPECT_TRUE(set.ok()) << set.error().toStdString() << "\n" << sql.toStdString();
        std::vector<std::string> out;
        for (const QVariantList& row : set->rows) {
            QStringList values;
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QVariant& v = row[c];
                if (v.isNull()) {
                    values << QStringLiteral("null");
                } else if (moneyColumns.contains(set->fields[c], Qt::CaseInsensitive)) {
                    const Result<Money> m = Money::fromVariant(v);
                    values << (m ? m->toString() : QStringLiteral("bad money"));
                } else {
                    values << v.toString();
                }
            }
            out.push_back(values.join(u'|').toStdString());
        }
        return out;
    }

    qint64 count(const QString& table, const QString& criteria = QString()) {
        const Result<qint64> n = m_data->DCount(table, criteria);
        EXPECT_TRUE(n.ok()) << n.error().toStdString();
        return n.value();
    }

    void exec(const QString& sql) {
        const Status s = m_data->Exec(sql);
        ASSERT_TRUE(s.ok()) << s.error().toStdString() << "\n" << sql.toStdString();
    }

private:
    QString m_name;
    QString m_error;
    std::unique_ptr<SqlDataAccess> m_data;
};

// A loopback port that was free a moment ago (bound and released again): nothing listens on it,
// so a connection to it is refused at once.
inline int closedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The text of a PostgreSQL hotel database on such a port.
inline QString closedPortConnStr() {
    return QStringLiteral("Kind=PostgreSQL;Host=127.0.0.1;Port=%1;User=hotel;Database=hotel")
        .arg(closedLoopbackPort());
}

struct BackendName {
    std::string operator()(const ::testing::TestParamInfo<SqlBackend>& info) const {
        return backendLabel(info.param);
    }
};

}  // namespace quorvane::test

namespace quorvane {
inline void PrintTo(SqlBackend backend, std::ostream* os) {
    *os << test::backendLabel(backend);
}
}  // namespace quorvane

#define QUORVANE_HOTEL_ON_EACH_BACKEND(suite)                                                  \
    INSTANTIATE_TEST_SUITE_P(                                                                  \
        Backends, suite,                                                                       \
        ::testing::Values(::quorvane::SqlBackend::SQLite, ::quorvane::SqlBackend::PostgreSQL), \
        ::quorvane::test::BackendName())
