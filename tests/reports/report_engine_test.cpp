// The report engine on small templates and datasets: expressions, template errors, the layout
// decisions (page breaks with repeated headers, page numbers, groups and their totals, band
// visibility, right-to-left placement, formats) read off the laid-out pages, the exports, and a
// PDF read back with pdftotext.
#include "reports/report_engine.h"
#include "reports/report_export.h"
#include "reports/report_painter.h"
#include "reports/report_template.h"

#include <QDateTime>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A scope of fixed names for expression tests.
class FixedScope : public ReportScope {
public:
    QHash<QString, ReportValue> values;
    // Keys are folded to lower case here, so entries of values must be inserted in lower case or
    // they are never found. An unknown name returns false and leaves value untouched, which is how
    // "[db.missing]" comes to print as empty text.
    bool lookup(const QString& name, ReportValue& value) const override {
        const auto it = values.constFind(name.toLower());
        if (it == values.cend()) return false;
        value = *it;
        return true;
    }
    // The index is ignored and 42 is the answer to all aggregates, so SUM can be tested without
    // rows: "[SUM(db.cost) #,0.00]" prints 42.00 whatever db.cost holds.
    ReportValue aggregate(int) const override { return Money::fromUnits(42); }
    QString dateText(const QDateTime& d) const override { return d.toString(u"dd/MM/yyyy"); }
    QString timeText(const QDateTime& d) const override { return d.toString(u"HH:mm"); }
};

TEST(ReportExpression, EvaluatesByTheRulesOfTemplates) {
    FixedScope scope;
    // A raw Money counts ten-thousandths: 12345 is 1.2345, printed as 1.23 under "#,0.00" and
    // negated to -1.2345.
    scope.values.insert("db.cost", Money::fromRaw(12345));
    // Held as text so that the leading zeros survive; the comparison with '0096612' must be one of
    // texts, not of numbers.
    scope.values.insert("db.phone", QStringLiteral("0096612"));
    scope.values.insert("showlocal", false);
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, hence 01:02:05 both from the
    // format and from the DURATION function.
    scope.values.insert("db.duration", Money::fromUnits(3725));
    scope.values.insert("db.call_date", QDateTime(QDate(2026, 3, 9), QTime(8, 5)));
    // Amounts and dates may also arrive as text. Here "2.5000" + 1 must add up to 3.5, while 'a' +
    // 'b' joins, and the date text must take the #date and #time formats like a real date.
    scope.values.insert("db.amounttext", QStringLiteral("2.5000"));
    scope.values.insert("db.datetext", QStringLiteral("2026-03-09 08:05:00"));
    // Each pair is a template and the text it must give. Among the edge cases: division by zero
    // gives 0, a doubled quote inside a string stands for one quote, and "[[" stands for a plain
    // bracket instead of opening an expression.
    const std::pair<const char*, const char*> cases[] = {
        {"[1 + 2 * 3]", "7"},
        {"[(1 + 2) * 3]", "9"},
        {"[10 / 4]", "2.5"},
        {"[10 / 0]", "0"},
        {"[-db.cost]", "-1.2345"},
        {"['a' + 'b']", "ab"},
        {"['it''s']", "it's"},
        {"[db.amounttext + 1]", "3.5"},
        {"[db.cost #,0.00]", "1.23"},
        {"Total: [SUM(db.cost) #,0.00] SAR", "Total: 42.00 SAR"},
        {"[db.duration #duration]", "01:02:05"},
        {"[DURATION(db.duration)]", "01:02:05"},
        {"[DATE(db.call_date)] [TIME(db.call_date)]", "09/03/2026 08:05"},
        {"[db.datetext #date] [db.datetext #time]", "09/03/2026 08:05"},
        {"[IIF(showlocal, 'yes', 'no')]", "no"},
        {"[IIF(not showlocal and db.cost > 1, 'big', 'small')]", "big"},
        {"[db.phone = '0096612']", "True"},
        {"[db.\"Phone\" = '0096612']", "True"},
        {"[db.cost >= 1.2345 or false]", "True"},
        {"[3 <> 3]", "False"},
        {"[db.missing]", ""},
        {"[FORMAT(1234.5, '#,0.00')]", "1,234.50"},
        {"[TRIM('  x ')]", "x"},
        {"[[literal]", "[literal]"},
        {"no expression", "no expression"},
    };
    for (const auto& [text, expected] : cases) {
        // Parsing collects the aggregates it meets into this list, so each template gets a new one
        // and nothing carries over from the case before.
        std::vector<ReportAggregate> aggregates;
        const Result<ReportTextTemplate> t =
            ReportTextTemplate::parse(QString::fromUtf8(text), aggregates);
        ASSERT_TRUE(t.ok()) << text << ": " << t.error().toStdString();
        EXPECT_EQ(t->evaluate(scope).toStdString(), std::string(expected)) << text;
    }
}

