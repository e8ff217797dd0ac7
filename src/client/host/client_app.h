// ClientApp: the client program's process-wide state: its folders, settings file, the server
// connection with the remote routines made on it, the settings record, the logged-in user's
// rights and the shell's registries. Screens reach data only through it.
#pragma once

#include "client/client_settings.h"
#include "client/registries.h"
#include "client/remote_data.h"
#include "client/remote_data_access.h"
#include "client/server_connection.h"
#include "client/user_rights.h"
#include "common/result.h"
#include "common/setup_data.h"

#include <QString>

#include <memory>

namespace quorvane {

class SettingsStore;

class ClientApp {
public:
    // The program's name: settings file QuorvaneClient.ini, log file QuorvaneClient.LOG.
    static constexpr char kProgramName[] = "QuorvaneClient";

    // dataDir holds the settings file, the log file and the "Temp" folder. Only one ClientApp
    // exists at a time; instance() answers it.
    explicit ClientApp(const QString& dataDir);
    ~ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;
    static ClientApp& instance();
    static bool exists();

    // The data folder with a final separator.
    const QString& dataDir() const { return m_dataDir; }
    QString tempDir() const { return m_dataDir + QStringLiteral("Temp/"); }
    QString reportsDir() const { return m_dataDir + QStringLiteral("Reports/"); }
    QString logFilePath() const;

    ClientSettings& settings() { return m_settings; }
    ServerConnection& connection() { return *m_connection; }

    // ServerConnect with the stored settings; on success the remote routines, the client's
    // DataAccess and the settings store are made on the new connection.
    Status ServerConnect();
    // Connects with the given settings (the connection setup screen's test).
    Status connectWith(const ConnectionSettings& settings);
    void disconnect();
    bool isConnected() const { return m_remote != nullptr; }

    // Valid while connected; nullptr otherwise.
    RemoteData* remote() { return m_remote.get(); }
    DataAccess* data() { return m_data.get(); }
    TMethodAdminClient* methodAdmin() { return m_connection->methodAdmin(); }
    TUserSecurityClient* userSecurity() { return m_connection->userSecurity(); }

    // The settings record and its load and save through the server (user 0, department 0).
    TSetupDataRec& setup() { return m_setup; }
    Status LoadSetupData();
    Status SaveSetupData();

    // The login of the login screen: Login_User with the name and password; on success the
    // account texts (GetAccountInfo), the rights (LoadUserRights), the settings record
    // (LoadSetupData) and the name stored as the last user. Answers false with an empty error
    // for a wrong name or password, a failure for a call that got no answer, and a failure with
    // the server's reason (beginning with kLoginWaitText) for a login refused during the wait
    // after failed logins.
    Result<bool> login(const QString& userName, const QString& password);
    // Connects again (ServerConnect) and logs in again with the name and password of the last
    // successful login, as capture does when the server was lost while on line. The password is
    // kept in this process's memory for that only; it is never written anywhere.
    Status reconnect();

    UserRights& rights() { return m_rights; }
    CommandRegistry& commands() { return m_commands; }
    ScreenRegistry& screens() { return m_screens; }

    // Appends one line to the client log file (no time stamp), creating the file if needed.
    void log(const QString& line) const;

    // The server version the start-up accepts: this release's unless set otherwise (a client of
    // another release is tried against this server that way).
    const QString& expectedServerVersion() const { return m_expectedVersion; }
    void setExpectedServerVersion(const QString& version) { m_expectedVersion = version; }

    // Time allowed for connecting and for each call; tests shorten them.
    void setTimeouts(int connectMs, int callMs);

    // The shared on-line flag: set while a receiver (or the capture test window) has its
    // capture port open. The windows that change the line settings or the call format cannot
    // be opened while it is set.
    bool captureOnLine() const { return m_captureOnLine; }
    void setCaptureOnLine(bool onLine) { m_captureOnLine = onLine; }

private:
    void madeConnection();

    QString m_dataDir;
    ClientSettings m_settings;
    std::unique_ptr<ServerConnection> m_connection;
    std::unique_ptr<RemoteData> m_remote;
    std::unique_ptr<RemoteDataAccess> m_data;
    std::unique_ptr<SettingsStore> m_store;
    TSetupDataRec m_setup;
    UserRights m_rights;
    CommandRegistry m_commands;
    ScreenRegistry m_screens;
    QString m_expectedVersion;
    bool m_captureOnLine = false;
    QString m_sessionUser;
    QString m_sessionPassword;
};

// The date as the shell's short date text: the settings' "DateFormat" with "/" standing for
// the first character of "DateSeparator" (defaults "dd/mm/yyyy" and "-" until the settings are
// loaded). Empty for 0.
QString shortDateText(int date);

// The running client's remote routines and security methods: one way to the server for every
// screen. Fail with notConnectedText() while there is no connection (or no client).
Result<RemoteData*> connectedRemote();
Result<TUserSecurityClient*> connectedSecurity();
// RemoteData::applyChanges on the running client's connection.
Status applyChanges(ClientDataSet& data, const QString& provider);

}  // namespace quorvane
