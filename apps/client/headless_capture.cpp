// The headless capture: connect, check the version, log in, load the settings and go on line at
// once; log lines replace the message boxes; SIGTERM goes off line cleanly.
#include "headless_capture.h"

#include "client/capture/capture_monitor.h"
#include "client/host/capture_host.h"
#include "client/host/client_app.h"
#include "client/ui/main_window.h"
#include "common/termination_signals.h"

#include <QDateTime>

#include <cstdio>

namespace quorvane {

namespace {

// Message boxes as lines on standard error and in the client's log.
class LogReporter final : public CaptureReporter {
public:
    explicit LogReporter(ClientApp& app) : m_app(app) {}
    void error(const QString& text) override { write(QStringLiteral("error: "), text); }
    void info(const QString& text) override { write(QString(), text); }
    void note(const QString& text) override { write(QString(), text); }
    void write(const QString& kind, const QString& text) {
        const QString line =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
            QStringLiteral(" capture: ") + kind + text;
        m_app.log(line);
        const QByteArray bytes = line.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

private:
    ClientApp& m_app;
};

}  // namespace

int runHeadlessCapture(QCoreApplication& qapp, const HeadlessCaptureArgs& args) {
    ClientApp app(args.dataDir);
    LogReporter reporter(app);
    if (args.user.isEmpty() || args.passwordFile.isEmpty()) {
        reporter.error(QStringLiteral("--capture needs --user and --password-file"));
        return 2;
    }
    if (Status s = beginCaptureSession(app, args.user, args.passwordFile); !s) {
        reporter.error(s.error());
        return 1;
    }

    ClientAppLink link(app);
    CapturePipeline pipeline(app.setup(), link, reporter, captureOptionsOf(app, args.diagnosticLog),
                             std::make_unique<CapturePort>());
    if (!pipeline.goOnLine()) return 1;
    app.setCaptureOnLine(true);
    reporter.note(QStringLiteral("on line as %1").arg(args.user));
    // Alerts as log lines (and the alert command), the status line in the data folder.
    CaptureMonitor monitor(pipeline, reporter, alertSettingsOf(app.settings()),
                           captureStatusFileOf(app));
    monitor.start();

    bool stoppedBySignal = false;
    // Off line by itself (the PBX link was lost): the calls still kept for the server are sent
    // first, then the program ends for the service manager to start it again. A signal ends it
    // at once; what is kept is sent by the next run.
    bool linkLost = false;
    QObject::connect(&pipeline, &CapturePipeline::onLineChanged, &qapp, [&](bool onLine) {
        if (onLine) return;
        app.setCaptureOnLine(false);
        if (stoppedBySignal) {
            QCoreApplication::exit(0);
            return;
        }
        linkLost = true;
        if (pipeline.spooledCount() == 0) QCoreApplication::exit(kCaptureLinkLostExit);
    });
    QObject::connect(&pipeline, &CapturePipeline::drained, &qapp, [&] {
        if (linkLost) QCoreApplication::exit(kCaptureLinkLostExit);
    });
    onTerminationSignals(qapp, [&] {
        stoppedBySignal = true;
        reporter.note(QStringLiteral("stopping"));
        if (pipeline.isOnLine())
            pipeline.goOffLine();
        else
            QCoreApplication::exit(0);
    });
    const int code = qapp.exec();
    if (pipeline.isOnLine()) pipeline.goOffLine();
    monitor.stop();
    reporter.note(QStringLiteral("stopped; %1 call(s) still kept for the server")
                      .arg(pipeline.spooledCount()));
    return code;
}

}  // namespace quorvane
