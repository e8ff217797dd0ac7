// translateSql: a tokenizer, an expression pass (CONVERT, CAST, getdate, Top, literals) and a
// statement pass (joined Delete and Update, column types of Create and Alter Table).
#include "sql_dialect.h"

#include "collation.h"

#include <QStringList>

#include <vector>

namespace quorvane {

namespace {

enum class TokenKind { Word, Name, String, Number, Punct };

struct Token {
    TokenKind kind;
    QString text;         // Name: the name without its quotes; String: the literal with its quotes
    bool spaced = false;  // whitespace or a comment stood before it
};

using Tokens = std::vector<Token>;

QString unsupported(const QString& what) {
    return QStringLiteral("unsupported construct: ") + what;
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

Result<Tokens> tokenize(QStringView sql) {
    Tokens out;
    bool spaced = false;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < n ? sql[k] : QChar(); };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            spaced = true;
            ++i;
            continue;
        }
        if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && sql[i] != u'\n' && sql[i] != u'\r') ++i;
            spaced = true;
            continue;
        }
        if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(u"*/", i + 2);
            if (end < 0)
                return Result<Tokens>::failure(unsupported(QStringLiteral("unterminated comment")));
            i = end + 2;
            spaced = true;
            continue;
        }
        Token t{TokenKind::Punct, QString(), spaced};
        spaced = false;
        if (c == u'\'' || ((c == u'N' || c == u'n') && at(i + 1) == u'\'')) {
            if (c != u'\'') ++i;  // N'...' is a plain literal on both back ends
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return Result<Tokens>::failure(
                        unsupported(QStringLiteral("unterminated string literal")));
                if (sql[j] != u'\'') continue;
                if (at(j + 1) != u'\'') break;
                ++j;
            }
            t.kind = TokenKind::String;
            t.text = sql.mid(i, j + 1 - i).toString();
            i = j + 1;
        } else if (c == u'[' || c == u'"') {
            const QChar closer = c == u'[' ? QChar(u']') : QChar(u'"');
            qsizetype j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return Result<Tokens>::failure(
                        unsupported(QStringLiteral("unterminated quoted name")));
                if (sql[j] != closer) {
                    t.text += sql[j];
                    continue;
                }
                if (at(j + 1) != closer) break;
                t.text += closer;
                ++j;
            }
            t.kind = TokenKind::Name;
            i = j + 1;
        } else if (c.isDigit() || (c == u'.' && at(i + 1).isDigit())) {
            qsizetype j = i;
            while (j < n && sql[j].isDigit()) ++j;
            if (at(j) == u'.') {
                ++j;
                while (j < n && sql[j].isDigit()) ++j;
            }
            if ((at(j) == u'e' || at(j) == u'E') &&
                (at(j + 1).isDigit() ||
                 ((at(j + 1) == u'+' || at(j + 1) == u'-') && at(j + 2).isDigit()))) {
                j += 2;
                while (j < n && sql[j].isDigit()) ++j;
            }
            t.kind = TokenKind::Number;
            t.text = sql.mid(i, j - i).toString();
            i = j;
        } else if (c.isLetter() || c == u'_') {
            qsizetype j = i;
            while (j < n && isNameChar(sql[j])) ++j;
            t.kind = TokenKind::Word;
            t.text = sql.mid(i, j - i).toString();
            i = j;
        } else if (c == u'@') {
            return Result<Tokens>::failure(unsupported(QStringLiteral("variable or @@ function")));
        } else if (c == u'#') {
            return Result<Tokens>::failure(unsupported(QStringLiteral("temporary table (#name)")));
        } else {
            static const QStringView kPairs[] = {u"<>", u"<=", u">=", u"!=",
                                                 u"!<", u"!>", u"||", u"::"};
            t.text = c;
            for (QStringView pair : kPairs) {
                if (sql.mid(i, 2) == pair) {
                    t.text = pair.toString();
                    break;
                }
            }
            i += t.text.size();
        }
        out.push_back(std::move(t));
    }
    return out;
}

bool isWord(const Token& t, QStringView word) {
    return t.kind == TokenKind::Word && t.text.compare(word, Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token& t, QStringView p) {
    return t.kind == TokenKind::Punct && t.text == p;
}

bool isWordAt(const Tokens& t, qsizetype i, QStringView word) {
    return i >= 0 && i < qsizetype(t.size()) && isWord(t[i], word);
}

bool isPunctAt(const Tokens& t, qsizetype i, QStringView p) {
    return i >= 0 && i < qsizetype(t.size()) && isPunct(t[i], p);
}

// The ")" that closes the "(" at open, or -1 when it is never closed.
qsizetype matchingParen(const Tokens& t, qsizetype open) {
    int depth = 0;
    for (qsizetype i = open; i < qsizetype(t.size()); ++i) {
        if (isPunct(t[i], u"(")) ++depth;
        if (isPunct(t[i], u")") && --depth == 0) return i;
    }
    return -1;
}

// The first word w at nesting depth 0 in [from, to), or -1.
qsizetype findTopLevelWord(const Tokens& t, qsizetype from, qsizetype to, QStringView w) {
    int depth = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (isPunct(t[i], u"(")) ++depth;
        if (isPunct(t[i], u")")) --depth;
        if (depth == 0 && isWord(t[i], w)) return i;
    }
    return -1;
}

