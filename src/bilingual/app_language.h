// The application-wide language as the client's settings file stores it, and the settings
// section and keys under which a window keeps its position and size.
#pragma once

#include "common/language.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

namespace quorvane {

// Section and key of the client's settings file that hold the language.
inline constexpr char kLanguageSection[] = "Global";
inline constexpr char kLanguageKey[] = "GUI";

// "1" (blanks around it ignored) is Arabic; anything else, including a missing value, English.
Language languageFromGuiKey(const QString& value);
// "1" for Arabic, "0" for English.
QString guiKeyOf(Language language);
Language otherLanguage(Language language);

// The settings section of a window's placement: owner window name + "." + component name,
// e.g. "ArchiveNew.Fx".
QString windowSettingsSection(const QString& ownerWindowName, const QString& componentName);

// The keys of a window's placement in its section: "Left" and "Top" when the position is
// saved, "Width", "Height" and "Maximized" when the size is saved.
QStringList windowSettingsKeys(bool savePosition, bool saveSize);

// Where a window or box of the given size goes inside the available area: centred
// horizontally, at one third of the free vertical space (never above the area's top or left).
QPoint placementTopLeft(const QRect& available, int width, int height);

}  // namespace quorvane
