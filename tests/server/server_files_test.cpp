// The files the server writes: log lines that a client's text cannot forge or flood, owner-only
// modes whatever the umask (documents store, embedded database, tightening at start-up), and
// documents read, written and deleted without following a symbolic link.
#include "dbadmin/database_setup.h"
#include "dbadmin/owner_only_files.h"
#include "server/documents_store.h"
#include "server/server_log.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

// The permission bits of path (not following a final link); -1 when it does not exist.
int modeOf(const QString& path) {
    // The word struct is needed here because the function stat hides the type of the same name.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    // The mask 07777 drops the file type and keeps the set-user, set-group and sticky bits next to
    // the nine permission bits, so a stray special bit also makes a comparison with 0600 fail.
    return static_cast<int>(st.st_mode & 07777);
}

// Sets the process umask for the lifetime of the object.
class UmaskScope {
public:
    // ::umask sets the new mask and hands back the old one in a single call. The mask belongs to
    // the whole process, so it applies to files made by other threads too until the destructor
    // puts the old value back.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    // A copy would restore the old mask a second time, perhaps in the middle of another scope.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

// A failed ASSERT leaves this helper, not the test that called it. The QFile destructor flushes
// and closes the file, so other readers see the content once the call has returned.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << str(path);
    file.write(content);
}

// A file that cannot be opened reads as empty, the same as an empty file, so callers compare with
// non-empty content to prove that a file is there.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of the log file (each ends in CR LF).
QStringList logLines(const QString& path) {
    // The file is read without text mode, which keeps the CR characters. The final CR LF comes off
    // before the split, as it would otherwise add an empty entry: "a\r\nb\r\n" gives two lines,
    // not three.
    QString text = QString::fromUtf8(readFile(path));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

// A log in a temporary folder whose clock stands still at one moment, so that prefix() can state
// the start of a line without reading the time. m_dir is declared before m_log, so the log is
// destroyed before the folder is deleted under it.
class ServerLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_log = std::make_unique<ServerLog>(m_dir.filePath(QStringLiteral("QuorvaneSvr.LOG")), [] {
            return DateTime::fromDateAndTime(QDate(2026, 3, 14), QTime(9, 26, 53));
        });
    }
    // The time is written as hour and minute with no leading zero and no seconds: 09:26:53 becomes
    // 926. The number for the date comes from dateNumber, so the expected text follows its format.
    QString prefix() const {
        return QString::number(dateNumber(QDate(2026, 3, 14))) + QStringLiteral(":926: ");
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ServerLog> m_log;
};

