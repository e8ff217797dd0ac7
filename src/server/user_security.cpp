// TUserSecurity on the calling thread's database connection: account texts, logins with the
// secLog entry, account writes and the server-side rights checks.
#include "user_security.h"

#include "common/sql_literal.h"
#include "common/text_codec.h"
#include "common/password_hash.h"
#include "protocol/account_texts.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

namespace quorvane {

namespace {

// Built once at start-up from the shared constant, so the checks below can assign it without
// converting it each time.
const QString kNoPermission = QString::fromLatin1(kNoPermissionText);

constexpr int kRemarkWidth = 100;  // secLog.OP_Remarks

// A text argument as it crosses the wire: symbol-encoded URL encoding.
Result<QString> decodeArgument(const QString& text) {
    // The layers come off in the reverse order of encodeArgument: first the symbol encoding, then
    // the URL encoding. A failure in either one is returned to the caller, which adds what the
    // text was meant to be.
    const Result<QString> url = decodePasswordText(text);
    if (!url) return url;
    return urlDecode(*url);
}

// URL encoding goes first because its output is plain ASCII, which the symbol encoding can carry.
// Swapping the two steps would break decodeArgument on the other side.
Result<QString> encodeArgument(const QString& text) {
    return encodePasswordText(urlEncode(text));
}

}  // namespace

// Reads the feature bits from the table at each call and not from the session, so a change to the
// user's rights counts from the next check. A user who is not logged in has no bits at all.
Result<int> sessionFeatures(DataAccess& data, const SessionUser& user) {
    if (!user.loggedIn) return 0;
    const Result<QVariant> features =
        data.DLookup(QStringLiteral("secUsers"), QStringLiteral("Features"),
                     QStringLiteral("User_id = ") + QString::number(user.userId));
    if (!features) return Result<int>::failure(features.error());
    // A null value converts to 0, so a user whose row has gone has no features left.
    return features->toInt();
}

// user is held by reference and belongs to the session. It must outlive this object, since
// Login_User writes the new login state into it.
TUserSecurity::TUserSecurity(ServerContext& context, SessionUser& user, QString peer)
    : m_context(context), m_user(user), m_peer(std::move(peer)) {}

// Reading the text does not clear it. The other published methods clear it when they start, so it
// describes the latest of them.
QString TUserSecurity::ErrorMessage() {
    return m_error;
}

// Fetches the calling thread's connection anew for each use. The pointer should not be kept
// between calls, as a later call may run on another thread. On failure the result is null and
// m_error already holds the reason, so callers just return.
SqlDataAccess* TUserSecurity::data() {
    const Result<SqlDataAccess*> access = m_context.connections.forThisThread();
    if (!access) {
        m_error = access.error();
        return nullptr;
    }
    return *access;
}

// Returns the user's id when the password fits, 0 when name or password is wrong, and -1 when the
// database failed. Only -1 sets m_error, and Login_User relies on this difference.
int TUserSecurity::accountId(const QString& userName, const QString& password,
                             QString* storedName) {
    SqlDataAccess* db = data();
    if (!db) return -1;
    // The Parent_id condition keeps rows without a parent, which serve as groups, from being used
    // as accounts. The password is not part of the query because it can be checked only against
    // the stored hash.
    const Result<DataSet> rows =
        db->openDataSet(QStringLiteral("SecLogin"),
                        QStringLiteral("Select User_id, User_name, User_pass From secUsers "
                                       "Where Parent_id > 0 And User_name = ") +
                            sqlQuote(userName));
    if (!rows) {
        m_error = rows.error();
        return -1;
    }
    if (rows->rowCount() == 0) {
        // An unknown name costs as much time as a wrong password, so the answer time does not
        // tell which names exist.
        static const QString decoy = hashPassword(QStringLiteral("decoy")).value();
        // The result is dropped on purpose, since the call is made for the time it takes.
        verifyPassword(decoy, password);
        return 0;
    }
    // Several rows may carry the same name, so each is tried until one accepts the password. A row
    // that does not fit is skipped and does not end the search.
    for (int r = 0; r < rows->rowCount(); ++r) {
        if (!verifyPassword(rows->value(r, u"User_pass").toString(), password)) continue;
        // Hands back the name as the table holds it, which the session and the log then use in
        // place of the typed one.
        if (storedName) *storedName = rows->value(r, u"User_name").toString();
        return rows->value(r, u"User_id").toInt();
    }
    return 0;
}

// Takes both texts as they are, without the decoding that Login_User does, and leaves the
// session's user unchanged. False covers a wrong password and a failed query alike, and m_error is
// empty in the first case.
bool TUserSecurity::IsAccountValid(const QString& userName, const QString& password) {
    m_error.clear();
    return accountId(userName, password, nullptr) > 0;
}

bool TUserSecurity::Login_User(const QString& userName, const QString& password) {
    m_error.clear();
    // Logs the session out before anything can fail, so every way out of this method except
    // success leaves no user behind, not even the one who was logged in before.
    m_user = SessionUser{};
    const Result<QString> name = decodeArgument(userName);
    if (!name) {
        m_error = QStringLiteral("The user name cannot be decoded: ") + name.error();
        return false;
    }
    const Result<QString> pass = decodeArgument(password);
    if (!pass) {
        m_error = QStringLiteral("The password cannot be decoded: ") + pass.error();
        return false;
    }
    // After repeated failures for this name or from this peer the password is not even
    // checked until the wait is over.
    if (const qint64 wait = m_context.loginThrottle.waitMs(*name, m_peer); wait > 0) {
        // Rounds up to whole seconds, so the client is never told to wait 0 seconds: 1 ms gives 1,
        // 1000 ms gives 1 and 1001 ms gives 2.
        const qint64 seconds = (wait + 999) / 1000;
        m_error = QLatin1String(kLoginWaitText) + QStringLiteral(" Try again in ") +
                  QString::number(seconds) + QStringLiteral(" seconds.");
        m_context.log.WriteServerLog(QStringLiteral("Login refused during the wait after failed "
                                                    "logins, user name: ") +
                                     *name + QStringLiteral(", peer: ") + m_peer);
        return false;
    }
    QString storedName;
    // The name and password are checked in decoded form. The same decoded name is the key for the
    // throttle, so waitMs, succeeded and failed must all get it in this form.
    const int id = accountId(*name, *pass, &storedName);
    if (id > 0) {
        // Reported by name alone, while a failure below is reported by name and peer.
        m_context.loginThrottle.succeeded(*name);
        m_user.loggedIn = true;
        m_user.userId = id;
        m_user.userName = storedName;
        writeLoginLog(id, QStringLiteral("Log in  success of User Name :") + *name);
        return true;
    }
    // Only a wrong name or password counts towards the wait. With -1 the database failed, so the
    // user is not made to wait and m_error keeps the database's text. The message does not say
    // which of the two was wrong.
    if (id == 0) {
        m_error = QStringLiteral("Incorrect user name or password.");
        m_context.loginThrottle.failed(*name, m_peer);
    }
    // writeLoginLog may overwrite m_error when it cannot get a connection, so the reason for the
    // failed login is set aside and put back afterwards.
    const QString reason = m_error;
    writeLoginLog(0, QStringLiteral("Log in Failed of User Name :") + *name);
    m_error = reason;
    return false;
}

// Returns nothing, because a missing entry must not change the result of the login. Whatever
// prevents the row from being written is noted in the server log together with the remark.
void TUserSecurity::writeLoginLog(int userId, const QString& remark) {
    SqlDataAccess* db = data();
    if (!db) {
        m_context.log.WriteServerLog(QStringLiteral("secLog entry not written (") + remark +
                                     QStringLiteral("): ") + m_error);
        return;
    }
    // The context can supply its own clock, and the system time is used when it has none. The time
    // is taken once, so date and minute belong to the same moment even at midnight.
    const DateTime now = m_context.clock ? m_context.clock() : systemNow();
    const QTime time = now.time();
    const QString date = QString::number(dateNumber(now.date()));
    // Seconds are left out, and this is what makes two logins within one minute meet on the same
    // key.
    const QString minute = QString::number(timeNumber(time.hour(), time.minute()));
    const QString sameMinute =
        QStringLiteral("Log_date = ") + date + QStringLiteral(" And Log_time = ") + minute;
    // secLog keeps one row per user and minute: a second login of a user in the same minute is
    // recorded only in the server log. Failed logins belong to no user; each gets a row of its
    // own, under user 0 for the first of a minute, then -1, -2, ... (a concurrent failure that
    // took the same number makes the insert fail, and the next free one is tried).
    Status written;
    // Only failed logins can go round again, since a row for a real user leaves the loop after the
    // first insert. Three attempts keep a lasting error from looping forever.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QString user = QString::number(userId);
        if (userId == 0) {
            // Looks for the lowest number used by failures in this minute. With no row yet the
            // entry gets 0, with a lowest of 0 it gets -1, and with -2 it gets -3.
            const Result<QVariant> lowest =
                db->DMin(QStringLiteral("secLog"), QStringLiteral("User_id"),
                         sameMinute + QStringLiteral(" And User_id <= 0"));
            if (!lowest) {
                written = Status::failure(lowest.error());
                break;
            }
            user = QString::number(lowest->isNull() ? 0 : lowest->toInt() - 1);
        } else {
            // Checking first gives the server log a clear reason in place of the database's text
            // about a duplicate key.
            const Result<qint64> taken = db->DCount(
                QStringLiteral("secLog"), sameMinute + QStringLiteral(" And User_id = ") + user);
            if (!taken) {
                written = Status::failure(taken.error());
                break;
            }
            if (*taken > 0) {
                written =
                    Status::failure(QStringLiteral("an entry of this user and minute exists"));
                break;
            }
        }
        // The remark is cut to the column width before it is quoted. Cutting afterwards could
        // remove the closing quote and break the statement.
        written = db->Exec(
            QStringLiteral("Insert Into secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) "
                           "Values (") +
            date + QStringLiteral(", ") + minute + QStringLiteral(", ") + user +
            QStringLiteral(", 0, ") + sqlQuote(remark.left(kRemarkWidth)) + u')');
        // A failed insert under user 0 goes back to ask for the lowest number again, because
        // another login may have taken it in the meantime.
        if (written || userId != 0) break;
    }
    if (!written)
        m_context.log.WriteServerLog(QStringLiteral("secLog entry skipped (") + remark +
                                     QStringLiteral("): ") + written.error());
}

