// The PMS export file: every file written here is read back with an independent dBase reader
// (Python's dbfread), so layout, widths, record counts and values are checked as the PMS
// would see them, not as our own writer believes it wrote them.
#include "capture/pms_export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace quorvane {
namespace {

// Prints the table as JSON: the header's record count, the fields, every record's raw field
// texts (Latin-1, unstripped) and the values dbfread parses from them.
constexpr const char* kReaderScript = R"(
import sys, json, dbfread
raw = dbfread.DBF(sys.argv[1], raw=True)
parsed = dbfread.DBF(sys.argv[1])
def conv(v):
    return v.isoformat() if hasattr(v, 'isoformat') else v
print(json.dumps({
    'numrecords': raw.header.numrecords,
    'fields': [[f.name, f.type, f.length, f.decimal_count] for f in raw.fields],
    'raw': [{k: v.decode('latin-1') for k, v in r.items()} for r in raw],
    'parsed': [{k: conv(v) for k, v in r.items()} for r in parsed],
}))
)";

// Prefers the system interpreter over whichever python3 comes first on the search path, since
// another one, such as that of a virtual environment, may not have dbfread installed.
QString python() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
               ? QStringLiteral("/usr/bin/python3")
               : QStringLiteral("python3");
}

// The table as dbfread sees it; an empty object (with a test failure) when it cannot be read.
QJsonObject readDbf(const QString& path) {
    QProcess p;
    // With -c, Python puts the first argument after the script into sys.argv[1], which is where
    // the script looks for the path.
    p.start(python(), {QStringLiteral("-c"), QString::fromLatin1(kReaderScript), path});
    // A false result covers both a reader that never started and one that ran past 60 seconds. A
    // script error, such as dbfread missing, shows up as a non-zero exit code, and its message is
    // taken from standard error.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "dbfread could not read " << path.toStdString() << ": "
                      << p.readAllStandardError().toStdString();
        return {};
    }
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &err);
    // Output that is not a JSON object is reported here, and the function still returns an empty
    // object. Counts read from it are then 0 and texts empty, so the caller's own checks can run
    // on.
    if (!doc.isObject()) ADD_FAILURE() << "bad reader output: " << err.errorString().toStdString();
    return doc.object();
}

// Takes the name from PmsExportFile, so the tests look for the same spelling that the code writes.
QString dbfPath(const QString& folder) {
    return QDir(folder).filePath(PmsExportFile::fileName());
}

// Adds 17 seconds to each time, so a test would notice if seconds leaked into the exported time.
// For 9:05 the time of day is (9 * 3600 + 5 * 60 + 17) * 1000 = 32717000 milliseconds.
CallRec callAt(QDate day, int hour, int minute) {
    CallRec c;
    c.Date = DateTime(day, (hour * 3600 + minute * 60 + 17) * 1000);
    return c;
}

