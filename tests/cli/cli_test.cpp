// The offline CDR tool, run as a separate process on real files and pipes.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs the command-line tool as a child process and checks its exit status, standard output and
// error text. Each runCli call starts a fresh process, feeds it bytes on standard input and hands
// back a CliRun, whose lines() turns the output into JSON objects. The tests share only the
// constant sample record; the key, access and rule files they write live in a temporary directory
// of their own. Status 0 stands for success, 1 for calls that could not be costed and 2 for bad
// input. The pipeline test passes one run's output bytes to the next run, as a shell pipe would.
struct CliRun {
    // Holds -1 as well when the process ended abnormally, so a crash cannot match the 0, 1 or 2
    // the tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    // Splits on line feeds and skips blank pieces, such as the one after the final newline. A line
    // that is not a JSON object still adds an entry, an empty object, so the count stays that of
    // the non-blank lines and a field check on that entry fails.
    QList<QJsonObject> lines() const {
        QList<QJsonObject> result;
        for (const QByteArray& l : out.split('\n'))
            if (!l.trimmed().isEmpty()) result << QJsonDocument::fromJson(l).object();
        return result;
    }
};

// Blocks until the child ends. The checks inside are EXPECT and not ASSERT because gtest's fatal
// assertions need a function returning void, and this one returns the run.
CliRun runCli(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    // The arguments go to the program as a list without a shell, so profile names with blanks or
    // parentheses need no quoting.
    p.start(QStringLiteral(QUORVANE_CLI_PATH), args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Gives the child end-of-file once the input is written. Without it a command that reads
    // standard input would go on waiting until the timeout below, even when the input is empty.
    p.closeWriteChannel();
    // While it waits, QProcess also moves the child's output into its own buffers, so a long
    // output does not block the child on a full pipe. The limit is in milliseconds, one minute.
    EXPECT_TRUE(p.waitForFinished(60000));
    CliRun r;
    // QProcess's exit code is only meaningful after a normal exit, hence the test of the status
    // first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Builds an absolute path from the source directory compiled into the test, so the samples are
// found whatever the working directory is. The slash is already added: pass the relative part
// without one.
QString sourcePath(const char* relative) {
    return QStringLiteral(QUORVANE_SOURCE_DIR "/") + QString::fromLatin1(relative);
}

// Returns the full path for use as an argument. The file is flushed and closed when f goes out of
// scope, before a child can read it, and it vanishes with dir, so the caller must keep dir alive
// until its runs are over. A name used twice replaces the earlier content.
QString writeFile(const QTemporaryDir& dir, const char* name, const QByteArray& content) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    return path;
}

// The fields are found by column, so the blanks count: the trunk 9 stands in columns 31-34 and the
// extension 0003 in 69-72. Any edit must keep the length of what it replaces.
const QByteArray kGeneralRecord =
    "ORIG: EN8070         CALLED: (9   ) 00349515487                   TK0003TIME: 01:01   "
    "1- 1-1999   DUR:  00:00:34\r\n";

TEST(CliParse, DecodesWithTheDefaultProfileAndSeedKeys) {
    // The "General" profile leaves LineCount at 0, which completes no record.
    const CliRun none = runCli({"parse", "--now", "2015-06-10 12:00:00"}, kGeneralRecord);
    // A run that yields no record still succeeds. The hint goes to the error stream, which leaves
    // standard output free for JSON lines.
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_TRUE(none.out.isEmpty());
    EXPECT_TRUE(none.err.contains("LineCount")) << none.err.toStdString();

    const CliRun r =
        runCli({"parse", "--now", "2015-06-10 12:00:00", "--set", "LineCount=1"}, kGeneralRecord);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QJsonObject> calls = r.lines();
    // Fatal, because first() on an empty list is not allowed.
    ASSERT_EQ(calls.size(), 1);
    const QJsonObject c = calls.first();
    const QStringList expectedFields = {"ConditionCode", "CallType",    "Date",   "Trunk",
                                        "Ext",           "Dur",         "Phone",  "CallKey",
                                        "Key_id",        "Acc_code",    "Code_a", "Code_b",
                                        "Tariff",        "Tariff_Type", "Terms",  "Acc_ext"};
    // Equal counts plus the presence of each name make this an exact match: a surplus field fails
    // here, a missing one in the loop below.
    EXPECT_EQ(c.keys().size(), expectedFields.size());
    for (const QString& f : expectedFields) EXPECT_TRUE(c.contains(f)) << f.toStdString();
    EXPECT_EQ(c["Date"].toString(), QStringLiteral("1999-01-01 01:01:00"));
    EXPECT_EQ(c["Dur"].toInt(), 34);
    EXPECT_EQ(c["Ext"].toInt(), 3);       // columns 69-72 of the default layout
    EXPECT_EQ(c["Trunk"].toInt(), 9);     // columns 31-34
    EXPECT_EQ(c["CallType"].toInt(), 5);  // 00 34 ...: Spain
    EXPECT_EQ(c["CallKey"].toInt(), 34);
    // The dialled 00349515487 loses the prefix 00 and the key 34, which leaves 9515487.
    EXPECT_EQ(c["Phone"].toString(), QStringLiteral("9515487"));
    EXPECT_TRUE(c["Tariff"].toString().contains(u'.'));
    // Takes what follows the first point, so this checks for four decimals and leaves the amount
    // itself, which depends on the seed keys, open.
    EXPECT_EQ(c["Tariff"].toString().section(u'.', 1).size(), 4);
}

// Asks only for status 0 and at least two decoded records per sample. The checks are not fatal, so
// one run reports all the profiles that fail.
TEST(CliParse, EveryShippedSampleDecodesWithItsProfile) {
    const struct {
        const char* profile;
        const char* file;
    } samples[] = {
        {"General", "data/samples/general.txt"},
        {"Meridian Normal", "data/samples/meridian-normal.txt"},
        {"Meredian 1", "data/samples/meredian-1.txt"},
        {"Meredian 2", "data/samples/meredian-2.txt"},
        {"Iwatsu", "data/samples/iwatsu.txt"},
        {"Panasonic KXTD500", "data/samples/panasonic-kxtd500.txt"},
        {"Panasonic KX-TA308", "data/samples/panasonic-kx-ta308.txt"},
        {"Panasonic KX-616", "data/samples/panasonic-kx-616.txt"},
        {"AVAYA (unformatted)", "data/samples/avaya-unformatted.txt"},
    };
    for (const auto& s : samples) {
        QStringList args = {"parse", "--profile",           QString::fromLatin1(s.profile),
                            "--now", "2015-06-10 12:00:00", sourcePath(s.file)};
        // "General" has no line count of its own; its sample records are one line each.
        if (QByteArray(s.profile) == "General")
            args << "--set"
                 << "LineCount=1";
        const CliRun r = runCli(args);
        EXPECT_EQ(r.exitCode, 0) << s.profile << ": " << r.err.toStdString();
        EXPECT_GE(r.lines().size(), 2) << s.profile;
    }
}

TEST(CliParse, AccessCodesAndKeyFilesAreUsed) {
    QTemporaryDir dir;
    // The key 349 is one digit longer than the 34 matched in the default test, so the phone number
    // gets one digit shorter: 00 349 515487 gives 515487.
    const QString keys =
        writeFile(dir, "keys.csv",
                  "Key_id,Key_Type,Key_Code,Name_a,Name_e,Cost,Cost_Type,Group_id\n"
                  "1,5,349,a,Spain/Madrid,2.5,0,2\n");
    const QString access = writeFile(dir, "acc.csv", "Acc_code,Acc_ext\n12,305\n");
    // The record is rebuilt with "12" in place of the two blanks in columns 13-14, which agrees
    // with the settings 13 and 2 for the access code. Cutting at 12 and resuming at 14 keeps all
    // later columns where they were.
    const CliRun r = runCli({"parse", "--keys", keys, "--access", access, "--set",
                             "CallFormat.AccessCode[1]=13", "--set", "CallFormat.AccessCode[2]=2",
                             "--set", "LineCount=1", "--now", "2015-06-10 12:00:00"},
                            kGeneralRecord.left(12) + "12" + kGeneralRecord.mid(14));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ASSERT_EQ(r.lines().size(), 1);
    const QJsonObject c = r.lines().first();
    EXPECT_EQ(c["Acc_code"].toInt(), 12);
    // Code 12 is listed with 305, which becomes the call's extension, while the 3 read from the
    // record moves to Acc_ext.
    EXPECT_EQ(c["Ext"].toInt(), 305);
    EXPECT_EQ(c["Acc_ext"].toInt(), 3);
    EXPECT_EQ(c["Key_id"].toInt(), 1);
    EXPECT_EQ(c["Phone"].toString(), QStringLiteral("515487"));
    EXPECT_EQ(c["Tariff"].toString(), QStringLiteral("2.5000"));
}

// The bad record comes first, so the one line of output also shows that decoding goes on after a
// drop.
TEST(CliParse, DroppedRecordIsReportedButNotAnError) {
    QByteArray bad = kGeneralRecord;
    bad.replace(" 1- 1-1999", "31- 6-2015");  // 31 June, same columns
    const CliRun r = runCli({"parse", "--now", "2015-06-10 12:00:00", "--set", "LineCount=1"},
                            bad + kGeneralRecord);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lines().size(), 1);
    EXPECT_TRUE(r.err.contains("dropped")) << r.err.toStdString();
}

