// Report speed: "Not Billed Extensions" (Rep406-1) and the query builder's detail report
// (Rep405-2) over N unbilled calls, each prepared and written to PDF through the real server,
// against fetching the same rows through the server alone, measured in the same run. The
// ratio is the price of costing, laying out and drawing every call (goal: at most 3).
//   build/bench/quorvane-report-bench [calls N]   (default 100000)
#include "../tests/e2e/server_process.h"

#include "client/remote_data.h"
#include "client/remote_data_access.h"
#include "client/server_connection.h"
#include "reports/report_jobs.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace quorvane {
namespace {

const QString kAdmin = QStringLiteral("Admin");
const QString kPassword = QStringLiteral("Bench-Pass-1");

// Writes the rows straight into the database file over a connection of its own. run calls it after
// create and before start, so the inserts neither pass through the server nor compete with it.
Status fillCalls(ServerProcess& server, int rows) {
    const QString name = QStringLiteral("bench_direct");
    Status s = server.openDirect(name);
    // The block also limits the life of db and q: both must be gone before removeDatabase below,
    // because Qt warns about a connection that is still in use when it is removed.
    if (s) {
        QSqlDatabase db = QSqlDatabase::database(name);
        QSqlQuery q(db);
        // One transaction covers all the inserts. Without it SQLite would commit each row on its
        // own, which makes a fill of 100000 rows very slow.
        db.transaction();
        q.exec(
            QStringLiteral("INSERT INTO Table_04 (Priority, Active, Func_id, Amount, Name_e) "
                           "VALUES (1, 1, 3, 0.5, 'Half')"));
        q.prepare(QStringLiteral(
            "INSERT INTO Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, Phone, "
            "Duration, Trunk, Ext, Tariff) VALUES (?, ?, 1000, ?, 12, 7, ?, ?, 1, ?, 0.25)"));
        for (int i = 1; i <= rows && s; ++i) {
            q.bindValue(0, i);
            // The day runs from 01 to 28: i = 27 gives 28 and i = 28 gives 01 again. Every row
            // therefore falls inside the November range that run asks the report for.
            q.bindValue(1,
                        QStringLiteral("2026-11-%1 10:00:00").arg(1 + i % 28, 2, 10, QChar(u'0')));
            q.bindValue(2, 3 + i % 3);
            q.bindValue(3, QStringLiteral("0223") + QString::number(100000 + i));
            // Adding 1 keeps the duration within 1..900, so no call has a zero duration.
            q.bindValue(4, 1 + i % 900);
            q.bindValue(5, 200 + i % 300);
            if (!q.exec()) s = Status::failure(q.lastError().text());
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return s;
}

// Returns the wall time of work in seconds, or -1 when work reports failure. A real time cannot be
// negative, so run can test the sign to find a failed report.
double seconds(const std::function<bool()>& work) {
    QElapsedTimer t;
    t.start();
    if (!work()) return -1;
    return t.nsecsElapsed() / 1e9;
}

int run(int calls) {
    ServerProcess server(SqlBackend::SQLite);
    Status s = server.create(kPassword);
    if (s) s = fillCalls(server, calls);
    if (s) s = server.start();
    if (!s) {
        std::fprintf(stderr, "quorvane-report-bench: %s\n", qPrintable(s.error()));
        return 1;
    }
    ServerConnection connection;
    connection.setCallTimeout(600000);
    if (!connection.connectWith({server.tcpPort(), 0, coLocal, {}, {}})) return 1;
    const Result<bool> in = connection.userSecurity()->Login_User(kAdmin, kPassword);
    // Two separate failures end the run here: the call itself did not succeed, or it did and the
    // login was refused.
    if (!in || !*in) return 1;
    RemoteData remote(*connection.methodAdmin());
    RemoteDataAccess data(remote);
    ReportContext context;
    context.data = &data;
    context.settings.PrintZeroCost = true;
    // The PDFs go into this directory, which Qt deletes with its contents when run returns.
    QTemporaryDir out;
    const QDate from(2026, 11, 1), to(2026, 11, 30);

    std::printf("%d unbilled calls\n", calls);
    // Times all the queries of one report together, as a single figure. The first one that fails
    // ends the work and makes the result -1.
    const auto fetch = [&](const QStringList& sqls) {
        return seconds([&] {
            for (const QString& sql : sqls)
                if (!data.openDataSet(QStringLiteral("Bench"), sql)) return false;
            return true;
        });
    };
    // The whole report, and its parts: the job (its rows fetched and the rules read), then the
    // file laid out and drawn page by page.
    const auto report = [&](const std::function<Result<ReportJob>()>& make, const char* file) {
        // This timer is separate from the one inside seconds: it is restarted between the two
        // parts, while the outer one keeps running and gives the total.
        QElapsedTimer part;
        double jobTime = 0, fileTime = 0;
        const double total = seconds([&] {
            part.start();
            const Result<ReportJob> job = make();
            jobTime = part.nsecsElapsed() / 1e9;
            if (!job) {
                std::fprintf(stderr, "%s\n", qPrintable(job.error()));
                return false;
            }
            part.start();
            const Result<StreamedReport> written = writeJobFile(
                *job, reportsFolder(), Language::English, out.filePath(QString::fromLatin1(file)));
            fileTime = part.nsecsElapsed() / 1e9;
            if (!written) {
                std::fprintf(stderr, "%s\n", qPrintable(written.error()));
                return false;
            }
            std::printf("  %s: %d rows, %d pages; rows %.2f s, layout and PDF %.2f s\n", file,
                        written->rowsPrinted, written->pages, jobTime, fileTime);
            return true;
        });
        return total;
    };

    // Two statements are fetched here, the totals and the calls, so that the baseline includes
    // both queries for this report.
    const double rows406 =
        fetch({rep406TotalsSql(from, to), rep406CallsSql(from, to, Language::English)});
    const double pdf406 = report(
        [&] {
            return rep406Job(context, {from, to, false});
        },
        "Rep406-1.pdf");
    std::printf("Rep406-1 to PDF: %.2f s; the same rows fetched: %.2f s; ratio %.2f\n", pdf406,
                rows406, pdf406 / rows406);

    // The same default criteria go to the plain fetch and to the report, so both times are for the
    // same selection of calls.
    CallsQueryCriteria all;
    const double rows405 = fetch({callsQuerySql(all, Language::English)});
    const double pdf405 = report([&] { return rep405Job(context, all); }, "Rep405-2.pdf");
    std::printf("Rep405-2 to PDF: %.2f s; the same rows fetched: %.2f s; ratio %.2f\n", pdf405,
                rows405, pdf405 / rows405);
    server.stop();
    return pdf406 < 0 || pdf405 < 0 ? 1 : 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this must come before it.
    // "offscreen" lets the bench run without a display, and a value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QUORVANE_REPORTS_DIR"))
        qputenv("QUORVANE_REPORTS_DIR", QUORVANE_SOURCE_REPORTS_DIR);
    QGuiApplication app(argc, argv);
    int calls = 100000;
    // "calls 5000" measures 5000 rows. With fewer than two arguments, or another first word, the
    // default stays.
    if (argc > 2 && qstrcmp(argv[1], "calls") == 0) calls = QByteArray(argv[2]).toInt();
    return quorvane::run(calls);
}
