// End-to-end: QuorvaneSvr --headless on loopback with a database made by --create-db, on SQLite
// and on PostgreSQL, reached over TCP and HTTP with the client library, curl and raw sockets.
#include "shared_servers.h"

#include "common/text_codec.h"
#include "protocol/frame.h"
#include "protocol/rpc_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStandardPaths>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

#include <map>
#include <memory>

namespace quorvane {
namespace {

// Drives a running server through the client library, curl and raw sockets and checks its answers,
// status codes, database contents and files. The ServerE2E bodies run once per backend and
// transport pair: the fixture borrows a server from g_shared, gives the test a new client, and the
// body logs in before it makes data calls. Because that server outlives a single test, the test
// tables are dropped before they are created and carry the transport in their names. The
// ServerProgram tests run once, on SQLite. Two of them borrow the shared server, and the others
// make a ServerProcess of their own, where create() has to come before a start() that is meant to
// succeed.
const QString kAdminPassword = QStringLiteral("S3cret-Pass");

// The argument encodings of the server methods.
QString enc(const QString& text) {
    // This form carries table, field and provider names, and the password inside a posted account
    // row. Criteria, SQL and login texts go through encu instead.
    return *encodePasswordText(text);
}
// The order matters: the text is URL-encoded first and the result is then symbol-encoded, so a
// reader has to undo the two steps in reverse.
QString encu(const QString& text) {
    return *encodePasswordText(urlEncode(text));
}

// GoogleTest messages are written to a std::ostream, which has no inserter for QString.
std::string str(const QString& s) {
    return s.toStdString();
}

// GoogleTest takes ownership of the environment and hands back the same pointer as its base type,
// hence the cast and no delete here. Registration runs during static initialisation, so this
// definition has to stay below kAdminPassword, which it reads.
SharedServers* const g_shared = static_cast<SharedServers*>(
    ::testing::AddGlobalTestEnvironment(new SharedServers(kAdminPassword)));

// For tests outside ServerE2E. The skip flag is dropped, so a server that is not available shows
// up as a null pointer with the reason in why, and the callers assert on that.
ServerProcess* sharedServer(SqlBackend backend, std::string& why) {
    bool skip = false;
    return g_shared->server(backend, why, skip);
}

// Fixture for the tests that run over both transports. The server is shared, but the client is
// made anew for each test, so a body starts without a login and has to call loginAdmin() itself
// when it needs data.
class ServerE2E : public ::testing::TestWithParam<ServerParam> {
protected:
    // The skip check comes before the assertion, so that a backend that cannot be tested here is
    // reported as skipped and not as failed. Either way out of SetUp keeps GoogleTest from running
    // the test body.
    void SetUp() override {
        std::string why;
        bool skip = false;
        m_server = g_shared->server(GetParam().backend, why, skip);
        if (skip) GTEST_SKIP() << why;
        ASSERT_TRUE(m_server) << why;
        m_client = newClient();
        ASSERT_TRUE(m_client);
    }

    // Also used inside tests that need a second session beside m_client. The TCP client connects
    // here, while the HTTP client just receives its address. A failed connect is recorded as a
    // test failure, and the client is still returned non-null.
    std::unique_ptr<RpcClient> newClient() {
        // The third constructor argument selects TLS: false here, true in the certificate test
        // below.
        if (GetParam().transport == Transport::Http)
            return std::make_unique<HttpRpcClient>(QStringLiteral("127.0.0.1"),
                                                   m_server->httpPort(), false);
        auto tcp = std::make_unique<TcpRpcClient>();
        const Status s = tcp->connectTo(QStringLiteral("127.0.0.1"), m_server->tcpPort());
        EXPECT_TRUE(s) << str(s.error());
        return tcp;
    }

