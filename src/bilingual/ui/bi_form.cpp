// BiForm: language, titles, numbered texts, menu captions and placement of one window.
#include "bi_form.h"

#include "bi_controls.h"
#include "bilingual/app_language.h"
#include "bilingual/message_texts.h"
#include "message_boxes.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace quorvane {

namespace {

// Holds the BiForm as a QObject pointer. of() casts it back without a check, so nothing else may
// be stored under this name.
constexpr char kFormProperty[] = "_BiForm";

PlacementStore g_store;

// Without a reader the caller's default comes back, so restorePlacement() works the same with no
// store set.
QString readPlacement(const QString& section, const QString& key, const QString& def) {
    return g_store.read ? g_store.read(section, key, def) : def;
}

}  // namespace

void setPlacementStore(PlacementStore store) {
    g_store = std::move(store);
}

// The new component becomes a child of the window, which deletes it; callers must not.
Result<BiForm*> BiForm::create(QWidget* window, const QString& name) {
    if (!window || !window->isWindow())
        return Result<BiForm*>::failure(name + QStringLiteral(".Create\nOnly Allowed for TForm "
                                                              "classes."));
    if (of(window))
        return Result<BiForm*>::failure(name + QStringLiteral(".Create\nOnly one TxForm class is "
                                                              "allowed for each form."));
    return new BiForm(window, name);
}

// Looks at the top-level window, so any control inside it will do. A missing property yields a
// null pointer.
BiForm* BiForm::of(const QWidget* widget) {
    if (!widget) return nullptr;
    return static_cast<BiForm*>(widget->window()->property(kFormProperty).value<QObject*>());
}

