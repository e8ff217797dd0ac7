// Database creation (SQLite file and PostgreSQL database), adoption of an existing database and
// the version upgrade.
#include "dbadmin/database_setup.h"

#include "../dbadmin/test_databases.h"

#include "common/password_hash.h"
#include "common/settings_store.h"
#include "dbadmin/table_script.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace quorvane {
namespace {

// Exercises creating a database, adopting an existing one and moving a stored version forward.
// Most tests start from one complete request and change a field or two, then expect either a
// message number or a finished database. The SQLite and PostgreSQL creation tests pass the name of
// an open connection to one shared check of the contents, and afterwards offer the same database
// for adoption. The tests that run per back end start instead from tables made in their fixture's
// SetUp. Connections are known by name, so a handle has to be gone before its name is removed.
constexpr char kAdminPassword[] = "Adm1n-pass";

// Leaves name and adminUser at the defaults of the request. The "complete" case expects message 0,
// so both defaults have to pass validation, and the contents check later compares the second user
// row with that default adminUser.
NewDatabaseRequest completeRequest() {
    NewDatabaseRequest request;
    // The mixed Latin and Arabic name is read back and compared by expectNewDatabaseContents, so
    // text damaged on its way into the database shows up there.
    request.adminGroup = QStringLiteral(u"Administrators الإدارة");
    request.adminPassword = QLatin1String(kAdminPassword);
    request.confirmPassword = QLatin1String(kAdminPassword);
    request.programDir = QStringLiteral("/opt/quorvane/");
    return request;
}

// Fixes the order of the checks, not just their presence. Where two fields are wrong, the earlier
// one decides: no name and no group gives 1, no group and no user gives 3, and an empty password
// gives 5 although the confirmation then differs too, which alone would give 6.
TEST(DatabaseSetup, ValidationStopsAtTheFirstMissingField) {
    const struct {
        const char* label;
        // A lambda without captures converts to a plain function pointer, so a case that captured
        // something would not compile here.
        void (*change)(NewDatabaseRequest&);
        int message;
    } cases[] = {
        {"complete", [](NewDatabaseRequest&) {}, 0},
        {"no name and no group", [](NewDatabaseRequest& r) { r.name = r.adminGroup = ""; }, 1},
        {"blank name", [](NewDatabaseRequest& r) { r.name = "  "; }, 1},
        {"no group and no user",
         [](NewDatabaseRequest& r) {
             r.adminGroup = "";
             r.adminUser = "";
         },
         3},
        {"no user and no password",
         [](NewDatabaseRequest& r) {
             r.adminUser = "";
             r.adminPassword = "";
         },
         4},
        {"no password, confirmation given", [](NewDatabaseRequest& r) { r.adminPassword = ""; }, 5},
        {"confirmation differs in case",
         [](NewDatabaseRequest& r) { r.confirmPassword = "adm1n-pass"; }, 6},
        {"no confirmation", [](NewDatabaseRequest& r) { r.confirmPassword = ""; }, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Built anew for each case, so one case's change cannot leak into the next.
        NewDatabaseRequest request = completeRequest();
        c.change(request);
        EXPECT_EQ(validateNewDatabase(request), c.message);
        // Creation has to refuse the same requests by itself, with the text of the same number,
        // for callers that did not validate first. The complete request is left out because it
        // would go on to create a real database.
        if (c.message != 0) {
            const Result<QString> created = createDatabase(request);
            ASSERT_FALSE(created.ok());
            EXPECT_EQ(created.error(), creationMessage(c.message, Language::English));
        }
    }
}

TEST(DatabaseSetup, MessagesInBothLanguages) {
    // The numbers 2 and 7 are left out of the loop. For 2 the absence of a text is checked below;
    // 7 is not checked at all.
    for (const int number : {1, 3, 4, 5, 6, 8, 9, 10}) {
        SCOPED_TRACE(number);
        EXPECT_FALSE(creationMessage(number, Language::English).isEmpty());
        EXPECT_FALSE(creationMessage(number, Language::Arabic).isEmpty());
    }
    EXPECT_TRUE(creationMessage(2, Language::English).isEmpty());
    // The texts are compared character for character, spacing included, so any change of wording
    // or punctuation has to be made here as well.
    EXPECT_EQ(creationMessage(10, Language::English),
              QStringLiteral("Incorrect archive structure.Please select correct database ."));
    EXPECT_EQ(upgradeCompletedText(QStringLiteral("10.0.6"), Language::English),
              QStringLiteral("Program upgrade completed to Version:10.0.6"));
    EXPECT_EQ(upgradeCompletedText(QStringLiteral("9.9"), Language::Arabic),
              QStringLiteral(u"تم تحديث البرنامج الى الاصدار :9.9"));
}

// Checks what a new database holds, through the open connection connectionName.
void expectNewDatabaseContents(const QString& connectionName, const NewDatabaseRequest& request) {
    // A failed ASSERT in this helper leaves the helper alone and not the calling test, so the
    // caller still gets to close and remove its connection.
    SqlDataAccess data(connectionName);
    const Result<DataSet> users = data.openDataSet(
        QStringLiteral("t"), QStringLiteral("Select * From secUsers Order By User_id"));
    ASSERT_TRUE(users.ok()) << users.error().toStdString();
    // The row count is asserted before any value is read, because the lines below index rows 0 and
    // 1. The order by User_id puts the group first and the user second.
    ASSERT_EQ(users->rowCount(), 2);
    // The group is the root with parent 0, and the user's parent is 1, the group's own id. The
    // group row carries the administrator's name for the group and no password.
    EXPECT_EQ(users->value(0, u"User_id").toInt(), 1);
    EXPECT_EQ(users->value(0, u"Parent_id").toInt(), 0);
    EXPECT_EQ(users->value(0, u"User_name").toString(), request.adminGroup);
    EXPECT_TRUE(users->value(0, u"User_pass").toString().isEmpty());
    EXPECT_EQ(users->value(0, u"Features").toInt(), 4095);
    EXPECT_EQ(users->value(1, u"User_id").toInt(), 2);
    EXPECT_EQ(users->value(1, u"Parent_id").toInt(), 1);
    EXPECT_EQ(users->value(1, u"User_name").toString(), request.adminUser);
    EXPECT_EQ(users->value(1, u"Features").toInt(), 4095);
    const QString hash = users->value(1, u"User_pass").toString();
    // The stored value is checked through verifyPassword and not against a fixed text. The next
    // check also catches a value that verifies but still contains the plain password.
    EXPECT_TRUE(verifyPassword(hash, request.adminPassword)) << hash.toStdString();
    EXPECT_FALSE(hash.contains(request.adminPassword));

    const Result<DataSet> settings = data.openDataSet(
        QStringLiteral("t"),
        QStringLiteral("Select Setting_id, Setting_name, Setting_value From Settings "
                       "Order By Setting_id"));
    ASSERT_TRUE(settings.ok()) << settings.error().toStdString();
    // Listed in order of Setting_id, as the query sorts them, so index i means the same setting on
    // both sides. There is no row with id 2. BackupPath is programDir with "BackUp/" put straight
    // after it: "/opt/quorvane/" gives "/opt/quorvane/BackUp/", so programDir needs its closing
    // slash.
    const struct {
        int id;
        const char* name;
        QString value;
    } expected[] = {
        {1, "Version", QStringLiteral("10.0.6")},
        {3, "DoBackup", QStringLiteral("False")},
        {4, "BackupPath", request.programDir + QStringLiteral("BackUp/")},
        {5, "BackupLastDate", QStringLiteral("0")},
        {6, "BackupCount", QStringLiteral("1")},
    };
    ASSERT_EQ(settings->rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(settings->value(i, u"Setting_id").toInt(), expected[i].id);
        EXPECT_EQ(settings->value(i, u"Setting_name").toString(), QLatin1String(expected[i].name));
        EXPECT_EQ(settings->value(i, u"Setting_value").toString(), expected[i].value);
    }

    // The rows of the three seeded tables are added up and must equal the number of seed
    // statements. That holds as long as a seed statement inserts one row into one of these tables;
    // a statement for several rows or for another table needs a change here.
    qint64 seedRows = 0;
    for (const char* table : {"List_Names", "Lists", "Table_01"}) {
        const Result<qint64> n = data.DCount(QLatin1String(table), QString());
        ASSERT_TRUE(n.ok()) << n.error().toStdString();
        EXPECT_GT(*n, 0) << table;
        seedRows += *n;
    }
    EXPECT_EQ(seedRows, seedStatements().size());

    // Ties the two halves together: what creation builds must satisfy the test that adoption
    // applies.
    const Result<AdoptionCheck> check = checkAdoptableDatabase(connectionName);
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->accepted);
}

TEST(DatabaseSetup, CreatesASqliteDatabaseOnceAndAdoptsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    NewDatabaseRequest request = completeRequest();
    // The Data folder does not exist yet in the fresh temporary directory, so creation has to make
    // it before SQLite can put a file there.
    request.folder = dir.path() + QStringLiteral("/Data/");
    request.programDir = dir.path() + u'/';
    const Result<QString> created = createDatabase(request);
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    EXPECT_EQ(*created, request.folder + QStringLiteral("QuorvaneDB.db"));
    {
        const QString name = QStringLiteral("setup_sqlite_check");
        {
            // The handle lives in a block of its own. Qt warns and leaves queries unusable if a
            // connection is removed while a QSqlDatabase object still refers to it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(*created);
            ASSERT_TRUE(db.open());
        }
        expectNewDatabaseContents(name, request);
        // The false asks for the connection without opening it. The temporary handle ends with
        // this statement, before the removal that follows.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    // Taken before the second attempt and compared after it, to show that the refused creation did
    // not rewrite the existing file.
    const qint64 size = QFileInfo(*created).size();
    const Result<QString> again = createDatabase(request);
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().contains(QLatin1String("already exists")));
    EXPECT_EQ(QFileInfo(*created).size(), size);

    ExistingDatabase existing;
    existing.database = *created;
    const Result<AdoptionCheck> adopted = adoptDatabase(existing);
    ASSERT_TRUE(adopted.ok()) << adopted.error().toStdString();
    EXPECT_TRUE(adopted->accepted);
    EXPECT_EQ(adopted->message, 9);

    existing.database.clear();
    // An empty database name is an answer with message 1, not a failure, which is why the result
    // can be dereferenced directly.
    EXPECT_EQ(adoptDatabase(existing)->message, 1);
    // A missing file, in contrast, is a failure. SQLite by default creates a file that it is asked
    // to open, so the test also checks that the attempt left none behind.
    existing.database = dir.filePath(QStringLiteral("nothing.db"));
    EXPECT_FALSE(adoptDatabase(existing).ok());
    EXPECT_FALSE(QFileInfo::exists(existing.database));
}

// A PostgreSQL database of the test's own, dropped when the guard ends.
class PostgresServer {
public:
    // Without the environment variable no connection is added and m_ready stays false. Otherwise
    // the connection text is put into a QSqlDatabase first, and host, port and login are read back
    // from it so that fill can copy them into requests.
    PostgresServer() {
        const QString conninfo = qEnvironmentVariable("QUORVANE_TEST_PG").trimmed();
        if (conninfo.isEmpty()) return;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        m_ready = setPostgresConnectionText(db, conninfo).ok();
        m_host = db.hostName();
        m_port = db.port();
        m_user = db.userName();
        m_password = db.password();
        // Replaces any database name set before. The guard works from the postgres database
        // because PostgreSQL does not let a session drop the database it is connected to.
        db.setDatabaseName(QStringLiteral("postgres"));
        m_ready = m_ready && db.open();
    }
    // The inner block ends the handle before the connection is removed. If the constructor stopped
    // early, m_drop is empty in the tests here and no statement is run.
    ~PostgresServer() {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            for (const QString& name : m_drop) {
                // An identifier cannot be bound as a parameter, so it is quoted and its inner
                // quotes doubled: a"b becomes "a""b". FORCE ends sessions still connected, which
                // would otherwise make the drop fail.
                QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS \"") +
                                   QString(name).replace(u'"', QStringLiteral("\"\"")) +
                                   QStringLiteral("\" WITH (FORCE)"));
                // The database's own login, made when a superuser created it.
                QSqlQuery(db).exec(QStringLiteral("DROP ROLE IF EXISTS \"") +
                                   QString(name + QStringLiteral("_server"))
                                       .replace(u'"', QStringLiteral("\"\"")) +
                                   u'"');
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    bool ready() const { return m_ready; }
    // Dropping uses IF EXISTS, so a name can be registered before its database is created.
    void dropAtEnd(const QString& database) { m_drop << database; }
    // Sets the server and login fields and leaves the name and the administrator's fields to the
    // caller.
    void fill(NewDatabaseRequest& request) const {
        request.driver = QStringLiteral("QPSQL");
        request.host = m_host;
        request.port = m_port;
        request.login = m_user;
        request.loginPassword = m_password;
    }
    // The name is bound as a value here, so quotes in it need no doubling. A failed query also
    // gives false.
    bool exists(const QString& database) const {
        QSqlQuery query(QSqlDatabase::database(m_name, false));
        query.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
        query.addBindValue(database);
        return query.exec() && query.next();
    }

private:
    QString m_name = QStringLiteral("setup_pg_server");
    bool m_ready = false;
    QString m_host, m_user, m_password;
    int m_port = 0;
    QStringList m_drop;
};

TEST(DatabaseSetup, CreatesAPostgresDatabaseWithAnyNameLiterally) {
    PostgresServer server;
    if (qEnvironmentVariable("QUORVANE_TEST_PG").isEmpty())
        GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
    // A variable that is set but leads to no open connection fails the test instead of skipping
    // it.
    ASSERT_TRUE(server.ready());
    NewDatabaseRequest request = completeRequest();
    server.fill(request);
    // Quotes, a bracket and a statement end in the name are all part of the name.
    request.name = QStringLiteral("qv_setup_") +
                   QString::number(QCoreApplication::applicationPid()) +
                   QStringLiteral("_a\"]; DROP DATABASE postgres; --'b");
    // Registered before the creation, so the database is dropped even if an assertion below ends
    // the test early.
    server.dropAtEnd(request.name);
    DatabaseLogin login;
    const Result<QString> created = createDatabase(request, &login);
    ASSERT_TRUE(created.ok()) << created.error().toStdString();
    EXPECT_EQ(*created, request.name);
    EXPECT_TRUE(server.exists(request.name));
    // The name contains a DROP DATABASE postgres statement; this database still being there shows
    // that it was taken as text.
    EXPECT_TRUE(server.exists(QStringLiteral("postgres")));
    // The test's login is a superuser: the database got a login of its own without superuser
    // rights, which owns the tables and which the server is to use.
    EXPECT_EQ(login.login, request.name + QStringLiteral("_server"));
    EXPECT_EQ(login.password.size(), 32);
    {
        const QString name = QStringLiteral("setup_pg_owner");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(request.host);
            db.setPort(request.port);
            db.setUserName(login.login);
            db.setPassword(login.password);
            db.setDatabaseName(request.name);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery q(db);
            // The table name is in lower case because PostgreSQL folds unquoted names, so secUsers
            // is stored in the catalog as secusers.
            ASSERT_TRUE(q.exec(QStringLiteral(
                "SELECT current_setting('is_superuser'), (SELECT tableowner FROM pg_tables "
                "WHERE tablename = 'secusers' AND schemaname = current_schema())")));
            ASSERT_TRUE(q.next());
            EXPECT_EQ(q.value(0).toString(), QStringLiteral("off"));
            EXPECT_EQ(q.value(1).toString(), login.login);
            // Without superuser rights, SQL cannot reach the server's files.
            EXPECT_FALSE(q.exec(QStringLiteral("SELECT pg_read_file('PG_VERSION')")));
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    {
        const QString name = QStringLiteral("setup_pg_check");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(request.host);
            db.setPort(request.port);
            db.setUserName(request.login);
            db.setPassword(request.loginPassword);
            db.setDatabaseName(request.name);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        }
        // Read through the request's own login this time, while the block above used the login
        // that creation returned.
        expectNewDatabaseContents(name, request);
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    // Filled by position: driver, host, port, login, password, database. A change to the order of
    // the fields in ExistingDatabase has to be followed here.
    ExistingDatabase existing{request.driver, request.host,          request.port,
                              request.login,  request.loginPassword, request.name};
    const Result<AdoptionCheck> adopted = adoptDatabase(existing);
    ASSERT_TRUE(adopted.ok()) << adopted.error().toStdString();
    EXPECT_TRUE(adopted->accepted);

    // A second creation under the same name fails on the database's own error.
    const Result<QString> again = createDatabase(request);
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().contains(QLatin1String("already exists")))
        << again.error().toStdString();

    // PostgreSQL cuts identifiers to 63 bytes, so a 70-character name could end up as a database
    // under a shorter one. The creation must fail and the name's first 63 characters must not
    // exist either.
    request.name = QString(70, u'x');
    EXPECT_FALSE(createDatabase(request).ok());
    EXPECT_FALSE(server.exists(request.name.left(63)));
}

class DatabaseSetupTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only, so it has
        // to be asked about before the connection is used.
        if (IsSkipped() || HasFatalFailure()) return;
        m_data = std::make_unique<SqlDataAccess>(connectionName());
        const Status s = createDatabaseObjects(*m_data);
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }
    std::unique_ptr<SqlDataAccess> m_data;
};

