// TUserSecurity on each back end: logins and their secLog rows, the account texts, account
// writes, the server-side rights checks and the rules for deleting users and clearing the log.
#include "server/user_security.h"

#include "server_test_fixture.h"

#include "common/sql_literal.h"
#include "common/text_codec.h"
#include "common/password_hash.h"
#include "dbadmin/table_script.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <memory>

namespace quorvane {
namespace {

// Drives TUserSecurity directly against a small seeded user table and checks what it returns,
// writes and refuses. The fixture seeds two groups with one user in each, then builds the server
// objects on their own connections, while m_data prepares rows and reads results without going
// through the class under test. Login_User fills m_user, and account writes, overrides and log
// clearing take their rights from that session, so a test of a permitted write logs in first. Time
// comes from m_now, which lets a test put log rows into a chosen minute.
constexpr char kAdminPassword[] = "Pass-Word1";
constexpr char kClerkPassword[] = "clerk-pw";

// The wire form of a text argument: URL-encoded, then symbol-encoded.
QString wire(const QString& text) {
    // The order matters: the receiving side undoes the symbols first and the URL escapes second,
    // so the URL step has to be the inner one here.
    return encodePasswordText(urlEncode(text)).value();
}

// Reverses wire() for texts that come back encoded, such as those of GetUserInfo: the symbols are
// decoded first, then the URL escapes.
QString unwire(const QString& text) {
    return urlDecode(decodePasswordText(text).value()).value();
}

// Members are destroyed in reverse order of declaration, so m_security goes before the m_context
// and m_user it was built on, and m_context before the log and the connections. Keep that order
// when adding members.
class UserSecurityTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function, so it has
        // to be asked for here before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        m_data = std::make_unique<SqlDataAccess>(connectionName());
        ASSERT_TRUE(createDatabaseObjects(*m_data).ok());
        // Hashing is slow on purpose; one hash per password serves every test.
        static const QString adminHash = hashPassword(QLatin1String(kAdminPassword)).value();
        static const QString clerkHash = hashPassword(QLatin1String(kClerkPassword)).value();
        // Users 2 and 4 belong to groups 1 and 3 through Parent_id. The group rows get no
        // User_pass, which the login tests use to show that a group name cannot log in. Features
        // is a sum of bits: 4095 sets twelve, 63 the lowest six, and the clerk's 5 is 1 + 4.
        exec(QStringLiteral(
                 "Insert Into secUsers (User_id, Parent_id, User_name, Features) Values "
                 "(1, 0, 'Administrators', 4095);"
                 "Insert Into secUsers (User_id, Parent_id, User_name, User_pass, Features) "
                 "Values (2, 1, 'Admin', ") +
             sqlQuote(adminHash) +
             QStringLiteral(", 4095);"
                            "Insert Into secUsers (User_id, Parent_id, User_name, Features) "
                            "Values (3, 0, 'Clerks', 63);"
                            "Insert Into secUsers (User_id, Parent_id, User_name, User_pass, "
                            "Features) Values (4, 3, 'Clerk', ") +
             sqlQuote(clerkHash) + QStringLiteral(", 5)"));

        // The server objects open connections from these settings instead of sharing the test's
        // own, yet reach the same tables, so a row written by a login can be read through m_data.
        const Result<DatabaseSettings> settings = serverSettingsOf(connectionName());
        ASSERT_TRUE(settings.ok()) << settings.error().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        // The lambda reads m_now at each call, so a later setMinute() also changes the time seen
        // by the log and the context that were built earlier.
        const Clock clock = [this] { return m_now; };
        m_log = std::make_unique<ServerLog>(m_dir.filePath(QStringLiteral("server.LOG")), clock);
        m_connections = std::make_unique<ThreadConnections>(*settings);
        m_context =
            std::make_unique<ServerContext>(*m_log, *m_connections, m_dir.path() + u'/', clock);
        m_security = std::make_unique<TUserSecurity>(*m_context, m_user);
    }

