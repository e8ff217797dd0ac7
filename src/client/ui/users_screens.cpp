// TGroupsUsersSec: secUsers through provider "SecUser_1" shown as groups with their users, and
// the tasks of the "Task" menu with their rights checks.
#include "users_screens.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "shell.h"
#include "user_admin_common.h"
#include "user_log_screen.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Reads every account into one client data set and rebuilds from it a tree with groups at the top
// and their users below. Each item carries its id, kind and features, so a task works from the
// current item and returns to the rows just to delete one. A task checks its right, then opens
// another screen or deletes through the data set, and reload() runs after a stored change or an
// attempted delete. Since reload() destroys all the items, ids and names have to be copied out of
// an item before it.
enum TextId {
    kMsgHasMembers = 1,
    kMsgNoPermission = 3,
    kMsgRelatedData = 4,
    kMsgSelectFirst = 5,
    kMsgWillBeDeleted = 6,
};

const ScreenText kTexts[] = {
    {kMsgHasMembers, "هذه المجموعة تحتوي على مجموعات أو مستخدمين",
     "This Group contain groups or users"},
    {kMsgNoPermission, "ليس لديك الصلاحيات لاداء هذه الوظيفة",
     "You don't have permission to do this task"},
    {kMsgRelatedData, "لا يمكن حذف هذا السجل لوجود بيانات مرتبطة به",
     "You can't delete this record it has related data"},
    {kMsgSelectFirst, "من فضلك اختر مجموعة او مستخدم أولا.", "Please select user or group first."},
    {kMsgWillBeDeleted, "سيتم حذف هذا السجل : ", "This record will be deleted : "},
};

const ScreenButton<TGroupsUsersSec> kButtons[] = {
    {"TaskButton", "المهام", "Task", {}, &TGroupsUsersSec::showTasks},
    {"CloseButton", "إغلاق", "Close", {}, &TGroupsUsersSec::closeScreen, ButtonSide::Trailing},
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// The title shows "&" where a caption has "&&": the caption is the plain "Groups & Users".
const ScreenInfo TGroupsUsersSec::kInfo{kFormName, kScreenKey, "المجموعات والمستخدمين",
                                        "Groups & Users", kTexts};

void openGroupsUsers() {
    ScreenDialog::open<TGroupsUsersSec>();
}

TGroupsUsersSec::TGroupsUsersSec(QWidget* parent) : ScreenDialog(kInfo, parent) {
    auto* layout = new QVBoxLayout(this);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("UsersTree"));
    m_tree->setColumnCount(1);
    m_tree->header()->hide();
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_tree);

    m_menu = new QMenu(this);
    // The actions belong to the dialog, not to the menu, so QMenu::clear() in showTasks() takes
    // them out without deleting them and the same five can be added again for the next node.
    const auto action = [this](const char* name, const char* arabic, const char* english,
                               void (TGroupsUsersSec::*task)()) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        setBiCaption(a, utf8(arabic), utf8(english));
        connect(a, &QAction::triggered, this, [this, task] { (this->*task)(); });
        return a;
    };
    m_addGroup = action("AddGroup", "إضافة مجموعة", "Add group", &TGroupsUsersSec::addGroup);
    m_addUser = action("AddUser", "إضافة مستخدم", "Add user", &TGroupsUsersSec::addUser);
    m_delete = action("Delete", "حذف", "Delete", &TGroupsUsersSec::deleteNode);
    m_modify = action("Modify", "تعديل", "Modify", &TGroupsUsersSec::modifyNode);
    m_log = action("Log", "السجل", "Log", &TGroupsUsersSec::showLog);

    layout->addLayout(buttonRow<TGroupsUsersSec>(kButtons));

    resize(420, 480);
    form().loaded();
}

