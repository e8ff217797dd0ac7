// The report selection screens: their controls, read into the report side's selections, and the
// one "Ok" that checks, makes and previews the report.
#include "report_screens.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "common/date_time.h"
#include "date_dialogs.h"
#include "lookup_combo.h"
#include "reports/ui/report_runner.h"
#include "shell.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

// The entry of id among texts; the ids asked for are those of the report tables, so a missing
// one is a programming error.
const ScreenText& entry(std::span<const ScreenText> texts, qint32 id) {
    for (const ScreenText& t : texts)
        if (t.id == id) return t;
    // In a release build the assertion is gone and the first text stands in, so a wrong id shows
    // up as a wrong caption. An empty table has no front(), so texts must hold at least one entry.
    Q_ASSERT_X(false, "entry", "no such text");
    return texts.front();
}

// Takes the window's title from the screen's own text table and passes that table along, so
// captionId has to be one of its ids.
ScreenInfo reportInfo(const char* formName, const char* screenKey,
                      std::span<const ScreenText> texts, qint32 captionId) {
    const ScreenText& caption = entry(texts, captionId);
    return {formName, screenKey, caption.arabic, caption.english, texts};
}

// One table serves the report screens: the handler is ReportScreen::ok, which reaches a particular
// report through its validation() and job().
const ScreenButton<ReportScreen> kButtons[] = {
    {"OkButton", entry(kReportTexts, kReportOk).arabic, entry(kReportTexts, kReportOk).english,
     Qt::Key_F12, &ReportScreen::ok, ButtonSide::Leading, true},
    {"CancelButton",
     entry(kReportTexts, kReportCancel).arabic,
     entry(kReportTexts, kReportCancel).english,
     {},
     &ReportScreen::closeScreen,
     ButtonSide::Trailing},
};

// Gives control the caption of id among texts in both languages.
void caption(QObject* control, std::span<const ScreenText> texts, qint32 id) {
    setBiCaption(control, screenText(texts, id, Language::Arabic),
                 screenText(texts, id, Language::English));
}

QLabel* label(QWidget* parent, std::span<const ScreenText> texts, qint32 id,
              QWidget* buddy = nullptr) {
    auto* l = new QLabel(parent);
    caption(l, texts, id);
    if (buddy) l->setBuddy(buddy);
    return l;
}

// One choice of a group of radio buttons: its caption, its id in the group (the value of its
// enum) and its object name.
struct Choice {
    qint32 text;
    // Must not be -1: addButton() takes that as a request to pick an id itself, and checkedId()
    // returns it when no button is on.
    int id;
    const char* name;
};

// A framed group captioned by captionId with one radio button per choice, one under the other;
// the choice of id checked is on.
QGroupBox* choiceGroup(QWidget* parent, std::span<const ScreenText> texts, qint32 captionId,
                       std::span<const Choice> choices, QButtonGroup*& group, int checked) {
    // Hands the new button group back through the group reference; the box owns it, so the caller
    // keeps a plain pointer. If checked matches no choice, the group starts with nothing on.
    auto* box = new QGroupBox(parent);
    caption(box, texts, captionId);
    group = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (const Choice& c : choices) {
        auto* radio = new QRadioButton(box);
        radio->setObjectName(QString::fromLatin1(c.name));
        caption(radio, texts, c.text);
        group->addButton(radio, c.id);
        radio->setChecked(c.id == checked);
        layout->addWidget(radio);
    }
    // The stretch is the last item of the layout; TRep408 counts on that when it inserts a tick
    // between it and the radio buttons.
    layout->addStretch(1);
    return box;
}

// The cast holds because these groups are given radio buttons only. An id without a button gives
// null, as for Rep400Range::None.
QRadioButton* choiceButton(const QButtonGroup* group, int id) {
    return static_cast<QRadioButton*>(group->button(id));
}

DateField* todayField(QWidget* parent, const char* name) {
    auto* field = new DateField(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setDate(dateNumber(QDate::currentDate()));
    return field;
}

// Limits the width, not the content: no validator is set, so letters reach selection() as typed.
QLineEdit* numberEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(110);
    return edit;
}

