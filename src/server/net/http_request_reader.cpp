// HttpRequestReader: request framing and routing for the HTTP transport.
#include "server/net/http_request_reader.h"

namespace quorvane {
namespace {

// Cuts a connection's byte stream into HTTP requests and maps each request's method and path to a
// class and method name. Bytes collect in one buffer; next() strips a complete head from it,
// parses it and holds it until admit() accepts its body size, and takeRequest() then hands out
// head and body together. The caller therefore loops over append(), next(), admit(), next() and
// takeRequest(), and what stays in the buffer starts the following request. The first error
// empties this state and is final. Routing is separate and works only on a parsed head.
const QByteArray kRestPrefix = QByteArrayLiteral("/datasnap/rest/");

// Comma-separated header tokens, lower-cased ("Connection: Keep-Alive, Upgrade").
QList<QByteArray> tokensOf(const QByteArray& value) {
    QList<QByteArray> tokens;
    for (const QByteArray& part : value.split(',')) tokens.append(part.trimmed().toLower());
    return tokens;
}

// The prefix is matched in any case, but the id is cut from the original token, so its own case
// survives: "no-cache, dsSession=Ab1" gives "Ab1". The first match wins; without one the result is
// empty.
QString dsSessionOf(const QByteArray& pragma) {
    for (const QByteArray& part : pragma.split(',')) {
        const QByteArray token = part.trimmed();
        if (token.toLower().startsWith("dssession=")) return QString::fromLatin1(token.mid(10));
    }
    return {};
}

Result<QString> decodeSegment(const QByteArray& segment) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(segment);
    const QString text = QString::fromUtf8(bytes);
    // Decoding replaces invalid UTF-8 with U+FFFD, so encoding the text again yields other bytes:
    // "%FF" becomes FF, but comes back as EF BF BD and is refused.
    if (text.toUtf8() != bytes)
        return Result<QString>::failure(QStringLiteral("path is not UTF-8"));
    return text;
}

}  // namespace

Result<HttpRequestHead> parseHttpRequestHead(QByteArrayView head) {
    using R = Result<HttpRequestHead>;
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    HttpRequestHead parsed;
    const QList<QByteArray> parts =
        lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    // Splitting at single spaces keeps empty parts, so a doubled space gives four parts and fails
    // here, as does an empty head with its single empty part.
    if (parts.size() != 3 || parts[0].isEmpty() || !parts[1].startsWith('/'))
        return R::failure(QStringLiteral("malformed request line"));
    for (char c : parts[0])
        if (c < 'A' || c > 'Z') return R::failure(QStringLiteral("malformed request method"));
    if (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")
        return R::failure(QStringLiteral("unsupported protocol version"));
    parsed.method = parts[0];
    const qsizetype query = parts[1].indexOf('?');
    parsed.path = query < 0 ? parts[1] : parts[1].left(query);
    parsed.http10 = parts[2] == "HTTP/1.0";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r')) line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // Catches a missing colon (-1) and an empty name (0). Blanks in the name are refused too,
        // so "Content-Length : 5" is an error rather than an unknown header that would leave the
        // body unframed.
        if (colon <= 0 || line.left(colon).contains(' ') || line.left(colon).contains('\t'))
            return R::failure(QStringLiteral("malformed header line"));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // toLongLong() accepts a leading plus sign, hence the extra test. A repeated header
            // passes only with an equal length, since two different ones would leave the body's
            // end ambiguous.
            if (!ok || length < 0 || value.startsWith('+') ||
                (parsed.contentLength && *parsed.contentLength != length))
                return R::failure(QStringLiteral("malformed Content-Length"));
            parsed.contentLength = length;
        } else if (name == "transfer-encoding") {
            parsed.hasTransferEncoding = true;
        } else if (name == "connection") {
            parsed.connection += tokensOf(value);
        } else if (name == "pragma") {
            const QString id = dsSessionOf(value);
            if (!id.isEmpty()) parsed.sessionId = id;
        }
    }
    return parsed;
}

HttpRoute routeHttpRequest(const HttpRequestHead& head) {
    HttpRoute route;
    auto refuse = [&route](int status, const QString& error) {
        route.status = status;
        route.error = error;
        return route;
    };
    if (head.method != "GET" && head.method != "POST")
        return refuse(405, QStringLiteral("method %1 not allowed; use GET or POST")
                               .arg(QString::fromLatin1(head.method)));
    const QString notFound = QStringLiteral("no such path: ") + QString::fromLatin1(head.path);
    if (!head.path.startsWith(kRestPrefix)) return refuse(404, notFound);
    // Splitting comes before percent-decoding, so an encoded slash stays inside its name:
    // "A/B%2FC" is class "A", method "B/C". One trailing slash is tolerated: "A/B/" splits into
    // "A", "B" and an empty part, which is dropped.
    QList<QByteArray> segments = head.path.mid(kRestPrefix.size()).split('/');
    if (segments.size() == 3 && segments[2].isEmpty()) segments.removeLast();
    if (segments.size() != 2 || segments[0].isEmpty() || segments[1].isEmpty())
        return refuse(404, notFound);
    const Result<QString> className = decodeSegment(segments[0]);
    const Result<QString> method = decodeSegment(segments[1]);
    if (!className || !method) return refuse(404, notFound);
    route.className = *className;
    route.method = *method;
    return route;
}