TEST_F(ServerLogFile, ControlCharactersOfATextCannotStartALineOfTheirOwn) {
    // The forged text has the exact form of a real line, prefix included, so it would pass for one
    // if the line break before it got through.
    const QString forged = prefix() + QStringLiteral("Server stopped");
    const struct {
        const char* label;
        QString text;
        QString written;
    } cases[] = {
        {"plain text", QStringLiteral("Log in Failed of User Name :Admin"),
         QStringLiteral("Log in Failed of User Name :Admin")},
        {"CR LF and a forged line", QStringLiteral("Bob\r\n") + forged,
         QStringLiteral("Bob\\r\\n") + forged},
        {"LF alone", QStringLiteral("a\nb"), QStringLiteral("a\\nb")},
        {"CR alone", QStringLiteral("a\rb"), QStringLiteral("a\\rb")},
        {"tab", QStringLiteral("a\tb"), QStringLiteral("a\\tb")},
        {"terminal escape", QStringLiteral("\x1b[2Jx"), QStringLiteral("\\x1b[2Jx")},
        {"NUL", QString(QChar(0)) + u'x', QStringLiteral("\\x00x")},
        {"other C0", QStringLiteral("\x01\x07\x08\x0b\x0c\x1f"),
         QStringLiteral("\\x01\\x07\\x08\\x0b\\x0c\\x1f")},
        {"DEL", QStringLiteral("a\x7f"), QStringLiteral("a\\x7f")},
        {"C1 next line and CSI", QString(QChar(0x85)) + QChar(0x9b) + QChar(0x80),
         QStringLiteral("\\x85\\x9b\\x80")},
        {"line and paragraph separators", QString(QChar(0x2028)) + u'x' + QChar(0x2029),
         QStringLiteral("\\u2028x\\u2029")},
        {"Arabic, accents, emoji and backslashes stay",
         QStringLiteral(u"مدير é \U0001F600 C:\\path\\n"),
         QStringLiteral(u"مدير é \U0001F600 C:\\path\\n")},
        {"no-break space and Latin-1 letters stay", QStringLiteral(u"a\u00a0\u00ff"),
         QStringLiteral(u"a\u00a0\u00ff")},
    };
    // The lines are written in table order, which is what lets the check below pair line i with
    // case i.
    for (const auto& c : cases) m_log->WriteServerLog(c.text);
    // WriteLogLine takes another path than WriteServerLog: two spaces of indentation stand where
    // the date and time would be. The same escaping has to hold there.
    m_log->setIndentation(2);
    m_log->WriteLogLine(QStringLiteral("indented\r\n") + forged);

    const QStringList lines = logLines(m_log->path());
    // The extra line is the indented one. A control character that broke a line would raise the
    // count, and the ASSERT then stops the test before the indexes below pair the wrong lines.
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[static_cast<qsizetype>(i)], prefix() + cases[i].written) << cases[i].label;
    EXPECT_EQ(lines.last(), QStringLiteral("  indented\\r\\n") + forged);
    // contains compares whole entries, so the forged text inside a longer line does not count as a
    // match.
    EXPECT_FALSE(lines.contains(forged));
}

// The limit applies to the text as written, after escaping, and what is left out is counted in
// characters of the input. The cases sit on either side of the limit and on units that take two
// places in the line.
TEST_F(ServerLogFile, LongLinesAreCutWithTheCountOfWhatIsLeftOut) {
    // The prefix counts towards the limit, so this is what remains for the text. The fixed words
    // of the megabyte case take 28 of it. After room - 1 letters one place is left, too little for
    // an escape or a surrogate pair, so that unit and the letter after it make 2 left out. With a
    // room of 11, five escapes would fit and 6 line feeds would be left out.
    const int room = ServerLog::kMaxLineChars - static_cast<int>(prefix().size());
    const struct {
        const char* label;
        QString text;
        QString kept;    // the text part written before the marker
        qsizetype more;  // -1: no marker
    } cases[] = {
        {"exactly the limit", QString(room, u'a'), QString(room, u'a'), -1},
        {"one over", QString(room + 1, u'b'), QString(room, u'b'), 1},
        {"a megabyte name", QStringLiteral("Log in Failed of User Name :") + QString(1 << 20, u'N'),
         QStringLiteral("Log in Failed of User Name :") + QString(room - 28, u'N'),
         (1 << 20) - (room - 28)},
        {"an escape is never split", QString(room - 1, u'c') + QStringLiteral("\nd"),
         QString(room - 1, u'c'), 2},
        {"a surrogate pair is never split, and counts once",
         QString(room - 1, u'e') + QStringLiteral(u"\U0001F600f"), QString(room - 1, u'e'), 2},
        {"escapes count as written", QString(room, u'\n'), QStringLiteral("\\n").repeated(room / 2),
         room - room / 2},
    };
    for (const auto& c : cases) m_log->WriteServerLog(c.text);

    const QStringList lines = logLines(m_log->path());
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        QString expected = c.kept;
        if (c.more >= 0)
            expected += QStringLiteral("... (") + QString::number(c.more) +
                        QStringLiteral(" more characters)");
        EXPECT_EQ(lines[static_cast<qsizetype>(i)], prefix() + expected) << c.label;
        // The marker comes on top of the limit. For the megabyte name it takes 5 characters, 7
        // digits and 17 characters, 29 in all, which the allowance of 40 covers.
        EXPECT_LE(lines[static_cast<qsizetype>(i)].size(), ServerLog::kMaxLineChars + 40)
            << c.label;
    }
    // The megabyte name wrote a line of about 2,000 characters, not a megabyte.
    EXPECT_LT(QFileInfo(m_log->path()).size(), 20000);
}

