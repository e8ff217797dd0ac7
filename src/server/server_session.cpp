// ServerSession: the published methods of the server classes as a table of JSON adapters.
#include "server_session.h"

#include "dbadmin/sql_guard.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>

#include <climits>
#include <cmath>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace quorvane {

namespace {

// Reads the arguments of one call; the first argument of the wrong type or a missing one makes
// the call a bad request, named by its position.
class Args {
public:
    // Keeps a reference to values, not a copy, so the array must outlive the reader. In
    // ServerSession::call both live until the call returns.
    explicit Args(const QJsonArray& values) : m_values(values) {}

    // The accessors share one pattern: they return the converted value, or note an error through
    // fail and return an empty or zero value. A number is not turned into text here, so 5 sent for
    // a text argument is an error.
    QString text(int i) {
        const QJsonValue v = at(i);
        if (v.isString()) return v.toString();
        fail(i, "a text");
        return {};
    }
    // Accepts a JSON number without a fraction, or a text that holds a whole number. The text form
    // lets a caller send values beyond the range in which a JSON number is exact. So 7, 7.0 and "
    // 7 " all give 7, while 7.5 and "7.5" fail.
    qint64 integer(int i) {
        const QJsonValue v = at(i);
        if (v.isDouble()) {
            const double d = v.toDouble();
            // Doubles hold every whole number exactly up to this bound (2 to the power 53). Beyond
            // it neighbouring integers collapse into one, so a larger number is rejected instead
            // of being silently rounded. The bound also keeps the cast within the range of qint64.
            if (std::floor(d) == d && std::fabs(d) <= 9007199254740992.0)
                return static_cast<qint64>(d);
        } else if (v.isString()) {
            // toLongLong reports through ok whether the whole trimmed text was a number. It is
            // also false for an empty text or a value outside 64 bits, and both then reach the
            // failure below.
            bool ok = false;
            const qint64 n = v.toString().trimmed().toLongLong(&ok);
            if (ok) return n;
        }
        fail(i, "a whole number");
        return 0;
    }
    // Narrows the result of integer. When that one has already failed it returns 0, which passes
    // the range check, so the first error stays the one reported. A value such as 3000000000 is
    // whole but too large and gets the message about the range.
    int int32(int i) {
        const qint64 n = integer(i);
        if (n < INT_MIN || n > INT_MAX) {
            fail(i, "a whole number in the 32-bit range");
            return 0;
        }
        return static_cast<int>(n);
    }
    bool boolean(int i) {
        const QJsonValue v = at(i);
        if (v.isBool()) return v.toBool();
        // Clients that send flags as numbers are served too, but just for 0 and 1. A 2 or a text
        // such as "true" is an error and is not read as true.
        if (v.isDouble() && (v.toDouble() == 0 || v.toDouble() == 1)) return v.toDouble() != 0;
        fail(i, "true or false");
        return false;
    }
    QByteArray bytes(int i) {
        const QJsonValue v = at(i);
        if (v.isString()) {
            // The strict option makes a stray character fail the whole argument. Without it the
            // decoder would skip such characters and a damaged document would be taken as valid
            // bytes. An empty text decodes to empty bytes and is accepted.
            const auto decoded = QByteArray::fromBase64Encoding(
                v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (decoded) return *decoded;
        }
        fail(i, "base64 text");
        return {};
    }
    // An empty object passes here. Whether the needed fields are in it is left to the method that
    // receives it.
    QJsonObject object(int i) {
        const QJsonValue v = at(i);
        if (v.isObject()) return v.toObject();
        fail(i, "an object");
        return {};
    }

    // The error of the first bad argument, or of a count that does not match.
    std::optional<QString> error(int expectedCount) const {
        // A bad argument is reported before a wrong count. A missing argument already fails in its
        // accessor, because null matches none of the expected types, so the count message appears
        // when too many were sent: one argument to GetVersion gives "expected 0 arguments, got 1".
        if (m_error) return m_error;
        if (m_values.size() != expectedCount)
            return QStringLiteral("expected ") + QString::number(expectedCount) +
                   QStringLiteral(" arguments, got ") + QString::number(m_values.size());
        return std::nullopt;
    }

private:
    // A position past the end reads as null, which turns a missing argument into a type error at
    // its own position.
    QJsonValue at(int i) const { return i < m_values.size() ? m_values.at(i) : QJsonValue(); }
    // Keeps just the first error, so later failures do not hide the cause. Positions are shown
    // counted from one: index 2 is reported as "argument 3".
    void fail(int i, const char* what) {
        if (!m_error)
            m_error = QStringLiteral("argument ") + QString::number(i + 1) +
                      QStringLiteral(" must be ") + QLatin1String(what);
    }

    const QJsonArray& m_values;
    std::optional<QString> m_error;
};

using Handler = std::function<QJsonArray(ServerSession&, Args&)>;
// A method whose answer is large writes its result array as JSON text itself.
using TextHandler = std::function<QByteArray(ServerSession&, Args&)>;

// One published method. The signature drives the check in ServerSession::call, and the handler
// then reads the same arguments again through Args. The letters and the handler's accessors must
// agree, because errors noted while the handler runs are no longer looked at: a mismatch would
// pass an empty or zero value to the method.
struct Method {
    // Class and method names are matched without regard to case, but the log and the checks inside
    // ServerSession::call use the spelling given here.
    const char* className;
    const char* name;
    // One letter per argument in declared order: s text, i whole number (32-bit), b boolean,
    // y bytes (base64 text), o object.
    const char* signature;
    // True opens the method to clients that have not logged in, so a new entry should have false
    // unless it is needed for the login itself.
    bool beforeLogin;  // callable before Login_User has succeeded
    // Returns the whole answer array: the method's result first, when it has one, then the out and
    // var arguments. It may be null only when runText is set.
    Handler run;
    TextHandler runText = {};  // used instead of run when set
};

// An invalid time becomes an empty text and not null. The text carries milliseconds but no time
// zone.
QJsonValue dateTimeValue(const QDateTime& t) {
    if (!t.isValid()) return QJsonValue(QString());
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// A Result<QJsonObject> of the provider protocol: the object, or null when it failed (the
// reason is then the session's ErrorMessage, as with every other method).
QJsonValue objectOrNull(const Result<QJsonObject>& r) {
    return r ? QJsonValue(*r) : QJsonValue();
}

// The table is built once, at the first call, and is constant afterwards. Sessions on several
// threads can therefore read it without a lock, and a pointer to one of its entries stays valid.
// Pure out arguments have no letter in the signature, since the client does not send them.
const std::vector<Method>& methodTable() {
    static const std::vector<Method> table = {
        // ---- TMethodAdmin ----
        {"TMethodAdmin", "GetVersion", "", true,
         [](ServerSession& s, Args&) { return QJsonArray{s.methodAdmin().GetVersion()}; }},
        {"TMethodAdmin", "ErrorMessage", "", true,
         [](ServerSession& s, Args&) { return QJsonArray{s.methodAdmin().ErrorMessage()}; }},
        {"TMethodAdmin", "ErrorMessageCode", "", false,
         [](ServerSession& s, Args&) { return QJsonArray{s.methodAdmin().ErrorMessageCode()}; }},
        {"TMethodAdmin", "Get_Next_ID", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().Get_Next_ID(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "DLookup", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DLookup(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "DMax", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DMax(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "DMin", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DMin(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "DSum", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DSum(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "DCount", "ss", false,
         [](ServerSession& s, Args& a) {
             // The count travels as a JSON number, which is exact for whole numbers up to 2 to the
             // power 53.
             return QJsonArray{static_cast<double>(s.methodAdmin().DCount(a.text(0), a.text(1)))};
         }},
        {"TMethodAdmin", "Exec", "s", false,
         [](ServerSession& s, Args& a) { return QJsonArray{s.methodAdmin().Exec(a.text(0))}; }},
        {"TMethodAdmin", "DeleteRecord", "ss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DeleteRecord(a.text(0), a.text(1))};
         }},
        {"TMethodAdmin", "CheckTopRecord", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().CheckTopRecord(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "PostTrans", "ss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().PostTrans(a.text(0), a.text(1))};
         }},
        {"TMethodAdmin", "GetNames", "ss", false,
         [](ServerSession& s, Args& a) {
             // This method has no result of its own, so the answer is just the two out arguments,
             // in declared order. They start empty and go out that way if the method leaves them
             // alone.
             QString nameA, nameE;
             s.methodAdmin().GetNames(a.text(0), a.text(1), nameA, nameE);
             return QJsonArray{nameA, nameE};
         }},
        {"TMethodAdmin", "SetBidimode", "b", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().SetBidimode(a.boolean(0))};
         }},
        {"TMethodAdmin", "SetProviderSQL", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().SetProviderSQL(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "SetProviderSQLEncr", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().SetProviderSQLEncr(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "SetProviderParams", "ss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().SetProviderParams(a.text(0), a.text(1))};
         }},
        {"TMethodAdmin", "RefreshProvider", "s", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().RefreshProvider(a.text(0))};
         }},
        {"TMethodAdmin", "CloseProvider", "s", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().CloseProvider(a.text(0))};
         }},
        {"TMethodAdmin", "GetServerDateAndTime", "", false,
         [](ServerSession& s, Args&) {
             // Both values are set to 0 first, so the answer has defined contents even if the
             // method does not fill them in.
             int date = 0, time = 0;
             s.methodAdmin().GetServerDateAndTime(date, time);
             return QJsonArray{date, time};
         }},
        {"TMethodAdmin", "GetCurrentSQLServerDateTime", "", false,
         [](ServerSession& s, Args&) {
             return QJsonArray{dateTimeValue(s.methodAdmin().GetCurrentSQLServerDateTime())};
         }},
        {"TMethodAdmin", "DocCheckIn", "isssys", false,
         [](ServerSession& s, Args& a) {
             // The fifth argument arrives as base64 text and is decoded to raw bytes by the
             // accessor. Reading it costs a second decoding, since the check before the call has
             // already decoded it once and dropped the result.
             return QJsonArray{s.methodAdmin().DocCheckIn(a.int32(0), a.text(1), a.text(2),
                                                          a.text(3), a.bytes(4), a.text(5))};
         }},
        {"TMethodAdmin", "DocCheckIn_2", "isy", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DocCheckIn_2(a.int32(0), a.text(1), a.bytes(2))};
         }},
        {"TMethodAdmin", "DocCopyOutForPreview", "issss", false,
         [](ServerSession& s, Args& a) {
             int index = -1;
             // The local index receives the method's out argument. It starts at -1, which the
             // client sees if the method does not set it.
             const QByteArray data = s.methodAdmin().DocCopyOutForPreview(
                 a.int32(0), a.text(1), a.text(2), a.text(3), a.text(4), index);
             // JSON has no type for bytes, so the document goes out as base64 text, followed by
             // the index. Empty data becomes an empty text.
             return QJsonArray{QString::fromLatin1(data.toBase64()), index};
         }},
        {"TMethodAdmin", "DocCopyOutForPreview_2", "is", false,
         [](ServerSession& s, Args& a) {
             int index = -1;
             const QByteArray data =
                 s.methodAdmin().DocCopyOutForPreview_2(a.int32(0), a.text(1), index);
             // Same answer shape as DocCopyOutForPreview: base64 text first, then the index.
             return QJsonArray{QString::fromLatin1(data.toBase64()), index};
         }},
        {"TMethodAdmin", "DocDelete", "issss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{
                 s.methodAdmin().DocDelete(a.int32(0), a.text(1), a.text(2), a.text(3), a.text(4))};
         }},
        {"TMethodAdmin", "FreeFileList", "i", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().FreeFileList(a.int32(0))};
         }},
        {"TMethodAdmin", "AS_GetRecords", "s", false, nullptr,
         [](ServerSession& s, Args& a) {
             // The packet is already JSON text, so putting brackets around it makes the
             // one-element answer array without parsing and writing a large record set again. A
             // failure gives an array holding null, the same answer objectOrNull produces for the
             // other provider methods.
             const Result<QByteArray> packet = s.methodAdmin().AS_GetRecordsJson(a.text(0));
             return packet ? QByteArrayLiteral("[") + *packet + ']' : QByteArrayLiteral("[null]");
         }},
        {"TMethodAdmin", "AS_ApplyUpdates", "soi", false,
         [](ServerSession& s, Args& a) {
             // The object holds the client's changes and the last number is passed on as it came.
             // A failed result reaches the client as null, and the reason has to be fetched with
             // ErrorMessage.
             return QJsonArray{
                 objectOrNull(s.methodAdmin().AS_ApplyUpdates(a.text(0), a.object(1), a.int32(2)))};
         }},
        {"TMethodAdmin", "MakeInvoice", "o", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{objectOrNull(s.methodAdmin().MakeInvoice(a.object(0)))};
         }},
        {"TMethodAdmin", "DeleteInvoice", "i", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DeleteInvoice(a.int32(0))};
         }},
        {"TMethodAdmin", "KillInvoices", "ob", false,
         [](ServerSession& s, Args& a) {
             // The result is sent as a JSON number through a double, as for DCount.
             return QJsonArray{double(s.methodAdmin().KillInvoices(a.object(0), a.boolean(1)))};
         }},
        {"TMethodAdmin", "ChargeHotelInvoice", "i", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().ChargeHotelInvoice(a.int32(0))};
         }},
        {"TMethodAdmin", "LinkToLodgeramaOk", "i", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().LinkToLodgeramaOk(a.int32(0))};
         }},
        {"TMethodAdmin", "LinkToPMSOk", "i", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().LinkToPMSOk(a.int32(0))};
         }},
        {"TMethodAdmin", "LodgeramaServiceAdd", "iiiiis", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().LodgeramaServiceAdd(
                 a.int32(0), a.int32(1), a.int32(2), a.int32(3), a.int32(4), a.text(5))};
         }},
        {"TMethodAdmin", "LodgeramaServiceDel", "iii", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{
                 s.methodAdmin().LodgeramaServiceDel(a.int32(0), a.int32(1), a.int32(2))};
         }},
        {"TMethodAdmin", "UpdateRentalCost", "i", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().UpdateRentalCost(a.int32(0))};
         }},
        {"TMethodAdmin", "ReCalcBill", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().ReCalcBill(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "GetRentID", "s", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().GetRentID(a.text(0))};
         }},
        {"TMethodAdmin", "GetRoomDetails", "i", false,
         [](ServerSession& s, Args& a) {
             // The room and the name are out arguments, so the client sends the id alone and gets
             // back two texts.
             QString room, name;
             s.methodAdmin().GetRoomDetails(a.int32(0), room, name);
             return QJsonArray{room, name};
         }},
        {"TMethodAdmin", "DLookupHotel", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().DLookupHotel(a.text(0), a.text(1), a.text(2))};
         }},
        {"TMethodAdmin", "DCountHotel", "ss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{double(s.methodAdmin().DCountHotel(a.text(0), a.text(1)))};
         }},
        {"TMethodAdmin", "ExecHotel", "s", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.methodAdmin().ExecHotel(a.text(0))};
         }},
        {"TMethodAdmin", "SetHotelProviderSQLEncr", "sss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{
                 s.methodAdmin().SetHotelProviderSQLEncr(a.text(0), a.text(1), a.text(2))};
         }},
        // ---- TUserSecurity ----
        {"TUserSecurity", "Login_User", "ss", true,
         [](ServerSession& s, Args& a) {
             // Both texts arrive in the wire encoding and are passed on unchanged, since
             // Login_User decodes them itself. Success changes the session's user, which opens the
             // rest of the table to later calls.
             return QJsonArray{s.userSecurity().Login_User(a.text(0), a.text(1))};
         }},
        {"TUserSecurity", "ErrorMessage", "", true,
         [](ServerSession& s, Args&) { return QJsonArray{s.userSecurity().ErrorMessage()}; }},
        {"TUserSecurity", "IsAccountValid", "ss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.userSecurity().IsAccountValid(a.text(0), a.text(1))};
         }},
        {"TUserSecurity", "GetAccountInfo", "s", false,
         [](ServerSession& s, Args& a) {
             // The two texts are the whole answer, with no success flag. When both are empty the
             // client has to ask ErrorMessage whether there was a database error.
             QString groupRights, screenRights;
             s.userSecurity().GetAccountInfo(a.text(0), groupRights, screenRights);
             return QJsonArray{groupRights, screenRights};
         }},
        {"TUserSecurity", "GetUserInfo", "i", false,
         [](ServerSession& s, Args& a) {
             QString groupRights, screenRights;
             s.userSecurity().GetUserInfo(a.int32(0), groupRights, screenRights);
             return QJsonArray{groupRights, screenRights};
         }},
        {"TUserSecurity", "UpdateAccountInfo", "iss", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{
                 s.userSecurity().UpdateAccountInfo(a.int32(0), a.text(1), a.text(2))};
         }},
        {"TUserSecurity", "IsUserNameValid", "is", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.userSecurity().IsUserNameValid(a.int32(0), a.text(1))};
         }},
        {"TUserSecurity", "CanDeleteUser", "ib", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.userSecurity().CanDeleteUser(a.int32(0), a.boolean(1))};
         }},
        {"TUserSecurity", "CLearUserLog", "iii", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{s.userSecurity().CLearUserLog(a.int32(0), a.int32(1), a.int32(2))};
         }},
        {"TUserSecurity", "OverrideChildrenPremissions", "ii", false,
         [](ServerSession& s, Args& a) {
             return QJsonArray{
                 s.userSecurity().OverrideChildrenPremissions(a.int32(0), a.int32(1))};
         }},
        {"TUserSecurity", "GetUserMainPerm", "ii", false,
         [](ServerSession& s, Args& a) {
             // features is a var argument, so it must be sent and is part of the answer.
             // GetUserMainPerm sets it to 0 before its lookup, so the value sent does not
             // influence what comes back.
             const int userId = a.int32(0);
             int features = a.int32(1);
             s.userSecurity().GetUserMainPerm(userId, features);
             return QJsonArray{features};
         }},
    };
    return table;
}

}  // namespace