    // ASSERT_TRUE leaves only this helper. The calling test goes on after a failed statement,
    // though it is already marked as failed.
    void exec(const QString& sql) {
        const Status s = m_data->Exec(sql);
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }
    // A fatal assertion needs a function that returns void, so a failed query is reported with
    // EXPECT_TRUE before the value is taken.
    DataSet rows(const QString& sql) {
        const Result<DataSet> r = m_data->openDataSet(QStringLiteral("test"), sql);
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        return r.value();
    }
    int features(int userId) {
        return rows(QStringLiteral("Select Features From secUsers Where User_id = ") +
                    QString::number(userId))
            .value(0, u"Features")
            .toInt();
    }
    // Both arguments are put into wire form here. A test that needs a malformed argument calls
    // Login_User itself.
    bool login(const QString& name, const QString& password) {
        return m_security->Login_User(wire(name), wire(password));
    }
    // DateTime takes milliseconds since midnight: 9:03 is 543 minutes, or 32580000 ms. The date
    // stays the same, and secLog then shows the time as 903.
    void setMinute(int hour, int minute) {
        m_now = DateTime(QDate(2026, 12, 13), (hour * 60 + minute) * 60000);
    }
    // A log file that cannot be opened reads as empty. A check that some text is absent therefore
    // needs a check beside it that another text is present.
    QString serverLog() {
        QFile file(m_log->path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // 14:05 is 845 minutes after midnight; rows written at this start time carry Log_date 20261213
    // and Log_time 1405.
    DateTime m_now{QDate(2026, 12, 13), (14 * 60 + 5) * 60000};
    QTemporaryDir m_dir;
    std::unique_ptr<SqlDataAccess> m_data;
    std::unique_ptr<ServerLog> m_log;
    std::unique_ptr<ThreadConnections> m_connections;
    std::unique_ptr<ServerContext> m_context;
    SessionUser m_user;
    std::unique_ptr<TUserSecurity> m_security;
};

TEST_P(UserSecurityTest, LoginSetsTheSessionAndLogsTheSuccess) {
    // Names compare as the database compares them; the session keeps the stored name.
    ASSERT_TRUE(login(QStringLiteral("aDMIN"), QLatin1String(kAdminPassword)))
        << m_security->ErrorMessage().toStdString();
    EXPECT_TRUE(m_user.loggedIn);
    EXPECT_EQ(m_user.userId, 2);
    EXPECT_EQ(m_user.userName, QStringLiteral("Admin"));
    const DataSet log = rows(QStringLiteral("Select * From secLog"));
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.value(0, u"Log_date").toInt(), 20261213);
    // The time is stored as hour * 100 + minute, so 14:05 becomes 1405, without seconds.
    EXPECT_EQ(log.value(0, u"Log_time").toInt(), 1405);
    EXPECT_EQ(log.value(0, u"User_id").toInt(), 2);
    EXPECT_EQ(log.value(0, u"Sec_ID").toInt(), 0);
    // The remark keeps the name as it was typed, while the session above took the stored spelling.
    EXPECT_EQ(log.value(0, u"OP_Remarks").toString(),
              QStringLiteral("Log in  success of User Name :aDMIN"));
    // IsAccountValid takes plain texts, unlike Login_User, so nothing is put into wire form here.
    EXPECT_TRUE(m_security->IsAccountValid(QStringLiteral("Clerk"), QLatin1String(kClerkPassword)));
}

TEST_P(UserSecurityTest, FailedLoginsClearTheSessionAndLogWithoutThePassword) {
    const QString longName(120, u'n');
    const struct {
        const char* label;
        QString name;
        QString password;
    } cases[] = {
        {"group name", QStringLiteral("Administrators"), QString()},
        {"group name with a password", QStringLiteral("Clerks"), QLatin1String(kClerkPassword)},
        {"password in other case", QStringLiteral("Admin"), QStringLiteral("pass-word1")},
        {"wrong password", QStringLiteral("Admin"), QStringLiteral("Pass-Word2")},
        {"unknown user", QStringLiteral("Nobody"), QLatin1String(kAdminPassword)},
        {"another user's password", QStringLiteral("Clerk"), QLatin1String(kAdminPassword)},
        {"long name", longName, QStringLiteral("secret-long")},
    };
    int minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The session starts as a logged-in Admin in each case; otherwise the checks below could
        // not tell a cleared session from one that was never set.
        m_user = SessionUser{true, 2, QStringLiteral("Admin")};
        // Each case gets its own minute, so its row can be found by time alone. For the fourth
        // case minute is 3 at the call and 4 afterwards, and the query asks for 900 + 4 - 1 = 903.
        setMinute(9, minute++);
        EXPECT_FALSE(login(c.name, c.password));
        EXPECT_FALSE(m_user.loggedIn);
        EXPECT_EQ(m_user.userId, 0);
        EXPECT_TRUE(m_user.userName.isEmpty());
        EXPECT_FALSE(m_security->ErrorMessage().isEmpty());
        const DataSet log = rows(QStringLiteral("Select * From secLog Where Log_time = ") +
                                 QString::number(900 + minute - 1));
        ASSERT_EQ(log.rowCount(), 1);
        EXPECT_EQ(log.value(0, u"User_id").toInt(), 0);
        const QString remark = log.value(0, u"OP_Remarks").toString();
        // Remarks are cut to 100 characters. The prefix has 28, so of the long name's 120 letters
        // 72 remain.
        EXPECT_EQ(remark, (QStringLiteral("Log in Failed of User Name :") + c.name).left(100));
        // Every string contains the empty string, so the case without a password has to be left
        // out of this check.
        if (!c.password.isEmpty()) {
            EXPECT_FALSE(remark.contains(c.password));
        }
    }
}

