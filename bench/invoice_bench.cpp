// Bulk invoice generation: one invoice for each of E extensions with C unbilled calls each,
// made through the real server on the embedded database exactly as the bulk window makes them
// (each invoice one request and one transaction on the server), against stamping the same rows
// with direct SQL updates on the same database, one transaction per extension, measured in the
// same run. Goal: at most 5 times the direct updates.
//   build/bench/quorvane-invoice-bench [extensions E] [calls C]   (default 1000 and 100)
#include "../tests/e2e/server_process.h"

#include "client/invoice_run.h"
#include "client/remote_data.h"
#include "client/server_connection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <functional>

namespace quorvane {
namespace {

const QString kAdmin = QStringLiteral("Admin");
const QString kPassword = QStringLiteral("Bench-Pass-1");
const QString kDirect = QStringLiteral("bench_direct");

double seconds(const std::function<bool()>& work) {
    QElapsedTimer t;
    t.start();
    if (!work()) return -1;
    return t.nsecsElapsed() / 1e9;
}

bool exec(QSqlQuery& q, const QString& sql) {
    if (q.exec(sql)) return true;
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

Status fillCalls(int extensions, int calls) {
    QSqlDatabase db = QSqlDatabase::database(kDirect);
    QSqlQuery q(db);
    db.transaction();
    q.exec(
        QStringLiteral("INSERT INTO Table_04 (Priority, Active, Func_id, Amount, Name_e) "
                       "VALUES (1, 1, 3, 0.5, 'Half')"));
    q.prepare(QStringLiteral(
        "INSERT INTO Calls (Call_id, Call_date, Call_time, Call_type, Call_key, Key_id, Phone, "
        "Duration, Trunk, Ext, Tariff) VALUES (?, ?, 1000, ?, 12, 7, ?, ?, 1, ?, 0.25)"));
    int id = 0;
    for (int e = 0; e < extensions; ++e)
        for (int c = 0; c < calls; ++c) {
            ++id;
            q.bindValue(0, id);
            q.bindValue(1,
                        QStringLiteral("2026-11-%1 10:00:00").arg(1 + id % 28, 2, 10, QChar(u'0')));
            q.bindValue(2, 3 + id % 3);
            q.bindValue(3, QStringLiteral("0223") + QString::number(100000 + id));
            q.bindValue(4, 1 + id % 900);
            q.bindValue(5, 1000 + e);
            if (!q.exec()) return Status::failure(q.lastError().text());
        }
    if (!db.commit()) return Status::failure(db.lastError().text());
    return {};
}

// The calls unbilled again, the invoices gone.
bool reset() {
    QSqlQuery q(QSqlDatabase::database(kDirect));
    return exec(q, QStringLiteral("UPDATE Calls SET Invoice_id = NULL, Cost = NULL")) &&
           exec(q, QStringLiteral("DELETE FROM Invoices"));
}

// Each extension's calls stamped with a number and a cost, and an invoice row, one
// transaction per extension.
bool directStamps(int extensions) {
    QSqlDatabase db = QSqlDatabase::database(kDirect);
    QSqlQuery q(db);
    for (int e = 0; e < extensions; ++e) {
        if (!exec(q, QStringLiteral("BEGIN IMMEDIATE"))) return false;
        if (!exec(q, QStringLiteral("UPDATE Calls SET Invoice_id = %1, Cost = Tariff WHERE Ext = "
                                    "%2 AND (Invoice_id IS NULL OR Invoice_id = 0)")
                         .arg(e + 1)
                         .arg(1000 + e)) ||
            !exec(q, QStringLiteral("INSERT INTO Invoices (Invoice_id, Ext, Posted) VALUES (%1, "
                                    "%2, 0)")
                         .arg(e + 1)
                         .arg(1000 + e)) ||
            !exec(q, QStringLiteral("COMMIT")))
            return false;
    }
    return true;
}

int run(int extensions, int calls) {
    ServerProcess server(SqlBackend::SQLite);
    Status s = server.create(kPassword);
    if (s) s = server.openDirect(kDirect);
    if (s) s = fillCalls(extensions, calls);
    if (s) s = server.start();
    if (!s) {
        std::fprintf(stderr, "quorvane-invoice-bench: %s\n", qPrintable(s.error()));
        return 1;
    }
    ServerConnection connection;
    connection.setCallTimeout(600000);
    if (!connection.connectWith({server.tcpPort(), 0, coLocal, {}, {}})) return 1;
    const Result<bool> in = connection.userSecurity()->Login_User(kAdmin, kPassword);
    if (!in || !*in) return 1;
    RemoteData remote(*connection.methodAdmin());

    std::printf("%d extensions with %d unbilled calls each\n", extensions, calls);
    const double direct = seconds([&] { return directStamps(extensions); });
    std::printf("direct SQL stamps, one transaction per extension: %.2f s\n", direct);
    if (!reset()) return 1;
    BulkInvoiceRequest request;
    request.date = QDate(2026, 11, 30);
    int made = 0;
    const double generated = seconds([&] {
        const Result<BulkInvoiceOutcome> outcome = generateInvoices(remote, request);
        if (!outcome || !outcome->error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(outcome ? outcome->error : outcome.error()));
            return false;
        }
        made = int(outcome->numbers.size());
        return true;
    });
    std::printf("bulk generation through the server: %d invoices in %.2f s; ratio %.2f\n", made,
                generated, generated / direct);
    QSqlDatabase::database(kDirect).close();
    QSqlDatabase::removeDatabase(kDirect);
    server.stop();
    return generated < 0 || direct < 0 || made != extensions ? 1 : 0;
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int extensions = 1000, calls = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (qstrcmp(argv[i], "extensions") == 0) extensions = QByteArray(argv[i + 1]).toInt();
        if (qstrcmp(argv[i], "calls") == 0) calls = QByteArray(argv[i + 1]).toInt();
    }
    return quorvane::run(extensions, calls);
}