// Builds both account texts for GetAccountInfo and GetUserInfo. where goes into the SQL as it is,
// so callers must quote their values first. On false both texts are empty, and m_error tells a
// database error from an account that was not found, for which it stays empty.
bool TUserSecurity::accountTexts(const QString& where, bool sendParent, QString& info,
                                 QString& screens) {
    info.clear();
    screens.clear();
    SqlDataAccess* db = data();
    if (!db) return false;
    const Result<DataSet> user = db->openDataSet(
        QStringLiteral("SecUser"), QStringLiteral("Select * From secUsers Where ") + where);
    if (!user) {
        m_error = user.error();
        return false;
    }
    if (user->rowCount() == 0) return false;
    const int id = user->value(0, u"User_id").toInt();
    // GetUserInfo asks without the parent, and its text then carries 0 in that place.
    const int parent = sendParent ? user->value(0, u"Parent_id").toInt() : 0;
    const int features = user->value(0, u"Features").toInt();
    info = formatUserInfo({id, user->value(0, u"User_name").toString(), parent, features});

    // Uses the id from the row just read, since the caller may have searched by name. The order by
    // Sec_ID keeps the list in the order of its numbering.
    const Result<DataSet> list =
        db->openDataSet(QStringLiteral("SecUserList"),
                        QStringLiteral("Select * From [secUsersList] Where [User_id] = ") +
                            QString::number(id) + QStringLiteral(" Order By [Sec_ID]"));
    if (!list) {
        m_error = list.error();
        // Clears the finished first text, so the caller does not get an account that seems to have
        // no screen rights.
        info.clear();
        return false;
    }
    QList<AccountScreenRight> rights;
    for (int r = 0; r < list->rowCount(); ++r)
        rights << AccountScreenRight{list->value(r, u"Sec_name").toString(),
                                     list->value(r, u"Features").toInt()};
    screens = formatScreenRights(rights);
    return true;
}

