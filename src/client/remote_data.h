// RemoteData: the client's routines over the TMethodAdmin stub: opening a client dataset
// through a named provider, applying its changes, the value look-ups, statement runs and the
// lists filled from SQL.
#pragma once

#include "client_data_set.h"
#include "common/language.h"
#include "common/money.h"
#include "common/result.h"
#include "server_stubs.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace quorvane {

// What a call answers while the client has no connection to the server.
inline QString notConnectedText() {
    return QStringLiteral("Not connected to the server.");
}

// One entry of a list filled from SQL.
struct LookupItem {
    QString key;   // the key field's value as text
    QString text;  // key + ": " + name
};

class RemoteData {
public:
    // The provider of the lists filled from SQL.
    static constexpr char kLookupProvider[] = "ProvNameQ12sd";

    // admin must outlive this object.
    explicit RemoteData(TMethodAdminClient& admin) : m_admin(admin) {}

    TMethodAdminClient& methodAdmin() { return m_admin; }

    // Closes dataSet, sets the provider's SQL (SetProviderSQLEncr, no criteria; the server makes
    // the provider on first use and only replaces its SQL later) and opens dataSet with the
    // provider's rows. Fails with "Error: " + the server's ErrorMessage (the provider could not
    // produce rows) or + the transport's error; dataSet is then closed.
    Status OpenRemoteDataSet(ClientDataSet& dataSet, const QString& providerName,
                             const QString& sql);
    // Sends dataSet's pending changes to the provider with no tolerated error (maxErrors 0: the
    // first rejected change rolls the whole run back), brings the apply result back into
    // dataSet (ClientDataSet::applyResult), then RefreshProvider. Rejected changes are not a
    // failure: they stay pending in dataSet with their messages. Fails with "Error: " + the
    // server's ErrorMessage when the delta could not be applied at all, or + the transport's
    // error; dataSet then keeps every change.
    Status ApplyRemoteUpdates(ClientDataSet& dataSet, const QString& providerName);
    // ApplyRemoteUpdates, with a change the server rejected as a failure carrying the server's
    // reason. Rejected changes stay pending (their rows marked), so nothing typed is lost and
    // a later apply sends them again.
    Status applyChanges(ClientDataSet& dataSet, const QString& providerName);

    // The look-ups answer what the server answered, including its neutral answers ("0", "", 0);
    // a failed Result is a call that got no answer (transport, refusal, encoding).
    // Next key of table.field among the rows matching criteria (sent without URL encoding, as
    // the server reads it); "" when the server failed.
    Result<QString> RemoteGetNextId(const QString& table, const QString& field,
                                    const QString& criteria);
    // The first row's fieldExpression; "0" for no row or null.
    Result<QString> RemoteLookup(const QString& table, const QString& fieldExpression,
                                 const QString& criteria);
    Result<QString> RemoteMax(const QString& table, const QString& field, const QString& criteria);
    // RemoteLookup of "Min (" + field + ") As The_Min_Value".
    Result<QString> RemoteMin(const QString& table, const QString& field, const QString& criteria);
    // "0" for the sum of no rows.
    Result<QString> RemoteSum(const QString& table, const QString& field, const QString& criteria);
    // RemoteSum read as an exact amount; a sum that is not a decimal number is a failure.
    Result<Money> RemoteSumCurrency(const QString& table, const QString& field,
                                    const QString& criteria);
    Result<qint64> RemoteCount(const QString& table, const QString& criteria);
    // RemoteCount(table, fieldName + "=" + value) > 0: an integer value as its digits, any
    // other value as a quoted SQL text.
    Result<bool> RecordExists(const QString& table, const QString& fieldName,
                              const QVariant& value);
    // The field of the first row matching criteria: RemoteLookup of field + " As
    // The_First_Rec" (the look-up answers the first row; neither back end has an aggregate
    // First()).
    Result<QString> RemoteFirst(const QString& table, const QString& field,
                                const QString& criteria);
    // Runs the ";"-separated statements (Exec). When the server answers false, fails with its
    // ErrorMessage; a transport failure fails with the transport's error.
    Status RemoteExec(const QString& sql);

    // Invoicing on the server, each one transaction there. Each fails with the server's
    // ErrorMessage when the server could not do it, or with the transport's error.
    // request and answer in the forms of invoicing/invoice_request.h.
    Result<QJsonObject> RemoteMakeInvoice(const QJsonObject& request);
    Status RemoteDeleteInvoice(qint64 number);
    // The number of invoices deleted.
    Result<qint64> RemoteKillInvoices(const QJsonObject& range, bool deleteCalls);

    // Charges a hotel guest's invoice to the guest's bill again (one line, never two).
    Status RemoteChargeHotelInvoice(qint64 number);

    // The hotel database (through the server's hotel link). OpenHotelRemoteDataSet: as
    // OpenRemoteDataSet, the provider's SQL set with SetHotelProviderSQLEncr; fails with the
    // server's reason when the link is not usable. RemoteLookupHotel: "0" for no row, null or a
    // failure. RemoteExecHotel: fails with the server's ErrorMessage.
    Status OpenHotelRemoteDataSet(ClientDataSet& dataSet, const QString& providerName,
                                  const QString& sql);
    Result<QString> RemoteLookupHotel(const QString& table, const QString& fieldExpression,
                                      const QString& criteria);
    Status RemoteExecHotel(const QString& sql);
    // Whether the hotel link is usable for the user; a link that is not fails with the
    // server's reason.
    Status RemoteLinkToLodgeramaOk(int userId);

    // The rows of sql, opened through kLookupProvider, as (key, key + ": " + name) in row order,
    // the name taken from englishNameField or, for Arabic, arabicNameField. Fails as
    // OpenRemoteDataSet, or naming a field the rows do not have.
    Result<QList<LookupItem>> FillLookupList(const QString& sql, const QString& keyField,
                                             const QString& englishNameField,
                                             const QString& arabicNameField, Language language);

private:
    // A method that answers true or false: false fails with the server's ErrorMessage, no
    // answer with the transport's error.
    Status answered(const Result<bool>& done);
    // "Error: " + the server's ErrorMessage, or + fallback when that cannot be fetched.
    Status serverError(const QString& fallback);

    TMethodAdminClient& m_admin;
};

}  // namespace quorvane
