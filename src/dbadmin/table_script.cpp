// The table script and the seed rows built from the seed data files.
#include "table_script.h"

#include "seed_data.h"
#include "sql_dialect.h"

#include "common/csv.h"
#include "common/sql_literal.h"

namespace quorvane {
namespace seed_detail {
// Hands over the script as UTF-8 bytes, which tableScript decodes.
QByteArray tablesSql();
}  // namespace seed_detail

namespace {

// "Insert Into [table] ([c1], [c2]) Values ('v1', 'v2')" for every row of a seed CSV.
void appendInserts(QStringList& out, const QString& table, const QByteArray& csv) {
    // The first row of the CSV names the columns and each later row holds one seed row. With the
    // header "a, b" and the row "1,x", the statement becomes Insert Into [table] ([a], [b]) Values
    // ('1', 'x').
    const Result<QList<CsvRow>> rows = parseCsv(csv);
    Q_ASSERT_X(rows.ok() && !rows->isEmpty(), "seed data", qPrintable(table));
    // The assertion above vanishes in release builds, so this test still keeps first() from
    // running on an empty list; the table then gets no seed rows.
    if (!rows.ok() || rows->isEmpty()) return;
    QStringList columns;
    for (const QString& c : rows->first().fields) columns << u'[' + c.trimmed() + u']';
    const QString head = QStringLiteral("Insert Into [") + table + QStringLiteral("] (") +
                         columns.join(QStringLiteral(", ")) + QStringLiteral(") Values (");
    // Starts at 1 because row 0 is the header.
    for (qsizetype i = 1; i < rows->size(); ++i) {
        QStringList values;
        for (const QString& v : rows->at(i).fields) values << sqlQuote(v);
        out << head + values.join(QStringLiteral(", ")) + u')';
    }
}

}  // namespace

QString tableScript() {
    return QString::fromUtf8(seed_detail::tablesSql());
}

QStringList seedStatements() {
    QStringList out;
    appendInserts(out, QStringLiteral("List_Names"), seedListNamesCsv());
    appendInserts(out, QStringLiteral("Lists"), seedListsCsv());
    appendInserts(out, QStringLiteral("Table_01"), seedTable01Csv());
    return out;
}

// The list is kept by hand and nothing here compares it with the script, so a table added to the
// script has to be added here too.
QStringList scriptTableNames() {
    return {
        QStringLiteral("secUsers"),  QStringLiteral("secUsersList"),  QStringLiteral("secLog"),
        QStringLiteral("Settings"),  QStringLiteral("Calls"),         QStringLiteral("Data_ver"),
        QStringLiteral("Invoices"),  QStringLiteral("List_Names"),    QStringLiteral("Lists"),
        QStringLiteral("Options"),   QStringLiteral("sec_Functions"), QStringLiteral("sec_Perm"),
        QStringLiteral("sec_Users"), QStringLiteral("Table_01"),      QStringLiteral("Table_02"),
        QStringLiteral("Table_03"),  QStringLiteral("Table_04")};
}

Status createDatabaseObjects(DataAccess& data) {
    // The tables must exist before the inserts below can name them.
    if (const Status s = data.Exec(removeScriptComments(tableScript())); !s) return s;
    for (const QString& insert : seedStatements())
        if (const Status s = data.Exec(insert); !s) return s;
    return {};
}

}  // namespace quorvane
