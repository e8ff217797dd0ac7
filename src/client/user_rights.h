// The logged-in user's rights held by the client: the administration rights of the account
// (from its group) and the per-screen rights, loaded from the two account texts at login.
#pragma once

#include "common/result.h"
#include "protocol/account_texts.h"
#include "registries.h"

#include <QList>
#include <QString>

namespace quorvane {

// The six administration rights.
struct TzSecUsersPreviliges {
    bool CanAddGroup = false;
    bool CanDelGroup = false;
    bool CanAddUser = false;
    bool CanDelUser = false;
    bool CanEditPerm = false;
    bool CanViewUserLog = false;
    static TzSecUsersPreviliges fromFeatures(int features);
    // The sum of the bit values of the rights that are on (at most 63).
    int features() const;
    bool operator==(const TzSecUsersPreviliges&) const = default;
};

// The session record of the logged-in user.
struct TzSecUserInfo {
    int User_id = 0;
    QString User_name;
    int Parent_ID = 0;
    TzSecUsersPreviliges secUser;
};

// The rights of one screen, with the screen's titles from the screen registry.
struct TzSecUsersFormPreviliges {
    QString ScreenKey;
    QString ScreenNameA;
    QString ScreenNameE;
    bool open = false;
    bool add = false;
    bool edit = false;
    bool del = false;
    int features() const;
    void setFeatures(int features);
};

// Every registered screen with all four rights: the list of a user who has none stored.
QList<TzSecUsersFormPreviliges> allScreensAllowed(const ScreenRegistry& screens);
// The list of a screen rights text, each screen's titles looked up in the registry (empty
// titles for a key the registry does not know).
QList<TzSecUsersFormPreviliges> screenRightsOf(const QList<AccountScreenRight>& rights,
                                               const ScreenRegistry& screens);
// The screen rights text of a list.
QString screenRightsText(const QList<TzSecUsersFormPreviliges>& screens);

class UserRights {
public:
    // Parses the two account texts into the session record and the screen list; an empty
    // screen text gives every registered screen with all rights. Fails, changing nothing, when
    // a text does not parse.
    Status LoadUserRights(const QString& userGrPerm, const QString& userScrPerm,
                          const ScreenRegistry& screens);
    // The first entry with exactly this key decides; no entry allows. Operation is "Open",
    // "Add", "Edit" or "Delete" in any letter case; any other operation is refused.
    bool HasPermission(const QString& screenKey, const QString& operation) const;
    const TzSecUserInfo& user() const { return m_user; }
    const QList<TzSecUsersFormPreviliges>& screens() const { return m_screens; }
    void clear();

private:
    TzSecUserInfo m_user;
    QList<TzSecUsersFormPreviliges> m_screens;
};

}  // namespace quorvane
