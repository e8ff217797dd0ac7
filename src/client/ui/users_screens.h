// The user administration: the tree of groups and their users (TGroupsUsersSec), from which
// groups and users are added, deleted and modified (TGroupDetails, TUserDetails) and a user's
// log is opened.
#pragma once

#include "client/client_data_set.h"
#include "common/result.h"
#include "group_details_screen.h"
#include "screen_dialog.h"
#include "user_details_screen.h"

#include <functional>

class QAction;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvane {

// The groups and users tree (screen key "Group_Sec", needs its "Open" right).
void openGroupsUsers();

class TGroupsUsersSec : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Group_Sec";
    static constexpr char kFormName[] = "GroupsUsersSec";
    static constexpr char kProvider[] = "SecUser_1";
    static const ScreenInfo kInfo;
    // Item data of a tree node.
    enum NodeRole { IdRole = Qt::UserRole, IsGroupRole, FeaturesRole };

    explicit TGroupsUsersSec(QWidget* parent = nullptr);

    // Reads every group and user and rebuilds the tree, keeping the selected node when it is
    // still there. Fails with the server's error (the tree is then empty).
    Status reload();
    Status load() override { return reload(); }

    // The "Task" button: with no node selected shows message 5; otherwise fills the task menu
    // for the node's kind and pops it up under the button.
    void showTasks();

    // The tasks; each checks its right first and shows the refusal.
    void addGroup();
    void addUser();
    void deleteNode();
    void modifyNode();
    void showLog();

    QTreeWidget* tree() const { return m_tree; }
    QPushButton* taskButton() const { return button(QStringLiteral("TaskButton")); }
    // The task menu as last filled; its actions are named "AddGroup", "AddUser", "Delete",
    // "Modify" and "Log".
    QMenu* taskMenu() const { return m_menu; }
    // The node of a group or user id; nullptr when not shown.
    QTreeWidgetItem* nodeOf(int id) const;

private:
    // Opens a details screen made by make; reloads the tree when the screen stored anything.
    template <class Screen>
    void openDetails(const std::function<Screen*()>& make);
    // True when the logged-in user has the administration right; otherwise shows the refusal.
    bool adminAllowed(bool right);
    // The selected node with its menu hidden; nullptr (message 5 shown) when none.
    QTreeWidgetItem* selectedNode();

    ClientDataSet m_data;
    QTreeWidget* m_tree = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_addGroup = nullptr;
    QAction* m_addUser = nullptr;
    QAction* m_delete = nullptr;
    QAction* m_modify = nullptr;
    QAction* m_log = nullptr;
};

}  // namespace quorvane
