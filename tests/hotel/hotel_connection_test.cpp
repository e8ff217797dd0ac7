// The hotel connection text (parse, format, masking, the libpq form), opening it, and the
// per-thread connections of HotelConnections on a real SQLite file and PostgreSQL server.
#include "hotel/hotel_connection.h"
#include "hotel/hotel_connections.h"
#include "hotel/hotel_link.h"

#include "hotel_test_support.h"

#include "dbadmin/sql_data_access.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Checks the text that stores a hotel connection from both ends, then opens real databases with
// it. The table tests feed literal texts and field sets to the format, parse and mask functions,
// and compare the whole result or a telling part of the message. postgres() and sqlite() build
// connection values, and expectSame() compares them field by field, so a mismatch names its case.
// The opening tests also look at what a failed open leaves behind: a file, a registered Qt
// connection name or a password in the message. The fixture near the end makes two SQLite
// databases whose texts drive one HotelConnections object from two threads.
std::string str(const QString& s) {
    return s.toStdString();
}

// Port 0 and empty strings stand for fields that are not given, and the formatter leaves them out
// of the text. The arguments are UTF-8, must not be null-terminated early and stay in the clear
// here; the password encoding exists only in the text form.
HotelConnectionInfo postgres(const char* host, int port, const char* user, const char* password,
                             const char* database) {
    HotelConnectionInfo info;
    info.kind = HotelDbKind::PostgreSQL;
    info.host = QString::fromUtf8(host);
    info.port = port;
    info.user = QString::fromUtf8(user);
    info.password = QString::fromUtf8(password);
    info.database = QString::fromUtf8(database);
    return info;
}

// Sets only the kind and the file, so the server fields keep their defaults. The path is copied
// into a QString, which is why callers may pass the bytes of a temporary.
HotelConnectionInfo sqlite(const char* file) {
    HotelConnectionInfo info;
    info.kind = HotelDbKind::SQLite;
    info.file = QString::fromUtf8(file);
    return info;
}

// Compares the fields one at a time with EXPECT, so a single failing case reports every field that
// differs and not just the first. The strings go through str() to be readable in the failure
// output.
void expectSame(const HotelConnectionInfo& a, const HotelConnectionInfo& b, const char* label) {
    EXPECT_EQ(a.kind, b.kind) << label;
    EXPECT_EQ(str(a.host), str(b.host)) << label;
    EXPECT_EQ(a.port, b.port) << label;
    EXPECT_EQ(str(a.user), str(b.user)) << label;
    EXPECT_EQ(str(a.password), str(b.password)) << label;
    EXPECT_EQ(str(a.database), str(b.database)) << label;
    EXPECT_EQ(str(a.file), str(b.file)) << label;
}

