// The numbered bilingual string table and its persisted form.
#include "bi_strings.h"

#include "persisted_list.h"

#include <algorithm>

namespace quorvane {
namespace {

// Binary search, valid only while the items are sorted by ascending ID. It gives the first item
// whose ID is not below id: with 10, 20, 30, the id 20 gives index 1, 25 gives index 2 and 40
// gives the end. A result is therefore no proof of a match, and callers compare the ID as well.
auto lowerBound(const QList<BiStringItem>& items, qint32 id) {
    return std::lower_bound(items.cbegin(), items.cend(), id,
                            [](const BiStringItem& item, qint32 key) { return item.ID < key; });
}

}  // namespace

void TxBiStrings::Add(qint32 id, const QString& arabic, BiAddMode mode, const QString& english) {
    const auto it = lowerBound(m_items, id);
    // The position is kept as an index because changing the list may reallocate its storage and
    // invalidate the iterator.
    const qsizetype index = it - m_items.cbegin();
    if (it != m_items.cend() && it->ID == id) {
        if (mode == BiAddMode::Replace) m_items[index] = BiStringItem{id, arabic, english};
        return;
    }
    // Inserting at the lower bound keeps the order: 25 goes into 10, 20, 30 at index 2, and an ID
    // above all others is appended.
    m_items.insert(index, BiStringItem{id, arabic, english});
}

Status TxBiStrings::Delete(qint32 id) {
    const auto it = lowerBound(m_items, id);
    // The end is tested first, since the end iterator must not be dereferenced.
    if (it == m_items.cend() || it->ID != id)
        return Status::failure(QStringLiteral("Item (%1) does not exist.").arg(id));
    m_items.removeAt(it - m_items.cbegin());
    return {};
}

Result<BiStringItem> TxBiStrings::GetBilingualItem(int index) const {
    if (index < 0 || index >= m_items.size()) {
        return Result<BiStringItem>::failure(
            QStringLiteral("TxBiStrings.GetBilingualItem: item index out of range."));
    }
    return m_items[index];
}

Result<QString> TxBiStrings::stringById(qint32 id, Language language) const {
    const auto it = lowerBound(m_items, id);
    if (it == m_items.cend() || it->ID != id) {
        return Result<QString>::failure(QStringLiteral("The item (") + QString::number(id) +
                                        QStringLiteral(") does not exist."));
    }
    return language == Language::Arabic ? it->StrArabic : it->StrEnglish;
}

QString TxBiStrings::writeItems() const {
    QStringList values;
    for (const BiStringItem& item : m_items) {
        values << QString::number(item.ID) << quoteListString(item.StrArabic)
               << quoteListString(item.StrEnglish);
    }
    return writeCountedList(GetCount(), values);
}

Status TxBiStrings::readItems(const QString& text) {
    using K = ListValue::Kind;
    const auto records = parseCountedList(text, {K::Integer, K::String, K::String});
    if (!records) return Status::failure(records.error());
    // Filled aside and moved over at the end, so m_items is not touched while the records are
    // being added.
    TxBiStrings read;
    // Going through Add sorts records listed in any order and drops repeats: the IDs 5, 3, 5 give
    // 3, 5, with the texts of the first 5.
    for (const QList<ListValue>& r : *records)
        read.Add(qint32(r[0].integer), r[1].string, BiAddMode::Keep, r[2].string);
    m_items = std::move(read.m_items);
    return {};
}

}  // namespace quorvane
