// What a client's SQL may not do, through the sessions of the server on each back end: nothing a
// call begins outlives it on the worker's connection, nothing reaches files, extensions or
// per-connection settings, the password hashes cannot be read, and the security tables change
// only through the security methods or, for administrators, the accounts provider.
#include "server_test_fixture.h"

#include "common/sql_literal.h"
#include "common/password_hash.h"
#include "dbadmin/sql_guard.h"
#include "protocol/data_packet.h"
#include "server/server_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>

namespace quorvane {
namespace {

// Kept in clear because SetUp stores only their hashes while session() has to send the password
// itself. Both sides read the same constant, so changing one here keeps the seeded account and its
// login in step.
constexpr char kAdminPassword[] = "Admin-pw1";
constexpr char kClerkPassword[] = "clerk-pw";

// Seeds two accounts with opposite rights and a scratch table, then drives real server sessions
// the way a client does. A refused statement is an ordinary answer of false or null with its
// reason in ErrorMessage, not a failed call, so the tests read the answer through call() or
// execSql() and the reason through errorOf(). What was really stored is checked with count() and
// lookup(), which use the test's own connection instead of the server's.
class SqlGuardTest : public ServerBackendTest {
protected:
    // The seeded ids matter to the tests: 1 is the group Administrators with member 2, Admin; 3 is
    // the group Clerks with member 4, Clerk. That makes four rows in secUsers and, for Clerk, one
    // row in secUsersList, and the counts further down rely on these totals.
    void SetUp() override {
        ServerBackendTest::SetUp();
        // A return or a fatal failure in the base SetUp does not stop this one. Without the check
        // the inserts would run through a connection that may never have been made.
        if (IsSkipped() || HasFatalFailure()) return;
        // Static, so each password is hashed once per test process and the result is reused by
        // every later test on either back end.
        static const QString adminHash = hashPassword(QLatin1String(kAdminPassword)).value();
        static const QString clerkHash = hashPassword(QLatin1String(kClerkPassword)).value();
        // Admin holds every administration right; Clerk none (Features 0) and no screen rows.
        exec(QStringLiteral("Insert Into secUsers (User_id, Parent_id, User_name, Features) "
                            "Values (1, 0, 'Administrators', 63);"
                            "Insert Into secUsers (User_id, Parent_id, User_name, User_pass, "
                            "Features) Values (2, 1, 'Admin', ") +
             sqlQuote(adminHash) +
             QStringLiteral(", 63);"
                            "Insert Into secUsers (User_id, Parent_id, User_name, Features) "
                            "Values (3, 0, 'Clerks', 0);"
                            "Insert Into secUsers (User_id, Parent_id, User_name, User_pass, "
                            "Features) Values (4, 3, 'Clerk', ") +
             sqlQuote(clerkHash) +
             QStringLiteral(", 0);"
                            "Insert Into secUsersList (User_id, Sec_ID, Sec_name, Features) "
                            "Values (4, 1, 'Calls', 15)"));
        // Created over the test's own connection, outside any session. The tests insert without a
        // column list, so the order Id, Txt is part of what they depend on.
        exec(QStringLiteral("Create Table Notes (Id Integer Primary Key, Txt Varchar(20))"));
    }

    // Returns a new session over the shared server context, already logged in. Every session made
    // here is called from the test's thread and connections are per thread, so two sessions of one
    // test share one server connection; the rollback test needs exactly that. The check is EXPECT
    // because gtest's ASSERT macros only work in functions returning void, so a session comes back
    // even after a failed login.
    std::unique_ptr<ServerSession> session(const char* user, const char* password) {
        auto s = std::make_unique<ServerSession>(context(), QStringLiteral("s"));
        const CallOutcome login =
            s->call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                    {EU(QLatin1String(user)), EU(QLatin1String(password))});
        // The order of the two conditions matters: the first result is only read once the call is
        // known to have succeeded.
        EXPECT_TRUE(login.kind == CallOutcome::Kind::Ok && login.result.at(0).toBool())
            << "login of " << user;
        return s;
    }
    std::unique_ptr<ServerSession> admin() { return session("Admin", kAdminPassword); }
    std::unique_ptr<ServerSession> clerk() { return session("Clerk", kClerkPassword); }