// Runs each case in both directions: formatting the fields must give exactly the text, and parsing
// the text must give back the fields. Checking against a literal text matters, because a formatter
// and a parser that were wrong in the same way would still agree with each other.
TEST(HotelConnStr, FormatAndParseRoundTrip) {
    struct Case {
        const char* label;
        HotelConnectionInfo info;
        const char* text;
    };
    // The order of the keys is part of the expectation, and empty fields are left out altogether.
    // In the separator case the password a;b=c" has the code units 61 3B 62 3D 63 22, which swap
    // to 16 B3 26 D3 36 22. The encoded form therefore holds no separator and needs no quotes,
    // while a file name with ; is quoted and its inner quotes are doubled.
    const std::vector<Case> cases = {
        // "s3cret" in the password text encoding: each code unit as its low, then high hex digit.
        {"PostgreSQL with every field", postgres("db.hotel.lan", 5433, "lodge", "s3cret", "hotel"),
         "Kind=PostgreSQL;Host=db.hotel.lan;Port=5433;User=lodge;Password=373336275647;"
         "Database=hotel"},
        {"integrated login on the local socket", postgres("", 0, "", "", "hotel"),
         "Kind=PostgreSQL;Database=hotel"},
        {"a user without a password", postgres("10.0.0.5", 0, "lodge", "", "Hotel DB"),
         "Kind=PostgreSQL;Host=10.0.0.5;User=lodge;Database=Hotel DB"},
        {"a password with the separator", postgres("h", 0, "u", "a;b=c\"", "d"),
         "Kind=PostgreSQL;Host=h;User=u;Password=16B326D33622;Database=d"},
        {"blanks around a name are kept by quoting", postgres("h", 0, "", "", " hotel "),
         "Kind=PostgreSQL;Host=h;Database=\" hotel \""},
        {"a plain file", sqlite("/srv/hotel/hotel.db"), "Kind=SQLite;File=/srv/hotel/hotel.db"},
        {"a file with ; and quotes", sqlite("/srv/a;b/\"x\".db"),
         "Kind=SQLite;File=\"/srv/a;b/\"\"x\"\".db\""},
        {"an Arabic file name", sqlite("/srv/فندق.db"), "Kind=SQLite;File=/srv/فندق.db"},
    };
    for (const Case& c : cases) {
        const Result<QString> text = formatHotelConnStr(c.info);
        ASSERT_TRUE(text.ok()) << c.label << ": " << str(text.error());
        EXPECT_EQ(str(*text), c.text) << c.label;
        // Parses the literal from the table rather than the formatter's output, so a wrong format
        // result cannot hide or cause a parse failure.
        const Result<HotelConnectionInfo> back = parseHotelConnStr(QString::fromUtf8(c.text));
        ASSERT_TRUE(back.ok()) << c.label << ": " << str(back.error());
        expectSame(*back, c.info, c.label);
    }
}

// Keys and Kind values match in any letter case, blanks around keys and unquoted values are
// dropped, and a ; at the end adds no empty field. Quotes switch the trimming off: the blanks in "
// /x.db " belong to the file name and must survive.
TEST(HotelConnStr, ParseIsLenientAboutCaseAndBlanks) {
    const Result<HotelConnectionInfo> info = parseHotelConnStr(
        u" kind = postgresql ; HOST= db ;port=5432;USER=lodge; Database = hotel ;");
    ASSERT_TRUE(info.ok()) << str(info.error());
    expectSame(*info, postgres("db", 5432, "lodge", "", "hotel"), "lenient");
    const Result<HotelConnectionInfo> file = parseHotelConnStr(u"KIND=SQLITE;file=\" /x.db \"");
    ASSERT_TRUE(file.ok()) << str(file.error());
    EXPECT_EQ(str(file->file), " /x.db ");
}

// One case for each way a text can be refused, matched by a part of the message so that the rest
// of the wording stays free. The key and the offending value are in the expected parts, since they
// are what tells a user where the text is wrong.
TEST(HotelConnStr, ParseErrors) {
    struct Case {
        const char* text;
        const char* error;  // a part of the message
    };
    // Keys are compared without regard to case, so File and file count as the same key given
    // twice. Port 0 is refused when it is written out, although 0 in the structure means no port;
    // 70000 is above 65535, the highest TCP port. For the password, s3cret contains characters
    // that are no hex digits, and 077 has an odd number of digits, so its last character would be
    // half a code unit.
    const std::vector<Case> cases = {
        {"", "empty"},
        {"  ", "empty"},
        {"Kind=PostgreSQL;Database", "\"Database\" has no \"=\""},
        {"Kind=SQLite;File=\"/x.db", "no closing quote"},
        {"Kind=SQLite;File=\"/x\".db", "text after the closing quote of File"},
        {"Kind=SQLite;Colour=red;File=/x.db", "unknown key \"Colour\""},
        {"Kind=SQLite;File=/a;file=/b", "the key File is given twice"},
        {"Database=hotel", "names no Kind"},
        {"Kind=Access;File=/x.mdb", "unknown Kind \"Access\""},
        {"Kind=SQLite;Host=x;File=/x.db", "the key Host does not belong to a SQLite connection"},
        {"Kind=SQLite;Password=0777;File=/x.db", "the key Password does not belong"},
        {"Kind=PostgreSQL;File=/x.db;Database=h", "the key File does not belong to a PostgreSQL"},
        {"Kind=PostgreSQL;Port=0;Database=h", "port \"0\""},
        {"Kind=PostgreSQL;Port=70000;Database=h", "port \"70000\""},
        {"Kind=PostgreSQL;Port=54x;Database=h", "port \"54x\""},
        // A password in the clear is refused rather than used.
        {"Kind=PostgreSQL;User=u;Password=s3cret;Database=h", "not in the stored encoding"},
        {"Kind=PostgreSQL;User=u;Password=077;Database=h", "not in the stored encoding"},
        {"Kind=PostgreSQL;Host=x", "names no Database"},
        {"Kind=PostgreSQL;Database=\"\"", "names no Database"},
        {"Kind=SQLite", "names no File"},
    };
    for (const Case& c : cases) {
        const Result<HotelConnectionInfo> info = parseHotelConnStr(QString::fromUtf8(c.text));
        ASSERT_FALSE(info.ok()) << c.text;
        EXPECT_NE(str(info.error()).find(c.error), std::string::npos)
            << c.text << " -> " << str(info.error());
    }
}

