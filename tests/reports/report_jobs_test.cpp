// The catalogue's jobs on a real SQLite database: what each report's rows, calculated fields,
// filter and printed values come to, templates found by the language rule with their failure
// text, and the jobs written to files.
#include "reports/report_export.h"
#include "reports/report_jobs.h"

#include "report_db.h"

#include <QFile>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks compare std::string because googletest prints it readably when a check fails; toStdString
// gives UTF-8, so Arabic text survives the change.
std::string str(const QString& s) {
    return s.toStdString();
}

// Calls of extensions 101 and 102 in March 2015, with one rule pricing every local, national
// and international call at 9 a started minute (incoming calls cost 0 without rules).
class ReportJobs : public ReportDb {
protected:
    void SetUp() override {
        ReportDb::SetUp();
        // A fatal failure inside the base SetUp returns from that function alone, so it has to be
        // asked for here. Without this check the inserts below would run on a database that was
        // not set up.
        if (HasFatalFailure()) return;
        exec(
            QStringLiteral("Insert Into Table_04 (Priority, Active, Func_id, Amount, Name_e) "
                           "Values (1, 1, 3, 9, 'Nine')"));
        addDepartments();
        // The fields are id, date, call type, extension and seconds, then optionally tariff and
        // invoice number. At 9 a started minute call 2 costs 63 x 9 = 567, call 3 costs 2 x 9 = 18
        // and call 5 costs 9; the tests below rely on these amounts.
        addCalls({
            {1, "2015-03-01 09:00:00", 1, 101, 40},           // incoming: cost 0
            {2, "2015-03-02 10:00:00", 3, 101, 3725},         // local
            {3, "2015-03-02 11:00:00", 5, 101, 61},           // international
            {4, "2015-03-03 12:00:00", 4, 102, 125, "1", 7},  // invoiced
            {5, "2015-03-04 13:00:00", 3, 102, 10},           // local
        });
        // Invoice 7 owns call 4 above, while no call belongs to invoice 8; the detailed report has
        // to cope with both.
        exec(
            QStringLiteral("Insert Into Invoices (Invoice_id, Invoice_date, Ext, Cust_name, "
                           "Cost, Total_cost, Posted) Values (7, '2015-03-05', 102, 'Acme', 9, "
                           "9, 0), (8, '2015-03-06', 101, 'Empty', 0, 0, 1)"));
        // The context holds a pointer to the fixture's own database, so a job built from it must
        // not outlive the fixture.
        context.data = &data;
        context.settings.PrintZeroCost = false;
        context.settings.DateFormat = QStringLiteral("dd/mm/yyyy");
        context.settings.DateSeparator = QStringLiteral("/");
        context.settings.FirmName = QStringLiteral("Acme Hotel");
    }

    // Every row's calculated values and whether it is printed, as "v1|v2|..|printed".
    static QStringList rowsOf(const ReportJob& job) {
        // Goes through the job's hooks row by row: calculate gives the values, then printed
        // decides from the row and those values. Either may be unset, which means no calculated
        // values and a printed row. A printed row carries no mark; a suppressed one ends in " (not
        // printed)".
        QStringList out;
        for (int r = 0; r < job.source.rows.rowCount(); ++r) {
            const Result<QVariantList> values = job.source.calculate
                                                    ? job.source.calculate(r)
                                                    : Result<QVariantList>(QVariantList{});
            // The error text becomes the whole answer, so a comparison with the expected rows
            // shows what went wrong.
            if (!values) return {values.error()};
            QStringList parts;
            for (const QVariant& v : *values) parts << v.toString();
            const bool printed = !job.source.printed || job.source.printed(r, *values);
            out << parts.join(u'|') + (printed ? QString() : QStringLiteral(" (not printed)"));
        }
        return out;
    }

    ReportContext context;
};

TEST_F(ReportJobs, TheQueryCostsEachCallAndLeavesOutZeroCostsUnlessAsked) {
    CallsQueryCriteria criteria;
    criteria.extension = true;
    criteria.extensionText = QStringLiteral("101");
    criteria.printCriteria = true;
    Result<ReportJob> job = rep405Job(context, criteria);
    ASSERT_TRUE(job.ok()) << str(job.error());
    EXPECT_EQ(job->templateName, QStringLiteral("Rep405-2"));
    EXPECT_EQ(job->source.variables.value("FirmName").toString(), QStringLiteral("Acme Hotel"));
    EXPECT_TRUE(job->source.bandVisible.value("Cri"));
    EXPECT_FALSE(job->source.variables.value("Criteria").toString().isEmpty());
    const QStringList rows = rowsOf(*job);
    // Stops the test on a wrong count, because the checks below index rows 0 to 2.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(QStringLiteral("00:00:40|0.0000|"))) << str(rows[0]);
    EXPECT_TRUE(rows[0].endsWith(QStringLiteral("(not printed)")));
    // 3725 s is 1 h 2 min 5 s. After the duration come the cost and its split over call types 3, 4
    // and 5, so a local call repeats its cost in the first of these three and an international one
    // in the last.
    EXPECT_TRUE(rows[1].startsWith(QStringLiteral("01:02:05|567.0000|567.0000|0.0000|0.0000")))
        << str(rows[1]);
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("00:01:01|18.0000|0.0000|0.0000|18.0000")));

    // The job is built anew after the setting and the criteria change. Grouping moves it to the
    // other template and sets a group condition, and the incoming call of cost 0 is now printed.
    context.settings.PrintZeroCost = true;
    criteria.grouping = true;
    criteria.sort = CallsSort::Extension;
    job = rep405Job(context, criteria);
    ASSERT_TRUE(job.ok());
    EXPECT_EQ(job->templateName, QStringLiteral("Rep405-1"));
    EXPECT_FALSE(job->source.groupConditions.value("GroupHeader1").isEmpty());
    EXPECT_FALSE(rowsOf(*job)[0].endsWith(QStringLiteral("(not printed)")));

    // A criterion that does not check out is refused with its message.
    criteria.extensionText = QStringLiteral("abc");
    job = rep405Job(context, criteria);
    ASSERT_FALSE(job.ok());
    EXPECT_EQ(job.error(), QStringLiteral("Incorrect extension."));
}

