// Frames: the length prefix, reassembly from any chunking, and the size limit.
#include "protocol/frame.h"

#include <gtest/gtest.h>

#include <QList>

namespace quorvane {
namespace {

// Takes out every frame that is complete so far. The loop ends on None as well as on TooLarge, so
// the caller cannot tell from the list which of them stopped it.
QList<QByteArray> drain(FrameReader& reader) {
    QList<QByteArray> frames;
    QByteArray frame;
    while (reader.next(frame) == FrameReader::Next::Frame) frames.append(frame);
    return frames;
}

TEST(FrameTest, EncodesBigEndianLengthThenMessage) {
    // The literal is split after \x03 because a hex escape takes in all hex digits that follow,
    // and "abc" would become part of it. The length 7 is given because the text begins with zero
    // bytes.
    EXPECT_EQ(encodeFrame("abc"), QByteArray("\x00\x00\x00\x03"
                                             "abc",
                                             7));
    // A length of 258 fills two different bytes, 01 and 02, so a wrong byte order would show.
    EXPECT_EQ(encodeFrame(QByteArray(0x0102, 'x')).left(4), QByteArray("\x00\x00\x01\x02", 4));
    EXPECT_EQ(encodeFrame({}), QByteArray(4, '\0'));
}

// Three frames (one empty, one with bytes that look like headers) cut into two chunks at every
// position, and fed one byte at a time.
TEST(FrameTest, ReassemblesFramesSplitAtEveryByte) {
    // The third message starts with what would be a header announcing nine bytes. The reader must
    // step over it by the declared length of 6 and not look for headers inside a message.
    const QList<QByteArray> messages = {"{\"id\":1}", "", QByteArray("\x00\x00\x00\x09zz", 6)};
    QByteArray stream;
    for (const QByteArray& m : messages) stream += encodeFrame(m);

    // The stream is 26 bytes long: 12, 4 and 10 with their headers. The cuts at 0 and 26 make one
    // of the chunks empty.
    for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
        FrameReader reader;
        QList<QByteArray> got;
        reader.append(QByteArrayView(stream).first(cut));
        got += drain(reader);
        reader.append(QByteArrayView(stream).sliced(cut));
        got += drain(reader);
        EXPECT_EQ(got, messages) << "cut at " << cut;
        // Frames handed out must also leave the buffer.
        EXPECT_EQ(reader.bufferedBytes(), 0);
    }

    FrameReader bytewise;
    QList<QByteArray> got;
    for (char c : stream) {
        bytewise.append(QByteArrayView(&c, 1));
        got += drain(bytewise);
    }
    EXPECT_EQ(got, messages);
}

TEST(FrameTest, IncompleteFrameWaitsForMoreBytes) {
    FrameReader reader;
    const QByteArray frame = encodeFrame("hello");
    reader.append(QByteArrayView(frame).first(frame.size() - 1));
    QByteArray out;
    // With the header and four of the five bytes present, the reader reports None and keeps what
    // it has, so the last byte alone completes the frame.
    EXPECT_EQ(reader.next(out), FrameReader::Next::None);
    reader.append(QByteArrayView(frame).last(1));
    EXPECT_EQ(reader.next(out), FrameReader::Next::Frame);
    EXPECT_EQ(out, "hello");
    EXPECT_EQ(reader.next(out), FrameReader::Next::None);
}

// The limit counts the message without its four header bytes: with a limit of 8, a message of 8
// passes although it takes 12 bytes in the stream, and 9 is refused.
TEST(FrameTest, LengthAtTheLimitIsAcceptedAboveIsTooLarge) {
    FrameReader atLimit(8);
    atLimit.append(encodeFrame("12345678"));
    QByteArray out;
    EXPECT_EQ(atLimit.next(out), FrameReader::Next::Frame);

    FrameReader above(8);
    above.append(encodeFrame("123456789"));
    EXPECT_EQ(above.next(out), FrameReader::Next::TooLarge);
    EXPECT_TRUE(above.failed());
}

// A declared length of 4 GiB - 1 is refused from its header alone; what follows is not kept.
TEST(FrameTest, OversizedFrameIsNotBufferedAndReaderStaysFailed) {
    FrameReader reader(1024);
    reader.append(QByteArray("\xff\xff\xff\xff", 4));
    reader.append(QByteArray(4096, 'x'));
    // The header is dropped along with the 4096 bytes after it, so a refused frame costs no
    // memory.
    EXPECT_EQ(reader.bufferedBytes(), 0);
    QByteArray out;
    EXPECT_EQ(reader.next(out), FrameReader::Next::TooLarge);
    // The failure is final. The refused message was not tracked, so the reader cannot know where a
    // next frame would begin, and even a valid one is not looked at.
    reader.append(encodeFrame("ok"));
    EXPECT_EQ(reader.next(out), FrameReader::Next::TooLarge);
}

TEST(FrameTest, FramesBeforeAnOversizedOneAreStillDelivered) {
    FrameReader reader(16);
    // Both frames arrive in one append, yet the refusal of the 17-byte one surfaces only after the
    // frame ahead of it has been taken out.
    reader.append(encodeFrame("first") + encodeFrame(QByteArray(17, 'x')));
    QByteArray out;
    EXPECT_EQ(reader.next(out), FrameReader::Next::Frame);
    EXPECT_EQ(out, "first");
    EXPECT_EQ(reader.next(out), FrameReader::Next::TooLarge);
}

}  // namespace
}  // namespace quorvane
