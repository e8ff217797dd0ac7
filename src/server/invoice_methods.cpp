// Invoicing services of a session.
#include "invoice_methods.h"

#include "common/settings_store.h"
#include "dbadmin/sql_guard.h"
#include "hotel_methods.h"
#include "invoicing/invoice_store.h"
#include "protocol/account_texts.h"
#include "user_security.h"

namespace quorvane {

namespace {

Status screenRight(SqlDataAccess& data, const SessionUser* user, const char* screen, int bit) {
    if (!user) return Status::failure(QString::fromLatin1(kNoPermissionText));
    const SqlTrustScope trust(SqlTrust::Server);
    return sessionScreenRight(data, *user, QString::fromLatin1(screen), bit);
}

}  // namespace

Result<QJsonObject> makeInvoiceForSession(ServerContext& context, const SessionUser* user,
                                          SqlDataAccess& data, const QJsonObject& json) {
    using R = Result<QJsonObject>;
    // Either invoice window may make invoices: the single one or bulk generation.
    if (const Status single = screenRight(data, user, "Inv_Add", kScreenOpen); !single)
        if (const Status bulk = screenRight(data, user, "Inv_Gen", kScreenOpen); !bulk)
            return R::failure(bulk.error());
    Result<InvoiceRequest> request = invoiceRequestFromJson(json);
    if (!request) return R::failure(request.error());
    const int userId = user ? user->userId : 0;
    if (request->rentId > 0) {
        // A guest's invoice needs the hotel link before anything is billed; the invoice names
        // the guest and the room as the hotel has them.
        HotelLink& hotel = context.hotel();
        if (!hotel.LinkToLodgeramaOk(userId))
            return R::failure(hotelLinkUnusableText(hotel.lastError()));
        QString room, guest;
        if (!hotel.GetRoomDetails(int(request->rentId), room, guest))
            return R::failure(
                QStringLiteral("Stay %1 is not a current stay of the hotel.").arg(request->rentId));
        request.value().roomId = room;
        if (request->customer.isEmpty()) request.value().customer = guest;
    }
    const SqlTrustScope trust(SqlTrust::Server);
    TSetupDataRec settings;
    SettingsStore store(data, context.dataDir,
                        [&context](const QString& line) { context.log.WriteServerLog(line); });
    if (const Status loaded = store.LoadSetupData(settings, userId, 0); !loaded)
        return R::failure(loaded.error());
    CostingEngine engine(data, settings,
                         context.rightToLeft ? Language::Arabic : Language::English);
    Result<MadeInvoice> made = makeInvoice(data, engine, InvoiceOptions::of(settings), *request);
    if (!made) return R::failure(made.error());
    if (made->made && request->rentId > 0) {
        // The invoice stands whatever the hotel answers; a charge that failed is reported so
        // that the guest is not let go without paying, and can be charged again.
        const Status charged = chargeHotelInvoice(context, data, userId, made->number);
        made.value().hotelCharged = charged.ok();
        made.value().hotelError = charged.ok() ? QString() : charged.error();
        if (!charged)
            context.log.WriteServerLog(QStringLiteral("Invoice %1 not charged to stay %2: %3")
                                           .arg(made->number)
                                           .arg(request->rentId)
                                           .arg(charged.error()));
    }
    return madeInvoiceJson(*made);
}

Status deleteInvoiceForSession(ServerContext& context, const SessionUser* user, SqlDataAccess& data,
                               qint64 number) {
    if (const Status allowed = screenRight(data, user, "Inv_List", kScreenDelete); !allowed)
        return allowed;
    const Result<std::optional<StoredInvoice>> stored = storedInvoice(data, number);
    if (!stored) return Status::failure(stored.error());
    if (*stored && !(*stored)->posted && (*stored)->rentId > 0) {
        // The guest's bill loses the invoice's line first: a failure there leaves the invoice
        // and its calls as they are.
        if (const Status s =
                unchargeHotelInvoice(context, user ? user->userId : 0, (*stored)->rentId, number);
            !s)
            return s;
    }
    return deleteInvoice(data, number);
}

Status chargeHotelInvoiceForSession(ServerContext& context, const SessionUser* user,
                                    SqlDataAccess& data, qint64 number) {
    if (const Status allowed = screenRight(data, user, "Inv_List", kScreenAdd); !allowed)
        return allowed;
    return chargeHotelInvoice(context, data, user ? user->userId : 0, number);
}

Result<qint64> killInvoicesForSession(ServerContext&, const SessionUser* user, SqlDataAccess& data,
                                      const QJsonObject& json, bool deleteCalls) {
    using R = Result<qint64>;
    if (const Status allowed = screenRight(data, user, "Inv_Kill", kScreenOpen); !allowed)
        return R::failure(allowed.error());
    const Result<KillRange> range = killRangeFromJson(json);
    if (!range) return R::failure(range.error());
    return killInvoices(data, *range, deleteCalls);
}

}  // namespace quorvane