// Each case must end with status 2 and have its message somewhere in the error text. The replay
// cases leave out one required option at a time, so the message has to name that option.
TEST(CliErrors, BadInputGetsOneLineAndStatusTwo) {
    QTemporaryDir dir;
    const QString badKeys =
        writeFile(dir, "bad.csv",
                  "Key_id,Key_Type,Key_Code,Name_a,Name_e,Cost,Cost_Type,Group_id\n"
                  "1,5,34,a,b,1,0,0\n2,5,\"44,a,b,1,0,0\n");
    // Well-formed JSON with a column that does not exist, whereas the next file breaks the JSON
    // syntax itself on its second line.
    const QString badRules = writeFile(dir, "bad.json", "[\n{\"Priority\": 1,\n\"Bogus\": 1}\n]");
    const QString brokenRules = writeFile(dir, "broken.json", "[\n{\"Priority\": 1,,}\n]");
    // A rule file without errors, so the cases using it can only fail on their call lines. Their
    // first bad input puts a good call before the broken one to show that lines are counted from
    // 1.
    const QString rules = writeFile(dir, "rules.json", "[{\"Priority\":1,\"Active\":1}]");
    const struct {
        QStringList args;
        QByteArray input;
        const char* message;
    } cases[] = {
        {{"parse", "--bogus"}, {}, "unknown option --bogus"},
        {{"parse", "--set", "NoSuchKey=1"}, {}, "unknown settings key"},
        {{"parse", "--set", "LineCount=x"}, {}, "LineCount"},
        {{"parse", "--profile", "Nope"}, {}, "unknown profile"},
        {{"parse", "/no/such/file"}, {}, "cannot read /no/such/file"},
        {{"parse", "--keys", badKeys}, {}, "line 3"},
        {{"parse", "--now", "2015-02-30 10:00:00"}, {}, "--now"},
        {{"rate"}, {}, "--rules"},
        {{"rate", "--rules", badRules}, {}, "unknown column \"Bogus\""},
        {{"rate", "--rules", brokenRules}, {}, "line 2"},
        {{"rate", "--rules", rules}, "{\"CallType\":5}\nnot json\n", "line 2"},
        {{"rate", "--rules", rules}, "{\"CallType\":5,\"Colour\":1}\n", "unknown field"},
        {{"round", "--mode", "2", "abc"}, {}, "not a number"},
        {{"hijri", "x"}, {}, "date number"},
        {{"replay", "--data-dir", "d", "--user", "u", "--password-file", "p"}, {}, "--raw"},
        {{"replay", "--raw", "r", "--user", "u", "--password-file", "p"}, {}, "--data-dir"},
        {{"replay", "--raw", "r", "--data-dir", "d", "--password-file", "p"}, {}, "--user"},
        {{"replay", "--raw", "r", "--data-dir", "d", "--user", "u"}, {}, "--password-file"},
        {{"replay", "--raw", "r", "--data-dir", "d", "--user", "u", "--password-file", "p", "--now",
          "yesterday"},
         {},
         "--now"},
        {{"frobnicate"}, {}, "unknown command"},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(c.args, c.input);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message))
            << c.args.join(' ').toStdString() << " -> " << r.err.toStdString();
    }
}