// Adds a record the way another program would: the raw record bytes after the last record,
// the end-of-file mark, and the record count in the header.
void appendForeignRecord(const QString& path, const QByteArray& record) {
    // An ASSERT that fails in this helper leaves only the helper; the calling test goes on.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    ASSERT_TRUE(bytes.endsWith('\x1a'));
    bytes.chop(1);
    // The header stores the record length in bytes 10 and 11, low byte first. The casts to uchar
    // are needed because a plain char may be signed, and a byte above 127 would then turn
    // negative.
    const int recordLength = static_cast<uchar>(bytes[10]) | (static_cast<uchar>(bytes[11]) << 8);
    // The length includes the deletion flag in front of the fields, so a record passed in has to
    // start with that byte, a blank for a live record.
    ASSERT_EQ(record.size(), recordLength);
    bytes += record;
    bytes += '\x1a';
    // Only the low two bytes of the count are updated, which is enough for the handful of records
    // in these tests.
    const int count = (static_cast<uchar>(bytes[4]) | (static_cast<uchar>(bytes[5]) << 8)) + 1;
    bytes[4] = static_cast<char>(count & 0xff);
    bytes[5] = static_cast<char>(count >> 8);
    // Reading left the position at the end, so it must go back to the start before the whole file
    // is written over. The new content is longer than the old, so nothing needs to be cut off.
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

QStringList fieldNames(const QJsonObject& table) {
    QStringList names;
    for (const QJsonValue& f : table[QStringLiteral("fields")].toArray())
        names.append(f.toArray()[0].toString());
    return names;
}

// Gives the field texts with their padding, so a test can check width and alignment. The index
// must be in range, which is why the tests assert the record count first.
QJsonObject rawRecord(const QJsonObject& table, int i) {
    return table[QStringLiteral("raw")].toArray()[i].toObject();
}

QJsonObject parsedRecord(const QJsonObject& table, int i) {
    return table[QStringLiteral("parsed")].toArray()[i].toObject();
}

// Converts to std::string so that gtest prints both texts readably on a mismatch. A field name
// that is not in the record gives an empty text, so a misspelt name fails a comparison with padded
// text.
std::string str(const QJsonValue& v) {
    return v.toString().toStdString();
}

// Writes two rows into the standard layout, one of ordinary values and one that fills or exceeds
// the widths, and reads the file back after each step.
TEST(PmsExportFile, CreatedFileHoldsTheCallsAsTheTableSays) {
    QTemporaryDir tmp;
    ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path()).ok());
    // The PMS looks for exactly this name; no lower-case twin, no leftovers.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{PmsExportFile::fileName()});
    const QJsonObject empty = readDbf(dbfPath(tmp.path()));
    EXPECT_EQ(empty[QStringLiteral("numrecords")].toInt(), 0);
    EXPECT_EQ(fieldNames(empty),
              (QStringList{"EXTENSION", "CALLDATE", "DURATION", "TRUNK", "PHONE", "ACCOUNTCOD",
                           "CALLCOST", "RECORDNUMB", "AREANAME", "CALLTIME", "AREACODE"}));
    // The cost is numeric, 12 places wide with 3 decimals; the rounding checked below depends on
    // that.
    EXPECT_EQ(empty[QStringLiteral("fields")].toArray()[6].toArray(),
              (QJsonArray{"CALLCOST", "N", 12, 3}));

    PmsExportFile file;
    // The folder is given with a trailing slash here and without one in the other tests; both
    // forms must work.
    ASSERT_TRUE(file.open(tmp.path() + QLatin1Char('/')).ok());
    EXPECT_TRUE(file.isOpen());

    CallRec first = callAt(QDate(2024, 3, 15), 9, 5);
    first.Ext = 201;
    first.Dur = 125;
    first.Trunk = 3;
    first.Phone = QStringLiteral("234567");
    first.CallKey = 1;
    const PmsCallRow row1 = pmsRowOf(first, Money::fromRaw(12500), QStringLiteral("Riyadh"));
    // The time is packed as hour * 100 + minute, so 9:05 gives 905.
    EXPECT_EQ(row1.callTime, 905);
    ASSERT_TRUE(file.append(row1).ok());

    // The PMS reads the file while it is open here: the first row must already be complete.
    const QJsonObject afterOne = readDbf(dbfPath(tmp.path()));
    // Both the count in the header and the stored rows must be on disk when append returns. Data
    // held back until close would fail here.
    EXPECT_EQ(afterOne[QStringLiteral("numrecords")].toInt(), 1);
    EXPECT_EQ(afterOne[QStringLiteral("raw")].toArray().size(), 1);

    CallRec second = callAt(QDate(2024, 12, 31), 23, 59);
    // Ten digits, which fill the EXTENSION column exactly.
    second.Ext = 1234567890;
    second.Dur = 0;
    second.Trunk = 12;
    second.Phone = QStringLiteral("00441234567890123456789");  // longer than PHONE's 20
    second.Acc_code = 4321;
    second.CallKey = 966;
    // Four decimals written with three: rounds up across every digit.
    ASSERT_TRUE(file.append(pmsRowOf(second, Money::fromRaw(123456789995), QString())).ok());
    EXPECT_EQ(file.recordCount(), 2);

    const QJsonObject t = readDbf(dbfPath(tmp.path()));
    ASSERT_EQ(t[QStringLiteral("numrecords")].toInt(), 2);
    const QJsonObject r1 = rawRecord(t, 0);
    EXPECT_EQ(str(r1["EXTENSION"]), "201       ");
    EXPECT_EQ(str(r1["CALLDATE"]), "20240315");
    EXPECT_EQ(str(r1["DURATION"]), "       125");
    EXPECT_EQ(str(r1["TRUNK"]), "3    ");
    EXPECT_EQ(str(r1["PHONE"]), "234567              ");
    EXPECT_EQ(str(r1["ACCOUNTCOD"]), "0         ");
    // The raw money value counts ten-thousandths, so 12500 is 1.25. Numbers are padded on the
    // left, while the character fields around them are padded on the right.
    EXPECT_EQ(str(r1["CALLCOST"]), "       1.250");
    // RECORDNUMB is left blank, not zero, which dbfread reports as a null value.
    EXPECT_EQ(str(r1["RECORDNUMB"]).find_first_not_of(' '), std::string::npos);
    EXPECT_EQ(str(r1["AREANAME"]), "Riyadh              ");
    // Neither the hour nor the minute gets a leading zero, so 9:05 is written as 9:5.
    EXPECT_EQ(str(r1["CALLTIME"]), "9:5            ");
    // AREACODE receives the call's CallKey: 1 in this row and 966 in the next.
    EXPECT_EQ(str(r1["AREACODE"]), "1        ");
    const QJsonObject p1 = parsedRecord(t, 0);
    EXPECT_EQ(str(p1["CALLDATE"]), "2024-03-15");
    EXPECT_EQ(p1["DURATION"].toInt(), 125);
    EXPECT_DOUBLE_EQ(p1["CALLCOST"].toDouble(), 1.25);
    EXPECT_TRUE(p1["RECORDNUMB"].isNull());

    const QJsonObject r2 = rawRecord(t, 1);
    EXPECT_EQ(str(r2["EXTENSION"]), "1234567890");
    EXPECT_EQ(str(r2["CALLDATE"]), "20241231");
    EXPECT_EQ(str(r2["DURATION"]), "         0");
    EXPECT_EQ(str(r2["TRUNK"]), "12   ");
    // Text that is too long is cut at the column's width, here after 20 characters. Numbers are
    // treated differently: one that does not fit is refused.
    EXPECT_EQ(str(r2["PHONE"]), "00441234567890123456");
    EXPECT_EQ(str(r2["ACCOUNTCOD"]), "4321      ");
    // The raw value 123456789995 is 12345678.9995, and rounding to three decimals carries through
    // to 12345679.000. That is 12 characters and just fits the field.
    EXPECT_EQ(str(r2["CALLCOST"]), "12345679.000");
    EXPECT_EQ(str(r2["AREANAME"]), std::string(20, ' '));
    EXPECT_EQ(str(r2["CALLTIME"]), "23:59          ");
    EXPECT_EQ(str(r2["AREACODE"]), "966      ");
}

