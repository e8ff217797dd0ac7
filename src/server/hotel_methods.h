// Hotel guests' invoices on the guests' bills: charging an invoice (its one service line) and
// taking the charge back, for the invoice services and the hotel methods of the data services.
#pragma once

#include "common/result.h"
#include "dbadmin/sql_data_access.h"
#include "server_context.h"

namespace quorvane {

// The reason every hotel operation gives when the link cannot be used.
QString hotelLinkUnusableText(const QString& reason);

// Charges invoice number (read from Invoices: its stay, date and grand total) to the stay's
// bill: the invoice's earlier line is removed first, so the bill never holds two lines of one
// invoice, then one line is added and the bill recalculated. Fails when the invoice is not a
// hotel guest's, the link is not usable for userId, or a hotel statement fails.
Status chargeHotelInvoice(ServerContext& context, SqlDataAccess& data, int userId, qint64 number);
// Before a hotel guest's invoice is deleted: refused when the link is not usable or the guest
// has checked out; otherwise its line is removed from the bill and the bill recalculated.
Status unchargeHotelInvoice(ServerContext& context, int userId, qint64 rentId, qint64 number);

}  // namespace quorvane
