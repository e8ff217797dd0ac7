// The sums of one invoice: its calls' costs by call type, the extra cost and the rounded grand
// total, formed exactly in ten-thousandths.
#pragma once

#include "common/money.h"
#include "common/setup_data.h"

#include <cstdint>

namespace quorvane {

// Kinds of extra cost (setting "ExtraCostType").
enum InvoiceExtraKind : int32_t { kNoExtraCost = 0, kExtraPercentage = 1, kExtraAmount = 2 };

// The invoice settings the sums depend on.
struct InvoiceOptions {
    int32_t rounding = 0;       // "Rounding": the mode of ApplyCostRounding
    int32_t extraCostType = 0;  // "ExtraCostType"
    Money extraCost;            // "ExtraCost": a percentage (type 1) or an amount (type 2)

    static InvoiceOptions of(const TSetupDataRec& settings);
};

struct InvoiceTotals {
    Money local;          // Cost_a: calls of type 3
    Money national;       // Cost_b: calls of type 4
    Money international;  // Cost_c: calls of type 5
    Money cost;           // Cost: every call, whatever its type
    Money extra;          // Extra_cost
    Money grandTotal;     // Total_cost
    int calls = 0;        // calls added

    // Adds one call's cost to its type's sub-total and to the total.
    void addCall(int32_t callType, Money callCost);
    // The extra cost of the total and the grand total: total + extra rounded by the options.
    void finish(const InvoiceOptions& options);
};

// The extra cost of a total: 0 for no extra cost (and for an unknown kind), total x percentage
// / 100 rounded to ten-thousandths for a percentage, the amount itself for an amount.
Money invoiceExtraCost(Money total, const InvoiceOptions& options);

}  // namespace quorvane
