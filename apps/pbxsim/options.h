// The command line of the PBX simulator.
#pragma once

#include "common/result.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quorvane::pbxsim {

enum class LinkKind { None, TcpClient, TcpServer, Device };

struct Options {
    bool help = false;
    // Source: a file sent as it is, or records generated for a profile.
    QString file;
    QString profile;
    int count = 0;
    uint32_t seed = 1;
    // Link.
    LinkKind link = LinkKind::None;
    QString host;       // client mode
    uint16_t port = 0;  // client: remote port; server: 0 picks one
    QString listenAddress = QStringLiteral("127.0.0.1");  // server mode
    QString device;
    int baud = 0;  // 0: leave the line speed alone
    // Pace.
    double rate = 0;  // records per second, 0 as fast as possible
    int repeat = 1;
    // Faults.
    int64_t cutAfterBytes = 0;  // 0: never cut
    bool reconnect = false;
};

// Reads the arguments after the program name. The error names the offending argument.
Result<Options> parseOptions(const QStringList& args);

// The usage text printed by --help.
QString usageText();

}  // namespace quorvane::pbxsim
