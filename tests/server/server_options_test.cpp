// The server options window's values on each back end: what a save writes to table Settings key
// by key, what a load reads back (the hotel fields from the stored connection text first), the
// refusals that write nothing, and a stored value that cannot be read.
#include "server/server_options.h"

#include "../dbadmin/test_databases.h"

#include "common/settings_store.h"
#include "common/text_codec.h"
#include "dbadmin/table_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

// The quotes make an empty text visible in a failure message.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// The folder ends in a slash, as the default backup path is formed by appending to it.
const QString kDir = QStringLiteral("/opt/quorvane/");

std::string str(const QString& text) {
    return text.toStdString();
}

// Runs each test on a newly created set of tables, with a settings store on top of the back end
// that BackendTest provides. The helpers below read the table with their own SQL, so what a save
// wrote is checked without going through the store that wrote it.
class ServerOptionsTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // A skip or a fatal failure in the base returns from the base's SetUp only. Without this
        // check the code would go on without a usable connection.
        if (IsSkipped() || HasFatalFailure()) return;
        if (!onPostgres()) {
            // A throw-away file: no waiting for the disk after each statement.
            QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
            // The results of the two statements are not checked, as they affect speed and not what
            // the tests compare.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
            QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
        }
        m_data = std::make_unique<SqlDataAccess>(connectionName());
        // The tables must exist before the store is made and any setting is written.
        const Status created = createDatabaseObjects(*m_data);
        ASSERT_TRUE(created.ok()) << str(created.error());
        m_store = std::make_unique<SettingsStore>(*m_data, kDir, SettingsStore::LogWriter());
    }
    // Takes things down in the reverse order of SetUp, because the store was built on the data
    // access object.
    void TearDown() override {
        m_store.reset();
        m_data.reset();
    }

    SettingsStore& store() { return *m_store; }

    // The numbered rows a new database has (the database creation writes them so).
    void seedNumberedRows() {
        const std::pair<int, const char*> rows[] = {
            {3, "False"}, {4, "/opt/quorvane/BackUp/"}, {5, "20260314"}, {6, "1"}};
        // The array is indexed by the setting number, so the first three entries are fillers that
        // are never written. Row 4, for example, gets the name at index 4, BackupPath.
        const char* names[] = {"",           "", "", "DoBackup", "BackupPath", "BackupLastDate",
                               "BackupCount"};
        for (const auto& [id, value] : rows)
            ASSERT_TRUE(
                store().SaveSetting(id, QLatin1String(names[id]), QString::fromUtf8(value)).ok());
    }
    // A failed ASSERT here and in put returns from the helper and marks the test as failed, but
    // the test itself goes on.
    void exec(const QString& sql) {
        const Status s = m_data->Exec(sql);
        ASSERT_TRUE(s.ok()) << str(s.error());
    }
    void put(const char* name, const QString& value) {
        const Status s = store().WriteSettingValue(QString::fromLatin1(name), value, 0, 0);
        ASSERT_TRUE(s.ok()) << str(s.error());
    }

    // The stored text of a key (the first row of that name), "<none>" without a row.
    QString stored(const char* name) {
        // Both sides are put in upper case, so the case of the key does not matter. When several
        // rows share a name, the one with the lowest number counts.
        const Result<DataSet> rows = m_data->openDataSet(
            QString(), QStringLiteral("Select Setting_value From Settings Where "
                                      "Upper(Setting_name)='%1' Order By Setting_id")
                           .arg(QString::fromLatin1(name).toUpper()));
        EXPECT_TRUE(rows.ok()) << str(rows.error());
        if (!rows || rows->rowCount() == 0) return QStringLiteral("<none>");
        return rows->value(0, u"Setting_value").toString();
    }
    QString storedId(int id) {
        const Result<QVariant> v =
            m_data->DLookup(QStringLiteral("Settings"), QStringLiteral("Setting_value"),
                            QStringLiteral("Setting_id=") + QString::number(id));
        return v && !v->isNull() ? v->toString() : QStringLiteral("<none>");
    }
    // Every row of table Settings, for comparing before and after.
    std::vector<std::string> table() {
        // The fixed order by number makes two snapshots equal exactly when the rows and their
        // listed columns read the same.
        const Result<DataSet> rows = m_data->openDataSet(
            QString(), QStringLiteral("Select Setting_id, Setting_name, Setting_value, User_ID, "
                                      "Dept_ID From Settings Order By Setting_id"));
        EXPECT_TRUE(rows.ok()) << str(rows.error());
        std::vector<std::string> out;
        for (const QVariantList& row : rows->rows) {
            QStringList values;
            for (const QVariant& v : row) values << v.toString();
            out.push_back(str(values.join(u'|')));
        }
        return out;
    }