TEST_F(ReportJobs, NotBilledExtensionsFillEachExtensionsTotals) {
    Rep406Selection selection{QDate(2015, 3, 1), QDate(2015, 3, 31), false};
    const Result<ReportJob> job = rep406Job(context, selection);
    ASSERT_TRUE(job.ok()) << str(job.error());
    EXPECT_EQ(job->templateName, QStringLiteral("Rep406-1"));
    const QStringList rows = rowsOf(*job);
    ASSERT_EQ(rows.size(), 4);  // the invoiced call is not listed
    // Row -1 asks for a tag outside the rows, as the title is; another row picks the extension
    // whose totals are wanted. Tags 201 to 205 hold durations by call type, 211 to 215 costs and
    // 220 their sum, so 213 is the local cost.
    const auto fill = [&](int tag, int row) {
        return job->source.fillTag(tag, QStringLiteral("From @ to @"), QStringLiteral("b"), row);
    };
    EXPECT_EQ(fill(200, -1), QStringLiteral("From 01/03/2015 to 31/03/2015"));
    // Rows of 101 come first: local 567, international 18.
    EXPECT_EQ(fill(213, 0), QStringLiteral("567.00"));
    EXPECT_EQ(fill(215, 0), QStringLiteral("18.00"));
    EXPECT_EQ(fill(220, 0), QStringLiteral("585.00"));
    EXPECT_EQ(fill(203, 0), QStringLiteral("01:02:05"));
    // The incoming call counts in no total: its duration is left out with its zero cost.
    EXPECT_EQ(fill(201, 0), QStringLiteral("00:00:00"));
    // Row 3 is the one unbilled call of 102: 10 s make one started minute, so the sum is 9.
    EXPECT_EQ(fill(220, 3), QStringLiteral("9.00"));
}

TEST_F(ReportJobs, DetailedInvoicesCarryTheirInvoiceBesideEachCall) {
    Rep408Selection selection;
    selection.calls = Rep408Calls::Detailed;
    selection.showLocal = true;
    context.settings.InvTail1 = QStringLiteral("Thank you");
    const Result<ReportJob> job = rep408Job(context, selection);
    ASSERT_TRUE(job.ok()) << str(job.error());
    EXPECT_EQ(job->templateName, QStringLiteral("Rep408-3"));
    const DataSet& rows = job->source.rows;
    // Invoice 8 (extension 101, department 2) has no call and keeps one row; invoice 7 has one.
    ASSERT_EQ(rows.rowCount(), 2);
    // Rows follow the department: 102 belongs to department 1, so invoice 7 comes ahead of invoice
    // 8. The prefix Inv_ keeps the invoice's columns apart from the call's columns of the same
    // name.
    EXPECT_EQ(rows.value(0, u"Inv_Invoice_id").toInt(), 7);
    EXPECT_EQ(rows.value(0, u"Call_id").toInt(), 4);
    EXPECT_EQ(rows.value(1, u"Inv_Invoice_id").toInt(), 8);
    EXPECT_TRUE(rows.value(1, u"Call_id").isNull());
    EXPECT_EQ(job->source.variables.value("T1").toString(), QStringLiteral("Thank you"));
    EXPECT_TRUE(job->source.variables.value("ShowLocal").toBool());
}

TEST_F(ReportJobs, InvoicePrintFillsItsFooterAndExtraTags) {
    // With extra cost type 1, tag 200 shows the name followed by a colon. An empty first tail line
    // leaves tag 210 empty, and the blanks round the second are trimmed for tag 211.
    context.settings.ExtraCostType = 1;
    context.settings.ExtraName = QStringLiteral("Service");
    context.settings.InvTail1.clear();
    context.settings.InvTail2 = QStringLiteral("  Paid  ");
    const Result<ReportJob> job = rep407Job(context, 7, false);
    ASSERT_TRUE(job.ok()) << str(job.error());
    EXPECT_EQ(job->source.variables.value("inv.Cust_name").toString(), QStringLiteral("Acme"));
    ASSERT_EQ(job->source.rows.rowCount(), 1);
    const auto fill = [&](int tag) { return job->source.fillTag(tag, QStringLiteral("x"), {}, 0); };
    EXPECT_EQ(fill(200), QStringLiteral("Service:"));
    EXPECT_EQ(fill(210), QString());
    EXPECT_EQ(fill(211), QStringLiteral("Paid"));
    // There is no invoice 99, so the job is refused rather than built without an invoice.
    EXPECT_FALSE(rep407Job(context, 99, false).ok());
}

