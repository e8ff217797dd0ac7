// The capture monitor: alerts, the alert command and the status file.
#include "capture_monitor.h"

#include <QDir>
#include <QProcess>
#include <QSaveFile>

namespace quorvane {

CaptureMonitor::CaptureMonitor(CapturePipeline& pipeline, CaptureReporter& reporter,
                               AlertSettings settings, QString statusFile, int intervalMs,
                               std::function<QDateTime()> now)
    : m_pipeline(pipeline),
      m_reporter(reporter),
      m_alerts(std::move(settings)),
      m_statusFile(std::move(statusFile)),
      m_now(now ? std::move(now)
                : std::function<QDateTime()>([] { return QDateTime::currentDateTime(); })) {
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CaptureMonitor::check);
}

void CaptureMonitor::start() {
    check();
    m_timer.start();
}

void CaptureMonitor::stop() {
    m_timer.stop();
    check();
}

QString CaptureMonitor::statusLine() const {
    return captureStatusLine(m_pipeline.health(), m_alerts.raisedKeys());
}

void CaptureMonitor::check() {
    const CaptureHealth health = m_pipeline.health();
    for (const AlertChange& change : m_alerts.update(health, m_now())) {
        // The server, the PMS file and the journal have told the operator themselves (a box
        // in the window client): their alerts are only logged, the others are shown.
        const bool toldAlready = change.kind == AlertKind::ServerDown ||
                                 change.kind == AlertKind::PmsDown ||
                                 change.kind == AlertKind::JournalFailing;
        const QString text =
            QStringLiteral("Alert ") + alertKey(change.kind) + QStringLiteral(": ") + change.text;
        if (change.raised && toldAlready)
            m_reporter.note(text);
        else if (change.raised)
            m_reporter.error(text);
        else
            m_reporter.note(QStringLiteral("Alert over: ") + alertKey(change.kind));
        runCommand(change);
    }
    writeStatus(captureStatusLine(health, m_alerts.raisedKeys()));
    emit checked(health);
}

void CaptureMonitor::runCommand(const AlertChange& change) {
    const QString& command = m_alerts.settings().command;
    if (command.isEmpty()) return;
    // The program is run directly, never through a shell: the alert's key, its state and its
    // text are its arguments.
    const QStringList args{alertKey(change.kind),
                           change.raised ? QStringLiteral("raised") : QStringLiteral("cleared"),
                           change.text};
    if (!QProcess::startDetached(command, args))
        m_reporter.note(QStringLiteral("The alert command %1 could not be started").arg(command));
}

void CaptureMonitor::writeStatus(const QString& line) {
    if (m_statusFile.isEmpty()) return;
    QSaveFile file(m_statusFile);
    const QByteArray bytes = line.toUtf8() + '\n';
    const bool ok =
        file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    // Said once: a full disk is an alert of its own.
    if (!ok && !m_statusReported)
        m_reporter.note(QStringLiteral("Cannot write the status file %1: %2")
                            .arg(QDir::toNativeSeparators(m_statusFile), file.errorString()));
    m_statusReported = !ok;
}

}  // namespace quorvane
