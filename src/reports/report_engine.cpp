// Band layout of report templates.
#include "report_engine.h"

#include "common/date_time.h"

#include <QDate>
#include <QDir>

#include <optional>

namespace quorvane {

namespace {

// Printed where the count of pages goes; replaced once every page is laid out.
const QString kTotalPagesToken = QStringLiteral("\x01TotalPages\x01");

// The running value of one aggregate at one level (the report, or a group).
struct Running {
    // One instance serves a single aggregate kind, so the fields of the other kinds keep their
    // initial values. min and max hold monostate until a value that isn't empty arrives.
    Money sum;
    qint64 count = 0;
    ReportValue min;
    ReportValue max;

    void add(ReportAggregate::Kind kind, const ReportValue& v) {
        // Counts before the empty test below, so Count takes in every row added, also one whose
        // argument is empty.
        ++count;
        if (kind == ReportAggregate::Sum) sum += reportNumber(v);
        // An empty value must stop here, or it would compete as a number for Min and Max. With
        // values empty, 7, 3, Min ends at 3 and Count at 3.
        if (std::holds_alternative<std::monostate>(v)) return;
        const Money n = reportNumber(v);
        if (kind == ReportAggregate::Min &&
            (std::holds_alternative<std::monostate>(min) || n < reportNumber(min)))
            min = v;
        if (kind == ReportAggregate::Max &&
            (std::holds_alternative<std::monostate>(max) || reportNumber(max) < n))
            max = v;
    }
    ReportValue value(ReportAggregate::Kind kind) const {
        switch (kind) {
            case ReportAggregate::Sum: return sum;
            case ReportAggregate::Count: return Money::fromUnits(count);
            case ReportAggregate::Min: return min;
            case ReportAggregate::Max: return max;
        }
        return {};
    }
};

// Runs one layout of a template over a source. run() walks the rows, opens and closes groups, and
// passes bands to place(), which breaks pages and calls emitBand() to turn objects into placed
// items. Expressions call back through the ReportScope methods, so m_row, m_calculated and m_level
// must be set before a band is placed. It keeps references to the template and source, which must
// outlive it, and one instance is good for one run.
class Layout : public ReportScope {
public:
    Layout(const ReportTemplate& t, const ReportSource& s) : m_t(t), m_s(s) {
        // m_groups is ordered from the outermost group to the innermost; the change test, the
        // levels and closeGroups() all rely on that order.
        for (const ReportBand* g : t.groupHeaders()) {
            Group group{g, {}, {}};
            // Keyed by the band's exact name, case included, unlike the lookup of fields and
            // variables.
            const auto replaced = s.groupConditions.constFind(g->name);
            if (replaced != s.groupConditions.cend()) {
                std::vector<ReportAggregate> none;
                Result<ReportExpression> e = ReportExpression::parse(*replaced, none);
                // A constructor can't return a failure, so the message is kept and run() returns
                // it before placing anything.
                if (!e)
                    m_error = g->name + QStringLiteral(": ") + e.error();
                else
                    group.replaced = std::make_shared<ReportExpression>(std::move(e.value()));
            }
            m_groups.push_back(std::move(group));
        }
        for (const ReportBand& b : t.bands)
            if (b.kind == ReportBandKind::GroupFooter) m_groupFooters.push_back(&b);
        // One more level than there are groups: level 0 is the report and level g + 1 is group g.
        // Two groups and three aggregates give three lists of three.
        m_running.assign(m_groups.size() + 1, std::vector<Running>(t.aggregates.size()));
        m_doc.name = t.name;
        m_doc.pageSize = t.pageSize;
        m_doc.rightToLeft = t.rightToLeft;
        m_doc.font = t.font;
    }

    // Hands each page to sink as soon as it is complete instead of keeping it; TotalPages is
    // printed as totalPages (known from an earlier pass). Calculated fields are kept in cache
    // (filled by the first pass, read by the next).
    void streamTo(PageSink sink, int totalPages, std::vector<std::optional<QVariantList>>* cache) {
        // Must be called before run(), since a set sink is what makes endPage() hand pages on and
        // drop them. A totalPages of 0 prints the total as blank, which suits a pass that only
        // counts.
        m_sink = std::move(sink);
        m_totalText = totalPages > 0 ? QString::number(totalPages) : QString();
        m_cache = cache;
    }
    int pageCount() const { return m_pageCount; }

