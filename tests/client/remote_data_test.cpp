// The client library against the real QuorvaneSvr (headless, loopback, a database made with
// --create-db), over TCP and over HTTP: connecting, logging in, datasets through providers,
// applying changes, the look-ups, and DataAccess over the wire under the settings store.
#include "shared_servers.h"

#include "client/remote_data.h"
#include "client/remote_data_access.h"
#include "client/server_connection.h"
#include "common/settings_store.h"
#include "tariff/costing.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include <map>
#include <memory>

namespace quorvane {
namespace {

// Must stay above g_shared: objects in one source file are initialized in order, and the
// environment takes this text in its constructor. login() uses the same constant, so server and
// tests agree on it.
const QString kAdminPassword = QStringLiteral("Cl1ent-Pass");

std::string str(const QString& s) {
    return s.toStdString();
}

// GoogleTest takes ownership of the environment, so this pointer must not be deleted. It is kept
// only to ask for servers in SetUp.
SharedServers* const g_shared = static_cast<SharedServers*>(
    ::testing::AddGlobalTestEnvironment(new SharedServers(kAdminPassword)));

// The parameter picks the back end and the transport. The server comes from the shared
// environment, while settings, connection and RemoteData are made anew for each test. SetUp
// connects but does not log in, so a test that needs data calls login() first.
class RemoteDataTest : public ::testing::TestWithParam<ServerParam> {
protected:
    void SetUp() override {
        std::string why;
        bool skip = false;
        m_server = g_shared->server(GetParam().backend, why, skip);
        // Tested before the pointer, so a skip is reported as a skip even when no server came
        // back.
        if (skip) GTEST_SKIP() << why;
        ASSERT_TRUE(m_server) << why;
        ClientSettings settings(m_settingsDir.path());
        // TCP through the local machine's parameters; HTTP through the internet ones, with a
        // TCP port stored as well to show that HTTP is preferred there.
        const ConnectionSettings c =
            GetParam().transport == Transport::Tcp
                ? ConnectionSettings{m_server->tcpPort(), 0, coLocal, {}, {}}
                : ConnectionSettings{m_server->tcpPort(),
                                     m_server->httpPort(),
                                     coWeb,
                                     QStringLiteral("127.0.0.1"),
                                     {}};
        ASSERT_TRUE(settings.setConnection(c));
        // The trace callback is given before ServerConnect runs, because the first lines it writes
        // are checked by a test.
        m_connection =
            std::make_unique<ServerConnection>([this](const QString& line) { m_trace << line; });
        const Status s = m_connection->ServerConnect(settings);
        ASSERT_TRUE(s) << str(s.error());
        // methodAdmin() is dereferenced only after the connect has been asserted to succeed.
        m_remote = std::make_unique<RemoteData>(*m_connection->methodAdmin());
    }

    // Two separate checks: the first fails when the call itself fails, the second when the server
    // answers but turns the password down. An ASSERT here leaves only login(), so the test body
    // still continues.
    void login() {
        const Result<bool> in =
            m_connection->userSecurity()->Login_User(QStringLiteral("Admin"), kAdminPassword);
        ASSERT_TRUE(in) << str(in.error());
        ASSERT_TRUE(*in);
    }
    // A table of this test's own, so the transports and back ends sharing a server do not meet.
    QString tableName(const char* stem) const {
        // The stem "client_rows" becomes "client_rows_t" over TCP and "client_rows_h" over HTTP.
        // Tests do not drop their tables at the end, so each one uses a stem of its own.
        return QString::fromLatin1(stem) + (GetParam().transport == Transport::Tcp
                                                ? QStringLiteral("_t")
                                                : QStringLiteral("_h"));
    }
    // Creates table t (Id key, Name_e text, Amount money) with the given rows.
    void createTable(const QString& t, const QString& values) {
        // All statements go in one call, separated by semicolons. The drop comes first because a
        // table of that name may be left on the shared server. The values are pasted in as SQL
        // text, so callers write the quotes themselves, and an empty text creates the table
        // without rows.
        const Status s = m_remote->RemoteExec(
            QStringLiteral("Drop Table If Exists ") + t + QStringLiteral("; Create Table ") + t +
            QStringLiteral(" (Id Integer Primary Key, Name_e Varchar(20), Amount money)") +
            (values.isEmpty() ? QString()
                              : QStringLiteral("; Insert Into ") + t +
                                    QStringLiteral(" (Id, Name_e, Amount) Values ") + values));
        ASSERT_TRUE(s) << str(s.error());
    }
    // The rows of t as "Id:Name_e:Amount" in key order, read back through a provider.
    QStringList rowsOf(const QString& t) {
        ClientDataSet ds;
        // Uses its own provider name. Opening with a name replaces that provider's SQL, so
        // borrowing the one under test would disturb the dataset that is about to be applied.
        const Status s = m_remote->OpenRemoteDataSet(
            ds, QStringLiteral("Check_Rows"),
            QStringLiteral("Select * From ") + t + QStringLiteral(" Order By Id"));
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(s) << str(s.error());
        QStringList rows;
        // A null prints as empty text, so a row without an amount reads "5:dup:".
        for (int r = 0; r < ds.rowCount(); ++r)
            rows << ds.value(r, u"Id").toString() + u':' + ds.value(r, u"Name_e").toString() +
                        u':' + ds.value(r, u"Amount").toString();
        return rows;
    }

