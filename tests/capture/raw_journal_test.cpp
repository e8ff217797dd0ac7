// The raw journal: daily files holding the received bytes exactly, in order.
#include "capture/raw_journal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvane {
namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

// A clock the test moves by hand.
struct HandClock {
    std::shared_ptr<DateTime> now =
        std::make_shared<DateTime>(QDate(2024, 3, 15), (23 * 3600 + 59 * 60) * 1000);
    Clock clock() const {
        return [n = now] { return *n; };
    }
};

TEST(RawJournal, AppendsInOrderToTheFileOfTheDayAndCreatesTheFolder) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("raw/deeper"));
    HandClock hand;
    RawJournal journal(folder, hand.clock());
    ASSERT_TRUE(journal.append("N 201 0123").ok());
    ASSERT_TRUE(journal.append("4567\r\n").ok());
    ASSERT_TRUE(journal.append("").ok());
    ASSERT_TRUE(journal.append("N 202\r\n").ok());
    // Readable by another handle before any sync: the bytes were handed to the system.
    const QString day = QDir(folder).filePath(QStringLiteral("20240315.raw"));
    EXPECT_EQ(contents(day), QByteArray("N 201 01234567\r\nN 202\r\n"));
    EXPECT_TRUE(journal.sync().ok());
    EXPECT_EQ(RawJournal::files(folder), QStringList{day});
}

TEST(RawJournal, ADayChangeStartsANewFileAndAReopenAppends) {
    QTemporaryDir tmp;
    HandClock hand;
    {
        RawJournal journal(tmp.path(), hand.clock());
        ASSERT_TRUE(journal.append("late\r").ok());
        *hand.now = DateTime(QDate(2024, 3, 16), 1000);
        ASSERT_TRUE(journal.append("early\r").ok());
        *hand.now = DateTime(QDate(2024, 4, 1), 0);
        ASSERT_TRUE(journal.append("april\r").ok());
    }
    // A new journal on the same day (a restart) adds to that day's file.
    RawJournal again(tmp.path(), hand.clock());
    ASSERT_TRUE(again.append("more\r").ok());

    const QDir dir(tmp.path());
    // A stranger in the folder is not a journal file.
    QFile other(dir.filePath(QStringLiteral("notes.raw")));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    EXPECT_EQ(RawJournal::files(tmp.path()),
              (QStringList{dir.filePath(QStringLiteral("20240315.raw")),
                           dir.filePath(QStringLiteral("20240316.raw")),
                           dir.filePath(QStringLiteral("20240401.raw"))}));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("20240315.raw"))), QByteArray("late\r"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("20240316.raw"))), QByteArray("early\r"));
    EXPECT_EQ(contents(dir.filePath(QStringLiteral("20240401.raw"))), QByteArray("april\rmore\r"));
}

TEST(RawJournal, KeepsEveryByteValueExactly) {
    QTemporaryDir tmp;
    HandClock hand;
    RawJournal journal(tmp.path(), hand.clock());
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    const QByteArray special("\0\r\n\x1a\xff\x80", 6);
    ASSERT_TRUE(journal.append(all).ok());
    ASSERT_TRUE(journal.append(special).ok());
    EXPECT_EQ(contents(QDir(tmp.path()).filePath(QStringLiteral("20240315.raw"))), all + special);
}

TEST(RawJournal, AnUnwritableFolderFailsWithItsName) {
    QTemporaryDir tmp;
    // A folder below a plain file cannot be created, whoever runs the test.
    const QString blocker = tmp.filePath(QStringLiteral("plain-file"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    HandClock hand;
    RawJournal journal(blocker + QStringLiteral("/raw"), hand.clock());
    const Status s = journal.append("N 201\r");
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().contains(QStringLiteral("plain-file"))) << s.error().toStdString();
    EXPECT_TRUE(journal.currentFile().isEmpty());

    // A day file that cannot be opened (a folder stands in its place) fails too.
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("j/20240315.raw")));
    RawJournal blocked(tmp.filePath(QStringLiteral("j")), hand.clock());
    const Status b = blocked.append("x");
    ASSERT_FALSE(b.ok());
    EXPECT_TRUE(b.error().contains(QStringLiteral("20240315.raw"))) << b.error().toStdString();
}

}  // namespace
}  // namespace quorvane
