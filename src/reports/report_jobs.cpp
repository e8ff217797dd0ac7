// The catalogue's jobs.
#include "report_jobs.h"

#include "report_export.h"
#include "report_painter.h"
#include "report_template.h"

#include "common/number_format.h"
#include "tariff/costing.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace quorvane {

namespace {

using JobResult = Result<ReportJob>;

QString caption(std::span<const ScreenText> texts, qint32 id, Language language) {
    return screenText(texts, id, language);
}

// What the lambdas of a job keep: the settings and the costing engine made on them (the engine
// reads the rules once and keeps the key groups it looked up).
struct JobState {
    explicit JobState(const ReportContext& context)
        : settings(context.settings), engine(*context.data, settings, context.language) {}
    // Declared before engine, as members are initialised in this order and the engine is built
    // from this copy, not from the context's own settings.
    TSetupDataRec settings;
    CostingEngine engine;
};

// Starts a job with what the reports share: variables, date form and numeric fields. A variable
// that a job inserts later under the same name replaces the one set here.
ReportJob baseJob(const ReportContext& context, const QString& templateName, const QString& title) {
    ReportJob job;
    job.templateName = templateName;
    job.title = title;
    job.source.variables = reportCommonVariables(context.settings);
    job.source.variables.insert(QStringLiteral("Title"), title);
    job.source.variables.insert(QStringLiteral("PrintDate"),
                                context.dateText(QDate::currentDate()));
    // The same fallbacks as in ReportContext::dateText, so that dates formatted by the layout and
    // dates put into variables as text have one form; change both together. Of a longer separator
    // the first character counts.
    job.source.dateFormat = context.settings.DateFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy")
                                                                  : context.settings.DateFormat;
    job.source.dateSeparator =
        context.settings.DateSeparator.isEmpty() ? u'/' : context.settings.DateSeparator.at(0);
    // One list serves the jobs, so it names fields that a given dataset may lack. The Inv_ names
    // are invoice fields as rep408Job renames them; rep409Job adds its own Dur.
    job.source.numericFields = {"Cost",
                                "Tariff",
                                "Cost_a",
                                "Cost_b",
                                "Cost_c",
                                "Amount",
                                "C3",
                                "C4",
                                "C5",
                                "CallCost",
                                "Total_cost",
                                "Extra_cost",
                                "Inv_Cost",
                                "Inv_Total_cost",
                                "Inv_Extra_cost"};
    return job;
}

Result<DataSet> open(const ReportContext& context, const char* provider, const QString& sql) {
    // A context without data gives a failure here, which QV_OPEN passes on as the job's own.
    if (!context.data) return Result<DataSet>::failure(QStringLiteral("Not connected."));
    return context.data->openDataSet(QString::fromLatin1(provider), sql);
}

// Key -> name in the language (Name_a, Name_e) of the rows of sql.
Result<QHash<int, QString>> namesOf(const ReportContext& context, const char* provider,
                                    const QString& sql, QStringView keyField) {
    const Result<DataSet> rows = open(context, provider, sql);
    if (!rows) return Result<QHash<int, QString>>::failure(rows.error());
    QHash<int, QString> names;
    const QString field =
        context.language == Language::Arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
    // A key that occurs twice keeps the name of its last row, and a key that isn't a number is
    // stored as 0. The jobs look names up with value(), so a missing key gives an empty name.
    for (int r = 0; r < rows->rowCount(); ++r)
        names.insert(rows->value(r, keyField).toInt(), rows->value(r, field).toString());
    return names;
}

// Item_id -> name of a code list; Ext -> user name.
Result<QHash<int, QString>> listNames(const ReportContext& context, int listId) {
    // As the jobs below use them, list 1 holds types, 2 groups, 3 cost types and 4 departments.
    return namesOf(context, "ReportLists", codeListSql(listId), u"Item_id");
}
Result<QHash<int, QString>> userNames(const ReportContext& context) {
    return namesOf(context, "ReportUsers", extensionListSql(), u"Ext");
}

// A row's name in the language from a pair of fields ending in A and E (TypeNameA, TypeNameE).
QString pairName(const DataSet& rows, int row, const QString& stem, Language language) {
    // An empty Arabic name falls back to the E field; the E field has no fallback of its own.
    const QString a = rows.value(row, stem + u'A').toString();
    const QString e = rows.value(row, stem + u'E').toString();
    return language == Language::Arabic && !a.isEmpty() ? a : e;
}

// A job's rows fail as a whole when their dataset fails.
#define QV_OPEN(var, provider, sql)                                   \
    Result<DataSet> var##Result = open(context, provider, sql);       \
    if (!var##Result) return JobResult::failure(var##Result.error()); \
    DataSet var = std::move(var##Result.value())

// Like QV_OPEN, this returns from the function around it, so it fits functions that return
// JobResult. Both expand to several statements, so they can't be the body of an if without braces,
// and both declare a second variable, var with Result added, so a name serves once in a scope.
#define QV_NAMES(var, expr)                                           \
    Result<QHash<int, QString>> var##Result = expr;                   \
    if (!var##Result) return JobResult::failure(var##Result.error()); \
    const QHash<int, QString> var = var##Result.value()

// The calculated fields of calls: DurStr, the cost of the call now, and the names.
struct CallNames {
    QHash<int, QString> types;
    QHash<int, QString> users;
};

}  // namespace

QString ReportContext::dateText(const QDate& date) const {
    const QString format =
        settings.DateFormat.isEmpty() ? QStringLiteral("dd/mm/yyyy") : settings.DateFormat;
    const QChar separator = settings.DateSeparator.isEmpty() ? u'/' : settings.DateSeparator.at(0);
    return formatDateNumber(dateNumber(date), format, separator);
}

// ---- Rep400 .. Rep403: the directories ----

JobResult rep400Job(const ReportContext& context, const Rep400Selection& selection) {
    // The pattern of most jobs here: open the rows, read the name lists, move the rows into the
    // job, then set calculate over them. A failed query returns at once, so no half-filled job
    // leaves the function.
    ReportJob job = baseJob(context, QStringLiteral("Rep400"),
                            caption(kRep400Texts, kRep400Caption, context.language));
    QV_OPEN(rows, kRep400DataSet, rep400Sql(selection));
    QV_NAMES(types, listNames(context, 1));
    QV_NAMES(groups, listNames(context, 2));
    QV_NAMES(costTypes, listNames(context, 3));
    // Moved before the lambda below is made, because the lambda captures job.source.rows, which is
    // empty until now.
    job.source.rows = std::move(rows);
    job.source.calculatedFields = {"TypeName", "GroupName", "CostTypeName"};
    // keys is a copy of the dataset. A reference would point into this function's local job, which
    // is gone when the layout calls calculate.
    job.source.calculate = [types, groups, costTypes,
                            keys = job.source.rows](int row) -> Result<QVariantList> {
        // The values stand in the order of calculatedFields, so a field added to one list has to
        // be added to the other at the same place.
        return QVariantList{types.value(keys.value(row, u"Key_Type").toInt()),
                            groups.value(keys.value(row, u"Group_id").toInt()),
                            costTypes.value(keys.value(row, u"Cost_Type").toInt())};
    };
    return job;
}

JobResult rep401Job(const ReportContext& context, Rep401Sort sort) {
    ReportJob job = baseJob(context, QStringLiteral("Rep401"),
                            caption(kRep401Texts, kRep401Caption, context.language));
    QV_OPEN(rows, kRep401DataSet, rep401Sql(sort));
    job.source.rows = std::move(rows);
    return job;
}

JobResult rep402Job(const ReportContext& context) {
    ReportJob job = baseJob(context, QStringLiteral("Rep402"),
                            caption(kRep402Texts, kRep402Caption, context.language).trimmed());
    QV_OPEN(rows, kRep402DataSet, rep402Sql(context.language));
    job.source.rows = std::move(rows);
    return job;
}

JobResult rep403Job(const ReportContext& context, Rep403Sort sort) {
    ReportJob job = baseJob(context, QStringLiteral("Rep403"),
                            caption(kRep403Texts, kRep403Caption, context.language));
    QV_OPEN(rows, kRep403DataSet, rep403Sql(sort));
    QV_NAMES(departments, listNames(context, 4));
    job.source.rows = std::move(rows);
    job.source.calculatedFields = {"DepName"};
    job.source.calculate = [departments,
                            extensions = job.source.rows](int row) -> Result<QVariantList> {
        // A null Dep_id reads as 0, and a department missing from the list gives numberedName an
        // empty name.
        const int dep = extensions.value(row, u"Dep_id").toInt();
        return QVariantList{numberedName(dep, departments.value(dep))};
    };
    return job;
}

// ---- Rep404: the calls of a day ----

JobResult rep404Job(const ReportContext& context, const QDate& day, bool browsed) {
    ReportJob job = baseJob(context, QStringLiteral("Rep404"),
                            caption(kRep404Texts, kRep404Caption, context.language));
    // browsed changes the query and nothing else, so both queries have to supply the fields read
    // below: Duration, Call_type and Ext.
    QV_OPEN(rows, kRep404DataSet, browsed ? rep404BrowsedDaySql(day) : rep404Sql(day));
    QV_NAMES(types, listNames(context, 1));
    QV_NAMES(users, userNames(context));
    const QString dayText = context.dateText(day);
    job.source.variables.insert(QStringLiteral("Day"), dayText);
    // Computed while rows still holds the dataset; the next line moves it away.
    const std::array<QString, 5> durations = rep404DurationTags(rows);
    job.source.rows = std::move(rows);
    job.source.calculatedFields = {"DurStr", "TypeName", "UserName"};
    job.source.calculate = [types, users,
                            calls = job.source.rows](int row) -> Result<QVariantList> {
        return QVariantList{durationText(calls.value(row, u"Duration").toLongLong()),
                            types.value(calls.value(row, u"Call_type").toInt()),
                            users.value(calls.value(row, u"Ext").toInt())};
    };
    // Fills the template's tagged texts: 200 gets the day put into its title, 201 to 205 take the
    // five duration texts in turn, so 203 prints durations[2], and other tags keep the template's
    // text.
    job.source.fillTag = [durations, dayText](int tag, const QString& text, const QString&, int) {
        if (tag == 200) return rep404Title(text, dayText);
        if (tag >= 201 && tag <= 205) return durations[tag - 201];
        return text;
    };
    return job;
}

// ---- Rep405: the query builder ----

JobResult rep405Job(const ReportContext& context, const CallsQueryCriteria& criteria,
                    const CallsQueryNames& names) {
    // Checked before a query runs. A result other than 0 is the number of a message, which is
    // given in the context's language.
    if (const int message = validateCallsQuery(criteria); message != 0)
        return JobResult::failure(screenText(kCallsQueryTexts, message, context.language));
    // Grouping decides two things that have to agree: the template chosen here and the condition
    // set below for its band GroupHeader1.
    const bool grouped = callsQueryGrouped(criteria);
    ReportJob job = baseJob(context, callsQueryTemplate(grouped),
                            screenText(kCallsQueryCaptions, kCaptionQueryScreen, context.language));
    QV_OPEN(rows, kCallsQueryDataSet, callsQuerySql(criteria, context.language));
    job.source.rows = std::move(rows);
    const QString criteriaText = callsQueryCriteriaText(criteria, context.language, names);
    job.source.variables.insert(QStringLiteral("Criteria"), criteriaText);
    // printCriteria shows or hides the band; the text itself is supplied either way, as a variable
    // and through tag 900.
    job.source.bandVisible.insert(QStringLiteral("Cri"), criteria.printCriteria);
    if (grouped)
        job.source.groupConditions.insert(QStringLiteral("GroupHeader1"),
                                          callsQueryGroupCondition(criteria.sort));
    // Shared, so copies of the calculate function work on one engine and keep what it has looked
    // up. Made after QV_OPEN, which has already failed if context.data is null.
    auto state = std::make_shared<JobState>(context);
    const Language language = context.language;
    job.source.calculatedFields = {"DurStr", "Cost",     "C3",      "C4",
                                   "C5",     "TypeName", "KeyName", "UserName"};
    job.source.calculate = [state, language,
                            calls = job.source.rows](int row) -> Result<QVariantList> {
        // The cost is worked out when the row is asked for, and a failure is passed up as an
        // error, so it can't be mistaken for a cost of 0.
        const Result<CallsQueryRowValues> v = callsQueryRowValues(state->engine, calls, row);
        if (!v) return Result<QVariantList>::failure(v.error());
        return QVariantList{v->durStr,
                            v->cost.toString(),
                            v->c3.toString(),
                            v->c4.toString(),
                            v->c5.toString(),
                            pairName(calls, row, QStringLiteral("TypeName"), language),
                            pairName(calls, row, QStringLiteral("KeyName"), language),
                            pairName(calls, row, QStringLiteral("UserName"), language)};
    };
    const bool printZeroCost = context.settings.PrintZeroCost;
    job.source.printed = [printZeroCost](int, const QVariantList& values) {
        // Index 1 is Cost in calculatedFields, so Cost must keep its place there. Its text was
        // written by Money::toString in calculate, which is what value() relies on when it takes
        // the parsed amount without a test.
        return callsQueryRowPrinted(Money::parse(values.value(1).toString()).value(),
                                    printZeroCost);
    };
    job.source.fillTag = [criteriaText](int tag, const QString& text, const QString&, int) {
        return tag == 900 ? criteriaText : text;
    };
    return job;
}

// ---- Rep406: extensions not billed ----

JobResult rep406Job(const ReportContext& context, const Rep406Selection& selection) {
    // onlyTotals chooses the template here and the query and dataset name below; the three belong
    // together, for extension rows or for call rows.
    ReportJob job = baseJob(context, rep406Template(selection.onlyTotals),
                            caption(kRep406Texts, kRep406Caption, context.language));
    auto state = std::make_shared<JobState>(context);
    // Goes to rep406Totals and to printed below, so the totals and the printed calls are given the
    // same setting.
    const bool printZeroCost = context.settings.PrintZeroCost;
    QV_OPEN(totalsRows, kRep406TotalsDataSet, rep406TotalsSql(selection.from, selection.to));
    // The totals are worked out before the layout, from a query of their own, so a tag can be
    // answered for whichever extension is at hand with no adding up while printing.
    Result<std::vector<ExtensionTotals>> totals =
        rep406Totals(state->engine, totalsRows, printZeroCost);
    if (!totals) return JobResult::failure(totals.error());
    const auto perExtension =
        std::make_shared<std::vector<ExtensionTotals>>(std::move(totals.value()));
    const QString sql = selection.onlyTotals
                            ? rep406ExtensionsSql(selection.from, selection.to, context.language)
                            : rep406CallsSql(selection.from, selection.to, context.language);
    // A named variable, because constData() below points into these bytes.
    const QByteArray provider = rep406DataSet(selection.onlyTotals).toLatin1();
    QV_OPEN(rows, provider.constData(), sql);
    job.source.rows = std::move(rows);
    const QString fromText = context.dateText(selection.from);
    const QString toText = context.dateText(selection.to);
    job.source.variables.insert(QStringLiteral("FromDate"), fromText);
    job.source.variables.insert(QStringLiteral("ToDate"), toText);
    // With onlyTotals the job has no calculated fields and no row filter; its figures come through
    // the tags.
    if (!selection.onlyTotals) {
        job.source.calculatedFields = {"DurStr", "Cost"};
        job.source.calculate = [state, calls = job.source.rows](int row) -> Result<QVariantList> {
            const Result<Money> cost = storedCallCost(state->engine, calls, row);
            if (!cost) return Result<QVariantList>::failure(cost.error());
            return QVariantList{durationText(calls.value(row, u"Duration").toLongLong()),
                                cost->toString()};
        };
        job.source.printed = [printZeroCost](int, const QVariantList& values) {
            return printsDetailRow(Money::parse(values.value(1).toString()).value(), printZeroCost);
        };
    }
    const qint32 rounding = context.settings.Rounding;
    job.source.fillTag = [perExtension, rounding, fromText, toText, rows = job.source.rows](
                             int tag, const QString& text, const QString&, int row) {
        if (tag == 200) return rep406Title(text, fromText, toText);
        // The tags of one extension's totals, found by the Ext of the row at hand. A negative row
        // has no Ext to look up, so the template's text stays.
        if ((tag >= 201 && tag <= 205) || (tag >= 211 && tag <= 215) || tag == 220) {
            if (row < 0) return text;
            const ExtensionTotals* t =
                findExtensionTotals(*perExtension, rows.value(row, u"Ext").toInt());
            return rep406ExtensionTags(t, rounding).value(tag);
        }
        return text;
    };
    return job;
}

// ---- Rep407: one invoice ----

namespace {

// The calls of one invoice with DurStr, TypeName and KeyName.
void addInvoiceCallFields(ReportJob& job, Language language) {
    // Call this after job.source.rows is set, since the lambda copies the rows as they are at that
    // moment. It serves rep407Job and the detailed form of rep408Job, whose rows keep the call
    // fields under their own names beside the Inv_ ones.
    job.source.calculatedFields = {"DurStr", "TypeName", "KeyName"};
    job.source.calculate = [language, calls = job.source.rows](int row) -> Result<QVariantList> {
        // In a row of an invoice without calls Duration is an invalid value and reads as 0.
        return QVariantList{durationText(calls.value(row, u"Duration").toLongLong()),
                            pairName(calls, row, QStringLiteral("TypeName"), language),
                            pairName(calls, row, QStringLiteral("KeyName"), language)};
    };
}

}  // namespace

JobResult rep407Job(const ReportContext& context, qint64 invoiceId, bool showLocal) {
    ReportJob job = baseJob(context, QStringLiteral("Rep407"),
                            context.language == Language::Arabic ? QStringLiteral("فاتورة")
                                                                 : QStringLiteral("Invoice"));
    QV_OPEN(
        invoice, "Rep_407db1",
        QStringLiteral("Select * From Invoices Where Invoice_id=") + QString::number(invoiceId));
    // An unknown number ends here, since value(0, field) below needs a row.
    if (invoice.rowCount() == 0)
        return JobResult::failure(context.language == Language::Arabic
                                      ? QStringLiteral("رقم الفاتورة غير صحيح.")
                                      : QStringLiteral("Incorrect invoice number."));
    // The invoice's one row is spread over variables, so Invoice_id is read as inv.Invoice_id, and
    // the job's rows are left for the calls.
    for (const QString& field : invoice.fields)
        job.source.variables.insert(QStringLiteral("inv.") + field, invoice.value(0, field));
    // The same query as in the detailed Rep408, so an invoice lists the same calls in both.
    QV_OPEN(calls, "Rep_407db2", rep408CallsSql(invoiceId));
    job.source.rows = std::move(calls);
    job.source.variables.insert(QStringLiteral("ShowLocal"), showLocal);
    job.source.variables.insert(QStringLiteral("PrintZeroCost"), context.settings.PrintZeroCost);
    addInvoiceCallFields(job, context.language);
    const TSetupDataRec& s = context.settings;
    // The colon is joined to the name here, so without an extra cost the label is wholly empty and
    // not a lone colon.
    const QString extra = s.ExtraCostType != 0 ? s.ExtraName + u':' : QString();
    const QStringList tails{s.InvTail1, s.InvTail2, s.InvTail3};
    job.source.fillTag = [extra, tails](int tag, const QString& text, const QString&, int) {
        if (tag == 200) return extra;
        // Tag 211, for example, takes tails.value(1), which is InvTail2.
        if (tag >= 210 && tag <= 212) return tails.value(tag - 210).trimmed();
        return text;
    };
    return job;
}

// ---- Rep408: invoices ----

JobResult rep408Job(const ReportContext& context, const Rep408Selection& selection) {
    const Result<QString> where = rep408WhereClause(selection, context.language);
    if (!where) return JobResult::failure(where.error());
    ReportJob job = baseJob(context, rep408Template(selection),
                            caption(kRep408Texts, kRep408Caption, context.language));
    QV_OPEN(invoices, kRep408InvoicesDataSet, rep408InvoicesSql(*where));
    const std::optional<QString> extra = rep408ExtraNameTag(context.settings);
    // An unset extra leaves the template's text of tag 200 in place; one that is set but empty
    // clears it.
    job.source.fillTag = [extra](int tag, const QString& text, const QString&, int) {
        return tag == 200 && extra ? *extra : text;
    };
    // Totals keeps one row per invoice and returns from this block; what follows builds the rows
    // of the detailed form.
    if (selection.calls == Rep408Calls::Totals) {
        QV_NAMES(departments, listNames(context, 4));
        QV_NAMES(users, userNames(context));
        job.source.rows = std::move(invoices);
        job.source.calculatedFields = {"DepName", "ExtName"};
        job.source.calculate = [departments, users,
                                rows = job.source.rows](int row) -> Result<QVariantList> {
            const int dep = rows.value(row, u"Dep_id").toInt();
            return QVariantList{numberedName(dep, departments.value(dep)),
                                users.value(rows.value(row, u"Ext").toInt())};
        };
        return job;
    }
    // Detailed: each invoice's calls, the invoice's fields beside each call as Inv_<field>; an
    // invoice without calls keeps one row with no call.
    const ReportVariables variables =
        rep408DetailedVariables(context.settings, selection.showLocal);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        job.source.variables.insert(it.key(), it.value());
    DataSet rows;
    // The prefix keeps the invoice's fields apart from call fields of the same name, such as Cost;
    // numericFields in baseJob lists names with this prefix.
    for (const QString& f : invoices.fields) rows.fields << QStringLiteral("Inv_") + f;
    QStringList callFields;
    for (int i = 0; i < invoices.rowCount(); ++i) {
        const qint64 id = invoices.value(i, u"Invoice_id").toLongLong();
        // One query per invoice; a failure in one of them fails the whole job, whatever rows were
        // gathered before it.
        QV_OPEN(calls, kRep408CallsDataSet, rep408CallsSql(id));
        // The call columns are fixed by the first result that brings field names. Later calls are
        // read by those names, not by position, so the columns line up.
        if (callFields.isEmpty() && !calls.fields.isEmpty()) {
            callFields = calls.fields;
            rows.fields += callFields;
        }
        const QVariantList invoiceValues = invoices.rows[i];
        if (calls.rowCount() == 0) {
            QVariantList row = invoiceValues;
            // Adds invalid values for the call's columns: with 4 invoice fields and 3 call fields
            // the row grows from 4 to 7.
            row.resize(invoices.fields.size() + callFields.size());
            rows.rows.append(row);
        }
        for (int c = 0; c < calls.rowCount(); ++c) {
            QVariantList row = invoiceValues;
            for (const QString& f : callFields) row.append(calls.value(c, f));
            rows.rows.append(std::move(row));
        }
    }
    // Rows added before the call columns were known are shorter than the rest. With the widths
    // above, such a row has 4 values and gets its 3 missing ones here.
    for (QVariantList& row : rows.rows) row.resize(rows.fields.size());
    job.source.rows = std::move(rows);
    addInvoiceCallFields(job, context.language);
    return job;
}

// ---- Rep409: usage rate ----

JobResult rep409Job(const ReportContext& context, const Rep409Selection& selection) {
    const Result<QString> sql = rep409Sql(selection, context.language);
    if (!sql) return JobResult::failure(sql.error());
    ReportJob job = baseJob(context, QStringLiteral("Rep409"),
                            caption(kRep409Texts, kRep409Caption, context.language));
    QV_OPEN(rows, kRep409DataSet, *sql);
    QV_NAMES(users, userNames(context));
    // Dur is one sum per extension, read here so the layout needs no server.
    QList<qint64> hours;
    for (int r = 0; r < rows.rowCount(); ++r) {
        // One more query for each extension row. hours is filled in row order and later read by
        // row number, so the rows must not be sorted or thinned out in between.
        const Result<qint64> dur =
            rep409Dur(*context.data, selection, rows.value(r, u"Ext").toInt());
        if (!dur) return JobResult::failure(dur.error());
        hours.append(*dur);
    }
    job.source.rows = std::move(rows);
    job.source.variables.insert(
        QStringLiteral("MemH"),
        rep409Title(selection, context.language, context.dateText(selection.from),
                    context.dateText(selection.to)));
    job.source.calculatedFields = {"Dur", "UserName"};
    job.source.numericFields << QStringLiteral("Dur");
    job.source.calculate = [hours, users, exts = job.source.rows](int row) -> Result<QVariantList> {
        return QVariantList{hours.value(row), users.value(exts.value(row, u"Ext").toInt())};
    };
    return job;
}

// ---- Rep120: the cost query ----

QString costQuerySql(int ext, bool period, int from, int to) {
    // from and to are dates as yyyymmdd numbers, the form that CONVERT gives with style 112, so
    // March 2026 is 20260301 to 20260331, both days included. Without period they aren't used.
    QString condition = QStringLiteral("(Ext = ") + QString::number(ext) + u')';
    if (period)
        condition = QStringLiteral("( (CAST (CONVERT(varchar,Call_date,112) as INT )) Between ") +
                    QString::number(from) + QStringLiteral(" And ") + QString::number(to) +
                    QStringLiteral(")  And ") + condition;
    // Leaves out calls that stand on an invoice; an Invoice_id of 0 counts as none, the same as
    // Null.
    condition += QStringLiteral(" And ((Invoice_id Is Null) Or (Invoice_id=0))");
    return QStringLiteral("Select * From Calls Where ") + condition +
           QStringLiteral(" Order by Call_date,Call_time");
}

JobResult rep120Job(const ReportContext& context, int ext, bool period, int from, int to,
                    bool showLocal) {
    ReportJob job =
        baseJob(context, QStringLiteral("Rep120"),
                context.language == Language::Arabic ? QStringLiteral("الإستعلام عن التكلفة")
                                                     : QStringLiteral("Cost Query"));
    QV_OPEN(rows, "Cost_Info", costQuerySql(ext, period, from, to));
    QV_NAMES(types, listNames(context, 1));
    QV_NAMES(users, userNames(context));
    job.source.rows = std::move(rows);
    job.source.variables.insert(QStringLiteral("ShowLocal"), showLocal);
    job.source.variables.insert(QStringLiteral("Ext"), ext);
    job.source.variables.insert(QStringLiteral("ExtName"), users.value(ext));
    // Without a period from and to have no meaning, so the two variables aren't set at all.
    if (period) {
        job.source.variables.insert(QStringLiteral("FromDate"),
                                    context.dateText(dateFromNumber(from)));
        job.source.variables.insert(QStringLiteral("ToDate"), context.dateText(dateFromNumber(to)));
    }
    auto state = std::make_shared<JobState>(context);
    job.source.calculatedFields = {"DurStr", "CallCost", "TypeName"};
    job.source.calculate = [state, types,
                            calls = job.source.rows](int row) -> Result<QVariantList> {
        const Result<Money> cost = storedCallCost(state->engine, calls, row);
        if (!cost) return Result<QVariantList>::failure(cost.error());
        return QVariantList{durationText(calls.value(row, u"Duration").toLongLong()),
                            cost->toString(), types.value(calls.value(row, u"Call_type").toInt())};
    };
    const QString extra =
        context.settings.ExtraCostType != 0 ? context.settings.ExtraName : QString();
    // Tag 200 is replaced even when extra is empty, which blanks it when no extra cost is set. No
    // colon is added here, unlike in Rep407.
    job.source.fillTag = [extra](int tag, const QString& text, const QString&, int) {
        return tag == 200 ? extra : text;
    };
    return job;
}

// ---- the user log ----

JobResult userLogJob(const ReportContext& context, int userId, int from, int to) {
    ReportJob job = baseJob(context, QStringLiteral("UserLog"),
                            context.language == Language::Arabic ? QStringLiteral("سجل المستخدم")
                                                                 : QStringLiteral("User Log"));
    // Makes loadJobTemplate search with findPrefixedReportTemplate instead of findReportTemplate.
    job.prefixedTemplate = true;
    // The inner join drops log rows whose user has no row in secUsers.
    QString sql = QStringLiteral(
                      "Select secLog.Log_date, secLog.Log_time, secLog.User_id, secLog.OP_Remarks, "
                      "secLog.Sec_ID, secUsers.User_name From secLog Inner Join secUsers On "
                      "secLog.User_id = secUsers.User_ID Where (secLog.User_id = ") +
                  QString::number(userId) + u')';
    // A bound of 0 or less leaves that end open. Both bounds are inclusive, so equal values give a
    // single day.
    if (from > 0) sql += QStringLiteral(" And (secLog.Log_date >= ") + QString::number(from) + u')';
    if (to > 0) sql += QStringLiteral(" And (secLog.Log_date <= ") + QString::number(to) + u')';
    sql += QStringLiteral(" Order By secLog.Log_date, secLog.Log_time");
    QV_OPEN(rows, "UserLog", sql);
    job.source.rows = std::move(rows);
    // The rows are those of one user, so the first one tells the name; with an empty log the
    // variable stays unset.
    if (job.source.rows.rowCount() > 0)
        job.source.variables.insert(QStringLiteral("UserName"),
                                    job.source.rows.value(0, u"User_name"));
    // dateText needs the settings when the layout runs, by which time the caller's context may be
    // gone, so the lambda keeps a copy of its own.
    const ReportContext copy = context;
    job.source.calculatedFields = {"LogDate", "LogTime"};
    job.source.calculate = [copy, log = job.source.rows](int row) -> Result<QVariantList> {
        const int day = log.value(row, u"Log_date").toInt();
        // Hours and minutes in one number: 905 splits into 9 and 5 and prints as 09:05.
        const int time = log.value(row, u"Log_time").toInt();
        return QVariantList{copy.dateText(dateFromNumber(day)),
                            QStringLiteral("%1:%2")
                                .arg(time / 100, 2, 10, QLatin1Char('0'))
                                .arg(time % 100, 2, 10, QLatin1Char('0'))};
    };
    return job;
}

// ---- templates and files ----

Result<std::shared_ptr<ReportTemplate>> loadJobTemplate(const ReportJob& job, const QString& folder,
                                                        Language language) {
    using R = Result<std::shared_ptr<ReportTemplate>>;
    const QString extension = QString::fromLatin1(kReportTemplateSuffix);
    const QString path =
        job.prefixedTemplate
            ? findPrefixedReportTemplate(folder, job.templateName, language, extension)
            : findReportTemplate(folder, job.templateName, language, extension);
    // An empty path means that no template was found. One that is found but doesn't load gives the
    // same message with the loader's reason on a further line.
    if (path.isEmpty()) return R::failure(reportLoadError(folder, job.templateName, language));
    R loaded = loadReportTemplate(path);
    if (!loaded)
        return R::failure(reportLoadError(folder, job.templateName, language) + u'\n' +
                          loaded.error());
    return loaded;
}

Result<ReportDocument> prepareReport(const ReportJob& job, const QString& folder,
                                     Language language) {
    const Result<std::shared_ptr<ReportTemplate>> report = loadJobTemplate(job, folder, language);
    if (!report) return Result<ReportDocument>::failure(report.error());
    return layoutReport(**report, job.source);
}

Result<StreamedReport> writeJobFile(const ReportJob& job, const QString& folder, Language language,
                                    const QString& path) {
    using R = Result<StreamedReport>;
    // Lower case, so that .PDF counts as pdf. The template is loaded just for a PDF; other files
    // are made from the job's source alone, and writeReportTable chooses their format by the
    // extension of path.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"pdf") {
        const Result<std::shared_ptr<ReportTemplate>> report =
            loadJobTemplate(job, folder, language);
        if (!report) return R::failure(report.error());
        return writeReportPdf(**report, job.source, path, job.title);
    }
    const Result<ReportTable> table = reportTable(job.source);
    if (!table) return R::failure(table.error());
    if (const Status written = writeReportTable(*table, path, job.templateName); !written)
        return R::failure(written.error());
    return StreamedReport{static_cast<int>(table->rows.size()), 0};
}

QString reportsFolder() {
    // The variable wins and its folder isn't checked here, so a wrong one shows up later as a
    // template that can't be found. Set but empty counts as not set.
    const QString set = qEnvironmentVariable("QUORVANE_REPORTS_DIR");
    if (!set.isEmpty()) return set;
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = QDir(programDir).filePath(QStringLiteral("Reports"));
    if (QFileInfo(beside).isDir()) return beside;
    // For a program in /opt/app/bin this is /opt/app/share/quorvane/reports once cleanPath has
    // taken out the "..".
    const QString shared = QDir(programDir).filePath(QStringLiteral("../share/quorvane/reports"));
    if (QFileInfo(shared).isDir()) return QDir::cleanPath(shared);
    // Neither folder exists, so the path returned isn't there either, and the failure is reported
    // when a template is loaded.
    return beside;
}

}  // namespace quorvane