TEST(ReportExpression, RefusesWhatItCannotRead) {
    // The faults are an operand left out, an open parenthesis, an open string, an unknown
    // function, wrong arguments to SUM, COUNT and IIF, an empty expression, two values without an
    // operator, and a bracket that is not closed.
    const char* bad[] = {"[1 +]",      "[(1]",        "['open]", "[FOO(1)]", "[SUM()]",
                         "[COUNT(1)]", "[IIF(1, 2)]", "[]",      "[1 2]",    "[x"};
    for (const char* text : bad) {
        std::vector<ReportAggregate> aggregates;
        EXPECT_FALSE(ReportTextTemplate::parse(QString::fromUtf8(text), aggregates).ok()) << text;
        // A refused text must leave no entry behind, even where the fault lies inside an aggregate
        // as in "[SUM()]"; a leftover would belong to no expression.
        EXPECT_TRUE(aggregates.empty()) << text;
    }
}

// A template of page height pageHeight with the given bands (JSON array text).
QByteArray templateJson(const char* bands, double pageHeight = 100, const char* direction = "ltr") {
    // The height is filled in first, then direction and bands together in one arg call. That call
    // replaces both markers in a single pass, so a percent sign with a digit inside the bands text
    // is not taken for a marker. With 100 mm of width and 10 mm margins, the bands have 80 mm
    // across.
    return QStringLiteral(R"({"format": 1, "page": {"size": [100, %1], "margins": [10, 10, 10, 10]},
        "direction": "%2", "bands": %3})")
        .arg(pageHeight)
        .arg(QString::fromLatin1(direction), QString::fromUtf8(bands))
        .toUtf8();
}

std::shared_ptr<ReportTemplate> parsed(const QByteArray& json) {
    Result<std::shared_ptr<ReportTemplate>> t = parseReportTemplate(json, QStringLiteral("T"));
    // EXPECT is used because ASSERT needs a function returning void. After a parse error the
    // result is therefore null, and callers check it with ASSERT_TRUE before they use it.
    EXPECT_TRUE(t.ok()) << t.error().toStdString();
    return t ? *t : nullptr;
}

// Calls of three extensions: Ext, Cost (exact text as the client holds amounts), Duration.
DataSet calls(int count) {
    DataSet rows;
    rows.fields = {"Ext", "Cost", "Duration"};
    // Integer division gives three rows to an extension: calls(7) has 200 three times, 201 three
    // times and 202 once. Costs run 0.2500, 1.2500, 2.2500 and so on, durations 60, 120, 180
    // seconds. The expected totals below are worked out from these numbers, so a change here
    // changes them all.
    for (int i = 0; i < count; ++i)
        rows.rows.append({200 + i / 3, QStringLiteral("%1.2500").arg(i), 60 * (i + 1)});
    return rows;
}

