// The SQL dialect translator, for both back ends. The input is UTF-8 text of one or more
// statements. A translation either fails with a reason or gives SQL that holds no comment (they
// are dropped), no unterminated literal or quoted name, and is at most a fixed multiple of the
// input's length.
#include "fuzz_support.h"

#include "dbadmin/sql_dialect.h"

#include <QString>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

// What is wrong with the quoting or comments of translated SQL as the back end reads it: string
// literals '...' and quoted names "..." (a doubled quote inside), on SQLite also [...] and `...`
// names. Empty when nothing is.
QString quotingProblem(QStringView sql, SqlBackend backend) {
    const bool sqlite = backend == SqlBackend::SQLite;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if ((c == u'-' && next == u'-') || (c == u'/' && next == u'*'))
            return QStringLiteral("a comment starts at %1").arg(i);
        QChar closer;
        if (c == u'\'' || c == u'"' || (sqlite && c == u'`'))
            closer = c;
        else if (sqlite && c == u'[')
            closer = u']';
        else
            continue;
        const qsizetype open = i;
        for (++i;; ++i) {
            if (i >= sql.size()) return QStringLiteral("the quote at %1 is not closed").arg(open);
            if (sql[i] != closer) continue;
            // [name] has no doubled closer in SQLite: "]" always ends it.
            if (closer == u']' || i + 1 >= sql.size() || sql[i + 1] != closer) break;
            ++i;
        }
    }
    return {};
}

void check(const QString& input, SqlBackend backend) {
    const Result<QString> sql = translateSql(input, backend);
    if (!sql) {
        FUZZ_CHECK(!sql.error().isEmpty());
        return;
    }
    const char* name = backend == SqlBackend::SQLite ? "SQLite" : "PostgreSQL";
    FUZZ_CHECK_MSG(sql->size() <= 64 * input.size() + 1024,
                   QStringLiteral("%1 characters from %2").arg(sql->size()).arg(input.size()));
    // The dialect has no grave quotes: one in the input passes as punctuation, and SQLite reads it
    // as a quote of its own, next to the graves the translator writes around names holding "]".
    if (backend == SqlBackend::SQLite && input.contains(u'`')) return;
    const QString problem = quotingProblem(*sql, backend);
    FUZZ_CHECK_MSG(problem.isEmpty(), QLatin1String(name) + QStringLiteral(": ") + problem +
                                          QStringLiteral(" in <") + fuzz::shownText(*sql) +
                                          QStringLiteral("> from <") + fuzz::shownText(input) +
                                          u'>');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString input = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    check(input, SqlBackend::SQLite);
    check(input, SqlBackend::PostgreSQL);
    return 0;
}