// Shows that fields are found by name, whatever their order, width or case, and that rows written
// by another program before or during the session are kept.
TEST(PmsExportFile, RespectsThePmsOwnLayoutAndKeepsItsRecords) {
    QTemporaryDir tmp;
    // Another order, other widths, lower-case names and fields the client does not know.
    const QList<PmsFieldDef> layout = {
        {"ROOM", 'C', 5, 0},      {"Phone", 'C', 12, 0},     {"EXTENSION", 'N', 6, 0},
        {"CALLCOST", 'N', 10, 2}, {"calldate", 'D', 8, 0},   {"DURATION", 'N', 8, 0},
        {"AREANAME", 'C', 10, 0}, {"GUEST", 'C', 20, 0},     {"CALLTIME", 'C', 5, 0},
        {"TRUNK", 'C', 5, 0},     {"ACCOUNTCOD", 'N', 5, 0}, {"RECORDNUMB", 'N', 8, 0},
        {"AREACODE", 'C', 4, 0}};
    ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path(), layout).ok());
    // Built column by column in the order of the layout above. The first blank is the deletion
    // flag; the 13 fields add up to 106 characters, so the record is 107 bytes long. Changing a
    // width in the layout means changing this text too.
    const QByteArray foreign = QByteArray(" ") + "101  " + "0501234567  " + "   101" +
                               "     10.50" + "20240101" + "      60" + "Local     " +
                               "Mr Guest            " + "8:0  " + "1    " + "    0" + "       7" +
                               "0   ";
    appendForeignRecord(dbfPath(tmp.path()), foreign);

    PmsExportFile file;
    ASSERT_TRUE(file.open(tmp.path()).ok());
    EXPECT_EQ(file.recordCount(), 1);
    CallRec call = callAt(QDate(2024, 2, 29), 14, 30);
    call.Ext = 42;
    call.Dur = 3600;
    call.Trunk = 7;
    call.Phone = QStringLiteral("00966501234567890");
    call.CallKey = 44;
    ASSERT_TRUE(file.append(pmsRowOf(call, Money::fromRaw(34567), "United Kingdom")).ok());
    // The PMS adds a record of its own while the file is open here.
    QByteArray foreign2 = foreign;
    // The replacement starts at offset 1 to step over the deletion flag and covers the 5
    // characters of ROOM.
    foreign2.replace(1, 5, "102  ");
    appendForeignRecord(dbfPath(tmp.path()), foreign2);
    // The count is 3: the old row, the one appended here and the one just added from outside. A
    // count remembered from open would give 2, and the next append would then write over the
    // foreign row.
    EXPECT_EQ(file.recordCount(), 3);
    call.Dur = 1;
    // Half a cent at two decimals rounds away from zero.
    ASSERT_TRUE(file.append(pmsRowOf(call, Money::fromRaw(21250), QString())).ok());
    file.close();
    EXPECT_FALSE(file.isOpen());

    const QJsonObject t = readDbf(dbfPath(tmp.path()));
    ASSERT_EQ(t[QStringLiteral("numrecords")].toInt(), 4);
    // The foreign row sits between the two appended ones and must still be there after the second
    // append.
    EXPECT_EQ(str(rawRecord(t, 2)["ROOM"]), "102  ");
    EXPECT_EQ(fieldNames(t).size(), layout.size());
    const QJsonObject old = rawRecord(t, 0);
    EXPECT_EQ(str(old["ROOM"]), "101  ");
    EXPECT_EQ(str(old["GUEST"]), "Mr Guest            ");
    EXPECT_EQ(str(old["CALLCOST"]), "     10.50");
    EXPECT_EQ(str(old["RECORDNUMB"]), "       7");

    const QJsonObject r = rawRecord(t, 1);
    // Columns the client does not know are filled with blanks, so nothing from a neighbouring row
    // gets into them.
    EXPECT_EQ(str(r["ROOM"]), "     ");
    EXPECT_EQ(str(r["GUEST"]), std::string(20, ' '));
    EXPECT_EQ(str(r["Phone"]), "009665012345");
    // EXTENSION is numeric in this layout and therefore right-aligned. The standard layout keeps
    // it as left-aligned text, and both kinds are accepted.
    EXPECT_EQ(str(r["EXTENSION"]), "    42");
    // 34567 is 3.4567, which becomes 3.46 at two decimals. The later row has 21250, or 2.1250, and
    // becomes 2.13.
    EXPECT_EQ(str(r["CALLCOST"]), "      3.46");
    EXPECT_EQ(str(r["calldate"]), "20240229");
    EXPECT_EQ(str(r["DURATION"]), "    3600");
    EXPECT_EQ(str(r["AREANAME"]), "United Kin");
    EXPECT_EQ(str(r["CALLTIME"]), "14:30");
    EXPECT_EQ(str(r["TRUNK"]), "7    ");
    EXPECT_EQ(str(r["ACCOUNTCOD"]), "    0");
    EXPECT_EQ(str(r["RECORDNUMB"]), std::string(8, ' '));
    EXPECT_EQ(str(r["AREACODE"]), "44  ");
    EXPECT_EQ(str(rawRecord(t, 3)["CALLCOST"]), "      2.13");
    EXPECT_DOUBLE_EQ(parsedRecord(t, 3)["CALLCOST"].toDouble(), 2.13);
    EXPECT_EQ(parsedRecord(t, 3)["DURATION"].toInt(), 1);
    EXPECT_EQ(parsedRecord(t, 1)["EXTENSION"].toInt(), 42);
}