    // Points at a server of the shared environment; the fixture does not delete it.
    ServerProcess* m_server = nullptr;
    QTemporaryDir m_settingsDir;
    // Declared before m_connection, and so destroyed after it, because the connection's callback
    // writes here.
    QStringList m_trace;
    std::unique_ptr<ServerConnection> m_connection;
    // Declared after m_connection so that it is destroyed first: it was built on the method admin
    // which that connection hands out.
    std::unique_ptr<RemoteData> m_remote;
};

TEST_P(RemoteDataTest, ConnectsLogsInAndTellsRefusalsFromNeutralAnswers) {
    EXPECT_EQ(m_connection->serverVersion(), QStringLiteral("10.0.6"));
    // Guards the two index accesses below.
    ASSERT_GE(m_trace.size(), 2);
    EXPECT_EQ(m_trace[0], QStringLiteral("TDM.ServerConnect"));
    EXPECT_TRUE(m_trace[1].startsWith(u"TDM.BuildConnectionParams (TStrings, ")) << str(m_trace[1]);

    // Before login the server refuses data calls: a failure, not a neutral answer.
    const Result<QString> refused =
        m_remote->RemoteLookup(QStringLiteral("Table_01"), QStringLiteral("Name_e"), {});
    // A refusal has to arrive as a failed Result. Were it folded into the neutral "0", a caller
    // could not tell it from a row that is not there.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), QStringLiteral("Not logged in."));

    TUserSecurityClient& security = *m_connection->userSecurity();
    const Result<bool> wrong = security.Login_User(QStringLiteral("Admin"), QStringLiteral("x"));
    // A wrong password is a call that worked with the answer false, unlike the refusal above,
    // which is a failure.
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(*wrong);
    login();
    // The same kind of call now answers, and a row that is not there is the neutral "0".
    const Result<QString> none = m_remote->RemoteLookup(
        QStringLiteral("Table_01"), QStringLiteral("Name_e"), QStringLiteral("Key_id = -5"));
    ASSERT_TRUE(none) << str(none.error());
    EXPECT_EQ(*none, QStringLiteral("0"));

    const Result<AccountInfo> account = security.GetAccountInfo(QStringLiteral("Admin"));
    ASSERT_TRUE(account) << str(account.error());
    EXPECT_TRUE(account->groupRights.contains(u"|Admin|")) << str(account->groupRights);
    // groupRights is a text split by '|' whose first field is the user id. The id is taken from
    // this answer, so the look-up by id does not depend on the number the database gave out.
    const QString userId = account->groupRights.section(u'|', 0, 0);
    const Result<AccountInfo> byId = security.GetUserInfo(userId.toInt());
    ASSERT_TRUE(byId) << str(byId.error());
    EXPECT_TRUE(byId->groupRights.startsWith(userId + QStringLiteral("|Admin|0|")))
        << str(byId->groupRights);
    // The stored name is "Admin", so a false answer for "admin" shows that the check ignores case.
    const Result<bool> nameTaken = security.IsUserNameValid(0, QStringLiteral("admin"));
    ASSERT_TRUE(nameTaken);
    EXPECT_FALSE(*nameTaken);
}

TEST_P(RemoteDataTest, OpensTheTariffKeysThroughAProvider) {
    login();
    ClientDataSet keys;
    const QString provider = QStringLiteral("Key_List_1DB");
    ASSERT_TRUE(m_remote->OpenRemoteDataSet(
        keys, provider, QStringLiteral("Select * From Table_01 Order By Key_id")));
    // This count and the values below rest on the rows the new database is filled with, and change
    // when those do.
    ASSERT_EQ(keys.rowCount(), 285);
    EXPECT_EQ(keys.value(0, u"Name_e").toString(), QStringLiteral("Afghanistan"));
    // fieldIndex gives a negative number for an unknown field, so this guards the at() call on the
    // next line.
    ASSERT_GE(keys.fieldIndex(u"Cost"), 0);
    EXPECT_EQ(keys.fields().at(keys.fieldIndex(u"Cost")).type, FieldType::Money);
    // A money value always prints four decimals here, even when it is a whole number.
    EXPECT_EQ(keys.value(1, u"Cost").toString(), QStringLiteral("9.0000"));
    EXPECT_TRUE(keys.fields().at(keys.fieldIndex(u"Key_id")).key);

    // Reopening with the same provider name only replaces its SQL.
    ASSERT_TRUE(m_remote->OpenRemoteDataSet(
        keys, provider, QStringLiteral("Select * From Table_01 Where Key_id <= 3")));
    // Three rows, not 288: reopening replaces the rows in the dataset instead of adding to them.
    EXPECT_EQ(keys.rowCount(), 3);

    const Status bad =
        m_remote->OpenRemoteDataSet(keys, provider, QStringLiteral("Select * From No_Such_Table"));
    ASSERT_FALSE(bad);
    // A failed open carries the "Error: " prefix, while a failed RemoteExec does not, as the
    // look-up test checks.
    EXPECT_TRUE(bad.error().startsWith(u"Error: ")) << str(bad.error());
    EXPECT_TRUE(bad.error().contains(u"no_such_table", Qt::CaseInsensitive)) << str(bad.error());
    // The dataset was open with three rows before, and a failed reopen must not leave those
    // showing as if they were the new result.
    EXPECT_FALSE(keys.isOpen());
}

TEST_P(RemoteDataTest, EditsInsertsAndDeletesAreAppliedAndReadBack) {
    login();
    const QString t = tableName("client_rows");
    createTable(t, QStringLiteral("(1, 'one', 1.5), (2, 'two', 2), (3, 'three', 3)"));
    const QString provider = QStringLiteral("Form_ClientRows");
    ClientDataSet ds;
    ASSERT_TRUE(m_remote->OpenRemoteDataSet(
        ds, provider, QStringLiteral("Select * From ") + t + QStringLiteral(" Order By Id")));
    ASSERT_EQ(ds.rowCount(), 3);
    // One change of each kind is queued before the apply: an edit, a delete and an insert.
    ASSERT_TRUE(ds.setValue(0, u"Name_e", QStringLiteral("uno")));
    ASSERT_TRUE(ds.setValue(0, u"Amount", QStringLiteral("1234567.8901")));
    // Takes out the row with Id 2. The remaining rows close up, so after the apply Id 1, 3 and 4
    // sit at indexes 0, 1 and 2, which is why the later edit of Id 4 uses index 2.
    ASSERT_TRUE(ds.deleteRow(1));
    // The quote in the name checks that values survive being sent and stored, and 0.0001 is the
    // smallest step of an amount with four decimals.
    ASSERT_TRUE(ds.appendRow({{QStringLiteral("Id"), 4},
                              {QStringLiteral("Name_e"), QStringLiteral("O'Neil")},
                              {QStringLiteral("Amount"), QStringLiteral("0.0001")}}));
    const Status s = m_remote->ApplyRemoteUpdates(ds, provider);
    ASSERT_TRUE(s) << str(s.error());
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_TRUE(ds.pendingErrors().isEmpty());

    EXPECT_EQ(rowsOf(t),
              (QStringList{QStringLiteral("1:uno:1234567.8901"), QStringLiteral("3:three:3.0000"),
                           QStringLiteral("4:O'Neil:0.0001")}));
    // The applied rows are the rows as read from now on: a second edit finds them.
    ASSERT_TRUE(ds.setValue(2, u"Name_e", QStringLiteral("four")));
    // This edit is of a row that the previous apply inserted, so the dataset must by now treat it
    // as an existing row and not insert it again.
    ASSERT_TRUE(m_remote->ApplyRemoteUpdates(ds, provider));
    EXPECT_EQ(rowsOf(t).last(), QStringLiteral("4:four:0.0001"));
}

TEST_P(RemoteDataTest, ARejectedChangeKeepsEveryChangePendingUntilItIsFixed) {
    login();
    const QString t = tableName("client_reject");
    createTable(t, QStringLiteral("(1, 'one', 1), (2, 'two', 2), (3, 'three', 3)"));
    const QString provider = QStringLiteral("Form_ClientReject");
    ClientDataSet ds;
    ASSERT_TRUE(m_remote->OpenRemoteDataSet(
        ds, provider, QStringLiteral("Select * From ") + t + QStringLiteral(" Order By Id")));
    ASSERT_TRUE(ds.setValue(0, u"Name_e", QStringLiteral("uno")));
    // Id 2 is already in the table, so the server has to reject this insert. No amount is given,
    // which leaves it null.
    const Result<int> duplicate = ds.appendRow(
        {{QStringLiteral("Id"), 2}, {QStringLiteral("Name_e"), QStringLiteral("dup")}});
    ASSERT_TRUE(duplicate);
    // Index 2 is the row with Id 3. It is a valid change, queued along with the bad one to show
    // what happens to its neighbours.
    ASSERT_TRUE(ds.deleteRow(2));
    // Nothing has been applied yet, so this is the table as created.
    const QStringList before = rowsOf(t);

    // No error is tolerated: the first rejection rolls the run back, and the apply itself
    // succeeds with the rejection kept in the dataset.
    const Status s = m_remote->ApplyRemoteUpdates(ds, provider);
    ASSERT_TRUE(s) << str(s.error());
    EXPECT_EQ(rowsOf(t), before);
    // The edit, the insert and the delete all stay queued, including the two that were valid,
    // because the server took none of them.
    EXPECT_EQ(ds.delta().changes.size(), 3);
    const QList<PendingError> errors = ds.pendingErrors();
    // Only the rejected change is reported, and the check also guards errors[0].
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].op, DeltaOp::Insert);
    EXPECT_FALSE(errors[0].message.isEmpty());
    // The row index is taken from the error itself, so the test does not depend on where the
    // deletion left the added row.
    const int dupRow = errors[0].row;
    EXPECT_EQ(ds.rowError(dupRow), errors[0].message);
    EXPECT_EQ(ds.value(0, u"Name_e").toString(), QStringLiteral("uno"));

