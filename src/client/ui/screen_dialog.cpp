// ScreenDialog: a dialog with its BiForm and screen key.
#include "screen_dialog.h"

#include "bilingual/message_texts.h"
#include "bilingual/ui/message_boxes.h"

namespace quorvane {

ScreenDialog::ScreenDialog(const QString& formName, const QString& screenKey, QWidget* parent)
    : QDialog(parent), m_screenKey(screenKey) {
    setObjectName(formName);
    m_form = BiForm::create(this).value();
    m_form->setOptions(m_form->options() | FormOption::CheckModified);
}

void ScreenDialog::reject() {
    if ((m_form->options() & FormOption::CheckModified) && m_form->hasUnsavedChanges()) {
        ShowError(closeRefusalText(m_form->objectName(), m_form->language()));
        return;
    }
    QDialog::reject();
}

}  // namespace quorvane
