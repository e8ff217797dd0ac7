// TMethodAdmin: record services, providers, the remote dataset calls and the documents store of
// one session, each call on the calling thread's connection.
#include "method_admin.h"

#include "common/text_codec.h"
#include "dbadmin/database_setup.h"
#include "dbadmin/sql_guard.h"
#include "protocol/account_texts.h"
#include "delta_resolver.h"
#include "documents_store.h"
#include "hotel_methods.h"
#include "invoice_methods.h"
#include "provider_list.h"
#include "user_security.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QSet>

#include <functional>

namespace quorvane {

namespace {

// A value read from the database as the text the record services answer.
QString valueText(const QVariant& v) {
    // The fixed pattern keeps the text the same under any locale; milliseconds are dropped.
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The shortest form uses the fewest digits that still read back as the same double, so 0.1
    // answers "0.1" and not a long tail of digits.
    if (v.metaType().id() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    // A null value becomes an empty text here. lookup and DLookupHotel test for null beforehand
    // and answer "0" instead, while GetNames relies on the empty text.
    return v.toString();
}

// One document handed out by copyOut. Its position in files is the index the caller holds, so
// entries are marked as released and not erased; erasing one would shift the indexes after it.
struct FileEntry {
    QString path;
    int userId = -1;  // -1 once released
};

}  // namespace

// Everything the session keeps between calls, with the helpers that the public methods share. Most
// helpers report failure through their return value and leave the reason in errorMsg, which the
// client fetches with ErrorMessage.
struct TMethodAdmin::Private {
    Private(ServerContext& context, const SessionUser* user)
        : context(context), user(user), providers(context.log) {
        providers.addPredefined();
    }

    ServerContext& context;
    const SessionUser* user;  // the session's login state; nullptr: no rights
    Tx11ProviderList providers;
    // Decides which connection openProvider reads from and makes AS_ApplyUpdates refuse changes.
    // SetHotelProviderSQLEncr adds a name, and SetProviderSQLEncr takes it out again when the
    // provider gets ordinary SQL.
    QSet<QString> hotelProviders;  // lower-cased names of the providers on the hotel database
    // Holds the latest failure. Some methods clear it on entry and others, such as Exec and
    // DCount, do not, so an older text can still stand after a call that succeeded.
    QString errorMsg;
    // Set only by the error callback of AS_ApplyUpdates and reset only by clearError; the methods
    // that clear errorMsg leave it alone.
    int errorCode = 0;
    // Grows by one entry for each document copied out and is indexed by FreeFileList.
    std::vector<FileEntry> files;

    // Reads the packet of a provider with read (parameter substitution first) and marks it
    // open; failures go to ErrorMsg.
    template <class T>
    Result<T> openProvider(const QString& providerName,
                           const std::function<Result<T>(SqlDataAccess&, const QString&)>& read);

    // 0 stands for a session without a user or one that is not logged in.
    int userId() const { return user && user->loggedIn ? user->userId : 0; }
    bool isHotelProvider(const QString& name) const {
        return hotelProviders.contains(name.toLower());
    }
    // A hotel method's answer: ErrorMsg takes the link's reason when it failed.
    bool hotelResult(bool ok) {
        // These link calls answer a plain bool, so the reason has to be asked from the link
        // itself; hotelStatus is for calls whose Status brings its own text.
        if (!ok) errorMsg = context.hotel().lastError();
        return ok;
    }
    bool hotelStatus(const Status& s) {
        if (!s) errorMsg = s.error();
        return s.ok();
    }
    // The right to change guests' bills: the right to make invoices.
    bool mayChargeGuests() {
        SqlDataAccess* d = data();
        if (!d) return false;
        // The rights are looked up by the server's own statements, so they run with server trust
        // until this method returns.
        const SqlTrustScope trust(SqlTrust::Server);
        // Stands in for a missing user, so that the rights check can refuse in its usual way. It
        // is a named object because u is a reference and needs something that lives as long as it
        // does.
        const SessionUser none;
        const SessionUser& u = user ? *user : none;
        Status allowed = sessionScreenRight(*d, u, QStringLiteral("Inv_Add"), kScreenOpen);
        // The second right is asked for only when the first is refused, and when both are refused
        // errorMsg carries the second answer.
        if (!allowed) allowed = sessionScreenRight(*d, u, QStringLiteral("Inv_Gen"), kScreenOpen);
        if (!allowed) errorMsg = allowed.error();
        return allowed.ok();
    }

    // The calling thread's connection; a failure goes to ErrorMsg when toErrorMsg.
    SqlDataAccess* data(bool toErrorMsg = true) {
        // Connections belong to threads, so the pointer is fetched anew in each call and not kept
        // in this struct.
        Result<SqlDataAccess*> d = context.connections.forThisThread();
        if (!d) {
            if (toErrorMsg) errorMsg = d.error();
            return nullptr;
        }
        return *d;
    }

    // "E" arguments: decoded into out; a failure sets ErrorMsg.
    bool decode(const QString& encoded, QString& out) {
        // out is written only on success, so a caller's variable keeps its value when decoding
        // fails.
        const Result<QString> r = decodePasswordText(encoded);
        if (!r) {
            errorMsg = r.error();
            return false;
        }
        out = *r;
        return true;
    }
    // "EU" arguments.
    bool decodeUrl(const QString& encoded, QString& out) {
        QString symbols;
        // The layers come off in the reverse order of their making: the password encoding first,
        // then the URL encoding of the text beneath it.
        if (!decode(encoded, symbols)) return false;
        const Result<QString> r = urlDecode(symbols);
        if (!r) {
            errorMsg = r.error();
            return false;
        }
        out = *r;
        return true;
    }

