// HttpRequestReader: frames HTTP/1.1 requests out of the bytes of one connection, and
// routeHttpRequest turns a request's method and path into the call it names
// ("POST|GET /datasnap/rest/<Class>/<Method>", see docs/protocol.md). Pure: no sockets, no
// sessions; the HTTP transport feeds it and decides, per request, how large a body it admits.
#pragma once

#include "common/result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

namespace quorvane {

// The request line and the headers that matter here.
struct HttpRequestHead {
    QByteArray method;
    QByteArray path;  // without the query
    bool http10 = false;
    std::optional<qint64> contentLength;
    bool hasTransferEncoding = false;
    QList<QByteArray> connection;  // tokens of Connection, lower-cased
    QString sessionId;             // from Pragma: dssession=<id>

    // The connection closes after the answer to this request (HTTP/1.0 without keep-alive,
    // HTTP/1.1 with "Connection: close").
    bool closesConnection() const {
        return http10 ? !connection.contains("keep-alive") : connection.contains("close");
    }
};

// Parses the bytes before the empty line. Failure: the text of a 400 answer.
Result<HttpRequestHead> parseHttpRequestHead(QByteArrayView head);

// The call a request names, or the error answer it gets (404 or 405).
struct HttpRoute {
    int status = 0;  // 0: a call; otherwise the error answer's status
    QString error;
    QString className;  // percent-decoded UTF-8
    QString method;
};
HttpRoute routeHttpRequest(const HttpRequestHead& head);

// A framing error: the connection answers it and closes, since the rest of its bytes cannot be
// framed.
struct HttpReadError {
    int status = 0;     // 400, 411, 413 or 431
    QString text;       // the answer's error text
    QString sessionId;  // named by the request's head; empty when the head was unreadable
};

// Blank lines before a request line are tolerated; a head must end within maxHeadBytes (else
// 431), a body is framed by its Content-Length and may not exceed maxBodyBytes (else 413);
// "Transfer-Encoding" is refused with 411, and so is a POST without a length. Once failed, the
// reader stays failed and drops what it is given.
class HttpRequestReader {
public:
    enum class Next {
        NeedMore,  // no complete head, or the admitted body is not complete yet
        Head,      // head() is read; its body is read once admit() allowed it
        Request,   // takeRequest() gives a complete request
        Failed,    // error() says why
    };

    HttpRequestReader(qint64 maxHeadBytes, qint64 maxBodyBytes)
        : m_maxHeadBytes(maxHeadBytes), m_maxBodyBytes(maxBodyBytes) {}

    // Take effect for heads read afterwards.
    void setMaxHeadBytes(qint64 bytes) { m_maxHeadBytes = bytes; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

    void append(QByteArrayView bytes);
    Next next();

    // The head waiting for admission or for its body (after next() answered Head).
    const HttpRequestHead& head() const { return *m_head; }
    // Lets the body of head() be read: it may not exceed limitBeforeLogin when that is above 0
    // (a request whose session has not logged in); a larger one fails the reader with 413. Room
    // for the whole body is reserved at once.
    bool admit(qint64 limitBeforeLogin = 0);
    // The request after next() answered Request; the reader then reads the next head.
    struct Request {
        HttpRequestHead head;
        QByteArray body;
    };
    Request takeRequest();

    const HttpReadError& error() const { return m_error; }
    bool failed() const { return m_error.status != 0; }
    // Received bytes not yet framed into a request (the head read is not counted).
    qsizetype bufferedBytes() const { return m_buffer.size(); }
    // A head is read and waits for admission or for its body.
    bool headRead() const { return m_head.has_value(); }

private:
    Next fail(int status, const QString& text, const QString& session = {});

    qint64 m_maxHeadBytes;
    qint64 m_maxBodyBytes;
    QByteArray m_buffer;
    std::optional<HttpRequestHead> m_head;
    bool m_admitted = false;
    HttpReadError m_error;
};

}  // namespace quorvane
