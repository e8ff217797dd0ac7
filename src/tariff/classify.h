// Classification of a dialled number: call type, tariff key, subscriber part, tariff and
// charge type, from the in-memory key list. It never fails.
#pragma once

#include "tariff_keys.h"

#include "common/call_rec.h"
#include "common/setup_data.h"

#include <QByteArrayView>
#include <QStringView>

namespace quorvane {

struct KeyLookupTrace;

// The digits "0".."9" of a phone field in order, with OutgoingPrefix removed once from the
// front when it is not blank and the digits begin with it, cut to maxDigits (15 for calls;
// a negative maxDigits keeps every digit).
QString PrepareDialledNumber(QByteArrayView phoneField, const QString& outgoingPrefix,
                             int maxDigits = 15);

// Each classification below also records, when given a trace (costing_trace.h), which way the
// number went, the code lengths searched and the key found or why there was none; without one
// it records nothing.

// Fills CallType, CallKey, Key_id, Phone, Tariff and Tariff_Type of call from the prepared
// number and the raw record text. A call already marked incoming (CallType 1) stays incoming.
// Reads call.Trunk for the internal-extension rule.
void ClassifyDialledNumber(const TariffKeyList& keys, const TSetupDataRec& settings,
                           const QString& number, QByteArrayView rawRecord, CallRec& call,
                           KeyLookupTrace* trace = nullptr);
// The same decision steps without the caller-ID and incoming-mark steps: the prefix and key
// look-ups that the event-style receivers run when no caller-ID marker is set.
void ClassifyOutgoingNumber(const TariffKeyList& keys, const TSetupDataRec& settings,
                            const QString& number, CallRec& call, KeyLookupTrace* trace = nullptr);
// The classification of the receivers whose caller-ID marker alone decides (event-style and
// start/end lines): call.Phone becomes number; an empty number is incoming; without a marker
// set the number goes through ClassifyOutgoingNumber; with one, the marker in line makes the
// call incoming and its absence leaves the call type as it is, with no key look-up.
void ClassifyMarkedNumber(const TariffKeyList& keys, const TSetupDataRec& settings,
                          const QString& number, QByteArrayView line, CallRec& call,
                          KeyLookupTrace* trace = nullptr);

void LookupInternationalKey(const TariffKeyList& keys, const TSetupDataRec& settings,
                            const QString& number, CallRec& call, KeyLookupTrace* trace = nullptr);
void LookupNationalKey(const TariffKeyList& keys, const TSetupDataRec& settings,
                       const QString& number, CallRec& call, KeyLookupTrace* trace = nullptr);
void LookupLocalKey(const TariffKeyList& keys, const TSetupDataRec& settings, const QString& number,
                    CallRec& call, KeyLookupTrace* trace = nullptr);

// The text stored in Calls.Phone: Phone, or with UseRawData and a matched key, the national
// or international prefix + the key code + Phone. A number with no key already holds its
// prefix and is stored as it is. Cut to 15 characters.
QString StoredPhone(const CallRec& call, const TSetupDataRec& settings);

}  // namespace quorvane
