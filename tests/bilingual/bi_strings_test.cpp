// Numbered bilingual strings, menu captions and their persisted forms.
#include "bilingual/bi_menu_items.h"
#include "bilingual/bi_strings.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Checks two bilingual tables, one keyed by number and one by menu item name, each holding an
// Arabic and an English text per entry. Tests fill a table from its persisted list form or through
// Add, then compare look-ups, order and failure texts. idsOf reduces a table to its ids in stored
// order, so one comparison covers both content and sorting. Failures come back as Status or Result
// values, and each test builds its own tables, so nothing carries over between tests.
QList<qint32> idsOf(const TxBiStrings& strings) {
    QList<qint32> ids;
    for (const BiStringItem& item : strings.items()) ids << item.ID;
    return ids;
}

TEST(BiStrings, ReadTableIsSortedAndMissingIdFails) {
    TxBiStrings strings;
    // The leading 3 is the item count, followed by id, Arabic and English for each item. The ids
    // are written as 5, 1, 3 and must come out as 1, 3, 5.
    ASSERT_TRUE(strings.readItems(
        QStringLiteral("(3 5 'خمسة' 'five'\n 1 'واحد' 'one'\n 3 'ثلاثة' 'three')")));
    EXPECT_EQ(idsOf(strings), (QList<qint32>{1, 3, 5}));
    EXPECT_EQ(strings.stringById(3, Language::Arabic).value(), QStringLiteral("ثلاثة"));
    EXPECT_EQ(strings.stringById(3, Language::English).value(), QStringLiteral("three"));
    // Id 2 falls between the stored 1 and 3, so a search that settled for the nearest neighbour
    // would be caught here.
    const Result<QString> missing = strings.stringById(2, Language::English);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), QStringLiteral("The item (2) does not exist."));
}

TEST(BiStrings, AddModesDecideWhatARepeatedIdDoes) {
    TxBiStrings strings;
    // The count covers the written items, not the surviving ones: 7 appears twice, the first texts
    // win, and two of the three items remain.
    ASSERT_TRUE(strings.readItems(QStringLiteral("(3 7 'a1' 'e1' 2 'x' 'y' 7 'a2' 'e2')")));
    EXPECT_EQ(strings.GetCount(), 2);
    EXPECT_EQ(strings.stringById(7, Language::English).value(), QStringLiteral("e1"));

    strings.Add(7, QStringLiteral("a3"), BiAddMode::Replace, QStringLiteral("e3"));
    strings.Add(2, QStringLiteral("kept?"), BiAddMode::Keep, QStringLiteral("kept?"));
    // Ids are signed, so -4 is accepted and sorts before 2.
    strings.Add(-4, QStringLiteral("n"), BiAddMode::Keep, QStringLiteral("neg"));
    EXPECT_EQ(idsOf(strings), (QList<qint32>{-4, 2, 7}));
    EXPECT_EQ(strings.stringById(7, Language::Arabic).value(), QStringLiteral("a3"));
    EXPECT_EQ(strings.stringById(2, Language::English).value(), QStringLiteral("y"));
}

TEST(BiStrings, DeleteAndIndexFailures) {
    TxBiStrings strings;
    strings.Add(1, QStringLiteral("a"), BiAddMode::Keep, QStringLiteral("e"));
    const Status missing = strings.Delete(9);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), QStringLiteral("Item (9) does not exist."));
    // With one item only index 0 is valid; -1 and 1 are its neighbours on either side.
    for (int index : {-1, 1}) {
        const Result<BiStringItem> r = strings.GetBilingualItem(index);
        ASSERT_FALSE(r.ok()) << index;
        EXPECT_EQ(r.error(),
                  QStringLiteral("TxBiStrings.GetBilingualItem: item index out of range."));
    }
    EXPECT_EQ(strings.GetBilingualItem(0).value().StrEnglish, QStringLiteral("e"));
    // Delete takes an id while GetBilingualItem takes an index: this removes id 1, which sits at
    // index 0.
    ASSERT_TRUE(strings.Delete(1));
    EXPECT_EQ(strings.GetCount(), 0);
}

