// Sends records over a link at a pace, cutting and reopening the link when asked to.
#pragma once

#include "link.h"
#include "options.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>

namespace quorvane::pbxsim {

// Splits PBX output into records: each ends after its LF, after a CR that no LF follows, or at
// the end of the text. Joined again they give the text back exactly.
QList<QByteArray> splitRecords(const QByteArray& text);

struct SendReport {
    bool complete = false;  // every byte of every repetition was sent
    int64_t bytes = 0;      // bytes written to the link
    int64_t records = 0;    // records whose last byte was written
    int connections = 0;    // times the link was opened
    QString error;          // why the run stopped early

    // The summary line: bytes and records sent, and how the run ended.
    QString summary() const;
};

// Opens the link, sends the records options.repeat times at options.rate records a second and
// closes it. With options.cutAfterBytes every opening of the link carries at most that many
// bytes; then the link is closed, and with options.reconnect opened again to go on with the
// next byte, otherwise the run stops there.
SendReport sendRecords(Link& link, const QList<QByteArray>& records, const Options& options);

}  // namespace quorvane::pbxsim
