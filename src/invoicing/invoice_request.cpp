// JSON forms of invoice requests and answers.
#include "invoice_request.h"

#include <QJsonArray>
#include <QJsonValue>

namespace quorvane {

namespace {

// Turns invoice requests, invoice results and kill ranges into JSON objects and back. Each writer
// has a matching reader, and a member renamed in one must be renamed in the other. The readers
// fetch their members through a Reader, which gives a neutral value for a bad member and remembers
// the first error. A struct is thus filled to the end and the error looked at once, before the
// struct may be returned.
const QString kDateTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDateForm = QStringLiteral("yyyy-MM-dd");

// Reads the members of one object; the first bad member is the error.
class Reader {
public:
    // Only a reference to the object is kept, so it must outlive the Reader.
    explicit Reader(const QJsonObject& json) : m_json(json) {}

    qint64 integer(const char* name, bool required = true) {
        const QJsonValue v = m_json.value(QLatin1String(name));
        if (v.isUndefined() && !required) return 0;
        // Accepts a number only if it survives the trip to an integer and back: 12 passes, 2.5
        // does not. A missing required member is not a number and fails here too.
        if (v.isDouble() && v.toDouble() == double(qint64(v.toDouble())))
            return qint64(v.toDouble());
        fail(name, "a whole number");
        return 0;
    }
    bool boolean(const char* name) {
        const QJsonValue v = m_json.value(QLatin1String(name));
        if (v.isUndefined()) return false;
        if (v.isBool()) return v.toBool();
        fail(name, "true or false");
        return false;
    }
    QString text(const char* name) {
        const QJsonValue v = m_json.value(QLatin1String(name));
        // Missing and null both read as empty text without an error, which makes every text member
        // optional.
        if (v.isUndefined() || v.isNull()) return {};
        if (v.isString()) return v.toString();
        fail(name, "a text");
        return {};
    }
    QDate date(const char* name) {
        const QString t = text(name);
        // An absent date is allowed and comes back invalid; only text that is present but does not
        // parse is an error.
        if (t.isEmpty()) return {};
        const QDate d = QDate::fromString(t, kDateForm);
        if (!d.isValid()) fail(name, "a date yyyy-MM-dd");
        return d;
    }
    QDateTime dateTime(const char* name) {
        // Unlike date(), an empty text fails here, so a date and time is always required.
        const QDateTime t = QDateTime::fromString(text(name), kDateTimeForm);
        if (!t.isValid()) fail(name, "a date and time yyyy-MM-dd HH:mm:ss");
        return t;
    }
    Money money(const char* name) {
        const Result<Money> m = Money::parse(text(name));
        if (!m) fail(name, "an amount");
        return m ? *m : Money();
    }
    void fail(const char* name, const char* what) {
        // Later errors are dropped, so the order in which a reader fetches its members decides
        // which one is named.
        if (m_error.isEmpty())
            m_error = QLatin1String(name) + QStringLiteral(" must be ") + QLatin1String(what);
    }
    const QString& error() const { return m_error; }

private:
    const QJsonObject& m_json;
    QString m_error;
};

// An unset date is written as null, which Reader::date takes back as an unset date without an
// error.
QJsonValue dateValue(const QDate& d) {
    return d.isValid() ? QJsonValue(d.toString(kDateForm)) : QJsonValue();
}

// The position in this table is the numeric value of KillRange::Kind in both directions, so the
// order must follow that enumeration.
const char* const kKillKinds[] = {"All", "Group", "Period", "Extension"};

}  // namespace

QJsonObject invoiceRequestJson(const InvoiceRequest& r) {
    QJsonObject json{{QStringLiteral("Number"), double(r.number)},
                     {QStringLiteral("NextFreeIfUsed"), r.nextFreeIfUsed},
                     {QStringLiteral("Date"), r.date.toString(kDateTimeForm)},
                     {QStringLiteral("Ext"), double(r.ext)},
                     {QStringLiteral("Customer"), r.customer},
                     {QStringLiteral("RentId"), double(r.rentId)},
                     {QStringLiteral("RoomId"), r.roomId}};
    // Without a period both members are left out, and the reader then leaves the period unset.
    if (r.period) {
        json.insert(QStringLiteral("From"), dateValue(r.period->first));
        json.insert(QStringLiteral("To"), dateValue(r.period->last));
    }
    return json;
}

Result<InvoiceRequest> invoiceRequestFromJson(const QJsonObject& json) {
    Reader in(json);
    InvoiceRequest r;
    r.number = in.integer("Number");
    r.nextFreeIfUsed = in.boolean("NextFreeIfUsed");
    r.date = in.dateTime("Date");
    r.ext = in.integer("Ext");
    r.customer = in.text("Customer");
    // May be missing and is then 0, no hotel stay; a null or a text still fails.
    r.rentId = in.integer("RentId", false);
    r.roomId = in.text("RoomId");
    const QDate from = in.date("From"), to = in.date("To");
    // Exactly one valid date is an error, since half a period would otherwise be read as no period
    // and bill all unbilled calls. If the other date was malformed, its own error came first and
    // stands.
    if (from.isValid() != to.isValid()) in.fail("From", "given with To");
    if (from.isValid() && to.isValid()) r.period = InvoicePeriod{from, to};
    if (!in.error().isEmpty()) return Result<InvoiceRequest>::failure(in.error());
    return r;
}

QJsonObject madeInvoiceJson(const MadeInvoice& made) {
    // Amounts travel as text because a JSON number is read as a double, which cannot hold a
    // fraction such as 0.1 exactly.
    const InvoiceTotals& t = made.totals;
    return QJsonObject{{QStringLiteral("Made"), made.made},
                       {QStringLiteral("Number"), double(made.number)},
                       {QStringLiteral("Calls"), t.calls},
                       {QStringLiteral("Cost_a"), t.local.toString()},
                       {QStringLiteral("Cost_b"), t.national.toString()},
                       {QStringLiteral("Cost_c"), t.international.toString()},
                       {QStringLiteral("Cost"), t.cost.toString()},
                       {QStringLiteral("Extra_cost"), t.extra.toString()},
                       {QStringLiteral("Total_cost"), t.grandTotal.toString()},
                       {QStringLiteral("CallErrors"), QJsonArray::fromStringList(made.callErrors)},
                       {QStringLiteral("HotelCharged"), made.hotelCharged},
                       {QStringLiteral("HotelError"), made.hotelError}};
}

Result<MadeInvoice> madeInvoiceFromJson(const QJsonObject& json) {
    Reader in(json);
    MadeInvoice made;
    made.made = in.boolean("Made");
    made.number = in.integer("Number");
    made.totals.calls = int(in.integer("Calls"));
    made.totals.local = in.money("Cost_a");
    made.totals.national = in.money("Cost_b");
    made.totals.international = in.money("Cost_c");
    made.totals.cost = in.money("Cost");
    made.totals.extra = in.money("Extra_cost");
    made.totals.grandTotal = in.money("Total_cost");
    made.hotelCharged = in.boolean("HotelCharged");
    made.hotelError = in.text("HotelError");
    // Read past the Reader, so this list cannot make the answer fail: a missing member gives no
    // entries, and an entry that is not text becomes an empty one.
    for (const QJsonValue& e : json.value(QStringLiteral("CallErrors")).toArray())
        made.callErrors << e.toString();
    if (!in.error().isEmpty()) return Result<MadeInvoice>::failure(in.error());
    return made;
}

QJsonObject killRangeJson(const KillRange& r) {
    return QJsonObject{{QStringLiteral("Kind"), QLatin1String(kKillKinds[r.kind])},
                       {QStringLiteral("First"), double(r.first)},
                       {QStringLiteral("Last"), double(r.last)},
                       {QStringLiteral("From"), dateValue(r.from)},
                       {QStringLiteral("To"), dateValue(r.to)},
                       {QStringLiteral("Ext"), double(r.ext)},
                       {QStringLiteral("AlsoPosted"), r.alsoPosted}};
}

Result<KillRange> killRangeFromJson(const QJsonObject& json) {
    Reader in(json);
    KillRange r;
    const QString kind = in.text("Kind");
    int k = 0;
    while (k < 4 && kind != QLatin1String(kKillKinds[k])) ++k;
    // k is 4 when no kind matched, including a missing one. The remainder below then keeps the
    // cast in range by giving kind 0, which does not get out because the error is returned at the
    // end.
    if (k == 4) in.fail("Kind", "All, Group, Period or Extension");
    r.kind = KillRange::Kind(k % 4);
    r.first = in.integer("First", false);
    r.last = in.integer("Last", false);
    r.from = in.date("From");
    r.to = in.date("To");
    r.ext = in.integer("Ext", false);
    r.alsoPosted = in.boolean("AlsoPosted");
    // The other kinds may leave the dates out, but a period needs both.
    if (r.kind == KillRange::Period && !(r.from.isValid() && r.to.isValid()))
        in.fail("From", "a date with To for a period");
    if (!in.error().isEmpty()) return Result<KillRange>::failure(in.error());
    return r;
}

}  // namespace quorvane
