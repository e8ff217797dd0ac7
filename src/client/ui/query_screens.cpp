// The calls query screen and the browse screen.
#include "query_screens.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "common/number_format.h"
#include "date_dialogs.h"
#include "lookup_combo.h"
#include "reports/ui/report_runner.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Linear search of the caption table. Null means the id is not there, and caption() then leaves
// the control without a text instead of failing.
const ScreenText* captionEntry(qint32 id) {
    for (const ScreenText& t : kCallsQueryCaptions)
        if (t.id == id) return &t;
    return nullptr;
}

// Gives control the caption id's text in both languages.
void caption(QObject* control, qint32 id) {
    if (const ScreenText* t = captionEntry(id))
        setBiCaption(control, QString::fromUtf8(t->arabic), QString::fromUtf8(t->english));
}

// The sortings in the order of their buttons.
const CallsSort kSorts[] = {CallsSort::DateTime, CallsSort::Key,       CallsSort::Phone,
                            CallsSort::Trunk,    CallsSort::Extension, CallsSort::User,
                            CallsSort::CodeA,    CallsSort::CodeB};

// buttonRow() in the constructor turns these entries into the dialog's buttons. Deleting carries a
// right of its own, ScreenRight::Delete, while Cancel has an empty key.
const ScreenButton<TRep405> kQueryButtons[] = {
    {"OkButton", "موافق", "Ok", Qt::Key_F12, &TRep405::ok, ButtonSide::Leading, true},
    {"DeleteButton", "إلغاء", "Delete", QKeyCombination(Qt::ControlModifier, Qt::Key_F8),
     &TRep405::remove, ButtonSide::Leading, false, ScreenRight::Delete},
    {"CancelButton", "إهمال", "Cancel", {}, &TRep405::closeScreen, ButtonSide::Trailing},
};

const ScreenButton<TCallsList> kBrowseButtons[] = {
    {"PriorButton", "السابق", "Prior", QKeyCombination(Qt::ControlModifier, Qt::Key_PageUp),
     &TCallsList::prior},
    {"NextButton", "التالي", "Next", QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown),
     &TCallsList::next},
    {"DateButton", "التاريخ", "date", Qt::Key_F5, &TCallsList::pickDate},
    {"PrintButton", "طباعة", "Print", Qt::Key_F10, &TCallsList::print},
    {"CloseButton", "إغلاق", "Close", {}, &TCallsList::closeScreen, ButtonSide::Trailing},
};

// The object name is more than a label: criteria() finds the box again by it through edit(), so a
// name changed here must be changed there too. An empty mask leaves the input free.
QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& mask = {}) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    if (!mask.isEmpty()) e->setInputMask(mask);
    return e;
}

// Sets the statement and its column names without filling the box; the rows come with fill() in
// load(). The columns are given by name, English before Arabic, though the statements select
// Name_a first.
LookupCombo* lookup(QWidget* parent, const char* name, const QString& sql, const char* key,
                    const char* nameE, const char* nameA) {
    auto* box = new LookupCombo(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setSource(sql, QString::fromLatin1(key), QString::fromLatin1(nameE),
                   QString::fromLatin1(nameA));
    return box;
}

// The key of a combo; empty when none is chosen.
QString keyOf(const LookupCombo* box) {
    // A combo with nothing chosen reports the marker kNoKey, which must not reach a query as if it
    // were a stored code.
    const QString key = box->currentKey();
    return key == QLatin1String(LookupCombo::kNoKey) ? QString() : key;
}

QString shownOf(const LookupCombo* box) {
    return box->currentIndex() < 0 ? QString() : box->currentText();
}

// For callers that need no more than the date text: a failure is dropped and a default context
// takes its place. Code that needs the database, such as remove(), asks currentReportContext()
// itself and shows the error.
ReportContext contextOrEmpty() {
    const Result<ReportContext> context = currentReportContext();
    return context ? *context : ReportContext();
}

}  // namespace