    // Two levels of failure must be kept apart. A false Result means the call itself was refused,
    // with the reason in error() and the code in lastStatus(). A true Result can still carry a
    // negative answer in element 0.
    Result<QJsonArray> admin(const QString& method, const QJsonArray& args = {}) {
        return m_client->call(QStringLiteral("TMethodAdmin"), method, args);
    }
    Result<QJsonArray> security(const QString& method, const QJsonArray& args = {}) {
        return m_client->call(QStringLiteral("TUserSecurity"), method, args);
    }
    // Gives false both for a refused call and for a wrong password. The client is a parameter so
    // that a second session can log in too.
    bool login(RpcClient& client, const QString& user, const QString& password) {
        const auto r = client.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                                   {encu(user), encu(password)});
        return r && r->at(0).toBool();
    }
    // ASSERT macros need a void function and return from that function alone, so a failed login is
    // recorded here while the calling test carries on.
    void loginAdmin() { ASSERT_TRUE(login(*m_client, QStringLiteral("Admin"), kAdminPassword)); }
    // A failed call gives an empty string, which stays distinct from the "0" that the server
    // answers when no row matches.
    QString lookup(const QString& table, const QString& field, const QString& criteria) {
        const auto r = admin(QStringLiteral("DLookup"), {enc(table), enc(field), encu(criteria)});
        EXPECT_TRUE(r) << str(r.error());
        return r ? r->at(0).toString() : QString();
    }
    // False with no recorded test failure means that the server ran the text and a statement in it
    // failed. The reason is then available through errorMessage().
    bool exec(const QString& sql) {
        const auto r = admin(QStringLiteral("Exec"), {encu(sql)});
        EXPECT_TRUE(r) << str(r.error());
        return r && r->at(0).toBool();
    }
    // An empty result has two causes: the server has no text to give, or the call itself failed.
    QString errorMessage() {
        const auto r = admin(QStringLiteral("ErrorMessage"));
        return r ? r->at(0).toString() : QString();
    }
    // A table of this test's own, so tests sharing the server do not meet.
    QString tableName(const char* stem) {
        // For example, "e2e_values" becomes "e2e_values_t" over TCP and "e2e_values_h" over HTTP.
        // The backend is not part of the name.
        return QString::fromLatin1(stem) + u'_' +
               (GetParam().transport == Transport::Tcp ? QStringLiteral("t") : QStringLiteral("h"));
    }