// The pieces of [from, to) between the separators sep at nesting depth 0.
std::vector<Tokens> splitTopLevel(const Tokens& t, qsizetype from, qsizetype to,
                                  QStringView sep = u",") {
    std::vector<Tokens> pieces(1);
    int depth = 0;
    for (qsizetype i = from; i < to; ++i) {
        if (isPunct(t[i], u"(")) ++depth;
        if (isPunct(t[i], u")")) --depth;
        if (depth == 0 && isPunct(t[i], sep)) {
            pieces.emplace_back();
            continue;
        }
        pieces.back().push_back(t[i]);
    }
    return pieces;
}

Tokens slice(const Tokens& t, qsizetype from, qsizetype to) {
    return Tokens(t.begin() + from, t.begin() + to);
}

// Tokens of a fixed text written in this file; the first keeps the spacing given.
Tokens fixed(QStringView text, bool spaced) {
    Tokens t = tokenize(text).value();
    if (!t.empty()) t.front().spaced = spaced;
    return t;
}

void append(Tokens& out, const Tokens& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// PostgreSQL: "name" in lower case, as the server folds bare names. SQLite: [name], which SQLite
// always reads as a name, where a "name" that matches no column silently becomes a text literal;
// a name holding "]" goes in grave accents, SQLite's other always-a-name quoting.
QString renderName(const QString& name, SqlBackend backend) {
    if (backend == SqlBackend::SQLite) {
        if (!name.contains(u']')) return u'[' + name + u']';
        QString text = name;
        text.replace(u'`', QStringLiteral("``"));
        return u'`' + text + u'`';
    }
    // The server folds only ASCII letters of a bare name.
    QString text = name;
    for (QChar& c : text)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    text.replace(u'"', QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

QString render(const Tokens& t, SqlBackend backend, qsizetype from = 0, qsizetype to = -1) {
    if (to < 0) to = qsizetype(t.size());
    QString out;
    for (qsizetype i = from; i < to; ++i) {
        const QString text =
            t[i].kind == TokenKind::Name ? renderName(t[i].text, backend) : t[i].text;
        // Two tokens that touch must not join into a comment's start ("-" "-", "/" "*").
        const bool joinsComment = !out.isEmpty() && !text.isEmpty() &&
                                  ((out.back() == u'-' && text.front() == u'-') ||
                                   (out.back() == u'/' && text.front() == u'*'));
        if (i > from && (t[i].spaced || joinsComment)) out += u' ';
        out += text;
    }
    return out;
}

// A column or cast type (a word with an optional parenthesised size) as the back end names it.
// SQLite keeps the declared names: its type affinity rules read money, bit and datetime as
// NUMERIC, Varchar as TEXT and the integer types as INTEGER.
Result<Tokens> mapType(const Tokens& type, SqlBackend backend) {
    if (type.empty() || type.front().kind != TokenKind::Word)
        return Result<Tokens>::failure(unsupported(QStringLiteral("data type")));
    const QString base = type.front().text.toLower();
    for (const char* rejected : {"uniqueidentifier", "sql_variant", "timestamp", "rowversion",
                                 "hierarchyid", "xml", "cursor", "table"}) {
        if (base == QLatin1String(rejected))
            return Result<Tokens>::failure(
                unsupported(QStringLiteral("data type ") + type.front().text));
    }
    if (backend == SqlBackend::SQLite) return type;
    const bool spaced = type.front().spaced;
    const bool sized = type.size() > 1;
    if (base == u"money") return fixed(u"numeric(19,4)", spaced);
    if (base == u"smallmoney") return fixed(u"numeric(10,4)", spaced);
    if (base == u"bit" || base == u"tinyint") return fixed(u"smallint", spaced);
    if (base == u"datetime" || base == u"datetime2" || base == u"smalldatetime")
        return fixed(u"timestamp", spaced);
    if (base == u"float" && !sized) return fixed(u"double precision", spaced);
    if (base == u"ntext") return fixed(u"text", spaced);
    if (base == u"image" || base == u"varbinary" || base == u"binary")
        return fixed(u"bytea", spaced);
    Tokens out = type;
    if (base == u"nvarchar") out.front().text = QStringLiteral("varchar");
    if (base == u"nchar") out.front().text = QStringLiteral("char");
    // Varchar(max) is the unbounded varchar.
    if (out.size() == 4 && isWord(out[2], u"max")) out.resize(1);
    return out;
}

// Functions of the system's dialect that have no translation; they are refused rather than
// passed on to fail later with a less telling message, or worse, mean something else.
bool isRefusedFunction(const QString& lower) {
    for (const char* f :
         {"iif",       "dateadd",   "datediff",  "datepart",   "datename",       "charindex",
          "patindex",  "isdate",    "isnumeric", "newid",      "scope_identity", "stuff",
          "replicate", "space",     "str",       "datalength", "format",         "try_convert",
          "try_cast",  "object_id", "db_name",   "suser_sname"}) {
        if (lower == QLatin1String(f)) return true;
    }
    return false;
}

// Words that stop the statement from being translated wherever they stand.
bool isRefusedWord(const QString& lower) {
    for (const char* w : {"pivot", "unpivot", "identity", "nolock", "rowcount", "output",
                          "openquery", "openrowset", "raiserror", "collate"}) {
        if (lower == QLatin1String(w)) return true;
    }
    return false;
}

Result<Tokens> rewriteExpressions(const Tokens& in, SqlBackend backend);

// CONVERT(varchar, x, 112) and CONVERT(varchar, x, 108): x's date as yyyymmdd text and its time
// of day as hh:mi:ss text. args are the three arguments as written.
Result<Tokens> rewriteConvert(const std::vector<Tokens>& args, bool spaced, SqlBackend backend) {
    if (args.size() != 3 || args[1].empty())
        return Result<Tokens>::failure(unsupported(QStringLiteral("CONVERT without a style")));
    const Tokens& type = args[0];
    const bool textType =
        !type.empty() && (isWord(type[0], u"varchar") || isWord(type[0], u"char") ||
                          isWord(type[0], u"nvarchar") || isWord(type[0], u"nchar"));
    if (!textType)
        return Result<Tokens>::failure(unsupported(QStringLiteral("CONVERT to a non-text type")));
    const Tokens& style = args[2];
    const QString styleText = style.size() == 1 ? style[0].text : QString();
    if (styleText != u"112" && styleText != u"108") {
        return Result<Tokens>::failure(
            unsupported(QStringLiteral("CONVERT style ") +
                        (styleText.isEmpty() ? QStringLiteral("expression") : styleText)));
    }
    const bool date = styleText == u"112";
    const Result<Tokens> value = rewriteExpressions(args[1], backend);
    if (!value) return value;
    Tokens out;
    if (backend == SqlBackend::PostgreSQL) {
        // The cast lets a text literal stand for a date as it does in a comparison.
        out = fixed(u"to_char(CAST(", spaced);
        const qsizetype valueAt = qsizetype(out.size());
        append(out, *value);
        out[valueAt].spaced = false;
        append(out,
               fixed(date ? u"AS timestamp), 'YYYYMMDD')" : u"AS timestamp), 'HH24:MI:SS')", true));
    } else {
        out = fixed(date ? u"strftime('%Y%m%d'," : u"strftime('%H:%M:%S',", spaced);
        const qsizetype valueAt = qsizetype(out.size());
        append(out, *value);
        out[valueAt].spaced = true;
        append(out, fixed(u")", false));
    }
    return out;
}

// CAST(x AS type): x rewritten, type mapped. [open, close] are the parentheses.
Result<Tokens> rewriteCast(const Tokens& in, qsizetype open, qsizetype close, SqlBackend backend) {
    qsizetype as = -1;
    for (qsizetype k = open + 1; k < close; ++k) {
        const qsizetype hit = findTopLevelWord(in, k, close, u"as");
        if (hit < 0) break;
        as = hit;
        k = hit;
    }
    if (as < 0) return Result<Tokens>::failure(unsupported(QStringLiteral("CAST without AS")));
    const Result<Tokens> value = rewriteExpressions(slice(in, open + 1, as), backend);
    if (!value) return value;
    const Result<Tokens> type = mapType(slice(in, as + 1, close), backend);
    if (!type) return type;
    Tokens out = slice(in, open - 1, open + 1);
    append(out, *value);
    out.push_back(in[as]);
    append(out, *type);
    out.push_back(in[close]);
    return out;
}

// The expression pass: function calls, literals and words that differ between the dialects.
Result<Tokens> rewriteExpressions(const Tokens& in, SqlBackend backend) {
    Tokens out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < qsizetype(in.size()); ++i) {
        const Token& t = in[i];
        if (t.kind != TokenKind::Word) {
            out.push_back(t);
            continue;
        }
        const QString lower = t.text.toLower();
        const bool call = isPunctAt(in, i + 1, u"(");
        if (call && lower == u"convert") {
            const qsizetype close = matchingParen(in, i + 1);
            if (close < 0)
                return Result<Tokens>::failure(unsupported(QStringLiteral("unclosed CONVERT")));
            const Result<Tokens> r =
                rewriteConvert(splitTopLevel(in, i + 2, close), t.spaced, backend);
            if (!r) return r;
            append(out, *r);
            i = close;
        } else if (call && lower == u"cast") {
            const qsizetype close = matchingParen(in, i + 1);
            if (close < 0)
                return Result<Tokens>::failure(unsupported(QStringLiteral("unclosed CAST")));
            const Result<Tokens> r = rewriteCast(in, i + 1, close, backend);
            if (!r) return r;
            append(out, *r);
            i = close;
        } else if (call && lower == u"getdate") {
            if (!isPunctAt(in, i + 2, u")"))
                return Result<Tokens>::failure(
                    unsupported(QStringLiteral("getdate with arguments")));
            // The local date and time of the server, as getdate gives it.
            append(out, fixed(backend == SqlBackend::PostgreSQL ? u"LOCALTIMESTAMP(3)"
                                                                : u"datetime('now', 'localtime')",
                              t.spaced));
            i += 2;
        } else if (call && lower == u"isnull") {
            out.push_back(Token{TokenKind::Word, QStringLiteral("COALESCE"), t.spaced});
        } else if (call && lower == u"len") {
            out.push_back(Token{TokenKind::Word, QStringLiteral("length"), t.spaced});
        } else if (call && isRefusedFunction(lower)) {
            return Result<Tokens>::failure(unsupported(t.text.toUpper()));
        } else if (!call && (lower == u"true" || lower == u"false")) {
            // bit columns are small integers on both back ends.
            out.push_back(Token{TokenKind::Number,
                                lower == u"true" ? QStringLiteral("1") : QStringLiteral("0"),
                                t.spaced});
        } else if (lower == u"apply") {
            const QString before = out.empty() ? QString() : out.back().text.toUpper() + u' ';
            return Result<Tokens>::failure(unsupported(before + QStringLiteral("APPLY")));
        } else if (isRefusedWord(lower)) {
            return Result<Tokens>::failure(unsupported(t.text.toUpper()));
        } else if (lower == u"dbo" && isPunctAt(in, i + 1, u".") && i + 2 < qsizetype(in.size()) &&
                   (in[i + 2].kind == TokenKind::Word || in[i + 2].kind == TokenKind::Name)) {
            // The owner prefix: both back ends keep the tables in the connection's default
            // schema.
            if (i + 2 < qsizetype(in.size())) {
                Token next = in[i + 2];
                next.spaced = t.spaced;
                out.push_back(next);
            }
            i += 2;
        } else {
            out.push_back(t);
        }
    }
    return out;
}

// Select Top n: the count moves to a LIMIT at the end of that Select's own query (the end of the
// statement or the ")" that closes its subquery).
Status rewriteTop(Tokens& t) {
    for (qsizetype i = qsizetype(t.size()) - 1; i >= 0; --i) {
        if (!isWord(t[i], u"select")) continue;
        qsizetype top = i + 1;
        if (isWordAt(t, top, u"distinct") || isWordAt(t, top, u"all")) ++top;
        if (!isWordAt(t, top, u"top")) continue;
        qsizetype after = top + 1;
        QString count;
        if (after < qsizetype(t.size()) && t[after].kind == TokenKind::Number) {
            count = t[after].text;
            after += 1;
        } else if (isPunctAt(t, after, u"(") && after + 2 < qsizetype(t.size()) &&
                   t[after + 1].kind == TokenKind::Number && isPunct(t[after + 2], u")")) {
            count = t[after + 1].text;
            after += 3;
        }
        bool integral = false;
        count.toLongLong(&integral);
        if (!integral)
            return Status::failure(unsupported(QStringLiteral("TOP without a whole number")));
        if (isWordAt(t, after, u"percent"))
            return Status::failure(unsupported(QStringLiteral("TOP PERCENT")));
        if (isWordAt(t, after, u"with") && isWordAt(t, after + 1, u"ties"))
            return Status::failure(unsupported(QStringLiteral("TOP WITH TIES")));
        int depth = 0;
        qsizetype end = i + 1;
        for (; end < qsizetype(t.size()); ++end) {
            if (isPunct(t[end], u"(")) ++depth;
            if (isPunct(t[end], u")") && depth-- == 0) break;
            if (depth == 0 && (isWord(t[end], u"union") || isWord(t[end], u"intersect") ||
                               isWord(t[end], u"except")))
                return Status::failure(
                    unsupported(QStringLiteral("TOP with ") + t[end].text.toUpper()));
        }
        const Tokens limit{{TokenKind::Word, QStringLiteral("LIMIT"), true},
                           {TokenKind::Number, count, true}};
        t.insert(t.begin() + end, limit.begin(), limit.end());
        t.erase(t.begin() + top, t.begin() + after);
    }
    return {};
}

// One table of a FROM clause: [begin, nameEnd) its (possibly dotted) name or parenthesised join,
// [nameEnd, end) the alias part, [onBegin, onEnd) its ON condition.
struct FromItem {
    QString join;  // how it joins the items before it: "" for the first, "," or the join words
    qsizetype begin = 0, nameEnd = 0, end = 0;
    qsizetype onBegin = -1, onEnd = -1;
    bool parenthesised = false;
    QString table;  // the name's last part, without quotes
    QString alias;  // the alias, without quotes; empty when there is none
    qsizetype aliasAt = -1;
};

bool isJoinWord(const Token& t) {
    for (QStringView w : {u"join", u"inner", u"left", u"right", u"full", u"outer", u"cross"})
        if (isWord(t, w)) return true;
    return false;
}

bool isAliasToken(const Token& t) {
    if (t.kind == TokenKind::Name) return true;
    if (t.kind != TokenKind::Word || isJoinWord(t)) return false;
    for (QStringView w : {u"on", u"where", u"group", u"order", u"having", u"set", u"as"})
        if (isWord(t, w)) return false;
    return true;
}

// Parses the FROM clause [from, to) into its items.
Result<std::vector<FromItem>> parseFrom(const Tokens& t, qsizetype from, qsizetype to) {
    using R = Result<std::vector<FromItem>>;
    std::vector<FromItem> items;
    qsizetype pos = from;
    while (pos < to) {
        FromItem item;
        if (!items.empty()) {
            if (isPunct(t[pos], u",")) {
                item.join = QStringLiteral(",");
                ++pos;
            } else {
                while (pos < to && isJoinWord(t[pos]) && !isWord(t[pos], u"join"))
                    item.join += t[pos++].text.toLower() + u' ';
                if (pos >= to || !isWord(t[pos], u"join"))
                    return R::failure(
                        unsupported(QStringLiteral("FROM clause of a joined DELETE or UPDATE")));
                item.join += QStringLiteral("join");
                ++pos;
            }
        }
        if (pos >= to)
            return R::failure(unsupported(QStringLiteral("FROM clause without a table")));
        item.begin = pos;
        if (isPunct(t[pos], u"(")) {
            const qsizetype close = matchingParen(t, pos);
            if (close < 0 || close >= to)
                return R::failure(unsupported(QStringLiteral("unclosed (")));
            item.parenthesised = true;
            pos = close + 1;
        } else {
            for (;;) {
                if (t[pos].kind != TokenKind::Word && t[pos].kind != TokenKind::Name)
                    return R::failure(
                        unsupported(QStringLiteral("FROM clause of a joined DELETE or UPDATE")));
                item.table = t[pos++].text;
                if (pos + 1 < to && isPunct(t[pos], u".")) {
                    ++pos;
                    continue;
                }
                break;
            }
        }
        item.nameEnd = pos;
        if (pos < to && isWord(t[pos], u"as")) ++pos;
        if (pos < to && isAliasToken(t[pos])) {
            item.alias = t[pos].text;
            item.aliasAt = pos++;
        }
        item.end = pos;
        if (pos < to && isWord(t[pos], u"on")) {
            item.onBegin = ++pos;
            int depth = 0;
            for (; pos < to; ++pos) {
                if (isPunct(t[pos], u"(")) ++depth;
                if (isPunct(t[pos], u")")) --depth;
                if (depth == 0 && (isJoinWord(t[pos]) || isPunct(t[pos], u","))) break;
            }
            item.onEnd = pos;
        }
        items.push_back(item);
    }
    return items;
}

// The item that the target of a joined DELETE or UPDATE names (by alias or by table name).
qsizetype findTarget(const std::vector<FromItem>& items, const QString& target) {
    for (qsizetype k = 0; k < qsizetype(items.size()); ++k)
        if (!items[k].alias.isEmpty() && items[k].alias.compare(target, Qt::CaseInsensitive) == 0)
            return k;
    for (qsizetype k = 0; k < qsizetype(items.size()); ++k)
        if (items[k].table.compare(target, Qt::CaseInsensitive) == 0) return k;
    return -1;
}

QString rowIdName(SqlBackend backend) {
    return backend == SqlBackend::PostgreSQL ? QStringLiteral("ctid") : QStringLiteral("rowid");
}

// The end of a dotted name starting at pos, or -1 when no name starts there.
qsizetype nameEnd(const Tokens& t, qsizetype pos) {
    const qsizetype n = qsizetype(t.size());
    if (pos >= n || (t[pos].kind != TokenKind::Word && t[pos].kind != TokenKind::Name)) return -1;
    ++pos;
    while (pos + 1 < n && isPunct(t[pos], u".") &&
           (t[pos + 1].kind == TokenKind::Word || t[pos + 1].kind == TokenKind::Name))
        pos += 2;
    return pos;
}

// "<rowid> IN (SELECT <qualifier>.<rowid> FROM <from> [WHERE <where>])": the rows of the target
// item that the joined FROM clause and WHERE select.
QString rowIdCondition(const Tokens& t, const FromItem& target, qsizetype fromBegin,
                       qsizetype fromEnd, qsizetype whereAt, SqlBackend backend) {
    const QString qualifier = target.aliasAt >= 0
                                  ? render(t, backend, target.aliasAt, target.aliasAt + 1)
                                  : render(t, backend, target.nameEnd - 1, target.nameEnd);
    QString sql = rowIdName(backend) + QStringLiteral(" IN (SELECT ") + qualifier + u'.' +
                  rowIdName(backend) + QStringLiteral(" FROM ") +
                  render(t, backend, fromBegin, fromEnd);
    if (whereAt >= 0) sql += QStringLiteral(" WHERE ") + render(t, backend, whereAt + 1);
    return sql + u')';
}

// Delete * From t; Delete t From t Join ...; Delete From t From t Join ...
Result<QString> translateDelete(Tokens t, SqlBackend backend) {
    using R = Result<QString>;
    const qsizetype n = qsizetype(t.size());
    if (isPunctAt(t, 1, u"*") && isWordAt(t, 2, u"from")) {
        t.erase(t.begin() + 1);
        return render(t, backend);
    }
    const qsizetype targetAt = isWordAt(t, 1, u"from") ? 2 : 1;
    const qsizetype targetEnd = nameEnd(t, targetAt);
    if (targetEnd < 0) return render(t, backend);
    if (!isWordAt(t, targetEnd, u"from")) {
        // Delete T [Where ...]: FROM is optional in the system's dialect only.
        if (targetAt == 1)
            t.insert(t.begin() + 1, Token{TokenKind::Word, QStringLiteral("FROM"), true});
        return render(t, backend);
    }
    const qsizetype fromBegin = targetEnd + 1;
    const qsizetype whereAt = findTopLevelWord(t, fromBegin, n, u"where");
    const qsizetype fromEnd = whereAt >= 0 ? whereAt : n;
    const Result<std::vector<FromItem>> items = parseFrom(t, fromBegin, fromEnd);
    if (!items) return R::failure(items.error());
    const qsizetype k = findTarget(*items, t[targetEnd - 1].text);
    if (k < 0 || (*items)[k].parenthesised)
        return R::failure(
            unsupported(QStringLiteral("DELETE target that is not a table of its FROM clause")));
    const FromItem& target = (*items)[k];
    return QStringLiteral("DELETE FROM ") + render(t, backend, target.begin, target.nameEnd) +
           QStringLiteral(" WHERE ") +
           rowIdCondition(t, target, fromBegin, fromEnd, whereAt, backend);
}

// Update t Set ... [From t Join ... ] [Where ...]. A qualifier naming the target is dropped
// from the assigned columns, which neither back end accepts.
Result<QString> translateUpdate(const Tokens& t, SqlBackend backend) {
    using R = Result<QString>;
    const qsizetype n = qsizetype(t.size());
    const qsizetype targetEnd = nameEnd(t, 1);
    if (targetEnd < 0) return render(t, backend);
    const QString target = t[targetEnd - 1].text;
    const qsizetype setAt = findTopLevelWord(t, targetEnd, n, u"set");
    if (setAt < 0) return render(t, backend);
    const qsizetype fromAt = findTopLevelWord(t, setAt, n, u"from");
    const qsizetype whereAt = findTopLevelWord(t, fromAt >= 0 ? fromAt : setAt, n, u"where");
    const qsizetype setEnd = fromAt >= 0 ? fromAt : (whereAt >= 0 ? whereAt : n);

    std::vector<FromItem> items;
    qsizetype k = -1;
    const qsizetype fromEnd = whereAt >= 0 ? whereAt : n;
    if (fromAt >= 0) {
        Result<std::vector<FromItem>> parsed = parseFrom(t, fromAt + 1, fromEnd);
        if (!parsed) return R::failure(parsed.error());
        items = std::move(parsed.value());
        k = findTarget(items, target);
        if (k < 0 || items[k].parenthesised)
            return R::failure(unsupported(
                QStringLiteral("UPDATE target that is not a table of its FROM clause")));
    }
    const QString alias = k >= 0 ? items[k].alias : QString();

    QStringList assignments;
    for (Tokens a : splitTopLevel(t, setAt + 1, setEnd)) {
        const bool qualified =
            a.size() > 3 && isPunct(a[1], u".") && isPunct(a[3], u"=") &&
            (a[0].text.compare(target, Qt::CaseInsensitive) == 0 ||
             (!alias.isEmpty() && a[0].text.compare(alias, Qt::CaseInsensitive) == 0));
        if (qualified) a.erase(a.begin(), a.begin() + 2);
        assignments.append(render(a, backend));
    }

    QString sql = QStringLiteral("UPDATE ");
    if (k < 0) {
        sql += render(t, backend, 1, targetEnd);
    } else {
        sql += render(t, backend, items[k].begin, items[k].nameEnd);
        if (items[k].aliasAt >= 0)
            sql +=
                QStringLiteral(" AS ") + render(t, backend, items[k].aliasAt, items[k].aliasAt + 1);
    }
    sql += QStringLiteral(" SET ") + assignments.join(QStringLiteral(", "));
    if (fromAt < 0) {
        if (whereAt >= 0) sql += u' ' + render(t, backend, whereAt);
        return sql;
    }

    bool innerOnly = true;
    for (const FromItem& item : items) {
        const QString join = item.join.simplified();
        innerOnly = innerOnly && !item.parenthesised &&
                    (join.isEmpty() || join == u"," || join == u"join" || join == u"inner join");
    }
    if (!innerOnly) {
        return sql + QStringLiteral(" WHERE ") +
               rowIdCondition(t, items[k], fromAt + 1, fromEnd, whereAt, backend);
    }
    // Inner joins only: the other tables go to UPDATE ... FROM and every ON condition to the
    // WHERE clause, since neither back end lets the target be named again in FROM.
    QStringList others;
    QStringList conditions;
    for (qsizetype m = 0; m < qsizetype(items.size()); ++m) {
        const FromItem& item = items[m];
        if (m != k) others.append(render(t, backend, item.begin, item.end));
        if (item.onBegin >= 0)
            conditions.append(u'(' + render(t, backend, item.onBegin, item.onEnd) + u')');
    }
    if (whereAt >= 0) conditions.append(u'(' + render(t, backend, whereAt + 1) + u')');
    if (!others.isEmpty()) sql += QStringLiteral(" FROM ") + others.join(QStringLiteral(", "));
    if (!conditions.isEmpty())
        sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    return sql;
}

// The type of a column definition (its second token, with a parenthesised size if any) mapped.
Result<Tokens> mapColumnDefinition(const Tokens& column, SqlBackend backend) {
    if (column.size() < 2) return column;
    qsizetype typeEnd = 2;
    if (isPunctAt(column, 2, u"(")) {
        const qsizetype close = matchingParen(column, 2);
        if (close < 0)
            return Result<Tokens>::failure(unsupported(QStringLiteral("unclosed type size")));
        typeEnd = close + 1;
    }
    const Result<Tokens> type = mapType(slice(column, 1, typeEnd), backend);
    if (!type) return type;
    Tokens out{column.front()};
    append(out, *type);
    // Text columns compare without regard to case or accents (the collation is installed on
    // every connection, see collation.h).
    const QString base = column[1].text.toLower();
    if (base == u"varchar" || base == u"nvarchar" || base == u"char" || base == u"nchar" ||
        base == u"text" || base == u"ntext") {
        out.push_back(Token{TokenKind::Word, QStringLiteral("COLLATE"), true});
        out.push_back(
            Token{TokenKind::Word,
                  QString::fromLatin1(backend == SqlBackend::PostgreSQL ? kPostgresCollation
                                                                        : kSqliteCollation),
                  true});
    }
    append(out, slice(column, typeEnd, qsizetype(column.size())));
    // SQLite stores any value in any column. A check makes a value that does not fit its
    // declared type fail as it does on PostgreSQL: text longer than its size, integers outside
    // their range or not whole numbers.
    if (backend == SqlBackend::SQLite) {
        auto name = [&](bool spaced) {
            Token n = column.front();
            n.spaced = spaced;
            return Tokens{n};
        };
        auto wholeInRange = [&](const char* lo, const char* hi) {
            Tokens c = fixed(u"CHECK (", true);
            append(c, name(false));
            append(c, fixed(u"= CAST(", true));
            append(c, name(false));
            append(c, fixed(u"AS INTEGER) AND", true));
            append(c, name(true));
            append(
                c,
                fixed(
                    QStringLiteral("BETWEEN %1 AND %2)").arg(QLatin1String(lo), QLatin1String(hi)),
                    true));
            return c;
        };
        if ((base == u"varchar" || base == u"nvarchar" || base == u"char" || base == u"nchar") &&
            typeEnd == 5 && column[3].kind == TokenKind::Number) {
            append(out, fixed(u"CHECK (length(", true));
            append(out, name(false));
            append(out, fixed(QString(QStringLiteral(") <= ") + column[3].text + u')'), false));
        } else if (base == u"smallint") {
            append(out, wholeInRange("-32768", "32767"));
        } else if (base == u"tinyint") {
            append(out, wholeInRange("0", "255"));
        } else if (base == u"integer" || base == u"int") {
            append(out, wholeInRange("-2147483648", "2147483647"));
        }
    } else if (base == u"tinyint") {
        // PostgreSQL has no one-byte integer: a smallint kept to the byte's range.
        Token n = column.front();
        n.spaced = false;
        append(out, fixed(u"CHECK (", true));
        out.push_back(n);
        append(out, fixed(u"BETWEEN 0 AND 255)", true));
    }
    return out;
}

// Create Table: every column's type mapped; table constraints pass unchanged.
Result<QString> translateCreateTable(const Tokens& t, qsizetype tableAt, SqlBackend backend) {
    using R = Result<QString>;
    const qsizetype open = nameEnd(t, tableAt + 1);
    if (open < 0 || !isPunctAt(t, open, u"(")) return render(t, backend);
    const qsizetype close = matchingParen(t, open);
    if (close < 0) return R::failure(unsupported(QStringLiteral("unclosed column list")));
    Tokens out = slice(t, 0, open + 1);
    bool first = true;
    for (const Tokens& element : splitTopLevel(t, open + 1, close)) {
        if (!first) out.push_back(Token{TokenKind::Punct, QStringLiteral(","), false});
        first = false;
        bool constraint = element.empty();
        for (QStringView w : {u"constraint", u"primary", u"unique", u"foreign", u"check"})
            constraint = constraint || isWord(element.front(), w);
        if (constraint) {
            append(out, element);
            continue;
        }
        const Result<Tokens> column = mapColumnDefinition(element, backend);
        if (!column) return R::failure(column.error());
        append(out, *column);
    }
    append(out, slice(t, close, qsizetype(t.size())));
    return render(out, backend);
}

// Alter Table t Add c type ...: the added column's type mapped.
Result<QString> translateAlterTable(const Tokens& t, SqlBackend backend) {
    const qsizetype addAt = nameEnd(t, 2);
    if (addAt < 0 || !isWordAt(t, addAt, u"add")) return render(t, backend);
    qsizetype column = addAt + 1;
    if (isWordAt(t, column, u"column")) ++column;
    for (QStringView w : {u"constraint", u"primary", u"unique", u"foreign", u"check"})
        if (isWordAt(t, column, w)) return render(t, backend);
    const Result<Tokens> mapped =
        mapColumnDefinition(slice(t, column, qsizetype(t.size())), backend);
    if (!mapped) return Result<QString>::failure(mapped.error());
    Tokens out = slice(t, 0, column);
    append(out, *mapped);
    return render(out, backend);
}

// The first token of the operand that ends at token `last` (a name, possibly qualified, a
// literal, or a parenthesised group or function call); -1 when it is none of these.
qsizetype operandStartBefore(const Tokens& t, qsizetype last) {
    if (last < 0) return -1;
    if (isPunct(t[last], u")")) {
        int depth = 0;
        for (qsizetype i = last; i >= 0; --i) {
            if (isPunct(t[i], u")")) ++depth;
            if (isPunct(t[i], u"(") && --depth == 0)
                return i > 0 && t[i - 1].kind == TokenKind::Word ? i - 1 : i;
        }
        return -1;
    }
    if (t[last].kind == TokenKind::Punct) return -1;
    qsizetype start = last;
    while (start >= 2 && isPunct(t[start - 1], u".") && t[start - 2].kind != TokenKind::Punct)
        start -= 2;
    return start;
}

// One past the last token of the operand that starts at `first`; -1 when there is none.
qsizetype operandEndAfter(const Tokens& t, qsizetype first) {
    if (first >= qsizetype(t.size())) return -1;
    if (isPunct(t[first], u"(")) {
        const qsizetype close = matchingParen(t, first);
        return close < 0 ? -1 : close + 1;
    }
    if (t[first].kind == TokenKind::Punct) return -1;
    if (t[first].kind == TokenKind::Word && isPunctAt(t, first + 1, u"(")) {
        const qsizetype close = matchingParen(t, first + 1);
        return close < 0 ? -1 : close + 1;
    }
    qsizetype end = first + 1;
    while (isPunctAt(t, end, u".") && end + 1 < qsizetype(t.size()) &&
           t[end + 1].kind != TokenKind::Punct)
        end += 2;
    return end;
}

// PostgreSQL refuses LIKE on the case- and accent-insensitive collation: both operands are
// compared as folds under a byte-wise collation instead, which gives the same answer.
Result<Tokens> rewriteLikeForPostgres(const Tokens& in) {
    Tokens t = in;
    for (qsizetype k = 0; k < qsizetype(t.size()); ++k) {
        if (!isWord(t[k], u"like") && !isWord(t[k], u"ilike")) continue;
        t[k].text = QStringLiteral("LIKE");
        qsizetype leftEnd = k - 1;
        if (leftEnd >= 0 && isWord(t[leftEnd], u"not")) --leftEnd;
        const qsizetype leftStart = operandStartBefore(t, leftEnd);
        const qsizetype rightEnd = operandEndAfter(t, k + 1);
        if (leftStart < 0 || rightEnd < 0)
            return Result<Tokens>::failure(unsupported(QStringLiteral("LIKE operand")));
        auto folded = [&](qsizetype from, qsizetype to) {
            Tokens out = fixed(u"qv_fold(CAST(", t[from].spaced);
            Tokens operand = slice(t, from, to);
            operand.front().spaced = false;
            append(out, operand);
            append(out, fixed(u" AS text)) COLLATE ucs_basic", true));
            return out;
        };
        Tokens rebuilt = slice(t, 0, leftStart);
        append(rebuilt, folded(leftStart, leftEnd + 1));
        append(rebuilt, slice(t, leftEnd + 1, k + 1));
        append(rebuilt, folded(k + 1, rightEnd));
        const qsizetype resume = qsizetype(rebuilt.size());
        append(rebuilt, slice(t, rightEnd, qsizetype(t.size())));
        t = std::move(rebuilt);
        k = resume - 1;
    }
    return t;
}

Result<QString> translateStatement(const Tokens& written, SqlBackend backend) {
    using R = Result<QString>;
    Result<Tokens> rewritten = rewriteExpressions(written, backend);
    if (!rewritten) return R::failure(rewritten.error());
    Tokens t = std::move(rewritten.value());
    if (const Status s = rewriteTop(t); !s) return R::failure(s.error());
    if (backend == SqlBackend::PostgreSQL) {
        Result<Tokens> liked = rewriteLikeForPostgres(t);
        if (!liked) return R::failure(liked.error());
        t = std::move(liked.value());
    }

    if (t.empty()) return QString();
    const Token& first = t.front();
    if (isWord(first, u"delete")) return translateDelete(std::move(t), backend);
    if (isWord(first, u"update")) return translateUpdate(t, backend);
    if (isWord(first, u"merge") || isWord(first, u"exec") || isWord(first, u"execute") ||
        isWord(first, u"declare") || isWord(first, u"use") || isWord(first, u"go"))
        return R::failure(unsupported(first.text.toUpper()));
    if (isWord(first, u"alter") && isWordAt(t, 1, u"table")) return translateAlterTable(t, backend);
    if (isWord(first, u"create")) {
        // Clustered and NonClustered are storage hints with no counterpart.
        for (qsizetype i = 1; i < qsizetype(t.size()) && i < 4; ++i) {
            if (isWord(t[i], u"clustered") || isWord(t[i], u"nonclustered")) {
                t.erase(t.begin() + i);
                break;
            }
        }
        const qsizetype tableAt = isWordAt(t, 1, u"table") ? 1 : -1;
        if (tableAt > 0) return translateCreateTable(t, tableAt, backend);
    }
    return render(t, backend);
}

}  // namespace

Result<QString> translateSql(QStringView sql, SqlBackend backend) {
    const Result<Tokens> tokens = tokenize(sql);
    if (!tokens) return Result<QString>::failure(tokens.error());
    QStringList statements;
    for (const Tokens& statement : splitTopLevel(*tokens, 0, qsizetype(tokens->size()), u";")) {
        if (statement.empty()) continue;
        const Result<QString> translated = translateStatement(statement, backend);
        if (!translated) return translated;
        statements.append(*translated);
    }
    return statements.join(QStringLiteral("; "));
}

QString removeScriptComments(QStringView script) {
    QString text = script.toString();
    for (;;) {
        const qsizetype open = text.indexOf(u"/*");
        if (open < 0) break;
        const qsizetype close = text.indexOf(u"*/", open + 1);
        if (close < 0) break;
        text.remove(open, close + 2 - open);
    }
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'/' || text[i + 1] != u'/') continue;
        qsizetype end = i;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r') ++end;
        text.remove(i, end - i);
    }
    return text;
}

}  // namespace quorvane
