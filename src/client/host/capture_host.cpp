// The client's capture options.
#include "client/host/capture_host.h"

#include "client/host/capture_settings.h"

#include "common/date_time.h"
#include "common/secret_text.h"

namespace quorvane {

// Turns the client's data folder and settings file into the values capture runs with, and opens
// the server session a capture without windows needs. The option and alert functions read local
// settings and do not connect. beginCaptureSession goes through password, connection, version,
// login and settings record in that order and returns the first failure, so each step can rely on
// the ones before it.
CaptureOptions captureOptionsOf(ClientApp& app, bool diagnosticLog) {
    CaptureOptions options;
    options.dataDir = app.dataDir();
    ClientSettings& settings = app.settings();
    options.station = settings.ReadLocalSetting(QString::fromLatin1(kCaptureSection),
                                                QString::fromLatin1(kStationKey), QString());
    options.printerDevice =
        settings.ReadLocalSetting(QString::fromLatin1(kCaptureSection),
                                  QString::fromLatin1(kPrinterKey), QStringLiteral("/dev/lp0"));
    options.serialDevices = serialDevicesFromSettings(settings);
    options.diagnosticLog = diagnosticLog;
    options.captureLogPath = app.logFilePath();
    // Formats when called, not now: shortDateText reads the settings record at that moment, so a
    // date format loaded after these options were built still applies.
    options.shortDate = [](QDate day) { return shortDateText(dateNumber(day)); };
    options.language = settings.language();
    return options;
}

AlertSettings alertSettingsOf(ClientSettings& settings) {
    AlertSettings a;
    const QString section = QString::fromLatin1(kCaptureSection);
    const auto read = [&](const char* key) {
        return settings.ReadLocalSetting(section, QString::fromLatin1(key), QString()).trimmed();
    };
    // The fallback supplies both the default and the result type. A missing key, "abc" or "-5"
    // gives the fallback, while "0" is a valid value and stays 0.
    const auto number = [&](const char* key, auto fallback) {
        bool ok = false;
        const qint64 n = read(key).toLongLong(&ok);
        return ok && n >= 0 ? decltype(fallback)(n) : fallback;
    };
    const auto time = [&](const char* key, QTime fallback) {
        const QTime t = QTime::fromString(read(key), QStringLiteral("HH:mm"));
        return t.isValid() ? t : fallback;
    };
    a.silentMinutes = number(kSilentMinutesKey, a.silentMinutes);
    a.workFrom = time(kWorkFromKey, a.workFrom);
    a.workTo = time(kWorkToKey, a.workTo);
    a.spoolCalls = number(kSpoolCallsKey, a.spoolCalls);
    a.diskFreeMb = number(kDiskFreeMbKey, a.diskFreeMb);
    a.command = read(kAlertCommandKey);
    return a;
}

QString captureStatusFileOf(ClientApp& app) {
    return app.dataDir() + QStringLiteral("CaptureStatus.txt");
}

Status beginCaptureSession(ClientApp& app, const QString& user, const QString& passwordFile) {
    const Result<QString> password = readSecret(passwordFile);
    if (!password) return Status::failure(password.error());
    if (Status s = app.ServerConnect(); !s) return s;
    const QString version = app.connection().serverVersion();
    if (version != app.expectedServerVersion())
        return Status::failure(
            QStringLiteral("The server is version %1; this client needs version %2.")
                .arg(version, app.expectedServerVersion()));
    const Result<bool> loggedIn = app.login(user, *password);
    if (!loggedIn) return Status::failure(loggedIn.error());
    if (!*loggedIn) return Status::failure(QStringLiteral("Login refused for user ") + user);
    // login() also loads the record but ignores a failure there; loading it again here lets that
    // failure end the start.
    return app.LoadSetupData();
}

}  // namespace quorvane
