// Reports end to end: the real QuorvaneSvr with calls, keys and rules stored through it, and
// quorvane-cli report writing catalogue reports as a timer would run them: CSV values checked,
// PDF text read back with pdftotext, the first pages left as PNG pictures for a person to look
// at, and the exit codes of bad options and failures.
#include "process_support.h"
#include "program_server.h"

#include "client/client_settings.h"
#include "client/remote_data.h"
#include "client/server_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvane {
namespace {

const QString kAdmin = QStringLiteral("Admin");
// One password serves three places that must agree: programServer gets it, Admin logs in with it,
// and Folder writes it to the file that quorvane-cli reads.
const QString kAdminPassword = QStringLiteral("Adm1n-Pass");

// The helpers and main reach the server through this function, so the rows stored by one test stay
// visible to the tests after it.
ServerProcess& server() {
    return programServer(kAdminPassword);
}

// Runs SQL through the server as the administrator.
class Admin {
public:
    // Connects first, logs in second and builds RemoteData last, from the connection's
    // methodAdmin. A constructor cannot use the ASSERT macros, so a failed connection or login is
    // recorded and the body still runs on. Login_User can fail in two ways, as an error result or
    // as a plain false, and both are checked.
    Admin() {
        m_connection.setConnectTimeout(10000);
        m_connection.setCallTimeout(60000);
        EXPECT_TRUE(m_connection.connectWith({server().tcpPort(), 0, coLocal, {}, {}}));
        const Result<bool> in = m_connection.userSecurity()->Login_User(kAdmin, kAdminPassword);
        EXPECT_TRUE(in && *in);
        m_remote = std::make_unique<RemoteData>(*m_connection.methodAdmin());
    }
    // A failed statement ends this function but not its caller, since ASSERT_TRUE just returns
    // from the function it stands in. The SQL goes into the message because the seeding code sends
    // many statements.
    void exec(const QString& sql) {
        const Status s = m_remote->RemoteExec(sql);
        ASSERT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }

private:
    ServerConnection m_connection;
    // Declared after m_connection so that it is destroyed first: it was built on an object that
    // belongs to that connection.
    std::unique_ptr<RemoteData> m_remote;
};

// A client data folder pointing at the server, with the password in a file of its own.
class Folder {
public:
    // Writes the two things a command line run needs to log in: the connection settings under
    // --data-dir and the password file. QTemporaryDir deletes the folder with this object, so
    // reports written into it must be read before the test ends.
    Folder() {
        ClientSettings settings(m_dir.path() + u'/');
        EXPECT_TRUE(settings.setConnection({server().tcpPort(), 0, coLocal, {}, {}}).ok());
        writePasswordFile(passwordFile(), kAdminPassword);
    }
    // The trailing slash keeps this the same string that ClientSettings was given in the
    // constructor.
    QString path() const { return m_dir.path() + u'/'; }
    QString passwordFile() const { return m_dir.path() + QStringLiteral("/password"); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

struct CliRun {
    // Stays -2 when the program did not start or did not finish in time, and becomes -1 after a
    // crash. Neither can be mistaken for the exit codes 0, 1 and 2 that the tests expect.
    int code = -2;
    QString out;
    QString err;
};

// Runs the command line program to its end and collects both output streams. They are read after
// the exit, when QProcess has buffered all of the text.
CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QUORVANE_CLI_BIN), args);
    CliRun run;
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to be gone before the QProcess is destroyed. The run is
        // returned without its output, so a timeout shows as code -2 with empty texts.
        p.waitForFinished();
        return run;
    }
    run.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// Puts the login and output arguments that the report tests share in front of the options of the
// single case. The ending of the out path chooses the format: .pdf, .csv or .xlsx.
CliRun report(const Folder& folder, const QString& name, const QStringList& options,
              const QString& out) {
    return cli(QStringList{QStringLiteral("report"), name, QStringLiteral("--data-dir"),
                           folder.path(), QStringLiteral("--user"), kAdmin,
                           QStringLiteral("--password-file"), folder.passwordFile(),
                           QStringLiteral("--out"), out} +
               options);
}