    // Key 5 is free. Applying again sends all three changes: Id 1 is renamed, Id 3 goes, and the
    // new row arrives with an empty amount.
    ASSERT_TRUE(ds.setValue(dupRow, u"Id", 5));
    ASSERT_TRUE(m_remote->ApplyRemoteUpdates(ds, provider));
    EXPECT_FALSE(ds.hasChanges());
    EXPECT_TRUE(ds.rowError(dupRow).isEmpty());
    EXPECT_EQ(rowsOf(t), (QStringList{QStringLiteral("1:uno:1.0000"),
                                      QStringLiteral("2:two:2.0000"), QStringLiteral("5:dup:")}));
}

TEST_P(RemoteDataTest, LookUpsAnswerTheServersValues) {
    login();
    const QString t = tableName("client_values");
    createTable(t, QStringLiteral("(1, 'A7', 2.5), (2, 'B1', 1.2345), (5, 'Z', 0)"));
    // A failed call turns into "<failed>", which matches none of the expected texts, so it shows
    // up as an ordinary mismatch.
    const auto text = [](const Result<QString>& r) { return r ? *r : QStringLiteral("<failed>"); };
    EXPECT_EQ(text(m_remote->RemoteLookup(t, QStringLiteral("Name_e"), QStringLiteral("Id = 2"))),
              QStringLiteral("B1"));
    EXPECT_EQ(text(m_remote->RemoteMax(t, QStringLiteral("Id"), {})), QStringLiteral("5"));
    // "Id > 1" leaves B1 and Z, so both the first and the smallest name are B1.
    EXPECT_EQ(text(m_remote->RemoteFirst(t, QStringLiteral("Name_e"), QStringLiteral("Id > 1"))),
              QStringLiteral("B1"));
    EXPECT_EQ(text(m_remote->RemoteMin(t, QStringLiteral("Name_e"), QStringLiteral("Id > 1"))),
              QStringLiteral("B1"));
    // The criteria leave only "A7", and the next id raises its number while keeping the letter:
    // "A8".
    EXPECT_EQ(
        text(m_remote->RemoteGetNextId(t, QStringLiteral("Name_e"), QStringLiteral("Id = 1"))),
        QStringLiteral("A8"));
    // A missing table gives an empty text here and not a failure. RemoteDataAccess turns the same
    // case into one.
    EXPECT_EQ(
        text(m_remote->RemoteGetNextId(QStringLiteral("No_Such_Table"), QStringLiteral("Id"), {})),
        QString());
    const Result<Money> sum = m_remote->RemoteSumCurrency(t, QStringLiteral("Amount"), {});
    ASSERT_TRUE(sum) << str(sum.error());
    // 2.5 + 1.2345 + 0 is 3.7345, and the raw value counts in steps of 0.0001, hence 37345.
    EXPECT_EQ(*sum, Money::fromRaw(37345));
    // With no matching row the sum is "0", the same text a true zero could have. DSum answers null
    // instead.
    EXPECT_EQ(text(m_remote->RemoteSum(t, QStringLiteral("Amount"), QStringLiteral("Id > 9"))),
              QStringLiteral("0"));
    const Result<qint64> count = m_remote->RemoteCount(t, QStringLiteral("Amount > 1"));
    ASSERT_TRUE(count);
    // Only 2.5 and 1.2345 are above 1.
    EXPECT_EQ(*count, 2);
    for (const auto& [id, exists] : {std::pair{5, true}, std::pair{3, false}}) {
        const Result<bool> r = m_remote->RecordExists(t, QStringLiteral("Id"), id);
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, exists) << id;
    }
    // Text values are quoted: a name with a quote in it is looked up, not run.
    for (const auto& [name, exists] : {std::pair{"B1", true}, std::pair{"x' Or '1'='1", false}}) {
        const Result<bool> r =
            m_remote->RecordExists(t, QStringLiteral("Name_e"), QString::fromUtf8(name));
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(*r, exists) << name;
    }

    // The first statement is valid and the second is not, so one bad statement is enough to make
    // the whole call a failure.
    const Status failed = m_remote->RemoteExec(QStringLiteral("Insert Into ") + t +
                                               QStringLiteral(" Values (9, 'x', 1); Update "
                                                              "No_Such_Table Set a = 1"));
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().contains(u"no_such_table", Qt::CaseInsensitive))
        << str(failed.error());
    EXPECT_FALSE(failed.error().startsWith(u"Error: "));

    // The list carries both name columns; the language passed to FillLookupList decides which one
    // is shown.
    const QString sql = QStringLiteral(
        "Select Item_id, Name_a, Name_e From Lists Where List_id = 1 Order By Item_id");
    const auto english =
        m_remote->FillLookupList(sql, QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                                 QStringLiteral("Name_a"), Language::English);
    ASSERT_TRUE(english) << str(english.error());
    ASSERT_FALSE(english->isEmpty());
    EXPECT_EQ(english->first().key, QStringLiteral("1"));
    // The shown text is the key, a colon and a blank, then the name.
    EXPECT_EQ(english->first().text, QStringLiteral("1: Incoming"));
    const auto arabic =
        m_remote->FillLookupList(sql, QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                                 QStringLiteral("Name_a"), Language::Arabic);
    ASSERT_TRUE(arabic) << str(arabic.error());
    // The expected name is read through RemoteLookup, so the test holds no copy of the stored
    // Arabic text.
    EXPECT_EQ(arabic->first().text,
              QStringLiteral("1: ") +
                  text(m_remote->RemoteLookup(QStringLiteral("Lists"), QStringLiteral("Name_a"),
                                              QStringLiteral("List_id = 1 And Item_id = 1"))));
    // "Nope" is not among the selected columns, and that must fail even though the SQL itself
    // runs.
    EXPECT_FALSE(m_remote->FillLookupList(sql, QStringLiteral("Item_id"), QStringLiteral("Nope"),
                                          QStringLiteral("Name_a"), Language::English));
}

