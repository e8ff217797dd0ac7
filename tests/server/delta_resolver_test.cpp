// The table behind a provider's SQL: finding it, its columns and key from each back end's
// catalog, packets of its rows, and deltas applied with the optimistic check, the transaction
// rules of maxErrors and the hidden password column.
#include "../dbadmin/test_databases.h"
#include "server_test_fixture.h"

#include "common/password_hash.h"
#include "server/delta_resolver.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <atomic>
#include <chrono>
#include <thread>

namespace quorvane {
namespace {

// Follows a provider's SQL from the select text to rows written back. Two table-driven tests need
// no database: one finds the table a select is about, the other maps declared column types to
// field types. The remaining tests share a fixture that fills tables, reads packets through the
// server's connection for the current thread, and sends deltas written as JSON through one apply
// helper. They then look into the tables to see what was really stored. Errors of single changes
// come back inside a successful result, while SQL that cannot be resolved fails as a whole.
TEST(FirstTableOfSelectTest, FindsTheFirstTableOfTheOutermostSelect) {
    struct Case {
        const char* sql;
        const char* table;  // nullptr: refused
    };
    // Covers the places where a From does not count: inside a string, a comment, a bracketed
    // column name or a subselect in the column list. A schema prefix and the quoting are taken
    // off, and a doubled bracket stands for one, so [Odd]]Name] gives Odd]Name. A select from a
    // derived table is refused, as it has no table of its own to write to.
    const Case cases[] = {
        {"Select * From Calls", "Calls"},
        {"select c.Ext from [dbo].[Calls] c inner join Table_03 t on c.Ext = t.Ext", "Calls"},
        {"Select * From dbo.Lists Where Name_e = 'from x'", "Lists"},
        {"Select \"a\" From \"Table_01\"", "Table_01"},
        {"Select (Select Max(Ext) From Table_03) As m, [From] From [Odd]]Name] Where 1=1",
         "Odd]Name"},
        {"-- from Calls\nSelect /* from Lists */ * From secUsers", "secUsers"},
        {"Select * From (Select * From Calls) q", nullptr},
        {"Select getdate()", nullptr},
        {"Update Calls Set Ext = 1", nullptr},
        {"Select 'unterminated From Calls", nullptr},
    };
    for (const Case& c : cases) {
        const Result<QString> r = firstTableOfSelect(QString::fromUtf8(c.sql));
        // On failure the error text in angle brackets is compared in place of the name, so the
        // test output shows why the SQL was refused.
        if (c.table)
            EXPECT_EQ(r.ok() ? r->toStdString() : "<" + r.error().toStdString() + ">", c.table)
                << c.sql;
        else
            EXPECT_FALSE(r.ok()) << c.sql << " -> " << r->toStdString();
    }
}

TEST(FieldTypeOfDeclaredTypeTest, MapsBothBackEndsTypeNames) {
    struct Case {
        const char* declared;
        FieldType type;
        int size;
    };
    // For numeric the scale decides: (19,4) and (10,4) are Money, (10,2) is Float. bit maps to
    // Integer while boolean maps to Boolean. A size is expected for character types with a length
    // and is 0 otherwise. The empty type stands for a column declared without one, which SQLite
    // allows, and it reads as String. Upper and lower case make no difference.
    const Case cases[] = {
        {"money", FieldType::Money, 0},
        {"SmallMoney", FieldType::Money, 0},
        {"numeric(19,4)", FieldType::Money, 0},
        {"numeric(10,4)", FieldType::Money, 0},
        {"numeric(10,2)", FieldType::Float, 0},
        {"float", FieldType::Float, 0},
        {"double precision", FieldType::Float, 0},
        {"bit", FieldType::Integer, 0},
        {"TinyInt", FieldType::Integer, 0},
        {"bigint", FieldType::Integer, 0},
        {"boolean", FieldType::Boolean, 0},
        {"Varchar(30)", FieldType::String, 30},
        {"character varying(50)", FieldType::String, 50},
        {"text", FieldType::String, 0},
        {"datetime", FieldType::DateTime, 0},
        {"timestamp without time zone", FieldType::DateTime, 0},
        {"image", FieldType::Blob, 0},
        {"bytea", FieldType::Blob, 0},
        {"", FieldType::String, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that an expected 0 proves the function wrote the size.
        int size = -1;
        EXPECT_EQ(fieldTypeOfDeclaredType(QString::fromUtf8(c.declared), &size), c.type)
            << c.declared;
        EXPECT_EQ(size, c.size) << c.declared;
    }
}

class DeltaResolverTest : public ServerBackendTest {
protected:
    // The first dereference takes the pointer out of the Result and the second the object, so a
    // connection must be available for the calling thread.
    SqlDataAccess& server() { return **context().connections.forThisThread(); }

    // With the default maxErrors of 0 a single error rolls the run back.
    Result<ApplyResult> apply(const QString& sql, const char* deltaJson, int maxErrors = 0) {
        const Result<Delta> delta =
            deltaFromJson(QJsonDocument::fromJson(QByteArray(deltaJson)).object());
        // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
        EXPECT_TRUE(delta.ok()) << delta.error().toStdString();
        // The callback collects what applyDelta reports while it runs, apart from the errors in
        // its result.
        return applyDelta(server(), sql, *delta, maxErrors,
                          [this](const ApplyError& e) { m_reported.append(e); });
    }

    // The cost goes into the SQL unquoted, so that "NULL" stores a null. The phone is quoted but
    // not escaped and must not contain a single quote. The date is the same for every row.
    void addCall(int id, const char* cost, int ext, const char* phone) {
        exec(QStringLiteral("Insert Into Calls (Call_id, Call_date, Ext, Phone, Cost) Values (") +
             QString::number(id) + QStringLiteral(", '2026-03-01 10:20:30', ") +
             QString::number(ext) + QStringLiteral(", '") + QString::fromUtf8(phone) +
             QStringLiteral("', ") + QString::fromUtf8(cost) + u')');
    }

    // Grows with each call of apply within a test, so a test that counts reports over several runs
    // has to clear it.
    QList<ApplyError> m_reported;
};

TEST_P(DeltaResolverTest, CatalogGivesColumnsAndTheKey) {
    // Made here because the case without any key needs a table with neither a primary key nor a
    // unique index.
    exec(QStringLiteral("Create Table NoKey (A Integer, B Varchar(5), F float)"));
    const struct {
        const char* table;
        QStringList key;
    } cases[] = {
        {"Calls", {QStringLiteral("Call_id")}},
        {"secLog",
         {QStringLiteral("Log_date"), QStringLiteral("Log_time"), QStringLiteral("User_id")}},
        // No primary key: the first unique index.
        {"secUsers", {QStringLiteral("User_id")}},
        {"NoKey", {}},
    };
    for (const auto& c : cases) {
        const Result<TableInfo> info = describeTable(server(), QString::fromUtf8(c.table));
        ASSERT_TRUE(info.ok()) << c.table << ": " << info.error().toStdString();
        QStringList key = info->keyFields;
        // PostgreSQL stores unquoted names in lower case and SQLite keeps them as written, so both
        // sides are lowered. The order of the key fields still counts in the comparison.
        for (QString& k : key) k = k.toLower();
        QStringList expected = c.key;
        for (QString& k : expected) k = k.toLower();
        EXPECT_EQ(key, expected) << c.table;
    }
    const Result<TableInfo> users = describeTable(server(), QStringLiteral("secUsers"));
    ASSERT_TRUE(users.ok());
    // Asserted first because column is dereferenced on the next line.
    ASSERT_TRUE(users->column(u"User_pass"));
    EXPECT_TRUE(users->column(u"User_pass")->hidden);
    EXPECT_EQ(users->column(u"User_name")->size, 50);
    EXPECT_TRUE(users->column(u"User_name")->required);
    EXPECT_FALSE(users->column(u"Features")->required);  // NOT NULL is not declared, a default is
    // An unknown table is a failure, unlike NoKey above, which is described successfully with an
    // empty key list.
    EXPECT_FALSE(describeTable(server(), QStringLiteral("NoSuchTable")).ok());
}

// Checks the typed values of a packet, including a column that the catalog does not know.
TEST_P(DeltaResolverTest, PacketsCarryTypesKeysExactMoneyAndNulls) {
    addCall(7, "12.3456", 101, "0123");
    addCall(8, "NULL", 102, "0456");
    const Result<DataPacket> packet = readDataPacket(
        server(), QStringLiteral("Select Call_id, Call_date, Ext, Phone, Cost, Ext * 2 As Twice "
                                 "From Calls Order By Call_id"));
    ASSERT_TRUE(packet.ok()) << packet.error().toStdString();
    ASSERT_EQ(packet->fields.size(), 6);
    // Call_id and Cost are both Money. Twice is computed and has no declared type, so its Integer
    // type has to come from somewhere other than the table's columns.
    const FieldType types[] = {FieldType::Money,  FieldType::DateTime, FieldType::Integer,
                               FieldType::String, FieldType::Money,    FieldType::Integer};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(packet->fields[i].type, types[i]) << i;
    EXPECT_TRUE(packet->fields[0].key);
    EXPECT_FALSE(packet->fields[2].key);
    EXPECT_EQ(packet->fields[3].size, 15);
    ASSERT_EQ(packet->rows.size(), 2);
    // Money travels as text with four decimals, so the id inserted as 7 arrives as "7.0000".
    // Deltas name their keys in the same form.
    EXPECT_EQ(packet->rows[0][0], QVariant(QStringLiteral("7.0000")));
    EXPECT_EQ(packet->rows[0][1], QVariant(QDateTime(QDate(2026, 3, 1), QTime(10, 20, 30))));
    EXPECT_EQ(packet->rows[0][4], QVariant(QStringLiteral("12.3456")));
    // Ext was 101, so Ext * 2 is 202, delivered as a 64-bit integer.
    EXPECT_EQ(packet->rows[0][5], QVariant(qlonglong(202)));
    EXPECT_TRUE(packet->rows[1][4].isNull());
    const QJsonObject json = dataPacketToJson(*packet);
    // The amount stays a string in JSON. As a JSON number it would pass through a double and could
    // lose its last decimals.
    EXPECT_EQ(json.value("rows").toArray()[0].toArray()[4], QJsonValue(QStringLiteral("12.3456")));
}

TEST_P(DeltaResolverTest, StreamedPacketTextIsThePacket) {
    // Large packets are written as the rows are read; they must say what the packet says, with
    // catalog-typed fields only (streamed) and with a computed field (read first).
    addCall(7, "12.3456", 101, "0123");
    addCall(8, "NULL", 102, "0456");
    // The phone is a\b"c once C++ has read the literal. Both special characters have to be escaped
    // in the JSON, which matters most where the text is written by hand.
    addCall(9, "0.1", 103, "a\\b\"c");
    for (const char* sql :
         {"Select * From Calls Order By Call_id",
          "Select Call_id, Call_date, Ext, Phone, Cost, Ext * 2 As Twice From Calls Order By "
          "Call_id",
          "Select * From secUsers"}) {
        // The packet read in the ordinary way is the reference that the text is measured against.
        const Result<DataPacket> packet = readDataPacket(server(), QString::fromLatin1(sql));
        ASSERT_TRUE(packet.ok()) << packet.error().toStdString();
        const Result<QByteArray> text = readDataPacketJson(server(), QString::fromLatin1(sql));
        ASSERT_TRUE(text.ok()) << text.error().toStdString();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(*text, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << sql;
        // Both sides are compared as parsed objects, so spacing and the order of members may
        // differ but no value may.
        EXPECT_EQ(doc.object(), dataPacketToJson(*packet)) << sql;
    }
}

TEST_P(DeltaResolverTest, PasswordHashesNeverLeaveTheServer) {
    // Written with plain SQL, so the hash is in the table without having gone through the delta
    // code.
    exec(
        QStringLiteral("Insert Into secUsers (User_id, Parent_id, User_name, User_pass) Values "
                       "(5, 1, 'ann', '$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA')"));
    const Result<DataPacket> packet =
        readDataPacket(server(), QStringLiteral("Select * From secUsers Where User_id = 5"));
    ASSERT_TRUE(packet.ok()) << packet.error().toStdString();
    ASSERT_EQ(packet->rows.size(), 1);
    int pass = -1;
    for (int i = 0; i < packet->fields.size(); ++i)
        if (packet->fields[i].name.compare(u"User_pass", Qt::CaseInsensitive) == 0) pass = i;
    // The column itself has to stay in the packet; only its value is withheld. Without this check
    // a missing column would lead to index -1 below.
    ASSERT_GE(pass, 0);
    EXPECT_TRUE(packet->rows[0][pass].isNull());
}

TEST_P(DeltaResolverTest, InsertUpdateDeleteInOneRun) {
    addCall(1, "1.5", 101, "111");
    addCall(2, "2.5", 102, "222");
    // The originals have the form in which a packet delivers them, such as "1.0000" for the id.
    // The delete leaves out Call_date and still succeeds, so fields absent from the original are
    // not compared.
    const Result<ApplyResult> r = apply(QStringLiteral("Select * From Calls"), R"({"changes":[
        {"op":"insert","values":{"Call_id":"3.0000","Ext":103,"Phone":"333","Cost":"0.1000",
                                 "Call_date":"2026-03-02 08:00:00"}},
        {"op":"update","original":{"Call_id":"1.0000","Call_date":"2026-03-01 10:20:30",
                                   "Ext":101,"Phone":"111","Cost":"1.5000"},
                       "values":{"Phone":"1111","Cost":"922337203685.4775"}},
        {"op":"delete","original":{"Call_id":"2.0000","Ext":102,"Phone":"222","Cost":"2.5000"}}
    ]})");
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r->applied, 3);
    EXPECT_EQ(r->errorCount, 0);
    EXPECT_EQ(lookup("Calls", "Phone", "Call_id = 3"), QStringLiteral("333"));
    EXPECT_EQ(lookup("Calls", "Phone", "Call_id = 1"), QStringLiteral("1111"));
    EXPECT_EQ(lookup("Calls", "Count(*)", "Call_id = 2"), QStringLiteral("0"));
    const Result<DataPacket> cost =
        readDataPacket(server(), QStringLiteral("Select Cost From Calls Where Call_id = 1"));
    ASSERT_TRUE(cost.ok());
    // Doubles of this size lie about 0.00012 apart, wider than the column's step of 0.0001. The
    // last digit is therefore at risk if the amount is converted to a double anywhere on the way
    // in or out.
    EXPECT_EQ(cost->rows[0][0], QVariant(QStringLiteral("922337203685.4775")));
}

TEST_P(DeltaResolverTest, ChangedOrMissingRowIsAnErrorNotAnOverwrite) {
    addCall(1, "1.5", 101, "111");
    // Another session changed the phone after this one read the row.
    exec(QStringLiteral("Update Calls Set Phone = 'theirs' Where Call_id = 1"));
    // Changes 0 and 1 name the right key but carry the phone 111, while the row now holds theirs.
    // Change 2 names a key that does not exist. The limit of -1 lets the run go on past errors, so
    // all three are reported.
    const Result<ApplyResult> r = apply(QStringLiteral("Select * From Calls"), R"({"changes":[
        {"op":"update","original":{"Call_id":"1.0000","Phone":"111","Ext":101},
                       "values":{"Ext":999}},
        {"op":"delete","original":{"Call_id":"1.0000","Phone":"111"}},
        {"op":"delete","original":{"Call_id":"42.0000"}}
    ]})",
                                        -1);
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r->applied, 0);
    ASSERT_EQ(r->errorCount, 3);
    for (int i = 0; i < 3; ++i) {
        // change is the position in the delta, which lets the sender match an error to its row.
        EXPECT_EQ(r->errors[i].change, i);
        EXPECT_EQ(r->errors[i].message,
                  QStringLiteral("Record not found or changed by another user"));
        // A conflict is not a database error, so there is no driver code to pass on; it carries 1.
        EXPECT_EQ(r->errors[i].code, 1);
    }
    EXPECT_EQ(m_reported.size(), 3);
    // The unchanged Ext shows that the update was not written in part, and the phone below keeps
    // the other session's value.
    EXPECT_EQ(lookup("Calls", "Ext", "Call_id = 1"), QStringLiteral("101"));
    EXPECT_EQ(lookup("Calls", "Phone", "Call_id = 1"), QStringLiteral("theirs"));
}

