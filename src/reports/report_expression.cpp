// Parsing and evaluating report expressions.
#include "report_expression.h"

#include "common/number_format.h"

namespace quorvane {

// A node of the parsed tree; kind tells which of the other members count. The args pointers own
// nothing, the nodes live in ReportExpression::m_nodes. An Aggregate node has no args: its
// argument is kept in the ReportAggregate at index aggregate.
struct Node {
    enum Kind { Literal, Name, Negate, Not, Binary, Call, Aggregate };
    Kind kind = Literal;
    ReportValue value;  // Literal
    QString text;       // Name: the name; Binary: the operator; Call: the function (upper case)
    std::vector<Node*> args;
    int aggregate = -1;
};

namespace {

ReportValue numberValue(Money m) {
    return ReportValue(m);
}

// Reads v as a number: a bool counts as 1 or 0, a text counts when Money::parse accepts it. Dates
// and nothing give false, and out then keeps what the caller had in it.
bool isNumber(const ReportValue& v, Money& out) {
    if (const Money* m = std::get_if<Money>(&v)) {
        out = *m;
        return true;
    }
    if (const bool* b = std::get_if<bool>(&v)) {
        out = Money::fromUnits(*b ? 1 : 0);
        return true;
    }
    if (const QString* s = std::get_if<QString>(&v)) {
        const Result<Money> m = Money::parse(*s);
        if (m) out = *m;
        return m.ok();
    }
    return false;
}

// -1, 0, 1; numbers compare as numbers, dates as dates, everything else as text.
int compareValues(const ReportValue& a, const ReportValue& b) {
    Money x;
    Money y;
    // Both sides must read as numbers, so the texts '10' and '9' compare as 10 > 9, while as plain
    // texts '10' would come first.
    if (isNumber(a, x) && isNumber(b, y)) return x < y ? -1 : (y < x ? 1 : 0);
    const QDateTime* da = std::get_if<QDateTime>(&a);
    const QDateTime* db = std::get_if<QDateTime>(&b);
    if (da && db) return *da < *db ? -1 : (*db < *da ? 1 : 0);
    // Mixed pairs end here. Nothing has an empty text, so it equals ''; a date beside a text is
    // compared in its yyyy-MM-dd HH:mm:ss form, whose text order is also its time order.
    const int c = QString::compare(reportText(a), reportText(b), Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Recursive descent over one text, one method per level of precedence, from loosest to tightest:
// or, and, not, comparison, sum, product, unary minus, primary. A method calls the next tighter
// one for its operands, so 1 + 2 * 3 becomes 1 + (2 * 3). A null return means that fail() has
// recorded an error, and callers pass the null up.
class Parser {
public:
    Parser(const QString& text, std::vector<std::unique_ptr<Node>>& nodes,
           std::vector<ReportAggregate>& aggregates)
        : m_text(text), m_nodes(nodes), m_aggregates(aggregates) {}

    Node* parseAll() {
        // parseOr stops at the first text it can't use, so whatever is left over is an error: for
        // "1 2" the message names "2" at 3.
        Node* root = parseOr();
        skipBlanks();
        if (root && m_pos < m_text.size())
            fail(QStringLiteral("unexpected \"%1\"").arg(m_text[m_pos]));
        return m_error.isEmpty() ? root : nullptr;
    }
    const QString& error() const { return m_error; }

private:
    Node* make(Node::Kind kind) {
        // Each node is an allocation of its own, so the raw pointers in args, m_root and the
        // aggregates stay good while the vector grows and when the expression is moved.
        m_nodes.push_back(std::make_unique<Node>());
        m_nodes.back()->kind = kind;
        return m_nodes.back().get();
    }
    void fail(const QString& what) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("\"%1\": %2 at %3").arg(m_text, what).arg(m_pos + 1);
    }
    void skipBlanks() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace()) ++m_pos;
    }
    // Takes a keyword in upper or lower case, but as a whole word: in "a order" the "or" is
    // refused because a letter follows. On a miss m_pos has passed the blanks and no more, so
    // another word or symbol can be tried.
    bool word(QStringView w) {
        skipBlanks();
        const qsizetype end = m_pos + w.size();
        if (end > m_text.size()) return false;
        if (QStringView(m_text).mid(m_pos, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        if (end < m_text.size() && (m_text[end].isLetterOrNumber() || m_text[end] == u'_'))
            return false;
        m_pos = end;
        return true;
    }
    bool symbol(QStringView s) {
        skipBlanks();
        if (QStringView(m_text).mid(m_pos).startsWith(s)) {
            m_pos += s.size();
            return true;
        }
        return false;
    }
    Node* binary(const QString& op, Node* a, Node* b) {
        if (!a || !b) return nullptr;
        Node* n = make(Node::Binary);
        n->text = op;
        n->args = {a, b};
        return n;
    }
    Node* parseOr() {
        // The loop groups operators of one level to the left, a or b or c as (a or b) or c.
        // parseSum has the same shape, which is what makes 10 - 4 - 3 give 3.
        Node* left = parseAnd();
        while (left && word(u"or")) left = binary(QStringLiteral("or"), left, parseAnd());
        return left;
    }
    Node* parseAnd() {
        Node* left = parseNot();
        while (left && word(u"and")) left = binary(QStringLiteral("and"), left, parseNot());
        return left;
    }
    Node* parseNot() {
        if (word(u"not")) {
            // The operand is another not or a whole comparison, so "not a = b" is not (a = b),
            // while "not a and b" is (not a) and b.
            Node* inner = parseNot();
            if (!inner) return nullptr;
            Node* n = make(Node::Not);
            n->args = {inner};
            return n;
        }
        return parseComparison();
    }
    Node* parseComparison() {
        Node* left = parseSum();
        if (!left) return nullptr;
        // The longer operators stand first because symbol() matches a prefix: with "<" ahead of
        // "<=", "a <= b" would take "<" and fail on "=". One comparison is taken, so the second
        // "<" of "1 < 2 < 3" is left for parseAll to report.
        for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
            const QString o = QString::fromLatin1(op);
            if (symbol(o)) return binary(o, left, parseSum());
        }
        return left;
    }
    Node* parseSum() {
        Node* left = parseProduct();
        while (left) {
            if (symbol(u"+"))
                left = binary(QStringLiteral("+"), left, parseProduct());
            else if (symbol(u"-"))
                left = binary(QStringLiteral("-"), left, parseProduct());
            else
                break;
        }
        return left;
    }
    Node* parseProduct() {
        Node* left = parseUnary();
        while (left) {
            if (symbol(u"*"))
                left = binary(QStringLiteral("*"), left, parseUnary());
            else if (symbol(u"/"))
                left = binary(QStringLiteral("/"), left, parseUnary());
            else
                break;
        }
        return left;
    }
    Node* parseUnary() {
        // Minus binds tighter than * and /, so -2 * 3 is (-2) * 3, and it may be repeated: --5 is
        // 5.
        if (symbol(u"-")) {
            Node* inner = parseUnary();
            if (!inner) return nullptr;
            Node* n = make(Node::Negate);
            n->args = {inner};
            return n;
        }
        return parsePrimary();
    }
    Node* parsePrimary() {
        skipBlanks();
        if (m_pos >= m_text.size()) {
            fail(QStringLiteral("a value expected"));
            return nullptr;
        }
        const QChar c = m_text[m_pos];
        if (c == u'(') {
            ++m_pos;
            Node* inner = parseOr();
            if (inner && !symbol(u")")) {
                fail(QStringLiteral("\")\" expected"));
                return nullptr;
            }
            return inner;
        }
        if (c == u'\'') return parseString();
        if (c.isDigit() || c == u'.') return parseNumber();
        if (c.isLetter() || c == u'_') return parseName();
        fail(QStringLiteral("unexpected \"%1\"").arg(c));
        return nullptr;
    }
    Node* parseString() {
        // m_pos is on the opening quote. Two quotes in a row inside the text stand for one and
        // don't end it: 'it''s' gives it's.
        ++m_pos;
        QString s;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] == u'\'') {
                if (m_pos + 1 < m_text.size() && m_text[m_pos + 1] == u'\'') {
                    s += u'\'';
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                Node* n = make(Node::Literal);
                n->value = s;
                return n;
            }
            s += m_text[m_pos++];
        }
        fail(QStringLiteral("unclosed text"));
        return nullptr;
    }
    Node* parseNumber() {
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && (m_text[m_pos].isDigit() || m_text[m_pos] == u'.')) ++m_pos;
        const Result<Money> m = Money::parse(QStringView(m_text).mid(start, m_pos - start));
        if (!m) {
            fail(QStringLiteral("not a number"));
            return nullptr;
        }
        Node* n = make(Node::Literal);
        n->value = *m;
        return n;
    }
    Node* parseName() {
        // Points are part of a name, so db.Cost is one name. A quoted field after a point loses
        // its quotes: db."Call cost" becomes db.Call cost.
        QString name;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c.isLetterOrNumber() || c == u'_' || c == u'.') {
                name += c;
                ++m_pos;
            } else if (c == u'"' && name.endsWith(u'.')) {
                // db."Field": a field name in double quotes.
                const qsizetype end = m_text.indexOf(u'"', m_pos + 1);
                if (end < 0) {
                    fail(QStringLiteral("unclosed field name"));
                    return nullptr;
                }
                name += m_text.mid(m_pos + 1, end - m_pos - 1);
                m_pos = end + 1;
            } else {
                break;
            }
        }
        // A bracket after the name, with or without blanks between, makes it a call. A bare name
        // other than true and false is left for ReportScope::lookup at evaluation, so a misspelt
        // field is no parse error.
        if (!symbol(u"(")) {
            if (name.compare(u"true", Qt::CaseInsensitive) == 0 ||
                name.compare(u"false", Qt::CaseInsensitive) == 0) {
                Node* n = make(Node::Literal);
                n->value = name.compare(u"true", Qt::CaseInsensitive) == 0;
                return n;
            }
            Node* n = make(Node::Name);
            n->text = name;
            return n;
        }
        std::vector<Node*> args;
        if (!symbol(u")")) {
            do {
                Node* a = parseOr();
                if (!a) return nullptr;
                args.push_back(a);
            } while (symbol(u","));
            if (!symbol(u")")) {
                fail(QStringLiteral("\")\" expected"));
                return nullptr;
            }
        }
        const QString fn = name.toUpper();
        // The order has to be that of ReportAggregate::Kind, because the index found here is cast
        // to it: "MIN" is at 2 and Min is 2.
        static const QStringList aggregates{"SUM", "COUNT", "MIN", "MAX"};
        if (const qsizetype a = aggregates.indexOf(fn); a >= 0) {
            if ((fn == u"COUNT") != args.empty()) {
                fail(fn + (fn == u"COUNT" ? QStringLiteral(" takes no argument")
                                          : QStringLiteral(" takes one argument")));
                return nullptr;
            }
            Node* n = make(Node::Aggregate);
            // The size before the push is the new entry's place. The list is shared by the
            // expressions parsed with it, so their numbers don't collide. The entry's argument
            // points into this expression's nodes, which have to live as long as the list is used.
            n->aggregate = static_cast<int>(m_aggregates.size());
            m_aggregates.push_back(
                {static_cast<ReportAggregate::Kind>(a), args.empty() ? nullptr : args.front()});
            return n;
        }
        // A new function needs its upper-case name and argument count here and a branch in
        // evaluate(), which otherwise yields nothing for it.
        static const QHash<QString, int> arity{{"IIF", 3},  {"FORMAT", 2}, {"DURATION", 1},
                                               {"DATE", 1}, {"TIME", 1},   {"STR", 1},
                                               {"TRIM", 1}};
        const auto known = arity.constFind(fn);
        if (known == arity.cend()) {
            fail(QStringLiteral("unknown function %1").arg(name));
            return nullptr;
        }
        if (static_cast<int>(args.size()) != *known) {
            fail(QStringLiteral("%1 takes %2 arguments").arg(fn).arg(*known));
            return nullptr;
        }
        Node* n = make(Node::Call);
        n->text = fn;
        n->args = std::move(args);
        return n;
    }

    const QString& m_text;
    qsizetype m_pos = 0;
    QString m_error;
    std::vector<std::unique_ptr<Node>>& m_nodes;
    std::vector<ReportAggregate>& m_aggregates;
};