Status TGroupsUsersSec::reload() {
    // The id is taken before clear() destroys the items. With nothing selected it stays -1, which
    // matches no node because the query returns ids above 0.
    int selected = -1;
    if (QTreeWidgetItem* item = m_tree->currentItem()) selected = item->data(0, IdRole).toInt();
    m_tree->clear();
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    if (Status s = (*remote)->OpenRemoteDataSet(m_data, QString::fromLatin1(kProvider),
                                                QStringLiteral("Select * from secUsers where "
                                                               "User_ID>0"));
        !s)
        return s;
    // The item is made without a parent; the tree or the group that it is added to becomes its
    // owner.
    const auto node = [this](int row, bool group) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, m_data.value(row, u"User_name").toString());
        item->setData(0, IdRole, m_data.value(row, u"User_id").toInt());
        item->setData(0, IsGroupRole, group);
        item->setData(0, FeaturesRole, m_data.value(row, u"Features").toInt());
        return item;
    };
    // Groups go in first because the query sets no order. If row 0 is user 7 of group 3 and row 1
    // is group 3 itself, a single pass would not find the group yet.
    QHash<int, QTreeWidgetItem*> groups;
    for (int r = 0; r < m_data.rowCount(); ++r) {
        if (m_data.value(r, u"Parent_id").toInt() != 0) continue;
        QTreeWidgetItem* item = node(r, true);
        m_tree->addTopLevelItem(item);
        groups.insert(item->data(0, IdRole).toInt(), item);
    }
    for (int r = 0; r < m_data.rowCount(); ++r) {
        const int parent = m_data.value(r, u"Parent_id").toInt();
        if (parent == 0) continue;
        // A user whose group is missing is still shown (at the top), so it can be deleted.
        QTreeWidgetItem* group = groups.value(parent);
        // The map holds just rows with Parent_id 0, so a parent id that belongs to a user also
        // counts as missing.
        if (group)
            group->addChild(node(r, false));
        else
            m_tree->addTopLevelItem(node(r, false));
    }
    m_tree->expandAll();
    // A node that has gone, such as one just deleted, is not found, and no selection is restored.
    if (QTreeWidgetItem* item = nodeOf(selected)) m_tree->setCurrentItem(item);
    return {};
}

// One search covers both kinds of node, since groups and users take their ids from the same
// User_id column.
QTreeWidgetItem* TGroupsUsersSec::nodeOf(int id) const {
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it)
        if ((*it)->data(0, IdRole).toInt() == id) return *it;
    return nullptr;
}

void TGroupsUsersSec::showTasks() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) {
        ShowMsg(text(kMsgSelectFirst));
        return;
    }
    m_menu->clear();
    if (item->data(0, IsGroupRole).toBool()) {
        m_menu->addAction(m_addGroup);
        m_menu->addAction(m_addUser);
        m_menu->addAction(m_delete);
        m_menu->addAction(m_modify);
    } else {
        m_menu->addAction(m_delete);
        m_menu->addAction(m_modify);
        // Just this task is hidden without its right. The others are offered to everyone and
        // refuse when they are chosen.
        if (adminRights().CanViewUserLog) m_menu->addAction(m_log);
    }
    const QPushButton* task = taskButton();
    // popup() returns at once; the chosen task runs later from its action's triggered signal. The
    // point is the button's lower left corner in screen coordinates.
    m_menu->popup(task->mapToGlobal(QPoint(0, task->height())));
}

QTreeWidgetItem* TGroupsUsersSec::selectedNode() {
    m_menu->hide();
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) ShowMsg(text(kMsgSelectFirst));
    return item;
}

// Callers name Screen explicitly, because a lambda cannot be deduced as a std::function. The same
// type makes the downcast in the callback valid, as make returns a Screen.
template <class Screen>
void TGroupsUsersSec::openDetails(const std::function<Screen*()>& make) {
    bool stored = false;
    // saved() is read in the callback while the screen object is at hand. A screen closed without
    // storing leaves the tree and its selection untouched.
    ScreenDialog::open(Screen::kInfo, make, [&stored](ScreenDialog& screen) {
        stored = static_cast<Screen&>(screen).saved();
    });
    if (!stored) return;
    if (const Status s = reload(); !s) ShowError(s.error());
}

bool TGroupsUsersSec::adminAllowed(bool right) {
    if (!right) ShowError(text(kMsgNoPermission));
    return right;
}

