// quorvane-cli: the offline CDR tool. Decodes raw PBX output into call lines, costs call lines
// with a rule file, replays a raw journal into a server, and gives the rounding and Hijri
// helpers a command line.
#include "call_json.h"
#include "replay.h"
#include "hotel_command.h"
#include "invoice_command.h"
#include "report_command.h"
#include "rules_json.h"

#include "capture/fixed_receiver.h"
#include "capture/pbx_profiles.h"
#include "common/date_time.h"
#include "common/setup_keys.h"
#include "dbadmin/schema.h"
#include "dbadmin/seed_data.h"
#include "dbadmin/sql_data_access.h"
#include "tariff/costing.h"
#include "tariff/costing_trace.h"
#include "tariff/tariff_keys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace quorvane {
namespace {

// Picks a command by the first word and runs it. The commands written out here share parseOptions
// and leave with a thrown UsageError when options or input are unusable; main prints that and
// returns 2. Rating also returns 1 when single calls could not be costed but the run went on.
// Replay, reports, invoices and the hotel database are passed on to their own functions, whose
// return value becomes the exit code. Results go to standard output and remarks to standard error,
// so the output of one command can be piped into another.
constexpr int kExitCallFailed = 1;
constexpr int kExitBadInput = 2;

const char kUsage[] =
    "usage:\n"
    "  quorvane-cli parse [--profile NAME] [--set KEY=VALUE]... [--keys FILE] [--access FILE]\n"
    "                     [--now \"YYYY-MM-DD HH:MM:SS\"] [--log FILE] [FILE]\n"
    "  quorvane-cli rate --rules FILE [--keys FILE] [--set KEY=VALUE]... [--explain] [FILE]\n"
    "  quorvane-cli replay --raw FILE --data-dir DIR --user NAME --password-file FILE\n"
    "                      [--now \"YYYY-MM-DD HH:MM:SS\"] [--pms]\n"
    "  quorvane-cli report NAME --data-dir DIR --user NAME --password-file FILE\n"
    "                      [--lang en|ar] [report options] --out FILE.pdf|.csv|.xlsx\n"
    "                      (quorvane-cli report NAME --help lists a report's options)\n"
    "  quorvane-cli invoices generate [--all | --ext FROM-TO | --dept N]\n"
    "                      [--from YYYY-MM-DD --to YYYY-MM-DD] --data-dir DIR --user NAME\n"
    "                      --password-file FILE [--lang en|ar] [--pdf FOLDER]\n"
    "  quorvane-cli hotel-db (--sqlite FILE | --postgres \"host=... port=... user=... "
    "dbname=...\")\n"
    "                      [--demo]\n"
    "  quorvane-cli round --mode N AMOUNT\n"
    "  quorvane-cli hijri DATENUMBER\n";

// Thrown inside this file only, to leave a command with one line on standard error.
struct UsageError {
    QString message;
    bool showUsage = false;  // for a missing or unknown command
};

// Takes ready bytes and writes them by length, unchanged, with one newline added.
void printLine(FILE* to, const QByteArray& line) {
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), to);
    std::fputc('\n', to);
}

void printError(const QString& message) {
    printLine(stderr, "quorvane-cli: " + message.toUtf8());
}

// Options of one command: named options with a value, repeatable ones, and positionals.
struct Options {
    // One value per name: when an option is repeated, the last value replaces the earlier ones.
    QHash<QString, QString> single;
    // Values of --set in the order typed, which matters because applySets works through them in
    // that order.
    QStringList sets;
    QStringList positional;
};