QDate dateOf(const DateField* field) {
    return dateFromNumber(field->date());
}

// A row of two boxes that are enabled together: "From" box "To" box.
QWidget* boxRow(QWidget* parent, std::span<const ScreenText> texts, qint32 fromId, qint32 toId,
                QWidget* from, QWidget* to) {
    // The row is a widget of its own because disabling a parent disables its children: one
    // setEnabled() on it covers both boxes and their labels. TRep409 finds it again as the parent
    // of the From box, so the boxes must stay its direct children.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    from->setParent(row);
    to->setParent(row);
    layout->addWidget(label(row, texts, fromId, from));
    layout->addWidget(from);
    layout->addWidget(label(row, texts, toId, to));
    layout->addWidget(to);
    layout->addStretch(1);
    return row;
}

// A row of one box that takes the whole width.
QWidget* singleBox(QWidget* parent, QWidget* box) {
    // Wraps the single box so that TRep408 can switch it by its row, just as it does with
    // boxRow().
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    box->setParent(row);
    layout->addWidget(box, 1);
    return row;
}

}  // namespace

// ---- the frame ----

Result<ReportContext> clientReportContext() {
    // Two conditions must hold: the application object exists, tested first because instance() is
    // used right after, and it has a data connection. Either gap gives the same error text.
    if (!ClientApp::exists()) return Result<ReportContext>::failure(notConnectedText());
    ClientApp& app = ClientApp::instance();
    if (!app.data()) return Result<ReportContext>::failure(notConnectedText());
    ReportContext context;
    context.data = app.data();
    context.settings = app.setup();
    context.language = appLanguage();
    return context;
}

ReportScreen::ReportScreen(const ScreenInfo& info, QWidget* parent) : ScreenDialog(info, parent) {}

// The closing step of a report screen's constructor: it puts the options on top and the button row
// below, then reports the form loaded. It installs the dialog's one layout, so call it once, after
// the controls are made and placed in options.
void ReportScreen::finish(QLayout* options) {
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(options);
    layout->addStretch(1);
    layout->addLayout(buttonRow<ReportScreen>(kButtons));
    // Wide enough for the longest caption in the window's title.
    setMinimumWidth(360);
    form().loaded();
}

// The common path of the report screens. validation() returns 0 or the id of a message, which is
// looked up in the screen's texts; after a refusal no job is made. Otherwise previewReport()
// supplies the context, job() turns the controls into the report, and the preview's own result is
// returned.
bool ReportScreen::ok() {
    if (const qint32 message = validation(); message != 0) {
        ShowError(text(message));
        return false;
    }
    return previewReport([this](const ReportContext& context) { return job(context); }, this);
}

// This report goes straight to the preview without a selection window, so the Open right is tested
// here. Without it the call ends before a job is made.
void printRep402(QWidget* parent) {
    if (!HasPermission(QStringLiteral("Rep_402"), QStringLiteral("Open"))) return;
    previewReport([](const ReportContext& context) { return rep402Job(context); }, parent);
}

// ---- Keys & Prices ----

const ScreenInfo TRep400::kInfo = reportInfo("Rep400", "Rep_400", kRep400Texts, kRep400Caption);

void openRep400() {
    ScreenDialog::open<TRep400>();
}

