// The costing tables created on a real SQLite file and a real PostgreSQL database: columns,
// types, defaults, indexes, and money amounts that read back exactly.
#include "dbadmin/schema.h"
#include "dbadmin/sql_data_access.h"
#include "test_databases.h"

#include "common/money.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <map>
#include <string>
#include <vector>

namespace quorvane {
namespace {

// Creates the costing tables through createCostingTables in SetUp, before each test body, and
// checks what the database itself then reports or stores. Expected columns are written once, in
// SQLite's terms; columns() flattens each catalogue row to one string, handing over to
// postgresColumns() on that server, and onBackend() rewrites the expectations to match. The index,
// default and money tests query or fill the tables directly. Tests that insert rows rely on
// starting with empty tables.
class SchemaTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // GoogleTest's skip and ASSERT macros return only from the function they stand in, so a
        // skip or fatal failure in the base SetUp would otherwise carry on here and use a
        // connection that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        const Status s = createCostingTables(data);
        ASSERT_TRUE(s.ok()) << s.error().toStdString();
    }

    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        EXPECT_TRUE(s.ok()) << sql.toStdString() << ": " << s.error().toStdString();
    }

    // name -> "TYPE|notnull|default|pk" as the back end reports the column (type names in
    // upper case: SQLite reports some of them so).
    std::map<std::string, std::string> columns(const char* table) {
        if (onPostgres()) return postgresColumns(table);
        // table_info gives one row per column. Its pk is the column's position in the primary key
        // counted from 1, and 0 outside the key, so a key of one column reads as 1.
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

    // The same from PostgreSQL's catalogue: names in lower case, as the server folded them.
    std::map<std::string, std::string> postgresColumns(const char* table) {
        // PostgreSQL folds unquoted names to lower case when it creates a table, while the
        // catalogue comparison below is case-sensitive, so Table_01 has to be looked up as
        // table_01.
        const QString name = QString::fromLatin1(table).toLower();
        const Result<DataSet> r = data.openDataSet(
            QStringLiteral("P"),
            QStringLiteral("Select column_name, data_type, character_maximum_length, "
                           "numeric_precision, numeric_scale, is_nullable, column_default "
                           "From information_schema.columns Where table_schema = "
                           "current_schema() And table_name = '") +
                name + u'\'');
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        // information_schema.columns does not say which columns form the primary key, so they come
        // from pg_index: indkey lists the numbers of the indexed columns, matched here to attnum.
        const Result<DataSet> keys = data.openDataSet(
            QStringLiteral("P"),
            QStringLiteral("Select a.attname From pg_index i Join pg_attribute a On a.attrelid = "
                           "i.indrelid And a.attnum = Any(i.indkey) Where i.indisprimary And "
                           "i.indrelid = CAST('") +
                name + QStringLiteral("' AS regclass)"));
        EXPECT_TRUE(keys.ok()) << keys.error().toStdString();
        QStringList primary;
        for (const QVariantList& row : keys->rows) primary.append(row.value(0).toString());
        std::map<std::string, std::string> out;
        for (int i = 0; i < r->rowCount(); ++i) {
            QString type = r->value(i, u"data_type").toString();
            // The catalogue keeps length, precision and scale apart from the type name. They are
            // joined back, giving "character varying(15)" or "numeric(19,4)". Only numeric gets
            // its precision, because the server reports one for integer types too and smallint
            // must stay bare.
            if (!r->value(i, u"character_maximum_length").isNull())
                type += u'(' + r->value(i, u"character_maximum_length").toString() + u')';
            else if (type == u"numeric")
                type += u'(' + r->value(i, u"numeric_precision").toString() + u',' +
                        r->value(i, u"numeric_scale").toString() + u')';
            const QString column = r->value(i, u"column_name").toString();
            const QVariant dflt = r->value(i, u"column_default");
            // is_nullable is turned round into SQLite's notnull flag, so NO becomes 1. Membership
            // of the primary key is written as 1 whatever the column's position, which agrees with
            // SQLite's pk for keys of one column.
            out[column.toStdString()] =
                QStringList{type,
                            r->value(i, u"is_nullable").toString() == u"NO" ? QStringLiteral("1")
                                                                            : QStringLiteral("0"),
                            dflt.isNull() ? QStringLiteral("NULL") : dflt.toString(),
                            primary.contains(column) ? QStringLiteral("1") : QStringLiteral("0")}
                    .join(u'|')
                    .toUpper()
                    .toStdString();
        }
        return out;
    }

    // Expected columns written as SQLite declares them, as this back end reports them: on
    // PostgreSQL the names in lower case and the types that the translation gives.
    std::map<std::string, std::string> onBackend(const std::map<std::string, std::string>& in) {
        if (!onPostgres()) return in;
        // BIT and SMALLINT both end up as SMALLINT, so on PostgreSQL the column tests cannot tell
        // them apart. A type missing from this map makes types.at throw, so a new type in the
        // expectations needs an entry here.
        const std::map<std::string, std::string> types{{"SMALLINT", "SMALLINT"},
                                                       {"INTEGER", "INTEGER"},
                                                       {"MONEY", "NUMERIC(19,4)"},
                                                       {"BIT", "SMALLINT"},
                                                       {"DATETIME", "TIMESTAMP WITHOUT TIME ZONE"}};
        std::map<std::string, std::string> out;
        for (const auto& [column, declared] : in) {
            // "VARCHAR(15)|0|NULL|0" splits at the first bar into the type "VARCHAR(15)" and the
            // rest. Dropping the seven letters of VARCHAR leaves "(15)", which gives "CHARACTER
            // VARYING(15)|0|NULL|0".
            const std::string type = declared.substr(0, declared.find('|'));
            std::string mapped = type.rfind("VARCHAR", 0) == 0
                                     ? "CHARACTER VARYING" + type.substr(7)
                                     : types.at(type);
            out[QString::fromStdString(column).toLower().toStdString()] =
                mapped + declared.substr(type.size());
        }
        return out;
    }

    SqlDataAccess data{connectionName()};
};

