// TClientMainForm: the client's main window: the menu and toolbar whose entries run named
// commands, the status bar and the live call list.
#pragma once

#include "bilingual/ui/bi_form.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QTableWidget;
class QToolBar;

#include "common/database_version.h"

namespace quorvane {

class TClientMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The version this client speaks (the release's one version constant); a server answering
    // another one is refused.
    static constexpr const char* kClientVersion = kDatabaseVersion;

    explicit TClientMainForm(QWidget* parent = nullptr);
    ~TClientMainForm() override;

    BiForm& form() { return *m_form; }
    // Message n of the window in the window's language (1, 3, 5, 6, 7).
    QString text(qint32 id) const { return m_form->text(id); }

    // The status bar's text.
    void setStatusText(const QString& text);
    QString statusText() const;

    // The menus in order (Setup, Invoices, Reports, Tools) and the toolbar.
    const QList<QMenu*>& menus() const { return m_menus; }
    QToolBar* toolBar() const { return m_toolBar; }
    // Every menu entry and toolbar button that runs a command (in menu order, then toolbar
    // order); the command's name is the action's data.
    QList<QAction*> commandActions() const;
    static QString commandOf(const QAction* action);

    // The live call list (filled by the receiver), hidden until ToggleGrid shows it.
    QTableWidget* liveCallList() const { return m_liveCalls; }
    // Sets the list's column titles in both languages.
    void setLiveCallHeaders();
    // Shows or hides the list; when shown it has the rows of the settings record's GRowCount.
    void toggleLiveCallList();

    // The "On/Off" button's picture: "on" (checked) or "off".
    void setReceptionButton(bool on);
    // The "On-Line " label of the status bar: shown while on line, hidden otherwise.
    void setOnLineLabel(bool onLine);
    bool onLineLabelShown() const;
    // The capture point's state beside the "On-Line " label (last call, calls waiting, the
    // PMS file, free space); empty hides it.
    void setCaptureHealthText(const QString& text);
    QString captureHealthText() const;

    // Ends the program: closes the connection, closes the window without asking and emits
    // programEnded (the program's event loop ends on it).
    void endProgram(int exitCode = 0);
    bool isEnding() const { return m_ending; }

signals:
    void programEnded(int exitCode);

protected:
    void closeEvent(QCloseEvent* event) override;
    // A window shown again (after a re-login) is running again.
    void showEvent(QShowEvent* event) override;

private:
    QMenu* addMenu(const QString& arabic, const QString& english);
    QAction* addEntry(QMenu* menu, const QString& arabic, const QString& english,
                      const QString& command, const QKeySequence& shortcut = {});
    void addTool(const QString& arabic, const QString& english, const QString& command);
    void bindCommand(QAction* action, const QString& command);
    void buildMenus();
    void buildToolBar();

    BiForm* m_form = nullptr;
    QList<QMenu*> m_menus;
    QList<QAction*> m_menuActions;
    QList<QAction*> m_toolActions;
    QToolBar* m_toolBar = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_onLine = nullptr;
    QLabel* m_captureHealth = nullptr;
    QTableWidget* m_liveCalls = nullptr;
    bool m_ending = false;
};

}  // namespace quorvane