TEST_P(RemoteDataTest, DataAccessOverTheWireKeepsTheInterfacesAnswers) {
    login();
    const QString t = tableName("client_access");
    // The rows are chosen to separate cases that look alike over the wire: an amount of 0, a null
    // name, and a name that is the text "0". RemoteLookup answers "0" for a row that is not there,
    // so DLookup must not mistake the stored one for it.
    createTable(t, QStringLiteral("(1, 'one', 0), (2, NULL, 2.25), (3, '0', 1)"));
    RemoteDataAccess data(*m_remote);
    struct LookupCase {
        const char* name;
        QString criteria;
        QVariant expected;  // null: no value
    };
    const LookupCase lookups[] = {
        {"a value", QStringLiteral("Id = 1"), QStringLiteral("one")},
        {"a stored text 0", QStringLiteral("Id = 3"), QStringLiteral("0")},
        {"a null", QStringLiteral("Id = 2"), QVariant()},
        {"no row", QStringLiteral("Id = 9"), QVariant()},
    };
    for (const LookupCase& c : lookups) {
        SCOPED_TRACE(c.name);
        const Result<QVariant> v = data.DLookup(t, QStringLiteral("Name_e"), c.criteria);
        ASSERT_TRUE(v) << str(v.error());
        // Nullness is compared on its own, because a null and an empty text give the same
        // toString().
        EXPECT_EQ(v->isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            EXPECT_EQ(v->toString(), c.expected.toString());
        }
    }
    const Result<QVariant> zero = data.DLookup(t, QStringLiteral("Amount"), QStringLiteral("Id=1"));
    ASSERT_TRUE(zero);
    EXPECT_FALSE(zero->isNull());
    // Compared as Money rather than as text, so the number of decimals in the answer does not
    // matter.
    EXPECT_EQ(Money::parse(zero->toString()).value(), Money());

    const Result<QVariant> noSum = data.DSum(t, QStringLiteral("Amount"), QStringLiteral("Id > 9"));
    ASSERT_TRUE(noSum);
    EXPECT_TRUE(noSum->isNull());
    const Result<QVariant> sum = data.DSum(t, QStringLiteral("Amount"), {});
    ASSERT_TRUE(sum);
    // 0 + 2.25 + 1 is 3.25, raw 32500.
    EXPECT_EQ(Money::parse(sum->toString()).value(), Money::fromRaw(32500));
    EXPECT_EQ(data.DMax(t, QStringLiteral("Id"), {}).value().toInt(), 3);
    // With no rows the smallest value is null, while the count below is a plain 0.
    EXPECT_TRUE(data.DMin(t, QStringLiteral("Id"), QStringLiteral("Id > 9")).value().isNull());
    EXPECT_EQ(data.DCount(t, QStringLiteral("Id > 9")).value(), 0);
    EXPECT_EQ(data.DCount(t, {}).value(), 3);
    // The highest Id is 3, so the next is 4, returned as text.
    EXPECT_EQ(data.Get_Next_ID(t, QStringLiteral("Id"), {}).value(), QStringLiteral("4"));

    // Failures the server answers neutrally come back as failures with its text.
    for (const Result<QVariant>& r :
         {data.DLookup(QStringLiteral("No_Such_Table"), QStringLiteral("a"), {}),
          data.DSum(QStringLiteral("No_Such_Table"), QStringLiteral("a"), {})})
        EXPECT_TRUE(!r && r.error().contains(u"no_such_table", Qt::CaseInsensitive))
            << str(r.error());
    // A count that cannot be made is a failure and must not pass for the 0 of an empty result.
    EXPECT_FALSE(data.DCount(QStringLiteral("No_Such_Table"), {}));
    const Result<QString> next =
        data.Get_Next_ID(QStringLiteral("No_Such_Table"), QStringLiteral("Id"), {});
    EXPECT_TRUE(!next && !next.error().isEmpty());
    EXPECT_FALSE(data.Exec(QStringLiteral("Delete From No_Such_Table")));
}

