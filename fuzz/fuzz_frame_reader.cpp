// The TCP frame reader. The input is a byte stream, preceded by three control bytes: the frame
// size limit (0: the default 64 MiB, n: n - 1 bytes), the seed of the chunk sizes, and the drain
// mode (bit 7 set: frames are taken out only after the last chunk; bits 0-5: the largest chunk
// size - 1). Whatever the chunking, the reader must give exactly the frames a plain reading of
// the stream gives, answer TooLarge exactly where a declared length is above the limit and stay
// failed after it, and hold exactly the bytes of the incomplete frame at the end.
#include "fuzz_support.h"

#include "protocol/frame.h"

#include <QList>
#include <QtEndian>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

struct Reading {
    QList<QByteArray> frames;
    bool tooLarge = false;
    qsizetype rest = 0;  // bytes after the last whole frame
};

// The frames of stream, read front to back without any chunking.
Reading plainReading(QByteArrayView stream, qint64 limit) {
    Reading r;
    qsizetype pos = 0;
    while (stream.size() - pos >= kFrameHeaderBytes) {
        const quint32 length = qFromBigEndian<quint32>(stream.data() + pos);
        if (qint64(length) > limit) {
            r.tooLarge = true;
            break;
        }
        if (stream.size() - pos - kFrameHeaderBytes < qsizetype(length)) break;
        r.frames.append(stream.sliced(pos + kFrameHeaderBytes, length).toByteArray());
        pos += kFrameHeaderBytes + length;
    }
    r.rest = stream.size() - pos;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t limitByte = in.byte();
    const qint64 limit = limitByte == 0 ? kDefaultMaxFrameBytes : qint64(limitByte) - 1;
    const uint8_t seed = in.byte();
    const uint8_t mode = in.byte();
    const bool drainAtEnd = (mode & 0x80) != 0;
    const QByteArrayView stream = in.rest();

    FrameReader reader(limit);
    FUZZ_CHECK(reader.maxFrameBytes() == limit);
    Reading got;
    auto drain = [&] {
        QByteArray frame;
        for (;;) {
            const FrameReader::Next next = reader.next(frame);
            if (next == FrameReader::Next::None) return;
            if (next == FrameReader::Next::TooLarge) {
                got.tooLarge = true;
                return;
            }
            FUZZ_CHECK(!got.tooLarge);
            FUZZ_CHECK(frame.size() <= limit);
            got.frames.append(frame);
        }
    };
    fuzz::feedInChunks(stream, fuzz::Chunker(seed, (mode & 0x3F) + 1), [&](QByteArrayView piece) {
        reader.append(piece);
        if (!drainAtEnd) drain();
    });
    drain();

    const Reading expected = plainReading(stream, limit);
    FUZZ_CHECK_MSG(got.frames == expected.frames, QStringLiteral("%1 frames, expected %2")
                                                      .arg(got.frames.size())
                                                      .arg(expected.frames.size()));
    FUZZ_CHECK(got.tooLarge == expected.tooLarge);
    FUZZ_CHECK(reader.failed() == expected.tooLarge);
    if (expected.tooLarge) {
        // Failed for good: later bytes are dropped and every next() answers TooLarge.
        reader.append(encodeFrame(QByteArrayView("x")));
        QByteArray frame;
        FUZZ_CHECK(reader.next(frame) == FrameReader::Next::TooLarge);
        FUZZ_CHECK(reader.bufferedBytes() == 0);
    } else {
        FUZZ_CHECK_MSG(reader.bufferedBytes() == expected.rest,
                       QStringLiteral("%1 bytes held, expected %2")
                           .arg(reader.bufferedBytes())
                           .arg(expected.rest));
    }

    // The frames written again give the stream back up to where reading stopped.
    QByteArray written;
    for (const QByteArray& frame : got.frames) written += encodeFrame(frame);
    FUZZ_CHECK(QByteArrayView(written) == stream.first(written.size()));
    return 0;
}
