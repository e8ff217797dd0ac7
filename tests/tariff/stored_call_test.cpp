// Calls rows read back as call records for costing.
#include "tariff/stored_call.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

DataSet callsRows() {
    DataSet rows;
    // The values in the rows below follow this order, so a field added or moved here must be moved
    // in all three rows as well.
    rows.fields = {"Call_id",  "Call_date", "Call_type", "Trunk",      "Ext",
                   "Duration", "Phone",     "Call_key",  "Key_id",     "Acc_code",
                   "Code_a",   "Code_b",    "Tariff",    "Tariff_Type"};
    // A complete row, the tariff as the database's double.
    rows.rows.append({7, QDateTime(QDate(2026, 3, 9), QTime(14, 5, 30)), 5, 3, 204, 95,
                      QStringLiteral("4471234 "), 44, 12, 31, QStringLiteral("A1"),
                      QStringLiteral(" B2"), 0.15, 1});
    // Nulls where the table allows them.
    rows.rows.append({8, QVariant(), 3, 0, 205, 10, QVariant(), 0, 0, QVariant(), QVariant(),
                      QVariant(), QVariant(), 0});
    // A tariff that is not an amount.
    rows.rows.append({9, QVariant(), 3, 0, 205, 10, QVariant(), 0, 0, QVariant(), QVariant(),
                      QVariant(), QStringLiteral("x"), 0});
    return rows;
}

TEST(StoredCall, FillsTheCallRecordFromTheRow) {
    const DataSet rows = callsRows();
    const Result<CallRec> call = storedCall(rows, 0);
    ASSERT_TRUE(call.ok()) << call.error().toStdString();
    EXPECT_EQ(call->Date.toString(), QStringLiteral("2026-03-09 14:05:30"));
    EXPECT_EQ(call->CallType, 5);
    EXPECT_EQ(call->Trunk, 3);
    EXPECT_EQ(call->Ext, 204);
    EXPECT_EQ(call->Dur, 95);
    EXPECT_EQ(call->Phone, QStringLiteral("4471234"));
    EXPECT_EQ(call->CallKey, 44);
    EXPECT_EQ(call->Key_id, 12);
    EXPECT_EQ(call->Acc_code, 31);
    EXPECT_EQ(call->Code_a, QStringLiteral("A1"));
    EXPECT_EQ(call->Code_b, QStringLiteral("B2"));
    // 0.15 has no exact value as a double, yet the amount must come out as exactly 1500
    // ten-thousandths.
    EXPECT_EQ(call->Tariff, Money::fromRaw(1500));
    EXPECT_EQ(call->Tariff_Type, 1);
}

TEST(StoredCall, NullsLeaveFieldsEmptyAndABadTariffNamesTheCall) {
    const DataSet rows = callsRows();
    // Row 1 has nulls for the date, phone, account code, both codes and the tariff. A null tariff
    // becomes a zero amount and is not an error.
    const Result<CallRec> call = storedCall(rows, 1);
    ASSERT_TRUE(call.ok());
    EXPECT_TRUE(call->Date.isNull());
    EXPECT_TRUE(call->Phone.isEmpty());
    EXPECT_EQ(call->Acc_code, 0);
    EXPECT_EQ(call->Tariff, Money());
    // A tariff that is present but cannot be read fails the whole record, so the call is not
    // costed at zero by mistake.
    const Result<CallRec> bad = storedCall(rows, 2);
    ASSERT_FALSE(bad.ok());
    // The message gives the row's Call_id, 9, and not its index, 2, so the call can be found in
    // the table.
    EXPECT_TRUE(bad.error().startsWith(QStringLiteral("Call 9:"))) << bad.error().toStdString();
}

}  // namespace
}  // namespace quorvane