// ---- TRep405 ----

const ScreenInfo TRep405::kInfo{kFormName, kScreenKey, "الاستعلام والتقارير", "Queries & Reports",
                                kCallsQueryTexts};

void openCallsQuery() {
    ScreenDialog::open<TRep405>();
}

// Builds the editors first, then a grid row per criterion, then the sortings and the buttons. The
// lookup boxes stay empty until load().
TRep405::TRep405(QWidget* parent) : ScreenDialog(kInfo, parent) {
    const int today = dateNumber(QDate::currentDate());
    m_dateFrom = new DateField(this);
    m_dateFrom->setObjectName(QStringLiteral("DateFrom"));
    m_dateFrom->setDate(today);
    m_dateTo = new DateField(this);
    m_dateTo->setObjectName(QStringLiteral("DateTo"));
    m_dateTo->setDate(today);
    // In a Qt mask 9 is a digit that must be there and 0 one that may be missing, with _ shown for
    // a blank. The mask fixes the shape and not the range, so 29:75 can be typed, and an empty box
    // reads as ":" rather than as an empty text.
    const QString timeMask = QStringLiteral("90:00;_");
    m_cityKey = lookup(this, "CityKeyBox",
                       QStringLiteral("Select Key_Code, Name_a, Name_e From Table_01 Where "
                                      "Key_Type=4 Order By Key_Code"),
                       "Key_Code", "Name_e", "Name_a");
    m_countryKey = lookup(this, "CountryKeyBox",
                          QStringLiteral("Select Key_Code, Name_a, Name_e From Table_01 Where "
                                         "Key_Type=5 Order By Key_Code"),
                          "Key_Code", "Name_e", "Name_a");
    const QString usersSql =
        QStringLiteral("Select Ext, Name_a, Name_e From Table_03 Order By Ext");
    m_userFirst = lookup(this, "UserFirstBox", usersSql, "Ext", "Name_e", "Name_a");
    m_userSecond = lookup(this, "UserSecondBox", usersSql, "Ext", "Name_e", "Name_a");
    m_department = lookup(this, "DepartmentBox",
                          QStringLiteral("Select Item_id, Name_a, Name_e From Lists Where "
                                         "List_id=4 Order By Item_id"),
                          "Item_id", "Name_e", "Name_a");

    auto* criteria = new QGroupBox(this);
    auto* grid = new QGridLayout(criteria);
    int row = 0;
    // Adds one criterion as the next row: tick in column 0, editors from column 1 on. Duration is
    // the twelfth criterion, so its boxes land in row 11, columns 1 and 2. The grid belongs to the
    // group box, so adding an editor also moves it there from the dialog.
    const auto place = [&](qint32 id, QList<QWidget*> editors) {
        QCheckBox* box = addCriterion(id, editors);
        grid->addWidget(box, row, 0);
        for (int i = 0; i < editors.size(); ++i) grid->addWidget(editors[i], row, 1 + i);
        ++row;
    };
    place(kCaptionDate, {m_dateFrom, m_dateTo});
    place(kCaptionTime, {lineEdit(this, "TimeFrom", timeMask), lineEdit(this, "TimeTo", timeMask)});
    for (const qint32 id : {kCaptionIncoming, kCaptionInternal, kCaptionLocal, kCaptionNational,
                            kCaptionInternational, kCaptionNotAnswered})
        place(id, {});
    place(kCaptionCityKey, {m_cityKey});
    place(kCaptionCountryKey, {m_countryKey});
    place(kCaptionPhone, {lineEdit(this, "PhoneEdit")});
    place(kCaptionDuration, {lineEdit(this, "DurationFrom"), lineEdit(this, "DurationTo")});
    place(kCaptionTrunk, {lineEdit(this, "TrunkFrom"), lineEdit(this, "TrunkTo")});
    place(kCaptionExtension, {lineEdit(this, "ExtensionEdit")});
    place(kCaptionUser, {m_userFirst, m_userSecond});
    place(kCaptionCodeA, {lineEdit(this, "CodeAEdit")});
    place(kCaptionCodeB, {lineEdit(this, "CodeBEdit")});
    place(kCaptionDepartment, {m_department});
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    auto* sorting = new QGroupBox(this);
    caption(sorting, kCaptionSorting);
    auto* sortLayout = new QVBoxLayout(sorting);
    auto* sortGroup = new QButtonGroup(this);
    // Appends the buttons in the order of kSorts, so m_sorts[i] stands for kSorts[i]. sortButton()
    // and criteria() translate by that shared position.
    for (const CallsSort sort : kSorts) {
        auto* b = new QRadioButton(sorting);
        b->setObjectName(QStringLiteral("Sort%1").arg(static_cast<int>(sort)));
        caption(b, callsSortCaptionId(sort));
        sortGroup->addButton(b);
        sortLayout->addWidget(b);
        m_sorts.append(b);
        // A change of sorting emits toggled twice, for the button going off and the one going on.
        // The second run does no harm, as updateVisibility() works everything out afresh.
        connect(b, &QRadioButton::toggled, this, [this] { updateVisibility(); });
    }
    m_printCriteria = new QCheckBox(this);
    m_printCriteria->setObjectName(QStringLiteral("PrintCriteria"));
    caption(m_printCriteria, kCaptionPrintCriteria);
    m_grouping = new QCheckBox(this);
    m_grouping->setObjectName(QStringLiteral("DataGrouping"));
    caption(m_grouping, kCaptionDataGrouping);
    sortLayout->addSpacing(8);
    sortLayout->addWidget(m_printCriteria);
    sortLayout->addWidget(m_grouping);
    sortLayout->addStretch(1);
    // Comes after the criteria and m_grouping are made: checking the button emits toggled, and
    // updateVisibility() then uses those pointers. DateTime is the first sorting, so grouping
    // starts disabled.
    m_sorts.first()->setChecked(true);

    auto* columns = new QHBoxLayout;
    columns->addWidget(criteria, 1);
    columns->addWidget(sorting);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttonRow<TRep405>(kQueryButtons));
    // Room for the value boxes that show as criteria are ticked.
    setMinimumWidth(660);
    grid->setColumnMinimumWidth(1, 170);
    grid->setColumnMinimumWidth(2, 170);
    updateVisibility();
    form().loaded();
}

