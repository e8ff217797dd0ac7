// The in-memory call record built by the receivers and filled by classification and
// costing, and the call format that says where each field sits in a record image.
#pragma once

#include "date_time.h"
#include "money.h"

#include <QString>

#include <cstdint>

namespace quorvane {

// Call types (code list 1).
enum CallTypeCode : int32_t {
    kCallIncoming = 1,
    kCallInternal = 2,
    kCallLocal = 3,
    kCallNational = 4,
    kCallInternational = 5,
};

// Charge types (code list 3).
enum ChargeTypeCode : int32_t {
    kChargeByDuration = 0,
    kChargeFixedDiscountable = 1,
    kChargeFixedNotDiscountable = 2,
};

struct CallRec {
    int32_t ConditionCode = 0;  // list 8: 1 normal, 2 no answer, 3 busy; 0 when not reported
    int32_t CallType = 0;       // list 1
    DateTime Date;              // day and time of the call (start, or end for start/end pairs)
    int32_t Trunk = 0;          // external line
    int32_t Ext = 0;            // extension the call belongs to
    int32_t Dur = 0;            // duration in seconds
    QString Phone;              // digits only, at most 15; subscriber part after classification
    int32_t CallKey = 0;        // matched key code as a number, 0 when none
    int32_t Key_id = 0;         // Key_id of the matched key, 0 when none
    int32_t Acc_code = 0;       // access code read from the record, 0 when none
    QString Code_a;             // free code 1
    QString Code_b;             // free code 2
    Money Tariff;               // price of the matched key or the local-call price
    int32_t Tariff_Type = 0;    // list 3
    int32_t Terms = 0;          // charged units, written by costing; never stored
    int32_t Acc_ext = 0;        // extension read from the record when an access code is present

    bool operator==(const CallRec&) const = default;
};

// The call's time of day as stored in Calls.Call_time and printed by the capture log:
// hour * 100 + minute (905 for 09:05); 0 when the call has no date.
inline int32_t callTimeOf(const CallRec& call) {
    if (call.Date.isNull()) return 0;
    const int minutes = call.Date.msecsOfDay() / 60000;
    return (minutes / 60) * 100 + minutes % 60;
}

// [0] is the first column (from 1), [1] the number of characters. Present when [0] > 0.
// Indexed from 0 here; the settings keys name them [1] and [2].
struct PosFormat {
    int16_t start = 0;
    int16_t length = 0;
    bool present() const { return start > 0; }
    bool operator==(const PosFormat&) const = default;
};

struct CallFormatRec {
    PosFormat Year;
    PosFormat Month;
    PosFormat Day;
    PosFormat Hour;
    PosFormat Min;
    PosFormat AmPm;
    PosFormat dHour;
    PosFormat DMin;  // keys and editor spell it "dMin"
    PosFormat dSec;
    PosFormat Ext;
    PosFormat Trunk;
    PosFormat AccessCode;
    PosFormat Phone;
    PosFormat Code_a;
    PosFormat Code_b;
    PosFormat FirstLineMark;   // [1] > 0 switches the first-line test on
    QString FirstLineMarkStr;  // text the first line of a record must contain
    bool UseSysDate = false;   // take today's date instead of Year, Month, Day
    bool UseSysTime = false;   // take the time of day instead of Hour, Min, AmPm
    int16_t DurFactor = 0;     // multiplier of the dSec value (1 in the settings defaults)
    bool TimeStyle24 = false;  // the hour is a 24-hour value; AmPm is ignored
    PosFormat Condition_Code;  // outcome letter (PBX type 8)

    bool operator==(const CallFormatRec&) const = default;
};

}  // namespace quorvane
