// The in-memory tariff key list and its readers.
#include "tariff_keys.h"

#include "common/csv.h"

namespace quorvane {
namespace {

// A digit string of at most 15 characters packed into one number, so that look-ups need no
// string building: the value times 16 plus the length (leading zeros stay distinct).
// Returns false for anything else.
bool packDigits(QStringView code, quint64* packed) {
    // The length goes into the low four bits of the packed number, so it must stay below 16. "007"
    // packs to 7 * 16 + 3 = 115 and "7" to 7 * 16 + 1 = 113. Empty text is refused here and left
    // to the slow scan in find.
    if (code.isEmpty() || code.size() > 15) return false;
    quint64 v = 0;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9') return false;
        v = v * 10 + (u - u'0');
    }
    *packed = v * 16 + static_cast<quint64>(code.size());
    return true;
}

// Surrounding blanks are accepted; empty text, a fraction or a value outside the int range fails.
// The error quotes the text untrimmed, as it stood in the file.
Result<int32_t> wholeField(const QString& text, const char* name, int line) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return Result<int32_t>::failure(QStringLiteral("line %1: %2 is not a whole number: \"%3\"")
                                            .arg(line)
                                            .arg(QLatin1String(name), text));
    return int32_t{v};
}

int32_t variantInt(const QVariant& v) {
    bool ok = false;
    const int i = v.toString().trimmed().toInt(&ok);
    if (ok) return i;
    return static_cast<int32_t>(v.toDouble());
}

}  // namespace

// The indexes hold positions in m_keys rather than pointers, so they stay right when the list is
// copied or moved. m_keys must not be reordered or shortened after this loop.
TariffKeyList::TariffKeyList(QList<TariffKey> keys) : m_keys(std::move(keys)) {
    for (int i = 0; i < m_keys.size(); ++i) {
        const TariffKey& k = m_keys[i];
        const int len = static_cast<int>(k.Key_Code.size());
        // A type outside 1..5 adds to no length limit and gets no entry in m_byTypeCode, but the
        // key is still indexed by Key_id and still found by the slow scan.
        switch (k.Key_Type) {
            case 1:
            case 2:
            case 3: m_maxLocal = std::max(m_maxLocal, len); break;
            case 4: m_maxNational = std::max(m_maxNational, len); break;
            case 5: m_maxInternational = std::max(m_maxInternational, len); break;
            default: break;
        }
        quint64 packed = 0;
        if (k.Key_Type >= 1 && k.Key_Type <= 5 && packDigits(k.Key_Code, &packed))
            m_byTypeCode[k.Key_Type - 1].insert(packed, i);  // first key of a pair wins
        if (!m_byId.contains(k.Key_id)) m_byId.insert(k.Key_id, i);
    }
}

// Type 4 with code "20" looks in slot 3 for 20 * 16 + 2 = 322. A miss there is final, because the
// constructor indexed each packable code of types 1..5. The pointer returned points into m_keys
// and is good only as long as this list.
const TariffKey* TariffKeyList::find(int32_t keyType, QStringView code) const {
    quint64 packed = 0;
    if (keyType >= 1 && keyType <= 5 && packDigits(code, &packed)) {
        const auto& index = m_byTypeCode[keyType - 1];
        const auto it = index.constFind(packed);
        return it == index.cend() ? nullptr : &m_keys[*it];
    }
    // Codes that are not short digit strings are rare; look them up the slow way.
    for (const TariffKey& k : m_keys)
        if (k.Key_Type == keyType && k.Key_Code == code) return &k;
    return nullptr;
}

const TariffKey* TariffKeyList::findById(int32_t keyId) const {
    const auto it = m_byId.constFind(keyId);
    return it == m_byId.cend() ? nullptr : &m_keys[*it];
}

