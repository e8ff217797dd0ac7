// SettingsStore on a real Settings table of each back end: first load of an empty table, default
// rules, case-insensitive names, text forms, save/load round trips and save order, a load that
// stops at an unreadable value, failing writes, and the fixed-id rows.
#include "common/settings_store.h"

#include "test_databases.h"

#include "common/setup_keys.h"
#include "dbadmin/schema.h"
#include "dbadmin/sql_data_access.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// Runs SettingsStore over a Settings table that SetUp creates for each test, and reads the rows
// back with plain SQL through rows() and stored(), so that the record and the stored text are
// checked separately. Loads are often given changedRecord(), which is set away from the defaults,
// so a field that the load leaves alone shows up. Expected keys, texts and orders come from
// settingKeys(), settingLoadOrder() and settingSaveOrder(). The store's log callback fills
// logLines, which tests clear before a step whose lines they count.
const QString kDir = QStringLiteral("/opt/quorvane/");

std::string str(const QString& s) {
    return s.toStdString();
}

// Every key set to a value other than its default; strings carry a quote, a ";" and Arabic
// text so that they must pass through the SQL literals intact.
TSetupDataRec changedRecord() {
    TSetupDataRec rec;
    applySettingDefaults(rec, kDir);
    int i = 0;
    for (const SettingKey& key : settingKeys()) {
        // The numbers differ from key to key, so two swapped numeric fields show; only the UInt8
        // values repeat, after 50 keys.
        ++i;
        QString text;
        switch (key.type) {
            case SettingType::Boolean:
                text = key.defaultText == QLatin1String("True") ? QStringLiteral("False")
                                                                : QStringLiteral("True");
                break;
            // Above 65535, so a value cut down to 16 bits on its way through the table would not
            // survive.
            case SettingType::Int32: text = QString::number(100000 + i); break;
            case SettingType::Int16: text = QString::number(1000 + i); break;
            // Gives 200 to 249, which fits an unsigned byte but not a signed one.
            case SettingType::UInt8: text = QString::number(200 + i % 50); break;
            // Four decimals use the full precision of Money, whose raw unit is 0.0001.
            case SettingType::Currency: text = QString::number(i) + QStringLiteral(".1234"); break;
            case SettingType::String:
                text = QStringLiteral("O'Neil; قيمة ") + QString::number(i);
                break;
        }
        const Status s = settingFromText(key, rec, text);
        EXPECT_TRUE(s.ok()) << str(s.error());
    }
    return rec;
}

// The index of each key's first read in the load order.
QHash<const SettingKey*, int> firstReads() {
    QHash<const SettingKey*, int> first;
    const auto& steps = settingLoadOrder();
    // A key can be read more than once, and later reads must not replace its first index. Keys are
    // told apart by address, so callers have to look them up with pointers from settingKeys() or
    // findSettingKey().
    for (int i = 0; i < static_cast<int>(steps.size()); ++i)
        if (!first.contains(steps[i].key)) first.insert(steps[i].key, i);
    return first;
}

class SettingsStoreTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        // The base SetUp returns to this function even after a skip or a fatal failure, so it has
        // to stop here before it touches the connection.
        if (IsSkipped() || HasFatalFailure()) return;
        const Status s = createSettingsTable(data);
        ASSERT_TRUE(s.ok()) << str(s.error());
    }

    // ASSERT returns from this helper only: a failed statement marks the test as failed, but the
    // calling test still goes on.
    void exec(const QString& sql) {
        const Status s = data.Exec(sql);
        ASSERT_TRUE(s.ok()) << str(s.error()) << " in " << str(sql);
    }
    // Runs one statement as it is (a trigger body holds ";", which Exec would split at).
    void execWhole(const QString& sql) {
        // The same named connection as data uses, so the trigger lands in the database that the
        // store writes to.
        QSqlQuery q(QSqlDatabase::database(connectionName()));
        ASSERT_TRUE(q.exec(sql)) << str(q.lastError().text());
    }
    struct StoredRow {
        qint64 id;
        QString name;
        QVariant value;
        int userId;
        int deptId;
    };
    // Sorted by Setting_id, so front() has the lowest id and back() the highest, and position
    // stands for the order of creation when the store hands out the ids.
    std::vector<StoredRow> rows() {
        const Result<DataSet> d = data.openDataSet(
            QStringLiteral("t"), QStringLiteral("Select Setting_id, Setting_name, Setting_value, "
                                                "User_ID, Dept_ID From Settings Order By 1"));
        EXPECT_TRUE(d.ok()) << str(d.error());
        std::vector<StoredRow> out;
        for (const QVariantList& r : d->rows)
            out.push_back({r[0].toLongLong(), r[1].toString(), r[2], r[3].toInt(), r[4].toInt()});
        return out;
    }
    // The stored text of the rows named name (any case); "<none>" without one, "<several>".
    std::string stored(const QString& name) {
        // Names are compared here with Qt, not in SQL, so letters outside ASCII match in either
        // case too. Rows of every user and department count, and the marker texts make a missing,
        // null or doubled row fail a comparison in its own way.
        std::vector<std::string> found;
        for (const StoredRow& r : rows())
            if (r.name.compare(name, Qt::CaseInsensitive) == 0)
                found.push_back(r.value.isNull() ? "<null>" : str(r.value.toString()));
        if (found.empty()) return "<none>";
        return found.size() == 1 ? found.front() : "<several>";
    }
    std::string field(const char* keyName, const TSetupDataRec& rec) {
        const SettingKey* key = findSettingKey(QString::fromLatin1(keyName));
        EXPECT_NE(key, nullptr) << keyName;
        return key ? str(settingToText(*key, rec)) : std::string();
    }

    // Members are built in the order of declaration, and store takes data and a callback that uses
    // logLines, so both have to stand before it.
    SqlDataAccess data{connectionName()};
    QStringList logLines;
    SettingsStore store{data, kDir, [this](const QString& line) { logLines.append(line); }};
};
QUORVANE_ON_EACH_BACKEND(SettingsStoreTest);

TEST_P(SettingsStoreTest, TableKeysRowsByIdAndScope) {
    EXPECT_FALSE(createSettingsTable(data).ok());  // exists already
    exec(QStringLiteral("Insert Into Settings (Setting_id, Setting_name) Values (1, 'A')"));
    // The same id is accepted under another user, because the key covers id and scope together.
    // The next insert repeats id 1 in the default scope and is refused although its name differs.
    exec(
        QStringLiteral("Insert Into Settings (Setting_id, Setting_name, User_ID) Values (1, 'A', "
                       "5)"));
    EXPECT_FALSE(
        data.Exec(QStringLiteral("Insert Into Settings (Setting_id, Setting_name) Values (1, 'B')"))
            .ok());
    EXPECT_FALSE(
        data.Exec(QStringLiteral("Insert Into Settings (Setting_name) Values ('no id')")).ok());
    const std::vector<StoredRow> table = rows();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].deptId, 0);
    EXPECT_TRUE(table[0].value.isNull());
}

TEST_P(SettingsStoreTest, FirstLoadWritesEveryKeyWithItsDefaultAndSecondLoadAgrees) {
    TSetupDataRec loaded = changedRecord();
    // The user and department passed here do not reach the table: the rows checked below all carry
    // 0 and 0.
    ASSERT_TRUE(store.LoadSetupData(loaded, 7, 3).ok());

    TSetupDataRec defaults;
    applySettingDefaults(defaults, kDir);
    EXPECT_TRUE(loaded == defaults);
    // BackupPath and BackupCount have another default on a later read than on the first. On an
    // empty table the first read stores BackUp/ and 10, and the later read finds that row, so the
    // first default wins.
    EXPECT_EQ(str(loaded.BackupPath), "/opt/quorvane/BackUp/");
    EXPECT_EQ(loaded.BackupCount, 10);

    const std::vector<StoredRow> table = rows();
    ASSERT_EQ(table.size(), settingKeys().size());
    QHash<QString, const StoredRow*> byName;
    // The map points into table, so table must stay unchanged while byName is in use.
    for (const StoredRow& r : table) byName.insert(r.name, &r);
    for (const SettingKey& key : settingKeys()) {
        SCOPED_TRACE(str(key.name));
        const StoredRow* r = byName.value(key.name.toUpper());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->userId, 0);
        EXPECT_EQ(r->deptId, 0);
        EXPECT_EQ(str(r->value.toString()), str(settingDefaultText(key, kDir)));
    }
    // Ids are handed out from 1 in the order of the first reads.
    EXPECT_EQ(str(table.front().name), "VERSION");
    EXPECT_EQ(table.back().id, static_cast<qint64>(table.size()));

    // Starting from changed values again shows that the second load takes them from the table, and
    // the row count shows that it adds nothing.
    TSetupDataRec again = changedRecord();
    ASSERT_TRUE(store.LoadSetupData(again, 0, 0).ok());
    EXPECT_TRUE(again == loaded);
    EXPECT_EQ(rows().size(), table.size());
    EXPECT_TRUE(logLines.isEmpty()) << str(logLines.join(u'\n'));
}

