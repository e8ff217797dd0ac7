// NetListener: accepting with caps, TLS sockets, and the pause after running out of descriptors.
#include "server/net/net_listener.h"

#include <QFile>
#include <QSslCipher>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quorvane {
namespace {

// Enough for a log line, a database file or a pipe while the listeners wait.
constexpr size_t kSpareDescriptors = 4;

// Forward secret (ephemeral key exchange) with an AEAD cipher; every TLS 1.3 suite is both.
bool isStrongCipher(const QSslCipher& cipher) {
    if (cipher.protocol() == QSsl::TlsV1_3) return true;
    const QString exchange = cipher.keyExchangeMethod();
    const QString authentication = cipher.authenticationMethod();
    const QString encryption = cipher.encryptionMethod();
    return (exchange == u"ECDH" || exchange == u"DH") &&
           (authentication == u"RSA" || authentication == u"ECDSA") &&
           (encryption.startsWith(u"AESGCM") || encryption.startsWith(u"CHACHA20"));
}

}  // namespace

Result<QSslConfiguration> serverTlsConfiguration(const QString& certFile, const QString& keyFile) {
    using R = Result<QSslConfiguration>;
    if (!QSslSocket::supportsSsl())
        return R::failure(QStringLiteral("TLS is not available on this system"));
    QFile cert(certFile);
    QFile key(keyFile);
    if (!cert.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("cannot read %1: %2").arg(certFile, cert.errorString()));
    if (!key.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("cannot read %1: %2").arg(keyFile, key.errorString()));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(cert.readAll());
    const QByteArray keyBytes = key.readAll();
    QSslKey privateKey(keyBytes, QSsl::Rsa);
    if (privateKey.isNull()) privateKey = QSslKey(keyBytes, QSsl::Ec);
    if (chain.isEmpty())
        return R::failure(QStringLiteral("no PEM certificate in %1").arg(certFile));
    if (privateKey.isNull())
        return R::failure(QStringLiteral("no usable PEM private key in %1").arg(keyFile));
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(chain);
    config.setPrivateKey(privateKey);
    config.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients bring no certificate
    config.setProtocol(QSsl::TlsV1_2OrLater);
    QList<QSslCipher> ciphers;
    for (const QSslCipher& cipher : QSslConfiguration::supportedCiphers())
        if (isStrongCipher(cipher)) ciphers.append(cipher);
    if (ciphers.isEmpty())
        return R::failure(QStringLiteral("the TLS library offers no forward-secret cipher suite"));
    config.setCiphers(ciphers);
    return config;
}

NetListener::NetListener(SessionHub& hub, QString name, QByteArray refusal, Accepted accepted,
                         QObject* parent)
    : QObject(parent),
      m_hub(hub),
      m_name(std::move(name)),
      m_refusal(std::move(refusal)),
      m_accepted(std::move(accepted)) {
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] { resume(); });
}

NetListener::~NetListener() {
    close();
}

bool NetListener::holdSpares() {
    while (m_spares.size() < kSpareDescriptors) {
        const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (descriptor < 0) return false;
        m_spares.push_back(descriptor);
    }
    return true;
}

void NetListener::releaseSpares() {
    for (int descriptor : m_spares) ::close(descriptor);
    m_spares.clear();
}

Status NetListener::start(const QHostAddress& address, quint16 port, const QString& certFile,
                          const QString& keyFile) {
    if (certFile.isEmpty() && keyFile.isEmpty()) return start(address, port);
    Result<QSslConfiguration> tls = serverTlsConfiguration(certFile, keyFile);
    if (!tls) return Status::failure(tls.error());
    return start(address, port, std::move(tls.value()));
}

Status NetListener::start(const QHostAddress& address, quint16 port,
                          std::optional<QSslConfiguration> tls) {
    close();
    m_tls = std::move(tls);
    if (!m_server.listen(address, port))
        return Status::failure(QStringLiteral("%1 transport cannot listen on %2 port %3: %4")
                                   .arg(m_name, address.toString())
                                   .arg(port)
                                   .arg(m_server.errorString()));
    m_server.pauseAccepting();  // accepting is done in acceptReady()
    holdSpares();
    m_notifier =
        std::make_unique<QSocketNotifier>(m_server.socketDescriptor(), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { acceptReady(); });
    return {};
}

void NetListener::close() {
    m_retry.stop();
    m_paused = false;
    m_notifier.reset();  // before its descriptor is closed
    m_server.close();
    releaseSpares();
}

void NetListener::acceptReady() {
    // A bounded burst per notification, so that a flood of connections does not starve the
    // requests of the connections already open.
    for (int i = 0; i < 64 && m_notifier && !m_paused; ++i) {
        const int descriptor =
            ::accept4(int(m_server.socketDescriptor()), nullptr, nullptr, SOCK_CLOEXEC);
        if (descriptor >= 0) {
            incoming(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EINTR || error == ECONNABORTED || error == EPROTO) continue;
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        // EMFILE, ENFILE, ENOBUFS, ENOMEM (or anything unforeseen): retrying now would fail the
        // same way.
        return pause(QString::fromLocal8Bit(strerror(error)));
    }
}

void NetListener::incoming(int descriptor) {
    QTcpSocket* socket = m_tls ? new QSslSocket : new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        // The socket did not take the descriptor over: it is still ours to close.
        ::close(descriptor);
        delete socket;
        return;
    }
    const QHostAddress peer = socket->peerAddress();
    if (m_hub.isStopped() || !m_hub.admitConnection(peer, m_name)) {
        if (!m_tls && !m_refusal.isEmpty() && !m_hub.isStopped()) {
            socket->write(m_refusal);
            socket->flush();  // a short answer fits the empty send buffer at once
        }
        socket->abort();
        delete socket;
        return;
    }
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (m_tls) static_cast<QSslSocket*>(socket)->setSslConfiguration(*m_tls);
    m_accepted(socket, peer);
}

void NetListener::pause(const QString& reason) {
    releaseSpares();  // first: the log line below needs a descriptor, among others
    m_paused = true;
    if (m_notifier) m_notifier->setEnabled(false);
    const int retryMs = qMax(1, m_hub.limits().acceptRetryMs);
    m_hub.logLimited(QStringLiteral("accept"),
                     QStringLiteral("%1 port %2 cannot accept connections: %3; trying again in "
                                    "%4 ms or when a connection closes")
                         .arg(m_name)
                         .arg(m_server.serverPort())
                         .arg(reason)
                         .arg(retryMs));
    m_retry.start(retryMs);
}

void NetListener::connectionReleased() {
    if (m_paused) resume();
}

void NetListener::resume() {
    m_retry.stop();
    if (!m_paused) return;
    if (!holdSpares()) {
        // Still short of descriptors: wait on.
        m_retry.start(qMax(1, m_hub.limits().acceptRetryMs));
        return;
    }
    m_paused = false;
    // Level-triggered: connections already waiting make it fire at the next turn of the loop.
    if (m_notifier) m_notifier->setEnabled(true);
}

}  // namespace quorvane
