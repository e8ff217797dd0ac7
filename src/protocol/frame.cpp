// Frames of the TCP transport: length prefix encoding and the incremental frame reader.
#include "protocol/frame.h"

#include <QtEndian>

namespace quorvane {

QByteArray encodeFrame(QByteArrayView message) {
    Q_ASSERT(message.size() <= qsizetype(0xFFFFFFFFu));
    QByteArray frame(kFrameHeaderBytes + message.size(), Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(message.size()), frame.data());
    if (!message.isEmpty())
        memcpy(frame.data() + kFrameHeaderBytes, message.data(), message.size());
    return frame;
}

FrameReader::FrameReader(qint64 maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

void FrameReader::append(QByteArrayView bytes) {
    if (m_failed || bytes.isEmpty()) return;
    // Drop consumed bytes before growing, so a long stream does not keep its whole history.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes.data(), bytes.size());
    checkHeader();
}

void FrameReader::checkHeader() {
    if (m_failed || m_buffer.size() - m_pos < kFrameHeaderBytes) return;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    if (qint64(length) > m_maxFrameBytes) {
        m_failed = true;
        m_buffer.clear();
        m_pos = 0;
        return;
    }
    // Room for the whole frame at once: growing step by step would copy a large frame again
    // and again as its bytes arrive.
    const qsizetype needed = kFrameHeaderBytes + qsizetype(length);
    if (m_buffer.size() - m_pos < needed) {
        if (m_pos > 0) {
            m_buffer.remove(0, m_pos);
            m_pos = 0;
        }
        m_buffer.reserve(needed);  // nothing to do when there is room already
    }
}

FrameReader::Next FrameReader::next(QByteArray& frame) {
    checkHeader();
    if (m_failed) return Next::TooLarge;
    const qsizetype available = m_buffer.size() - m_pos;
    if (available < kFrameHeaderBytes) return Next::None;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData() + m_pos);
    if (available - kFrameHeaderBytes < qsizetype(length)) return Next::None;
    if (m_pos == 0 && m_buffer.size() == kFrameHeaderBytes + qsizetype(length)) {
        // The buffer holds exactly this frame (the usual case for a large one): hand it over
        // instead of copying it.
        frame = std::move(m_buffer);
        frame.remove(0, kFrameHeaderBytes);
        m_buffer.clear();
        return Next::Frame;
    }
    frame = m_buffer.mid(m_pos + kFrameHeaderBytes, length);
    m_pos += kFrameHeaderBytes + length;
    if (m_pos == m_buffer.size()) {
        m_buffer.clear();
        m_pos = 0;
    }
    return Next::Frame;
}

}  // namespace quorvane