TEST_P(RemoteDataTest, SettingsStoreLoadsAndSavesOverTheWire) {
    login();
    RemoteDataAccess data(*m_remote);
    QStringList logLines;
    SettingsStore store(data, m_settingsDir.path() + u'/',
                        [&](const QString& line) { logLines << line; });
    TSetupDataRec loaded;
    ASSERT_TRUE(store.LoadSetupData(loaded, 0, 0));
    EXPECT_EQ(loaded.Version, QStringLiteral("10.0.6"));

    // Starts from the loaded record, so fields the test does not touch are saved back as they
    // were.
    TSetupDataRec changed = loaded;
    // The quotes check that the text is saved literally. The last letter differs per transport, so
    // a name left by the other transport on a shared server cannot pass for the one saved here.
    changed.FirmName =
        QStringLiteral("Hotel 'Al Noor' ") + (GetParam().transport == Transport::Tcp ? u'T' : u'H');
    changed.LocalCost = Money::fromRaw(123456);
    // Flipping the loaded value guarantees a change, whatever was stored before.
    changed.PrintZeroCost = !loaded.PrintZeroCost;
    ASSERT_TRUE(store.SaveSetupData(changed, 0, 0));

    TSetupDataRec back;
    ASSERT_TRUE(store.LoadSetupData(back, 0, 0));
    // The whole record is compared first; the name is then checked alone, so a quoting fault is
    // easy to spot.
    EXPECT_TRUE(back == changed);
    EXPECT_EQ(back.FirmName, changed.FirmName);
    // The store may log nothing during the loads and the save.
    EXPECT_TRUE(logLines.isEmpty()) << str(logLines.join(u'\n'));
}

