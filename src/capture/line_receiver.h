// The reading loop the receivers share: bytes are cut into lines in a bounded buffer, bytes fed
// while a handler runs are queued, going on line from a handler drops the rest of the bytes,
// and the finished calls and reports leave through the same handlers. Each receiver decides
// what a line means.
#pragma once

#include "capture_log.h"

#include "common/call_rec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <utility>

namespace quorvane {

// Characters a line buffer may hold; one more empties it.
inline constexpr qsizetype kLineBufferLimit = 4096;

// A call with no number, no duration and no extension: nothing to show or store.
inline bool isEmptyCall(const CallRec& call) {
    return call.Phone.isEmpty() && call.Dur == 0 && call.Ext <= 0;
}

// How the reading loop cuts bytes into lines.
struct LineRules {
    // NUL, LF, CR and SUB each end a line, and every one of them (LF included) is passed on.
    // Otherwise CR alone ends a line, LF is dropped and every other byte belongs to the line.
    bool controlTerminators = false;
    // After an overflow the rest of the line up to its CR is skipped and the line is not
    // passed on: it is no line of its own and its columns are not the printed ones. Otherwise
    // reading goes on into the emptied buffer.
    bool skipOverflowedLine = false;
    // An overflow writes "*** Buffer overflow ***" to the log.
    bool logOverflow = false;
};

class LineReceiver {
public:
    using CallHandler = std::function<void(const CallRec&)>;
    using ReportHandler = std::function<void(const QString&)>;

    virtual ~LineReceiver() = default;

    // A log for the received bytes and the progress lines, or nullptr for none. It receives
    // every byte as it arrives. The log must outlive its use here.
    void setLog(CaptureLog* log) { m_log = log; }
    // Every call to show as the live display row.
    void setDisplayHandler(CallHandler handler) { m_display = std::move(handler); }
    // Every call to be stored.
    void setDeliverHandler(CallHandler handler) { m_deliver = std::move(handler); }
    // One line for every record dropped because its date or time is not a real moment
    // ("Record dropped: invalid date 2015-06-31"). It is called whether or not a log is set;
    // with a log the same line is also written there.
    void setReportHandler(ReportHandler handler) { m_report = std::move(handler); }

    // Runs the reading loop over bytes. A call made from inside a handler while the loop runs
    // (a message box letting events through) does not parse: its bytes are queued and the
    // running loop takes them after the bytes it already has, in arrival order.
    void feed(QByteArrayView bytes);

    // The busy state belongs to the running loop and is always clear when no loop runs.
    bool busy() const { return m_busy; }
    QByteArrayView lineBuffer() const { return m_buffer; }

protected:
    explicit LineReceiver(LineRules rules);
    LineReceiver(const LineReceiver&) = default;
    LineReceiver& operator=(const LineReceiver&) = default;

    // Called for every byte that ends a line by the rules, after the log has it. With CR
    // alone ending lines only CR arrives here, and the line is in the buffer.
    virtual void lineEnded(char terminator) = 0;

    // Going on line: empties the buffer and the queued bytes. Called from a handler, it makes
    // the running loop drop the rest of the bytes it was given; bytes fed afterwards are taken.
    void resetReading();
    // Empties the buffer.
    void clearBuffer();
    // Keeps the buffered text and starts the next line after it (a record of several lines).
    void keepLine() { m_lineStart = m_buffer.size(); }
    // The text since the last kept line.
    QByteArrayView currentLine() const { return QByteArrayView(m_buffer).sliced(m_lineStart); }
    // Moves the buffered line out and empties the buffer, so a handler that goes on line again
    // cannot change it. The view stays valid until the next call.
    QByteArrayView takeLine();

    void logLine(QStringView text);
    // Writes line to the log and hands it to the report handler.
    void report(const QString& line);
    void display(const CallRec& call);
    void deliver(const CallRec& call);

private:
    void process(QByteArrayView bytes);
    bool isTerminator(char c) const;
    void appendRun(const char* begin, const char* end);
    void writeRaw(const char* begin, qsizetype size);

    LineRules m_rules;
    CaptureLog* m_log = nullptr;
    CallHandler m_display;
    CallHandler m_deliver;
    ReportHandler m_report;

    QByteArray m_buffer;        // characters of the current line or record, terminators excluded
    qsizetype m_lineStart = 0;  // where the line after the last kept one begins in m_buffer
    bool m_skipping = false;    // the current line overflowed: its rest is skipped up to CR
    bool m_busy = false;        // the reading loop is running
    QByteArray m_pending;       // bytes fed while the loop was running
    uint64_t m_resets = 0;      // bumped by resetReading(), so a running loop notices it
    QByteArray m_line;          // the line taken out of the buffer
};

}  // namespace quorvane