TEST_P(DeltaResolverTest, MaxErrorsDecidesBetweenRollbackAndCommit) {
    // Change 1 collides with the existing key 1; changes 0 and 2 are good.
    addCall(1, "1", 101, "111");
    const char* delta = R"({"changes":[
        {"op":"insert","values":{"Call_id":"10.0000","Ext":110}},
        {"op":"insert","values":{"Call_id":"1.0000","Ext":111}},
        {"op":"insert","values":{"Call_id":"12.0000","Ext":112}}]})";
    // One error is already more than 0 allows, so the good inserts are undone, applied is reported
    // as 0 and one row remains. With 1 the error is within the limit, and -1 sets no limit; both
    // keep the two good inserts, which makes three rows.
    const struct {
        int maxErrors;
        int applied;
        const char* rows;  // rows of Calls afterwards
    } cases[] = {{0, 0, "1"}, {1, 2, "3"}, {-1, 2, "3"}};
    for (const auto& c : cases) {
        // Restores the starting state, since the cases with 1 and -1 commit their inserts.
        exec(QStringLiteral("Delete From Calls Where Call_id <> 1"));
        m_reported.clear();
        const Result<ApplyResult> r =
            apply(QStringLiteral("Select * From Calls"), delta, c.maxErrors);
        ASSERT_TRUE(r.ok()) << r.error().toStdString();
        // Change 2 has to succeed after change 1 failed. PostgreSQL rejects further statements in
        // a transaction once one has failed, so a failed change must be undone by itself before
        // the next one runs.
        EXPECT_EQ(r->applied, c.applied) << c.maxErrors;
        ASSERT_EQ(r->errorCount, 1) << c.maxErrors;
        EXPECT_EQ(r->errors[0].change, 1);
        // The driver's code of a duplicate key: SQLite's extended primary key code (1555),
        // PostgreSQL's SQLSTATE 23505.
        EXPECT_EQ(r->errors[0].code, onPostgres() ? 23505 : 1555);
        EXPECT_EQ(lookup("Calls", "Count(*)", ""), QString::fromUtf8(c.rows)) << c.maxErrors;
    }
    // More errors than allowed: everything rolled back even though some changes were good.
    exec(QStringLiteral("Delete From Calls Where Call_id <> 1"));
    // Change 1 is a duplicate key and change 2 finds no row: two errors against a limit of one.
    // The good insert of 10 is rolled back with them.
    const Result<ApplyResult> r = apply(QStringLiteral("Select * From Calls"), R"({"changes":[
        {"op":"insert","values":{"Call_id":"10.0000"}},
        {"op":"insert","values":{"Call_id":"1.0000"}},
        {"op":"delete","original":{"Call_id":"77.0000"}}]})",
                                        1);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->applied, 0);
    EXPECT_EQ(r->errorCount, 2);
    EXPECT_EQ(lookup("Calls", "Count(*)", ""), QStringLiteral("1"));
}

