// Client stubs of the server classes TMethodAdmin and TUserSecurity: one method per server
// method the client calls, each encoding its arguments as the server reads them and reading the
// server's answer back into C++ values.
//
// Every method answers a Result. A failed Result means the call did not produce an answer of
// the server method: an argument could not be encoded (a character the password text encoding
// cannot carry), the transport failed (RpcClient::lastStatus() 0), the server refused the call
// (403 "Not logged in.", 400, 404), or the answer had an unexpected shape. A successful Result
// holds the server's answer as it is, including its neutral answers (0, "0", "", false, no
// packet); the reason of a neutral answer is fetched with ErrorMessage.
#pragma once

#include "common/result.h"
#include "protocol/data_packet.h"
#include "protocol/rpc_client.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace quorvane {

// Argument encodings of the server methods: E is the password text encoding, EU the same after
// URL encoding. Fail when a character cannot be carried.
Result<QString> encodeE(const QString& text);
Result<QString> encodeEU(const QString& text);

class TMethodAdminClient {
public:
    // client must outlive the stub; one call at a time, from the thread that uses the client.
    explicit TMethodAdminClient(RpcClient& client) : m_client(client) {}

    RpcClient& client() { return m_client; }

    Result<QString> GetVersion();
    Result<QString> ErrorMessage();
    // table E, field E, criteria E (not URL-encoded): the next key, "" when it failed.
    Result<QString> Get_Next_ID(const QString& table, const QString& field,
                                const QString& criteria);
    // table E, field E, criteria EU: the value as text; "0" for no row, null and failures.
    Result<QString> DLookup(const QString& table, const QString& field, const QString& criteria);
    Result<QString> DMax(const QString& table, const QString& field, const QString& criteria);
    // "0" also for the sum of no rows.
    Result<QString> DSum(const QString& table, const QString& field, const QString& criteria);
    // table E, criteria EU; 0 on failure.
    Result<qint64> DCount(const QString& table, const QString& criteria);
    // sql EU: the ";"-separated statements; false when one failed.
    Result<bool> Exec(const QString& sql);
    Result<QString> SetBidimode(bool isRight);
    // provider E, sql EU, criteria EU: creates the provider if needed and sets its SQL. The
    // server always answers false.
    Result<bool> SetProviderSQLEncr(const QString& providerName, const QString& sql,
                                    const QString& criteria);
    // provider E. The server always answers false.
    Result<bool> RefreshProvider(const QString& providerName);
    // Plain provider name. The provider's rows, or nullopt when the server could not produce
    // them (unknown provider, bad SQL: see ErrorMessage).
    Result<std::optional<DataPacket>> AS_GetRecords(const QString& providerName);
    // Plain provider name. The apply result, or nullopt when the delta could not be applied at
    // all (see ErrorMessage). Rejected changes are listed in the apply result.
    Result<std::optional<ApplyResult>> AS_ApplyUpdates(const QString& providerName,
                                                       const Delta& delta, int maxErrors);

    // Invoicing, plain arguments. MakeInvoice: the made invoice, or nullopt when the server
    // could not make it (see ErrorMessage). DeleteInvoice: false when it failed. KillInvoices:
    // the number of invoices deleted, -1 when it failed.
    Result<std::optional<QJsonObject>> MakeInvoice(const QJsonObject& request);
    Result<bool> DeleteInvoice(qint64 number);
    Result<qint64> KillInvoices(const QJsonObject& range, bool deleteCalls);
    Result<bool> ChargeHotelInvoice(qint64 number);

    // The hotel link. Plain arguments except the look-up (E, E, EU) and the provider (E, EU,
    // EU), as their plain counterparts.
    Result<bool> LinkToLodgeramaOk(int userId);
    Result<QString> DLookupHotel(const QString& table, const QString& field,
                                 const QString& criteria);
    Result<bool> ExecHotel(const QString& sql);
    Result<bool> SetHotelProviderSQLEncr(const QString& providerName, const QString& sql,
                                         const QString& criteria);

private:
    RpcClient& m_client;
};

// The two rights texts of an account: "User_id|User_name|Parent_id|" and six TRUE/FALSE, and
// the screen rights "Sec_name|open|add|edit|delete" per screen joined by "|".
struct AccountInfo {
    QString groupRights;
    QString screenRights;
};

class TUserSecurityClient {
public:
    // client must outlive the stub.
    explicit TUserSecurityClient(RpcClient& client) : m_client(client) {}

    // name EU, password EU. True logs the session in; false logs it out.
    Result<bool> Login_User(const QString& userName, const QString& password);
    Result<QString> ErrorMessage();
    // Plain name: true when no other user than userId has this name.
    Result<bool> IsUserNameValid(int userId, const QString& userName);
    // Plain name; the texts as the server sends them (empty for an unknown name).
    Result<AccountInfo> GetAccountInfo(const QString& userName);
    // The server sends both texts URL-encoded and then symbol-encoded; they are decoded here.
    // A text that does not decode is a failure.
    Result<AccountInfo> GetUserInfo(int userId);
    // userPrivilege EU, userScrPerm EU (the formats of AccountInfo).
    Result<bool> UpdateAccountInfo(int userId, const QString& userPrivilege,
                                   const QString& userScrPerm);
    Result<bool> CanDeleteUser(int userId, bool isRoot);
    Result<bool> CLearUserLog(int userId, int dateStart, int dateEnd);
    Result<bool> OverrideChildrenPremissions(int parentId, int features);

private:
    RpcClient& m_client;
};

}  // namespace quorvane
