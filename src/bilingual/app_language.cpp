// Language setting and window placement rules.
#include "app_language.h"

#include <algorithm>

namespace quorvane {

Language languageFromGuiKey(const QString& value) {
    // Only the text "1" left after trimming selects Arabic: " 1 " does, while "01", "true" and an
    // empty or null string all give English.
    return value.trimmed() == u'1' ? Language::Arabic : Language::English;
}

QString guiKeyOf(Language language) {
    return language == Language::Arabic ? QStringLiteral("1") : QStringLiteral("0");
}

Language otherLanguage(Language language) {
    return language == Language::Arabic ? Language::English : Language::Arabic;
}

QString windowSettingsSection(const QString& ownerWindowName, const QString& componentName) {
    return ownerWindowName + u'.' + componentName;
}

QStringList windowSettingsKeys(bool savePosition, bool saveSize) {
    QStringList keys;
    if (savePosition) keys << QStringLiteral("Left") << QStringLiteral("Top");
    if (saveSize)
        keys << QStringLiteral("Width") << QStringLiteral("Height") << QStringLiteral("Maximized");
    return keys;
}

QPoint placementTopLeft(const QRect& available, int width, int height) {
    // Worked example: an 800 x 600 window in a 1920 x 1050 area at (0, 0) gets x = 1120 / 2 = 560
    // and y = 450 / 3 = 150. A window larger than the area makes the free space negative; max then
    // holds the offset at 0, so the overflow goes right and down.
    const int x = available.x() + std::max(0, (available.width() - width) / 2);
    const int y = available.y() + std::max(0, (available.height() - height) / 3);
    return {x, y};
}

}  // namespace quorvane
