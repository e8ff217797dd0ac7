// Invoice requests and answers on the wire: what the client sends is what the server reads,
// and a request that is not well formed is refused naming the member at fault.
#include "invoicing/invoice_request.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Each value goes through its writer and straight into the matching reader, so a member that the
// two sides name or format differently shows up as an error or a changed value. The three parts,
// for requests, deletion ranges and made invoices, are independent of each other.
TEST(InvoiceRequestJson, RoundTrips) {
    InvoiceRequest r;
    r.number = 15;
    r.nextFreeIfUsed = true;
    r.date = QDateTime(QDate(2015, 12, 12), QTime(14, 35));
    r.ext = 201;
    // Arabic letters and an apostrophe in one text: a conversion that loses non-Latin characters
    // or alters the quote would fail the comparison below.
    r.customer = QStringLiteral("سالم O'Neil");
    r.period = InvoicePeriod{QDate(2015, 12, 1), QDate(2015, 12, 31)};
    r.rentId = 230;
    r.roomId = QStringLiteral("105");
    const Result<InvoiceRequest> back = invoiceRequestFromJson(invoiceRequestJson(r));
    // The check has to stop the test, because the lines below read the value through back->, which
    // is there only on success.
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    EXPECT_EQ(back->number, 15);
    EXPECT_TRUE(back->nextFreeIfUsed);
    EXPECT_EQ(back->date, r.date);
    EXPECT_EQ(back->customer, r.customer);
    ASSERT_TRUE(back->period.has_value());
    EXPECT_EQ(back->period->last, QDate(2015, 12, 31));
    EXPECT_EQ(back->rentId, 230);
    EXPECT_EQ(back->roomId, QStringLiteral("105"));

    KillRange k = KillRange::period(QDate(2015, 1, 1), QDate(2015, 1, 31));
    k.alsoPosted = true;
    const Result<KillRange> kill = killRangeFromJson(killRangeJson(k));
    ASSERT_TRUE(kill.ok()) << kill.error().toStdString();
    EXPECT_EQ(kill->kind, KillRange::Period);
    EXPECT_EQ(kill->to, QDate(2015, 1, 31));
    EXPECT_TRUE(kill->alsoPosted);
    // A range without dates sends them as null.
    const Result<KillRange> all = killRangeFromJson(killRangeJson(KillRange()));
    ASSERT_TRUE(all.ok()) << all.error().toStdString();
    EXPECT_EQ(all->kind, KillRange::All);

    MadeInvoice made;
    made.made = true;
    made.number = 15;
    made.totals.addCall(5, Money::fromRaw(101234));
    // Worked through: 10.1234 plus the extra 5 is 15.1234, and rounding kind 2 lifts that to the
    // next half, 15.5, which is raw 155000 in ten-thousandths.
    made.totals.finish({2, kExtraAmount, Money::fromUnits(5)});
    made.callErrors << QStringLiteral("Call 7: no rules");
    const Result<MadeInvoice> madeBack = madeInvoiceFromJson(madeInvoiceJson(made));
    ASSERT_TRUE(madeBack.ok());
    EXPECT_EQ(madeBack->totals.grandTotal, Money::fromRaw(155000));
    EXPECT_EQ(madeBack->totals.international, Money::fromRaw(101234));
    EXPECT_EQ(madeBack->callErrors, made.callErrors);
}

// Each case changes one member of a request that is otherwise good, so the error text can only
// come from that member.
TEST(InvoiceRequestJson, RefusesMalformedRequests) {
    // The period stays unset here, which is what makes the "From" case a start without an end.
    const QJsonObject good = invoiceRequestJson([] {
        InvoiceRequest r;
        r.ext = 201;
        r.date = QDateTime(QDate(2015, 12, 12), QTime(9, 0));
        return r;
    }());
    struct Case {
        const char* member;
        QJsonValue value;
        const char* error;
    };
    const Case cases[] = {
        {"Ext", QStringLiteral("201; Delete From Calls"), "Ext must be a whole number"},
        {"Ext", 2.5, "Ext must be a whole number"},
        {"Number", QJsonValue(), "Number must be a whole number"},
        {"Date", QStringLiteral("12/12/2015"), "Date must be a date and time yyyy-MM-dd HH:mm:ss"},
        {"From", QStringLiteral("2015-12-01"), "From must be given with To"},
        {"Customer", 7, "Customer must be a text"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps the bad value of one case out of the next.
        QJsonObject json = good;
        json.insert(QLatin1String(c.member), c.value);
        const Result<InvoiceRequest> r = invoiceRequestFromJson(json);
        ASSERT_FALSE(r.ok()) << c.member;
        EXPECT_EQ(r.error().toStdString(), c.error);
    }
    QJsonObject kill = killRangeJson(KillRange());
    // An unknown kind must be an error. Falling back to the default range, All, would turn a
    // misspelt request into the widest deletion.
    kill.insert(QStringLiteral("Kind"), QStringLiteral("Everything"));
    EXPECT_FALSE(killRangeFromJson(kill).ok());
    kill.insert(QStringLiteral("Kind"), QStringLiteral("Period"));
    EXPECT_FALSE(killRangeFromJson(kill).ok());  // a period needs its dates
}

}  // namespace
}  // namespace quorvane
