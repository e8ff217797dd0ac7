// The statement splitter and the script comment remover. The input is UTF-8 text of a script.
// splitSqlStatements must give trimmed, non-empty pieces that stand in the text in order and
// split again to themselves when joined with ";"; removeScriptComments must leave no "//" and
// no "/*" with a "*/" after it, and only ever remove text.
#include "fuzz_support.h"

#include "dbadmin/sql_data_access.h"
#include "dbadmin/sql_dialect.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using namespace quorvane;

namespace {

void checkSplit(const QString& text) {
    const QStringList pieces = splitSqlStatements(text);
    FUZZ_CHECK(pieces.size() <= text.count(u';') + 1);
    qsizetype from = 0;
    for (const QString& piece : pieces) {
        FUZZ_CHECK(!piece.isEmpty());
        FUZZ_CHECK_MSG(piece == piece.trimmed(), fuzz::shownText(piece));
        const qsizetype at = text.indexOf(piece, from);
        FUZZ_CHECK_MSG(at >= 0, fuzz::shownText(piece) + QStringLiteral(" is not in ") +
                                    fuzz::shownText(text));
        from = at + piece.size();
    }
    const QStringList again = splitSqlStatements(pieces.join(u';'));
    FUZZ_CHECK_MSG(again == pieces, fuzz::shownText(pieces.join(QStringLiteral(" | "))) +
                                        QStringLiteral(" split again into ") +
                                        fuzz::shownText(again.join(QStringLiteral(" | "))));
}

void checkComments(const QString& text) {
    const QString out = removeScriptComments(text);
    FUZZ_CHECK(out.size() <= text.size());
    FUZZ_CHECK_MSG(!out.contains(u"//"), fuzz::shownText(out));
    const qsizetype open = out.indexOf(u"/*");
    FUZZ_CHECK_MSG(open < 0 || out.indexOf(u"*/", open + 1) < 0, fuzz::shownText(out));
    // Removal only: the result is a subsequence of the text.
    qsizetype k = 0;
    for (qsizetype i = 0; i < text.size() && k < out.size(); ++i)
        if (text[i] == out[k]) ++k;
    FUZZ_CHECK(k == out.size());
    // Nothing is left to remove.
    FUZZ_CHECK(removeScriptComments(out) == out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    checkSplit(text);
    checkComments(text);
    return 0;
}
