// TCallFormat: the call format editor. The sample record is shown in a fixed-pitch field; the
// user selects the characters of a field and assigns them from the field menu, sees what every
// field reads from the sample, and saves the format with its options.
#pragma once

#include "common/setup_data.h"
#include "screen_dialog.h"

#include <QHash>

class QAction;
class QCheckBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QSpinBox;

namespace quorvane {

// The "CallFormat" command: opens the editor modally (screen key "Call_Format", needs its
// "Open" right); nothing happens while reception is on line.
void openCallFormat();

class TCallFormat : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Call_Format";
    static constexpr char kFormName[] = "CallFormat";
    static const ScreenInfo kInfo;
    enum Text {
        kNoSelection = 100,  // "You must specify a selection first."
        kSaveFailed = 101,   // the settings could not be saved; the error follows
    };

    // Loads the settings record and shows the sample, the options and what each field reads.
    // The sample field is "Sample"; the value boxes carry the tag of their field as object
    // name ("Field103" for the hour); the options are "UseSysDate", "UseSysTime",
    // "TimeStyle24", "DurFactor" and "CallerID".
    explicit TCallFormat(QWidget* parent = nullptr);

    // Assigns the sample field's selection to the field of tag (the menu entry's action).
    // Without a selection message 100 is shown and nothing changes; false then.
    bool markField(int tag);
    // "Save": the options into the settings record, which is saved whole. False (reason shown)
    // when the save fails.
    bool save();
    // "Reset": every position cleared; nothing is saved.
    void reset();
    // The check marks of the menu and the value boxes from the settings record.
    void refresh();

    QMenu* fieldMenu() const { return m_menu; }
    QPlainTextEdit* sampleField() const { return m_sample; }
    QLineEdit* valueBox(int tag) const { return m_boxes.value(tag); }

    // "Close", Esc and the window's close button: the stored settings are reloaded, which
    // discards positions that were not saved.
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void selectField(int tag);
    void showMenu(const QPoint& at);

    QPlainTextEdit* m_sample = nullptr;
    QMenu* m_menu = nullptr;
    QHash<int, QAction*> m_actions;
    QHash<int, QLineEdit*> m_boxes;
    QCheckBox* m_useSysDate = nullptr;
    QCheckBox* m_useSysTime = nullptr;
    QCheckBox* m_timeStyle24 = nullptr;
    QSpinBox* m_durFactor = nullptr;
    QLineEdit* m_callerId = nullptr;
    CallFormatRec m_storedFormat;  // the format as the store holds it (after load or save)
};

}  // namespace quorvane
