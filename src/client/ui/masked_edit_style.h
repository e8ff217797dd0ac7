// A style for password fields that mask with a chosen character ("*", "#") instead of the
// platform's bullet.
#pragma once

#include <QChar>
#include <QProxyStyle>

namespace quorvane {

class MaskedEditStyle : public QProxyStyle {
public:
    explicit MaskedEditStyle(QChar mask) : m_mask(mask) {}
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return m_mask.unicode();
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    QChar m_mask;
};

}  // namespace quorvane
