// quorvane-cli replay: raw PBX output (a raw journal file of a capture point) fed through the
// capture pipeline into a server again, after a mistake in the call format was corrected.
#pragma once

#include "common/date_time.h"

#include <QString>

#include <optional>

namespace quorvane {

struct ReplayArgs {
    QString rawFile;       // the raw journal file (or any file of PBX output)
    QString dataDir;       // the client data folder: settings file, spool
    QString user;          // user to log in with
    QString passwordFile;  // file holding the password (first line)
    // The moment the receivers take for "now" (the call format may take the date or time of
    // day from it); by default the day of a journal file's name ("YYYYMMDD.raw") at 00:00:00,
    // or the system clock for a file not named so.
    std::optional<DateTime> now;
    bool pms = false;  // also append the calls to the PMS file when the settings link to one
};

// The moment a replay of rawFile takes for "now" when none is given.
DateTime replayClockOf(const QString& rawFile);

// Exit codes: 0 replayed, every call stored; 1 could not start, or calls were kept in the
// spool because the server stopped answering (they go with the next capture or replay).
int runReplay(const ReplayArgs& args);

}  // namespace quorvane
