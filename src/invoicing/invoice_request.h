// What making an invoice asks for and what it answers, and their forms on the wire between the
// client and the server (JSON objects with the names below).
#pragma once

#include "common/result.h"
#include "invoice_sql.h"
#include "invoice_totals.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// The width of Invoices.Cust_name; a longer name is cut to it.
inline constexpr int kInvoiceCustomerWidth = 50;

struct InvoiceRequest {
    qint64 number = 0;            // 0: the next free number
    bool nextFreeIfUsed = false;  // a number in use is replaced by the next free one (else fails)
    QDateTime date;               // Invoice_date
    qint64 ext = 0;               // the extension whose unbilled calls are billed
    QString customer;             // Cust_name
    std::optional<InvoicePeriod> period;  // only calls of these days; all unbilled calls when unset
    qint64 rentId = 0;                    // the guest's stay for a hotel invoice, else 0
    QString roomId;                       // Room_id
};

struct MadeInvoice {
    bool made = false;  // false: the extension had no unbilled calls (in the period)
    qint64 number = 0;  // the number the invoice got
    InvoiceTotals totals;
    // Calls that could not be costed ("Call <id>: <reason>"); they stay unbilled.
    QStringList callErrors;
    // A hotel guest's invoice: whether it was charged to the guest's bill, and why not.
    bool hotelCharged = false;
    QString hotelError;
};

// {"Number", "NextFreeIfUsed", "Date" ("yyyy-MM-dd HH:mm:ss"), "Ext", "Customer", "From" and
// "To" ("yyyy-MM-dd", both or neither), "RentId", "RoomId"}.
QJsonObject invoiceRequestJson(const InvoiceRequest& request);
// Fails naming the first member that is missing or of the wrong form.
Result<InvoiceRequest> invoiceRequestFromJson(const QJsonObject& json);

// {"Made", "Number", "Calls", "Cost_a", "Cost_b", "Cost_c", "Cost", "Extra_cost", "Total_cost"
// (money as text with four decimals), "CallErrors" (array of texts), "HotelCharged",
// "HotelError"}.
QJsonObject madeInvoiceJson(const MadeInvoice& made);
Result<MadeInvoice> madeInvoiceFromJson(const QJsonObject& json);

// {"Kind" ("All", "Group", "Period", "Extension"), "First", "Last", "From", "To", "Ext",
// "AlsoPosted"}.
QJsonObject killRangeJson(const KillRange& range);
Result<KillRange> killRangeFromJson(const QJsonObject& json);

}  // namespace quorvane