    // Borrowed from g_shared; the fixture does not delete it.
    ServerProcess* m_server = nullptr;
    std::unique_ptr<RpcClient> m_client;
};

// GetVersion and ErrorMessage have to work without a login, while a data call is refused. The
// status is checked on both transports, so the TCP client has to report the same 403 as the HTTP
// one.
TEST_P(ServerE2E, VersionAnswersBeforeLoginAndDataCallsAreRefused) {
    const auto version = admin(QStringLiteral("GetVersion"));
    ASSERT_TRUE(version) << str(version.error());
    // The expected version is written out in several tests of both files, and the upgrade test has
    // it inside its messages. They have to change together when the program version does.
    EXPECT_EQ(version->at(0).toString(), QStringLiteral("10.0.6"));

    const auto refused =
        admin(QStringLiteral("DLookup"),
              {enc(QStringLiteral("secUsers")), enc(QStringLiteral("User_name")), encu(QString())});
    // An assertion rather than an expectation, because error() on the next line is meaningful only
    // for a failed result.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), QStringLiteral("Not logged in."));
    EXPECT_EQ(m_client->lastStatus(), 403);
    EXPECT_TRUE(admin(QStringLiteral("ErrorMessage")));
}

TEST_P(ServerE2E, WrongPasswordsFailAndTheRightOneLogsIn) {
    // The three variants differ in letter case, are empty, or have a trailing space, so a server
    // that folded case or trimmed the password would be caught here.
    for (const QString& wrong : {QStringLiteral("s3cret-pass"), QString(), kAdminPassword + u' '})
        EXPECT_FALSE(login(*m_client, QStringLiteral("Admin"), wrong)) << str(wrong);
    // The group is not an account.
    EXPECT_FALSE(login(*m_client, QStringLiteral("Administrators"), kAdminPassword));
    // After four failed logins the session must still be refused data.
    EXPECT_FALSE(admin(QStringLiteral("DCount"), {enc(QStringLiteral("secUsers")), encu({})}));
    loginAdmin();
    const auto count = admin(QStringLiteral("DCount"), {enc(QStringLiteral("secUsers")), encu({})});
    ASSERT_TRUE(count) << str(count.error());
    // The exact count relies on test order. AccountsMadeByAnAdministratorLogIn adds rows to
    // secUsers on the same shared server, and it is defined further down, so it runs later unless
    // the tests are shuffled.
    EXPECT_EQ(count->at(0).toInt(), 2);
}

// Follows one small table through the record services. Finding nothing gives the neutral answer
// "0" instead of a failed call, and a failure inside a service leaves its text for ErrorMessage.
TEST_P(ServerE2E, RecordServicesAnswerValuesAndKeepErrorsForErrorMessage) {
    loginAdmin();
    const QString t = tableName("e2e_values");
    // Dropping first lets the test run again on a database that still holds the table.
    ASSERT_TRUE(exec(QStringLiteral("Drop Table If Exists ") + t));
    ASSERT_TRUE(exec(QStringLiteral("Create Table ") + t +
                     QStringLiteral(" (Id Integer Primary Key, Code Varchar(10), Amount money);"
                                    "Insert Into ") +
                     t + QStringLiteral(" Values (1, 'A7', 2.5); Insert Into ") + t +
                     QStringLiteral(" Values (2, 'B1', 1.25);")));
    EXPECT_EQ(lookup(t, QStringLiteral("Code"), QStringLiteral("Id = 2")), QStringLiteral("B1"));
    // No row has Id 99, and the answer is "0", not an empty text or an error.
    EXPECT_EQ(lookup(t, QStringLiteral("Code"), QStringLiteral("Id = 99")), QStringLiteral("0"));
    const auto sum =
        admin(QStringLiteral("DSum"), {enc(t), enc(QStringLiteral("Amount")), encu({})});
    ASSERT_TRUE(sum);
    // 2.5 + 1.25 = 3.75 is exact in binary, so comparing doubles with EXPECT_EQ is sound.
    // Comparing numbers instead of text also ignores how many decimals the backend prints for a
    // money column.
    EXPECT_EQ(sum->at(0).toString().toDouble(), 3.75);
    const auto none = admin(QStringLiteral("DSum"), {enc(t), enc(QStringLiteral("Amount")),
                                                     encu(QStringLiteral("Id > 5"))});
    ASSERT_TRUE(none);
    // SQL gives NULL for a sum over no rows, so the server has to turn that into "0".
    EXPECT_EQ(none->at(0).toString(), QStringLiteral("0"));
    const auto next =
        admin(QStringLiteral("Get_Next_ID"), {enc(t), enc(QStringLiteral("Id")), enc({})});
    ASSERT_TRUE(next);
    // The table holds the Ids 1 and 2, so the next one is 3.
    EXPECT_EQ(next->at(0).toString(), QStringLiteral("3"));

    // A failing second statement leaves the first applied and its text in ErrorMessage.
    const auto failed = admin(QStringLiteral("Exec"),
                              {encu(QStringLiteral("Insert Into ") + t +
                                    QStringLiteral(" Values (3, 'C', 1); Insert Into NoSuchTable "
                                                   "Values (1)"))});
    ASSERT_TRUE(failed);
    // The call went through, and the failed batch is reported by the false in element 0.
    EXPECT_FALSE(failed->at(0).toBool());
    // PostgreSQL folds unquoted names to lower case while SQLite reports them as written, so the
    // search ignores case.
    EXPECT_TRUE(errorMessage().contains(QStringLiteral("nosuchtable"), Qt::CaseInsensitive))
        << str(errorMessage());
    // Row 3 is still there, which shows that the statements of one Exec are not rolled back
    // together.
    EXPECT_EQ(lookup(t, QStringLiteral("Code"), QStringLiteral("Id = 3")), QStringLiteral("C"));

    // Undecodable encoded text: a neutral answer and the reason kept.
    const auto bad = admin(QStringLiteral("DCount"), {QStringLiteral("ZZ?"), encu({})});
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->at(0).toInt(), 0);
    EXPECT_FALSE(errorMessage().isEmpty());
}

