// Test programs that run many tests against the real server share one server per back end, and
// run their suites on each back end and each transport.
#pragma once

#include "server_process.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace quorvane {

// One created database and running server per back end, shared by the tests of one program and
// stopped (with a check that it stops cleanly) before the program ends. adminPassword is the
// first administrator's password of every database it creates.
class SharedServers : public ::testing::Environment {
public:
    explicit SharedServers(QString adminPassword) : m_adminPassword(std::move(adminPassword)) {}

    void TearDown() override {
        for (auto& [backend, server] : m_servers)
            EXPECT_EQ(server->stop(), 0) << server->output().toStdString();
        m_servers.clear();
        m_failures.clear();
    }

    // The server of backend, started on first use; nullptr with the reason in why when it cannot
    // start. PostgreSQL without QUORVANE_TEST_PG also answers nullptr, with skip set.
    ServerProcess* server(SqlBackend backend, std::string& why, bool& skip) {
        skip = false;
        if (backend == SqlBackend::PostgreSQL && testPostgres().isEmpty()) {
            why =
                "QUORVANE_TEST_PG is not set; scripts/test starts a PostgreSQL server and sets it";
            skip = true;
            return nullptr;
        }
        if (auto it = m_servers.find(backend); it != m_servers.end()) return it->second.get();
        if (auto it = m_failures.find(backend); it != m_failures.end()) {
            why = it->second;
            return nullptr;
        }
        auto server = std::make_unique<ServerProcess>(backend);
        Status s = server->create(m_adminPassword);
        if (s) s = server->start();
        if (!s) {
            why = m_failures[backend] = s.error().toStdString();
            return nullptr;
        }
        return (m_servers[backend] = std::move(server)).get();
    }

private:
    QString m_adminPassword;
    std::map<SqlBackend, std::unique_ptr<ServerProcess>> m_servers;
    std::map<SqlBackend, std::string> m_failures;
};

// The transports a test runs over, and the parameter of suites run on each back end and each
// transport.
enum class Transport { Tcp, Http };

struct ServerParam {
    SqlBackend backend;
    Transport transport;
};

inline std::string serverParamName(const ::testing::TestParamInfo<ServerParam>& info) {
    return std::string(info.param.backend == SqlBackend::PostgreSQL ? "PostgreSQL" : "SQLite") +
           (info.param.transport == Transport::Tcp ? "Tcp" : "Http");
}

inline auto everyServerParam() {
    return ::testing::Values(ServerParam{SqlBackend::SQLite, Transport::Tcp},
                             ServerParam{SqlBackend::SQLite, Transport::Http},
                             ServerParam{SqlBackend::PostgreSQL, Transport::Tcp},
                             ServerParam{SqlBackend::PostgreSQL, Transport::Http});
}

}  // namespace quorvane