    // Fails the test when the call itself breaks down, then hands back the first result. An empty
    // result becomes a null value, which callers see as false or as empty text; a test expecting a
    // refusal still fails in that case, because the outcome kind has been checked here.
    static QJsonValue call(ServerSession& s, const char* method, const QJsonArray& args) {
        const CallOutcome out = s.call(QStringLiteral("TMethodAdmin"), QLatin1String(method), args);
        EXPECT_EQ(out.kind, CallOutcome::Kind::Ok) << method << ": " << out.error.toStdString();
        return out.result.isEmpty() ? QJsonValue() : out.result.at(0);
    }
    // True means the statements ran, not that their effect lasted: a lone BEGIN with an insert
    // also answers true and is undone afterwards.
    static bool execSql(ServerSession& s, const QString& sql) {
        return call(s, "Exec", {EU(sql)}).toBool();
    }
    // Reads the error text held by this session, so it belongs directly after the call whose
    // failure is being examined.
    static QString errorOf(ServerSession& s) { return call(s, "ErrorMessage", {}).toString(); }

    // Counts over the test's own connection, which sees only what the server's connection has
    // committed. A failed count gives -1, a value that no expected count can equal.
    int count(const QString& table, const QString& where = {}) {
        const Result<qint64> n = db().DCount(table, where);
        EXPECT_TRUE(n.ok()) << n.error().toStdString();
        return n ? int(*n) : -1;
    }
};

// Both sessions work on the same server connection, one after the other, while the row counts come
// from a second connection. A transaction still open after a call would therefore show up as rows
// missing from the count.
TEST_P(SqlGuardTest, ATransactionLeftOpenByACallIsRolledBackBeforeTheNextSession) {
    auto first = clerk();
    // The failing insert stops the run before COMMIT: the transaction would stay open on the
    // worker's connection and swallow what the next session writes there.
    EXPECT_FALSE(execSql(*first, QStringLiteral("BEGIN TRANSACTION; Insert Into Notes Values "
                                                "(1, 'a'); Insert Into NoSuchTable Values (2); "
                                                "COMMIT")));
    // The log entry shows that the server noticed the open transaction and ended it, which the
    // failed call alone would not prove.
    EXPECT_TRUE(
        logText().contains(QLatin1String("A transaction left open by a call was rolled "
                                         "back")))
        << logText().toStdString();
    // The first session stays alive meanwhile, so the cleanup cannot be a side effect of
    // destroying it.
    auto second = admin();
    EXPECT_TRUE(execSql(*second, QStringLiteral("Insert Into Notes Values (3, 'c')")));
    // Another connection sees the second session's row at once (committed), and not the first's.
    EXPECT_EQ(count(QStringLiteral("Notes")), 1);
    EXPECT_EQ(lookup(QStringLiteral("Notes"), QStringLiteral("Txt"), QStringLiteral("Id = 3")),
              QStringLiteral("c"));
    // A transaction that commits keeps the documented behaviour.
    EXPECT_TRUE(execSql(*second, QStringLiteral("BEGIN TRANSACTION; Insert Into Notes Values (4, "
                                                "'d'); COMMIT")));
    // Rows 3 and 4: an explicit COMMIT inside the same call is honoured.
    EXPECT_EQ(count(QStringLiteral("Notes")), 2);
    // A BEGIN alone is undone too.
    EXPECT_TRUE(execSql(*second, QStringLiteral("BEGIN TRANSACTION; Insert Into Notes Values (5, "
                                                "'e')")));
    // Still rows 3 and 4, although the call that inserted row 5 answered true.
    EXPECT_EQ(count(QStringLiteral("Notes")), 2);
    // The session that caused the first rollback can still write, which brings the rows to 3, 4
    // and 6.
    EXPECT_TRUE(execSql(*first, QStringLiteral("Insert Into Notes Values (6, 'f')")));
    EXPECT_EQ(count(QStringLiteral("Notes")), 3);
}

TEST_P(SqlGuardTest, ClientSqlCannotReachFilesExtensionsOrConnectionSettings) {
    // Lies in the test's temporary folder and is not created by the test, so finding it later
    // means that a statement wrote it.
    const QString outside = dir().filePath(QStringLiteral("outside.db"));
    // Exactly one of these two marks is non-empty, depending on the back end. Each case carries
    // one of them, and the loop skips those whose mark is empty.
    const QString sqlite = onPostgres() ? QString() : QStringLiteral("x");
    const QString pg = onPostgres() ? QStringLiteral("x") : QString();
    const struct {
        QString when;  // empty: not on this back end
        QString sql;
    } cases[] = {
        {sqlite, QStringLiteral("ATTACH DATABASE ") + sqlQuote(outside) + QStringLiteral(" AS x")},
        {sqlite, QStringLiteral("VACUUM INTO ") + sqlQuote(outside)},
        {sqlite, QStringLiteral("VACUUM")},
        {sqlite, QStringLiteral("Select fts3_tokenizer('simple')")},
        {sqlite, QStringLiteral("Select fts3_tokenizer('x', x'0100000000000000')")},
        {sqlite, QStringLiteral("Select load_extension('/tmp/nothing')")},
        {sqlite, QStringLiteral("PRAGMA query_only=1")},
        {sqlite, QStringLiteral("PRAGMA writable_schema=1")},
        {sqlite, QStringLiteral("PRAGMA database_list")},
        {sqlite, QStringLiteral("PRAGMA journal_mode=DELETE")},
        {sqlite, QStringLiteral("Create Temp Table Calls (Call_id Integer)")},
        {sqlite, QStringLiteral("Create Trigger t After Insert On Notes Begin Delete From Notes; "
                                "End")},
        {pg, QStringLiteral("COPY notes TO ") + sqlQuote(outside)},
        {pg, QStringLiteral("COPY notes FROM PROGRAM 'id'")},
        {pg, QStringLiteral("Select pg_read_file('/etc/passwd')")},
        {pg, QStringLiteral("Select lo_import('/etc/passwd')")},
        {pg, QStringLiteral("Select lo_export(1, ") + sqlQuote(outside) + u')'},
        {pg, QStringLiteral("SET default_transaction_read_only = on")},
        {pg, QStringLiteral("Select set_config('search_path', 'x', false)")},
        {pg, QStringLiteral("Select query_to_xml('select 1', true, true, '')")},
        {pg, QStringLiteral("Create Temp Table Calls (Call_id Integer)")},
        {pg, QStringLiteral("Create Function f() Returns int As 'select 1' Language sql")},
        {pg, QStringLiteral("Select pg_advisory_lock(1)")},
    };
    // A single session with no administration rights runs the whole list, so each refusal must
    // also leave it able to answer the next statement and report that one's error.
    auto s = clerk();
    for (const auto& c : cases) {
        if (c.when.isEmpty()) continue;
        SCOPED_TRACE(c.sql.toStdString());
        EXPECT_FALSE(execSql(*s, c.sql));
        const QString error = errorOf(*s);
        // Only the wording of a refusal counts. A statement that fails for some other reason, such
        // as a syntax error or a missing file, does not satisfy the test.
        EXPECT_TRUE(error.contains(QLatin1String("not authorized")) ||
                    error.contains(QLatin1String("not allowed")))
            << error.toStdString();
    }
    // ATTACH and VACUUM INTO would both create this file, so its absence confirms that the refusal
    // came before any effect. For COPY the check can only see files on the machine running the
    // test.
    EXPECT_FALSE(QFileInfo::exists(outside));
    // The connection still writes for everyone (no setting changed) and reads what it should.
    auto other = admin();
    // This session shares the connection that the cases above ran on. Had query_only or
    // default_transaction_read_only taken effect, this insert would fail.
    EXPECT_TRUE(execSql(*other, QStringLiteral("Insert Into Notes Values (1, 'kept')")));
    // The trigger from the list would have deleted the new row straight after the insert, leaving
    // 0 instead of 1.
    EXPECT_EQ(count(QStringLiteral("Notes")), 1);
    EXPECT_EQ(call(*other, "DCount", {E(QStringLiteral("Notes")), EU(QString())}).toDouble(), 1);
    if (!onPostgres()) {
        // The catalog reads the data packets rely on stay allowed.
        EXPECT_TRUE(execSql(*other, QStringLiteral("PRAGMA table_info(Notes)")));
    }
}

TEST_P(SqlGuardTest, PasswordHashesAreNeverReadable) {
    // An administrator is used on purpose: holding every right must not open the hash column
    // either.
    auto s = admin();
    const QString hashOf2 = lookup(QStringLiteral("secUsers"), QStringLiteral("User_pass"),
                                   QStringLiteral("User_id = 2"));
    // The checks below treat a dollar sign in an answer as a leaked hash. If stored hashes did not
    // begin with one, they would pass without proving anything, so this stops the test.
    ASSERT_TRUE(hashOf2.startsWith(u'$')) << hashOf2.toStdString();
    // The ways to reach the column are its plain name, its bracketed name, a condition on it, an
    // alias given in a subselect, and a function around it. Upper changes letters only, so a
    // leaked hash would still show its dollar sign.
    const struct {
        const char* table;
        const char* field;
        const char* criteria;
    } lookups[] = {
        {"secUsers", "User_pass", "User_id = 2"},
        {"secUsers", "[User_pass]", "User_id = 2"},
        {"secUsers", "User_name", "User_pass Like '$%' And User_id = 2"},
        {"(Select User_pass As p From secUsers) q", "p", ""},
        {"secUsers", "Upper(User_pass)", "User_id = 2"},
    };
    for (const auto& l : lookups) {
        SCOPED_TRACE(l.field);
        const QString answer = call(*s, "DLookup",
                                    {E(QLatin1String(l.table)), E(QLatin1String(l.field)),
                                     EU(QLatin1String(l.criteria))})
                                   .toString();
        EXPECT_FALSE(answer.contains(u'$')) << answer.toStdString();
        // Guards the case with the condition on User_pass. Its answer would be the name Admin, not
        // the hash, but getting that name would confirm a guess about the hash, and repeated
        // guesses could spell it out.
        EXPECT_NE(answer, QStringLiteral("Admin"));
    }
    if (onPostgres()) {
        // Whole rows of secUsers turned into text are refused on PostgreSQL.
        for (const char* field : {"secusers::text", "row_to_json(u)::text", "q::text"}) {
            // The field q::text refers to the alias of the subselect, so it needs that table text;
            // the other two fields select from secUsers u.
            const QString table = QString::fromLatin1(field).startsWith(u'q')
                                      ? QStringLiteral("(Select * From secUsers) q")
                                      : QStringLiteral("secUsers u");
            const QString answer =
                call(*s, "DLookup", {E(table), E(QLatin1String(field)), EU(QString())}).toString();
            EXPECT_FALSE(answer.contains(u'$')) << field << ": " << answer.toStdString();
        }
    }
    // A join through a provider sends the hash column as null.
    ASSERT_FALSE(call(*s, "SetProviderSQLEncr",
                      {E(QStringLiteral("Joined")),
                       EU(QStringLiteral("Select * From secLog Inner Join secUsers On "
                                         "secLog.User_id = secUsers.User_id")),
                       EU(QString())})
                     .toBool());
    const CallOutcome packet = s->call(QStringLiteral("TMethodAdmin"),
                                       QStringLiteral("AS_GetRecords"), {QStringLiteral("Joined")});
    // The packet has to arrive, otherwise the search below would find no dollar sign simply
    // because there was no data.
    ASSERT_EQ(packet.kind, CallOutcome::Kind::Ok) << packet.error.toStdString();
    // Searches the whole packet text, so a hash would be found under whatever column name the join
    // gave it.
    EXPECT_FALSE(QString::fromUtf8(packet.resultText()).contains(u'$'))
        << packet.resultText().toStdString();
    // The screens' own reads of the security tables keep working.
    EXPECT_EQ(call(*s, "DLookup",
                   {E(QStringLiteral("secUsers")), E(QStringLiteral("User_name")),
                    EU(QStringLiteral("User_id = 2"))})
                  .toString(),
              QStringLiteral("Admin"));
    // Two groups and two users.
    EXPECT_EQ(call(*s, "DCount", {E(QStringLiteral("secUsers")), EU(QString())}).toDouble(), 4);
}

TEST_P(SqlGuardTest, SecurityTablesChangeOnlyThroughTheSecurityMethods) {
    auto s = clerk();
    // Covers changing, adding and removing rows as well as dropping a table, across accounts,
    // screen rights, the log and sec_Perm. The first statement would give Clerk the
    // administrators' Features value of 63.
    const char* statements[] = {
        "Update secUsers Set Features = 63 Where User_id = 4",
        "Update secUsers Set User_pass = 'x' Where User_id = 2",
        "Insert Into secUsers (User_id, Parent_id, User_name, Features) Values (9, 1, 'Evil', 63)",
        "Delete From secUsers Where User_id = 2",
        "Insert Into secUsersList (User_id, Sec_ID, Sec_name, Features) Values (4, 2, 'X', 15)",
        "Update secUsersList Set Features = 15",
        "Delete From secLog",
        "Insert Into secLog (Log_date, Log_time, User_id, Sec_ID, OP_Remarks) Values (1, 1, 1, 0, "
        "'forged')",
        "Drop Table secLog",
        "Delete From sec_Perm",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(execSql(*s, QLatin1String(sql)));
    }
    auto a = admin();
    // Not even an administrator writes them with SQL of its own.
    EXPECT_FALSE(execSql(*a, QStringLiteral("Update secUsers Set Features = 0 Where User_id = 4")));
    // Takes a different route from Exec: the server builds the delete from a table name and a
    // condition. The condition 1=1 matches every row, so it would empty the log.
    EXPECT_FALSE(call(*a, "DeleteRecord", {E(QStringLiteral("secLog")), EU(QStringLiteral("1=1"))})
                     .toBool());
    // Clerk's Features still hold the seeded 0, not the 63 that the first statement in the list
    // asked for.
    EXPECT_EQ(lookup(QStringLiteral("secUsers"), QStringLiteral("Features"),
                     QStringLiteral("User_id = 4")),
              QStringLiteral("0"));
    EXPECT_EQ(count(QStringLiteral("secUsers")), 4);
    EXPECT_EQ(count(QStringLiteral("secUsersList")), 1);
    // A lower bound is enough, because the test adds no log rows of its own and does not fix how
    // many the server writes.
    EXPECT_TRUE(count(QStringLiteral("secLog")) >= 1);
}

// The accounts provider applies changes only for sessions whose rights cover them.
TEST_P(SqlGuardTest, AccountsProviderChecksTheRightsOfEachChange) {
    // Builds the JSON form of a delta with a single change: the row as the client last read it,
    // and the fields it wants changed. A delete passes no new values.
    const auto deltaOf = [](DeltaOp op, const QJsonObject& original, const QJsonObject& values) {
        Delta d;
        d.changes.append({op, original, values});
        return deltaToJson(d);
    };
    const QJsonObject clerkRow{{QStringLiteral("User_id"), 4},
                               {QStringLiteral("Parent_id"), 3},
                               {QStringLiteral("User_name"), QStringLiteral("Clerk")},
                               {QStringLiteral("Features"), 0}};
    // Raises Features from 0 to 63, the value seeded for Admin.
    const QJsonObject promote =
        deltaOf(DeltaOp::Update, clerkRow, {{QStringLiteral("Features"), 63}});
    const QJsonObject remove = deltaOf(DeltaOp::Delete, clerkRow, {});
    // A refused delta comes back as a successful call whose first result is null, so both parts
    // are needed to tell applied from refused. The reason is then available from errorOf() on the
    // same session.
    const auto apply = [&](ServerSession& s, const QJsonObject& delta) {
        const CallOutcome out =
            s.call(QStringLiteral("TMethodAdmin"), QStringLiteral("AS_ApplyUpdates"),
                   {QStringLiteral("SecUser"), delta, 0});
        return out.kind == CallOutcome::Kind::Ok && !out.result.at(0).isNull();
    };

    // Clerk tries to promote and then delete account 4, which is Clerk's own: owning the account
    // gives no right to change it.
    auto c = clerk();
    EXPECT_FALSE(apply(*c, promote));
    EXPECT_EQ(errorOf(*c), QStringLiteral("You do not have permission to do this task"));
    EXPECT_FALSE(apply(*c, remove));
    EXPECT_EQ(lookup(QStringLiteral("secUsers"), QStringLiteral("Features"),
                     QStringLiteral("User_id = 4")),
              QStringLiteral("0"));

    auto a = admin();
    // The very delta that was refused for Clerk is applied here, so the earlier refusal was about
    // rights and not about the delta's form.
    EXPECT_TRUE(apply(*a, promote)) << errorOf(*a).toStdString();
    EXPECT_EQ(lookup(QStringLiteral("secUsers"), QStringLiteral("Features"),
                     QStringLiteral("User_id = 4")),
              QStringLiteral("63"));
    // The stored row now has Features 63, so the original values sent with the delete are brought
    // up to date to describe it.
    QJsonObject promoted = clerkRow;
    promoted[QStringLiteral("Features")] = 63;
    // An account whose screen rights cannot be deleted stays, rights and all: the two deletes
    // are one.
    exec(QStringLiteral("Alter Table secUsersList Rename To secUsersListAway"));
    // The answer is not looked at here; the error text and the two counts after the rename decide.
    apply(*a, deltaOf(DeltaOp::Delete, promoted, {}));
    // Compared without regard to case because PostgreSQL folds unquoted names to lower case, while
    // SQLite keeps the spelling it was given.
    EXPECT_TRUE(errorOf(*a).contains(QLatin1String("secuserslist"), Qt::CaseInsensitive))
        << errorOf(*a).toStdString();
    // The table must have its name back before the counts, since one of them reads it.
    exec(QStringLiteral("Alter Table secUsersListAway Rename To secUsersList"));
    EXPECT_EQ(count(QStringLiteral("secUsers"), QStringLiteral("User_id = 4")), 1);
    EXPECT_EQ(count(QStringLiteral("secUsersList")), 1);
    // Sends the same delete again. It succeeds now, so the renamed table was the only obstacle.
    EXPECT_TRUE(apply(*a, deltaOf(DeltaOp::Delete, promoted, {}))) << errorOf(*a).toStdString();
    EXPECT_EQ(count(QStringLiteral("secUsers"), QStringLiteral("User_id = 4")), 0);
    // The deleted account's screen rights went with it.
    EXPECT_EQ(count(QStringLiteral("secUsersList")), 0);
}

// One session object is used throughout, because the error text belongs to the session and a new
// one would have nothing to forget.
TEST_P(SqlGuardTest, ALoginForgetsThePreviousUsersError) {
    auto s = admin();
    EXPECT_FALSE(execSql(*s, QStringLiteral("Select * From NoSuchTable")));
    // Establishes that there is an error to lose; otherwise the empty text at the end would mean
    // nothing.
    EXPECT_FALSE(errorOf(*s).isEmpty());
    const CallOutcome failed =
        s->call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                {EU(QStringLiteral("Clerk")), EU(QStringLiteral("wrong"))});
    // A wrong password is a completed call that answers false, not a failed call.
    ASSERT_EQ(failed.kind, CallOutcome::Kind::Ok);
    EXPECT_FALSE(failed.result.at(0).toBool());
    // Logged out now: the error of the previous user is gone.
    const CallOutcome error =
        s->call(QStringLiteral("TMethodAdmin"), QStringLiteral("ErrorMessage"), {});
    // ErrorMessage must still be answered with nobody logged in. Stopping here also keeps the next
    // line from reading a result that is not there.
    ASSERT_EQ(error.kind, CallOutcome::Kind::Ok);
    EXPECT_EQ(error.result.at(0).toString(), QString());
}

