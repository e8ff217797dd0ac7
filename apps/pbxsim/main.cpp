// quorvane-pbxsim: prints call-detail output to a call capture receiver the way a PBX does,
// over TCP (either side connecting) or a serial line, for tests, demonstrations and load runs.
#include "generator.h"
#include "link.h"
#include "options.h"
#include "sender.h"

#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>

using namespace quorvane::pbxsim;

namespace {

constexpr int kExitSent = 0;
constexpr int kExitLinkFailed = 1;
constexpr int kExitBadArguments = 2;

void printError(const QString& text) {
    std::fprintf(stderr, "quorvane-pbxsim: %s\n", qUtf8Printable(text));
}

}  // namespace

int main(int argc, char* argv[]) {
    // A receiver that goes away shows as a failed write, not as a killed program.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);

    const quorvane::Result<Options> parsed = parseOptions(app.arguments().mid(1));
    if (!parsed) {
        printError(parsed.error());
        return kExitBadArguments;
    }
    const Options& options = parsed.value();
    if (options.help) {
        std::fputs(qUtf8Printable(usageText()), stdout);
        return kExitSent;
    }

    QList<QByteArray> records;
    if (!options.file.isEmpty()) {
        QFile file(options.file);
        if (!file.open(QIODevice::ReadOnly)) {
            printError(QStringLiteral("cannot read %1: %2").arg(options.file, file.errorString()));
            return kExitBadArguments;
        }
        records = splitRecords(file.readAll());
    } else {
        auto generated = generateRecords(options.profile, options.count, options.seed);
        if (!generated) {
            printError(generated.error());
            return kExitBadArguments;
        }
        records = generated.value().records;
    }

    auto link = makeLink(options);
    if (!link) {
        printError(link.error());
        return kExitLinkFailed;
    }
    const SendReport report = sendRecords(*link.value(), records, options);
    std::fprintf(stderr, "%s\n", qUtf8Printable(report.summary()));
    return report.complete ? kExitSent : kExitLinkFailed;
}
