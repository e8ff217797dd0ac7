// The row of table Calls that a captured call becomes, and the condition that finds that very
// row again (a replay after an uncertain store recognises its own call by it).
#pragma once

#include "capture/call_spool.h"
#include "common/call_rec.h"

#include <QHash>
#include <QString>
#include <QVariant>

namespace quorvane {

// Field values for ClientDataSet::appendRow: Call_id, Call_date (day and time), Call_time
// (hour * 100 + minute, 0 without a date), Call_type, Call_key, Key_id, Phone (the stored
// number, cut to 15), Duration, Trunk, Ext, Tariff, Tariff_Type; Acc_code only when above 0
// and, for the fixed-position receiver, Acc_ext with it; Con_Code only for the fixed-position
// receiver; Code_a and Code_b only when not blank (cut to 10). Cost and Invoice_id are left
// to costing and invoicing.
QHash<QString, QVariant> callsRowOf(const CallRec& call, const StoreDecision& decision);

// Criteria matching the stored row of call under its decided number: Call_id, Ext, Trunk,
// Duration, Call_time, Call_type and Phone.
QString sameCallCriteria(const CallRec& call, const StoreDecision& decision);

// Criteria matching any stored row of call, whatever its number: the day of Call_date,
// Call_time, Ext, Trunk, Duration, Call_type and Phone (the stored number).
QString storedCallCriteria(const CallRec& call, const QString& storedPhone);

}  // namespace quorvane
