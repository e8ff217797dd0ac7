// CallStore: spool first, then batches of inserts, then the single-call checks.
#include "call_store.h"

#include "common/money.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <utility>

namespace quorvane {
namespace {

const QString kCalls = QStringLiteral("Calls");

// The SQL of Calls_: the fields of Calls without any stored row.
const QString kCallsSql = QStringLiteral("select * from Calls where 1=0");

// A Call_id as the server answers it ("0", "125", "125.0000"); nullopt when it is not one.
std::optional<int64_t> callIdOf(const QString& text) {
    const Result<Money> value = Money::parse(text.trimmed());
    if (!value) return std::nullopt;
    return value->raw() / 10000;
}

}  // namespace

CallStore::CallStore(CaptureLink& link, CallSpool& spool, QString providerName)
    : m_link(link), m_spool(spool), m_provider(std::move(providerName)) {}

QString CallStore::rejectedFilePath() const {
    return QFileInfo(m_spool.filePath()).absolutePath() + QStringLiteral("/calls.rejected");
}

Status CallStore::openCalls(RemoteData& remote) {
    return remote.OpenRemoteDataSet(m_calls, m_provider, kCallsSql);
}

Status CallStore::open() {
    m_open = false;
    RemoteData* remote = m_link.remote();
    if (!remote) return Status::failure(notConnectedText());
    if (Status s = openCalls(*remote); !s) return s;
    const Result<QString> max = remote->RemoteMax(kCalls, QStringLiteral("Call_id"), QString());
    if (!max) return Status::failure(QStringLiteral("Error: ") + max.error());
    const std::optional<int64_t> largest = callIdOf(*max);
    if (!largest)
        return Status::failure(QStringLiteral("Error: the largest call number is not a number: ") +
                               *max);
    m_lastCallId = *largest;
    m_uncertain.clear();
    // Calls spooled by an earlier run keep their numbers; whether their insert reached the
    // database is not known, so each is checked on its own.
    for (const QList<SpooledCall>& calls : {m_spool.pending(), m_unspooled}) {
        for (const SpooledCall& entry : calls) {
            m_lastCallId = std::max(m_lastCallId, entry.decision.callId);
            m_uncertain.insert(entry.id);
        }
    }
    m_linkDown = false;
    m_open = true;
    return {};
}

void CallStore::close() {
    m_calls.close();
    m_open = false;
}

QString CallStore::deliver(const CallRec& call, const QString& storedPhone, bool fixedReceiver) {
    const StoreDecision decision{m_lastCallId + 1, storedPhone, fixedReceiver};
    m_lastCallId = decision.callId;
    // Behind calls kept in memory a call waits its turn there too, so the spool keeps the
    // order in which the calls arrived.
    if (m_unspooled.isEmpty()) {
        const Result<QString> id = m_spool.push(call, decision, false);
        if (id) return *id;
        m_spoolError = id.error();
    }
    SpooledCall entry{QStringLiteral("memory-%1").arg(++m_memorySeq), 0, call, decision};
    m_unspooled.append(entry);
    return entry.id;
}

void CallStore::spoolUnspooled() {
    while (!m_unspooled.isEmpty()) {
        const SpooledCall& entry = m_unspooled.first();
        const Result<QString> id = m_spool.push(entry.call, entry.decision, false);
        if (!id) {
            m_spoolError = id.error();
            return;
        }
        // A call sent without an answer stays to be checked under its spool id.
        if (m_uncertain.remove(entry.id)) m_uncertain.insert(*id);
        m_unspooled.removeFirst();
    }
    m_spoolError.clear();
}

QList<SpooledCall> CallStore::takeUnspooled() {
    return std::exchange(m_unspooled, {});
}

void CallStore::adoptUnspooled(QList<SpooledCall> calls) {
    for (SpooledCall& entry : calls) {
        entry.id = QStringLiteral("memory-%1").arg(++m_memorySeq);
        m_lastCallId = std::max(m_lastCallId, entry.decision.callId);
        m_uncertain.insert(entry.id);
        m_unspooled.append(std::move(entry));
    }
}

void CallStore::settle(const QString& id) {
    for (qsizetype i = 0; i < m_unspooled.size(); ++i) {
        if (m_unspooled[i].id == id) {
            m_unspooled.removeAt(i);
            return;
        }
    }
    m_spool.confirm(id);
}

Status CallStore::renumberEntry(const QString& id, int64_t callId) {
    for (SpooledCall& entry : m_unspooled) {
        if (entry.id == id) {
            entry.decision.callId = callId;
            return {};
        }
    }
    return m_spool.renumber(id, callId);
}

void CallStore::setLinkDown(const QString& error, FlushReport& report) {
    m_linkDown = true;
    report.linkDown = true;
    report.linkError = error;
}

Status CallStore::reconnectIfDown() {
    if (!m_linkDown && m_link.remote()) return {};
    if (Status s = m_link.reconnect(); !s) return s;
    RemoteData* remote = m_link.remote();
    if (!remote) return Status::failure(notConnectedText());
    // The provider lived in the server session that was lost.
    if (Status s = openCalls(*remote); !s) return s;
    m_linkDown = false;
    return {};
}

FlushReport CallStore::flush() {
    FlushReport report;
    if (!m_open) return report;
    spoolUnspooled();
    if (pendingCount() == 0) {
        report.spoolError = m_spoolError;
        return report;
    }
    // Calls reach the disk before they are sent: one forced write for the whole burst. When
    // the disk does not take them, they are sent all the same: stored, they are safe.
    if (Status s = m_spool.sync(); !s) m_spoolError = s.error();
    report.spoolError = m_spoolError;
    if (Status s = reconnectIfDown(); !s) {
        setLinkDown(s.error(), report);
        return report;
    }
    RemoteData* remote = m_link.remote();
    const QList<SpooledCall> pending = m_spool.pending() + m_unspooled;
    qsizetype i = 0;
    while (i < pending.size()) {
        // Checked calls go one by one; the others in batches up to the next checked one.
        if (m_uncertain.contains(pending[i].id)) {
            if (storeOne(*remote, pending[i], report) == One::LinkDown) return report;
            ++i;
            continue;
        }
        QList<SpooledCall> batch;
        while (i + batch.size() < pending.size() && batch.size() < kBatchSize &&
               !m_uncertain.contains(pending[i + batch.size()].id))
            batch.append(pending[i + batch.size()]);
        if (!sendBatch(*remote, batch, report)) {
            if (report.linkDown) return report;
            for (const SpooledCall& entry : batch)
                if (storeOne(*remote, entry, report) == One::LinkDown) return report;
        }
        i += batch.size();
    }
    return report;
}

bool CallStore::sendBatch(RemoteData& remote, const QList<SpooledCall>& batch,
                          FlushReport& report) {
    for (const SpooledCall& entry : batch) {
        if (!m_calls.appendRow(callsRowOf(entry.call, entry.decision))) {
            m_calls.cancelUpdates();
            return false;  // the single path reports the call that does not fit
        }
    }
    const Status applied = remote.ApplyRemoteUpdates(m_calls, m_provider);
    if (!applied) {
        m_calls.cancelUpdates();
        for (const SpooledCall& entry : batch) m_uncertain.insert(entry.id);
        setLinkDown(applied.error(), report);
        return false;
    }
    if (m_calls.hasChanges()) {
        // One refused insert rolled the whole batch back.
        m_calls.cancelUpdates();
        return false;
    }
    m_calls.dropRows();
    for (const SpooledCall& entry : batch) {
        settle(entry.id);
        ++report.stored;
    }
    return true;
}

CallStore::One CallStore::storeOne(RemoteData& remote, SpooledCall entry, FlushReport& report) {
    m_uncertain.insert(entry.id);
    QString reason;
    for (int attempt = 0;; ++attempt) {
        const Result<int> row = m_calls.appendRow(callsRowOf(entry.call, entry.decision));
        if (!row) {
            reason = row.error();
            break;
        }
        const Status applied = remote.ApplyRemoteUpdates(m_calls, m_provider);
        if (!applied) {
            m_calls.cancelUpdates();
            setLinkDown(applied.error(), report);
            return One::LinkDown;
        }
        if (!m_calls.hasChanges()) {
            m_calls.dropRows();
            settle(entry.id);
            m_uncertain.remove(entry.id);
            ++report.stored;
            return One::Stored;
        }
        const QList<PendingError> errors = m_calls.pendingErrors();
        reason = errors.isEmpty() ? QString() : errors.first().message;
        m_calls.cancelUpdates();

        // Is this very call there already?
        const Result<qint64> same =
            remote.RemoteCount(kCalls, sameCallCriteria(entry.call, entry.decision));
        if (!same) {
            setLinkDown(same.error(), report);
            return One::LinkDown;
        }
        if (*same > 0) {
            settle(entry.id);
            m_uncertain.remove(entry.id);
            ++report.alreadyStored;
            return One::AlreadyStored;
        }
        // Is its number taken by another call?
        const Result<qint64> taken = remote.RemoteCount(
            kCalls, QStringLiteral("Call_id=") + QString::number(entry.decision.callId));
        if (!taken) {
            setLinkDown(taken.error(), report);
            return One::LinkDown;
        }
        if (*taken == 0) break;  // refused for another reason: final
        if (attempt == kMaxRenumbering) {
            setLinkDown(QStringLiteral("no free call number after %1 attempts").arg(attempt),
                        report);
            return One::LinkDown;
        }
        const Result<QString> max = remote.RemoteMax(kCalls, QStringLiteral("Call_id"), QString());
        if (!max) {
            setLinkDown(max.error(), report);
            return One::LinkDown;
        }
        const int64_t next = std::max(callIdOf(*max).value_or(0), m_lastCallId) + 1;
        // The new number goes to disk before the call is sent under it: otherwise a crash
        // after the insert would make the replay store the call a second time.
        if (Status s = renumberEntry(entry.id, next); !s) {
            setLinkDown(s.error(), report);
            return One::LinkDown;
        }
        entry.decision.callId = next;
        m_lastCallId = next;
        ++report.renumbered;
    }
    if (Status kept = keepRejected(entry, reason); !kept) {
        // Not kept anywhere else: it stays spooled.
        setLinkDown(kept.error(), report);
        return One::LinkDown;
    }
    report.rejected.append(reason);
    settle(entry.id);
    m_uncertain.remove(entry.id);
    return One::Rejected;
}

Status CallStore::keepRejected(const SpooledCall& entry, const QString& reason) {
    QFile file(rejectedFilePath());
    const auto failed = [&file] {
        return Status::failure(
            QStringLiteral("Cannot write %1: %2")
                .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return failed();
    QJsonObject o{{QStringLiteral("id"), entry.id},
                  {QStringLiteral("callId"), QString::number(entry.decision.callId)},
                  {QStringLiteral("phone"), entry.decision.storedPhone},
                  {QStringLiteral("reason"), reason},
                  {QStringLiteral("call"),
                   QJsonDocument::fromJson(CallSpool::encodeCall(entry.call)).object()}};
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    if (file.write(line) != line.size() || !file.flush() || ::fsync(file.handle()) != 0)
        return failed();
    return {};
}

}  // namespace quorvane
