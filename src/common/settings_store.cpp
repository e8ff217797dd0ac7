// SettingsStore: one SQL statement per located, inserted or updated Settings row; the load and
// save of the whole record walk the key table's load and save orders.
#include "common/settings_store.h"

#include "common/setup_keys.h"
#include "common/sql_literal.h"

namespace quorvane {

namespace {

// Keeps options as text rows of table Settings. A single read or write first finds its row through
// locate(), then uses, updates or inserts it; rows are addressed either by scope and name or by
// Setting_id alone. The whole-record load fetches the rows of user 0 and department 0 in one query
// and goes back to single reads for names it did not find, which also creates them. The save
// writes key by key. No row is cached between calls, so each call sees what the table holds then.
const QString kProvider = QStringLiteral("Settingdb");

QString number(qint64 n) {
    return QString::number(n);
}

// The WHERE condition of a name-keyed row. The name is compared upper-cased on both sides;
// it is upper-cased here as well because SQL Upper() may fold only ASCII letters, and rows
// this store creates hold the fully upper-cased name.
QString namedCondition(const QString& name, int userId, int deptId) {
    return QStringLiteral("User_ID=") + number(userId) + QStringLiteral(" And Dept_ID=") +
           number(deptId) + QStringLiteral(" And Upper(Setting_name)=Upper(") +
           sqlQuote(name.toUpper()) + u')';
}

// The stored text, or defaultText when it is NULL or empty.
QString textOrDefault(const QVariant& value, const QString& defaultText) {
    // An empty text counts as missing, so a key with a non-empty default cannot be kept empty:
    // InvTail1 saved as "" is loaded as its default again.
    const QString text = value.isNull() ? QString() : value.toString();
    return text.isEmpty() ? defaultText : text;
}

}  // namespace

SettingsStore::SettingsStore(DataAccess& data, QString programDir, LogWriter log)
    : m_data(data), m_programDir(std::move(programDir)), m_log(std::move(log)) {}

void SettingsStore::log(const QString& line) const {
    // Calling an empty std::function throws, so a store built without a log writer must stop here.
    if (m_log) m_log(line);
}

// Three outcomes have to stay apart: a failure when the query did not run, an empty optional when
// no row matches, and the row itself. Callers insert only on the empty optional, so a failed query
// never leads to a second row for the same name.
Result<std::optional<SettingsStore::Row>> SettingsStore::locate(const QString& condition) {
    using Located = std::optional<Row>;
    const Result<DataSet> rows = m_data.openDataSet(
        kProvider, QStringLiteral("Select Setting_id, Setting_name, Setting_value, User_ID, "
                                  "Dept_ID From Settings Where ") +
                       condition + QStringLiteral(" Order By Setting_id, Dept_ID, User_ID"));
    if (!rows) return Result<Located>::failure(rows.error());
    if (rows->rowCount() == 0) return Located();
    Row row;
    row.id = rows->value(0, u"Setting_id").toLongLong();
    row.name = rows->value(0, u"Setting_name").toString();
    row.value = rows->value(0, u"Setting_value");
    row.userId = rows->value(0, u"User_ID").toInt();
    row.deptId = rows->value(0, u"Dept_ID").toInt();
    return Located(std::move(row));
}

Status SettingsStore::insertRow(qint64 id, const QString& name, const QString& valueText,
                                int userId, int deptId) {
    return m_data.Exec(
        QStringLiteral("Insert Into Settings (Setting_id, Setting_name, Setting_value, Dept_ID, "
                       "User_ID) Values (") +
        number(id) + QStringLiteral(", ") + sqlQuote(name) + QStringLiteral(", ") +
        sqlQuote(valueText) + QStringLiteral(", ") + number(deptId) + QStringLiteral(", ") +
        number(userId) + u')');
}

Status SettingsStore::updateRow(const Row& row, const QString& name, const QString& valueText) {
    QString sql = QStringLiteral("Update Settings Set Setting_value=") + sqlQuote(valueText);
    // A name already in the row is left as it is, even when its letter case differs from the one
    // given.
    if (row.name.isEmpty()) sql += QStringLiteral(", Setting_name=") + sqlQuote(name);
    // All three columns are needed: the same Setting_id may exist in another scope, and that row
    // must not change.
    sql += QStringLiteral(" Where Setting_id=") + number(row.id) + QStringLiteral(" And Dept_ID=") +
           number(row.deptId) + QStringLiteral(" And User_ID=") + number(row.userId);
    return m_data.Exec(sql);
}

QString SettingsStore::ReadSettingValue(const QString& name, const QString& defaultText, int userId,
                                        int deptId) {
    const Result<std::optional<Row>> found = locate(namedCondition(name, userId, deptId));
    // Nothing is written here: after a failed query it is unknown whether the row exists.
    if (!found) return defaultText;
    if (!found->has_value()) {
        // A failed write is logged there; the read still answers the default.
        WriteSettingValue(name, defaultText, userId, deptId);
        return defaultText;
    }
    return textOrDefault((*found)->value, defaultText);
}

Status SettingsStore::WriteSettingValue(const QString& name, const QString& valueText, int userId,
                                        int deptId) {
    const QString upperName = name.toUpper();
    // The steps sit in a lambda so that each of their early returns passes through the one log
    // call below.
    auto write = [&]() -> Status {
        const Result<std::optional<Row>> found = locate(namedCondition(upperName, userId, deptId));
        if (!found) return Status::failure(found.error());
        if (found->has_value()) return updateRow(**found, upperName, valueText);
        // An id is asked for only once the row is known to be missing, so updates use up no new
        // ids.
        const Result<QString> id =
            m_data.Get_Next_ID(QStringLiteral("Settings"), QStringLiteral("Setting_id"), {});
        if (!id) return Status::failure(id.error());
        bool numeric = false;
        const qint64 newId = id->toLongLong(&numeric);
        // Without this check a text that is not a number would be inserted as id 0, which is what
        // toLongLong() gives on failure.
        if (!numeric)
            return Status::failure(QStringLiteral("next setting id is not a number: ") + *id);
        return insertRow(newId, upperName, valueText, userId, deptId);
    };
    const Status s = write();
    if (!s) log(QStringLiteral("CopyStreamToFile1:") + s.error());
    return s;
}

Status SettingsStore::LoadSetupData(TSetupDataRec& rec, int /*userId*/, int /*deptId*/) {
    // Every row of the scope in one query; the first row of a name (lowest Setting_id) holds
    // its value, as ReadSettingValue would find it. A key without a row is read (and so
    // written with its default) one by one.
    const Result<DataSet> table = m_data.openDataSet(
        kProvider, QStringLiteral("Select Setting_id, Setting_name, Setting_value From Settings "
                                  "Where User_ID=0 And Dept_ID=0 Order By Setting_id"));
    if (!table) return Status::failure(table.error());
    QHash<QString, QVariant> stored;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QVariant name = table->value(r, u"Setting_name");
        if (name.isNull()) continue;
        const QString key = name.toString().toUpper();
        // Rows come in Setting_id order, so the first one seen wins: with "PBX" under id 5 and
        // "pbx" under id 9, the value of id 5 is kept.
        if (!stored.contains(key)) stored.insert(key, table->value(r, u"Setting_value"));
    }
    // Some keys come up twice and the later step overwrites the field. With BackupCount stored
    // empty, the first step gives 10 and the second 1. With no row at all, the first step writes
    // "10" through ReadSettingValue; the map does not learn of it, so the second step queries
    // again and finds that 10.
    for (const SettingLoadStep& step : settingLoadOrder()) {
        const QString defaultText = settingDefaultText(step.defaultText, m_programDir);
        const auto found = stored.constFind(step.key->name.toUpper());
        const QString text = found != stored.cend()
                                 ? textOrDefault(*found, defaultText)
                                 : ReadSettingValue(step.key->name, defaultText, 0, 0);
        // Fields set by earlier steps keep their new values, so after a failure rec is a mix of
        // loaded and previous values.
        if (const Status s = settingFromText(*step.key, rec, text); !s) {
            log(QStringLiteral("LoadSetupData: ") + s.error());
            return s;
        }
    }
    return {};
}