// Runs an outside tool and returns its standard output. A tool that is missing, too slow or ends
// with a non-zero code gives an empty string, so a later search in the text fails and prints
// nothing.
QString program(const QString& name, const QStringList& args) {
    QProcess p;
    p.start(name, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads a CSV report as lines ended by CR LF. Empty pieces are skipped, which drops the one after
// the last line break, so the size is the header plus the rows. An unreadable file gives an empty
// list, which the caller's size check catches.
QStringList csvLines(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    // A byte order mark left in place would become part of the first column's name, and a search
    // for that header would miss it.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// The calls, names and rule are stored once for the whole suite, while googletest builds a new
// fixture object for each test, so the folder is fresh each time.
class ReportCli : public ::testing::Test {
protected:
    // Expected costs in the tests come from this data. Call 2 lasts 3725 seconds, which is 62
    // minutes and 5 seconds; 63 started minutes at 9 make 567. Call 3 lasts 61 seconds, so 2
    // minutes make 18, and the 10 seconds of call 5 cost one minute, 9.
    static void SetUpTestSuite() {
        Admin admin;
        // Every local, national and international call costs 9 a started minute.
        admin.exec(
            QStringLiteral("Insert Into Table_04 (Priority, Active, Func_id, Amount, "
                           "Name_e) Values (1, 1, 3, 9, 'Nine')"));
        // The Arabic name of extension 101 is what the PDF test looks for in its Arabic run.
        admin.exec(
            QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                           "(101, 0, 'وليد', 'Walid'), (102, 0, 'أحمد', 'Ahmad')"));
        const char* calls[] = {
            "(1, '2026-03-01 09:00:00', 1, 101, 40, Null)",    // incoming: cost 0
            "(2, '2026-03-02 10:00:00', 3, 101, 3725, Null)",  // local: 63 minutes, 567
            "(3, '2026-03-02 11:00:00', 5, 101, 61, Null)",    // international: 2 minutes, 18
            "(4, '2026-03-03 12:00:00', 4, 102, 125, 7)",      // invoiced
            "(5, '2026-03-04 13:00:00', 3, 102, 10, 0)",       // local: 9
        };
        // Each row above ends with its closing bracket. It is cut off here so that the phone and
        // tariff values, the same for all five calls, can follow: "(5, ..., 0)" becomes "(5, ...,
        // 0, '5551234', 1, 0)".
        for (const char* values : calls)
            admin.exec(QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, "
                                      "Duration, Invoice_id, Phone, Tariff, Tariff_Type) Values ") +
                       QString::fromLatin1(values).chopped(1) +
                       QStringLiteral(", '5551234', 1, 0)"));
    }
    Folder folder;
};

// Call 4 carries invoice 7 and must be left out. Calls 1 to 3 have a Null invoice and call 5 has
// 0, and both count as not billed.
TEST_F(ReportCli, NotBilledExtensionsAsCsvHoldEachCallsCost) {
    const QString out = folder.file(QStringLiteral("unbilled.csv"));
    const CliRun run = report(folder, QStringLiteral("Rep406"),
                              {QStringLiteral("--from"), QStringLiteral("2026-03-01"),
                               QStringLiteral("--to"), QStringLiteral("2026-03-31")},
                              out);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = csvLines(out);
    // The header and the four calls not invoiced (the seed's settings print calls of cost 0).
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    const QStringList header = lines[0].split(u',');
    // Columns are found by header name, so the test does not depend on their order. A missing
    // Call_id column would give empty ids through value() and fail the comparison below.
    const int cost = header.indexOf(QStringLiteral("Cost"));
    const int id = header.indexOf(QStringLiteral("Call_id"));
    ASSERT_GE(cost, 0);
    // Pairs each call with its cost as "id=cost", so a right cost on the wrong call also fails.
    // Lines are split at plain commas, which relies on no field before these two columns holding a
    // comma.
    QStringList costs;
    for (const QString& line : lines.mid(1))
        costs << line.split(u',').value(id) + u'=' + line.split(u',').value(cost);
    EXPECT_EQ(costs,
              (QStringList{"1.0000=0.0000", "2.0000=567.0000", "3.0000=18.0000", "5.0000=9.0000"}));
}

// No period is given, so the three rows are all the calls of extension 101, calls 1 to 3. The
// amount is searched as 567.00, since the PDF shows two decimals where the CSV has four.
TEST_F(ReportCli, QueryReportAsPdfInBothLanguagesReadsBack) {
    const QString pictures = QStringLiteral(QUORVANE_REPORT_PICTURES_DIR);
    QDir().mkpath(pictures);
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const QString out = folder.file(QStringLiteral("query-%1.pdf").arg(lang));
        const CliRun run = report(folder, QStringLiteral("Rep405"),
                                  {QStringLiteral("--lang"), lang, QStringLiteral("--ext"),
                                   QStringLiteral("101"), QStringLiteral("--criteria")},
                                  out);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("3 row(s)"))) << run.out.toStdString();
        // Arabic text in a PDF may come back as presentation forms, the joined shapes of the
        // letters. Compatibility normalization turns them into the ordinary letters, without which
        // the name would not match.
        const QString text = program(QStringLiteral("pdftotext"), {out, QStringLiteral("-")})
                                 .normalized(QString::NormalizationForm_KC);
        EXPECT_TRUE(text.contains(QStringLiteral("567.00"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("5551234"))) << text.toStdString();
        if (lang == u"ar") {
            EXPECT_TRUE(text.contains(QStringLiteral("وليد"))) << text.toStdString();
        }
        // With -singlefile the tool adds just .png to the given prefix, which makes
        // cli-Rep405-en.png and cli-Rep405-ar.png. The pictures go outside the temporary folder so
        // that they outlive the test, and their making does not decide its result.
        program(QStringLiteral("pdftoppm"),
                {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                 QStringLiteral("-singlefile"), QStringLiteral("-f"), QStringLiteral("1"), out,
                 pictures + QStringLiteral("/cli-Rep405-") + lang});
    }
}