ReportValue evaluate(const Node* n, const ReportScope& scope) {
    switch (n->kind) {
        case Node::Literal: return n->value;
        case Node::Name: {
            ReportValue v;
            // The returned flag isn't used: a name that leaves v unset reads as nothing, which
            // counts as 0 in arithmetic, is false in a condition and prints as an empty text.
            scope.lookup(n->text, v);
            return v;
        }
        case Node::Aggregate: return scope.aggregate(n->aggregate);
        case Node::Negate: return numberValue(-reportNumber(evaluate(n->args[0], scope)));
        case Node::Not: return !reportTruth(evaluate(n->args[0], scope));
        case Node::Binary: {
            const QString& op = n->text;
            // "and" and "or" are settled before the two sides are evaluated below, so the right
            // side is left alone when the left one decides. The result is a bool, not one of the
            // operands.
            if (op == u"and")
                return reportTruth(evaluate(n->args[0], scope)) &&
                       reportTruth(evaluate(n->args[1], scope));
            if (op == u"or")
                return reportTruth(evaluate(n->args[0], scope)) ||
                       reportTruth(evaluate(n->args[1], scope));
            const ReportValue a = evaluate(n->args[0], scope);
            const ReportValue b = evaluate(n->args[1], scope);
            if (op == u"=") return compareValues(a, b) == 0;
            if (op == u"<>") return compareValues(a, b) != 0;
            if (op == u"<") return compareValues(a, b) < 0;
            if (op == u">") return compareValues(a, b) > 0;
            if (op == u"<=") return compareValues(a, b) <= 0;
            if (op == u">=") return compareValues(a, b) >= 0;
            Money x;
            Money y;
            const bool numbers = isNumber(a, x) && isNumber(b, y);
            if (op == u"+") {
                // Texts that read as numbers are added too: '2' + '3' is 5, while 'a' + 'b' joins
                // to "ab".
                if (numbers) return numberValue(x + y);
                return reportText(a) + reportText(b);
            }
            x = reportNumber(a);
            y = reportNumber(b);
            if (op == u"-") return numberValue(x - y);
            if (op == u"*")
                return numberValue(Money::fromLongDouble(x.toLongDouble() * y.toLongDouble()));
            if (op == u"/") {
                // A zero divisor gives 0, not an error; a side that isn't a number has already
                // become 0 above, so it ends here too.
                if (y == Money()) return numberValue(Money());
                return numberValue(x.dividedBy(y.toLongDouble()));
            }
            return {};
        }
        case Node::Call: {
            const QString& fn = n->text;
            if (fn == u"IIF")
                return reportTruth(evaluate(n->args[0], scope)) ? evaluate(n->args[1], scope)
                                                                : evaluate(n->args[2], scope);
            const ReportValue a = evaluate(n->args[0], scope);
            if (fn == u"FORMAT")
                return formatReportValue(a, reportText(evaluate(n->args[1], scope)), scope);
            if (fn == u"DURATION") return durationText(reportNumber(a).raw() / Money::kScale);
            if (fn == u"DATE") return formatReportValue(a, QStringLiteral("date"), scope);
            if (fn == u"TIME") return formatReportValue(a, QStringLiteral("time"), scope);
            if (fn == u"STR") return reportText(a);
            if (fn == u"TRIM") return reportText(a).trimmed();
            return {};
        }
    }
    return {};
}

}  // namespace