Result<TariffKeyList> TariffKeyList::fromDataSet(const DataSet& rows) {
    // The order of these names fixes what col[0] to col[7] mean below. Positions are looked up by
    // name, so the query may return its columns in another order, but a missing one fails even
    // when there are no rows.
    const char* names[] = {"Key_id", "Key_Type", "Key_Code",  "Name_a",
                           "Name_e", "Cost",     "Cost_Type", "Group_id"};
    int col[8];
    for (int i = 0; i < 8; ++i) {
        col[i] = rows.fieldIndex(QString::fromLatin1(names[i]));
        if (col[i] < 0)
            return Result<TariffKeyList>::failure(
                QStringLiteral("tariff keys: column %1 is missing").arg(QLatin1String(names[i])));
    }
    QList<TariffKey> keys;
    keys.reserve(rows.rowCount());
    for (const QVariantList& r : rows.rows) {
        TariffKey k;
        k.Key_id = variantInt(r[col[0]]);
        k.Key_Type = variantInt(r[col[1]]);
        k.Key_Code = r[col[2]].toString();
        k.Name_a = r[col[3]].toString();
        k.Name_e = r[col[4]].toString();
        // A null Cost keeps the default Money of a new TariffKey; a Cost that does not parse
        // rejects the whole list.
        if (!r[col[5]].isNull()) {
            const Result<Money> cost = Money::parse(r[col[5]].toString());
            if (!cost)
                return Result<TariffKeyList>::failure(
                    QStringLiteral("tariff key %1: Cost %2").arg(k.Key_id).arg(cost.error()));
            k.Cost = cost.value();
        }
        k.Cost_Type = variantInt(r[col[6]]);
        k.Group_id = variantInt(r[col[7]]);
        keys.append(std::move(k));
    }
    return TariffKeyList(std::move(keys));
}

Result<TariffKeyList> TariffKeyList::fromCsv(const QByteArray& csv) {
    // The fields are read below by their place in this list: fields[0] is Key_id and fields[5] is
    // Cost.
    const Result<QList<CsvRow>> rows = parseCsvWithHeader(
        csv, {QStringLiteral("Key_id"), QStringLiteral("Key_Type"), QStringLiteral("Key_Code"),
              QStringLiteral("Name_a"), QStringLiteral("Name_e"), QStringLiteral("Cost"),
              QStringLiteral("Cost_Type"), QStringLiteral("Group_id")});
    if (!rows) return Result<TariffKeyList>::failure(rows.error());
    QList<TariffKey> keys;
    keys.reserve(rows->size());
    for (const CsvRow& r : rows.value()) {
        TariffKey k;
        const Result<int32_t> id = wholeField(r.fields[0], "Key_id", r.line);
        const Result<int32_t> type = wholeField(r.fields[1], "Key_Type", r.line);
        const Result<int32_t> costType = wholeField(r.fields[6], "Cost_Type", r.line);
        const Result<int32_t> group = wholeField(r.fields[7], "Group_id", r.line);
        // Checked in this order, so a line with several bad numbers reports the first of them, and
        // any of them before a bad Cost. One bad line fails the whole file.
        for (const auto* f : {&id, &type, &costType, &group})
            if (!*f) return Result<TariffKeyList>::failure(f->error());
        const Result<Money> cost = Money::parse(r.fields[5]);
        if (!cost)
            return Result<TariffKeyList>::failure(
                QStringLiteral("line %1: Cost %2").arg(r.line).arg(cost.error()));
        k.Key_id = id.value();
        k.Key_Type = type.value();
        // Blanks around the code would make packDigits refuse it and the exact comparison in find
        // miss it. The names keep theirs.
        k.Key_Code = r.fields[2].trimmed();
        k.Name_a = r.fields[3];
        k.Name_e = r.fields[4];
        k.Cost = cost.value();
        k.Cost_Type = costType.value();
        k.Group_id = group.value();
        keys.append(std::move(k));
    }
    return TariffKeyList(std::move(keys));
}

}  // namespace quorvane
