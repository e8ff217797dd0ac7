// Classification of dialled numbers against the tariff key list.
#include "classify.h"

#include "costing_trace.h"

#include <QVarLengthArray>

namespace quorvane {
namespace {

// Decides whether a setting counts as not configured: a text of spaces only is treated like an
// empty one.
bool isBlank(const QString& s) {
    return s.trimmed().isEmpty();
}

// The whole text as a 32-bit integer, 0 when it is not one.
int32_t toInt32(QStringView digits) {
    // toInt also fails on overflow, so a digit string above 2147483647 gives 0 as well.
    bool ok = false;
    const int v = digits.toInt(&ok);
    return ok ? v : 0;
}

// An empty marker would be found at position 0 of every record, so both callers test
// isBlank(CallerID) first.
bool rawContains(QByteArrayView raw, const QString& marker) {
    const QByteArray m = marker.toLatin1();
    return QByteArrayView(raw).indexOf(m) >= 0;
}

// Starts a trace of one classification: what it classifies and, for a look-up, the route.
void beginTrace(KeyLookupTrace* trace, const QString& number, KeyRoute route = KeyRoute::None,
                const QString& prefix = QString(), int longestCode = 0) {
    // The trace is optional: every look-up hands its pointer on unchecked, and the null test is
    // made here and in endTrace. The reset that follows drops what an earlier classification left
    // in a reused trace.
    if (!trace) return;
    *trace = KeyLookupTrace();
    trace->classified = true;
    trace->number = number;
    trace->route = route;
    trace->prefix = prefix;
    trace->longestCode = longestCode;
}

// Ends a trace with its outcome, the key found (if any) and the call as classified.
void endTrace(KeyLookupTrace* trace, KeyOutcome outcome, const CallRec& call,
              const TariffKey* key = nullptr, int codeLength = 0) {
    if (!trace) return;
    trace->outcome = outcome;
    // Without a match the key keeps the default that beginTrace gave it. The call's fields are
    // read below, so endTrace has to come after the last change to call.
    if (key) trace->key = *key;
    trace->codeLength = codeLength;
    trace->CallType = call.CallType;
    trace->Tariff = call.Tariff;
    trace->Tariff_Type = call.Tariff_Type;
}

// The prefix search shared by the international and national look-ups.
void lookupWithPrefix(const TariffKeyList& keys, const QString& prefix, int32_t type, int maxLen,
                      const QString& number, CallRec& call, KeyLookupTrace* trace) {
    beginTrace(trace, number,
               type == kCallInternational ? KeyRoute::International : KeyRoute::National, prefix,
               maxLen);
    // The prefix is removed by length alone, without a comparison, so the number must already be
    // known to start with it. ClassifyOutgoingNumber checks this before it chooses a route.
    const QStringView rest = QStringView(number).mid(prefix.size());
    call.CallType = type;
    call.Phone = number;
    // Tries the longest code first, so the most specific key wins. With prefix "00", maxLen 3 and
    // number "00441234", "441" is tried before "44"; if only "44" is a key, CallKey becomes 44 and
    // Phone "1234".
    for (int len = maxLen; len >= 1; --len) {
        const QStringView candidate = rest.left(len);
        const TariffKey* key = keys.find(type, candidate);
        if (!key) continue;
        call.Key_id = key->Key_id;
        call.CallKey = toInt32(candidate);
        call.Phone = rest.size() > len ? rest.mid(len).toString() : QString();
        call.Tariff = key->Cost;
        call.Tariff_Type = key->Cost_Type;
        endTrace(trace, KeyOutcome::Matched, call, key, len);
        return;
    }
    // No key matched: CallType stays as the prefix decided and Phone keeps the whole number,
    // prefix included. Key_id 0 is also what tells StoredPhone that nothing was cut off.
    call.Key_id = 0;
    call.CallKey = 0;
    call.Tariff = Money();
    call.Tariff_Type = 0;
    endTrace(trace, KeyOutcome::NoKey, call);
}

}  // namespace

// Keeps the ASCII digits, then removes the outgoing prefix once, then limits the length. Field "9
// 0044-123" with prefix "9" and maxDigits 4 becomes "90044123", then "0044123", then "0044".
QString PrepareDialledNumber(QByteArrayView phoneField, const QString& outgoingPrefix,
                             int maxDigits) {
    // Collected in a local buffer first so that the result is made with one allocation.
    QVarLengthArray<char16_t, 64> digits;
    for (const char c : phoneField)
        if (c >= '0' && c <= '9') digits.append(static_cast<char16_t>(c));
    QStringView view(digits.constData(), digits.size());
    if (!isBlank(outgoingPrefix) && view.startsWith(outgoingPrefix))
        view = view.mid(outgoingPrefix.size());
    // Cutting after the prefix is removed keeps the prefix from using up the limit. A negative
    // maxDigits means no limit, while 0 leaves an empty text.
    if (maxDigits >= 0 && view.size() > maxDigits) view = view.left(maxDigits);
    return view.toString();
}

void LookupInternationalKey(const TariffKeyList& keys, const TSetupDataRec& settings,
                            const QString& number, CallRec& call, KeyLookupTrace* trace) {
    lookupWithPrefix(keys, settings.IntLPrefix, kCallInternational, keys.MaxInternationalCodeLen(),
                     number, call, trace);
}

void LookupNationalKey(const TariffKeyList& keys, const TSetupDataRec& settings,
                       const QString& number, CallRec& call, KeyLookupTrace* trace) {
    lookupWithPrefix(keys, settings.NatPrefix, kCallNational, keys.MaxNationalCodeLen(), number,
                     call, trace);
}

void LookupLocalKey(const TariffKeyList& keys, const TSetupDataRec& settings, const QString& number,
                    CallRec& call, KeyLookupTrace* trace) {
    beginTrace(trace, number, KeyRoute::Local, QString(), keys.MaxLocalCodeLen());
    call.Phone = number;
    // Codes are compared with the start of the whole number, as this route has no prefix to
    // remove, and Phone stays uncut on a match. Length counts before type: a two-digit local code
    // beats a one-digit incoming one.
    for (int len = keys.MaxLocalCodeLen(); len >= 1; --len) {
        const QStringView candidate = QStringView(number).left(len);
        // For codes of equal length an incoming key wins over an internal one, and that over
        // a local one.
        for (int32_t type = 1; type <= 3; ++type) {
            const TariffKey* key = keys.find(type, candidate);
            if (!key) continue;
            call.CallType = key->Key_Type;
            call.Key_id = key->Key_id;
            call.Tariff = key->Cost;
            call.Tariff_Type = key->Cost_Type;
            endTrace(trace, KeyOutcome::Matched, call, key, len);
            return;
        }
    }
    const int32_t asNumber = toInt32(number);
    // Reached only when no key matched, so a key takes precedence over the extension range. Both
    // ends are included: with ExtStart 100 and ExtEnd 199, the numbers 100 and 199 are internal,
    // provided the call has trunk 0.
    if (settings.UseInternalCalls && call.Trunk == 0 && settings.ExtStart <= asNumber &&
        asNumber <= settings.ExtEnd) {
        call.CallType = kCallInternal;
        call.Tariff = Money();
        call.Tariff_Type = 0;
        call.Key_id = 0;
        endTrace(trace, KeyOutcome::InternalRange, call);
        return;
    }
    // The fallback for every remaining number: a local call whose cost comes from the settings
    // instead of a key.
    call.CallType = kCallLocal;
    call.Tariff = settings.LocalCost;
    call.Tariff_Type = 0;
    call.Key_id = 0;
    endTrace(trace, KeyOutcome::LocalTariff, call);
}

void ClassifyOutgoingNumber(const TariffKeyList& keys, const TSetupDataRec& settings,
                            const QString& number, CallRec& call, KeyLookupTrace* trace) {
    // The international prefix has to be tested first, because the national one may be its
    // beginning: with "00" and "0", the number "0044123" starts with both and would otherwise be
    // looked up as national.
    if (number.startsWith(settings.IntLPrefix))
        LookupInternationalKey(keys, settings, number, call, trace);
    else if (!isBlank(settings.NatPrefix) && number.startsWith(settings.NatPrefix))
        LookupNationalKey(keys, settings, number, call, trace);
    else
        LookupLocalKey(keys, settings, number, call, trace);
}

// Here a configured CallerID that is absent from the line stops the look-up and leaves CallType as
// the caller set it. ClassifyDialledNumber goes on to the outgoing look-up in that case.
void ClassifyMarkedNumber(const TariffKeyList& keys, const TSetupDataRec& settings,
                          const QString& number, QByteArrayView line, CallRec& call,
                          KeyLookupTrace* trace) {
    call.Phone = number;
    if (number.isEmpty()) {
        call.CallType = kCallIncoming;
        beginTrace(trace, number);
        endTrace(trace, KeyOutcome::EmptyNumber, call);
    } else if (isBlank(settings.CallerID)) {
        ClassifyOutgoingNumber(keys, settings, number, call, trace);
    } else if (rawContains(line, settings.CallerID)) {
        call.CallType = kCallIncoming;
        beginTrace(trace, number);
        endTrace(trace, KeyOutcome::CallerId, call);
    } else {
        beginTrace(trace, number);
        endTrace(trace, KeyOutcome::NotLookedUp, call);
    }
}

void ClassifyDialledNumber(const TariffKeyList& keys, const TSetupDataRec& settings,
                           const QString& number, QByteArrayView rawRecord, CallRec& call,
                           KeyLookupTrace* trace) {
    call.Phone = number;
    if (number.isEmpty() || call.CallType == kCallIncoming ||
        (!isBlank(settings.CallerID) && rawContains(rawRecord, settings.CallerID))) {
        // Has to be read before CallType is overwritten, or the trace could not tell a call that
        // arrived marked as incoming from one recognised by its CallerID.
        const bool marked = call.CallType == kCallIncoming;
        call.CallType = kCallIncoming;
        if (trace) {
            beginTrace(trace, number);
            endTrace(trace,
                     number.isEmpty() ? KeyOutcome::EmptyNumber
                     : marked         ? KeyOutcome::MarkedIncoming
                                      : KeyOutcome::CallerId,
                     call);
        }
        return;
    }
    ClassifyOutgoingNumber(keys, settings, number, call, trace);
}

QString StoredPhone(const CallRec& call, const TSetupDataRec& settings) {
    QString phone = call.Phone;
    // Puts back the prefix and code that lookupWithPrefix cut from Phone: with NatPrefix "0",
    // CallKey 30 and Phone "1234" the result is "0301234". Other call types, and calls without a
    // key, still hold the full number.
    if (settings.UseRawData && call.Key_id != 0) {
        if (call.CallType == kCallNational)
            phone = settings.NatPrefix + QString::number(call.CallKey) + call.Phone;
        else if (call.CallType == kCallInternational)
            phone = settings.IntLPrefix + QString::number(call.CallKey) + call.Phone;
    }
    // The limit applies after the prefix and code are back, so an overlong number loses its last
    // digits, not its first.
    phone.truncate(15);
    return phone;
}

}  // namespace quorvane
