// Backup file retention and single-file deletion on real temporary folders: which files each
// deletion type removes, and the paths, names and links that are refused.
#include "dbadmin/file_retention.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <vector>

namespace quorvane {
namespace {

// Runs sp_DeleteFiles and sp_DeleteFile on real files, folders and links, and checks both the
// returned result and what is left on disk. The fixture provides two sibling folders: backups is
// the deletion target, and outside holds files that a link or path could reach but that must
// survive. The make helpers build the starting state and remaining reads it back. The table of
// deletion types uses a new temporary folder for each case instead, so no case sees what another
// left behind.
class FileRetentionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("backups")));
        ASSERT_TRUE(QDir(m_root.path()).mkpath(QStringLiteral("outside")));
    }

    QString folder() const { return m_root.filePath(QStringLiteral("backups")); }
    QString outside() const { return m_root.filePath(QStringLiteral("outside")); }
    QString inFolder(const QString& name) const { return folder() + u'/' + name; }

    // A failed ASSERT returns from this helper alone and the calling test carries on. The macro
    // also requires a void return type, so the helper cannot hand back a success flag.
    static void makeFile(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write("backup");
    }
    void makeFiles(const QStringList& names) const {
        for (const QString& name : names) makeFile(inFolder(name));
    }
    // The target may be a file or a folder, and symlink does not check that it exists. Both paths
    // are converted to the file system's own encoding first.
    static void makeLink(const QString& target, const QString& link) {
        ASSERT_EQ(
            ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
            0)
            << link.toStdString();
    }
    // The entries of the backup folder (links and folders included), sorted.
    QStringList remaining() const {
        // QDir::System is needed to list links whose target is gone; without it a broken link
        // would look deleted.
        return QDir(folder()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                                        QDir::Name);
    }

    // Removes the whole tree when the fixture is destroyed, so tests need no clean-up of their
    // own.
    QTemporaryDir m_root;
};

TEST_F(FileRetentionTest, CountRetentionKeepsTheFirstCopies) {
    makeFiles({"201510.bak", "201511.bak", "201512.bak", "notes.bak"});
    // With a count of 2 the first two names in order, 201510 and 201511, are kept and 201512 goes.
    // notes.bak is neither counted as a copy nor deleted.
    const FileDeletion result = sp_DeleteFiles(folder(), 0, QString(), 2);
    EXPECT_EQ(result.errorCode, kFileOk) << result.message.toStdString();
    EXPECT_EQ(result.deleted, QStringList{inFolder("201512.bak")});
    EXPECT_EQ(remaining(), (QStringList{"201510.bak", "201511.bak", "notes.bak"}));
}

TEST_F(FileRetentionTest, DeletionTypes) {
    struct Case {
        const char* label;
        QStringList files;
        QStringList folders;
        // Type 0 keeps a number of copies, type 1 compares stems with deletedFile, and type 2
        // stands for a value that deletes nothing.
        int type;
        // Read by type 1. With 201510 all three months go; with 201511 the first file's stem,
        // 201510, is smaller and ends the run at once, so even 201511 and 201512 stay.
        QString deletedFile;
        // How many files type 0 keeps, counted from the start of the name order. Zero and negative
        // values keep none, and 5 with three files keeps all three.
        int copyNo;
        QStringList expectedRemaining;
        // The default lets cases that succeed leave this field out.
        int expectedError = kFileOk;
    };
    const QStringList months = {"201510.bak", "201511.bak", "201512.bak"};
    // Each name breaks the backup pattern in one place: a five-digit stem, a letter in the stem,
    // another extension, a leading letter, a missing dot, and an underscore where the dot belongs.
    const QStringList lookalikes = {"20151.bak",   "2015a1.bak", "201512.bk",
                                    "x201512.bak", "201512bak",  "201512_bak"};
    // In the last case 201511.bak is the one copy kept. 201512.bak is deleted, then 201512.bak.old
    // leads to that same 201512.bak, which is already gone, so the run ends with kFileNotFound and
    // the .old file stays.
    const std::vector<Case> cases = {
        {"copyNo 0 deletes every backup",
         months + QStringList{"notes.txt"},
         {},
         0,
         "",
         0,
         {"notes.txt"}},
        {"negative copyNo deletes every backup", months, {}, 0, "", -1, {}},
        {"copyNo above the count deletes nothing", months, {}, 0, "", 5, months},
        {"extension in any case, order ignores case",
         {"201509.BAK", "201510.bak", "201511.Bak"},
         {},
         0,
         "",
         1,
         {"201509.BAK"}},
        {"names that only look like backups stay", lookalikes, {}, 0, "", 0, lookalikes},
        {"a folder with a backup name is not counted",
         {"201511.bak", "201512.bak"},
         {"201510.bak"},
         0,
         "",
         1,
         {"201510.bak", "201511.bak"}},
        {"future deletion from the first stem", months, {}, 1, "201510", 0, {}},
        {"future deletion stops at a smaller first stem", months, {}, 1, "201511", 0, months},
        {"trailing spaces of the stem are ignored",
         {"201511.bak", "201512.bak"},
         {},
         1,
         "201511  ",
         0,
         {}},
        {"other types delete nothing", months, {}, 2, "201510", 0, months},
        {"a longer name deletes its stem's .bak; a second one then fails",
         {"201511.bak", "201512.bak", "201512.bak.old"},
         {},
         0,
         "",
         1,
         {"201511.bak", "201512.bak.old"},
         kFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : c.files) makeFile(dir.filePath(name));
        for (const QString& name : c.folders) ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        const FileDeletion result = sp_DeleteFiles(dir.path(), c.type, c.deletedFile, c.copyNo);
        EXPECT_EQ(result.errorCode, c.expectedError) << result.message.toStdString();
        QStringList expected = c.expectedRemaining;
        // The lookalike names are not written in sorted order, while entryList returns them sorted
        // by name.
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                  expected);
        for (const QString& path : result.deleted) EXPECT_FALSE(QFile::exists(path));
    }
}

