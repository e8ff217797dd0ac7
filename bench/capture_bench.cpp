// End-to-end capture rate: quorvane-pbxsim -> headless QuorvaneClient --capture -> QuorvaneSvr
// -> the embedded database, in stored calls per second, against the raw single-row insert rate
// of the same database file measured in the same run; once with an empty Calls table and once
// with 1,000,000 calls already stored.
//   build/bench/quorvane-capture-bench [calls N] [stored M]
#include "../tests/e2e/server_process.h"
#include "../tests/support/capture_settings_support.h"

#include "client/client_settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

namespace quorvane {
namespace {

const QString kAdmin = QStringLiteral("Admin");
// Given to the new server in main, then used by configure to save the settings and, through a
// file, by the capture client to log in.
const QString kPassword = QStringLiteral("Bench-Pass-1");
// Used both for the simulator's output and for the saved capture settings; the two must agree, or
// the client would read the lines in the wrong format.
const QString kProfile = QStringLiteral("Panasonic KX-TA308");

// Runs sql on a direct connection to the database file.
Status direct(ServerProcess& server, const std::function<Status(QSqlDatabase&)>& work) {
    // The name is fixed, so calls must not be nested, and work must not keep a query or handle
    // after it returns.
    const QString name = QStringLiteral("bench_direct");
    Status s = server.openDirect(name);
    if (s) {
        // The handle lives only in this block, so it is gone before removeDatabase, which also
        // runs when opening failed.
        QSqlDatabase db = QSqlDatabase::database(name);
        s = work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return s;
}

// Opens a new connection for each count and returns -1 when the query fails. In the polling loop
// of captureRate such a count reads as no progress, and the next poll tries again.
qint64 countCalls(ServerProcess& server) {
    qint64 n = -1;
    direct(server, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("select count(*) from Calls")) && q.next())
            n = q.value(0).toLongLong();
        return Status{};
    });
    return n;
}

// Rows inserted one per transaction, as a store of one call at a time would.
double rawInsertRate(ServerProcess& server, int rows) {
    QElapsedTimer timer;
    double seconds = 0;
    direct(server, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "INSERT INTO Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, Phone, "
            "Duration, Trunk, Ext, Tariff, Tariff_Type) VALUES (?, '2026-12-13 10:00:00', 1000, 3, "
            "0, 0, '4651234', ?, 1, ?, 0.25, 0)"));
        // Started after the prepare, so only the inserts are timed. No transaction is opened, so
        // SQLite commits each row by itself.
        timer.start();
        for (int i = 0; i < rows; ++i) {
            // Ids from 900,000,000 up stay clear of those fillCalls hands out from 1, so the
            // delete below can pick out the rows of this test.
            q.bindValue(0, 900000000 + i);
            q.bindValue(1, i % 900);
            q.bindValue(2, 100 + i % 300);
            if (!q.exec()) return Status::failure(q.lastError().text());
        }
        // Set only when all rows went in; after a failed insert it stays 0 and the function
        // returns a rate of 0. The delete that follows is not timed and returns the table to its
        // former size.
        seconds = timer.nsecsElapsed() / 1e9;
        QSqlQuery del(db);
        del.exec(QStringLiteral("delete from Calls where Call_id >= 900000000"));
        return Status{};
    });
    return seconds > 0 ? rows / seconds : 0;
}

// Numbers the rows from 1, so main empties the table first. All rows share one transaction, which
// keeps filling a million of them quick.
Status fillCalls(ServerProcess& server, int rows) {
    return direct(server, [&](QSqlDatabase& db) {
        QSqlQuery q(db);
        db.transaction();
        q.prepare(QStringLiteral(
            "INSERT INTO Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, Phone, "
            "Duration, Trunk, Ext, Tariff) VALUES (?, ?, 1000, 4, 12, 7, ?, ?, 1, ?, 0.25)"));
        for (int i = 1; i <= rows; ++i) {
            q.bindValue(0, i);
            q.bindValue(1,
                        QStringLiteral("2026-11-%1 10:00:00").arg(1 + i % 28, 2, 10, QChar(u'0')));
            q.bindValue(2, QStringLiteral("0223") + QString::number(100000 + i));
            q.bindValue(3, i % 900);
            q.bindValue(4, 200 + i % 300);
            if (!q.exec()) return Status::failure(q.lastError().text());
        }
        db.commit();
        return Status{};
    });
}

// Saves the settings through the running server, so it needs the server started and the
// simulator's port known, and it must finish before the capture client starts.
Status configure(ServerProcess& server, quint16 pbxPort) {
    const Result<TSetupDataRec> saved =
        test::saveCaptureSettings(server.tcpPort(), kAdmin, kPassword, [&](TSetupDataRec& s) {
            test::useProfile(s, kProfile);
            test::tcpClientTo(s, pbxPort);
        });
    return saved ? Status{} : Status::failure(saved.error());
}

