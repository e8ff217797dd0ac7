// Bilingual menu captions and their persisted form.
#include "bi_menu_items.h"

#include "persisted_list.h"

namespace quorvane {

int TxBiMenuItems::indexOf(const QString& itemName) const {
    // A linear, case-sensitive search in stored order. Since add accepts repeated names, a later
    // record with the same name is never reached from here or from caption.
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i].ItemName == itemName) return i;
    }
    return -1;
}

Result<QString> TxBiMenuItems::caption(const QString& itemName, Language language) const {
    const int i = indexOf(itemName);
    if (i < 0) {
        return Result<QString>::failure(QStringLiteral("Menu item (") + itemName +
                                        QStringLiteral(") does not exist."));
    }
    return captionIn(m_items[i], language);
}

QString TxBiMenuItems::writeMenuItems() const {
    QStringList values;
    for (const BiMenuItem& item : m_items) {
        // Name, Arabic, English: readMenuItems takes r[0], r[1] and r[2] in this same order, so
        // the two must change together.
        values << quoteListString(item.ItemName) << quoteListString(item.CapA)
               << quoteListString(item.CapE);
    }
    return writeCountedList(count(), values);
}

Status TxBiMenuItems::readMenuItems(const QString& text) {
    using K = ListValue::Kind;
    const auto records = parseCountedList(text, {K::String, K::String, K::String});
    if (!records) return Status::failure(records.error());
    // Records are gathered in a local list and moved into m_items only once the whole text has
    // parsed. Repeated names are kept as they come.
    QList<BiMenuItem> read;
    read.reserve(records->size());
    for (const QList<ListValue>& r : *records)
        read.append(BiMenuItem{r[0].string, r[1].string, r[2].string});
    m_items = std::move(read);
    return {};
}

QString displayCaption(const QString& caption) {
    // QString::replace changes the string it is called on, hence the copy. Pairs are taken left to
    // right without overlap, so "A&&&&B" becomes "A&&B" and a single "&" stays.
    QString shown = caption;
    return shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}  // namespace quorvane
