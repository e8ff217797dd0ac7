// The options window's values over the settings key table: the record's load for reading, one
// name-keyed write per key for saving, so that settings other windows own are never rewritten.
#include "server_options.h"

#include "common/setup_keys.h"
#include "common/text_codec.h"

#include <initializer_list>

namespace quorvane {

namespace {

// "host", "host:port" or "[ipv6]:port": the server field as formatHotelConnStr reads it.
QString serverText(const HotelConnectionInfo& info) {
    QString text = info.host.contains(u':') ? u'[' + info.host + u']' : info.host;
    if (info.port != 0) text += u':' + QString::number(info.port);
    return text;
}

// Writes the named keys of rec in the order given, each in its stored text form; stops at the
// first write that fails.
Status writeKeys(SettingsStore& store, const TSetupDataRec& rec,
                 std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const SettingKey* key = findSettingKey(QString::fromLatin1(name));
        Q_ASSERT_X(key, "writeKeys", name);
        if (const Status s = store.WriteSettingValue(key->name, settingToText(*key, rec), 0, 0); !s)
            return Status::failure(key->name + QStringLiteral(": ") + s.error());
    }
    return {};
}

}  // namespace

Result<ServerOptions> loadServerOptions(SettingsStore& store) {
    TSetupDataRec rec;
    if (const Status s = store.LoadSetupData(rec, 0, 0); !s)
        return Result<ServerOptions>::failure(s.error());
    ServerOptions options;
    options.doBackup = rec.DoBackup;
    options.backupPath = rec.BackupPath;
    options.backupCount = rec.BackupCount;
    options.linkOn = rec.LinkToLodgerama;
    options.kind = rec.IsSQLServere ? HotelDbKind::PostgreSQL : HotelDbKind::SQLite;
    options.server = rec.ServerName;
    options.integrated = rec.IsWinAuth;
    options.user = rec.userName;
    if (const Result<QString> password = decodePasswordText(rec.Password); password)
        options.password = *password;
    options.databaseOrFile = rec.DataBaseName;
    options.serviceId = rec.Svc_id;

    const Result<HotelConnectionInfo> info = parseHotelConnStr(rec.ConnStr);
    if (!info) return options;
    options.kind = info->kind;
    if (info->kind == HotelDbKind::SQLite) {
        options.databaseOrFile = info->file;
        return options;
    }
    options.server = serverText(*info);
    options.databaseOrFile = info->database;
    options.integrated = info->integrated();
    if (!options.integrated) {
        options.user = info->user;
        options.password = info->password;
    }
    return options;
}

Status saveServerOptions(SettingsStore& store, const ServerOptions& options) {
    if (options.backupCount < 0)
        return Status::failure(QStringLiteral("the backup count must not be negative: ") +
                               QString::number(options.backupCount));
    TSetupDataRec rec;
    rec.DoBackup = options.doBackup;
    rec.BackupPath = options.backupPath;
    rec.BackupCount = options.backupCount;
    rec.LinkToLodgerama = options.linkOn;
    if (options.linkOn) {
        const Result<QString> connStr =
            formatHotelConnStr(options.kind, options.server, options.integrated, options.user,
                               options.password, options.databaseOrFile);
        if (!connStr) return Status::failure(connStr.error());
        rec.ConnStr = *connStr;
        rec.IsSQLServere = options.kind == HotelDbKind::PostgreSQL;
        rec.ServerName = options.server;
        rec.IsWinAuth = options.integrated;
        rec.userName = options.user;
        // Kept only where the connection uses it; formatHotelConnStr has encoded it already.
        if (options.kind == HotelDbKind::PostgreSQL && !options.integrated &&
            !options.password.isEmpty()) {
            const Result<QString> encoded = encodePasswordText(options.password);
            if (!encoded) return Status::failure(encoded.error());
            rec.Password = *encoded;
        }
        rec.DataBaseName = options.databaseOrFile;
        rec.Svc_id = options.serviceId;
    }

    if (Status s = writeKeys(store, rec, {"DoBackup", "BackupPath", "BackupCount"}); !s) return s;
    if (Status s = store.SaveSetting(5, QStringLiteral("BackupLastDate"), QStringLiteral("0")); !s)
        return Status::failure(QStringLiteral("BackupLastDate: ") + s.error());
    if (!options.linkOn) return writeKeys(store, rec, {"LinkToLodgerama"});
    // The link is switched on last, once its connection and service are in place.
    return writeKeys(store, rec,
                     {"IsSQLServere", "ServerName", "IsWinAuth", "userName", "Password",
                      "DataBaseName", "ConnStr", "Svc_id", "LinkToLodgerama"});
}

Result<HotelConnectionInfo> hotelConnectionOf(const ServerOptions& options) {
    const Result<QString> connStr =
        formatHotelConnStr(options.kind, options.server, options.integrated, options.user,
                           options.password, options.databaseOrFile);
    if (!connStr) return Result<HotelConnectionInfo>::failure(connStr.error());
    return parseHotelConnStr(*connStr);
}

Result<HotelConnectionInfo> hotelServerOf(const ServerOptions& options) {
    ServerOptions server = options;
    server.kind = HotelDbKind::PostgreSQL;
    // A placeholder for the required database, dropped again below.
    server.databaseOrFile = QStringLiteral("postgres");
    Result<HotelConnectionInfo> info = hotelConnectionOf(server);
    if (info) info.value().database.clear();
    return info;
}

}  // namespace quorvane