TEST_P(RemoteDataTest, TheCostingEngineRunsOverTheWire) {
    login();
    // One rule: calls on a key of group 2 cost 2 a unit. Its group check is a DLookup per key.
    ASSERT_TRUE(m_remote->RemoteExec(QStringLiteral(
        "Delete From Table_04; Insert Into Table_04 (Priority, Active, Func_id, Amount, Item_12, "
        "Operator_12, Value1_12) Values (1, 1, 3, 2, 1, 1, 2)")));
    RemoteDataAccess data(*m_remote);
    // Default settings, so the rule in Table_04 is what sets the two keys apart. Both data and
    // settings are declared before the engine and outlive it.
    const TSetupDataRec settings;
    CostingEngine engine(data, settings);
    const Status loaded = engine.InitCosting();
    ASSERT_TRUE(loaded) << str(loaded.error());
    // Exactly one, because the table was emptied before the rule was inserted.
    EXPECT_EQ(engine.rules().size(), 1u);
    // Seed keys 1 (group 3) and 2 (group 2).
    for (const auto& [keyId, tariff] :
         {std::pair{1, Money::fromRaw(15000)}, std::pair{2, Money::fromUnits(2)}}) {
        CallRec call;
        call.CallType = kCallInternational;
        call.Tariff_Type = kChargeByDuration;
        call.Key_id = keyId;
        call.Dur = 60;
        // Both calls start with a tariff of 1.5. CalcCallCost writes to the record: key 1 does not
        // match the rule and keeps 1.5, key 2 matches and ends at 2. The cost itself is checked
        // only for being available.
        call.Tariff = Money::fromRaw(15000);
        const Result<Money> cost = engine.CalcCallCost(call);
        ASSERT_TRUE(cost) << str(cost.error());
        EXPECT_EQ(call.Tariff, tariff) << keyId;
    }
}