// Covers the overload that takes the fields as a user enters them, with host and port in one
// string. It has to split that string, and it refuses input that would give a text without a
// database or file.
TEST(HotelConnStr, FormatFromTheWindowFields) {
    struct Case {
        const char* label;
        HotelDbKind kind;
        const char* server;
        bool integrated;
        const char* user;
        const char* password;
        const char* databaseOrFile;
        // A null text marks a case that must fail, and only then is error compared. The cases that
        // succeed carry an empty error which is never looked at.
        const char* text;   // expected text, or nullptr for an error
        const char* error;  // a part of the error
    };
    const auto pg = HotelDbKind::PostgreSQL;
    // A single colon separates the port, so db.lan: has an empty port and is an error, not a host
    // without a port. More than one colon without brackets is an IPv6 address, so ::1 is all host;
    // [::1]:5432 needs the brackets to give host ::1 and port 5432. The Arabic password fails
    // because its code units lie above FF and do not fit into two hex digits.
    const std::vector<Case> cases = {
        {"host and port", pg, "db.lan:5433", false, "lodge", "pw", "hotel",
         "Kind=PostgreSQL;Host=db.lan;Port=5433;User=lodge;Password=0777;Database=hotel", ""},
        {"integrated drops user and password", pg, "db.lan", true, "lodge", "pw", "hotel",
         "Kind=PostgreSQL;Host=db.lan;Database=hotel", ""},
        {"IPv6 address with a port", pg, "[::1]:5432", false, "u", "", "hotel",
         "Kind=PostgreSQL;Host=::1;Port=5432;User=u;Database=hotel", ""},
        {"IPv6 address without a port", pg, "::1", true, "", "", "hotel",
         "Kind=PostgreSQL;Host=::1;Database=hotel", ""},
        {"no server: the local socket", pg, "  ", true, "", "", "hotel",
         "Kind=PostgreSQL;Database=hotel", ""},
        {"SQLite ignores the server fields", HotelDbKind::SQLite, "db.lan", false, "u", "p",
         "/srv/h.db", "Kind=SQLite;File=/srv/h.db", ""},
        {"empty port", pg, "db.lan:", true, "", "", "hotel", nullptr, "port \"\""},
        {"port not a number", pg, "db.lan:abc", true, "", "", "hotel", nullptr, "port \"abc\""},
        {"unclosed IPv6 bracket", pg, "[::1:5432", true, "", "", "hotel", nullptr,
         "no closing \"]\""},
        {"no database", pg, "db.lan", true, "", "", "", nullptr, "no database name"},
        {"no file", HotelDbKind::SQLite, "", true, "", "", "", nullptr, "no database file"},
        {"a password the encoding cannot carry", pg, "db.lan", false, "u", "كلمة", "hotel", nullptr,
         "cannot be stored"},
    };
    for (const Case& c : cases) {
        const Result<QString> text = formatHotelConnStr(
            c.kind, QString::fromUtf8(c.server), c.integrated, QString::fromUtf8(c.user),
            QString::fromUtf8(c.password), QString::fromUtf8(c.databaseOrFile));
        // Splits on the expected outcome first, so that a case which wrongly succeeds prints the
        // text it produced.
        if (c.text) {
            ASSERT_TRUE(text.ok()) << c.label << ": " << str(text.error());
            EXPECT_EQ(str(*text), c.text) << c.label;
        } else {
            ASSERT_FALSE(text.ok()) << c.label << ": " << str(*text);
            EXPECT_NE(str(text.error()).find(c.error), std::string::npos)
                << c.label << ": " << str(text.error());
        }
    }
}

