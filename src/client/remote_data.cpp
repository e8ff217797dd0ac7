// RemoteData: each routine is one or two stub calls; errors become "Error: " + text.
#include "remote_data.h"

#include "common/sql_literal.h"

namespace quorvane {

namespace {

// The prefix marks failures of opening a dataset and applying its changes. The look-ups and the
// methods that go through answered pass their texts on without it.
Status errorText(const QString& text) {
    return Status::failure(QStringLiteral("Error: ") + text);
}

}  // namespace

// Used when a call got through but brought no result, so the reason takes a second call. The
// fallback stands in both when that second call fails and when the server's message is empty, so
// the user does not see a bare "Error: ".
Status RemoteData::serverError(const QString& fallback) {
    const Result<QString> message = m_admin.ErrorMessage();
    return errorText(message && !message->isEmpty() ? *message : fallback);
}

Status RemoteData::OpenRemoteDataSet(ClientDataSet& dataSet, const QString& providerName,
                                     const QString& sql) {
    // Closed before the first call, so that any early return below leaves the dataset closed and
    // not showing rows of the previous SQL.
    dataSet.close();
    if (const Result<bool> set = m_admin.SetProviderSQLEncr(providerName, sql, QString()); !set)
        return errorText(set.error());
    Result<std::optional<DataPacket>> packet = m_admin.AS_GetRecords(providerName);
    if (!packet) return errorText(packet.error());
    // Two levels of absence: a failed Result means the call itself failed, handled above, while an
    // empty optional means the server answered without a packet and has to be asked why.
    if (!packet->has_value())
        return serverError(QStringLiteral("provider ") + providerName +
                           QStringLiteral(" answered no rows"));
    // The first star opens the Result, the second the optional. The packet is not const so that it
    // can be moved from.
    dataSet.open(std::move(**packet));
    return {};
}

// Takes one step more than OpenRemoteDataSet: the server's reason is read between setting the SQL
// and asking for the rows.
Status RemoteData::OpenHotelRemoteDataSet(ClientDataSet& dataSet, const QString& providerName,
                                          const QString& sql) {
    dataSet.close();
    const Result<bool> set = m_admin.SetHotelProviderSQLEncr(providerName, sql, QString());
    if (!set) return errorText(set.error());
    // The server answers false whether or not it set the provider; its reason tells.
    const Result<QString> reason = m_admin.ErrorMessage();
    if (!reason) return errorText(reason.error());
    // Here an empty message means success. Any other text ends the call before records are
    // requested, so a refused SQL is not followed by a fetch from the provider.
    if (!reason->isEmpty()) return errorText(*reason);
    Result<std::optional<DataPacket>> packet = m_admin.AS_GetRecords(providerName);
    if (!packet) return errorText(packet.error());
    if (!packet->has_value())
        return serverError(QStringLiteral("provider ") + providerName +
                           QStringLiteral(" answered no rows"));
    dataSet.open(std::move(**packet));
    return {};
}

Result<QString> RemoteData::RemoteLookupHotel(const QString& table, const QString& fieldExpression,
                                              const QString& criteria) {
    return m_admin.DLookupHotel(table, fieldExpression, criteria);
}

Status RemoteData::RemoteExecHotel(const QString& sql) {
    return answered(m_admin.ExecHotel(sql));
}

Status RemoteData::RemoteLinkToLodgeramaOk(int userId) {
    return answered(m_admin.LinkToLodgeramaOk(userId));
}

Status RemoteData::RemoteChargeHotelInvoice(qint64 number) {
    return answered(m_admin.ChargeHotelInvoice(number));
}

// Failures come in two stages: first those of the call itself, then changes the server rejected
// one by one. With several rejections only the first message is returned; the others can still be
// read from dataSet.pendingErrors().
Status RemoteData::applyChanges(ClientDataSet& dataSet, const QString& providerName) {
    if (Status applied = ApplyRemoteUpdates(dataSet, providerName); !applied) return applied;
    const QList<PendingError> errors = dataSet.pendingErrors();
    if (!errors.isEmpty()) return Status::failure(errors.constFirst().message);
    return {};
}

Status RemoteData::ApplyRemoteUpdates(ClientDataSet& dataSet, const QString& providerName) {
    // Without changes there is no delta to send, but the provider is still refreshed below.
    if (dataSet.hasChanges()) {
        const Result<std::optional<ApplyResult>> applied =
            m_admin.AS_ApplyUpdates(providerName, dataSet.delta(), 0);
        // This return and the next come before applyResult, so the pending changes remain
        // untouched and can be sent again.
        if (!applied) return errorText(applied.error());
        if (!applied->has_value())
            return serverError(QStringLiteral("the changes could not be applied"));
        // Merged before the refresh, so a failing refresh does not lose the server's answer about
        // which changes it took.
        dataSet.applyResult(**applied);
    }
    if (const Result<bool> refreshed = m_admin.RefreshProvider(providerName); !refreshed)
        return errorText(refreshed.error());
    return {};
}

Result<QString> RemoteData::RemoteGetNextId(const QString& table, const QString& field,
                                            const QString& criteria) {
    return m_admin.Get_Next_ID(table, field, criteria);
}

Result<QString> RemoteData::RemoteLookup(const QString& table, const QString& fieldExpression,
                                         const QString& criteria) {
    return m_admin.DLookup(table, fieldExpression, criteria);
}

Result<QString> RemoteData::RemoteMax(const QString& table, const QString& field,
                                      const QString& criteria) {
    return m_admin.DMax(table, field, criteria);
}

// The aggregate travels as an ordinary look-up expression: field "Ext" becomes "Min (Ext) As
// The_Min_Value". It produces a single row, so the look-up's first row is the minimum.
Result<QString> RemoteData::RemoteMin(const QString& table, const QString& field,
                                      const QString& criteria) {
    return RemoteLookup(
        table, QStringLiteral("Min (") + field + QStringLiteral(") As The_Min_Value"), criteria);
}

Result<QString> RemoteData::RemoteSum(const QString& table, const QString& field,
                                      const QString& criteria) {
    return m_admin.DSum(table, field, criteria);
}

// The sum arrives as text and is parsed straight into Money, without passing through a
// floating-point number. A failed call keeps its own error; a text that does not parse is quoted
// in the message.
Result<Money> RemoteData::RemoteSumCurrency(const QString& table, const QString& field,
                                            const QString& criteria) {
    const Result<QString> sum = RemoteSum(table, field, criteria);
    if (!sum) return Result<Money>::failure(sum.error());
    const Result<Money> amount = Money::parse(*sum);
    if (!amount) return Result<Money>::failure(QStringLiteral("the sum is not an amount: ") + *sum);
    return amount;
}

Result<qint64> RemoteData::RemoteCount(const QString& table, const QString& criteria) {
    return m_admin.DCount(table, criteria);
}

Result<bool> RemoteData::RecordExists(const QString& table, const QString& fieldName,
                                      const QVariant& value) {
    // A number is written as it is; any other value is a quoted SQL text, so that a text value
    // (a name, a code with letters) neither breaks the statement nor changes what it does.
    bool number = false;
    // Only these integer types are written bare: the number 15 on field Ext gives Ext=15, whereas
    // the text "15" goes through sqlQuote. Doubles, booleans and dates take the default branch and
    // are quoted as well.
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: number = true; break;
        default: break;
    }
    const QString literal = number ? value.toString() : sqlQuote(value.toString());
    const Result<qint64> n = RemoteCount(table, fieldName + u'=' + literal);
    if (!n) return Result<bool>::failure(n.error());
    return *n > 0;
}

