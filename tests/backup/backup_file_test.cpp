// The monthly backup file and its compression: sets appended and read back, a differential set
// only restorable with its reference, and damage (a cut-off tail, a changed byte, a foreign file)
// found and never mistaken for a backup.
#include "backup/backup_file.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

namespace quorvane {
namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// A pseudo-database: pages of mixed text and numbers, the same for the same seed.
QByteArray image(int pages, quint32 seed) {
    // The generator is seeded explicitly, so image(64, 1) gives the same bytes in each run, while
    // image(64, 2) gives other content of the same size.
    QRandomGenerator random(seed);
    QByteArray out;
    for (int p = 0; p < pages; ++p) {
        QByteArray page;
        // The loop runs past 4096 bytes and the surplus is cut off, usually in the middle of a
        // record. That keeps each page at exactly 4096 bytes, the stride that changed counts on.
        while (page.size() < 4096)
            page += "call " + QByteArray::number(random.bounded(100000)) + " ext " +
                    QByteArray::number(random.bounded(900) + 100) + ";";
        out += page.left(4096);
    }
    return out;
}

// image with a few bytes changed in every changedEvery-th page.
QByteArray changed(QByteArray base, int changedEvery) {
    // Writes one byte at offset 100 of pages 0, changedEvery, 2 * changedEvery and so on. With 64
    // pages and changedEvery 8 that is 8 bytes out of 262144. image never produces '#', so on a
    // fresh image each write is a real change. base is a copy, and the caller's image stays as it
    // was.
    for (qsizetype at = 100; at < base.size(); at += 4096 * changedEvery) base[at] = '#';
    return base;
}

// The sink for the streaming functions: it appends, so an image handed over in several pieces
// comes together in the order of the calls.
Status collect(QByteArray* out, QByteArrayView bytes) {
    out->append(bytes.data(), bytes.size());
    return {};
}

// An empty reference asks for a full frame, any other for a patch against it. The status is
// checked with EXPECT because ASSERT cannot be used in a function that returns a value.
QByteArray compress(QByteArrayView data, QByteArrayView reference) {
    QByteArray frame;
    const Status s =
        compressImage(data, reference, [&](QByteArrayView b) { return collect(&frame, b); });
    EXPECT_TRUE(s.ok()) << str(s.error());
    return frame;
}

TEST(BackupCodec, FullAndDifferentialFramesGiveTheImageBackAndOnlyWithTheirReference) {
    const QByteArray base = image(64, 1);
    const QByteArray day = changed(base, 8);
    const QByteArray full = compress(base, {});
    const QByteArray diff = compress(day, base);
    // The patch costs a small part of the full frame.
    EXPECT_LT(diff.size() * 10, full.size());

    struct Case {
        const char* name;
        QByteArray frame;
        QByteArray reference;
        bool ok;
        QByteArray expected;
    };
    // The two good cases come first. The others take away or swap the reference, or spoil the
    // frame at its end or altogether, and each must be refused with an error instead of giving a
    // wrong image.
    const Case cases[] = {
        {"full", full, {}, true, base},
        {"differential with set 1", diff, base, true, day},
        {"differential without reference", diff, {}, false, {}},
        {"differential with another reference", diff, image(64, 2), false, {}},
        {"truncated frame", full.left(full.size() - 9), {}, false, {}},
        {"bytes after the frame", full + "x", {}, false, {}},
        {"not a frame", QByteArray("not zstd at all"), {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        const Status s = decompressImage(c.frame, c.reference,
                                         [&](QByteArrayView b) { return collect(&out, b); });
        EXPECT_EQ(s.ok(), c.ok) << str(s.error());
        // For a refused frame nothing is asked of the bytes that may have reached the sink; a
        // caller has to go by the status.
        if (c.ok) {
            EXPECT_TRUE(out == c.expected);
        }
    }
}

// Each test gets a fixture of its own and with it a new temporary directory, so the fixed file
// name never meets a file left by another test, and the first append starts from no file.
class BackupFileTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("202612.bak")); }
    Result<BackupSetEntry> append(BackupSetType type, QByteArrayView data,
                                  QByteArrayView reference) {
        // Only these four fields are filled in here. The position and the image's SHA-256 are left
        // to appendBackupSet, and the tests check them in what is read back.
        BackupSetHeader h;
        h.type = type;
        h.finished = QDateTime(QDate(2026, 12, 14), QTime(9, 30));
        h.kind = ImageKind::SqliteDatabase;
        h.database = QStringLiteral("Quorvane.db");
        return appendBackupSet(path(), h, data, reference);
    }
    QByteArray rebuild(const BackupSetEntry& set, QByteArrayView reference, Status* status) {
        QByteArray out;
        *status = rebuildImage(path(), set, reference,
                               [&](QByteArrayView b) { return collect(&out, b); });
        return out;
    }
    // Writes behind the back of the backup code, to imitate a torn or foreign file. It creates the
    // file when there is none, and the bytes are on file once f is closed at the end of the
    // function.
    void appendRaw(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(bytes);
    }
    QTemporaryDir dir;
    // The order of these three members matters, as each is built from the one before. day2 changes
    // pages 0, 4 to 28 of 32 and day3 also pages 0, 3 to 30; they share 0, 12 and 24, so day3
    // differs from base in 8 + 11 - 3 = 16 pages.
    const QByteArray base = image(32, 7);
    const QByteArray day2 = changed(base, 4);
    const QByteArray day3 = changed(day2, 3);
};

