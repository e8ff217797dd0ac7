// The invoicing services of the data services: making, deleting and bulk-deleting invoices for a
// session, each after the session user's right on its screen is checked, each one transaction.
#pragma once

#include "common/result.h"
#include "dbadmin/sql_data_access.h"
#include "server_context.h"

#include <QJsonObject>

namespace quorvane {

// request: invoiceRequestJson (invoicing/invoice_request.h). Loads the invoice settings and the
// costing rules of the database and makes the invoice (makeInvoice); answers madeInvoiceJson.
// A hotel guest's invoice (RentId above 0) needs the hotel link, takes the room and the guest's
// name from the hotel, and is charged to the guest's bill once made ("HotelCharged",
// "HotelError" in the answer).
// Needs the "Open" right on "Inv_Add" or on "Inv_Gen".
Result<QJsonObject> makeInvoiceForSession(ServerContext& context, const SessionUser* user,
                                          SqlDataAccess& data, const QJsonObject& request);
// Releases the invoice's calls and deletes it; a hotel guest's invoice first leaves the guest's
// bill (refused when the guest has checked out or the hotel link is not usable). Needs the
// "Delete" right on "Inv_List".
Status deleteInvoiceForSession(ServerContext& context, const SessionUser* user, SqlDataAccess& data,
                               qint64 number);
// Charges a hotel guest's invoice to the guest's bill again (one line, never two). Needs the
// "Add" right on "Inv_List".
Status chargeHotelInvoiceForSession(ServerContext& context, const SessionUser* user,
                                    SqlDataAccess& data, qint64 number);
// range: killRangeJson. Needs the "Open" right on "Inv_Kill". Answers how many invoices were
// deleted.
Result<qint64> killInvoicesForSession(ServerContext& context, const SessionUser* user,
                                      SqlDataAccess& data, const QJsonObject& range,
                                      bool deleteCalls);

}  // namespace quorvane