TEST_P(UserSecurityTest, UndecodableArgumentsFailTheLogin) {
    // Each case breaks one argument and keeps the other well formed; reason is the word that must
    // appear in the error, so the message has to name the right argument. The last password passes
    // the symbol step and fails only at the URL step, because "%4" lacks its second hex digit.
    const struct {
        const char* label;
        QString name;
        QString password;
        const char* reason;
    } cases[] = {
        {"plain name", QStringLiteral("Admin"), wire(QLatin1String(kAdminPassword)), "user name"},
        {"odd length password", wire(QStringLiteral("Admin")), QStringLiteral("ABC"), "password"},
        {"symbol outside the alphabet", wire(QStringLiteral("Admin")),
         QLatin1String(kAdminPassword), "password"},
        {"URL escape broken", wire(QStringLiteral("Admin")),
         encodePasswordText(QStringLiteral("%4")).value(), "password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        m_user = SessionUser{true, 2, QStringLiteral("Admin")};
        EXPECT_FALSE(m_security->Login_User(c.name, c.password));
        EXPECT_FALSE(m_user.loggedIn);
        EXPECT_TRUE(m_security->ErrorMessage().contains(QLatin1String(c.reason)))
            << m_security->ErrorMessage().toStdString();
    }
    // An argument that cannot be decoded fails the login before anything is logged, unlike a wrong
    // name or password, which leaves a row.
    EXPECT_EQ(rows(QStringLiteral("Select * From secLog")).rowCount(), 0);
}

TEST_P(UserSecurityTest, SecondLoginInTheSameMinuteSucceedsWithoutALogRow) {
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    // The same user already has a row for this minute. The second row is given up and noted in the
    // server log, but the login itself must still succeed.
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    EXPECT_TRUE(m_user.loggedIn);
    EXPECT_EQ(rows(QStringLiteral("Select * From secLog")).rowCount(), 1);
    const QString log = serverLog();
    EXPECT_TRUE(log.contains(QLatin1String("secLog entry skipped"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QLatin1String(kAdminPassword)));
    // One minute later the entry no longer collides, so the count goes from 1 to 2.
    setMinute(14, 6);
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    EXPECT_EQ(rows(QStringLiteral("Select * From secLog")).rowCount(), 2);
}

TEST_P(UserSecurityTest, EveryFailedLoginOfAMinuteHasItsOwnRow) {
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(login(QStringLiteral("Nobody"), QStringLiteral("x")));
    EXPECT_FALSE(login(QStringLiteral("Admin"), QStringLiteral("wrong")));
    const DataSet log =
        rows(QStringLiteral("Select User_id, OP_Remarks From secLog Where "
                            "Log_time = 1405 Order By User_id Desc"));
    ASSERT_EQ(log.rowCount(), 4);
    // Failed logins of one minute are told apart by User_id, which counts down: 0, -1, -2 for the
    // three unknown names and -3 for Admin. In descending order, row r therefore holds -r.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(log.value(r, u"User_id").toInt(), -r);
    EXPECT_EQ(log.value(3, u"OP_Remarks").toString(),
              QStringLiteral("Log in Failed of User Name :Admin"));
    // A success in the same minute still has its user's row.
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    EXPECT_EQ(rows(QStringLiteral("Select * From secLog Where User_id = 2")).rowCount(), 1);
}

TEST_P(UserSecurityTest, RepeatedFailuresMakeTheNameWait) {
    // Reading the limit from the throttle's own rules keeps the test valid when the limit changes.
    // The loop runs free + 1 times, so its last failure is the one that starts the wait.
    const int free = m_context->loginThrottle.rules().nameFreeFailures;
    for (int i = 0; i <= free; ++i)
        EXPECT_FALSE(login(QStringLiteral("Admin"), QStringLiteral("guess")));
    // Counted before the refused attempt, to show below that a refusal adds no secLog row and
    // leaves its trace in the server log instead.
    const int logged = rows(QStringLiteral("Select * From secLog")).rowCount();
    // The right password is not even checked while the wait runs.
    EXPECT_FALSE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    EXPECT_FALSE(m_user.loggedIn);
    EXPECT_TRUE(m_security->ErrorMessage().startsWith(QLatin1String("Too many failed logins")))
        << m_security->ErrorMessage().toStdString();
    EXPECT_EQ(rows(QStringLiteral("Select * From secLog")).rowCount(), logged);
    EXPECT_TRUE(serverLog().contains(QLatin1String("Login refused during the wait")));
    // Another user is not held up.
    EXPECT_TRUE(login(QStringLiteral("Clerk"), QLatin1String(kClerkPassword)));
}

TEST_P(UserSecurityTest, AccountTextsAreExact) {
    // The rows go in with Sec_ID 2 before 1, while the expected text has Calls first, so the order
    // of insertion must not show through.
    exec(
        QStringLiteral("Insert Into secUsersList (User_id, Sec_ID, Sec_name, Features) Values "
                       "(2, 2, 'User_Log', 5);"
                       "Insert Into secUsersList (User_id, Sec_ID, Sec_name, Features) Values "
                       "(2, 1, 'Calls', 15)"));
    // The field left open is the one after the name. GetAccountInfo puts the parent's id there, 1
    // for Admin, but GetUserInfo gives 0 for the same user. Of the 4095 in Features, only the six
    // lowest bits appear as flags.
    const QString adminInfo = QStringLiteral("|Admin|%1|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE");
    // Each screen has four flags, lowest bit first: 15 gives four TRUE, and 5 = 1 + 4 gives TRUE,
    // FALSE, TRUE, FALSE.
    const QString adminScreens =
        QStringLiteral("Calls|TRUE|TRUE|TRUE|TRUE|User_Log|TRUE|FALSE|TRUE|FALSE");
    QString info, screens;
    m_security->GetAccountInfo(QStringLiteral("admin"), info, screens);
    EXPECT_EQ(info, QStringLiteral("2") + adminInfo.arg(1));
    EXPECT_EQ(screens, adminScreens);

    m_security->GetUserInfo(2, info, screens);
    // GetUserInfo returns its texts in wire form, GetAccountInfo in plain form.
    EXPECT_EQ(unwire(info), QStringLiteral("2") + adminInfo.arg(0));
    EXPECT_EQ(unwire(screens), adminScreens);

    m_security->GetAccountInfo(QStringLiteral("Clerk"), info, screens);
    EXPECT_EQ(info, QStringLiteral("4|Clerk|3|TRUE|FALSE|TRUE|FALSE|FALSE|FALSE"));
    EXPECT_EQ(screens, QString());

    // info still holds the clerk's text here, so an unknown name has to clear the output and not
    // just leave it alone.
    m_security->GetAccountInfo(QStringLiteral("Nobody"), info, screens);
    EXPECT_TRUE(info.isEmpty() && screens.isEmpty());
    m_security->GetUserInfo(99, info, screens);
    EXPECT_TRUE(info.isEmpty() && screens.isEmpty());

    // Starts at -1 and holds 5 before the second call, so both results show that the output is
    // written, with 0 for an unknown user.
    int value = -1;
    m_security->GetUserMainPerm(4, value);
    EXPECT_EQ(value, 5);
    m_security->GetUserMainPerm(99, value);
    EXPECT_EQ(value, 0);
}

TEST_P(UserSecurityTest, UpdateAccountInfoRoundTrip) {
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    // The flags are written in mixed case on purpose: they are read without regard to case and
    // come back in capitals.
    const QString screens =
        QStringLiteral("Calls|TRUE|FALSE|TRUE|FALSE|Rates|false|FALSE|FALSE|true");
    ASSERT_TRUE(m_security->UpdateAccountInfo(
        4, wire(QStringLiteral("4|Clerk O'Neil|3|TRUE|FALSE|FALSE|TRUE|FALSE|TRUE")),
        wire(screens)))
        << m_security->ErrorMessage().toStdString();
    QString info, readScreens;
    m_security->GetAccountInfo(QStringLiteral("Clerk O'Neil"), info, readScreens);
    EXPECT_EQ(info, QStringLiteral("4|Clerk O'Neil|3|TRUE|FALSE|FALSE|TRUE|FALSE|TRUE"));
    EXPECT_EQ(readScreens,
              QStringLiteral("Calls|TRUE|FALSE|TRUE|FALSE|Rates|FALSE|FALSE|FALSE|TRUE"));
    // The first, fourth and sixth flags are TRUE, which gives 1 + 8 + 32 = 41 in place of the
    // seeded 5.
    EXPECT_EQ(features(4), 1 + 8 + 32);
    // Sec_ID is given by position in the text, starting at 1, so Calls gets 1 and Rates gets 2.
    const DataSet list =
        rows(QStringLiteral("Select Sec_ID, Sec_name From secUsersList Where User_id = 4 "
                            "Order By Sec_ID"));
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.value(0, u"Sec_ID").toInt(), 1);
    EXPECT_EQ(list.value(1, u"Sec_ID").toInt(), 2);

    // A new list replaces the old one; an empty screen text leaves the list as it is.
    ASSERT_TRUE(m_security->UpdateAccountInfo(
        4, wire(QStringLiteral("4|Clerk|3|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE")),
        wire(QStringLiteral("Reports|TRUE|TRUE|TRUE|TRUE"))));
    ASSERT_TRUE(m_security->UpdateAccountInfo(
        4, wire(QStringLiteral("4|Clerk|3|FALSE|FALSE|FALSE|FALSE|FALSE|TRUE")), QString()));
    m_security->GetAccountInfo(QStringLiteral("Clerk"), info, readScreens);
    EXPECT_EQ(info, QStringLiteral("4|Clerk|3|FALSE|FALSE|FALSE|FALSE|FALSE|TRUE"));
    EXPECT_EQ(readScreens, QStringLiteral("Reports|TRUE|TRUE|TRUE|TRUE"));

    // A missing row is inserted.
    ASSERT_TRUE(m_security->UpdateAccountInfo(
        9, wire(QStringLiteral("9|Newcomer|3|TRUE|TRUE|FALSE|FALSE|FALSE|FALSE")), QString()));
    EXPECT_EQ(features(9), 3);
}

TEST_P(UserSecurityTest, UpdateAccountInfoRejectsBrokenTexts) {
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    const struct {
        const char* label;
        QString info;
        QString screens;
    } cases[] = {
        {"info not encoded", QStringLiteral("4|Clerk|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"), QString()},
        {"too few fields", wire(QStringLiteral("4|Clerk|3|TRUE")), QString()},
        {"id not a number", wire(QStringLiteral("x|Clerk|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")),
         QString()},
        {"screen fields not five each",
         wire(QStringLiteral("4|Clerk|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE")),
         wire(QStringLiteral("Calls|TRUE|TRUE"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(m_security->UpdateAccountInfo(4, c.info, c.screens));
        EXPECT_FALSE(m_security->ErrorMessage().isEmpty());
        // The last case has a valid info text that would set all six flags. Features staying at 5
        // shows that the screen text is checked before either part is written.
        EXPECT_EQ(features(4), 5);
    }
}

TEST_P(UserSecurityTest, RightsAreCheckedOnTheServer) {
    const QString kRefused = QStringLiteral("You do not have permission to do this task");
    const QString grantAll = wire(QStringLiteral("4|Clerk|3|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"));
    exec(
        QStringLiteral("Insert Into secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) "
                       "Values (20260101, 800, 4, 0, 'x')"));

    // Not logged in: no rights at all.
    EXPECT_FALSE(m_security->UpdateAccountInfo(4, grantAll, QString()));
    EXPECT_EQ(m_security->ErrorMessage(), kRefused);
    // Dates are yyyymmdd numbers, so 0 to 99999999 covers every row, and a refusal cannot come
    // from an empty range.
    EXPECT_FALSE(m_security->CLearUserLog(4, 0, 99999999));
    EXPECT_EQ(m_security->ErrorMessage(), kRefused);

    // A clerk without "Edit permissions" cannot raise its own rights or its group's.
    ASSERT_TRUE(login(QStringLiteral("Clerk"), QLatin1String(kClerkPassword)));
    EXPECT_FALSE(m_security->UpdateAccountInfo(4, grantAll, QString()));
    EXPECT_EQ(m_security->ErrorMessage(), kRefused);
    EXPECT_FALSE(m_security->OverrideChildrenPremissions(3, 63));
    EXPECT_EQ(m_security->ErrorMessage(), kRefused);
    EXPECT_EQ(features(4), 5);

    // Clearing the log follows the screen rights of "User_Log".
    exec(
        QStringLiteral("Insert Into secUsersList (User_id, Sec_ID, Sec_name, Features) Values "
                       "(4, 1, 'user_log', 0);"
                       "Insert Into secUsersList (User_id, Sec_ID, Sec_name, Features) Values "
                       "(4, 2, 'User_Log', 7)"));
    EXPECT_FALSE(m_security->CLearUserLog(4, 0, 99999999));
    EXPECT_EQ(m_security->ErrorMessage(), kRefused);
    // Bit 8 alone is enough to clear the log. The lower-case row still has 0 and does not count,
    // neither here nor after the exact row is deleted below.
    exec(QStringLiteral("Update secUsersList Set Features = 8 Where User_id = 4 And Sec_ID = 2"));
    EXPECT_TRUE(m_security->CLearUserLog(4, 0, 99999999))
        << m_security->ErrorMessage().toStdString();
    exec(QStringLiteral("Delete From secUsersList Where User_id = 4 And Sec_ID = 2"));
    EXPECT_TRUE(m_security->CLearUserLog(4, 0, 99999999));  // no row for the screen
    exec(QStringLiteral("Delete From secUsersList Where User_id = 4"));
    EXPECT_TRUE(m_security->CLearUserLog(4, 0, 99999999));  // no screen list at all

    // The right is read at each call: granting it takes effect at once.
    exec(QStringLiteral("Update secUsers Set Features = 16 Where User_id = 4"));
    // Bit 16 is the right to edit permissions. The session is still the one from the login above,
    // and the granted text sets all six flags, 63.
    EXPECT_TRUE(m_security->UpdateAccountInfo(4, grantAll, QString()));
    EXPECT_EQ(features(4), 63);
}

TEST_P(UserSecurityTest, DeletionRules) {
    exec(
        QStringLiteral("Insert Into secUsers (User_id, Parent_id, User_name, Features) Values "
                       "(5, 0, 'Empty group', 0)"));
    EXPECT_FALSE(m_security->CanDeleteUser(1, true));  // has members
    EXPECT_TRUE(m_security->CanDeleteUser(5, true));
    EXPECT_TRUE(m_security->CanDeleteUser(4, false));  // two users
    // Removing the clerk leaves Admin as the last user and group 3 without members, so the next
    // two answers are opposite.
    exec(QStringLiteral("Delete From secUsers Where User_id = 4"));
    EXPECT_FALSE(m_security->CanDeleteUser(2, false));  // the last user
    EXPECT_TRUE(m_security->CanDeleteUser(3, true));

    // A user may keep its own name in another case; the same name for user 5 is taken, because
    // names are compared without regard to case.
    EXPECT_TRUE(m_security->IsUserNameValid(2, QStringLiteral("admin")));
    EXPECT_FALSE(m_security->IsUserNameValid(5, QStringLiteral("ADMIN")));
    EXPECT_TRUE(m_security->IsUserNameValid(5, QStringLiteral("O'Hara")));
}

TEST_P(UserSecurityTest, OverrideChildrenPremissions) {
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    // A value of 0 means that the children get the group's stored Features. Another value, such as
    // the 7 below, is given to the children while the group keeps its 63.
    EXPECT_TRUE(m_security->OverrideChildrenPremissions(3, 0));  // the group's own 63
    EXPECT_EQ(features(4), 63);
    EXPECT_EQ(features(2), 4095);
    EXPECT_TRUE(m_security->OverrideChildrenPremissions(3, 7));
    EXPECT_EQ(features(4), 7);
    EXPECT_EQ(features(3), 63);
    // No row has the id 42, so there is nothing to read the rights from, and the call fails with a
    // message.
    EXPECT_FALSE(m_security->OverrideChildrenPremissions(42, 0));
    EXPECT_FALSE(m_security->ErrorMessage().isEmpty());
}

TEST_P(UserSecurityTest, ClearUserLogRangeIsInclusive) {
    ASSERT_TRUE(login(QStringLiteral("Admin"), QLatin1String(kAdminPassword)));
    for (const int date : {20260101, 20260102, 20260103, 20260104})
        exec(QStringLiteral("Insert Into secLog (Log_date, Log_time, User_id, Sec_ID, "
                            "OP_Remarks) Values (") +
             QString::number(date) + QStringLiteral(", 800, 4, 0, 'x')"));
    exec(
        QStringLiteral("Insert Into secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) "
                       "Values (20260102, 800, 2, 0, 'other user')"));
    // Both ends belong to the range: the user's rows of the 2nd and 3rd go, those of the 1st and
    // 4th stay, and so does the other user's row of the 2nd, which leaves three.
    ASSERT_TRUE(m_security->CLearUserLog(4, 20260102, 20260103));
    // The login at the top wrote its own row dated 20261213; the condition keeps that row out of
    // the count.
    const DataSet left =
        rows(QStringLiteral("Select Log_date, User_id From secLog Where Log_date < 20261213 "
                            "Order By User_id, Log_date"));
    ASSERT_EQ(left.rowCount(), 3);
    EXPECT_EQ(left.value(0, u"User_id").toInt(), 2);
    EXPECT_EQ(left.value(1, u"Log_date").toInt(), 20260101);
    EXPECT_EQ(left.value(2, u"Log_date").toInt(), 20260104);
}

QUORVANE_ON_EACH_BACKEND(UserSecurityTest);

}  // namespace
}  // namespace quorvane
