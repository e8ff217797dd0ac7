// The link comes back by itself after the hotel database's server was restarted or stopped and
// started again: on a PostgreSQL cluster of the test's own (scripts/pg-test-cluster), stopped
// and started with pg_ctl on the same port and folder.
#include "hotel/hotel_link.h"

#include "hotel_test_support.h"

#include "../support/process_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <string>
#include <unistd.h>

namespace quorvane {
namespace {

std::string str(const QString& s) {
    return s.toStdString();
}

QString postgresBin() {
    const QString bin = qEnvironmentVariable("QUORVANE_PG_BIN");
    return bin.isEmpty() ? QStringLiteral("/usr/lib/postgresql/15/bin") : bin;
}

// A cluster in a folder of its own, removed with the object.
class OwnCluster {
public:
    OwnCluster()
        : m_dir(QDir::tempPath() + QStringLiteral("/qv-hotel-reconnect-") +
                QString::number(QCoreApplication::applicationPid())) {}
    ~OwnCluster() {
        if (m_started) run(script(), {QStringLiteral("stop"), m_dir}, false);
    }
    OwnCluster(const OwnCluster&) = delete;
    OwnCluster& operator=(const OwnCluster&) = delete;

    // Creates and starts the cluster; the connection text, or an error text starting "error: ".
    QString start() {
        QString out;
        m_started = true;
        if (!run(script(), {QStringLiteral("start"), m_dir}, false, &out))
            return QStringLiteral("error: ") + out;
        m_text = out.trimmed();
        const Result<HotelConnectionInfo> info = hotelConnectionFromPostgresText(m_text);
        m_port = info ? info->port : 0;
        return m_text;
    }
    // pg_ctl restart reuses the options the server was started with (postmaster.opts).
    bool restart() {
        return pgCtl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("restart")});
    }
    bool stop() {
        return pgCtl({QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("stop")});
    }
    // Started again as the cluster script starts it: same port, same socket folder.
    bool startAgain() {
        return pgCtl({QStringLiteral("-l"), m_dir + QStringLiteral("/server.log"),
                      QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-o"),
                      QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off -c "
                                     "max_connections=200")
                          .arg(m_port)
                          .arg(m_dir),
                      QStringLiteral("start")});
    }

private:
    static QString script() {
        return QStringLiteral(QUORVANE_SOURCE_DIR) + QStringLiteral("/scripts/pg-test-cluster");
    }

    bool pgCtl(QStringList args) {
        args.prepend(QStringLiteral("-w"));
        args.prepend(m_dir + QStringLiteral("/data"));
        args.prepend(QStringLiteral("-D"));
        return run(postgresBin() + QStringLiteral("/pg_ctl"), args, true);
    }

    // Runs a program (as the cluster's owner when asOwner and this is root); its exit status.
    bool run(const QString& program, const QStringList& args, bool asOwner,
             QString* out = nullptr) {
        QProcess process;
        if (asOwner && ::geteuid() == 0)
            process.start(QStringLiteral("runuser"),
                          QStringList{QStringLiteral("-u"), QStringLiteral("postgres"),
                                      QStringLiteral("--"), program} +
                              args);
        else
            process.start(program, args);
        if (!process.waitForFinished(180000)) return false;
        const QString text = QString::fromUtf8(process.readAllStandardOutput());
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        if (out) *out = process.exitCode() == 0 ? text : errors + text;
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QString m_dir;
    QString m_text;
    int m_port = 0;
    bool m_started = false;
};

TEST(HotelReconnect, LinkComesBackAfterTheHotelServerRestarts) {
    if (!QFileInfo(postgresBin() + QStringLiteral("/pg_ctl")).isExecutable())
        GTEST_SKIP() << "no PostgreSQL server programs in " << str(postgresBin());
    test::ensureCoreApp();
    OwnCluster cluster;
    const QString text = cluster.start();
    ASSERT_FALSE(text.startsWith(u"error: ")) << str(text);
    Result<HotelConnectionInfo> info = hotelConnectionFromPostgresText(text);
    ASSERT_TRUE(info.ok()) << str(info.error());
    HotelConnectionInfo hotel = *info;
    hotel.database = QStringLiteral("hotel_reconnect");
    const Result<QString> connStr = createHotelStandIn(hotel, true);
    ASSERT_TRUE(connStr.ok()) << str(connStr.error());

    const HotelLinkSettings settings{true, 3, *connStr, false};
    HotelLink link([&](int) { return settings; });
    ASSERT_TRUE(link.LinkToLodgeramaOk(1)) << str(link.lastError());
    EXPECT_EQ(link.GetRentID(QStringLiteral("105")), 230);

    // Restarted between two calls: the first call after it finds its connection dead, opens a
    // new one and succeeds.
    ASSERT_TRUE(cluster.restart());
    EXPECT_TRUE(link.LinkToLodgeramaOk(1)) << str(link.lastError());
    ASSERT_TRUE(link.LodgeramaServiceAdd(230, 20151212, 1430, 15, 1, Money::fromUnits(7)).ok())
        << str(link.lastError());

    // Stopped: the calls answer neutrally with a reason, without hanging.
    ASSERT_TRUE(cluster.stop());
    EXPECT_FALSE(link.LinkToLodgeramaOk(1));
    EXPECT_FALSE(link.lastError().isEmpty());
    EXPECT_EQ(link.GetRentID(QStringLiteral("105")), 0);
    EXPECT_FALSE(link.lastError().isEmpty());

    // Started again on the same port: the next call succeeds on the same link.
    ASSERT_TRUE(cluster.startAgain());
    EXPECT_TRUE(link.LinkToLodgeramaOk(1)) << str(link.lastError());
    EXPECT_EQ(link.GetRentID(QStringLiteral("105")), 230) << str(link.lastError());
    test::HotelReader reader(hotel);
    ASSERT_TRUE(reader.error().isEmpty()) << str(reader.error());
    EXPECT_EQ(reader.count(QStringLiteral("Bills_c"), QStringLiteral("RefServiceID=15")), 1);
}

}  // namespace
}  // namespace quorvane