    Result<ReportDocument> run() {
        if (!m_error.isEmpty()) return Result<ReportDocument>::failure(m_error);
        // On a second pass the size is the same, so the values kept by the first survive.
        if (m_cache) m_cache->resize(m_s.rows.rowCount());
        // The first page has the title between the page header and the column titles.
        startPage(band(ReportBandKind::Title));
        const int total = m_s.rows.rowCount();
        const ReportBand* detail = band(ReportBandKind::Detail);
        bool anyRow = false;
        int lastRow = -1;
        for (int r = 0; r < total; ++r) {
            // Asks at rows 0, 256, 512 and so on, counting rows that printed() later leaves out.
            if (m_s.progress && r % 256 == 0 && !m_s.progress(r, total))
                return Result<ReportDocument>::failure(QStringLiteral("Cancelled."));
            QVariantList calculated;
            // A filled entry is used without calling calculate again, so a second pass works from
            // the same values as the first.
            if (m_cache && (*m_cache)[r]) {
                calculated = *(*m_cache)[r];
            } else if (m_s.calculate) {
                Result<QVariantList> values = m_s.calculate(r);
                if (!values) return Result<ReportDocument>::failure(values.error());
                calculated = std::move(values.value());
                if (m_cache) (*m_cache)[r] = calculated;
            }
            // The calculated values must be ready by now because printed() receives them. A row
            // left out here touches no group, aggregate, line number or last row.
            if (m_s.printed && !m_s.printed(r, calculated)) continue;
            // endPage() can't return the sink's failure, so it is picked up here at the next
            // printed row, and once more after the last page.
            if (!m_sinkError.ok()) return Result<ReportDocument>::failure(m_sinkError.error());
            m_row = r;
            m_calculated = calculated;
            // Groups: the outermost whose value changed closes every group inside it.
            int changed = -1;
            // All conditions are evaluated even after a change is found, because the new values of
            // the inner groups are stored below. Going from North/A to North/B gives changed = 1;
            // going from North/B to South/B gives 0, which restarts the inner group too although
            // its own text is equal.
            std::vector<QString> values(m_groups.size());
            for (size_t g = 0; g < m_groups.size(); ++g) {
                const ReportExpression& c =
                    m_groups[g].replaced ? *m_groups[g].replaced : m_groups[g].header->condition;
                values[g] = reportText(c.evaluate(*this));
                if (changed < 0 && (!anyRow || values[g] != m_groups[g].value))
                    changed = static_cast<int>(g);
            }
            if (changed >= 0) {
                if (anyRow) {
                    // Footers see the last row of the group that ends.
                    m_row = lastRow;
                    m_calculated = m_lastCalculated;
                    // Runs before any level is reset, so the footers still see the totals of the
                    // groups that end.
                    closeGroups(changed);
                    m_row = r;
                    m_calculated = calculated;
                }
                for (size_t g = changed; g < m_groups.size(); ++g) {
                    m_groups[g].value = values[g];
                    // Clears this group's level and those inside it before the header is placed.
                    // The header therefore doesn't include the row that opens the group.
                    resetLevel(static_cast<int>(g) + 1);
                    const ReportBand& header = *m_groups[g].header;
                    // No break before the first row, nor when the page holds only its headers,
                    // which would leave an empty page behind.
                    if (header.startNewPage && anyRow && m_y > m_contentTop) newPage();
                    m_level = static_cast<int>(g) + 1;
                    place(header);
                }
            }
            anyRow = true;
            ++m_doc.rowsPrinted;
            ++m_line;
            // Comes after the group headers and before the detail band, so a running sum in the
            // detail includes its own row: amounts 10 and 15 print as 10 and 25.
            accumulate();
            // The innermost level, which is level 0 when the template has no groups.
            m_level = static_cast<int>(m_groups.size());
            if (detail) place(*detail);
            lastRow = r;
            m_lastCalculated = calculated;
        }
        if (m_s.progress && !m_s.progress(total, total))
            return Result<ReportDocument>::failure(QStringLiteral("Cancelled."));
        if (anyRow) closeGroups(0);
        // The summary sees the last printed row. When nothing was printed this is -1, so fields
        // are not found and only variables and built-in names resolve.
        m_row = lastRow;
        m_calculated = m_lastCalculated;
        m_level = 0;
        if (const ReportBand* summary = band(ReportBandKind::Summary)) place(*summary);
        endPage();
        if (!m_sinkError.ok()) return Result<ReportDocument>::failure(m_sinkError.error());
        // Only a document that is kept needs this step; with a sink, endPage() has already
        // replaced the token and removed the pages. The token may sit inside a longer text, hence
        // the replacement within it.
        const QString pages = QString::number(m_doc.pages.size());
        for (ReportPage& p : m_doc.pages)
            for (PlacedItem& item : p.items)
                if (item.text.contains(kTotalPagesToken))
                    item.text.replace(kTotalPagesToken, pages);
        // Moves the document out, which leaves this object unfit for another run. pageCount()
        // stays valid because it has its own counter.
        return std::move(m_doc);
    }

