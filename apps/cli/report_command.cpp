// The report command: options to a report job, the job to a file.
#include "report_command.h"

#include "command_options.h"

#include "client/host/capture_host.h"
#include "client/host/client_app.h"
#include "reports/report_jobs.h"

#include <QDate>
#include <QHash>

#include <cstdio>
#include <functional>

namespace quorvane {

namespace {

using cli::Args;
using cli::BadOption;
using cli::kExitBadOption;
using cli::kExitFailed;
using cli::printLine;

// One report of the command line: its options and how they make its job.
struct ReportCommand {
    // Matched without regard to case against the first argument, and printed in the list of
    // reports.
    const char* name;
    // Options that take a value; runReportCommand adds the ones shared by all reports to a copy of
    // this list before parsing.
    QStringList valued;
    QStringList flags;
    // Printed after the common usage text and decoded as UTF-8. It repeats what the option lists
    // and the job accept, so the three must change together.
    const char* help;
    // Turns parsed options into a job. A bad selection is thrown as BadOption and ends with exit
    // code 2; a returned failure ends with 1.
    std::function<Result<ReportJob>(const ReportContext&, const Args&)> job;
};

// The order is a contract: callTypesOf uses a name's place as the slot in its array, and Rep405
// reads slots 0 to 4 by number. Reordering the names would silently swap call types.
const QStringList kCallTypeNames{"incoming", "internal", "local", "national", "international"};

// Starts with five false slots and sets one for each name given: "local, national" sets slots 2
// and 3. An absent option leaves all five false, and empty parts are skipped, so "incoming,,local"
// reads as two names.
std::array<bool, 5> callTypesOf(const Args& a, const char* name) {
    std::array<bool, 5> types{};
    if (!a.has(name)) return types;
    for (const QString& t : a.value(name).split(u',', Qt::SkipEmptyParts)) {
        // Spaces around a name are dropped but case counts: "Local" is not found, gives -1 and is
        // refused.
        const qsizetype i = kCallTypeNames.indexOf(t.trimmed());
        if (i < 0)
            throw BadOption{QStringLiteral("%1: unknown call type \"%2\" (one of %3)")
                                .arg(QLatin1String(name), t, kCallTypeNames.join(u", "))};
        types[i] = true;
    }
    return types;
}

// Builds the table that drives the command: lookup, help and parsing all read it, so a report is
// added by adding an entry. Its order is the order of the names in the help and error lists.
QList<ReportCommand> commands() {
    // Read once and copied into the lambdas that use it, which run after this function has
    // returned. Both ends of Rep406 therefore default to the same day even when midnight passes in
    // between.
    const QDate today = QDate::currentDate();
    return {
        {"Rep400",
         {"--range", "--sort"},
         {},
         "  --range all|incoming|internal|local|national|international   (default all)\n"
         "  --sort none|arabic|english|code|group                         (default none)\n",
         [](const ReportContext& c, const Args& a) {
             Rep400Selection s;
             // The option's text is mapped to an enum value; the last argument is what an absent
             // option gives, and it must agree with the default named in the help text above.
             s.range = a.choice<Rep400Range>("--range",
                                             {{"all", Rep400Range::All},
                                              {"incoming", Rep400Range::Incoming},
                                              {"internal", Rep400Range::Internal},
                                              {"local", Rep400Range::Local},
                                              {"national", Rep400Range::National},
                                              {"international", Rep400Range::International}},
                                             Rep400Range::All);
             s.sort = a.choice<Rep400Sort>("--sort",
                                           {{"none", Rep400Sort::NoSort},
                                            {"arabic", Rep400Sort::ArabicName},
                                            {"english", Rep400Sort::EnglishName},
                                            {"code", Rep400Sort::Code},
                                            {"group", Rep400Sort::Group}},
                                           Rep400Sort::NoSort);
             return rep400Job(c, s);
         }},
        {"Rep401",
         {"--sort"},
         {},
         "  --sort code|description   (default code)\n",
         [](const ReportContext& c, const Args& a) {
             return rep401Job(c, a.choice<Rep401Sort>("--sort",
                                                      {{"code", Rep401Sort::AccessCode},
                                                       {"description", Rep401Sort::Description}},
                                                      Rep401Sort::AccessCode));
         }},
        {"Rep402",
         {},
         {},
         "  (no options)\n",
         [](const ReportContext& c, const Args&) { return rep402Job(c); }},
        {"Rep403",
         {"--sort"},
         {},
         "  --sort ext|name|dept   (default ext)\n",
         [](const ReportContext& c, const Args& a) {
             return rep403Job(c, a.choice<Rep403Sort>("--sort",
                                                      {{"ext", Rep403Sort::ExtNumber},
                                                       {"name", Rep403Sort::UserName},
                                                       {"dept", Rep403Sort::DeptNumber}},
                                                      Rep403Sort::ExtNumber));
         }},
        {"Rep404",
         {"--day"},
         {},
         "  --day YYYY-MM-DD   (default today)\n",
         [today](const ReportContext& c, const Args& a) {
             return rep404Job(c, a.date("--day", today));
         }},
        {"Rep405",
         {"--from", "--to", "--time-from", "--time-to", "--types", "--city-key", "--country-key",
          "--phone", "--duration", "--trunk", "--ext", "--user-ext", "--code-a", "--code-b",
          "--dept", "--sort"},
         {"--unanswered", "--group", "--criteria"},
         "  --from YYYY-MM-DD --to YYYY-MM-DD      calls of these days\n"
         "  --time-from HH:MM --time-to HH:MM      calls between these times of day\n"
         "  --types incoming,internal,local,national,international\n"
         "  --unanswered                           calls not answered\n"
         "  --city-key CODE --country-key CODE     national / international calls of one key\n"
         "  --phone DIGITS                         numbers beginning with these digits\n"
         "  --duration A[-B]  --trunk A[-B]        seconds / trunk numbers\n"
         "  --ext LIST                             extensions such as 101,105-110\n"
         "  --user-ext A[-B]                       the extensions of users\n"
         "  --code-a TEXT --code-b TEXT --dept N\n"
         "  --sort date|key|phone|trunk|ext|user|code-a|code-b   (default date)\n"
         "  --group     group by the sorting        --criteria   print the criteria line\n",
         [](const ReportContext& c, const Args& a) {
             // Many conditions are a switch with its values beside it. The values are read even
             // for options not given, so the switch, set from a.has, is what tells whether a
             // condition was asked for.
             CallsQueryCriteria q;
             // Either end alone turns the date condition on. Unlike Rep406, no fallback day is
             // passed for an end left out.
             if (a.has("--from") || a.has("--to")) {
                 q.date = true;
                 q.dateFrom = dateNumber(a.date("--from"));
                 q.dateTo = dateNumber(a.date("--to"));
             }
             if (a.has("--time-from") || a.has("--time-to")) {
                 q.time = true;
                 q.timeFrom = a.value("--time-from");
                 q.timeTo = a.value("--time-to");
             }
             const std::array<bool, 5> types = callTypesOf(a, "--types");
             q.incoming = types[0];
             q.internal = types[1];
             q.local = types[2];
             // A key implies its call type: --types local with --city-key selects local and
             // national calls, and --city-key alone selects national ones without --types being
             // given.
             q.national = types[3] || a.has("--city-key");
             q.international = types[4] || a.has("--country-key");
             q.notAnswered = a.flag("--unanswered");
             q.cityKey = a.has("--city-key");
             q.cityKeyCode = a.value("--city-key");
             q.countryKey = a.has("--country-key");
             q.countryKeyCode = a.value("--country-key");
             q.phone = a.has("--phone");
             q.phoneText = a.value("--phone");
             q.duration = a.has("--duration");
             // Both ends come back together and std::tie spreads them over the two fields, so the
             // fields must be named in the order from, then to.
             std::tie(q.durationFrom, q.durationTo) = a.range("--duration");
             q.trunk = a.has("--trunk");
             std::tie(q.trunkFrom, q.trunkTo) = a.range("--trunk");
             q.extension = a.has("--ext");
             q.extensionText = a.value("--ext");
             q.user = a.has("--user-ext");
             std::tie(q.userFirst, q.userSecond) = a.range("--user-ext");
             q.codeA = a.has("--code-a");
             q.codeAText = a.value("--code-a");
             q.codeB = a.has("--code-b");
             q.codeBText = a.value("--code-b");
             q.department = a.has("--dept");
             q.departmentNumber = a.value("--dept");
             q.sort = a.choice<CallsSort>("--sort",
                                          {{"date", CallsSort::DateTime},
                                           {"key", CallsSort::Key},
                                           {"phone", CallsSort::Phone},
                                           {"trunk", CallsSort::Trunk},
                                           {"ext", CallsSort::Extension},
                                           {"user", CallsSort::User},
                                           {"code-a", CallsSort::CodeA},
                                           {"code-b", CallsSort::CodeB}},
                                          CallsSort::DateTime);
             q.grouping = a.flag("--group");
             q.printCriteria = a.flag("--criteria");
             return rep405Job(c, q);
         }},
        {"Rep406",
         {"--from", "--to"},
         {"--only-totals"},
         "  --from YYYY-MM-DD --to YYYY-MM-DD   (default today)   --only-totals\n",
         [today](const ReportContext& c, const Args& a) {
             // The braces fill the selection by position, so the order is first day, last day,
             // totals flag. --from 2024-03-01 alone runs from that day to today.
             return rep406Job(c, Rep406Selection{a.date("--from", today), a.date("--to", today),
                                                 a.flag("--only-totals")});
         }},
        {"Rep407",
         {"--invoice"},
         {"--show-local"},
         "  --invoice N   --show-local\n",
         [](const ReportContext& c, const Args& a) {
             // Tested first so that a missing option gets its own message instead of whatever
             // number makes of an absent value.
             if (!a.has("--invoice")) throw BadOption{QStringLiteral("Rep407 needs --invoice N")};
             return rep407Job(c, a.number("--invoice"), a.flag("--show-local"));
         }},
        {"Rep408",
         {"--invoices", "--exts", "--customer", "--from", "--to", "--dept"},
         {"--posted", "--unposted", "--detailed", "--show-local"},
         "  one range: --invoices A-B | --exts A-B | --customer NAME | --from/--to YYYY-MM-DD |\n"
         "             --dept N        (default: all departments)\n"
         "  --posted | --unposted      (default all)   --detailed   --show-local\n",
         [](const ReportContext& c, const Args& a) {
             Rep408Selection s;
             // Counts the kinds of range asked for. Each block below also overwrites s.range, so
             // without the count the last block would win unnoticed: --exts with --dept would end
             // as Department.
             int ranges = 0;
             if (a.has("--invoices")) {
                 s.range = Rep408Range::InvoiceGroup;
                 std::tie(s.invoiceFrom, s.invoiceTo) = a.range("--invoices");
                 ++ranges;
             }
             if (a.has("--exts")) {
                 s.range = Rep408Range::ExtensionGroup;
                 std::tie(s.extFrom, s.extTo) = a.range("--exts");
                 ++ranges;
             }
             if (a.has("--customer")) {
                 s.range = Rep408Range::Customer;
                 s.customer = a.value("--customer");
                 ++ranges;
             }
             // --from and --to together are one range and add one to the count, so giving both is
             // not refused.
             if (a.has("--from") || a.has("--to")) {
                 s.range = Rep408Range::DateRange;
                 s.from = a.date("--from");
                 s.to = a.date("--to");
                 ++ranges;
             }
             if (a.has("--dept")) {
                 s.range = Rep408Range::Department;
                 s.department = a.value("--dept");
                 ++ranges;
             }
             // Zero is allowed: s.range then keeps the value that Rep408Selection starts with.
             if (ranges > 1) throw BadOption{QStringLiteral("Rep408 takes one range")};
             if (a.flag("--posted") && a.flag("--unposted"))
                 throw BadOption{QStringLiteral("--posted and --unposted exclude each other")};
             // The two flags together were refused above, so the order of these tests does not
             // matter; neither flag gives All.
             s.posting = a.flag("--posted")     ? Rep408Posting::Posted
                         : a.flag("--unposted") ? Rep408Posting::Unposted
                                                : Rep408Posting::All;
             s.calls = a.flag("--detailed") ? Rep408Calls::Detailed : Rep408Calls::Totals;
             s.showLocal = a.flag("--show-local");
             return rep408Job(c, s);
         }},
        {"Rep409",
         {"--types", "--exts", "--from", "--to"},
         {},
         "  --types incoming,internal,local,national,international   (default every type)\n"
         "  --exts A[-B]   (default all extensions)   --from/--to YYYY-MM-DD\n",
         [](const ReportContext& c, const Args& a) {
             Rep409Selection s;
             // Without --types this array is all false, the state the help text describes as every
             // type.
             s.callTypes = callTypesOf(a, "--types");
             // The switch is the reverse of the option: giving --exts turns allExtensions off and
             // makes the two ends count.
             s.allExtensions = !a.has("--exts");
             std::tie(s.extFrom, s.extTo) = a.range("--exts");
             s.dateRange = a.has("--from") || a.has("--to");
             s.from = a.date("--from");
             s.to = a.date("--to");
             return rep409Job(c, s);
         }},
        {"Rep120",
         {"--ext", "--from", "--to"},
         {"--show-local"},
         "  --ext N   [--from YYYY-MM-DD --to YYYY-MM-DD]   --show-local\n",
         [](const ReportContext& c, const Args& a) {
             if (!a.has("--ext")) throw BadOption{QStringLiteral("Rep120 needs --ext N")};
             const bool period = a.has("--from") || a.has("--to");
             return rep120Job(c, static_cast<int>(a.number("--ext")), period,
                              dateNumber(a.date("--from")), dateNumber(a.date("--to")),
                              a.flag("--show-local"));
         }},
        {"UserLog",
         {"--user-id", "--from", "--to"},
         {},
         "  --user-id N   [--from YYYY-MM-DD] [--to YYYY-MM-DD]\n",
         [](const ReportContext& c, const Args& a) {
             if (!a.has("--user-id")) throw BadOption{QStringLiteral("UserLog needs --user-id N")};
             return userLogJob(c, static_cast<int>(a.number("--user-id")),
                               dateNumber(a.date("--from")), dateNumber(a.date("--to")));
         }},
    };
}

// Ends with a line break because the list of reports or a report's own options are appended
// directly. It is decoded as Latin-1, so keep it to plain ASCII.
const char kCommonHelp[] =
    "usage: quorvane-cli report NAME --data-dir DIR --user NAME --password-file FILE\n"
    "                           [--lang en|ar] [options] --out FILE.pdf|FILE.csv|FILE.xlsx\n";

}  // namespace

int runReportCommand(const QStringList& args) {
    // Constant and alive to the end of the function: command points into this list, and changing
    // it could leave that pointer dangling.
    const QList<ReportCommand> all = commands();
    QStringList names;
    for (const ReportCommand& c : all) names << QLatin1String(c.name);
    // No report name was given. Asked for with --help, the usage goes to standard output with exit
    // code 0; otherwise the same text goes to standard error and counts as a bad option.
    if (args.isEmpty() || args.first().startsWith(u"--")) {
        printLine(
            args.contains(QStringLiteral("--help")) ? stdout : stderr,
            QString::fromLatin1(kCommonHelp) + QStringLiteral("reports: ") + names.join(u' '));
        return args.contains(QStringLiteral("--help")) ? 0 : kExitBadOption;
    }
    const ReportCommand* command = nullptr;
    // The loop runs on after a match, so names in the table must differ by more than case, or the
    // later entry would be taken. "rep405" finds Rep405.
    for (const ReportCommand& c : all)
        if (args.first().compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) command = &c;
    if (!command) {
        printLine(stderr, QStringLiteral("quorvane-cli report: unknown report \"%1\" (one of %2)")
                              .arg(args.first(), names.join(u' ')));
        return kExitBadOption;
    }
    // Tested before any parsing, so help for a report works with no data folder or user given, and
    // even beside options that would be refused.
    if (args.contains(QStringLiteral("--help"))) {
        printLine(stdout, QString::fromLatin1(kCommonHelp) + QLatin1String(command->name) +
                              QStringLiteral(" options:\n") + QString::fromUtf8(command->help));
        return 0;
    }
    // The parse, the checks here and the report's own job function all lie inside, since each of
    // the last two can throw BadOption; the job function runs only after the login.
    try {
        QStringList valued = command->valued;
        valued << "--data-dir"
               << "--user"
               << "--password-file"
               << "--lang"
               << "--out";
        const Args a(args.mid(1), valued, command->flags);
        for (const char* needed : {"--data-dir", "--user", "--password-file", "--out"})
            if (a.value(needed).isEmpty())
                throw BadOption{QStringLiteral("report needs %1").arg(QLatin1String(needed))};
        const QString out = a.value("--out");
        // Takes the text after the last dot in lower case, so "march.2024.PDF" gives "pdf". The
        // check stands before the login, so a wrong ending is refused before a session is opened.
        const QString suffix = out.section(u'.', -1).toLower();
        if (suffix != u"pdf" && suffix != u"csv" && suffix != u"xlsx")
            throw BadOption{QStringLiteral("--out must end in .pdf, .csv or .xlsx")};
        const Language language = a.choice<Language>(
            "--lang", {{"en", Language::English}, {"ar", Language::Arabic}}, Language::English);

        ClientApp app(a.value("--data-dir"));
        if (const Status s =
                beginCaptureSession(app, a.value("--user"), a.value("--password-file"));
            !s) {
            printLine(stderr, QStringLiteral("quorvane-cli report: ") + s.error());
            return kExitFailed;
        }
        ReportContext context;
        context.data = app.data();
        context.settings = app.setup();
        context.language = language;
        // A job that could not be made and a file that could not be written both end up as a
        // failure in written, so one branch below reports either.
        const Result<ReportJob> job = command->job(context, a);
        // The file is made without keeping every page: a year's calls print in little memory.
        const Result<StreamedReport> written =
            job ? writeJobFile(*job, reportsFolder(), language, out)
                : Result<StreamedReport>::failure(job.error());
        if (!written) {
            // Line breaks in the error become spaces, which keeps the promise of one line on
            // standard error.
            printLine(stderr, QStringLiteral("quorvane-cli report: ") +
                                  QString(written.error()).replace(u'\n', u' '));
            return kExitFailed;
        }
        printLine(stdout, written->pages > 0
                              ? QStringLiteral("%1: %2 row(s), %3 page(s)")
                                    .arg(out)
                                    .arg(written->rowsPrinted)
                                    .arg(written->pages)
                              : QStringLiteral("%1: %2 row(s)").arg(out).arg(written->rowsPrinted));
        return 0;
    } catch (const BadOption& e) {
        // Option errors thrown by the job functions also end here, so a missing --invoice for
        // Rep407 gives exit code 2 although the login has already succeeded.
        printLine(stderr, QStringLiteral("quorvane-cli report: ") + e.message);
        return kExitBadOption;
    }
}

}  // namespace quorvane
