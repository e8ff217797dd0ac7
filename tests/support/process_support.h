// Helpers of the tests that run real programs: a QCoreApplication for the test binary, waiting
// with the event loop running, a child program with its output and its "listening on PORT"
// line, and a socat pseudo-terminal pair standing for a serial line.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <functional>

namespace quorvane::test {

inline constexpr int kProcessWaitMs = 30000;

// Makes the binary's QCoreApplication when there is none yet.
inline void ensureCoreApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// Runs the event loop until done() holds or the time is up; answers done().
inline bool waitFor(const std::function<bool()>& done, int ms = kProcessWaitMs) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// A program run by a test; killed when the test leaves it running.
struct ChildProcess {
    ChildProcess(const QString& program, const QStringList& args) {
        ensureCoreApp();
        process.start(program, args);
        EXPECT_TRUE(process.waitForStarted(kProcessWaitMs)) << program.toStdString();
    }
    ~ChildProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kProcessWaitMs);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Takes what the program wrote so far into out and err.
    void collect() {
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
    // Both outputs so far, for failure messages.
    QString output() {
        collect();
        return out + QStringLiteral("\n--- stderr ---\n") + err;
    }
    // The port of a program that prints "listening on PORT" on a line of its own; 0 when it
    // printed none in time.
    quint16 listeningPort(int ms = kProcessWaitMs) {
        static const QRegularExpression re(QStringLiteral("^listening on (\\d+)$"),
                                           QRegularExpression::MultilineOption);
        quint16 port = 0;
        waitFor(
            [&] {
                collect();
                if (const auto m = re.match(out); m.hasMatch())
                    port = quint16(m.captured(1).toUInt());
                return port != 0 || ended();
            },
            ms);
        return port;
    }
    bool ended() const { return process.state() == QProcess::NotRunning; }
    // Waits for the end with the event loop running; the exit code, -1 for a crash or a
    // kill, -2 when it did not end in time. out and err get the rest of the output.
    int finish(int ms = kProcessWaitMs) {
        const bool done = waitFor([this] { return ended(); }, ms);
        collect();
        if (!done) return -2;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // SIGTERM, then finish; killed (-1) when it does not end in time.
    int terminate(int ms = kProcessWaitMs) {
        if (!ended()) process.terminate();
        const int code = finish(ms);
        if (code != -2) return code;
        process.kill();
        process.waitForFinished(kProcessWaitMs);
        return -1;
    }

    QProcess process;
    QString out;
    QString err;
};

// A socat pseudo-terminal pair; ends holds the two device paths once socat made them.
struct PtyPair {
    PtyPair() {
        ensureCoreApp();
        socat.start(QStringLiteral("socat"),
                    {QStringLiteral("-d"), QStringLiteral("-d"), QStringLiteral("pty,raw,echo=0"),
                     QStringLiteral("pty,raw,echo=0")});
        if (!socat.waitForStarted(kProcessWaitMs)) return;
        static const QRegularExpression re(QStringLiteral("PTY is (\\S+)"));
        QByteArray log;
        QElapsedTimer t;
        t.start();
        while (ends.size() < 2 && t.elapsed() < kProcessWaitMs) {
            socat.waitForReadyRead(100);
            log += socat.readAllStandardError();
            ends.clear();
            for (auto it = re.globalMatch(QString::fromUtf8(log)); it.hasNext();)
                ends.append(it.next().captured(1));
        }
    }
    ~PtyPair() {
        if (fd >= 0) ::close(fd);
        if (socat.state() != QProcess::NotRunning) {
            socat.kill();
            socat.waitForFinished(kProcessWaitMs);
        }
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    // Opens ends[end] for the test (non-blocking, never the controlling terminal).
    bool open(int end, int mode = O_RDWR) {
        if (end < 0 || end >= ends.size()) return false;
        fd = ::open(ends[end].toLocal8Bit().constData(), mode | O_NOCTTY | O_NONBLOCK);
        return fd >= 0;
    }
    bool write(const QByteArray& bytes) {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else {
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, kProcessWaitMs) <= 0) return false;
            }
        }
        return true;
    }
    // Reads until want bytes arrived or the time is up, with the event loop running (a port of
    // the test may be writing the other end).
    QByteArray read(qsizetype want) {
        QByteArray got;
        waitFor([&] {
            char buf[4096];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) got.append(buf, n);
            return got.size() >= want;
        });
        return got;
    }

    QProcess socat;
    QStringList ends;
    int fd = -1;
};

}  // namespace quorvane::test
