// The client's capture options.
#include "capture_host.h"

#include "capture_settings.h"
#include "date_dialogs.h"

#include "common/date_time.h"

namespace quorvane {

// Collects what the capture code needs from the client, namely paths, local settings, devices and
// language, into one object returned by value, so the options are as they stood at the moment of
// the call.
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
    // Captures nothing, so the callback does not depend on app or on this call's locals.
    options.shortDate = [](QDate day) { return shortDateText(dateNumber(day)); };
    options.language = settings.language();
    return options;
}

}  // namespace quorvane