private:
    // Declared before the store, so that it is destroyed after it.
    std::unique_ptr<SqlDataAccess> m_data;
    std::unique_ptr<SettingsStore> m_store;
};

TEST_P(ServerOptionsTest, AnEmptyTableLoadsTheDefaultsOfTheKeyTable) {
    const Result<ServerOptions> loaded = loadServerOptions(store());
    ASSERT_TRUE(loaded.ok()) << str(loaded.error());
    // Fields that are not set below are expected to come back as in a default ServerOptions.
    ServerOptions expected;
    expected.doBackup = false;
    expected.backupPath = kDir + QStringLiteral("BackUp/");
    expected.backupCount = 10;
    expected.linkOn = false;
    expected.kind = HotelDbKind::SQLite;  // "IsSQLServere" False
    EXPECT_EQ(*loaded, expected);
    // The load wrote every key with its default, as the record's load does.
    EXPECT_EQ(stored("ConnStr"), QString());
    EXPECT_EQ(stored("Svc_id"), QStringLiteral("0"));
}

// A save writes exactly these texts; a load gives back the options shown second (the password
// is kept only where the connection uses it).
TEST_P(ServerOptionsTest, SaveWritesEachKeyAndLoadReadsItBack) {
    // Each case starts from older stored values, saves, compares the stored texts and loads again.
    // All cases use the same table, and the order matters: the link-off case expects an empty
    // user, which holds because no earlier case has stored one.
    struct Case {
        const char* label;
        ServerOptions options;
        std::map<std::string, QString> texts;  // key -> stored text
        ServerOptions reloaded;
    };
    // The link stays off by default, so the kind and the server set here must not reach the table.
    // They are given values that differ from the stored ones so that a wrong save would show.
    ServerOptions backupOnly;
    backupOnly.doBackup = true;
    backupOnly.backupPath = QStringLiteral("/srv/qv backups/");
    backupOnly.backupCount = 3;
    backupOnly.kind = HotelDbKind::PostgreSQL;
    backupOnly.server = QStringLiteral("ignored.lan");

    ServerOptions postgres;
    postgres.backupPath = QStringLiteral("/var/backups/qv/");
    // Zero is the lowest count that is accepted; a negative one is refused in a later test.
    postgres.backupCount = 0;
    postgres.linkOn = true;
    postgres.kind = HotelDbKind::PostgreSQL;
    postgres.server = QStringLiteral("db.hotel.lan:5433");
    postgres.user = QStringLiteral("lodge");
    postgres.password = QStringLiteral("s3cret");
    postgres.databaseOrFile = QStringLiteral("hotel");
    postgres.serviceId = 3;

    ServerOptions integrated = postgres;
    // The brackets separate the colons of the IPv6 address from the one before the port. The
    // ServerName key keeps this text, while the connection text holds Host=fe80::1 and Port=5432
    // without brackets. With integrated security that text also leaves out the user, although the
    // userName key is still written.
    integrated.server = QStringLiteral("[fe80::1]:5432");
    integrated.integrated = true;
    ServerOptions integratedBack = integrated;
    integratedBack.password.clear();

    ServerOptions file = postgres;
    file.kind = HotelDbKind::SQLite;
    file.server = QStringLiteral("db.hotel.lan");
    // The path contains a semicolon, which separates the fields of a connection text, so the
    // stored text has to put the path in quotes. The DataBaseName key holds it without them.
    file.databaseOrFile = QStringLiteral("/srv/hotel;old/hotel.db");
    file.serviceId = 1;
    ServerOptions fileBack = file;
    fileBack.password.clear();

    const std::vector<Case> cases = {
        {"link off: the backup keys and the link flag only",
         backupOnly,
         {{"DoBackup", "True"},
          {"BackupPath", "/srv/qv backups/"},
          {"BackupCount", "3"},
          {"LinkToLodgerama", "False"},
          {"ConnStr", "Kind=SQLite;File=/old/hotel.db"},
          {"Svc_id", "2"},
          {"ServerName", "old.lan"}},
         [&] {
             // The stored hotel keys of the set-up, not the unsaved fields.
             ServerOptions o = backupOnly;
             // With the link off, the load shows what was stored before the save: the SQLite text
             // with its file, the old server name and service 2.
             o.kind = HotelDbKind::SQLite;
             o.server = QStringLiteral("old.lan");
             o.databaseOrFile = QStringLiteral("/old/hotel.db");
             o.serviceId = 2;
             return o;
         }()},
        {"PostgreSQL login with a password",
         postgres,
         {{"DoBackup", "False"},
          {"BackupCount", "0"},
          {"LinkToLodgerama", "True"},
          {"IsSQLServere", "True"},
          {"ServerName", "db.hotel.lan:5433"},
          {"IsWinAuth", "False"},
          {"userName", "lodge"},
          {"Password", "373336275647"},
          {"DataBaseName", "hotel"},
          {"ConnStr",
           "Kind=PostgreSQL;Host=db.hotel.lan;Port=5433;User=lodge;Password=373336275647;"
           "Database=hotel"},
          {"Svc_id", "3"}},
         postgres},
        {"PostgreSQL with integrated security keeps no password",
         integrated,
         {{"IsWinAuth", "True"},
          {"userName", "lodge"},
          {"Password", ""},
          {"ServerName", "[fe80::1]:5432"},
          {"ConnStr", "Kind=PostgreSQL;Host=fe80::1;Port=5432;Database=hotel"}},
         integratedBack},
        {"SQLite file",
         file,
         {{"IsSQLServere", "False"},
          {"ServerName", "db.hotel.lan"},
          {"Password", ""},
          {"DataBaseName", "/srv/hotel;old/hotel.db"},
          {"ConnStr", "Kind=SQLite;File=\"/srv/hotel;old/hotel.db\""},
          {"Svc_id", "1"},
          {"LinkToLodgerama", "True"}},
         fileBack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        seedNumberedRows();
        // These older values show both effects of a save. With the link on they have to be
        // overwritten; with it off the first three have to survive while the link flag changes to
        // False.
        put("ConnStr", QStringLiteral("Kind=SQLite;File=/old/hotel.db"));
        put("Svc_id", QStringLiteral("2"));
        put("ServerName", QStringLiteral("old.lan"));
        put("LinkToLodgerama", QStringLiteral("True"));

        const Status saved = saveServerOptions(store(), c.options);
        ASSERT_TRUE(saved.ok()) << str(saved.error());
        for (const auto& [key, text] : c.texts) EXPECT_EQ(stored(key.c_str()), text) << key;
        // The seeded date 20260314 is replaced by 0 on each save, whether the link is on or off.
        EXPECT_EQ(storedId(5), QStringLiteral("0"));
        // The password in the clear is in no row.
        for (const std::string& row : table())
            EXPECT_EQ(row.find("s3cret"), std::string::npos) << row;

        const Result<ServerOptions> loaded = loadServerOptions(store());
        ASSERT_TRUE(loaded.ok()) << str(loaded.error());
        // Compares the whole record, so a field that was lost or altered on the way shows up even
        // if its key is not listed in the case.
        EXPECT_EQ(*loaded, c.reloaded);
        // The connection text in use names what the window shows.
        if (c.options.linkOn) {
            // With the link off, the stored text belongs to the older settings and is not
            // compared. Otherwise parsing it has to give the password back in the clear, although
            // the text holds it encoded, or no password where the connection does not use one.
            const Result<HotelConnectionInfo> info = parseHotelConnStr(stored("ConnStr"));
            ASSERT_TRUE(info.ok()) << str(info.error());
            EXPECT_EQ(info->password,
                      c.reloaded.integrated || c.reloaded.kind == HotelDbKind::SQLite
                          ? QString()
                          : c.options.password);
        }
    }
}

// The backup keys and setting 5 go to the rows the database creation made; a table without
// row 5 gets it under that number.
TEST_P(ServerOptionsTest, BackupLastDateIsSettingFive) {
    // Seeding gives the backup keys the numbers 3 to 6. Reading by number afterwards shows that
    // the save updated those rows instead of adding new ones under the same names.
    seedNumberedRows();
    ServerOptions options;
    options.doBackup = true;
    options.backupPath = QStringLiteral("/b/");
    options.backupCount = 4;
    ASSERT_TRUE(saveServerOptions(store(), options).ok());
    EXPECT_EQ(storedId(3), QStringLiteral("True"));
    EXPECT_EQ(storedId(4), QStringLiteral("/b/"));
    EXPECT_EQ(storedId(5), QStringLiteral("0"));
    EXPECT_EQ(storedId(6), QStringLiteral("4"));

    exec(QStringLiteral("Delete From Settings Where Setting_id=5"));
    // Makes sure that the row is really gone, so that the 0 read below must come from the second
    // save.
    ASSERT_EQ(storedId(5), QStringLiteral("<none>"));
    ASSERT_TRUE(saveServerOptions(store(), options).ok());
    EXPECT_EQ(storedId(5), QStringLiteral("0"));
    EXPECT_EQ(stored("BackupLastDate"), QStringLiteral("0"));
}

// A save must check all values before it writes the first row. Each case spoils a single field of
// otherwise valid options, so the refusal can be traced to that field.
TEST_P(ServerOptionsTest, RefusedValuesWriteNothing) {
    struct Case {
        const char* label;
        // Changes the valid options in place; one case needs two changes, as the kind has to
        // become SQLite for a missing file to matter.
        std::function<void(ServerOptions&)> change;
        const char* error;  // a part of the reason
    };
    const std::vector<Case> cases = {
        {"negative backup count", [](ServerOptions& o) { o.backupCount = -1; }, "negative"},
        {"PostgreSQL without a database", [](ServerOptions& o) { o.databaseOrFile.clear(); },
         "database name"},
        {"SQLite without a file",
         [](ServerOptions& o) {
             o.kind = HotelDbKind::SQLite;
             o.databaseOrFile.clear();
         },
         "database file"},
        {"port out of range", [](ServerOptions& o) { o.server = QStringLiteral("db:70000"); },
         "70000"},
        {"password the encoding cannot carry",
         [](ServerOptions& o) { o.password = QStringLiteral("كلمة"); }, ""},
    };
    seedNumberedRows();
    // The snapshot is taken once. No case may change the table, so it serves for them all.
    const std::vector<std::string> before = table();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ServerOptions options;
        // The backup values are valid and differ from the seeded ones. If they were written before
        // the connection was checked, the table would no longer match the snapshot.
        options.doBackup = true;
        options.backupPath = QStringLiteral("/elsewhere/");
        options.linkOn = true;
        options.kind = HotelDbKind::PostgreSQL;
        options.server = QStringLiteral("localhost");
        options.user = QStringLiteral("lodge");
        options.password = QStringLiteral("pw");
        options.databaseOrFile = QStringLiteral("hotel");
        options.serviceId = 3;
        c.change(options);
        const Status saved = saveServerOptions(store(), options);
        ASSERT_FALSE(saved.ok());
        // For the password case the expected part is empty, which find matches in any text. What
        // matters there is the next check: the message must not repeat the password.
        EXPECT_NE(str(saved.error()).find(c.error), std::string::npos) << str(saved.error());
        EXPECT_EQ(saved.error().contains(QStringLiteral("كلمة")), false);
        EXPECT_EQ(table(), before);
    }
}

