/*
 * Cuts PBX output into records and sends them over a Link, keeping count in a SendReport. The run
 * opens the link itself, waits for each record's due time, and writes the record in pieces no
 * larger than what the current connection may still carry. Every way out of the run returns the
 * report, with complete set only after the last repetition.
 */
#include "sender.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorvane::pbxsim {

namespace {

// A receiver that has just been cut off may take a moment to listen again.
constexpr int kReopenAttempts = 40;
// Pauses fall only between attempts, so 40 attempts wait 39 times 250 ms, about 9.75 seconds, plus
// the time open() itself takes.
constexpr auto kReopenPause = std::chrono::milliseconds(250);

}  // namespace

QList<QByteArray> splitRecords(const QByteArray& text) {
    QList<QByteArray> out;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR before an LF does not end the record, which keeps the pair together: "A\r\nB\rC"
        // gives "A\r\n", "B\r" and "C".
        const bool ends = c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'));
        if (ends) {
            out.append(text.mid(begin, i + 1 - begin));
            begin = i + 1;
        }
    }
    if (begin < text.size()) out.append(text.mid(begin));
    return out;
}

QString SendReport::summary() const {
    QString line = QStringLiteral("quorvane-pbxsim: sent %1 bytes, %2 records over %3 connection%4")
                       .arg(bytes)
                       .arg(records)
                       .arg(connections)
                       .arg(connections == 1 ? QString() : QStringLiteral("s"));
    if (!complete) line += QStringLiteral("; stopped: ") + error;
    return line;
}

SendReport sendRecords(Link& link, const QList<QByteArray>& records, const Options& options) {
    using Clock = std::chrono::steady_clock;
    SendReport report;
    if (Status s = link.open(); !s) {
        report.error = s.error();
        return report;
    }
    report.connections = 1;
    int64_t connectionBytes = 0;

    // Called when the open link has carried its allowance: closes it and, when asked, opens
    // it again. False when the run stops.
    auto cut = [&]() -> bool {
        link.close();
        if (!options.reconnect) {
            report.error = QStringLiteral("link cut after %1 bytes").arg(connectionBytes);
            return false;
        }
        Status s;
        for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kReopenPause);
            s = link.open();
            if (s) break;
        }
        if (!s) {
            report.error = s.error();
            return false;
        }
        ++report.connections;
        connectionBytes = 0;
        return true;
    };

    const Clock::time_point start = Clock::now();
    int64_t index = 0;  // records begun, over all repetitions
    for (int round = 0; round < options.repeat; ++round) {
        for (const QByteArray& record : records) {
            if (options.rate > 0) {
                // Due times count from the start, not from the previous record, so delays do not
                // add up: at rate 4, index 8 is due after 2 seconds. Late records go out at once
                // until the pace is caught up.
                const auto due =
                    start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(double(index) / options.rate));
                std::this_thread::sleep_until(due);
            }
            ++index;
            qsizetype offset = 0;
            while (offset < record.size()) {
                // Checked only when more bytes are waiting, so a run that ends exactly on the
                // allowance completes without a cut. With an allowance of 10 and reconnect, a
                // 25-byte record goes out as 10, 10 and 5 over three connections.
                if (options.cutAfterBytes > 0 && connectionBytes >= options.cutAfterBytes &&
                    !cut()) {
                    return report;
                }
                qsizetype piece = record.size() - offset;
                if (options.cutAfterBytes > 0)
                    piece = qsizetype(
                        std::min<int64_t>(piece, options.cutAfterBytes - connectionBytes));
                if (Status s = link.write(QByteArrayView(record).sliced(offset, piece)); !s) {
                    report.error = s.error();
                    link.close();
                    return report;
                }
                offset += piece;
                connectionBytes += piece;
                report.bytes += piece;
            }
            ++report.records;
        }
    }
    link.close();
    report.complete = true;
    return report;
}

}  // namespace quorvane::pbxsim