// Masking works on the text itself, not on parsed fields: case, blanks and order of everything
// around the password stay as they were written. This lets a text that cannot be parsed still be
// shown in a message without giving its password away.
TEST(HotelConnStr, MaskHidesThePasswordOnly) {
    struct Case {
        const char* text;
        const char* masked;
    };
    // The quoted value "07;77" is masked as a whole, because stopping at the ; inside the quotes
    // would leave 77" in view. Without a closing quote, the mask covers the text to its end for
    // the same reason.
    const std::vector<Case> cases = {
        {"Kind=PostgreSQL;User=u;Password=0777;Database=h",
         "Kind=PostgreSQL;User=u;Password=****;Database=h"},
        {"kind=postgresql; password = \"07;77\" ;database=h",
         "kind=postgresql; password = **** ;database=h"},
        {"PASSWORD=0777", "PASSWORD=****"},
        // Texts that do not parse are masked all the same.
        {"x;Password=0777;;", "x;Password=****;;"},
        {"Password=\"07;77", "Password=****"},
        {"Kind=SQLite;File=/x.db", "Kind=SQLite;File=/x.db"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(str(maskedHotelConnStr(QString::fromUtf8(c.text))), c.masked) << c.text;
}

// The libpq form uses blanks between key=value pairs and has its password in the clear, unlike the
// stored form. An unknown key, a port that is no number, a missing dbname and a word without =
// must all fail rather than be skipped, since a skipped key would lead to a different database
// than the one meant.
TEST(HotelConnStr, PostgresConnectionText) {
    const Result<HotelConnectionInfo> info = hotelConnectionFromPostgresText(
        u"host=127.0.0.1 port=5432 user=postgres password=pw dbname=quorvane_test");
    ASSERT_TRUE(info.ok()) << str(info.error());
    expectSame(*info, postgres("127.0.0.1", 5432, "postgres", "pw", "quorvane_test"), "libpq");
    for (const char* bad : {"host=x colour=red dbname=y", "port=x dbname=y", "host=x", "dbname"}) {
        EXPECT_FALSE(hotelConnectionFromPostgresText(QString::fromUtf8(bad)).ok()) << bad;
    }
}

// Opening a missing file with SQLite would by default create an empty database, and a mistyped
// path would then look like a hotel without tables. The test therefore checks the disk as well as
// the error.
TEST(HotelOpen, SqliteFileMustExistAndIsNeverCreated) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.db"));
    const Status s = openHotelDatabase(sqlite(missing.toUtf8().constData()), "qv_open_missing");
    ASSERT_FALSE(s.ok());
    EXPECT_NE(str(s.error()).find("no hotel database file"), std::string::npos) << str(s.error());
    EXPECT_FALSE(QFileInfo::exists(missing));
    // A failed open must also take its name out of Qt's connection list, or a later open under the
    // same name would meet the leftover connection.
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("qv_open_missing")));
}

// The error of a failed connection may reach a log or a window, so it must say something but must
// not repeat the password. The port comes from the test support and is expected to refuse the
// connection, which makes the failure independent of any real server.
TEST(HotelOpen, UnreachablePostgresFailsWithoutThePassword) {
    HotelConnectionInfo info =
        postgres("127.0.0.1", test::closedLoopbackPort(), "lodge", "topsecret", "hotel");
    const Status s = openHotelDatabase(info, QStringLiteral("qv_open_closed"));
    ASSERT_FALSE(s.ok());
    EXPECT_FALSE(s.error().isEmpty());
    EXPECT_EQ(str(s.error()).find("topsecret"), std::string::npos) << str(s.error());
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("qv_open_closed")));
}