// The mask 0000 takes nothing away, so a mode asked for too widely would show. The mask 0277 also
// takes the owner's write bit: 0600 requested at creation would end up as 0400, so the right mode
// has to be set apart from the creation.
TEST_F(ServerLogFile, ANewLogIsOwnerOnlyWhateverTheUmask) {
    for (const mode_t mask : {mode_t(0022), mode_t(0000), mode_t(0277)}) {
        // The mask goes into the name in octal, giving log-22.LOG, log-0.LOG and log-277.LOG, so
        // each round starts with a new file.
        const QString path = m_dir.filePath(QStringLiteral("log-%1.LOG").arg(mask, 0, 8));
        ServerLog log(path, {});
        {
            UmaskScope umask(mask);
            log.WriteServerLog(QStringLiteral("first"));
            // A second write shows that the log can still be extended after its creation under
            // this mask.
            log.WriteServerLog(QStringLiteral("second"));
        }
        // The mask is streamed in decimal, so a failure under 0277 reads "umask 191".
        EXPECT_EQ(modeOf(path), 0600) << "umask " << mask;
        EXPECT_EQ(logLines(path).size(), 2) << "umask " << mask;
    }
}

// The answer is the former mode when the file was changed and 0 when nothing had to be done, which
// includes a missing path, a folder and a link. Tightening ends at 0600, so 0755 loses the owner's
// execute bit too, while 0400 stays as it is and gains no write bit.
TEST(OwnerOnlyFiles, TighteningTakesGroupAndOtherBitsOffTheServersOwnFilesOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* label;
        int mode;    // of the regular file made for the case; 0: see label
        int former;  // what tightenToOwnerOnly answers
        int after;   // the mode of the path afterwards
    } cases[] = {
        {"0644", 0644, 0644, 0600}, {"0666", 0666, 0666, 0600},
        {"0640", 0640, 0640, 0600}, {"0604", 0604, 0604, 0600},
        {"0755", 0755, 0755, 0600}, {"0600", 0600, 0, 0600},
        {"0400", 0400, 0, 0400},    {"missing", 0, 0, -1},
        {"folder", 0, 0, 0755},     {"link to a 0644 file", 0, 0, 0777},
    };
    const QString target = dir.filePath(QStringLiteral("target"));
    writeFile(target, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    for (const auto& c : cases) {
        // The label doubles as the file name, with spaces turned into underscores, so labels have
        // to differ from one another.
        const QString path = dir.filePath(QString::fromLatin1(c.label).replace(u' ', u'_'));
        const QString label = QString::fromLatin1(c.label);
        // A mode of 0 marks the cases that are told apart by label. "missing" matches none of the
        // branches, so nothing is created for it.
        if (c.mode != 0) {
            writeFile(path, "x");
            // chmod ignores the umask, whereas the mode given at creation depends on it, so the
            // starting mode is exact whatever mask the tests run under.
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        } else if (label == u"folder") {
            ASSERT_TRUE(QDir().mkdir(path));
            ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0755), 0);
        } else if (label.startsWith(u"link")) {
            ASSERT_TRUE(QFile::link(target, path));
        }
        const Result<int> former = tightenToOwnerOnly(path);
        ASSERT_TRUE(former.ok()) << c.label << ": " << str(former.error());
        EXPECT_EQ(*former, c.former) << c.label;
        const int after = modeOf(path);
        // The mode here is that of the link itself, which Linux reports as 0777. The mode of its
        // target is checked after the loop.
        EXPECT_EQ(label.startsWith(u"link") ? after & 0777 : after, c.after) << c.label;
    }
    EXPECT_EQ(modeOf(target), 0644) << "a link is never followed";

    const QString loose = dir.filePath(QStringLiteral("loose.LOG"));
    writeFile(loose, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(loose).constData(), 0644), 0);
    // The list form answers one message for each file it changed. The missing file adds none and
    // is not an error.
    EXPECT_EQ(tightenToOwnerOnly(QStringList{loose, dir.filePath(QStringLiteral("none"))}),
              QStringList{QStringLiteral("Permissions of ") + loose +
                          QStringLiteral(" tightened from 0644 to 0600")});
    // A second pass finds 0600 and has nothing to report, so repeating it at each start adds no
    // messages.
    EXPECT_TRUE(tightenToOwnerOnly(QStringList{loose}).isEmpty());
}

