// The stubs: argument encoding per server method and checked reading of the answers.
#include "server_stubs.h"

#include "common/text_codec.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace quorvane {

// Turns typed C++ calls into JSON argument arrays for the two server classes and turns the result
// arrays back into checked values. Each stub method chains its arguments into an Args, whose order
// is the server method's parameter order, and builds an Answer, which makes the call in its
// constructor. A reader such as text() or boolean() then takes one element of the result or
// reports why it cannot. An encoding error recorded in Args stops the call before it is sent, and
// a later reader returns it like a transport error.
Result<QString> encodeE(const QString& text) {
    return encodePasswordText(text);
}

// URL encoding comes first and the password text encoding is applied to its output. accountInfo
// undoes the two steps in the opposite order, so the order must stay the same on both sides.
Result<QString> encodeEU(const QString& text) {
    return encodePasswordText(urlEncode(text));
}

namespace {

const QString kAdmin = QStringLiteral("TMethodAdmin");
const QString kSecurity = QStringLiteral("TUserSecurity");

// The argument array of one call; the first argument that cannot be encoded is remembered.
class Args {
public:
    // The adders return the object itself so that a call's arguments can be written as one chain;
    // the server gets them by position, without names.
    Args& e(const QString& text) { return add(encodeE(text)); }
    Args& eu(const QString& text) { return add(encodeEU(text)); }
    // Takes the value as it is and cannot fail. The JSON type follows from the C++ type passed in:
    // a bool becomes true or false, an int a number.
    Args& plain(const QJsonValue& v) {
        m_array.append(v);
        return *this;
    }

    const QJsonArray& array() const { return m_array; }
    const QString& error() const { return m_error; }

private:
    // Appends an element even when the encoding failed, so the positions of later arguments still
    // count correctly. With two arguments already in the array, a failing one is reported as
    // "argument 3". Only the first error is kept, and the array is then not sent.
    Args& add(const Result<QString>& encoded) {
        if (!encoded && m_error.isEmpty())
            m_error = QStringLiteral("argument ") + QString::number(m_array.size() + 1) +
                      QStringLiteral(" cannot be sent: ") + encoded.error();
        m_array.append(encoded.value());
        return *this;
    }

    QJsonArray m_array;
    QString m_error;
};

// One answered call: the result array, or why there is none.
class Answer {
public:
    // Makes the call at once, so constructing an Answer is what reaches the server; the readers
    // below only inspect the stored outcome and may be used repeatedly.
    Answer(RpcClient& client, const QString& className, const QString& method, const Args& args)
        : m_name(className + u'.' + method) {
        // Returns before client.call, so the server sees nothing of a call with an argument that
        // could not be encoded. The method name is put in front because the Args text knows only
        // the position.
        if (!args.error().isEmpty()) {
            m_error = m_name + QStringLiteral(": ") + args.error();
            return;
        }
        Result<QJsonArray> r = client.call(className, method, args.array());
        if (!r)
            m_error = r.error();
        else
            m_result = std::move(r.value());
    }

    template <class T>
    Result<T> failure() const {
        return Result<T>::failure(m_error);
    }
    // An empty m_error is the mark of success; the readers test it before they look at m_result.
    bool ok() const { return m_error.isEmpty(); }

