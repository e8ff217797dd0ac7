// The costing tables on a real SQLite file, with rules written as rows of Table_04, and the
// international call most costing tests start from.
#pragma once

#include "tariff/costing.h"

#include "dbadmin/schema.h"
#include "dbadmin/sql_data_access.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quorvane {
namespace {

Money money(const char* text) {
    return Money::parse(QString::fromLatin1(text)).value();
}
std::string shown(Money m) {
    return m.toShortString().toStdString();
}
std::string shown(const Result<Money>& r) {
    return r.ok() ? shown(*r) : "error: " + r.error().toStdString();
}
DateTime at(const char* text) {
    return DateTime::parse(QString::fromLatin1(text)).value();
}

// One criterion of a rule: its number, operator and values as SQL literals.
struct Crit {
    int n;
    int op;
    QString v1;
    QString v2 = QStringLiteral("NULL");
};

struct Rule {
    int priority;
    std::vector<Crit> criteria;
    int func;
    QString amount;  // SQL literal
    bool active = true;
    QString name = {};  // Name_e; none when empty
};

QString insertStatement(const Rule& r) {
    QStringList columns{"Priority", "Active", "Func_id", "Amount"};
    QStringList values{QString::number(r.priority), r.active ? "1" : "0", QString::number(r.func),
                       r.amount};
    if (!r.name.isEmpty()) {
        columns << "Name_e";
        values << "'" + r.name + "'";
    }
    for (const Crit& c : r.criteria) {
        for (const char* column : {"Item_%1", "Operator_%1", "Value1_%1", "Value2_%1"})
            columns << QString::fromLatin1(column).arg(c.n);
        values << "1" << QString::number(c.op) << c.v1 << c.v2;
    }
    return "Insert Into Table_04 (" + columns.join(", ") + ") Values (" + values.join(", ") + ")";
}

// An international call classified on key 966 (Key_id 10, group 1): tariff 1.5 by duration,
// on Wednesday 2015-03-04 at 12:00.
CallRec intlCall(int dur = 60) {
    CallRec c;
    c.CallType = kCallInternational;
    c.Date = at("2015-03-04 12:00:00");
    c.Trunk = 3;
    c.Ext = 201;
    c.Dur = dur;
    c.Phone = QStringLiteral("5551234");
    c.CallKey = 966;
    c.Key_id = 10;
    c.Acc_code = 12;
    c.Code_a = QStringLiteral("AbC");
    c.Code_b = QStringLiteral("x-7");
    c.Tariff = money("1.5");
    c.Tariff_Type = kChargeByDuration;
    return c;
}

// A SQLite file with the costing tables and two tariff keys: Key_id 10 in group 1 and
// Key_id 11 in group 2.
class CostingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("costing.db")));
        ASSERT_TRUE(dir.isValid() && db.open());
        // The tables are made from the statements as written, without the checks that keep
        // new values to their declared types: the engine must read whatever a table holds,
        // over-long texts and out-of-range numbers from older databases included.
        for (const QString& statement : costingTableStatements()) {
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(statement)) << query.lastError().text().toStdString();
        }
        exec(
            "Insert Into Table_01 (Key_id, Key_Type, Key_Code, Cost, Group_id) Values "
            "(10, 5, '966', '1.5', 1), (11, 5, '20', '2', 2)");
    }
    void TearDown() override {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        ASSERT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }
    void setRules(const std::vector<Rule>& rules) {
        exec("Delete From Table_04");
        for (const Rule& r : rules) exec(insertStatement(r));
    }

    QTemporaryDir dir;
    QString name = QStringLiteral("costing_test_%1")
                       .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SqlDataAccess data{name};
    TSetupDataRec settings;  // the defaults: base 60 s, next call 1 s, minimum charge 1
};

}  // namespace
}  // namespace quorvane