TEST_P(SettingsStoreTest, EmptyOrNullStoredTextLoadsAsTheDefaultOfItsLastRead) {
    struct Case {
        const char* key;
        const char* storedLiteral;  // SQL literal of the stored value
        std::string loaded;
    };
    // storedLiteral goes into the SQL as it stands, so quotes belong to it and NULL has none.
    // BackupCount gives 1 here, not the 10 of a first load, because the default of the later read
    // applies when the stored text is empty.
    const Case cases[] = {
        {"FirmName", "''", "اسم المنشأة"},  // second read's default
        {"FooterText", "''", ""},           // second read's default is empty
        {"BackupCount", "NULL", "1"},
        {"BackupPath", "''", "/opt/quorvane/Backup/"},
        {"DateFormat", "''", "dd/mm/yyyy"},  // read twice, same default
        {"LocalCost", "NULL", "0.25"},
        {"CommSetup.BaudRate", "''", "2400"},
        {"CommSetup.NModeClient", "NULL", "True"},
    };
    int id = 100;
    for (const Case& c : cases)
        exec(QStringLiteral("Insert Into Settings (Setting_id, Setting_name, Setting_value) "
                            "Values (") +
             QString::number(++id) + QStringLiteral(", '") + QString::fromLatin1(c.key) +
             QStringLiteral("', ") + QString::fromLatin1(c.storedLiteral) + u')');

    TSetupDataRec rec = changedRecord();
    ASSERT_TRUE(store.LoadSetupData(rec, 0, 0).ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(field(c.key, rec), c.loaded);
        // The read answers the default without writing it back.
        EXPECT_EQ(stored(QString::fromLatin1(c.key)),
                  std::string(c.storedLiteral) == "NULL" ? "<null>" : "");
    }
    // An empty or null row still counts as present, so the load adds rows only for the other keys.
    EXPECT_EQ(rows().size(), settingKeys().size());
}

TEST_P(SettingsStoreTest, KeyNamesMatchInAnyLetterCase) {
    for (const char* name : {"PmsDatafile", "PMSDATAFILE", "pmsdatafile", "PmsDataFile"}) {
        SCOPED_TRACE(name);
        exec(QStringLiteral("Delete From Settings"));
        exec(QStringLiteral("Insert Into Settings (Setting_id, Setting_name, Setting_value) "
                            "Values (1, '") +
             QString::fromLatin1(name) + QStringLiteral("', '/pms/data/')"));
        TSetupDataRec rec;
        ASSERT_TRUE(store.LoadSetupData(rec, 0, 0).ok());
        EXPECT_EQ(str(rec.PmsDataFile), "/pms/data/");
        EXPECT_EQ(stored(QStringLiteral("PMSDATAFILE")), "/pms/data/");

        // A write in yet another spelling has to update the row; a second row would make stored()
        // answer "<several>".
        ASSERT_TRUE(
            store.WriteSettingValue(QStringLiteral("pmsDATAfile"), QStringLiteral("/b/"), 0, 0)
                .ok());
        EXPECT_EQ(stored(QStringLiteral("PMSDATAFILE")), "/b/");
        EXPECT_EQ(
            str(store.ReadSettingValue(QStringLiteral("PMSDataFile"), QStringLiteral("x"), 0, 0)),
            "/b/");
        EXPECT_EQ(rows().front().name.toStdString(), name);  // the stored name is kept
    }
}

