// ScreenDialog: the frame of every client screen. A screen declares what it is (window name,
// secured-screen key, caption and numbered texts in both languages) and its button row (caption,
// key, command, the right the command needs) as data; the frame builds them, checks the rights,
// reads the screen's data before it shows (a failure keeps it closed, shown as "caption: error")
// and refuses closing while changes are unsaved.
#pragma once

#include "bilingual/screen_text.h"
#include "bilingual/ui/bi_form.h"
#include "common/result.h"

#include <QDialog>
#include <QKeyCombination>
#include <QString>

#include <functional>
#include <span>
#include <variant>

class QHBoxLayout;
class QPushButton;

namespace quorvane {

// Declares numbered texts on a form.
void addScreenTexts(BiForm& form, std::span<const ScreenText> texts);

// What a screen is: its window name (which names its placement section), the key of its secured
// screen ("" for a window that is not one), its caption and its numbered texts.
struct ScreenInfo {
    const char* formName;
    const char* screenKey;
    const char* arabicCaption;
    const char* englishCaption;
    std::span<const ScreenText> texts = {};
};

// The right on the screen's key a command needs before it runs.
enum class ScreenRight { None, Add, Edit, Delete };

// Where a button sits in the row: before the gap (the screen's commands) or after it (Ok,
// Cancel, Close).
enum class ButtonSide { Leading, Trailing };

// One button of a screen's row. The key (shown as the button's hint) presses it; command runs
// on Screen once the right is granted, else the refusal is shown: the numbered text refusal, or
// without one the shell's "Sorry, you are not permitted to ..." text.
template <class Screen>
struct ScreenButton {
    const char* name;  // the button's object name
    const char* arabic;
    const char* english;
    QKeyCombination key = Qt::Key_unknown;
    // What the button runs (a command answering whether it was done runs the same way).
    std::variant<void (Screen::*)(), bool (Screen::*)()> command = {};
    ButtonSide side = ButtonSide::Leading;
    bool isDefault = false;  // Enter presses it
    ScreenRight right = ScreenRight::None;
    qint32 refusal = 0;
};

class ScreenDialog : public QDialog {
public:
    explicit ScreenDialog(const ScreenInfo& info, QWidget* parent = nullptr);
    // A window that declares its texts itself; screenKey may be empty.
    ScreenDialog(const QString& formName, const QString& screenKey, QWidget* parent = nullptr);

    BiForm& form() { return *m_form; }
    const QString& screenKey() const { return m_screenKey; }
    // The numbered text in the window's language.
    QString text(qint32 id) const { return m_form->text(id); }

    // Reads what the screen shows; the frame runs it before the screen is shown.
    virtual Status load() { return {}; }

    // True when the user has the right on the screen's key (always for ScreenRight::None or a
    // window without a key); otherwise shows the refusal (the numbered text refusal, else the
    // shell's text for the right) and answers false.
    bool allowed(ScreenRight right, qint32 refusal = 0);

    // Builds the button row of buttons; the caller places the returned layout.
    template <class Screen>
    QHBoxLayout* buttonRow(std::span<const ScreenButton<Screen>> buttons) {
        QHBoxLayout* row = beginButtonRow();
        addButtons<Screen>(row, buttons);
        return row;
    }
    // Adds buttons to a row that has a stretch (a table editor's bar): leading ones before it,
    // trailing ones after it.
    template <class Screen>
    void addButtons(QHBoxLayout* row, std::span<const ScreenButton<Screen>> buttons) {
        for (const ScreenButton<Screen>& b : buttons) {
            const auto command = b.command;
            const ScreenRight right = b.right;
            const qint32 refusal = b.refusal;
            addButton(row, b.name, b.arabic, b.english, b.key, b.side, b.isDefault,
                      [this, command, right, refusal] {
                          if (!allowed(right, refusal)) return;
                          std::visit(
                              [this](auto member) {
                                  if (member) (static_cast<Screen*>(this)->*member)();
                              },
                              command);
                      });
        }
    }
    // A button of the row by its object name; nullptr when none.
    QPushButton* button(const QString& name) const;

    // Close and Cancel: closes unless changes are unsaved.
    void closeScreen() { reject(); }

    // Esc and Cancel close a dialog without a close event; with unsaved changes they are refused
    // as closing is (CheckModified is on for every screen).
    void reject() override;

    // Opens a screen: nothing without the "Open" right on info's key; a window of that name that
    // is open comes to the front; otherwise make() builds the screen, load() reads its data (a
    // failure is shown as "caption: error" and the screen is not shown), it runs modally,
    // finished (when given) sees it closed, and it is deleted.
    static void open(const ScreenInfo& info, const std::function<ScreenDialog*()>& make,
                     const std::function<void(ScreenDialog&)>& finished = {});
    // The same for Screen, declared by Screen::kInfo and made with args.
    template <class Screen, class... Args>
    static void open(Args... args) {
        open(Screen::kInfo, [&]() -> ScreenDialog* { return new Screen(args...); });
    }

    // The text of a failed read: the screen's caption in its language, ": " and the error.
    QString failureText(const QString& error) const;

private:
    QHBoxLayout* beginButtonRow();
    void addButton(QHBoxLayout* row, const char* name, const char* arabic, const char* english,
                   QKeyCombination key, ButtonSide side, bool isDefault,
                   std::function<void()> action);

    BiForm* m_form = nullptr;
    QString m_screenKey;
};

}  // namespace quorvane
