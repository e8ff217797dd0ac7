// Numbered bilingual strings of a window (TxBiStrings) and the stand-alone component that only
// carries such a table (Tx11BiDiStrings). Texts are looked up by number in the caller's language.
#pragma once

#include "common/language.h"
#include "common/result.h"

#include <QList>
#include <QString>

namespace quorvane {

// One numbered text pair.
struct BiStringItem {
    qint32 ID = 0;       // the number the code asks for
    QString StrArabic;   // shown when the language is Arabic
    QString StrEnglish;  // shown when the language is English
    bool operator==(const BiStringItem&) const = default;
};

// What Add does when the ID is already present.
enum class BiAddMode {
    Replace = 0,  // take the new texts (used when a table is copied)
    Keep = 1,     // keep the existing item (used when a table is read from a window definition)
};

// A table of numbered text pairs, always sorted by ascending ID with every ID at most once.
class TxBiStrings {
public:
    // Adds the pair; an existing ID is replaced or kept according to the mode.
    void Add(qint32 id, const QString& arabic, BiAddMode mode, const QString& english);
    // Removes the item; fails with "Item (<id>) does not exist." when there is none.
    Status Delete(qint32 id);
    // The item at 0 .. GetCount() - 1, else the "item index out of range" failure.
    Result<BiStringItem> GetBilingualItem(int index) const;
    int GetCount() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }
    void Assign(const TxBiStrings& source) { m_items = source.m_items; }

    // The Arabic or English text of the ID; fails with "The item (<id>) does not exist.".
    Result<QString> stringById(qint32 id, Language language) const;

    const QList<BiStringItem>& items() const { return m_items; }

    // The persisted "Items" form: "(count id 'arabic' 'english' ...)", "(0)" when empty.
    QString writeItems() const;
    // Replaces the contents with the items of the persisted form, added with BiAddMode::Keep
    // so that a repeated ID keeps its first occurrence. On failure ("position N: ...") the
    // table is left unchanged.
    Status readItems(const QString& text);

    bool operator==(const TxBiStrings&) const = default;

private:
    QList<BiStringItem> m_items;  // sorted by ID
};

// A component whose only content is a numbered string table.
class Tx11BiDiStrings {
public:
    TxBiStrings& BiStrings() { return m_biStrings; }
    const TxBiStrings& BiStrings() const { return m_biStrings; }
    // As TxBiStrings::stringById.
    Result<QString> stringById(qint32 id, Language language) const {
        return m_biStrings.stringById(id, language);
    }

private:
    TxBiStrings m_biStrings;
};

}  // namespace quorvane
