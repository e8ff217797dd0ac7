// Frames of the TCP transport: a 4-byte big-endian length, then that many bytes of one message.
// encodeFrame wraps a message; FrameReader cuts a byte stream back into messages.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvane {

inline constexpr qint64 kDefaultMaxFrameBytes = 64 * 1024 * 1024;  // 64 MiB
inline constexpr int kFrameHeaderBytes = 4;

// The frame of one message. The message must be shorter than 4 GiB (asserted).
QByteArray encodeFrame(QByteArrayView message);

// Splits a byte stream into frames. Bytes may arrive in any chunking: a frame split at any byte,
// several frames in one chunk. A frame whose declared length exceeds the limit is not buffered:
// next() reports TooLarge once the header is complete, and the reader stays failed (every later
// append is dropped, every later next() answers TooLarge); the stream cannot be resynchronised, so
// the owner closes it. The header of the first frame not yet taken out is checked when append()
// completes it and again at each next(), against the limit of that moment: an owner may change the
// limit between two frames (a server raises it once a session has logged in), and the bytes of a
// frame above the limit that arrived in the same append() as the frame before it are dropped at
// the next next(). Not thread-safe; one reader per stream.
class FrameReader {
public:
    enum class Next {
        None,      // no complete frame buffered yet
        Frame,     // one frame was taken out into the argument
        TooLarge,  // a declared length above the limit; the reader is failed
    };

    explicit FrameReader(qint64 maxFrameBytes = kDefaultMaxFrameBytes);

    void append(QByteArrayView bytes);
    // Takes out the next complete frame (the message bytes, without the header) when there is one.
    Next next(QByteArray& frame);

    bool failed() const { return m_failed; }
    qint64 maxFrameBytes() const { return m_maxFrameBytes; }
    // Applies to every frame whose header next() has not accepted yet.
    void setMaxFrameBytes(qint64 bytes) { m_maxFrameBytes = bytes; }
    // Whether bytes of a frame not yet complete are held (a frame has started arriving).
    bool hasPartialFrame() const { return m_buffer.size() > m_pos; }
    // Bytes held that belong to frames not yet taken out.
    qint64 bufferedBytes() const { return m_buffer.size() - m_pos; }

private:
    // Checks the header at m_pos, if complete, against the limit; sets m_failed.
    void checkHeader();

    QByteArray m_buffer;  // received bytes; those before m_pos are consumed
    qsizetype m_pos = 0;  // start of the first frame not yet taken out
    qint64 m_maxFrameBytes;
    bool m_failed = false;  // a too-large length was seen
};

}  // namespace quorvane
