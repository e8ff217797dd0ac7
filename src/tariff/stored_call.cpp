// Calls rows as call records.
#include "stored_call.h"

#include <QDateTime>

namespace quorvane {

namespace {

// "yyyy-MM-dd HH:mm:ss" (a fraction and anything after the seconds are ignored), as the
// database gives dates back as text, without going through local time; nullopt for any other
// form.
std::optional<DateTime> dateTimeOfText(QStringView t) {
    // The length test comes first, so the separator checks and the digit reads up to position 18
    // stay inside the text. A date without a time is too short and gives nullopt.
    if (t.size() < 19 || t[4] != u'-' || t[7] != u'-' || (t[10] != u' ' && t[10] != u'T') ||
        t[13] != u':' || t[16] != u':')
        return std::nullopt;
    // Takes only the characters 0 to 9, so a sign or a space within a field rejects the text. "07"
    // goes 0, then 0 * 10 + 7 = 7.
    const auto digits = [&](int from, int count, int& out) {
        out = 0;
        for (int i = from; i < from + count; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9') return false;
            out = out * 10 + (c - u'0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!digits(0, 4, y) || !digits(5, 2, mo) || !digits(8, 2, d) || !digits(11, 2, h) ||
        !digits(14, 2, mi) || !digits(17, 2, s))
        return std::nullopt;
    const QDate date(y, mo, d);
    const QTime time(h, mi, s);
    // Digits alone do not make a date: 30 February or hour 24 gets this far and is turned down
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return DateTime::fromDateAndTime(date, time);
}

}  // namespace

StoredCallReader::StoredCallReader(const DataSet& rows) : m_rows(rows) {
    // The order is a contract with read(), which asks for columns by their position here: 0 is
    // Call_type, 12 Tariff, 13 Call_id. Add new names at the end.
    const char* const names[] = {"Call_type", "Call_date",   "Trunk",  "Ext",      "Duration",
                                 "Phone",     "Call_key",    "Key_id", "Acc_code", "Code_a",
                                 "Code_b",    "Tariff_Type", "Tariff", "Call_id"};
    for (int i = 0; i < kColumns; ++i)
        m_columns[i] = rows.fieldIndex(QString::fromLatin1(names[i]));
}

Result<CallRec> StoredCallReader::read(int row) const {
    const QVariantList& values = m_rows.rows.at(row);
    const auto value = [&](int column) {
        const int index = m_columns[column];
        // A column the query did not return has a negative index and reads as null, so numbers
        // become 0 and texts empty.
        return index < 0 ? QVariant() : values.at(index);
    };
    const auto number = [&](int column) { return value(column).toInt(); };
    const auto text = [&](int column) {
        const QVariant v = value(column);
        return v.isNull() ? QString() : v.toString().trimmed();
    };
    CallRec call;
    call.CallType = number(0);
    const QVariant date = value(1);
    if (!date.isNull()) {
        std::optional<DateTime> at;
        if (date.metaType().id() == QMetaType::QString) at = dateTimeOfText(date.toString());
        // Text in another form and values that are not text go through Qt's own conversion. If
        // that fails too, call.Date keeps its default and the read still succeeds.
        if (!at) {
            const QDateTime parsed = date.toDateTime();
            if (parsed.isValid()) at = DateTime::fromDateAndTime(parsed.date(), parsed.time());
        }
        if (at) call.Date = *at;
    }
    call.Trunk = number(2);
    call.Ext = number(3);
    call.Dur = number(4);
    call.Phone = text(5);
    call.CallKey = number(6);
    call.Key_id = number(7);
    call.Acc_code = number(8);
    call.Code_a = text(9);
    call.Code_b = text(10);
    call.Tariff_Type = number(11);
    const QVariant tariff = value(12);
    // A null tariff leaves the default, but one that cannot be converted fails the whole read,
    // with the Call_id in the message.
    if (!tariff.isNull()) {
        const Result<Money> amount = Money::fromVariant(tariff);
        if (!amount)
            return Result<CallRec>::failure(
                QStringLiteral("Call %1: tariff %2").arg(value(13).toString(), amount.error()));
        call.Tariff = *amount;
    }
    return call;
}

Result<CallRec> storedCall(const DataSet& rows, int row) {
    // Looks up the column names again on every call; for many rows, keep one StoredCallReader.
    return StoredCallReader(rows).read(row);
}

}  // namespace quorvane