TEST(CliRate, CostsEveryLineAndReportsUncostableCalls) {
    QTemporaryDir dir;
    // The night range runs over midnight, from 22:00 to 06:00, and must take in 23:30. The file
    // also mixes the accepted forms: Amount as number and as text, Active as 1 and as true.
    const QString rules =
        writeFile(dir, "rules.json",
                  R"([{"Priority": 1, "Name_e": "night", "Item_2": true, "Operator_2": 3,
             "Value1_2": "22:00", "Value2_2": "06:00", "Func_id": 1, "Amount": -50, "Active": 1},
            {"Priority": 2, "Name_e": "all", "Func_id": 2, "Amount": "0", "Active": true}])");
    const QByteArray calls =
        "{\"CallType\":5,\"Date\":\"2015-06-10 23:30:00\",\"Dur\":61,\"Tariff\":\"1.5000\"}\n"
        "{\"CallType\":5,\"Date\":\"2015-06-10 12:00:00\",\"Dur\":61,\"Tariff\":\"1.5000\"}\n"
        "{\"CallType\":1,\"Date\":\"2015-06-10 12:00:00\",\"Dur\":61}\n";
    const CliRun r = runCli({"rate", "--rules", rules}, calls);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QList<QJsonObject> out = r.lines();
    ASSERT_EQ(out.size(), 3);
    // The tariff 1.5 less 50% is 0.75, and 61 seconds count as 2 units. The noon call below misses
    // the night rule and costs 2 x 1.5 = 3.
    EXPECT_EQ(out[0]["Cost"].toString(), QStringLiteral("1.5000"));  // 2 units at 0.75
    EXPECT_EQ(out[0]["Terms"].toInt(), 2);
    EXPECT_EQ(out[0]["Tariff"].toString(), QStringLiteral("0.7500"));
    EXPECT_EQ(out[1]["Cost"].toString(), QStringLiteral("3.0000"));
    EXPECT_EQ(out[2]["Cost"].toString(), QStringLiteral("0.0000"));

    // With its only rule inactive, the file loads but leaves the two outgoing calls without a
    // costing method.
    const QString inactive = writeFile(dir, "none.json", R"([{"Priority": 1, "Active": false}])");
    const CliRun none = runCli({"rate", "--rules", inactive}, calls);
    // Status 1 sets calls that could not be costed apart from the status 2 of bad input. Such
    // calls give an error with their input line number and no output line.
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.lines().size(), 1);  // the incoming call still costs 0
    EXPECT_TRUE(none.err.contains("line 1: Costing methods not defined."))
        << none.err.toStdString();
    EXPECT_TRUE(none.err.contains("line 2: Costing methods not defined."));
}

