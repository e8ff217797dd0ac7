// CapturePipeline: everything around the receivers that is not decoding. Going on line (the
// printer header, the load step, the port step) and off line, the raw journal of every byte
// received, the receiver chosen by the "PBX" setting, and the way of every finished call: the
// live display, the filters, the cost, then the call sinks in order (the store, which numbers
// and spools it so that no call is lost while the server cannot be reached, the PMS file, the
// capture log and the printer; see call_sinks.h for what each does when its write fails). The
// port is given to the pipeline; tests feed it bytes. No widgets: the window client shows the
// live list and the boxes, the headless capture writes log lines instead.
#pragma once

#include "call_sinks.h"
#include "call_store.h"
#include "capture_link.h"
#include "live_rows.h"

#include "capture/call_spool.h"
#include "capture/capture_log.h"
#include "capture/event_receiver.h"
#include "capture/fixed_receiver.h"
#include "capture/line_receiver.h"
#include "capture/start_end_receiver.h"
#include "capture/pms_export.h"
#include "capture/port/capture_port.h"
#include "capture/raw_journal.h"
#include "common/date_time.h"
#include "common/language.h"
#include "common/setup_data.h"
#include "tariff/costing.h"
#include "tariff/tariff_keys.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace quorvane {

// Where the pipeline's messages go: error and information boxes in the window client, log
// lines in the headless capture. note() is a line for the client's log only.
class CaptureReporter {
public:
    virtual ~CaptureReporter() = default;
    virtual void error(const QString& text) = 0;
    virtual void info(const QString& text) = 0;
    virtual void note(const QString& text) = 0;
};

struct CaptureOptions {
    QString dataDir;  // the client's data folder (with its final separator)
    QString station;  // this capture point's name in spool ids (the host name by default)
    // The program was started with "Log": the receivers write the diagnostic log "PBX.Tx11t".
    bool diagnosticLog = false;
    QString printerDevice = QStringLiteral("/dev/lp0");
    SerialDeviceMap serialDevices;
    // The capture log file (the client's log, "QuorvaneClient.LOG" in the data folder); empty
    // for none.
    QString captureLogPath;
    // The day as the system's short date text, for the capture log line.
    std::function<QString(QDate)> shortDate;
    Language language = Language::English;
    // How long a lost server is left alone before the next attempt to store (milliseconds).
    int retryIntervalMs = 3000;
};

// The receiver the "PBX" setting chooses.
enum class ReceiverKind {
    FixedPosition = 1,  // a record in fixed columns (every value but 2 and 3)
    EventStyle = 2,     // lines of events that open and close a call
    StartEnd = 3,       // a start record and an end record per call
};

// The state of a capture point at a moment: what the status bar and the status line show.
struct CaptureHealth {
    bool onLine = false;
    QDateTime lastCall;           // when the last call was received; null before the first
    qsizetype spooled = 0;        // calls not yet stored by the server
    qsizetype unspooled = 0;      // of those, kept in memory: the spool could not take them
    bool serverDown = false;      // the server cannot be reached
    bool pmsLinked = false;       // calls go to a PMS file
    bool pmsFailing = false;      // the PMS file cannot be written
    qsizetype pmsBacklog = 0;     // PMS rows waiting to be written
    bool journalFailing = false;  // the raw journal cannot be written
    qint64 dataFreeBytes = -1;    // free space where the journal and the spool are; -1 unknown
};

class CapturePipeline : public QObject {
    Q_OBJECT
public:
    // settings is the process's settings record; it must outlive the pipeline (the receivers
    // read it at every record).
    // port is the PBX's port; without one (a replay) going on line fails.
    CapturePipeline(TSetupDataRec& settings, CaptureLink& link, CaptureReporter& reporter,
                    CaptureOptions options, std::unique_ptr<CapturePort> port, Clock clock = {});
    ~CapturePipeline() override;

