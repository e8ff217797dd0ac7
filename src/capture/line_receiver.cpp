// The receivers' shared reading loop.
#include "line_receiver.h"

#include <algorithm>
#include <utility>

namespace quorvane {

// Cuts fed bytes into lines and leaves their meaning to the derived receiver. feed runs process,
// which alternates between buffering a run of text and acting on the terminator after it; bytes
// fed meanwhile wait in m_pending until that pass ends. resetReading bumps m_resets, by which a
// running process sees that its remaining bytes are stale.
LineReceiver::LineReceiver(LineRules rules) : m_rules(rules) {
    m_buffer.reserve(kLineBufferLimit + 1);
}

void LineReceiver::feed(QByteArrayView bytes) {
    if (m_busy) {
        m_pending.append(bytes.data(), bytes.size());
        return;
    }
    // Clears the flag even when a handler throws; left set, it would make every later feed only
    // queue.
    struct BusyScope {
        bool& busy;
        explicit BusyScope(bool& b) : busy(b) { busy = true; }
        ~BusyScope() { busy = false; }
    } scope(m_busy);
    process(bytes);
    while (!m_pending.isEmpty()) {
        // Taken out before processing, since a handler may append to m_pending while these bytes
        // are being read.
        const QByteArray next = std::exchange(m_pending, QByteArray());
        process(next);
    }
}

void LineReceiver::resetReading() {
    clearBuffer();
    m_skipping = false;
    m_pending.clear();
    ++m_resets;
}

void LineReceiver::clearBuffer() {
    m_buffer.truncate(0);
    m_lineStart = 0;
}

QByteArrayView LineReceiver::takeLine() {
    std::swap(m_line, m_buffer);
    clearBuffer();
    return m_line;
}

bool LineReceiver::isTerminator(char c) const {
    if (!m_rules.controlTerminators) return c == '\r' || c == '\n';
    // NUL, LF, CR and SUB.
    constexpr uint32_t kMask = (1u << 0) | (1u << 10) | (1u << 13) | (1u << 26);
    const auto u = static_cast<unsigned char>(c);
    // The range test keeps the shift within the 32-bit mask, and the unsigned value keeps bytes
    // above 127 from turning negative.
    return u <= 26 && ((kMask >> u) & 1u) != 0;
}

void LineReceiver::process(QByteArrayView bytes) {
    const uint64_t resets = m_resets;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* q = p;
        while (q < end && !isTerminator(*q)) ++q;
        if (q != p) appendRun(p, q);
        if (q == end) return;
        writeRaw(q, 1);
        p = q + 1;
        if (!m_rules.controlTerminators) {
            if (*q == '\n') continue;
            // This CR ends an overflowed line: skipping stops here and lineEnded is not called.
            if (std::exchange(m_skipping, false)) {
                clearBuffer();
                continue;
            }
        }
        lineEnded(*q);
        // A handler went on line again: the rest of these bytes came before that.
        if (m_resets != resets) return;
    }
}

void LineReceiver::appendRun(const char* p, const char* end) {
    while (p < end) {
        if (m_skipping) {
            writeRaw(p, end - p);
            return;
        }
        // The character that takes the buffer past the limit empties it.
        const qsizetype room = kLineBufferLimit + 1 - m_buffer.size();
        // At least 1, as the buffer never enters here above the limit. A run of 5000 into an empty
        // buffer appends 4097, empties it, and leaves 903 to be buffered or skipped.
        const qsizetype n = std::min<qsizetype>(end - p, room);
        writeRaw(p, n);
        m_buffer.append(p, n);
        p += n;
        if (m_buffer.size() > kLineBufferLimit) {
            if (m_rules.logOverflow) logLine(u"*** Buffer overflow ***");
            clearBuffer();
            m_skipping = m_rules.skipOverflowedLine;
        }
    }
}

void LineReceiver::writeRaw(const char* begin, qsizetype size) {
    if (m_log) m_log->writeRaw(QByteArrayView(begin, size));
}

void LineReceiver::logLine(QStringView text) {
    if (m_log) m_log->writeLine(text);
}

void LineReceiver::report(const QString& line) {
    logLine(line);
    if (m_report) m_report(line);
}

void LineReceiver::display(const CallRec& call) {
    if (m_display) m_display(call);
}

void LineReceiver::deliver(const CallRec& call) {
    if (m_deliver) m_deliver(call);
}

}  // namespace quorvane