// Only options that take a value are known here. A command with a bare flag must take it out of
// the list first, as runRate and runReplayCommand do.
Options parseOptions(const QStringList& args, const QStringList& valued, int maxPositional) {
    Options o;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // A single dash, a lone "--" and words such as -2.50 do not pass this test and become
        // positionals.
        if (a.startsWith(QLatin1String("--")) && a.size() > 2) {
            QString name = a, value;
            bool hasValue = false;
            // The first equals sign ends the name, so "--set=LineCount=2" gives --set with the
            // value LineCount=2, the same as the form with a space.
            const qsizetype eq = a.indexOf(u'=');
            if (eq > 0) {
                name = a.left(eq);
                value = a.mid(eq + 1);
                hasValue = true;
            }
            if (!valued.contains(name))
                throw UsageError{QStringLiteral("unknown option %1").arg(name)};
            if (!hasValue) {
                if (i + 1 >= args.size())
                    throw UsageError{QStringLiteral("option %1 needs a value").arg(name)};
                // Takes the following word as the value and steps over it, so it is not read again
                // as an option or a positional.
                value = args[++i];
            }
            if (name == QLatin1String("--set"))
                o.sets << value;
            else
                o.single.insert(name, value);
        } else {
            o.positional << a;
        }
    }
    // Checked after the loop, so an unknown option is reported before a surplus word. Commands
    // that take no positional pass 0.
    if (o.positional.size() > maxPositional)
        throw UsageError{QStringLiteral("unexpected argument \"%1\"").arg(o.positional.last())};
    return o;
}

// Reads the whole file into memory. The thrown message holds both the path and the system's
// reason, so callers need not add anything.
QByteArray readFileOrThrow(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw UsageError{QStringLiteral("cannot read %1: %2").arg(path, f.errorString())};
    return f.readAll();
}

// With no positional, or with "-", the input comes from standard input and is read to its end
// before any work starts.
QByteArray readInput(const Options& o) {
    if (!o.positional.isEmpty() && o.positional.first() != QLatin1String("-"))
        return readFileOrThrow(o.positional.first());
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw UsageError{QStringLiteral("cannot read standard input")};
    return in.readAll();
}

// Applies the settings one after the other, so for a repeated key the later one has the last word.
void applySets(const QStringList& sets, TSetupDataRec& settings) {
    for (const QString& s : sets) {
        const qsizetype eq = s.indexOf(u'=');
        // Zero or less covers a missing equals sign and also an empty key, as in "=5".
        if (eq <= 0) throw UsageError{QStringLiteral("--set expects KEY=VALUE, got \"%1\"").arg(s)};
        const SettingKey* key = findSettingKey(QStringView(s).left(eq));
        if (!key) throw UsageError{QStringLiteral("unknown settings key \"%1\"").arg(s.left(eq))};
        // Everything after the first equals sign is the value, so it may contain further ones or
        // be empty.
        const Status st = settingFromText(*key, settings, QStringView(s).mid(eq + 1));
        if (!st) throw UsageError{st.error()};
    }
}

// Without --keys the built-in seed table is used. It goes through the same CSV reader as a file,
// and the error names whichever source was read.
TariffKeyList loadKeys(const Options& o) {
    const QString path = o.single.value(QStringLiteral("--keys"));
    const Result<TariffKeyList> keys =
        TariffKeyList::fromCsv(path.isEmpty() ? seedTable01Csv() : readFileOrThrow(path));
    if (!keys)
        throw UsageError{(path.isEmpty() ? QStringLiteral("seed keys") : path) +
                         QStringLiteral(": ") + keys.error()};
    return keys.value();
}

