// The two account texts that carry a user's rights between server and client: the user
// information text ("User_id|User_name|Parent_ID|" + six TRUE/FALSE administration rights) and
// the screen rights text ("Sec_name|open|add|edit|delete" per screen, joined by "|").
#pragma once

#include "common/result.h"

#include <QList>
#include <QString>

namespace quorvane {

// Administration right bits of secUsers.Features, in the order of the user information text.
inline constexpr int kCanAddGroup = 1;
inline constexpr int kCanDelGroup = 2;
inline constexpr int kCanAddUser = 4;
inline constexpr int kCanDelUser = 8;
inline constexpr int kCanEditPerm = 16;
inline constexpr int kCanViewUserLog = 32;
inline constexpr int kAdminRightBits[] = {kCanAddGroup, kCanDelGroup, kCanAddUser,
                                          kCanDelUser,  kCanEditPerm, kCanViewUserLog};
// The sum of the six administration rights.
inline constexpr int kAllAdminRights = 63;

// How TUserSecurity.ErrorMessage begins after a login refused while the wait after failed
// logins runs ("Too many failed logins. Try again in N seconds."); the password was not checked.
inline constexpr char kLoginWaitText[] = "Too many failed logins.";

// Screen right bits of secUsersList.Features, in the order of the screen rights text.
inline constexpr int kScreenOpen = 1;
inline constexpr int kScreenAdd = 2;
inline constexpr int kScreenEdit = 4;
inline constexpr int kScreenDelete = 8;
inline constexpr int kScreenRightBits[] = {kScreenOpen, kScreenAdd, kScreenEdit, kScreenDelete};
inline constexpr int kAllScreenRights = 15;

// The user information text, parsed.
struct AccountUserInfo {
    int userId = 0;
    QString userName;
    int parentId = 0;
    int features = 0;  // sum of the administration right bits that are TRUE
    bool operator==(const AccountUserInfo&) const = default;
};

// One screen of the screen rights text.
struct AccountScreenRight {
    QString key;
    int features = 0;  // sum of the screen right bits that are TRUE
    bool operator==(const AccountScreenRight&) const = default;
};

// "TRUE" or "FALSE".
QString accountFlag(bool on);
// True when the token is "TRUE" in any letter case (blanks around it ignored).
bool readAccountFlag(const QString& token);

QString formatUserInfo(const AccountUserInfo& info);
// Needs at least nine fields; a name holding "|" is kept whole (the id is the first field, the
// parent and the six rights the last seven).
Result<AccountUserInfo> parseUserInfo(const QString& text);

// "" for an empty list.
QString formatScreenRights(const QList<AccountScreenRight>& screens);
// An empty text is an empty list; otherwise five fields per screen.
Result<QList<AccountScreenRight>> parseScreenRights(const QString& text);

}  // namespace quorvane
