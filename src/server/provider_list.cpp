// The provider list of a session and its parameter substitution.
#include "provider_list.h"

#include <QSqlError>
#include <QSqlQuery>

namespace quorvane {

namespace {

// The operation log with the user name of each entry; a left join keeps the entries of users
// that no longer exist and of failed logins (user 0).
const char kUserLogSql[] =
    "Select [secLog].[Log_date], [secLog].[Log_time], [secLog].[User_id], [secLog].[Sec_ID], "
    "[secLog].[OP_Remarks], [secUsers].[User_name] From [secLog] Left Join [secUsers] On "
    "[secLog].[User_id] = [secUsers].[User_id]";

// Runs sql without reading its rows: the open of parameter substitution only has to prove that
// the text runs; the rows are read when the client asks for them.
Status runOnce(const QString& sql, SqlDataAccess& data) {
    const Result<QSqlDatabase> db = data.database();
    if (!db) return Status::failure(db.error());
    const Result<QString> text = data.backendSql(sql);
    if (!text) return Status::failure(text.error());
    QSqlQuery query(*db);
    query.setForwardOnly(true);
    if (!query.exec(*text)) {
        const QString error = query.lastError().text().trimmed();
        return Status::failure(error.isEmpty() ? QStringLiteral("database error") : error);
    }
    return {};
}

}  // namespace

QString substituteParams(const QString& baseCommandText, const QString& params) {
    QString sql = baseCommandText.toUpper();
    QStringView rest = params;
    if (rest.startsWith(u';')) rest = rest.mid(1);
    if (rest.isEmpty()) return sql;
    int k = 0;
    for (const QStringView value : rest.split(u';')) {
        const QString placeholder = QStringLiteral(":P") + QString::number(++k);
        const qsizetype at = sql.indexOf(placeholder);
        if (at >= 0) sql.replace(at, placeholder.size(), value.toString());
    }
    return sql;
}

Tx11ProviderList::Tx11ProviderList(ServerLog& log) : m_log(log) {}

void Tx11ProviderList::addPredefined() {
    setCommandText(add(QStringLiteral("SecUser")), QStringLiteral("Select * From secUsers"));
    item(find(QStringLiteral("SecUser"))).DefaultValues = QStringLiteral("1");
    const int userLog = add(QStringLiteral("User_log"));
    setCommandText(userLog, QString::fromLatin1(kUserLogSql));
    item(userLog).DefaultValues = QStringLiteral("1");
    for (const char* name : {"GeneralSearch", "GeneralDetails", "GeneralDetails2", "MasterData",
                             "GeneralDetails3", "GeneralSearch3", "List_Names", "Lists"})
        add(QString::fromLatin1(name));
}

int Tx11ProviderList::find(const QString& name) const {
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int Tx11ProviderList::add(const QString& name) {
    Tx11ProviderItem item;
    item.Name = name;
    m_items.push_back(std::move(item));
    return int(m_items.size()) - 1;
}

void Tx11ProviderList::setCommandText(int index, const QString& sql) {
    Tx11ProviderItem& it = item(index);
    it.CommandText = sql;
    it.baseCommandText = sql;
    it.open = false;
}

Status Tx11ProviderList::setParams(int index, const QString& params, SqlDataAccess& data) {
    Tx11ProviderItem& it = item(index);
    it.Busy = true;
    it.open = false;
    it.CommandText = substituteParams(it.baseCommandText, params);
    const Status opened = runOnce(it.CommandText, data);
    it.Busy = false;
    if (!opened) {
        m_log.WriteServerLog(QStringLiteral("\r\nSetParams ('") + it.Name + QStringLiteral("', '") +
                             params + QStringLiteral("')\r\n") + opened.error());
        return opened;
    }
    it.open = true;
    return {};
}

QString Tx11ProviderList::sqlForOpen(int index) {
    Tx11ProviderItem& it = item(index);
    // A provider opened by setParams keeps its substituted text until it is closed or re-set.
    if (!it.Busy && !it.open && it.baseCommandText.toUpper().contains(u":P")) {
        it.CommandText = substituteParams(it.baseCommandText, it.DefaultValues);
        if (it.CommandText.contains(u":P"))
            m_log.WriteServerLog(
                QStringLiteral("DataSetBeforeOpen: Incorrect parameters values.\r\nPlease check "
                               "[DefaultValues] property."));
    }
    return it.CommandText;
}

void Tx11ProviderList::logNotFound(const QString& name) {
    m_log.WriteServerLog(QStringLiteral("\r\nSetParams: Provider name (") + name +
                         QStringLiteral(") not found."));
}

}  // namespace quorvane