// Looks the account up by name and answers in plain text, including the parent. The result of
// accountTexts can be ignored, because on failure it has already emptied both texts.
void TUserSecurity::GetAccountInfo(const QString& userName, QString& userGrPerm,
                                   QString& userScrPerm) {
    m_error.clear();
    accountTexts(QStringLiteral("User_name = ") + sqlQuote(userName), true, userGrPerm,
                 userScrPerm);
}

// Looks the account up by id and answers in the wire encoding, without the parent. The plain texts
// are collected in locals first, since the out arguments are to hold the encoded form.
void TUserSecurity::GetUserInfo(int userId, QString& userGrPerm, QString& userScrPerm) {
    m_error.clear();
    QString info, screens;
    if (!accountTexts(QStringLiteral("User_Id = ") + QString::number(userId), false, info,
                      screens)) {
        userGrPerm.clear();
        userScrPerm.clear();
        return;
    }
    // Both texts are ASCII after URL encoding, so the symbol encoding cannot fail.
    userGrPerm = encodeArgument(info).value();
    userScrPerm = encodeArgument(screens).value();
}

// Checks one feature bit of the logged-in user and sets m_error when the answer is no. With
// features 6, for example, bit 2 is granted and bit 1 is refused. A failed lookup refuses as well,
// with the database's text.
bool TUserSecurity::sessionHasFeature(int bit) {
    if (!m_user.loggedIn) {
        m_error = kNoPermission;
        return false;
    }
    SqlDataAccess* db = data();
    if (!db) return false;
    const Result<int> features = sessionFeatures(*db, m_user);
    if (!features) {
        m_error = features.error();
        return false;
    }
    if ((*features & bit) == 0) {
        m_error = kNoPermission;
        return false;
    }
    return true;
}

