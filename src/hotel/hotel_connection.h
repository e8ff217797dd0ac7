// The hotel connection text ("ConnStr" of the server settings): which hotel database the link
// reaches and how, its parsing and formatting, and opening a QtSql connection from it.
//
// The text is a ";"-separated list of Key=Value pairs; keys compare without regard to case, a
// value may be enclosed in double quotes ("" stands for a quote inside), which keeps a ";" or a
// leading or trailing blank in it. Blanks around keys and unquoted values are dropped.
//   Kind=PostgreSQL;Host=db.hotel.lan;Port=5432;User=lodge;Password=<encoded>;Database=hotel
//   Kind=SQLite;File="/srv/hotel/hotel.db"
// Keys: Kind (PostgreSQL or SQLite, required); for PostgreSQL Host (empty: the local socket),
// Port (1 .. 65535; absent: 5432), User and Password (both absent: integrated authentication,
// i.e. the login libpq finds by itself: the operating system user, PGUSER, ~/.pgpass),
// Database (required); for SQLite File (required). The password is stored in the password text
// encoding (encodePasswordText of common/text_codec.h), never in the clear.
#pragma once

#include "common/result.h"

#include <QString>
#include <QStringView>

namespace quorvane {

enum class HotelDbKind { PostgreSQL, SQLite };

// The facts a hotel connection text holds; the password in the clear (in memory only).
struct HotelConnectionInfo {
    HotelDbKind kind = HotelDbKind::PostgreSQL;
    QString host;      // PostgreSQL server; empty: the local socket
    int port = 0;      // PostgreSQL port; 0: the default (5432)
    QString user;      // PostgreSQL login; empty with an empty password: integrated
    QString password;  // PostgreSQL password, in the clear
    QString database;  // PostgreSQL database name
    QString file;      // SQLite: the database file

    // No user and no password: the login comes from the environment (integrated).
    bool integrated() const { return user.isEmpty() && password.isEmpty(); }
};

// Reads a hotel connection text. Fails naming the fault: an empty text, a pair without "=", an
// unterminated quote, an unknown or repeated key, a missing or unknown Kind, a key that does not
// belong to the kind (File with PostgreSQL, Host with SQLite ...), a port that is not a number
// in 1 .. 65535, a password that is not in the stored encoding, a missing Database or File.
Result<HotelConnectionInfo> parseHotelConnStr(QStringView text);

// The text of info: Kind first, then the keys that have values (Host, Port when not 0, User,
// Password encoded, Database; or File), values quoted when they hold ";", a quote, "=" or
// blanks at either end or are empty. Fails when a required field is empty (Database, File) or
// the password holds a character the encoding cannot carry (code 256 and above).
Result<QString> formatHotelConnStr(const HotelConnectionInfo& info);

// The text as the options window makes it from its fields: server is "host", "host:port" or
// "[ipv6]:port" (PostgreSQL only); integrated drops user and password; databaseOrFile is the
// database name (PostgreSQL) or the file (SQLite). Fails as formatHotelConnStr does, and on a
// port that is not a number in 1 .. 65535.
Result<QString> formatHotelConnStr(HotelDbKind kind, const QString& server, bool integrated,
                                   const QString& user, const QString& password,
                                   const QString& databaseOrFile);

// The text with the password's value replaced by "****", for logs and messages. Works on any
// text, also one that does not parse: everything from a Password key to the next ";" (or the end
// of the closing quote) is masked.
QString maskedHotelConnStr(QStringView text);

// The blank-separated key=value text of scripts/pg-test-cluster and of "--postgres" options
// ("host=127.0.0.1 port=5432 user=postgres password=x dbname=hotel") as a PostgreSQL
// connection. Unknown keys and a bad port are errors; dbname is required.
Result<HotelConnectionInfo> hotelConnectionFromPostgresText(QStringView text);

// How long a PostgreSQL open waits for a server that does not answer.
inline constexpr int kHotelConnectTimeoutSeconds = 5;
// How long a SQLite statement waits for another writer of the file.
inline constexpr int kHotelBusyTimeoutMs = 10000;

// Registers a QtSql connection under connectionName for info and opens it. PostgreSQL: the
// database named (or databaseOverride when given, e.g. "postgres" to list the server's
// databases), with a connect timeout of kHotelConnectTimeoutSeconds so an unreachable server
// fails instead of hanging. SQLite: the file must exist already (a wrong path is an error, no
// empty file is ever made); the busy timeout is kHotelBusyTimeoutMs. On failure the connection
// is removed again and the driver's text is returned (the password never appears in it).
Status openHotelDatabase(const HotelConnectionInfo& info, const QString& connectionName,
                         const QString& databaseOverride = QString());

// Closes and removes the connection registered under connectionName (nothing when there is
// none). Only the thread that opened it may call this.
void closeHotelDatabase(const QString& connectionName);

}  // namespace quorvane