// Two groups of radio buttons side by side, where a change of sorting can also change the range
// through sortChosen().
TRep400::TRep400(QWidget* parent) : ReportScreen(kInfo, parent) {
    static constexpr Choice kRanges[] = {
        {kRep400RangeAll, int(Rep400Range::All), "RangeAll"},
        {kRep400RangeIncoming, int(Rep400Range::Incoming), "RangeIncoming"},
        {kRep400RangeInternal, int(Rep400Range::Internal), "RangeInternal"},
        {kRep400RangeLocal, int(Rep400Range::Local), "RangeLocal"},
        {kRep400RangeNational, int(Rep400Range::National), "RangeNational"},
        {kRep400RangeInternational, int(Rep400Range::International), "RangeInternational"},
    };
    static constexpr Choice kSorts[] = {
        {kRep400SortNone, int(Rep400Sort::NoSort), "SortNone"},
        {kRep400SortArabicName, int(Rep400Sort::ArabicName), "SortArabicName"},
        {kRep400SortEnglishName, int(Rep400Sort::EnglishName), "SortEnglishName"},
        {kRep400SortCode, int(Rep400Sort::Code), "SortCode"},
        {kRep400SortGroup, int(Rep400Sort::Group), "SortGroup"},
    };
    // The starting buttons come from a default selection, so the screen opens on the same range
    // and sorting that Rep400Selection itself starts with.
    const Rep400Selection initial;
    auto* options = new QHBoxLayout;
    options->addWidget(
        choiceGroup(this, kRep400Texts, kRep400RangeCaption, kRanges, m_range, int(initial.range)));
    options->addWidget(
        choiceGroup(this, kRep400Texts, kRep400SortCaption, kSorts, m_sort, int(initial.sort)));
    // Connected after the groups are filled, so the initial setChecked() does not count as a
    // choice. idToggled comes for the button going off as well; testing checked passes on the new
    // one alone.
    connect(m_sort, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked) sortChosen(static_cast<Rep400Sort>(id));
    });
    finish(options);
}

Rep400Selection TRep400::selection() const {
    Rep400Selection s;
    // No range button on: checkedId() is -1, which is Rep400Range::None.
    s.range = static_cast<Rep400Range>(m_range->checkedId());
    // With no button on, checkedId() is -1 and max() makes it 0, so -1 is not cast to a sorting.
    s.sort = static_cast<Rep400Sort>(std::max(0, m_sort->checkedId()));
    return s;
}

QRadioButton* TRep400::rangeButton(Rep400Range range) const {
    return choiceButton(m_range, int(range));
}

QRadioButton* TRep400::sortButton(Rep400Sort sort) const {
    return choiceButton(m_sort, int(sort));
}

// Lets rep400ChooseSort() decide which range goes with the new sorting and copies that range back
// to the buttons. The sorting in the result is not applied, as the user has just set that button.
void TRep400::sortChosen(Rep400Sort sort) {
    const Rep400Selection chosen = rep400ChooseSort(selection(), sort);
    if (chosen.range == Rep400Range::None) {
        // An exclusive group never lets its last button go off by itself.
        if (QAbstractButton* on = m_range->checkedButton()) {
            // While the group is exclusive, setChecked(false) on its checked button is ignored.
            // Once the button is off, checkedId() returns -1 and selection() reads the range as
            // None. Exclusiveness must come back, or later clicks could leave two ranges on.
            m_range->setExclusive(false);
            on->setChecked(false);
            m_range->setExclusive(true);
        }
        // rangeButton(Rep400Range::None) is null, so this case must not reach the last line.
        return;
    }
    rangeButton(chosen.range)->setChecked(true);
}

Result<ReportJob> TRep400::job(const ReportContext& context) const {
    return rep400Job(context, selection());
}

// ---- Access codes ----

const ScreenInfo TRep401::kInfo = reportInfo("Rep401", "Rep_401", kRep401Texts, kRep401Caption);

void openRep401() {
    ScreenDialog::open<TRep401>();
}

TRep401::TRep401(QWidget* parent) : ReportScreen(kInfo, parent) {
    static constexpr Choice kSorts[] = {
        {kRep401SortAccessCode, int(Rep401Sort::AccessCode), "SortAccessCode"},
        {kRep401SortDescription, int(Rep401Sort::Description), "SortDescription"},
    };
    auto* options = new QVBoxLayout;
    options->addWidget(choiceGroup(this, kRep401Texts, kRep401SortCaption, kSorts, m_sort,
                                   int(Rep401Sort::AccessCode)));
    finish(options);
}

