// End-to-end: the files of the real QuorvaneSvr (owner-only modes under a loose umask, tightening
// at start-up, log lines a client cannot forge), the ports kept in the connection file, and the
// shipped systemd unit's command line.
#include "server_process.h"

#include "common/ini_text.h"
#include "common/text_codec.h"
#include "protocol/rpc_client.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Starts the real server program and inspects what it leaves on disk: file modes, log lines and
// the ports in its connection file, and also checks the shipped systemd unit. ServerProcess
// prepares a data folder with a database, while RunningServer starts the program with exactly the
// arguments a test gives and learns the actual ports from its output. A test that depends on the
// umask sets it through UmaskScope before the start, because a child process inherits it at that
// moment. Where two servers use one data folder, the first is stopped before the second starts.
const QString kAdminPassword = QStringLiteral("S3cret-Pass");

std::string str(const QString& s) {
    return s.toStdString();
}

// URL encoding comes first and the symbol encoding is applied to its result, which is the form the
// login arguments need.
QString encu(const QString& text) {
    return *encodePasswordText(urlEncode(text));
}

// Uses lstat, so a symbolic link would be reported itself and not its target. The mask drops the
// file type: 0100600 & 07777 is 0600. A path that does not exist gives -1, which no real mode can
// equal.
int modeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// chmod does not apply the umask, so loose modes such as 0666 are set exactly. The function is
// void because it contains an ASSERT, and a failure returns from this helper alone.
void setMode(const QString& path, int mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)), 0)
        << str(path);
}