// Walks through a provider's life: bind SQL to a name, read the rows, post changes, then post a
// change based on outdated values. The original values sent with an update are what the server
// uses to notice that the row has changed meanwhile.
TEST_P(ServerE2E, ProvidersOpenAndApplyWithOptimisticChecks) {
    loginAdmin();
    const QString t = tableName("e2e_rows");
    ASSERT_TRUE(exec(QStringLiteral("Drop Table If Exists ") + t));
    ASSERT_TRUE(exec(QStringLiteral("Create Table ") + t +
                     QStringLiteral(" (Id Integer Primary Key, Name_e Varchar(20));Insert Into ") +
                     t + QStringLiteral(" Values (1, 'one')")));
    const QString provider = QStringLiteral("E2E_Rows");
    // This call has to come first, since AS_GetRecords and AS_ApplyUpdates pass just the provider
    // name and no SQL. The name is encoded here but sent as plain text in those two calls.
    auto set = admin(QStringLiteral("SetProviderSQLEncr"),
                     {enc(provider), encu(QStringLiteral("Select * From ") + t), encu({})});
    ASSERT_TRUE(set) << str(set.error());
    auto packet = admin(QStringLiteral("AS_GetRecords"), {provider});
    ASSERT_TRUE(packet) << str(packet.error());
    const QJsonObject data = packet->at(0).toObject();
    ASSERT_EQ(data.value(QStringLiteral("rows")).toArray().size(), 1);

    // An insert carries new values and no "original", since there is no earlier row to compare
    // with.
    QJsonObject insert{
        {QStringLiteral("op"), QStringLiteral("insert")},
        {QStringLiteral("values"), QJsonObject{{QStringLiteral("Id"), 2},
                                               {QStringLiteral("Name_e"), QStringLiteral("two")}}}};
    // "original" holds the full row as it was read, including the key, while "values" holds just
    // the changed field.
    QJsonObject update{
        {QStringLiteral("op"), QStringLiteral("update")},
        {QStringLiteral("original"),
         QJsonObject{{QStringLiteral("Id"), 1}, {QStringLiteral("Name_e"), QStringLiteral("one")}}},
        {QStringLiteral("values"), QJsonObject{{QStringLiteral("Name_e"), QStringLiteral("uno")}}}};
    // Both changes travel in one packet, and an errorCount of 0 means that both were applied.
    auto applied =
        admin(QStringLiteral("AS_ApplyUpdates"),
              {provider, QJsonObject{{QStringLiteral("changes"), QJsonArray{insert, update}}}, 0});
    ASSERT_TRUE(applied) << str(applied.error());
    EXPECT_EQ(applied->at(0).toObject().value(QStringLiteral("errorCount")).toInt(), 0)
        << str(QString::fromUtf8(QJsonDocument(applied->at(0).toObject()).toJson()));
    // Reads the table through another service, so the check does not rest on the reply of
    // AS_ApplyUpdates.
    EXPECT_EQ(lookup(t, QStringLiteral("Name_e"), QStringLiteral("Id = 1")), QStringLiteral("uno"));

    // Another session changed the row since it was read: the stale update is an error.
    auto other = newClient();
    ASSERT_TRUE(login(*other, QStringLiteral("Admin"), kAdminPassword));
    // The second session turns row 2 from "two" into "changed" behind the back of the first.
    ASSERT_TRUE(other->call(QStringLiteral("TMethodAdmin"), QStringLiteral("Exec"),
                            {encu(QStringLiteral("Update ") + t +
                                  QStringLiteral(" Set Name_e = 'changed' Where Id = 2"))}));
    // The original still says "two" while the table now says "changed", so the update no longer
    // fits the row.
    QJsonObject stale{
        {QStringLiteral("op"), QStringLiteral("update")},
        {QStringLiteral("original"),
         QJsonObject{{QStringLiteral("Id"), 2}, {QStringLiteral("Name_e"), QStringLiteral("two")}}},
        {QStringLiteral("values"),
         QJsonObject{{QStringLiteral("Name_e"), QStringLiteral("mine")}}}};
    applied = admin(QStringLiteral("AS_ApplyUpdates"),
                    {provider, QJsonObject{{QStringLiteral("changes"), QJsonArray{stale}}}, 0});
    ASSERT_TRUE(applied);
    // A conflict does not fail the call. It is counted in the reply, and its text is kept for
    // ErrorMessage.
    EXPECT_EQ(applied->at(0).toObject().value(QStringLiteral("errorCount")).toInt(), 1);
    // "changed" and not "mine": the refused update has left the other session's value in place.
    EXPECT_EQ(lookup(t, QStringLiteral("Name_e"), QStringLiteral("Id = 2")),
              QStringLiteral("changed"));
    EXPECT_FALSE(errorMessage().isEmpty());

    // Providers belong to their session.
    auto foreign =
        other->call(QStringLiteral("TMethodAdmin"), QStringLiteral("AS_GetRecords"), {provider});
    // Either outcome will do, a refused call or a null packet, as long as the other session gets
    // no rows.
    EXPECT_TRUE(!foreign || foreign->at(0).isNull());
}