// Settings are put together in layers before the receiver is built: the profile's call format, the
// profile's PBX type, then the --set values.
int runParse(const QStringList& args) {
    const Options o = parseOptions(
        args,
        {QStringLiteral("--profile"), QStringLiteral("--set"), QStringLiteral("--keys"),
         QStringLiteral("--access"), QStringLiteral("--now"), QStringLiteral("--log")},
        1);
    TSetupDataRec settings;
    const QString profileName =
        o.single.value(QStringLiteral("--profile"), QStringLiteral("General"));
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), profileName);
    if (!profile) {
        // The list of names is built only for the error text, quoted so that names with spaces can
        // be told apart.
        QStringList names;
        for (const PbxProfile& p : builtInPbxProfiles()) names << u'"' + p.name + u'"';
        throw UsageError{QStringLiteral("unknown profile \"%1\"; built-in profiles: %2")
                             .arg(profileName, names.join(QStringLiteral(", ")))};
    }
    const Status applied = ApplyProfileCallFormat(*profile, settings);
    if (!applied) throw UsageError{applied.error()};
    settings.PBX = pbxTypeOfProfile(*profile);
    // Must come after the profile, or the profile would overwrite what the user asked for.
    applySets(o.sets, settings);

    const TariffKeyList keys = loadKeys(o);
    AccessCodeTable access;
    if (o.single.contains(QStringLiteral("--access"))) {
        const QString path = o.single.value(QStringLiteral("--access"));
        const Result<AccessCodeTable> table = accessCodesFromCsv(readFileOrThrow(path));
        if (!table) throw UsageError{path + QStringLiteral(": ") + table.error()};
        access = table.value();
    }
    // The system clock is the default; --now replaces it with a fixed time, so repeated runs over
    // the same input see the same moment.
    Clock clock = systemNow;
    if (o.single.contains(QStringLiteral("--now"))) {
        const Result<DateTime> now = DateTime::parse(o.single.value(QStringLiteral("--now")));
        if (!now) throw UsageError{QStringLiteral("--now: ") + now.error()};
        const DateTime fixed = now.value();
        // The time is captured by value because the variable ends with this block while the clock
        // is used later.
        clock = [fixed] { return fixed; };
    }
    // Declared ahead of the receiver and so destroyed after it, which matters because the receiver
    // is given a pointer to it.
    FileCaptureLog log;
    if (o.single.contains(QStringLiteral("--log"))) {
        const Status opened = log.open(o.single.value(QStringLiteral("--log")));
        if (!opened) throw UsageError{opened.error()};
    }

    const QByteArray input = readInput(o);
    // Two mistakes that make the tool print nothing at all deserve a word on standard error.
    if (settings.LineCount <= 0)
        printLine(stderr, "note: LineCount is " + QByteArray::number(settings.LineCount) +
                              ", so no record completes; give the lines per record with "
                              "--set LineCount=N");
    // One CR anywhere in the input is enough to silence this note, so it speaks up only when no
    // line could end.
    if (input.contains('\n') && !input.contains('\r'))
        printLine(stderr,
                  "note: the input ends its lines with LF only; the receiver ends lines "
                  "at CR (PBX output uses CR LF), so LF-only lines never complete");
    FixedReceiver receiver(settings, keys, access, clock);
    receiver.setDeliverHandler(
        [](const CallRec& call) { printLine(stdout, callToJsonLine(call)); });
    // A dropped record is not an error of the tool: it is reported and decoding goes on.
    receiver.setReportHandler([](const QString& line) { printLine(stderr, line.toUtf8()); });
    // Handlers and log have to be in place before feed, since the whole input goes through in that
    // one call.
    if (log.isOpen()) receiver.setLog(&log);
    receiver.reset();
    receiver.feed(input);
    log.close();
    return 0;
}