// The file has the mode 0644, which the test above sees tightened when the process owns the file.
// Here the owner differs, and the call still succeeds, answering 0 for no change.
TEST(OwnerOnlyFiles, AnotherUsersFileIsLeftAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("theirs"));
    writeFile(path, "x");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    const Result<int> former = tightenToOwnerOnly(path);
    ASSERT_TRUE(former.ok());
    EXPECT_EQ(*former, 0);
    EXPECT_EQ(modeOf(path), 0644);
}

// A documents store in a folder of its own under a temporary folder, which also holds a file
// outside the store.
class DocumentsStoreFiles : public ::testing::Test {
protected:
    // With no folder configured, the store goes below the data folder, which is passed with its
    // closing slash. The file outside the store holds a known text, so a test can tell whether a
    // read or a delete reached it.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        const Result<QString> folder = ensureDocumentsFolder({}, m_dir.path() + u'/');
        ASSERT_TRUE(folder.ok()) << str(folder.error());
        m_store = DocumentsStore(*folder);
        m_outside = m_dir.filePath(QStringLiteral("secret.txt"));
        writeFile(m_outside, "secret");
    }
    // The name is appended without a separator, which relies on folder() ending in a slash.
    QString storedPath(const QString& name) const { return m_store.folder() + name; }

    QTemporaryDir m_dir;
    DocumentsStore m_store;
    QString m_outside;
};

// Under the mask 0277 a folder requested as 0700 would come out as 0500, and its owner could not
// create anything in it unless root. The modes therefore have to be set step by step on the way
// down, before the next level is made.
TEST_F(DocumentsStoreFiles, NewDocumentsAndTheirFoldersAreOwnerOnlyWhateverTheUmask) {
    for (const mode_t mask : {mode_t(0022), mode_t(0000), mode_t(0277)}) {
        const QString base = m_dir.filePath(QStringLiteral("umask-%1").arg(mask, 0, 8));
        UmaskScope umask(mask);
        // Unset: the data folder's "Files"; configured: a folder with missing parents.
        for (const QString& configured : {QString(), base + QStringLiteral("/docs/deeper")}) {
            // base does not exist before the first pass, so that call has to create it as well as
            // the documents folder. The second pass then adds two levels below it.
            const Result<QString> folder = ensureDocumentsFolder(configured, base + u'/');
            ASSERT_TRUE(folder.ok()) << str(folder.error());
            EXPECT_EQ(modeOf(*folder), 0700) << str(*folder) << " umask " << mask;
            const DocumentsStore store(*folder);
            const Result<QString> name = store.checkIn("content");
            ASSERT_TRUE(name.ok()) << str(name.error());
            EXPECT_EQ(modeOf(*folder + *name), 0600) << "umask " << mask;
            // Reading back under the same mask shows that the owner has kept access to the
            // document.
            EXPECT_EQ(store.read(*name).value(), QByteArray("content"));
        }
        // The parents made on the way must be as closed as the last folder, not only the one that
        // was asked for.
        EXPECT_EQ(modeOf(base), 0700);
        EXPECT_EQ(modeOf(base + QStringLiteral("/docs")), 0700);
    }
    // An existing folder keeps its mode.
    const QString existing = m_dir.filePath(QStringLiteral("existing"));
    ASSERT_TRUE(QDir().mkdir(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0750), 0);
    ASSERT_TRUE(ensureDocumentsFolder(existing, m_dir.path()).ok());
    EXPECT_EQ(modeOf(existing), 0750);
}