TEST_P(DeltaResolverTest, JoinProviderWritesOnlyTheFirstTable) {
    exec(QStringLiteral(
        "Insert Into secUsers (User_id, Parent_id, User_name) Values (3, 1, 'bob')"));
    exec(
        QStringLiteral("Insert Into secLog (Log_date, Log_time, User_id, OP_Remarks) Values "
                       "(20260301, 930, 3, 'old')"));
    // Columns come from two tables and one is a constant, yet the three key fields of secLog are
    // present, which is what the update needs to name its row.
    const QString sql = QStringLiteral(
        "Select [secLog].[Log_date], [secLog].[Log_time], [secLog].[User_id], "
        "[secLog].[OP_Remarks], [secUsers].[User_name], 1 As Extra From [secLog] Left Join "
        "[secUsers] On [secLog].[User_id] = [secUsers].[User_id]");
    // User_name belongs to the joined table, Extra is computed and NotAColumn exists nowhere. None
    // of them may cause an error or be written; they are passed over, in the original values as
    // well as in the new ones.
    const Result<ApplyResult> r = apply(sql, R"({"changes":[
        {"op":"update","original":{"Log_date":20260301,"Log_time":930,"User_id":3,
                                   "OP_Remarks":"old","User_name":"bob","Extra":1},
                       "values":{"OP_Remarks":"new","User_name":"robert","Extra":2}},
        {"op":"insert","values":{"Log_date":20260302,"Log_time":800,"User_id":3,
                                 "User_name":"ignored","NotAColumn":"x"}}]})");
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r->errorCount, 0) << (r->errors.isEmpty() ? "" : r->errors[0].message.toStdString());
    EXPECT_EQ(lookup("secLog", "OP_Remarks", "Log_time = 930"), QStringLiteral("new"));
    EXPECT_EQ(lookup("secLog", "Count(*)", "Log_date = 20260302"), QStringLiteral("1"));
    // The delta asked for robert, so bob shows that the second table was left alone.
    EXPECT_EQ(lookup("secUsers", "User_name", "User_id = 3"), QStringLiteral("bob"));
}

