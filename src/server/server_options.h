// ServerOptions: the values of the server's options window (daily backup and hotel link), read
// from and written to the settings table through SettingsStore, without any widget.
#pragma once

#include "common/result.h"
#include "common/settings_store.h"
#include "hotel/hotel_connection.h"

#include <QString>

namespace quorvane {

struct ServerOptions {
    // Backup page.
    bool doBackup = false;  // "DoBackup": the daily backup at start-up
    QString backupPath;     // "BackupPath": the backup folder, ending in a separator
    int backupCount = 1;    // "BackupCount": how many monthly backup files are kept

    // Hotel link page.
    bool linkOn = false;                         // "LinkToLodgerama"
    HotelDbKind kind = HotelDbKind::PostgreSQL;  // "IsSQLServere": true for a PostgreSQL server
    QString server;           // "ServerName": "host", "host:port" or "[ipv6]:port"
    bool integrated = false;  // "IsWinAuth": the login libpq finds by itself (OS user, .pgpass)
    QString user;             // "userName"
    QString password;         // in the clear here; "Password" holds it in the password encoding
    QString databaseOrFile;   // "DataBaseName": the PostgreSQL database or the SQLite file
    int serviceId = 0;        // "Svc_id": the hotel service (item of list 5) invoices go under

    bool operator==(const ServerOptions&) const = default;
};

// Reloads the whole settings record (SettingsStore::LoadSetupData, which writes the default of
// every key that has no row yet) and takes the window's values from it. The hotel fields are
// the stored keys, overridden by what the stored "ConnStr" holds when it parses (the kind; for
// PostgreSQL the server, the database and integrated security, and the user and password when
// it names them; for SQLite the file): the connection text is the one the link uses. A
// "Password" that is not in the password encoding reads as empty. Fails with the store's text
// when a stored value cannot be converted (it names the key); nothing is answered then, since
// the values after that key were not read.
Result<ServerOptions> loadServerOptions(SettingsStore& store);

// Writes the window's values, key by key (user 0, department 0), leaving every other setting as
// it is: "DoBackup", "BackupPath", "BackupCount", then setting 5 "BackupLastDate" = 0 so that
// the next start-up backs up whatever the date. With the link on also "IsSQLServere",
// "ServerName", "IsWinAuth", "userName", "Password" (encoded, and only when the connection uses
// it: a PostgreSQL login with a user or password; empty otherwise), "DataBaseName", "ConnStr"
// (formatHotelConnStr of the fields), "Svc_id" and last "LinkToLodgerama" = True; with the link
// off only "LinkToLodgerama" = False, the other hotel keys keep their values.
// Refused before anything is written: a negative backup count, and with the link on hotel fields
// formatHotelConnStr refuses (no database or file, a bad port, a password character the
// encoding cannot carry). A write that fails stops the save with the key's name and the
// store's text; the keys written before it stay written.
Status saveServerOptions(SettingsStore& store, const ServerOptions& options);

// The hotel database the page's fields name ("Fill List"): as formatHotelConnStr and then
// parseHotelConnStr would give it. Fails as formatHotelConnStr does.
Result<HotelConnectionInfo> hotelConnectionOf(const ServerOptions& options);

// The PostgreSQL server the page's fields name, with no database ("Fill DB List":
// listDatabases then connects to the maintenance database). The database field is not needed.
Result<HotelConnectionInfo> hotelServerOf(const ServerOptions& options);

}  // namespace quorvane