Status SettingsStore::SaveSetupData(const TSetupDataRec& rec, int /*userId*/, int /*deptId*/) {
    qsizetype failed = 0;
    for (const SettingKey* key : settingSaveOrder())
        if (!WriteSettingValue(key->name, settingToText(*key, rec), 0, 0)) ++failed;
    if (failed == 0) return {};
    // Both numbers count entries of the save order, not distinct keys: LinkToLodgerama and Svc_id
    // are listed twice, so one of them failing both times counts as 2.
    return Status::failure(QString::number(failed) + QStringLiteral(" of ") +
                           QString::number(settingSaveOrder().size()) +
                           QStringLiteral(" settings were not saved"));
}

QString SettingsStore::ReadSetting(int settingId, const QString& defaultText) {
    const Result<std::optional<Row>> found =
        locate(QStringLiteral("Setting_id=") + number(settingId));
    if (!found) return defaultText;
    if (!found->has_value()) {
        // SaveSetting looks the row up again before inserting. Its result is dropped, since the
        // answer is the default whether or not the row could be stored.
        SaveSetting(settingId, QString(), defaultText);
        return defaultText;
    }
    return textOrDefault((*found)->value, defaultText);
}

Status SettingsStore::SaveSetting(int settingId, const QString& name, const QString& valueText) {
    const Result<std::optional<Row>> found =
        locate(QStringLiteral("Setting_id=") + number(settingId));
    if (!found) return Status::failure(found.error());
    if (found->has_value()) return updateRow(**found, name, valueText);
    // The caller's id is used as given; Get_Next_ID is not involved, unlike for rows addressed by
    // name.
    return insertRow(settingId, name, valueText, 0, 0);
}

}  // namespace quorvane
