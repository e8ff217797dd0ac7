// TMethodAdmin: the data services of one client session: named dataset providers whose SQL the
// client sets, the record services (next id, look-ups, statement runs), the server's version and
// clock, and the documents store. Methods never throw: they answer a neutral result (0, "0", an
// empty text, false) and leave the reason in the session's last error (ErrorMessage).
//
// Argument encodings: "E" arguments arrive in the password text encoding (decodePasswordText);
// "EU" arguments are in addition URL-encoded (decode the symbols, then urlDecode). An argument
// that does not decode is a failure of the call: neutral result, the decoding error in ErrorMsg.
#pragma once

#include "common/data_access.h"
#include "server_context.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <vector>

namespace quorvane {

class TMethodAdmin {
public:
    // context (and user, when given) must outlive the instance. One instance per session, used
    // by one thread at a time. user is the session's login state: its rights decide whether
    // AS_ApplyUpdates may change accounts; without one the session has no such rights.
    explicit TMethodAdmin(ServerContext& context, const SessionUser* user = nullptr);
    ~TMethodAdmin();

    QString GetVersion();  // kDatabaseVersion, the version this release speaks
    // table E, field E, criteria E. The next key (DataAccess::Get_Next_ID); "" on failure with
    // the database's text in ErrorMsg.
    QString Get_Next_ID(const QString& tableName, const QString& fieldName,
                        const QString& criteria);
    // table E, field E, criteria EU: the first row's first column of
    // "Select <field> From <table> [Where (<criteria>)]" as text; "0" when there is no row or the
    // value is null, and on failure (ErrorMsg unchanged, as the record services do).
    QString DLookup(const QString& tableName, const QString& fieldName, const QString& criteria);
    QString DMax(const QString& tableName, const QString& fieldName, const QString& criteria);
    QString DMin(const QString& tableName, const QString& fieldName, const QString& criteria);
    // "0" for an empty sum; a failure copies the database's text into ErrorMsg.
    QString DSum(const QString& tableName, const QString& fieldName, const QString& criteria);
    // table E, criteria EU; 0 on failure with the text in ErrorMsg.
    qint64 DCount(const QString& tableName, const QString& criteria);
    // ps EU: the ";"-separated statements, in order, no transaction; the first failure stops the
    // run, puts its text in ErrorMsg and answers false.
    bool Exec(const QString& ps);
    // table E, criteria EU: "Delete From <table> where <criteria>"; false on error.
    bool DeleteRecord(const QString& tableName, const QString& criteria);
    // Plain arguments: true when "select top 1 <field> from <table> [Where <cri>]" has a row.
    bool CheckTopRecord(const QString& tableName, const QString& fieldName, const QString& strCri);
    // Plain: " Update <table> set posted=-1  Where <cri>"; writes "Post Function " to the log.
    bool PostTrans(const QString& tableName, const QString& cri);
    // Plain: the first row of "Select Name_a, Name_e From <table> [Where <cri>]".
    void GetNames(const QString& tableName, const QString& cri, QString& nameA, QString& nameE);
    QString ErrorMessage();
    int ErrorMessageCode();
    // Forgets the last error and its code (a new login on the session).
    void clearError();
    // Stores the flag in the context; answers "".
    QString SetBidimode(bool isRight);

    // Plain arguments. Sets an existing provider's SQL and, when params is not empty, substitutes
    // them (parameter substitution). Always false; failures in ErrorMsg or the log.
    bool SetProviderSQL(const QString& providerName, const QString& sql, const QString& params);
    // name E, sql EU, cri EU: creates the provider if missing and sets its SQL (cri, with "*" as
    // "%", appended as "  where " + cri). Always false; failures in ErrorMsg.
    bool SetProviderSQLEncr(const QString& providerName, const QString& sql, const QString& cri);
    bool SetProviderParams(const QString& providerName, const QString& params);  // always false
    // name E: re-runs the provider's query if it is open. Always false. Providers keep no rows
    // (every AS_GetRecords reads the current data), so this only checks the name.
    bool RefreshProvider(const QString& providerName);
    bool CloseProvider(const QString& providerName);  // plain; always false

    void GetServerDateAndTime(int& date, int& time);
    // "Select getdate()" on the database; a null QDateTime on failure.
    QDateTime GetCurrentSQLServerDateTime();

