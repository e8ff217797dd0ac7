// makeCommandButton: the push button of every screen's button row and of the shared table
// editor's bar: an object name, a caption in both languages, a key that presses it (shown as the
// button's hint) and the action it runs.
#pragma once

#include <QKeyCombination>
#include <QString>

#include <functional>

class QPushButton;
class QWidget;

namespace quorvane {

// keyScope: the widget (with its children) in which the key works, for a bar that shares its
// window with another bar using the same keys; nullptr: the whole window of parent. The key
// presses the button only while it is visible and enabled.
QPushButton* makeCommandButton(QWidget* parent, const QString& name, const QString& arabic,
                               const QString& english, QKeyCombination key,
                               std::function<void()> action, QWidget* keyScope = nullptr);

}  // namespace quorvane