TEST_P(DeltaResolverTest, WrittenPasswordsAreStoredAsHashes) {
    const QString sql = QStringLiteral("Select * From secUsers");
    // The JSON is built as a named byte array because apply takes a plain char pointer, and the
    // text has to live until the call returns.
    const QByteArray insert =
        QStringLiteral(R"({"changes":[{"op":"insert","values":{"User_id":9,"Parent_id":1,)"
                       R"("User_name":"carol","User_pass":"%1"}}]})")
            .arg(E(QStringLiteral("s3cret")))
            .toUtf8();
    Result<ApplyResult> r = apply(sql, insert.constData());
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    ASSERT_EQ(r->errorCount, 0) << (r->errors.isEmpty() ? "" : r->errors[0].message.toStdString());
    const QString stored = lookup("secUsers", "User_pass", "User_id = 9");
    // Checked in the table itself, since a packet would show null here.
    EXPECT_TRUE(isPasswordHash(stored)) << stored.toStdString();
    EXPECT_TRUE(verifyPassword(stored, QStringLiteral("s3cret")));

    // An update of another field: the stored hash is neither compared nor touched. The
    // original holds the null the packet carried for the password.
    r = apply(sql, R"({"changes":[{"op":"update",
        "original":{"User_id":9,"Parent_id":1,"User_name":"carol","User_pass":null},
        "values":{"User_name":"caroline"}}]})");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->errorCount, 0) << (r->errors.isEmpty() ? "" : r->errors[0].message.toStdString());
    // Equal text means the hash was not computed again. If the null in the original had been
    // compared with the stored hash, the row would not have been found and the update would have
    // been a conflict.
    EXPECT_EQ(lookup("secUsers", "User_pass", "User_id = 9"), stored);

    // A hash is stored as it is; an empty password is refused.
    const QByteArray keepHash =
        QStringLiteral(R"({"changes":[{"op":"update","original":{"User_id":9},)"
                       R"("values":{"User_pass":"%1"}}]})")
            .arg(stored)
            .toUtf8();
    r = apply(sql, keepHash.constData());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->errorCount, 0);
    // Hashing the hash again would lock the user out, since the password would no longer verify.
    EXPECT_EQ(lookup("secUsers", "User_pass", "User_id = 9"), stored);
    r = apply(sql, R"({"changes":[{"op":"update","original":{"User_id":9},
        "values":{"User_pass":""}}]})");
    ASSERT_TRUE(r.ok());
    // The refusal concerns this one change, so the run itself is ok and the error is in its list.
    ASSERT_EQ(r->errorCount, 1);
    EXPECT_EQ(r->errors[0].message, QStringLiteral("Password is empty"));
    EXPECT_TRUE(
        verifyPassword(lookup("secUsers", "User_pass", "User_id = 9"), QStringLiteral("s3cret")));
}

