// What capture needs of the server connection: the remote routines of the current connection
// and a way to connect and log in again after the link or the server was lost. The client
// state implements it; the connection (and with it the RemoteData) is replaced on reconnect,
// so users ask for remote() at every use and never keep it.
#pragma once

#include "client/remote_data.h"
#include "common/result.h"

namespace quorvane {

class CaptureLink {
public:
    virtual ~CaptureLink() = default;
    // nullptr while not connected.
    virtual RemoteData* remote() = 0;
    // Connects to the server again and logs in with the user of this session.
    virtual Status reconnect() = 0;
};

}  // namespace quorvane