// Null becomes nothing, so an empty field prints blank. Bool and the date types are picked by
// their type first, a plain date getting midnight as its time. A numeric value that
// Money::fromVariant refuses keeps its text.
ReportValue reportValueOf(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    switch (v.metaType().id()) {
        case QMetaType::Bool: return v.toBool();
        case QMetaType::QDateTime: return v.toDateTime();
        case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
        default: break;
    }
    if (isNumericVariant(v)) {
        const Result<Money> m = Money::fromVariant(v);
        return m ? ReportValue(*m) : ReportValue(v.toString());
    }
    return v.toString();
}

// Comparisons and + use this text as well when the two sides aren't both numbers, so a change of
// form here changes conditions and not just print.
QString reportText(const ReportValue& v) {
    if (const bool* b = std::get_if<bool>(&v))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (const Money* m = std::get_if<Money>(&v)) return m->toShortString();
    if (const QString* s = std::get_if<QString>(&v)) return *s;
    if (const QDateTime* d = std::get_if<QDateTime>(&v))
        return d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return {};
}

bool reportTruth(const ReportValue& v) {
    if (const bool* b = std::get_if<bool>(&v)) return *b;
    if (const Money* m = std::get_if<Money>(&v)) return *m != Money();
    if (const QString* s = std::get_if<QString>(&v)) {
        // Blank, 0 and false are false. The test is on the text, not its number, so '0.00' is
        // true.
        const QString t = s->trimmed();
        return !t.isEmpty() && t != u"0" && t.compare(u"false", Qt::CaseInsensitive) != 0;
    }
    return std::holds_alternative<QDateTime>(v);
}

