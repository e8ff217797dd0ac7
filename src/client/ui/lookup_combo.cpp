// LookupCombo: filled through RemoteData::FillLookupList, refilled on a language change.
#include "lookup_combo.h"

#include "bilingual/ui/bi_controls.h"
#include "client/host/client_app.h"

#include <QEvent>

namespace quorvane {

// Fills a read-only combo box from a server query, keeping the row key as item data beside the
// shown text. setSource() must come before fill(), which reads the stored query and field names.
// The layout direction decides the language, so a direction change triggers a refill.
LookupCombo::LookupCombo(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
}

void LookupCombo::setSource(const QString& sql, const QString& keyField,
                            const QString& englishNameField, const QString& arabicNameField) {
    m_sql = sql;
    m_keyField = keyField;
    m_englishField = englishNameField;
    m_arabicField = arabicNameField;
}

Language LookupCombo::language() const {
    return languageOf(layoutDirection());
}

Status LookupCombo::fill() {
    clear();
    m_filled = false;
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(QStringLiteral("Error: ") + remote.error());
    const Result<QList<LookupItem>> items =
        (*remote)->FillLookupList(m_sql, m_keyField, m_englishField, m_arabicField, language());
    if (!items) return Status::failure(items.error());
    for (const LookupItem& item : *items) addItem(item.text, item.key);
    // Adding the first item to an empty combo box selects it, so the selection is cleared after
    // the loop.
    setCurrentIndex(-1);
    m_filled = true;
    return {};
}

QString LookupCombo::currentKey() const {
    const int index = currentIndex();
    return index < 0 ? QString::fromLatin1(kNoKey) : itemData(index).toString();
}

bool LookupCombo::setCurrentKey(const QString& key) {
    const int index = key == QLatin1String(kNoKey) ? -1 : findData(key);
    setCurrentIndex(index);
    return index >= 0;
}

void LookupCombo::changeEvent(QEvent* event) {
    QComboBox::changeEvent(event);
    // Until a fill has succeeded there is nothing to translate, so direction changes cause no
    // server request.
    if (event->type() != QEvent::LayoutDirectionChange || !m_filled) return;
    const QString key = currentKey();
    // A failed refill leaves the list empty; the next fill() reports why.
    if (fill()) setCurrentKey(key);
}

}  // namespace quorvane
