// Calls rows as call records.
#include "stored_call.h"

#include <QDateTime>

namespace quorvane {

Result<CallRec> storedCall(const DataSet& rows, int row) {
    const auto value = [&](const char* field) {
        return rows.value(row, QString::fromLatin1(field));
    };
    const auto number = [&](const char* field) { return value(field).toInt(); };
    const auto text = [&](const char* field) {
        const QVariant v = value(field);
        return v.isNull() ? QString() : v.toString().trimmed();
    };
    CallRec call;
    call.CallType = number("Call_type");
    const QVariant date = value("Call_date");
    if (!date.isNull()) {
        const QDateTime at = date.toDateTime();
        if (at.isValid()) call.Date = DateTime::fromDateAndTime(at.date(), at.time());
    }
    call.Trunk = number("Trunk");
    call.Ext = number("Ext");
    call.Dur = number("Duration");
    call.Phone = text("Phone");
    call.CallKey = number("Call_key");
    call.Key_id = number("Key_id");
    call.Acc_code = number("Acc_code");
    call.Code_a = text("Code_a");
    call.Code_b = text("Code_b");
    call.Tariff_Type = number("Tariff_Type");
    const QVariant tariff = value("Tariff");
    if (!tariff.isNull()) {
        const Result<Money> amount = Money::fromVariant(tariff);
        if (!amount)
            return Result<CallRec>::failure(QStringLiteral("Call %1: tariff %2")
                                                .arg(value("Call_id").toString(), amount.error()));
        call.Tariff = *amount;
    }
    return call;
}

}  // namespace quorvane
