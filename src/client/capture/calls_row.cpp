// The Calls row of a captured call.
#include "calls_row.h"

#include "common/sql_literal.h"

#include <QDateTime>
#include <QTime>

namespace quorvane {

// Turns a captured call and its store decision into the field values of a Calls row, and builds
// the conditions that find such a row again. callsRowOf and both criteria functions take the time
// from callTimeOf and cut the phone to 15 characters; a change to one side only would make stored
// calls look missing. sameCallCriteria ties the match to the call's number, while
// storedCallCriteria uses the day instead, for when the number is not known.
QHash<QString, QVariant> callsRowOf(const CallRec& call, const StoreDecision& decision) {
    QHash<QString, QVariant> row;
    row.insert(QStringLiteral("Call_id"), QVariant::fromValue<qlonglong>(decision.callId));
    // A call without a date leaves the field out; storedCallCriteria has its own branch for that
    // case.
    if (!call.Date.isNull())
        row.insert(
            QStringLiteral("Call_date"),
            QDateTime(call.Date.date(), QTime::fromMSecsSinceStartOfDay(call.Date.msecsOfDay())));
    row.insert(QStringLiteral("Call_time"), callTimeOf(call));
    row.insert(QStringLiteral("Call_type"), call.CallType);
    row.insert(QStringLiteral("Call_key"), call.CallKey);
    row.insert(QStringLiteral("Key_id"), call.Key_id);
    row.insert(QStringLiteral("Phone"), decision.storedPhone.left(15));
    row.insert(QStringLiteral("Duration"), call.Dur);
    row.insert(QStringLiteral("Trunk"), call.Trunk);
    row.insert(QStringLiteral("Ext"), call.Ext);
    row.insert(QStringLiteral("Tariff"), call.Tariff.toString());
    row.insert(QStringLiteral("Tariff_Type"), call.Tariff_Type);
    if (call.Acc_code > 0) {
        row.insert(QStringLiteral("Acc_code"), call.Acc_code);
        if (decision.fixedReceiver) row.insert(QStringLiteral("Acc_ext"), call.Acc_ext);
    }
    if (decision.fixedReceiver) row.insert(QStringLiteral("Con_Code"), call.ConditionCode);
    if (!call.Code_a.trimmed().isEmpty())
        row.insert(QStringLiteral("Code_a"), call.Code_a.left(10));
    if (!call.Code_b.trimmed().isEmpty())
        row.insert(QStringLiteral("Code_b"), call.Code_b.left(10));
    return row;
}

namespace {

// Ext, Trunk, Duration, Call_time, Call_type and Phone of a call.
QString callFieldsCriteria(const CallRec& call, const QString& storedPhone) {
    // The phone is the only text value here, so it alone goes through sqlQuote; the others are
    // numbers.
    return QStringLiteral("Ext=") + QString::number(call.Ext) + QStringLiteral(" and Trunk=") +
           QString::number(call.Trunk) + QStringLiteral(" and Duration=") +
           QString::number(call.Dur) + QStringLiteral(" and Call_time=") +
           QString::number(callTimeOf(call)) + QStringLiteral(" and Call_type=") +
           QString::number(call.CallType) + QStringLiteral(" and Phone=") +
           sqlQuote(storedPhone.left(15));
}

}  // namespace

QString sameCallCriteria(const CallRec& call, const StoreDecision& decision) {
    return QStringLiteral("Call_id=") + QString::number(decision.callId) + QStringLiteral(" and ") +
           callFieldsCriteria(call, decision.storedPhone);
}

QString storedCallCriteria(const CallRec& call, const QString& storedPhone) {
    // Style 112 gives yyyymmdd and so drops the time of day that callsRowOf writes into Call_date.
    // A call of 5 March 2024, 14:07 is looked for with '20240305' here and Call_time=1407 below.
    const QString day = call.Date.isNull()
                            ? QStringLiteral("Call_date is null")
                            : QStringLiteral("convert(varchar, Call_date, 112)='") +
                                  call.Date.date().toString(QStringLiteral("yyyyMMdd")) + u'\'';
    return day + QStringLiteral(" and ") + callFieldsCriteria(call, storedPhone);
}

}  // namespace quorvane