// Each round makes a new object and leaves it to the destructor to close the file, so the next
// round depends on that being enough. Each open must find the rows of the rounds before it.
TEST(PmsExportFile, ReopeningContinuesAfterTheLastRecord) {
    QTemporaryDir tmp;
    ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path()).ok());
    PmsCallRow row;
    row.date = QDate(2024, 5, 1);
    for (int round = 1; round <= 3; ++round) {
        PmsExportFile file;
        ASSERT_TRUE(file.open(tmp.path()).ok());
        EXPECT_EQ(file.recordCount(), round - 1);
        row.ext = 100 + round;
        ASSERT_TRUE(file.append(row).ok());
    }
    const QJsonObject t = readDbf(dbfPath(tmp.path()));
    ASSERT_EQ(t[QStringLiteral("numrecords")].toInt(), 3);
    // EXTENSION is a character field in the standard layout, so the parsed value is compared as
    // text: 101, 102 and 103.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(parsedRecord(t, i)["EXTENSION"].toString(), QString::number(101 + i));
}

TEST(PmsExportFile, OpenFailuresNameThePathOrTheField) {
    QTemporaryDir tmp;
    // One object is used for all the failures, so the test also shows that a failed open leaves it
    // closed and ready for another try.
    PmsExportFile file;

    const QString missingDir = tmp.filePath(QStringLiteral("none"));
    // An existing folder without the table and a folder that does not exist must give the same
    // kind of message, with the full path of the file that was looked for.
    for (const QString& folder : {tmp.path(), missingDir}) {
        const Status s = file.open(folder);
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().contains(dbfPath(folder))) << s.error().toStdString();
        EXPECT_TRUE(s.error().contains(QStringLiteral("not found"))) << s.error().toStdString();
        EXPECT_FALSE(file.isOpen());
    }

    const QString junkDir = tmp.filePath(QStringLiteral("junk"));
    ASSERT_TRUE(QDir().mkpath(junkDir));
    QFile junk(dbfPath(junkDir));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // These 19 bytes are fewer than the 32 of the fixed dBase header.
    junk.write("this is not a table");
    junk.close();
    const Status s = file.open(junkDir);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(dbfPath(junkDir))) << s.error().toStdString();

    // Each of the eleven fields is required.
    const QList<PmsFieldDef> standard = PmsExportFile::standardFields();
    for (const PmsFieldDef& left : standard) {
        // Each variant needs a folder of its own, because the file name is fixed and createEmpty
        // refuses to replace an existing file.
        const QString dir = tmp.filePath(QStringLiteral("without_") + left.name);
        ASSERT_TRUE(QDir().mkpath(dir));
        QList<PmsFieldDef> fields;
        for (const PmsFieldDef& f : standard)
            if (f.name != left.name) fields.append(f);
        ASSERT_TRUE(PmsExportFile::createEmpty(dir, fields).ok());
        const Status missing = file.open(dir);
        ASSERT_FALSE(missing.ok()) << left.name.toStdString();
        EXPECT_TRUE(missing.error().contains(left.name)) << missing.error().toStdString();
        EXPECT_FALSE(file.isOpen());
    }

    // Fields of a type that cannot take their value.
    struct TypeCase {
        const char* field;
        PmsFieldDef replacement;
    };
    // Each replacement keeps the name and changes only what the field can hold, so the error has
    // to come from the type check and not from a missing field. A number could not keep the
    // leading zeros of a phone such as 0044, and the cost and the date are not accepted as text.
    for (const TypeCase& c :
         {TypeCase{"PHONE", {"PHONE", 'N', 20, 0}}, TypeCase{"CALLDATE", {"CALLDATE", 'C', 8, 0}},
          TypeCase{"CALLCOST", {"CALLCOST", 'C', 12, 0}}}) {
        const QString dir = tmp.filePath(QStringLiteral("type_") + QLatin1StringView(c.field));
        ASSERT_TRUE(QDir().mkpath(dir));
        QList<PmsFieldDef> fields = standard;
        for (PmsFieldDef& f : fields)
            if (f.name == QLatin1StringView(c.field)) f = c.replacement;
        ASSERT_TRUE(PmsExportFile::createEmpty(dir, fields).ok());
        const Status wrong = file.open(dir);
        ASSERT_FALSE(wrong.ok()) << c.field;
        EXPECT_TRUE(wrong.error().contains(QLatin1StringView(c.field)))
            << wrong.error().toStdString();
    }
}

