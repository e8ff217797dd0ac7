// ScreenDialog: a dialog with its BiForm and screen key.
#include "screen_dialog.h"

namespace quorvane {

ScreenDialog::ScreenDialog(const QString& formName, const QString& screenKey, QWidget* parent)
    : QDialog(parent), m_screenKey(screenKey) {
    setObjectName(formName);
    m_form = BiForm::create(this).value();
}

}  // namespace quorvane
