// SettingsStore: the operating options in table Settings, read and written key by key through
// DataAccess, and the load and save of the whole TSetupDataRec built on the settings key table.
#pragma once

#include "common/data_access.h"
#include "common/result.h"
#include "common/setup_data.h"

#include <QString>

#include <functional>
#include <optional>

namespace quorvane {

class SettingsStore {
public:
    // Receives one log line per failed write ("CopyStreamToFile1:" + error text) and one per
    // stored value a load cannot convert; the caller appends them to the program's log file.
    using LogWriter = std::function<void(const QString&)>;

    // data must outlive the store. programDir is the folder of the running program ending in a
    // separator; it replaces "{Dir}" in the defaults. log may be empty (nothing is written).
    SettingsStore(DataAccess& data, QString programDir, LogWriter log);

    // The stored text of the row (userId, deptId, name), the name compared without regard to
    // case (the row with the lowest Setting_id when there are several). A missing row is first
    // written with defaultText (WriteSettingValue). An empty or NULL stored text, and any
    // failure, give defaultText.
    QString ReadSettingValue(const QString& name, const QString& defaultText, int userId,
                             int deptId);
    // Stores valueText in the row (userId, deptId, name) located as by ReadSettingValue. A
    // missing row is inserted with Setting_id = Get_Next_ID("Settings", "Setting_id", "") and
    // the upper-cased name; a located row whose name is empty or NULL gets the upper-cased
    // name. A failure is logged as "CopyStreamToFile1:" + error text and returned; nothing is
    // retried.
    Status WriteSettingValue(const QString& name, const QString& valueText, int userId, int deptId);

    // Fills rec in settingLoadOrder(), each step read with its own default. Every row is
    // addressed with user 0 and department 0 whatever userId and deptId say (the scope columns
    // are reserved for per-user values). A stored text that cannot be converted to its field
    // ends the load at that key: it is logged and returned, and the fields after it keep their
    // values. When table Settings cannot be read the load ends at once without a log line and
    // rec is unchanged. Loading an empty table writes every key with its default.
    Status LoadSetupData(TSetupDataRec& rec, int userId, int deptId);
    // Writes every saved field of rec in settingSaveOrder() (user 0, department 0 as the load),
    // one statement per key and no transaction. A key that fails is logged by WriteSettingValue
    // and the save goes on; the result names how many keys failed.
    Status SaveSetupData(const TSetupDataRec& rec, int userId, int deptId);

    // The stored text of the row with this Setting_id (whatever its scope), with the default
    // rules of ReadSettingValue; a missing row is inserted with an empty name, user 0,
    // department 0 and defaultText.
    QString ReadSetting(int settingId, const QString& defaultText);
    // Stores valueText in the row with this Setting_id: a missing row is inserted with the id,
    // name (as given, mixed case kept), user 0 and department 0; a row whose name is empty or
    // NULL gets name. Failures are returned, not logged.
    Status SaveSetting(int settingId, const QString& name, const QString& valueText);

private:
    // A located Settings row.
    struct Row {
        qint64 id = 0;
        int userId = 0;
        int deptId = 0;
        QString name;  // empty for NULL
        QVariant value;
    };
    // The first row (lowest Setting_id, then scope) matching the WHERE condition; nullopt when
    // none matches.
    Result<std::optional<Row>> locate(const QString& condition);
    // Inserts a row, or stores valueText in row (and name when the row's name is empty).
    Status insertRow(qint64 id, const QString& name, const QString& valueText, int userId,
                     int deptId);
    Status updateRow(const Row& row, const QString& name, const QString& valueText);
    void log(const QString& line) const;

    DataAccess& m_data;
    QString m_programDir;
    LogWriter m_log;
};

}  // namespace quorvane