TEST_F(FileRetentionTest, LinksAreNeitherFollowedNorDeleted) {
    makeFile(outside() + QStringLiteral("/201501.bak"));
    makeFile(outside() + QStringLiteral("/201599.bak"));
    makeFiles({"201510.bak"});
    makeLink(outside() + QStringLiteral("/201501.bak"), inFolder("201509.bak"));
    makeLink(outside() + QStringLiteral("/201599.bak"), inFolder("201512.bak"));
    makeLink(outside(), inFolder("201511.bak"));

    // A count of 0 asks for every backup to go, yet the one regular file is all that may be
    // deleted. The links stay, whether they point to a file or a folder, and so do their targets.
    const FileDeletion result = sp_DeleteFiles(folder(), 0, QString(), 0);
    EXPECT_EQ(result.errorCode, kFileOk) << result.message.toStdString();
    EXPECT_EQ(result.deleted, QStringList{inFolder("201510.bak")});
    EXPECT_EQ(remaining(), (QStringList{"201509.bak", "201511.bak", "201512.bak"}));
    EXPECT_TRUE(QFile::exists(outside() + QStringLiteral("/201501.bak")));
    EXPECT_TRUE(QFile::exists(outside() + QStringLiteral("/201599.bak")));

    // A longer name whose stem's .bak is a link: the link is refused and stays.
    makeFiles({"201509.bak.part"});
    const FileDeletion refused = sp_DeleteFiles(folder(), 0, QString(), 0);
    EXPECT_EQ(refused.errorCode, kFileRefused);
    EXPECT_TRUE(refused.deleted.isEmpty());
    // isSymLink looks at the link itself, whereas QFile::exists would follow it and answer for the
    // target.
    EXPECT_TRUE(QFileInfo(inFolder("201509.bak")).isSymLink());
}

TEST_F(FileRetentionTest, UnusableFoldersAreReported) {
    makeFiles({"201510.bak", "201511.bak"});
    struct Case {
        QString folder;
        int expectedError;
    };
    // Empty and relative paths, and paths with . or .. parts, are refused even where they would
    // lead to the real backup folder. An absolute path that is missing or names a file gives
    // kFileNotFound instead.
    const std::vector<Case> cases = {
        {"", kFileRefused},
        {"backups", kFileRefused},
        {folder() + QStringLiteral("/../backups"), kFileRefused},
        {folder() + QStringLiteral("/./"), kFileRefused},
        {m_root.filePath(QStringLiteral("missing")), kFileNotFound},
        {inFolder("201510.bak"), kFileNotFound},
    };
    for (const Case& c : cases) {
        const FileDeletion result = sp_DeleteFiles(c.folder, 0, QString(), 0);
        EXPECT_EQ(result.errorCode, c.expectedError) << c.folder.toStdString();
        EXPECT_FALSE(result.message.isEmpty()) << c.folder.toStdString();
        EXPECT_TRUE(result.deleted.isEmpty());
    }
    // With a count of 0, any call that had accepted the folder would have removed both files.
    EXPECT_EQ(remaining(), (QStringList{"201510.bak", "201511.bak"}));

    // Duplicate and trailing separators are only layout.
    const FileDeletion result = sp_DeleteFiles(folder() + QStringLiteral("//"), 0, QString(), 1);
    EXPECT_EQ(result.errorCode, kFileOk) << result.message.toStdString();
    // The reported path has single separators although the folder was passed with two at its end.
    EXPECT_EQ(result.deleted, QStringList{inFolder("201511.bak")});
}