TEST_P(DeltaResolverTest, TableWithoutKeyIsMatchedOnAllComparableColumns) {
    exec(QStringLiteral("Create Table NoKey (A Integer, B Varchar(5), F float)"));
    exec(QStringLiteral("Insert Into NoKey Values (1, 'x', 0.1)"));
    exec(QStringLiteral("Insert Into NoKey Values (2, NULL, 0.2)"));
    // With no key the given original values have to find the row. B is null in the first change,
    // and in SQL a comparison with = never matches a null, so it needs a test of its own. F is
    // sent as 0.2000001 while 0.2 is stored and the row must still be found, so a small difference
    // in a float may not decide the match.
    const Result<ApplyResult> r = apply(QStringLiteral("Select * From NoKey"), R"({"changes":[
        {"op":"update","original":{"A":2,"B":null,"F":0.2000001},"values":{"B":"y"}},
        {"op":"delete","original":{"A":1,"B":"x"}}]})");
    ASSERT_TRUE(r.ok()) << r.error().toStdString();
    EXPECT_EQ(r->errorCount, 0) << (r->errors.isEmpty() ? "" : r->errors[0].message.toStdString());
    EXPECT_EQ(lookup("NoKey", "B", "A = 2"), QStringLiteral("y"));
    // Two rows went in and one was deleted, so the delete found its own row and spared the other.
    EXPECT_EQ(lookup("NoKey", "Count(*)", ""), QStringLiteral("1"));
}