    // The shared body of DLookup, DMax, DMin and DSum: "0" for no row, a null value and a
    // failure; copyError puts a failure's text in ErrorMsg.
    QString lookup(const QString& tableE, const QString& fieldE, const QString& criteriaEU,
                   const std::function<QString(const QString&)>& expression, bool copyError) {
        QString table, field, criteria;
        // Stops at the first argument that cannot be decoded. decode has then set errorMsg
        // already, whatever copyError says; copyError governs only connection and query failures.
        if (!decode(tableE, table) || !decode(fieldE, field) || !decodeUrl(criteriaEU, criteria))
            return QStringLiteral("0");
        SqlDataAccess* d = data(copyError);
        if (!d) return QStringLiteral("0");
        // expression turns the bare field into what is selected: DLookup passes it unchanged,
        // while DMax turns Amount into "Max (Amount) As The_Max_Value".
        const Result<QVariant> v = d->DLookup(table, expression(field), criteria);
        if (!v) {
            if (copyError) errorMsg = v.error();
            return QStringLiteral("0");
        }
        // An aggregate over no rows still answers one row holding null, so DMax or DSum on an
        // empty table comes out here as "0".
        return v->isNull() ? QStringLiteral("0") : valueText(*v);
    }

    // The session's administration rights (secUsers.Features of its user) cover every change
    // of delta to table: inserting a group or a user needs "add group" or "add user", deleting
    // one "delete group" or "delete user" (told apart by Parent_id 0 for a group), any update
    // "edit permissions". Only secUsers changes this way at all.
    Status mayChangeAccounts(SqlDataAccess& data, const QString& table, const Delta& delta) {
        const Status refused = Status::failure(QString::fromLatin1(kNoPermissionText));
        // The table name is compared without case. Other security tables end here too, since
        // AS_ApplyUpdates sends every security table through this check.
        if (table.compare(u"secUsers", Qt::CaseInsensitive) != 0 || !user || !user->loggedIn)
            return refused;
        const Result<int> rights = sessionFeatures(data, *user);
        if (!rights) return Status::failure(rights.error());
        // Column names in a delta may come in any case, so the keys are compared one by one. A row
        // without the column gives 0, which makes the change need the group right.
        auto parentOf = [](const QJsonObject& row) {
            for (auto it = row.begin(); it != row.end(); ++it)
                if (it.key().compare(u"Parent_id", Qt::CaseInsensitive) == 0)
                    return it.value().toVariant().toInt();
            return 0;
        };
        // All changes are checked before one is applied, so a single missing right refuses the
        // whole delta. Inserting a row with Parent_id 3 and deleting one with Parent_id 0 needs
        // both kCanAddUser and kCanDelGroup.
        for (const DeltaChange& change : delta.changes) {
            int needed = kCanEditPerm;
            // An insert has only its new values to look at, while a delete is judged by the row's
            // original values.
            if (change.op == DeltaOp::Insert)
                needed = parentOf(change.values) == 0 ? kCanAddGroup : kCanAddUser;
            else if (change.op == DeltaOp::Delete)
                needed = parentOf(change.original) == 0 ? kCanDelGroup : kCanDelUser;
            if ((*rights & needed) == 0) return refused;
        }
        return {};
    }

    // A deleted account's screen rights go with it, in the delete's own transaction: no later
    // account with the same id may inherit them, and a delete whose rights stay is undone.
    static Status dropRightsOfDeletedAccount(SqlDataAccess& data, const DeltaChange& change) {
        // Inserts and updates have no rights to drop, and the empty Status lets them go ahead.
        if (change.op != DeltaOp::Delete) return {};
        for (auto it = change.original.begin(); it != change.original.end(); ++it) {
            if (it.key().compare(u"User_id", Qt::CaseInsensitive) != 0) continue;
            // The server's own statement, after the rights were checked.
            const SqlTrustScope trust(SqlTrust::Server);
            // toInt puts a plain number into the statement whatever type the delta carried. The
            // Status goes back to applyDelta, so a failure here counts against the delete.
            return data.Exec(QStringLiteral("Delete From secUsersList Where User_id = ") +
                             QString::number(it.value().toVariant().toInt()));
        }
        return {};
    }

    // The documents folder, made on first use when the setting is empty.
    Result<DocumentsStore> store() {
        const QString configured = context.documentsFolder();
        const Result<QString> folder = ensureDocumentsFolder(configured, context.dataDir);
        if (!folder) return Result<DocumentsStore>::failure(folder.error());
        // Saved only when the answer differs: "/srv/docs" is stored once as "/srv/docs/", and from
        // then on setting and answer are equal.
        if (configured != *folder) context.setDocumentsFolder(*folder);
        return DocumentsStore(*folder);
    }

    // The prefix naming the operation goes to the log only; the client sees the bare error.
    void failDoc(const QString& logPrefix, const QString& error) {
        errorMsg = error;
        context.log.WriteServerLog(logPrefix + error);
    }

