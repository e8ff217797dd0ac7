// The sums of an invoice: sub-totals by call type, the extra cost and the rounded grand total.
#include "invoicing/invoice_totals.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

Money m(const char* text) {
    return Money::parse(QString::fromLatin1(text)).value();
}

TEST(InvoiceTotals, SubTotalsFollowTheCallType) {
    InvoiceTotals t;
    t.addCall(3, m("1.25"));
    t.addCall(4, m("3"));
    t.addCall(5, m("10.1234"));
    t.addCall(1, m("0"));    // incoming
    t.addCall(2, m("0.5"));  // internal: only in the total
    EXPECT_EQ(t.local, m("1.25"));
    EXPECT_EQ(t.national, m("3"));
    EXPECT_EQ(t.international, m("10.1234"));
    EXPECT_EQ(t.cost, m("14.8734"));
    EXPECT_EQ(t.calls, 5);
}

TEST(InvoiceTotals, ExtraCostAndRounding) {
    struct Case {
        const char* total;
        int extraType;
        const char* extra;
        int rounding;
        const char* wantExtra;
        const char* wantGrand;
    };
    const Case cases[] = {
        {"14.3734", 0, "10", 0, "0", "14.3734"},       // no extra cost, whatever the amount
        {"14.3734", 1, "10", 0, "1.4373", "15.8107"},  // 10% rounded to ten-thousandths
        {"14.3734", 2, "5", 0, "5", "19.3734"},
        {"14.3734", 2, "5", 2, "5", "19.5"},  // round to top half
        {"14.3734", 2, "5", 3, "5", "20"},    // round to top integer
        {"14.3734", 2, "5", 1, "5", "19"},    // remove fractions
        {"14.3734", 2, "5", 4, "5", "19"},    // normal rounding
        {"12.5", 0, "0", 2, "0", "12.5"},
        {"12.6", 0, "0", 2, "0", "13"},
        {"12.6", 0, "0", 4, "0", "13"},
        {"0.0003", 1, "50", 0, "0.0002", "0.0005"},  // 0.00015: ties to even
        {"14.3734", 9, "5", 0, "0", "14.3734"},      // unknown kind: no extra
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.total) + " type " + std::to_string(c.extraType) + " round " +
                     std::to_string(c.rounding));
        InvoiceTotals t;
        t.addCall(3, m(c.total));
        t.finish(InvoiceOptions{c.rounding, c.extraType, m(c.extra)});
        EXPECT_EQ(t.extra, m(c.wantExtra));
        EXPECT_EQ(t.grandTotal, m(c.wantGrand));
        EXPECT_EQ(t.cost, m(c.total));  // the extra never enters Cost
    }
}

}  // namespace
}  // namespace quorvane