TEST_F(ReportJobs, UsageRateSumsEachExtensionsHours) {
    // Left at its defaults the selection takes every extension and call type without a period, so
    // the incoming and the invoiced call count here too.
    Rep409Selection selection;
    const Result<ReportJob> job = rep409Job(context, selection);
    ASSERT_TRUE(job.ok()) << str(job.error());
    // 101: 40 + 3725 + 61 s = 1 h 03 min, rounds down; 102: 135 s, 0 h.
    EXPECT_EQ(rowsOf(*job), (QStringList{"1|Walid", "0|Ahmad"}));
}

TEST_F(ReportJobs, CostQueryAndDayReportsName) {
    // The dates are whole numbers in the form yyyymmdd and both ends count; this range of one day
    // leaves out the incoming call of 1 March.
    Result<ReportJob> job = rep120Job(context, 101, true, 20150302, 20150302, false);
    ASSERT_TRUE(job.ok()) << str(job.error());
    EXPECT_EQ(rowsOf(*job),
              (QStringList{"01:02:05|567.0000|Local", "00:01:01|18.0000|International"}));
    job = rep404Job(context, QDate(2015, 3, 2));
    ASSERT_TRUE(job.ok()) << str(job.error());
    EXPECT_EQ(job->source.fillTag(200, QStringLiteral("Calls of @"), {}, -1),
              QStringLiteral("Calls of 02/03/2015"));
    // Of that day's two calls only call 2 is local, so tag 203 shows its 3725 s alone.
    EXPECT_EQ(job->source.fillTag(203, {}, {}, -1), QStringLiteral("01:02:05"));
}

// Writes a one-band template file.
void writeTemplate(const QString& path) {
    // A failed ASSERT leaves this helper only, not the calling test. The file is flushed and
    // closed when f goes out of scope, so the caller can load it at once.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(R"({"format": 1, "bands": [{"kind": "detail", "height": 5,
        "objects": [{"box": [0, 0, 80, 5], "text": "[db.Ext] [db.Cost #,0.00]"}]}]})");
}

TEST_F(ReportJobs, TemplatesAreFoundByLanguageAndTheirAbsenceIsSaid) {
    CallsQueryCriteria criteria;
    const Result<ReportJob> job = rep405Job(context, criteria);
    ASSERT_TRUE(job.ok()) << str(job.error());
    QTemporaryDir reports;
    // Only the template without suffix: English falls back to it.
    Result<ReportDocument> doc = prepareReport(*job, reports.path(), Language::English);
    // The folder is still empty, so loading fails; the message names the folder and the template
    // without language suffix or file extension.
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), QStringLiteral("Can't load report file.\n") + reports.path() +
                               QStringLiteral("/Rep405-2"));
    writeTemplate(reports.filePath(QStringLiteral("Rep405-2.qrt")));
    doc = prepareReport(*job, reports.path(), Language::English);
    ASSERT_TRUE(doc.ok()) << str(doc.error());
    EXPECT_EQ(doc->rowsPrinted, 4);  // the incoming call of cost 0 is not printed

    // The file of rows: the calculated Cost replaces the stored one, once.
    const QString csv = reports.filePath(QStringLiteral("calls.csv"));
    // This call and the PDF one below differ in nothing but the path, so its ending decides the
    // form of the file.
    ASSERT_TRUE(saveReport(*doc, job->source, job->title, csv).ok());
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString header = QString::fromUtf8(f.readLine()).trimmed();
    // The commas on both sides keep longer column names that end in the same word out of the
    // count.
    EXPECT_EQ(header.count(QStringLiteral(",Cost,")), 1) << str(header);
    EXPECT_TRUE(header.endsWith(QStringLiteral("DurStr,C3,C4,C5,TypeName,KeyName,UserName")));
    ASSERT_TRUE(
        saveReport(*doc, job->source, job->title, reports.filePath(QStringLiteral("calls.pdf")))
            .ok());

    // The user log's own rule: "e" before the name, no fall-back.
    const Result<ReportJob> log = userLogJob(context, 1, 0, 0);
    ASSERT_TRUE(log.ok()) << str(log.error());
    writeTemplate(reports.filePath(QStringLiteral("UserLog.qrt")));
    // English looks for eUserLog.qrt, which is absent, and must not take UserLog.qrt; Arabic takes
    // just that file.
    EXPECT_FALSE(prepareReport(*log, reports.path(), Language::English).ok());
    EXPECT_TRUE(prepareReport(*log, reports.path(), Language::Arabic).ok());
}

}  // namespace
}  // namespace quorvane