TEST(BiStrings, PersistedFormRoundTrips) {
    const QString upgrade = QStringLiteral(
        "(2 1 'تم تحديث البرنامج الى الاصدار :' 'Program upgrade completed to Version:' 2 "
        "'فشل فى التحديث.' 'Upgrade Fail.')");
    TxBiStrings strings;
    ASSERT_TRUE(strings.readItems(upgrade));
    EXPECT_EQ(strings.writeItems(), upgrade);

    // Each quote is doubled when written, so the single quote that is the whole Arabic text
    // becomes four quotes in a row.
    strings.Add(3, QStringLiteral("'"), BiAddMode::Keep, QStringLiteral("it's ''quoted''"));
    TxBiStrings copy;
    ASSERT_TRUE(copy.readItems(strings.writeItems())) << strings.writeItems().toStdString();
    EXPECT_EQ(copy, strings);

    TxBiStrings empty;
    EXPECT_EQ(empty.writeItems(), QStringLiteral("(0)"));
    // Reading replaces the content instead of merging: the three items copied above are gone
    // afterwards.
    ASSERT_TRUE(copy.readItems(QStringLiteral("(0)")));
    EXPECT_EQ(copy.GetCount(), 0);
}

TEST(BiStrings, FailedReadLeavesTableUnchanged) {
    TxBiStrings strings;
    strings.Add(1, QStringLiteral("a"), BiAddMode::Keep, QStringLiteral("e"));
    // The count promises one item but its English text is missing. Item 2 must not be left behind
    // half read.
    const Status s = strings.readItems(QStringLiteral("(1 2 'a')"));
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(idsOf(strings), (QList<qint32>{1}));
}

TEST(BiStrings, BiDiStringsAnswersFromItsTable) {
    Tx11BiDiStrings component;
    // BiStrings() has to give access to the component's own table, or the look-up below would not
    // see this item.
    component.BiStrings().Add(5, QStringLiteral("نعم"), BiAddMode::Keep, QStringLiteral("Yes"));
    EXPECT_EQ(component.stringById(5, Language::Arabic).value(), QStringLiteral("نعم"));
    EXPECT_EQ(component.stringById(6, Language::Arabic).error(),
              QStringLiteral("The item (6) does not exist."));
}

TEST(BiMenuItems, PersistedFormRoundTripsAndGivesCaptions) {
    const QString form = QStringLiteral(
        "(3 'M100' 'التجهيز' 'Setup'\n  'M101' 'تجهيز الإتصالات' 'Comm Setup'\n"
        "  'M102' 'طباعة && تصدير' 'Print && Export')");
    TxBiMenuItems menu;
    ASSERT_TRUE(menu.readMenuItems(form));
    ASSERT_EQ(menu.count(), 3);
    EXPECT_EQ(menu.items()[1],
              (BiMenuItem{QStringLiteral("M101"), QStringLiteral("تجهيز الإتصالات"),
                          QStringLiteral("Comm Setup")}));
    EXPECT_EQ(menu.caption(QStringLiteral("M100"), Language::Arabic).value(),
              QStringLiteral("التجهيز"));
    // The stored caption keeps its doubled ampersand; only displayCaption reduces it to one.
    EXPECT_EQ(displayCaption(menu.caption(QStringLiteral("M102"), Language::English).value()),
              QStringLiteral("Print & Export"));
    EXPECT_FALSE(menu.caption(QStringLiteral("M999"), Language::English).ok());

    TxBiMenuItems copy;
    ASSERT_TRUE(copy.readMenuItems(menu.writeMenuItems()));
    EXPECT_EQ(copy, menu);
    EXPECT_EQ(TxBiMenuItems().writeMenuItems(), QStringLiteral("(0)"));
    // A menu item is keyed by a quoted string, so the bare 5 is refused and the three items read
    // before stay.
    EXPECT_FALSE(copy.readMenuItems(QStringLiteral("(1 5 'a' 'b')")).ok());
    EXPECT_EQ(copy, menu);
}

}  // namespace
}  // namespace quorvane