// As in TRep400::selection(), a group with no button on counts as 0.
Rep401Sort TRep401::sort() const {
    return static_cast<Rep401Sort>(std::max(0, m_sort->checkedId()));
}

QRadioButton* TRep401::sortButton(Rep401Sort sort) const {
    return choiceButton(m_sort, int(sort));
}

Result<ReportJob> TRep401::job(const ReportContext& context) const {
    return rep401Job(context, sort());
}

// ---- Extensions List ----

const ScreenInfo TRep403::kInfo = reportInfo("Rep403", "Rep_403", kRep403Texts, kRep403Caption);

void openRep403() {
    ScreenDialog::open<TRep403>();
}

TRep403::TRep403(QWidget* parent) : ReportScreen(kInfo, parent) {
    static constexpr Choice kSorts[] = {
        {kRep403SortExtNumber, int(Rep403Sort::ExtNumber), "SortExtNumber"},
        {kRep403SortUserName, int(Rep403Sort::UserName), "SortUserName"},
        {kRep403SortDeptNumber, int(Rep403Sort::DeptNumber), "SortDeptNumber"},
    };
    auto* options = new QVBoxLayout;
    options->addWidget(choiceGroup(this, kRep403Texts, kRep403SortCaption, kSorts, m_sort,
                                   int(Rep403Sort::ExtNumber)));
    finish(options);
}

// The button ids are the enum values, so the checked id casts straight back to the sorting; -1 for
// none becomes 0.
Rep403Sort TRep403::sort() const {
    return static_cast<Rep403Sort>(std::max(0, m_sort->checkedId()));
}

QRadioButton* TRep403::sortButton(Rep403Sort sort) const {
    return choiceButton(m_sort, int(sort));
}

Result<ReportJob> TRep403::job(const ReportContext& context) const {
    return rep403Job(context, sort());
}

// ---- Calls for a specific day ----

const ScreenInfo TRep404::kInfo = reportInfo("Rep404", "Rep_404", kRep404Texts, kRep404Caption);

void openRep404() {
    ScreenDialog::open<TRep404>();
}

TRep404::TRep404(QWidget* parent) : ReportScreen(kInfo, parent) {
    m_date = todayField(this, "DateField");
    auto* options = new QHBoxLayout;
    options->addWidget(label(this, kRep404Texts, kRep404Date, m_date));
    options->addWidget(m_date);
    options->addStretch(1);
    finish(options);
}

// The same job prints the day in the browse screen; here its third argument is left out.
Result<ReportJob> TRep404::job(const ReportContext& context) const {
    return rep404Job(context, dateOf(m_date));
}

// ---- Not Billed Extensions ----

const ScreenInfo TRep406::kInfo = reportInfo("Rep406", "Rep_406", kRep406Texts, kRep406Caption);

void openRep406() {
    ScreenDialog::open<TRep406>();
}

TRep406::TRep406(QWidget* parent) : ReportScreen(kInfo, parent) {
    m_from = todayField(this, "FromDate");
    m_to = todayField(this, "ToDate");
    m_onlyTotals = new QCheckBox(this);
    m_onlyTotals->setObjectName(QStringLiteral("OnlyTotals"));
    caption(m_onlyTotals, kRep406Texts, kRep406OnlyTotals);
    auto* options = new QGridLayout;
    options->addWidget(label(this, kRep406Texts, kRep406From, m_from), 0, 0);
    options->addWidget(m_from, 0, 1);
    options->addWidget(label(this, kRep406Texts, kRep406To, m_to), 1, 0);
    options->addWidget(m_to, 1, 1);
    options->addWidget(m_onlyTotals, 2, 0, 1, 2);
    // Column 2 is empty and takes the spare width, which keeps the date fields next to their
    // labels.
    options->setColumnStretch(2, 1);
    finish(options);
}

Rep406Selection TRep406::selection() const {
    Rep406Selection s;
    s.from = dateOf(m_from);
    s.to = dateOf(m_to);
    s.onlyTotals = m_onlyTotals->isChecked();
    return s;
}