TEST_F(FileRetentionTest, SingleFileDeletion) {
    makeFiles({"a.bak", "b.bak"});
    const FileDeletion byName = sp_DeleteFile(QStringLiteral("a.bak"), folder());
    EXPECT_EQ(byName.errorCode, kFileOk) << byName.message.toStdString();
    EXPECT_EQ(byName.deleted, QStringList{inFolder("a.bak")});

    const QString doubled = folder() + QStringLiteral("//b.bak");
    // A full path is accepted when it lies directly in the folder, despite the doubled separator
    // in one argument and the trailing one in the other.
    const FileDeletion byPath = sp_DeleteFile(doubled, folder() + u'/');
    EXPECT_EQ(byPath.errorCode, kFileOk) << byPath.message.toStdString();
    EXPECT_EQ(byPath.deleted, QStringList{inFolder("b.bak")});
    EXPECT_TRUE(remaining().isEmpty());

    EXPECT_EQ(sp_DeleteFile(QStringLiteral("a.bak"), folder()).errorCode, kFileNotFound);
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("sub")));
    // A folder gets its own error code, distinct from a missing file, and is left in place.
    EXPECT_EQ(sp_DeleteFile(QStringLiteral("sub"), folder()).errorCode, kFileNotRegular);
    EXPECT_TRUE(QFileInfo(inFolder("sub")).isDir());
}

TEST_F(FileRetentionTest, SingleFileRefusals) {
    // Real files named x.bak are put above, beside, below and inside the backup folder, so a
    // refusal cannot be mistaken for a file that is simply missing.
    makeFile(outside() + QStringLiteral("/x.bak"));
    makeFile(m_root.filePath(QStringLiteral("x.bak")));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("sub")));
    makeFile(inFolder("sub/x.bak"));
    makeFile(inFolder("x.bak"));
    makeLink(outside() + QStringLiteral("/x.bak"), inFolder("link.bak"));

    // Several entries, such as ./x.bak and the path through ../backups, lead to the permitted file
    // and are still refused because of how they are written. The last one hides a path behind a
    // null character, where a C string would end at x.bak.
    const QStringList refused = {
        "",
        "../x.bak",
        "..",
        ".",
        "sub/x.bak",
        "./x.bak",
        "C:\\x.bak",
        "link.bak",
        inFolder("link.bak"),
        outside() + QStringLiteral("/x.bak"),
        m_root.filePath(QStringLiteral("x.bak")),
        inFolder("sub/x.bak"),
        folder() + QStringLiteral("/../backups/x.bak"),
        folder() + QStringLiteral("/./x.bak"),
        folder(),
        QStringLiteral("/"),
        QStringLiteral("x.bak") + QChar(0) + QStringLiteral("/../../x.bak"),
    };
    for (const QString& name : refused) {
        const FileDeletion result = sp_DeleteFile(name, folder());
        EXPECT_EQ(result.errorCode, kFileRefused) << name.toStdString();
        EXPECT_TRUE(result.deleted.isEmpty()) << name.toStdString();
    }
    // The folder argument is held to the same rules: a relative one or one with a .. part is
    // refused even though the file name is a plain one.
    EXPECT_EQ(sp_DeleteFile(QStringLiteral("x.bak"), QStringLiteral("backups")).errorCode,
              kFileRefused);
    EXPECT_EQ(
        sp_DeleteFile(QStringLiteral("x.bak"), folder() + QStringLiteral("/../outside")).errorCode,
        kFileRefused);

    EXPECT_TRUE(QFile::exists(outside() + QStringLiteral("/x.bak")));
    EXPECT_TRUE(QFile::exists(m_root.filePath(QStringLiteral("x.bak"))));
    EXPECT_TRUE(QFile::exists(inFolder("sub/x.bak")));
    EXPECT_TRUE(QFile::exists(inFolder("x.bak")));
    EXPECT_TRUE(QFileInfo(inFolder("link.bak")).isSymLink());
}

}  // namespace
}  // namespace quorvane
