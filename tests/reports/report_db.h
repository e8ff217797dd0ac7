// A report database for tests: a new database from the table script (with its seed lists and
// keys) on a SQLite file, and small fixtures of calls, departments and extensions.
#pragma once

#include "dbadmin/sql_data_access.h"
#include "dbadmin/table_script.h"

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quorvane {

inline std::string reportDbText(const QString& s) {
    return s.toStdString();
}

// One stored call; invoice -1 leaves Invoice_id null.
struct CallRow {
    int id;
    const char* date;
    int type;
    int ext;
    int duration;
    const char* tariff = "0";
    int invoice = -1;
    int keyId = 0;
    int accCode = 0;
};

// A new database from the table script (with its seed lists and keys) on a SQLite file.
class ReportDb : public ::testing::Test {
protected:
    void SetUp() override {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dir.filePath(QStringLiteral("reports.db")));
        ASSERT_TRUE(dir.isValid() && db.open());
        // A throw-away file: waiting for the disk after every statement only slows the tests.
        QSqlQuery fast(db);
        ASSERT_TRUE(fast.exec(QStringLiteral("PRAGMA synchronous=OFF")));
        const Status created = createDatabaseObjects(data);
        ASSERT_TRUE(created.ok()) << reportDbText(created.error());
    }
    void TearDown() override {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        ASSERT_TRUE(s.ok()) << reportDbText(sql) << ": " << reportDbText(s.error());
    }
    DataSet open(const QString& sql) {
        const Result<DataSet> rows = data.openDataSet(QStringLiteral("Test"), sql);
        EXPECT_TRUE(rows.ok()) << reportDbText(sql) << ": " << reportDbText(rows.error());
        return rows.value();
    }
    void addCalls(const std::vector<CallRow>& calls) {
        for (const CallRow& c : calls)
            exec(QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_type, Ext, Duration, "
                                "Tariff, Tariff_Type, Key_id, Acc_code, Invoice_id, Phone) Values "
                                "(%1, '%2', %3, %4, %5, %6, 0, %7, %8, %9, '5551234')")
                     .arg(c.id)
                     .arg(QString::fromLatin1(c.date))
                     .arg(c.type)
                     .arg(c.ext)
                     .arg(c.duration)
                     .arg(QString::fromLatin1(c.tariff))
                     .arg(c.keyId)
                     .arg(c.accCode)
                     .arg(c.invoice < 0 ? QStringLiteral("NULL") : QString::number(c.invoice)));
    }
    // Departments of list 4 and extensions of Table_03.
    void addDepartments() {
        exec(QStringLiteral(
            "Insert Into Lists (List_id, Item_id, Name_a, Name_e) Values (4, 1, 'المبيعات', "
            "'Sales'), (4, 2, 'الإدارة', 'Management'), (4, 3, 'المخازن', 'Stores')"));
        exec(QStringLiteral(
            "Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values (101, 2, 'وليد', 'Walid'), "
            "(102, 1, 'أحمد', 'Ahmad'), (103, 2, 'سامي', 'Sami'), (104, 9, 'نادر', 'Nader')"));
    }

    QTemporaryDir dir;
    QString name = QStringLiteral("report_db_%1")
                       .arg(::testing::UnitTest::GetInstance()->current_test_info()->name());
    SqlDataAccess data{name};
};

}  // namespace quorvane