Result<ReportJob> TRep406::job(const ReportContext& context) const {
    return rep406Job(context, selection());
}

// ---- Invoices Reports ----

const ScreenInfo TRep408::kInfo = reportInfo("Rep408", "Rep_408", kRep408Texts, kRep408Caption);

void openRep408() {
    ScreenDialog::open<TRep408>();
}

// Six ranges are offered, five with boxes of their own. The boxes are made first, since the table
// of rows wraps them in their row widgets, and the range group is built by hand because
// choiceGroup() has no place for boxes beside the buttons.
TRep408::TRep408(QWidget* parent) : ReportScreen(kInfo, parent) {
    static constexpr Choice kPostings[] = {
        {kRep408PostingAll, int(Rep408Posting::All), "PostingAll"},
        {kRep408PostingPosted, int(Rep408Posting::Posted), "PostingPosted"},
        {kRep408PostingUnposted, int(Rep408Posting::Unposted), "PostingUnposted"},
    };
    static constexpr Choice kCalls[] = {
        {kRep408CallsTotals, int(Rep408Calls::Totals), "CallsTotals"},
        {kRep408CallsDetailed, int(Rep408Calls::Detailed), "CallsDetailed"},
    };
    const Rep408Selection initial;

    m_invoiceFrom = numberEdit(this, "InvoiceFrom");
    m_invoiceTo = numberEdit(this, "InvoiceTo");
    m_extFrom = numberEdit(this, "ExtFrom");
    m_extTo = numberEdit(this, "ExtTo");
    m_customer = new QLineEdit(this);
    m_customer->setObjectName(QStringLiteral("CustomerEdit"));
    m_customer->setMaxLength(50);
    m_from = todayField(this, "FromDate");
    m_to = todayField(this, "ToDate");
    m_department = new LookupCombo(this);
    m_department->setObjectName(QStringLiteral("DepartmentBox"));
    m_department->setSource(codeListSql(4), QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                            QStringLiteral("Name_a"));

    // Each range with the boxes it reads; the boxes follow their range's button.
    struct RangeRow {
        Rep408Range range;
        qint32 text;
        const char* name;
        // Null for a range without boxes; the loop below then leaves column 1 empty.
        QWidget* boxes;
    };
    const RangeRow rows[] = {
        {Rep408Range::InvoiceGroup, kRep408RangeInvoices, "RangeInvoices",
         boxRow(this, kRep408Texts, kRep408From, kRep408To, m_invoiceFrom, m_invoiceTo)},
        {Rep408Range::ExtensionGroup, kRep408RangeExtension, "RangeExtension",
         boxRow(this, kRep408Texts, kRep408From, kRep408To, m_extFrom, m_extTo)},
        {Rep408Range::Customer, kRep408RangeCustomer, "RangeCustomer", singleBox(this, m_customer)},
        {Rep408Range::DateRange, kRep408RangeDates, "RangeDates",
         boxRow(this, kRep408Texts, kRep408From, kRep408To, m_from, m_to)},
        {Rep408Range::Department, kRep408RangeDepartment, "RangeDepartment",
         singleBox(this, m_department)},
        {Rep408Range::AllDepartments, kRep408RangeAllDepartments, "RangeAllDepartments", nullptr},
    };
    auto* rangeBox = new QGroupBox(this);
    caption(rangeBox, kRep408Texts, kRep408RangeCaption);
    auto* rangeLayout = new QGridLayout(rangeBox);
    m_range = new QButtonGroup(rangeBox);
    int line = 0;
    for (const RangeRow& r : rows) {
        auto* radio = new QRadioButton(rangeBox);
        radio->setObjectName(QString::fromLatin1(r.name));
        caption(radio, kRep408Texts, r.text);
        m_range->addButton(radio, int(r.range));
        // Checked before the connection is made, so this change does not reach the boxes; the
        // setEnabled() at the end of the block sets their first state.
        radio->setChecked(r.range == initial.range);
        rangeLayout->addWidget(radio, line, 0);
        if (r.boxes) {
            r.boxes->setParent(rangeBox);
            rangeLayout->addWidget(r.boxes, line, 1);
            // The signal's bool goes straight to setEnabled(): choosing Customer enables its row,
            // and the range that goes off disables its own. Typed values are kept.
            connect(radio, &QRadioButton::toggled, r.boxes, &QWidget::setEnabled);
            r.boxes->setEnabled(radio->isChecked());
        }
        ++line;
    }
    rangeLayout->setColumnStretch(1, 1);

    m_showLocal = new QCheckBox(this);
    m_showLocal->setObjectName(QStringLiteral("ShowLocal"));
    caption(m_showLocal, kRep408Texts, kRep408ShowLocal);
    QGroupBox* callsBox =
        choiceGroup(this, kRep408Texts, kRep408CallsCaption, kCalls, m_calls, int(initial.calls));
    // kCalls has two entries, so the tick goes in at index 2, after the two radio buttons and
    // before the stretch. The cast relies on choiceGroup() using a QVBoxLayout. The tick is not in
    // the m_calls group, so it can be on with either choice.
    static_cast<QVBoxLayout*>(callsBox->layout())
        ->insertWidget(int(std::size(kCalls)), m_showLocal);

    auto* lower = new QHBoxLayout;
    lower->addWidget(choiceGroup(this, kRep408Texts, kRep408PostingCaption, kPostings, m_posting,
                                 int(initial.posting)));
    lower->addWidget(callsBox);
    auto* options = new QVBoxLayout;
    options->addWidget(rangeBox);
    options->addLayout(lower);
    finish(options);
}