// Calls per second from the first stored call to the last.
double captureRate(ServerProcess& server, int calls) {
    // Calls already in the table are subtracted from each later count, so the same function serves
    // the empty and the filled table.
    const qint64 before = countCalls(server);
    QProcess sim;
    // Port 0 lets the system choose a free port; the simulator prints the one it got, which is
    // read back below.
    sim.start(QStringLiteral(QUORVANE_PBXSIM_PATH),
              {QStringLiteral("--generate"), kProfile, QStringLiteral("--count"),
               QString::number(calls), QStringLiteral("--tcp-server"), QStringLiteral("0")});
    sim.waitForStarted();
    QString out;
    static const QRegularExpression re(QStringLiteral("listening on (\\d+)"));
    quint16 port = 0;
    // Output is collected across reads, because the text may arrive in several pieces. Ten seconds
    // without output end the loop, and with no port the function returns 0.
    while (!port && sim.waitForReadyRead(10000)) {
        out += QString::fromUtf8(sim.readAllStandardOutput());
        if (const auto m = re.match(out); m.hasMatch()) port = quint16(m.captured(1).toUInt());
    }
    if (!port || !configure(server, port)) return 0;

    QTemporaryDir dir;
    {
        // The block closes the settings and the password file, which flushes the file to disk,
        // before the client starts and reads them.
        ClientSettings settings(dir.path() + u'/');
        settings.setConnection({server.tcpPort(), 0, coLocal, {}, {}});
        QFile pw(dir.path() + QStringLiteral("/password"));
        pw.open(QIODevice::WriteOnly);
        pw.write(kPassword.toUtf8() + '\n');
    }
    QProcess capture;
    capture.start(QStringLiteral(QUORVANE_CLIENT_BIN),
                  {QStringLiteral("--capture"), QStringLiteral("--data-dir"), dir.path() + u'/',
                   QStringLiteral("--user"), kAdmin, QStringLiteral("--password-file"),
                   dir.path() + QStringLiteral("/password")});
    capture.waitForStarted();
    QElapsedTimer timer;
    bool started = false;
    double seconds = 0;
    QElapsedTimer limit;
    limit.start();
    // Gives up after ten minutes. The seconds then stay 0 and the rate is returned as 0, which
    // main guards against when dividing.
    while (limit.elapsed() < 600000) {
        const qint64 n = countCalls(server) - before;
        // The clock starts when a poll first sees a stored call, which leaves process start and
        // login out of the rate. Times are only as fine as the 20 ms pause plus the count query.
        if (!started && n >= 1) {
            timer.start();
            started = true;
        }
        if (n >= calls) {
            seconds = timer.nsecsElapsed() / 1e9;
            break;
        }
        QThread::msleep(20);
    }
    capture.waitForFinished(60000);
    sim.waitForFinished(10000);
    // From the first call to the last there are calls - 1 intervals: 20,000 calls over 40 s give
    // 19,999 / 40, about 500 per second.
    return seconds > 0 ? (calls - 1) / seconds : 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using namespace quorvane;
    const QStringList args = app.arguments();
    int calls = 20000, stored = 1000000;
    // Names and values come in pairs; a last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QStringLiteral("calls")) calls = args[i + 1].toInt();
        if (args[i] == QStringLiteral("stored")) stored = args[i + 1].toInt();
    }
    ServerProcess server(SqlBackend::SQLite);
    Status s = server.create(kPassword);
    if (s) s = server.start();
    if (!s) {
        std::printf("cannot start the server: %s\n", qPrintable(s.error()));
        return 1;
    }
    // Measured just before the capture run on the same table, so both rates of a ratio face the
    // same number of stored rows.
    const double rawEmpty = rawInsertRate(server, 3000);
    const double empty = captureRate(server, calls);
    std::printf(
        "empty Calls: capture %.0f calls/s, raw single-row insert %.0f rows/s, ratio %.2f\n", empty,
        rawEmpty, rawEmpty > 0 ? empty / rawEmpty : 0.0);
    // Removes the captured calls, so that ids from 1 are free and the second round starts with
    // exactly the requested number of rows.
    direct(server, [](QSqlDatabase& db) {
        QSqlQuery(db).exec(QStringLiteral("delete from Calls"));
        return Status{};
    });
    if (Status f = fillCalls(server, stored); !f) {
        std::printf("cannot fill Calls: %s\n", qPrintable(f.error()));
        return 1;
    }
    const double rawFull = rawInsertRate(server, 3000);
    const double full = captureRate(server, calls);
    std::printf(
        "%d stored calls: capture %.0f calls/s, raw single-row insert %.0f rows/s, "
        "ratio %.2f\n",
        stored, full, rawFull, rawFull > 0 ? full / rawFull : 0.0);
    // Near 1 means that the stored calls do not slow capture; 0.50 means half the rate of the
    // empty table.
    std::printf("capture rate with %d stored / with an empty table: %.2f\n", stored,
                empty > 0 ? full / empty : 0.0);
    server.stop();
    return 0;
}