// The texts of a page, in placing order, of the items of band (all bands when empty).
QStringList texts(const ReportDocument& doc, int page, const QString& band = {}) {
    // The page must exist, so tests check the number of pages first. Placed items of other kinds
    // than text are passed over.
    QStringList out;
    for (const PlacedItem& item : doc.pages.at(page).items)
        if (item.kind == ReportObject::Text && (band.isEmpty() || item.band == band))
            out << item.text;
    return out;
}

// The detail band has a name and is looked up by it; the other bands have none and are looked up
// by their kind, such as "pageHeader". The heights decide the page breaks expected in the tests
// that share this template.
const char kPagedBands[] = R"([
    {"kind": "pageHeader", "height": 10, "objects": [{"box": [0, 0, 80, 10], "text": "[FirmName]"}]},
    {"kind": "columnHeader", "height": 10, "objects": [{"box": [0, 0, 80, 10], "text": "Ext"}]},
    {"kind": "detail", "name": "MasterData", "height": 15,
     "objects": [{"box": [0, 0, 40, 15], "text": "[db.Ext]"}, {"box": [40, 0, 40, 15], "text": "[db.Cost]", "format": "#,0.00"}]},
    {"kind": "summary", "height": 10, "objects": [{"box": [0, 0, 80, 10], "text": "[COUNT()] calls, [SUM(db.Cost) #,0.00]"}]},
    {"kind": "pageFooter", "height": 10, "objects": [{"box": [0, 0, 80, 10], "text": "Page [Page] of [TotalPages]"}]}
])";

TEST(ReportLayout, BreaksPagesRepeatingHeadersAndNumbersThem) {
    // 100 mm paper, 10 mm margins: 80 mm, of which 20 of headers and 10 of footer leave 50 for
    // rows of 15 mm: three rows a page.
    const auto t = parsed(templateJson(kPagedBands));
    ASSERT_TRUE(t);
    ReportSource source;
    source.rows = calls(7);
    source.variables.insert(QStringLiteral("FirmName"), QStringLiteral("Acme"));
    const Result<ReportDocument> doc = layoutReport(*t, source);
    ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
    // Seven rows at three a page fill two pages and put one row on the third.
    ASSERT_EQ(doc->pages.size(), 3u);
    EXPECT_EQ(doc->rowsPrinted, 7);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(texts(*doc, p, "pageHeader"), QStringList{"Acme"}) << p;
        EXPECT_EQ(texts(*doc, p, "columnHeader"), QStringList{"Ext"}) << p;
        EXPECT_EQ(texts(*doc, p, "pageFooter"),
                  QStringList{QStringLiteral("Page %1 of 3").arg(p + 1)});
        // The footer sits at the foot of the page.
        for (const PlacedItem& item : doc->pages[p].items) {
            if (item.band == u"pageFooter") {
                // 100 mm of paper less the 10 mm bottom margin and the 10 mm footer gives 80.
                // Places are thus counted from the edge of the paper, not from the margin, and the
                // last page has its footer there too although its rows end higher.
                EXPECT_DOUBLE_EQ(item.rect.top(), 80);
            }
        }
    }
    // Items come row by row and, within a row, in the order of the band's objects: extension, then
    // cost.
    EXPECT_EQ(texts(*doc, 0, "MasterData"),
              (QStringList{"200", "0.25", "200", "1.25", "200", "2.25"}));
    // Row 6 is alone here: 200 + 6 / 3 is 202, and its cost is 6.25.
    EXPECT_EQ(texts(*doc, 2, "MasterData"), (QStringList{"202", "6.25"}));
    // The summary fits under the last row: 7 calls, 0.25 + 1.25 + ... + 6.25.
    EXPECT_EQ(texts(*doc, 2, "summary"), QStringList{"7 calls, 22.75"});
}