// Takes the login of the test server and changes only the database name, so the server is reached
// and the name is the one thing that can be wrong. The message has to contain it.
TEST(HotelOpen, UnknownPostgresDatabaseNamesIt) {
    const QString server = test::testServerText();
    if (server.isEmpty()) GTEST_SKIP() << "QUORVANE_TEST_PG is not set";
    Result<HotelConnectionInfo> info = hotelConnectionFromPostgresText(server);
    ASSERT_TRUE(info.ok()) << str(info.error());
    HotelConnectionInfo missing = *info;
    missing.database = QStringLiteral("qv_hotel_no_such_database");
    const Status s = openHotelDatabase(missing, QStringLiteral("qv_open_unknown"));
    ASSERT_FALSE(s.ok());
    EXPECT_NE(str(s.error()).find("qv_hotel_no_such_database"), std::string::npos)
        << str(s.error());
}

TEST(HotelServer, ListDatabasesAndServicesForTheOptionsWindow) {
    test::HotelPlace place(SqlBackend::PostgreSQL);
    if (!place.skipReason().isEmpty()) GTEST_SKIP() << str(place.skipReason());
    ASSERT_TRUE(place.error().isEmpty()) << str(place.error());
    ASSERT_TRUE(createHotelStandIn(place.info(), true).ok());

    HotelConnectionInfo server = place.info();
    server.database.clear();  // no database chosen yet: the maintenance database answers
    const Result<QStringList> names = listDatabases(server);
    ASSERT_TRUE(names.ok()) << str(names.error());
    EXPECT_TRUE(names->contains(place.info().database)) << str(names->join(u' '));
    EXPECT_TRUE(names->contains(QStringLiteral("postgres")));
    EXPECT_FALSE(names->contains(QStringLiteral("template0")));
    EXPECT_FALSE(names->contains(QStringLiteral("template1")));
    // Sorts a copy with QString's own order and compares, so listDatabases has to deliver that
    // order and not one that depends on the server's collation.
    QStringList sorted = *names;
    sorted.sort();
    EXPECT_EQ(*names, sorted);

    const Result<DataSet> services = hotelServices(place.info());
    ASSERT_TRUE(services.ok()) << str(services.error());
    EXPECT_EQ(services->rowCount(), 3);

    // From here the same login points to a closed port. Both calls must report a failure; an empty
    // list would look like a server without databases.
    server.port = test::closedLoopbackPort();
    EXPECT_FALSE(listDatabases(server).ok());
    server.database = place.info().database;
    EXPECT_FALSE(hotelServices(server).ok());
    // A SQLite connection has no server to ask, and the call refuses it by kind: the file named
    // here does not need to exist.
    const Result<QStringList> onFile = listDatabases(sqlite("/srv/hotel.db"));
    ASSERT_FALSE(onFile.ok());
    EXPECT_NE(str(onFile.error()).find("single file"), std::string::npos);
}

// Two stand-ins and the connection each thread has to them.
class HotelConnectionsTest : public ::testing::Test {
protected:
    // Creates a.db and b.db with demo data and keeps their connection texts in that order, so
    // m_texts[0] leads to a.db and m_texts[1] to b.db. A failed ASSERT here keeps the test body
    // from running with too few texts.
    void SetUp() override {
        for (const char* name : {"a.db", "b.db"}) {
            HotelConnectionInfo info =
                sqlite(m_dir.filePath(QLatin1String(name)).toUtf8().constData());
            const Result<QString> text = createHotelStandIn(info, true);
            ASSERT_TRUE(text.ok()) << str(text.error());
            m_texts << *text;
        }
    }