// The department list is filled here, not in the constructor, and its error is returned as the
// screen's.
Status TRep408::load() {
    return m_department->fill();
}

// Copies the boxes of the ranges not chosen too, although they are disabled; s.range tells which
// one was picked.
Rep408Selection TRep408::selection() const {
    Rep408Selection s;
    s.range = static_cast<Rep408Range>(m_range->checkedId());
    s.invoiceFrom = m_invoiceFrom->text();
    s.invoiceTo = m_invoiceTo->text();
    s.extFrom = m_extFrom->text();
    s.extTo = m_extTo->text();
    s.customer = m_customer->text();
    s.from = dateOf(m_from);
    s.to = dateOf(m_to);
    // The marker for no choice becomes an empty text, so it is not taken for a department's key.
    const QString department = m_department->currentKey();
    s.department = department == QLatin1String(LookupCombo::kNoKey) ? QString() : department;
    s.posting = static_cast<Rep408Posting>(std::max(0, m_posting->checkedId()));
    s.calls = static_cast<Rep408Calls>(std::max(0, m_calls->checkedId()));
    s.showLocal = m_showLocal->isChecked();
    return s;
}

QRadioButton* TRep408::rangeButton(Rep408Range range) const {
    return choiceButton(m_range, int(range));
}

QRadioButton* TRep408::postingButton(Rep408Posting posting) const {
    return choiceButton(m_posting, int(posting));
}

QRadioButton* TRep408::callsButton(Rep408Calls calls) const {
    return choiceButton(m_calls, int(calls));
}

// ReportScreen::ok() calls this before job(); each reads the controls afresh through selection().
qint32 TRep408::validation() const {
    return rep408Validation(selection());
}

Result<ReportJob> TRep408::job(const ReportContext& context) const {
    return rep408Job(context, selection());
}

// ---- Extensions Usage Rate ----

const ScreenInfo TRep409::kInfo = reportInfo("Rep409", "Rep_409", kRep409Texts, kRep409Caption);

void openRep409() {
    ScreenDialog::open<TRep409>();
}