// Runs every TEST_P above once for each parameter that everyServerParam() gives.
INSTANTIATE_TEST_SUITE_P(Transports, RemoteDataTest, everyServerParam(), serverParamName);

TEST(ServerConnect, AClosedPortGivesTheConnectFailureText) {
    // A port that was free a moment ago and has nothing listening now.
    QTcpServer probe;
    // Port 0 lets the system pick a free one. It is read before the close, as the probe has no
    // port afterwards.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    QTemporaryDir dir;
    ClientSettings settings(dir.path());
    for (const ConnectionSettings& c :
         {ConnectionSettings{port, 0, coLocal, {}, {}},
          ConnectionSettings{0, port, coWeb, QStringLiteral("LocalHost"), {}}}) {
        // The first case tries the port over TCP with local parameters, the second over HTTP with
        // web ones, and each gets a new connection.
        ASSERT_TRUE(settings.setConnection(c));
        ServerConnection connection;
        connection.setConnectTimeout(10000);
        const Status s = connection.ServerConnect(settings);
        ASSERT_FALSE(s);
        const QString prefix = QString::fromLatin1(ServerConnection::kConnectFailure) + u'\n';
        EXPECT_TRUE(s.error().startsWith(prefix)) << str(s.error());
        // The fixed text and the line break must be followed by something more, the detail of this
        // failure.
        EXPECT_GT(s.error().size(), prefix.size()) << str(s.error());
        EXPECT_FALSE(connection.isConnected());
        // The stored TCP port is reported even though the connect failed: the probed port in the
        // first case, 0 in the second.
        EXPECT_EQ(connection.currentTcpPort(), c.tcpPort);
    }
}

}  // namespace
}  // namespace quorvane
