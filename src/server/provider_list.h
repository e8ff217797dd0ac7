// Tx11ProviderList: the named dataset providers of one session: their SQL as the client set it,
// parameter substitution and the check made before a provider's query opens.
#pragma once

#include "common/result.h"
#include "dbadmin/sql_data_access.h"
#include "server_log.h"

#include <QString>

#include <vector>

namespace quorvane {

// One provider. It keeps no rows: every read runs its query again on the calling thread's
// connection (a query object cannot outlive a call, which may come on another thread), so
// "open" only records that the client has read it and not closed it since.
struct Tx11ProviderItem {
    QString Name;             // unique within the list, matched without regard to case
    QString CommandText;      // the SQL the next read runs
    QString baseCommandText;  // the SQL as set, kept for parameter substitution
    QString DefaultValues;    // parameters used when the SQL still holds ":P" at open
    bool Busy = false;        // set while a substitution runs, so the open check stays out
    bool open = false;        // read since it was last set or closed
};

// The text of parameter substitution: the upper-cased base text with, for the k-th value of
// params split at ";" (a leading ";" skipped), the first ":P<k>" replaced by the value.
// "Select * From Calls where Ext=:P1 and Trunk=:P2" with "101;5" gives
// "SELECT * FROM CALLS WHERE EXT=101 AND TRUNK=5". The values are put in as given (the client
// writes them as SQL). Note that ":P1" is also the start of ":P10"; values are used in order.
QString substituteParams(const QString& baseCommandText, const QString& params);

class Tx11ProviderList {
public:
    // log receives the "SetParams" and "DataSetBeforeOpen" lines; it must outlive the list.
    explicit Tx11ProviderList(ServerLog& log);

    // The entries every session starts with: "SecUser" and "User_log" with their SQL and the
    // default values "1", and the empty "GeneralSearch", "GeneralDetails", "GeneralDetails2",
    // "MasterData", "GeneralDetails3", "GeneralSearch3", "List_Names" and "Lists".
    void addPredefined();

    // Index of the provider called name (any letter case); -1 when there is none.
    int find(const QString& name) const;
    // Appends a provider without SQL and answers its index. The caller checks find() first.
    int add(const QString& name);
    Tx11ProviderItem& item(int index) { return m_items[size_t(index)]; }
    const Tx11ProviderItem& item(int index) const { return m_items[size_t(index)]; }
    int count() const { return int(m_items.size()); }

    // Sets the command text and the base command text; the provider counts as closed.
    void setCommandText(int index, const QString& sql);
    // Parameter substitution on the provider: closes it, sets its command text to
    // substituteParams(base, params) and opens it, that is, runs the query once on data to
    // prove that it runs. A failure writes "\r\nSetParams ('<name>', '<params>')" + line break +
    // the error to the log and is returned.
    Status setParams(int index, const QString& params, SqlDataAccess& data);
    // The SQL to run when the provider is read: unless busy or open, a base text that holds ":P" is
    // first substituted with the default values (without running it); when the text still
    // holds ":P" afterwards, "DataSetBeforeOpen: Incorrect parameters values.\r\nPlease check
    // [DefaultValues] property." is logged and the text is run as it is (the database then
    // reports the error).
    QString sqlForOpen(int index);
    void close(int index) { item(index).open = false; }

    // Writes "\r\nSetParams: Provider name (<name>) not found." to the log.
    void logNotFound(const QString& name);

private:
    ServerLog& m_log;
    std::vector<Tx11ProviderItem> m_items;
};

}  // namespace quorvane
