// TUserSecurity: logins and accounts of one client session (groups and users in secUsers, screen
// rights in secUsersList, the operation log in secLog). Methods never throw; failures answer
// false, empty texts or 0 and leave the reason in ErrorMessage.
//
// Passwords are stored only as salted Argon2id hashes (password_hash.h); nothing here can read a
// password back.
#pragma once

#include "server_context.h"

#include <QString>

namespace quorvane {

class TUserSecurity {
public:
    // context and user must outlive the instance; user is the session's login state, which
    // Login_User sets (success) or clears (failure).
    TUserSecurity(ServerContext& context, SessionUser& user);

    // name EU, password EU. IsAccountValid of the decoded texts; on success the session is
    // logged in as that user. Writes a secLog row "Log in  success of User Name :" + name (the
    // user's id) or "Log in Failed of User Name :" + name (user 0); never the password.
    bool Login_User(const QString& userName, const QString& password);
    // Plain: a user (Parent_id > 0) with this exact name exists and password verifies against
    // its stored hash (letter case counts).
    bool IsAccountValid(const QString& userName, const QString& password);
    // Plain name; the user information and screen rights texts, "" and "" when not found.
    void GetAccountInfo(const QString& userName, QString& userGrPerm, QString& userScrPerm);
    // The same for an id, Parent_ID sent as 0, both texts URL-encoded then symbol-encoded.
    void GetUserInfo(int userId, QString& userGrPerm, QString& userScrPerm);
    // userPrivilege EU, userScrPerm EU. Writes the secUsers row and (when the screen text is not
    // empty) replaces the user's secUsersList rows. False on any error.
    bool UpdateAccountInfo(int userId, const QString& userPrivilege, const QString& userScrPerm);
    bool IsUserNameValid(int userId, const QString& userName);
    bool CanDeleteUser(int userId, bool isRoot);
    bool CLearUserLog(int userId, int dateStart, int dateEnd);
    bool OverrideChildrenPremissions(int parentId, int features);
    void GetUserMainPerm(int userId, int& features);
    QString ErrorMessage();

private:
    ServerContext& m_context;
    SessionUser& m_user;
    QString m_error;
};

}  // namespace quorvane
