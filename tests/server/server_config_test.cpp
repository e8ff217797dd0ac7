// The server connection file: defaults, a round trip, keys and sections it does not know, its
// permissions and the errors of values it cannot use.
#include "server/server_config.h"

#include "common/text_codec.h"
#include "server/server_context.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace quorvane {
namespace {

// gtest builds a new fixture for each test, so each one starts with its own empty folder, which
// QTemporaryDir removes at the end. No config file exists until a test calls write().
class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path() const { return m_dir.filePath(QStringLiteral("QuorvaneSvr.ini")); }
    // A failed ASSERT_TRUE here leaves only this helper, and the calling test goes on. The QFile
    // closes on return, which flushes the text before the test loads it.
    void write(const QByteArray& text) {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // A file that cannot be opened reads as an empty string, just like an empty file.
    QString read() {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_dir;
};

// Nothing is written first, so load() gets a path that does not exist and must still succeed.
TEST_F(ServerConfigTest, MissingFileGivesTheDefaults) {
    const Result<ServerConfig> config = ServerConfig::load(path());
    ASSERT_TRUE(config.ok()) << config.error().toStdString();
    EXPECT_EQ(config->tcpPort(), 0);
    EXPECT_EQ(config->httpPort(), 0);
    // 64 * 1024 * 1024 bytes, or 64 MiB; the session timeout below is 20 * 60 * 1000 ms, or 20
    // minutes.
    EXPECT_EQ(config->maxFrameBytes(), 67108864);
    EXPECT_EQ(config->sessionTimeoutMs(), 1200000);
    EXPECT_TRUE(config->certificateFile().isEmpty() && config->keyFile().isEmpty());
    EXPECT_EQ(config->host(), QStringLiteral("***"));
    EXPECT_EQ(config->driver(), QStringLiteral("QSQLITE"));
    EXPECT_EQ(config->databasePort(), 0);
    EXPECT_EQ(config->userName().value(), QString());
    EXPECT_EQ(config->password().value(), QString());
    EXPECT_EQ(config->docAccessCode(), QLatin1String(kDefaultDocAccessCode));
    EXPECT_FALSE(config->isDatabaseConfigured());
    // The driver has a default, yet that alone is not a usable database: asking for the settings
    // is an error until a connection is configured.
    EXPECT_FALSE(config->databaseSettings().ok());
    // The data folder is the folder of the config file, with a trailing slash.
    EXPECT_EQ(config->dataDir(), m_dir.path() + u'/');
}

TEST_F(ServerConfigTest, RoundTripKeepsWhatItDoesNotKnow) {
    // The input mixes lower-case names, spaces around the equals sign, CRLF line ends, an unknown
    // key and an unknown section, so the save below has something to preserve in each respect.
    write(
        "; written by hand\r\n"
        "[port]\r\n"
        "tcp = 211\r\n"
        "Extra=kept\r\n"
        "\r\n"
        "[Window]\r\n"
        "Left=10\r\n"
        "[Connection]\r\n"
        "Host=***\r\n");
    Result<ServerConfig> config = ServerConfig::load(path());
    ASSERT_TRUE(config.ok()) << config.error().toStdString();
    EXPECT_EQ(config->tcpPort(), 211);
    config.value().setHttpPort(8080);
    config.value().setCertificateFile(QStringLiteral("/etc/quorvane/cert.pem"));
    ASSERT_TRUE(config.value()
                    .setDatabase(QStringLiteral("QPSQL"), QStringLiteral("db.example"), 5433,
                                 QStringLiteral("Billing"), QStringLiteral("svc"),
                                 QStringLiteral("p@ss w"))
                    .ok());
    config.value().setDocAccessCode(QStringLiteral("code-1"));
    ASSERT_TRUE(config->save(path()).ok());

    const QString text = read();
    // The untouched tcp line keeps its case and spacing. The new HTTP key goes into the existing
    // [port] section after its last key, with the file's own CRLF, instead of opening a second
    // [Port] section.
    EXPECT_TRUE(text.startsWith(QLatin1String("; written by hand\r\n[port]\r\ntcp = 211\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("Extra=kept\r\nHTTP=8080\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("[Window]\r\nLeft=10\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("Data source=Billing\r\n")));
    // The user name is stored encoded, so the expected line is built with the same encoder.
    EXPECT_TRUE(text.contains(QLatin1String("User name=") +
                              encodePasswordText(QStringLiteral("svc")).value()));
    EXPECT_FALSE(text.contains(QLatin1String("p@ss")));

    const Result<ServerConfig> again = ServerConfig::load(path());
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again->tcpPort(), 211);
    EXPECT_EQ(again->httpPort(), 8080);
    EXPECT_EQ(again->certificateFile(), QStringLiteral("/etc/quorvane/cert.pem"));
    EXPECT_EQ(again->docAccessCode(), QStringLiteral("code-1"));
    // Section and key lookups ignore case: WINDOW and left find Left=10 under [Window].
    EXPECT_EQ(again->value(QStringLiteral("WINDOW"), QStringLiteral("left"), QString()),
              QStringLiteral("10"));
    ASSERT_TRUE(again->isDatabaseConfigured());
    const Result<DatabaseSettings> db = again->databaseSettings();
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    EXPECT_EQ(db->driver, QStringLiteral("QPSQL"));
    EXPECT_EQ(db->host, QStringLiteral("db.example"));
    EXPECT_EQ(db->port, 5433);
    EXPECT_EQ(db->database, QStringLiteral("Billing"));
    EXPECT_EQ(db->user, QStringLiteral("svc"));
    EXPECT_EQ(db->password, QStringLiteral("p@ss w"));
}

TEST_F(ServerConfigTest, SqliteFileIsRelativeToTheDataFolder) {
    // No driver is named, and Host=local gives SQLite. The relative data source is joined to the
    // folder of the config file, and an empty user name is valid and stays empty.
    write("[Connection]\nHost=local\nData source=Data/QuorvaneDB.db\nUser name=\n");
    const Result<ServerConfig> config = ServerConfig::load(path());
    ASSERT_TRUE(config.ok());
    const Result<DatabaseSettings> db = config->databaseSettings();
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    EXPECT_EQ(db->driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(db->database, m_dir.path() + QStringLiteral("/Data/QuorvaneDB.db"));
    EXPECT_TRUE(db->user.isEmpty() && db->password.isEmpty());

    // write() truncates, so this replaces the earlier text. An absolute data source is used as it
    // stands.
    write("[Connection]\nHost=local\nData source=/srv/q.db\n");
    EXPECT_EQ(ServerConfig::load(path())->databaseSettings()->database,
              QStringLiteral("/srv/q.db"));
}

TEST_F(ServerConfigTest, SavedFileIsForTheOwnerOnly) {
    write("[Port]\nTCP=1\n");
    // The file starts out readable by everyone, so the 0600 checked below must come from save()
    // and not from the mode it had before.
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
    Result<ServerConfig> config = ServerConfig::load(path());
    ASSERT_TRUE(config.ok());
    config.value().setTcpPort(2);
    ASSERT_TRUE(config->save(path()).ok());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    // st_mode also holds the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The value is replaced in place and the LF line ends stay, in contrast to the CRLF file of
    // the round trip.
    EXPECT_EQ(read(), QStringLiteral("[Port]\nTCP=2\n"));
    // Nothing is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 1);

    // save() does not create the missing folder; it reports the failure through its Status.
    const Status refused = config->save(m_dir.filePath(QStringLiteral("missing/QuorvaneSvr.ini")));
    EXPECT_FALSE(refused.ok());
}

TEST_F(ServerConfigTest, ValuesItCannotUseAreClearErrors) {
    // The file itself loads, because the user name is decoded only when asked for. The error then
    // surfaces in userName() and again in databaseSettings(), where it must name the key.
    write("[Connection]\nHost=db\nData source=Billing\nUser name=XYZ\nPassword=0\n");
    const Result<ServerConfig> config = ServerConfig::load(path());
    ASSERT_TRUE(config.ok());
    EXPECT_FALSE(config->userName().ok());
    const Result<DatabaseSettings> db = config->databaseSettings();
    ASSERT_FALSE(db.ok());
    EXPECT_TRUE(db.error().contains(QLatin1String("User name"))) << db.error().toStdString();

    // Unlike the user name above, bad numbers make load() itself fail: text, a port above 65535, a
    // negative timeout, and digits followed by a letter. Each error must name its key so that the
    // line can be found.
    const struct {
        const char* text;
        const char* key;
    } bad[] = {
        {"[Port]\nTCP=abc\n", "TCP"},
        {"[Port]\nHTTP=70000\n", "HTTP"},
        {"[Port]\nSessionTimeoutMs=-1\n", "SessionTimeoutMs"},
        {"[Connection]\nPort=5432x\n", "Port"},
    };
    for (const auto& row : bad) {
        SCOPED_TRACE(row.text);
        write(row.text);
        const Result<ServerConfig> loaded = ServerConfig::load(path());
        ASSERT_FALSE(loaded.ok());
        EXPECT_TRUE(loaded.error().contains(QLatin1String(row.key)));
    }

    // The Arabic user name makes setDatabase() return an error, and the refused call must leave
    // the object unconfigured, not half filled.
    ServerConfig fresh;
    EXPECT_FALSE(fresh
                     .setDatabase(QStringLiteral("QPSQL"), QStringLiteral("h"), 0,
                                  QStringLiteral("d"), QStringLiteral(u"مدير"), QString())
                     .ok());
    EXPECT_FALSE(fresh.isDatabaseConfigured());
}

}  // namespace
}  // namespace quorvane