    // The database file behind the connection that work ran on (on this thread).
    QString fileOfRun(HotelConnections& connections, const QString& connStr, Status* status) {
        // Stays empty when run() fails before it calls the work, so a caller sees a missing file
        // name as well as the failed status.
        QString file;
        *status = connections.run(connStr, [&](DataAccess& data) {
            // The cast to a reference throws std::bad_cast if the data access is not the SQL one,
            // so a wrong type cannot pass unnoticed.
            auto& sql = dynamic_cast<SqlDataAccess&>(data);
            // The false keeps Qt from opening the connection as a side effect. The handle is a
            // temporary and is gone before the work returns; a handle kept longer would still be
            // in use when the connection is replaced.
            file = QSqlDatabase::database(sql.connectionName(), false).databaseName();
            // Counting rows proves that the connection answers queries, which its database name
            // alone does not.
            const Result<qint64> rooms = data.DCount(QStringLiteral("Units"), QString());
            return rooms ? Status() : Status::failure(rooms.error());
        });
        return file;
    }

    // Deletes the folder with both databases when the fixture is destroyed, after the test body
    // and its local HotelConnections are gone.
    QTemporaryDir m_dir;
    QStringList m_texts;
};

// Uses one object for a.db, then b.db, then a.db on a second thread, and b.db again on the first.
// If the connection were kept without comparing its text, the second call would still answer from
// a.db.
TEST_F(HotelConnectionsTest, ReopensWhenTheTextChangesAndPerThread) {
    HotelConnections connections;
    Status s;
    EXPECT_TRUE(fileOfRun(connections, m_texts[0], &s).endsWith(u"a.db"));
    ASSERT_TRUE(s.ok()) << str(s.error());
    EXPECT_TRUE(fileOfRun(connections, m_texts[1], &s).endsWith(u"b.db"));
    ASSERT_TRUE(s.ok()) << str(s.error());

    // Another thread has a connection of its own, which is gone when the thread ends.
    QString threadConnection;
    std::thread worker([&] {
        Status ws = connections.run(m_texts[0], [&](DataAccess& data) {
            threadConnection = dynamic_cast<SqlDataAccess&>(data).connectionName();
            return Status();
        });
        EXPECT_TRUE(ws.ok()) << str(ws.error());
        // The connection is still registered after run() has returned, so it is kept for the
        // thread's next call; only the end of the thread removes it.
        EXPECT_TRUE(QSqlDatabase::contains(threadConnection));
    });
    // The join comes before threadConnection is read, because the worker writes it without a lock.
    // It also guarantees that the thread's clean-up has happened by the time the name is looked
    // up.
    worker.join();
    EXPECT_FALSE(threadConnection.isEmpty());
    EXPECT_FALSE(QSqlDatabase::contains(threadConnection));
    // The worker's end must not disturb the connection of this thread, which still leads to b.db.
    EXPECT_TRUE(fileOfRun(connections, m_texts[1], &s).endsWith(u"b.db"));
}

// Covers the two failures that come before the work: a text that cannot be parsed and a file that
// cannot be opened. The flag ran shows that the work was not called with a connection that is not
// there.
TEST_F(HotelConnectionsTest, BadTextAndMissingFileFailWithoutRunningWork) {
    HotelConnections connections;
    bool ran = false;
    auto work = [&](DataAccess&) {
        ran = true;
        return Status();
    };
    Status s = connections.run(QStringLiteral("Kind=Access;File=x.mdb"), work);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(str(s.error()).find("hotel connection text"), std::string::npos) << str(s.error());
    const QString missing = m_dir.filePath(QStringLiteral("gone.db"));
    s = connections.run(QStringLiteral("Kind=SQLite;File=") + missing, work);
    EXPECT_FALSE(s.ok());
    EXPECT_NE(str(s.error()).find("no hotel database file"), std::string::npos) << str(s.error());
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// The table does not exist, so the statement fails on a connection that is in order. Running the
// work again would not help and could repeat statements that had already taken effect; a retry
// would show as runs being 2.
TEST_F(HotelConnectionsTest, StatementErrorIsReturnedAndNotRetried) {
    HotelConnections connections;
    int runs = 0;
    const Status s = connections.run(m_texts[0], [&](DataAccess& data) {
        ++runs;
        return data.Exec(QStringLiteral("Update NoSuchTable Set x = 1"));
    });
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace quorvane
