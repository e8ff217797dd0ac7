// The call sinks and their failure rules.
#include "call_sinks.h"

#include "capture_pipeline.h"

#include "common/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace quorvane {

// Carries each delivered call to the call store, the PMS file or a text line, and turns a run of
// failed writes into one error and one closing note. The store sink has to run before the PMS
// sink, because it fills in the call number without which the PMS sink skips the call. Rows the
// PMS file refuses wait in memory and in a backlog file, while refused text lines are only
// counted. Each sink has its own FaultNotice, so their faults begin and end independently.
FaultNotice::FaultNotice(CaptureReporter& reporter, QString subject)
    : m_reporter(reporter), m_subject(std::move(subject)) {}

void FaultNotice::failed(const QString& reason) {
    // Stored before the early return, so lastReason() follows the latest failure although only the
    // first is reported.
    m_reason = reason;
    if (m_active) return;
    m_active = true;
    m_reporter.error(m_subject + QStringLiteral(": ") + reason);
}

void FaultNotice::succeeded(const QString& extra) {
    // Without a fault there is nothing to announce, so sinks can call this after every successful
    // write.
    if (!m_active) return;
    m_active = false;
    m_reason.clear();
    m_reporter.note(m_subject + QStringLiteral(": written again") +
                    (extra.isEmpty() ? QString() : QStringLiteral("; ") + extra));
}

// window is joined to the subject without a separator, so it has to bring its own.
StoreSink::StoreSink(CallStore& store, CaptureReporter& reporter, QString window)
    : m_store(store), m_notice(reporter, window + QStringLiteral("the call spool")) {}

void StoreSink::take(DeliveredCall& call) {
    m_store.deliver(call.call, call.storedPhone, call.fixedReceiver);
    // The store assigns the number before it tries the spool, so a call kept only in memory has
    // one too.
    call.callId = m_store.lastCallId();
    // Only the failure is raised here; its end is announced by spoolState().
    if (m_store.unspooledCount() > 0)
        m_notice.failed(m_store.spoolError() +
                        QStringLiteral(". Calls are kept in memory and sent to the server until "
                                       "the spool can be written again"));
}

void StoreSink::spoolState(const QString& error) {
    // An empty error is not enough to end the fault: calls still in memory mean that the spool has
    // not caught up.
    if (!error.isEmpty() || m_store.unspooledCount() > 0) {
        m_notice.failed(error);
        return;
    }
    m_notice.succeeded();
}

// The file and the reporter are held by reference and must outlive the sink. Neither the PMS file
// nor the backlog is touched before open().
PmsSink::PmsSink(PmsExportFile& file, QString folder, QString backlogPath,
                 CaptureReporter& reporter, std::function<void(Money)> costShown)
    : m_file(file),
      m_folder(std::move(folder)),
      m_backlogPath(std::move(backlogPath)),
      m_reporter(reporter),
      m_costShown(std::move(costShown)),
      m_notice(reporter, QStringLiteral("dbPMS")) {}

Status PmsSink::open() {
    m_file.close();
    if (Status s = m_file.open(m_folder); !s) return s;
    // Rows a previous run could not write come first.
    QFile backlog(m_backlogPath);
    // Rows already in memory, such as those from adoptBacklog(), take the place of the backlog
    // file; reading it as well could add the same rows twice.
    if (backlog.exists() && m_backlog.isEmpty()) {
        if (!backlog.open(QIODevice::ReadOnly))
            return Status::failure(
                QStringLiteral("Cannot read the PMS backlog %1: %2")
                    .arg(QDir::toNativeSeparators(m_backlogPath), backlog.errorString()));
        while (!backlog.atEnd()) {
            const QByteArray line = backlog.readLine().trimmed();
            if (line.isEmpty()) continue;
            // A line torn by a crash is the last one: its row is reported, not guessed.
            const Result<PmsCallRow> row = decodeRow(line);
            if (row)
                m_backlog.append(*row);
            else
                m_reporter.note(QStringLiteral("dbPMS: a damaged line of the PMS backlog was "
                                               "left out: ") +
                                QString::fromUtf8(line));
        }
    }
    // A failure here does not fail open(): the remaining rows stay held back for take() or
    // retry().
    writeBacklog();
    return {};
}

