// The diagnostic capture log: every received byte and the receiver's progress lines, written
// to an injected writer so that the receivers stay free of files. FileCaptureLog writes the
// "PBX.Tx11t" style file, flushed after every write.
#pragma once

#include "common/result.h"

#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QStringView>

namespace quorvane {

class CaptureLog {
public:
    virtual ~CaptureLog() = default;
    // Bytes exactly as received, terminators included.
    virtual void writeRaw(QByteArrayView bytes) = 0;
    // text followed by a line break; an empty text writes a bare line break.
    virtual void writeLine(QStringView text) = 0;
};

// Appends to a file, creating it when it does not exist. Text lines are written as Latin-1
// (the progress lines are ASCII) and every write is flushed, so the file is complete even when
// the program stops abruptly.
class FileCaptureLog final : public CaptureLog {
public:
    FileCaptureLog() = default;
    ~FileCaptureLog() override;
    FileCaptureLog(const FileCaptureLog&) = delete;
    FileCaptureLog& operator=(const FileCaptureLog&) = delete;

    // Opens path for appending; an error names the path and the reason.
    Status open(const QString& path);
    // Writes a line break and closes the file, as going off line does. Does nothing when the
    // file is not open.
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    void writeRaw(QByteArrayView bytes) override;
    void writeLine(QStringView text) override;

private:
    QFile m_file;
};

}  // namespace quorvane