TEST(PmsExportFile, NumberTooWideForItsFieldIsRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        PmsFieldDef narrowed;
        PmsCallRow row;
    };
    PmsCallRow longDur;
    // Four digits, against a DURATION narrowed to three.
    longDur.dur = 1000;
    PmsCallRow bigCost;
    bigCost.cost = Money::fromRaw(1234500);  // 123.45 needs six places in N5.2
    PmsCallRow roundsOver;
    roundsOver.cost = Money::fromRaw(99999500);  // 9999.95 rounds to 10000.0 in N6.1
    PmsCallRow negative;
    negative.cost = Money::fromRaw(-9999000);  // -999.9 needs six places in N5.1
    PmsCallRow longExt;
    longExt.ext = 12345;  // a number kept as characters is never cut either
    const Case cases[] = {
        {"DURATION", {"DURATION", 'N', 3, 0}, longDur},
        {"CALLCOST", {"CALLCOST", 'N', 5, 2}, bigCost},
        {"CALLCOST", {"CALLCOST", 'N', 6, 1}, roundsOver},
        {"CALLCOST", {"CALLCOST", 'N', 5, 1}, negative},
        {"EXTENSION", {"EXTENSION", 'C', 3, 0}, longExt},
    };
    // Each case narrows one field of the standard layout and appends a row whose value is one
    // place too wide for it. The width has to be checked after rounding: 9999.95 has only four
    // digits before the point, but at one decimal it becomes 10000.0, seven characters for six
    // places.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        QList<PmsFieldDef> fields = PmsExportFile::standardFields();
        for (PmsFieldDef& f : fields)
            if (f.name == QLatin1StringView(c.name)) f = c.narrowed;
        ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path(), fields).ok());
        PmsExportFile file;
        ASSERT_TRUE(file.open(tmp.path()).ok());
        const Status s = file.append(c.row);
        ASSERT_FALSE(s.ok());
        EXPECT_TRUE(s.error().contains(QLatin1StringView(c.name))) << s.error().toStdString();
        EXPECT_EQ(file.recordCount(), 0);
        // Reads the file as well as the object's own count, so a refused row that had still
        // changed the header would be caught.
        EXPECT_EQ(readDbf(dbfPath(tmp.path()))[QStringLiteral("numrecords")].toInt(), 0);
        // The file stays usable for the next call.
        ASSERT_TRUE(file.append(PmsCallRow{}).ok());
        file.close();
        EXPECT_EQ(readDbf(dbfPath(tmp.path()))[QStringLiteral("numrecords")].toInt(), 1);
    }
}