ServerSession::ServerSession(ServerContext& context, QString id, QString peer)
    : m_context(context), m_id(std::move(id)), m_peer(std::move(peer)) {}

// Members are destroyed in reverse order of declaration, so the two class instances go before
// m_user, which both of them refer to. Keep m_user declared ahead of them.
ServerSession::~ServerSession() = default;

// The instance is made once and kept for the session, so its error text survives until a later
// call asks for it. It gets the address of m_user, not a copy made at creation.
TMethodAdmin& ServerSession::methodAdmin() {
    if (!m_methodAdmin) m_methodAdmin = std::make_unique<TMethodAdmin>(m_context, &m_user);
    return *m_methodAdmin;
}

// TUserSecurity holds m_user by reference and writes to it in Login_User, which is how a login
// becomes visible to this session's checks.
TUserSecurity& ServerSession::userSecurity() {
    if (!m_userSecurity)
        m_userSecurity = std::make_unique<TUserSecurity>(m_context, m_user, m_peer);
    return *m_userSecurity;
}

// A call passes four gates in order: the name lookup, the login check, the argument check and then
// the handler itself. Each of the first three returns its own kind of failure, and up to that
// point no method has run and no database connection has been used.
CallOutcome ServerSession::call(const QString& className, const QString& method,
                                const QJsonArray& args) {
    const Method* found = nullptr;
    // Tells a wrong class from a wrong method, so that the client gets the more exact of the two
    // messages.
    bool classKnown = false;
    for (const Method& m : methodTable()) {
        if (className.compare(QLatin1String(m.className), Qt::CaseInsensitive) != 0) continue;
        classKnown = true;
        if (method.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
            found = &m;
            break;
        }
    }
    if (!classKnown)
        return CallOutcome::failure(CallOutcome::Kind::NotFound,
                                    QStringLiteral("unknown class ") + className);
    // The message repeats the caller's spelling, since there is no table entry to take it from.
    if (!found)
        return CallOutcome::failure(CallOutcome::Kind::NotFound,
                                    QStringLiteral("unknown method ") + className + u'.' + method);
    // This comes before the argument check, so a client that is not logged in gets the same
    // refusal whether its arguments are right or wrong. Login_User resets the user at its start,
    // so after a failed login this gate is closed again.
    if (!found->beforeLogin && !m_user.loggedIn)
        return CallOutcome::failure(CallOutcome::Kind::Refused, QString::fromLatin1(kNotLoggedIn));
    // The arguments are checked before the method runs: a bad argument changes nothing.
    Args reader(args);
    const QLatin1String signature(found->signature);
    // A trial reading: each accessor is called only for the error it may note, and its value is
    // dropped. For AS_ApplyUpdates with the signature "soi" and the arguments "x", an object and
    // 3.5, the third read fails and the client gets "argument 3 must be a whole number".
    for (int i = 0; i < signature.size(); ++i) {
        switch (signature[i].toLatin1()) {
            case 's': reader.text(i); break;
            case 'i': reader.int32(i); break;
            case 'b': reader.boolean(i); break;
            case 'y': reader.bytes(i); break;
            case 'o': reader.object(i); break;
        }
    }
    // From here on the arguments are known to fit the signature, so the handler can use the
    // accessors without asking for errors.
    if (const auto error = reader.error(static_cast<int>(signature.size())))
        return CallOutcome::failure(CallOutcome::Kind::BadRequest, *error);
    // Compares with the table's name and not with the caller's, so a login sent in other letter
    // case is recognised too. TUserSecurity clears its own error inside Login_User. The other
    // instance has to be cleared here, and just when it exists, because using methodAdmin() would
    // create it for nothing.
    const bool login = std::string_view(found->name) == "Login_User";
    // A login (failed or not) starts a new user on the session: nothing of the previous user's
    // errors may be read by the next.
    if (login && m_methodAdmin) m_methodAdmin->clearError();
    // Declared outside the inner block so that the block can end the SQL trust scope before the
    // connection is cleaned up below, while the outcome is kept for the return.
    CallOutcome outcome;
    {
        // The data services run the client's SQL; the security methods run the server's own.
        const SqlTrustScope trust(std::string_view(found->className) == "TMethodAdmin"
                                      ? SqlTrust::Client
                                      : SqlTrust::Server);
        // Catching here keeps an exception from skipping the clean-up of the connection that
        // follows. The client gets the exception's text as the outcome of this one call.
        try {
            // The text form is passed on as finished JSON, the other as an array still to be
            // written out.
            outcome = found->runText ? CallOutcome::okJson(found->runText(*this, reader))
                                     : CallOutcome::ok(found->run(*this, reader));
        } catch (const std::exception& e) {
            // The methods do not throw; anything that escapes (allocation failure) ends only
            // this call.
            outcome = CallOutcome::failure(
                CallOutcome::Kind::BadRequest,
                QStringLiteral("internal error: ") + QString::fromUtf8(e.what()));
        }
    }
    // The worker's connection serves other sessions next: nothing this call began may stay.
    if (const QString note = m_context.connections.endCall(); !note.isEmpty())
        m_context.log.WriteServerLog(note + QStringLiteral(" (") + QLatin1String(found->className) +
                                     u'.' + QLatin1String(found->name) + QStringLiteral(", user ") +
                                     (m_user.loggedIn ? m_user.userName : QStringLiteral("-")) +
                                     u')');
    // What endCall reported goes to the log alone and leaves the client's answer as it was. The
    // user named in that log entry is the one after the call, so a successful login is logged
    // under the new name.
    return outcome;
}

}  // namespace quorvane