TEST(CliRate, ExplainAddsTheCostingTraceToEachLine) {
    QTemporaryDir dir;
    const QString rules =
        writeFile(dir, "rules.json",
                  R"([{"Priority": 1, "Name_e": "night", "Item_2": true, "Operator_2": 3,
             "Value1_2": "22:00", "Value2_2": "06:00", "Func_id": 1, "Amount": -50, "Active": 1},
            {"Priority": 2, "Name_e": "all", "Func_id": 2, "Amount": "0", "Active": true}])");
    const QByteArray calls =
        "{\"CallType\":5,\"Date\":\"2015-06-10 23:30:00\",\"Dur\":61,\"Tariff\":\"1.5000\"}\n"
        "{\"CallType\":5,\"Date\":\"2015-06-10 12:00:00\",\"Dur\":61,\"Tariff\":\"1.5000\"}\n"
        "{\"CallType\":1,\"Date\":\"2015-06-10 12:00:00\",\"Dur\":61}\n";
    const CliRun plain = runCli({"rate", "--rules", rules}, calls);
    const CliRun explained = runCli({"rate", "--explain", "--rules", rules}, calls);
    ASSERT_EQ(explained.exitCode, 0) << explained.err.toStdString();
    const QList<QJsonObject> out = explained.lines();
    ASSERT_EQ(out.size(), 3);
    ASSERT_EQ(plain.lines().size(), 3);
    QList<QStringList> kinds;
    for (qsizetype i = 0; i < out.size(); ++i) {
        // The line is the plain one plus its trace, which ends at the line's cost.
        QJsonObject line = out[i];
        // take() also removes the trace from the line, so that what remains can be compared with
        // the plain run's object.
        const QJsonArray trace = line.take(QStringLiteral("Trace")).toArray();
        EXPECT_EQ(line, plain.lines()[i]) << i;
        // Fatal, since the next check reads the last step.
        ASSERT_FALSE(trace.isEmpty());
        EXPECT_EQ(trace.last()[QLatin1String("Cost")].toString(), line["Cost"].toString());
        QStringList k;
        for (const QJsonValue& step : trace) {
            k << step[QLatin1String("Step")].toString();
            EXPECT_FALSE(step[QLatin1String("Text")].toString().isEmpty());
        }
        kinds << k;
    }
    // Both rules are listed although the first already decides this call, so the night and noon
    // traces have the same steps. The checks below rely on that order: rules at positions 2 and 3,
    // the decision at 4.
    EXPECT_EQ(kinds[0].join(u' '), QStringLiteral("key charging rule rule decision amount cost"));
    EXPECT_EQ(kinds[1], kinds[0]);
    EXPECT_EQ(kinds[2].join(u' '), QStringLiteral("key charging cost"));  // incoming

    // At noon the night rule fails on its time criterion and the second rule decides.
    const QJsonArray noon = out[1]["Trace"].toArray();
    const QJsonObject night = noon[2].toObject();
    EXPECT_EQ(night["Name_e"].toString(), QStringLiteral("night"));
    EXPECT_EQ(night["Result"].toString(), QStringLiteral("skipped"));
    // Item 2 is the criterion set by the _2 columns of the rule. It is the only one in use, so it
    // is the first entry in Criteria.
    EXPECT_EQ(night["FailedItem"].toInt(), 2);
    const QJsonObject time = night["Criteria"][0].toObject();
    EXPECT_EQ(time["Call"].toString(), QStringLiteral("12:00:00"));
    EXPECT_EQ(time["Result"].toString(), QStringLiteral("not met"));
    EXPECT_EQ(noon[3]["Result"].toString(), QStringLiteral("decided"));
    EXPECT_EQ(noon[4]["Priority"].toInt(), 2);
    EXPECT_EQ(out[0]["Trace"][4]["Text"].toString(),
              QStringLiteral("Priority 1 \"night\" applies Add percentage -50%: tariff 1.5000 -> "
                             "0.7500"));

    // A line with its trace reads back as a call line.
    EXPECT_EQ(runCli({"rate", "--rules", rules}, explained.out).out,
              runCli({"rate", "--rules", rules}, plain.out).out);
}

