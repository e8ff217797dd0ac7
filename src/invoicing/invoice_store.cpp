// Invoices made, deleted and bulk-deleted in one transaction each.
#include "invoice_store.h"

#include "dbadmin/sql_guard.h"
#include "dbadmin/write_transaction.h"
#include "tariff/stored_call.h"

#include <QMap>

namespace quorvane {

namespace {

// Every transaction that hands out invoice numbers or bills calls takes this lock.
const QString kInvoiceLock = QStringLiteral("quorvane.invoices");

// Keeps seconds but drops milliseconds; an invalid date and time gives an empty text.
QString dateTimeText(const QDateTime& t) {
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The next free invoice number: the largest + 1 (1 for the first invoice).
Result<qint64> nextInvoiceNumber(SqlDataAccess& db) {
    // The maximum of an empty table is null, which becomes 1. Gaps are not refilled: with invoices
    // 5 and 7 the answer is 8. Nothing is reserved here, so the caller must hold kInvoiceLock
    // until its row is inserted and committed.
    const Result<QVariant> max =
        db.DMax(QStringLiteral("Invoices"), QStringLiteral("Invoice_id"), QString());
    if (!max) return Result<qint64>::failure(max.error());
    return max->isNull() ? 1 : max->toLongLong() + 1;
}

// The answer stays true only while the caller holds kInvoiceLock. A failed count is returned as a
// failure, so it is not mistaken for a free number.
Result<bool> numberInUse(SqlDataAccess& db, qint64 number) {
    const Result<qint64> n = db.DCount(QStringLiteral("Invoices"),
                                       QStringLiteral("Invoice_id=") + QString::number(number));
    if (!n) return Result<bool>::failure(n.error());
    return *n > 0;
}

}  // namespace

QString invoiceNumberUsedText(qint64 number) {
    return QStringLiteral("Invoice number %1 is already used.").arg(number);
}

Result<MadeInvoice> makeInvoice(SqlDataAccess& db, CostingEngine& engine,
                                const InvoiceOptions& options, const InvoiceRequest& request) {
    using R = Result<MadeInvoice>;
    // The statements are the server's own; only numbers, dates and bound values enter them.
    const SqlTrustScope trust(SqlTrust::Server);
    // Zero passes, because it asks for the next free number. Negative numbers are turned away
    // before the lock is taken.
    if (request.number < 0) return R::failure(QStringLiteral("Incorrect invoice number."));
    WriteTransaction transaction(db);
    if (const Status s = transaction.begin(kInvoiceLock); !s) return R::failure(s.error());

    MadeInvoice made;
    made.number = request.number;
    if (made.number > 0) {
        const Result<bool> used = numberInUse(db, made.number);
        if (!used) return R::failure(used.error());
        if (*used && !request.nextFreeIfUsed) return R::failure(invoiceNumberUsedText(made.number));
        // Zero sends the request on to the next block, as if no number had been given. If 12 is
        // taken and the largest number is 40, the invoice becomes 41, not 13.
        if (*used) made.number = 0;
    }
    if (made.number == 0) {
        const Result<qint64> next = nextInvoiceNumber(db);
        if (!next) return R::failure(next.error());
        made.number = *next;
    }

    // Read after the lock is taken, so another invoice cannot bill these calls between this query
    // and the stamping below.
    const Result<DataSet> calls =
        db.openDataSet(QStringLiteral("Inv_AddDb"),
                       invoiceCallsSql(invoiceCallsCriteria(request.ext, request.period)));
    if (!calls) return R::failure(calls.error());
    // made.number is already filled at this point although no row uses it, so callers must test
    // made before relying on the number.
    if (calls->rowCount() == 0) return made;  // nothing to bill: made stays false

    // Each call costed; the calls of one cost are then stamped together, a few statements
    // for a whole month of calls.
    QMap<qint64, QStringList> idsByCost;  // raw cost -> call ids
    // Filled in step with idsByCost under the same keys; the types wait here because the totals
    // are added only after the stamping of their cost has succeeded.
    QMap<qint64, QList<int32_t>> typesByCost;
    const StoredCallReader reader(*calls);
    for (int r = 0; r < calls->rowCount(); ++r) {
        const QVariant callId = calls->value(r, u"Call_id");
        // The number goes through Money, so what later enters the In list is a formatted number,
        // never the raw column text.
        const Result<Money> id = Money::fromVariant(callId);
        Result<CallRec> call = reader.read(r);
        // Three steps can fail: the call's number, reading the row and costing it. The first
        // failure becomes the reason listed for the call.
        Result<Money> cost =
            !id    ? Result<Money>::failure(QStringLiteral("the call's number is not a number"))
            : call ? engine.CalcCallCost(call.value())
                   : Result<Money>::failure(call.error());
        // A failed call enters neither map, so it is not stamped, not summed and not counted in
        // the row check below; the other calls go on.
        if (!cost) {
            made.callErrors << QStringLiteral("Call ") +
                                   (id ? id->toShortString() : callId.toString()) +
                                   QStringLiteral(": ") + cost.error();
            continue;
        }
        idsByCost[cost->raw()] << id->toShortString();
        typesByCost[cost->raw()] << call->CallType;
    }
    constexpr qsizetype kIdsPerStatement = 500;
    for (auto it = idsByCost.cbegin(); it != idsByCost.cend(); ++it) {
        const Money cost = Money::fromRaw(it.key());
        // Slices keep each In list bounded: 1200 calls of one cost take three statements with 500,
        // 500 and 200 numbers. The last slice is simply shorter.
        for (qsizetype from = 0; from < it->size(); from += kIdsPerStatement) {
            const QStringList ids = it->mid(from, kIdsPerStatement);
            Result<QSqlQuery> stamp =
                db.prepare(QStringLiteral("Update Calls Set Cost=") + cost.toString() +
                           QStringLiteral(", Invoice_id=") + QString::number(made.number) +
                           QStringLiteral(" Where Call_id In (") + ids.join(u',') +
                           // The unbilled test on an expression: written on the column itself,
                           // SQLite may walk the Invoice_id index over every unbilled call instead
                           // of looking the numbers up.
                           QStringLiteral(") And (IsNull(Invoice_id, 0) = 0)"));
            if (!stamp) return R::failure(stamp.error());
            const Result<int> changed = SqlDataAccess::runPrepared(stamp.value(), {});
            if (!changed) return R::failure(changed.error());
            // Under the lock no other invoice can take a call; a plain statement that changed
            // one meanwhile makes the sums uncertain, so nothing is made.
            if (*changed != ids.size())
                return R::failure(QStringLiteral(
                    "The calls of the extension changed while the invoice was made; try again."));
        }
        // Runs once per call, not once per cost, so three calls at 0.50 add 1.50 and raise the
        // call count by three.
        for (const int32_t type : typesByCost.value(it.key())) made.totals.addCall(type, cost);
    }
    // Without a costed call no stamp has run either, so leaving here has written nothing. The
    // first call's error stands for all of them.
    if (made.totals.calls == 0) {
        if (!made.callErrors.isEmpty()) return R::failure(made.callErrors.first());
        return made;
    }
    // Must follow the last addCall and precede the insert, which stores the extra cost and grand
    // total worked out here.
    made.totals.finish(options);

    Result<QSqlQuery> insert = db.prepare(QStringLiteral(
        "Insert Into Invoices (Invoice_id, Invoice_date, Ext, Cust_name, Cost, Extra_cost, "
        "Total_cost, Posted, Room_id, Cost_a, Cost_b, Cost_c, Rent_id) "
        "Values (?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?)"));
    if (!insert) return R::failure(insert.error());
    const InvoiceTotals& t = made.totals;
    // The values bind by position: twelve values for thirteen columns, because Posted is a fixed 0
    // in the statement. A new column needs its place in both lists. Amounts travel as decimal
    // text, which avoids binary floating point.
    const Result<int> inserted = SqlDataAccess::runPrepared(
        insert.value(),
        {made.number, dateTimeText(request.date), request.ext,
         request.customer.left(kInvoiceCustomerWidth), t.cost.toString(), t.extra.toString(),
         t.grandTotal.toString(), request.roomId, t.local.toString(), t.national.toString(),
         t.international.toString(), request.rentId});
    if (!inserted) return R::failure(inserted.error());
    // Ends the insert before the commit, since a statement still active can get in the way of a
    // commit on some databases.
    insert.value().finish();
    if (const Status s = transaction.commit(); !s) return R::failure(s.error());
    // Set only after the commit succeeded, so a true value means that the invoice is stored.
    made.made = true;
    return made;
}

// Opens no transaction of its own, which lets deleteInvoice call it inside one. A failed query is
// a failure, while a missing invoice is a success holding an empty optional.
Result<std::optional<StoredInvoice>> storedInvoice(SqlDataAccess& db, qint64 number) {
    using R = Result<std::optional<StoredInvoice>>;
    const SqlTrustScope trust(SqlTrust::Server);
    const Result<DataSet> rows = db.openDataSet(
        QStringLiteral("Invoice"),
        QStringLiteral("Select Invoice_id, Posted, Rent_id, Total_cost, Invoice_date From "
                       "Invoices Where Invoice_id=") +
            QString::number(number));
    if (!rows) return R::failure(rows.error());
    if (rows->rowCount() == 0) return std::optional<StoredInvoice>();
    StoredInvoice inv;
    inv.number = number;
    const QVariant posted = rows->value(0, u"Posted");
    // Accepts the flag as a boolean, a number or the text "true", whose integer value would be 0.
    // Null counts as not posted.
    inv.posted = posted.toString() == u"true" || posted.toInt() != 0;
    inv.rentId = rows->value(0, u"Rent_id").toLongLong();
    // A total that cannot be read leaves the default amount and does not fail the lookup.
    if (const Result<Money> total = Money::fromVariant(rows->value(0, u"Total_cost")); total)
        inv.total = *total;
    inv.date = rows->value(0, u"Invoice_date").toDateTime();
    return std::optional<StoredInvoice>(inv);
}

// The invoice is looked up inside the transaction, and both refusals come before the first
// statement, so a refused deletion has changed nothing.
Status deleteInvoice(SqlDataAccess& db, qint64 number) {
    const SqlTrustScope trust(SqlTrust::Server);
    WriteTransaction transaction(db);
    if (const Status s = transaction.begin(kInvoiceLock); !s) return s;
    const Result<std::optional<StoredInvoice>> inv = storedInvoice(db, number);
    if (!inv) return Status::failure(inv.error());
    if (!*inv) return Status::failure(QStringLiteral("Invoice %1 does not exist.").arg(number));
    if ((*inv)->posted) return Status::failure(QString::fromLatin1(kPostedInvoiceText));
    // The first failing statement returns before the commit, so the calls are not released without
    // the invoice being deleted as well.
    for (const QString& statement : deleteInvoiceStatements(number))
        if (const Status s = db.Exec(statement); !s) return s;
    return transaction.commit();
}

Result<qint64> killInvoices(SqlDataAccess& db, const KillRange& range, bool deleteCalls) {
    using R = Result<qint64>;
    const SqlTrustScope trust(SqlTrust::Server);
    WriteTransaction transaction(db);
    if (const Status s = transaction.begin(kInvoiceLock); !s) return R::failure(s.error());
    const QString condition = killCondition(range);
    // Counted before the deletion, because afterwards the condition would find no rows. The same
    // condition text serves the count and the statements, so both mean the same invoices.
    const Result<DataSet> counted = db.openDataSet(
        QStringLiteral("InvKill"), QStringLiteral("Select Count(*) From Invoices") + condition);
    if (!counted) return R::failure(counted.error());
    const qint64 count = counted->rows.isEmpty() ? 0 : counted->rows.first().value(0).toLongLong();
    // The order matters: the calls are dealt with while the invoices they belong to still exist.
    for (const QString& statement : killStatements(condition, deleteCalls))
        if (const Status s = db.Exec(statement); !s) return R::failure(s.error());
    if (const Status s = transaction.commit(); !s) return R::failure(s.error());
    return count;
}

}  // namespace quorvane
