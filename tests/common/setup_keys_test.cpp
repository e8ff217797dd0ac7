// The settings key table: defaults, text forms, and the load and save orders.
#include "common/setup_keys.h"

#include <QSet>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(SetupKeys, NewRecordHoldsTheTableDefaults) {
    // Nothing is loaded here: constructing the record alone must fill in the defaults.
    const TSetupDataRec rec;
    EXPECT_EQ(rec.BackupCount, 10);
    EXPECT_EQ(rec.CommSetup.BaudRate, 2400);
    EXPECT_EQ(rec.CommSetup.PBX_IP, QStringLiteral("192.168.1.1"));
    EXPECT_TRUE(rec.CommSetup.NModeClient);
    EXPECT_EQ(rec.CommSetup.Conn_Type, 1);
    EXPECT_EQ(rec.Sample.size(), 112);
    EXPECT_EQ(rec.CallFormat.DurFactor, 1);
    EXPECT_TRUE(rec.CallFormat.TimeStyle24);
    EXPECT_EQ(rec.CallFormat.Phone, PosFormat{});
    for (const CallTypeOption& o : rec.Option) {
        EXPECT_EQ(o.BaseTime, 60);
        EXPECT_EQ(o.NextCall, 1);
        EXPECT_EQ(o.MinCharge, Money::fromUnits(1));
    }
    // 2500 raw units are 0.25, the text that the round-trip test expects for this key.
    EXPECT_EQ(rec.LocalCost, Money::fromRaw(2500));
    EXPECT_EQ(rec.GRowCount, 31);
    EXPECT_EQ(rec.IntLPrefix, QStringLiteral("00"));
    EXPECT_EQ(rec.NatPrefix, QStringLiteral("0"));
    EXPECT_EQ(rec.FirmName, QStringLiteral("إسم المنشأة"));
    EXPECT_EQ(rec.CurrNames[3], QStringLiteral("ريالاً"));
    EXPECT_EQ(rec.BackupPath, QStringLiteral("BackUp/"));
    EXPECT_EQ(rec.Version, QStringLiteral("10.0.6"));
}

// The comparison is made on texts, so one loop can cover fields of every type. A key added to the
// table is picked up without a change here.
TEST(SetupKeys, EveryKeyRoundTripsThroughItsTextForm) {
    TSetupDataRec rec;
    for (const SettingKey& k : settingKeys()) {
        const QString text = settingToText(k, rec);
        TSetupDataRec other;
        ASSERT_TRUE(settingFromText(k, other, text).ok()) << k.name.toStdString();
        EXPECT_EQ(settingToText(k, other), text) << k.name.toStdString();
    }
    // Amounts are written in the short form without trailing zeros, and booleans as the word True.
    EXPECT_EQ(settingToText(*findSettingKey(u"LocalCost"), rec), QStringLiteral("0.25"));
    EXPECT_EQ(settingToText(*findSettingKey(u"SaveLocal"), rec), QStringLiteral("True"));
}

TEST(SetupKeys, NamesMatchWithoutRegardToCase) {
    const SettingKey* k = findSettingKey(u"pmsdatafile");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->name, QStringLiteral("PmsDataFile"));
    // The index in brackets is part of the key's name. The key found carries the spelling of the
    // table, not that of the caller.
    EXPECT_EQ(findSettingKey(u"CALLFORMAT.DMIN[1]")->name, QStringLiteral("CallFormat.dMin[1]"));
    EXPECT_EQ(findSettingKey(u"NoSuchKey"), nullptr);
}

// All cases work on the same record in the order listed, so a value accepted earlier must outlast
// a later refusal: Conn_Type is set to 2, then -1 is refused, and the last check still finds 2.
TEST(SetupKeys, ConversionErrorsLeaveTheFieldAlone) {
    TSetupDataRec rec;
    const struct {
        const char* key;
        const char* text;
        bool ok;
    } cases[] = {
        {"SaveLocal", "false", true},         {"SaveLocal", "0", true},
        {"SaveLocal", "yes", false},          {"LineCount", "9", true},
        {"LineCount", "9x", false},           {"GRowCount", "40000", false},
        {"CommSetup.Conn_Type", "2", true},   {"CommSetup.Conn_Type", "-1", false},
        {"LocalCost", "0.3", true},           {"LocalCost", "0,3", false},
        {"Option[2].MinCharge", "2.5", true},
    };
    for (const auto& c : cases) {
        const SettingKey* k = findSettingKey(QString::fromLatin1(c.key));
        ASSERT_NE(k, nullptr) << c.key;
        // The old text is taken before each attempt, since earlier cases have already moved some
        // fields away from their defaults.
        const QString before = settingToText(*k, rec);
        const Status s = settingFromText(*k, rec, QString::fromLatin1(c.text));
        EXPECT_EQ(s.ok(), c.ok) << c.key << "=" << c.text;
        if (!c.ok) {
            EXPECT_EQ(settingToText(*k, rec), before) << c.key;
        }
    }
    // Option[2] in the key's name is Option[1] in the record: names count from 1 and the array
    // from 0. 2.5 is 25000 raw units.
    EXPECT_EQ(rec.Option[1].MinCharge, Money::fromRaw(25000));
    EXPECT_EQ(rec.CommSetup.Conn_Type, 2);
}

TEST(SetupKeys, LoadAndSaveOrdersCoverTheTable) {
    // Sets are enough for coverage but hide repeated reads, which is why FirmName is counted
    // separately below.
    QSet<QString> loaded;
    for (const SettingLoadStep& s : settingLoadOrder()) loaded.insert(s.key->name);
    QSet<QString> saved;
    for (const SettingKey* k : settingSaveOrder()) saved.insert(k->name);
    for (const SettingKey& k : settingKeys()) {
        EXPECT_TRUE(loaded.contains(k.name)) << k.name.toStdString();
        // This works both ways: a key marked as saved must be in the save order, and a key not
        // marked must be absent from it.
        EXPECT_EQ(saved.contains(k.name), k.saved) << k.name.toStdString();
    }
    const auto& load = settingLoadOrder();
    // The first and last entries are pinned because the sequence itself matters, not just which
    // keys it contains.
    EXPECT_EQ(load.front().key->name, QStringLiteral("Version"));
    EXPECT_EQ(load.back().key->name, QStringLiteral("SaveZeroDur"));
    // Second reads carry their own defaults.
    int firmReads = 0;
    // FirmName is read twice, and the two defaults differ in the spelling of the first letter.
    // That difference is intended to stay, so do not unify the texts.
    for (const SettingLoadStep& s : load) {
        if (s.key->name != QLatin1String("FirmName")) continue;
        EXPECT_EQ(s.defaultText,
                  firmReads == 0 ? QStringLiteral("إسم المنشأة") : QStringLiteral("اسم المنشأة"));
        ++firmReads;
    }
    EXPECT_EQ(firmReads, 2);
    EXPECT_EQ(settingSaveOrder().front()->name, QStringLiteral("DoBackup"));
    EXPECT_EQ(settingSaveOrder().back()->name, QStringLiteral("Option[3].CostPerSec"));
}

}  // namespace
}  // namespace quorvane
