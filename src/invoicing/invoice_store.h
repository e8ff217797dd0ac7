// Making, deleting and bulk-deleting invoices on a direct database connection, each one
// transaction: it happens completely or not at all. Making invoices is serialised across every
// connection (WriteTransaction with one lock name), so two workstations billing at once never
// bill a call twice or use one number for two invoices.
#pragma once

#include "dbadmin/sql_data_access.h"
#include "invoice_request.h"
#include "tariff/costing.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// The answer when the invoice a deletion names has been posted.
inline constexpr char kPostedInvoiceText[] = "Deleting a posted invoice is not allowed.";

// The text of a number already in use.
QString invoiceNumberUsedText(qint64 number);

// In one transaction: takes the number (next free one when request.number is 0, or when it is
// in use and nextFreeIfUsed), reads the extension's unbilled calls, costs each with engine
// (whose rules are loaded), stores its cost and the number on it, and inserts the Invoices row
// with the sums (options: extra cost and rounding). A call that cannot be costed is left
// unbilled and listed; when no call could be costed, or anything else fails, nothing changes
// and the reason is returned. No unbilled calls: made is false and nothing changes.
Result<MadeInvoice> makeInvoice(SqlDataAccess& db, CostingEngine& engine,
                                const InvoiceOptions& options, const InvoiceRequest& request);

// The invoice as stored; nullopt when there is none with this number.
struct StoredInvoice {
    qint64 number = 0;
    bool posted = false;
    qint64 rentId = 0;
    Money total;
    QDateTime date;
};
Result<std::optional<StoredInvoice>> storedInvoice(SqlDataAccess& db, qint64 number);

// Releases the invoice's calls (Cost and Invoice_id cleared) and deletes it, in one transaction.
// A posted invoice is refused with kPostedInvoiceText; a missing one is an error.
Status deleteInvoice(SqlDataAccess& db, qint64 number);

// Bulk deletion in one transaction: the matching invoices' calls deleted or released, then the
// invoices. Answers how many invoices were deleted. Hotel guests' invoices are never matched.
Result<qint64> killInvoices(SqlDataAccess& db, const KillRange& range, bool deleteCalls);

}  // namespace quorvane
