// ServerSession: one client session of the server: its TMethodAdmin and TUserSecurity instances
// (each made at the session's first call to that class), its login state, and the table of
// published methods through which the transports call them with JSON arguments.
#pragma once

#include "method_admin.h"
#include "protocol/rpc_session.h"
#include "server_context.h"
#include "user_security.h"

#include <QString>

#include <memory>

namespace quorvane {

class ServerSession : public RpcSession {
public:
    // context must outlive the session. peer: the client's address, for the wait after failed
    // logins ("" when unknown).
    ServerSession(ServerContext& context, QString id, QString peer = {});
    ~ServerSession() override;

    // Runs className.method (names compared without regard to case) with args in declared order;
    // pure out arguments are not sent, var arguments are. The answer holds the result (when the
    // method has one) and then the out and var arguments in declared order. Until
    // TUserSecurity.Login_User has succeeded on this session only TMethodAdmin.GetVersion,
    // TMethodAdmin.ErrorMessage, TUserSecurity.Login_User and TUserSecurity.ErrorMessage may be
    // called; everything else is refused with "Not logged in." before any database access.
    CallOutcome call(const QString& className, const QString& method,
                     const QJsonArray& args) override;
    // Whether Login_User has succeeded (and no failed login logged the session out since). Read
    // by the transports right after a call, never while one runs.
    bool isLoggedIn() const override { return m_user.loggedIn; }

    const QString& id() const { return m_id; }
    const SessionUser& user() const { return m_user; }

    // The instances, made on first use.
    TMethodAdmin& methodAdmin();
    TUserSecurity& userSecurity();

private:
    ServerContext& m_context;
    QString m_id;
    QString m_peer;
    SessionUser m_user;
    std::unique_ptr<TMethodAdmin> m_methodAdmin;
    std::unique_ptr<TUserSecurity> m_userSecurity;
};

// The texts of a call refused before login.
inline constexpr char kNotLoggedIn[] = "Not logged in.";

}  // namespace quorvane