Money reportNumber(const ReportValue& v) {
    Money m;
    return isNumber(v, m) ? m : Money();
}

QString formatReportValue(const ReportValue& value, const QString& picture,
                          const ReportScope& scope) {
    // Nothing stays blank whatever the picture, so a missing amount doesn't print as 0.
    if (std::holds_alternative<std::monostate>(value)) return {};
    const QString p = picture.trimmed();
    if (p.isEmpty()) return reportText(value);
    if (p.compare(u"duration", Qt::CaseInsensitive) == 0)
        return durationText(reportNumber(value).raw() / Money::kScale);
    // A date-time some databases give as text ("2026-03-09 08:05:00") prints as a date too.
    const bool datePicture = p.compare(u"date", Qt::CaseInsensitive) == 0 ||
                             p.compare(u"time", Qt::CaseInsensitive) == 0 ||
                             p.compare(u"datetime", Qt::CaseInsensitive) == 0;
    // Tries the first 19 characters as date and time, which drops a fraction of a second, then the
    // whole as ISO, then the first 10 characters as a date at midnight. The repeated call passes a
    // QDateTime, so it can't come back here.
    if (const QString* text = std::get_if<QString>(&value); text && datePicture) {
        QDateTime parsed =
            QDateTime::fromString(text->left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!parsed.isValid()) parsed = QDateTime::fromString(*text, Qt::ISODate);
        if (!parsed.isValid())
            parsed = QDateTime(QDate::fromString(text->left(10), Qt::ISODate), QTime(0, 0));
        if (parsed.isValid()) return formatReportValue(ReportValue(parsed), picture, scope);
    }
    if (const QDateTime* d = std::get_if<QDateTime>(&value)) {
        if (p.compare(u"date", Qt::CaseInsensitive) == 0) return scope.dateText(*d);
        if (p.compare(u"time", Qt::CaseInsensitive) == 0) return scope.timeText(*d);
        if (p.compare(u"datetime", Qt::CaseInsensitive) == 0)
            return scope.dateText(*d) + u' ' + scope.timeText(*d);
        return d->toString(p);
    }
    Money m;
    // A text that reads as a number takes the picture too. A bool is held back, since isNumber
    // would turn it into 1 or 0 where True or False is printed.
    if (isNumber(value, m) && !std::holds_alternative<bool>(value)) return formatNumber(m, p);
    return reportText(value);
}

