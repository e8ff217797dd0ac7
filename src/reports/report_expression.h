// The expressions of report templates: what a text object prints between "[" and "]", a band's
// visibility and a group's condition. Parsed once when the template loads, evaluated per row.
//
//   literals     12  3.5  'text' ('' for a quote inside)
//   names        db.Field (a field of the dataset, or a calculated field), a report variable
//                (FirmName, ShowLocal, ...), Page, TotalPages, Date, Time, Line
//   operators    + - * /  (+ joins texts)   = <> < > <= >=   and or not   ( )
//   functions    SUM(x) COUNT() MIN(x) MAX(x)  totals over the rows of the group (in a group
//                footer) or of the report (elsewhere); IIF(c, a, b); FORMAT(x, 'picture');
//                DURATION(seconds); DATE(x) and TIME(x) in the report's date and time forms;
//                STR(x); TRIM(x)
//
// Names and function names are compared without regard to case. Numbers are exact to four
// decimals (Money); a text that reads as a number counts as one in arithmetic and comparisons.
#pragma once

#include "common/money.h"
#include "common/result.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <variant>
#include <vector>

namespace quorvane {

// A value of an expression.
using ReportValue = std::variant<std::monostate, bool, Money, QString, QDateTime>;

// The value of a stored field or variable as a report value (numbers to Money, dates kept).
ReportValue reportValueOf(const QVariant& value);
// The text of a value as a report prints it when no format is given.
QString reportText(const ReportValue& value);
bool reportTruth(const ReportValue& value);
// The value as a number; 0 for nothing or a text that is not one.
Money reportNumber(const ReportValue& value);

// What an expression reads while it is evaluated.
class ReportScope {
public:
    virtual ~ReportScope() = default;
    // A field of the current row ("db.Cost", "Cost") or a variable or built-in name; false when
    // there is none of that name.
    virtual bool lookup(const QString& name, ReportValue& value) const = 0;
    // The running value of the aggregate numbered index (see ReportExpression::aggregates).
    virtual ReportValue aggregate(int index) const = 0;
    // Dates and times printed by DATE() and TIME().
    virtual QString dateText(const QDateTime& value) const = 0;
    virtual QString timeText(const QDateTime& value) const = 0;
};

// An aggregate of a template: the function and the expression it totals per row.
struct ReportAggregate {
    enum Kind { Sum, Count, Min, Max };
    Kind kind = Sum;
    struct Node* argument = nullptr;  // owned by the expression that holds it
};

struct Node;

class ReportExpression {
public:
    ReportExpression();
    ~ReportExpression();
    ReportExpression(ReportExpression&&) noexcept;
    ReportExpression& operator=(ReportExpression&&) noexcept;

    // Parses text; aggregates found are appended to aggregates (their index is what
    // ReportScope::aggregate is asked for). Fails with the position and what was expected.
    static Result<ReportExpression> parse(const QString& text,
                                          std::vector<ReportAggregate>& aggregates);

    bool isEmpty() const { return !m_root; }
    ReportValue evaluate(const ReportScope& scope) const;
    // Evaluates an aggregate's argument for one row (the engine totals these).
    static ReportValue evaluateNode(const Node* node, const ReportScope& scope);

private:
    std::vector<std::unique_ptr<Node>> m_nodes;  // every node of the tree, the root last
    Node* m_root = nullptr;
};

// A text with expressions between "[" and "]" ("Page [Page] of [TotalPages]"), each optionally
// followed by " #picture" inside the brackets ("[SUM(db.Cost) #,0.00]"). "[[" prints "[".
class ReportTextTemplate {
public:
    static Result<ReportTextTemplate> parse(const QString& text,
                                            std::vector<ReportAggregate>& aggregates);
    // The text with every expression replaced by its value; format applies to numbers that
    // have no picture of their own.
    QString evaluate(const ReportScope& scope, const QString& format = {}) const;
    // True when the text names TotalPages (filled once the pages are counted).
    bool needsTotalPages() const { return m_totalPages; }
    bool isConstant() const;

private:
    struct Part {
        QString literal;
        std::shared_ptr<ReportExpression> expression;  // null for a literal part
        QString picture;
    };
    std::vector<Part> m_parts;
    bool m_totalPages = false;
};

// A value formatted by a picture: numbers by formatNumber ("#,0.00"), "duration" as hh:mm:ss,
// dates by "date"/"time"; other values as their text.
QString formatReportValue(const ReportValue& value, const QString& picture,
                          const ReportScope& scope);

}  // namespace quorvane
