// TSecLogin: the login screen. The user name starts as the last one that logged in; three
// attempts are allowed, after the third failure the screen closes without OK.
#pragma once

#include "screen_dialog.h"

class QLineEdit;
class QPushButton;

namespace quorvane {

class TSecLogin : public ScreenDialog {
public:
    static constexpr int kAttempts = 3;

    explicit TSecLogin(QWidget* parent = nullptr);

    QLineEdit* userNameEdit() const { return m_userName; }
    QLineEdit* passwordEdit() const { return m_password; }
    int attemptsLeft() const { return m_attemptsLeft; }

private:
    void tryLogin();

    QLineEdit* m_userName = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_ok = nullptr;
    int m_attemptsLeft = kAttempts;
};

}  // namespace quorvane
