// The statement check of client SQL. The input is UTF-8 text of one statement, checked as it is
// and as the PostgreSQL translation gives it. The check must answer (allowed, or refused with a
// reason naming the rule), give the same answer twice, and never refuse the server's own
// statements; a statement it allows on PostgreSQL names no password hash.
#include "fuzz_support.h"

#include "dbadmin/sql_dialect.h"
#include "dbadmin/sql_guard.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

void check(const QString& sql, bool postgres) {
    const Status client = checkBackendStatement(sql, postgres, SqlTrust::Client);
    if (!client)
        FUZZ_CHECK(client.error().startsWith(QLatin1String("This statement is not allowed")));
    FUZZ_CHECK(checkBackendStatement(sql, postgres, SqlTrust::Client).ok() == client.ok());
    FUZZ_CHECK(checkBackendStatement(sql, postgres, SqlTrust::Server).ok());
    FUZZ_CHECK(checkBackendStatement(sql, postgres, SqlTrust::AccountAdmin).ok());
    // An allowed statement never names the hash column together with the accounts table
    // (checked where no quote can hide either name).
    if (postgres && client && !sql.contains(u'\'') && !sql.contains(u'"'))
        FUZZ_CHECK_MSG(!(sql.contains(QLatin1String("user_pass"), Qt::CaseInsensitive) &&
                         sql.contains(QLatin1String("secusers"), Qt::CaseInsensitive)),
                       fuzz::shownText(sql));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    check(input, true);
    check(input, false);
    if (const Result<QString> pg = translateSql(input, SqlBackend::PostgreSQL); pg)
        check(*pg, true);
    return 0;
}