// Unlike the feature bits, screen rights are open by default: a user without a row for the screen
// is allowed. A failed query still refuses, so a database error does not grant anything.
Status sessionScreenRight(DataAccess& data, const SessionUser& user, const QString& screenKey,
                          int bit) {
    const Status refused = Status::failure(QString::fromLatin1(kNoPermissionText));
    if (!user.loggedIn) return refused;
    const Result<DataSet> list = data.openDataSet(
        QStringLiteral("SecRights"),
        QStringLiteral("Select Sec_name, Features From [secUsersList] Where [User_id] = ") +
            QString::number(user.userId) + QStringLiteral(" Order By [Sec_ID]"));
    if (!list) return Status::failure(list.error());
    // The first row whose key equals screenKey exactly decides; no such row allows.
    for (int r = 0; r < list->rowCount(); ++r) {
        // The comparison is made here and not in the query, so it is exact in letter case whatever
        // rules the database uses for text.
        if (list->value(r, u"Sec_name").toString() != screenKey) continue;
        return (list->value(r, u"Features").toInt() & bit) ? Status() : refused;
    }
    return {};
}

// Wraps sessionScreenRight for this class by fetching the connection and keeping the reason in
// m_error. The login is checked first, so that no connection is needed to refuse.
bool TUserSecurity::sessionHasScreenRight(const QString& screenKey, int bit) {
    if (!m_user.loggedIn) {
        m_error = kNoPermission;
        return false;
    }
    SqlDataAccess* db = data();
    if (!db) return false;
    const Status allowed = sessionScreenRight(*db, m_user, screenKey, bit);
    if (!allowed) m_error = allowed.error();
    return allowed.ok();
}