TEST(CliPipeline, ParseOutputFeedsRate) {
    const CliRun parsed =
        runCli({"parse", "--profile", "Meridian Normal", "--now", "2015-06-10 12:00:00",
                sourcePath("data/samples/meridian-normal.txt")});
    ASSERT_EQ(parsed.exitCode, 0);
    const CliRun rated =
        runCli({"rate", "--rules", sourcePath("data/samples/rules.json")}, parsed.out);
    ASSERT_EQ(rated.exitCode, 0) << rated.err.toStdString();
    // No call may get lost between the two commands, so the number of lines must agree.
    EXPECT_EQ(rated.lines().size(), parsed.lines().size());
    for (const QJsonObject& c : rated.lines()) EXPECT_TRUE(c.contains(QStringLiteral("Cost")));
}

TEST(CliHelpers, RoundAndHijri) {
    // Mode 2 takes 3.2 up to 3.5 and mode 1 cuts 3.99 to 3, while mode 9 leaves the value and only
    // pads it to four decimals. The hijri command picks its direction from the date itself, and
    // returns the impossible 30 February unchanged.
    const struct {
        QStringList args;
        const char* out;
    } cases[] = {
        {{"round", "--mode", "2", "3.2"}, "3.5000"},  {{"round", "--mode", "4", "2.5"}, "3.0000"},
        {{"round", "--mode", "1", "3.99"}, "3.0000"}, {{"round", "--mode", "9", "3.21"}, "3.2100"},
        {{"hijri", "20151212"}, "14370301"},          {{"hijri", "14360311"}, "20150101"},
        {{"hijri", "20150230"}, "20150230"},
    };
    for (const auto& c : cases) {
        const CliRun r = runCli(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(' ').toStdString();
        // Trimming drops the line end, which may differ between platforms.
        EXPECT_EQ(r.out.trimmed(), QByteArray(c.out)) << c.args.join(' ').toStdString();
    }
}

}  // namespace