// A file that cannot be opened reads as empty text, so a missing log fails the contains() checks
// instead of stopping the test.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A port nobody listens on at the moment of asking.
quint16 freePort() {
    // Listening on port 0 lets the system pick a number. The probe closes on return, which frees
    // the port for the server under test. The result is 0 if no port could be opened.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

// The connection file's [Port] keys; "" when missing.
QString iniPort(const QString& iniPath, const char* key) {
    // A connection file that cannot be read gives the same empty result as a missing key.
    const Result<IniText> ini = IniText::read(iniPath);
    return ini ? ini->value(QStringLiteral("Port"), QLatin1String(key)) : QString();
}

// The process umask for the lifetime of the object; the servers started meanwhile inherit it.
class UmaskScope {
public:
    // umask() sets the new mask and returns the previous one, so this single call both switches
    // and remembers.
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT.
    ~UmaskScope() { ::umask(m_old); }
    // A copy would restore the old mask a second time, possibly while the original scope is still
    // meant to hold.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

// QuorvaneSvr started with exactly the given arguments, up to its "serving" line.
class RunningServer {
public:
    // Ends the server when an ASSERT leaves the test before its own stop() call.
    ~RunningServer() { stop(); }

    // Collects standard output until the line with both ports appears, then returns success with
    // the ports stored. If the program ends or 60 seconds pass first, the failure carries what it
    // printed, standard error included.
    Status start(const QString& program, const QStringList& arguments) {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.start();
        if (!m_process.waitForStarted(30000)) return Status::failure(m_process.errorString());
        // With port 0 on the command line the real port is known only from this line, so its
        // wording has to match what the server prints.
        static const QRegularExpression ready(
            QStringLiteral("serving on TCP port (\\d+) and HTTP port (\\d+)"));
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            // Waits in slices of 200 ms, so the loop notices the deadline and an ended process
            // even when nothing is printed.
            m_process.waitForReadyRead(200);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            // Searches the whole text collected so far, because the line may arrive split over two
            // reads.
            const auto match = ready.match(m_output);
            if (match.hasMatch()) {
                m_tcpPort = static_cast<quint16>(match.captured(1).toUInt());
                m_httpPort = static_cast<quint16>(match.captured(2).toUInt());
                return {};
            }
            // Tested after the match, so that output written just before the process ended is
            // still looked at.
            if (m_process.state() == QProcess::NotRunning) break;
        }
        m_output += QString::fromUtf8(m_process.readAllStandardError());
        // A server that is still running without having reported its ports must not survive a
        // failed start, so it is killed and waited for.
        m_process.kill();
        m_process.waitForFinished(10000);
        return Status::failure(QStringLiteral("the server did not start: ") + m_output);
    }
    // May be called again: once the process has ended, it returns the stored result. That is the
    // exit code after an orderly stop, and -1 if the process crashed, had to be killed or ended
    // before stop() was called.
    int stop() {
        if (m_process.state() == QProcess::NotRunning) return m_exit;
        // On Unix this sends SIGTERM, the signal the unit file names as well.
        m_process.terminate();
        if (m_process.waitForFinished(30000)) {
            // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned
            // into -1.
            m_exit = m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
        } else {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
        // Adds what was printed during the shutdown, so that a failed stop can show it in the test
        // message.
        m_output +=
            QString::fromUtf8(m_process.readAllStandardOutput() + m_process.readAllStandardError());
        return m_exit;
    }
    quint16 tcpPort() const { return m_tcpPort; }
    quint16 httpPort() const { return m_httpPort; }
    const QString& output() const { return m_output; }

private:
    QProcess m_process;
    QString m_output;
    quint16 m_tcpPort = 0;
    quint16 m_httpPort = 0;
    int m_exit = -1;
};

// Keeps the test servers on loopback. An empty ports list leaves the port options out, so the
// server has to take them from its connection file.
QStringList serveArguments(const QString& dataDir, const QStringList& ports) {
    return QStringList{QStringLiteral("--headless"), QStringLiteral("--data-dir"), dataDir,
                       QStringLiteral("--listen"), QStringLiteral("127.0.0.1")} +
           ports;
}

// Merges a failed connect and a failed call into one Result, so the caller checks a single value.
Result<QString> versionOver(quint16 tcpPort) {
    TcpRpcClient client;
    if (Status s = client.connectTo(QStringLiteral("127.0.0.1"), tcpPort); !s)
        return Result<QString>::failure(s.error());
    const Result<QJsonArray> version =
        client.call(QStringLiteral("TMethodAdmin"), QStringLiteral("GetVersion"), {});
    if (!version) return Result<QString>::failure(version.error());
    return version->at(0).toString();
}

// Creates the database and starts the server under an ordinary umask, then compares the modes of
// the files and folders while the server is still running.
TEST(ServerFiles, WhatTheServerCreatesIsOwnerOnlyUnderUmask022) {
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // Under this umask, files created with the usual defaults would be 0644 and folders 0755. The
    // 0600 and 0700 expected below therefore appear only if the program asks for them itself.
    UmaskScope umask(0022);
    // A data folder that does not exist yet, and the database in a folder of its own.
    const QString dataDir = top.path() + QStringLiteral("/srv/quorvane/");
    const QString dbFolder = top.path() + QStringLiteral("/db/main/");
    // Neither folder exists yet and both are two levels deep, so the program also has to create
    // the parents "srv" and "db", whose modes are checked too.
    const ProgramRun created = runServerProgram(
        {QStringLiteral("--headless"), QStringLiteral("--data-dir"), dataDir,
         QStringLiteral("--create-db"), QStringLiteral("--db-name"), QStringLiteral("QuorvaneDB"),
         QStringLiteral("--db-folder"), dbFolder, QStringLiteral("--admin-group"),
         QStringLiteral("Administrators"), QStringLiteral("--admin-user"), QStringLiteral("Admin")},
        kAdminPassword.toUtf8() + '\n');
    ASSERT_EQ(created.exitCode, 0) << str(created.err + created.out);
    const QString db = dbFolder + QStringLiteral("QuorvaneDB.db");
    const QString ini = dataDir + QStringLiteral("QuorvaneSvr.ini");

    RunningServer server;
    ASSERT_TRUE(server.start(serverProgram(), serveArguments(dataDir, {QStringLiteral("--tcp-port"),
                                                                       QStringLiteral("0")})));
    // A call that writes, so that the write-ahead log holds something while the server runs.
    TcpRpcClient client;
    // This client stays connected until the end of the test, past the mode checks below.
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    ASSERT_TRUE(client.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                            {encu(QStringLiteral("Admin")), encu(kAdminPassword)}));

    // SQLite normally removes the -wal and -shm files when the last connection closes, so these
    // modes have to be read before stop().
    const struct {
        const char* label;
        QString path;
        int mode;
    } cases[] = {
        {"data folder", dataDir, 0700},
        {"its parent made with it", top.path() + QStringLiteral("/srv"), 0700},
        {"database folder", dbFolder, 0700},
        {"database folder's parent", top.path() + QStringLiteral("/db"), 0700},
        {"database", db, 0600},
        {"write-ahead log", db + QStringLiteral("-wal"), 0600},
        {"shared memory index", db + QStringLiteral("-shm"), 0600},
        {"connection file", ini, 0600},
        {"log", dataDir + QStringLiteral("QuorvaneSvr.LOG"), 0600},
        {"documents folder", dataDir + QStringLiteral("Files"), 0700},
    };
    // A missing path gives -1 from modeOf and so fails here as well, which makes this a check of
    // existence too.
    for (const auto& c : cases) EXPECT_EQ(modeOf(c.path), c.mode) << c.label << " " << str(c.path);
    EXPECT_EQ(server.stop(), 0) << str(server.output());
}

// Loosens the modes of existing files, starts the server, and expects each file to be tightened
// and named in the log. A second start then has nothing to do and must add no such line.
TEST(ServerFiles, LooseFilesOfTheServerAreTightenedAtStartUpWithALogLine) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    const QString db = server.dataDir() + QStringLiteral("QuorvaneDB.db");
    // As an earlier release under umask 022 left them: a log, a database with its journals.
    {
        // The server has not run yet, so the log is written by hand to have something to tighten.
        QFile log(server.logFile());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("46094:900: Server stopped\r\n");
    }
    for (const QString& extra : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        // Empty files are enough here, since what matters is that they exist with a loose mode at
        // start-up.
        QFile file(db + extra);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The modes differ on purpose: readable by all, writable by the group, readable by the group
    // alone, and writable by all. A server that looked for one particular mode would miss some of
    // them.
    const struct {
        const char* label;
        QString path;
        int before;
    } cases[] = {
        {"database", db, 0644},
        {"write-ahead log", db + QStringLiteral("-wal"), 0644},
        {"shared memory index", db + QStringLiteral("-shm"), 0664},
        {"connection file", server.connectionFile(), 0640},
        {"log", server.logFile(), 0666},
    };
    // Done after the files above are written and just before the start, so the server meets
    // exactly these modes.
    for (const auto& c : cases) setMode(c.path, c.before);
    // A file of another user is left alone.
    const QString journal = db + QStringLiteral("-journal");
    const bool root = ::geteuid() == 0;
    // Giving a file to another user needs root, so this part is left out when the test runs as an
    // ordinary user.
    if (root) {
        QFile(journal).open(QIODevice::WriteOnly);
        setMode(journal, 0644);
        ASSERT_EQ(::chown(QFile::encodeName(journal).constData(), 65534, 65534), 0);
    }

    ASSERT_TRUE(server.start());
    // Read once after start() has returned, so the tightening lines have to be in the log by the
    // time the server reports that it is serving.
    const QString log = readText(server.logFile());
    for (const auto& c : cases) {
        // SQLite removes the -wal and -shm files when the start-up connection closes.
        const int mode = modeOf(c.path);
        // A missing file (-1) is accepted just for names that begin with the database path and
        // "-". The database, the connection file and the log have to exist and be 0600.
        if (mode != -1 || !c.path.startsWith(db + u'-')) {
            EXPECT_EQ(mode, 0600) << c.label;
        }
        // The mode is printed in octal behind a literal 0: for 0644, number() gives "644" and the
        // line reads "tightened from 0644 to 0600".
        EXPECT_TRUE(log.contains(QStringLiteral("Permissions of ") + c.path +
                                 QStringLiteral(" tightened from 0") +
                                 QString::number(c.before, 8) + QStringLiteral(" to 0600")))
            << c.label << "\n"
            << str(log);
    }
    if (root) {
        // The foreign file keeps its mode, and the log does not mention it either.
        EXPECT_EQ(modeOf(journal), 0644);
        EXPECT_FALSE(log.contains(journal));
    }
    EXPECT_EQ(server.stop(), 0) << str(server.output());

    // Nothing left to tighten: the next start writes no such line.
    const QString logBefore = readText(server.logFile());
    RunningServer again;
    ASSERT_TRUE(again.start(
        serverProgram(),
        serveArguments(server.dataDir(), {QStringLiteral("--tcp-port"), QStringLiteral("0")})));
    EXPECT_EQ(again.stop(), 0) << str(again.output());
    const QString logAfter = readText(server.logFile());
    // Shows that the second start really wrote to this log. Without that, the equal counts below
    // would prove nothing.
    EXPECT_TRUE(logAfter.contains(QStringLiteral("Server started"), Qt::CaseSensitive) &&
                logAfter.size() > logBefore.size());
    EXPECT_EQ(logAfter.count(QStringLiteral("tightened")),
              logBefore.count(QStringLiteral("tightened")));
}

// Sends texts with line breaks and terminal codes through two routes into the log, a provider name
// after login and a user name before it. The whole log is then checked for lines that a client
// could have made up.
TEST(ServerFiles, ClientTextsCannotForgeOrFloodLogLines) {
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    ASSERT_TRUE(server.start());
    // Reads the file again at each call, so it sees what the running server has added since.
    const auto logHas = [&](const QString& text) {
        return readText(server.logFile()).contains(text);
    };
    // Has the shape of a line of the server's own, as in the log written by hand in the test
    // above.
    const QString forged = QStringLiteral("46094:930: Server stopped");
    // "written" is the expected form in the log: a real carriage return and line feed after "Bob"
    // become the four visible characters \r\n. U+2028 counts as a line break for some viewers. The
    // escape sequences would move a terminal's cursor up one line and clear it, so the forged text
    // would cover a real line.
    const struct {
        const char* label;
        QString text;
        QString written;
    } cases[] = {
        {"CR LF", QStringLiteral("Bob\r\n") + forged, QStringLiteral("Bob\\r\\n") + forged},
        {"LF", QStringLiteral("Eve\n") + forged, QStringLiteral("Eve\\n") + forged},
        {"CR", QStringLiteral("Mal\r") + forged, QStringLiteral("Mal\\r") + forged},
        {"line separator", QStringLiteral(u"Ann\u2028") + forged,
         QStringLiteral("Ann\\u2028") + forged},
        {"terminal escape", QStringLiteral("Tom\x1b[1A\x1b[2K") + forged,
         QStringLiteral("Tom\\x1b[1A\\x1b[2K") + forged},
    };

    // A logged-in client: a provider name that is not known is logged with the name.
    TcpRpcClient admin;
    ASSERT_TRUE(admin.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    const auto loggedIn = admin.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                                     {encu(QStringLiteral("Admin")), encu(kAdminPassword)});
    ASSERT_TRUE(loggedIn && loggedIn->at(0).toBool());
    // The name is sent as it is, without encoding, so the control characters reach the server
    // directly. The call itself has to succeed although no such provider exists, as the complaint
    // goes to the log.
    const auto setProviderSql = [&](const QString& name) {
        const auto r = admin.call(QStringLiteral("TMethodAdmin"), QStringLiteral("SetProviderSQL"),
                                  {name, QStringLiteral("Select 1"), QString()});
        EXPECT_TRUE(r) << str(r.error());
    };
    for (const auto& c : cases) {
        setProviderSql(c.text);
        EXPECT_TRUE(
            logHas(QStringLiteral("Provider name (") + c.written + QStringLiteral(") not found.")))
            << c.label;
    }
    // Measured just before the long name is sent, so the difference covers what that call adds.
    const qint64 before = QFileInfo(server.logFile()).size();
    // 1 << 20 is 1048576, so the name has 1048581 characters with "Flood" in front, while the log
    // may grow by fewer than 2200 bytes.
    setProviderSql(QStringLiteral("Flood") + QString(1 << 20, u'A'));
    EXPECT_TRUE(logHas(QStringLiteral(" more characters)")));
    EXPECT_LT(QFileInfo(server.logFile()).size() - before, 2200);

    // Before login: a user name reaches the log once its failed logins are refused for a while.
    TcpRpcClient stranger;
    ASSERT_TRUE(stranger.connectTo(QStringLiteral("127.0.0.1"), server.tcpPort()));
    bool logged = false;
    // A single failed login does not have to be logged, so the loop tries up to 12 times and stops
    // at the first entry. It does not fix the number of failures after which the server starts to
    // refuse.
    for (int attempt = 0; attempt < 12 && !logged; ++attempt) {
        const auto r = stranger.call(QStringLiteral("TUserSecurity"), QStringLiteral("Login_User"),
                                     {encu(cases[0].text), encu(QStringLiteral("wrong"))});
        // A refused login is still an ordinary answer with false in it, not a failed call, even
        // once refusals have begun.
        ASSERT_TRUE(r) << str(r.error());
        EXPECT_FALSE(r->at(0).toBool());
        logged = logHas(QStringLiteral("user name: ") + cases[0].written);
    }
    EXPECT_TRUE(logged);

    QString log = readText(server.logFile());
    ASSERT_TRUE(log.endsWith(QStringLiteral("\r\n")));
    // Removes the final line end, since split() would otherwise add an empty piece after it.
    log.chop(2);
    for (const QString& line : log.split(QStringLiteral("\r\n"))) {
        // Lines are split at CR LF, so a forged line that got through unescaped would start one of
        // the pieces. The next check finds a lone CR or LF, which would not have split anything.
        EXPECT_FALSE(line.startsWith(forged)) << str(line);
        EXPECT_FALSE(line.contains(u'\n') || line.contains(u'\r')) << str(line);
        // This limit counts characters of one line without its line end. The 2200 above counts
        // bytes in the file.
        EXPECT_LE(line.size(), 2100);
    }
    EXPECT_EQ(server.stop(), 0) << str(server.output());
}

// Ports given on the command line are saved when the connection file has none or has 0, and an
// existing port is left alone. A port of 0 on the command line is not saved, because it names no
// particular port.
TEST(ServerPorts, PortsOfTheCommandLineAreKeptOnlyWhenTheFileHasNone) {
    const struct {
        const char* label;
        QString fileTcp;  // "" none; else written to the file before the start
        bool givePorts;   // free ports on the command line; else 0 for both
        bool kept;        // the given ports are in the file afterwards
    } cases[] = {
        {"first start with ports", QString(), true, true},
        {"a file with a TCP port of 0", QStringLiteral("0"), true, true},
        {"a file with a TCP port", QStringLiteral("2013"), true, false},
        {"any free port", QString(), false, false},
    };
    for (const auto& c : cases) {
        ServerProcess server(SqlBackend::SQLite);
        ASSERT_TRUE(server.create(kAdminPassword)) << c.label;
        // A null fileTcp means that the file stays as create() left it. Otherwise the same text
        // goes in for both TCP and HTTP.
        if (!c.fileTcp.isNull()) {
            Result<IniText> ini = IniText::read(server.connectionFile());
            ASSERT_TRUE(ini.ok());
            ini.value().set(QStringLiteral("Port"), QStringLiteral("TCP"), c.fileTcp);
            ini.value().set(QStringLiteral("Port"), QStringLiteral("HTTP"), c.fileTcp);
            // set() changes the text in memory, and save() writes it back with the mode given
            // here, so the file stays private to its owner.
            ASSERT_TRUE(ini->save(server.connectionFile(), 0600));
        }
        const quint16 tcp = c.givePorts ? freePort() : 0;
        const quint16 http = c.givePorts ? freePort() : 0;
        RunningServer running;
        ASSERT_TRUE(
            running.start(serverProgram(),
                          serveArguments(server.dataDir(),
                                         {QStringLiteral("--tcp-port"), QString::number(tcp),
                                          QStringLiteral("--http-port"), QString::number(http)})))
            << c.label;
        if (c.givePorts) {
            // This also holds for the case with 2013 in the file: the command line decides for
            // this run, although the file is not changed. With 0 the port is picked by the system,
            // so there is nothing to compare.
            EXPECT_EQ(running.tcpPort(), tcp) << c.label;
        }
        // Stopping first also frees the ports, which the later start below has to bind again.
        EXPECT_EQ(running.stop(), 0) << c.label;
        const QString inFile = iniPort(server.connectionFile(), "TCP");
        if (c.kept) {
            EXPECT_EQ(inFile, QString::number(tcp)) << c.label;
            EXPECT_EQ(iniPort(server.connectionFile(), "HTTP"), QString::number(http)) << c.label;
            // A later start needs no port options.
            RunningServer again;
            // The empty list leaves out both port options, so the matching ports below can come
            // only from the file.
            ASSERT_TRUE(again.start(serverProgram(), serveArguments(server.dataDir(), {})))
                << c.label;
            EXPECT_EQ(again.tcpPort(), tcp) << c.label;
            EXPECT_EQ(again.httpPort(), http) << c.label;
            EXPECT_EQ(again.stop(), 0) << c.label;
        } else {
            // Either the old text, such as "2013", is still there, or the file still has no port.
            EXPECT_EQ(inFile, c.fileTcp.isNull() ? QString() : c.fileTcp) << c.label;
        }
    }
}

// The words of the unit's ExecStart= line (continuation lines joined); fails on what this
// simple reading does not handle (quotes, more than one ExecStart=).
Result<QStringList> execStartOf(const QString& unitText, QString& umask) {
    QString joined = unitText;
    // Done on the whole text before it is split into lines, because a backslash at a line's end
    // continues the command on the next line.
    joined.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    QStringList words;
    for (const QString& raw : joined.split(u'\n')) {
        const QString line = raw.trimmed();
        // "UMask=" has 6 characters. If the unit has no such line, the caller's string stays as it
        // was.
        if (line.startsWith(QStringLiteral("UMask="))) umask = line.mid(6);
        if (!line.startsWith(QStringLiteral("ExecStart="))) continue;
        if (!words.isEmpty())
            return Result<QStringList>::failure(QStringLiteral("more than one ExecStart="));
        // "ExecStart=" has 10 characters, and the command follows it.
        const QString command = line.mid(10);
        if (command.contains(u'"') || command.contains(u'\''))
            return Result<QStringList>::failure(QStringLiteral("quoted words: ") + command);
        // Joined continuation lines leave runs of spaces from their indentation, which would
        // otherwise become empty arguments.
        words = command.split(u' ', Qt::SkipEmptyParts);
    }
    if (words.isEmpty()) return Result<QStringList>::failure(QStringLiteral("no ExecStart="));
    // Prefixes of the executable ("-", "@", "+", "!", ":") change how systemd runs it only.
    while (!words[0].isEmpty() && QStringLiteral("-@+!:").contains(words[0][0]))
        words[0].remove(0, 1);
    return words;
}

// %-specifiers of systemd, resolved as systemd would for a system service of this unit.
Result<QString> resolveSpecifiers(const QString& word, const QString& stateRoot) {
    // Copies the word and replaces each % pair: with /tmp/x as stateRoot, "%S/data" becomes
    // "/tmp/x/data", and "%%" becomes a single "%". A specifier without a branch here is an error,
    // so a unit that starts using another one fails the test instead of passing it on unresolved.
    QString out;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != u'%') {
            out += word[i];
            continue;
        }
        if (i + 1 >= word.size())
            return Result<QString>::failure(QStringLiteral("a lone % in ") + word);
        // Advances past the letter, so the loop does not copy it again as ordinary text.
        const QChar s = word[++i];
        if (s == u'%')
            out += u'%';
        else if (s == u'S')
            out += stateRoot;
        else if (s == u'n')
            out += QStringLiteral("quorvane-server.service");
        else if (s == u'N' || s == u'p')
            out += QStringLiteral("quorvane-server");
        else
            return Result<QString>::failure(QStringLiteral("specifier %") + s +
                                            QStringLiteral(" is not handled by the test"));
    }
    return out;
}