    QByteArray copyOut(int userId, const QString& checkPath, int& index) {
        // -1 tells the caller that there is nothing to release. It is replaced only after the
        // content has been read.
        index = -1;
        const Result<DocumentsStore> s = store();
        if (!s) {
            failDoc(QStringLiteral("DocCopyOutForPreview:"), s.error());
            return {};
        }
        const Result<QString> path = s->pathOf(checkPath);
        if (!path) {
            failDoc(QStringLiteral("DocCopyOutForPreview:"), path.error());
            return {};
        }
        // False for a missing entry and for a folder alike, so both get the same answer.
        if (!QFileInfo(*path).isFile()) {
            errorMsg = QStringLiteral("File not found ") + checkPath;
            context.log.WriteServerLog(QStringLiteral("DocCopyOutForPreview:File not found ") +
                                       checkPath);
            return {};
        }
        const Result<QByteArray> content = s->read(checkPath);
        if (!content) {
            failDoc(QStringLiteral("DocCopyOutForPreview:"), content.error());
            return {};
        }
        // Recorded last, so a failed read leaves no entry behind. The first document of a session
        // gets index 0, the second 1, and the caller gives that number back to FreeFileList.
        files.push_back(FileEntry{*path, userId});
        index = int(files.size()) - 1;
        return *content;
    }
};

// The context is held by reference and the user by pointer, so both must outlive this object. A
// login that changes *user is seen by the next call.
TMethodAdmin::TMethodAdmin(ServerContext& context, const SessionUser* user)
    : d(std::make_unique<Private>(context, user)) {}

// Defined here because destroying the pointer needs Private complete, which it is only in this
// file.
TMethodAdmin::~TMethodAdmin() = default;

// Answers the version constant built into the server; the connected database is not asked.
QString TMethodAdmin::GetVersion() {
    return QString::fromLatin1(kDatabaseVersion);
}

QString TMethodAdmin::Get_Next_ID(const QString& tableName, const QString& fieldName,
                                  const QString& criteria) {
    QString table, field, cri;
    // All three arguments carry the password encoding only, whereas the criteria of DLookup and
    // DCount are URL-encoded beneath it as well.
    if (!d->decode(tableName, table) || !d->decode(fieldName, field) || !d->decode(criteria, cri))
        return {};
    SqlDataAccess* data = d->data();
    if (!data) return {};
    const Result<QString> next = data->Get_Next_ID(table, field, cri);
    if (!next) {
        d->errorMsg = next.error();
        // Only this kind of failure reaches the server log; the others go to errorMsg alone. The
        // test depends on the exact opening words of the message, so the two texts must change
        // together.
        if (next.error().startsWith(u"GetNextID error: Unsupported"))
            d->context.log.WriteServerLog(next.error());
        return {};
    }
    return *next;
}

QString TMethodAdmin::DLookup(const QString& tableName, const QString& fieldName,
                              const QString& criteria) {
    // With false, a failed connection or query answers "0" and leaves errorMsg as it was.
    return d->lookup(
        tableName, fieldName, criteria, [](const QString& f) { return f; }, false);
}

QString TMethodAdmin::DMax(const QString& tableName, const QString& fieldName,
                           const QString& criteria) {
    // The alias gives the computed column a name; lookup takes the value whatever the column is
    // called.
    return d->lookup(
        tableName, fieldName, criteria,
        [](const QString& f) {
            return QStringLiteral("Max (") + f + QStringLiteral(") As The_Max_Value");
        },
        false);
}

QString TMethodAdmin::DMin(const QString& tableName, const QString& fieldName,
                           const QString& criteria) {
    return d->lookup(
        tableName, fieldName, criteria,
        [](const QString& f) {
            return QStringLiteral("Min (") + f + QStringLiteral(") As The_Min_Value");
        },
        false);
}

QString TMethodAdmin::DSum(const QString& tableName, const QString& fieldName,
                           const QString& criteria) {
    // Passes true, unlike DLookup, DMax and DMin, so a sum that could not be computed leaves its
    // reason in errorMsg beside the "0".
    return d->lookup(
        tableName, fieldName, criteria,
        [](const QString& f) {
            return QStringLiteral("Sum (") + f + QStringLiteral(") As The_Sum_Amount");
        },
        true);
}

qint64 TMethodAdmin::DCount(const QString& tableName, const QString& criteria) {
    QString table, cri;
    if (!d->decode(tableName, table) || !d->decodeUrl(criteria, cri)) return 0;
    SqlDataAccess* data = d->data();
    if (!data) return 0;
    const Result<qint64> n = data->DCount(table, cri);
    // A failure answers 0 just as an empty table does; errorMsg is what tells them apart.
    if (!n) {
        d->errorMsg = n.error();
        return 0;
    }
    return *n;
}

bool TMethodAdmin::Exec(const QString& ps) {
    QString statements;
    // The whole text is encoded once, separators included, and is split into statements only after
    // decoding.
    if (!d->decodeUrl(ps, statements)) return false;
    SqlDataAccess* data = d->data();
    if (!data) return false;
    // SqlDataAccess::Exec splits at the ";" outside literals and names, skips empty pieces and
    // stops at the first failure without a transaction.
    if (const Status s = data->Exec(statements); !s) {
        d->errorMsg = s.error();
        return false;
    }
    return true;
}

bool TMethodAdmin::DeleteRecord(const QString& tableName, const QString& criteria) {
    QString table, cri;
    if (!d->decode(tableName, table) || !d->decodeUrl(criteria, cri)) return false;
    // No connection and a failed statement are both reported by false alone, without a new text in
    // errorMsg.
    SqlDataAccess* data = d->data(false);
    if (!data) return false;
    return data->Exec(QStringLiteral("Delete From ") + table + QStringLiteral(" where ") + cri)
        .ok();
}

bool TMethodAdmin::CheckTopRecord(const QString& tableName, const QString& fieldName,
                                  const QString& strCri) {
    SqlDataAccess* data = d->data(false);
    if (!data) return false;
    QString sql =
        QStringLiteral("select top 1 ") + fieldName + QStringLiteral(" from ") + tableName;
    // Blank criteria must leave out the Where, as a bare one would be a syntax error. GetNames
    // does the same.
    if (!strCri.trimmed().isEmpty()) sql += QStringLiteral(" Where ") + strCri;
    const Result<DataSet> rows = data->openDataSet(QString(), sql);
    // top 1 is enough because only the existence of a row matters. A query that fails answers
    // false, the same as no match.
    return rows && rows->rowCount() > 0;
}

bool TMethodAdmin::PostTrans(const QString& tableName, const QString& cri) {
    const QString sql =
        QStringLiteral(" Update ") + tableName + QStringLiteral(" set posted=-1  Where ") + cri;
    // Logged before the connection is fetched, so the log shows the attempt even when the update
    // never runs.
    d->context.log.WriteServerLog(QStringLiteral("Post Function ") + sql);
    SqlDataAccess* data = d->data(false);
    if (!data) return false;
    return data->Exec(sql).ok();
}

void TMethodAdmin::GetNames(const QString& tableName, const QString& cri, QString& nameA,
                            QString& nameE) {
    // Cleared first, so a failure or an empty result leaves both names empty and not with what the
    // caller passed in.
    nameA.clear();
    nameE.clear();
    SqlDataAccess* data = d->data();
    if (!data) return;
    QString sql = QStringLiteral("Select Name_a, Name_e From ") + tableName + u' ';
    if (!cri.trimmed().isEmpty()) sql += QStringLiteral("Where ") + cri;
    const Result<DataSet> rows = data->openDataSet(QString(), sql);
    if (!rows) {
        d->errorMsg = rows.error();
        return;
    }
    if (rows->rowCount() == 0) return;
    nameA = valueText(rows->rows.first().value(0));
    nameE = valueText(rows->rows.first().value(1));
}

QString TMethodAdmin::ErrorMessage() {
    return d->errorMsg;
}

int TMethodAdmin::ErrorMessageCode() {
    return d->errorCode;
}

void TMethodAdmin::clearError() {
    d->errorMsg.clear();
    d->errorCode = 0;
}

QString TMethodAdmin::SetBidimode(bool isRight) {
    // The flag lives in the ServerContext and not in this session's state. makeInvoiceForSession
    // reads it to choose between Arabic and English for the costing engine.
    d->context.rightToLeft = isRight;
    return {};
}

bool TMethodAdmin::SetProviderSQL(const QString& providerName, const QString& sql,
                                  const QString& params) {
    // Cleared because this method answers false on every path, success included: an empty errorMsg
    // is the sign that no parameter or connection failure occurred. An unknown name is written to
    // the log only.
    d->errorMsg.clear();
    const int index = d->providers.find(providerName);
    if (index < 0) {
        d->providers.logNotFound(providerName);
        return false;
    }
    // The command text is set before the parameters are touched, so it stays changed even when
    // setParams fails or there is no connection.
    d->providers.setCommandText(index, sql);
    if (!params.isEmpty()) {
        SqlDataAccess* data = d->data();
        if (!data) return false;
        if (const Status s = d->providers.setParams(index, params, *data); !s)
            d->errorMsg = s.error();
    }
    return false;
}

bool TMethodAdmin::SetProviderSQLEncr(const QString& providerName, const QString& sql,
                                      const QString& cri) {
    // The answer is false on success too, so callers such as SetHotelProviderSQLEncr judge the
    // outcome by whether errorMsg is still empty.
    d->errorMsg.clear();
    QString name, text, criteria;
    if (!d->decode(providerName, name) || !d->decodeUrl(sql, text) ||
        !d->decodeUrl(cri, criteria)) {
        d->context.log.WriteServerLog(QStringLiteral("SetProviderSQLEncr:") + d->errorMsg);
        return false;
    }
    // Stars are accepted as wildcards and turned into SQL's percent sign: Name Like 'Al*' becomes
    // Name Like 'Al%'. Only the criteria are changed; a star in the select list of sql stays.
    if (!criteria.isEmpty()) text += QStringLiteral("  where ") + criteria.replace(u'*', u'%');
    d->hotelProviders.remove(name.toLower());  // set again by SetHotelProviderSQLEncr
    int index = d->providers.find(name);
    // Here an unknown name creates the provider, whereas SetProviderSQL only logs it.
    if (index < 0) index = d->providers.add(name);
    d->providers.setCommandText(index, text);
    return false;
}

bool TMethodAdmin::SetProviderParams(const QString& providerName, const QString& params) {
    // The name comes as plain text here, as in SetProviderSQL and CloseProvider, while
    // RefreshProvider and SetProviderSQLEncr expect it encoded.
    const int index = d->providers.find(providerName);
    if (index < 0) {
        d->providers.logNotFound(providerName);
        return false;
    }
    SqlDataAccess* data = d->data();
    if (!data) return false;
    // errorMsg is not cleared on entry, so a text found there afterwards may come from an earlier
    // call.
    if (const Status s = d->providers.setParams(index, params, *data); !s) d->errorMsg = s.error();
    return false;
}

bool TMethodAdmin::RefreshProvider(const QString& providerName) {
    // Providers hold no rows (every AS_GetRecords reads the current data), so a refresh has
    // nothing to re-read; it only checks the name.
    QString name;
    if (!d->decode(providerName, name)) return false;
    if (d->providers.find(name) < 0) d->providers.logNotFound(name);
    return false;
}

bool TMethodAdmin::CloseProvider(const QString& providerName) {
    const int index = d->providers.find(providerName);
    if (index < 0)
        d->providers.logNotFound(providerName);
    else
        d->providers.close(index);
    return false;
}

void TMethodAdmin::GetServerDateAndTime(int& date, int& time) {
    // Both numbers come from one reading of the context's clock, so date and time cannot fall on
    // two sides of midnight. GetCurrentSQLServerDateTime asks the database instead.
    const DateTime now = d->context.clock();
    date = dateNumber(now.date());
    time = timeNumber(now.time().hour(), now.time().minute());
}

QDateTime TMethodAdmin::GetCurrentSQLServerDateTime() {
    SqlDataAccess* data = d->data();
    if (!data) return {};
    const Result<DataSet> rows = data->openDataSet(QString(), QStringLiteral("Select getdate()"));
    if (!rows) {
        d->errorMsg = rows.error();
        return {};
    }
    if (rows->rowCount() == 0) return {};
    const QVariant v = rows->rows.first().value(0);
    // A driver that delivers a real date and time needs no parsing.
    if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
    // SQLite answers the text "YYYY-MM-DD HH:MM:SS".
    return QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TMethodAdmin::DocCheckIn(int /*userId*/, const QString& /*tableName*/,
                                 const QString& /*fieldName*/, const QString& /*fcri*/,
                                 const QByteArray& fileData, const QString& /*provName*/) {
    // Only fileData is used. The bytes are stored under a generated name and that name is
    // answered; no table row is touched, so linking the document to a row is left to the caller.
    const Result<DocumentsStore> s = d->store();
    if (!s) {
        d->failDoc(QStringLiteral("DocCheckIn:"), s.error());
        return {};
    }
    const Result<QString> name = s->checkIn(fileData);
    if (!name) {
        d->failDoc(QStringLiteral("DocCheckIn:"), name.error());
        return {};
    }
    return *name;
}

QString TMethodAdmin::DocCheckIn_2(int userId, const QString& tableName,
                                   const QByteArray& fileData) {
    const Result<QString> code = decodePasswordText(tableName);
    // In this call tableName carries an encoded access code in place of a table: decoded, it must
    // equal docAccessCode followed by a semicolon. Text that cannot be decoded gets the same
    // answer as a wrong code.
    if (!code || *code != d->context.docAccessCode + u';') {
        d->errorMsg = QStringLiteral("Incorrect Login");
        return {};
    }
    return DocCheckIn(userId, QString(), QString(), QString(), fileData, QString());
}

QByteArray TMethodAdmin::DocCopyOutForPreview(int userId, const QString& tableName,
                                              const QString& fieldName, const QString& fcri,
                                              const QString& checkPath, int& index) {
    // Set before the first early return, since copyOut, which sets it too, is reached only at the
    // end.
    index = -1;
    QString table, field, cri;
    if (!d->decodeUrl(tableName, table) || !d->decodeUrl(fieldName, field) ||
        !d->decodeUrl(fcri, cri)) {
        d->context.log.WriteServerLog(QStringLiteral("DocCopyOutForPreview:") + d->errorMsg);
        return {};
    }
    SqlDataAccess* data = d->data();
    if (!data) return {};
    const Result<DataSet> rows = data->openDataSet(
        QString(), QStringLiteral("Select * From ") + table + QStringLiteral("  where ") + cri);
    if (!rows) {
        d->failDoc(QStringLiteral("DocCopyOutForPreview:"), rows.error());
        return {};
    }
    // The row is looked for before the file, so without a match nothing is read and no entry is
    // added to files.
    if (rows->rowCount() == 0) {
        d->errorMsg =
            QStringLiteral("The required document (@) not found in database!.").replace(u'@', cri);
        return {};
    }
    return d->copyOut(userId, checkPath, index);
}

QByteArray TMethodAdmin::DocCopyOutForPreview_2(int userId, const QString& checkPath, int& index) {
    // Shares copyOut with DocCopyOutForPreview, so errors, log prefix and index behave alike.
    return d->copyOut(userId, checkPath, index);
}

bool TMethodAdmin::DocDelete(int /*userId*/, const QString& tableName, const QString& fieldName,
                             const QString& fcri, const QString& provName) {
    const QString prefix = QStringLiteral("DocDelete:");
    QString table, field, cri;
    // The work goes in a fixed order: read the rows, check all the file names, remove the files,
    // then delete the rows. The rows go last because they are the only record of the file names; a
    // call that fails halfway can be repeated.
    if (!d->decodeUrl(tableName, table) || !d->decodeUrl(fieldName, field) ||
        !d->decodeUrl(fcri, cri)) {
        d->context.log.WriteServerLog(prefix + d->errorMsg);
        return false;
    }
    SqlDataAccess* data = d->data();
    if (!data) return false;
    const Result<DocumentsStore> s = d->store();
    if (!s) {
        d->failDoc(prefix, s.error());
        return false;
    }
    const Result<DataSet> rows = data->openDataSet(
        QString(), QStringLiteral(" Select * from ") + table + QStringLiteral(" where ") + cri);
    if (!rows) {
        d->failDoc(prefix, rows.error());
        return false;
    }
    // fieldName names the column that holds each row's stored file name.
    const int column = rows->fieldIndex(field);
    // Without this column the file names are unknown, so the call ends before any row or file is
    // lost.
    if (column < 0) {
        d->failDoc(prefix, QStringLiteral("no column ") + field + QStringLiteral(" in ") + table);
        return false;
    }
    // Every name is checked before any file goes, so a refused name deletes nothing.
    QStringList names;
    for (const QVariantList& row : rows->rows) {
        const QString name = row.value(column).toString().trimmed();
        // A row without a document has no file to remove, but the delete at the end still takes
        // the row.
        if (name.isEmpty()) continue;
        // Only the check matters here; remove builds the path again from the name.
        if (const Result<QString> path = s->pathOf(name); !path) {
            d->failDoc(prefix, path.error());
            return false;
        }
        names.append(name);
    }
    for (const QString& name : names) {
        // Files already removed stay removed when a later one fails. With three names and a
        // failure on the second, the first file is gone and all the rows remain; a repeat passes
        // over the first, since remove accepts a missing file.
        if (const Status r = s->remove(name); !r) {
            d->failDoc(prefix, r.error());
            return false;
        }
    }
    if (const Status r =
            data->Exec(QStringLiteral("Delete from ") + table + QStringLiteral(" where ") + cri);
        !r) {
        d->failDoc(prefix, r.error());
        return false;
    }
    // Refreshing provName has nothing to re-read: providers keep no rows.
    Q_UNUSED(provName);
    return true;
}

bool TMethodAdmin::FreeFileList(int index) {
    // The sign is tested before the cast, because a negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= d->files.size()) return false;
    // Neither the entry nor the stored document is removed. The slot is not used again, so the
    // indexes handed out for other documents stay valid.
    d->files[size_t(index)].userId = -1;
    return true;
}

template <class T>
Result<T> TMethodAdmin::Private::openProvider(
    const QString& providerName,
    const std::function<Result<T>(SqlDataAccess&, const QString&)>& read) {
    using R = Result<T>;
    // Failures are put in errorMsg and returned as well, because the remote caller gets the Result
    // while ErrorMessage serves clients that ask afterwards.
    const int index = providers.find(providerName);
    if (index < 0) {
        errorMsg =
            QStringLiteral("Provider name (") + providerName + QStringLiteral(") not found.");
        return R::failure(errorMsg);
    }
    const QString sql = providers.sqlForOpen(index);
    if (sql.trimmed().isEmpty()) {
        errorMsg = QStringLiteral("Provider ") + providerName + QStringLiteral(" has no SQL");
        return R::failure(errorMsg);
    }
    // Starts as a failure so that it has a value before one of the two branches below replaces it.
    Result<T> packet = R::failure(QStringLiteral("not read"));
    if (isHotelProvider(providerName)) {
        // A provider on the hotel database reads through the hotel link's connection.
        const Status read_ = context.hotel().withHotelData(userId(), [&](DataAccess& hotel) {
            // withHotelData hands over the general DataAccess, but read needs the SQL one; a
            // connection of another kind gives null here and a failure instead of a crash.
            auto* sqlHotel = dynamic_cast<SqlDataAccess*>(&hotel);
            if (!sqlHotel) return Status::failure(QStringLiteral("no hotel connection"));
            // The packet leaves through the captured variable, since the callback can only return
            // a Status.
            packet = read(*sqlHotel, sql);
            return packet ? Status() : Status::failure(packet.error());
        });
        // Covers a failed read and also a link that failed without running the callback, so that
        // the link's reason replaces the initial text.
        if (!read_) packet = R::failure(read_.error());
    } else {
        SqlDataAccess* connection = data();
        // data() has just put the reason in errorMsg.
        if (!connection) return R::failure(errorMsg);
        packet = read(*connection, sql);
    }
    if (!packet) {
        errorMsg = packet.error();
        return R::failure(errorMsg);
    }
    // Reached only after a successful read, so a failed one does not mark the provider open.
    providers.item(index).open = true;
    return packet;
}

Result<QJsonObject> TMethodAdmin::AS_GetRecords(const QString& providerName) {
    // The packet type is spelled out because T cannot be deduced from a lambda passed for a
    // std::function.
    const Result<DataPacket> packet = d->openProvider<DataPacket>(
        providerName,
        [](SqlDataAccess& data, const QString& sql) { return readDataPacket(data, sql); });
    if (!packet) return Result<QJsonObject>::failure(packet.error());
    return dataPacketToJson(*packet);
}

Result<QByteArray> TMethodAdmin::AS_GetRecordsJson(const QString& providerName) {
    // Takes the same path as AS_GetRecords but receives the JSON as finished bytes, without a
    // DataPacket and a QJsonObject in between.
    return d->openProvider<QByteArray>(providerName, &readDataPacketJson);
}

Result<QJsonObject> TMethodAdmin::AS_ApplyUpdates(const QString& providerName,
                                                  const QJsonObject& delta, int maxErrors) {
    using R = Result<QJsonObject>;
    // The gates come in order: a known provider, not one on the hotel database, a delta that can
    // be read, a connection, and the account rights. Nothing is written until all have passed.
    const int index = d->providers.find(providerName);
    if (index < 0) {
        d->errorMsg =
            QStringLiteral("Provider name (") + providerName + QStringLiteral(") not found.");
        return R::failure(d->errorMsg);
    }
    if (d->isHotelProvider(providerName)) {
        d->errorMsg = QStringLiteral("The hotel's data cannot be changed through a provider.");
        return R::failure(d->errorMsg);
    }
    const Result<Delta> changes = deltaFromJson(delta);
    if (!changes) {
        d->errorMsg = changes.error();
        return R::failure(d->errorMsg);
    }
    SqlDataAccess* data = d->data();
    if (!data) return R::failure(d->errorMsg);
    const QString& providerSql = d->providers.item(index).CommandText;
    // Accounts change through a provider only for a session whose administration rights cover
    // every change; the other security tables never do.
    const Result<QString> table = firstTableOfSelect(providerSql);
    // True for any security table, not only secUsers; mayChangeAccounts then refuses the others.
    const bool accounts = table && isSecurityTable(*table);
    if (accounts) {
        if (const Status allowed = d->mayChangeAccounts(*data, *table, *changes); !allowed) {
            d->errorMsg = allowed.error();
            d->context.log.WriteServerLog(QStringLiteral("Update refused:") + allowed.error());
            return R::failure(d->errorMsg);
        }
    }
    // Declared outside the block so that it outlives the trust scope, which must end as soon as
    // the changes are applied.
    Result<ApplyResult> result = Result<ApplyResult>::failure({});
    {
        // Account changes run at the AccountAdmin level, and only after the check above. For other
        // tables the current level is set again, which changes nothing.
        const SqlTrustScope trust(accounts ? SqlTrust::AccountAdmin : currentSqlTrust());
        // The before-update step does nothing; each failed change is the session's update error.
        const auto alongside = [data](const DeltaChange& change) {
            return Private::dropRightsOfDeletedAccount(*data, change);
        };
        // The callback runs for each failed change. errorMsg and errorCode hold one error at a
        // time, so after several the last remains, while the log has a line for each.
        result = applyDelta(
            *data, providerSql, *changes, maxErrors,
            [this](const ApplyError& e) {
                d->errorMsg = e.message;
                d->errorCode = e.code;
                d->context.log.WriteServerLog(QStringLiteral("Update Error:") +
                                              QString::number(e.code) + u':' + e.message);
            },
            accounts ? std::function<Status(const DeltaChange&)>(alongside) : nullptr);
    }
    // This is a failure of the call as a whole and overwrites any text the callback left.
    if (!result) {
        d->errorMsg = result.error();
        return R::failure(d->errorMsg);
    }
    return applyResultToJson(*result);
}

Result<QJsonObject> TMethodAdmin::MakeInvoice(const QJsonObject& request) {
    d->errorMsg.clear();
    SqlDataAccess* data = d->data();
    if (!data) return Result<QJsonObject>::failure(d->errorMsg);
    Result<QJsonObject> made = makeInvoiceForSession(d->context, d->user, *data, request);
    // The text is copied to errorMsg as well as returned, so it can be fetched later through
    // ErrorMessage.
    if (!made) d->errorMsg = made.error();
    return made;
}

bool TMethodAdmin::DeleteInvoice(qint64 number) {
    d->errorMsg.clear();
    SqlDataAccess* data = d->data();
    if (!data) return false;
    const Status deleted = deleteInvoiceForSession(d->context, d->user, *data, number);
    // A refused right, a hotel failure and a failed delete all arrive in this one Status, and
    // their texts are passed on unchanged.
    if (!deleted) d->errorMsg = deleted.error();
    return deleted.ok();
}

qint64 TMethodAdmin::KillInvoices(const QJsonObject& range, bool deleteCalls) {
    d->errorMsg.clear();
    SqlDataAccess* data = d->data();
    // Failure is -1 because 0 is a proper answer: no invoice lay in the range.
    if (!data) return -1;
    const Result<qint64> killed =
        killInvoicesForSession(d->context, d->user, *data, range, deleteCalls);
    if (!killed) {
        d->errorMsg = killed.error();
        return -1;
    }
    return *killed;
}

bool TMethodAdmin::ChargeHotelInvoice(qint64 number) {
    d->errorMsg.clear();
    SqlDataAccess* data = d->data();
    if (!data) return false;
    return d->hotelStatus(chargeHotelInvoiceForSession(d->context, d->user, *data, number));
}

bool TMethodAdmin::LinkToLodgeramaOk(int userId) {
    d->errorMsg.clear();
    // Passes on the user id given by the caller, while the hotel lookups and providers use the
    // session's own through d->userId().
    return d->hotelResult(d->context.hotel().LinkToLodgeramaOk(userId));
}

bool TMethodAdmin::LinkToPMSOk(int userId) {
    d->errorMsg.clear();
    return d->hotelResult(d->context.hotel().LinkToPMSOk(userId));
}

bool TMethodAdmin::LodgeramaServiceAdd(int rentId, int transDate, int transTime, int transId,
                                       int userId, const QString& cost) {
    d->errorMsg.clear();
    // The cost travels as text and is parsed to Money first, so a malformed amount is reported
    // before the rights are looked up or the hotel is called.
    const Result<Money> amount = Money::parse(cost);
    if (!amount) {
        d->errorMsg = QStringLiteral("Cost: ") + amount.error();
        return false;
    }
    if (!d->mayChargeGuests()) return false;
    return d->hotelStatus(d->context.hotel().LodgeramaServiceAdd(rentId, transDate, transTime,
                                                                 transId, userId, *amount));
}

bool TMethodAdmin::LodgeramaServiceDel(int transId, int rentId, int userId) {
    d->errorMsg.clear();
    // mayChargeGuests has already put its reason in errorMsg when it answers false.
    if (!d->mayChargeGuests()) return false;
    return d->hotelStatus(d->context.hotel().LodgeramaServiceDel(transId, rentId, userId));
}

bool TMethodAdmin::UpdateRentalCost(int rentId) {
    d->errorMsg.clear();
    return d->hotelStatus(d->context.hotel().UpdateRentalCost(rentId));
}

bool TMethodAdmin::ReCalcBill(const QString& billId, const QString& disc,
                              const QString& discReason) {
    d->errorMsg.clear();
    // The bill number is parsed as Money as well, because ReCalcBill of the link takes both in
    // that type. Either one failing gives the same message.
    const Result<Money> bill = Money::parse(billId), discount = Money::parse(disc);
    if (!bill || !discount) {
        d->errorMsg = QStringLiteral("ReCalcBill: the bill and the discount must be amounts");
        return false;
    }
    if (!d->mayChargeGuests()) return false;
    return d->hotelStatus(d->context.hotel().ReCalcBill(*bill, *discount, discReason));
}

int TMethodAdmin::GetRentID(const QString& roomId) {
    d->errorMsg.clear();
    const int rent = d->context.hotel().GetRentID(roomId);
    // 0 means that no stay was found for the room, and the link holds the reason.
    if (rent == 0) d->errorMsg = d->context.hotel().lastError();
    return rent;
}

void TMethodAdmin::GetRoomDetails(int rentId, QString& roomId, QString& custName) {
    d->errorMsg.clear();
    // The method returns nothing, so a non-empty errorMsg is the only sign of failure.
    if (!d->context.hotel().GetRoomDetails(rentId, roomId, custName))
        d->errorMsg = d->context.hotel().lastError();
}

QString TMethodAdmin::DLookupHotel(const QString& tableName, const QString& fieldName,
                                   const QString& criteria) {
    d->errorMsg.clear();
    QString table, field, cri;
    if (!d->decode(tableName, table) || !d->decode(fieldName, field) ||
        !d->decodeUrl(criteria, cri))
        return QStringLiteral("0");
    // The callback replaces it only with a value that is not null, so a null value, a failed
    // lookup and an unusable link all answer "0"; errorMsg is set for the failures.
    QString answer = QStringLiteral("0");
    const Status s = d->context.hotel().withHotelData(d->userId(), [&](DataAccess& hotel) {
        const Result<QVariant> v = hotel.DLookup(table, field, cri);
        if (!v) return Status::failure(v.error());
        if (!v->isNull()) answer = valueText(*v);
        return Status();
    });
    if (!s) d->errorMsg = s.error();
    return answer;
}

qint64 TMethodAdmin::DCountHotel(const QString& tableName, const QString& criteria) {
    d->errorMsg.clear();
    QString table, cri;
    if (!d->decode(tableName, table) || !d->decodeUrl(criteria, cri)) return 0;
    // Stays 0 unless the count succeeds, so errorMsg is needed to tell a failure from an empty
    // table.
    qint64 n = 0;
    const Status s = d->context.hotel().withHotelData(d->userId(), [&](DataAccess& hotel) {
        const Result<qint64> c = hotel.DCount(table, cri);
        if (!c) return Status::failure(c.error());
        n = *c;
        return Status();
    });
    if (!s) d->errorMsg = s.error();
    return n;
}

bool TMethodAdmin::ExecHotel(const QString& ps) {
    d->errorMsg.clear();
    QString statements;
    if (!d->decodeUrl(ps, statements)) return false;
    const Status s = d->context.hotel().withHotelData(
        d->userId(), [&](DataAccess& hotel) { return hotel.Exec(statements); });
    if (!s) d->errorMsg = s.error();
    return s.ok();
}

bool TMethodAdmin::SetHotelProviderSQLEncr(const QString& providerName, const QString& sql,
                                           const QString& cri) {
    d->errorMsg.clear();
    QString name;
    // Decoded here only to mark the provider afterwards. The arguments are passed on still
    // encoded, since SetProviderSQLEncr decodes them itself.
    if (!d->decode(providerName, name)) return false;
    // Nothing happens unless the hotel link is usable.
    if (!d->context.hotel().LinkToLodgeramaOk(d->userId())) {
        d->errorMsg = hotelLinkUnusableText(d->context.hotel().lastError());
        return false;
    }
    SetProviderSQLEncr(providerName, sql, cri);
    // Must follow SetProviderSQLEncr, which takes the name out of hotelProviders. That call
    // answers false even on success, so an empty errorMsg shows that it worked.
    if (d->errorMsg.isEmpty()) d->hotelProviders.insert(name.toLower());
    return false;
}

}  // namespace quorvane