void PmsSink::close() {
    m_file.close();
}

void PmsSink::take(DeliveredCall& call) {
    if (call.callId == 0) return;
    const PmsCallRow row = pmsRowOf(call.call, call.cost, call.areaName);
    // The cost is shown before the write, so also for a row that ends up in the backlog.
    if (m_costShown) m_costShown(call.cost);
    // Older rows go first. If some remain, the new row is queued behind them without trying the
    // file, which keeps the order of the calls.
    if (!m_backlog.isEmpty()) writeBacklog();
    if (m_backlog.isEmpty()) {
        const Status written = m_file.append(row);
        if (written) {
            m_notice.succeeded();
            return;
        }
        m_notice.failed(written.error() +
                        QStringLiteral(". The rows are kept and written when the file can be "
                                       "written again"));
    }
    m_backlog.append(row);
    // Saved at once, so that the row survives a restart.
    saveBacklog();
}

void PmsSink::retry() {
    // While the file is closed the rows simply wait; close() does not drop them.
    if (!m_backlog.isEmpty() && m_file.isOpen()) writeBacklog();
}

void PmsSink::writeBacklog() {
    if (m_backlog.isEmpty()) return;
    qsizetype written = 0;
    for (const PmsCallRow& row : std::as_const(m_backlog)) {
        const Status s = m_file.append(row);
        if (!s) {
            m_notice.failed(s.error());
            // Going on after a failure would let later rows overtake this one.
            break;
        }
        ++written;
    }
    if (written == 0) return;
    // Removed after the loop, since removing inside it would invalidate the iteration. If the
    // third of five rows fails, written is 2 and the last three stay.
    m_backlog.remove(0, written);
    // The file has to shrink along with the list, or the next open() would append the written rows
    // again.
    saveBacklog();
    if (m_backlog.isEmpty())
        m_notice.succeeded(QStringLiteral("%1 row(s) kept meanwhile were written").arg(written));
}

void PmsSink::saveBacklog() {
    if (m_backlog.isEmpty()) {
        QFile::remove(m_backlogPath);
        return;
    }
    QDir().mkpath(QFileInfo(m_backlogPath).absolutePath());
    // QSaveFile replaces the old backlog only on commit(), so a failed write leaves the previous
    // file in place.
    QSaveFile file(m_backlogPath);
    bool ok = file.open(QIODevice::WriteOnly);
    for (const PmsCallRow& row : std::as_const(m_backlog)) {
        if (!ok) break;
        const QByteArray line = encodeRow(row) + '\n';
        ok = file.write(line) == line.size();
    }
    ok = ok && file.commit();
    // The rows stay in memory either way; the file only carries them over a restart.
    if (!ok && !m_backlogSaveReported) {
        // Set so that repeated failures give one error; the next successful save clears it.
        m_backlogSaveReported = true;
        m_reporter.error(QStringLiteral("dbPMS: cannot write the PMS backlog %1: %2")
                             .arg(QDir::toNativeSeparators(m_backlogPath), file.errorString()));
    } else if (ok) {
        m_backlogSaveReported = false;
    }
}