TEST(ReportLayout, StreamingHandsTheSamePagesOneAtATime) {
    const auto t = parsed(templateJson(kPagedBands));
    ASSERT_TRUE(t);
    ReportSource source;
    // FirmName is left unset here. That does not matter, since the streamed pages are compared
    // with those of layoutReport on the same source and not with fixed texts.
    source.rows = calls(7);
    int calculated = 0;
    source.calculatedFields = {"Twice"};
    source.calculate = [&calculated](int row) -> Result<QVariantList> {
        ++calculated;
        // The list holds one value for each name in calculatedFields, in this case just "Twice".
        return QVariantList{row * 2};
    };
    const Result<ReportDocument> whole = layoutReport(*t, source);
    ASSERT_TRUE(whole.ok());
    // layoutReport has already run the calculation, so the counter starts again to count the
    // streamed run alone.
    calculated = 0;
    QList<QStringList> streamed;
    const Result<StreamedReport> done =
        streamReport(*t, source, [&](const ReportDocument& doc, const ReportPage& page, int index) {
            // Pages come in order from index 0 without gaps, so the index equals the number of
            // pages taken so far.
            EXPECT_EQ(index, streamed.size());
            EXPECT_TRUE(doc.pages.size() <= 1);  // only the page being handed is held
            QStringList texts;
            // All items are taken here, whatever their kind, while the function texts keeps text
            // items only. The comparison below holds because kPagedBands places nothing but text;
            // a line or an image added there would need the same filter here.
            for (const PlacedItem& item : page.items) texts << item.text;
            streamed << texts;
            return Status();
        });
    ASSERT_TRUE(done.ok()) << done.error().toStdString();
    EXPECT_EQ(done->pages, 3);
    EXPECT_EQ(done->rowsPrinted, 7);
    // Each row is calculated once for both passes.
    EXPECT_EQ(calculated, 7);
    ASSERT_EQ(streamed.size(), 3);
    // Page 1 already reads "Page 1 of 3" in the stream, so the total must be known before the
    // first page is handed over, although the later pages are not held.
    for (int p = 0; p < 3; ++p) EXPECT_EQ(streamed[p], texts(*whole, p)) << p;
    // A page that cannot be taken stops the report with its reason.
    const Result<StreamedReport> failed =
        streamReport(*t, source, [](const ReportDocument&, const ReportPage&, int index) {
            // The first page is taken and the second refused; the text of the failure must reach
            // the caller unchanged.
            return index == 1 ? Status::failure(QStringLiteral("disk full")) : Status();
        });
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), QStringLiteral("disk full"));
}

TEST(ReportLayout, GroupsPrintHeadersAndFootersWithTheirOwnTotals) {
    const auto t = parsed(templateJson(R"([
        {"kind": "groupHeader", "name": "GroupHeader1", "condition": "db.Ext", "height": 5,
         "objects": [{"box": [0, 0, 80, 5], "text": "Ext [db.Ext]"}]},
        {"kind": "detail", "name": "MasterData", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "[db.Duration #duration]"}]},
        {"kind": "groupFooter", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "[db.Ext]: [SUM(db.Cost) #,0.00] [SUM(db.Duration) #duration]"}]},
        {"kind": "summary", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "All: [SUM(db.Cost) #,0.00]"}]}
    ])",
                                       297));
    ASSERT_TRUE(t);
    ReportSource source;
    source.rows = calls(5);
    // The third call is left out: it counts in no total.
    source.printed = [](int row, const QVariantList&) { return row != 2; };
    const Result<ReportDocument> doc = layoutReport(*t, source);
    ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
    ASSERT_EQ(doc->pages.size(), 1u);
    // Group 200 keeps 0.25 + 1.25 = 1.50 and 60 + 120 seconds; group 201 has 3.25 + 4.25 = 7.50
    // and 240 + 300 seconds. The footer must still show the extension of the group that ends,
    // although the next row already has another one.
    EXPECT_EQ(texts(*doc, 0),
              (QStringList{"Ext 200", "00:01:00", "00:02:00", "200: 1.50 00:03:00", "Ext 201",
                           "00:04:00", "00:05:00", "201: 7.50 00:09:00", "All: 9.00"}));
}

