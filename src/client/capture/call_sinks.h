// The call sinks: what happens to a call the receiver delivered, once it has passed the filters
// and was costed. The pipeline hands every call to its sinks in order: the store (which gives
// the call its number), the PMS file, the capture log and the printer. Each sink has its own
// rule for a write that fails, so one full disk or one missing share never stops the others:
//
//   store        the call is kept in memory when the spool cannot be written and sent to the
//                server straight away; the spool takes it again as soon as it can be written
//   PMS file     the row is kept in the PMS backlog (a file beside the spool, and memory) and
//                written, in order, before any newer row once the file can be written again
//   capture log  the line is lost (the call itself is kept by the store)
//   printer      the line is lost
//
// Every sink reports a failure once when it begins and once when it ends, never per call.
#pragma once

#include "call_store.h"

#include "capture/pms_export.h"
#include "common/call_rec.h"
#include "common/money.h"
#include "common/result.h"

#include <QFile>
#include <QList>
#include <QString>

#include <functional>
#include <utility>

namespace quorvane {

class CaptureReporter;

// A call on its way through the sinks.
struct DeliveredCall {
    const CallRec& call;
    QString storedPhone;         // Calls.Phone
    Money cost;                  // 0 without costing rules
    QString areaName;            // the key's English name (national and international calls)
    bool fixedReceiver = false;  // the receiver reports condition codes and access codes
    qint64 callId = 0;           // the number the store gave it; 0 while no store took it
};

// A fault that is reported when it begins and when it ends, not at every call.
class FaultNotice {
public:
    FaultNotice(CaptureReporter& reporter, QString subject);
    // The write failed: the first failure is reported as an error with its reason.
    void failed(const QString& reason);
    // The write succeeded: after a failure, a note that it works again (with extra, if any).
    void succeeded(const QString& extra = {});
    bool active() const { return m_active; }
    const QString& lastReason() const { return m_reason; }

private:
    CaptureReporter& m_reporter;
    QString m_subject;
    bool m_active = false;
    QString m_reason;
};

class CallSink {
public:
    virtual ~CallSink() = default;
    // Going on line: a failure keeps capture off line (the reason names the sink's file).
    virtual Status open() { return {}; }
    virtual void close() {}
    virtual void take(DeliveredCall& call) = 0;
    // Writes what was held back; called after every burst of bytes and by the retry timer.
    virtual void retry() {}
    // Calls or rows held back, waiting to be written.
    virtual qsizetype heldBack() const { return 0; }
    // A write has failed and has not succeeded since.
    virtual bool failing() const { return false; }
};

// The store: numbers the call and spools it for the server (see CallStore).
class StoreSink final : public CallSink {
public:
    StoreSink(CallStore& store, CaptureReporter& reporter, QString window);
    void take(DeliveredCall& call) override;
    qsizetype heldBack() const override { return m_store.unspooledCount(); }
    bool failing() const override { return m_notice.active(); }
    // After a flush: whether the spool can be written again.
    void spoolState(const QString& error);

private:
    CallStore& m_store;
    FaultNotice m_notice;
};

// The PMS file "CallsLog.DBF", with the backlog of rows that could not be written.
class PmsSink final : public CallSink {
public:
    // backlogPath is the backlog file (in the spool folder); costShown is called with the
    // cost of every call written (the start/end receiver shows it).
    PmsSink(PmsExportFile& file, QString folder, QString backlogPath, CaptureReporter& reporter,
            std::function<void(Money)> costShown = {});
    // Opens the PMS file and reads the backlog a previous run left.
    Status open() override;
    void close() override;
    void take(DeliveredCall& call) override;
    void retry() override;
    qsizetype heldBack() const override { return m_backlog.size(); }
    bool failing() const override { return m_notice.active(); }
    // The rows held back, for the sink that replaces this one (going on line again): they
    // come first, also when the backlog file could not be written.
    QList<PmsCallRow> takeBacklog() { return std::exchange(m_backlog, {}); }
    void adoptBacklog(QList<PmsCallRow> rows) { m_backlog = std::move(rows); }

    // The backlog file's line of a row and back.
    static QByteArray encodeRow(const PmsCallRow& row);
    static Result<PmsCallRow> decodeRow(const QByteArray& line);

private:
    // Writes the backlog in order; stops at the first row that fails.
    void writeBacklog();
    // Rewrites the backlog file with what is held back (removed when empty).
    void saveBacklog();

    PmsExportFile& m_file;
    QString m_folder;
    QString m_backlogPath;
    CaptureReporter& m_reporter;
    std::function<void(Money)> m_costShown;
    FaultNotice m_notice;
    QList<PmsCallRow> m_backlog;
    bool m_backlogSaveReported = false;
};

// An append-only text file with one line per call: the capture log ("  Ext :...") or the
// printer device.
class LineSink final : public CallSink {
public:
    using Format = std::function<QByteArray(const DeliveredCall&)>;
    // header is written when the file is opened, footer when it is closed (the printer's).
    LineSink(QString path, QString what, Format format, CaptureReporter& reporter,
             QByteArray header = {}, QByteArray footer = {});
    Status open() override;
    void close() override;
    void take(DeliveredCall& call) override;
    bool failing() const override { return m_notice.active(); }
    qsizetype linesLost() const { return m_lost; }

private:
    bool write(const QByteArray& bytes);

    QString m_path;
    QString m_what;
    Format m_format;
    QByteArray m_header;
    QByteArray m_footer;
    QFile m_file;
    FaultNotice m_notice;
    qsizetype m_lost = 0;
    int m_error = 0;  // errno of the last failed write
};

}  // namespace quorvane
