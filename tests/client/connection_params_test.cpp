// The connection parameter list of each connection type, its trace line, and what a parameter
// list leaves to the defaults.
#include "client/connection_params.h"
#include "client/server_connection.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Turns Qt text into a std::string so that a failed check prints it readably.
std::string str(const QString& s) {
    return s.toStdString();
}

TEST(BuildConnectionParams, EachTypeListsItsParametersInOrder) {
    struct Case {
        const char* name;
        ConnectionType type;
        int tcp;
        int http;
        // Lists are compared element by element, so the order of the parameters counts as well as
        // their content.
        QStringList expected;
    };
    const QString host = QStringLiteral("billing.example");
    const QString path = QStringLiteral("qv");
    // A port of 0 stands for "not set". The local cases ignore the host and path passed in and
    // also the HTTP port: with TCP 0 and HTTP 8080 only the host name is listed. Network tries TCP
    // and then HTTP, web the other way round, and only web adds the URL path.
    const Case cases[] = {
        {"local without a port uses the defaults",
         coLocal,
         0,
         8080,
         {QStringLiteral("HostName=LocalHost")}},
        {"local with a TCP port",
         coLocal,
         2013,
         8080,
         {QStringLiteral("HostName=LocalHost"), QStringLiteral("CommunicationProtocol=tcp/ip"),
          QStringLiteral("Port=2013")}},
        {"network prefers TCP",
         coNetwork,
         2013,
         8080,
         {QStringLiteral("CommunicationProtocol=tcp/ip"), QStringLiteral("Port=2013"),
          QStringLiteral("HostName=billing.example")}},
        {"network falls back to HTTP",
         coNetwork,
         0,
         8080,
         {QStringLiteral("CommunicationProtocol=http"), QStringLiteral("Port=8080"),
          QStringLiteral("HostName=billing.example")}},
        {"network without ports names only the host",
         coNetwork,
         0,
         0,
         {QStringLiteral("HostName=billing.example")}},
        {"web prefers HTTP",
         coWeb,
         2013,
         8080,
         {QStringLiteral("CommunicationProtocol=http"), QStringLiteral("Port=8080"),
          QStringLiteral("HostName=billing.example"), QStringLiteral("URLPath=qv")}},
        {"web falls back to TCP",
         coWeb,
         2013,
         0,
         {QStringLiteral("CommunicationProtocol=tcp/ip"), QStringLiteral("Port=2013"),
          QStringLiteral("HostName=billing.example"), QStringLiteral("URLPath=qv")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list starts with an entry that no case expects, so a call that appended instead of
        // replacing the content would fail.
        QStringList params{QStringLiteral("Stale=1")};
        // Path comes before host here. Both are QString, so swapping them still compiles and shows
        // only in the resulting parameters.
        BuildConnectionParams(params, c.type, path, host, c.tcp, c.http);
        EXPECT_EQ(params, c.expected) << str(params.join(u' '));
    }
}

TEST(BuildConnectionParams, WritesItsTraceLineWithQuotedHostAndPath) {
    struct Case {
        ConnectionType type;
        QString host;
        QString path;
        QString line;
    };
    // The trace line names the host first and then the path, the reverse of the argument order.
    // Empty texts appear as '' and a quote inside a text is doubled: o'host becomes 'o''host'.
    const Case cases[] = {
        {coLocal, {}, {}, QStringLiteral("TDM.BuildConnectionParams (TStrings, coLocal, '', '')")},
        {coNetwork,
         QStringLiteral("srv"),
         {},
         QStringLiteral("TDM.BuildConnectionParams (TStrings, coNetwork, 'srv', '')")},
        {coWeb, QStringLiteral("o'host"), QStringLiteral("a/b"),
         QStringLiteral("TDM.BuildConnectionParams (TStrings, coWeb, 'o''host', 'a/b')")},
    };
    for (const Case& c : cases) {
        QStringList lines;
        QStringList params;
        // Ports 1 and 2 are set, yet no expected line mentions them. The callback collects what is
        // traced, so the comparison also demands exactly one line per call.
        BuildConnectionParams(params, c.type, c.path, c.host, 1, 2,
                              [&](const QString& line) { lines << line; });
        EXPECT_EQ(lines, QStringList{c.line});
    }
}

TEST(ServerConnection, ParametersLeftOutTakeTheDefaults) {
    struct Case {
        const char* name;
        QStringList params;
        bool http;
        QString host;
        quint16 port;
        QString context;
    };
    const Case cases[] = {
        {"local host, default TCP port",
         {QStringLiteral("HostName=LocalHost")},
         false,
         QStringLiteral("127.0.0.1"),
         ServerConnection::kDefaultTcpPort,
         QStringLiteral("datasnap/")},
        {"HTTP without a port",
         {QStringLiteral("CommunicationProtocol=http"), QStringLiteral("HostName=srv")},
         true,
         QStringLiteral("srv"),
         ServerConnection::kDefaultHttpPort,
         QStringLiteral("datasnap/")},
        {"URL path before the server's context",
         {QStringLiteral("CommunicationProtocol=http"), QStringLiteral("Port=9000"),
          QStringLiteral("HostName=srv"), QStringLiteral("URLPath=/billing")},
         true,
         QStringLiteral("srv"),
         9000,
         QStringLiteral("billing/datasnap/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<ConnectionTarget> t = ServerConnection::targetOf(c.params);
        // Stops before t is dereferenced, since a failed result has no target to look at.
        ASSERT_TRUE(t) << str(t.error());
        EXPECT_EQ(t->http, c.http);
        EXPECT_EQ(str(t->host), str(c.host));
        EXPECT_EQ(t->port, c.port);
        EXPECT_EQ(str(t->context), str(c.context));
    }
    // Each text is the whole parameter list, so it alone causes the failure. 70000 does not fit
    // the quint16 port and would turn into 4464 if it were merely narrowed. Port=0 is refused too;
    // a port that is not set has to be left out of the list, as BuildConnectionParams does.
    for (const QString& bad :
         {QStringLiteral("Port=0"), QStringLiteral("Port=70000"), QStringLiteral("Port=x"),
          QStringLiteral("CommunicationProtocol=ipx")})
        EXPECT_FALSE(ServerConnection::targetOf({bad})) << str(bad);
}

}  // namespace
}  // namespace quorvane