TEST(ReportLayout, ScreensReplaceGroupConditionsAndHideBands) {
    // The column header stands before the page header on purpose: the order on the page has to
    // follow the kinds of the bands, not their order in the template.
    const auto t = parsed(templateJson(R"([
        {"kind": "columnHeader", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "C"}]},
        {"kind": "pageHeader", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "P"}]},
        {"kind": "title", "name": "ReportTitle1", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "Title"}]},
        {"kind": "child", "name": "Cri", "parent": "ReportTitle1", "height": 5, "objects": [{"box": [0, 0, 80, 5], "text": "criteria", "tag": 900}]},
        {"kind": "groupHeader", "name": "GroupHeader1", "condition": "db.Ext", "height": 5,
         "objects": [{"box": [0, 0, 80, 5], "text": "G"}]},
        {"kind": "detail", "name": "MasterData", "height": 5, "visible": "ShowLocal or db.Cost > 1",
         "objects": [{"box": [0, 0, 80, 5], "text": "[db.Cost]"}]}
    ])",
                                       297));
    ASSERT_TRUE(t);
    ReportSource source;
    source.rows = calls(4);
    source.variables.insert(QStringLiteral("ShowLocal"), false);
    // The function receives the object's tag, its text and the name of its band, and what it
    // returns is printed instead. Objects without a tag keep their text.
    source.fillTag = [](int tag, const QString& text, const QString& band, int) {
        return QStringLiteral("%1/%2/%3").arg(tag).arg(text, band);
    };
    // Grouped by the cost's whole part instead of the extension.
    source.groupConditions.insert(QStringLiteral("GroupHeader1"),
                                  QStringLiteral("db.Duration > 100"));
    Result<ReportDocument> doc = layoutReport(*t, source);
    ASSERT_TRUE(doc.ok()) << doc.error().toStdString();
    // The page header, the title and its child, then the column titles.
    EXPECT_EQ(texts(*doc, 0), (QStringList{"P", "Title", "900/criteria/Cri", "C", "G", "G",
                                           "1.2500", "2.2500", "3.2500"}));
    // The screen's setting hides the child band alone, and its parent title stays. ShowLocal now
    // makes the detail condition true for all rows, so 0.2500 appears between the two group
    // headers.
    source.bandVisible.insert(QStringLiteral("Cri"), false);
    source.variables.insert(QStringLiteral("ShowLocal"), true);
    doc = layoutReport(*t, source);
    ASSERT_TRUE(doc.ok());
    EXPECT_EQ(texts(*doc, 0).mid(0, 6), (QStringList{"P", "Title", "C", "G", "0.2500", "G"}));
}

TEST(ReportLayout, RightToLeftMirrorsPlacesAndLeadingSides) {
    const auto t = parsed(templateJson(R"([
        {"kind": "detail", "height": 5, "objects": [{"box": [0, 0, 30, 5], "text": "a"}, {"box": [50, 0, 30, 5], "text": "b"}]}
    ])",
                                       100, "rtl"));
    ASSERT_TRUE(t);
    ReportSource source;
    source.rows = calls(1);
    const Result<ReportDocument> doc = layoutReport(*t, source);
    ASSERT_TRUE(doc.ok());
    ASSERT_TRUE(doc->rightToLeft);
    const std::vector<PlacedItem>& items = doc->pages[0].items;
    // Content is 80 mm wide from x = 10: "a" at the right edge, "b" at the left.
    EXPECT_DOUBLE_EQ(items[0].rect.left(), 60);
    EXPECT_DOUBLE_EQ(items[1].rect.left(), 10);
}

