// Synchronous call clients: framed JSON over TCP and JSON over HTTP/1.1 (optionally TLS).
#include "protocol/rpc_client.h"

#include "protocol/message.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <limits>

namespace quorvane {
namespace {

// Performs blocking remote calls over a single socket, either as framed JSON messages or as HTTP
// requests. In both clients call() starts one deadline, makes sure there is a connection, and
// hands the request to exchange(), which writes it and reads the answer; only when exchange() sets
// retryable is the request sent a second time. Connections are opened by the shared openSocket().
// Calls finish through transportFailure, serverFailure or success, which keep lastStatus() in step
// with the returned Result.
constexpr qsizetype kMaxAnswerHeadBytes = 64 * 1024;

// Fits the 64-bit remaining time into the int that the waitFor functions take. An expired deadline
// gives 0, never a negative number, since -1 would make them wait without limit; 3000000000 ms is
// cut to 2147483647.
int msLeft(const QDeadlineTimer& deadline) {
    return int(qBound<qint64>(qint64(0), deadline.remainingTime(),
                              qint64(std::numeric_limits<int>::max())));
}

QString timedOut(int timeoutMs) {
    return QStringLiteral("no answer within %1 ms").arg(timeoutMs);
}

// Writes everything queued on the socket or fails at the deadline.
bool flush(QAbstractSocket& socket, const QDeadlineTimer& deadline) {
    // Under TLS, bytes leave the plain-text buffer once encrypted but may still wait as
    // ciphertext, so both counts must reach zero before the request is really out.
    auto pending = [&socket] {
        auto* ssl = qobject_cast<QSslSocket*>(&socket);
        return socket.bytesToWrite() > 0 || (ssl && ssl->encryptedBytesToWrite() > 0);
    };
    // One wait may return after only part of the data has been written, hence the loop.
    while (pending()) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(msLeft(deadline))) return false;
    }
    return true;
}

// The value of the dssession directive of a Pragma header ("dssession=<id>, no-cache"), or empty.
QString dsSessionOf(const QByteArray& pragma) {
    for (const QByteArray& part : pragma.split(',')) {
        const QByteArray token = part.trimmed();
        // Lower case is used for the comparison only; the id is cut from the original token and
        // keeps its case. The prefix is 10 characters long, so "DSSession=Ab1" yields "Ab1".
        if (token.toLower().startsWith("dssession=")) return QString::fromLatin1(token.mid(10));
    }
    return {};
}

}  // namespace

Result<QJsonArray> RpcClient::transportFailure(const QString& error) {
    m_lastStatus = 0;
    return Result<QJsonArray>::failure(error);
}

Result<QJsonArray> RpcClient::serverFailure(int status, const QString& error) {
    m_lastStatus = status;
    // An empty server text is replaced, so that the failure still tells the caller something, such
    // as "server answered 403".
    return Result<QJsonArray>::failure(
        error.isEmpty() ? QStringLiteral("server answered %1").arg(status) : error);
}

Result<QJsonArray> RpcClient::success(QJsonArray result) {
    m_lastStatus = kStatusOk;
    return result;
}

void RpcClient::addCaCertificates(const QList<QSslCertificate>& certificates) {
    // Appends, so certificates from several calls add up; openSocket() reads the list when it next
    // opens a TLS connection.
    m_caCertificates += certificates;
}

Status RpcClient::addCaCertificateFile(const QString& pemFile) {
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly))
        return Status::failure(
            QStringLiteral("cannot read %1: %2").arg(pemFile, file.errorString()));
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(file.readAll());
    // A readable file without any certificate yields an empty list rather than an error, so it has
    // to be caught here.
    if (certificates.isEmpty())
        return Status::failure(QStringLiteral("no PEM certificate in %1").arg(pemFile));
    addCaCertificates(certificates);
    return {};
}

