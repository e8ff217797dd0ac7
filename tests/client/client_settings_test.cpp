// The client settings file: typed sections, key names with blanks written as they are, and the
// lines it does not know kept through a rewrite.
#include "client/client_settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace quorvane {
namespace {

// The file is opened without the Text flag, so "\r\n" comes back as written, which the line-end
// test relies on. A file that cannot be opened gives a null string, which compares equal to an
// empty one.
QString fileText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// ASSERT_TRUE needs a function returning void and leaves only this helper, so the calling test
// goes on after a failed open. The file is closed when f goes out of scope, before the caller
// reads the settings.
void writeFile(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

TEST(ClientSettings, MissingFileGivesTheDefaults) {
    QTemporaryDir dir;
    const ClientSettings settings(dir.path());
    // The arguments are the ports to fall back on, and with nothing stored they come back
    // unchanged.
    const ConnectionSettings c = settings.connection(2013, 8080);
    EXPECT_EQ(c.tcpPort, 2013);
    EXPECT_EQ(c.httpPort, 8080);
    EXPECT_EQ(c.type, coLocal);
    EXPECT_TRUE(c.host.isEmpty());
    EXPECT_TRUE(settings.lastUserName().isEmpty());
    EXPECT_EQ(settings.language(), Language::English);
    // Checked after the getters have run, so it also shows that reading does not create the file.
    EXPECT_FALSE(QFile::exists(settings.filePath()));
}

TEST(ClientSettings, ValuesRoundTripAndKeysKeepTheirBlanks) {
    QTemporaryDir dir;
    ClientSettings settings(dir.path());
    EXPECT_TRUE(settings.filePath().endsWith(u"/QuorvaneClient.ini"));
    ASSERT_TRUE(settings.setConnection(
        {2013, 8080, coWeb, QStringLiteral("billing.example"), QStringLiteral("qv/app")}));
    ASSERT_TRUE(settings.setLastUserName(QStringLiteral("Front Desk 2")));
    ASSERT_TRUE(settings.setLanguage(Language::Arabic));
    ASSERT_TRUE(settings.WriteLocalSetting(QStringLiteral("FormMain.Grid 1"),
                                           QStringLiteral("Column_0"), QStringLiteral("120")));

    // A second object on the same directory has to take its values from disk, not from what the
    // first one holds.
    const ClientSettings reread(dir.path());
    const ConnectionSettings c = reread.connection();
    EXPECT_EQ(c.tcpPort, 2013);
    EXPECT_EQ(c.httpPort, 8080);
    EXPECT_EQ(c.type, coWeb);
    EXPECT_EQ(c.host, QStringLiteral("billing.example"));
    EXPECT_EQ(c.path, QStringLiteral("qv/app"));
    EXPECT_EQ(reread.lastUserName(), QStringLiteral("Front Desk 2"));
    EXPECT_EQ(reread.language(), Language::Arabic);
    // Section and key are found in another case than they were written in. The dot and the blank
    // belong to the section name.
    EXPECT_EQ(
        reread.ReadLocalSetting(QStringLiteral("formmain.grid 1"), QStringLiteral("COLUMN_0"), {}),
        QStringLiteral("120"));

    const QString text = fileText(settings.filePath());
    EXPECT_TRUE(text.contains(QStringLiteral("[Login]\nUser name=Front Desk 2\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("[Global]\nGUI=1\n"))) << text.toStdString();
}

TEST(ClientSettings, RewritingKeepsUnknownLinesAndLineEnds) {
    QTemporaryDir dir;
    ClientSettings settings(dir.path());
    writeFile(settings.filePath(),
              "; written by hand\r\n[FormMain]\r\nLeft=10\r\n\r\n[Connection]\r\nType=1\r\n"
              "Host = srv \r\n\r\n[Global]\r\nGUI=7\r\n");
    EXPECT_EQ(settings.language(), Language::English);  // only 1 is Arabic
    EXPECT_EQ(settings.connection().host, QStringLiteral("srv"));
    // A new key goes after the last filled line of its section, before the blank line that
    // follows. A section not there yet, such as Login, is added at the end. "Host = srv " keeps
    // its blanks in the file although the value reads as "srv".
    ASSERT_TRUE(settings.WriteLocalSetting(QStringLiteral("Connection"), QStringLiteral("TCP"),
                                           QStringLiteral("2013")));
    ASSERT_TRUE(settings.setLastUserName(QStringLiteral("Admin")));
    EXPECT_EQ(fileText(settings.filePath()),
              QStringLiteral("; written by hand\r\n[FormMain]\r\nLeft=10\r\n\r\n[Connection]\r\n"
                             "Type=1\r\nHost = srv \r\nTCP=2013\r\n\r\n[Global]\r\nGUI=7\r\n"
                             "[Login]\r\nUser name=Admin\r\n"));
}

TEST(ClientSettings, StoredTextsThatAreNotNumbersTakeTheDefaults) {
    QTemporaryDir dir;
    ClientSettings settings(dir.path());
    // TCP is no number and HTTP is empty, so both ports fall back to the arguments. Type=9 is a
    // number, but still reads as coLocal.
    writeFile(settings.filePath(), "[Connection]\nTCP=abc\nHTTP=\nType=9\n");
    const ConnectionSettings c = settings.connection(211, 8080);
    EXPECT_EQ(c.tcpPort, 211);
    EXPECT_EQ(c.httpPort, 8080);
    EXPECT_EQ(c.type, coLocal);
}

}  // namespace
}  // namespace quorvane
