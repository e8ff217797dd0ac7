// Helpers shared by the capture tests: a fixed clock, a log that keeps what it is given, and a
// receiver wired to lists of the calls it displays and delivers.
#pragma once

#include "capture/capture_log.h"
#include "capture/fixed_receiver.h"

#include <QStringList>

#include <vector>

namespace quorvane::test {

// 15 March 2024, 09:30:45.250: the receivers' "today" and "now" in every test.
inline DateTime fixedNow() {
    return DateTime(QDate(2024, 3, 15), (9 * 3600 + 30 * 60 + 45) * 1000 + 250);
}
inline Clock fixedClock() {
    return [] { return fixedNow(); };
}

inline DateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime(QDate(y, mo, d), ((h * 60 + mi) * 60 + s) * 1000);
}

// Keeps raw bytes and lines in arrival order: raw bytes as "raw:" + text (adjacent raw writes
// merged), lines as they are.
class KeptLog final : public CaptureLog {
public:
    void writeRaw(QByteArrayView bytes) override {
        m_raw.append(bytes.data(), bytes.size());
        if (!events.isEmpty() && events.last().startsWith(QLatin1String("raw:")))
            events.last() += QString::fromLatin1(bytes);
        else
            events.append(QStringLiteral("raw:") + QString::fromLatin1(bytes));
    }
    void writeLine(QStringView text) override { events.append(text.toString()); }

    QStringList lines() const {
        QStringList out;
        for (const QString& e : events)
            if (!e.startsWith(QLatin1String("raw:"))) out.append(e);
        return out;
    }
    const QByteArray& raw() const { return m_raw; }

    QStringList events;

private:
    QByteArray m_raw;
};

}  // namespace quorvane::test