Status RpcClient::openSocket(QSslSocket& socket, const QString& host, quint16 port, bool useTls,
                             int timeoutMs) const {
    if (useTls) {
        if (!QSslSocket::supportsSsl())
            return Status::failure(QStringLiteral("TLS is not available on this system"));
        // Works on a copy of the default configuration, so the extra certificates and the verify
        // mode apply to this socket alone. It must be set before the handshake starts.
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!m_caCertificates.isEmpty()) config.addCaCertificates(m_caCertificates);
        config.setPeerVerifyMode(m_verifyMode);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        socket.setSslConfiguration(config);
        socket.connectToHostEncrypted(host, port);
        if (!socket.waitForEncrypted(timeoutMs)) {
            QString error = socket.errorString();
            // Appends each handshake error, since errorString() alone need not name them all.
            for (const QSslError& sslError : socket.sslHandshakeErrors())
                error += QStringLiteral("; ") + sslError.errorString();
            return Status::failure(QStringLiteral("cannot open TLS connection to %1 port %2: %3")
                                       .arg(host)
                                       .arg(port)
                                       .arg(error));
        }
    } else {
        socket.connectToHost(host, port);
        if (!socket.waitForConnected(timeoutMs))
            return Status::failure(QStringLiteral("cannot connect to %1 port %2: %3")
                                       .arg(host)
                                       .arg(port)
                                       .arg(socket.errorString()));
    }
    // Turns off Nagle's algorithm, so that small requests are not held back to be merged with
    // later data.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return {};
}

TcpRpcClient::TcpRpcClient() = default;
TcpRpcClient::~TcpRpcClient() = default;

Status TcpRpcClient::connectTo(const QString& host, quint16 port, int timeoutMs) {
    // The old connection goes first, so a failed connectTo() leaves the client unconnected. Host
    // and port are remembered because call() reopens the connection with them.
    disconnect();
    m_host = host;
    m_port = port;
    return open(timeoutMs);
}

Status TcpRpcClient::open(int timeoutMs) {
    auto socket = std::make_unique<QSslSocket>();
    // The socket becomes a member only once it is connected; on failure the local pointer destroys
    // it and the members stay as they were.
    if (Status s = openSocket(*socket, m_host, m_port, m_useTls, timeoutMs); !s) return s;
    m_socket = std::move(socket);
    // Each connection gets its own reader, so a partial frame left from the previous one cannot be
    // joined to the new stream. The size limit is also taken over here.
    m_reader = std::make_unique<FrameReader>(m_maxFrameBytes);
    m_used = false;
    return {};
}

void TcpRpcClient::disconnect() {
    // abort() closes at once and discards unsent data, so dropping a broken connection does not
    // block.
    if (m_socket) m_socket->abort();
    m_socket.reset();
    m_reader.reset();
}

