// quorvane-bench: throughput of the capture path and of the costing engine, each printed as a
// rate and as a ratio to a baseline loop measured in the same run over the same data.
#include "capture/fixed_receiver.h"
#include "capture/pbx_profiles.h"
#include "dbadmin/schema.h"
#include "dbadmin/seed_data.h"
#include "dbadmin/sql_data_access.h"
#include "dbadmin/table_script.h"
#include "tariff/costing.h"
#include "tariff/tariff_keys.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>

namespace quorvane {
namespace {

using Clock = std::chrono::steady_clock;

// Best of several runs, in seconds; setup runs before each run and is not timed.
double bestOf(int runs, const std::function<void()>& body,
              const std::function<void()>& setup = {}) {
    // Starts above any real timing, so the first run replaces it. The minimum is kept because
    // other load on the machine can only lengthen a run.
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        // Runs before the clock is read, which lets benchCosting restore its input without paying
        // for it in the result.
        if (setup) setup();
        const auto t0 = Clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// One million records in the "Meridian Normal" layout with a mix of international, national,
// local and incoming numbers, CR LF line ends.
QByteArray generateRecords(int count) {
    // The fixed seed and plain modulo, with no library distribution, give the same records on each
    // run and platform, so rates from different runs compare like with like.
    std::mt19937 rng(42);
    const char* numbers[] = {"00966512345678", "0096614567890", "0020212345678", "00441234567890",
                             "0112345678",     "0551234567",    "4567890",       "8001234567",
                             "0012423456789",  "00591421234",   "3601234",       ""};
    QByteArray out;
    // A record is a little shorter than 80 bytes, so the buffer does not grow while filling. The
    // cast comes before the multiplication to keep it out of int range.
    out.reserve(static_cast<qsizetype>(count) * 80);
    char line[128];
    for (int i = 0; i < count; ++i) {
        // The divisor is the number of array entries, so a number added to the list is picked up
        // without another change.
        const char* number = numbers[rng() % (sizeof(numbers) / sizeof(*numbers))];
        const int ext = 100 + static_cast<int>(rng() % 900);
        const int trunk = 1 + static_cast<int>(rng() % 30);
        const int hour = static_cast<int>(rng() % 24), minute = static_cast<int>(rng() % 60);
        const int secs = static_cast<int>(rng() % 3600);
        // The widths are fixed and %-18s pads short numbers, so the fields stay in the same
        // columns. Durations stay under an hour: 754 seconds become 754 / 3600 = 0, 754 / 60 % 60
        // = 12 and 754 % 60 = 34, written as 00:12:34.
        std::snprintf(
            line, sizeof line,
            "N 022 00 DN%04d  T%03d000             06/05 %02d:%02d %02d:%02d:%02d %-18s\r\n", ext,
            trunk, hour, minute, secs / 3600, secs / 60 % 60, secs % 60, number);
        out += line;
    }
    return out;
}

// Times three loops over one input buffer: a line splitter, a byte-wise reader and the real
// receiver. Both ratios divide a reference time by the receiver's time, so higher is better for
// the receiver.
void benchCapture() {
    const int kRecords = 1000000;
    const QByteArray input = generateRecords(kRecords);
    TSetupDataRec settings;
    // The built-in list must hold a profile of this name, because the result is dereferenced. The
    // PBX override has to follow this call, so that the profile cannot overwrite it.
    ApplyProfileCallFormat(*findPbxProfile(builtInPbxProfiles(), u"Meridian Normal"), settings);
    settings.PBX = 0;  // plain delivery: the pairing rules are not what is measured
    const TariffKeyList keys = TariffKeyList::fromCsv(seedTable01Csv()).value();
    const AccessCodeTable access;
    // A fixed noon on a fixed day is handed to the receiver as its clock, so the result does not
    // depend on when the benchmark runs.
    const DateTime now(QDate(2015, 6, 10), 12 * 3600 * 1000);

    // Baseline: the same bytes cut into lines at the same terminators, each non-empty line
    // copied out once (a scan for the next terminator, then one append per line).
    qint64 lines = 0;
    // The count is reset in each run, so the figure printed later is that of one pass, not of
    // three.
    const double base = bestOf(3, [&] {
        lines = 0;
        QByteArray current;
        const char* p = input.constData();
        const char* const end = p + input.size();
        while (p < end) {
            const char* q = p;
            while (q < end && *q != '\r' && *q != '\n' && *q != 0 && *q != 26) ++q;
            // With CR LF the CR ends the line and the scan resumes on the LF, where q equals p;
            // that empty piece is skipped, so each record counts once.
            if (q != p) {
                current.clear();
                current.append(p, q - p);
                ++lines;
            }
            p = q + 1;
        }
        if (current.isEmpty() && lines) std::abort();  // keeps the copy alive
    });

    // A second reference: a line reader that takes one byte at a time, the way a serial port
    // hands characters to a reading loop.
    qint64 readerLines = 0;
    const double byteReader = bestOf(3, [&] {
        readerLines = 0;
        QByteArray current;
        for (const char c : input) {
            if (c == '\r' || c == '\n' || c == 0 || c == 26) {
                // A line is counted only at its terminator, which is enough here because each
                // generated record ends with CR LF. The LF finds the buffer already empty and adds
                // nothing.
                if (!current.isEmpty()) ++readerLines;
                current.clear();
            } else {
                current += c;
            }
        }
    });

    qint64 calls = 0;
    // The 4096-byte chunks do not line up with the record length, so records are cut at chunk
    // borders and the receiver has to join the pieces, as on a real port.
    const double decode = bestOf(3, [&] {
        calls = 0;
        // A new receiver for each run keeps leftovers of the previous pass out of the next one.
        // The handler must be set before the first feed, or calls would go uncounted.
        FixedReceiver receiver(settings, keys, access, [now] { return now; });
        receiver.setDeliverHandler([&](const CallRec&) { ++calls; });
        receiver.reset();
        // Feed in port-sized chunks, as a serial or TCP port delivers them.
        for (qsizetype off = 0; off < input.size(); off += 4096)
            receiver.feed(
                QByteArrayView(input).sliced(off, std::min<qsizetype>(4096, input.size() - off)));
    });
    // Prints the calls delivered next to the records fed, so a change that makes the decoder drop
    // or merge records shows up beside its speed.
    std::printf("capture: %lld records -> %lld calls\n", static_cast<long long>(kRecords),
                static_cast<long long>(calls));
    std::printf("  line split baseline: %.0f records/s\n", lines / base);
    std::printf("  parse + classify:    %.0f records/s\n", kRecords / decode);
    // A baseline of 0.1 s and a decode of 0.4 s give 0.25, so the goal allows the receiver four
    // times the time of the line split.
    std::printf("  ratio to baseline:   %.3f (goal >= 0.25)\n", base / decode);
    std::printf("  byte-at-a-time line reader: %.0f records/s, ratio %.3f\n",
                readerLines / byteReader, byteReader / decode);
}

// Costs a million calls against a small rule table held in memory, so disk speed plays no part.
// The inner block ends the life of the database handle, the data access object and the engine
// before the connection is removed.
void benchCosting() {
    const QString connection = QStringLiteral("bench");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(QStringLiteral(":memory:"));
        db.open();
        SqlDataAccess data(connection);
        if (!createCostingTables(data)) return;
        // Twenty active rules; the first nineteen fail on their last criterion, the twentieth
        // (lowest priority) matches international calls.
        for (int p = 1; p <= 19; ++p) {
            // The %2 value runs from 5001 to 5019, above the extensions (100 to 999), durations (0
            // to 899) and trunks (1 to 30) given to the calls below. Keep those ranges apart, or a
            // rule could match early and shorten the work measured.
            data.Exec(QStringLiteral(
                          "Insert Into Table_04 (Priority, Item_3, Operator_3, Value1_3, Item_6, "
                          "Operator_6, Value1_6, Item_8, Operator_8, Value1_8, Func_id, Amount, "
                          "Active) Values (%1, 1, 1, 5, 1, 4, 0, 1, 1, %2, 1, '10', 1)")
                          .arg(p)
                          .arg(5000 + p));
        }
        // The first time is later in the day than the second, so read as a range they span
        // midnight, from 22:00 to 06:00. The calls below get times spread over the whole day.
        data.Exec(QStringLiteral(
            "Insert Into Table_04 (Priority, Item_3, Operator_3, Value1_3, Item_2, Operator_2, "
            "Value1_2, Value2_2, Func_id, Amount, Active) Values (20, 1, 1, 5, 1, 3, "
            "'1899-12-30 22:00:00', '1899-12-30 06:00:00', 1, '-50', 1)"));
        TSetupDataRec settings;
        CostingEngine engine(data, settings);
        // Comes after the rules are in the table and before the first CalcCallCost.
        if (!engine.InitCosting()) return;

        const int kCalls = 1000000;
        std::vector<CallRec> calls(kCalls);
        // Seeded with a constant, so the printed total is the same from run to run while the
        // costing rules stay unchanged; a different total points to a change in results, not only
        // in speed.
        std::mt19937 rng(7);
        for (CallRec& c : calls) {
            c.CallType = 5;
            // Seconds of the day times 1000: at most 86,399,000 milliseconds, which fits an int.
            c.Date = DateTime(QDate(2015, 6, 10), static_cast<int>(rng() % 86400) * 1000);
            c.Dur = static_cast<int>(rng() % 900);
            c.Ext = 100 + static_cast<int>(rng() % 900);
            c.Trunk = 1 + static_cast<int>(rng() % 30);
            c.CallKey = 966;
            c.Key_id = 11;
            c.Tariff = Money::fromRaw(15000);
        }
        std::vector<CallRec> work;
        // Baseline: read the same fields the engine reads, and sum them.
        int64_t sink = 0;
        // CalcCallCost takes its call by non-const reference, so each run starts from a new copy.
        // The baseline uses the same setup, which puts both loops on freshly copied memory.
        const auto fresh = [&] { work = calls; };
        // The sum grows over all three runs and is printed further down; without that use the
        // compiler could drop the whole loop.
        const double base = bestOf(
            3,
            [&] {
                for (const CallRec& c : work)
                    sink += c.CallType + c.Dur + c.Ext + c.Trunk + c.CallKey + c.Key_id +
                            c.Tariff.raw() + c.Tariff_Type + c.Date.msecsOfDay() + c.Acc_code +
                            c.Phone.size() + c.Code_a.size() + c.Code_b.size();
            },
            fresh);
        int64_t total = 0;
        const double cost = bestOf(
            3,
            [&] {
                // Cleared in each run, so the printed total belongs to a single pass over the
                // calls.
                total = 0;
                for (CallRec& c : work) total += engine.CalcCallCost(c).value().raw();
            },
            fresh);
        std::printf("costing: %d calls, 20 active rules, total %s (check %lld)\n", kCalls,
                    qPrintable(Money::fromRaw(total).toString()), static_cast<long long>(sink % 7));
        std::printf("  field-read baseline: %.0f calls/s\n", kCalls / base);
        std::printf("  CalcCallCost:        %.0f calls/s\n", kCalls / cost);
        // A ratio of 0.2 means costing takes five times as long as merely reading the fields.
        std::printf("  ratio to baseline:   %.3f (goal >= 0.2)\n", base / cost);
    }
    QSqlDatabase::removeDatabase(connection);
}

// Stores the same calls twice on one back end: one insert statement per call through the data
// access layer (as capture stores them, each on its own), then one prepared insert executed as a
// batch inside a transaction.
void benchInsertsOn(const QString& label, const QString& connection, int count) {
    SqlDataAccess data(connection);
    if (const Status s = createDatabaseObjects(data); !s) {
        std::printf("inserts on %s: cannot create the tables: %s\n", qPrintable(label),
                    qPrintable(s.error()));
        return;
    }
    // The clock starts after the tables exist, so their creation is not part of the rate.
    const auto t0 = Clock::now();
    for (int i = 1; i <= count; ++i) {
        // The values are built into the text, so the database gets a new statement to parse for
        // each call. Building the string is timed too.
        const QString sql =
            QStringLiteral(
                "Insert Into Calls (Call_id, Call_date, Call_time, Call_type, "
                "Call_key, Key_id, Phone, Duration, Trunk, Ext, Tariff, Tariff_Type) "
                "Values (") +
            QString::number(i) + QStringLiteral(", '2015-06-10 12:34:00', 1234, 5, 966, 11, ") +
            QStringLiteral("'512345678', ") + QString::number(i % 900) + QStringLiteral(", 3, ") +
            QString::number(100 + i % 900) + QStringLiteral(", 1.5, 0)");
        if (const Status s = data.Exec(sql); !s) {
            std::printf("inserts on %s failed: %s\n", qPrintable(label), qPrintable(s.error()));
            return;
        }
    }
    const double single = std::chrono::duration<double>(Clock::now() - t0).count();

    QSqlDatabase db = QSqlDatabase::database(connection);
    QSqlQuery query(db);
    // Empties the table between the two timings, so that the batch can store the same ids 1 to
    // count again.
    query.exec(QStringLiteral("Delete From calls"));
    // execBatch takes one list per column, and the lists must have equal length. They are filled
    // before the second clock starts, so only database work is timed.
    QVariantList ids, dates, times, types, keys, keyIds, phones, durations, trunks, exts, tariffs,
        tariffTypes;
    for (int i = 1; i <= count; ++i) {
        ids << i;
        dates << QStringLiteral("2015-06-10 12:34:00");
        times << 1234;
        types << 5;
        keys << 966;
        keyIds << 11;
        phones << QStringLiteral("512345678");
        durations << i % 900;
        trunks << 3;
        exts << 100 + i % 900;
        tariffs << QStringLiteral("1.5");
        tariffTypes << 0;
    }
    // Beginning the transaction, preparing, binding and committing all fall inside the timing.
    const auto t1 = Clock::now();
    db.transaction();
    query.prepare(QStringLiteral(
        "INSERT INTO calls (call_id, call_date, call_time, call_type, call_key, key_id, phone, "
        "duration, trunk, ext, tariff, tariff_type) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Placeholders are bound by position, so this order must follow the column order in the insert
    // above.
    for (const QVariantList* column : {&ids, &dates, &times, &types, &keys, &keyIds, &phones,
                                       &durations, &trunks, &exts, &tariffs, &tariffTypes})
        query.addBindValue(*column);
    // The commit belongs to the timing, as that is where the rows become durable; it is skipped
    // when the batch fails.
    const bool ok = query.execBatch() && db.commit();
    const double batched = std::chrono::duration<double>(Clock::now() - t1).count();
    if (!ok) {
        std::printf("batched inserts on %s failed: %s\n", qPrintable(label),
                    qPrintable(query.lastError().text()));
        return;
    }
    std::printf("inserts on %s: %d calls\n", qPrintable(label), count);
    std::printf("  one statement per call: %.0f calls/s\n", count / single);
    std::printf("  prepared batch:         %.0f calls/s\n", count / batched);
    // Dividing the times this way gives the ratio of the rates: 2 s singly and 0.1 s batched print
    // 0.050.
    std::printf("  ratio single/batched:   %.3f\n", batched / single);
}

// SQLite in a file, and PostgreSQL when QUORVANE_BENCH_PG (or QUORVANE_TEST_PG) names a server
// ("host=... port=... user=... dbname=...", as scripts/pg-test-cluster prints it).
void benchInserts() {
    // A real file is used instead of memory, so that each commit pays its disk cost. The directory
    // is declared first and so outlives the connection.
    QTemporaryDir dir;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ins"));
        db.setDatabaseName(dir.filePath(QStringLiteral("bench.db")));
        if (db.open()) benchInsertsOn(QStringLiteral("SQLite"), QStringLiteral("ins"), 2000);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("ins"));

    QString conninfo = qEnvironmentVariable("QUORVANE_BENCH_PG");
    // The benchmark's own variable wins; the test server's is only the fallback. With neither set,
    // the PostgreSQL part is skipped with a note.
    if (conninfo.isEmpty()) conninfo = qEnvironmentVariable("QUORVANE_TEST_PG");
    if (conninfo.isEmpty()) {
        std::printf("inserts on PostgreSQL: skipped (set QUORVANE_BENCH_PG)\n");
        return;
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("pg"));
        if (const Status s = setPostgresConnectionText(db, conninfo); !s) {
            std::printf("inserts on PostgreSQL: %s\n", qPrintable(s.error()));
            return;
        }
        if (db.open()) {
            QSqlQuery q(db);
            // Keeps the server from sending notices, such as the one for dropping a schema that
            // does not exist.
            q.exec(QStringLiteral("SET client_min_messages TO warning"));
            // Clears what an interrupted earlier run may have left behind, tables included.
            q.exec(QStringLiteral("DROP SCHEMA IF EXISTS qv_bench CASCADE"));
            q.exec(QStringLiteral("CREATE SCHEMA qv_bench"));
            // Unqualified table names now resolve to the scratch schema, which keeps the benchmark
            // off other tables in that database. The setting belongs to the session, so
            // benchInsertsOn has to work on this same connection.
            q.exec(QStringLiteral("SET search_path TO qv_bench"));
            benchInsertsOn(QStringLiteral("PostgreSQL"), QStringLiteral("pg"), 20000);
            q.exec(QStringLiteral("DROP SCHEMA qv_bench CASCADE"));
        } else {
            std::printf("inserts on PostgreSQL: cannot connect: %s\n",
                        qPrintable(db.lastError().text()));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("pg"));
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Only the program name is present, so all three parts run. Otherwise each named part runs, in
    // this fixed order, and an unknown word selects nothing.
    const bool all = args.size() < 2;
    if (all || args.contains(QStringLiteral("capture"))) quorvane::benchCapture();
    if (all || args.contains(QStringLiteral("costing"))) quorvane::benchCosting();
    if (all || args.contains(QStringLiteral("inserts"))) quorvane::benchInserts();
    return 0;
}