TEST_P(SettingsStoreTest, RowsWrittenAtDatabaseCreationAreFoundByName) {
    // Exec splits the text at the semicolons, so one call runs all seven inserts. Id 2 is left
    // free.
    exec(QStringLiteral(
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (1, 'Version', "
        "'10.0.6');"
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (3, 'DoBackup', "
        "'True');"
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (4, 'BackupPath', "
        "'/srv/quorvane/BackUp/');"
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (5, "
        "'BackupLastDate', '0');"
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (6, 'BackupCount', "
        "1);"
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (7, 'LocalCost', "
        "'0.25');"
        "Insert Into Settings (Setting_id, Setting_name, Setting_value) Values (8, 'SoundTick', "
        "'False')"));
    TSetupDataRec rec = changedRecord();
    ASSERT_TRUE(store.LoadSetupData(rec, 0, 0).ok());
    EXPECT_EQ(str(rec.Version), "10.0.6");
    EXPECT_TRUE(rec.DoBackup);
    EXPECT_EQ(str(rec.BackupPath), "/srv/quorvane/BackUp/");
    EXPECT_EQ(rec.BackupLastDate, 0);
    EXPECT_EQ(rec.BackupCount, 1);
    EXPECT_EQ(rec.LocalCost, Money::fromRaw(2500));
    EXPECT_FALSE(rec.SoundTick);

    const std::vector<StoredRow> table = rows();
    EXPECT_EQ(table.size(), settingKeys().size());
    for (const StoredRow& r : table) {
        if (r.id <= 8) continue;
        EXPECT_EQ(r.name, r.name.toUpper());  // only rows the load created are upper case
    }
    // DoBackup with id 3 is still the second row, so the load did not fill the gap at id 2.
    EXPECT_EQ(str(table[1].name), "DoBackup");
}

TEST_P(SettingsStoreTest, MoneyIsStoredAsDecimalTextAndReadsBack) {
    struct Case {
        int64_t raw;
        const char* text;
    };
    // Raw 123456 is 12.3456. Trailing zeros are dropped: 15000 gives "1.5", not "1.5000", and
    // -20000 gives "-2".
    const Case cases[] = {
        {2500, "0.25"}, {15000, "1.5"}, {123456, "12.3456"}, {0, "0"}, {-20000, "-2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TSetupDataRec rec;
        rec.LocalCost = Money::fromRaw(c.raw);
        // Option is indexed from 0 but named from 1, so Option[1] is stored as
        // "Option[2].MinCharge".
        rec.Option[1].MinCharge = Money::fromRaw(c.raw);
        ASSERT_TRUE(store.SaveSetupData(rec, 0, 0).ok());
        EXPECT_EQ(stored(QStringLiteral("LocalCost")), c.text);
        EXPECT_EQ(stored(QStringLiteral("Option[2].MinCharge")), c.text);
        TSetupDataRec back = changedRecord();
        ASSERT_TRUE(store.LoadSetupData(back, 0, 0).ok());
        EXPECT_EQ(back.LocalCost, Money::fromRaw(c.raw));
        EXPECT_EQ(back.Option[1].MinCharge, Money::fromRaw(c.raw));
    }
}

TEST_P(SettingsStoreTest, SaveThenLoadGivesTheSavedRecordBack) {
    TSetupDataRec saved = changedRecord();
    ASSERT_TRUE(store.SaveSetupData(saved, 0, 0).ok());
    // The keys that are never saved by name: nothing stored, so the load writes their defaults.
    for (const char* unsaved : {"TimeAM_PM", "BackupLastDate", "Version"})
        EXPECT_EQ(stored(QString::fromLatin1(unsaved)), "<none>") << unsaved;

    TSetupDataRec loaded;
    ASSERT_TRUE(store.LoadSetupData(loaded, 0, 0).ok());
    TSetupDataRec expected = saved;
    // The three unsaved keys come back as the defaults that the load has just written, not as the
    // changed values in saved.
    expected.TimeAM_PM = false;
    expected.BackupLastDate = 0;
    expected.Version = QStringLiteral("10.0.6");
    // The comparison of whole records below only says that something differs; this loop names the
    // key.
    for (const SettingKey& key : settingKeys())
        EXPECT_EQ(str(settingToText(key, loaded)), str(settingToText(key, expected)))
            << str(key.name);
    EXPECT_TRUE(loaded == expected);

    // A second save updates the rows in place.
    const size_t count = rows().size();
    TSetupDataRec changedAgain = loaded;
    changedAgain.FirmName = QStringLiteral("Hotel 'Al Noor'");
    ASSERT_TRUE(store.SaveSetupData(changedAgain, 0, 0).ok());
    EXPECT_EQ(rows().size(), count);
    EXPECT_EQ(stored(QStringLiteral("FirmName")), "Hotel 'Al Noor'");
    EXPECT_TRUE(logLines.isEmpty()) << str(logLines.join(u'\n'));
}

TEST_P(SettingsStoreTest, SaveOnAnEmptyTableCreatesRowsInSaveOrder) {
    ASSERT_TRUE(store.SaveSetupData(TSetupDataRec(), 5, 2).ok());
    std::vector<std::string> expected;
    QSet<const SettingKey*> seen;
    // A key can be saved more than once. Its row is created by the first write and later writes
    // update it, so only the first place in the order counts.
    for (const SettingKey* key : settingSaveOrder())
        if (!seen.contains(key)) {
            seen.insert(key);
            expected.push_back(str(key->name.toUpper()));
        }
    std::vector<std::string> names;
    for (const StoredRow& r : rows()) {
        names.push_back(str(r.name));
        EXPECT_EQ(r.userId, 0);
        EXPECT_EQ(r.deptId, 0);
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(rows().back().id, static_cast<qint64>(expected.size()));
}

TEST_P(SettingsStoreTest, ValueThatCannotBeConvertedEndsTheLoadAtItsKey) {
    struct Case {
        const char* key;
        const char* text;
    };
    // The numbers 70000 and -1 are well formed but outside the range of their fields; the other
    // texts do not match the form of their type.
    const Case cases[] = {
        {"LineCount", "abc"},   {"DoBackup", "yes"},           {"LocalCost", "1,5"},
        {"GRowCount", "70000"}, {"CommSetup.Conn_Type", "-1"}, {"SaveZeroDur", "maybe"},
    };
    const QHash<const SettingKey*, int> first = firstReads();
    const TSetupDataRec before = changedRecord();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        exec(QStringLiteral("Delete From Settings"));
        exec(QStringLiteral("Insert Into Settings (Setting_id, Setting_name, Setting_value) "
                            "Values (1000, '") +
             QString::fromLatin1(c.key) + QStringLiteral("', '") + QString::fromLatin1(c.text) +
             QStringLiteral("')"));
        logLines.clear();
        TSetupDataRec rec = before;
        EXPECT_FALSE(store.LoadSetupData(rec, 0, 0).ok());
        // One line, because the load ends at the first value that it cannot convert.
        ASSERT_EQ(logLines.size(), 1);
        EXPECT_TRUE(logLines[0].contains(QString::fromLatin1(c.key))) << str(logLines[0]);

        const int stop = first.value(findSettingKey(QString::fromLatin1(c.key)));
        int created = 0;
        for (const SettingKey& key : settingKeys()) {
            const int at = first.value(&key);
            // Keys first read before the failing one hold their defaults; the failing key itself,
            // where at equals stop, and those after it keep what the record had.
            const std::string expected =
                at < stop ? str(settingDefaultText(key, kDir)) : str(settingToText(key, before));
            EXPECT_EQ(str(settingToText(key, rec)), expected) << str(key.name);
            if (at < stop) ++created;
        }
        // Each key read before the stop added a row; the extra one is the unreadable row inserted
        // above.
        EXPECT_EQ(rows().size(), static_cast<size_t>(created + 1));
    }
}

TEST_P(SettingsStoreTest, FailingWriteIsLoggedAndTheSaveGoesOn) {
    if (onPostgres()) {
        // A PostgreSQL trigger calls a function, so the check needs one of its own. Upper() makes
        // it match FirmName in whatever letter case the store writes the name.
        execWhole(
            QStringLiteral("Create Function lock_firm() Returns trigger Language plpgsql As $$ "
                           "Begin If Upper(New.Setting_name) = 'FIRMNAME' Then "
                           "Raise Exception 'firm name locked'; End If; Return New; End $$"));
        execWhole(
            QStringLiteral("Create Trigger lock_firm Before Insert On Settings "
                           "For Each Row Execute Function lock_firm()"));
    } else {
        // Abort undoes only the failing statement, so the rows saved before it stay.
        execWhole(
            QStringLiteral("Create Trigger lock_firm Before Insert On Settings "
                           "When Upper(New.Setting_name) = 'FIRMNAME' "
                           "Begin Select Raise(Abort, 'firm name locked'); End"));
    }
    const Status s = store.SaveSetupData(TSetupDataRec(), 0, 0);
    EXPECT_FALSE(s.ok());
    // FirmName is written twice by the save.
    ASSERT_EQ(logLines.size(), 2);
    for (const QString& line : logLines) {
        EXPECT_TRUE(line.startsWith(QLatin1String("CopyStreamToFile1:"))) << str(line);
        EXPECT_TRUE(line.contains(QLatin1String("firm name locked"))) << str(line);
    }
    EXPECT_EQ(stored(QStringLiteral("FirmName")), "<none>");
    EXPECT_EQ(stored(QStringLiteral("FooterText")), "إسم المنشأة");
    EXPECT_EQ(stored(QStringLiteral("Option[3].CostPerSec")), "False");

    // A read whose write fails still answers its default, and the load carries on.
    logLines.clear();
    TSetupDataRec rec = changedRecord();
    ASSERT_TRUE(store.LoadSetupData(rec, 0, 0).ok());
    // FirmName is read twice. Neither read finds a row, so each tries to create one, which gives
    // two log lines, and the default of the second read is the one that stays.
    EXPECT_EQ(str(rec.FirmName), "اسم المنشأة");
    EXPECT_EQ(logLines.size(), 2);
    EXPECT_EQ(str(rec.Version), "10.0.6");
}

TEST_P(SettingsStoreTest, UnreadableTableLeavesTheRecordAndLogsEachSavedKey) {
    exec(QStringLiteral("Drop Table Settings"));
    const TSetupDataRec before = changedRecord();
    TSetupDataRec rec = before;
    // Without a readable table the load fails with every field as it was, and it logs nothing.
    EXPECT_FALSE(store.LoadSetupData(rec, 0, 0).ok());
    EXPECT_TRUE(rec == before);
    EXPECT_TRUE(logLines.isEmpty());

    EXPECT_EQ(str(store.ReadSettingValue(QStringLiteral("FirmName"), QStringLiteral("d"), 0, 0)),
              "d");
    EXPECT_EQ(str(store.ReadSetting(1, QStringLiteral("10.0.6"))), "10.0.6");
    // The single reads above may have logged as well; only the lines of the save are to be
    // counted.
    logLines.clear();
    EXPECT_FALSE(store.SaveSetupData(before, 0, 0).ok());
    // One line for each entry in the save order, repeated keys included, so the save tries every
    // write and does not give up at the first failure.
    EXPECT_EQ(logLines.size(), static_cast<qsizetype>(settingSaveOrder().size()));
    for (const QString& line : logLines)
        EXPECT_TRUE(line.startsWith(QLatin1String("CopyStreamToFile1:"))) << str(line);
    EXPECT_FALSE(store.SaveSetting(1, QStringLiteral("Version"), QStringLiteral("1")).ok());
}

TEST_P(SettingsStoreTest, NamedRowsKeepTheirScope) {
    ASSERT_TRUE(
        store.WriteSettingValue(QStringLiteral("ExtStart"), QStringLiteral("100"), 4, 2).ok());
    ASSERT_TRUE(
        store.WriteSettingValue(QStringLiteral("ExtStart"), QStringLiteral("200"), 0, 0).ok());
    EXPECT_EQ(str(store.ReadSettingValue(QStringLiteral("extstart"), {}, 4, 2)), "100");
    EXPECT_EQ(str(store.ReadSettingValue(QStringLiteral("EXTSTART"), {}, 0, 0)), "200");
    // Ids are numbered over the whole table, so the second row gets 2 although the key would allow
    // id 1 again in another scope.
    const std::vector<StoredRow> table = rows();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].id, 1);
    EXPECT_EQ(table[0].userId, 4);
    EXPECT_EQ(table[0].deptId, 2);
    EXPECT_EQ(table[1].id, 2);
}

// Names outside ASCII: the stored name is upper-cased in full, and SQL Upper() may fold only
// ASCII letters, so a later read or write must still find the row it created.
TEST_P(SettingsStoreTest, NonAsciiNamesFindTheRowTheyCreated) {
    ASSERT_TRUE(store.WriteSettingValue(QStringLiteral("Prénom"), QStringLiteral("1"), 0, 0).ok());
    ASSERT_TRUE(store.WriteSettingValue(QStringLiteral("prénom"), QStringLiteral("2"), 0, 0).ok());
    EXPECT_EQ(str(store.ReadSettingValue(QStringLiteral("PRÉNOM"), QStringLiteral("d"), 0, 0)),
              "2");
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(str(rows().front().name), "PRÉNOM");
}

TEST_P(SettingsStoreTest, FixedIdRowsAreReadAndSavedById) {
    // The rows database creation writes.
    ASSERT_TRUE(store.SaveSetting(1, QStringLiteral("Version"), QStringLiteral("10.0.6")).ok());
    ASSERT_TRUE(store.SaveSetting(3, QStringLiteral("DoBackup"), QStringLiteral("False")).ok());
    ASSERT_TRUE(store.SaveSetting(4, QStringLiteral("BackupPath"), kDir + "BackUp/").ok());
    ASSERT_TRUE(store.SaveSetting(5, QStringLiteral("BackupLastDate"), QStringLiteral("0")).ok());
    ASSERT_TRUE(store.SaveSetting(6, QStringLiteral("BackupCount"), QStringLiteral("1")).ok());

    // Row 2 appears on first use with an empty name and value; the documents store fills both.
    EXPECT_EQ(str(store.ReadSetting(2, QString())), "");
    EXPECT_EQ(stored(QString()), "");
    // The name is taken over here because the row's name was empty. In the save to id 3 below,
    // "Other" is ignored because that row is already called DoBackup.
    ASSERT_TRUE(
        store.SaveSetting(2, QStringLiteral("Storage path"), QStringLiteral("/srv/files/")).ok());
    EXPECT_EQ(str(store.ReadSetting(2, QStringLiteral("x"))), "/srv/files/");

    // A named row keeps its name; the value is replaced.
    ASSERT_TRUE(store.SaveSetting(3, QStringLiteral("Other"), QStringLiteral("True")).ok());
    EXPECT_EQ(str(store.ReadSetting(3, QStringLiteral("False"))), "True");

    // Empty stored text reads as the default, which is not written back.
    ASSERT_TRUE(store.SaveSetting(5, QStringLiteral("BackupLastDate"), QString()).ok());
    EXPECT_EQ(str(store.ReadSetting(5, QStringLiteral("20240101"))), "20240101");
    EXPECT_EQ(stored(QStringLiteral("BackupLastDate")), "");

    // A missing id is inserted with the default.
    EXPECT_EQ(str(store.ReadSetting(9, QStringLiteral("d'9"))), "d'9");

    struct Expected {
        qint64 id;
        const char* name;
        const char* value;
    };
    const Expected expected[] = {
        {1, "Version", "10.0.6"},
        {2, "Storage path", "/srv/files/"},
        {3, "DoBackup", "True"},
        {4, "BackupPath", "/opt/quorvane/BackUp/"},
        {5, "BackupLastDate", ""},
        {6, "BackupCount", "1"},
        {9, "", "d'9"},
    };
    const std::vector<StoredRow> table = rows();
    ASSERT_EQ(table.size(), std::size(expected));
    for (size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table[i].id, expected[i].id);
        EXPECT_EQ(str(table[i].name), expected[i].name);
        EXPECT_EQ(str(table[i].value.toString()), expected[i].value);
        EXPECT_EQ(table[i].userId, 0);
        EXPECT_EQ(table[i].deptId, 0);
    }

    // The name-keyed load finds the fixed rows and numbers its own rows above them.
    TSetupDataRec rec = changedRecord();
    ASSERT_TRUE(store.LoadSetupData(rec, 0, 0).ok());
    // Stored texts win over the defaults: BackupCount is 1, not 10. BackupLastDate was stored
    // empty, so it loads as its default 0.
    EXPECT_TRUE(rec.DoBackup);
    EXPECT_EQ(rec.BackupCount, 1);
    EXPECT_EQ(str(rec.BackupPath), "/opt/quorvane/BackUp/");
    EXPECT_EQ(rec.BackupLastDate, 0);
    for (const StoredRow& r : rows()) {
        // Id 9 is the highest fixed row, so higher ids belong to rows that the load created.
        if (r.id > 9) {
            EXPECT_EQ(r.name, r.name.toUpper());
        }
    }
    // Every key has one row; rows 2 and 9 are not keys of the record.
    EXPECT_EQ(rows().size(), settingKeys().size() + 2);
}

}  // namespace
}  // namespace quorvane
