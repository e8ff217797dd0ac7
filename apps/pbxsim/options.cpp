/*
 * Turns the program's arguments into an Options value in a single pass from left to right, then
 * checks the combinations that no single argument can decide. Each value is range-checked as it is
 * read, so the casts into the narrower fields of Options lose nothing. The checks after the loop
 * count links and use flags for the options that were given, because a default value in Options
 * looks the same as one typed by the user. The first problem ends the parse with its message.
 */
#include "options.h"

#include <cmath>

namespace quorvane::pbxsim {

namespace {

// Wraps the message in a failed Result, so that each refusal in parseOptions is a single return
// statement.
Result<Options> fail(const QString& text) {
    return Result<Options>::failure(text);
}

// Both bounds are inclusive, and out is written only on success. Empty text, trailing letters and
// numbers beyond 64 bits fail in toLongLong before the range is looked at.
bool toInt64(const QString& text, int64_t low, int64_t high, int64_t& out) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    if (!ok || v < low || v > high) return false;
    out = v;
    return true;
}

}  // namespace

QString usageText() {
    return QStringLiteral(
        "Usage: quorvane-pbxsim SOURCE LINK [PACE] [FAULTS]\n"
        "Sends call-detail output to a call capture receiver the way a PBX does.\n"
        "\n"
        "Source (one of):\n"
        "  --file F                 send the file F byte for byte\n"
        "  --generate PROFILE --count N [--seed S]\n"
        "                           send N random calls printed as the built-in PBX\n"
        "                           profile PROFILE prints them (seed 1 by default);\n"
        "                           every built-in profile can be generated\n"
        "Link (one of):\n"
        "  --tcp-client HOST:PORT   connect to a receiver listening at HOST:PORT\n"
        "  --tcp-server PORT        listen on PORT (0: any free port, printed as\n"
        "                           \"listening on PORT\") and send to the receiver that\n"
        "                           connects\n"
        "  --listen ADDRESS         address to listen on (default 127.0.0.1)\n"
        "  --device PATH            write to a serial device or pseudo-terminal\n"
        "  --baud N                 set the line speed of a terminal device\n"
        "Pace:\n"
        "  --rate R                 records per second (0, the default: as fast as possible)\n"
        "  --repeat K               send the source K times (default 1)\n"
        "Faults:\n"
        "  --cut-after-bytes N      close the link after N bytes of a connection\n"
        "  --reconnect              after a cut, open the link again and go on with the\n"
        "                           next byte\n"
        "\n"
        "Exit status: 0 everything sent, 1 link failure or cut, 2 bad arguments.\n");
}