    // Goes on line with the receiver the "PBX" setting names. false when it stays off line
    // (the reason was reported).
    bool goOnLine();
    // Goes off line (the On/Off password, where one is set, is the caller's to ask). Called
    // while the reading loop is suspended in a message box, the stop is deferred until the
    // loop has returned.
    void goOffLine();
    bool isOnLine() const { return m_onLine; }
    bool offLinePending() const { return m_offLinePending; }

    // nullptr when the pipeline was made without a port.
    CapturePort* port() { return m_port.get(); }
    // Whether the live list is shown: while it is hidden, calls do not enter its rows.
    void setLiveListShown(bool shown) { m_liveShown = shown; }
    const LiveCallRows& liveRows() const { return m_liveRows; }
    LiveCallRows& liveRows() { return m_liveRows; }
    // The call store of the running receiver; nullptr while off line.
    const CallStore* store() const { return m_store.get(); }
    // Calls spooled and not yet confirmed by the server. They go on being sent after going off
    // line until none is left.
    qsizetype spooledCount() const;
    // The running (or last) receiver's name: "FormReceiver", "FormReceiver2", "FormReceiver3".
    QString receiverName() const;
    ReceiverKind receiverKind() const { return m_kind; }
    // Bytes the running receiver holds of a line not yet ended (bounded by its line buffer).
    qsizetype bufferedBytes() const { return m_receiver ? m_receiver->lineBuffer().size() : 0; }
    // The capture point's state now.
    CaptureHealth health() const;
    // Sends the spooled calls now (also done after every burst of received bytes and by the
    // retry timer while the server cannot be reached).
    void flushStore();
    // The tariff keys changed on the server (codes, prices, groups): the receivers' key list is
    // read again before the next bytes are decoded, so the next call is classified and priced
    // with the keys as stored. Going on line reads them anyway. When they cannot be read, the
    // keys in memory stay and the next bytes try again.
    void reloadKeys() { m_keysStale = true; }
    // The costing rules changed on the server: they are read again before the next bytes are
    // decoded, so the next call is costed by the rules as stored.
    void reloadRules() { m_rulesStale = true; }
    bool keysStale() const { return m_keysStale; }
    const TariffKeyList& keys() const { return m_keys; }

    // What a replay did.
    struct ReplayReport {
        int stored = 0;               // calls that passed the filters and were spooled to store
        int alreadyStored = 0;        // calls Calls already held, left alone
        qsizetype kept = 0;           // calls still in the spool: the server stopped answering
        bool incompleteTail = false;  // the bytes ended inside a record or an open call
    };
    // Feeds raw PBX output (a raw journal file, after the call format was corrected) through
    // the receiver the "PBX" setting names, as if it arrived on the port: the same load step,
    // filters, numbering, spool and store, PMS export and capture log (each as the settings
    // and options say), without the port and without writing the raw journal again. A call
    // that Calls already holds (same day, minute, extension, trunk, duration, type and stored
    // number) is not stored again, counted so that calls repeated in the output are kept as
    // often as they occur; replaying the same output twice stores nothing the second time.
    // Fails when it cannot start (the reason was reported too) or when the server stopped
    // answering while it was checking for stored calls; the calls given to the store before
    // then stay in the spool and are sent by the next capture or replay.
    Result<ReplayReport> replay(QByteArrayView raw);