TEST_F(DocumentsStoreFiles, ALinkAtAStoredNameIsRefusedAndNeverFollowed) {
    const Result<QString> inside = m_store.checkIn("inside");
    ASSERT_TRUE(inside.ok());
    const QString outsideFolder = m_dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(outsideFolder));
    const struct {
        const char* label;
        QString target;
    } cases[] = {
        {"to a file outside", m_outside},
        {"to a stored document", storedPath(*inside)},
        {"to a folder outside", outsideFolder},
        {"dangling", m_dir.filePath(QStringLiteral("not-there"))},
    };
    for (const auto& c : cases) {
        // The name comes from the store's own generator, so a refusal is due to the link and not
        // to the form of the name.
        const QString name = DocumentsStore::newDocumentName();
        ASSERT_TRUE(QFile::link(c.target, storedPath(name))) << c.label;
        const Result<QByteArray> read = m_store.read(name);
        EXPECT_FALSE(read.ok()) << c.label;
        EXPECT_TRUE(read.value().isEmpty()) << c.label;
        EXPECT_FALSE(m_store.remove(name).ok()) << c.label;
        // isSymLink looks at the link itself, so it answers true for the dangling one as well. The
        // refused removal has left the link where it was.
        EXPECT_TRUE(QFileInfo(storedPath(name)).isSymLink()) << c.label;
    }
    EXPECT_EQ(readFile(m_outside), QByteArray("secret"));
    EXPECT_EQ(m_store.read(*inside).value(), QByteArray("inside"));
    // A call that followed the dangling link and created a file would have made this target.
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("not-there"))));

    // A FIFO at a stored name does not hold the reader.
    const QString fifo = DocumentsStore::newDocumentName();
    // Opening a FIFO for reading normally waits until a writer opens it. There is no writer here,
    // so a plain open would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(storedPath(fifo)).constData(), 0600), 0);
    const Result<QByteArray> read = m_store.read(fifo);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.error(), QStringLiteral("File not found ") + fifo);
}

// A name that is a document when it is checked and a link when it is opened: another process
// with access to the folder swaps the two in a loop. Reading must never answer the link's target.
TEST_F(DocumentsStoreFiles, ALinkSwappedInAfterTheCheckIsNotFollowed) {
    const QString name = DocumentsStore::newDocumentName();
    // Both helper names lie in the store's folder because rename is atomic only within one file
    // system.
    const QByteArray asFile = QFile::encodeName(m_store.folder() + QStringLiteral("as-file"));
    const QByteArray asLink = QFile::encodeName(m_store.folder() + QStringLiteral("as-link"));
    const QByteArray atName = QFile::encodeName(storedPath(name));
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // The thread uses the locals by reference, so it has to be joined before they go away. No
    // ASSERT stands between its start and the join: an early return would destroy a running thread
    // object and end the program.
    std::thread swapper([&] {
        while (!stop.load()) {
            // Each round puts a fresh document, then a fresh link, at the name (rename is atomic).
            {
                // The inner block closes the file before the rename, so a reader finds the
                // complete document at the name. The rename replaces a link left there by the
                // previous round without following it.
                QFile file(QFile::decodeName(asFile));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write("inside");
            }
            ::rename(asFile.constData(), atName.constData());
            ::symlink(QFile::encodeName(m_outside).constData(), asLink.constData());
            ::rename(asLink.constData(), atName.constData());
            ++rounds;
        }
    });
    // On a loaded machine the swapper may not be scheduled for a while: read for at least 20000
    // rounds and until a document was seen, within a generous limit.
    int documents = 0;
    int leaks = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A read that fails, for instance because a link is at the name, counts neither as a leak nor
    // as a document. The condition on rounds makes sure that the swapper has really been at work
    // during the reads.
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        if (i >= 20000 && documents > 0 && rounds.load() > 100) break;
        const Result<QByteArray> read = m_store.read(name);
        if (read.value() == "secret") ++leaks;
        if (read.value() == "inside") ++documents;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(leaks, 0);
    EXPECT_GT(documents, 0) << "the document was never read: the test did not race";
    EXPECT_EQ(readFile(m_outside), QByteArray("secret"));
}

