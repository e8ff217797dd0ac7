// The On/Off password question.
#include "ask_on_off_password.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/capture_settings.h"
#include "client/host/client_app.h"
#include "masked_edit_style.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

// Lets the caller go on only after the stored On/Off password has been typed; with no password set
// it answers true without showing anything. The stored value is read once, the dialog lives on the
// stack, and the result of its exec() becomes the answer, so Cancel, Esc and closing the window
// all give false.
bool AskOnOffPassword(QWidget* parent) {
    const QString stored = ClientApp::instance().setup().OnOffPassword;
    if (stored.isEmpty()) return true;

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("AskOnOffPassword"));
    dialog.setWindowTitle(
        biText(QStringLiteral(" أدخل كلمة المرور"), QStringLiteral(" Enter password")));
    dialog.setLayoutDirection(directionOf(appLanguage()));
    auto* field = new QLineEdit(&dialog);
    field->setObjectName(QStringLiteral("Password"));
    field->setEchoMode(QLineEdit::Password);
    // QWidget::setStyle does not take ownership, so the style is made a child of the field and is
    // deleted with it.
    auto* style = new MaskedEditStyle(u'*');
    style->setParent(field);
    field->setStyle(style);
    auto* ok = new QPushButton(biText(QStringLiteral("موافق"), QStringLiteral("Ok")), &dialog);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->setDefault(true);
    auto* cancel =
        new QPushButton(biText(QStringLiteral("إلغاء"), QStringLiteral("Cancel")), &dialog);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    layout->addLayout(buttons);
    dialog.setMinimumWidth(260);

    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // The captured locals outlive exec(), the only time this handler can run. Only a match calls
    // accept(); a mismatch leaves the dialog open with the text selected, so the next key typed
    // replaces it.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        if (OnOffPasswordMatches(stored, field->text())) {
            dialog.accept();
            return;
        }
        ShowError(biText(QStringLiteral("كلمة مرور تشغيل أو إيقاف الاستقبال غير صحيحة."),
                         QStringLiteral("Incorrect On/Off password.")),
                  field);
        field->selectAll();
    });
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace quorvane
