// Sums of an invoice.
#include "invoice_totals.h"

#include "tariff/costing.h"

namespace quorvane {

// Builds an invoice's sums in two stages: addCall is run for each call, then finish derives the
// extra cost and grand total, so a call added later would be missing from both.
InvoiceOptions InvoiceOptions::of(const TSetupDataRec& settings) {
    return InvoiceOptions{settings.Rounding, settings.ExtraCostType, settings.ExtraCost};
}

void InvoiceTotals::addCall(int32_t callType, Money callCost) {
    switch (callType) {
        case 3: local += callCost; break;
        case 4: national += callCost; break;
        case 5: international += callCost; break;
        // Other types count in cost alone, so the three sub-totals can add up to less than cost.
        default: break;
    }
    cost += callCost;
    ++calls;
}

void InvoiceTotals::finish(const InvoiceOptions& options) {
    extra = invoiceExtraCost(cost, options);
    grandTotal = ApplyCostRounding(cost + extra, options.rounding);
}

Money invoiceExtraCost(Money total, const InvoiceOptions& options) {
    switch (options.extraCostType) {
        // For example, 15 percent of 20.00 is 20 * 15 / 100 = 3.00.
        case kExtraPercentage:
            // One product in extended precision, rounded once to ten-thousandths.
            return Money::fromLongDouble(total.toLongDouble() * options.extraCost.toLongDouble() /
                                         100);
        case kExtraAmount: return options.extraCost;
        default: return Money();
    }
}

}  // namespace quorvane
