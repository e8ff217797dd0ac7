// What every fuzz target uses: control bytes taken off the front of an input, chunk
// sizes for feeding a stream piecewise, and invariant checks that fail loudly.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDebug>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace quorvane::fuzz {

// Reports a broken invariant and aborts: libFuzzer counts the abort as a crash and writes the
// input out as the reproducer.
[[noreturn]] inline void failCheck(const char* file, int line, const char* condition,
                                   const QString& detail) {
    std::fprintf(stderr, "%s:%d: invariant does not hold: %s\n", file, line, condition);
    if (!detail.isEmpty()) std::fprintf(stderr, "  %s\n", qUtf8Printable(detail));
    std::fflush(stderr);
    std::abort();
}

// The input bytes, with control bytes taken from the front; a missing byte reads 0.
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : m_bytes(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    uint8_t byte() {
        if (m_bytes.isEmpty()) return 0;
        const auto b = static_cast<uint8_t>(m_bytes.front());
        m_bytes = m_bytes.sliced(1);
        return b;
    }
    // The bytes not taken yet.
    QByteArrayView rest() const { return m_bytes; }

private:
    QByteArrayView m_bytes;
};

// Chunk sizes from 1 to maxChunk, a fixed sequence for each seed (xorshift).
class Chunker {
public:
    Chunker(uint32_t seed, int maxChunk) : m_state(seed * 2654435761u + 1), m_max(maxChunk) {}
    qsizetype next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return qsizetype(m_state % uint32_t(m_max)) + 1;
    }

private:
    uint32_t m_state;
    int m_max;
};

// Calls feed(piece) for consecutive pieces of bytes whose sizes the chunker gives.
template <class Feed>
void feedInChunks(QByteArrayView bytes, Chunker chunker, Feed&& feed) {
    while (!bytes.isEmpty()) {
        const qsizetype n = std::min(chunker.next(), bytes.size());
        feed(bytes.first(n));
        bytes = bytes.sliced(n);
    }
}

// Text for a failure message: printable ASCII kept, everything else escaped.
inline QString shown(QByteArrayView bytes) {
    QString out;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127 && u != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
    }
    return out;
}

inline QString shownText(const QString& text) {
    return shown(QByteArrayView(text.toUtf8()));
}

}  // namespace quorvane::fuzz

#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) ::quorvane::fuzz::failCheck(__FILE__, __LINE__, #condition, {}); \
    } while (false)

#define FUZZ_CHECK_MSG(condition, detail)                                                      \
    do {                                                                                       \
        if (!(condition)) ::quorvane::fuzz::failCheck(__FILE__, __LINE__, #condition, detail); \
    } while (false)
