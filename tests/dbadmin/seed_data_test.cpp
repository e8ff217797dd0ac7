// The seed rows every new database receives: the starter tariff keys (Table_01) and the
// built-in code lists (List_Names, Lists), read from the texts compiled into the library.
#include "common/csv.h"
#include "dbadmin/seed_data.h"
#include "tariff/tariff_keys.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace quorvane {
namespace {

// Parses the seed CSV texts compiled into the library and pins their content, with no database
// involved. The SeedTable01 fixture turns the tariff text into a TariffKeyList before each test,
// and its tests check ids, counts, prices, known rows and the look-ups over it; the SeedLists
// tests read the two list files through readSeedCsv() and compare rows joined into one string.
// Counts and prices are exact, so adding or changing a seed row may mean updating the numbers
// here.
Money money(const char* text) {
    return Money::parse(QString::fromLatin1(text)).value();
}

// One letter from U+0621 to U+064A is enough, so mixed text passes. Arabic-Indic digits and vowel
// marks lie outside that range and do not count, and an empty text gives false.
bool hasArabicLetter(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() >= 0x0621 && c.unicode() <= 0x064A) return true;
    return false;
}

// Accepts ASCII 0 to 9 alone; QChar::isDigit would let Arabic-Indic digits through as well. The
// empty text is refused first because the loop would otherwise pass it.
bool isDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

class SeedTable01 : public ::testing::Test {
protected:
    void SetUp() override {
        const Result<TariffKeyList> parsed = TariffKeyList::fromCsv(seedTable01Csv());
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so the tests can
        // use the list without checking the parse again.
        ASSERT_TRUE(parsed.ok()) << parsed.error().toStdString();
        list = parsed.value();
    }
    TariffKeyList list;
};

TEST_F(SeedTable01, Has285KeysNumbered1To286Without123) {
    // Together with the id set below this also rules out repeats: a set would swallow a doubled
    // id, but 285 rows with 285 different ids leave no room for one.
    ASSERT_EQ(list.keys().size(), 285);
    std::set<int> ids;
    for (const TariffKey& k : list.keys()) ids.insert(k.Key_id);
    std::set<int> expected;
    for (int id = 1; id <= 286; ++id)
        if (id != 123) expected.insert(id);
    EXPECT_EQ(ids, expected);
}

TEST_F(SeedTable01, CountsPerKeyTypeAndPerGroup) {
    std::map<int, int> perType;
    std::map<int, int> perGroupOfType5;
    for (const TariffKey& k : list.keys()) {
        ++perType[k.Key_Type];
        if (k.Key_Type == 5)
            ++perGroupOfType5[k.Group_id];
        else
            EXPECT_EQ(k.Group_id, 0) << "key " << k.Key_id;
    }
    // The types add up to 4 + 7 + 274 = 285 keys, and the groups of type 5 to 16 + 6 + 155 + 28 +
    // 69 = 274.
    EXPECT_EQ(perType, (std::map<int, int>{{3, 4}, {4, 7}, {5, 274}}));
    EXPECT_EQ(perGroupOfType5, (std::map<int, int>{{0, 16}, {1, 6}, {2, 155}, {3, 28}, {4, 69}}));

    // Group 1 is exactly the six Gulf states.
    std::set<std::string> gulf;
    for (const TariffKey& k : list.keys())
        if (k.Group_id == 1) gulf.insert(k.Key_Code.toStdString());
    EXPECT_EQ(gulf, (std::set<std::string>{"965", "966", "968", "971", "973", "974"}));

    // National keys are the area codes 1..7, types 3 and 4 sit on their fixed ids.
    for (const TariffKey& k : list.keys()) {
        if (k.Key_Type == 4) {
            EXPECT_GE(k.Key_id, 167);
            EXPECT_LE(k.Key_id, 173);
            // Id 167 holds code 1 and id 173 code 7, so the code is the id less 166.
            EXPECT_EQ(k.Key_Code, QString::number(k.Key_id - 166)) << "key " << k.Key_id;
        }
        if (k.Key_Type == 3) {
            EXPECT_GE(k.Key_id, 7);
            EXPECT_LE(k.Key_id, 10);
        }
    }
}

TEST_F(SeedTable01, PricesComeFromTheStarterPriceSet) {
    std::set<int64_t> costs;
    int zeroCostInternational = 0;
    for (const TariffKey& k : list.keys()) {
        costs.insert(k.Cost.raw());
        if (k.Key_Type == 5 && k.Cost == Money()) ++zeroCostInternational;
        // Two type 3 keys, 11 and 19, carry Cost_Type 2; every other key must have 0.
        const bool pager = k.Key_Type == 3 && (k.Key_Code == u"11" || k.Key_Code == u"19");
        EXPECT_EQ(k.Cost_Type, pager ? 2 : 0) << "key " << k.Key_id;
    }
    std::set<int64_t> expected;
    for (const char* c : {"0",   "0.06", "0.75", "1",  "1.5", "4",  "4.5", "5",  "6",  "7", "8",
                          "8.4", "9",    "11",   "12", "13",  "14", "16",  "17", "18", "22"})
        expected.insert(money(c).raw());
    // Equal sets mean that each listed price is used by at least one key and that no other price
    // occurs. Raw integers keep the comparison exact.
    EXPECT_EQ(costs, expected);
    EXPECT_EQ(zeroCostInternational, 76);
}

