// The HTTP request reader and the router. The input is the bytes of one connection, preceded by
// five control bytes: the head limit (0: the default 64 KiB, n: n bytes), the body limit (0: the
// default 64 MiB, n: n bytes), the limit before login (0: none, n: n bytes), the seed of the chunk
// sizes, and the drain mode (bit 7 set: requests are taken out only after the last chunk; bits
// 0-5: the largest chunk size - 1). Whatever the chunking, the reader must give the same requests
// and the same error as when given the bytes at once, keep every limit, and stay failed after
// an error. Every request routes to a call whose names route back to it, or to 404 or 405; every
// head is read again unchanged from its own fields.
#include "fuzz_support.h"

#include "server/net/http_request_reader.h"
#include "server/net/http_transport.h"

#include <QList>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

struct Limits {
    qint64 head;
    qint64 body;
    qint64 beforeLogin;
};

struct Reading {
    QList<HttpRequestReader::Request> requests;
    HttpReadError error;
};

bool sameHead(const HttpRequestHead& a, const HttpRequestHead& b) {
    return a.method == b.method && a.path == b.path && a.http10 == b.http10 &&
           a.contentLength == b.contentLength && a.hasTransferEncoding == b.hasTransferEncoding &&
           a.connection == b.connection && a.sessionId == b.sessionId;
}

bool sameReading(const Reading& a, const Reading& b) {
    if (a.requests.size() != b.requests.size() || a.error.status != b.error.status ||
        a.error.text != b.error.text || a.error.sessionId != b.error.sessionId)
        return false;
    for (qsizetype i = 0; i < a.requests.size(); ++i)
        if (!sameHead(a.requests[i].head, b.requests[i].head) ||
            a.requests[i].body != b.requests[i].body)
            return false;
    return true;
}

// Takes every request the reader can give now, admitting each body as the transport does for a
// session that has not logged in.
void drain(HttpRequestReader& reader, const Limits& limits, Reading& into) {
    for (;;) {
        switch (reader.next()) {
            case HttpRequestReader::Next::NeedMore: return;
            case HttpRequestReader::Next::Failed: into.error = reader.error(); return;
            case HttpRequestReader::Next::Head:
                FUZZ_CHECK(reader.head().contentLength.value_or(0) <= limits.body);
                if (!reader.admit(limits.beforeLogin)) {
                    FUZZ_CHECK(reader.failed());
                    FUZZ_CHECK(reader.error().status == 413);
                }
                break;
            case HttpRequestReader::Next::Request:
                into.requests.append(reader.takeRequest());
                break;
        }
    }
}

// The head written again from its fields.
QByteArray headText(const HttpRequestHead& head) {
    QByteArray text = head.method + ' ' + head.path + (head.http10 ? " HTTP/1.0" : " HTTP/1.1");
    if (head.contentLength)
        text += "\r\nContent-Length: " + QByteArray::number(*head.contentLength);
    if (head.hasTransferEncoding) text += "\r\nTransfer-Encoding: chunked";
    if (!head.connection.isEmpty()) text += "\r\nConnection: " + head.connection.join(',');
    if (!head.sessionId.isEmpty()) text += "\r\nPragma: dssession=" + head.sessionId.toLatin1();
    return text;
}

void checkRequest(const HttpRequestReader::Request& request, const Limits& limits) {
    const qint64 length = request.head.contentLength.value_or(0);
    FUZZ_CHECK(request.body.size() == length);
    FUZZ_CHECK(length <= limits.body);
    FUZZ_CHECK(limits.beforeLogin <= 0 || length <= limits.beforeLogin);
    FUZZ_CHECK(!request.head.hasTransferEncoding);
    FUZZ_CHECK(request.head.method != "POST" || request.head.contentLength.has_value());

    const Result<HttpRequestHead> again = parseHttpRequestHead(headText(request.head));
    FUZZ_CHECK_MSG(again && sameHead(*again, request.head),
                   fuzz::shown(QByteArrayView(headText(request.head))));

    const HttpRoute route = routeHttpRequest(request.head);
    if (route.status != 0) {
        FUZZ_CHECK(route.status == 404 || route.status == 405);
        FUZZ_CHECK(!route.error.isEmpty());
        return;
    }
    FUZZ_CHECK(!route.className.isEmpty() && !route.method.isEmpty());
    HttpRequestHead rewritten = request.head;
    rewritten.path = "/datasnap/rest/" + route.className.toUtf8().toPercentEncoding() + '/' +
                     route.method.toUtf8().toPercentEncoding();
    const HttpRoute back = routeHttpRequest(rewritten);
    FUZZ_CHECK_MSG(
        back.status == 0 && back.className == route.className && back.method == route.method,
        fuzz::shown(QByteArrayView(rewritten.path)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    Limits limits;
    const uint8_t headByte = in.byte();
    const uint8_t bodyByte = in.byte();
    limits.head = headByte == 0 ? kDefaultMaxHttpHeadBytes : headByte;
    limits.body = bodyByte == 0 ? kDefaultMaxHttpBodyBytes : bodyByte;
    limits.beforeLogin = in.byte();
    const uint8_t seed = in.byte();
    const uint8_t mode = in.byte();
    const bool drainAtEnd = (mode & 0x80) != 0;
    const QByteArrayView stream = in.rest();

    Reading whole;
    {
        HttpRequestReader reader(limits.head, limits.body);
        reader.append(stream);
        drain(reader, limits, whole);
    }

    HttpRequestReader reader(limits.head, limits.body);
    Reading chunked;
    fuzz::feedInChunks(stream, fuzz::Chunker(seed, (mode & 0x3F) + 1), [&](QByteArrayView piece) {
        reader.append(piece);
        if (!drainAtEnd && !reader.failed()) drain(reader, limits, chunked);
    });
    drain(reader, limits, chunked);

    FUZZ_CHECK_MSG(sameReading(whole, chunked),
                   QStringLiteral("%1 requests and error %2 at once, %3 and %4 in chunks")
                       .arg(whole.requests.size())
                       .arg(whole.error.status)
                       .arg(chunked.requests.size())
                       .arg(chunked.error.status));
    for (const HttpRequestReader::Request& request : whole.requests) checkRequest(request, limits);

    if (reader.failed()) {
        const int status = reader.error().status;
        FUZZ_CHECK(status == 400 || status == 411 || status == 413 || status == 431);
        // Failed for good: later bytes are dropped.
        reader.append(QByteArrayView("GET /datasnap/rest/A/B HTTP/1.1\r\n\r\n"));
        FUZZ_CHECK(reader.next() == HttpRequestReader::Next::Failed);
        FUZZ_CHECK(reader.bufferedBytes() == 0);
    } else if (reader.headRead()) {
        // Less than the admitted body is held.
        FUZZ_CHECK(reader.bufferedBytes() < reader.head().contentLength.value_or(0));
    } else {
        // Less than a head that could still end within the limit is held.
        FUZZ_CHECK(reader.bufferedBytes() < limits.head + 4);
    }
    return 0;
}