void TGroupsUsersSec::addGroup() {
    m_menu->hide();
    // No node is needed here, as a group has no parent. Id 0 stands for a new group and cannot
    // clash with a node's id.
    if (!adminAllowed(adminRights().CanAddGroup)) return;
    openDetails<TGroupDetails>([this] { return new TGroupDetails(0, this); });
}

void TGroupsUsersSec::addUser() {
    QTreeWidgetItem* item = selectedNode();
    if (!item) return;
    if (!adminAllowed(adminRights().CanAddUser)) return;
    // Users belong to a group: a user node adds to its own group.
    QTreeWidgetItem* group = item->data(0, IsGroupRole).toBool() ? item : item->parent();
    // A user shown at the top because its group is missing has no parent item, so there is no
    // group to add to and nothing opens.
    if (!group) return;
    // The id and features are copied so that the lambda holds plain values and no item pointer.
    // The new user is handed the features of its group.
    const int groupId = group->data(0, IdRole).toInt();
    const int features = group->data(0, FeaturesRole).toInt();
    openDetails<TUserDetails>([=, this] { return new TUserDetails(0, groupId, features, this); });
}

void TGroupsUsersSec::deleteNode() {
    QTreeWidgetItem* item = selectedNode();
    if (!item) return;
    const bool group = item->data(0, IsGroupRole).toBool();
    if (!adminAllowed(group ? adminRights().CanDelGroup : adminRights().CanDelUser)) return;
    // This is answered from the tree alone, before the server is asked; a group has to be emptied
    // of its users first.
    if (item->childCount() > 0) {
        ShowError(text(kMsgHasMembers));
        return;
    }
    const Result<TUserSecurityClient*> security = connectedSecurity();
    if (!security) {
        ShowError(security.error());
        return;
    }
    const int id = item->data(0, IdRole).toInt();
    const QString name = item->text(0);
    // Two outcomes are kept apart: a failed call shows its own error, while a successful call that
    // answers false means related data blocks the delete.
    const Result<bool> allowed = (*security)->CanDeleteUser(id, group);
    if (!allowed) {
        ShowError(allowed.error());
        return;
    }
    if (!*allowed) {
        ShowError(text(kMsgRelatedData));
        return;
    }
    if (!Sure(text(kMsgWillBeDeleted) + u'\n' + name + u'\n')) return;
    // The row is searched by id because tree order differs from row order. The items were built
    // from these same rows, so the id of a shown node is found.
    int row = -1;
    for (int r = 0; r < m_data.rowCount() && row < 0; ++r)
        if (m_data.value(r, u"User_id").toInt() == id) row = r;
    // The server deletes a deleted user's screen rights with the account. The tree is read
    // again either way: a refused delete shows the account as the server still has it.
    Status deleted = m_data.deleteRow(row);
    // The change is sent just when the local delete worked, under the same provider that the rows
    // were read with.
    if (deleted) deleted = applyChanges(m_data, QString::fromLatin1(kProvider));
    if (!deleted) ShowError(deleted.error());
    if (const Status s = reload(); !s) ShowError(s.error());
}

void TGroupsUsersSec::modifyNode() {
    QTreeWidgetItem* item = selectedNode();
    if (!item) return;
    // One right covers both groups and users, unlike adding and deleting, which have a right for
    // each.
    if (!adminRights().CanEditPerm) {
        ShowError(noPremissionText());
        return;
    }
    const int id = item->data(0, IdRole).toInt();
    // An existing user is opened by id alone; the group and features arguments are 0, as just
    // addUser() supplies them.
    if (item->data(0, IsGroupRole).toBool())
        openDetails<TGroupDetails>([=, this] { return new TGroupDetails(id, this); });
    else
        openDetails<TUserDetails>([=, this] { return new TUserDetails(id, 0, 0, this); });
}

void TGroupsUsersSec::showLog() {
    QTreeWidgetItem* item = selectedNode();
    // A group is ignored without a message, as the menu offers the log for users only. The right
    // is checked again below because this method is public and can be called without the menu.
    if (!item || item->data(0, IsGroupRole).toBool()) return;
    if (!adminAllowed(adminRights().CanViewUserLog)) return;
    openUserLog(item->data(0, IdRole).toInt(), item->text(0));
}

}  // namespace quorvane
