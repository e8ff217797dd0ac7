// The About window.
#include "about_window.h"

#include "bilingual/ui/bi_controls.h"
#include "main_window.h"
#include "shell.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

// Builds the About dialog and opens it through the shell. The constructor creates the labels and
// the button, gives all but the product name an Arabic and an English caption, lays them out and
// reports the form as loaded at the end.
TAboutWindow::TAboutWindow(QWidget* parent)
    : ScreenDialog(QString::fromLatin1(kFormName), {}, parent) {
    form().setCaptions(QStringLiteral("حول البرنامج"), QStringLiteral("About"));

    auto* product = new QLabel(QStringLiteral("Quorvane 10"));
    product->setObjectName(QStringLiteral("product"));
    // Works on a copy of the label's own font, so the title scales with the application's font: 10
    // points become 16.
    QFont big = product->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    product->setFont(big);
    product->setAlignment(Qt::AlignCenter);

    auto* system = new QLabel(QStringLiteral("Telephony Billing System"));
    system->setObjectName(QStringLiteral("systemTitle"));
    setBiCaption(system, QStringLiteral("نظام الفوترة الهاتفية"),
                 QStringLiteral("Telephony Billing System"));
    system->setAlignment(Qt::AlignCenter);

    // Taken from the main form's constant, so the number is not kept a second time here.
    const QString version = QString::fromLatin1(TClientMainForm::kClientVersion);
    auto* versionLabel = new QLabel(QStringLiteral("Version ") + version);
    versionLabel->setObjectName(QStringLiteral("version"));
    setBiCaption(versionLabel, QStringLiteral("الإصدار ") + version,
                 QStringLiteral("Version ") + version);
    versionLabel->setAlignment(Qt::AlignCenter);

    auto* ok = new QPushButton(QStringLiteral("Ok"));
    ok->setObjectName(QStringLiteral("ok"));
    setBiCaption(ok, QStringLiteral("موافق"), QStringLiteral("Ok"));
    // As the default button it also reacts to Enter; accept then closes the dialog.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();

    // The labels and the button were made without a parent; the layout set on this dialog makes
    // them its children, and they are deleted with it.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(product);
    layout->addWidget(system);
    layout->addWidget(versionLabel);
    layout->addSpacing(12);
    layout->addLayout(buttons);
    setMinimumWidth(320);
    // Comes last, when every control and caption is in place.
    form().loaded();
}

void showAboutWindow() {
    // Passes a function that makes the window, not a window, so construction is left to
    // OpenScreen.
    OpenScreen({}, QString::fromLatin1(TAboutWindow::kFormName), [] { return new TAboutWindow; });
}

}  // namespace quorvane
