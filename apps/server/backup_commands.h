// QuorvaneSvr --backup-now, --list-backups YYYYMM and --restore YYYYMM --set N: backup and restore
// of the data folder's database without serving it.
#pragma once

#include "backup/backup_jobs.h"
#include "command_line.h"

#include <QString>

#include <cstdio>
#include <functional>

namespace quorvane {

// Writes one line of UTF-8 text and flushes it.
void printLine(FILE* to, const QString& text);

// The service's answers to the daily backup's questions: --backup-answer's, each reported (to
// the log, and to standard error when the caller wants).
class OptionBackupAnswers : public BackupQuestions {
public:
    OptionBackupAnswers(bool answer, std::function<void(const QString&)> report)
        : m_answer(answer), m_report(std::move(report)) {}
    bool confirmDateWentBack() override;
    bool confirmReplaceOtherBackup() override;

private:
    bool answer(const QString& question);
    bool m_answer;
    std::function<void(const QString&)> m_report;
};

// Runs the backup command the command line names; answers the exit status (0 success, 1 failure,
// 2 refused). Results go to standard output, errors to standard error and the server log.
int runBackupCommand(const CommandLine& commandLine);

}  // namespace quorvane