QUORVANE_ON_EACH_BACKEND(SchemaTest);

TEST_P(SchemaTest, Table01Columns) {
    const std::map<std::string, std::string> expected{
        {"Key_id", "SMALLINT|1|0|1"},         {"Key_Type", "SMALLINT|0|0|0"},
        {"Key_Code", "VARCHAR(15)|0|NULL|0"}, {"Name_a", "VARCHAR(50)|0|NULL|0"},
        {"Name_e", "VARCHAR(50)|0|NULL|0"},   {"Cost", "MONEY|0|0|0"},
        {"Cost_Type", "SMALLINT|0|0|0"},      {"Group_id", "SMALLINT|0|0|0"},
    };
    EXPECT_EQ(columns("Table_01"), onBackend(expected));
}

TEST_P(SchemaTest, Table04Columns) {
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
            // The date pairs 1 and 2 and the text pairs 10 and 11 have no default and read NULL;
            // the numeric pairs default to 0.
            const bool nullable = n <= 2 || n == 10 || n == 11;
            expected["Value" + std::to_string(v) + "_" + number] =
                type + (nullable ? "|0|NULL|0" : "|0|0|0");
        }
    }
    const std::map<std::string, std::string> got = columns("Table_04");
    // Six fixed columns and four for each of 13 numbers make 6 + 13 * 4 = 58. The loop below looks
    // up expected names only, so this count is what catches a surplus column.
    EXPECT_EQ(got.size(), 58u);
    for (const auto& [column, declared] : onBackend(expected)) {
        SCOPED_TRACE(column);
        const auto it = got.find(column);
        ASSERT_NE(it, got.end());
        EXPECT_EQ(it->second, declared);
    }
}

// Index name -> 1 when unique, for the indexes made by CREATE INDEX (not the primary key's).
std::map<std::string, int> createdIndexes(SqlDataAccess& data, bool postgres) {
    std::map<std::string, int> unique;
    if (postgres) {
        const Result<DataSet> r = data.openDataSet(
            QStringLiteral("P"),
            QStringLiteral("Select indexname, indexdef From pg_indexes Where schemaname = "
                           "current_schema() And tablename = 'table_01'"));
        EXPECT_TRUE(r.ok()) << r.error().toStdString();
        for (int i = 0; i < r->rowCount(); ++i) {
            const QString name = r->value(i, u"indexname").toString();
            // Only a primary key with the server's default name, the table name plus _pkey, is
            // left out here. One that was given a name of its own stays in the result.
            if (name.endsWith(u"_pkey")) continue;
            unique[name.toStdString()] =
                r->value(i, u"indexdef").toString().startsWith(u"CREATE UNIQUE") ? 1 : 0;
        }
        return unique;
    }
    const Result<DataSet> r =
        data.openDataSet(QStringLiteral("P"), QStringLiteral("PRAGMA index_list(Table_01)"));
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    // SQLite's origin is c for CREATE INDEX, u for a UNIQUE constraint and pk for a primary key.
    for (int i = 0; i < r->rowCount(); ++i)
        if (r->value(i, u"origin").toString() == u"c")
            unique[r->value(i, u"name").toString().toStdString()] = r->value(i, u"unique").toInt();
    return unique;
}