// Registers the tick twice: by caption id in m_ticks, for tick(), and with its editors in
// m_editors, for updateVisibility(). The caller places the box in the grid.
QCheckBox* TRep405::addCriterion(qint32 captionId, QList<QWidget*> editors) {
    auto* box = new QCheckBox(this);
    box->setObjectName(QStringLiteral("Criterion%1").arg(captionId));
    caption(box, captionId);
    m_ticks.insert(captionId, box);
    m_editors.insert(box, editors);
    connect(box, &QCheckBox::toggled, this, [this] { updateVisibility(); });
    return box;
}

// Null for an id that the constructor did not add. updateVisibility() and criteria() use the
// result unchecked, so the ids they name must have a place() call.
QCheckBox* TRep405::tick(qint32 captionId) const {
    return m_ticks.value(captionId);
}

// findChild() searches nested children too, so it finds the boxes although they sit inside the
// criteria group. An unknown name gives null.
QLineEdit* TRep405::edit(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

QRadioButton* TRep405::sortButton(CallsSort sort) const {
    for (int i = 0; i < static_cast<int>(std::size(kSorts)); ++i)
        if (kSorts[i] == sort) return m_sorts.value(i);
    return nullptr;
}

// Works in two passes: first an editor follows its own tick, then the city and country lists are
// narrowed by their call type. The second pass has to come last, since the first shows a key list
// whenever its tick is on.
void TRep405::updateVisibility() {
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        for (QWidget* editor : it.value()) editor->setVisible(it.key()->isChecked());
    // The key lists belong to their call types.
    QCheckBox* city = tick(kCaptionCityKey);
    QCheckBox* country = tick(kCaptionCountryKey);
    // Hiding a tick does not clear it. If National is unticked and ticked again, the city tick and
    // its list come back as they were.
    city->setVisible(tick(kCaptionNational)->isChecked());
    country->setVisible(tick(kCaptionInternational)->isChecked());
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false as long as
    // the dialog is not on screen, so it would give the wrong answer when called from the
    // constructor.
    m_cityKey->setVisible(!city->isHidden() && city->isChecked());
    m_countryKey->setVisible(!country->isHidden() && country->isChecked());
    // Grouping needs a sorting to group by.
    m_grouping->setEnabled(!m_sorts.first()->isChecked());
}

// Stops at the first list that cannot be read and returns its error; the lists after it stay
// unfilled.
Status TRep405::load() {
    for (LookupCombo* box : {m_cityKey, m_countryKey, m_userFirst, m_userSecond, m_department})
        if (const Status filled = box->fill(); !filled) return filled;
    return {};
}

// Takes a snapshot of the form. Values are copied whether or not their criterion is ticked, and
// the bool beside them says if it was. Not const in effect, because it rewrites the extension box.
CallsQueryCriteria TRep405::criteria() {
    const auto ticked = [this](qint32 id) { return tick(id)->isChecked(); };
    const auto text = [this](const char* name) { return edit(QString::fromLatin1(name))->text(); };
    CallsQueryCriteria c;
    c.date = ticked(kCaptionDate);
    c.dateFrom = m_dateFrom->date();
    c.dateTo = m_dateTo->date();
    c.time = ticked(kCaptionTime);
    c.timeFrom = text("TimeFrom");
    c.timeTo = text("TimeTo");
    c.incoming = ticked(kCaptionIncoming);
    c.internal = ticked(kCaptionInternal);
    c.local = ticked(kCaptionLocal);
    c.national = ticked(kCaptionNational);
    c.international = ticked(kCaptionInternational);
    c.notAnswered = ticked(kCaptionNotAnswered);
    c.cityKey = ticked(kCaptionCityKey);
    c.cityKeyCode = keyOf(m_cityKey);
    c.countryKey = ticked(kCaptionCountryKey);
    c.countryKeyCode = keyOf(m_countryKey);
    c.phone = ticked(kCaptionPhone);
    c.phoneText = text("PhoneEdit");
    c.duration = ticked(kCaptionDuration);
    c.durationFrom = text("DurationFrom");
    c.durationTo = text("DurationTo");
    c.trunk = ticked(kCaptionTrunk);
    c.trunkFrom = text("TrunkFrom");
    c.trunkTo = text("TrunkTo");
    c.extension = ticked(kCaptionExtension);
    if (c.extension) {
        // The cleaned text is what the query uses, and what the box shows from now on.
        edit(QStringLiteral("ExtensionEdit"))->setText(cleanExtensionText(text("ExtensionEdit")));
    }
    // Read after the rewrite above, so the query gets the same text the user now sees. Without the
    // tick the text is taken as typed.
    c.extensionText = text("ExtensionEdit");
    c.user = ticked(kCaptionUser);
    c.userFirst = keyOf(m_userFirst);
    c.userSecond = keyOf(m_userSecond);
    c.codeA = ticked(kCaptionCodeA);
    c.codeAText = text("CodeAEdit");
    c.codeB = ticked(kCaptionCodeB);
    c.codeBText = text("CodeBEdit");
    c.department = ticked(kCaptionDepartment);
    c.departmentNumber = keyOf(m_department);
    // Position gives the sorting: with the third button on, i is 2 and kSorts[2] is
    // CallsSort::Phone.
    for (int i = 0; i < m_sorts.size(); ++i)
        if (m_sorts[i]->isChecked()) c.sort = kSorts[i];
    c.printCriteria = m_printCriteria->isChecked();
    // Disabling a box keeps its tick, so both are tested. Grouping ticked under Phone, followed by
    // a switch back to DateTime, leaves the box ticked but greyed, and the result is false.
    c.grouping = m_grouping->isEnabled() && m_grouping->isChecked();
    return c;
}

CallsQueryNames TRep405::names() const {
    CallsQueryNames n;
    n.cityKey = shownOf(m_cityKey);
    n.countryKey = shownOf(m_countryKey);
    n.userFirst = shownOf(m_userFirst);
    n.userSecond = shownOf(m_userSecond);
    n.department = shownOf(m_department);
    const ReportContext context = contextOrEmpty();
    // The lambda keeps its own copy of the context, because the names are returned and used after
    // this local is gone.
    n.dateText = [context](int date) { return context.dateText(dateFromNumber(date)); };
    return n;
}

// Reads the form once and uses that copy for the check and for the report, so both see the same
// values. A result of 0 from the check means no objection; another number is the id of the message
// to show.
void TRep405::ok() {
    const CallsQueryCriteria c = criteria();
    if (const int message = validateCallsQuery(c); message != 0) {
        ShowError(text(message));
        return;
    }
    const CallsQueryNames shown = names();
    // c and shown are captured by reference, so the job must be made before previewReport()
    // returns.
    previewReport([&](const ReportContext& context) { return rep405Job(context, c, shown); }, this);
}

// Asks first, then counts, then deletes, and stops at the first step that fails with its error
// shown. One copy of the criteria serves both statements.
void TRep405::remove() {
    if (!Sure(text(100))) return;
    const CallsQueryCriteria c = criteria();
    const Result<ReportContext> context = currentReportContext();
    if (!context) {
        ShowError(context.error());
        return;
    }
    // The number is read first, so the user learns what the delete removed; invoiced calls
    // are never among them.
    const Result<DataSet> counted =
        context->data->openDataSet(QStringLiteral("Rep_405Count"), callsQueryDeleteCountSql(c));
    if (!counted) {
        ShowError(counted.error());
        return;
    }
    const qint64 count = counted->value(0, u"Calls_count").toLongLong();
    if (const Status deleted = context->data->Exec(callsQueryDeleteSql(c)); !deleted) {
        ShowError(deleted.error());
        return;
    }
    ShowMsg(biText(QStringLiteral("تم إلغاء %1 مكالمة.").arg(count),
                   QStringLiteral("%1 call(s) deleted.").arg(count)));
}

// ---- TCallsList ----

const ScreenInfo TCallsList::kInfo{kFormName, kScreenKey, "استعراض المكالمات", "Browse Calls"};

void openCallsList() {
    ScreenDialog::open<TCallsList>();
}

// Builds the day panel over a read-only table of seven columns. No calls are read here: load()
// does that through showDay().
TCallsList::TCallsList(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_panel = new QLabel(this);
    m_panel->setObjectName(QStringLiteral("DayPanel"));
    m_panel->setAlignment(Qt::AlignCenter);
    QFont big = m_panel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    m_panel->setFont(big);

    m_calls = new TableEditor(form(), this);
    m_calls->setReadOnly(true);
    m_calls->setProvider(QString::fromLatin1(kBrowseCallsDataSet), {});
    DataColumn time(QStringLiteral("Call_date"), QStringLiteral("Time"), QStringLiteral("الوقت"),
                    true);
    // The time alone is enough, as the panel names the day. A null gives an empty cell.
    time.display = [](const QVariant& v) {
        return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("HH:mm"));
    };
    DataColumn type(QStringLiteral("Call_type"), QStringLiteral("Call type"),
                    QStringLiteral("نوع المكالمة"), true);
    type.lookup = {QStringLiteral("Calls_ListQ1"), QString::fromLatin1(kBrowseCallTypesSql),
                   QStringLiteral("Item_id"),      QStringLiteral("Name_e"),
                   QStringLiteral("Name_a"),       {}};
    // Reads the same field as the "Ext." column, so an extension appears once as its number and
    // once as its user's name.
    DataColumn user(QStringLiteral("Ext"), QStringLiteral("User"), QStringLiteral("المستخدم"),
                    true);
    user.lookup = {QStringLiteral("Calls_ListQ2"), QString::fromLatin1(kBrowseUsersSql),
                   QStringLiteral("Ext"),          QStringLiteral("Name_e"),
                   QStringLiteral("Name_a"),       {}};
    DataColumn duration(QStringLiteral("Duration"), QStringLiteral("Duration"),
                        QStringLiteral("المدة"), true);
    // A null duration converts to 0 and is formatted as such, where a null time stays blank.
    duration.display = [](const QVariant& v) { return durationText(v.toLongLong()); };
    m_calls->setColumns({time, type,
                         DataColumn(QStringLiteral("Ext"), QStringLiteral("Ext."),
                                    QStringLiteral("التحويلة"), true),
                         user,
                         DataColumn(QStringLiteral("Phone"), QStringLiteral("Phone"),
                                    QStringLiteral("رقم الهاتف"), true),
                         duration,
                         DataColumn(QStringLiteral("Trunk"), QStringLiteral("Trunk"),
                                    QStringLiteral("الخط"), true)});
    m_calls->view()->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_panel);
    layout->addWidget(m_calls, 1);
    layout->addLayout(buttonRow<TCallsList>(kBrowseButtons));
    resize(760, 520);
    form().loaded();
}

