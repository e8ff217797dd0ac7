// ScreenDialog: the declared screen: texts, button row, rights, load before show.
#include "screen_dialog.h"

#include "bilingual/message_texts.h"
#include "bilingual/ui/message_boxes.h"
#include "command_button.h"
#include "shell.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace quorvane {

void addScreenTexts(BiForm& form, std::span<const ScreenText> texts) {
    for (const ScreenText& t : texts)
        form.addText(t.id, QString::fromUtf8(t.arabic), QString::fromUtf8(t.english));
}

// Delegates first because the other constructor creates m_form, which the captions and texts below
// are stored in. The names are read as Latin-1, the captions as UTF-8, so Arabic belongs only in
// the latter.
ScreenDialog::ScreenDialog(const ScreenInfo& info, QWidget* parent)
    : ScreenDialog(QString::fromLatin1(info.formName), QString::fromLatin1(info.screenKey),
                   parent) {
    m_form->setCaptions(QString::fromUtf8(info.arabicCaption),
                        QString::fromUtf8(info.englishCaption));
    addScreenTexts(*m_form, info.texts);
}

ScreenDialog::ScreenDialog(const QString& formName, const QString& screenKey, QWidget* parent)
    : QDialog(parent), m_screenKey(screenKey) {
    setObjectName(formName);
    m_form = BiForm::create(this).value();
    // Adds the flag to the options the form already has. reject() tests it, so a screen that
    // clears it closes without the check for unsaved changes.
    m_form->setOptions(m_form->options() | FormOption::CheckModified);
}

bool ScreenDialog::allowed(ScreenRight right, qint32 refusal) {
    if (right == ScreenRight::None || m_screenKey.isEmpty()) return true;
    const QString operation = right == ScreenRight::Add    ? QStringLiteral("Add")
                              : right == ScreenRight::Edit ? QStringLiteral("Edit")
                                                           : QStringLiteral("Delete");
    if (HasPermission(m_screenKey, operation)) return true;
    // Zero stands for "no text of its own", so a screen's refusal text cannot have the id 0.
    ShowError(refusal != 0 ? text(refusal) : notPermittedText(operation));
    return false;
}

QHBoxLayout* ScreenDialog::beginButtonRow() {
    auto* row = new QHBoxLayout;
    row->addStretch();
    return row;
}

void ScreenDialog::addButton(QHBoxLayout* row, const char* name, const char* arabic,
                             const char* english, QKeyCombination key, ButtonSide side,
                             bool isDefault, std::function<void()> action) {
    QPushButton* button =
        makeCommandButton(this, QString::fromLatin1(name), QString::fromUtf8(arabic),
                          QString::fromUtf8(english), key, std::move(action));
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever one has the
    // focus. Turning that off leaves Enter to the button declared as default.
    button->setAutoDefault(isDefault);
    button->setDefault(isDefault);
    // The stretch made by beginButtonRow separates the two sides.
    if (side == ButtonSide::Trailing) {
        row->addWidget(button);
        return;
    }
    // Finds the first spacer and inserts in front of it, which keeps leading buttons in the order
    // they were declared: in [A, stretch, Ok] the index stops at 1, and B gives [A, B, stretch,
    // Ok]. In a row without a spacer the index reaches count() and the button goes last.
    int stretch = 0;
    while (stretch < row->count() && !row->itemAt(stretch)->spacerItem()) ++stretch;
    row->insertWidget(stretch, button);
}

QPushButton* ScreenDialog::button(const QString& name) const {
    return findChild<QPushButton*>(name);
}

QString ScreenDialog::failureText(const QString& error) const {
    const QString caption =
        m_form->language() == Language::Arabic ? m_form->captionA() : m_form->captionE();
    return caption.trimmed() + QStringLiteral(": ") + error;
}

void ScreenDialog::reject() {
    // Only rejecting passes through here; a screen that ends with accept() is not asked about
    // unsaved changes.
    if ((m_form->options() & FormOption::CheckModified) && m_form->hasUnsavedChanges()) {
        ShowError(closeRefusalText(m_form->objectName(), m_form->language()));
        return;
    }
    QDialog::reject();
}

void ScreenDialog::open(const ScreenInfo& info, const std::function<ScreenDialog*()>& make,
                        const std::function<void(ScreenDialog&)>& finished) {
    OpenScreen(QString::fromLatin1(info.screenKey), QString::fromLatin1(info.formName),
               [&]() -> QDialog* {
                   ScreenDialog* screen = make();
                   if (!screen) return nullptr;
                   screen->form().loaded();
                   if (const Status loaded = screen->load(); !loaded) {
                       // The message needs the screen's caption and language, so it is built
                       // before the screen is deleted.
                       ShowError(screen->failureText(loaded.error()));
                       delete screen;
                       return nullptr;
                   }
                   // The callback is held by reference, so the caller's function must still exist
                   // when the screen closes; this relies on OpenScreen returning only after that.
                   if (finished)
                       connect(screen, &QDialog::finished, screen,
                               [screen, &finished] { finished(*screen); });
                   return screen;
               });
}

}  // namespace quorvane
