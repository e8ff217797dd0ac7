// ServerContext: what the server's classes share for the life of the program: the log, the
// database connections, the folders and the clock. Filled before the transports start and read
// only afterwards (the documents folder and the flags are the exceptions, guarded below).
#pragma once

#include "common/date_time.h"
#include "database_settings.h"
#include "hotel/hotel_link.h"
#include "login_throttle.h"
#include "server_log.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace quorvane {

// The access code DocCheckIn_2 expects by default (its first argument, decoded, is this text
// followed by ";"); a server setting may replace it.
inline constexpr char kDefaultDocAccessCode[] = "KQorTembaLivnuX90817";

struct ServerContext {
    ServerContext(ServerLog& log, ThreadConnections& connections, QString dataDir, Clock clock)
        : log(log),
          connections(connections),
          dataDir(std::move(dataDir)),
          clock(std::move(clock)) {}

    ServerLog& log;
    ThreadConnections& connections;  // the calling thread's database connection
    QString dataDir;                 // the server's data folder, ending in "/"
    Clock clock;                     // today and now for log lines, secLog rows, server time
    QString docAccessCode = QString::fromLatin1(kDefaultDocAccessCode);

    // The documents store folder (setting 2 "Storage path"), ending in "/"; set at start-up.
    QString documentsFolder() const {
        std::lock_guard lock(m_mutex);
        return m_documentsFolder;
    }
    void setDocumentsFolder(QString folder) {
        std::lock_guard lock(m_mutex);
        m_documentsFolder = std::move(folder);
    }

    // The wait after failed logins, per user name and peer (shared by every session).
    LoginThrottle loginThrottle;

    // SetBidimode's process-wide flag (last caller wins; nothing else reads it).
    std::atomic<bool> rightToLeft{false};

    // The link to the hotel product's database, shared by every session and made on first use.
    // Its settings ("LinkToLodgerama", "Svc_id", "ConnStr", "LinkToPms") are read again from the
    // settings table on each call, on the calling thread's connection.
    HotelLink& hotel();

private:
    mutable std::mutex m_mutex;
    QString m_documentsFolder;
    std::once_flag m_hotelOnce;
    std::unique_ptr<HotelLink> m_hotel;
};

// Who is logged in on one session. TUserSecurity.Login_User sets it; the call gate reads it.
struct SessionUser {
    bool loggedIn = false;
    int userId = 0;
    QString userName;
};

}  // namespace quorvane
