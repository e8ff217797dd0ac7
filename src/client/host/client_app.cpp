// ClientApp: folders, settings file, connection, remote routines, settings record and rights.
#include "client/host/client_app.h"

#include "protocol/account_texts.h"

#include "client/calendar_month.h"
#include "common/database_version.h"
#include "common/settings_store.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace quorvane {

namespace {

// Keeps the one running client and the objects that live as long as its server connection. A
// successful connect builds the remote routines, the data access on them and the settings store on
// that; connecting again or disconnecting drops them in reverse order. login() fills the rights
// and the settings record and remembers the credentials that reconnect() uses. The free functions
// at the end reach the client through this pointer, which the constructor sets and the destructor
// clears.
ClientApp* g_instance = nullptr;

// The result ends in exactly one separator, since file names are appended to it directly. The root
// "/" already has one and is returned unchanged.
QString withSeparator(const QString& dir) {
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    return clean.endsWith(u'/') ? clean : clean + u'/';
}

}  // namespace

ClientApp::ClientApp(const QString& dataDir)
    : m_dataDir(withSeparator(dataDir)),
      m_settings(m_dataDir),
      m_expectedVersion(QString::fromLatin1(kDatabaseVersion)) {
    Q_ASSERT(!g_instance);
    g_instance = this;
    m_connection = std::make_unique<ServerConnection>([this](const QString& line) { log(line); });
    registerShellScreens(m_screens);
}

ClientApp::~ClientApp() {
    disconnect();
    g_instance = nullptr;
}

ClientApp& ClientApp::instance() {
    Q_ASSERT(g_instance);
    return *g_instance;
}

bool ClientApp::exists() {
    return g_instance != nullptr;
}

QString ClientApp::logFilePath() const {
    return m_dataDir + QString::fromLatin1(kProgramName) + QStringLiteral(".LOG");
}

Status ClientApp::ServerConnect() {
    // Users go before what they use: the store works on m_data, m_data on m_remote, and m_remote
    // on the connection's method admin. Dropping them before the attempt also means that a failed
    // connect leaves isConnected() false.
    m_store.reset();
    m_data.reset();
    m_remote.reset();
    const Status connected = m_connection->ServerConnect(m_settings);
    if (connected) madeConnection();
    return connected;
}

Status ClientApp::connectWith(const ConnectionSettings& settings) {
    m_store.reset();
    m_data.reset();
    m_remote.reset();
    const Status connected = m_connection->connectWith(settings);
    if (connected) madeConnection();
    return connected;
}

// Call this just after a successful connect, because methodAdmin() is dereferenced here. Each
// object is built on the one before it, so the order is fixed.
void ClientApp::madeConnection() {
    m_remote = std::make_unique<RemoteData>(*m_connection->methodAdmin());
    m_data = std::make_unique<RemoteDataAccess>(*m_remote);
    m_store = std::make_unique<SettingsStore>(*m_data, m_dataDir,
                                              [this](const QString& line) { log(line); });
}

void ClientApp::disconnect() {
    m_store.reset();
    m_data.reset();
    m_remote.reset();
    if (m_connection) m_connection->disconnect();
}

Status ClientApp::LoadSetupData() {
    // The store exists just while connected, so its absence serves as the connection test.
    if (!m_store) return Status::failure(notConnectedText());
    return m_store->LoadSetupData(m_setup, 0, 0);
}

Status ClientApp::SaveSetupData() {
    if (!m_store) return Status::failure(notConnectedText());
    return m_store->SaveSetupData(m_setup, 0, 0);
}

Result<bool> ClientApp::login(const QString& userName, const QString& password) {
    TUserSecurityClient* security = userSecurity();
    if (!security) return Result<bool>::failure(notConnectedText());
    const Result<bool> valid = security->Login_User(userName, password);
    if (!valid) return valid;
    if (!*valid) {
        // Refused without a look at the password (the wait after failed logins): not a wrong
        // password, so the reason goes to the caller.
        const Result<QString> reason = security->ErrorMessage();
        // If the reason cannot be fetched or begins differently, the answer is the plain false of
        // a wrong name or password.
        if (reason && reason->startsWith(QLatin1String(kLoginWaitText)))
            return Result<bool>::failure(*reason);
        return false;
    }
    const Result<AccountInfo> account = security->GetAccountInfo(userName);
    if (!account) return Result<bool>::failure(account.error());
    const Status loaded =
        m_rights.LoadUserRights(account->groupRights, account->screenRights, m_screens);
    if (!loaded) return Result<bool>::failure(loaded.error());
    // A settings load that fails leaves the record as it was; the login stands.
    LoadSetupData();
    m_settings.setLastUserName(userName);
    // Reached after the account and rights have loaded, so a failed login keeps the credentials of
    // the last successful one for reconnect().
    m_sessionUser = userName;
    m_sessionPassword = password;
    return true;
}

Status ClientApp::reconnect() {
    if (m_sessionUser.isEmpty())
        return Status::failure(QStringLiteral("No user has logged in yet."));
    if (Status s = ServerConnect(); !s) return s;
    // Calls Login_User directly rather than login(), so the rights, settings record and last user
    // name already held stay as they are. userSecurity() is used without a check because
    // ServerConnect has just succeeded.
    const Result<bool> valid = userSecurity()->Login_User(m_sessionUser, m_sessionPassword);
    if (!valid) return Status::failure(valid.error());
    if (!*valid)
        return Status::failure(QStringLiteral("The server refused the login of ") + m_sessionUser);
    return {};
}

void ClientApp::log(const QString& line) const {
    QFile file(logFilePath());
    // A log that cannot be opened drops the line silently, so logging does not stop the caller's
    // work.
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    QTextStream out(&file);
    out.setEncoding(QStringConverter::Utf8);
    out << line << '\n';
}

void ClientApp::setTimeouts(int connectMs, int callMs) {
    m_connection->setConnectTimeout(connectMs);
    m_connection->setCallTimeout(callMs);
}

QString shortDateText(int date) {
    QString format = QStringLiteral("dd/mm/yyyy");
    QChar separator = u'-';
    if (ClientApp::exists()) {
        const TSetupDataRec& setup = ClientApp::instance().setup();
        // Format and separator fall back separately: an empty DateFormat keeps "dd/mm/yyyy" even
        // when a separator is set. With "." as separator, a date then reads like 31.12.2024.
        if (!setup.DateFormat.isEmpty()) format = setup.DateFormat;
        if (!setup.DateSeparator.isEmpty()) separator = setup.DateSeparator.at(0);
    }
    return formatDateNumber(date, format, separator);
}

Result<RemoteData*> connectedRemote() {
    // exists() has to come first, because instance() asserts that there is a client.
    RemoteData* remote = ClientApp::exists() ? ClientApp::instance().remote() : nullptr;
    if (!remote) return Result<RemoteData*>::failure(notConnectedText());
    return remote;
}

Result<TUserSecurityClient*> connectedSecurity() {
    // isConnected() is asked as well because userSecurity() comes from the connection object,
    // which outlives a disconnect, whereas remote() is null by itself then.
    TUserSecurityClient* security = ClientApp::exists() && ClientApp::instance().isConnected()
                                        ? ClientApp::instance().userSecurity()
                                        : nullptr;
    if (!security) return Result<TUserSecurityClient*>::failure(notConnectedText());
    return security;
}

Status applyChanges(ClientDataSet& data, const QString& provider) {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    return (*remote)->applyChanges(data, provider);
}

}  // namespace quorvane