// Creates an account in the steps a client would take: get a free id, insert the row through a
// provider, send the permissions with UpdateAccountInfo, then log in as the new user on a client
// of its own.
TEST_P(ServerE2E, AccountsMadeByAnAdministratorLogIn) {
    loginAdmin();
    const QString name =
        QStringLiteral("clerk_") +
        (GetParam().transport == Transport::Tcp ? QStringLiteral("t") : QStringLiteral("h"));
    const auto id = admin(QStringLiteral("Get_Next_ID"), {enc(QStringLiteral("secUsers")),
                                                          enc(QStringLiteral("User_id")), enc({})});
    ASSERT_TRUE(id);
    // The same id goes into the provider's SQL, the posted row and the permission text, so it is
    // fetched once and reused.
    const QString userId = id->at(0).toString();
    // The client posts the row through a provider with the password in the symbol encoding.
    const QString provider = QStringLiteral("SecUser1");
    // PostgreSQL itself does not accept square brackets around a name, so on that backend the
    // provider can work only if the server rewrites this SQL.
    ASSERT_TRUE(admin(
        QStringLiteral("SetProviderSQLEncr"),
        {enc(provider), encu(QStringLiteral("select * from [secUsers]  Where User_ID=") + userId),
         encu({})}));
    // The password goes through enc alone, without the URL encoding that login() applies to the
    // same text.
    QJsonObject row{{QStringLiteral("User_id"), userId.toInt()},
                    {QStringLiteral("Parent_id"), 1},
                    {QStringLiteral("User_name"), name},
                    {QStringLiteral("User_pass"), enc(QStringLiteral("clerk-pass"))},
                    {QStringLiteral("Features"), 0}};
    const auto applied =
        admin(QStringLiteral("AS_ApplyUpdates"),
              {provider,
               QJsonObject{{QStringLiteral("changes"),
                            QJsonArray{QJsonObject{{QStringLiteral("op"), QStringLiteral("insert")},
                                                   {QStringLiteral("values"), row}}}}},
               0});
    ASSERT_TRUE(applied) << str(applied.error());
    ASSERT_EQ(applied->at(0).toObject().value(QStringLiteral("errorCount")).toInt(), 0);
    // With id 3 over TCP this gives "3|clerk_t|1|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE". The
    // two-argument form of arg() replaces both places in one pass, so a percent sign in a value
    // would not be expanded again.
    const QString grPerm =
        QStringLiteral("%1|%2|1|FALSE|FALSE|FALSE|FALSE|FALSE|FALSE").arg(userId, name);
    const auto updated = security(
        QStringLiteral("UpdateAccountInfo"),
        {userId.toInt(), encu(grPerm), encu(QStringLiteral("Calls|TRUE|FALSE|FALSE|FALSE"))});
    ASSERT_TRUE(updated) << str(updated.error());
    EXPECT_TRUE(updated->at(0).toBool());

    // The password is stored only as a hash, and the new user logs in with it.
    EXPECT_FALSE(lookup(QStringLiteral("secUsers"), QStringLiteral("User_pass"),
                        QStringLiteral("User_id = ") + userId)
                     .contains(QStringLiteral("clerk-pass")));
    auto clerk = newClient();
    // The wrong-case attempt comes first and must not stop the right password from working
    // straight afterwards.
    EXPECT_FALSE(login(*clerk, name, QStringLiteral("Clerk-pass")));
    EXPECT_TRUE(login(*clerk, name, QStringLiteral("clerk-pass")));
    const auto info =
        clerk->call(QStringLiteral("TUserSecurity"), QStringLiteral("GetAccountInfo"), {name});
    ASSERT_TRUE(info);
    // Element 1 has to return the permission text exactly as UpdateAccountInfo received it.
    EXPECT_EQ(info->at(1).toString(), QStringLiteral("Calls|TRUE|FALSE|FALSE|FALSE"));
}