// Runs the unit's own command line, with just the binary, data folder and ports replaced, and
// checks that the server answers, saves its ports and stops cleanly.
TEST(ServiceUnit, TheUnitsCommandLineStartsAServerOnAFreshDataFolder) {
    // The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
    QFile unitFile(QStringLiteral(QUORVANE_SERVER_UNIT));
    ASSERT_TRUE(unitFile.open(QIODevice::ReadOnly)) << QUORVANE_SERVER_UNIT;
    const QString unit = QString::fromUtf8(unitFile.readAll());
    QString umaskText;
    const Result<QStringList> words = execStartOf(unit, umaskText);
    ASSERT_TRUE(words.ok()) << str(words.error());

    // A fresh data folder with a database made the way the unit's comment says.
    ServerProcess server(SqlBackend::SQLite);
    ASSERT_TRUE(server.create(kAdminPassword));
    // Creating the database writes no TCP port, so the one found at the end must come from this
    // start.
    EXPECT_TRUE(iniPort(server.connectionFile(), "TCP").isEmpty());
    QTemporaryDir stateRoot;
    ASSERT_TRUE(stateRoot.isValid());

    // The unit's own arguments, with the binary, the data folder and the ports of this machine.
    const quint16 tcp = freePort();
    const quint16 http = freePort();
    QStringList arguments;
    QString unitDataDir;
    // Starts at 1 because word 0 is the installed binary, for which serverProgram() is used.
    for (qsizetype i = 1; i < words->size(); ++i) {
        const Result<QString> word = resolveSpecifiers(words->at(i), stateRoot.path());
        ASSERT_TRUE(word.ok()) << str(word.error());
        // The option just added decides whether this word is a value to replace. That works for
        // options and values in separate words. A form such as "--tcp-port=2013" would be passed
        // on unchanged.
        const QString previous = arguments.isEmpty() ? QString() : arguments.last();
        if (previous == u"--data-dir") {
            // Keeps the folder named by the unit for the check below, while the server gets the
            // prepared one.
            unitDataDir = *word;
            arguments << server.dataDir();
        } else if (previous == u"--tcp-port") {
            arguments << QString::number(tcp);
        } else if (previous == u"--http-port") {
            arguments << QString::number(http);
        } else {
            arguments << *word;
        }
    }
    EXPECT_FALSE(unitDataDir.isEmpty()) << "the unit names its data folder";
    // The resolved folder is looked up in the unit's raw text, so the unit has to spell this path
    // out in full in both places.
    EXPECT_TRUE(unit.contains(QStringLiteral("ReadWritePaths=") + unitDataDir))
        << "the unit may write its data folder";
    ASSERT_TRUE(arguments.contains(QStringLiteral("--tcp-port")))
        << "a first start of the unit needs its ports";

    bool ok = false;
    // The unit gives the mask in octal, so "0077" is read with base 8 as 63. Missing or unreadable
    // text leaves ok false, and 0022 is used instead.
    const mode_t mask = static_cast<mode_t>(umaskText.toUInt(&ok, 8));
    // Has to be in place before start(), since the server inherits the mask then.
    UmaskScope umask(ok ? mask : mode_t(0022));
    RunningServer running;
    ASSERT_TRUE(running.start(serverProgram(), arguments)) << str(arguments.join(u' '));
    EXPECT_EQ(running.tcpPort(), tcp);
    EXPECT_EQ(running.httpPort(), http);
    const Result<QString> version = versionOver(running.tcpPort());
    ASSERT_TRUE(version.ok()) << str(version.error());
    EXPECT_EQ(*version, QStringLiteral("10.0.6"));
    // The connection file had no ports, so a first start with the unit's options has to save them.
    EXPECT_EQ(iniPort(server.connectionFile(), "TCP"), QString::number(tcp));
    EXPECT_EQ(iniPort(server.connectionFile(), "HTTP"), QString::number(http));
    // systemd stops the service with KillSignal=SIGTERM: a clean stop.
    EXPECT_TRUE(unit.contains(QStringLiteral("KillSignal=SIGTERM")));
    EXPECT_EQ(running.stop(), 0) << str(running.output());
}

