// makeCommandButton: caption, key, hint and action of a command button.
#include "command_button.h"

#include "bilingual/ui/bi_controls.h"

#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>

namespace quorvane {

// Creates the button as a child of parent, ties its click to the action and, when a key is given,
// adds a shortcut that goes through the button's own click, so mouse and key run the action by one
// path.
QPushButton* makeCommandButton(QWidget* parent, const QString& name, const QString& arabic,
                               const QString& english, QKeyCombination key,
                               std::function<void()> action, QWidget* keyScope) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    setBiCaption(button, arabic, english);
    QObject::connect(button, &QPushButton::clicked, parent,
                     [action = std::move(action)] { action(); });
    // A default QKeyCombination holds Key_unknown, so passing {} gives a button with neither hint
    // nor shortcut.
    if (key.key() == Qt::Key_unknown) return button;
    const QKeySequence sequence(key);
    button->setToolTip(sequence.toString(QKeySequence::NativeText));
    auto* shortcut = new QShortcut(sequence, keyScope ? keyScope : parent);
    shortcut->setContext(keyScope ? Qt::WidgetWithChildrenShortcut : Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible() && button->isEnabled()) button->click();
    });
    return button;
}

}  // namespace quorvane