// Tells the refusals apart by status: 404 for an unknown method, and 400 for arguments that do not
// fit.
TEST_P(ServerE2E, BadCallsAreAnsweredWithoutHarmingTheSession) {
    const auto unknown = admin(QStringLiteral("NoSuchMethod"));
    ASSERT_FALSE(unknown);
    EXPECT_EQ(m_client->lastStatus(), 404);
    // The number of arguments is right and their types are wrong. The next call has the right type
    // but one argument too few, so the two checks are exercised separately.
    const auto wrongType = security(QStringLiteral("Login_User"), {1, true});
    ASSERT_FALSE(wrongType);
    EXPECT_EQ(m_client->lastStatus(), 400);
    const auto wrongCount = security(QStringLiteral("Login_User"), {encu(QStringLiteral("Admin"))});
    ASSERT_FALSE(wrongCount);
    EXPECT_EQ(m_client->lastStatus(), 400);
    // The same client has to get a normal answer after three refused calls.
    const auto fine = admin(QStringLiteral("GetVersion"));
    ASSERT_TRUE(fine) << str(fine.error());
}

// Each TEST_P above runs once for every value of everyServerParam(), and serverParamName makes the
// suffix that tells the runs apart in the test names.
INSTANTIATE_TEST_SUITE_P(Backends, ServerE2E, everyServerParam(), serverParamName);

// ---- the program itself ----

class ServerProgram : public ::testing::Test {
protected:
    // Static and given a client, since these tests have no m_client and log in over TCP, TLS or a
    // server of their own.
    static bool login(RpcClient& client) {
        const auto r = client.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                                   {encu(QStringLiteral("Admin")), encu(kAdminPassword)});
        return r && r->at(0).toBool();
    }
};

// One well-behaved connection stays open throughout and is used again after each bad one, which
// shows that closing the bad connection affects neither the server nor the other client.
TEST_F(ServerProgram, MalformedFramesCloseOnlyTheirConnection) {
    std::string skip;
    ServerProcess* server = sharedServer(SqlBackend::SQLite, skip);
    ASSERT_TRUE(server) << skip;
    TcpRpcClient good;
    ASSERT_TRUE(good.connectTo(QStringLiteral("127.0.0.1"), server->tcpPort()));
    // The first and third are correctly framed but hold no usable request. The second has a
    // hand-written header: 0x7fffffff is 2147483647, followed by two bytes, so the server has to
    // refuse it from the header instead of waiting for the rest.
    const QList<QByteArray> attacks = {
        encodeFrame(QByteArrayLiteral("not json")),
        QByteArray::fromHex("7fffffff") + QByteArrayLiteral("xx"),  // far above the limit
        encodeFrame(QByteArrayLiteral("[1,2,3]")),
    };
    for (const QByteArray& attack : attacks) {
        QTcpSocket bad;
        bad.connectToHost(QStringLiteral("127.0.0.1"), server->tcpPort());
        ASSERT_TRUE(bad.waitForConnected(10000));
        bad.write(attack);
        bad.waitForBytesWritten(10000);
        // The server closes the connection.
        bool closed = bad.state() == QAbstractSocket::UnconnectedState;
        // At most 100 turns of 100 ms, about 10 seconds. No event loop runs here, so the socket
        // notices the disconnect only while one of its wait functions is running.
        for (int i = 0; i < 100 && !closed; ++i) {
            bad.waitForReadyRead(100);
            bad.readAll();
            closed = bad.state() == QAbstractSocket::UnconnectedState;
        }
        EXPECT_TRUE(closed) << attack.left(16).toHex().toStdString();
        // An assertion, because once the good connection is lost the remaining frames would prove
        // nothing.
        const auto r = good.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {});
        ASSERT_TRUE(r) << str(r.error());
    }
}