// Lets systemd-analyze check a copy of the unit in which the path of the installed binary is
// replaced by the one under test.
TEST(ServiceUnit, SystemdAcceptsTheUnit) {
    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (analyze.isEmpty()) GTEST_SKIP() << "systemd-analyze is not installed";
    QFile unitFile(QStringLiteral(QUORVANE_SERVER_UNIT));
    ASSERT_TRUE(unitFile.open(QIODevice::ReadOnly));
    QString unit = QString::fromUtf8(unitFile.readAll());
    QString umaskText;
    const Result<QStringList> words = execStartOf(unit, umaskText);
    ASSERT_TRUE(words.ok()) << str(words.error());
    // The unit names the installed binary; verify checks that it exists, so it names this one.
    unit.replace(words->first(), serverProgram());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The copy keeps its file name, because systemd tells the unit type from the suffix.
    const QString copy = dir.filePath(QFileInfo(unitFile.fileName()).fileName());
    {
        // The block closes the file before systemd-analyze reads it.
        QFile out(copy);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(unit.toUtf8());
    }
    QProcess verify;
    // Puts standard error into the same text, so warnings are seen by the last check too.
    verify.setProcessChannelMode(QProcess::MergedChannels);
    verify.start(analyze, {QStringLiteral("verify"), copy});
    ASSERT_TRUE(verify.waitForFinished(60000));
    const QString output = QString::fromUtf8(verify.readAll());
    EXPECT_EQ(verify.exitCode(), 0) << str(output);
    // Warnings may leave the exit code at 0, so output that mentions the unit's file name counts
    // as a failure as well.
    EXPECT_FALSE(output.contains(QFileInfo(copy).fileName())) << str(output);
}

}  // namespace
}  // namespace quorvane
