// The hotel-db command of quorvane-cli: its options, creating the stand-in on a SQLite file and
// on the PostgreSQL test server, and refusing to overwrite what exists.
#include "hotel_command.h"

#include "hotel_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

namespace quorvane {
namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

QStringList words(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* w : list) out << QString::fromUtf8(w);
    return out;
}

qint64 roomsIn(const HotelConnectionInfo& info) {
    test::HotelReader reader(info);
    EXPECT_TRUE(reader.error().isEmpty()) << str(reader.error());
    return reader.error().isEmpty() ? reader.count(QStringLiteral("Units")) : -1;
}

// The command must end with 2 before it touches a database. The cases cover a missing target, an
// option without its value or with an empty one, two targets, an unknown option, a value given to
// the plain switch --demo, and libpq texts with an unknown key or no dbname.
TEST(HotelDbCommand, BadOptions) {
    const std::vector<QStringList> cases = {
        {},
        words({"--demo"}),
        words({"--sqlite"}),
        words({"--sqlite", ""}),
        words({"--sqlite", "/tmp/a.db", "--postgres", "dbname=x"}),
        words({"--sqlite", "/tmp/a.db", "--sqlite", "/tmp/b.db"}),
        words({"--colour", "red"}),
        words({"--demo=yes", "--sqlite", "/tmp/a.db"}),
        words({"--postgres", "host=x colour=red dbname=y"}),
        words({"--postgres", "host=x"}),
    };
    for (const QStringList& args : cases)
        EXPECT_EQ(runHotelDbCommand(args), 2) << str(args.join(u' '));
    EXPECT_EQ(runHotelDbCommand(words({"--help"})), 0);
}

// Goes through the states a target path can be in: absent, already a hotel, empty, some other
// file, and inside a missing folder. Only the absent and the empty file are filled.
TEST(HotelDbCommand, CreatesASqliteFileOnceAndLeavesOtherFilesAlone) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("hotel.db"));
    HotelConnectionInfo info;
    info.kind = HotelDbKind::SQLite;
    info.file = file;

    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--sqlite"), file, QStringLiteral("--demo")}), 0);
    EXPECT_EQ(roomsIn(info), 10);
    // A file with tables is never overwritten.
    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--sqlite=") + file}), 1);
    EXPECT_EQ(roomsIn(info), 10);

    // An empty file is taken; a file that is no database stays as it was.
    const QString empty = dir.filePath(QStringLiteral("empty.db"));
    // Leaves a file of 0 bytes; the temporary QFile closes it at the end of the statement.
    QFile(empty).open(QIODevice::WriteOnly);
    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--sqlite"), empty}), 0);
    info.file = empty;
    EXPECT_EQ(roomsIn(info), 0);

    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    // 200 bytes is more than the 100-byte header of a SQLite file, so the content is plainly there
    // and plainly not a database.
    const QByteArray notes(200, 'x');
    {
        // The block closes the file before the command runs, so the bytes are written out and no
        // handle of the test is in the way.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(notes);
    }
    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--sqlite"), text, QStringLiteral("--demo")}), 1);
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), notes);

    // A folder that does not exist is not made.
    const QString nowhere = dir.filePath(QStringLiteral("no/such/folder/hotel.db"));
    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--sqlite"), nowhere}), 1);
    EXPECT_FALSE(QFile::exists(nowhere));
}

// Rebuilds the test server's login as a libpq text, since that is what --postgres takes. Fields
// that are not set are left out, so that libpq uses its own defaults; port=0, for example, would
// be refused.
TEST(HotelDbCommand, CreatesAPostgresDatabaseOnce) {
    test::HotelPlace place(SqlBackend::PostgreSQL);
    if (!place.skipReason().isEmpty()) GTEST_SKIP() << str(place.skipReason());
    ASSERT_TRUE(place.error().isEmpty()) << str(place.error());
    const HotelConnectionInfo& info = place.info();
    QString text = QStringLiteral("dbname=") + info.database;
    if (!info.host.isEmpty()) text += QStringLiteral(" host=") + info.host;
    if (info.port != 0) text += QStringLiteral(" port=") + QString::number(info.port);
    if (!info.user.isEmpty()) text += QStringLiteral(" user=") + info.user;
    if (!info.password.isEmpty()) text += QStringLiteral(" password=") + info.password;

    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--postgres"), text, QStringLiteral("--demo")}), 0);
    EXPECT_EQ(roomsIn(info), 10);
    // No --demo here: had the database been made anew, the count below would be 0 and not 10.
    EXPECT_EQ(runHotelDbCommand({QStringLiteral("--postgres"), text}), 1);
    EXPECT_EQ(roomsIn(info), 10);
}

}  // namespace
}  // namespace quorvane