Status TCallsList::load() {
    return showDay(QDate::currentDate());
}

QString TCallsList::panelText() const {
    return m_panel->text();
}

// Opens the rows first and changes m_day, the panel and the caption only when that worked. After a
// failure they keep the last day opened, and Prior and Next go on from there.
Status TCallsList::showDay(const QDate& day) {
    const Status opened = m_calls->open(browseCallsSql(dateNumber(day)));
    if (!opened) return opened;
    m_day = day;
    const QString dayText = contextOrEmpty().dateText(day);
    m_panel->setText(dayText);
    form().setCaptions(browseCallsCaption(Language::Arabic, dayText),
                       browseCallsCaption(Language::English, dayText));
    m_calls->view()->resizeColumnsToContents();
    return {};
}

// Calendar arithmetic crosses months, so 1 March leads to the last day of February. No lower limit
// is set here, unlike in pickDate().
void TCallsList::prior() {
    if (const Status s = showDay(m_day.addDays(-1)); !s) ShowError(failureText(s.error()));
}

void TCallsList::next() {
    if (const Status s = showDay(m_day.addDays(1)); !s) ShowError(failureText(s.error()));
}

// The earliest stored day is the lower limit of the question, so the context and that day are
// fetched first; a failure of either is shown and the day stays.
void TCallsList::pickDate() {
    const Result<ReportContext> context = currentReportContext();
    if (!context) {
        ShowError(context.error());
        return;
    }
    const Result<QDate> earliest = earliestCallDay(*context->data, QDate::currentDate());
    if (!earliest) {
        ShowError(earliest.error());
        return;
    }
    // Goes in as the day on display and comes back as the user's choice, in the number form of
    // dateNumber().
    int chosen = dateNumber(m_day);
    const QString title =
        screenText(kCallsQueryCaptions, kCaptionBrowseDateTitle, form().language());
    const QString label =
        screenText(kCallsQueryCaptions, kCaptionBrowseDateLabel, form().language());
    if (!AskDateInRange(title, label, chosen, dateNumber(*earliest),
                        dateNumber(QDate::currentDate()), this))
        return;
    if (const Status s = showDay(dateFromNumber(chosen)); !s) ShowError(failureText(s.error()));
}

// Uses the job behind TRep404 for the day on display, with a third argument that TRep404 leaves
// out.
void TCallsList::print() {
    previewReport([this](const ReportContext& context) { return rep404Job(context, m_day, true); },
                  this);
}

}  // namespace quorvane