bool TcpRpcClient::isConnected() const {
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

Result<QJsonArray> TcpRpcClient::call(const QString& className, const QString& method,
                                      const QJsonArray& args) {
    // A null socket means never connected, or dropped after a failure. A socket that exists but
    // was closed by the peer passes this test and is reopened below.
    if (!m_socket) return transportFailure(QStringLiteral("not connected"));
    // A QTcpSocket may only be used in the thread it belongs to, so the call is refused before the
    // socket is touched.
    if (m_socket->thread() != QThread::currentThread())
        return transportFailure(QStringLiteral("the connection belongs to another thread"));
    const QDeadlineTimer deadline(m_callTimeoutMs);
    const qint64 id = m_nextId++;
    // Framed once with one id, so a second attempt sends the very same bytes.
    const QByteArray request = encodeFrame(encodeRequest({id, className, method, args}));
    for (int attempt = 0;; ++attempt) {
        // The server closes connections that stay idle before login: a connection found
        // closed is opened again (a new session; one that had logged in must log in again).
        bool reused = m_used;
        // Without an event loop the socket may not yet have noticed that the peer closed it, so
        // isConnected() can still be true here. That case shows up only in exchange(), which then
        // asks for the second attempt.
        if (!isConnected() || attempt > 0) {
            disconnect();
            // Reconnecting uses up the same deadline as the call. If it fails, m_socket stays
            // null, and later calls report "not connected" until connectTo() succeeds.
            if (Status s = open(msLeft(deadline)); !s) return transportFailure(s.error());
            reused = false;
        }
        bool retryable = false;
        Result<QJsonArray> result = exchange(request, id, deadline, reused, retryable);
        // Attempt 0 may be repeated once; attempt 1 runs on a fresh connection and its result is
        // final.
        if (!retryable || attempt > 0) return result;
    }
}

Result<QJsonArray> TcpRpcClient::exchange(const QByteArray& request, qint64 id,
                                          const QDeadlineTimer& deadline, bool reused,
                                          bool& retryable) {
    retryable = false;
    // Any failure below leaves the stream in an unknown place: drop the connection.
    auto fail = [this](const QString& error) {
        disconnect();
        return transportFailure(error);
    };

    m_socket->write(request);
    if (!flush(*m_socket, deadline)) {
        // A failed write before the deadline on a connection that has already answered calls is
        // taken as one closed while idle. On a new connection it is a real failure.
        retryable = reused && !deadline.hasExpired();
        // The error text is built before fail() runs, because fail() destroys the socket it is
        // read from.
        return fail(deadline.hasExpired() ? timedOut(m_callTimeoutMs) : m_socket->errorString());
    }

    QByteArray frame;
    bool answerStarted = false;
    for (;;) {
        // Asks the reader first and touches the socket only when no complete frame is there yet,
        // so an answer arriving in pieces is put together over several rounds.
        const FrameReader::Next next = m_reader->next(frame);
        if (next == FrameReader::Next::Frame) break;
        if (next == FrameReader::Next::TooLarge)
            return fail(QStringLiteral("answer larger than %1 bytes").arg(m_maxFrameBytes));
        if (deadline.hasExpired()) return fail(timedOut(m_callTimeoutMs));
        // waitForReadyRead() waits for new data, so bytes already buffered must be taken first or
        // the call could sit waiting for data it already has.
        if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(msLeft(deadline))) {
            if (deadline.hasExpired() || m_socket->error() == QAbstractSocket::SocketTimeoutError)
                return fail(timedOut(m_callTimeoutMs));
            // Closed before any byte of the answer on a connection that had been idle: the
            // server closed it before the request came.
            retryable = reused && !answerStarted;
            return fail(QStringLiteral("connection lost: ") + m_socket->errorString());
        }
        const QByteArray bytes = m_socket->readAll();
        answerStarted = answerStarted || !bytes.isEmpty();
        m_reader->append(bytes);
    }

    const Result<RpcResponse> response = parseResponse(frame);
    if (!response) return fail(QStringLiteral("malformed answer: ") + response.error());
    // A different id means that requests and answers are out of step; passing the result on would
    // give this caller the answer to another call.
    if (response->id != id)
        return fail(QStringLiteral("answer for call %1 while waiting for call %2")
                        .arg(response->id)
                        .arg(id));
    // Set for error answers as well: a refused call still leaves the stream at a frame boundary,
    // so the connection is kept for the next call.
    m_used = true;
    if (!response->ok()) return serverFailure(response->status, response->error);
    return success(response->result);
}

HttpRpcClient::HttpRpcClient(QString host, quint16 port, bool useTls, QString context)
    : m_host(std::move(host)), m_port(port), m_useTls(useTls), m_context(std::move(context)) {
    // Brings the context into the form that call() puts between "POST /" and "rest/": "/datasnap"
    // becomes "datasnap/". The order matters for an empty context, which first becomes "/" and
    // then empty again, giving "POST /rest/".
    if (!m_context.endsWith(QLatin1Char('/'))) m_context += QLatin1Char('/');
    if (m_context.startsWith(QLatin1Char('/'))) m_context.remove(0, 1);
}