// Checks that the reports run with typical options and leave a file; the contents of the workbooks
// are not read.
TEST_F(ReportCli, XlsxOfKeysAndAllReportsRun) {
    const struct {
        const char* name;
        QStringList options;
    } cases[] = {
        {"Rep400", {"--sort", "code"}},
        {"Rep401", {}},
        {"Rep402", {}},
        {"Rep403", {"--sort", "name"}},
        {"Rep404", {"--day", "2026-03-02"}},
        {"Rep406", {"--from", "2026-03-01", "--to", "2026-03-31", "--only-totals"}},
        {"Rep408", {"--detailed"}},
        {"Rep409", {"--types", "local,international"}},
        {"Rep120", {"--ext", "101", "--show-local"}},
        {"UserLog", {"--user-id", "1"}},
    };
    for (const auto& c : cases) {
        // The file is named after its report, so a file left by an earlier case cannot satisfy the
        // existence check.
        const QString out = folder.file(QString::fromLatin1(c.name) + QStringLiteral(".xlsx"));
        const CliRun run = report(folder, QString::fromLatin1(c.name), c.options, out);
        EXPECT_EQ(run.code, 0) << c.name << ": " << run.err.toStdString();
        EXPECT_TRUE(QFile::exists(out)) << c.name;
    }
}

// Code 2 stands for a command line that is refused, code 1 for a report that was tried and failed.
// The unknown report and the unknown option come without login arguments, so their messages must
// win over a missing login. The last case keeps the valid password file and changes the user name.
TEST_F(ReportCli, BadOptionsAndFailuresHaveTheirExitCodes) {
    const QString out = folder.file(QStringLiteral("x.pdf"));
    const struct {
        QStringList args;
        int code;
        const char* says;
    } cases[] = {
        {{"report", "Rep999"}, 2, "unknown report"},
        {{"report", "Rep406", "--data-dir", folder.path(), "--user", kAdmin, "--password-file",
          folder.passwordFile(), "--out", out, "--from", "1.3.2026"},
         2,
         "YYYY-MM-DD"},
        {{"report", "Rep406", "--data-dir", folder.path(), "--user", kAdmin, "--password-file",
          folder.passwordFile(), "--out", folder.file("x.doc")},
         2,
         ".pdf, .csv or .xlsx"},
        {{"report", "Rep400", "--bogus", "1"}, 2, "unknown option --bogus"},
        // A criterion the query refuses: the report fails with its message.
        {{"report", "Rep405", "--data-dir", folder.path(), "--user", kAdmin, "--password-file",
          folder.passwordFile(), "--out", out, "--duration", "abc"},
         1,
         "Incorrect duration."},
        // A wrong password: the server refuses.
        {{"report", "Rep401", "--data-dir", folder.path(), "--user", "Nobody", "--password-file",
          folder.passwordFile(), "--out", out},
         1,
         "quorvane-cli report: "},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(u' ').toStdString() << "\n"
                                    << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.says))) << run.err.toStdString();
        // Exactly one line break means the error is a single line, with no usage text or stray
        // warnings around it, which suits the log of a timer.
        EXPECT_EQ(run.err.count(u'\n'), 1) << run.err.toStdString();
    }
    // Help needs no login, ends with 0 and goes to standard output rather than to the error
    // stream.
    const CliRun help =
        cli({QStringLiteral("report"), QStringLiteral("Rep405"), QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--sort date|key|phone")));
}

// Month-end invoicing from the command line: the bulk window's path for a group of
// extensions of their own (700 and 701), each invoice printed to PDF; the other extensions'
// calls stay unbilled.
TEST_F(ReportCli, InvoicesGenerateBillsTheGroupAndPrintsEachInvoice) {
    Admin admin;
    // Call 700 is one local call of extension 700; calls 701 and 702 are both of extension 701, in
    // March and in February. No Invoice_id is given, so all three start unbilled.
    admin.exec(QStringLiteral(
        "Insert Into Calls (Call_id, Call_date, Call_type, Ext, Duration, Phone, Tariff, "
        "Tariff_Type) Values (700, '2026-03-10 10:00:00', 3, 700, 30, '5550000', 0, 0), "
        "(701, '2026-03-11 10:00:00', 5, 701, 61, '0044123', 0, 0), "
        "(702, '2026-02-11 10:00:00', 5, 701, 61, '0044123', 0, 0)"));
    // Hides the fixture's folder of the same name; both point at the same server.
    Folder folder;
    // The test does not create this directory, so the command has to make it before printing.
    const QString pdfs = folder.file(QStringLiteral("invoices"));
    const CliRun run =
        cli({QStringLiteral("invoices"), QStringLiteral("generate"), QStringLiteral("--ext"),
             QStringLiteral("700-701"), QStringLiteral("--from"), QStringLiteral("2026-03-01"),
             QStringLiteral("--to"), QStringLiteral("2026-03-31"), QStringLiteral("--data-dir"),
             folder.path(), QStringLiteral("--user"), kAdmin, QStringLiteral("--password-file"),
             folder.passwordFile(), QStringLiteral("--pdf"), pdfs});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.trimmed().toStdString(), "2 invoice(s) made for 2 extension(s)");
    // entryList sorts by name by default, so files.first() is the same invoice on every run; it
    // must be the one of extension 700.
    const QStringList files = QDir(pdfs).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();
    const QString text = program(QStringLiteral("pdftotext"),
                                 {QDir(pdfs).filePath(files.first()), QStringLiteral("-")});
    EXPECT_TRUE(text.contains(QStringLiteral("700"))) << text.toStdString();
    // February's call of 701 is outside the period; a second run finds nothing to bill.
    const CliRun again =
        cli({QStringLiteral("invoices"), QStringLiteral("generate"), QStringLiteral("--ext"),
             QStringLiteral("700-701"), QStringLiteral("--from"), QStringLiteral("2026-03-01"),
             QStringLiteral("--to"), QStringLiteral("2026-03-31"), QStringLiteral("--data-dir"),
             folder.path(), QStringLiteral("--user"), kAdmin, QStringLiteral("--password-file"),
             folder.passwordFile()});
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    // Finding nothing to bill is still a success with code 0. One extension is counted instead of
    // two: 701 keeps its February call unbilled, while 700 has none left.
    EXPECT_EQ(again.out.trimmed().toStdString(), "0 invoice(s) made for 1 extension(s)");
}