TEST(ReportLayout, CancelsWhenProgressSaysSoAndPassesCalculationErrorsOn) {
    const auto t = parsed(templateJson(kPagedBands));
    ASSERT_TRUE(t);
    ReportSource source;
    // There must be well over 256 rows, so that progress is asked again after the start and the
    // cancel comes while rows remain.
    source.rows = calls(600);
    int asked = 0;
    source.progress = [&asked](int done, int) {
        ++asked;
        return done < 256;
    };
    Result<ReportDocument> doc = layoutReport(*t, source);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), QStringLiteral("Cancelled."));
    // The first question came with fewer than 256 rows done and was answered with true, the second
    // with 256 or more and answered with false. After that answer it is not asked again.
    EXPECT_EQ(asked, 2);
    // An empty function takes the progress check away, so only the calculation can stop the second
    // run.
    source.progress = {};
    source.calculatedFields = {"X"};
    source.calculate = [](int row) -> Result<QVariantList> {
        // Three rows succeed before the failure, and its text must come out as the report's error
        // without additions.
        if (row == 3)
            return Result<QVariantList>::failure(QStringLiteral("Costing methods not defined."));
        return QVariantList{row};
    };
    doc = layoutReport(*t, source);
    ASSERT_FALSE(doc.ok());
    EXPECT_EQ(doc.error(), QStringLiteral("Costing methods not defined."));
}

TEST(ReportTemplate, FaultsAreRefusedWithTheirPlace) {
    // Each pair is a template and a piece of the message it must cause. The numbers sit just past
    // a limit: an object 6 high in a band of 5, or one from 75 to 85 across a content width of 80.
    // Parents that form a ring, A under B under A, must be refused and not followed without end.
    const std::pair<QByteArray, const char*> cases[] = {
        {"{", "T: "},
        {R"({"page": {}, "bands": []})", "format"},
        {R"({"format": 2, "bands": []})", "newer"},
        {templateJson("[]"), "no bands"},
        {R"({"format": 1, "page": {"margins": [-5, 10, 10, 10]}, "bands": [{"kind": "detail"}]})",
         "negative margins"},
        {R"({"format": 1, "page": {"size": [100, 5000]}, "bands": [{"kind": "detail"}]})",
         "page too large"},
        {templateJson(R"([{"kind": "detail", "height": 500}])"), "taller than the page"},
        {templateJson(R"([{"kind": "detail", "name": "MasterData", "height": 5},
            {"kind": "child", "name": "A", "parent": "B", "height": 5},
            {"kind": "child", "name": "B", "parent": "A", "height": 5}])"),
         "its parents lead back to it"},
        {templateJson(R"([{"kind": "title", "name": "T", "height": 5},
            {"kind": "child", "name": "T", "parent": "T", "height": 5}])"),
         "two bands are named \"T\""},
        {templateJson(R"([{"kind": "middle", "height": 5}])"), "unknown kind \"middle\""},
        {templateJson(R"([{"kind": "groupHeader", "height": 5}])"), "needs a condition"},
        {templateJson(R"([{"kind": "child", "name": "Cri", "parent": "Nope", "height": 5}])"),
         "no parent band \"Nope\""},
        {templateJson(
             R"([{"kind": "detail", "name": "MasterData", "height": 5, "objects": [{"box": [0, 0, 10, 5], "text": "[1 +]"}]}])"),
         "band 1 (MasterData): object 1"},
        {templateJson(
             R"([{"kind": "detail", "height": 5, "objects": [{"box": [0, 0, 10, 6], "text": "x"}]}])"),
         "below the band"},
        {templateJson(
             R"([{"kind": "detail", "height": 5, "objects": [{"box": [75, 0, 10, 5], "text": "x"}]}])"),
         "wider than the page"},
        {templateJson(
             R"([{"kind": "detail", "height": 5, "objects": [{"type": "image", "box": [0, 0, 10, 5], "image": "../secret.png"}]}])"),
         "template's folder"},
    };
    for (const auto& [json, expected] : cases) {
        const Result<std::shared_ptr<ReportTemplate>> t =
            parseReportTemplate(json, QStringLiteral("T"));
        ASSERT_FALSE(t.ok()) << json.toStdString();
        // Only a part of the message is compared, so each template must fail for its own reason
        // while the wording around it may change.
        EXPECT_TRUE(t.error().contains(QString::fromUtf8(expected))) << t.error().toStdString();
    }
}

