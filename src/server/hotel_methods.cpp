// Hotel guests' invoices on their bills.
#include "hotel_methods.h"

#include "common/date_time.h"
#include "invoicing/invoice_store.h"

namespace quorvane {

// With the reason "no connection" the text ends ": no connection"; without one it ends in a full
// stop.
QString hotelLinkUnusableText(const QString& reason) {
    return QStringLiteral("The hotel link is not usable") +
           (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason);
}

Status chargeHotelInvoice(ServerContext& context, SqlDataAccess& data, int userId, qint64 number) {
    const Result<std::optional<StoredInvoice>> stored = storedInvoice(data, number);
    if (!stored) return Status::failure(stored.error());
    // Two layers are unwrapped: a failed Result is a failed query, an empty optional is a number
    // that has no invoice.
    if (!*stored) return Status::failure(QStringLiteral("Invoice %1 does not exist.").arg(number));
    const StoredInvoice& inv = **stored;
    if (inv.rentId <= 0)
        return Status::failure(
            QStringLiteral("Invoice %1 is not a hotel guest's invoice.").arg(number));
    HotelLink& hotel = context.hotel();
    if (!hotel.LinkToLodgeramaOk(userId))
        return Status::failure(hotelLinkUnusableText(hotel.lastError()));
    const int rent = int(inv.rentId), invoice = int(number);
    // Runs on a first charge as well. The sequence stops at the first failure, so when the add
    // fails the earlier line is already gone; charging again repeats the whole sequence.
    if (Status s = hotel.LodgeramaServiceDel(invoice, rent, userId); !s) return s;
    const QTime time = inv.date.time();
    // The time goes over as hours times 100 plus minutes: 14:05 becomes 1405 and 00:07 becomes 7.
    if (Status s = hotel.LodgeramaServiceAdd(rent, dateNumber(inv.date.date()),
                                             time.hour() * 100 + time.minute(), invoice, userId,
                                             inv.total);
        !s)
        return s;
    // Comes last so that the cost is worked out with the new line in place.
    return hotel.UpdateRentalCost(rent);
}

Status unchargeHotelInvoice(ServerContext& context, int userId, qint64 rentId, qint64 number) {
    HotelLink& hotel = context.hotel();
    if (!hotel.LinkToLodgeramaOk(userId))
        return Status::failure(hotelLinkUnusableText(hotel.lastError()));
    const Result<bool> left = hotel.checkedOut(int(rentId));
    if (!left) return Status::failure(left.error());
    // Checked before anything is removed, so a refusal leaves the bill as it was.
    if (*left)
        return Status::failure(QStringLiteral(
            "Can't delete the specified invoice because the guest has checked-out."));
    if (Status s = hotel.LodgeramaServiceDel(int(number), int(rentId), userId); !s) return s;
    return hotel.UpdateRentalCost(int(rentId));
}

}  // namespace quorvane