// Compact JSON escapes line breaks inside texts, so a row stays on one line, as the line-by-line
// reading in open() needs.
QByteArray PmsSink::encodeRow(const PmsCallRow& row) {
    const QJsonObject o{
        {QStringLiteral("ext"), row.ext},
        {QStringLiteral("date"), row.date.isValid() ? row.date.toString(Qt::ISODate) : QString()},
        {QStringLiteral("dur"), row.dur},
        {QStringLiteral("trunk"), row.trunk},
        {QStringLiteral("phone"), row.phone},
        {QStringLiteral("accCode"), row.accCode},
        // Ten-thousandths as text: exact.
        {QStringLiteral("cost"), QString::number(row.cost.raw())},
        {QStringLiteral("areaName"), row.areaName},
        {QStringLiteral("callTime"), row.callTime},
        {QStringLiteral("callKey"), row.callKey},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Result<PmsCallRow> PmsSink::decodeRow(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return Result<PmsCallRow>::failure(QStringLiteral("not a row"));
    const QJsonObject o = doc.object();
    static const char* const kKeys[] = {"ext",     "date", "dur",      "trunk",    "phone",
                                        "accCode", "cost", "areaName", "callTime", "callKey"};
    // A missing key would otherwise read silently as 0 or an empty text.
    for (const char* key : kKeys)
        if (!o.contains(QLatin1StringView(key)))
            return Result<PmsCallRow>::failure(QStringLiteral("no ") + QLatin1StringView(key));
    bool costOk = false;
    // The cost must be JSON text: toString() gives an empty string for a number, which then fails
    // as a bad cost.
    const qint64 cost = o.value(QStringLiteral("cost")).toString().toLongLong(&costOk);
    if (!costOk) return Result<PmsCallRow>::failure(QStringLiteral("bad cost"));
    PmsCallRow row;
    row.ext = o.value(QStringLiteral("ext")).toInt();
    // The empty text that encodeRow() writes for an invalid date becomes an invalid date again.
    row.date = QDate::fromString(o.value(QStringLiteral("date")).toString(), Qt::ISODate);
    row.dur = o.value(QStringLiteral("dur")).toInt();
    row.trunk = o.value(QStringLiteral("trunk")).toInt();
    row.phone = o.value(QStringLiteral("phone")).toString();
    row.accCode = o.value(QStringLiteral("accCode")).toInt();
    row.cost = Money::fromRaw(cost);
    row.areaName = o.value(QStringLiteral("areaName")).toString();
    row.callTime = o.value(QStringLiteral("callTime")).toInt();
    row.callKey = o.value(QStringLiteral("callKey")).toInt();
    return row;
}

// The notice is built from m_what because what has been moved from by then; this relies on m_what
// being declared before m_notice.
LineSink::LineSink(QString path, QString what, Format format, CaptureReporter& reporter,
                   QByteArray header, QByteArray footer)
    : m_path(std::move(path)),
      m_what(std::move(what)),
      m_format(std::move(format)),
      m_header(std::move(header)),
      m_footer(std::move(footer)),
      m_notice(reporter, m_what) {}

Status LineSink::open() {
    m_file.close();
    m_file.setFileName(m_path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Status::failure(
            QStringLiteral("Cannot open %1 %2: %3").arg(m_what, m_path, m_file.errorString()));
    if (!m_header.isEmpty() && !write(m_header)) {
        // The message is built before close(), which resets the file's error string.
        const QString error =
            QStringLiteral("Cannot write %1 %2: %3").arg(m_what, m_path, m_file.errorString());
        m_file.close();
        return Status::failure(error);
    }
    return {};
}

void LineSink::close() {
    // A second close(), or one after a failed line closed the file, writes no footer.
    if (!m_file.isOpen()) return;
    if (!m_footer.isEmpty()) write(m_footer);
    m_file.close();
}

bool LineSink::write(const QByteArray& bytes) {
    // Cleared first so that an error left by an earlier call is not taken for this one. The flush
    // brings a buffered write's failure out here, with the line it belongs to.
    errno = 0;
    const bool ok = m_file.write(bytes) == bytes.size() && m_file.flush();
    m_error = ok ? 0 : errno;
    return ok;
}

void LineSink::take(DeliveredCall& call) {
    // Opened at the first call when it was not opened going on line (the capture log), and
    // again after a failure, so that writing resumes by itself.
    if (!m_file.isOpen()) {
        m_file.setFileName(m_path);
        errno = 0;
        // Reopening here writes no header; only open() does.
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) m_error = errno;
    }
    if (m_file.isOpen() && write(m_format(call))) {
        // The count of lost lines goes into the closing note and then starts again from 0.
        m_notice.succeeded(m_lost > 0 ? QStringLiteral("%1 line(s) were lost").arg(m_lost)
                                      : QString());
        m_lost = 0;
        return;
    }
    ++m_lost;
    m_notice.failed(QStringLiteral("cannot write %1: %2")
                        .arg(QDir::toNativeSeparators(m_path), fileErrorText(m_file, m_error)));
    // A QFile keeps what it could not write and would write it again before the next line.
    m_file.close();
}

}  // namespace quorvane
