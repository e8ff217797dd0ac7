// Table_01 and Table_04 as statements; Table_04's per-criterion columns come from one list of
// value types so that the 65 criterion columns cannot drift apart.
#include "schema.h"

#include <array>

namespace quorvane {

namespace {

// Value column types of criteria 1 to 13: first value, second value, and whether the column
// defaults to 0 (the others are nullable without a default).
struct CriterionColumns {
    const char* value1Type;
    const char* value2Type;
    bool defaultZero;
};

constexpr std::array<CriterionColumns, 13> kCriterionColumns{{
    {"datetime", "datetime", false},        // 1 date
    {"datetime", "datetime", false},        // 2 time of day
    {"SmallInt", "SmallInt", true},         // 3 call type
    {"Integer", "Integer", true},           // 4 key code
    {"money", "money", true},               // 5 phone number
    {"SmallInt", "SmallInt", true},         // 6 duration
    {"SmallInt", "SmallInt", true},         // 7 trunk
    {"SmallInt", "SmallInt", true},         // 8 extension
    {"Integer", "Integer", true},           // 9 access code
    {"Varchar(10)", "Varchar(20)", false},  // 10 code A
    {"Varchar(10)", "Varchar(20)", false},  // 11 code B
    {"SmallInt", "SmallInt", true},         // 12 key group
    {"SmallInt", "SmallInt", true},         // 13 day of week
}};

QString table04Statement() {
    QStringList columns{
        QStringLiteral("Priority SmallInt NOT NULL DEFAULT 0 PRIMARY KEY"),
        QStringLiteral("Name_a Varchar(50) NULL"),
        QStringLiteral("Name_e Varchar(50) NULL"),
    };
    for (int n = 1; n <= 13; ++n)
        columns.append(QStringLiteral("Item_%1 bit NOT NULL DEFAULT 0").arg(n));
    for (int n = 1; n <= 13; ++n)
        columns.append(QStringLiteral("Operator_%1 SmallInt DEFAULT 0").arg(n));
    for (int v = 1; v <= 2; ++v) {
        for (int n = 1; n <= 13; ++n) {
            const CriterionColumns& c = kCriterionColumns[n - 1];
            columns.append(
                QStringLiteral("Value%1_%2 %3 %4")
                    .arg(v)
                    .arg(n)
                    .arg(QLatin1String(v == 1 ? c.value1Type : c.value2Type))
                    .arg(c.defaultZero ? QStringLiteral("DEFAULT 0") : QStringLiteral("NULL")));
        }
    }
    columns.append(QStringLiteral("Func_id SmallInt DEFAULT 0"));
    columns.append(QStringLiteral("Amount money DEFAULT 0"));
    columns.append(QStringLiteral("Active bit NOT NULL DEFAULT 0"));
    return QStringLiteral("Create Table Table_04 (") + columns.join(QStringLiteral(", ")) + u')';
}

}  // namespace

// Primary key columns are declared NOT NULL as SQL Server makes them; SQLite would otherwise
// accept NULL keys in a table without an integer row-id key.
QStringList costingTableStatements() {
    return {
        QStringLiteral("Create Table Table_01 ("
                       "Key_id SmallInt NOT NULL DEFAULT 0 PRIMARY KEY, "
                       "Key_Type SmallInt DEFAULT 0, "
                       "Key_Code Varchar(15) NULL, "
                       "Name_a Varchar(50) NULL, "
                       "Name_e Varchar(50) NULL, "
                       "Cost money DEFAULT 0, "
                       "Cost_Type SmallInt DEFAULT 0, "
                       "Group_id SmallInt DEFAULT 0)"),
        QStringLiteral("Create Unique Index Table_01Key_5 On Table_01 (Key_Type, Key_Code)"),
        QStringLiteral("Create Index Table_01Key_1 On Table_01 (Key_Code)"),
        QStringLiteral("Create Index Table_01Key_2 On Table_01 (Name_a)"),
        QStringLiteral("Create Index Table_01Key_3 On Table_01 (Name_e)"),
        QStringLiteral("Create Index Table_01Key_4 On Table_01 (Group_id)"),
        table04Statement(),
    };
}

Status createCostingTables(DataAccess& data) {
    for (const QString& statement : costingTableStatements())
        if (const Status s = data.Exec(statement); !s) return s;
    return {};
}

QStringList settingsTableStatements() {
    return {
        QStringLiteral("Create Table Settings ("
                       "Setting_id Integer NOT NULL, "
                       "Setting_name Varchar(50) NULL, "
                       "Setting_value Varchar(500) NULL, "
                       "Dept_ID Integer NOT NULL DEFAULT 0, "
                       "User_ID Integer NOT NULL DEFAULT 0, "
                       "PRIMARY KEY (Setting_id, Dept_ID, User_ID))"),
    };
}

Status createSettingsTable(DataAccess& data) {
    for (const QString& statement : settingsTableStatements())
        if (const Status s = data.Exec(statement); !s) return s;
    return {};
}

}  // namespace quorvane