HttpRpcClient::~HttpRpcClient() = default;

void HttpRpcClient::disconnect() {
    if (m_socket) m_socket->abort();
    m_socket.reset();
}

Status HttpRpcClient::ensureConnected(const QDeadlineTimer& deadline, bool& reused) {
    // Unread bytes rule out reuse, because anything that arrived before the request was sent
    // cannot be its answer and would be read as the start of it.
    reused = m_socket && m_socket->state() == QAbstractSocket::ConnectedState &&
             m_socket->thread() == QThread::currentThread() && m_socket->bytesAvailable() == 0;
    if (reused) return {};
    disconnect();
    auto socket = std::make_unique<QSslSocket>();
    if (Status s = openSocket(*socket, m_host, m_port, m_useTls, msLeft(deadline)); !s) return s;
    m_socket = std::move(socket);
    return {};
}

Result<HttpRpcClient::Answer> HttpRpcClient::exchange(const QByteArray& request,
                                                      const QDeadlineTimer& deadline, bool reused,
                                                      bool& retryable) {
    using R = Result<Answer>;
    retryable = false;
    QSslSocket& socket = *m_socket;
    socket.write(request);
    if (!flush(socket, deadline)) {
        retryable = reused && !deadline.hasExpired();
        return R::failure(deadline.hasExpired() ? timedOut(m_callTimeoutMs) : socket.errorString());
    }

    // Waits for more bytes; false with the reason when none can come.
    QByteArray buffer;
    QString waitError;
    auto waitMore = [&]() -> bool {
        // Data already received is taken without waiting, even if the deadline has just passed.
        if (socket.bytesAvailable() == 0) {
            if (deadline.hasExpired() || !socket.waitForReadyRead(msLeft(deadline))) {
                const bool expired =
                    deadline.hasExpired() || socket.error() == QAbstractSocket::SocketTimeoutError;
                waitError = expired ? timedOut(m_callTimeoutMs)
                                    : QStringLiteral("connection lost: ") + socket.errorString();
                // An empty buffer shows that no part of the answer has come; after the first byte,
                // or after a timeout, the request is not sent again.
                retryable = !expired && reused && buffer.isEmpty();
                return false;
            }
        }
        buffer += socket.readAll();
        return true;
    };

    qsizetype headEnd = -1;
    // Searches the whole buffer each round, because the blank line that ends the head may be split
    // between two reads.
    while ((headEnd = buffer.indexOf("\r\n\r\n")) < 0) {
        if (buffer.size() > kMaxAnswerHeadBytes)
            return R::failure(QStringLiteral("answer head too long"));
        if (!waitMore()) return R::failure(waitError);
    }

    // Splitting at the line feed leaves a carriage return on the lines, which the trimmed() calls
    // below remove.
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool statusOk = false;
    Answer answer;
    // "HTTP/1.1 200 OK" splits into three parts with the code at index 1; two parts are enough, as
    // the reason phrase may be absent.
    if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1."))
        answer.status = statusLine[1].toInt(&statusOk);
    if (!statusOk) return R::failure(QStringLiteral("malformed answer status line"));
    // HTTP/1.0 closes after an answer by default and HTTP/1.1 does not; a Connection header found
    // below overrides this.
    answer.close = statusLine[0] == "HTTP/1.0";
    // -1 stands for "no such header", which must stay distinct from 0, a valid length for an empty
    // body.
    qint64 contentLength = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) continue;
        // Header names are case-insensitive, so they are compared in lower case.
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            contentLength = value.toLongLong(&ok);
            if (!ok || contentLength < 0)
                return R::failure(QStringLiteral("malformed Content-Length"));
        } else if (name == "connection") {
            const QByteArray lower = value.toLower();
            if (lower.contains("close")) answer.close = true;
            if (lower.contains("keep-alive")) answer.close = false;
        } else if (name == "pragma") {
            const QString id = dsSessionOf(value);
            if (!id.isEmpty()) answer.sessionId = id;
        } else if (name == "transfer-encoding") {
            // The body is delimited by Content-Length alone, so a chunked answer could not be read
            // correctly.
            return R::failure(QStringLiteral("unsupported Transfer-Encoding in answer"));
        }
    }
    if (contentLength < 0) return R::failure(QStringLiteral("answer without Content-Length"));
    // Tested on the announced length, before waiting for the body, so an oversized answer is not
    // collected first.
    if (contentLength > kDefaultMaxFrameBytes)
        return R::failure(QStringLiteral("answer too large"));

    // Skips the four bytes of the blank-line marker. With headEnd 100 the body starts at 104, and
    // a Content-Length of 20 is complete once the buffer holds 124 bytes.
    const qsizetype bodyStart = headEnd + 4;
    while (buffer.size() - bodyStart < contentLength)
        if (!waitMore()) return R::failure(waitError);
    // Only one request is outstanding at a time, so extra bytes belong to no known answer and the
    // connection cannot be used further.
    if (buffer.size() - bodyStart > contentLength)
        return R::failure(QStringLiteral("unexpected bytes after the answer"));
    answer.body = buffer.mid(bodyStart);
    return answer;
}

