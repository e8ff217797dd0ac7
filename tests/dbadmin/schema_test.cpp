// The costing tables created on a real SQLite file: columns, types, defaults, indexes, and
// money amounts that read back exactly.
#include "dbadmin/schema.h"
#include "dbadmin/sql_data_access.h"

#include "common/money.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

namespace quorvane {
namespace {

class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("schema.db")));
        ASSERT_TRUE(dir.isValid() && db.open());
        const Status s = createCostingTables(data);
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }
    void TearDown() override {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        EXPECT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }

    // name -> "TYPE|notnull|default|pk" as SQLite reports the declared column (type names in
    // upper case: SQLite reports some of them so).
    std::map<std::string, std::string> columns(const char* table) {
        const Result<DataSet> r = data.openDataSet(
            QStringLiteral("P"), QStringLiteral("PRAGMA table_info(%1)").arg(table));
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        std::map<std::string, std::string> out;
        for (int i = 0; i < r->rowCount(); ++i) {
            const QString dflt = r->value(i, u"dflt_value").isNull()
                                     ? QStringLiteral("NULL")
                                     : r->value(i, u"dflt_value").toString();
            out[r->value(i, u"name").toString().toStdString()] =
                QStringList{r->value(i, u"type").toString(), r->value(i, u"notnull").toString(),
                            dflt, r->value(i, u"pk").toString()}
                    .join(u'|')
                    .toUpper()
                    .toStdString();
        }
        return out;
    }

    QTemporaryDir dir;
    QString name = QStringLiteral("schema_test_%1")
                       .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SqlDataAccess data{name};
};

TEST_F(SchemaTest, Table01Columns) {
    const std::map<std::string, std::string> expected{
        {"Key_id", "SMALLINT|1|0|1"},         {"Key_Type", "SMALLINT|0|0|0"},
        {"Key_Code", "VARCHAR(15)|0|NULL|0"}, {"Name_a", "VARCHAR(50)|0|NULL|0"},
        {"Name_e", "VARCHAR(50)|0|NULL|0"},   {"Cost", "MONEY|0|0|0"},
        {"Cost_Type", "SMALLINT|0|0|0"},      {"Group_id", "SMALLINT|0|0|0"},
    };
    EXPECT_EQ(columns("Table_01"), expected);
}

TEST_F(SchemaTest, Table04Columns) {
    std::map<std::string, std::string> expected{
        {"Priority", "SMALLINT|1|0|1"},     {"Name_a", "VARCHAR(50)|0|NULL|0"},
        {"Name_e", "VARCHAR(50)|0|NULL|0"}, {"Func_id", "SMALLINT|0|0|0"},
        {"Amount", "MONEY|0|0|0"},          {"Active", "BIT|1|0|0"},
    };
    const char* valueTypes[13] = {"DATETIME", "DATETIME", "SMALLINT", "INTEGER", "MONEY",
                                  "SMALLINT", "SMALLINT", "SMALLINT", "INTEGER", "VARCHAR",
                                  "VARCHAR",  "SMALLINT", "SMALLINT"};
    for (int n = 1; n <= 13; ++n) {
        const std::string number = std::to_string(n);
        expected["Item_" + number] = "BIT|1|0|0";
        expected["Operator_" + number] = "SMALLINT|0|0|0";
        for (int v = 1; v <= 2; ++v) {
            std::string type = valueTypes[n - 1];
            if (type == "VARCHAR") type += v == 1 ? "(10)" : "(20)";
            const bool nullable = n <= 2 || n == 10 || n == 11;
            expected["Value" + std::to_string(v) + "_" + number] =
                type + (nullable ? "|0|NULL|0" : "|0|0|0");
        }
    }
    const std::map<std::string, std::string> got = columns("Table_04");
    EXPECT_EQ(got.size(), 58u);
    for (const auto& [column, declared] : expected) {
        SCOPED_TRACE(column);
        const auto it = got.find(column);
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->second, declared);
    }
}

TEST_F(SchemaTest, Table01IndexesAndTheUniqueKeyOfTypeAndCode) {
    const Result<DataSet> r =
        data.openDataSet(QStringLiteral("P"), QStringLiteral("PRAGMA index_list(Table_01)"));
    ASSERT_TRUE(r.ok());
    std::map<std::string, int> unique;
    for (int i = 0; i < r->rowCount(); ++i)
        if (r->value(i, u"origin").toString() == u"c")
            unique[r->value(i, u"name").toString().toStdString()] = r->value(i, u"unique").toInt();
    const std::map<std::string, int> expected{{"Table_01Key_1", 0},
                                              {"Table_01Key_2", 0},
                                              {"Table_01Key_3", 0},
                                              {"Table_01Key_4", 0},
                                              {"Table_01Key_5", 1}};
    EXPECT_EQ(unique, expected);

    exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (1, 5, '966')"));
    exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (2, 4, '966')"));
    const Status dup = data.Exec(
        QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (3, 5, '966')"));
    ASSERT_FALSE(dup.ok());
    EXPECT_TRUE(dup.error().contains(QStringLiteral("UNIQUE"))) << dup.error().toStdString();
    const Status nullKey =
        data.Exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Code) Values (NULL, '1')"));
    EXPECT_FALSE(nullKey.ok());
}

TEST_F(SchemaTest, DefaultsOfANewRule) {
    exec(QStringLiteral("Insert Into Table_04 (Priority) Values (1)"));
    const Result<DataSet> r =
        data.openDataSet(QStringLiteral("P"), QStringLiteral("Select * From Table_04"));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->rowCount(), 1);
    for (const char* zero : {"Item_1", "Item_13", "Operator_7", "Value1_3", "Value2_5", "Value1_12",
                             "Func_id", "Amount", "Active"}) {
        SCOPED_TRACE(zero);
        EXPECT_EQ(r->value(0, QString::fromLatin1(zero)), QVariant(qlonglong(0)));
    }
    for (const char* null : {"Name_a", "Value1_1", "Value2_2", "Value1_10", "Value2_11"}) {
        SCOPED_TRACE(null);
        EXPECT_FALSE(r->value(0, QString::fromLatin1(null)).isValid());
    }
}

// A money column holds what was written as a number; its shortest decimal text is the amount.
TEST_F(SchemaTest, MoneyAmountsReadBackExactly) {
    const std::vector<const char*> amounts = {
        "1.5", "0.0001", "-12.5", "3", "0.1", "1234567890.1234", "2.675", "99999999999.9999"};
    int id = 0;
    for (const char* a : amounts)
        exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Code, Cost) Values (%1, '%1', '%2')")
                 .arg(++id)
                 .arg(QLatin1String(a)));
    const Result<DataSet> r = data.openDataSet(
        QStringLiteral("P"), QStringLiteral("Select Cost From Table_01 Order By Key_id"));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->rowCount(), static_cast<int>(amounts.size()));
    for (int i = 0; i < r->rowCount(); ++i) {
        SCOPED_TRACE(amounts[i]);
        const QVariant v = r->rows[i][0];
        const QString text =
            v.typeId() == QMetaType::Double
                ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                : v.toString();
        EXPECT_EQ(Money::parse(text).value(),
                  Money::parse(QString::fromLatin1(amounts[i])).value());
    }
    // Numeric comparisons work on the stored amounts.
    EXPECT_EQ(data.DCount("Table_01", "Cost > 2").value(), 4);
}

TEST_F(SchemaTest, CreatingTwiceFails) {
    const Status again = createCostingTables(data);
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().contains(QStringLiteral("already exists")))
        << again.error().toStdString();
}

}  // namespace
}  // namespace quorvane