Result<Options> parseOptions(const QStringList& args) {
    Options o;
    // These flags record that an option was present. For example, --seed 1 leaves the same seed as
    // the default, yet it must still be refused next to --file.
    bool generate = false;
    bool countGiven = false;
    bool seedGiven = false;
    bool listenGiven = false;
    bool baudGiven = false;
    // Counts link arguments, not kinds of link, so --tcp-client given twice makes 2 and is refused
    // like two different links.
    int links = 0;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Advances i past the value it takes, so the loop does not read the value as an option.
        // With "--count 5" at index 0 it reads index 1, and the loop goes on at 2. A following
        // word that starts with dashes is taken as the value too.
        auto value = [&](QString& out) -> bool {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        QString v;
        // Returns before the combination checks, so --help works without a source or a link. An
        // error in an earlier argument still comes first.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            o.help = true;
            return o;
        }
        // An option with a value must be listed here as well as have its branch below; without
        // this entry its branch would see an empty v.
        const bool takesValue =
            arg == QLatin1String("--file") || arg == QLatin1String("--generate") ||
            arg == QLatin1String("--count") || arg == QLatin1String("--seed") ||
            arg == QLatin1String("--tcp-client") || arg == QLatin1String("--tcp-server") ||
            arg == QLatin1String("--listen") || arg == QLatin1String("--device") ||
            arg == QLatin1String("--baud") || arg == QLatin1String("--rate") ||
            arg == QLatin1String("--repeat") || arg == QLatin1String("--cut-after-bytes");
        if (takesValue && !value(v)) return fail(arg + QStringLiteral(" needs a value"));
        int64_t n = 0;
        if (arg == QLatin1String("--file")) {
            if (v.isEmpty()) return fail(QStringLiteral("--file needs a file name"));
            o.file = v;
        } else if (arg == QLatin1String("--generate")) {
            // The flag, not the profile text, marks this source as chosen. The name is not checked
            // here; main reports a failure of generateRecords as bad arguments.
            generate = true;
            o.profile = v;
        } else if (arg == QLatin1String("--count")) {
            if (!toInt64(v, 1, 100000000, n))
                return fail(QStringLiteral("--count must be a whole number from 1: ") + v);
            o.count = int(n);
            countGiven = true;
        } else if (arg == QLatin1String("--seed")) {
            // The upper bound is the largest uint32_t, so the cast below keeps the value.
            if (!toInt64(v, 0, 0xFFFFFFFFll, n))
                return fail(QStringLiteral("--seed must be a whole number from 0: ") + v);
            o.seed = uint32_t(n);
            seedGiven = true;
        } else if (arg == QLatin1String("--tcp-client")) {
            ++links;
            o.link = LinkKind::TcpClient;
            // The last colon splits host from port, so an IPv6 address may contain colons:
            // "[::1]:5000" splits at index 5 and, without its brackets, gives host "::1" and port
            // 5000. An index of -1 means no colon and 0 means an empty host; both are refused.
            const qsizetype colon = v.lastIndexOf(u':');
            if (colon <= 0 || !toInt64(v.mid(colon + 1), 1, 65535, n))
                return fail(QStringLiteral("--tcp-client needs HOST:PORT: ") + v);
            o.host = v.left(colon);
            if (o.host.startsWith(u'[') && o.host.endsWith(u']'))
                o.host = o.host.mid(1, o.host.size() - 2);
            o.port = uint16_t(n);
        } else if (arg == QLatin1String("--tcp-server")) {
            ++links;
            o.link = LinkKind::TcpServer;
            // Port 0 is allowed here, unlike for a client, because a listener can be given any
            // free port.
            if (!toInt64(v, 0, 65535, n))
                return fail(QStringLiteral("--tcp-server needs a port from 0 to 65535: ") + v);
            o.port = uint16_t(n);
        } else if (arg == QLatin1String("--listen")) {
            if (v.isEmpty()) return fail(QStringLiteral("--listen needs an address"));
            o.listenAddress = v;
            listenGiven = true;
        } else if (arg == QLatin1String("--device")) {
            ++links;
            o.link = LinkKind::Device;
            if (v.isEmpty()) return fail(QStringLiteral("--device needs a path"));
            o.device = v;
        } else if (arg == QLatin1String("--baud")) {
            if (!toInt64(v, 1, 4000000, n))
                return fail(QStringLiteral("--baud must be a line speed: ") + v);
            o.baud = int(n);
            baudGiven = true;
        } else if (arg == QLatin1String("--rate")) {
            bool ok = false;
            o.rate = v.toDouble(&ok);
            if (!ok || !std::isfinite(o.rate) || o.rate < 0)
                return fail(QStringLiteral("--rate must be a number of 0 or more: ") + v);
        } else if (arg == QLatin1String("--repeat")) {
            if (!toInt64(v, 1, 1000000000, n))
                return fail(QStringLiteral("--repeat must be a whole number from 1: ") + v);
            o.repeat = int(n);
        } else if (arg == QLatin1String("--cut-after-bytes")) {
            // Starts at 1 because 0 in cutAfterBytes means that the link is never cut.
            if (!toInt64(v, 1, INT64_MAX, n))
                return fail(QStringLiteral("--cut-after-bytes must be a whole number from 1: ") +
                            v);
            o.cutAfterBytes = n;
        } else if (arg == QLatin1String("--reconnect")) {
            o.reconnect = true;
        } else {
            return fail(QStringLiteral("unknown argument: ") + arg);
        }
    }
    // Equal sides mean both sources or neither: with both, true == true; with none, false ==
    // false. This relies on --file having refused an empty name.
    if (generate == !o.file.isEmpty())
        return fail(QStringLiteral("give exactly one source: --file or --generate"));
    if (generate && !countGiven) return fail(QStringLiteral("--generate needs --count"));
    if (!generate && (countGiven || seedGiven))
        return fail(QStringLiteral("--count and --seed belong to --generate"));
    if (links != 1)
        return fail(
            QStringLiteral("give exactly one link: --tcp-client, --tcp-server or --device"));
    // Needs the flag because listenAddress is never empty, even when --listen was not given.
    if (listenGiven && o.link != LinkKind::TcpServer)
        return fail(QStringLiteral("--listen belongs to --tcp-server"));
    if (baudGiven && o.link != LinkKind::Device)
        return fail(QStringLiteral("--baud belongs to --device"));
    if (o.reconnect && o.cutAfterBytes == 0)
        return fail(QStringLiteral("--reconnect needs --cut-after-bytes"));
    return o;
}

}  // namespace quorvane::pbxsim