TEST_F(SeedTable01, KnownKeys) {
    struct Case {
        int id;
        int type;
        const char* code;
        const char* nameE;
        const char* nameA;
        const char* cost;
        int costType;
        int group;
    };
    // A null nameA leaves the Arabic name of that row unchecked.
    const Case cases[] = {
        {1, 5, "93", "Afghanistan", "أفغانستان", "0", 0, 3},
        {7, 3, "800", "Free calls", nullptr, "0", 0, 0},
        {8, 3, "360", "Internet", nullptr, "0.06", 0, 0},
        {9, 3, "11", "Pager/1", nullptr, "1", 2, 0},
        {10, 3, "19", "Pager/2", nullptr, "1", 2, 0},
        {11, 5, "966", "Saudi Arabia", "المملكة العربية السعودية", "1.5", 0, 1},
        {12, 5, "965", "Kuwait", nullptr, "4.5", 0, 1},
        {17, 5, "20", "Egypt", "مصر", "6", 0, 2},
        {167, 4, "1", "Central region", nullptr, "0.75", 0, 0},
        {168, 4, "2", "Western region", nullptr, "0.75", 0, 0},
        {169, 4, "3", "Eastern region", nullptr, "0.75", 0, 0},
        {170, 4, "4", "Northern region", nullptr, "0.75", 0, 0},
        {171, 4, "5", "Mobile", nullptr, "1", 0, 0},
        {172, 4, "6", "Quaseem and Ha'il", nullptr, "0.75", 0, 0},
        {173, 4, "7", "Southern region", nullptr, "0.75", 0, 0},
        {286, 5, "26743", "Botswana/Serowe", nullptr, "0", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const TariffKey* byId = list.findById(c.id);
        ASSERT_NE(byId, nullptr);
        // Pointers are compared, so both look-ups have to land on the same stored row, not on two
        // rows with equal content.
        EXPECT_EQ(byId, list.find(c.type, QString::fromLatin1(c.code)));
        EXPECT_EQ(byId->Key_Type, c.type);
        EXPECT_EQ(byId->Key_Code.toStdString(), c.code);
        EXPECT_EQ(byId->Name_e.toStdString(), c.nameE);
        if (c.nameA) {
            EXPECT_EQ(byId->Name_a.toStdString(), c.nameA);
        }
        EXPECT_EQ(byId->Cost, money(c.cost)) << byId->Cost.toShortString().toStdString();
        EXPECT_EQ(byId->Cost_Type, c.costType);
        EXPECT_EQ(byId->Group_id, c.group);
    }
    // Codes that several example dialled numbers end on.
    const std::pair<const char*, const char*> cities[] = {
        {"1242", "Bahamas"}, {"59142", "Bolivia/Cochabama"}, {"26743", "Botswana/Serowe"}};
    for (const auto& [code, name] : cities) {
        const TariffKey* k = list.find(5, QString::fromLatin1(code));
        ASSERT_NE(k, nullptr) << code;
        EXPECT_EQ(k->Name_e.toStdString(), name);
    }
}

TEST_F(SeedTable01, CodesAreUniqueDigitStringsAndCitiesExtendTheirCountry) {
    QSet<QString> seen;
    for (const TariffKey& k : list.keys()) {
        SCOPED_TRACE(k.Key_id);
        // The colon keeps type and code apart: without it type 1 with code 15 and type 11 with
        // code 5 would give the same text.
        seen.insert(QString::number(k.Key_Type) + u':' + k.Key_Code);
        EXPECT_TRUE(isDigits(k.Key_Code)) << k.Key_Code.toStdString();
        // The look-up by (type, code) must land on this very key: a duplicate pair would
        // shadow the later row.
        EXPECT_EQ(list.find(k.Key_Type, k.Key_Code), &k);
        EXPECT_TRUE(hasArabicLetter(k.Name_a)) << k.Name_a.toStdString();
        EXPECT_FALSE(k.Name_e.trimmed().isEmpty());
        // Table_01 declares both name columns as VARCHAR(50), a limit that PostgreSQL enforces and
        // SQLite does not.
        EXPECT_LE(k.Name_a.size(), 50);
        EXPECT_LE(k.Name_e.size(), 50);
        // A city key ("Country/City") must extend the code of a country key of its own.
        if (k.Key_Type == 5 && k.Name_a.contains(u'/')) {
            bool extendsCountry = false;
            // Digits are dropped from the end until a type 5 key matches: 26743 tries 2674, then
            // 267 and so on. Starting one digit short keeps the key from matching itself.
            for (qsizetype len = k.Key_Code.size() - 1; len >= 1 && !extendsCountry; --len)
                extendsCountry = list.find(5, k.Key_Code.left(len)) != nullptr;
            EXPECT_TRUE(extendsCountry) << k.Key_Code.toStdString();
        }
    }
    EXPECT_EQ(seen.size(), list.keys().size());
    // These fit the four type 3 codes, 800, 360, 11 and 19, and the one-digit type 4 codes.
    EXPECT_EQ(list.MaxLocalCodeLen(), 3);
    EXPECT_EQ(list.MaxNationalCodeLen(), 1);
    EXPECT_EQ(list.MaxInternationalCodeLen(), 7);
}

// Rows of a seed list file as text fields, after checking the header.
QList<QStringList> readSeedCsv(const QByteArray& csv, const QStringList& header) {
    const Result<QList<CsvRow>> rows = parseCsvWithHeader(csv, header);
    EXPECT_TRUE(rows.ok()) << rows.error().toStdString();
    QList<QStringList> out;
    for (const CsvRow& r : rows.value()) out.append(r.fields);
    return out;
}

// The fields are not escaped, so the result serves comparisons and failure messages and cannot be
// split again reliably.
std::string joined(const QStringList& fields) {
    return fields.join(u'|').toStdString();
}

TEST(SeedLists, ListNamesAreTheEightBuiltInLists) {
    const QList<QStringList> rows =
        readSeedCsv(seedListNamesCsv(),
                    {QStringLiteral("List_id"), QStringLiteral("Name_a"), QStringLiteral("Name_e"),
                     QStringLiteral("System"), QStringLiteral("Can_Add")});
    const char* expected[] = {
        "1|أنواع المكالمات|Call types|1|0",  "2|مجموعات المفاتيح|Key Groups|0|1",
        "3|نوع التكلفة|Charge type|1|0",     "4|أقسام العمل|Departments|0|1",
        "5|أنواع الشروط|Operators|1|0",      "6|أنواع العمليات|Function types|1|0",
        "7|تقريب التكلفة|Cost rounding|1|0", "8|كود الحالة|Condition code|1|0",
    };
    // The loop indexes rows[0] to rows[7], so a wrong count has to stop the test first. Order
    // counts too: row i is compared with entry i.
    ASSERT_EQ(rows.size(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(joined(rows[i]), expected[i]);
}

TEST(SeedLists, ListItemsAndTheirEditRights) {
    const QList<QStringList> rows =
        readSeedCsv(seedListsCsv(), {QStringLiteral("List_id"), QStringLiteral("Item_id"),
                                     QStringLiteral("Name_a"), QStringLiteral("Name_e"),
                                     QStringLiteral("Can_Edit"), QStringLiteral("Can_Del")});
    ASSERT_EQ(rows.size(), 28);

    std::map<int, int> perList;
    std::set<std::pair<int, int>> ids;
    std::map<std::pair<int, int>, std::string> byId;
    for (const QStringList& r : rows) {
        const int list = r[0].toInt();
        const int item = r[1].toInt();
        ++perList[list];
        // insert().second is false for a pair seen before, so this catches a repeated list and
        // item number.
        EXPECT_TRUE(ids.insert({list, item}).second) << joined(r);
        EXPECT_TRUE(hasArabicLetter(r[2])) << joined(r);
        // Only the key groups may be changed by users.
        const QString right = list == 2 ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(r[4], right) << joined(r);
        EXPECT_EQ(r[5], right) << joined(r);
        byId[{list, item}] = joined(r);
    }
    // The counts add up to the 28 rows. List 4 is absent, so the departments list starts without
    // items.
    EXPECT_EQ(perList,
              (std::map<int, int>{{1, 5}, {2, 4}, {3, 3}, {5, 7}, {6, 3}, {7, 3}, {8, 3}}));

    const std::pair<std::pair<int, int>, const char*> cases[] = {
        {{1, 4}, "1|4|مباشر|National|0|0"},
        {{1, 5}, "1|5|دولي|International|0|0"},
        {{2, 1}, "2|1|دول مجلس التعاون الخليجي|Arabic Gulf Countries|1|1"},
        {{2, 2},
         "2|2|الدول العربية / إفريقيا / أوروبا / المتوسط|"
         "Arab countries \\ Africa \\ Europ \\ Med.|1|1"},
        {{2, 3},
         "2|3|آسيا / الشرق الأقصى / أستراليا / نيوزيلاندا|"
         "Asia \\ Far east \\ Australia \\ Newzealand|1|1"},
        {{2, 4},
         "2|4|أمريكا الشمالية والجنوبية والبحر الكاريبي|"
         "North & South America & Caripean|1|1"},
        {{3, 0}, "3|0|حسب مدة المكالمة|According to duration|0|0"},
        {{3, 2}, "3|2|تكلفة ثايتة غير خاضعة للخصم|Fixed charge not discountable|0|0"},
        {{5, 5}, "5|5|أكبر من أو يساوي|Greater Than Or Equal|0|0"},
        {{7, 2}, "7|2|لأعلى نصف|Highest half|0|0"},
        {{8, 3}, "8|3|مشغول|Busy|0|0"},
    };
    // operator[] adds an empty string for an id that is not there, so a missing row shows up as a
    // text mismatch.
    for (const auto& [id, text] : cases) EXPECT_EQ(byId[id], text);
}

}  // namespace
}  // namespace quorvane
