// Bilingual controls: captions and fonts per language kept as properties, swapped by a walk.
#include "bi_controls.h"

#include "bilingual/bi_menu_items.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVariant>

#include <functional>

namespace quorvane {

namespace {

// Also the fallback for controls whose window can't be determined. A single window may show
// another language.
Language g_language = Language::English;

// The order of the casts matters: labels, buttons, group boxes and menus are widgets too, so the
// general QWidget branch has to come last. Otherwise a menu would get a window title in place of
// its menu title.
void showCaption(QObject* control, const QString& caption) {
    if (auto* label = qobject_cast<QLabel*>(control)) {
        // A label treats "&" as a shortcut mark only when it has a buddy; without one the caption
        // is converted to its display form first.
        label->setText(label->buddy() ? caption : displayCaption(caption));
    } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(caption);
    } else if (auto* action = qobject_cast<QAction*>(control)) {
        action->setText(caption);
    } else if (auto* menu = qobject_cast<QMenu*>(control)) {
        menu->setTitle(caption);
    } else if (auto* widget = qobject_cast<QWidget*>(control)) {
        if (widget->isWindow()) {
            widget->setWindowTitle(caption);
            return;
        }
        // A tab page: its caption is the tab's text.
        auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
        // QTabWidget keeps its pages in an inner QStackedWidget, so the tab widget is the page's
        // grandparent. A page of a plain stacked widget finds no tab widget and is left alone.
        auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs) {
            const int index = tabs->indexOf(widget);
            if (index >= 0) tabs->setTabText(index, caption);
        }
    }
}

// An invalid variant means that no font was stored for this language, and the control keeps the
// one it has.
void showFont(QObject* control, const QVariant& font) {
    if (!font.isValid()) return;
    if (auto* widget = qobject_cast<QWidget*>(control))
        widget->setFont(font.value<QFont>());
    else if (auto* action = qobject_cast<QAction*>(control))
        action->setFont(font.value<QFont>());
}

// Reads what the setBi functions stored as properties. The font depends on a non-empty caption,
// while table headers are applied regardless of it.
void swap(QObject* control, Language language) {
    const bool arabic = language == Language::Arabic;
    const QVariant caption = control->property(arabic ? kCaptionA : kCaptionE);
    if (caption.isValid() && !caption.toString().isEmpty()) {
        showCaption(control, caption.toString());
        showFont(control, control->property(arabic ? kFontA : kFontE));
    }
    if (auto* table = qobject_cast<QTableWidget*>(control)) {
        const QVariant headers = table->property(arabic ? kHeadersA : kHeadersE);
        if (headers.isValid()) table->setHorizontalHeaderLabels(headers.toStringList());
    }
}

// The language a control's window shows now.
Language shownLanguage(QObject* control) {
    // The window's layout direction serves as the record of its language, so a control added after
    // a switch gets the right caption without asking BiForm.
    if (auto* widget = qobject_cast<QWidget*>(control))
        return languageOf(widget->window()->layoutDirection());
    if (auto* action = qobject_cast<QAction*>(control)) {
        // An action has no window of its own: the first widget it was added to decides, then its
        // parent widget, and failing both the application's language.
        const QList<QObject*> owners = action->associatedObjects();
        for (QObject* owner : owners)
            if (auto* widget = qobject_cast<QWidget*>(owner))
                return languageOf(widget->window()->layoutDirection());
        if (auto* widget = qobject_cast<QWidget*>(action->parent()))
            return languageOf(widget->window()->layoutDirection());
    }
    return g_language;
}

}  // namespace

Language appLanguage() {
    return g_language;
}

void setAppLanguage(Language language) {
    g_language = language;
    // Before the application object exists just the variable is set; the layout direction is then
    // not applied later by itself.
    if (qApp) QApplication::setLayoutDirection(directionOf(language));
}

Qt::LayoutDirection directionOf(Language language) {
    return language == Language::Arabic ? Qt::RightToLeft : Qt::LeftToRight;
}

Language languageOf(Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? Language::Arabic : Language::English;
}

QString biText(const QString& arabic, const QString& english) {
    return g_language == Language::Arabic ? arabic : english;
}

// Both properties are stored before swap(), which reads them back. In a right-to-left window the
// Arabic caption therefore appears at once.
void setBiCaption(QObject* control, const QString& arabic, const QString& english) {
    control->setProperty(kCaptionA, arabic);
    control->setProperty(kCaptionE, english);
    swap(control, shownLanguage(control));
}

// Fonts set before any caption are merely stored; the swap() in a later setBiCaption call picks
// them up.
void setBiFont(QObject* control, const QFont& arabic, const QFont& english) {
    control->setProperty(kFontA, arabic);
    control->setProperty(kFontE, english);
    swap(control, shownLanguage(control));
}

// Qt labels existing columns only, so the column count should be set first; otherwise the titles
// wait for the next swap.
void setBiHeaders(QTableWidget* table, const QStringList& arabic, const QStringList& english) {
    table->setProperty(kHeadersA, arabic);
    table->setProperty(kHeadersE, english);
    swap(table, shownLanguage(table));
}

// Setting the direction first keeps shownLanguage() in agreement with the captions for controls
// that are captioned later.
void applyBiCaptions(QWidget* root, Language language) {
    root->setLayoutDirection(directionOf(language));
    swap(root, language);
    // Windows below root (dialogs parented to it) keep their own language; menus are windows
    // of root's own.
    std::function<void(QObject*)> walk = [&](QObject* parent) {
        // Goes through QObject children rather than child widgets so that actions, which aren't
        // widgets, are reached as well.
        for (QObject* control : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(control);
            // Skips the window together with everything below it, since the recursion is never
            // entered.
            if (widget && widget->isWindow() && !qobject_cast<QMenu*>(widget)) continue;
            swap(control, language);
            walk(control);
        }
    };
    walk(root);
}

QString plainCaption(const QString& caption) {
    return displayCaption(caption);
}

}  // namespace quorvane
