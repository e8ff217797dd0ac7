// Storing the capture settings of a test or benchmark run on the server: logged in as a user
// through a client state of its own, a profile's call format, everything let through by the
// filters, and the PBX reached over TCP.
#pragma once

#include "capture/pbx_profiles.h"
#include "client/client_settings.h"
#include "client/host/client_app.h"

#include <QTemporaryDir>

#include <functional>

namespace quorvane::test {

// Storing everything: the filters let every call through; no PMS file, no printer.
inline void storeAll(TSetupDataRec& s) {
    s.SaveIncoming = true;
    s.SaveLocal = true;
    s.SaveZeroDur = true;
    s.LinkToPms = false;
    s.OnlinePrint = false;
}

// The PBX as a TCP server on this machine at port (the capture connects to it).
inline void tcpClientTo(TSetupDataRec& s, quint16 port) {
    s.CommSetup.Conn_Type = 2;
    s.CommSetup.NModeClient = true;
    s.CommSetup.PBX_IP = QStringLiteral("127.0.0.1");
    s.CommSetup.PBX_Port = QString::number(port);
}

// The call format and PBX type of a built-in profile, and storeAll.
inline Status useProfile(TSetupDataRec& s, const QString& profileName) {
    const PbxProfile* profile = findPbxProfile(builtInPbxProfiles(), profileName);
    if (!profile) return Status::failure(QStringLiteral("no profile ") + profileName);
    if (Status st = ApplyProfileCallFormat(*profile, s); !st) return st;
    s.PBX = pbxTypeOfProfile(*profile);
    storeAll(s);
    return {};
}

// Logs in to the server on serverPort as user, lets edit change the settings record and saves
// it; answers the record as saved. No other ClientApp may exist meanwhile.
inline Result<TSetupDataRec> saveCaptureSettings(quint16 serverPort, const QString& user,
                                                 const QString& password,
                                                 const std::function<void(TSetupDataRec&)>& edit) {
    QTemporaryDir dir;
    {
        ClientSettings settings(dir.path() + u'/');
        if (Status s = settings.setConnection({serverPort, 0, coLocal, {}, {}}); !s)
            return Result<TSetupDataRec>::failure(s.error());
    }
    ClientApp app(dir.path() + u'/');
    app.setTimeouts(10000, 60000);
    if (Status s = app.ServerConnect(); !s) return Result<TSetupDataRec>::failure(s.error());
    const Result<bool> in = app.login(user, password);
    if (!in || !*in)
        return Result<TSetupDataRec>::failure(in ? QStringLiteral("login refused") : in.error());
    edit(app.setup());
    if (Status s = app.SaveSetupData(); !s) return Result<TSetupDataRec>::failure(s.error());
    return app.setup();
}

}  // namespace quorvane::test