// The stored connection text wins over the separate keys; without one that parses, the keys
// are shown.
TEST_P(ServerOptionsTest, TheStoredConnectionTextWinsOverTheSeparateKeys) {
    // These keys describe one complete older connection. In each case below, an "old" value in the
    // result therefore shows that the field came from its key, and a new one that it came from the
    // text.
    put("IsSQLServere", QStringLiteral("True"));
    put("ServerName", QStringLiteral("old.lan"));
    put("IsWinAuth", QStringLiteral("False"));
    put("userName", QStringLiteral("olduser"));
    // The password key holds the encoded form, which the load has to decode again: the first case
    // expects "old".
    put("Password", *encodePasswordText(u"old"));
    put("DataBaseName", QStringLiteral("olddb"));
    put("Svc_id", QStringLiteral("2"));

    struct Case {
        const char* label;
        QString connStr;
        QString server, user, password, database;
        bool integrated;
        HotelDbKind kind;
    };
    // A text replaces just the fields it holds. A PostgreSQL text without user and password means
    // integrated security, even though IsWinAuth is stored as False. Host and port are joined into
    // one server text: ::1 with port 6000 becomes [::1]:6000, and a port without a host becomes
    // :6000.
    const std::vector<Case> cases = {
        {"no text: the keys", QString(), "old.lan", "olduser", "old", "olddb", false,
         HotelDbKind::PostgreSQL},
        {"a text that does not parse: the keys", "Kind=Access;File=x.mdb", "old.lan", "olduser",
         "old", "olddb", false, HotelDbKind::PostgreSQL},
        {"PostgreSQL login",
         QStringLiteral("Kind=PostgreSQL;Host=new.lan;User=lodge;Password=%1;Database=h")
             .arg(*encodePasswordText(u"pw")),
         "new.lan", "lodge", "pw", "h", false, HotelDbKind::PostgreSQL},
        {"PostgreSQL integrated: the user and password keys stay",
         "Kind=PostgreSQL;Host=::1;Port=6000;Database=h", "[::1]:6000", "olduser", "old", "h", true,
         HotelDbKind::PostgreSQL},
        {"local socket on a port", "Kind=PostgreSQL;Port=6000;Database=h", ":6000", "olduser",
         "old", "h", true, HotelDbKind::PostgreSQL},
        {"SQLite: the file, the server keys stay", "Kind=SQLite;File=/srv/h.db", "old.lan",
         "olduser", "old", "/srv/h.db", false, HotelDbKind::SQLite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        put("ConnStr", c.connStr);
        const Result<ServerOptions> loaded = loadServerOptions(store());
        ASSERT_TRUE(loaded.ok()) << str(loaded.error());
        EXPECT_EQ(loaded->kind, c.kind);
        EXPECT_EQ(loaded->server, c.server);
        EXPECT_EQ(loaded->user, c.user);
        EXPECT_EQ(loaded->password, c.password);
        EXPECT_EQ(loaded->databaseOrFile, c.database);
        EXPECT_EQ(loaded->integrated, c.integrated);
        // The service number is not part of a connection text, so it comes from its key in all the
        // cases.
        EXPECT_EQ(loaded->serviceId, 2);
        // What the window shows makes the same connection again.
        if (!c.connStr.isEmpty() && c.connStr.startsWith(QStringLiteral("Kind=Postgre"))) {
            // The loaded fields are turned back into a connection and formatted. The original text
            // is parsed and formatted as well before the comparison, so the two may differ in
            // spelling but not in what they connect to.
            const Result<HotelConnectionInfo> again = hotelConnectionOf(*loaded);
            ASSERT_TRUE(again.ok()) << str(again.error());
            EXPECT_EQ(formatHotelConnStr(*again).value(),
                      formatHotelConnStr(parseHotelConnStr(c.connStr).value()).value());
        }
    }
    // A password key not in the stored encoding is not shown.
    put("ConnStr", QString());
    // With the connection text emptied, the password can only come from this key. As its value is
    // not in the stored encoding, the field is expected to be empty instead of showing the raw
    // text.
    put("Password", QStringLiteral("plain text"));
    EXPECT_EQ(loadServerOptions(store())->password, QString());
}

// The text cannot be read as a count or as a flag. The error has to carry both the key and the
// offending value, so that the row can be found from the message.
TEST_P(ServerOptionsTest, AValueThatCannotBeReadFailsTheLoadNamingItsKey) {
    for (const char* key : {"BackupCount", "LinkToLodgerama"}) {
        SCOPED_TRACE(key);
        put(key, QStringLiteral("many"));
        const Result<ServerOptions> loaded = loadServerOptions(store());
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(str(loaded.error()).find(key), std::string::npos) << str(loaded.error());
        EXPECT_NE(str(loaded.error()).find("many"), std::string::npos) << str(loaded.error());
        // Puts a readable value back. Otherwise BackupCount would still be unreadable in the
        // second round, and the load could fail naming the wrong key.
        put(key, QStringLiteral("1"));
    }
}

// hotelServerOf describes the server without choosing a database on it, which is why the database
// stays empty and the kind is PostgreSQL although the options say SQLite. It needs no settings
// table, so this is a plain test and not one for each back end.
TEST(ServerOptionsConnection, TheServerOfThePageHasNoDatabase) {
    ServerOptions options;
    options.kind = HotelDbKind::SQLite;  // the kind does not matter for the server
    options.server = QStringLiteral("db.lan:5433");
    options.user = QStringLiteral("lodge");
    options.password = QStringLiteral("pw");
    const Result<HotelConnectionInfo> server = hotelServerOf(options);
    ASSERT_TRUE(server.ok()) << str(server.error());
    EXPECT_EQ(server->kind, HotelDbKind::PostgreSQL);
    EXPECT_EQ(server->host, QStringLiteral("db.lan"));
    EXPECT_EQ(server->port, 5433);
    EXPECT_EQ(server->user, QStringLiteral("lodge"));
    EXPECT_EQ(server->password, QStringLiteral("pw"));
    EXPECT_EQ(server->database, QString());
    // A port that is not a number is refused instead of being dropped or taken as part of the host
    // name.
    options.server = QStringLiteral("db.lan:x");
    EXPECT_FALSE(hotelServerOf(options).ok());
}

// Tests written with TEST_P do not run until they are instantiated with their parameters, which
// this line does for the fixture.
QUORVANE_ON_EACH_BACKEND(ServerOptionsTest);

}  // namespace
}  // namespace quorvane
