// ScreenDialog: the frame of every client screen: a dialog with its BiForm (titles, numbered
// texts, language, placement) and the key of its secured screen.
#pragma once

#include "bilingual/ui/bi_form.h"

#include <QDialog>
#include <QString>

namespace quorvane {

class ScreenDialog : public QDialog {
public:
    // screenKey may be empty (a window that is not a secured screen). The window's object name
    // (which names its placement section) is formName.
    ScreenDialog(const QString& formName, const QString& screenKey, QWidget* parent = nullptr);

    BiForm& form() { return *m_form; }
    const QString& screenKey() const { return m_screenKey; }
    // The numbered text in the window's language.
    QString text(qint32 id) const { return m_form->text(id); }

    // Esc and Cancel close a dialog without a close event; with unsaved changes they are refused
    // as closing is (CheckModified is on for every screen).
    void reject() override;

private:
    BiForm* m_form = nullptr;
    QString m_screenKey;
};

}  // namespace quorvane
