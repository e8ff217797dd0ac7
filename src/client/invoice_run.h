// Invoices made from the client: one invoice through the server, and bulk generation, which
// visits the extensions that have unbilled calls and makes one invoice for each. The windows
// and the command line share these, so both bill exactly alike.
#pragma once

#include "common/language.h"
#include "common/result.h"
#include "invoicing/invoice_request.h"
#include "remote_data.h"

#include <QDate>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvane {

// The provider of the extensions bulk generation visits.
inline constexpr char kBulkExtensionsProvider[] = "Inv_GenDBRS";

// Makes one invoice on the server (in one transaction there).
Result<MadeInvoice> makeRemoteInvoice(RemoteData& remote, const InvoiceRequest& request);

struct BulkInvoiceRequest {
    BulkRange range;
    std::optional<InvoicePeriod> period;    // only calls of these days
    QDate date;                             // the invoices' date (no time)
    Language language = Language::English;  // Arabic: the customer is the extension's Arabic name
};

struct BulkInvoiceOutcome {
    int extensions = 0;      // extensions with unbilled calls in the range
    QList<qint64> numbers;   // the invoices made, in order
    QStringList callErrors;  // calls that could not be costed (they stay unbilled)
    bool cancelled = false;
    QString error;  // the failure that stopped the run; the invoices made before it stay
};

// Before extension n (1-based) of m; answering false cancels the run before that extension.
using BulkProgress = std::function<bool(int n, int m)>;

// The extensions of the range with unbilled calls (Ext, Name_a, Name_e), read once, then one
// invoice each in extension order: the next free number (a number taken meanwhile by another
// workstation gives way to the next one), the date, the extension's name by language. An
// extension whose calls were billed meanwhile makes nothing. Fails only when the extensions
// cannot be read; a failure later stops the run and is in the outcome.
Result<BulkInvoiceOutcome> generateInvoices(RemoteData& remote, const BulkInvoiceRequest& request,
                                            const BulkProgress& progress = {});

}  // namespace quorvane
