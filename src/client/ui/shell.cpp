// The shell's routines over ClientApp and the message boxes.
#include "shell.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace quorvane {

// Gives screens plain functions over the application's commands, rights and titles, all reached
// through ClientApp::instance(), and shows failures in message boxes. The three Require functions
// share one helper that asks HasPermission and shows the refusal text when the answer is no.
// OpenScreen checks the right first, then looks for a window already open under the name, and
// creates a screen only when there is none.
void RunCommand(const QString& name) {
    const Status ran = ClientApp::instance().commands().RunCommand(name);
    if (!ran) ShowError(ran.error());
}

bool HasPermission(const QString& screenKey, const QString& operation) {
    return ClientApp::instance().rights().HasPermission(screenKey, operation);
}

// Add and Edit are recognised in any letter case; every other operation, not just Delete, gets the
// delete text.
QString notPermittedText(const QString& operation) {
    if (operation.compare(QLatin1String("Add"), Qt::CaseInsensitive) == 0)
        return biText(QStringLiteral("عفواً ، ليس لديك صلاحية الإضافة."),
                      QStringLiteral("Sorry, you are not permitted to add."));
    if (operation.compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0)
        return biText(QStringLiteral("عفواً ، ليس لديك صلاحية التعديل."),
                      QStringLiteral("Sorry, you are not permitted to edit."));
    return biText(QStringLiteral("عفواً ، ليس لديك صلاحية الإلغاء"),
                  QStringLiteral("Sorry, you are not permitted to delete."));
}

namespace {

bool require(const QString& screenKey, const QString& operation) {
    if (HasPermission(screenKey, operation)) return true;
    ShowError(notPermittedText(operation));
    return false;
}

}  // namespace

bool RequireAdd(const QString& screenKey) {
    return require(screenKey, QStringLiteral("Add"));
}

bool RequireEdit(const QString& screenKey) {
    return require(screenKey, QStringLiteral("Edit"));
}

bool RequireDelete(const QString& screenKey) {
    return require(screenKey, QStringLiteral("Delete"));
}

QString ScreenTitle(const QString& screenKey) {
    return ClientApp::instance().screens().ScreenTitle(screenKey, appLanguage());
}

QWidget* findOpenWindow(const QString& formName) {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    // Hidden windows are passed over, since a top-level widget can outlive its closing and still
    // carry the name.
    for (QWidget* window : windows)
        if (window->isVisible() && window->objectName() == formName) return window;
    return nullptr;
}

void OpenScreen(const QString& screenKey, const QString& formName,
                const std::function<QDialog*()>& create) {
    // An empty screenKey means the screen is not secured and skips the check. A refusal is silent,
    // unlike in the Require functions.
    if (!screenKey.isEmpty() && !HasPermission(screenKey, QStringLiteral("Open"))) return;
    if (QWidget* open = findOpenWindow(formName)) {
        open->raise();
        open->activateWindow();
        return;
    }
    // exec runs its own event loop, in which the dialog may be destroyed by something else. The
    // QPointer then turns null and the delete below does nothing.
    QPointer<QDialog> screen = create();
    if (!screen) return;
    // Named before exec, so that a second request made while the screen is showing finds this
    // window instead of creating another.
    screen->setObjectName(formName);
    screen->exec();
    delete screen.data();
}

QString notAvailableText() {
    return biText(QStringLiteral("هذه الشاشة غير متاحة بعد."),
                  QStringLiteral("This window is not available yet."));
}

}  // namespace quorvane
