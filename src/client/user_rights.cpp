// The logged-in user's rights: parsing the account texts and answering rights questions.
#include "user_rights.h"

namespace quorvane {

// Converts rights between bit masks and named flags, and answers permission questions from the
// lists built at login. LoadUserRights() parses both account texts, then fills the session record
// and the screen list that HasPermission() searches. The packing and unpacking methods must use
// the same bit constants, or rights would change on a round trip.
TzSecUsersPreviliges TzSecUsersPreviliges::fromFeatures(int f) {
    // The values fill the members in their declaration order. All six are bool, so a swapped pair
    // would still compile and grant the wrong right.
    return {bool(f & kCanAddGroup), bool(f & kCanDelGroup), bool(f & kCanAddUser),
            bool(f & kCanDelUser),  bool(f & kCanEditPerm), bool(f & kCanViewUserLog)};
}

int TzSecUsersPreviliges::features() const {
    return (CanAddGroup ? kCanAddGroup : 0) + (CanDelGroup ? kCanDelGroup : 0) +
           (CanAddUser ? kCanAddUser : 0) + (CanDelUser ? kCanDelUser : 0) +
           (CanEditPerm ? kCanEditPerm : 0) + (CanViewUserLog ? kCanViewUserLog : 0);
}

int TzSecUsersFormPreviliges::features() const {
    return (open ? kScreenOpen : 0) + (add ? kScreenAdd : 0) + (edit ? kScreenEdit : 0) +
           (del ? kScreenDelete : 0);
}

void TzSecUsersFormPreviliges::setFeatures(int f) {
    // All four flags are overwritten, so a right whose bit is off is withdrawn, and other bits in
    // f are dropped.
    open = f & kScreenOpen;
    add = f & kScreenAdd;
    edit = f & kScreenEdit;
    del = f & kScreenDelete;
}

QList<TzSecUsersFormPreviliges> allScreensAllowed(const ScreenRegistry& screens) {
    QList<TzSecUsersFormPreviliges> list;
    for (const TScreen_List& screen : screens.screens()) {
        TzSecUsersFormPreviliges entry{screen.Key, screen.ScreenNameA, screen.ScreenNameE};
        entry.setFeatures(kAllScreenRights);
        list << entry;
    }
    return list;
}

QList<TzSecUsersFormPreviliges> screenRightsOf(const QList<AccountScreenRight>& rights,
                                               const ScreenRegistry& screens) {
    QList<TzSecUsersFormPreviliges> list;
    for (const AccountScreenRight& right : rights) {
        TzSecUsersFormPreviliges entry;
        entry.ScreenKey = right.key;
        // An unknown key keeps its entry and rights with blank titles, so HasPermission() still
        // obeys it.
        if (const TScreen_List* screen = screens.find(right.key)) {
            entry.ScreenNameA = screen->ScreenNameA;
            entry.ScreenNameE = screen->ScreenNameE;
        }
        entry.setFeatures(right.features);
        list << entry;
    }
    return list;
}

QString screenRightsText(const QList<TzSecUsersFormPreviliges>& screens) {
    QList<AccountScreenRight> rights;
    for (const TzSecUsersFormPreviliges& screen : screens)
        rights << AccountScreenRight{screen.ScreenKey, screen.features()};
    return formatScreenRights(rights);
}

Status UserRights::LoadUserRights(const QString& userGrPerm, const QString& userScrPerm,
                                  const ScreenRegistry& screens) {
    const Result<AccountUserInfo> info = parseUserInfo(userGrPerm);
    if (!info) return Status::failure(info.error());
    // Both texts are parsed before any member is assigned, so a bad second text cannot leave a new
    // user with the old screen list.
    const Result<QList<AccountScreenRight>> rights = parseScreenRights(userScrPerm);
    if (!rights) return Status::failure(rights.error());
    m_user = {info->userId, info->userName, info->parentId,
              TzSecUsersPreviliges::fromFeatures(info->features)};
    // An empty list means full rights, not none. Refusing a screen takes an entry for it with the
    // bits off.
    m_screens = rights->isEmpty() ? allScreensAllowed(screens) : screenRightsOf(*rights, screens);
    return {};
}

bool UserRights::HasPermission(const QString& screenKey, const QString& operation) const {
    for (const TzSecUsersFormPreviliges& screen : m_screens) {
        // Keys are compared with regard to case, unlike operations. A key that differs just in
        // case is passed over and, with no other match, ends in the final true.
        if (screen.ScreenKey != screenKey) continue;
        if (operation.compare(QLatin1String("Open"), Qt::CaseInsensitive) == 0) return screen.open;
        if (operation.compare(QLatin1String("Add"), Qt::CaseInsensitive) == 0) return screen.add;
        if (operation.compare(QLatin1String("Edit"), Qt::CaseInsensitive) == 0) return screen.edit;
        if (operation.compare(QLatin1String("Delete"), Qt::CaseInsensitive) == 0) return screen.del;
        return false;
    }
    return true;
}

void UserRights::clear() {
    // With the list empty, HasPermission() returns true for every screen until rights are loaded
    // again.
    m_user = {};
    m_screens.clear();
}

}  // namespace quorvane
