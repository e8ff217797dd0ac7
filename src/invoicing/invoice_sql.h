// The SQL texts of invoicing: which calls an invoice bills, which extensions bulk generation
// visits, the invoices of one day, and the criteria of posting and bulk deletion. Every value
// enters as a number, a date or a quoted literal, so no entered text can change a statement.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvane {

// Whole days, both ends included.
struct InvoicePeriod {
    QDate first;
    QDate last;
};

// The extensions that have unbilled calls (Ext, and Name_a and Name_e from Table_03 when the
// directory has them), in order.
QString unbilledExtensionsSql();

// " And ((Invoice_id Is Null) Or (Invoice_id=0))": the calls not billed yet.
QString unbilledCallsTail();

// The condition on Calls of one invoice: "(Ext = E)", with a period preceded by
// "(Call_date Between '<first> 00:00:00' And '<last> 23:59:59') And ", followed by
// unbilledCallsTail().
QString invoiceCallsCriteria(qint64 ext, const std::optional<InvoicePeriod>& period);
// The calls of criteria with the columns costing reads, in the order of the calls' numbers.
QString invoiceCallsSql(const QString& criteria);

// Which extensions bulk generation visits.
struct BulkRange {
    enum Kind { All, Group, Department } kind = All;
    qint64 first = 0, last = 0;  // Group: first and last extension
    qint64 department = 0;       // Department: item of list 4

    static BulkRange group(qint64 first, qint64 last) {
        BulkRange r;
        r.kind = Group;
        r.first = first;
        r.last = last;
        return r;
    }
    static BulkRange ofDepartment(qint64 department) {
        BulkRange r;
        r.kind = Department;
        r.department = department;
        return r;
    }
};
// The query of the extensions with unbilled calls (Ext, Name_a, Name_e from Calls joined to
// Table_03), its marker "@" replaced by the range's condition.
QString bulkExtensionsSql(const BulkRange& range);
// The same query with its marker, as the bulk window's text holder keeps it.
QString bulkExtensionsTemplate();

// " Select * From Invoices  Where (convert (varchar, Invoice_date,112)='yyyymmdd' )  Order By
// Invoice_date, Invoice_id ": the invoices of one day.
QString invoicesOfDaySql(const QDate& day);

// A date number: year * 10000 + month * 100 + day.
int invoiceDateNumber(const QDate& day);

// The invoices posting marks.
struct PostingRange {
    enum Kind { All, Group, Extension, Customer, Period, Department } kind = All;
    qint64 first = 0, last = 0;  // Group: invoice numbers
    qint64 ext = 0;              // Extension
    QString customer;            // Customer
    QDate from, to;              // Period
    qint64 department = 0;       // Department

    static PostingRange group(qint64 first, qint64 last) {
        PostingRange r;
        r.kind = Group;
        r.first = first;
        r.last = last;
        return r;
    }
    static PostingRange extension(qint64 ext) {
        PostingRange r;
        r.kind = Extension;
        r.ext = ext;
        return r;
    }
    static PostingRange ofCustomer(QString customer) {
        PostingRange r;
        r.kind = Customer;
        r.customer = std::move(customer);
        return r;
    }
    static PostingRange period(QDate from, QDate to) {
        PostingRange r;
        r.kind = Period;
        r.from = from;
        r.to = to;
        return r;
    }
    static PostingRange ofDepartment(qint64 department) {
        PostingRange r;
        r.kind = Department;
        r.department = department;
        return r;
    }
};
// The criterion on Invoices (and Table_03 for a department); empty for all.
QString postingCriterion(const PostingRange& range);
// Whether the range is counted before posting (all, a group, an extension).
bool postingCountsFirst(const PostingRange& range);
// "Update Invoices Set Posted=1 from Invoices INNER JOIN Table_03 ON ..." with the criterion
// and "(Posted=0)": only invoices whose extension is in Table_03 are posted.
QString postingSql(const QString& criterion);
// The customers that have posted invoices, by name.
QString postedCustomersSql();

// The invoices bulk deletion removes. Hotel guests' invoices are never among them.
struct KillRange {
    enum Kind { All, Group, Period, Extension } kind = All;
    qint64 first = 0, last = 0;  // Group
    QDate from, to;              // Period
    qint64 ext = 0;              // Extension
    bool alsoPosted = false;     // "Also delete posted invoices"

    static KillRange group(qint64 first, qint64 last) {
        KillRange r;
        r.kind = Group;
        r.first = first;
        r.last = last;
        return r;
    }
    static KillRange period(QDate from, QDate to) {
        KillRange r;
        r.kind = Period;
        r.from = from;
        r.to = to;
        return r;
    }
    static KillRange extension(qint64 ext) {
        KillRange r;
        r.kind = Extension;
        r.ext = ext;
        return r;
    }
};
// " Where " + the parts in parentheses joined with " And ".
QString killCondition(const KillRange& range);
// The statements of bulk deletion in order: the invoices' calls deleted (deleteCalls) or
// released (Invoice_id set to NULL, costs kept), then the invoices.
QStringList killStatements(const QString& condition, bool deleteCalls);

// Releasing an invoice's calls (uncosted and unbilled again) and deleting the invoice.
QStringList deleteInvoiceStatements(qint64 number);

}  // namespace quorvane