// Field "Name_e" is sent as "Name_e As The_First_Rec". No ordering is added, so which matching row
// comes first is up to the database.
Result<QString> RemoteData::RemoteFirst(const QString& table, const QString& field,
                                        const QString& criteria) {
    return RemoteLookup(table, field + QStringLiteral(" As The_First_Rec"), criteria);
}

// The server call has already run when its result arrives here, so ErrorMessage is asked for
// directly after the call it explains.
Status RemoteData::answered(const Result<bool>& done) {
    if (!done) return Status::failure(done.error());
    if (*done) return {};
    const Result<QString> message = m_admin.ErrorMessage();
    // When fetching the reason fails too, that failure's text is used. A false answer therefore
    // cannot turn into a success.
    return Status::failure(message ? *message : message.error());
}

Status RemoteData::RemoteExec(const QString& sql) {
    return answered(m_admin.Exec(sql));
}

Result<QJsonObject> RemoteData::RemoteMakeInvoice(const QJsonObject& request) {
    const Result<std::optional<QJsonObject>> made = m_admin.MakeInvoice(request);
    if (!made) return Result<QJsonObject>::failure(made.error());
    // An empty optional means the server made no answer object; the reason is then fetched as in
    // answered.
    if (*made) return **made;
    const Result<QString> message = m_admin.ErrorMessage();
    return Result<QJsonObject>::failure(message ? *message : message.error());
}

Status RemoteData::RemoteDeleteInvoice(qint64 number) {
    return answered(m_admin.DeleteInvoice(number));
}

Result<qint64> RemoteData::RemoteKillInvoices(const QJsonObject& range, bool deleteCalls) {
    const Result<qint64> killed = m_admin.KillInvoices(range, deleteCalls);
    if (!killed) return killed;
    // A negative count is the server's sign of failure. Zero is a success in which no invoice was
    // deleted.
    if (*killed >= 0) return killed;
    const Result<QString> message = m_admin.ErrorMessage();
    return Result<qint64>::failure(message ? *message : message.error());
}

Result<QList<LookupItem>> RemoteData::FillLookupList(const QString& sql, const QString& keyField,
                                                     const QString& englishNameField,
                                                     const QString& arabicNameField,
                                                     Language language) {
    using R = Result<QList<LookupItem>>;
    ClientDataSet rows;
    if (const Status s = OpenRemoteDataSet(rows, QString::fromLatin1(kLookupProvider), sql); !s)
        return R::failure(s.error());
    const QString& nameField = language == Language::Arabic ? arabicNameField : englishNameField;
    // Checked once before the loop, so a misspelled field is reported by name instead of filling
    // the list with blank entries. Only the name field of the chosen language has to exist.
    for (const QString& field : {keyField, nameField})
        if (rows.fieldIndex(field) < 0) return R::failure(QStringLiteral("no field ") + field);
    QList<LookupItem> items;
    items.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        const QString key = rows.value(r, keyField).toString();
        const QString name = rows.value(r, nameField).toString();
        // Key "5" with name "Sales" shows as "5: Sales"; with an empty name it shows as "5",
        // without a dangling colon.
        items.append({key, name.isEmpty() ? key : key + QStringLiteral(": ") + name});
    }
    return items;
}

}  // namespace quorvane
