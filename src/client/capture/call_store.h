// CallStore: stores captured calls in table Calls through the receiver's Calls_ provider,
// never losing one and never storing one twice.
//
// deliver() numbers a call (the last call number + 1) and writes it to the call spool, forced
// to disk, before anything is sent. flush() sends what the spool holds, in order, in batches
// of inserts applied as one delta; a call leaves the spool once the server has confirmed it.
// When the server cannot be reached the calls stay in the spool and flush() reports the link
// as down; the next flush (after a reconnect) sends them, also after a restart of the client.
//
// A call whose insert is refused is looked at singly: when Calls already holds that very call
// under its number (an earlier insert whose answer was lost), it counts as stored; when another
// capture point took the number, the call gets the server's largest number + 1 (written to the
// spool first) and is sent again; any other refusal is final: the call is kept in the
// rejected-calls file beside the spool with the server's reason, and reported.
//
// When the spool cannot be written (a full disk, a failing device), a delivered call is still
// numbered and kept, in memory, after every spooled call; flush() sends those calls too, and
// moves them into the spool, in order, as soon as it can be written again. Only the calls kept
// in memory are lost when the program ends before either happened.
#pragma once

#include "calls_row.h"
#include "capture_link.h"

#include "capture/call_spool.h"
#include "client/client_data_set.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvane {

struct FlushReport {
    int stored = 0;         // calls the server took in this flush
    int alreadyStored = 0;  // calls found already stored under their number
    int renumbered = 0;     // calls that had to take a new number
    QStringList rejected;   // reasons of calls refused for good (kept in the rejected file)
    bool linkDown = false;  // the server could not be reached; the rest stays spooled
    QString linkError;
    // The spool could not be written or forced to disk; the calls were sent all the same.
    QString spoolError;
};

class CallStore {
public:
    static constexpr int kBatchSize = 200;
    static constexpr int kMaxRenumbering = 50;

    // link and spool must outlive the store. providerName is the receiver's Calls_ provider.
    CallStore(CaptureLink& link, CallSpool& spool, QString providerName);

    // Opens Calls_ (its fields only: storing never needs the stored rows) and takes the last
    // call number: the server's largest Call_id, or a larger number already given to a call
    // in the spool. Fails with the server's or the transport's error.
    Status open();
    void close();
    bool isOpen() const { return m_open; }

    int64_t lastCallId() const { return m_lastCallId; }

    // Numbers call and spools it; answers its id. The spool line reaches the disk at the latest
    // when flush() begins (one forced write for a burst of calls), and always before it is
    // sent. When the spool cannot take it (or calls kept in memory still wait for it), the call
    // is kept in memory instead and spoolError() says why.
    QString deliver(const CallRec& call, const QString& storedPhone, bool fixedReceiver);

    // Sends the spooled calls (see the class comment). Reconnects first when the link was down.
    FlushReport flush();

    bool linkDown() const { return m_linkDown; }
    // Calls not yet stored: in the spool and in memory.
    qsizetype pendingCount() const { return m_spool.pendingCount() + m_unspooled.size(); }
    // Calls kept in memory because the spool could not take them.
    qsizetype unspooledCount() const { return m_unspooled.size(); }
    // Why the spool could not be written; empty while it can.
    const QString& spoolError() const { return m_spoolError; }
    // Moves the calls kept in memory into the spool, in order, while it takes them.
    void spoolUnspooled();
    // Hands the calls kept in memory to the store that replaces this one (going on line again).
    QList<SpooledCall> takeUnspooled();
    void adoptUnspooled(QList<SpooledCall> calls);
    // File of calls refused for good: one JSON line each with the reason.
    QString rejectedFilePath() const;

private:
    enum class One { Stored, AlreadyStored, Rejected, LinkDown };
    // Opens Calls_ on the current connection.
    Status openCalls(RemoteData& remote);
    Status reconnectIfDown();
    // The batch as one delta; false when it has to go singly.
    bool sendBatch(RemoteData& remote, const QList<SpooledCall>& batch, FlushReport& report);
    One storeOne(RemoteData& remote, SpooledCall entry, FlushReport& report);
    void setLinkDown(const QString& error, FlushReport& report);
    Status keepRejected(const SpooledCall& entry, const QString& reason);
    // The call with id was stored (or kept as rejected): it leaves the spool or memory.
    void settle(const QString& id);
    // Gives a pending call a new number, on disk first when it is in the spool.
    Status renumberEntry(const QString& id, int64_t callId);

    CaptureLink& m_link;
    CallSpool& m_spool;
    QString m_provider;
    ClientDataSet m_calls;
    bool m_open = false;
    bool m_linkDown = false;
    int64_t m_lastCallId = 0;
    // Calls whose last insert got no answer: they are checked one by one on the next flush.
    QSet<QString> m_uncertain;
    // Calls the spool could not take, in delivery order, after every spooled call.
    QList<SpooledCall> m_unspooled;
    uint64_t m_memorySeq = 0;
    QString m_spoolError;
};

}  // namespace quorvane