TEST(ReportExport, CsvIsUtf8WithQuotingAndNoFormulas) {
    ReportSource source;
    source.rows.fields = {"Phone", "Name", "Cost"};
    // The values cover what CSV can spoil: leading zeros, a comma and quotes inside a text, a text
    // starting with an equals sign, Arabic letters and a null.
    source.rows.rows = {{QStringLiteral("0096612"), QStringLiteral("O'Brien, \"Jr\""), 2.5},
                        {QStringLiteral("=1+1"), QStringLiteral("سالم"), QVariant()}};
    source.calculatedFields = {"DurStr"};
    source.calculate = [](int row) -> Result<QVariantList> {
        return QVariantList{row == 0 ? QStringLiteral("00:01:00") : QStringLiteral("00:02:00")};
    };
    const Result<ReportTable> table = reportTable(source);
    ASSERT_TRUE(table.ok());
    // Calculated columns follow those of the dataset. Inner quotes are doubled, the null becomes
    // an empty field, and an apostrophe before "=1+1" keeps a spreadsheet from computing it. In
    // the literal, the last hex escape ends at the P of Phone; a first column starting with a
    // digit or a letter from A to F would be read as part of it.
    EXPECT_EQ(reportCsv(*table), QByteArray("\xEF\xBB\xBFPhone,Name,Cost,DurStr\r\n"
                                            "0096612,\"O'Brien, \"\"Jr\"\"\",2.5,00:01:00\r\n"
                                            "'=1+1,") +
                                     QStringLiteral("سالم").toUtf8() +
                                     QByteArray(",,00:02:00\r\n"));
}

// Runs a program; its standard output, or empty when it cannot run.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A program that does not start, runs longer than a minute or ends with an error code gives
    // the same empty text, so callers test for that.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

TEST(ReportExport, XlsxHoldsNumbersAsNumbersAndTextsAsTexts) {
    QTemporaryDir dir;
    ReportSource source;
    source.rows.fields = {"Phone", "Cost", "Call_date"};
    source.rows.rows = {{QStringLiteral("0096612"), QStringLiteral("2.5000"),
                         QDateTime(QDate(2026, 3, 9), QTime(8, 5))}};
    // Cost arrives as the text "2.5000" and becomes the number 2.5 because it is listed here.
    // Phone is not listed and stays text, zeros included.
    source.numericFields = {"Cost"};
    const Result<ReportTable> table = reportTable(source);
    ASSERT_TRUE(table.ok());
    const QString path = dir.filePath(QStringLiteral("calls.xlsx"));
    // A sheet name may not contain a slash, so the workbook must hold Calls_March instead.
    ASSERT_TRUE(writeReportXlsx(*table, path, QStringLiteral("Calls/March")).ok());
    // An xlsx file is a zip archive; the script prints the sheet, the shared strings and the
    // workbook one after the other, and the checks below search that joined text. It needs python3
    // on the path.
    const QString sheet = run(QStringLiteral("python3"),
                              {QStringLiteral("-c"),
                               QStringLiteral("import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                                              "print(z.read('xl/worksheets/sheet1.xml').decode()); "
                                              "print(z.read('xl/sharedStrings.xml').decode()); "
                                              "print(z.read('xl/workbook.xml').decode())"),
                               path});
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_TRUE(sheet.contains(QStringLiteral("<v>2.5</v>"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("0096612")));
    EXPECT_TRUE(sheet.contains(QStringLiteral("Calls_March")));
    // The file's extension decides whether a table can be written, and .txt is refused.
    EXPECT_FALSE(writeReportTable(*table, dir.filePath(QStringLiteral("calls.txt")), {}).ok());
}

TEST(ReportPainter, PdfHoldsTheTextsInBothDirections) {
    const auto t = parsed(templateJson(R"([
        {"kind": "detail", "height": 8, "objects": [{"box": [0, 0, 80, 8], "text": "[db.Name] [db.Cost #,0.00]"}]}
    ])",
                                       100, "rtl"));
    ASSERT_TRUE(t);
    ReportSource source;
    source.rows.fields = {"Name", "Cost"};
    source.rows.rows = {{QStringLiteral("Salem"), 1234.5}, {QStringLiteral("سالم"), 3}};
    const Result<ReportDocument> doc = layoutReport(*t, source);
    ASSERT_TRUE(doc.ok());
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    ASSERT_TRUE(writeReportPdf(*doc, pdf, QStringLiteral("Test")).ok());
    // Arabic comes back in its presentation forms: compared in compatibility form.
    const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                             .normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(text.contains(QStringLiteral("Salem 1,234.50"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("سالم"))) << text.toStdString();
    const QImage page = renderReportPage(*doc, 0, 50);
    // At 50 dots per inch, 100 mm is 100 / 25.4 * 50 = 196.85, rounded to 197 pixels.
    EXPECT_EQ(page.width(), qRound(100 / 25.4 * 50));
    // The folder does not exist, and this must come back as a failed status.
    EXPECT_FALSE(writeReportPdf(*doc, dir.filePath(QStringLiteral("no/such/dir/r.pdf")), {}).ok());
}

