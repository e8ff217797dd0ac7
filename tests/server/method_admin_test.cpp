// TMethodAdmin on each back end: the record services and their error rules, argument decoding,
// providers (predefined, created, parameter substitution, names in any case), the remote dataset
// calls of a session, and the documents store with its path checks.
#include "../dbadmin/test_databases.h"
#include "server_test_fixture.h"

#include "server/method_admin.h"
#include "common/money.h"
#include "server/provider_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>

#include <thread>

namespace quorvane {
namespace {

// Checks the admin services of TMethodAdmin against real databases, one session object per test.
// After a plain table test of substituteParams, each test prepares rows with exec, calls the
// services through admin() and then compares the answer with ErrorMessage(), the log text and what
// lookup reads back. ErrorMessage() is state of the session that some services overwrite and
// others leave alone, so the order of calls and checks inside a test matters. DocumentsTest adds a
// table of stored names for the document calls. The macros at the end run both fixtures on each
// back end.
TEST(SubstituteParamsTest, ReplacesTheFirstPlaceholderOfEachValueInUpperCasedText) {
    // Values are separated by ";" and numbered from 1. For "101;5" the value 101 replaces :P1 and
    // 5 replaces :P2; one leading ";" changes nothing. A placeholder without a value stays in the
    // text, and so does a second :P1 once the first is replaced.
    const struct {
        const char* sql;
        const char* params;
        const char* result;
    } cases[] = {
        {"Select * From Calls where Ext=:P1 and Trunk=:P2", "101;5",
         "SELECT * FROM CALLS WHERE EXT=101 AND TRUNK=5"},
        {"Select * From Calls where Ext=:P1 and Trunk=:P2", ";101;5",
         "SELECT * FROM CALLS WHERE EXT=101 AND TRUNK=5"},
        {"select :p1, :p1 from x", "7", "SELECT 7, :P1 FROM X"},
        {"Select * From Calls where Ext=:P1", "", "SELECT * FROM CALLS WHERE EXT=:P1"},
        {"Select * From Calls where Ext=:P1 and Trunk=:P2", "101",
         "SELECT * FROM CALLS WHERE EXT=101 AND TRUNK=:P2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(substituteParams(QString::fromUtf8(c.sql), QString::fromUtf8(c.params)),
                  QString::fromUtf8(c.result))
            << c.sql << " / " << c.params;
}

class MethodAdminTest : public ServerBackendTest {
protected:
    // A skip or a fatal failure in the base only returns from the base's SetUp, so it has to be
    // asked for here before context() is used.
    void SetUp() override {
        ServerBackendTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        m_admin = std::make_unique<TMethodAdmin>(context());
    }
    // The session was built on context(), so it goes before the base takes its own set-up down.
    void TearDown() override {
        m_admin.reset();
        ServerBackendTest::TearDown();
    }

    TMethodAdmin& admin() { return *m_admin; }

    // Opens name and answers its rows as JSON arrays.
    QJsonArray rowsOf(const QString& name) {
        // Provider names travel as plain text in this call, while the lookup services take theirs
        // encoded through E or EU.
        const Result<QJsonObject> packet = admin().AS_GetRecords(name);
        EXPECT_TRUE(packet.ok()) << name.toStdString() << ": " << packet.error().toStdString();
        return packet->value(QStringLiteral("rows")).toArray();
    }

    // The cost is text pasted into the statement, so "1.25" reaches the database without passing
    // through a double. Columns not listed, such as Phone and Acc_code, are left to the table's
    // defaults.
    void addCall(int id, int ext, int trunk, const char* cost) {
        exec(QStringLiteral("Insert Into Calls (Call_id, Ext, Trunk, Cost) Values (") +
             QString::number(id) + u',' + QString::number(ext) + u',' + QString::number(trunk) +
             u',' + QString::fromUtf8(cost) + u')');
    }

    // Held by pointer, because it can only be built once the base has its context and must be gone
    // before the base's TearDown.
    std::unique_ptr<TMethodAdmin> m_admin;
};

// The next id is worked out from the largest value in the column: the number at its end is counted
// up, and text without one gets a "1" appended. An error gives an empty string, with the reason in
// ErrorMessage().
TEST_P(MethodAdminTest, GetNextIdCountsOnCharacterAndNumericColumns) {
    // One column for each branch: characters, a number, and a date that cannot be counted up.
    exec(QStringLiteral("Create Table Codes (Code Varchar(10), Num Integer, At datetime)"));
    EXPECT_EQ(admin().GetVersion(), QStringLiteral("10.0.6"));
    // The table is still empty here, so both kinds of column start at "1".
    EXPECT_EQ(admin().Get_Next_ID(E("Codes"), E("Code"), E("")), QStringLiteral("1"));
    EXPECT_EQ(admin().Get_Next_ID(E("Codes"), E("Num"), E("")), QStringLiteral("1"));
    const struct {
        const char* max;
        const char* next;
    } cases[] = {{"A7", "A8"}, {"A9", "A10"}, {"AB", "AB1"}};
    // "A9" becomes "A10": the digits are counted as a number and may grow longer. "AB" has no
    // digits and becomes "AB1".
    for (const auto& c : cases) {
        // Emptied each round, so that the new row alone decides the maximum.
        exec(QStringLiteral("Delete From Codes"));
        exec(QStringLiteral("Insert Into Codes (Code, Num) Values ('") + QString::fromUtf8(c.max) +
             QStringLiteral("', 41)"));
        EXPECT_EQ(admin().Get_Next_ID(E("Codes"), E("Code"), E("")), QString::fromUtf8(c.next));
    }
    // The last round left the row ('AB', 41), which the criteria select, so the number column
    // answers 42.
    EXPECT_EQ(admin().Get_Next_ID(E("Codes"), E("Num"), E("Code = 'AB'")), QStringLiteral("42"));
    // Asked before the failing calls below, which fill the message.
    EXPECT_EQ(admin().ErrorMessage(), QString());
    EXPECT_EQ(admin().Get_Next_ID(E("Codes"), E("At"), E("")), QString());
    EXPECT_EQ(admin().ErrorMessage(),
              QStringLiteral("GetNextID error: Unsupported field data type."));
    // A missing table is reported with another text. The check that "Unsupported" is gone shows
    // that the message of the date column was not left standing.
    EXPECT_EQ(admin().Get_Next_ID(E("NoSuchTable"), E("Code"), E("")), QString());
    EXPECT_FALSE(admin().ErrorMessage().contains(u"Unsupported"));
}

// These lookups answer "0" both for no matching row and for a failed statement. A caller that must
// tell the two apart needs ErrorMessage(), and only some of the services fill it.
TEST_P(MethodAdminTest, LookupsAnswerZeroForNoRowsAndFollowTheirErrorRules) {
    // Two calls on the same trunk with different extensions, so that minimum, maximum, sum and
    // count each have one clear answer: 101, 102, 3.75 and 2.
    addCall(1, 101, 5, "1.25");
    addCall(2, 102, 5, "2.5");
    EXPECT_EQ(admin().DLookup(E("Calls"), E("Ext"), EU("Call_id = 2")), QStringLiteral("102"));
    EXPECT_EQ(admin().DLookup(E("Calls"), E("Ext"), EU("Call_id = 99")), QStringLiteral("0"));
    // Acc_code was never given a value by addCall; a row with nothing in the column answers like
    // no row at all.
    EXPECT_EQ(admin().DLookup(E("Calls"), E("Acc_code"), EU("Call_id = 1")), QStringLiteral("0"));
    // A ":" in the criteria is text, not a parameter.
    EXPECT_EQ(admin().DLookup(E("Calls"), E("Ext"), EU("Phone = 'a:P1' Or Call_id = 1")),
              QStringLiteral("101"));
    EXPECT_EQ(admin().DMax(E("Calls"), E("Ext"), EU("")), QStringLiteral("102"));
    EXPECT_EQ(admin().DMin(E("Calls"), E("Ext"), EU("Trunk = 5")), QStringLiteral("101"));
    // Parsed as Money, so the amounts are compared (1.25 + 2.5 = 3.7500) and not the way a back
    // end happens to write a sum.
    EXPECT_EQ(Money::parse(admin().DSum(E("Calls"), E("Cost"), EU("")))->toString(),
              QStringLiteral("3.7500"));
    // A sum over no rows comes back as "0", not as an empty text.
    EXPECT_EQ(admin().DSum(E("Calls"), E("Cost"), EU("Ext = 7")), QStringLiteral("0"));
    EXPECT_EQ(admin().DCount(E("Calls"), EU("Trunk = 5")), 2);
    EXPECT_EQ(admin().ErrorMessage(), QString());

    // DLookup, DMax, DMin leave ErrorMsg as it was; DSum and DCount copy the database's text.
    EXPECT_EQ(admin().DLookup(E("NoSuchTable"), E("x"), EU("")), QStringLiteral("0"));
    EXPECT_EQ(admin().DMax(E("NoSuchTable"), E("x"), EU("")), QStringLiteral("0"));
    // This has to come before the failing DSum, which fills the message.
    EXPECT_EQ(admin().ErrorMessage(), QString());
    EXPECT_EQ(admin().DSum(E("NoSuchTable"), E("x"), EU("")), QStringLiteral("0"));
    // Compared without case, since back ends differ in how they write an unquoted name in their
    // error texts.
    EXPECT_TRUE(admin().ErrorMessage().contains(u"nosuchtable", Qt::CaseInsensitive))
        << admin().ErrorMessage().toStdString();
    EXPECT_EQ(admin().DCount(E("Calls"), EU("NoColumn = 1")), 0);
    EXPECT_TRUE(admin().ErrorMessage().contains(u"nocolumn", Qt::CaseInsensitive))
        << admin().ErrorMessage().toStdString();
}

// Each service has a neutral answer of its own type for arguments it cannot decode: "0", 0, an
// empty string or false. The reason is in ErrorMessage().
TEST_P(MethodAdminTest, UndecodableArgumentsGiveNeutralResultsAndTheReason) {
    // "Z" is no symbol of the encoding; "%G1" is no URL escape.
    const QString badSymbols = QStringLiteral("Z1");
    // The text passes the symbol decoding, because E encoded it properly, and fails only in the
    // URL decoding that follows. So this value exercises the second step and badSymbols the first.
    const QString badUrl = E(QStringLiteral("%G1"));
    EXPECT_EQ(admin().DLookup(badSymbols, E("Ext"), EU("")), QStringLiteral("0"));
    EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    EXPECT_EQ(admin().DCount(E("Calls"), badUrl), 0);
    EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    EXPECT_EQ(admin().Get_Next_ID(E("Calls"), QStringLiteral("ABC"), E("")), QString());
    EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    EXPECT_FALSE(admin().Exec(badUrl));
    EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    // False is also what this service answers on success, as the provider tests show, so the
    // message is the real sign of failure here.
    EXPECT_FALSE(admin().SetProviderSQLEncr(E("P"), badUrl, EU("")));
    EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    EXPECT_TRUE(logText().contains(u"SetProviderSQLEncr:"));
    // The decoding failed before a provider was made, so the name "P" stays unknown.
    EXPECT_FALSE(admin().AS_GetRecords(QStringLiteral("P")).ok());
}

// The text is cut at ";" and the pieces run one after the other. Pieces with nothing but spaces
// are skipped, as the "  ; " in the first call shows.
TEST_P(MethodAdminTest, ExecRunsEveryPieceUntilTheFirstFailure) {
    EXPECT_TRUE(
        admin().Exec(EU("Insert Into Calls (Call_id, Ext) Values (1, 101);  ; "
                        "Insert Into Calls (Call_id, Ext) Values (2, 102);")));
    EXPECT_EQ(lookup("Calls", "Count(*)", ""), QStringLiteral("2"));
    EXPECT_FALSE(
        admin().Exec(EU("Insert Into Calls (Call_id, Ext) Values (3, 103);"
                        "Insert Into NoSuchTable Values (1)")));
    // Row 3 is still there although the piece after it failed: earlier pieces are not rolled back.
    EXPECT_EQ(lookup("Calls", "Ext", "Call_id = 3"), QStringLiteral("103"));
    EXPECT_TRUE(admin().ErrorMessage().contains(u"nosuchtable", Qt::CaseInsensitive));
}

// The services here answer false for a missing table instead of passing an error on. False from
// CheckTopRecord can therefore mean either no matching row or a statement that failed.
TEST_P(MethodAdminTest, StatementServicesAnswerFalseOnErrors) {
    // Name_a and Name_e are the columns GetNames reads and posted is the one PostTrans sets, so
    // the table needs these names.
    exec(
        QStringLiteral("Create Table Names (Id Integer, Name_a Varchar(20), Name_e Varchar(20), "
                       "posted SmallInt)"));
    exec(QStringLiteral("Insert Into Names Values (1, 'alef', 'one', 0)"));
    exec(QStringLiteral("Insert Into Names Values (2, 'ba', 'two', 0)"));

    EXPECT_TRUE(admin().CheckTopRecord(QStringLiteral("Names"), QStringLiteral("Id"),
                                       QStringLiteral("Name_e = 'two'")));
    EXPECT_FALSE(admin().CheckTopRecord(QStringLiteral("Names"), QStringLiteral("Id"),
                                        QStringLiteral("Name_e = 'three'")));
    EXPECT_FALSE(admin().CheckTopRecord(QStringLiteral("NoSuchTable"), QStringLiteral("Id"), {}));

    QString nameA, nameE;
    // The last two arguments are results: Name_a of the row goes into the first and Name_e into
    // the second.
    admin().GetNames(QStringLiteral("Names"), QStringLiteral("Id = 2"), nameA, nameE);
    EXPECT_EQ(nameA, QStringLiteral("ba"));
    EXPECT_EQ(nameE, QStringLiteral("two"));

    EXPECT_TRUE(admin().PostTrans(QStringLiteral("Names"), QStringLiteral("Id = 1")));
    // Posting writes -1, not 1, into the flag; code that tests for 1 would miss posted rows.
    EXPECT_EQ(lookup("Names", "posted", "Id = 1"), QStringLiteral("-1"));
    EXPECT_TRUE(logText().contains(u"Post Function "));
    EXPECT_FALSE(admin().PostTrans(QStringLiteral("NoSuchTable"), QStringLiteral("Id = 1")));

    EXPECT_TRUE(admin().DeleteRecord(E("Names"), EU("Id = 2")));
    EXPECT_EQ(lookup("Names", "Count(*)", ""), QStringLiteral("1"));
    EXPECT_FALSE(admin().DeleteRecord(E("NoSuchTable"), EU("Id = 2")));
    // These record services leave ErrorMsg as it was.
    EXPECT_EQ(admin().ErrorMessage(), QString());
}

TEST_P(MethodAdminTest, ServerClockDateAndFlag) {
    int date = 0, time = 0;
    // Both values are packed into integers: the date as year, month and day, the time as hours
    // times 100 plus minutes, so 926 is 09:26. Exact comparison works only because the fixture's
    // clock stands still.
    admin().GetServerDateAndTime(date, time);
    EXPECT_EQ(date, 20260314);
    EXPECT_EQ(time, 926);
    // Only validity is checked, as this value is not expected to equal the fixed date above.
    EXPECT_TRUE(admin().GetCurrentSQLServerDateTime().isValid());
    EXPECT_EQ(admin().SetBidimode(true), QString());
    // The flag is written into the context the session was built on, not kept in the session
    // object, so it reaches beyond this one object.
    EXPECT_TRUE(context().rightToLeft);
    EXPECT_EQ(admin().SetBidimode(false), QString());
    EXPECT_FALSE(context().rightToLeft);
}

// SetProviderSQL, SetProviderSQLEncr, SetProviderParams, CloseProvider and RefreshProvider answer
// false here even when all went well. Read success from an empty ErrorMessage() and from the rows.
TEST_P(MethodAdminTest, ProvidersAreCreatedFilteredAndFoundInAnyCase) {
    exec(QStringLiteral("Create Table Names (Id Integer Primary Key, Name Varchar(20))"));
    // The code of the first letter serves as the id: "xaby" gets 120, "ABc" 65 and "zzz" 122, so
    // the primary keys differ.
    for (const char* name : {"xaby", "ABc", "zzz"})
        exec(QStringLiteral("Insert Into Names (Id, Name) Values (") +
             QString::number(int(name[0])) + QStringLiteral(", '") + QString::fromUtf8(name) +
             QStringLiteral("')"));
    // The criteria's "*" become "%" and are appended with "  where ".
    EXPECT_FALSE(admin().SetProviderSQLEncr(E("Form_Names"), EU("Select * From Names"),
                                            EU("Name like '*ab*'")));
    EXPECT_EQ(admin().ErrorMessage(), QString());
    // "xaby" and "ABc" both match the pattern, so it is compared without case on each back end.
    // The provider too is found under a name in other case.
    EXPECT_EQ(rowsOf(QStringLiteral("FORM_NAMES")).size(), 2);
    // The same name again only replaces the SQL.
    EXPECT_FALSE(admin().SetProviderSQLEncr(E("form_names"), EU("Select * From Names"), EU("")));
    // With empty criteria no condition is appended, and the filter of the first call is gone: all
    // three rows come.
    EXPECT_EQ(rowsOf(QStringLiteral("Form_Names")).size(), 3);

    // Predefined entries.
    exec(QStringLiteral(
        "Insert Into secUsers (User_id, Parent_id, User_name) Values (4, 1, 'dan')"));
    exec(
        QStringLiteral("Insert Into secLog (Log_date, Log_time, User_id, OP_Remarks) Values "
                       "(20260301, 930, 4, 'in'), (20260301, 931, 0, 'failed')"));
    EXPECT_EQ(rowsOf(QStringLiteral("secuser")).size(), 1);
    const QJsonArray log = rowsOf(QStringLiteral("User_Log"));
    // The second entry belongs to User_id 0, for which this test made no user. It must still be
    // listed, so the log is not limited to entries with a known user.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].toArray().size(), 6);
    for (const char* name : {"GeneralSearch", "GeneralDetails", "GeneralDetails2", "MasterData",
                             "GeneralDetails3", "GeneralSearch3", "List_Names", "Lists"}) {
        // Known but without SQL until the client sets it.
        EXPECT_FALSE(admin().AS_GetRecords(QString::fromUtf8(name)).ok()) << name;
        EXPECT_FALSE(admin().SetProviderSQL(QString::fromUtf8(name),
                                            QStringLiteral("Select * From Names"), {}));
        EXPECT_EQ(rowsOf(QString::fromUtf8(name)).size(), 3) << name;
    }
    EXPECT_FALSE(admin().CloseProvider(QStringLiteral("lists")));
    EXPECT_FALSE(admin().RefreshProvider(E("Lists")));
    EXPECT_EQ(admin().ErrorMessage(), QString());

    // Unknown names: a log line, no error for the client.
    EXPECT_FALSE(admin().SetProviderSQL(QStringLiteral("Nobody"), QStringLiteral("Select 1"), {}));
    EXPECT_FALSE(admin().SetProviderParams(QStringLiteral("Nobody2"), QStringLiteral("1")));
    EXPECT_FALSE(admin().CloseProvider(QStringLiteral("Nobody3")));
    EXPECT_EQ(admin().ErrorMessage(), QString());
    // The three services write the same "SetParams:" prefix, so this line does not tell which of
    // them was called. The "\r\n" in it is the escaped text, not a line break.
    for (const char* name : {"Nobody", "Nobody2", "Nobody3"})
        EXPECT_TRUE(logText().contains(QStringLiteral("\\r\\nSetParams: Provider name (") +
                                       QString::fromUtf8(name) + QStringLiteral(") not found.")))
            << name;
    // Opening is stricter than the setters: here an unknown name is an error, and the same text
    // goes into the answer and into ErrorMessage().
    const Result<QJsonObject> missing = admin().AS_GetRecords(QStringLiteral("Nobody"));
    EXPECT_FALSE(missing.ok());
    EXPECT_EQ(admin().ErrorMessage(), missing.error());

    // Providers belong to their session.
    TMethodAdmin other(context());
    // The second session has the same context but its own providers, so a name made in the first
    // is unknown to it.
    EXPECT_FALSE(other.AS_GetRecords(QStringLiteral("Form_Names")).ok());
}

// Values given with the SQL are put in and tried at once, so a bad statement is reported while
// setting. Without values the placeholders stay, and the trouble shows only on opening.
TEST_P(MethodAdminTest, ParametersAreSubstitutedAndCheckedBeforeOpening) {
    // Three rows, so that neither condition alone is enough: Ext 101 fits rows 1 and 2, Trunk 5
    // fits rows 1 and 3, and both together fit row 1 only.
    addCall(1, 101, 5, "1");
    addCall(2, 101, 6, "1");
    addCall(3, 102, 5, "1");
    const QString sql = QStringLiteral("Select * From Calls where Ext=:P1 and Trunk=:P2");
    EXPECT_FALSE(
        admin().SetProviderSQL(QStringLiteral("GeneralSearch"), sql, QStringLiteral("101;5")));
    EXPECT_EQ(admin().ErrorMessage(), QString());
    QJsonArray rows = rowsOf(QStringLiteral("GeneralSearch"));
    ASSERT_EQ(rows.size(), 1);
    // Call_id arrives as text with four decimals, not as a JSON number.
    EXPECT_EQ(rows[0].toArray()[0], QJsonValue(QStringLiteral("1.0000")));
    // The new values go into the SQL as it was first given. If the provider kept only the text
    // with 101 and 5 put in, no :P1 would be left to replace.
    EXPECT_FALSE(
        admin().SetProviderParams(QStringLiteral("generalsearch"), QStringLiteral(";101;6")));
    rows = rowsOf(QStringLiteral("GeneralSearch"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toArray()[0], QJsonValue(QStringLiteral("2.0000")));

    // A failing substitution: logged with the name and the parameters, and in ErrorMsg.
    EXPECT_FALSE(admin().SetProviderSQL(QStringLiteral("GeneralDetails"),
                                        QStringLiteral("Select * From NoSuchTable Where a=:P1"),
                                        QStringLiteral("1")));
    EXPECT_FALSE(admin().ErrorMessage().isEmpty());
    // The line breaks of the text are written as escapes: the entry stays one line.
    EXPECT_TRUE(
        logText().contains(QStringLiteral("\\r\\nSetParams ('GeneralDetails', '1')\\r\\n")));
    // SetProviderSQL clears ErrorMsg first.
    EXPECT_FALSE(
        admin().SetProviderSQL(QStringLiteral("GeneralDetails"), QStringLiteral("Select 1"), {}));
    EXPECT_EQ(admin().ErrorMessage(), QString());

    // Opened without parameters and without default values: the check logs, the open fails.
    EXPECT_FALSE(admin().SetProviderSQLEncr(E("Form_Params"), EU(sql), EU("")));
    // :P1 and :P2 are still in the text, so the statement cannot be opened.
    EXPECT_FALSE(admin().AS_GetRecords(QStringLiteral("Form_Params")).ok());
    EXPECT_TRUE(
        logText().contains(QStringLiteral("DataSetBeforeOpen: Incorrect parameters "
                                          "values.\\r\\nPlease check [DefaultValues] property.")));
}

// An update finds its row by the original values the client sends. If one of them no longer
// matches, no row is changed and the conflict is reported, so a later writer cannot silently
// overwrite an earlier one.
TEST_P(MethodAdminTest, AppliedDeltasReportUpdateErrorsToTheSession) {
    addCall(1, 101, 5, "1.25");
    EXPECT_FALSE(admin().SetProviderSQLEncr(E("Form_Calls"), EU("Select * From Calls"), EU("")));
    const QJsonArray rows = rowsOf(QStringLiteral("Form_Calls"));
    ASSERT_EQ(rows.size(), 1);

    // Another session changes the row between this session's read and its update.
    TMethodAdmin other(context());
    // Cost is changed to 9 behind the back of the first session, which read 1.25.
    EXPECT_TRUE(other.Exec(EU("Update Calls Set Cost = 9 Where Call_id = 1")));
    // Call_id and Cost are written as in the packets, as text with four decimals; Ext is a plain
    // number.
    const QJsonObject original{{"Call_id", "1.0000"}, {"Ext", 101}, {"Cost", "1.2500"}};
    // Only Ext is to change. The update still has to fail, because the outdated Cost is among the
    // original values.
    const QJsonObject delta{
        {"changes",
         QJsonArray{QJsonObject{
             {"op", "update"}, {"original", original}, {"values", QJsonObject{{"Ext", 555}}}}}}};
    const Result<QJsonObject> result =
        admin().AS_ApplyUpdates(QStringLiteral("form_calls"), delta, 0);
    // The call itself succeeds. A row that could not be updated is counted in errorCount, so
    // checking ok() alone would miss it.
    ASSERT_TRUE(result.ok()) << result.error().toStdString();
    EXPECT_EQ(result->value("errorCount").toInt(), 1);
    EXPECT_EQ(admin().ErrorMessage(),
              QStringLiteral("Record not found or changed by another user"));
    EXPECT_EQ(admin().ErrorMessageCode(), 1);
    EXPECT_TRUE(logText().contains(
        QStringLiteral("Update Error:1:Record not found or changed by another user")));
    EXPECT_EQ(lookup("Calls", "Ext", "Call_id = 1"), QStringLiteral("101"));

    // With the current values the update goes through.
    QJsonObject fresh = original;
    // Correcting this one value is enough for the same update to find its row.
    fresh["Cost"] = "9.0000";
    const Result<QJsonObject> ok = admin().AS_ApplyUpdates(
        QStringLiteral("Form_Calls"),
        {{"changes",
          QJsonArray{QJsonObject{
              {"op", "update"}, {"original", fresh}, {"values", QJsonObject{{"Ext", 555}}}}}}},
        0);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->value("applied").toInt(), 1);
    EXPECT_EQ(lookup("Calls", "Ext", "Call_id = 1"), QStringLiteral("555"));

    // "changes" has to be an array; a number fails the whole call instead of being counted as a
    // row error.
    EXPECT_FALSE(admin().AS_ApplyUpdates(QStringLiteral("Form_Calls"), {{"changes", 1}}, 0).ok());
    // An unknown provider fails even though there is nothing to apply.
    EXPECT_FALSE(
        admin().AS_ApplyUpdates(QStringLiteral("Nobody"), {{"changes", QJsonArray()}}, 0).ok());
}

// The calls move to another thread but do not overlap: this thread only waits in join. Whatever a
// session ties to the thread that made it, such as a database connection, must cope with that.
TEST_P(MethodAdminTest, CallsOfOneSessionMayComeOnAnotherThread) {
    addCall(1, 101, 5, "1");
    EXPECT_FALSE(admin().SetProviderSQLEncr(E("Form_Calls"), EU("Select * From Calls"), EU("")));
    QString lookedUp;
    // Starts at -1, so that an open that failed differs from one that gave no rows.
    qsizetype rows = -1;
    std::thread worker([&] {
        lookedUp = admin().DLookup(E("Calls"), E("Ext"), EU("Call_id = 1"));
        const Result<QJsonObject> packet = admin().AS_GetRecords(QStringLiteral("Form_Calls"));
        if (packet) rows = packet->value(QStringLiteral("rows")).toArray().size();
    });
    worker.join();
    EXPECT_EQ(lookedUp, QStringLiteral("101"));
    EXPECT_EQ(rows, 1);
}

// Adds a Docs table, whose Stored column holds the name DocCheckIn answers. The store knows only
// files; the link from a row to its file is made by the test.
class DocumentsTest : public MethodAdminTest {
protected:
    void SetUp() override {
        MethodAdminTest::SetUp();
        // Asked again, because a return from the parent's SetUp does not end this one.
        if (IsSkipped() || HasFatalFailure()) return;
        exec(QStringLiteral("Create Table Docs (Id Integer, Stored Varchar(64))"));
    }
    // Read from the context on each call and not remembered, since it may still be empty before
    // the first document is stored.
    QString folder() { return context().documentsFolder(); }
    // Hidden and system entries are listed too, so that a forgotten temporary file or a dangling
    // link would show up in the checks.
    QStringList storedFiles() {
        return QDir(folder()).entryList(QDir::Files | QDir::System | QDir::Hidden);
    }
    QByteArray copyOut(const QString& checkPath, int& index) {
        return admin().DocCopyOutForPreview_2(1, checkPath, index);
    }
};

TEST_P(DocumentsTest, CheckInAndCopyOutRoundTrip) {
    // The zero byte needs the explicit length of 2; without it the array would end before its
    // first byte. The 40002 bytes show that content is handled as binary data.
    const QByteArray content = QByteArray(40000, 'x') + QByteArray("\x00\x01", 2);
    const QString name = admin().DocCheckIn(1, {}, {}, {}, content, {});
    // Fatal, because the name is pasted into the statement below.
    ASSERT_EQ(name.size(), 32) << admin().ErrorMessage().toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{32}$")).match(name).hasMatch());
    // Without a configured folder the store lives in the data folder's "Files".
    EXPECT_EQ(folder(), dir().path() + QStringLiteral("/Files/"));
    exec(QStringLiteral("Insert Into Docs Values (1, '") + name + QStringLiteral("')"));

    int index = -1;
    // This form takes the table, column and criteria as well and refuses when no row matches. The
    // shorter form, used by copyOut, looks at the path alone.
    EXPECT_EQ(admin().DocCopyOutForPreview(1, EU("Docs"), EU("Stored"), EU("Id = 1"), name, index),
              content);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(copyOut(name, index), content);
    // Each copy handed out gets the next index in the session's list, first 0 and then 1. The
    // client gives that index back through FreeFileList.
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(admin().FreeFileList(0));
    // Index 7 was never handed out.
    EXPECT_FALSE(admin().FreeFileList(7));

    // No row for the criteria.
    EXPECT_TRUE(admin()
                    .DocCopyOutForPreview(1, EU("Docs"), EU("Stored"), EU("Id = 2"), name, index)
                    .isEmpty());
    // A failed call overwrites the index with -1, so an old value cannot be mistaken for a new
    // copy.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(admin().ErrorMessage(),
              QStringLiteral("The required document (Id = 2) not found in database!."));

    // A name that is not stored.
    EXPECT_TRUE(copyOut(QStringLiteral("00000000000000000000000000000000"), index).isEmpty());
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(logText().contains(
        QStringLiteral("DocCopyOutForPreview:File not found 00000000000000000000000000000000")));

    // DocDelete removes the stored files of the rows, then the rows.
    EXPECT_TRUE(admin().DocDelete(1, EU("Docs"), EU("Stored"), EU("Id = 1"), QStringLiteral("P")));
    EXPECT_TRUE(storedFiles().isEmpty());
    EXPECT_EQ(lookup("Docs", "Count(*)", ""), QStringLiteral("0"));
}

// The login argument must be the access code followed by ";". The code without the separator is
// refused just like a wrong one.
TEST_P(DocumentsTest, CheckInWithTheAccessCodeOnly) {
    EXPECT_EQ(admin().DocCheckIn_2(1, E(QStringLiteral("wrong;")), "data"), QString());
    EXPECT_EQ(admin().ErrorMessage(), QStringLiteral("Incorrect Login"));
    EXPECT_EQ(admin().DocCheckIn_2(1, E(context().docAccessCode), "data"), QString());
    // The folder may not be set yet at this point, and an empty path would make storedFiles list
    // the current directory.
    EXPECT_TRUE(folder().isEmpty() || storedFiles().isEmpty());
    const QString name = admin().DocCheckIn_2(1, E(context().docAccessCode + u';'), "data");
    ASSERT_EQ(name.size(), 32);
    // Exactly one file, so the two refused calls left nothing behind, not even a partial file.
    EXPECT_EQ(storedFiles(), QStringList{name});
}

TEST_P(DocumentsTest, PathsOutsideTheFolderAreRefused) {
    // Storing a document first makes sure the folder exists for the link and the subfolder below.
    ASSERT_EQ(admin().DocCheckIn(1, {}, {}, {}, "inside", {}).size(), 32);
    // A file beside the folder, and a link to it inside the folder.
    const QString outside = dir().filePath(QStringLiteral("secret.txt"));
    {
        // The block closes the file, so its content is on disk before it is copied.
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("secret");
    }
    ASSERT_TRUE(QFile::link(outside, folder() + QStringLiteral("link")));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("sub")));
    // This file exists and lies inside the store, so its refusal below comes from the path having
    // a folder part, not from a missing file.
    QFile::copy(outside, folder() + QStringLiteral("sub/inner"));
    // Climbing out, an absolute path, a link that leads outside, the parent itself, a subfolder
    // with either slash, and an empty name: each must be refused by the path check.
    for (const QString& path :
         {QStringLiteral("../secret.txt"), outside, QStringLiteral("link"), QStringLiteral(".."),
          QStringLiteral("sub/inner"), QStringLiteral("sub\\inner"), QString()}) {
        // Starts at 5, so that the -1 below must have been written by the call.
        int index = 5;
        EXPECT_TRUE(copyOut(path, index).isEmpty()) << path.toStdString();
        EXPECT_EQ(index, -1);
        EXPECT_FALSE(admin().ErrorMessage().isEmpty()) << path.toStdString();
    }
    EXPECT_TRUE(logText().contains(u"DocCopyOutForPreview:"));

    // A row naming a path outside: nothing is deleted, neither files nor rows.
    exec(QStringLiteral("Insert Into Docs Values (1, '../secret.txt')"));
    // The stored name is checked before anything is removed. Deleting the row first would lose the
    // record of a file that was never deleted.
    EXPECT_FALSE(admin().DocDelete(1, EU("Docs"), EU("Stored"), EU("Id = 1"), QString()));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(lookup("Docs", "Count(*)", ""), QStringLiteral("1"));
    EXPECT_TRUE(logText().contains(u"DocDelete:"));
    EXPECT_FALSE(admin().DocDelete(1, EU("Docs"), EU("NoColumn"), EU("Id = 1"), QString()));
}

// Tests defined with TEST_P do not run until their fixture is instantiated. DocumentsTest needs a
// line of its own, and the tests of its parent are not repeated for it.
QUORVANE_ON_EACH_BACKEND(MethodAdminTest);
QUORVANE_ON_EACH_BACKEND(DocumentsTest);

}  // namespace
}  // namespace quorvane