TEST_F(BackupFileTest, SetsAreNumberedInOrderAndEachRebuildsItsImage) {
    ASSERT_TRUE(append(BackupSetType::Full, base, {}).ok());
    ASSERT_TRUE(append(BackupSetType::Differential, day2, base).ok());
    // day3 was made from day2, but its set is taken against base: a differential set needs the
    // full set and not the differential ones between.
    ASSERT_TRUE(append(BackupSetType::Differential, day3, base).ok());
    const Result<BackupFileListing> listing = readBackupFile(path());
    ASSERT_TRUE(listing.ok()) << str(listing.error());
    ASSERT_EQ(listing->sets.size(), 3);
    EXPECT_TRUE(listing->tail.isEmpty());
    const QByteArray expected[] = {base, day2, day3};
    for (int i = 0; i < 3; ++i) {
        const BackupSetEntry& set = listing->sets[i];
        EXPECT_EQ(set.header.position, i + 1);
        EXPECT_EQ(set.header.type, i == 0 ? BackupSetType::Full : BackupSetType::Differential);
        EXPECT_EQ(set.header.database, QStringLiteral("Quorvane.db"));
        EXPECT_EQ(set.header.finished, QDateTime(QDate(2026, 12, 14), QTime(9, 30)));
        // The hash is that of the plain image, not of the compressed payload, so it can vouch for
        // the rebuilt bytes.
        EXPECT_EQ(set.header.imageSha256,
                  QCryptographicHash::hash(expected[i], QCryptographicHash::Sha256));
        Status s;
        // base is passed for the full set too, so a caller may hand over the reference without
        // looking at the set's type.
        EXPECT_TRUE(rebuild(set, base, &s) == expected[i]);
        EXPECT_TRUE(s.ok()) << str(s.error());
    }
    // A full set only opens the file, a differential one never does.
    EXPECT_FALSE(append(BackupSetType::Full, base, {}).ok());
    // Without the file there is no full set for a differential one to refer to.
    QFile::remove(path());
    EXPECT_FALSE(append(BackupSetType::Differential, day2, base).ok());
}

TEST_F(BackupFileTest, AnIncompleteTailIsIgnoredAndCutOffByTheNextSet) {
    ASSERT_TRUE(append(BackupSetType::Full, base, {}).ok());
    const Result<BackupSetEntry> second = append(BackupSetType::Differential, day2, base);
    ASSERT_TRUE(second.ok());
    // A set that was being written when the machine stopped: its start without the rest.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray whole = f.readAll();
    f.close();
    // The first half of set 2 is a believable torn set: it begins like a real one and breaks off
    // before its end.
    appendRaw(whole.mid(second->start, (second->end - second->start) / 2));

    Result<BackupFileListing> listing = readBackupFile(path());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->sets.size(), 2);
    EXPECT_FALSE(listing->tail.isEmpty());
    EXPECT_EQ(listing->goodEnd, second->end);

    const Result<BackupSetEntry> third = append(BackupSetType::Differential, day3, base);
    ASSERT_TRUE(third.ok()) << str(third.error());
    EXPECT_EQ(third->header.position, 3);
    // The new set starts where the last whole one ended, so the torn bytes are gone and do not lie
    // between two sets.
    EXPECT_EQ(third->start, second->end);
    listing = readBackupFile(path());
    ASSERT_TRUE(listing.ok());
    EXPECT_EQ(listing->sets.size(), 3);
    EXPECT_TRUE(listing->tail.isEmpty());
    Status s;
    EXPECT_TRUE(rebuild(listing->sets[1], base, &s) == day2);
    EXPECT_TRUE(rebuild(listing->sets[2], base, &s) == day3);
}

