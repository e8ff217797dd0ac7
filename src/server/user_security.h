// TUserSecurity: logins and accounts of one client session (groups and users in secUsers, screen
// rights in secUsersList, the operation log in secLog). Methods never throw; failures answer
// false, empty texts or 0 and leave the reason in ErrorMessage.
//
// Passwords are stored only as salted Argon2id hashes (password_hash.h); nothing here can read a
// password back.
//
// The methods that change rights or the log check the session's own rights here on the server,
// as the client's checks can be skipped by a client of one's own: UpdateAccountInfo and
// OverrideChildrenPremissions need CanEditPerm (16) in the logged-in user's Features, and
// CLearUserLog needs the "Delete" right on screen "User_Log" (the client's HasPermission rule: a
// user without screen rows, or without a row for that screen, has it; else the row's delete
// bit). Rights are read from the database at each call, so a change applies at once. A session
// that is not logged in has no rights. Refused: false and "You do not have permission to do this
// task".
#pragma once

#include "server_context.h"

#include <QString>

namespace quorvane {

// The answer of a method the session's rights do not allow.
inline constexpr char kNoPermissionText[] = "You do not have permission to do this task";

// The administration rights (secUsers.Features) of the session's user, read now so that a change
// applies at once; 0 for a session that is not logged in. Fails with the database's text.
Result<int> sessionFeatures(DataAccess& data, const SessionUser& user);

// Whether the session user has the right bit (kScreenOpen .. kScreenDelete of
// protocol/account_texts.h) on the screen screenKey, read now: the first
// secUsersList row of the user with exactly this key decides, and a user without such a row has
// it. Fails with kNoPermissionText, or with the database's text.
Status sessionScreenRight(DataAccess& data, const SessionUser& user, const QString& screenKey,
                          int bit);

class TUserSecurity {
public:
    // context and user must outlive the instance; user is the session's login state, which
    // Login_User sets (success) or clears (failure). peer is the client's address, for the
    // wait after failed logins ("" when unknown).
    TUserSecurity(ServerContext& context, SessionUser& user, QString peer = {});

    // name EU, password EU. IsAccountValid of the decoded texts; on success the session is
    // logged in as that user (its id and stored name), on failure logged out. Writes a secLog
    // row (date and hour * 100 + minute from the context's clock, Sec_ID 0) with the remark
    // "Log in  success of User Name :" + name (the user's id) or "Log in Failed of User Name :"
    // + name (user 0), cut to the column's 100 characters; never the password. A row that
    // cannot be written (secLog keeps one row per user and minute) is skipped with a line in the
    // server log and does not change the answer. An argument that cannot be decoded fails the
    // login without a secLog row.
    // Failed logins (of a wrong name or password) count against the name and the peer in the
    // context's LoginThrottle; while a wait is running the password is not checked, the login
    // fails with "Too many failed logins. Try again in N seconds." and a line in the server log
    // (no secLog row, so that a flood cannot fill the table). Every other failed login writes
    // its own secLog row: under user 0, or -1, -2, ... when the minute already has one.
    bool Login_User(const QString& userName, const QString& password);
    // Plain: a user (Parent_id > 0) with this name (compared as the database compares names,
    // without regard to case) exists and password verifies against its stored hash (exactly:
    // letter case counts).
    bool IsAccountValid(const QString& userName, const QString& password);
    // Plain name; the user information text "User_id|User_name|Parent_id|" and the six rights
    // as TRUE/FALSE (bits 1, 2, 4, 8, 16, 32 of Features), and the screen rights text
    // "Sec_name|open|add|edit|delete" per secUsersList row (bits 1, 2, 4, 8) joined by "|", in
    // Sec_ID order; "" and "" when the name is unknown, "" screen text for no rows.
    void GetAccountInfo(const QString& userName, QString& userGrPerm, QString& userScrPerm);
    // The same for an id, Parent_ID sent as 0, both texts URL-encoded then symbol-encoded.
    void GetUserInfo(int userId, QString& userGrPerm, QString& userScrPerm);
    // userPrivilege EU, userScrPerm EU (formats of GetAccountInfo; a name may hold "|", as the
    // fields around it are counted from both ends). Writes User_id, User_name and Features (the
    // sum of the six rights) into the secUsers row of userId, inserted when missing, and, when
    // the screen text is not empty, replaces the secUsersList rows of userId (Sec_ID counted on
    // per user). All in one transaction. Needs CanEditPerm (see above). False on any error.
    bool UpdateAccountInfo(int userId, const QString& userPrivilege, const QString& userScrPerm);
    // True when no row but userId's has this name (compared as the database compares names).
    bool IsUserNameValid(int userId, const QString& userName);
    // isRoot (a group): true when it has no members; a user: true unless it is the only user.
    bool CanDeleteUser(int userId, bool isRoot);
    // Deletes the secLog rows of userId with dateStart <= Log_date <= dateEnd. Needs the
    // "Delete" right on "User_Log" (see above).
    bool CLearUserLog(int userId, int dateStart, int dateEnd);
    // Sets Features of every user of group parentId to features, or to the group's own Features
    // when features is 0 (false when the group does not exist). Needs CanEditPerm (see above).
    bool OverrideChildrenPremissions(int parentId, int features);
    // Features of the user, 0 when missing or unreadable.
    void GetUserMainPerm(int userId, int& features);
    // The reason of the last failure of a method of this instance; each call starts it empty.
    QString ErrorMessage();

private:
    // The calling thread's database, or nullptr with the reason in m_error.
    SqlDataAccess* data();
    // The id of the user that name and password identify: 0 when they do not, -1 on a database
    // failure (reason in m_error). storedName receives the name as stored.
    int accountId(const QString& userName, const QString& password, QString* storedName);
    // Both account texts of the secUsers row that where selects; false when there is none.
    bool accountTexts(const QString& where, bool sendParent, QString& info, QString& screens);
    // The session's administration rights include bit; else m_error says why.
    bool sessionHasFeature(int bit);
    // The session user's right on a screen by the HasPermission rule; else m_error says why.
    bool sessionHasScreenRight(const QString& screenKey, int bit);
    void writeLoginLog(int userId, const QString& remark);

    ServerContext& m_context;
    SessionUser& m_user;
    QString m_peer;
    QString m_error;
};

}  // namespace quorvane