// The table gets a row before the second createEmpty, so that a file replaced by an empty one
// would show up as a count of 0.
TEST(PmsExportFile, CreateEmptyNeverReplacesAFile) {
    QTemporaryDir tmp;
    ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path()).ok());
    PmsExportFile file;
    ASSERT_TRUE(file.open(tmp.path()).ok());
    ASSERT_TRUE(file.append(PmsCallRow{}).ok());
    file.close();
    const Status again = PmsExportFile::createEmpty(tmp.path());
    ASSERT_FALSE(again.ok());
    EXPECT_TRUE(again.error().contains(dbfPath(tmp.path())));
    EXPECT_EQ(readDbf(dbfPath(tmp.path()))[QStringLiteral("numrecords")].toInt(), 1);
}

TEST(PmsExportFile, WriteFailureLeavesTheFileAsItWas) {
    // The process may not grow any file past a limit, as on a full disk: either no byte of the
    // new record fits, or only part of it does.
    for (const int room : {0, 10}) {
        SCOPED_TRACE(room);
        QTemporaryDir tmp;
        ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path()).ok());
        PmsExportFile file;
        ASSERT_TRUE(file.open(tmp.path()).ok());
        PmsCallRow row;
        row.ext = 7;
        ASSERT_TRUE(file.append(row).ok());
        // Read through a separate handle while the export file stays open, to have the exact bytes
        // for the comparison after the failed write.
        QFile before(dbfPath(tmp.path()));
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray bytesBefore = before.readAll();
        before.close();

        rlimit saved{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past the size limit raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error instead, and append can report it.
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise
        // the soft one again without special rights.
        limited.rlim_cur = static_cast<rlim_t>(bytesBefore.size() + room);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        row.ext = 8;
        const Status failed = file.append(row);
        // The limit and the signal handler apply to the whole process, so both are restored before
        // the first ASSERT. An early return with the limit still in place would affect the tests
        // that follow.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);

        ASSERT_FALSE(failed.ok());
        EXPECT_TRUE(failed.error().contains(dbfPath(tmp.path()))) << failed.error().toStdString();
        QFile after(dbfPath(tmp.path()));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        const QByteArray bytesAfter = after.readAll();
        // Byte for byte as before, but for the last-update date in the header.
        EXPECT_EQ(bytesAfter.size(), bytesBefore.size());
        // Byte 0 and everything from byte 4 on are compared. The three bytes between them hold the
        // date of the last update, which may change.
        EXPECT_EQ(bytesAfter.left(1), bytesBefore.left(1));
        EXPECT_EQ(bytesAfter.mid(4), bytesBefore.mid(4));
        EXPECT_EQ(readDbf(dbfPath(tmp.path()))[QStringLiteral("numrecords")].toInt(), 1);
        ASSERT_TRUE(file.isOpen());
        EXPECT_EQ(file.recordCount(), 1);

        // The next append must land directly after the first row. Finding 9 as the second row
        // shows that the failed 8 left neither a partial record nor a raised count.
        row.ext = 9;
        ASSERT_TRUE(file.append(row).ok());
        const QJsonObject t = readDbf(dbfPath(tmp.path()));
        ASSERT_EQ(t[QStringLiteral("numrecords")].toInt(), 2);
        EXPECT_EQ(parsedRecord(t, 1)["EXTENSION"].toString(), QStringLiteral("9"));
    }
}

