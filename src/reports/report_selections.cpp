// The report catalogue's selections: SQL, checks, template choice and printed values per report.
#include "report_selections.h"

#include "common/date_time.h"
#include "common/number_format.h"
#include "common/sql_literal.h"
#include "tariff/costing.h"
#include "tariff/stored_call.h"

#include <QFileInfo>
#include <QStringList>

#include <limits>

namespace quorvane {

namespace {

// An empty extension stays empty, so a name without an extension does not gain a trailing dot;
// "rpt" and ".rpt" both give ".rpt".
QString withDot(const QString& extension) {
    if (extension.isEmpty() || extension.startsWith(u'.')) return extension;
    return u'.' + extension;
}

// An empty folder gives the bare file name, which is a relative path, instead of "/name" at the
// root.
QString inFolder(const QString& folder, const QString& fileName) {
    if (folder.isEmpty() || folder.endsWith(u'/')) return folder + fileName;
    return folder + u'/' + fileName;
}

// path when it names an existing file, else empty.
QString existing(const QString& path) {
    // The isFile test keeps a folder that happens to bear the template's name from being taken for
    // it.
    const QFileInfo info(path);
    return info.exists() && info.isFile() ? path : QString();
}

// A whole number as SQL may take it: optional "-" and decimal digits within the 32-bit range,
// read without surrounding blanks. Returns its canonical text (no leading zeros), or nothing.
std::optional<QString> wholeNumber(const QString& typed) {
    const QString text = typed.trimmed();
    const int digitsFrom = text.startsWith(u'-') ? 1 : 0;
    // Refuses blank text and a lone "-", neither of which has a digit for the loop below to check.
    if (text.size() <= digitsFrom) return std::nullopt;
    // Only the characters 0 to 9 pass, so a "+", an inner blank or Arabic-Indic digits are refused
    // before the conversion is tried.
    for (int i = digitsFrom; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return std::nullopt;
    // The conversion is done in 64 bits so that the 32-bit limits can be tested on the true value:
    // "2147483648" converts but is refused. Digits too many even for 64 bits clear ok.
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<qint32>::min() ||
        value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    // Printing the parsed value, not the typed text, is what makes the result canonical: " 007 "
    // becomes "7" and "-0" becomes "0".
    return QString::number(value);
}

// The number is compared with Call_date and Invoice_date converted in SQL by style 112, which is
// yyyymmdd, so both sides must use that form: 5 March 2024 is 20240305.
QString dayNumber(const QDate& day) {
    return QString::number(dateNumber(day));
}

// A moment as a date-time literal that every back end compares with Call_date.
QString dateTimeLiteral(const QDate& day, const char* time) {
    // An invalid day would leave only the time between the quotes, so callers need a checked date;
    // rep409Validation does this for the period.
    return u'\'' + day.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + QString::fromLatin1(time) +
           u'\'';
}

// The column of the interface language among a pair of columns Name_a, Name_e.
QString nameColumn(Language language) {
    return language == Language::Arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
}

// text with its "@" marks replaced by values in turn: the first mark by the first value, the
// next by the next, never looking inside a value put in. Marks beyond the values stay.
QString replaceMarks(QString text, std::initializer_list<QString> values) {
    // The search resumes after each inserted value, so an "@" inside a value is not taken for a
    // mark: "@ to @" with "a@b" and "c" gives "a@b to c".
    qsizetype from = 0;
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(u'@', from);
        if (at < 0) break;
        text.replace(at, 1, value);
        from = at + value.size();
    }
    return text;
}

// " d1  And  d2  ": the day numbers of a range as the unbilled-calls datasets compare them.
QString rep406RangeText(const QDate& from, const QDate& to) {
    return u' ' + dayNumber(from) + QStringLiteral("  And  ") + dayNumber(to) +
           QStringLiteral("  ");
}

// Shared by the detailed and the per-extension query so that both cover the same calls. Call_date
// is turned into a day number, which drops its time, so calls at any hour of the last day are
// included. Columns carry the prefix Calls because both queries join other tables.
QString rep406Where(const QDate& from, const QDate& to) {
    return QStringLiteral(" Where ((CAST (CONVERT(varchar,Calls.Call_date,112) as INT )) Between") +
           rep406RangeText(from, to) +
           QStringLiteral(") And ((Calls.Invoice_id Is Null) Or (Calls.Invoice_id=0))");
}

// Adds no parentheses, so a condition containing OR has to bring its own; otherwise And would bind
// more tightly and change its meaning. An empty list gives an empty text.
QString joinedConditions(const QStringList& conditions) {
    return conditions.join(QStringLiteral(" And "));
}

}  // namespace

QString findReportTemplate(const QString& folder, const QString& name, Language language,
                           const QString& extension) {
    const QString ext = withDot(extension);
    if (language == Language::English) {
        const QString english = existing(inFolder(folder, name + u'e' + ext));
        if (!english.isEmpty()) return english;
    }
    // Reached for Arabic, and for English when no "e" file was found, so a report with a single
    // template still prints in both languages.
    return existing(inFolder(folder, name + ext));
}

QString findPrefixedReportTemplate(const QString& folder, const QString& name, Language language,
                                   const QString& extension) {
    const QString prefix = language == Language::English ? QStringLiteral("e") : QString();
    return existing(inFolder(folder, prefix + name + withDot(extension)));
}

QString reportLoadError(const QString& folder, const QString& name, Language language) {
    return screenText(kReportTexts, kReportCantLoad, language) + u'\n' + inFolder(folder, name);
}

ReportVariables reportCommonVariables(const TSetupDataRec& settings) {
    ReportVariables variables;
    for (const char* name : {"FirmName", "FirmName_", "_FirmName"})
        variables.insert(QString::fromLatin1(name), settings.FirmName);
    for (const char* name : {"_FooterText", "FooterText", "FooterText_"})
        variables.insert(QString::fromLatin1(name), settings.FooterText);
    return variables;
}

// Table Lists holds several code lists told apart by List_id; the joins in the queries below use
// list 1 for call types and list 4 for departments.
QString codeListSql(int listId) {
    return QStringLiteral("Select * From Lists Where List_id=") + QString::number(listId) + u';';
}

QString extensionListSql() {
    return QStringLiteral("Select * From Table_03;");
}

QString numberedName(qint64 number, const QString& name) {
    return QString::number(number) + QStringLiteral(": ") + name;
}

std::array<qint64, 5> durationsByCallType(const DataSet& rows) {
    std::array<qint64, 5> durations{};
    const int typeColumn = rows.fieldIndex(u"Call_type");
    const int durationColumn = rows.fieldIndex(u"Duration");
    // A dataset lacking either column gives five zeros rather than an error.
    if (typeColumn < 0 || durationColumn < 0) return durations;
    for (const QVariantList& row : rows.rows) {
        // A null type reads as 0 and so falls outside 1 to 5. A row of type 3 lasting 90 seconds
        // adds 90 to durations[2].
        const int type = row.value(typeColumn).toInt();
        if (type >= 1 && type <= 5) durations[type - 1] += row.value(durationColumn).toLongLong();
    }
    return durations;
}

Rep400Selection rep400ChooseSort(Rep400Selection selection, Rep400Sort sort) {
    selection.sort = sort;
    // Sorting by group and the International range are tied here and not in rep400Sql, which
    // accepts any pair. From International and Group, choosing Code leaves no range; from Local,
    // choosing Code keeps Local.
    if (sort == Rep400Sort::Group)
        selection.range = Rep400Range::International;
    else if (selection.range == Rep400Range::International)
        selection.range = Rep400Range::None;
    return selection;
}

QString rep400Sql(const Rep400Selection& selection) {
    QString sql = QStringLiteral("Select * From Table_01 ");
    // The enumerator values double as Key_Type values, Incoming being 1 and International 5, so
    // reordering Rep400Range would change which keys are selected. None (-1) and All (0) fall
    // outside the test and add no condition.
    const int range = static_cast<int>(selection.range);
    if (range >= 1 && range <= 5) sql += QStringLiteral("Where Key_Type=") + QString::number(range);
    // Key_Type leads the ordering, so the chosen sorting applies within each call type and not
    // across the whole list.
    sql += QStringLiteral(" Order By Key_Type, ");
    switch (selection.sort) {
        case Rep400Sort::NoSort: return sql + QStringLiteral("Key_id");
        case Rep400Sort::ArabicName: return sql + QStringLiteral("Name_a");
        case Rep400Sort::EnglishName: return sql + QStringLiteral("Name_e");
        case Rep400Sort::Code: return sql + QStringLiteral("Key_Code");
        case Rep400Sort::Group: return sql + QStringLiteral("Group_id");
    }
    // Reached only by a value outside the enumeration, which is then listed as if unsorted.
    return sql + QStringLiteral("Key_id");
}

QString rep401Sql(Rep401Sort sort) {
    return sort == Rep401Sort::Description
               ? QStringLiteral("Select * From Table_02 Order By Acc_text")
               : QStringLiteral("Select * From Table_02 Order By Acc_code");
}

QString rep402Sql(Language language) {
    // Lists and Table_03 have the same pair of name columns, so one choice serves the department
    // and the user alike.
    const QString name = nameColumn(language);
    return QStringLiteral("Select Lists.Item_id As Dep_id, Lists.") + name +
           QStringLiteral(" As DepName, Table_03.Ext, Table_03.") + name +
           QStringLiteral(
               " As ExtName From Lists Inner Join Table_03 On Lists.Item_id = "
               "Table_03.Dep_id Where (Lists.List_id=4) Order By Lists.Item_id, "
               "Table_03.Ext");
}

QString rep403Sql(Rep403Sort sort) {
    const QString sql = QStringLiteral("Select * From Table_03 Order By ");
    switch (sort) {
        case Rep403Sort::ExtNumber: return sql + QStringLiteral("Ext");
        // Sorts by the Arabic name whatever the interface language, since this function is not
        // given one.
        case Rep403Sort::UserName: return sql + QStringLiteral("Name_a");
        case Rep403Sort::DeptNumber: return sql + QStringLiteral("Dep_id");
    }
    return sql + QStringLiteral("Ext");
}

QString rep404Sql(const QDate& day) {
    // The same number serves as both bounds. Because the query strips the time from Call_date, a
    // range from a day to itself still covers that whole day.
    const QString d = dayNumber(day);
    return QStringLiteral(
               "Select * From Calls Where ((CAST (CONVERT(varchar,Call_date,112) as INT) ) "
               "Between ") +
           d + QStringLiteral(" And ") + d + QStringLiteral(" ) ") +
           QStringLiteral(" Order By Call_date;");
}

// Here the day is compared as text: the digits of the day number are quoted and matched against
// the style 112 text of Call_date, without the cast to INT used in rep404Sql.
QString rep404BrowsedDaySql(const QDate& day) {
    return QStringLiteral("Select * From Calls  Where (convert (varchar, Call_date,112)  = '") +
           dayNumber(day) + QStringLiteral("') ") + QStringLiteral(" Order By Call_date;");
}

std::array<QString, 5> rep404DurationTags(const DataSet& calls) {
    const std::array<qint64, 5> durations = durationsByCallType(calls);
    std::array<QString, 5> tags;
    // Both arrays run in call type order, so tags[i] belongs to call type i + 1.
    for (size_t i = 0; i < tags.size(); ++i) tags[i] = durationText(durations[i]);
    return tags;
}

QString rep404Title(const QString& text, const QString& dayText) {
    // QString::replace changes the string it is called on, hence the copy. It replaces every "@",
    // whereas rep406Title fills its marks one by one.
    QString title = text;
    return title.replace(u'@', dayText);
}

// The ordering by Ext is required by rep406Totals, which only merges neighbouring rows. Without it
// an extension could get several entries, and findExtensionTotals would return just the first.
QString rep406TotalsSql(const QDate& from, const QDate& to) {
    return QStringLiteral(
               "Select * From Calls Where (((CAST (CONVERT(varchar,Call_date,112) as INT )) ) "
               "Between ") +
           dayNumber(from) + QStringLiteral("  And  ") + dayNumber(to) + QStringLiteral(") ") +
           QStringLiteral(" And ((Invoice_id Is Null) Or (Invoice_id=0))") +
           QStringLiteral(" Order By Ext;");
}

// Lists is joined twice under the aliases CallTypes and Depts. Their List_id tests stand in the On
// clauses because in the Where clause they would drop the calls that found no match. A code listed
// twice in a joined table would repeat its calls.
QString rep406CallsSql(const QDate& from, const QDate& to, Language language) {
    const QString name = nameColumn(language);
    return QStringLiteral("Select Calls.*, CallTypes.") + name +
           QStringLiteral(" As TypeName, Table_01.") + name +
           QStringLiteral(" As KeyName, Table_02.Acc_text, Table_03.Dep_id, Depts.") + name +
           QStringLiteral(" As DepName, Table_03.") + name +
           QStringLiteral(
               " As ExtName From Calls"
               " Left Join Lists CallTypes On (CallTypes.List_id=1) And "
               "(CallTypes.Item_id=Calls.Call_type)"
               " Left Join Table_01 On Table_01.Key_id=Calls.Key_id"
               " Left Join Table_02 On Table_02.Acc_code=Calls.Acc_code"
               " Left Join Table_03 On Table_03.Ext=Calls.Ext"
               " Left Join Lists Depts On (Depts.List_id=4) And (Depts.Item_id=Table_03.Dep_id)") +
           rep406Where(from, to) + QStringLiteral(" Order By Calls.Ext, Calls.Call_date");
}

QString rep406ExtensionsSql(const QDate& from, const QDate& to, Language language) {
    const QString name = nameColumn(language);
    // Group By has to name every selected column that is not an aggregate, so a column added to
    // the Select list without Count or Sum must be added here too.
    const QString names =
        QStringLiteral("Table_03.") + name + QStringLiteral(", Table_03.Dep_id, Depts.") + name;
    // Count and Sum take in every unbilled call of the range. Cost is not known to SQL, so calls
    // that rep406Totals skips for costing 0 are still counted here.
    return QStringLiteral("Select Calls.Ext, Table_03.") + name +
           QStringLiteral(" As ExtName, Table_03.Dep_id, Depts.") + name +
           QStringLiteral(
               " As DepName, Count(*) As Calls_count, Sum(Calls.Duration) As Duration From Calls"
               " Left Join Table_03 On Table_03.Ext=Calls.Ext"
               " Left Join Lists Depts On (Depts.List_id=4) And (Depts.Item_id=Table_03.Dep_id)") +
           rep406Where(from, to) + QStringLiteral(" Group By Calls.Ext, ") + names +
           QStringLiteral(" Order By Calls.Ext");
}

// The template and the dataset name from rep406DataSet form a pair, so both must be asked for with
// the same flag.
QString rep406Template(bool onlyTotals) {
    return onlyTotals ? QStringLiteral("Rep406-2") : QStringLiteral("Rep406-1");
}

QString rep406DataSet(bool onlyTotals) {
    return onlyTotals ? QStringLiteral("Rep_406db2") : QStringLiteral("Rep_406db");
}

Money ExtensionTotals::total() const {
    Money sum;
    for (Money c : cost) sum += c;
    return sum;
}

Result<Money> storedCallCost(CostingEngine& engine, const DataSet& rows, int row) {
    // Costing may change the record it is given, so it works on this local one and rows stays as
    // it was read.
    Result<CallRec> call = storedCall(rows, row);
    if (!call) return Result<Money>::failure(call.error());
    return engine.CalcCallCost(call.value());
}

Result<std::vector<ExtensionTotals>> rep406Totals(CostingEngine& engine, const DataSet& rows,
                                                  bool printZeroCost) {
    using Totals = std::vector<ExtensionTotals>;
    Totals totals;
    for (int row = 0; row < rows.rowCount(); ++row) {
        Result<CallRec> call = storedCall(rows, row);
        if (!call) return Result<Totals>::failure(call.error());
        // Costing leaves the duration after free time in the record; the totals show the
        // duration as stored.
        const qint64 storedDuration = call->Dur;
        const qint32 ext = call->Ext;
        const qint32 type = call->CallType;
        const Result<Money> cost = engine.CalcCallCost(call.value());
        if (!cost) return Result<Totals>::failure(cost.error());
        // Skipping comes before an entry is opened, so an extension whose calls all cost 0 gets no
        // entry at all unless printZeroCost is set, and findExtensionTotals then returns nullptr
        // for it.
        if (!printsDetailRow(*cost, printZeroCost)) continue;
        // Only the last entry is compared, so rows must arrive grouped by extension: 10, 10, 12
        // gives two entries, while 10, 12, 10 would give three.
        if (totals.empty() || totals.back().ext != ext) totals.push_back(ExtensionTotals{ext});
        // The entry is already open at this point, so a call of type 7 leaves its extension listed
        // without adding to any sum.
        if (type >= 1 && type <= 5) {
            totals.back().duration[type - 1] += storedDuration;
            totals.back().cost[type - 1] += *cost;
        }
    }
    return totals;
}

// The pointer refers into totals and is valid only while that vector lives and is not changed. The
// first match wins.
const ExtensionTotals* findExtensionTotals(const std::vector<ExtensionTotals>& totals, qint32 ext) {
    for (const ExtensionTotals& t : totals)
        if (t.ext == ext) return &t;
    return nullptr;
}

bool printsDetailRow(Money cost, bool printZeroCost) {
    // The test is for exactly zero, so a negative cost is printed too.
    return printZeroCost || cost != Money();
}

QString rep406Title(const QString& text, const QString& fromText, const QString& toText) {
    return replaceMarks(text, {fromText, toText});
}

QHash<int, QString> rep406ExtensionTags(const ExtensionTotals* totals, qint32 rounding) {
    // Stands in for a missing entry, so the code below needs no null checks; its zero sums give
    // the zero durations and empty costs.
    const ExtensionTotals none;
    const ExtensionTotals& t = totals ? *totals : none;
    const auto amount = [](Money m) {
        return m == Money() ? QString() : formatNumber(m, u"#,0.00");
    };
    QHash<int, QString> tags;
    // Tag numbers follow the call type: for i = 2, type 3, the duration goes to tag 203 and the
    // cost to tag 213.
    for (int i = 0; i < 5; ++i) {
        tags.insert(201 + i, durationText(t.duration[i]));
        tags.insert(211 + i, amount(t.cost[i]));
    }
    // Rounding applies to the sum alone, so this figure can differ from the five costs printed
    // beside it. It is tested for zero after rounding, so a total that rounds to 0 prints empty.
    tags.insert(220, amount(ApplyCostRounding(t.total(), rounding)));
    return tags;
}

qint32 rep408Validation(const Rep408Selection& selection) {
    const auto range = [](const QString& first, const QString& last) {
        return wholeNumber(first).has_value() && wholeNumber(last).has_value();
    };
    // Only the boxes belonging to the chosen range are checked; text left in the others does not
    // matter, as rep408WhereClause does not read them either.
    switch (selection.range) {
        case Rep408Range::Department:
            return wholeNumber(selection.department) ? 0 : kRep408BadDepartment;
        case Rep408Range::Customer:
            return selection.customer.trimmed().isEmpty() ? kRep408BadCustomer : 0;
        case Rep408Range::InvoiceGroup:
            return range(selection.invoiceFrom, selection.invoiceTo) ? 0 : kRep408BadInvoices;
        case Rep408Range::ExtensionGroup:
            return range(selection.extFrom, selection.extTo) ? 0 : kRep408BadExtensions;
        case Rep408Range::DateRange:
        case Rep408Range::AllDepartments: return 0;
    }
    return 0;
}

Result<QString> rep408WhereClause(const Rep408Selection& selection, Language language) {
    // Must come first: the wholeNumber results below are dereferenced without a test, which is
    // valid only because validation has parsed the same boxes with the same function.
    if (const qint32 message = rep408Validation(selection))
        return Result<QString>::failure(screenText(kRep408Texts, message, language));
    QStringList conditions;
    switch (selection.range) {
        case Rep408Range::InvoiceGroup:
            conditions << QStringLiteral("Invoices.Invoice_id Between ") +
                              *wholeNumber(selection.invoiceFrom) + QStringLiteral(" And ") +
                              *wholeNumber(selection.invoiceTo);
            break;
        case Rep408Range::ExtensionGroup:
            conditions << QStringLiteral("Invoices.Ext Between ") +
                              *wholeNumber(selection.extFrom) + QStringLiteral(" And ") +
                              *wholeNumber(selection.extTo);
            break;
        case Rep408Range::Customer:
            conditions << QStringLiteral("Cust_name = ") + sqlQuote(selection.customer.trimmed());
            break;
        case Rep408Range::DateRange:
            conditions << QStringLiteral(
                              "(((CAST (CONVERT(varchar,Invoice_date,112) as INT ))) Between ") +
                              dayNumber(selection.from) + QStringLiteral(" And ") +
                              dayNumber(selection.to) + QStringLiteral(" ) ");
            break;
        case Rep408Range::Department:
            // Dep_id is not prefixed; rep408InvoicesSql, where the clause is used, takes it from
            // Table_03.
            conditions << QStringLiteral("Dep_id=") + *wholeNumber(selection.department);
            break;
        case Rep408Range::AllDepartments: break;
    }
    // Posting is independent of the range and narrows it further; All adds no condition.
    if (selection.posting == Rep408Posting::Posted) conditions << QStringLiteral("Posted=1");
    if (selection.posting == Rep408Posting::Unposted) conditions << QStringLiteral("Posted=0");
    // Returning before the keyword is added keeps a bare " Where " out of the query.
    if (conditions.isEmpty()) return QString();
    // Department 3 with Posted ends up as " Where (Dep_id=3) And (Posted=1)".
    for (QString& c : conditions) c = u'(' + c + u')';
    return QStringLiteral(" Where ") + joinedConditions(conditions);
}

QString rep408InvoicesSql(const QString& whereClause) {
    const QString sql = QStringLiteral(
        "Select Invoices.*, Table_03.Dep_id From Invoices Inner Join Table_03 On Invoices.Ext = "
        "Table_03.Ext @ Order By Table_03.Dep_id, Invoices.Ext, Invoice_date, Invoice_id;");
    // The clause goes in at the single "@", ahead of Order By; an empty one just leaves blanks
    // there. An "@" in a customer's name stays as written, since inserted text is not searched.
    return replaceMarks(sql, {whereClause});
}

// Names are selected in both languages, so unlike the unbilled-calls queries this one needs no
// language. The left joins keep a call whose type or key is not listed, with those names null.
QString rep408CallsSql(qint64 invoiceId) {
    return QStringLiteral(
               "Select Calls.*, Lists.Name_a As TypeNameA, Lists.Name_e As TypeNameE, "
               "Table_01.Name_a As KeyNameA, Table_01.Name_e As KeyNameE From Calls"
               " Left Join Lists On (Lists.List_id=1) And (Lists.Item_id=Calls.Call_type)"
               " Left Join Table_01 On Table_01.Key_id=Calls.Key_id"
               " Where (Calls.Invoice_id = ") +
           QString::number(invoiceId) + QStringLiteral(") Order By Calls.Call_id");
}

QString rep408Template(const Rep408Selection& selection) {
    // Tested first, so detailed calls use the same template for every range, all departments
    // included.
    if (selection.calls == Rep408Calls::Detailed) return QStringLiteral("Rep408-3");
    return selection.range == Rep408Range::AllDepartments ? QStringLiteral("Rep408-2")
                                                          : QStringLiteral("Rep408-1");
}

ReportVariables rep408DetailedVariables(const TSetupDataRec& settings, bool showLocal) {
    ReportVariables variables;
    const QString* tails[] = {&settings.InvTail1, &settings.InvTail2, &settings.InvTail3};
    for (int i = 0; i < 3; ++i)
        if (!tails[i]->trimmed().isEmpty())
            variables.insert(QStringLiteral("T%1").arg(i + 1), *tails[i]);
    variables.insert(QStringLiteral("ShowLocal"), showLocal);
    variables.insert(QStringLiteral("PrintZeroCost"), settings.PrintZeroCost);
    variables.insert(QStringLiteral("ExtraName"), settings.ExtraName);
    return variables;
}

std::optional<QString> rep408ExtraNameTag(const TSetupDataRec& settings) {
    // No value differs from an empty one: with an extra-cost type set and ExtraName empty, the tag
    // becomes empty instead of keeping the template's text.
    if (settings.ExtraCostType == 0) return std::nullopt;
    return settings.ExtraName;
}

qint32 rep409Validation(const Rep409Selection& selection) {
    if (!selection.allExtensions) {
        const QString first = selection.extFrom.trimmed();
        const QString second = selection.extTo.trimmed();
        // The joined text is tested as one number: "100" and "199" give "100199", which passes,
        // while "10" and "-5" give "10-5", which fails although each box alone is a whole number.
        // The joined number must also fit in 32 bits. An empty second box is allowed and means a
        // single extension.
        if (first.isEmpty() || !wholeNumber(first) || !wholeNumber(first + second) ||
            (!second.isEmpty() && !wholeNumber(second)))
            return kRep409BadExtensions;
    }
    if (selection.dateRange && (!selection.from.isValid() || !selection.to.isValid()))
        return kRep409BadDate;
    return 0;
}

namespace {

// " ( (Call_Type=a) OR (Call_Type=b) ) "; empty when no call type is ticked.
QString callTypesCondition(const Rep409Selection& selection) {
    QStringList types;
    // With Incoming and Local ticked, this yields (Call_Type=1) and (Call_Type=3). The outer
    // parentheses added below keep the OR group whole once And conditions follow.
    for (int i = 0; i < 5; ++i)
        if (selection.callTypes[i]) types << QStringLiteral("(Call_Type=%1)").arg(i + 1);
    if (types.isEmpty()) return {};
    return QStringLiteral(" ( ") + types.join(QStringLiteral(" OR ")) + QStringLiteral(" ) ");
}

QString periodCondition(const Rep409Selection& selection) {
    if (!selection.dateRange) return {};
    // Compares Call_date itself with date-time literals instead of converting it to a day number,
    // so the upper bound needs the time 23:59:59 to take in calls made during the last day.
    return QStringLiteral("(Call_date Between ") + dateTimeLiteral(selection.from, "00:00:00") +
           QStringLiteral(" And ") + dateTimeLiteral(selection.to, "23:59:59") +
           QStringLiteral(" )");
}

}  // namespace

QString rep409Conditions(const Rep409Selection& selection) {
    QStringList conditions;
    if (const QString types = callTypesCondition(selection); !types.isEmpty()) conditions << types;
    if (!selection.allExtensions) {
        // After validation the first box always holds a number. The second is empty text for a
        // single extension, and that branch does not use it. The "0" fallbacks only keep the SQL
        // well formed for an unchecked selection.
        const std::optional<QString> first = wholeNumber(selection.extFrom);
        const std::optional<QString> second = wholeNumber(selection.extTo);
        if (selection.extTo.trimmed().isEmpty())
            conditions << QStringLiteral("Ext =") + first.value_or(QStringLiteral("0"));
        else
            conditions << QStringLiteral("(Ext Between ") + first.value_or(QStringLiteral("0")) +
                              QStringLiteral(" And ") + second.value_or(QStringLiteral("0")) + u')';
    }
    if (const QString period = periodCondition(selection); !period.isEmpty()) conditions << period;
    // As this condition is always present, the list is never empty and the "where " in rep409Sql
    // always has something after it.
    conditions << QStringLiteral("(Duration > 0)");
    return joinedConditions(conditions);
}

Result<QString> rep409Sql(const Rep409Selection& selection, Language language) {
    if (const qint32 message = rep409Validation(selection))
        return Result<QString>::failure(screenText(kRep409Texts, message, language));
    return QStringLiteral("Select DISTINCT Ext From Calls where ") + rep409Conditions(selection) +
           QStringLiteral(" Order By Ext");
}

QString rep409DurCriteria(const Rep409Selection& selection, qint32 ext) {
    // The extension comes first and is always there, so the criteria are never empty. The Duration
    // > 0 test of rep409Conditions is left out because a zero duration adds nothing to a sum.
    QStringList criteria{QStringLiteral("Ext=") + QString::number(ext)};
    if (const QString types = callTypesCondition(selection); !types.isEmpty()) criteria << types;
    if (const QString period = periodCondition(selection); !period.isEmpty()) criteria << period;
    return joinedConditions(criteria);
}

qint64 roundedHours(qint64 seconds) {
    const qint64 hours = seconds / 3600;
    // Whole hours are split off first and only the remainder decides: 5400 s is 1 hour with 1800
    // left and stays 1, while 5401 s becomes 2.
    return seconds % 3600 > 1800 ? hours + 1 : hours;
}

Result<qint64> rep409Dur(DataAccess& data, const Rep409Selection& selection, qint32 ext) {
    // Runs one query per call, so a report asks once for each listed extension. The selection is
    // not validated here; with dateRange set, its dates must already be valid.
    const Result<QVariant> sum = data.DSum(QStringLiteral("Calls"), QStringLiteral("Duration"),
                                           rep409DurCriteria(selection, ext));
    if (!sum) return Result<qint64>::failure(sum.error());
    // A sum over no rows is null, which is different from a failed query and counts as 0 hours.
    return roundedHours(sum->isNull() ? 0 : sum->toLongLong());
}

QString rep409Title(const Rep409Selection& selection, Language language, const QString& fromText,
                    const QString& toText) {
    QStringList ticked, all;
    for (int i = 0; i < 5; ++i) {
        // Relies on the five text ids from kRep409Incoming on being consecutive and in the order
        // of callTypes; an id inserted between them would shift the names.
        const QString name = screenText(kRep409Texts, kRep409Incoming + i, language);
        all << name;
        if (selection.callTypes[i]) ticked << name;
    }
    const QString names = ticked.isEmpty() ? all.join(u'\\') : ticked.join(u'/');
    const QString period = selection.dateRange ? screenText(kRep409Texts, kRep409RateIn, language) +
                                                     fromText + QStringLiteral("  --  ") + toText
                                               : QString();
    QString title = screenText(kRep409Texts, kRep409RateTitle, language);
    // Local ticked with the dates 1/3 and 31/3 gives "Rate for Local Calls In 1/3  --  31/3" in
    // English. The names go in first, and the period is put in last, so a "#" in a date text would
    // not be replaced.
    return title.replace(u'#', names).replace(u'@', period);
}

}  // namespace quorvane