TEST_F(BackupFileTest, AFullDiskCutsTheNewSetOffAndKeepsTheEarlierOnes) {
    ASSERT_TRUE(append(BackupSetType::Full, base, {}).ok());
    const qint64 before = QFileInfo(path()).size();
    // The disk is full a few hundred bytes past the file's end: this process may write no
    // further (the write then fails with EFBIG instead of raising SIGXFSZ).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit full = saved;
    // Only the soft limit is lowered. The hard limit stays, which lets the process raise the soft
    // one again afterwards.
    full.rlim_cur = rlim_t(before + 300);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    // An image from another seed has little in common with base, so its differential frame cannot
    // shrink to the 300 bytes that are left.
    const Result<BackupSetEntry> failed = append(BackupSetType::Differential, image(32, 99), base);
    // The limit holds for the whole process, so it is lifted before any check that could write a
    // file or return early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(failed.ok());
    // The same size as before means that the part of the set already written was cut off again.
    EXPECT_EQ(QFileInfo(path()).size(), before);
    const Result<BackupFileListing> listing = readBackupFile(path());
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing->sets.size(), 1);
    EXPECT_TRUE(listing->tail.isEmpty());
    Status s;
    EXPECT_TRUE(rebuild(listing->sets[0], {}, &s) == base);
    // With room again the next set follows set 1.
    const Result<BackupSetEntry> next = append(BackupSetType::Differential, day2, base);
    ASSERT_TRUE(next.ok()) << str(next.error());
    EXPECT_EQ(next->header.position, 2);
}

TEST_F(BackupFileTest, AChangedByteMakesTheSetDamagedAndNeverRebuilt) {
    ASSERT_TRUE(append(BackupSetType::Full, base, {}).ok());
    const Result<BackupSetEntry> second = append(BackupSetType::Differential, day2, base);
    ASSERT_TRUE(second.ok());
    {
        // The inner block closes f, so the changed byte has reached the file before it is read
        // again.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(second->payloadOffset + second->payloadSize / 2);
        char byte = 0;
        f.getChar(&byte);
        // getChar moved the position on by one, so it has to be set back to overwrite the same
        // byte. XOR with a value other than zero changes whatever byte was there, for example 0x00
        // to 0x5a.
        f.seek(second->payloadOffset + second->payloadSize / 2);
        f.putChar(char(byte ^ 0x5a));
    }
    const Result<BackupFileListing> listing = readBackupFile(path());
    ASSERT_TRUE(listing.ok());
    ASSERT_EQ(listing->sets.size(), 2);  // the listing reads headers only
    EXPECT_TRUE(verifyBackupSet(path(), listing->sets[0]).ok());
    const Status verified = verifyBackupSet(path(), listing->sets[1]);
    EXPECT_FALSE(verified.ok());
    EXPECT_TRUE(verified.error().contains(QStringLiteral("damaged"))) << str(verified.error());
    Status s;
    rebuild(listing->sets[1], base, &s);
    EXPECT_FALSE(s.ok());
    // The damage stays within its own set: the full set before it still gives its image back.
    EXPECT_TRUE(rebuild(listing->sets[0], {}, &s) == base);
}

TEST_F(BackupFileTest, AFileThatIsNotABackupIsRefusedAndLeftAlone) {
    appendRaw("TAPE This is some other program's backup\n");
    EXPECT_FALSE(readBackupFile(path()).ok());
    // Even a full set, which may start a new file, is not written over a file that is not a
    // backup.
    EXPECT_FALSE(append(BackupSetType::Full, base, {}).ok());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("TAPE This is some other program's backup\n"));
}

TEST(BackupFileNames, MonthlyNamesAreSixDigitsAndBak) {
    // The day is dropped from the yyyymmdd date: 20151231 gives 201512. The folder is passed with
    // its closing slash.
    EXPECT_EQ(monthlyBackupFileName(QStringLiteral("/b/"), 20151231),
              QStringLiteral("/b/201512.bak"));
    EXPECT_EQ(monthlyBackupFileName(QStringLiteral("/b/"), 20260105),
              QStringLiteral("/b/202601.bak"));
    struct Case {
        const char* name;
        bool monthly;
    };
    // Retention deletes by name, so the whole name has to match: exactly six digits and the
    // extension, in either case. Five or seven digits, or anything before or after, make it
    // someone else's file.
    const Case cases[] = {{"201512.bak", true},
                          {"201512.BAK", true},
                          {"20151.bak", false},
                          {"2015123.bak", false},
                          {"other.bak", false},
                          {"201512.zip", false},
                          {"201512.bak.damaged-1", false},
                          {".201512-image.tmp", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isMonthlyBackupFileName(QString::fromLatin1(c.name)), c.monthly) << c.name;
}

}  // namespace
}  // namespace quorvane
