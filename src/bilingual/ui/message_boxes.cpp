// The shared message boxes over QMessageBox.
#include "message_boxes.h"

#include "bi_controls.h"
#include "bilingual/app_language.h"
#include "bilingual/message_texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace quorvane {

namespace {

// Shows one modal message box per call and turns the answer into a bool. The public functions only
// choose the operation and the default button; showBox does the logging, wording, layout, buttons
// and placement. The log function is shared state set by setMessageLog and is called before the
// box is built, so the line is written while the answer is still open. Control returns to the
// caller once the box is closed.
std::function<void(const QString&)> g_log;

QMessageBox::Icon iconOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information: return QMessageBox::Information;
        case MessageKind::Error: return QMessageBox::Critical;
        case MessageKind::Alert: return QMessageBox::Question;
    }
    // Reached only for a value that none of the cases match.
    return QMessageBox::NoIcon;
}

// Shows the box of the operation modally; true when Yes was chosen.
bool showBox(MessageOperation operation, const QString& text, bool defaultYes) {
    if (g_log) g_log(messageLogLine(operation, text));
    const Language language = appLanguage();
    const MessageKind kind = messageKindOf(operation);
    QMessageBox box(iconOf(kind), messageBoxTitle(kind, language), QString(), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setObjectName(QString::fromLatin1(kMessageBoxName));
    box.setLayoutDirection(directionOf(language));
    const QString shown = shownText(operation, text, language);
    // Rich text is what makes the bold type possible, so the text must be escaped first and its
    // line feeds turned into break tags afterwards. In the other order the breaks would be escaped
    // too and show as text.
    if (language == Language::Arabic) {
        box.setTextFormat(Qt::RichText);
        box.setText(QStringLiteral("<b>") +
                    shown.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                    QStringLiteral("</b>"));
    } else {
        box.setTextFormat(Qt::PlainText);
        box.setText(shown);
    }
    QPushButton* yes = nullptr;
    if (kind == MessageKind::Alert) {
        yes = box.addButton(buttonText(MessageButton::Yes, language), QMessageBox::YesRole);
        QPushButton* no =
            box.addButton(buttonText(MessageButton::No, language), QMessageBox::NoRole);
        box.setDefaultButton(defaultYes ? yes : no);
        // Escape or closing the box counts as No, even when Yes is the default button.
        box.setEscapeButton(no);
    } else {
        QPushButton* ok =
            box.addButton(buttonText(MessageButton::Ok, language), QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
    }
    // Place the box once its size is known: centred, at one third of the free height, no wider
    // than two thirds of the screen.
    QTimer::singleShot(0, &box, [&box] {
        // Runs from the event loop that exec starts, so the box has its layout by then.
        const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        // Multiplying before dividing keeps the integer result exact: an area 1920 wide allows
        // 1280.
        if (box.width() > area.width() * 2 / 3) box.resize(area.width() * 2 / 3, box.height());
        box.move(placementTopLeft(area, box.frameGeometry().width(), box.frameGeometry().height()));
    });
    box.exec();
    // Without a Yes button yes stays null, so the OK boxes return false.
    return yes && box.clickedButton() == yes;
}

}  // namespace

void ShowMsg(const QString& text) {
    showBox(MessageOperation::ShowMsg, text, true);
}

void ShowError(const QString& text, QWidget* focus) {
    // Leaves before showBox, so a suppressed text writes no log line and moves no focus.
    if (!shouldShowError(text)) return;
    showBox(MessageOperation::ShowError, text, true);
    if (focus) focus->setFocus();
}

bool Sure(const QString& text, bool defaultYes) {
    return showBox(MessageOperation::Sure, text, defaultYes);
}

bool SelectYes(const QString& text, bool defaultYes) {
    return showBox(MessageOperation::SelectYes, text, defaultYes);
}

void setMessageLog(std::function<void(const QString&)> log) {
    g_log = std::move(log);
}

}  // namespace quorvane