// The same connection is checked before and after one table is dropped, so the change from message
// 9 to 10 comes from that table alone.
TEST_P(DatabaseSetupTest, AdoptionNeedsTheSystemsTables) {
    Result<AdoptionCheck> check = checkAdoptableDatabase(connectionName());
    ASSERT_TRUE(check.ok()) << check.error().toStdString();
    EXPECT_TRUE(check->accepted);
    EXPECT_EQ(check->message, 9);
    ASSERT_TRUE(m_data->Exec(QStringLiteral("Drop Table secUsers")).ok());
    check = checkAdoptableDatabase(connectionName());
    ASSERT_TRUE(check.ok());
    EXPECT_FALSE(check->accepted);
    EXPECT_EQ(check->message, 10);
    // The missing table is reported as secUsers on both back ends, although PostgreSQL would list
    // it in lower case.
    EXPECT_EQ(check->missing, QStringList{QStringLiteral("secUsers")});
}

// Versions 10.0.0, 10.0.2 and 10.0.5 end at 10.0.6 in a single call. 9.9 is reported as upgraded
// while its number stays 9.9, so the upgraded flag cannot be derived from comparing from and to.
// Without a Version row the database counts as 10.0.6, nothing is upgraded, and the row is
// written.
TEST_P(DatabaseSetupTest, UpgradeMovesAlongTheChain) {
    const struct {
        const char* stored;  // nullptr: no Version row
        const char* to;
        bool upgraded;
    } cases[] = {
        {"10.0.2", "10.0.6", true}, {"10.0.0", "10.0.6", true},  {"10.0.5", "10.0.6", true},
        {"9.9", "9.9", true},       {"10.0.6", "10.0.6", false}, {nullptr, "10.0.6", false},
    };
    SettingsStore settings(*m_data, QString(), {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no row");
        // Removes what the previous case left, which the case without a row depends on.
        ASSERT_TRUE(m_data->Exec(QStringLiteral("Delete From Settings Where Setting_id = 1")).ok());
        if (c.stored) {
            ASSERT_TRUE(
                settings.SaveSetting(1, QStringLiteral("Version"), QLatin1String(c.stored)).ok());
        }
        const Result<UpgradeOutcome> outcome = ProgramUpgrade(*m_data);
        ASSERT_TRUE(outcome.ok()) << outcome.error().toStdString();
        EXPECT_EQ(outcome->from, QLatin1String(c.stored ? c.stored : "10.0.6"));
        EXPECT_EQ(outcome->to, QLatin1String(c.to));
        EXPECT_EQ(outcome->upgraded, c.upgraded);
        // Reads the table itself and not the outcome, so the version has to be stored, and in a
        // single row even where none existed.
        const Result<DataSet> row = m_data->openDataSet(
            QStringLiteral("t"),
            QStringLiteral(
                "Select Setting_name, Setting_value From Settings Where Setting_id = 1"));
        ASSERT_TRUE(row.ok());
        ASSERT_EQ(row->rowCount(), 1);
        EXPECT_EQ(row->value(0, u"Setting_name").toString(), QStringLiteral("Version"));
        EXPECT_EQ(row->value(0, u"Setting_value").toString(), QLatin1String(c.to));
    }
}

// Tests written with TEST_P run only once their fixture is instantiated with parameters.
QUORVANE_ON_EACH_BACKEND(DatabaseSetupTest);

}  // namespace
}  // namespace quorvane