    // Documents store. File contents travel whole (no progress callback over this transport).
    // The folder is context.documentsFolder(); when that is empty, dataDir + "Files/" is created
    // and set in the context (saving it as setting 2 is the start-up's task). Paths outside the
    // folder are refused (documents_store.h); failures go to ErrorMsg and the method log.
    // DocCheckIn: stores fileData under a new 32-hex-digit name in the documents folder and
    // answers the name ("" on failure).
    QString DocCheckIn(int userId, const QString& tableName, const QString& fieldName,
                       const QString& fcri, const QByteArray& fileData, const QString& provName);
    // tableName E must be the access code followed by ";", else ErrorMsg "Incorrect Login".
    QString DocCheckIn_2(int userId, const QString& tableName, const QByteArray& fileData);
    // table EU, field EU, fcri EU: the content of documents folder + checkPath when
    // "Select * From <table>  where <fcri>" has a row; index receives the file list entry.
    QByteArray DocCopyOutForPreview(int userId, const QString& tableName, const QString& fieldName,
                                    const QString& fcri, const QString& checkPath, int& index);
    QByteArray DocCopyOutForPreview_2(int userId, const QString& checkPath, int& index);
    // table EU, field EU, fcri EU: deletes the stored files of the rows of
    // "Select * from <table> where <fcri>", then the rows. fieldName names the column that holds
    // each row's stored file name. Every name is checked before any file is deleted: a name
    // that leaves the documents folder (a path, "..", a link) fails the call and nothing is
    // deleted.
    bool DocDelete(int userId, const QString& tableName, const QString& fieldName,
                   const QString& fcri, const QString& provName);
    bool FreeFileList(int index);

    // The remote dataset protocol of the session's providers (plain provider names, matched
    // without regard to case). AS_GetRecords opens the provider's query (parameter substitution
    // first) and answers the data packet; AS_ApplyUpdates resolves a delta against the table of
    // the provider's SQL (docs/data-packets.md). Failures fill ErrorMsg and answer Result
    // failures carrying the same text. Failed changes are update errors: each sets ErrorMsg and
    // ErrorCode and is logged, and the call still answers the apply result that lists them.
    Result<QJsonObject> AS_GetRecords(const QString& providerName);
    // The same packet as compact JSON text (dataPacketJsonText), for the transports.
    Result<QByteArray> AS_GetRecordsJson(const QString& providerName);
    // A provider on a security table (secUsers, secUsersList, secLog, sec_*) applies changes
    // only to secUsers and only when the session user's administration rights cover each of
    // them (add or delete group or user, edit permissions for updates); otherwise nothing is
    // applied and ErrorMsg is "You do not have permission to do this task". Deleting an
    // account deletes its screen rights (secUsersList rows) too.
    Result<QJsonObject> AS_ApplyUpdates(const QString& providerName, const QJsonObject& delta,
                                        int maxErrors);

    // Invoicing (invoice_methods.h), plain arguments, each one transaction. MakeInvoice: the
    // request of invoiceRequestJson; answers madeInvoiceJson, or nothing with the reason in
    // ErrorMsg. DeleteInvoice: false with the reason in ErrorMsg. KillInvoices: the number of
    // invoices deleted, -1 with the reason in ErrorMsg.
    Result<QJsonObject> MakeInvoice(const QJsonObject& request);
    bool DeleteInvoice(qint64 number);
    qint64 KillInvoices(const QJsonObject& range, bool deleteCalls);
    // Charges a hotel guest's invoice to the guest's bill again; false with the reason.
    bool ChargeHotelInvoice(qint64 number);

    // The hotel link (hotel/hotel_link.h, on the server's shared link). Each answers its
    // neutral result (false, 0, "0", "") with the reason in ErrorMsg when the link is not usable
    // or a hotel statement fails. The line methods need the right to make invoices ("Open" on
    // "Inv_Add" or "Inv_Gen"), since they change guests' bills.
    bool LinkToLodgeramaOk(int userId);
    bool LinkToPMSOk(int userId);
    // cost: the amount as decimal text.
    bool LodgeramaServiceAdd(int rentId, int transDate, int transTime, int transId, int userId,
                             const QString& cost);
    bool LodgeramaServiceDel(int transId, int rentId, int userId);
    bool UpdateRentalCost(int rentId);
    // billId and disc: amounts as decimal text.
    bool ReCalcBill(const QString& billId, const QString& disc, const QString& discReason);
    int GetRentID(const QString& roomId);
    void GetRoomDetails(int rentId, QString& roomId, QString& custName);
    // As DLookup, DCount and Exec (same encodings), on the hotel database.
    QString DLookupHotel(const QString& tableName, const QString& fieldName,
                         const QString& criteria);
    qint64 DCountHotel(const QString& tableName, const QString& criteria);
    bool ExecHotel(const QString& ps);
    // As SetProviderSQLEncr; the provider then reads the hotel database (AS_GetRecords) and
    // takes no changes. Always false.
    bool SetHotelProviderSQLEncr(const QString& providerName, const QString& sql,
                                 const QString& cri);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

}  // namespace quorvane