// Runs each TEST_P above once per back end and adds the back end's label to the test name, so a
// failure report shows which one it came from.
INSTANTIATE_TEST_SUITE_P(Backends, SqlGuardTest,
                         ::testing::Values(SqlBackend::SQLite, SqlBackend::PostgreSQL),
                         [](const auto& info) { return std::string(backendLabel(info.param)); });

// The statement check on PostgreSQL text, as a table: what passes and what is refused.
TEST(PostgresStatementCheckTest, RefusesWhatCouldHideOrReachOutside) {
    // Works on statement text alone, so it needs no database. A plain star over secusers passes,
    // but the same star inside a subselect or WITH is refused, since the rows then travel under
    // another name such as q. Two dashes inside a quoted text pass while a real comment does not,
    // so the check has to recognise quotes first. Dollar quotes, escape strings and unterminated
    // texts are refused even when the rest looks harmless.
    const struct {
        const char* sql;
        bool allowed;
    } cases[] = {
        {"SELECT * FROM \"secusers\" WHERE user_id = 1", true},
        {"SELECT \"seclog\".\"log_date\", \"secusers\".\"user_name\" FROM \"seclog\" INNER JOIN "
         "secusers ON ( seclog.user_id=secusers.user_id) WHERE (\"seclog\".\"user_id\" =2)",
         true},
        {"SELECT Count(*) FROM secusers WHERE (parent_id = 0)", true},
        {"SELECT Max (user_id) AS The_Max_Value FROM secusers", true},
        {"SELECT * FROM public.secusers", true},
        {"INSERT INTO calls (call_id) VALUES (1)", true},
        {"BEGIN", true},
        {"SELECT 'it''s -- not a comment'", true},
        {"SELECT user_pass FROM secusers", false},
        {"SELECT \"user_pass\" FROM secusers", false},
        {"SELECT secusers::text FROM secusers", false},
        {"SELECT u::text FROM secusers u", false},
        {"SELECT x FROM (SELECT * FROM secusers) q", false},
        {"SELECT secusers.* FROM secusers", false},
        {"SELECT row_to_json(secusers) FROM secusers", false},
        {"WITH q AS (SELECT * FROM secusers) SELECT * FROM q", false},
        {"UPDATE secusers SET features = 63", false},
        {"SELECT 1 FROM secuserslist FOR UPDATE", false},
        {"DELETE FROM seclog", false},
        {"SELECT * INTO copy FROM secusers", false},
        {"SELECT 1 -- comment", false},
        {"SELECT $$secusers$$", false},
        {"SELECT E'\\'' FROM secusers", false},
        {"SELECT U&\"\\0073ecusers\"", false},
        {"SELECT 'unterminated", false},
        {"COPY calls TO '/tmp/x'", false},
        {"SET ROLE postgres", false},
        {"RESET ALL", false},
        {"DO 'begin end'", false},
        {"SELECT pg_catalog.set_config('a', 'b', false)", false},
        {"SELECT pg_ls_dir('.')", false},
        {"SELECT lo_create(0)", false},
        {"CREATE OR REPLACE FUNCTION f() RETURNS int AS 'select 1' LANGUAGE sql", false},
        {"CREATE TEMPORARY TABLE x (a int)", false},
        {"CREATE TABLE pg_temp.x (a int)", false},
        {"SELECT 1 INTO TEMP x", false},
        {"PREPARE p AS SELECT 1", false},
    };
    for (const auto& c : cases) {
        // Client trust is what makes the check apply; the same text with server trust has to pass,
        // including every entry marked as refused.
        const Status s =
            checkBackendStatement(QString::fromUtf8(c.sql), /*postgres=*/true, SqlTrust::Client);
        EXPECT_EQ(s.ok(), c.allowed) << c.sql << ": " << (s ? "" : s.error().toStdString());
        // The server's own statements are not checked.
        EXPECT_TRUE(checkBackendStatement(QString::fromUtf8(c.sql), true, SqlTrust::Server).ok());
    }
}

}  // namespace
}  // namespace quorvane