BiForm::BiForm(QWidget* window, const QString& name) : QObject(window), m_window(window) {
    setObjectName(name);
    window->setProperty(kFormProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    window->installEventFilter(this);
    // The layout direction decides the starting language, and the existing title is filed under
    // it. The other title stays empty, and show() then leaves the window title as it is.
    m_language = languageOf(window->layoutDirection());
    m_designed = Language::English;
    if (window->windowFlags() & Qt::SubWindow)
        m_options = FormOption::SavePosition | FormOption::SaveSize;
    (m_language == Language::Arabic ? m_captionA : m_captionE) = window->windowTitle();
}

// The titles are kept twice: as properties for the caption walk and as members, which show()
// applies after the walk.
void BiForm::setCaptions(const QString& arabic, const QString& english) {
    m_captionA = arabic;
    m_captionE = english;
    if (m_window) setBiCaption(m_window, arabic, english);
}

QString BiForm::text(qint32 id) const {
    const Result<QString> found = m_strings.stringById(id, m_language);
    return found ? *found : found.error();
}

// The item name links the caption in m_menuItems to the action in m_menuActions. The texts aren't
// stored as caption properties, so the walk in applyBiCaptions doesn't change them; show() does.
void BiForm::bindMenuItem(const QString& itemName, QAction* action, const QString& arabic,
                          const QString& english) {
    m_menuItems.add({itemName, arabic, english});
    m_menuActions.insert(itemName, action);
    action->setObjectName(itemName);
    action->setText(m_language == Language::Arabic ? arabic : english);
}

// Stops at the first check that answers true, so a check must not rely on being called each time.
bool BiForm::hasUnsavedChanges() const {
    for (const auto& check : m_modifiedChecks)
        if (check && check()) return true;
    return false;
}

void BiForm::loaded() {
    if (m_loaded || !m_window) return;
    // Until this is set setLanguage() returns without effect and remembers nothing. The first
    // showing goes straight to show(), because setLanguage() would also return early when an
    // English application opens a left-to-right window, leaving the designed captions in place.
    m_loaded = true;
    restorePlacement();
    // The first showing of the language is forced: the controls hold their designed captions.
    show(m_langLocked ? m_designed : appLanguage());
}

void BiForm::setLanguage(Language language) {
    if (!m_loaded || m_langLocked || !m_window) return;
    // Both the member and the actual direction must match, so a window whose direction was changed
    // from outside is still put right.
    if (language == m_language && languageOf(m_window->layoutDirection()) == language) return;
    const bool visible = m_window->isVisible();
    // Tells eventFilter() that the hide and show below aren't a closing and an opening; without it
    // the hide would write the placement to the store.
    m_switching = true;
    if (visible) m_window->hide();
    show(language);
    if (visible) m_window->show();
    m_switching = false;
    if (onLangChange && m_window->isActiveWindow()) onLangChange();
}

void BiForm::show(Language language) {
    m_language = language;
    applyBiCaptions(m_window, language);
    const QString& title = language == Language::Arabic ? m_captionA : m_captionE;
    if (!title.isEmpty()) m_window->setWindowTitle(title);
    for (const BiMenuItem& item : m_menuItems.items()) {
        // Actions are held by QPointer, so one that was deleted or never bound reads as null and
        // is skipped.
        QAction* action = m_menuActions.value(item.ItemName);
        if (action) action->setText(captionIn(item, language));
    }
}

// Built from the current object names at each call; renaming the window between restoring and
// storing would split its settings over two sections.
QString BiForm::section() const {
    return windowSettingsSection(m_window ? m_window->objectName() : QString(), objectName());
}

// The size comes first because centring needs it, and maximizing comes last so that the window has
// a normal size and place to return to.
void BiForm::restorePlacement() {
    if (!m_window) return;
    const QString sec = section();
    if (m_options & FormOption::SaveSize) {
        const int width =
            readPlacement(sec, QStringLiteral("Width"), QString::number(m_window->minimumWidth()))
                .toInt();
        const int height =
            readPlacement(sec, QStringLiteral("Height"), QString::number(m_window->minimumHeight()))
                .toInt();
        // Text that isn't a number converts to 0, and so does the default of a window without a
        // minimum size; in both cases the current size stays.
        if (width > 0 && height > 0) m_window->resize(width, height);
    }
    int left = 0;
    int top = 0;
    if (m_options & FormOption::SavePosition) {
        left = readPlacement(sec, QStringLiteral("Left"), QStringLiteral("0")).toInt();
        top = readPlacement(sec, QStringLiteral("Top"), QStringLiteral("0")).toInt();
    }
    // Left and Top both 0 mean "no position stored". Without SavePosition they keep that value, so
    // the window is centred even when AutoCenter is off.
    if ((m_options & FormOption::AutoCenter) || (left == 0 && top == 0)) {
        const QScreen* screen =
            m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QSize size = m_window->size();
            m_window->move(
                placementTopLeft(screen->availableGeometry(), size.width(), size.height()));
        }
    } else {
        m_window->move(left, top);
    }
    if ((m_options & FormOption::SaveSize) &&
        readPlacement(sec, QStringLiteral("Maximized"), QStringLiteral("0")) == u"1")
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

void BiForm::storePlacement() {
    if (!m_window || !g_store.write) return;
    const QString sec = section();
    // For a maximized window this is the geometry it returns to, so the full-screen size isn't
    // saved as its normal size.
    const QRect normal =
        m_window->normalGeometry().isValid() ? m_window->normalGeometry() : m_window->geometry();
    if (m_options & FormOption::SavePosition) {
        g_store.write(sec, QStringLiteral("Left"), QString::number(normal.x()));
        g_store.write(sec, QStringLiteral("Top"), QString::number(normal.y()));
    }
    if (m_options & FormOption::SaveSize) {
        g_store.write(sec, QStringLiteral("Width"), QString::number(normal.width()));
        g_store.write(sec, QStringLiteral("Height"), QString::number(normal.height()));
        g_store.write(sec, QStringLiteral("Maximized"),
                      m_window->isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

// Returning true swallows the event, which happens just for a refused close; everything else goes
// on to the window's own handlers.
bool BiForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_window) return false;
    switch (event->type()) {
        case QEvent::Show:
            if (m_switching) break;
            // The filter runs before the window's own show handling, so texts and placement are
            // already set there. Later shows pass through without effect.
            loaded();
            if (!m_opened) {
                m_opened = true;
                // Needed when loaded() was called in the constructor: the window may have changed
                // size or options since, and the centring has to use the final size.
                if (m_options & FormOption::AutoCenter) restorePlacement();
                bool cancel = false;
                if (beforeOpen) beforeOpen(cancel);
                if (cancel) {
                    // Closing waits until the show has been dealt with. The close still passes
                    // through the Close case, so unsaved changes or beforeClose can keep the
                    // window open.
                    QTimer::singleShot(0, m_window, [w = m_window] {
                        if (w) w->close();
                    });
                }
            }
            break;
        // Until m_opened is set nothing is stored, so a hide before the first opening can't
        // overwrite the saved placement.
        case QEvent::Hide:
            // A window goes away (closed, or a dialog finished) unless the language is switching.
            if (!m_switching && m_opened) storePlacement();
            break;
        case QEvent::WindowActivate:
            if (!m_activated) {
                // Set before the handlers run, so a refresh that opens a dialog and brings the
                // window back to the front doesn't start them again.
                m_activated = true;
                if (m_options & FormOption::RefreshData)
                    for (const auto& refresh : m_refreshes)
                        if (refresh) refresh();
            }
            break;
        case QEvent::Close: {
            auto* close = static_cast<QCloseEvent*>(event);
            // Unsaved changes are checked first; when they refuse the close, beforeClose isn't
            // called.
            if ((m_options & FormOption::CheckModified) && hasUnsavedChanges()) {
                ShowError(closeRefusalText(objectName(), m_language));
                close->ignore();
                return true;
            }
            bool cancel = false;
            if (beforeClose) beforeClose(cancel);
            if (cancel) {
                close->ignore();
                return true;
            }
            // Deletion is deferred because the window is still handling this event; the component,
            // being its child, goes with it.
            if (m_options & FormOption::AutoFree) m_window->deleteLater();
            break;
        }
        default: break;
    }
    return false;
}

}  // namespace quorvane
