// The capture point's alerts and status texts.
#include "capture_alerts.h"

namespace quorvane {

namespace {

// Compares a snapshot of the capture's health with the alerts raised so far and answers only the
// changes; it also words the same snapshot as a status line and as a short text. update() first
// works out condition and text for the alert kinds, then compares them with m_raised, which
// carries the state from one look to the next. The arrays are indexed by the value of AlertKind,
// so the enum has to stay gapless from 0 and in step with kAlertKinds.
bool withinHours(QTime at, QTime from, QTime to) {
    // The start belongs to the hours and the end does not: with 08:00 to 18:00, 18:00 itself is
    // outside. Equal times give an empty span, so the silence is then not watched. From 22:00 to
    // 06:00 the second return accepts 23:00 and 05:59.
    if (from <= to) return at >= from && at < to;
    return at >= from || at < to;  // the working hours span midnight
}

QString megabytes(qint64 bytes) {
    // Whole megabytes, rounded down: one byte less than 100 MB reads 99.
    return QString::number(bytes / (1024 * 1024));
}

}  // namespace

QString alertKey(AlertKind kind) {
    switch (kind) {
        case AlertKind::PbxSilent: return QStringLiteral("pbx-silent");
        case AlertKind::ServerDown: return QStringLiteral("server-down");
        case AlertKind::PmsDown: return QStringLiteral("pms-down");
        case AlertKind::SpoolGrowing: return QStringLiteral("spool-growing");
        case AlertKind::JournalFailing: return QStringLiteral("journal-failing");
        case AlertKind::DiskFilling: return QStringLiteral("disk-filling");
    }
    // Reached only by a value outside the enum; the switch has no default.
    return {};
}

QList<AlertChange> CaptureAlerts::update(const CaptureHealth& health, const QDateTime& now) {
    // Going off line forgets the start, so the next session counts its silence from its own first
    // look.
    if (!health.onLine)
        m_onLineSince = {};
    else if (m_onLineSince.isNull())
        m_onLineSince = now;

    // A kind not set below counts as off. That happens to PbxSilent outside the working hours or
    // off line, which ends a silence alert raised before.
    std::array<bool, kAlertKinds> on{};
    std::array<QString, kAlertKinds> text;
    const auto set = [&](AlertKind kind, bool condition, QString what) {
        on[size_t(kind)] = condition;
        text[size_t(kind)] = std::move(what);
    };

    if (m_settings.silentMinutes > 0 && health.onLine &&
        withinHours(now.time(), m_settings.workFrom, m_settings.workTo)) {
        // A last call from before this session does not count. With a last call at 17:40 yesterday
        // and a first on-line look at 08:00, the silence at 08:25 is 25 minutes.
        const QDateTime since = health.lastCall.isNull() || health.lastCall < m_onLineSince
                                    ? m_onLineSince
                                    : health.lastCall;
        // Whole minutes, rounded down: 599 seconds are 9 minutes, so a limit of 10 is reached at
        // 600 seconds.
        const qint64 silent = since.secsTo(now) / 60;
        set(AlertKind::PbxSilent, silent >= m_settings.silentMinutes,
            QStringLiteral("No call from the PBX for %1 minutes").arg(silent));
    }
    set(AlertKind::ServerDown, health.serverDown,
        QStringLiteral("The server cannot be reached; %1 call(s) are kept on this computer")
            .arg(health.spooled));
    set(AlertKind::PmsDown, health.pmsLinked && health.pmsFailing,
        QStringLiteral("The PMS file cannot be written; %1 row(s) are kept for it")
            .arg(health.pmsBacklog));
    set(AlertKind::SpoolGrowing,
        m_settings.spoolCalls > 0 && health.spooled >= m_settings.spoolCalls,
        QStringLiteral("%1 call(s) are waiting to be stored").arg(health.spooled));
    set(AlertKind::JournalFailing, health.journalFailing,
        QStringLiteral("The raw journal cannot be written"));
    set(AlertKind::DiskFilling,
        m_settings.diskFreeMb > 0 && health.dataFreeBytes >= 0 &&
            health.dataFreeBytes < m_settings.diskFreeMb * 1024 * 1024,
        QStringLiteral("Only %1 MB are free for the spool and the raw journal")
            .arg(megabytes(health.dataFreeBytes)));

    QList<AlertChange> changes;
    for (int k = 0; k < kAlertKinds; ++k) {
        // An unchanged condition gives no entry, so an alert keeps the numbers it was raised with
        // even when they grow later.
        if (on[size_t(k)] == m_raised[size_t(k)]) continue;
        m_raised[size_t(k)] = on[size_t(k)];
        const AlertKind kind = AlertKind(k);
        changes.append(
            {kind, on[size_t(k)],
             on[size_t(k)] ? text[size_t(k)] : QStringLiteral("Over: ") + alertKey(kind)});
    }
    return changes;
}

// The keys come in the order of the enum, not in the order the alerts were raised.
QStringList CaptureAlerts::raisedKeys() const {
    QStringList keys;
    for (int k = 0; k < kAlertKinds; ++k)
        if (m_raised[size_t(k)]) keys << alertKey(AlertKind(k));
    return keys;
}

QString captureStatusLine(const CaptureHealth& health, const QStringList& alerts) {
    // The values contain no blanks (the ISO date has a T between day and time), so a reader can
    // split the line at the blanks.
    QStringList parts{
        QStringLiteral("state=") +
            (health.onLine ? QStringLiteral("online") : QStringLiteral("offline")),
        QStringLiteral("last-call=") + (health.lastCall.isNull()
                                            ? QStringLiteral("none")
                                            : health.lastCall.toString(Qt::ISODate)),
        QStringLiteral("spooled=") + QString::number(health.spooled),
        QStringLiteral("unspooled=") + QString::number(health.unspooled),
        QStringLiteral("server=") +
            (health.serverDown ? QStringLiteral("down") : QStringLiteral("up")),
        QStringLiteral("pms=") + (!health.pmsLinked   ? QStringLiteral("off")
                                  : health.pmsFailing ? QStringLiteral("failing")
                                                      : QStringLiteral("ok")),
        QStringLiteral("pms-backlog=") + QString::number(health.pmsBacklog),
        QStringLiteral("journal=") +
            (health.journalFailing ? QStringLiteral("failing") : QStringLiteral("ok")),
        QStringLiteral("free-mb=") + (health.dataFreeBytes < 0 ? QStringLiteral("unknown")
                                                               : megabytes(health.dataFreeBytes)),
        QStringLiteral("alerts=") + (alerts.isEmpty() ? QStringLiteral("none") : alerts.join(u',')),
    };
    return parts.join(u' ');
}

QString captureStatusText(const CaptureHealth& health, Language language) {
    const bool ar = language == Language::Arabic;
    QStringList parts;
    parts << (ar ? QStringLiteral("آخر مكالمة: ") : QStringLiteral("Last call: ")) +
                 (health.lastCall.isNull() ? QStringLiteral("-")
                                           : health.lastCall.toString(QStringLiteral("HH:mm")));
    // Waiting calls, server, PMS and free space appear only when there is something to say; the
    // last call is shown in any case, as a dash when there is none.
    if (health.spooled > 0)
        parts << (ar ? QStringLiteral("بانتظار التخزين: %1") : QStringLiteral("Waiting: %1"))
                     .arg(health.spooled);
    if (health.serverDown)
        parts << (ar ? QStringLiteral("الخادم غير متاح") : QStringLiteral("Server unreachable"));
    if (health.pmsLinked)
        parts << (health.pmsFailing
                      ? (ar ? QStringLiteral("ملف PMS: متعذر (%1)")
                            : QStringLiteral("PMS: failing (%1)"))
                            .arg(health.pmsBacklog)
                      : (ar ? QStringLiteral("ملف PMS: سليم") : QStringLiteral("PMS: ok")));
    if (health.dataFreeBytes >= 0)
        parts << (ar ? QStringLiteral("المساحة الحرة: %1 م.ب") : QStringLiteral("Free: %1 MB"))
                     .arg(megabytes(health.dataFreeBytes));
    return parts.join(QStringLiteral("  |  "));
}

}  // namespace quorvane