TEST_P(SchemaTest, Table01IndexesAndTheUniqueKeyOfTypeAndCode) {
    std::map<std::string, int> expected{{"Table_01Key_1", 0},
                                        {"Table_01Key_2", 0},
                                        {"Table_01Key_3", 0},
                                        {"Table_01Key_4", 0},
                                        {"Table_01Key_5", 1}};
    if (onPostgres()) {
        std::map<std::string, int> folded;
        for (const auto& [name, unique] : expected)
            folded[QString::fromStdString(name).toLower().toStdString()] = unique;
        // The named primary key is an index of its own there.
        folded["pk_table_01"] = 1;
        expected = folded;
    }
    EXPECT_EQ(createdIndexes(data, onPostgres()), expected);

    exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (1, 5, '966')"));
    // The same code under another Key_Type is accepted, because uniqueness covers the pair; the
    // third insert repeats type 5 with 966 and is refused.
    exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (2, 4, '966')"));
    const Status dup = data.Exec(
        QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code) Values (3, 5, '966')"));
    ASSERT_FALSE(dup.ok());
    EXPECT_TRUE(dup.error().contains(QStringLiteral("unique"), Qt::CaseInsensitive))
        << dup.error().toStdString();
    // The explicit NULL keeps the default 0 from stepping in. SQLite lets NULL into a primary key
    // of this type unless the column is NOT NULL, so the refusal rests on that constraint.
    const Status nullKey =
        data.Exec(QStringLiteral("Insert Into Table_01 (Key_id, Key_Code) Values (NULL, '1')"));
    EXPECT_FALSE(nullKey.ok());
}

TEST_P(SchemaTest, DefaultsOfANewRule) {
    exec(QStringLiteral("Insert Into Table_04 (Priority) Values (1)"));
    const Result<DataSet> r =
        data.openDataSet(QStringLiteral("P"), QStringLiteral("Select * From Table_04"));
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r->rowCount(), 1);
    for (const char* zero : {"Item_1", "Item_13", "Operator_7", "Value1_3", "Value2_5", "Value1_12",
                             "Func_id", "Amount", "Active"}) {
        SCOPED_TRACE(zero);
        const QVariant v = r->value(0, QString::fromLatin1(zero));
        if (onPostgres()) {
            // smallint comes back as a number, numeric (money) as its decimal text.
            bool ok = false;
            EXPECT_EQ(v.toString().toDouble(&ok), 0.0) << v.toString().toStdString();
            EXPECT_TRUE(ok) << v.toString().toStdString();
        } else {
            EXPECT_EQ(v, QVariant(qlonglong(0)));
        }
    }
    for (const char* null : {"Name_a", "Value1_1", "Value2_2", "Value1_10", "Value2_11"}) {
        SCOPED_TRACE(null);
        EXPECT_FALSE(r->value(0, QString::fromLatin1(null)).isValid());
    }
}

// A money column holds what was written as a number; its shortest decimal text is the amount.
TEST_P(SchemaTest, MoneyAmountsReadBackExactly) {
    // A double carries 15 significant decimal digits through unchanged, and 99999999999.9999 uses
    // all 15. The amount added for PostgreSQL has 19, more than a double can keep.
    std::vector<const char*> amounts = {"1.5", "0.0001",          "-12.5", "3",
                                        "0.1", "1234567890.1234", "2.675", "99999999999.9999"};
    // numeric(19,4) holds the whole range of the money type.
    if (onPostgres()) amounts.push_back("922337203685477.5807");
    int id = 0;
    // Both %1 markers take the same number, so each row has its own Key_Code; with Key_Type left
    // at its default, equal codes would break the unique key. The amount is sent as quoted text
    // and the column turns it into a number.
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
        // SQLite hands fractions back as doubles. The shortest form that still gives the same
        // double turns the stored 2.675 into "2.675" again, not its long binary expansion; whole
        // amounts and PostgreSQL's numeric convert through toString().
        const QString text =
            v.typeId() == QMetaType::Double
                ? QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest)
                : v.toString();
        // Comparing as Money makes PostgreSQL's padded "1.5000" equal to "1.5".
        EXPECT_EQ(Money::parse(text).value(),
                  Money::parse(QString::fromLatin1(amounts[i])).value());
    }
    // Numeric comparisons work on the stored amounts.
    EXPECT_EQ(data.DCount("Table_01", "Cost > 2").value(), onPostgres() ? 5 : 4);
}

TEST_P(SchemaTest, CreatingTwiceFails) {
    const Status again = createCostingTables(data);
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().contains(QStringLiteral("already exists")))
        << again.error().toStdString();
}

}  // namespace
}  // namespace quorvane
