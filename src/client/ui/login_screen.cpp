// The login screen over ClientApp::login.
#include "login_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "protocol/account_texts.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace quorvane {

// Builds the bilingual name and password form and hands what is typed to ClientApp::login when Ok
// is pressed. The constructor registers the messages under ids 1 and 2, which tryLogin() later
// fetches with text(). A successful login accepts the dialog, while Cancel or the last allowed
// wrong password rejects it, so the caller reads the outcome from the dialog result. The name and
// password stay in their fields after a failure, ready for another try.
TSecLogin::TSecLogin(QWidget* parent) : ScreenDialog(QStringLiteral("SecLogin"), {}, parent) {
    form().setCaptions(QStringLiteral("دخول المستخدم"), QStringLiteral("User login"));
    form().addText(1, QStringLiteral("اسم المستخدم  أو كلمة المرور غير صحيحة."),
                   QStringLiteral("Incorrect user name or password."));
    form().addText(2,
                   QStringLiteral("محاولات دخول فاشلة كثيرة. حاول مرة أخرى بعد انتهاء مدة الانتظار "
                                  "(الثواني المتبقية: %1)."),
                   QStringLiteral("Too many failed logins. Try again in %1 seconds."));

    auto* fields = new QFormLayout;
    auto* nameLabel = new QLabel(QStringLiteral("User name"));
    setBiCaption(nameLabel, QStringLiteral("اسم المستخدم"), QStringLiteral("User name"));
    m_userName = new QLineEdit;
    m_userName->setObjectName(QStringLiteral("userName"));
    m_userName->setMaxLength(50);
    nameLabel->setBuddy(m_userName);
    fields->addRow(nameLabel, m_userName);

    auto* passwordLabel = new QLabel(QStringLiteral("Password"));
    setBiCaption(passwordLabel, QStringLiteral("كلمة المرور"), QStringLiteral("Password"));
    m_password = new QLineEdit;
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(50);
    passwordLabel->setBuddy(m_password);
    fields->addRow(passwordLabel, m_password);

    m_ok = new QPushButton(QStringLiteral("Ok"));
    m_ok->setObjectName(QStringLiteral("ok"));
    setBiCaption(m_ok, QStringLiteral("موافق"), QStringLiteral("Ok"));
    // As the default button, Ok is also clicked by Enter in either field, which leads to
    // tryLogin().
    m_ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    setBiCaption(cancel, QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setMinimumWidth(340);

    connect(m_ok, &QPushButton::clicked, this, [this] { tryLogin(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    if (ClientApp::exists()) m_userName->setText(ClientApp::instance().settings().lastUserName());
    form().loaded();
    // With the name known the password is what is left to type.
    if (m_userName->text().isEmpty())
        m_userName->setFocus();
    else
        m_password->setFocus();
}

void TSecLogin::tryLogin() {
    // There are three outcomes: true for logged in, false for a refused name or password, and an
    // error when the attempt could not be judged.
    const Result<bool> in = ClientApp::instance().login(m_userName->text(), m_password->text());
    if (in && *in) {
        accept();
        return;
    }
    if (!in) {
        // No answer from the server, or the wait after failed logins: not a wrong password, so
        // the attempt is not counted.
        if (in.error().startsWith(QLatin1String(kLoginWaitText))) {
            // Takes the first run of digits from the error for %1, so 45 gives "Try again in 45
            // seconds." Without digits the capture is empty.
            static const QRegularExpression seconds(QStringLiteral("\\d+"));
            ShowError(text(2).arg(seconds.match(in.error()).captured()), m_password);
        } else {
            ShowError(in.error(), m_password);
        }
        return;
    }
    // The count goes 3, 2, 1, 0. The third refusal still shows its message before reject() closes
    // the screen.
    --m_attemptsLeft;
    ShowError(text(1), m_password);
    m_password->selectAll();
    if (m_attemptsLeft <= 0) reject();
}

}  // namespace quorvane
