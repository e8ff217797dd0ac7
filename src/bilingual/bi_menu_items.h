// The bilingual captions of one window's menu items (TxBiMenuItems), keyed by the menu item's
// component name, and their persisted "MenuItems" form.
#pragma once

#include "common/language.h"
#include "common/result.h"

#include <QList>
#include <QString>

namespace quorvane {

// The captions of one menu item.
struct BiMenuItem {
    QString ItemName;  // component name of the menu item, e.g. "M100"
    QString CapA;      // Arabic caption; may contain "&&" for a literal "&"
    QString CapE;      // English caption; same rule
    bool operator==(const BiMenuItem&) const = default;
};

// The menu captions in the order the window definition lists them.
class TxBiMenuItems {
public:
    void add(const BiMenuItem& item) { m_items.append(item); }
    void clear() { m_items.clear(); }
    int count() const { return int(m_items.size()); }
    const QList<BiMenuItem>& items() const { return m_items; }

    // The index of the first record with this component name, -1 when there is none.
    int indexOf(const QString& itemName) const;
    // The caption of the named item in the language, as stored ("&&" not undone); fails with
    // "Menu item (<name>) does not exist." when no record has that name.
    Result<QString> caption(const QString& itemName, Language language) const;

    // The persisted form: "(count 'name' 'arabic' 'english' ...)", "(0)" when empty.
    QString writeMenuItems() const;
    // Replaces the records with those of the persisted form; on failure ("position N: ...")
    // the records are left unchanged.
    Status readMenuItems(const QString& text);

    bool operator==(const TxBiMenuItems&) const = default;

private:
    QList<BiMenuItem> m_items;
};

// A caption as shown where "&" has no special meaning: every "&&" becomes "&".
QString displayCaption(const QString& caption);

// The caption of a record in a language.
inline const QString& captionIn(const BiMenuItem& item, Language language) {
    return language == Language::Arabic ? item.CapA : item.CapE;
}

}  // namespace quorvane
