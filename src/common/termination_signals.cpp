// Termination signals through a socket pair: the handler only writes a byte; the event loop reads
// it and quits.
#include "termination_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane {

namespace {

// [0] is read on the event loop, [1] is written by onSignal; -1 means not yet installed.
int s_signalPipe[2] = {-1, -1};

// write() is async-signal-safe, unlike allocation or Qt calls, so the rest of the work waits for
// the event loop.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(s_signalPipe[1], &byte, 1);
}

}  // namespace

Status onTerminationSignals(QCoreApplication& app, std::function<void()> handler) {
    if (s_signalPipe[0] >= 0) return {};
    // Made before sigaction, so onSignal finds an open descriptor.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return Status::failure(QStringLiteral("cannot set up signal handling"));
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    auto* notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [handler = std::move(handler)] {
        char byte = 0;
        // Takes one byte per activation; a byte still waiting activates the notifier again, so two
        // signals run the handler twice.
        [[maybe_unused]] const auto n = ::read(s_signalPipe[0], &byte, 1);
        handler();
    });
    return {};
}

Status quitOnTerminationSignals(QCoreApplication& app) {
    return onTerminationSignals(app, [&app] { app.quit(); });
}

}  // namespace quorvane