// Uses curl in place of the client library, so the URL path, the JSON shape and the HTTP status
// are checked independently of the project's own client code.
TEST_F(ServerProgram, CurlChecksTheServer) {
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed";
    std::string skip;
    ServerProcess* server = sharedServer(SqlBackend::SQLite, skip);
    ASSERT_TRUE(server) << skip;
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::number(server->httpPort()) +
                         QStringLiteral("/datasnap/rest/TMethodAdmin/");
    QProcess curl;
    curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), base + QStringLiteral("GetVersion")});
    ASSERT_TRUE(curl.waitForFinished(30000));
    // Whole objects are compared, so an additional key in the reply would fail too. The extra
    // parentheses keep the macro from splitting the braces at their comma.
    EXPECT_EQ(QJsonDocument::fromJson(curl.readAllStandardOutput()).object(),
              (QJsonObject{{QStringLiteral("result"), QJsonArray{QStringLiteral("10.0.6")}}}));
    // The -d option turns the request into a POST whose body is the JSON array of arguments, and
    // -w prints a line break and the status code after the reply. Without a login the expected
    // status is 403.
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-w"), QStringLiteral("\n%{http_code}"),
                QStringLiteral("-d"), QStringLiteral("[\"x\",\"y\",\"z\"]"),
                base + QStringLiteral("DLookup")});
    ASSERT_TRUE(curl.waitForFinished(30000));
    const QList<QByteArray> lines = curl.readAllStandardOutput().split('\n');
    // Two parts means that the reply has no line break of its own: part 0 is the JSON and part 1
    // the status.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1], QByteArrayLiteral("403"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value(QStringLiteral("error")).toString(),
              QStringLiteral("Not logged in."));
}

TEST_F(ServerProgram, CreationRefusesASecondDatabaseAndWritesAPrivateConnectionFile) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    // Masks out the read and write bits of group and others and expects nothing to be left. Owner
    // and execute bits are not part of this check.
    EXPECT_EQ(QFile(server.connectionFile()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                   QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // Repeats the creation with the same arguments and another password text. It has to fail
    // because the data folder already has its connection file.
    const ProgramRun again = runServerProgram(server.createArguments(), "other\n");
    EXPECT_NE(again.exitCode, 0);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already configured"))) << str(again.err);
    // The password is never on the command line and never in the connection file.
    QFile file(server.connectionFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(kAdminPassword.toUtf8()));
}

// Covers three starts: without a database, with one, and with a TCP port that is already taken.
TEST_F(ServerProgram, StartsOnlyWithADatabaseAndStopsOnSigterm) {
    ServerProcess empty(SqlBackend::SQLite);
    const Status refused = empty.start();
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().contains(QStringLiteral("No database is configured")))
        << str(refused.error());

    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    ASSERT_TRUE(server.start());
    // A second server on the same TCP port cannot bind and ends.
    const ProgramRun second = runServerProgram(
        {QStringLiteral("--headless"), QStringLiteral("--data-dir"), server.dataDir(),
         QStringLiteral("--tcp-port"), QString::number(server.tcpPort()),
         QStringLiteral("--http-port"), QStringLiteral("0"), QStringLiteral("--listen"),
         QStringLiteral("127.0.0.1")});
    // The second program asks for HTTP port 0, so the TCP port is the one setting that can collide
    // and cause the failure.
    EXPECT_NE(second.exitCode, 0);
    EXPECT_TRUE(second.err.contains(QStringLiteral("Could not bind socket"))) << str(second.err);
    // stop() returns the exit code, and 0 stands for an orderly end.
    EXPECT_EQ(server.stop(), 0);
    EXPECT_TRUE(server.output().contains(QStringLiteral("stopped")));
}