    // Beyond the end of the array at() gives an undefined value, which is not a string, so an
    // answer that is too short ends as "unexpected answer" and not as an empty text. The other
    // readers treat it the same way.
    Result<QString> text(int i = 0) const {
        if (!ok()) return failure<QString>();
        const QJsonValue v = m_result.at(i);
        if (!v.isString()) return unexpected<QString>();
        return v.toString();
    }
    // Only a JSON true or false is accepted; a number or the text "true" is not converted.
    Result<bool> boolean(int i = 0) const {
        if (!ok()) return failure<bool>();
        const QJsonValue v = m_result.at(i);
        if (!v.isBool()) return unexpected<bool>();
        return v.toBool();
    }
    Result<qint64> integer(int i = 0) const {
        if (!ok()) return failure<qint64>();
        const QJsonValue v = m_result.at(i);
        // JSON numbers are read as doubles, so a whole number is one equal to its own floor: 3.0
        // gives 3 and -1 passes, while 3.5 is refused and not rounded.
        if (!v.isDouble() || std::floor(v.toDouble()) != v.toDouble()) return unexpected<qint64>();
        return static_cast<qint64>(v.toDouble());
    }
    // An object, or a null JSON value as nullopt.
    Result<std::optional<QJsonObject>> objectOrNull(int i = 0) const {
        using R = Result<std::optional<QJsonObject>>;
        if (!ok()) return R::failure(m_error);
        const QJsonValue v = m_result.at(i);
        // Only an explicit null means "no object". A missing element is undefined, not null, and
        // fails at the next check.
        if (v.isNull()) return std::optional<QJsonObject>();
        if (!v.isObject()) return unexpected<std::optional<QJsonObject>>();
        return std::optional<QJsonObject>(v.toObject());
    }
    // Gives, for example, "unexpected answer of TMethodAdmin.DCount", with the detail after a
    // colon when there is one. It is for answers that arrived but could not be read; failure()
    // passes on the error of a call that gave none.
    template <class T>
    Result<T> unexpected(const QString& detail = {}) const {
        return Result<T>::failure(QStringLiteral("unexpected answer of ") + m_name +
                                  (detail.isEmpty() ? QString() : QStringLiteral(": ") + detail));
    }

private:
    QString m_name;
    QJsonArray m_result;
    QString m_error;
};

// Reads the group rights from element 0 and the screen rights from element 1. If the call failed,
// both reads carry the same error and the first is returned. encoded tells whether the texts still
// need decoding, which differs between the two callers.
Result<AccountInfo> accountInfo(const Answer& a, bool encoded) {
    const Result<QString> group = a.text(0);
    const Result<QString> screens = a.text(1);
    if (!group) return Result<AccountInfo>::failure(group.error());
    if (!screens) return Result<AccountInfo>::failure(screens.error());
    if (!encoded) return AccountInfo{*group, *screens};
    AccountInfo info;
    // Each pair joins a received text to the field it fills, so both go through the same steps.
    // The pointers refer to group, screens and info, which outlive the loop.
    for (const auto& [from, to] :
         {std::pair{&*group, &info.groupRights}, std::pair{&*screens, &info.screenRights}}) {
        const Result<QString> symbols = decodePasswordText(*from);
        // If the first step failed, its error is carried over into text, so the single check below
        // covers both steps. One bad text fails the whole answer; no half-filled AccountInfo is
        // returned.
        const Result<QString> text = symbols ? urlDecode(*symbols) : symbols;
        if (!text) return a.unexpected<AccountInfo>(text.error());
        *to = *text;
    }
    return info;
}

}  // namespace

// ---- TMethodAdminClient ----

Result<QString> TMethodAdminClient::GetVersion() {
    return Answer(m_client, kAdmin, QStringLiteral("GetVersion"), Args()).text();
}

Result<QString> TMethodAdminClient::ErrorMessage() {
    return Answer(m_client, kAdmin, QStringLiteral("ErrorMessage"), Args()).text();
}

Result<QString> TMethodAdminClient::Get_Next_ID(const QString& table, const QString& field,
                                                const QString& criteria) {
    // The criteria go through e here but through eu in the look-ups below. Making them alike would
    // give this server method URL-escaped text.
    return Answer(m_client, kAdmin, QStringLiteral("Get_Next_ID"),
                  Args().e(table).e(field).e(criteria))
        .text();
}

Result<QString> TMethodAdminClient::DLookup(const QString& table, const QString& field,
                                            const QString& criteria) {
    // The value comes back as text whatever the type of the field, so a number here would be
    // refused as an unexpected answer.
    return Answer(m_client, kAdmin, QStringLiteral("DLookup"),
                  Args().e(table).e(field).eu(criteria))
        .text();
}

Result<QString> TMethodAdminClient::DMax(const QString& table, const QString& field,
                                         const QString& criteria) {
    return Answer(m_client, kAdmin, QStringLiteral("DMax"), Args().e(table).e(field).eu(criteria))
        .text();
}

Result<QString> TMethodAdminClient::DSum(const QString& table, const QString& field,
                                         const QString& criteria) {
    return Answer(m_client, kAdmin, QStringLiteral("DSum"), Args().e(table).e(field).eu(criteria))
        .text();
}