// ---- ReportExpression ----

ReportExpression::ReportExpression() = default;
// The header only declares Node, and destroying or moving a vector of unique_ptr<Node> needs its
// full definition, so these members are defaulted here.
ReportExpression::~ReportExpression() = default;
ReportExpression::ReportExpression(ReportExpression&&) noexcept = default;
ReportExpression& ReportExpression::operator=(ReportExpression&&) noexcept = default;

Result<ReportExpression> ReportExpression::parse(const QString& text,
                                                 std::vector<ReportAggregate>& aggregates) {
    ReportExpression e;
    // A blank text is no error: it gives an expression whose isEmpty() is true and whose value is
    // nothing.
    if (text.trimmed().isEmpty()) return e;
    const size_t before = aggregates.size();
    Parser parser(text, e.m_nodes, aggregates);
    Node* root = parser.parseAll();
    if (!root) {
        // Drops the aggregates this text added before it failed; their arguments point to nodes
        // that die with e.
        aggregates.resize(before);
        return Result<ReportExpression>::failure(parser.error());
    }
    e.m_root = root;
    return e;
}

ReportValue ReportExpression::evaluate(const ReportScope& scope) const {
    return m_root ? quorvane::evaluate(m_root, scope) : ReportValue();
}

ReportValue ReportExpression::evaluateNode(const Node* node, const ReportScope& scope) {
    // COUNT() has a null argument; with 1 for each row, its sum is the number of rows.
    return node ? quorvane::evaluate(node, scope) : ReportValue(Money::fromUnits(1));
}

