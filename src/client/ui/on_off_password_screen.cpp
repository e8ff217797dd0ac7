// The On/Off password change window.
#include "on_off_password_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/capture_settings.h"
#include "client/host/client_app.h"
#include "masked_edit_style.h"
#include "shell.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Lets the user replace the On/Off password held in the client's setup record. openOnOffPassword()
// shows the window, whose three fields use maskedEdit() to hide typing behind '*' for the current
// password and '#' for the new one and its confirmation. The Ok button runs confirm(), which
// checks the entries, converts the new password to its stored form, puts it in the record and
// saves. A failure at any of these steps shows a message and leaves the window open.
QLineEdit* maskedEdit(QWidget* parent, const QString& name, QChar mask) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    auto* style = new MaskedEditStyle(mask);
    // QWidget::setStyle() does not take ownership, so making the field the parent frees the style
    // together with it.
    style->setParent(edit);
    edit->setStyle(style);
    return edit;
}

const ScreenText kTexts[] = {
    {TOnOffPassword::kWrongCurrent, "كلمة المرور الحالية غير صحيحة.",
     "Incorrect current password."},
    {TOnOffPassword::kNotConfirmed, "لم يتم تأكيد كلمة المرور الجديد لاختلاف المدخلات.",
     "New password not confirmed because of the differences in entries."},
    {TOnOffPassword::kSaveFailed, "تعذر حفظ كلمة المرور:", "The password could not be saved:"},
};

const ScreenButton<TOnOffPassword> kButtons[] = {
    {"OkButton", "موافق", "Ok", {}, &TOnOffPassword::confirm, ButtonSide::Trailing, true},
    {"CancelButton", "إلغاء", "Cancel", {}, &TOnOffPassword::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TOnOffPassword::kInfo{kFormName, kScreenKey, "تغيير كلمة مرور الاستقبال",
                                       "Change On/Off password", kTexts};

void openOnOffPassword() {
    // While capture is on line the request ends here, with no window and no message.
    if (ClientApp::instance().captureOnLine()) return;
    ScreenDialog::open<TOnOffPassword>(QApplication::activeWindow());
}

TOnOffPassword::TOnOffPassword(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_current = maskedEdit(this, QStringLiteral("CurrentPassword"), u'*');
    m_new = maskedEdit(this, QStringLiteral("NewPassword"), u'#');
    m_confirm = maskedEdit(this, QStringLiteral("ConfirmPassword"), u'#');
    auto* fields = new QFormLayout;
    auto label = [this](QWidget* buddy, const QString& arabic, const QString& english) {
        auto* l = new QLabel(this);
        l->setBuddy(buddy);
        setBiCaption(l, arabic, english);
        return l;
    };
    fields->addRow(
        label(m_current, QStringLiteral("كلمة المرور الحالية"), QStringLiteral("Current password")),
        m_current);
    fields->addRow(
        label(m_new, QStringLiteral("كلمة المرور الجديدة"), QStringLiteral("New password")), m_new);
    fields->addRow(label(m_confirm, QStringLiteral("تأكيد كلمة المرور الجديدة"),
                         QStringLiteral("Confirm new password")),
                   m_confirm);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttonRow<TOnOffPassword>(kButtons));

    // Requests a reload of the setup record on opening, before confirm() compares the current
    // password with it.
    ClientApp::instance().LoadSetupData();
    form().loaded();
}

bool TOnOffPassword::confirm() {
    ClientApp& app = ClientApp::instance();
    TSetupDataRec& setup = app.setup();
    // Both refusals return before the record is touched, so the user can correct the entries and
    // press Ok again.
    switch (checkOnOffPasswordChange(setup.OnOffPassword, m_current->text(), m_new->text(),
                                     m_confirm->text())) {
        case OnOffPasswordChange::WrongCurrent:
            ShowError(text(kWrongCurrent), m_current);
            return false;
        case OnOffPasswordChange::NotConfirmed: ShowError(text(kNotConfirmed), m_new); return false;
        case OnOffPasswordChange::Accepted: break;
    }
    // The record takes the converted form, not the typed text. If the conversion fails, the old
    // password is still in place.
    const Result<QString> stored = storedOnOffPassword(m_new->text());
    if (!stored) {
        ShowError(text(kSaveFailed) + u'\n' + stored.error());
        return false;
    }
    // setup refers to the app's own record, and SaveSetupData() takes no argument, so the new
    // value must go in before saving. The old one is kept for putting back.
    const QString previous = setup.OnOffPassword;
    setup.OnOffPassword = stored.value();
    const Status saved = app.SaveSetupData();
    if (!saved) {
        // The program keeps asking for the password the store still holds.
        setup.OnOffPassword = previous;
        ShowError(text(kSaveFailed) + u'\n' + saved.error());
        return false;
    }
    accept();
    return true;
}

}  // namespace quorvane