Result<qint64> TMethodAdminClient::DCount(const QString& table, const QString& criteria) {
    // Unlike the look-ups, the count must arrive as a JSON number; a count sent as text would
    // fail.
    return Answer(m_client, kAdmin, QStringLiteral("DCount"), Args().e(table).eu(criteria))
        .integer();
}

Result<bool> TMethodAdminClient::Exec(const QString& sql) {
    // A false from the server is a successful Result holding false, so callers must test both the
    // Result and its value.
    return Answer(m_client, kAdmin, QStringLiteral("Exec"), Args().eu(sql)).boolean();
}

Result<QString> TMethodAdminClient::SetBidimode(bool isRight) {
    return Answer(m_client, kAdmin, QStringLiteral("SetBidimode"), Args().plain(isRight)).text();
}

Result<bool> TMethodAdminClient::SetProviderSQLEncr(const QString& providerName, const QString& sql,
                                                    const QString& criteria) {
    return Answer(m_client, kAdmin, QStringLiteral("SetProviderSQLEncr"),
                  Args().e(providerName).eu(sql).eu(criteria))
        .boolean();
}

Result<bool> TMethodAdminClient::RefreshProvider(const QString& providerName) {
    return Answer(m_client, kAdmin, QStringLiteral("RefreshProvider"), Args().e(providerName))
        .boolean();
}

Result<std::optional<DataPacket>> TMethodAdminClient::AS_GetRecords(const QString& providerName) {
    using R = Result<std::optional<DataPacket>>;
    // Named, not a temporary, because it is needed twice: to read the object and to word the error
    // if the packet cannot be parsed.
    const Answer a(m_client, kAdmin, QStringLiteral("AS_GetRecords"), Args().plain(providerName));
    const auto json = a.objectOrNull();
    if (!json) return R::failure(json.error());
    // A null answer succeeds with an empty optional, which keeps "the server has no packet" apart
    // from a failed call.
    if (!json->has_value()) return std::optional<DataPacket>();
    Result<DataPacket> packet = dataPacketFromJson(**json);
    if (!packet) return a.unexpected<std::optional<DataPacket>>(packet.error());
    return std::optional<DataPacket>(std::move(packet.value()));
}

Result<std::optional<ApplyResult>> TMethodAdminClient::AS_ApplyUpdates(const QString& providerName,
                                                                       const Delta& delta,
                                                                       int maxErrors) {
    using R = Result<std::optional<ApplyResult>>;
    // The delta is sent as JSON beside the plain name and limit. The answer has the same three
    // outcomes as in AS_GetRecords: a failed call, an empty optional, or a parsed result.
    const Answer a(m_client, kAdmin, QStringLiteral("AS_ApplyUpdates"),
                   Args().plain(providerName).plain(deltaToJson(delta)).plain(maxErrors));
    const auto json = a.objectOrNull();
    if (!json) return R::failure(json.error());
    if (!json->has_value()) return std::optional<ApplyResult>();
    Result<ApplyResult> result = applyResultFromJson(**json);
    if (!result) return a.unexpected<std::optional<ApplyResult>>(result.error());
    return std::optional<ApplyResult>(std::move(result.value()));
}

Result<std::optional<QJsonObject>> TMethodAdminClient::MakeInvoice(const QJsonObject& request) {
    return Answer(m_client, kAdmin, QStringLiteral("MakeInvoice"), Args().plain(request))
        .objectOrNull();
}

Result<bool> TMethodAdminClient::DeleteInvoice(qint64 number) {
    // The number is sent as a double, which holds whole numbers exactly up to 9007199254740992 (2
    // to the power 53).
    return Answer(m_client, kAdmin, QStringLiteral("DeleteInvoice"), Args().plain(double(number)))
        .boolean();
}

Result<qint64> TMethodAdminClient::KillInvoices(const QJsonObject& range, bool deleteCalls) {
    // An answer of -1 is a whole number and so passes integer() as a successful Result; callers
    // must look at the value to see that the deletion failed.
    return Answer(m_client, kAdmin, QStringLiteral("KillInvoices"),
                  Args().plain(range).plain(deleteCalls))
        .integer();
}