// Removal can be repeated, as a name that is already gone counts as success. A folder under a
// valid name is refused and stays.
TEST_F(DocumentsStoreFiles, RemoveDeletesTheDocumentOnly) {
    const Result<QString> name = m_store.checkIn("doc");
    ASSERT_TRUE(name.ok());
    EXPECT_TRUE(m_store.remove(*name).ok());
    EXPECT_FALSE(QFileInfo::exists(storedPath(*name)));
    EXPECT_TRUE(m_store.remove(*name).ok()) << "a missing name is not an error";
    const QString folderName = DocumentsStore::newDocumentName();
    ASSERT_TRUE(QDir().mkdir(storedPath(folderName)));
    EXPECT_FALSE(m_store.remove(folderName).ok());
    EXPECT_TRUE(QFileInfo(storedPath(folderName)).isDir());
}

// No back end is chosen, so the tests rely on the default of the request being SQLite. Both
// password fields get the same value.
NewDatabaseRequest sqliteRequest(const QString& dataDir, const QString& folder) {
    NewDatabaseRequest request;
    request.adminGroup = QStringLiteral("Administrators");
    request.adminPassword = request.confirmPassword = QStringLiteral("Adm1n-pass");
    request.programDir = dataDir;
    request.folder = folder;
    return request;
}

TEST(DatabaseFiles, ANewSqliteDatabaseAndItsWalFilesAreOwnerOnlyWhateverTheUmask) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const mode_t mask : {mode_t(0022), mode_t(0002), mode_t(0277)}) {
        const QString base = dir.filePath(QStringLiteral("umask-%1").arg(mask, 0, 8));
        // Neither base nor its db folder exists yet, so createDatabase has to make both, and their
        // modes are checked along with that of the file.
        const NewDatabaseRequest request =
            sqliteRequest(dir.path() + u'/', base + QStringLiteral("/db/"));
        UmaskScope umask(mask);
        const Result<QString> created = createDatabase(request);
        ASSERT_TRUE(created.ok()) << str(created.error());
        EXPECT_EQ(modeOf(*created), 0600) << "umask " << mask;
        EXPECT_EQ(modeOf(base), 0700) << "umask " << mask;
        EXPECT_EQ(modeOf(base + QStringLiteral("/db")), 0700) << "umask " << mask;

        // The server's connections write through the log, which SQLite makes with the file's mode.
        const QString connection = QStringLiteral("files_%1").arg(mask);
        {
            // The inner block destroys the query and the connection handle before removeDatabase
            // is called. Qt warns about a connection that is still in use when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(*created);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("PRAGMA journal_mode")));
            ASSERT_TRUE(query.next());
            // SQLite keeps the WAL mode in the database file, so this new connection reports it
            // without having set it.
            EXPECT_EQ(query.value(0).toString(), QStringLiteral("wal"));
            ASSERT_TRUE(query.exec(QStringLiteral("Create Table Probe (x Integer)")))
                << str(query.lastError().text());
            // The modes are read while the connection is open: when the last connection closes,
            // SQLite normally deletes both files.
            EXPECT_EQ(modeOf(*created + QStringLiteral("-wal")), 0600) << "umask " << mask;
            EXPECT_EQ(modeOf(*created + QStringLiteral("-shm")), 0600) << "umask " << mask;
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
    }
}

// The link points at a file that does not exist, so an existence check that follows links would
// find the name free and the creation would then write through to the target. The name has to be
// refused because of the link itself.
TEST(DatabaseFiles, ALinkAtTheNewDatabaseNameIsRefused) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const NewDatabaseRequest request =
        sqliteRequest(dir.path() + u'/', dir.path() + QStringLiteral("/Data/"));
    ASSERT_TRUE(QDir().mkdir(request.folder));
    const QString target = dir.filePath(QStringLiteral("elsewhere.db"));
    ASSERT_TRUE(QFile::link(target, request.folder + QStringLiteral("QuorvaneDB.db")));
    const Result<QString> created = createDatabase(request);
    ASSERT_FALSE(created.ok());
    EXPECT_TRUE(created.error().contains(QStringLiteral("already exists"))) << str(created.error());
    EXPECT_FALSE(QFileInfo::exists(target));
}

}  // namespace
}  // namespace quorvane