// Checks the right, decodes and parses both texts and only then starts to write, so malformed
// input is refused while the tables are still untouched.
bool TUserSecurity::UpdateAccountInfo(int userId, const QString& userPrivilege,
                                      const QString& userScrPerm) {
    m_error.clear();
    if (!sessionHasFeature(kCanEditPerm)) return false;
    const Result<QString> infoText = decodeArgument(userPrivilege);
    if (!infoText) {
        m_error = QStringLiteral("The user information cannot be decoded: ") + infoText.error();
        return false;
    }
    const Result<QString> screenText = decodeArgument(userScrPerm);
    if (!screenText) {
        m_error = QStringLiteral("The screen rights cannot be decoded: ") + screenText.error();
        return false;
    }
    const Result<AccountUserInfo> info = parseUserInfo(*infoText);
    if (!info) {
        m_error = info.error();
        return false;
    }
    const Result<QList<AccountScreenRight>> screens = parseScreenRights(*screenText);
    if (!screens) {
        m_error = screens.error();
        return false;
    }
    SqlDataAccess* db = data();
    if (!db) return false;
    Result<QSqlDatabase> connection = db->database();
    if (!connection) {
        m_error = connection.error();
        return false;
    }
    // A QSqlDatabase copy refers to the same connection, so the transaction begun on it also
    // covers the statements that run through db.
    QSqlDatabase sql = *connection;
    // The account and its screen list change together or not at all.
    const bool inTransaction = sql.transaction();
    const QString id = QString::number(userId);
    // Common exit for errors after this point: it undoes what was written, keeps the text and
    // returns false, so the caller can return its result directly.
    const auto fail = [&](const QString& error) {
        if (inTransaction) sql.rollback();
        m_error = error;
        return false;
    };
    // The number of rows found under this id decides between changing the account and adding a new
    // one.
    const Result<qint64> existing =
        db->DCount(QStringLiteral("secUsers"), QStringLiteral("User_ID = ") + id);
    if (!existing) return fail(existing.error());
    const QString newId = QString::number(info->userId);
    const QString name = sqlQuote(info->userName);
    const QString features = QString::number(info->features);
    Status s = *existing > 0 ? db->Exec(QStringLiteral("Update secUsers Set User_id = ") + newId +
                                        QStringLiteral(", User_name = ") + name +
                                        QStringLiteral(", Features = ") + features +
                                        QStringLiteral(" Where User_ID = ") + id)
                             : db->Exec(QStringLiteral("Insert Into secUsers (User_id, User_name, "
                                                       "Features) Values (") +
                                        newId + QStringLiteral(", ") + name + QStringLiteral(", ") +
                                        features + u')');
    if (!s) return fail(s.error());
    // An empty text leaves the stored screen rights as they are. Any other text replaces the whole
    // list, so a right that is missing from it is removed.
    if (!screenText->isEmpty()) {
        s = db->Exec(QStringLiteral("Delete From secUsersList where User_id=") + id);
        if (!s) return fail(s.error());
        for (const AccountScreenRight& right : *screens) {
            // The number is asked for again in each round, because the row inserted just before
            // has already used the last one. It is counted within this user's rows only.
            const Result<QString> secId =
                db->Get_Next_ID(QStringLiteral("secUsersList"), QStringLiteral("Sec_ID"),
                                QStringLiteral(" [User_id] = ") + id);
            if (!secId) return fail(secId.error());
            s = db->Exec(QStringLiteral("Insert Into secUsersList (User_id, Sec_ID, Sec_name, "
                                        "Features) Values (") +
                         id + QStringLiteral(", ") + *secId + QStringLiteral(", ") +
                         sqlQuote(right.key) + QStringLiteral(", ") +
                         QString::number(right.features) + u')');
            if (!s) return fail(s.error());
        }
    }
    // The error text is read before fail runs the rollback, so it is the one that belongs to the
    // commit.
    if (inTransaction && !sql.commit()) return fail(sql.lastError().text());
    return true;
}