TRep409::TRep409(QWidget* parent) : ReportScreen(kInfo, parent) {
    // The order is that of the callTypes index: entry i captions the tick that sets callTypes[i],
    // so entry 2, TypeLocal, goes with callTypes[2]. There must be at least as many entries as
    // m_callTypes has places.
    static constexpr std::pair<qint32, const char*> kTypes[] = {
        {kRep409Incoming, "TypeIncoming"},
        {kRep409Internal, "TypeInternal"},
        {kRep409Local, "TypeLocal"},
        {kRep409National, "TypeNational"},
        {kRep409International, "TypeInternational"},
    };
    const Rep409Selection initial;
    auto* typesBox = new QGroupBox(this);
    caption(typesBox, kRep409Texts, kRep409CallTypesCaption);
    auto* typesLayout = new QVBoxLayout(typesBox);
    for (std::size_t i = 0; i < m_callTypes.size(); ++i) {
        auto* tick = new QCheckBox(typesBox);
        tick->setObjectName(QString::fromLatin1(kTypes[i].second));
        caption(tick, kRep409Texts, kTypes[i].first);
        tick->setChecked(initial.callTypes[i]);
        typesLayout->addWidget(tick);
        m_callTypes[i] = tick;
    }

    m_allExtensions = new QCheckBox(this);
    m_allExtensions->setObjectName(QStringLiteral("AllExtensions"));
    caption(m_allExtensions, kRep409Texts, kRep409AllExtensions);
    m_allExtensions->setChecked(initial.allExtensions);
    m_extFrom = numberEdit(this, "ExtFrom");
    m_extTo = numberEdit(this, "ExtTo");
    m_dateRange = new QCheckBox(this);
    m_dateRange->setObjectName(QStringLiteral("DateRange"));
    caption(m_dateRange, kRep409Texts, kRep409DateRange);
    m_dateRange->setChecked(initial.dateRange);
    m_from = todayField(this, "FromDate");
    m_to = todayField(this, "ToDate");

    auto* rangesBox = new QGroupBox(this);
    auto* ranges = new QGridLayout(rangesBox);
    ranges->addWidget(m_allExtensions, 0, 0);
    ranges->addWidget(boxRow(rangesBox, kRep409Texts, kRep409From, kRep409To, m_extFrom, m_extTo),
                      0, 1);
    ranges->addWidget(m_dateRange, 1, 0);
    ranges->addWidget(boxRow(rangesBox, kRep409Texts, kRep409From, kRep409To, m_from, m_to), 1, 1);
    ranges->setColumnStretch(1, 1);
    connect(m_allExtensions, &QCheckBox::toggled, this, [this] { enableBoxes(); });
    connect(m_dateRange, &QCheckBox::toggled, this, [this] { enableBoxes(); });
    // Sets the first state, since the ticks were set before they were connected. It must follow
    // both boxRow() calls: until then the parent of the boxes is the dialog itself, and that would
    // be switched instead of a row.
    enableBoxes();

    auto* options = new QHBoxLayout;
    options->addWidget(typesBox);
    options->addWidget(rangesBox, 1);
    finish(options);
}

// The two ticks work in opposite ways: all extensions on disables the extension boxes, while date
// range on enables the date boxes. parentWidget() is the row from boxRow(), so the To boxes and
// the labels follow.
void TRep409::enableBoxes() {
    m_extFrom->parentWidget()->setEnabled(!m_allExtensions->isChecked());
    m_from->parentWidget()->setEnabled(m_dateRange->isChecked());
}

// Disabled boxes are read as well, so extFrom can hold a text while allExtensions is true; the two
// bools travel with the values to tell them apart.
Rep409Selection TRep409::selection() const {
    Rep409Selection s;
    for (std::size_t i = 0; i < m_callTypes.size(); ++i)
        s.callTypes[i] = m_callTypes[i]->isChecked();
    s.allExtensions = m_allExtensions->isChecked();
    s.extFrom = m_extFrom->text();
    s.extTo = m_extTo->text();
    s.dateRange = m_dateRange->isChecked();
    s.from = dateOf(m_from);
    s.to = dateOf(m_to);
    return s;
}

qint32 TRep409::validation() const {
    return rep409Validation(selection());
}

Result<ReportJob> TRep409::job(const ReportContext& context) const {
    return rep409Job(context, selection());
}

}  // namespace quorvane
