// CaptureMonitor: looks at a running capture at a steady pace. It raises and clears the
// alerts (an error line or box when one is raised, a note when it ends), runs the configured
// alert command for each change, and keeps the status file: one line that a monitoring system
// can read at any time (see captureStatusLine).
#pragma once

#include "capture_alerts.h"
#include "capture_pipeline.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace quorvane {

class CaptureMonitor : public QObject {
    Q_OBJECT
public:
    // statusFile may be empty for none. now gives the time of each look (the system clock by
    // default).
    CaptureMonitor(CapturePipeline& pipeline, CaptureReporter& reporter, AlertSettings settings,
                   QString statusFile, int intervalMs = 5000, std::function<QDateTime()> now = {});

    void start();
    void stop();
    // One look now.
    void check();
    const CaptureAlerts& alerts() const { return m_alerts; }
    QString statusLine() const;

signals:
    // After every look.
    void checked(const CaptureHealth& health);

private:
    void runCommand(const AlertChange& change);
    void writeStatus(const QString& line);

    CapturePipeline& m_pipeline;
    CaptureReporter& m_reporter;
    CaptureAlerts m_alerts;
    QString m_statusFile;
    std::function<QDateTime()> m_now;
    QTimer m_timer;
    bool m_statusReported = false;
};

}  // namespace quorvane
