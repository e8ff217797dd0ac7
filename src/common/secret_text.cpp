// Reading a secret from a file or standard input.
#include "secret_text.h"

#include <QFile>

#include <cstdio>

namespace quorvane {

// Takes one line of bytes from either source, strips its line end and decodes it as UTF-8; spaces
// at either end stay part of the secret.
Result<QString> readSecret(const QString& file) {
    QByteArray bytes;
    if (file.isEmpty()) {
        char buffer[4096];
        // fgets() keeps room for the ending zero, so at most 4095 bytes are taken.
        if (!std::fgets(buffer, sizeof buffer, stdin))
            return Result<QString>::failure(QStringLiteral("no password on standard input"));
        bytes = QByteArray(buffer);
    } else {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return Result<QString>::failure(QStringLiteral("cannot read ") + file +
                                            QStringLiteral(": ") + f.errorString());
        bytes = f.readLine(65536);
    }
    while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
    return QString::fromUtf8(bytes);
}

}  // namespace quorvane
