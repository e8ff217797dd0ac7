// The settings key table: every option of TSetupDataRec declared once with its key name,
// type, default and the field it fills. Loading, saving, the command-line "--set" and the
// options screens are all built from this table.
#pragma once

#include "result.h"
#include "setup_data.h"

#include <QString>
#include <QStringView>

#include <variant>
#include <vector>

namespace quorvane {

enum class SettingType { Boolean, Int32, Int16, UInt8, Currency, String };

using SettingField = std::variant<bool*, int32_t*, int16_t*, uint8_t*, Money*, QString*>;

struct SettingKey {
    QString name;  // exact key name as stored, e.g. "CallFormat.dMin[1]"
    SettingType type;
    QString defaultText;  // default in stored text form; "{Dir}" stands for the program folder
    SettingField (*field)(TSetupDataRec&);
    bool saved;  // false for the keys that are loaded but never saved by name
};

// Every key, in the declaration order of the record's fields.
const std::vector<SettingKey>& settingKeys();
// The key of that name, compared without regard to case; nullptr when there is none.
const SettingKey* findSettingKey(QStringView name);

// The default text of a key with "{Dir}" replaced by dir (which ends in a separator).
QString settingDefaultText(const SettingKey& key, const QString& dir);
QString settingDefaultText(const QString& defaultText, const QString& dir);

// The stored text form of a field: integers in decimal, booleans "True"/"False", money as
// decimal text with "." ("0.25"), strings as they are.
QString settingToText(const SettingKey& key, const TSetupDataRec& rec);
// Sets the field from text. Booleans accept True/False (any case) and whole numbers (non-zero
// is true); integers must be whole numbers in the field's range; money is decimal text.
// On error the field is unchanged.
Status settingFromText(const SettingKey& key, TSetupDataRec& rec, QStringView text);

// One read of the load sequence: the key and the default to use on this read (the keys read
// twice have their own default on the second read).
struct SettingLoadStep {
    const SettingKey* key;
    QString defaultText;
};
const std::vector<SettingLoadStep>& settingLoadOrder();
// The keys in the order the whole-record save writes them.
const std::vector<const SettingKey*>& settingSaveOrder();

// Sets every field to its default (first-read defaults).
void applySettingDefaults(TSetupDataRec& rec, const QString& dir);

}  // namespace quorvane