// ---- ReportTextTemplate ----

Result<ReportTextTemplate> ReportTextTemplate::parse(const QString& text,
                                                     std::vector<ReportAggregate>& aggregates) {
    using R = Result<ReportTextTemplate>;
    // Plain characters gather in literal, which becomes a part when an expression or the end of
    // the text comes, so the parts stand in printing order. A "]" outside an expression is plain
    // text.
    ReportTextTemplate t;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c == u'[' && i + 1 < text.size() && text[i + 1] == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        // An expression runs to the "]" that is not inside a quoted text.
        qsizetype end = i + 1;
        bool quoted = false;
        while (end < text.size() && (quoted || text[end] != u']')) {
            // A doubled quote flips the flag twice and leaves it as it was, so the "]" in 'it''s]'
            // doesn't end the expression.
            if (text[end] == u'\'') quoted = !quoted;
            ++end;
        }
        if (end >= text.size())
            return R::failure(QStringLiteral("\"%1\": unclosed \"[\"").arg(text));
        QString inner = text.mid(i + 1, end - i - 1);
        QString picture;
        // " #picture" after the expression, outside quoted texts.
        bool q = false;
        for (qsizetype k = 0; k < inner.size(); ++k) {
            if (inner[k] == u'\'') q = !q;
            // The # must follow a blank and only marks the start: [db.Cost #0.00] gives the
            // expression db.Cost and the picture 0.00.
            if (!q && inner[k] == u'#' && k > 0 && inner[k - 1].isSpace()) {
                picture = inner.mid(k + 1).trimmed();
                inner = inner.left(k);
                break;
            }
        }
        Result<ReportExpression> e = ReportExpression::parse(inner, aggregates);
        if (!e) return R::failure(e.error());
        // A picture with no expression before it, as in "[ #0.00]", ends here too.
        if (e->isEmpty()) return R::failure(QStringLiteral("\"%1\": empty \"[]\"").arg(text));
        if (!literal.isEmpty()) t.m_parts.push_back({literal, nullptr, {}});
        literal.clear();
        // A plain search in the expression's text, from which the picture has been cut by now.
        if (inner.contains(u"TotalPages", Qt::CaseInsensitive)) t.m_totalPages = true;
        t.m_parts.push_back(
            {{}, std::make_shared<ReportExpression>(std::move(e.value())), picture});
        i = end + 1;
    }
    if (!literal.isEmpty()) t.m_parts.push_back({literal, nullptr, {}});
    return t;
}

QString ReportTextTemplate::evaluate(const ReportScope& scope, const QString& format) const {
    QString out;
    for (const Part& p : m_parts) {
        if (!p.expression) {
            out += p.literal;
            continue;
        }
        const ReportValue v = p.expression->evaluate(scope);
        // A picture in the brackets wins over the format passed in.
        out += formatReportValue(v, p.picture.isEmpty() ? format : p.picture, scope);
    }
    return out;
}

bool ReportTextTemplate::isConstant() const {
    for (const Part& p : m_parts)
        if (p.expression) return false;
    return true;
}

}  // namespace quorvane