Result<bool> TMethodAdminClient::ChargeHotelInvoice(qint64 number) {
    return Answer(m_client, kAdmin, QStringLiteral("ChargeHotelInvoice"),
                  Args().plain(double(number)))
        .boolean();
}

Result<bool> TMethodAdminClient::LinkToLodgeramaOk(int userId) {
    return Answer(m_client, kAdmin, QStringLiteral("LinkToLodgeramaOk"), Args().plain(userId))
        .boolean();
}

Result<QString> TMethodAdminClient::DLookupHotel(const QString& table, const QString& field,
                                                 const QString& criteria) {
    // Encoded exactly as in DLookup; only the server method differs, so a change to one encoding
    // has to be weighed for the other.
    return Answer(m_client, kAdmin, QStringLiteral("DLookupHotel"),
                  Args().e(table).e(field).eu(criteria))
        .text();
}

Result<bool> TMethodAdminClient::ExecHotel(const QString& sql) {
    return Answer(m_client, kAdmin, QStringLiteral("ExecHotel"), Args().eu(sql)).boolean();
}

Result<bool> TMethodAdminClient::SetHotelProviderSQLEncr(const QString& providerName,
                                                         const QString& sql,
                                                         const QString& criteria) {
    return Answer(m_client, kAdmin, QStringLiteral("SetHotelProviderSQLEncr"),
                  Args().e(providerName).eu(sql).eu(criteria))
        .boolean();
}

// ---- TUserSecurityClient ----

Result<bool> TUserSecurityClient::Login_User(const QString& userName, const QString& password) {
    // A refused login is a successful Result holding false; a failed Result means that no usable
    // answer came back.
    return Answer(m_client, kSecurity, QStringLiteral("Login_User"),
                  Args().eu(userName).eu(password))
        .boolean();
}

Result<QString> TUserSecurityClient::ErrorMessage() {
    return Answer(m_client, kSecurity, QStringLiteral("ErrorMessage"), Args()).text();
}

Result<bool> TUserSecurityClient::IsUserNameValid(int userId, const QString& userName) {
    // The name goes plain here but encoded in Login_User, so a character the encoding cannot carry
    // stops a login but not this check.
    return Answer(m_client, kSecurity, QStringLiteral("IsUserNameValid"),
                  Args().plain(userId).plain(userName))
        .boolean();
}

Result<AccountInfo> TUserSecurityClient::GetAccountInfo(const QString& userName) {
    // false: these texts are returned as received. GetUserInfo passes true because its texts
    // arrive encoded.
    return accountInfo(
        Answer(m_client, kSecurity, QStringLiteral("GetAccountInfo"), Args().plain(userName)),
        false);
}

Result<AccountInfo> TUserSecurityClient::GetUserInfo(int userId) {
    return accountInfo(
        Answer(m_client, kSecurity, QStringLiteral("GetUserInfo"), Args().plain(userId)), true);
}

Result<bool> TUserSecurityClient::UpdateAccountInfo(int userId, const QString& userPrivilege,
                                                    const QString& userScrPerm) {
    // Encodes both texts with the same two steps that GetUserInfo undoes when reading; the id
    // stays a plain number.
    return Answer(m_client, kSecurity, QStringLiteral("UpdateAccountInfo"),
                  Args().plain(userId).eu(userPrivilege).eu(userScrPerm))
        .boolean();
}

Result<bool> TUserSecurityClient::CanDeleteUser(int userId, bool isRoot) {
    return Answer(m_client, kSecurity, QStringLiteral("CanDeleteUser"),
                  Args().plain(userId).plain(isRoot))
        .boolean();
}

Result<bool> TUserSecurityClient::CLearUserLog(int userId, int dateStart, int dateEnd) {
    // The dates go as plain integers, start before end, and are passed on unchanged.
    return Answer(m_client, kSecurity, QStringLiteral("CLearUserLog"),
                  Args().plain(userId).plain(dateStart).plain(dateEnd))
        .boolean();
}

Result<bool> TUserSecurityClient::OverrideChildrenPremissions(int parentId, int features) {
    return Answer(m_client, kSecurity, QStringLiteral("OverrideChildrenPremissions"),
                  Args().plain(parentId).plain(features))
        .boolean();
}

}  // namespace quorvane
