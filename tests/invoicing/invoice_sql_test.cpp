// The SQL texts of invoicing, run on a real database in invoice_store_test; here the texts that
// the windows and other peers rely on word for word.
#include "invoicing/invoice_sql.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Lets the comparisons with plain literals work and print readable text when they fail.
std::string s(const QString& q) {
    return q.toStdString();
}

// A call counts as unbilled when its Invoice_id is Null or 0, so both forms must stay in the
// criterion, with or without a period.
TEST(InvoiceSql, CallsOfAnInvoice) {
    EXPECT_EQ(s(invoiceCallsCriteria(101, std::nullopt)),
              "(Ext = 101) And ((Invoice_id Is Null) Or (Invoice_id=0))");
    // Between includes both ends, so the last day has to run to 23:59:59 or its calls would be
    // left out.
    EXPECT_EQ(s(invoiceCallsCriteria(101, InvoicePeriod{QDate(2015, 12, 1), QDate(2015, 12, 31)})),
              "(Call_date Between '2015-12-01 00:00:00' And '2015-12-31 23:59:59') And "
              "(Ext = 101) And ((Invoice_id Is Null) Or (Invoice_id=0))");
}

TEST(InvoiceSql, BulkExtensionsByRange) {
    // With a default range no '@' may be left in the finished text, and Group By follows directly
    // on the fixed conditions.
    const QString all = bulkExtensionsSql(BulkRange{});
    EXPECT_FALSE(all.contains(u'@'));
    EXPECT_TRUE(all.contains(QStringLiteral("(Calls.Invoice_id = 0))\n\tGroup By")));
    // A range adds its criterion with And at the end of the conditions, before the line break that
    // precedes Group By.
    EXPECT_TRUE(bulkExtensionsSql(BulkRange::group(100, 199))
                    .contains(QStringLiteral("= 0)) And (Calls.Ext Between 100 And 199)\n")));
    EXPECT_TRUE(bulkExtensionsSql(BulkRange::ofDepartment(4))
                    .contains(QStringLiteral(" And (Table_03.Dep_id = 4)\n")));
}

TEST(InvoiceSql, PostingCriteria) {
    struct Case {
        PostingRange range;
        const char* criterion;
        // The answer expected from postingCountsFirst for this range.
        bool counted;
    };
    const PostingRange group = PostingRange::group(5, 9);
    const PostingRange ext = PostingRange::extension(101);
    const PostingRange customer = PostingRange::ofCustomer(QStringLiteral("O'Neil"));
    // The dates are compared as whole numbers in the form yyyymmdd, so 31 January 2015 becomes
    // 20150131 and the time of day plays no part.
    const PostingRange period = PostingRange::period(QDate(2015, 1, 1), QDate(2015, 1, 31));
    const PostingRange dept = PostingRange::ofDepartment(3);
    const Case cases[] = {
        {PostingRange{}, "", true},
        {group, "Invoice_id Between 5 And 9", true},
        {ext, "Invoices.Ext = 101", true},
        {customer, "Cust_name = 'O''Neil'", false},  // the quote cannot end the literal
        {period,
         "((CAST (CONVERT(varchar,Invoice_date,112) as INT )) Between 20150101 And 20150131) ",
         false},
        {dept, "Dep_id = 3", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s(postingCriterion(c.range)), c.criterion);
        EXPECT_EQ(postingCountsFirst(c.range), c.counted) << c.criterion;
    }
    // An empty criterion must leave no empty parentheses and no stray And, only the test for
    // unposted invoices.
    EXPECT_EQ(s(postingSql(QString())),
              "Update Invoices Set Posted=1 from Invoices INNER JOIN Table_03 ON Invoices.Ext = "
              "Table_03.Ext   Where (Posted=0)");
    EXPECT_EQ(s(postingSql(QStringLiteral("Dep_id = 3"))),
              "Update Invoices Set Posted=1 from Invoices INNER JOIN Table_03 ON Invoices.Ext = "
              "Table_03.Ext   Where (Dep_id = 3) And (Posted=0)");
}

// The Rent_id test comes first in each of these conditions, whatever the range, so an invoice with
// a rent number is not matched even when its number lies inside a group.
TEST(InvoiceSql, KillConditionNeverNamesHotelInvoices) {
    KillRange all;
    EXPECT_EQ(s(killCondition(all)),
              " Where (((Invoices.Rent_id=0) Or (Invoices.Rent_id Is Null))) And (Posted=0)");
    // Including posted invoices drops only the Posted=0 test; the Rent_id test stays.
    all.alsoPosted = true;
    EXPECT_EQ(s(killCondition(all)),
              " Where (((Invoices.Rent_id=0) Or (Invoices.Rent_id Is Null)))");
    const KillRange group = KillRange::group(3, 8);
    EXPECT_EQ(s(killCondition(group)),
              " Where (((Invoices.Rent_id=0) Or (Invoices.Rent_id Is Null))) And "
              "(Invoices.Invoice_id Between 3 And 8) And (Posted=0)");
}

}  // namespace
}  // namespace quorvane
