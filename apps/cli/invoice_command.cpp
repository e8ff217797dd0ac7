// The invoices command: bulk generation through the server, each invoice printed to PDF.
#include "invoice_command.h"

#include "command_options.h"

#include "client/host/capture_host.h"
#include "client/host/client_app.h"
#include "client/invoice_run.h"
#include "reports/report_jobs.h"

#include <QDir>

namespace quorvane {

namespace {

using cli::Args;
using cli::BadOption;
using cli::kExitBadOption;
using cli::kExitFailed;
using cli::printLine;

// Runs bulk invoicing from the command line, from the words typed to one PDF per invoice. Options
// are checked and turned into a request first, then the session is opened and the user's right is
// checked, and only then are invoices generated. Printing comes last and works from the invoice
// numbers in the outcome, so a print that fails does not undo an invoice. Bad options are thrown
// as BadOption and caught at the end of runInvoicesCommand; other failures are printed and
// reflected in the exit code.
const char kUsage[] =
    "usage: quorvane-cli invoices generate [--all | --ext FROM-TO | --dept N]\n"
    "                          [--from YYYY-MM-DD --to YYYY-MM-DD] --data-dir DIR --user NAME\n"
    "                          --password-file FILE [--lang en|ar] [--pdf FOLDER]\n";

// Only prints; the caller still has to return or set the exit status.
void fail(const QString& message) {
    printLine(stderr, QStringLiteral("quorvane-cli invoices: ") + message);
}

// Builds the request from the options alone, before any session exists. Choices that were not
// given leave the matching members as BulkInvoiceRequest sets them, which is also how --all works:
// it is counted below but stores nothing.
BulkInvoiceRequest requestOf(const Args& a) {
    BulkInvoiceRequest request;
    // Each choice counts as 0 or 1, so --all with --dept 3 makes 2 and is refused, while no choice
    // at all is accepted.
    const int ranges = int(a.flag("--all")) + int(a.has("--ext")) + int(a.has("--dept"));
    if (ranges > 1) throw BadOption{QStringLiteral("give one of --all, --ext and --dept")};
    if (a.has("--ext")) {
        const auto [from, to] = a.range("--ext");
        // ok2 starts as true because a single number never reaches the second conversion: "--ext
        // 205" gives first and last both 205.
        bool ok1 = false, ok2 = true;
        const qint64 first = from.toLongLong(&ok1);
        const qint64 last = to.isEmpty() ? first : to.toLongLong(&ok2);
        // Equal ends are allowed; "210-205" is refused because the last number lies below the
        // first.
        if (!ok1 || !ok2 || last < first)
            throw BadOption{QStringLiteral("--ext expects N or FROM-TO (FROM <= TO)")};
        request.range = BulkRange::group(first, last);
    } else if (a.has("--dept")) {
        request.range = BulkRange::ofDepartment(a.number("--dept"));
    }
    // Differs only when exactly one of the two is given, so the block below can rely on having
    // both.
    if (a.has("--from") != a.has("--to"))
        throw BadOption{QStringLiteral("--from and --to go together")};
    if (a.has("--from")) {
        const QDate from = a.date("--from"), to = a.date("--to");
        if (from > to) throw BadOption{QStringLiteral("--from is after --to")};
        request.period = InvoicePeriod{from, to};
    }
    // The invoice date is today by the clock of the machine that runs the command, independent of
    // the period billed.
    request.date = QDate::currentDate();
    request.language = a.choice<Language>(
        "--lang", {{"en", Language::English}, {"ar", Language::Arabic}}, Language::English);
    return request;
}

}  // namespace

int runInvoicesCommand(const QStringList& args) {
    // Without "generate" as the first word nothing is run. The same usage text is an answer with
    // code 0 when --help is among the words, and an error with code 2 when it is not.
    if (args.isEmpty() || args.first() != u"generate") {
        const bool help = args.contains(QStringLiteral("--help"));
        printLine(help ? stdout : stderr, QString::fromLatin1(kUsage));
        return help ? 0 : kExitBadOption;
    }
    try {
        const Args a(args.mid(1),
                     {"--ext", "--dept", "--from", "--to", "--data-dir", "--user",
                      "--password-file", "--lang", "--pdf"},
                     {"--all"});
        // An absent option and one with an empty value both read as empty, so this one test covers
        // both.
        for (const char* needed : {"--data-dir", "--user", "--password-file"})
            if (a.value(needed).isEmpty())
                throw BadOption{QStringLiteral("invoices needs %1").arg(QLatin1String(needed))};
        const BulkInvoiceRequest request = requestOf(a);
        const QString pdfFolder = a.value("--pdf");
        // The folder is made before the session is opened, so a path that cannot be created ends
        // the run while there are still no invoices.
        if (a.has("--pdf") && !QDir().mkpath(pdfFolder))
            throw BadOption{QStringLiteral("--pdf: cannot make the folder %1").arg(pdfFolder)};

        ClientApp app(a.value("--data-dir"));
        if (const Status s =
                beginCaptureSession(app, a.value("--user"), a.value("--password-file"));
            !s) {
            fail(s.error());
            return kExitFailed;
        }
        // The same right the bulk generation window asks before it opens.
        if (!app.rights().HasPermission(QStringLiteral("Inv_Gen"), QStringLiteral("Open"))) {
            fail(QStringLiteral("user %1 may not generate invoices (the \"Open\" right on "
                                "\"Inv_Gen\")")
                     .arg(a.value("--user")));
            return kExitFailed;
        }
        // Progress goes to standard error for the first, the last and every hundredth extension:
        // of 250, that is 1, 100, 200 and 250. Standard output is left to the summary line.
        const Result<BulkInvoiceOutcome> outcome =
            generateInvoices(*app.remote(), request, [](int n, int m) {
                if (n == 1 || n == m || n % 100 == 0)
                    printLine(stderr, QStringLiteral("extension %1 of %2").arg(n).arg(m));
                return true;
            });
        // A failed result carries no outcome at all. A run that stopped part-way comes back as an
        // outcome with its error text set, and is handled further down.
        if (!outcome) {
            fail(outcome.error());
            return kExitFailed;
        }
        // Calls that could not be billed are listed but leave the exit code as it is.
        for (const QString& e : outcome->callErrors)
            printLine(stderr, QStringLiteral("not billed: ") + e);
        printLine(stdout, QStringLiteral("%1 invoice(s) made for %2 extension(s)")
                              .arg(outcome->numbers.size())
                              .arg(outcome->extensions));
        // From here on failures are remembered instead of returned, so that one of them does not
        // keep the remaining invoices from being printed.
        int status = 0;
        // No return here: the invoices made before the stop are in the numbers and still get their
        // PDFs.
        if (!outcome->error.isEmpty()) {
            fail(QStringLiteral("stopped: ") + outcome->error);
            status = kExitFailed;
        }
        if (a.has("--pdf")) {
            ReportContext context;
            context.data = app.data();
            context.settings = app.setup();
            context.language = request.language;
            for (const qint64 number : outcome->numbers) {
                // Each file is named after its invoice number, for example 1042.pdf, which lets an
                // error line below point to the invoice.
                const QString file = QDir(pdfFolder).filePath(QString::number(number) + ".pdf");
                const Result<ReportJob> job = rep407Job(context, number, true);
                // A job that could not be built is turned into a failure of the writer's result
                // type, so the single check below covers both steps.
                const Result<StreamedReport> written =
                    job ? writeJobFile(*job, reportsFolder(), request.language, file)
                        : Result<StreamedReport>::failure(job.error());
                if (!written) {
                    // Line breaks in the error are replaced with spaces to keep one output line
                    // per failed file.
                    fail(file + QStringLiteral(": ") +
                         QString(written.error()).replace(u'\n', u' '));
                    status = kExitFailed;
                }
            }
        }
        return status;
    } catch (const BadOption& e) {
        fail(e.message);
        return kExitBadOption;
    }
}

}  // namespace quorvane