// The mean x of the dark pixels of an image, as a share of its width; -1 when none.
double inkCentre(const QImage& image) {
    double sum = 0;
    qint64 n = 0;
    // Pixels darker than the middle grey count as ink, which leaves out the pale edges of smoothed
    // letters. Dark pixels at x 10 and 30 in a width of 100 give 40 / 2 / 100 = 0.2.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                sum += x;
                ++n;
            }
    return n ? sum / n / image.width() : -1;
}

TEST(ReportPainter, LeadingTextSitsOnTheSideTheReportReadsFrom) {
    // The text mixes both scripts and is the same in all four cases, so the side can come only
    // from the report's direction and the alignment.
    const struct {
        const char* direction;
        const char* align;
        bool right;
    } cases[] = {
        {"ltr", "leading", false},
        {"ltr", "trailing", true},
        {"rtl", "leading", true},
        {"rtl", "trailing", false},
    };
    for (const auto& c : cases) {
        // The pointer from constData belongs to a temporary that lives until the end of this
        // statement. That is long enough, because templateJson copies the text before it returns.
        const QByteArray json =
            templateJson(QStringLiteral(R"([{"kind": "detail", "height": 8, "objects":
                [{"box": [0, 0, 80, 8], "text": "[db.Name]", "align": "%1"}]}])")
                             .arg(QLatin1String(c.align))
                             .toUtf8()
                             .constData(),
                         100, c.direction);
        const auto t = parsed(json);
        ASSERT_TRUE(t);
        ReportSource source;
        source.rows.fields = {"Name"};
        source.rows.rows = {{QStringLiteral("سالم Salem")}};
        const Result<ReportDocument> doc = layoutReport(*t, source);
        ASSERT_TRUE(doc.ok());
        // The box fills the width between two equal margins, so its middle is the middle of the
        // page: ink gathered on the left averages below 0.5, on the right above.
        const double centre = inkCentre(renderReportPage(*doc, 0, 72));
        EXPECT_EQ(centre > 0.5, c.right) << c.direction << " " << c.align << ": " << centre;
    }
}

}  // namespace
}  // namespace quorvane

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so this must come first; with it
    // the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Laying out and painting text need fonts, which Qt offers only while a QGuiApplication
    // exists, so it is built before the tests and outlives them.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