void HttpRequestReader::append(QByteArrayView bytes) {
    if (!failed()) m_buffer.append(bytes);
}

// Repeating the call without new bytes or a state change gives the same answer: a parsed head is
// kept in m_head, and Head is returned until admit() succeeds.
HttpRequestReader::Next HttpRequestReader::next() {
    if (failed()) return Next::Failed;
    if (!m_head) {
        qsizetype blank = 0;
        while (m_buffer.size() >= blank + 2 && m_buffer[blank] == '\r' &&
               m_buffer[blank + 1] == '\n')
            blank += 2;
        if (blank > 0) m_buffer.remove(0, blank);
        // Without the empty line yet, the head is known to be too large only once the line could
        // no longer end within the limit: the answer must not depend on how the bytes arrive.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        // With a limit of 100, a head of exactly 100 bytes needs 104 with its terminator. At 103
        // bytes it may still fit; at 104 without a terminator it cannot.
        if (end < 0 ? m_buffer.size() >= m_maxHeadBytes + 4 : end > m_maxHeadBytes)
            return fail(431,
                        QStringLiteral("request head larger than %1 bytes").arg(m_maxHeadBytes));
        if (end < 0) return Next::NeedMore;
        Result<HttpRequestHead> head = parseHttpRequestHead(QByteArrayView(m_buffer).first(end));
        m_buffer.remove(0, end + 4);
        if (!head) return fail(400, head.error());
        if (head->hasTransferEncoding)
            return fail(411, QStringLiteral("send the body with a Content-Length"),
                        head->sessionId);
        if (!head->contentLength && head->method == "POST")
            return fail(411, QStringLiteral("POST needs a Content-Length"), head->sessionId);
        if (head->contentLength.value_or(0) > m_maxBodyBytes)
            return fail(413, QStringLiteral("body larger than %1 bytes").arg(m_maxBodyBytes),
                        head->sessionId);
        m_head = std::move(head.value());
        m_admitted = false;
    }
    if (!m_admitted) return Next::Head;
    // A request without a length, which can only be a non-POST here, counts as having an empty
    // body and is complete at once.
    return m_buffer.size() < m_head->contentLength.value_or(0) ? Next::NeedMore : Next::Request;
}

bool HttpRequestReader::admit(qint64 limitBeforeLogin) {
    if (failed() || !m_head) return false;
    const qint64 length = m_head->contentLength.value_or(0);
    if (limitBeforeLogin > 0 && length > limitBeforeLogin) {
        fail(413, QStringLiteral("body larger than %1 bytes before login").arg(limitBeforeLogin),
             m_head->sessionId);
        return false;
    }
    m_admitted = true;
    // Room for the whole body at once: growing step by step would copy a large body again and
    // again as its bytes arrive.
    if (m_buffer.size() < length) m_buffer.reserve(length);
    return true;
}

HttpRequestReader::Request HttpRequestReader::takeRequest() {
    Q_ASSERT(m_head && m_admitted && m_buffer.size() >= m_head->contentLength.value_or(0));
    // Read before the head is moved out of m_head below.
    const qint64 length = m_head->contentLength.value_or(0);
    Request request{std::move(*m_head), {}};
    m_head.reset();
    m_admitted = false;
    if (m_buffer.size() == length) {
        request.body = std::move(m_buffer);  // a large body is usually all that is buffered
        m_buffer = QByteArray();
    } else {
        // Bytes past the body belong to the next pipelined request and stay buffered: with a
        // length of 5 and 12 bytes held, 7 remain.
        request.body = m_buffer.left(length);
        m_buffer.remove(0, length);
    }
    return request;
}

HttpRequestReader::Next HttpRequestReader::fail(int status, const QString& text,
                                                const QString& session) {
    // Must come before the reset: admit() passes a reference to the session id inside m_head,
    // which has to be copied while that head still exists. The non-zero status is what makes
    // failed() true.
    m_error = HttpReadError{status, text, session};
    m_buffer = QByteArray();
    m_head.reset();
    m_admitted = false;
    return Next::Failed;
}

}  // namespace quorvane