// The list is taken by value because --explain is removed from it; parseOptions would refuse the
// flag as an unknown option.
int runRate(QStringList args) {
    // With --explain each call line also carries the costing engine's explanation of its cost.
    const bool explain = args.removeAll(QStringLiteral("--explain")) > 0;
    const Options o = parseOptions(
        args, {QStringLiteral("--rules"), QStringLiteral("--keys"), QStringLiteral("--set")}, 1);
    if (!o.single.contains(QStringLiteral("--rules")))
        throw UsageError{QStringLiteral("rate needs --rules FILE")};
    TSetupDataRec settings;
    applySets(o.sets, settings);
    const TariffKeyList keys = loadKeys(o);
    const QString rulesPath = o.single.value(QStringLiteral("--rules"));
    const QByteArray rulesJson = readFileOrThrow(rulesPath);

    // The connection gets a name of its own so that SqlDataAccess and removeDatabase can refer to
    // it.
    const QString connection = QStringLiteral("quorvane-cli");
    int status = 0;
    {
        // The enclosing block ends the life of db, data and engine before removeDatabase below; Qt
        // requires that nothing uses a connection any more when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        // An in-memory SQLite database exists only while its connection is open, so each run
        // starts with empty tables and leaves no file behind.
        db.setDatabaseName(QStringLiteral(":memory:"));
        if (!db.open())
            throw UsageError{QStringLiteral("cannot open an in-memory database: ") +
                             db.lastError().text()};
        SqlDataAccess data(connection);
        Status st = createCostingTables(data);
        // The keys go in only if the tables were made; a failure of either step is caught by the
        // one check that follows.
        if (st) st = insertTariffKeys(data, keys);
        if (!st) throw UsageError{st.error()};
        // Kept apart from the steps above so that the error can carry the name of the rules file.
        st = insertRulesJson(data, rulesJson);
        if (!st) throw UsageError{rulesPath + QStringLiteral(": ") + st.error()};

        CostingEngine engine(data, settings);
        const QByteArray input = readInput(o);
        const QList<QByteArray> lines = input.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Trimming removes the CR of a CR LF line end. Blank lines are skipped but still
            // counted, so the numbers in messages match the input.
            const QByteArray line = lines[i].trimmed();
            if (line.isEmpty()) continue;
            Result<CallRec> call = callFromJsonLine(line);
            // An unreadable line ends the whole run with code 2; lines already printed stay
            // printed.
            if (!call) throw UsageError{QStringLiteral("line %1: %2").arg(i + 1).arg(call.error())};
            // A new trace for each line, so one call's explanation cannot run into the next.
            CostingTrace trace;
            const Result<Money> cost = explain ? engine.CalcCallCost(call.value(), trace)
                                               : engine.CalcCallCost(call.value());
            // A call that cannot be costed is different from bad input: it is reported, sets the
            // exit code to 1 and the loop goes on. Such a call has no output line.
            if (!cost) {
                printError(QStringLiteral("line %1: %2").arg(i + 1).arg(cost.error()));
                status = kExitCallFailed;
                continue;
            }
            // The line can be fed to rate again, because callFromJsonLine skips the Cost and Trace
            // fields it finds.
            QByteArray out = callToJsonLine(call.value(), "Cost", cost.value());
            // Works on the finished line, so Trace always follows Cost.
            if (explain) out = withJsonArray(out, "Trace", costingTraceToJson(trace));
            printLine(stdout, out);
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return status;
}

// Takes --pms out of its own copy of the list first, since parseOptions knows only options with
// values.
int runReplayCommand(QStringList args) {
    ReplayArgs replay;
    replay.pms = args.removeAll(QStringLiteral("--pms")) > 0;
    const Options o = parseOptions(
        args,
        {QStringLiteral("--raw"), QStringLiteral("--data-dir"), QStringLiteral("--user"),
         QStringLiteral("--password-file"), QStringLiteral("--now")},
        0);
    // Reading a name that was not given yields empty text, so missing and empty options are
    // refused alike, and the first one in this order is named.
    for (const char* needed : {"--raw", "--data-dir", "--user", "--password-file"})
        if (o.single.value(QLatin1String(needed)).isEmpty())
            throw UsageError{QStringLiteral("replay needs %1").arg(QLatin1String(needed))};
    replay.rawFile = o.single.value(QStringLiteral("--raw"));
    replay.dataDir = o.single.value(QStringLiteral("--data-dir"));
    replay.user = o.single.value(QStringLiteral("--user"));
    replay.passwordFile = o.single.value(QStringLiteral("--password-file"));
    if (o.single.contains(QStringLiteral("--now"))) {
        const Result<DateTime> now = DateTime::parse(o.single.value(QStringLiteral("--now")));
        if (!now) throw UsageError{QStringLiteral("--now: ") + now.error()};
        // Set only when --now was given; otherwise the member stays as ReplayArgs made it.
        replay.now = now.value();
    }
    return runReplay(replay);
}

int runRound(const QStringList& args) {
    // A negative amount such as -2.50 begins with one dash only and therefore arrives as the
    // positional, not as an option.
    const Options o = parseOptions(args, {QStringLiteral("--mode")}, 1);
    if (!o.single.contains(QStringLiteral("--mode")) || o.positional.isEmpty())
        throw UsageError{QStringLiteral("round needs --mode N and an AMOUNT")};
    bool ok = false;
    const int mode = o.single.value(QStringLiteral("--mode")).toInt(&ok);
    if (!ok) throw UsageError{QStringLiteral("--mode expects a whole number")};
    const Result<Money> amount = Money::parse(o.positional.first());
    if (!amount) throw UsageError{amount.error()};
    // Money is parsed, rounded and printed as Money; no binary floating point is used in this
    // function.
    printLine(stdout, ApplyCostRounding(amount.value(), mode).toString().toUtf8());
    return 0;
}

int runHijri(const QStringList& args) {
    const Options o = parseOptions(args, {}, 1);
    bool ok = false;
    // value(0) gives empty text when no word was typed, which fails the conversion, so a missing
    // number and a wrong one get the same message.
    const int number = o.positional.value(0).toInt(&ok);
    if (!ok) throw UsageError{QStringLiteral("hijri expects a date number such as 20151212")};
    printLine(stdout, QByteArray::number(hijriConvert(number)));
    return 0;
}

int run(const QStringList& args) {
    // The second member asks main to add the usage text. Only a missing or unknown command does
    // so; other errors stay at one line.
    if (args.isEmpty()) throw UsageError{QStringLiteral("missing command"), true};
    const QString command = args.first();
    const QStringList rest = args.mid(1);
    if (command == QLatin1String("parse")) return runParse(rest);
    if (command == QLatin1String("rate")) return runRate(rest);
    if (command == QLatin1String("replay")) return runReplayCommand(rest);
    if (command == QLatin1String("report")) return runReportCommand(rest);
    if (command == QLatin1String("invoices")) return runInvoicesCommand(rest);
    if (command == QLatin1String("hotel-db")) return runHotelDbCommand(rest);
    if (command == QLatin1String("round")) return runRound(rest);
    if (command == QLatin1String("hijri")) return runHijri(rest);
    if (command == QLatin1String("--help") || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    throw UsageError{QStringLiteral("unknown command \"%1\"").arg(command), true};
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    // Reports need fonts and a paint device: a GUI application on the offscreen platform (no
    // display needed). The other commands need no more than the core.
    // Invoices are printed with the report engine.
    const bool report =
        argc > 1 && (qstrcmp(argv[1], "report") == 0 || qstrcmp(argv[1], "invoices") == 0);
    // A platform chosen by the user is kept. The variable has to be set before the application
    // object is made, because Qt picks its platform at that point.
    if (report && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A report says what went wrong in one line of its own; Qt's notes about the platform (no
    // runtime folder, fonts) would only bury it.
    if (report)
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            // Debug, info and warning messages are dropped; only critical and fatal ones reach
            // standard error.
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        });
    // The application must exist before run is called and live until it returns. The base pointer
    // lets the rest of main treat both kinds alike.
    std::unique_ptr<QCoreApplication> application =
        report ? std::make_unique<QGuiApplication>(argc, argv)
               : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    try {
        // The first argument is the program's own name, so run starts at the command word.
        return quorvane::run(app.arguments().mid(1));
    } catch (const quorvane::UsageError& e) {
        quorvane::printError(e.message);
        if (e.showUsage) std::fputs(quorvane::kUsage, stderr);
        return quorvane::kExitBadInput;
    }
}
