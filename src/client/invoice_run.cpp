// Invoices made through the server.
#include "invoice_run.h"

#include "client_data_set.h"

namespace quorvane {

// The request and the answer both cross as JSON. A failed call keeps its text unchanged, so
// generateInvoices can put it behind the extension number.
Result<MadeInvoice> makeRemoteInvoice(RemoteData& remote, const InvoiceRequest& request) {
    const Result<QJsonObject> answer = remote.RemoteMakeInvoice(invoiceRequestJson(request));
    if (!answer) return Result<MadeInvoice>::failure(answer.error());
    return madeInvoiceFromJson(*answer);
}

Result<BulkInvoiceOutcome> generateInvoices(RemoteData& remote, const BulkInvoiceRequest& request,
                                            const BulkProgress& progress) {
    using R = Result<BulkInvoiceOutcome>;
    ClientDataSet extensions;
    // The list is read in full before the first invoice, so the row count given to progress stays
    // the same throughout the run.
    if (const Status s =
            remote.OpenRemoteDataSet(extensions, QString::fromLatin1(kBulkExtensionsProvider),
                                     bulkExtensionsSql(request.range));
        !s)
        return R::failure(s.error());
    BulkInvoiceOutcome outcome;
    outcome.extensions = extensions.rowCount();
    for (int r = 0; r < extensions.rowCount(); ++r) {
        // With three extensions progress sees (1, 3), (2, 3), (3, 3); false at (2, 3) leaves the
        // first extension's invoice in the outcome.
        if (progress && !progress(r + 1, extensions.rowCount())) {
            outcome.cancelled = true;
            break;
        }
        InvoiceRequest invoice;
        invoice.ext = extensions.value(r, u"Ext").toLongLong();
        invoice.nextFreeIfUsed = true;
        invoice.date = QDateTime(request.date, QTime(0, 0));
        invoice.customer =
            extensions.value(r, request.language == Language::Arabic ? u"Name_a" : u"Name_e")
                .toString();
        invoice.period = request.period;
        const Result<MadeInvoice> made = makeRemoteInvoice(remote, invoice);
        // Reported in the outcome, not as a failed Result, so the caller still gets the numbers
        // made so far.
        if (!made) {
            outcome.error = QStringLiteral("%1: %2").arg(invoice.ext).arg(made.error());
            break;
        }
        outcome.callErrors << made->callErrors;
        // Call errors are collected above even when no invoice, and so no number, resulted.
        if (made->made) outcome.numbers << made->number;
    }
    return outcome;
}

}  // namespace quorvane
