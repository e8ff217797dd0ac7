// BiForm (Tx11Form): the one component per window that carries the window's language, its two
// titles, its numbered texts and menu captions, and the window's placement in the settings
// file. A screen declares its texts once (captions on its controls with setBiCaption, numbered
// texts in biStrings()); switching the language needs no code in the screen.
#pragma once

#include "bilingual/bi_menu_items.h"
#include "bilingual/bi_strings.h"
#include "common/language.h"
#include "common/result.h"

#include <QFlags>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QWidget;

namespace quorvane {

enum class FormOption {
    AutoCenter = 0x01,     // centred horizontally at one third of the free height on show
    SavePosition = 0x02,   // "Left" and "Top" kept in the settings file
    SaveSize = 0x04,       // "Width", "Height" and "Maximized" kept in the settings file
    RefreshData = 0x08,    // first activation refreshes the window's data (refresh handlers)
    CheckModified = 0x10,  // closing is refused while the window has unsaved changes
    AutoFree = 0x20,       // the window is deleted when it closes
};
Q_DECLARE_FLAGS(FormOptions, FormOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(FormOptions)

// Where windows keep their placement: the client settings file (section, key, value).
struct PlacementStore {
    std::function<QString(const QString& section, const QString& key, const QString& def)> read;
    std::function<void(const QString& section, const QString& key, const QString& value)> write;
};
// Set once by the program; without it placements are neither read nor written.
void setPlacementStore(PlacementStore store);

class BiForm : public QObject {
public:
    // The component's name in the placement section ("<window name>.Fx").
    static constexpr char kDefaultName[] = "Fx";

    // Attaches the component to window. Fails with "<name>.Create" + line break + "Only
    // Allowed for TForm classes." when window is not a window, and with "Only one TxForm class
    // is allowed for each form." when it already has one.
    static Result<BiForm*> create(QWidget* window, const QString& name = kDefaultName);
    // The component of a window (or of the window of a control); nullptr when none.
    static BiForm* of(const QWidget* widget);

    QWidget* window() const { return m_window; }

    // Titles per language; the title shown changes at once when it is the current language's.
    void setCaptions(const QString& arabic, const QString& english);
    const QString& captionA() const { return m_captionA; }
    const QString& captionE() const { return m_captionE; }

    // The language the window shows.
    Language language() const { return m_language; }
    // Turns the window to language: captions, fonts, title, menu captions, mirrored layout;
    // a visible window is hidden and shown again. Does nothing while locked or when the window
    // already shows that language.
    void setLanguage(Language language);
    // When locked the window stays in the language it was designed in (English unless
    // setDesignedLanguage says otherwise).
    void setLangLocked(bool locked) { m_langLocked = locked; }
    bool langLocked() const { return m_langLocked; }
    void setDesignedLanguage(Language language) { m_designed = language; }

    FormOptions options() const { return m_options; }
    void setOptions(FormOptions options) { m_options = options; }

    // Numbered texts of the window.
    TxBiStrings& biStrings() { return m_strings; }
    const TxBiStrings& biStrings() const { return m_strings; }
    // The text of the ID in the window's language; the failure text when there is none.
    QString text(qint32 id) const;
    void addText(qint32 id, const QString& arabic, const QString& english) {
        m_strings.Add(id, arabic, BiAddMode::Replace, english);
    }
    // A free list of text lines.
    QStringList& strings() { return m_lines; }

    // Menu captions, bound to the window's actions by name.
    TxBiMenuItems& biMenuItems() { return m_menuItems; }
    void bindMenuItem(const QString& itemName, QAction* action, const QString& arabic,
                      const QString& english);

    // Handlers. beforeOpen may set cancel to close the window as it opens; beforeClose may set
    // cancel to keep it open. onLangChange runs after the language changed while the window
    // is active.
    std::function<void(bool& cancel)> beforeOpen;
    std::function<void(bool& cancel)> beforeClose;
    std::function<void()> onLangChange;
    // What CheckModified asks (true = unsaved changes) and what RefreshData runs; table editors
    // and screens add theirs.
    void addModifiedCheck(std::function<bool()> check) { m_modifiedChecks.push_back(check); }
    void addRefresh(std::function<void()> refresh) { m_refreshes.push_back(refresh); }
    bool hasUnsavedChanges() const;

    // Finishes loading: binds the placement and shows the application's language (or the
    // designed one when locked). Runs by itself at the first show; screens that want their
    // texts before that call it at the end of their constructor.
    void loaded();
    bool isLoaded() const { return m_loaded; }

    // The placement section: "<window object name>.<component name>".
    QString section() const;
    // Restores or stores the placement now (with the options).
    void restorePlacement();
    void storePlacement();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BiForm(QWidget* window, const QString& name);
    void show(Language language);

    QPointer<QWidget> m_window;
    QString m_captionA;
    QString m_captionE;
    Language m_language = Language::English;
    Language m_designed = Language::English;
    bool m_langLocked = false;
    bool m_loaded = false;
    bool m_opened = false;
    bool m_activated = false;
    bool m_switching = false;
    FormOptions m_options = FormOption::AutoCenter;
    TxBiStrings m_strings;
    TxBiMenuItems m_menuItems;
    QHash<QString, QPointer<QAction>> m_menuActions;
    QStringList m_lines;
    QList<std::function<bool()>> m_modifiedChecks;
    QList<std::function<void()>> m_refreshes;
};

}  // namespace quorvane
