// The raw journal: every byte received from the PBX while on line, appended as it arrives to
// one file per day in a data folder, before any decoding. It keeps the original output so
// that calls can be decoded again after a format error or a lost record.
#pragma once

#include "common/date_time.h"
#include "common/result.h"

#include <QByteArrayView>
#include <QDate>
#include <QFile>
#include <QString>
#include <QStringList>

namespace quorvane {

class RawJournal {
public:
    // Files go to folder (created at the first append) as "YYYYMMDD.raw", named by the day
    // the clock gives at each append; an empty clock reads the system clock.
    RawJournal(QString folder, Clock clock);
    RawJournal(const RawJournal&) = delete;
    RawJournal& operator=(const RawJournal&) = delete;

    // Appends bytes exactly as given to the file of the clock's day, starting a new file when
    // the day has changed since the last append. The bytes are handed to the operating system
    // before this returns; a failure to create the folder, open or write the file is returned.
    Status append(QByteArrayView bytes);
    // Forces what was appended to the current file onto the disk.
    Status sync();
    // Closes the current file; the next append opens it again.
    void close();

    // The file of the day that received the last append; empty before the first.
    QString currentFile() const { return m_file.isOpen() ? m_file.fileName() : QString(); }

    // The journal file name of a day ("20240315.raw").
    static QString fileName(QDate day);
    // Full paths of the journal files in folder, oldest day first.
    static QStringList files(const QString& folder);

private:
    Status openFor(QDate day);

    QString m_folder;
    Clock m_clock;
    QFile m_file;
    QDate m_day;  // day of the open file
};

}  // namespace quorvane