TEST_P(DeltaResolverTest, ConcurrentWriterWaitsThenSeesTheOtherChange) {
    addCall(1, "1", 101, "111");
    // The test's connection writes the row and holds its transaction open.
    QSqlQuery other(QSqlDatabase::database(connectionName(), false));
    ASSERT_TRUE(
        other.exec(onPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")));
    ASSERT_TRUE(other.exec(QStringLiteral("UPDATE Calls SET Phone = 'theirs' WHERE Call_id = 1")));
    // Read by this thread while the writer may be setting it, hence atomic. result needs no such
    // care because it is read after the join.
    std::atomic<bool> done{false};
    // Starts as a failure, so a writer that never reaches applyDelta cannot look like a success.
    Result<ApplyResult> result = Result<ApplyResult>::failure(QStringLiteral("not run"));
    std::thread writer([&] {
        const Result<Delta> delta = deltaFromJson(QJsonDocument::fromJson(R"({"changes":[
            {"op":"update","original":{"Call_id":"1.0000","Phone":"111"},"values":{"Ext":7}}]})")
                                                      .object());
        // Asked for inside the thread, because a Qt database connection may be used only by the
        // thread that created it.
        Result<SqlDataAccess*> data = context().connections.forThisThread();
        if (!data) result = Result<ApplyResult>::failure(data.error());
        if (data && delta)
            result = applyDelta(**data, QStringLiteral("Select * From Calls"), *delta, 0);
        done = true;
    });
    // Gives the writer time to reach the lock before its state is looked at.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Still waiting for the lock rather than failed.
    EXPECT_FALSE(done);
    // Must come before the join: the writer is waiting for this lock, and joining first would make
    // the two wait for each other.
    ASSERT_TRUE(other.exec(QStringLiteral("COMMIT")));
    writer.join();
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    // Once the lock is free the writer compares its phone 111 with the committed theirs and
    // reports a conflict. Had it judged the row before waiting, Ext would now be 7.
    ASSERT_EQ(result->errorCount, 1);
    EXPECT_EQ(result->errors[0].message,
              QStringLiteral("Record not found or changed by another user"));
    EXPECT_EQ(lookup("Calls", "Phone", "Call_id = 1"), QStringLiteral("theirs"));
    EXPECT_EQ(lookup("Calls", "Ext", "Call_id = 1"), QStringLiteral("101"));
}

TEST_P(DeltaResolverTest, RefusesWhatCannotBeResolved) {
    // The list of changes is empty in both calls, so the refusal comes from the SQL and the
    // catalog and not from a change.
    EXPECT_FALSE(apply(QStringLiteral("Select getdate()"), R"({"changes":[]})").ok());
    EXPECT_FALSE(apply(QStringLiteral("Select * From NoSuchTable"), R"({"changes":[]})").ok());
    // Without the key in the original values no row can be named.
    const Result<ApplyResult> r = apply(QStringLiteral("Select * From Calls"),
                                        R"({"changes":[{"op":"delete","original":{"Ext":1}}]})");
    // A missing key is the fault of one change and is listed as its error. Ext alone could fit
    // many rows, so it must not be used to choose one.
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->errorCount, 1);
    EXPECT_TRUE(r->errors[0].message.contains(u"key field")) << r->errors[0].message.toStdString();
}

QUORVANE_ON_EACH_BACKEND(DeltaResolverTest);

}  // namespace
}  // namespace quorvane
