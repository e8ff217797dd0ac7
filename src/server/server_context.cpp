// The shared parts of the server that are made on first use.
#include "server_context.h"

#include "common/settings_store.h"
#include "common/setup_keys.h"
#include "dbadmin/sql_guard.h"

namespace quorvane {

namespace {

// The hotel link's settings as the settings table holds them now (user 0, department 0, as
// every setting); a key that cannot be read leaves its default.
HotelLinkSettings readHotelSettings(ServerContext& context) {
    HotelLinkSettings settings;
    const Result<SqlDataAccess*> data = context.connections.forThisThread();
    if (!data) return settings;
    const SqlTrustScope trust(SqlTrust::Server);
    SettingsStore store(**data, context.dataDir, {});
    TSetupDataRec rec;
    for (const char* name : {"LinkToLodgerama", "Svc_id", "ConnStr", "LinkToPms"}) {
        const SettingKey* key = findSettingKey(QString::fromLatin1(name));
        if (!key) continue;
        const QString text =
            store.ReadSettingValue(key->name, settingDefaultText(*key, context.dataDir), 0, 0);
        settingFromText(*key, rec, text);
    }
    settings.linkOn = rec.LinkToLodgerama;
    settings.serviceId = rec.Svc_id;
    settings.connStr = rec.ConnStr;
    settings.pmsOn = rec.LinkToPms;
    return settings;
}

}  // namespace

HotelLink& ServerContext::hotel() {
    std::call_once(m_hotelOnce, [this] {
        m_hotel = std::make_unique<HotelLink>([this](int) { return readHotelSettings(*this); });
    });
    return *m_hotel;
}

}  // namespace quorvane
