// The call spool: a durable first-in first-out queue of calls waiting to be stored by the
// server. A call is written here, and forced to disk, before anything else is done with it,
// and leaves only when the server has confirmed its insert, so calls received while the
// server or its database cannot be reached survive until they can be sent, also across a
// restart of the client.
//
// File "<folder>/calls.spool", UTF-8, one JSON object per line, each line ending in LF:
//   {"op":"next","seq":N}        first line after a rewrite: the next sequence number
//   {"op":"call","id":ID,"seq":N,"call":{...},"store":{...}}   a spooled call
//   {"op":"number","id":ID,"callId":N}   the call number the entry is stored under from now on
//   {"op":"done","id":ID}        the call with that id was stored
// ID is the capture station name, "-", and the sequence number (20 digits), so it is unique
// per station and never reused, also after a restart. The call object holds every field of
// the call record: numbers as JSON integers, texts as strings, "Tariff" as the decimal text
// of its raw ten-thousandths (exact), "Date" as the Julian day number (null for no date) and
// "Msecs" as the milliseconds since midnight.
//
// "store" holds what the pipeline decided when it spooled the call: the call number
// ("callId", decimal text), the number as stored ("phone") and whether the receiver reports
// condition codes and access-code owners ("fixed").
//
// Lines are only ever appended. A call line (unless the caller syncs a burst itself) and a
// number line are forced to disk before the call returns; a done line is only written (a done line
// lost in a crash makes the call be offered again, and the store recognises a call it already
// holds). The file is rewritten (into a new file that then replaces it by rename, so a crash at any
// point leaves either the old or the new file whole) when nothing is pending any more, or when it
// has grown past the compaction limit and is mostly confirmed entries.
#pragma once

#include "common/call_rec.h"
#include "common/result.h"

#include <QByteArray>
#include <QFile>
#include <QLockFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>

namespace quorvane {

// What the pipeline decided about a call when it spooled it, kept with the call so that a
// replay after a restart stores the same row.
struct StoreDecision {
    int64_t callId = 0;          // Calls.Call_id the call is stored under
    QString storedPhone;         // Calls.Phone
    bool fixedReceiver = false;  // Con_Code and Acc_ext are written
    bool operator==(const StoreDecision&) const = default;
};

struct SpooledCall {
    QString id;
    uint64_t sequence = 0;
    CallRec call;
    StoreDecision decision;
};

class CallSpool {
public:
    static constexpr qint64 kDefaultCompactLimit = 1024 * 1024;
    // An emptied spool is rewritten (to its one "next" line) once it has grown past this.
    static constexpr qint64 kEmptyRewriteLimit = 64 * 1024;

    // station names this capture point in the ids; it must not be empty.
    CallSpool(QString folder, QString station);
    CallSpool(const CallSpool&) = delete;
    CallSpool& operator=(const CallSpool&) = delete;

    // Creates the folder and reads the spool file when there is one. A damaged line (a torn
    // last line left by a crash during a write, or a line that is not an entry) is skipped and
    // reported in warnings(); the entries around it are kept and the file is rewritten without
    // it. The folder is locked for this object's life ("spool.lock", left by a process that
    // ended being taken over): a second capture or replay on the same data folder would write
    // and confirm the same entries. Fails when another running process holds the folder, or
    // when the folder or the file cannot be created, read or written.
    Status open();
    bool isOpen() const { return m_file.isOpen(); }
    // Closes the file and lets the folder go (as the end of the process would).
    void close();

    // Appends call and forces it to disk; returns its id. With durable false the line is only
    // handed to the operating system, and sync() forces it (and every line before it) to disk
    // later: a burst of calls then costs one forced write.
    Result<QString> push(const CallRec& call, const StoreDecision& decision = {},
                         bool durable = true);
    // Forces every line written so far to disk.
    Status sync();
    // Changes the call number of a pending entry (the number was taken by another capture
    // point) and forces that to disk before the caller stores the call under it.
    Status renumber(const QString& id, int64_t callId);
    // The calls not yet confirmed, in push order.
    QList<SpooledCall> pending() const;
    qsizetype pendingCount() const { return qsizetype(m_pending.size()); }
    // Marks the call with id as stored. The line is written but not forced to disk (see the
    // file comment). An id that is not pending is an error.
    Status confirm(const QString& id);

    // Problems found while opening (damaged lines skipped).
    const QStringList& warnings() const { return m_warnings; }
    QString filePath() const;
    qint64 fileSize() const { return m_size; }
    // Size past which a file that is mostly confirmed entries is rewritten.
    void setCompactLimit(qint64 bytes) { m_compactLimit = bytes; }
    // Size past which an emptied file is rewritten.
    void setEmptyRewriteLimit(qint64 bytes) { m_emptyRewriteLimit = bytes; }
    // Rewrites the file with the pending entries only.
    Status compact();

    // The line format of one call record, exposed for tests and tools.
    static QByteArray encodeCall(const CallRec& call);
    static Result<CallRec> decodeCall(const QByteArray& json);

private:
    struct Entry {
        QString id;
        CallRec call;
        StoreDecision decision;
        qint64 bytes = 0;  // length of its lines in the file
    };
    Status appendLine(const QByteArray& line, bool sync = true);
    Status reopenForAppend();
    QString idOf(uint64_t seq) const;

    QString m_folder;
    QString m_station;
    std::unique_ptr<QLockFile> m_lock;  // held from the first successful open
    QFile m_file;
    std::map<uint64_t, Entry> m_pending;  // by sequence: push order
    QHash<QString, uint64_t> m_seqOfId;
    uint64_t m_nextSeq = 1;
    qint64 m_size = 0;       // bytes in the file
    qint64 m_liveBytes = 0;  // bytes of the pending entries' lines
    qint64 m_compactLimit = kDefaultCompactLimit;
    qint64 m_emptyRewriteLimit = kEmptyRewriteLimit;
    QStringList m_warnings;
};

}  // namespace quorvane