// Makes a self-signed certificate, names it in the connection file before the start, and then
// calls the same HTTP port with and without TLS.
TEST_F(ServerProgram, HttpRunsOverTlsWhenTheConnectionFileNamesACertificate) {
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    // dataDir() has to end with a slash, since the file name is appended directly.
    const QString cert = server.dataDir() + QStringLiteral("server.crt");
    const QString key = server.dataDir() + QStringLiteral("server.key");
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"),
         QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
         QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    ASSERT_TRUE(openssl.waitForFinished(60000));
    ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    {
        // The enclosing block closes the file, and so flushes it, before the server starts and
        // reads it.
        QFile file(server.connectionFile());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // The leading line break puts the section header on a line of its own even if the file
        // does not end with one.
        file.write(("\n[Port]\nCertificate=" + cert + "\nKey=" + key + "\n").toUtf8());
    }
    ASSERT_TRUE(server.start());
    HttpRpcClient tls(QStringLiteral("127.0.0.1"), server.httpPort(), true);
    // A self-signed certificate is its own issuer, so it has to be added as a CA before the first
    // call or the handshake would be rejected.
    ASSERT_TRUE(tls.addCaCertificateFile(cert));
    const auto version = tls.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {});
    ASSERT_TRUE(version) << str(version.error());
    EXPECT_EQ(version->at(0).toString(), QStringLiteral("10.0.6"));
    EXPECT_TRUE(login(tls));
    // Plain HTTP is not spoken on a TLS port.
    HttpRpcClient plain(QStringLiteral("127.0.0.1"), server.httpPort(), false);
    // Limits the wait to 5 seconds, as a TLS port may leave a plain request unanswered.
    plain.setCallTimeout(5000);
    EXPECT_FALSE(plain.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {}));
    EXPECT_EQ(server.stop(), 0) << str(server.output());
}

TEST_F(ServerProgram, TheTrayProgramServesInBothLanguages) {
    // On the offscreen platform there is no notification area: the menu lives in a small window
    // and the program serves as the service does.
    for (const char* language : {"en", "ar"}) {
        ServerProcess server(SqlBackend::SQLite);
        ASSERT_TRUE(server.create(kAdminPassword));
        // The false argument starts the program with its menu window instead of as a headless
        // service.
        const Status started =
            server.start({QStringLiteral("--lang"), QString::fromLatin1(language)}, false);
        ASSERT_TRUE(started) << str(started.error());
        TcpRpcClient client;
        ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
        EXPECT_TRUE(login(client)) << language;
        EXPECT_EQ(server.stop(), 0) << language;
    }
}

// Sets the version stored in a new database back to 10.0.2 and expects the next start to bring it
// up to 10.0.6, reported both in the output and in the log file.
TEST_F(ServerProgram, OlderDatabaseVersionsAreUpgradedAtStart) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    {
        ASSERT_TRUE(server.openDirect(QStringLiteral("upgrade_check")));
        // The query and the database handle are temporaries that end with this statement. Qt
        // requires that none is left when removeDatabase() is called below.
        QSqlQuery(QSqlDatabase::database(QStringLiteral("upgrade_check")))
            .exec(QStringLiteral(
                "Update Settings Set Setting_Value = '10.0.2' Where Setting_id = 1"));
        QSqlDatabase::database(QStringLiteral("upgrade_check")).close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upgrade_check"));
    ASSERT_TRUE(server.start());
    EXPECT_TRUE(server.output().contains(QStringLiteral("10.0.2 -> 10.0.6")))
        << str(server.output());
    EXPECT_EQ(server.stop(), 0);
    // Read after stop(), when the server has finished writing its log.
    QFile log(server.logFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Program upgrade completed to Version:10.0.6"));
}

}  // namespace
}  // namespace quorvane
