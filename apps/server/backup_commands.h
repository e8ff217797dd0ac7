// QuorvaneSvr --backup-now, --list-backups YYYYMM and --restore YYYYMM --set N: backup and restore
// of the data folder's database without serving it.
#pragma once

#include "command_line.h"

namespace quorvane {

// Runs the backup command the command line names; answers the exit status (0 success, 1 failure,
// 2 refused). Results go to standard output, errors to standard error and the server log.
int runBackupCommand(const CommandLine& commandLine);

}  // namespace quorvane