// Tells whether a name is still free for this account. The account's own row is left out, so
// saving it under its present name is allowed. A false with a text in m_error means the query
// failed, not that the name is taken.
bool TUserSecurity::IsUserNameValid(int userId, const QString& userName) {
    m_error.clear();
    SqlDataAccess* db = data();
    if (!db) return false;
    const Result<qint64> others = db->DCount(
        QStringLiteral("secUsers"), QStringLiteral("User_ID <> ") + QString::number(userId) +
                                        QStringLiteral(" And User_name = ") + sqlQuote(userName));
    if (!others) {
        m_error = others.error();
        return false;
    }
    return *others == 0;
}

// A group (isRoot) may go once no row names it as parent. For an ordinary user the rule is that
// one account must remain: with a single account in the table the answer is no, with two it is
// yes. userId plays no part in that second count.
bool TUserSecurity::CanDeleteUser(int userId, bool isRoot) {
    m_error.clear();
    SqlDataAccess* db = data();
    if (!db) return false;
    const Result<qint64> count =
        isRoot ? db->DCount(QStringLiteral("secUsers"),
                            QStringLiteral("Parent_ID = ") + QString::number(userId))
               : db->DCount(QStringLiteral("secUsers"), QStringLiteral("Parent_ID > 0"));
    if (!count) {
        m_error = count.error();
        return false;
    }
    return isRoot ? *count == 0 : *count != 1;
}

// Needs the delete right on the "User_Log" screen, which a user without a row for that screen has.
// Both dates are included, so equal values clear one day, and they must be numbers of the kind
// stored in Log_date.
bool TUserSecurity::CLearUserLog(int userId, int dateStart, int dateEnd) {
    m_error.clear();
    if (!sessionHasScreenRight(QStringLiteral("User_Log"), kScreenDelete)) return false;
    SqlDataAccess* db = data();
    if (!db) return false;
    const Status s =
        db->Exec(QStringLiteral("Delete From secLog Where User_id = ") + QString::number(userId) +
                 QStringLiteral(" And Log_date >= ") + QString::number(dateStart) +
                 QStringLiteral(" And Log_date <= ") + QString::number(dateEnd));
    if (!s) m_error = s.error();
    return s.ok();
}

// Gives all direct members of a group the same features. Features of 0 stand for the group's own
// value, so with a group holding 12 a call with 0 writes 12 to its members.
bool TUserSecurity::OverrideChildrenPremissions(int parentId, int features) {
    m_error.clear();
    if (!sessionHasFeature(kCanEditPerm)) return false;
    SqlDataAccess* db = data();
    if (!db) return false;
    const QString parent = QString::number(parentId);
    if (features == 0) {
        const Result<QVariant> own =
            db->DLookup(QStringLiteral("secUsers"), QStringLiteral("Features"),
                        QStringLiteral("User_id = ") + parent);
        if (!own) {
            m_error = own.error();
            return false;
        }
        // Stops before the update, because a null would otherwise turn into 0 and take all
        // features from the members.
        if (own->isNull()) {
            m_error = QStringLiteral("There is no group ") + parent;
            return false;
        }
        features = own->toInt();
    }
    const Status s =
        db->Exec(QStringLiteral("update [secUsers] set [Features]=") + QString::number(features) +
                 QStringLiteral(" where parent_Id=") + parent);
    // An update that matches no rows is still a success, so a group without members gives true.
    if (!s) m_error = s.error();
    return s.ok();
}

// The value that came in is replaced by 0 at once, so 0 is what the caller gets when there is no
// connection or the lookup fails. A null value gives 0 too, but without an error text.
void TUserSecurity::GetUserMainPerm(int userId, int& features) {
    m_error.clear();
    features = 0;
    SqlDataAccess* db = data();
    if (!db) return;
    const Result<QVariant> value =
        db->DLookup(QStringLiteral("secUsers"), QStringLiteral("Features"),
                    QStringLiteral("User_id = ") + QString::number(userId));
    if (!value)
        m_error = value.error();
    else
        features = value->toInt();
}

}  // namespace quorvane
