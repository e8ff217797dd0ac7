// The capture point's health as text and its alerts. An alert is raised once when its condition
// begins and cleared once when it ends: the PBX silent for longer than a set time during the
// working hours, the server that cannot be reached, the PMS file that cannot be written, calls
// piling up in the spool, the raw journal that cannot be written, and the data folder's disk
// filling up. No widgets and no processes: the window client shows the transitions, the
// headless capture logs them, and both may hand them to the configured alert command.
#pragma once

#include "capture_pipeline.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>

namespace quorvane {

// The alert settings of a capture point (section "Capture" of the client settings file).
struct AlertSettings {
    int silentMinutes = 0;  // the PBX silent this long raises an alert; 0 = never
    QTime workFrom{8, 0};   // ... but only between these times of day (to < from spans midnight)
    QTime workTo{18, 0};
    qsizetype spoolCalls = 500;  // calls not yet stored, at or over: an alert; 0 = never
    qint64 diskFreeMb = 100;     // free space under this: an alert; 0 = never
    QString command;             // run with the alert's key, "raised"/"cleared" and its text
    bool operator==(const AlertSettings&) const = default;
};

enum class AlertKind { PbxSilent, ServerDown, PmsDown, SpoolGrowing, JournalFailing, DiskFilling };
inline constexpr int kAlertKinds = 6;

struct AlertChange {
    AlertKind kind;
    bool raised = false;  // false: cleared
    QString text;         // what the operator reads
    bool operator==(const AlertChange&) const = default;
};

// The key of an alert in the status line and for the alert command ("pbx-silent", ...).
QString alertKey(AlertKind kind);

class CaptureAlerts {
public:
    explicit CaptureAlerts(AlertSettings settings = {}) : m_settings(std::move(settings)) {}
    const AlertSettings& settings() const { return m_settings; }

    // Compares the state now with the alerts raised so far and answers what changed. The
    // silence is counted from the last call, or from the first look at an on-line capture
    // that has not received one yet.
    QList<AlertChange> update(const CaptureHealth& health, const QDateTime& now);
    bool raised(AlertKind kind) const { return m_raised[size_t(kind)]; }
    QStringList raisedKeys() const;

private:
    AlertSettings m_settings;
    std::array<bool, kAlertKinds> m_raised{};
    QDateTime m_onLineSince;
};

// The one-line status of a capture point, "key=value" pairs separated by blanks, for a
// monitoring system: state, last call, spooled, unspooled, server, pms, pms-backlog, journal,
// free-mb and alerts (comma-separated keys, "none").
QString captureStatusLine(const CaptureHealth& health, const QStringList& alerts);

// The status bar's short text of the capture point's state.
QString captureStatusText(const CaptureHealth& health, Language language);

}  // namespace quorvane
