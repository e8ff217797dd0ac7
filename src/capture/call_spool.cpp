// The call spool: append-only JSON lines, forced to disk, rewritten by rename.
#include "call_spool.h"

#include "common/file_error.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quorvane {
namespace {

// Keeps the pending calls twice: as JSON lines in a file, and in memory as a map by sequence
// number with an index from id to sequence. push, renumber and confirm write their line first and
// change memory only if that succeeded, so a failed write leaves memory as it was. open rebuilds
// the memory side by replaying the lines in order, and must succeed before anything can be
// appended. Two byte counts, the file's size and the share of the pending entries, tell confirm
// when to call compact, which writes the survivors to a new file and renames it over the old one.
const QString kFileName = QStringLiteral("calls.spool");

// Compact JSON holds no raw line feed, since one inside a text is escaped. The LF added here
// therefore marks the end of an entry and lets open split the file on it.
QByteArray lineOf(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// Forces the directory entry of a rename to disk.
void syncFolder(const QString& folder) {
    // A rename changes the folder, not the file's contents, so the folder needs its own fsync to
    // make the new name last through a power loss. If it cannot be opened this step is skipped
    // without an error.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// JSON numbers arrive as doubles, so the value is cast and compared with itself: 1.5 becomes 1 and
// is refused, 7.0 passes. A missing key is refused as well, and out is written only on success.
bool readInt32(const QJsonObject& o, const char* key, int32_t& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    if (d != static_cast<double>(static_cast<int32_t>(d))) return false;
    out = static_cast<int32_t>(d);
    return true;
}

bool readString(const QJsonObject& o, const char* key, QString& out) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return false;
    out = v.toString();
    return true;
}

// Sequence numbers travel as decimal text because a double holds whole numbers exactly only up to
// 2^53. On a failed conversion out has been overwritten, so callers must use it only when this
// returns true.
bool readUInt64Text(const QJsonValue& v, uint64_t& out) {
    if (!v.isString()) return false;
    bool ok = false;
    out = v.toString().toULongLong(&ok);
    return ok;
}

}  // namespace

CallSpool::CallSpool(QString folder, QString station)
    : m_folder(std::move(folder)), m_station(std::move(station)) {}

QString CallSpool::filePath() const {
    return QDir(m_folder).filePath(kFileName);
}

// The padding to 20 digits fits the largest 64-bit value, so ids of one station have equal length
// and sort as text in push order. Station "A" with sequence 42 gives "A-", eighteen zeros and 42.
QString CallSpool::idOf(uint64_t seq) const {
    return m_station + QLatin1Char('-') + QStringLiteral("%1").arg(seq, 20, 10, QLatin1Char('0'));
}

namespace {

QJsonObject callObject(const CallRec& c) {
    QJsonObject o;
    o.insert(QStringLiteral("ConditionCode"), c.ConditionCode);
    o.insert(QStringLiteral("CallType"), c.CallType);
    // A null date is written as JSON null, while the time of day is kept separately in Msecs;
    // decodeCallObject joins the two again.
    o.insert(QStringLiteral("Date"), c.Date.isNull() ? QJsonValue(QJsonValue::Null)
                                                     : QJsonValue(c.Date.date().toJulianDay()));
    o.insert(QStringLiteral("Msecs"), c.Date.msecsOfDay());
    o.insert(QStringLiteral("Trunk"), c.Trunk);
    o.insert(QStringLiteral("Ext"), c.Ext);
    o.insert(QStringLiteral("Dur"), c.Dur);
    o.insert(QStringLiteral("Phone"), c.Phone);
    o.insert(QStringLiteral("CallKey"), c.CallKey);
    o.insert(QStringLiteral("Key_id"), c.Key_id);
    o.insert(QStringLiteral("Acc_code"), c.Acc_code);
    o.insert(QStringLiteral("Code_a"), c.Code_a);
    o.insert(QStringLiteral("Code_b"), c.Code_b);
    o.insert(QStringLiteral("Tariff"), QString::number(c.Tariff.raw()));
    o.insert(QStringLiteral("Tariff_Type"), c.Tariff_Type);
    o.insert(QStringLiteral("Terms"), c.Terms);
    o.insert(QStringLiteral("Acc_ext"), c.Acc_ext);
    return o;
}

QJsonObject decisionObject(const StoreDecision& d) {
    return QJsonObject{{QStringLiteral("callId"), QString::number(d.callId)},
                       {QStringLiteral("phone"), d.storedPhone},
                       {QStringLiteral("fixed"), d.fixedReceiver}};
}

// Used by both push and compact, so a rewritten entry has the same form as a fresh one and open
// needs a single reader for them.
QByteArray entryLine(const QString& id, uint64_t seq, const CallRec& call,
                     const StoreDecision& decision) {
    return lineOf(QJsonObject{{QStringLiteral("op"), QStringLiteral("call")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("seq"), QString::number(qulonglong(seq))},
                              {QStringLiteral("call"), callObject(call)},
                              {QStringLiteral("store"), decisionObject(decision)}});
}

QByteArray numberLine(const QString& id, int64_t callId) {
    return lineOf(QJsonObject{{QStringLiteral("op"), QStringLiteral("number")},
                              {QStringLiteral("id"), id},
                              {QStringLiteral("callId"), QString::number(callId)}});
}

bool readInt64Text(const QJsonValue& v, int64_t& out) {
    if (!v.isString()) return false;
    bool ok = false;
    out = v.toString().toLongLong(&ok);
    return ok;
}

// A missing "store" object (a spool written before decisions were kept) reads as no decision.
bool decodeDecision(const QJsonValue& v, StoreDecision& d) {
    // Only an absent key counts as no decision and leaves d with the defaults it came with; an
    // explicit null is not an object and is refused.
    if (v.isUndefined()) return true;
    if (!v.isObject()) return false;
    const QJsonObject o = v.toObject();
    const QJsonValue fixed = o.value(QLatin1String("fixed"));
    if (!readInt64Text(o.value(QLatin1String("callId")), d.callId) ||
        !readString(o, "phone", d.storedPhone) || !fixed.isBool())
        return false;
    d.fixedReceiver = fixed.toBool();
    return true;
}

}  // namespace

QByteArray CallSpool::encodeCall(const CallRec& c) {
    return QJsonDocument(callObject(c)).toJson(QJsonDocument::Compact);
}

namespace {

// Fills c field by field, so after a failure c may be half filled and must be dropped, as both
// callers do. The keys must match those written by callObject; one that is absent or of the wrong
// type fails the whole record.
bool decodeCallObject(const QJsonObject& o, CallRec& c) {
    int32_t msecs = 0;
    if (!readInt32(o, "ConditionCode", c.ConditionCode) || !readInt32(o, "CallType", c.CallType) ||
        !readInt32(o, "Msecs", msecs) || !readInt32(o, "Trunk", c.Trunk) ||
        !readInt32(o, "Ext", c.Ext) || !readInt32(o, "Dur", c.Dur) ||
        !readString(o, "Phone", c.Phone) || !readInt32(o, "CallKey", c.CallKey) ||
        !readInt32(o, "Key_id", c.Key_id) || !readInt32(o, "Acc_code", c.Acc_code) ||
        !readString(o, "Code_a", c.Code_a) || !readString(o, "Code_b", c.Code_b) ||
        !readInt32(o, "Tariff_Type", c.Tariff_Type) || !readInt32(o, "Terms", c.Terms) ||
        !readInt32(o, "Acc_ext", c.Acc_ext))
        return false;
    // Three cases: null means no date, a number is a Julian day, and anything else, an absent key
    // included, is refused.
    const QJsonValue day = o.value(QLatin1String("Date"));
    if (day.isNull()) {
        c.Date = DateTime(QDate(), msecs);
    } else if (day.isDouble()) {
        const QDate date = QDate::fromJulianDay(day.toInteger());
        if (!date.isValid()) return false;
        c.Date = DateTime(date, msecs);
    } else {
        return false;
    }
    QString tariff;
    if (!readString(o, "Tariff", tariff)) return false;
    bool ok = false;
    const qlonglong raw = tariff.toLongLong(&ok);
    if (!ok) return false;
    c.Tariff = Money::fromRaw(raw);
    return true;
}

}  // namespace

Result<CallRec> CallSpool::decodeCall(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    CallRec c;
    // Text that does not parse yields a document that is no object, so syntax errors and bad
    // fields end in the same message.
    if (!doc.isObject() || !decodeCallObject(doc.object(), c))
        return Result<CallRec>::failure(QStringLiteral("Not a spooled call record"));
    return c;
}

// The lock goes last, after the file is closed, so that another process cannot take the folder
// while this one still has the file open.
void CallSpool::close() {
    m_file.close();
    m_pending.clear();
    m_seqOfId.clear();
    m_lock.reset();
}

Status CallSpool::open() {
    if (m_station.isEmpty())
        return Status::failure(QStringLiteral("The spool needs a station name"));
    // Starts from nothing, so that calling open again replays the file without counting entries
    // twice. The lock is deliberately not among the things reset here.
    m_file.close();
    m_pending.clear();
    m_seqOfId.clear();
    m_warnings.clear();
    m_nextSeq = 1;
    m_size = 0;
    m_liveBytes = 0;
    if (!QDir().mkpath(m_folder))
        return Status::failure(QStringLiteral("Cannot create the call spool folder %1")
                                   .arg(QDir::toNativeSeparators(m_folder)));
    // A second open on the same object keeps the lock it already holds; trying to take it again
    // would fail against itself.
    if (!m_lock) {
        auto lock = std::make_unique<QLockFile>(m_folder + QStringLiteral("/spool.lock"));
        // Held for as long as the process runs: only a lock whose process is gone is stale.
        lock->setStaleLockTime(0);
        // A wait of 0 makes this return at once instead of blocking while another process runs.
        if (!lock->tryLock(0)) {
            qint64 pid = 0;
            QString host, program;
            lock->getLockInfo(&pid, &host, &program);
            return Status::failure(
                lock->error() == QLockFile::LockFailedError
                    ? QStringLiteral("The call spool %1 is in use by another capture or replay "
                                     "(%2, process %3 on %4)")
                          .arg(QDir::toNativeSeparators(m_folder), program)
                          .arg(pid)
                          .arg(host)
                    : QStringLiteral("Cannot lock the call spool %1")
                          .arg(QDir::toNativeSeparators(m_folder)));
        }
        // Stored only after it was taken, so a failed attempt leaves m_lock null and a later open
        // tries again.
        m_lock = std::move(lock);
    }

    // Stays empty when there is no spool file yet; the loop is then skipped, and reopenForAppend
    // creates the file.
    QByteArray content;
    QFile in(filePath());
    if (in.exists()) {
        if (!in.open(QIODevice::ReadOnly))
            return Status::failure(
                QStringLiteral("Cannot read the call spool %1: %2")
                    .arg(QDir::toNativeSeparators(filePath()), in.errorString()));
        content = in.readAll();
        in.close();
    }

    bool damaged = false;
    qsizetype pos = 0;
    int lineNo = 0;
    while (pos < content.size()) {
        ++lineNo;
        const qsizetype nl = content.indexOf('\n', pos);
        if (nl < 0) {
            // Written up to a crash: the entry it began never reached the disk whole, so
            // push never returned it.
            m_warnings.append(QStringLiteral("Call spool %1: incomplete last line %2 ignored")
                                  .arg(QDir::toNativeSeparators(filePath()))
                                  .arg(lineNo));
            damaged = true;
            break;
        }
        const QByteArray line = content.mid(pos, nl - pos);
        // Moved on before the line is examined, so that an empty or damaged line cannot hold the
        // loop in place.
        pos = nl + 1;
        if (line.isEmpty()) continue;
        // A line that is not JSON gives an empty object and so an empty op. It matches no branch
        // and falls through to the damaged case, with no separate parse check.
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        const QJsonObject o = doc.object();
        const QString op = o.value(QLatin1String("op")).toString();
        bool understood = false;
        if (op == QLatin1String("next")) {
            uint64_t next = 0;
            if (readUInt64Text(o.value(QLatin1String("seq")), next)) {
                // Carries the numbering over a rewrite that left no calls behind. Without it the
                // sequence would start at 1 again and ids would be reused.
                m_nextSeq = std::max(m_nextSeq, next);
                understood = true;
            }
        } else if (op == QLatin1String("call")) {
            uint64_t seq = 0;
            Entry e;
            // All parts must decode before anything is stored, so a bad line leaves no trace in
            // the maps or the byte count. An id that is already pending also makes the line count
            // as damaged, which keeps the index and the map one to one.
            if (readString(o, "id", e.id) && readUInt64Text(o.value(QLatin1String("seq")), seq) &&
                decodeCallObject(o.value(QLatin1String("call")).toObject(), e.call) &&
                decodeDecision(o.value(QLatin1String("store")), e.decision) &&
                !m_seqOfId.contains(e.id)) {
                // The 1 is the LF, which the cut-out line does not include.
                e.bytes = line.size() + 1;
                m_liveBytes += e.bytes;
                // Must come before the entry is moved into the map, since e.id is not usable after
                // the move.
                m_seqOfId.insert(e.id, seq);
                m_pending.emplace(seq, std::move(e));
                // Keeps the next number above the highest seen: with 5 so far and a call numbered
                // 7 it becomes 8.
                m_nextSeq = std::max(m_nextSeq, seq + 1);
                understood = true;
            }
        } else if (op == QLatin1String("number")) {
            QString id;
            int64_t callId = 0;
            if (readString(o, "id", id) &&
                readInt64Text(o.value(QLatin1String("callId")), callId)) {
                const auto it = m_seqOfId.constFind(id);
                // A number line for a call that is no longer pending is valid but changes nothing,
                // so it does not mark the file as damaged.
                if (it != m_seqOfId.cend()) {
                    Entry& entry = m_pending.find(it.value())->second;
                    entry.decision.callId = callId;
                    // The number line belongs to the entry, so its length is added here and taken
                    // off with the rest when the call is done.
                    entry.bytes += line.size() + 1;
                    m_liveBytes += line.size() + 1;
                }
                understood = true;
            }
        } else if (op == QLatin1String("done")) {
            QString id;
            if (readString(o, "id", id)) {
                const auto it = m_seqOfId.constFind(id);
                if (it != m_seqOfId.cend()) {
                    const auto entry = m_pending.find(it.value());
                    // Read before the erase, which destroys the entry and its byte count.
                    m_liveBytes -= entry->second.bytes;
                    m_pending.erase(entry);
                    m_seqOfId.erase(it);
                }
                understood = true;
            }
        }
        if (!understood) {
            m_warnings.append(QStringLiteral("Call spool %1: damaged line %2 ignored")
                                  .arg(QDir::toNativeSeparators(filePath()))
                                  .arg(lineNo));
            damaged = true;
        }
    }
    m_size = content.size();
    // A damaged file is rewritten at once, so that the next entry does not follow a torn line.
    if (damaged) return compact();
    return reopenForAppend();
}

// Takes m_size from the file itself, so after a rewrite or a cut the count starts from the real
// length. Opening for append also creates the file if there is none.
Status CallSpool::reopenForAppend() {
    m_file.close();
    m_file.setFileName(filePath());
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return Status::failure(
            QStringLiteral("Cannot open the call spool %1: %2")
                .arg(QDir::toNativeSeparators(filePath()), m_file.errorString()));
    m_size = m_file.size();
    return {};
}

Status CallSpool::appendLine(const QByteArray& line, bool sync) {
    if (!m_file.isOpen()) return Status::failure(QStringLiteral("The call spool is not open"));
    // Cleared so that an error left from an earlier call is not reported as the reason for this
    // one.
    errno = 0;
    const qint64 written = m_file.write(line);
    // The order matters: flush hands QFile's buffer to the system, and only then can fsync force
    // it to disk. The flush happens even without sync, which is why a later CallSpool::sync needs
    // nothing but fsync.
    const bool ok =
        written == line.size() && m_file.flush() && (!sync || ::fsync(m_file.handle()) == 0);
    if (!ok) {
        // The system's reason ("No space left on device"); QFile may only know that it failed.
        const int reason = errno;
        const QString error =
            QStringLiteral("Cannot write the call spool %1: %2")
                .arg(QDir::toNativeSeparators(filePath()), fileErrorText(m_file, reason));
        // A part of the line may have reached the file: cut it off again so the next line
        // starts clean. Should that fail too, the next open skips the torn line.
        if (written > 0) {
            // Closing first sends out what is still buffered, so the cut comes after the last
            // byte. m_size still holds the length before this line, since it grows only on
            // success. If the cut fails the file stays closed, and later appends are refused until
            // it is opened again.
            m_file.close();
            if (::truncate(QFile::encodeName(filePath()).constData(), m_size) == 0)
                reopenForAppend();
        }
        return Status::failure(error);
    }
    m_size += line.size();
    return {};
}

// The sequence number is used up only once the line is written. After a failure m_nextSeq is
// unchanged, so the next push tries the same number and id.
Result<QString> CallSpool::push(const CallRec& call, const StoreDecision& decision, bool durable) {
    const uint64_t seq = m_nextSeq;
    const QString id = idOf(seq);
    const QByteArray line = entryLine(id, seq, call, decision);
    if (Status s = appendLine(line, durable); !s) return Result<QString>::failure(s.error());
    m_nextSeq = seq + 1;
    // The length of the written line, LF included, is what confirm later takes off the live bytes.
    Entry e{id, call, decision, line.size()};
    m_liveBytes += e.bytes;
    m_seqOfId.insert(id, seq);
    m_pending.emplace(seq, std::move(e));
    return id;
}

// Forces the lines that push with durable false and confirm have only handed to the system. It is
// needed before a caller may rely on such calls surviving a power loss.
Status CallSpool::sync() {
    if (!m_file.isOpen()) return Status::failure(QStringLiteral("The call spool is not open"));
    if (::fsync(m_file.handle()) != 0)
        return Status::failure(QStringLiteral("Cannot write the call spool %1")
                                   .arg(QDir::toNativeSeparators(filePath())));
    return {};
}

QList<SpooledCall> CallSpool::pending() const {
    QList<SpooledCall> out;
    out.reserve(qsizetype(m_pending.size()));
    // The map is ordered by sequence number, which gives push order without sorting. The entries
    // are copied, so the list stays valid while calls are confirmed.
    for (const auto& [seq, e] : m_pending) out.append(SpooledCall{e.id, seq, e.call, e.decision});
    return out;
}

Status CallSpool::renumber(const QString& id, int64_t callId) {
    const auto it = m_seqOfId.constFind(id);
    if (it == m_seqOfId.cend())
        return Status::failure(QStringLiteral("No spooled call has the id %1").arg(id));
    const QByteArray line = numberLine(id, callId);
    // Forced to disk by the default of appendLine. If that fails the entry keeps its old number in
    // memory, and the caller gets the error before using the new one.
    if (Status s = appendLine(line); !s) return s;
    // The lookup needs no check for the end, because an id is added to and removed from the index
    // and the map together.
    Entry& entry = m_pending.find(it.value())->second;
    entry.decision.callId = callId;
    entry.bytes += line.size();
    m_liveBytes += line.size();
    return {};
}

Status CallSpool::confirm(const QString& id) {
    const auto it = m_seqOfId.constFind(id);
    if (it == m_seqOfId.cend())
        return Status::failure(QStringLiteral("No spooled call has the id %1").arg(id));
    const QByteArray line = lineOf(
        QJsonObject{{QStringLiteral("op"), QStringLiteral("done")}, {QStringLiteral("id"), id}});
    // On failure the call stays pending and will be offered again.
    if (Status s = appendLine(line, false); !s) return s;
    const auto entry = m_pending.find(it.value());
    // Lowered before the size test below, which compares the file with what is still live. With
    // the default limit of 1 MiB, a 3 MiB file is rewritten when 1 MiB of it is live but not when
    // 2 MiB is, as 3 is not more than twice 2.
    m_liveBytes -= entry->second.bytes;
    m_pending.erase(entry);
    // Removed last, because the lookup in m_pending above still reads the sequence number through
    // this iterator.
    m_seqOfId.erase(it);
    // Rewrite when nothing is left and the file has grown, or when the file is large and
    // mostly confirmed entries (so a long backlog is not rewritten at every confirmation).
    if ((m_pending.empty() && m_size > m_emptyRewriteLimit) ||
        (m_size > m_compactLimit && m_size > 2 * m_liveBytes)) {
        // The confirmation is on disk already; a failed rewrite only leaves the file longer.
        compact();
    }
    return {};
}

// Builds the whole new content beside the old file, forces it to disk, and only then swaps the
// names. Until the rename the old file is untouched, so an error before that point loses no entry.
Status CallSpool::compact() {
    const QString tmpPath = filePath() + QStringLiteral(".new");
    QFile out(tmpPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return Status::failure(QStringLiteral("Cannot write %1: %2")
                                   .arg(QDir::toNativeSeparators(tmpPath), out.errorString()));
    // Written even when calls follow, so that the number survives their later confirmation and
    // removal.
    QByteArray content =
        "{\"op\":\"next\",\"seq\":\"" + QByteArray::number(qulonglong(m_nextSeq)) + "\"}\n";
    qint64 live = 0;
    // Each entry shrinks to one call line: its decision already holds the latest call number, so
    // earlier number lines are not needed. Its byte count is set to the new length to match.
    for (auto& [seq, e] : m_pending) {
        const QByteArray line = entryLine(e.id, seq, e.call, e.decision);
        e.bytes = line.size();
        live += e.bytes;
        content += line;
    }
    // The fsync must come before the rename; otherwise a power loss could leave the new name on a
    // file whose contents never arrived.
    const bool written =
        out.write(content) == content.size() && out.flush() && ::fsync(out.handle()) == 0;
    out.close();
    if (!written) {
        QFile::remove(tmpPath);
        return Status::failure(
            QStringLiteral("Cannot write %1").arg(QDir::toNativeSeparators(tmpPath)));
    }
    // Closed because an open handle would stay with the old, replaced file and later appends would
    // be lost with it.
    m_file.close();
    // std::rename replaces an existing target in one step, whereas QFile::rename refuses when the
    // target exists.
    if (std::rename(QFile::encodeName(tmpPath).constData(),
                    QFile::encodeName(filePath()).constData()) != 0) {
        QFile::remove(tmpPath);
        // Goes back to the old file, which is still in place, so the spool can go on accepting
        // calls after the failure.
        reopenForAppend();
        return Status::failure(QStringLiteral("Cannot replace the call spool %1")
                                   .arg(QDir::toNativeSeparators(filePath())));
    }
    syncFolder(m_folder);
    m_liveBytes = live;
    // Attaches m_file to the new file and resets m_size to its shorter length.
    return reopenForAppend();
}

}  // namespace quorvane