TEST(PmsExportFile, AppendFailsWhenNotOpenOrTheFileIsGone) {
    PmsExportFile file;
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(file.append(PmsCallRow{}).ok());

    QTemporaryDir tmp;
    ASSERT_TRUE(PmsExportFile::createEmpty(tmp.path()).ok());
    ASSERT_TRUE(file.open(tmp.path()).ok());
    // On POSIX systems a deleted file stays writable through a handle that is already open, so a
    // write alone could seem to succeed. The append must notice that the path is gone and name it
    // in the error.
    ASSERT_TRUE(QFile::remove(dbfPath(tmp.path())));
    const Status s = file.append(PmsCallRow{});
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(dbfPath(tmp.path()))) << s.error().toStdString();
    // Nothing is created in its place: the file is the PMS's to make.
    EXPECT_FALSE(QFileInfo::exists(dbfPath(tmp.path())));
    file.close();
    EXPECT_FALSE(file.isOpen());
}

// A default call has no date. The row then carries an invalid date and time 0, while the
// extension, account code and cost are still copied.
TEST(PmsExportFile, RowOfACallWithoutDateHasNoTime) {
    CallRec call;
    call.Ext = 5;
    call.Acc_code = 77;
    const PmsCallRow row = pmsRowOf(call, Money::fromUnits(2), QStringLiteral("x"));
    EXPECT_EQ(row.callTime, 0);
    EXPECT_FALSE(row.date.isValid());
    EXPECT_EQ(row.ext, 5);
    EXPECT_EQ(row.accCode, 77);
    EXPECT_EQ(row.cost, Money::fromUnits(2));
}

}  // namespace
}  // namespace quorvane