    // ---- ReportScope ----
    bool lookup(const QString& name, ReportValue& value) const override {
        // Names resolve in a fixed order: calculated field, stored field, variable, built-in name.
        // A calculated field thus hides a stored one of the same name, and a variable called Page
        // hides the page number.
        QStringView field = name;
        const bool aliased = field.startsWith(m_t.dataset + u'.', Qt::CaseInsensitive);
        if (aliased) field = field.mid(m_t.dataset.size() + 1);
        // Before the first row there are no field values, so a title or the first page header
        // falls through to the variables and built-in names.
        if (m_row >= 0) {
            for (qsizetype i = 0; i < m_s.calculatedFields.size(); ++i)
                if (m_s.calculatedFields[i].compare(field, Qt::CaseInsensitive) == 0) {
                    // value(i) gives an invalid variant when the list is shorter than the field
                    // names, instead of reading past its end.
                    value = reportValueOf(m_calculated.value(i));
                    return true;
                }
            if (m_s.rows.fieldIndex(field) >= 0) {
                value = reportValueOf(m_s.rows.value(m_row, field));
                return true;
            }
        }
        // A name with the dataset's prefix can only be a field, so it never falls back to a
        // variable or a built-in name.
        if (aliased) return false;
        for (auto it = m_s.variables.cbegin(); it != m_s.variables.cend(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                value = reportValueOf(it.value());
                return true;
            }
        if (name.compare(u"Page", Qt::CaseInsensitive) == 0) {
            value = Money::fromUnits(m_pageCount);
            return true;
        }
        if (name.compare(u"TotalPages", Qt::CaseInsensitive) == 0) {
            value = kTotalPagesToken;
            return true;
        }
        if (name.compare(u"Line", Qt::CaseInsensitive) == 0) {
            value = Money::fromUnits(m_line);
            return true;
        }
        if (name.compare(u"Date", Qt::CaseInsensitive) == 0) {
            value = QDateTime(QDate::currentDate(), QTime(0, 0));
            return true;
        }
        if (name.compare(u"Time", Qt::CaseInsensitive) == 0) {
            value = QDateTime::currentDateTime();
            return true;
        }
        return false;
    }
    ReportValue aggregate(int index) const override {
        // m_level decides which total an expression gets: the same Sum gives the group's total in
        // a group footer and the report's in the summary.
        return m_running[m_level][index].value(m_t.aggregates[index].kind);
    }
    QString dateText(const QDateTime& value) const override {
        // The template's own date format wins; the source's is used when the template has none.
        const QString format = m_t.dateFormat.isEmpty() ? m_s.dateFormat : m_t.dateFormat;
        return formatDateNumber(dateNumber(value.date()), format, m_s.dateSeparator);
    }
    QString timeText(const QDateTime& value) const override {
        return value.time().toString(QStringLiteral("HH:mm"));
    }

private:
    // header points into the template. replaced, when set, is used instead of the header's own
    // condition, and value is the condition's text for the group now open.
    struct Group {
        const ReportBand* header;
        std::shared_ptr<ReportExpression> replaced;
        QString value;
    };

    const ReportBand* band(ReportBandKind kind) const {
        for (const ReportBand& b : m_t.bands)
            if (b.kind == kind) return &b;
        return nullptr;
    }

    double pageBottom() const { return m_t.pageSize.height() - m_t.margins.bottom(); }
    double footerHeight() const {
        const ReportBand* footer = band(ReportBandKind::PageFooter);
        return footer ? footer->height : 0;
    }

    bool visible(const ReportBand& b) const {
        const auto set = m_s.bandVisible.constFind(b.name);
        // A false from the screen settles it. A true, or no entry, still leaves the band's own
        // condition to decide.
        if (set != m_s.bandVisible.cend() && !*set) return false;
        return b.visible.isEmpty() || reportTruth(b.visible.evaluate(*this));
    }

    void startPage(const ReportBand* title = nullptr) {
        m_doc.pages.emplace_back();
        // Counted before the headers are placed, so Page is already right in them. pages.size()
        // can't serve because streaming removes finished pages.
        ++m_pageCount;
        m_y = m_t.margins.top();
        // Stops place() from breaking the page while headers are placed; otherwise headers too
        // tall for the page would start new pages without end.
        m_inHeaders = true;
        // A break can come in the middle of a group. Headers are evaluated at report level, and
        // the saved level is restored so that the band waiting for the new page still sees its
        // group's totals.
        const int level = m_level;
        m_level = 0;
        if (const ReportBand* header = band(ReportBandKind::PageHeader)) place(*header);
        if (title) place(*title);
        if (const ReportBand* columns = band(ReportBandKind::ColumnHeader)) place(*columns);
        m_level = level;
        m_inHeaders = false;
        // Taken after the title and column titles, so a page holding just these counts as empty
        // for the break tests.
        m_contentTop = m_y;
    }

    void endPage() {
        if (const ReportBand* footer = band(ReportBandKind::PageFooter)) {
            const int level = m_level;
            m_level = 0;
            // The footer stands at the foot of the page whatever the bands above it used, in the
            // space place() kept free.
            m_y = pageBottom() - footer->height;
            m_inHeaders = true;
            emitBand(*footer);
            m_inHeaders = false;
            m_level = level;
        }
        if (!m_sink) return;
        // The page is complete: handed on and let go.
        ReportPage& page = m_doc.pages.back();
        for (PlacedItem& item : page.items)
            if (item.text.contains(kTotalPagesToken))
                item.text.replace(kTotalPagesToken, m_totalText);
        // After a failure the sink isn't called again, and the first error is kept.
        if (m_sinkError.ok()) m_sinkError = m_sink(m_doc, page, m_pageCount - 1);
        m_doc.pages.pop_back();
    }

    void newPage() {
        endPage();
        startPage();
    }

    // Places a band and its children, on a new page when it does not fit on this one (unless
    // the page holds nothing but its headers: a band taller than a page is cut at its foot).
    void place(const ReportBand& b) {
        if (!visible(b)) return;
        // With a page of 297, a bottom margin of 10 and a footer of 12, bands must end by 275: one
        // of height 20 at 256 would reach 276 and moves on. The 0.001 absorbs rounding in the
        // sums, so a band that fits exactly stays.
        if (!m_inHeaders && m_y + b.height > pageBottom() - footerHeight() + 0.001 &&
            m_y > m_contentTop + 0.001)
            newPage();
        emitBand(b);
        // Children follow only a visible parent, in file order, and may have children themselves.
        // Each is tested for room by itself, so a child can land on the page after its parent.
        for (const ReportBand& child : m_t.bands)
            if (child.kind == ReportBandKind::Child &&
                child.parent.compare(b.name, Qt::CaseInsensitive) == 0)
                place(child);
    }

    void emitBand(const ReportBand& b) {
        ReportPage& page = m_doc.pages.back();
        const double width = m_t.contentWidth();
        for (const ReportObject& o : b.objects) {
            if (!o.visible.isEmpty() && !reportTruth(o.visible.evaluate(*this))) continue;
            PlacedItem item;
            item.kind = o.kind;
            // Right to left mirrors the box within the content width: at width 190, a box at 10
            // that is 40 wide moves to 140.
            const double x = m_t.rightToLeft ? width - o.box.x() - o.box.width() : o.box.x();
            item.rect =
                QRectF(m_t.margins.left() + x, m_y + o.box.y(), o.box.width(), o.box.height());
            if (o.kind == ReportObject::Text) {
                item.text = o.text.evaluate(*this, o.format);
                // Tag 0 means no tag. The hook gets the evaluated text, in which a total page
                // count is still the token.
                if (o.tag != 0 && m_s.fillTag)
                    item.text = m_s.fillTag(o.tag, item.text, b.name, m_row);
            }
            item.font = o.font;
            item.align = o.align;
            item.wrap = o.wrap;
            item.frame = o.frame;
            item.fill = o.fill;
            if (o.kind == ReportObject::Image) item.image = QDir(m_t.folder).filePath(o.image);
            item.name = o.name;
            item.band = b.name;
            page.items.push_back(std::move(item));
        }
        // Moves down by the band's declared height, whether or not its objects were visible or
        // filled it.
        m_y += b.height;
    }

    // Prints the footers of groups from the innermost to level from (0-based).
    void closeGroups(int from) {
        for (int g = static_cast<int>(m_groups.size()) - 1; g >= from; --g) {
            m_level = g + 1;
            // The footer of group g is the g-th footer from the inside out, in file order.
            const int footer = static_cast<int>(m_groupFooters.size()) - 1 -
                               (static_cast<int>(m_groups.size()) - 1 - g);
            // With three groups and two footers, group 2 gets footer 1, group 1 gets footer 0, and
            // group 0 computes -1 and prints none.
            if (footer >= 0 && footer < static_cast<int>(m_groupFooters.size()))
                place(*m_groupFooters[footer]);
        }
    }

    void resetLevel(int level) {
        for (size_t l = level; l < m_running.size(); ++l)
            std::fill(m_running[l].begin(), m_running[l].end(), Running());
    }

    void accumulate() {
        for (size_t a = 0; a < m_t.aggregates.size(); ++a) {
            const ReportAggregate& agg = m_t.aggregates[a];
            // Evaluated once per aggregate and added to every level, so an outer total never has
            // to be gathered from inner ones when a group closes.
            const ReportValue v = ReportExpression::evaluateNode(agg.argument, *this);
            for (std::vector<Running>& level : m_running) level[a].add(agg.kind, v);
        }
    }

    const ReportTemplate& m_t;
    const ReportSource& m_s;
    ReportDocument m_doc;
    QString m_error;
    std::vector<Group> m_groups;
    std::vector<const ReportBand*> m_groupFooters;
    std::vector<std::vector<Running>> m_running;  // [level][aggregate]; level 0 the report
    int m_level = 0;
    int m_pageCount = 0;
    PageSink m_sink;
    QString m_totalText;
    Status m_sinkError;
    std::vector<std::optional<QVariantList>>* m_cache = nullptr;
    // -1 until the first printed row; lookup() reads fields only from 0 up.
    int m_row = -1;
    qint64 m_line = 0;
    QVariantList m_calculated;
    // Belongs to lastRow in run(); both are put back together while the footers of an ended group
    // print.
    QVariantList m_lastCalculated;
    double m_y = 0;
    double m_contentTop = 0;
    bool m_inHeaders = false;
};

}  // namespace

Result<ReportDocument> layoutReport(const ReportTemplate& report, const ReportSource& source) {
    return Layout(report, source).run();
}

Result<StreamedReport> streamReport(const ReportTemplate& report, const ReportSource& source,
                                    const PageSink& sink) {
    using R = Result<StreamedReport>;
    // The first pass counts the pages and keeps the calculated fields; the second hands each
    // page on as it is complete. Only one page is held at a time.
    std::vector<std::optional<QVariantList>> cache;
    Layout counting(report, source);
    // This sink accepts and ignores each page, so the pass leaves just the page count and the
    // filled cache.
    counting.streamTo([](const ReportDocument&, const ReportPage&, int) { return Status(); }, 0,
                      &cache);
    // Both passes go through all the rows, so progress runs from start to end twice.
    const Result<ReportDocument> counted = counting.run();
    if (!counted) return R::failure(counted.error());
    Layout drawing(report, source);
    drawing.streamTo(sink, counting.pageCount(), &cache);
    const Result<ReportDocument> drawn = drawing.run();
    if (!drawn) return R::failure(drawn.error());
    return StreamedReport{drawn->rowsPrinted, drawing.pageCount()};
}

Result<ReportTable> reportTable(const ReportSource& source) {
    ReportTable table;
    table.header = source.rows.fields;
    // A calculated field of a stored field's name replaces it (the query's Cost is the cost
    // computed now, not the one stored).
    QList<int> columnOf;
    // columnOf maps each calculated field to its column. Stored Id, Cost with calculated Cost,
    // DurStr gives columns 1 and 2 and the header Id, Cost, DurStr.
    for (const QString& field : source.calculatedFields) {
        const int stored = source.rows.fieldIndex(field);
        if (stored >= 0) {
            columnOf.append(stored);
        } else {
            columnOf.append(static_cast<int>(table.header.size()));
            table.header.append(field);
        }
    }
    for (const QString& field : table.header)
        table.numeric.append(source.numericFields.contains(field, Qt::CaseInsensitive));
    const int total = source.rows.rowCount();
    for (int r = 0; r < total; ++r) {
        if (source.progress && r % 256 == 0 && !source.progress(r, total))
            return Result<ReportTable>::failure(QStringLiteral("Cancelled."));
        QVariantList calculated;
        if (source.calculate) {
            Result<QVariantList> values = source.calculate(r);
            if (!values) return Result<ReportTable>::failure(values.error());
            calculated = std::move(values.value());
        }
        if (source.printed && !source.printed(r, calculated)) continue;
        QVariantList row = source.rows.rows[r];
        // Widens the copied row to the header's length, so the columns of added calculated fields
        // exist before they are assigned.
        row.resize(table.header.size());
        for (qsizetype c = 0; c < columnOf.size(); ++c) row[columnOf[c]] = calculated.value(c);
        table.rows.append(std::move(row));
    }
    return table;
}

}  // namespace quorvane