    // The pieces of going on line and of a call, for tests and tools.
    // The receiver kind of a "PBX" value.
    static ReceiverKind receiverKindOf(int32_t pbx);
    // "  Ext :..." capture log line.
    static QString captureLogLine(const CallRec& call, Money cost,
                                  const std::function<QString(QDate)>& shortDate);
    // The printed line of a call under the printer header.
    static QString printerLine(const CallRec& call);
    // Whether the filters let a call through to be stored.
    static bool passesFilters(const CallRec& call, const TSetupDataRec& settings);
    // The cost as currency text (two decimals, rounded half away from zero).
    static QString currencyText(Money cost);

signals:
    // A call for the live list (every decoded call, before the filters).
    void callDisplayed(const CallRec& call);
    // A call was spooled to be stored (after the filters), with its call number.
    void callDelivered(const CallRec& call, qint64 callId);
    void onLineChanged(bool onLine);
    // The server could not be reached (true) or answers again (false).
    void linkStateChanged(bool down);
    // Every spooled call has been stored (also after going off line, while calls kept during
    // a server outage were still being sent).
    void drained();

private:
    class LinkDataAccess;
    // Going on line, with the port or (replaying) without it.
    bool start(bool withPort);
    void onBytes(const QByteArray& bytes);
    // Whether a replayed call is one Calls already holds (counted off when it is).
    Result<bool> replayedCallStored(const CallRec& call, const QString& storedPhone);
    void onLinkLost();
    // The way of a call that passed the receiver: the filters, the replay's check, the cost,
    // then every sink in order.
    void deliverCall(const CallRec& call);
    // The English key name the PMS file shows for national and international calls.
    QString areaNameOf(const CallRec& call) const;
    // The list of sinks of this going on line, in the order a call visits them.
    void makeSinks();
    // The retry timer and every burst: the store's flush, then what the sinks held back.
    void retryHeldBack();
    // Keeps the retry timer running while anything waits to be stored or written.
    void updateRetryTimer();
    Status loadStep(ReceiverKind kind);
    // Reads the key list of the running receiver kind into m_keys (which the receivers hold).
    Status readKeys(RemoteData& remote);
    // reloadKeys() asked for it: the keys read again and the costing's cached key groups
    // forgotten.
    void refreshKeys();
    Status portStep(ReceiverKind kind);
    // Going off line: closeAll and, when it was on line, the notification.
    void stop();
    // Closes the port, the files and the datasets and stops the retries.
    void closeAll();
    void reportFlush(const FlushReport& report);
    QString errorPrefix() const;
    // The cost of a call (0 without costing rules or when costing fails).
    Money costOf(const CallRec& call);

    TSetupDataRec& m_settings;
    CaptureLink& m_link;
    CaptureReporter& m_reporter;
    CaptureOptions m_options;
    Clock m_clock;

    std::unique_ptr<CapturePort> m_port;
    std::unique_ptr<LinkDataAccess> m_data;
    std::unique_ptr<CostingEngine> m_costing;
    TariffKeyList m_keys;
    AccessCodeTable m_accessCodes;
    // Each receiver is made at its first going on line and kept for the program's life (the
    // fixed-position receiver's held start record lives that long).
    std::unique_ptr<FixedReceiver> m_fixed;
    std::unique_ptr<EventReceiver> m_event;
    std::unique_ptr<StartEndReceiver> m_startEnd;
    LineReceiver* m_receiver = nullptr;  // the running one
    ReceiverKind m_kind = ReceiverKind::FixedPosition;
    CallSpool m_spool;
    std::unique_ptr<CallStore> m_store;
    RawJournal m_journal;
    FileCaptureLog m_diagnostic;
    PmsExportFile m_pms;
    // The sinks of the current going on line, in the order a call visits them.
    std::unique_ptr<StoreSink> m_storeSink;
    std::unique_ptr<PmsSink> m_pmsSink;
    std::unique_ptr<LineSink> m_captureLogSink;
    std::unique_ptr<LineSink> m_printerSink;
    std::vector<CallSink*> m_sinks;
    QDateTime m_lastCall;
    LiveCallRows m_liveRows;
    QTimer m_retry;

    bool m_liveShown = true;
    bool m_onLine = false;
    bool m_offLinePending = false;
    bool m_linkLostPending = false;
    bool m_flushing = false;
    bool m_linkReported = false;
    bool m_journalReported = false;
    bool m_costingReady = false;
    bool m_costReported = false;
    bool m_keysStale = false;
    bool m_rulesStale = false;
    bool m_keysReported = false;

    // Replaying: no port, no raw journal; calls already stored are left out.
    bool m_replaying = false;
    QString m_replayError;
    ReplayReport m_replayReport;
    // Stored copies of a call still to be matched by replayed ones, by its criteria.
    QHash<QString, qint64> m_replayStoredCopies;
};

}  // namespace quorvane