TEST_F(ReportCli, InvoicesAndHotelDbRefuseBadOptions) {
    Folder folder;
    // Added to the cases about ranges and periods so that they are refused for that reason and not
    // for a missing login.
    const QStringList login{QStringLiteral("--data-dir"),      folder.path(),
                            QStringLiteral("--user"),          kAdmin,
                            QStringLiteral("--password-file"), folder.passwordFile()};
    struct Case {
        const char* what;
        QStringList args;
        int code;
    };
    const Case cases[] = {
        {"no sub-command", {QStringLiteral("invoices")}, 2},
        {"two ranges",
         QStringList{QStringLiteral("invoices"), QStringLiteral("generate"),
                     QStringLiteral("--all"), QStringLiteral("--dept"), QStringLiteral("2")} +
             login,
         2},
        {"a period without its end",
         QStringList{QStringLiteral("invoices"), QStringLiteral("generate"),
                     QStringLiteral("--from"), QStringLiteral("2026-03-01")} +
             login,
         2},
        {"a reversed group",
         QStringList{QStringLiteral("invoices"), QStringLiteral("generate"),
                     QStringLiteral("--ext"), QStringLiteral("300-200")} +
             login,
         2},
        {"no login", {QStringLiteral("invoices"), QStringLiteral("generate")}, 2},
        {"hotel-db without a place", {QStringLiteral("hotel-db")}, 2},
    };
    // The cases share code 2 and need some error text, but no particular wording is required.
    for (const Case& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.code, c.code) << c.what << ": " << run.err.toStdString();
        EXPECT_FALSE(run.err.isEmpty()) << c.what;
    }
    // The stand-in hotel: made once, never overwritten.
    const QString hotel = folder.file(QStringLiteral("hotel.db"));
    const CliRun made = cli(
        {QStringLiteral("hotel-db"), QStringLiteral("--sqlite"), hotel, QStringLiteral("--demo")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    EXPECT_TRUE(made.out.contains(QStringLiteral("Kind=SQLite"))) << made.out.toStdString();
    // The same path again, now without --demo. The file exists already, so the command fails with
    // 1, the code of a failure, not with the 2 of a bad option.
    const CliRun twice = cli({QStringLiteral("hotel-db"), QStringLiteral("--sqlite"), hotel});
    EXPECT_EQ(twice.code, 1) << twice.out.toStdString();
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    // The application object is made before the tests and outlives the server's stop, because the
    // processes and connections are Qt objects.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The result is kept so that the server can be stopped before main returns, whether the tests
    // passed or failed.
    const int code = RUN_ALL_TESTS();
    quorvane::server().stop();
    return code;
}
