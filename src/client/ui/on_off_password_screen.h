// TOnOffPassword: the window that changes the On/Off password, the password asked before
// reception is switched off. The new password is stored as a salted hash, never in clear.
#pragma once

#include "screen_dialog.h"

class QLineEdit;

namespace quorvane {

// The "OnOffPass" command: opens the window (screen key "On_Off_Pass", needs its "Open"
// right); nothing happens while reception is on line.
void openOnOffPassword();

class TOnOffPassword : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "On_Off_Pass";
    static constexpr char kFormName[] = "OnOffPass";
    static const ScreenInfo kInfo;
    enum Text {
        kWrongCurrent = 100,  // "Incorrect current password."
        kNotConfirmed = 101,  // "New password not confirmed because of ..."
        kSaveFailed = 102,    // the settings could not be saved; the error follows
    };

    // Reloads the settings record and shows three empty fields ("CurrentPassword",
    // "NewPassword", "ConfirmPassword").
    explicit TOnOffPassword(QWidget* parent = nullptr);

    // The Ok button: checks the current password and the confirmation, stores the new one (its
    // hash; "" removes the guard), saves the settings and closes. False, with the reason
    // shown and the window open, when refused or when the save fails.
    bool confirm();

private:
    QLineEdit* m_current = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_confirm = nullptr;
};

}  // namespace quorvane