Result<QJsonArray> HttpRpcClient::call(const QString& className, const QString& method,
                                       const QJsonArray& args) {
    const QDeadlineTimer deadline(m_callTimeoutMs);
    // Serialised once for both attempts; its size is a count of UTF-8 bytes, which is what
    // Content-Length needs.
    const QByteArray body = QJsonDocument(args).toJson(QJsonDocument::Compact);

    // Only a starting value: the first exchange() replaces it before it is read.
    Result<Answer> answer = Result<Answer>::failure({});
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool reused = false;
        const Status connected = ensureConnected(deadline, reused);
        if (!connected) {
            disconnect();
            return transportFailure(connected.error());
        }
        // Percent-encoding also covers '/', so a name cannot add path segments: "A/B" is sent as
        // "A%2FB".
        QByteArray request =
            "POST /" + m_context.toUtf8() + "rest/" + QUrl::toPercentEncoding(className) + '/' +
            QUrl::toPercentEncoding(method) + " HTTP/1.1\r\nHost: " + m_host.toUtf8() + ':' +
            QByteArray::number(m_port) +
            "\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Content-Length: " +
            QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n";
        if (!m_sessionId.isEmpty()) request += "Pragma: dssession=" + m_sessionId.toUtf8() + "\r\n";
        request += "\r\n" + body;

        bool retryable = false;
        answer = exchange(request, deadline, reused, retryable);
        if (answer.ok()) break;
        // Dropping the connection forces ensureConnected() to open a new one on the second
        // attempt; reused is then false, so that attempt cannot ask for another.
        disconnect();
        if (!retryable) return transportFailure(answer.error());
    }
    if (!answer.ok()) return transportFailure(answer.error());
    // Done before the status is examined, so closing the connection and taking over a session id
    // apply to error answers too.
    if (answer->close) disconnect();
    if (!answer->sessionId.isEmpty()) m_sessionId = answer->sessionId;

    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer->body, &parseError);
    const QJsonObject object = doc.object();
    if (answer->status == kStatusOk) {
        // The connection is not dropped here: the HTTP answer was read to its end, and only its
        // content is unusable.
        if (parseError.error != QJsonParseError::NoError || !object.value(u"result").isArray())
            return transportFailure(QStringLiteral("malformed answer: no result array"));
        return success(object.value(u"result").toArray());
    }
    // A body that is not JSON gives an empty object and thus an empty text, so a plain HTML error
    // page with status 502 is reported as "server answered HTTP 502".
    QString error = object.value(u"error").toString();
    if (error.isEmpty()) error = QStringLiteral("server answered HTTP %1").arg(answer->status);
    return serverFailure(answer->status, error);
}

}  // namespace quorvane
