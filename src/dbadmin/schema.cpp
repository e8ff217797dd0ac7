// Subsets of the table script: the statements that create (and index) named tables, for the
// parts of the system and the tests that need only those tables. The definitions themselves live
// once, in the table script.
#include "schema.h"

#include "sql_data_access.h"
#include "sql_dialect.h"
#include "table_script.h"

#include <QRegularExpression>

namespace quorvane {
namespace {

// The CREATE TABLE and CREATE INDEX statements of the table script whose table is one of
// tables, in script order.
QStringList statementsOf(const QStringList& tables) {
    static const QRegularExpression target(
        QStringLiteral("^CREATE\\s+(?:UNIQUE\\s+)?(?:TABLE\\s+\\[(\\w+)\\]|INDEX\\s+\\[\\w+\\]\\s+"
                       "ON\\s+\\[(\\w+)\\])"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    for (const QString& statement : splitSqlStatements(removeScriptComments(tableScript()))) {
        const QRegularExpressionMatch m = target.match(statement);
        if (!m.hasMatch()) continue;
        const QString table = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        if (tables.contains(table, Qt::CaseInsensitive)) out << statement;
    }
    return out;
}

Status runAll(DataAccess& data, const QStringList& statements) {
    for (const QString& statement : statements)
        if (const Status s = data.Exec(statement); !s) return s;
    return {};
}

}  // namespace

QStringList costingTableStatements() {
    return statementsOf({QStringLiteral("Table_01"), QStringLiteral("Table_04")});
}

Status createCostingTables(DataAccess& data) {
    return runAll(data, costingTableStatements());
}

QStringList settingsTableStatements() {
    return statementsOf({QStringLiteral("Settings")});
}

Status createSettingsTable(DataAccess& data) {
    return runAll(data, settingsTableStatements());
}

}  // namespace quorvane
