// LookupCombo: a combo box listing the rows of an SQL text as "key: name" (FillLookupList), the
// name in the language the window shows; it fills itself again when that language changes and
// keeps the chosen key.
#pragma once

#include "common/language.h"
#include "common/result.h"

#include <QComboBox>
#include <QString>

namespace quorvane {

class LookupCombo : public QComboBox {
public:
    // The key of "nothing selected".
    static constexpr char kNoKey[] = "-1";

    explicit LookupCombo(QWidget* parent = nullptr);

    // What the list shows: the rows of sql, their keyField as the item's key.
    void setSource(const QString& sql, const QString& keyField, const QString& englishNameField,
                   const QString& arabicNameField);
    // Fills the list from the server in the combo's language; nothing is selected afterwards.
    // Fails as RemoteData::FillLookupList (the list is then empty).
    Status fill();
    bool isFilled() const { return m_filled; }

    // The key of the chosen item; "-1" when none is chosen.
    QString currentKey() const;
    // Chooses the item of key; "-1" or an unknown key chooses none. True when an item of that
    // key exists.
    bool setCurrentKey(const QString& key);

    // The language the list is filled in (the window's, followed on change).
    Language language() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    QString m_sql;
    QString m_keyField;
    QString m_englishField;
    QString m_arabicField;
    bool m_filled = false;
};

}  // namespace quorvane
