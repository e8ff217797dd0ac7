// SQL texts of invoicing.
#include "invoice_sql.h"

#include "common/sql_literal.h"

namespace quorvane {

namespace {

// Composes the SQL for listing unbilled calls, finding invoices, posting them and deleting them;
// nothing is executed here. A call counts as unbilled when its Invoice_id is null or 0, and the
// statements that release calls set it to null so that these queries find them again. Conditions
// are assembled from fragments, some of which bring their own leading " And " or " Where ", so the
// place where a fragment is joined matters.
QString number(qint64 n) {
    return QString::number(n);
}

QString dateNumberText(const QDate& day) {
    return QString::number(invoiceDateNumber(day));
}

// "((CAST (CONVERT(varchar,<column>,112) as INT )) Between a And b) "
QString dateNumberRange(const QString& column, const QDate& from, const QDate& to) {
    // Style 112 turns the column into yyyymmdd text without the time, so invoices of any hour on
    // the last day are included. March 2024 becomes Between 20240301 And 20240331.
    return QStringLiteral("((CAST (CONVERT(varchar,") + column +
           QStringLiteral(",112) as INT )) Between ") + dateNumberText(from) +
           QStringLiteral(" And ") + dateNumberText(to) + QStringLiteral(") ");
}

}  // namespace

int invoiceDateNumber(const QDate& day) {
    // 5 March 2024 gives 20240000 + 300 + 5 = 20240305, so the numbers sort as the days do. An
    // invalid day gives 0, which equals no real date number.
    return day.isValid() ? day.year() * 10000 + day.month() * 100 + day.day() : 0;
}

QString unbilledExtensionsSql() {
    return QStringLiteral(
        "Select Calls.Ext, Max(Table_03.Name_a) As Name_a, Max(Table_03.Name_e) As Name_e "
        "From Calls Left Join Table_03 On Calls.Ext = Table_03.Ext "
        "Where (Calls.Invoice_id Is Null) Or (Calls.Invoice_id=0) "
        "Group By Calls.Ext Order By Calls.Ext");
}

QString unbilledCallsTail() {
    // Starts with " And " and so must follow a condition. The outer brackets hold the Or together;
    // without them calls with Invoice_id 0 would match whatever the extension.
    return QStringLiteral(" And ((Invoice_id Is Null) Or (Invoice_id=0))");
}

QString invoiceCallsCriteria(qint64 ext, const std::optional<InvoicePeriod>& period) {
    QString criteria = QStringLiteral("(Ext = ") + number(ext) + u')';
    // Call_date carries a time, so the bounds run from the first second of the first day to
    // 23:59:59 of the last.
    if (period)
        criteria = QStringLiteral("(Call_date Between '") +
                   period->first.toString(QStringLiteral("yyyy-MM-dd")) +
                   QStringLiteral(" 00:00:00' And '") +
                   period->last.toString(QStringLiteral("yyyy-MM-dd")) +
                   QStringLiteral(" 23:59:59') And ") + criteria;
    return criteria + unbilledCallsTail();
}

QString invoiceCallsSql(const QString& criteria) {
    // The columns costing reads (storedCall) and the call's number.
    return QStringLiteral(
               "Select Call_id, Call_type, Call_date, Trunk, Ext, Duration, Phone, Call_key, "
               "Key_id, Acc_code, Code_a, Code_b, Tariff, Tariff_Type From Calls Where ") +
           criteria + QStringLiteral(" Order By Call_id");
}

QString bulkExtensionsTemplate() {
    // The @ marks where bulkExtensionsSql puts its extra condition; the text is not valid SQL
    // until it is replaced.
    return QStringLiteral(
        "Select Calls.Ext, Table_03.Name_a As Name_a, Table_03.Name_e As Name_e\n"
        "\tFrom Calls LEFT JOIN Table_03 ON Calls.Ext = Table_03.Ext\n"
        "\tWhere ((Calls.Invoice_id Is Null) OR (Calls.Invoice_id = 0))@\n"
        "\tGroup By Calls.Ext, Table_03.Name_a, Table_03.Name_e\n"
        "\tOrder By Calls.Ext");
}

QString bulkExtensionsSql(const BulkRange& range) {
    // Stays empty for all extensions, which simply removes the mark. Otherwise it begins with "
    // And " because it follows the bracketed test for unbilled calls.
    QString condition;
    switch (range.kind) {
        case BulkRange::All: break;
        case BulkRange::Group:
            condition = QStringLiteral(" And (Calls.Ext Between ") + number(range.first) +
                        QStringLiteral(" And ") + number(range.last) + u')';
            break;
        case BulkRange::Department:
            condition =
                QStringLiteral(" And (Table_03.Dep_id = ") + number(range.department) + u')';
            break;
    }
    QString sql = bulkExtensionsTemplate();
    // Replaces every @ in the text, so the template must not use the character for anything else.
    return sql.replace(u'@', condition);
}

QString invoicesOfDaySql(const QDate& day) {
    return QStringLiteral(" Select * From Invoices  Where (convert (varchar, Invoice_date,112)='") +
           dateNumberText(day) + QStringLiteral("' ) ") +
           QStringLiteral(" Order By Invoice_date, Invoice_id ");
}

QString postingCriterion(const PostingRange& r) {
    // An empty text means no restriction, and postingSql then leaves out the bracket as well. The
    // customer is the one value that is text and needs quoting.
    switch (r.kind) {
        case PostingRange::All: return {};
        case PostingRange::Group:
            return QStringLiteral("Invoice_id Between ") + number(r.first) +
                   QStringLiteral(" And ") + number(r.last);
        case PostingRange::Extension: return QStringLiteral("Invoices.Ext = ") + number(r.ext);
        case PostingRange::Customer: return QStringLiteral("Cust_name = ") + sqlQuote(r.customer);
        case PostingRange::Period:
            return dateNumberRange(QStringLiteral("Invoice_date"), r.from, r.to);
        case PostingRange::Department: return QStringLiteral("Dep_id = ") + number(r.department);
    }
    return {};
}

bool postingCountsFirst(const PostingRange& range) {
    // A kind added to PostingRange answers false until it is named here.
    return range.kind == PostingRange::All || range.kind == PostingRange::Group ||
           range.kind == PostingRange::Extension;
}

QString postingSql(const QString& criterion) {
    // The join makes Dep_id available to the department criterion. It also means that an invoice
    // whose extension has no row in Table_03 is not posted.
    return QStringLiteral(
               "Update Invoices Set Posted=1 from Invoices INNER JOIN Table_03 ON "
               "Invoices.Ext = Table_03.Ext  ") +
           QStringLiteral(" Where ") +
           (criterion.isEmpty() ? QString() : u'(' + criterion + QStringLiteral(") And ")) +
           QStringLiteral("(Posted=0)");
}

QString postedCustomersSql() {
    return QStringLiteral(
        "SELECT Invoices.Cust_name FROM Invoices GROUP BY Invoices.Cust_name, Invoices.Posted "
        "HAVING (((Invoices.Posted)=1 AND Invoices.Cust_name <> '' )) ORDER BY "
        "Invoices.Cust_name");
}

QString killCondition(const KillRange& r) {
    // This part is present for every kind, so invoices tied to a hotel stay are left out even when
    // the range is All.
    QStringList parts{QStringLiteral("((Invoices.Rent_id=0) Or (Invoices.Rent_id Is Null))")};
    switch (r.kind) {
        case KillRange::All: break;
        case KillRange::Group:
            parts << QStringLiteral("Invoices.Invoice_id Between ") + number(r.first) +
                         QStringLiteral(" And ") + number(r.last);
            break;
        case KillRange::Period:
            parts << dateNumberRange(QStringLiteral("Invoice_date"), r.from, r.to);
            break;
        case KillRange::Extension:
            parts << QStringLiteral("Invoices.Ext = ") + number(r.ext);
            break;
    }
    if (!r.alsoPosted) parts << QStringLiteral("Posted=0");
    // Each part gets its own brackets, which keeps the And of a Between apart from the And that
    // joins the parts. Numbers 10 to 20 become (Invoices.Invoice_id Between 10 And 20) And
    // (Posted=0) behind the stay test.
    for (QString& p : parts) p = u'(' + p + u')';
    return QStringLiteral(" Where ") + parts.join(QStringLiteral(" And "));
}

QStringList killStatements(const QString& condition, bool deleteCalls) {
    // The calls are found through their invoice's number, so a call without an invoice is
    // never touched, whatever the condition says about a missing invoice.
    const QString ofInvoices =
        QStringLiteral("Calls.Invoice_id In (Select Invoices.Invoice_id From Invoices") +
        condition + u')';
    // The calls must come first: their subquery reads the invoices, and once those were deleted it
    // would find none and the calls would keep numbers of invoices that are gone. The condition
    // already starts with " Where ".
    return {deleteCalls ? QStringLiteral("Delete From Calls Where ") + ofInvoices
                        : QStringLiteral("Update Calls Set Invoice_id=Null Where ") + ofInvoices,
            QStringLiteral("Delete  From Invoices ") + condition};
}

QStringList deleteInvoiceStatements(qint64 n) {
    // Here the Cost of the calls is cleared too, whereas killStatements leaves it when it releases
    // calls. The Rent_id is not looked at, so this also deletes a hotel invoice.
    return {
        QStringLiteral("Update Calls Set Cost=Null, Invoice_id=Null Where Invoice_id=") + number(n),
        QStringLiteral("Delete From Invoices Where Invoice_id=") + number(n)};
}

}  // namespace quorvane
