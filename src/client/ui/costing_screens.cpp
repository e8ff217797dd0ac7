// The costing rules' list and the costing test with its explanation.
#include "costing_screens.h"

#include "invoicing/invoice_sql.h"

#include "bilingual/ui/bi_controls.h"
#include "client/calendar_month.h"
#include "common/number_format.h"
#include "reports/report_selections.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "costing_details_screen.h"
#include "date_dialogs.h"
#include "lookup_combo.h"
#include "reception.h"
#include "reports/ui/report_runner.h"
#include "shell.h"
#include "tariff/costing.h"
#include "tariff/tariff_keys.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// ---- rule list ----

const ScreenText kListTexts[] = {
    {TCostingList::kDeleteQuestion,
     "سيتم إلغاء سجل الأسعار رقم: ", "Attempt to delete costing record: "},
};

// Up and Down ask for the Edit right because a move is an update of Priority in Table_04. The keys
// and the double click handled in this class do not come through this table, so they test the same
// right themselves before acting.
const ScreenButton<TCostingList> kListButtons[] = {
    {"AddButton", "إضافة", "Add", Qt::Key_F4, &TCostingList::add, ButtonSide::Leading, false,
     ScreenRight::Add},
    {"EditButton", "تعديل", "Edit", Qt::Key_F6, &TCostingList::edit, ButtonSide::Leading, false,
     ScreenRight::Edit},
    {"DeleteButton", "إلغاء", "Delete", QKeyCombination(Qt::ControlModifier, Qt::Key_Delete),
     &TCostingList::remove, ButtonSide::Leading, false, ScreenRight::Delete},
    {"UpButton", "لأعلى", "Up", Qt::Key_F12, &TCostingList::up, ButtonSide::Leading, false,
     ScreenRight::Edit},
    {"DownButton", "لأسفل", "Down", QKeyCombination(Qt::ControlModifier, Qt::Key_F12),
     &TCostingList::down, ButtonSide::Leading, false, ScreenRight::Edit},
    {"TestButton", "إختبار", "Test", Qt::Key_F5, &TCostingList::test},
    {"CloseButton", "إغلاق", "Close", {}, &TCostingList::closeScreen, ButtonSide::Trailing},
};

// ---- costing test ----

const ScreenButton<TCostingTest> kTestButtons[] = {
    {"CalcButton", "حساب", "Calc", Qt::Key_F12, &TCostingTest::calc, ButtonSide::Leading, true},
    {"CloseButton", "إغلاق", "Close", {}, &TCostingTest::closeScreen, ButtonSide::Trailing},
};

// The text boxes of the test: object name, captions.
struct TestBox {
    // The name is plain ASCII and is read with fromLatin1, while the captions go through fromUtf8,
    // so a name with other letters would not survive the conversion.
    const char* name;
    const char* arabic;
    const char* english;
};
// The order here is the order of the rows on the form. calc() finds the boxes again by these names
// and uses the result of box() without a null test, so a name changed here has to be changed there
// too.
const TestBox kTestBoxes[] = {
    {"KeyCodeEdit", "رمز المدينة/الدولة", "City/country"},
    {"ExtEdit", "التحويلة", "Extension"},
    {"AccessCodeEdit", "رمز التشغيل", "Access code"},
    {"PhoneEdit", "رقم الهاتف", "Phone number"},
    {"CodeAEdit", "الرمز أ", "Code A"},
    {"CodeBEdit", "الرمز ب", "Code B"},
    {"TrunkEdit", "الخط الخارجي", "Trunk"},
    {"DurationEdit", "المدة بالثواني", "Duration in sec."},
};

// ---- cost query ----

const ScreenText kCostInfoTexts[] = {
    {TCostInfo::kBadExtension, "رقم التحويلة غير صحيح.", "Incorrect extension number."},
    {TCostInfo::kNoRecords, "لاتوجد سجلات تماثل المجال المحدد.",
     "No records for the specified criteria."},
};

// The constructor and process() look up "PrintButton" by this name to switch it off and on, so the
// name must stay the same in all three places.
const ScreenButton<TCostInfo> kCostInfoButtons[] = {
    {"ProcessButton", "تنفيذ", "Process", Qt::Key_F12, &TCostInfo::process, ButtonSide::Leading,
     true},
    {"PrintButton", "طباعة", "Print", Qt::Key_F10, &TCostInfo::print},
    {"ExitButton", "خروج", "Exit", {}, &TCostInfo::closeScreen, ButtonSide::Trailing},
};

// Both ends of the cost query's period start from this value, so the period first offered is a
// single day, today.
int today() {
    return dateNumber(QDate::currentDate());
}

}  // namespace

// Makes the reception running in this program, if there is one, read the rules again so that it
// does not go on costing calls with the old ones. Without a reception or without its pipeline
// nothing happens.
void costingRulesChanged() {
    if (Reception* reception = Reception::instance(); reception && reception->pipeline())
        reception->pipeline()->reloadRules();
}

// Builds the batch that exchanges the priorities of two rules. For p=3 and q=2, rule 3 goes to -3,
// rule 2 goes to 3 and rule -3 goes to 2. Without the parking step both rules would carry the same
// number after the first update, and the next one would move them together. p must be positive, as
// the parked value is written as a minus sign before its digits. When no rule has priority q the
// middle update matches nothing and the rule simply moves to q.
QString ruleSwapSql(int p, int q) {
    const QString sp = QString::number(p);
    const QString sq = QString::number(q);
    // The moving rule parks at -p, the neighbour takes p, the moving rule takes q; in one
    // transaction, which the server rolls back when a statement fails, so no rule is ever left
    // parked at a negative priority.
    return QStringLiteral("Begin Transaction;") + QStringLiteral("Update Table_04 Set Priority=-") +
           sp + QStringLiteral(" Where Priority=") + sp + u';' +
           QStringLiteral("Update Table_04 Set Priority=") + sp +
           QStringLiteral(" Where Priority=") + sq + u';' +
           QStringLiteral("Update Table_04 Set Priority=") + sq +
           QStringLiteral(" Where Priority=-") + sp + u';' + QStringLiteral("Commit;");
}

// ---- TCostingList ----

const ScreenInfo TCostingList::kInfo{kFormName, kScreenKey, "قوائم الأسعار", "Costing List",
                                     kListTexts};

void openCostingList() {
    ScreenDialog::open<TCostingList>();
}

// Builds a read-only table of the rules. Changes are not typed into the grid: they go to the
// server as SQL through changed() or through the details screen, and the table is then read again.
TCostingList::TCostingList(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_rules = new TableEditor(form(), this);
    m_rules->setReadOnly(true);
    // The order by priority makes the row above or below the neighbour that Up and Down exchange
    // with.
    m_rules->setProvider(QString::fromLatin1(kProvider),
                         QStringLiteral("Select * From Table_04 Order By Priority;"));
    DataColumn active(QStringLiteral("Active"), QStringLiteral("Active"), QStringLiteral("فعال"),
                      true);
    active.checkBox = true;
    m_rules->setColumns(
        {DataColumn(QStringLiteral("Priority"), QStringLiteral("Priority"),
                    QStringLiteral("الأولوية"), true),
         DataColumn(QStringLiteral("Name_e"), QStringLiteral("Costing title"),
                    QStringLiteral("عنوان التكلفة"), true, QStringLiteral("Name_a")),
         active});
    QTableView* view = m_rules->view();
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Key presses go to the view that has the focus and not to this dialog, so the filter is what
    // lets Space and Enter act on the current rule.
    view->installEventFilter(this);
    // A double click does not pass through the Edit button, so the right is tested here; without
    // it the click does nothing.
    connect(view, &QTableView::doubleClicked, this, [this] {
        if (allowed(ScreenRight::Edit)) edit();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rules, 1);
    layout->addLayout(buttonRow<TCostingList>(kListButtons));
    resize(560, 420);
    form().loaded();
}

Status TCostingList::load() {
    return m_rules->open();
}

// Space turns the current rule on or off and Enter opens it. Both keys are consumed even when the
// user lacks the Edit right, so neither reaches the view's own handling. Other keys, and events of
// other objects, go on to the base class.
bool TCostingList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_rules->view() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Space) {
            if (allowed(ScreenRight::Edit)) toggleActive();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (allowed(ScreenRight::Edit)) edit();
            return true;
        }
    }
    return ScreenDialog::eventFilter(watched, event);
}

// Returns 0 when no row is current. The callers take 0 as "no rule" and do nothing, which relies
// on real priorities starting at 1.
int TCostingList::currentPriority() const {
    const int row = m_rules->currentRow();
    return row < 0 ? 0 : m_rules->value(row, QStringLiteral("Priority")).toInt();
}

// Searches by value and not by position, since a rule's row may differ after a refresh. When no
// rule has the priority, the current row is left as the refresh set it and the result is false.
bool TCostingList::selectPriority(int priority) {
    for (int r = 0; r < m_rules->dataSet().rowCount(); ++r)
        if (m_rules->value(r, QStringLiteral("Priority")).toInt() == priority) {
            m_rules->setCurrentRow(r);
            return true;
        }
    return false;
}

// Hides the list while a new rule is entered and shows it again afterwards. The list is read again
// only when the editor reports a saved priority; a new rule given up leaves 0 and the list
// untouched.
void TCostingList::add() {
    int saved = 0;
    hide();
    ScreenDialog::open(
        TCostingDetails::kInfo, [this] { return new TCostingDetails(0, this); },
        [&saved](ScreenDialog& editor) {
            // The priority has to be copied out while the editor still exists. The local variable
            // is captured by reference, so this depends on open() coming back only after the
            // editor has closed.
            saved = static_cast<TCostingDetails&>(editor).savedPriority();
        });
    show();
    if (saved > 0) reread(saved);
}

void TCostingList::edit() {
    const int priority = currentPriority();
    if (priority == 0) return;
    ScreenDialog::open(TCostingDetails::kInfo,
                       [this, priority] { return new TCostingDetails(priority, this); });
    // Runs whether or not the editor saved, so the list shows the server's present state and the
    // rules are reloaded even after a plain look at the rule.
    reread(priority);
}

// Asks first, naming the priority, and does nothing when the answer is no. Afterwards the same
// priority number is looked for again, so the selection lands on whichever rule holds it then, if
// there is one.
void TCostingList::remove() {
    const int priority = currentPriority();
    if (priority == 0) return;
    if (!Sure(text(kDeleteQuestion) + QString::number(priority) + u' ', false)) return;
    changed(QStringLiteral("Delete From Table_04 Where Priority = ") + QString::number(priority),
            priority);
}

// Priority 1 is the top and cannot go higher; 0 means no row is current.
void TCostingList::up() {
    const int p = currentPriority();
    if (p != 1 && p != 0) moveTo(p - 1);
}

// The row count stands for the last priority, which holds while the priorities run from 1 to n
// without gaps. With 5 rules, the rule of priority 5 stays where it is and that of priority 4
// moves to 5.
void TCostingList::down() {
    const int p = currentPriority();
    if (p != 0 && p != m_rules->dataSet().rowCount()) moveTo(p + 1);
}

// Passes q as the priority to select afterwards, so the selection follows the moved rule and
// pressing Up or Down again carries the same rule further.
void TCostingList::moveTo(int q) {
    changed(ruleSwapSql(currentPriority(), q), q);
}

// Writes the opposite of the value the list shows, not of the value the server holds at that
// moment. A rule of priority 3 shown as active gives "Update Table_04 Set Active=0 Where
// Priority=3".
void TCostingList::toggleActive() {
    const int row = m_rules->currentRow();
    if (row < 0) return;
    const int priority = currentPriority();
    const bool active = m_rules->value(row, QStringLiteral("Active")).toBool();
    changed(QStringLiteral("Update Table_04 Set Active=") + (active ? u'0' : u'1') +
                QStringLiteral(" Where Priority=") + QString::number(priority),
            priority);
}

// The common path of delete, move and activate: run the statement, show the error if it failed,
// then read the list again in either case. The reread after a failure matters because the rows
// shown may be out of date. priority is the rule to select afterwards.
void TCostingList::changed(const QString& sql, int priority) {
    const Result<RemoteData*> remote = connectedRemote();
    const Status ran = remote ? (*remote)->RemoteExec(sql) : Status::failure(remote.error());
    if (!ran) ShowError(ran.error());
    reread(priority);
}

// The refresh has to come before the selection, which searches the rows just read. When the
// refresh fails the error is shown, and the selection and the reload of the reception's rules
// still go ahead, since the change on the server may have been made.
void TCostingList::reread(int priority) {
    if (const Status opened = m_rules->refresh(); !opened) ShowError(opened.error());
    selectPriority(priority);
    costingRulesChanged();
}

void TCostingList::test() {
    RunCommand(QStringLiteral("CostingTest"));
}

// ---- TCostingTest ----

const ScreenInfo TCostingTest::kInfo{kFormName, kScreenKey, "إختبار حساب سعر التكلفة",
                                     "Test costing conditions"};

void openCostingTest() {
    ScreenDialog::open<TCostingTest>();
}

// Builds the made-up call on the left and its result on the right. The output labels can be
// selected with the mouse so that a cost can be copied from them.
TCostingTest::TCostingTest(QWidget* parent) : ScreenDialog(kInfo, parent) {
    const auto label = [this](QWidget* buddy, const char* arabic, const char* english) {
        auto* l = new QLabel(this);
        l->setBuddy(buddy);
        setBiCaption(l, QString::fromUtf8(arabic), QString::fromUtf8(english));
        return l;
    };
    auto* inputs = new QFormLayout;
    m_date = new DateField(this);
    m_date->setObjectName(QStringLiteral("DateField"));
    // The date field works with one number, year * 10000 + month * 100 + day: 5 March 2025 is
    // 20250305. calc() takes it apart again in the same form.
    m_date->setDate(QDate::currentDate().year() * 10000 + QDate::currentDate().month() * 100 +
                    QDate::currentDate().day());
    inputs->addRow(label(m_date, "التاريخ", "Date"), m_date);
    m_time = new QTimeEdit(this);
    m_time->setObjectName(QStringLiteral("TimeEdit"));
    m_time->setDisplayFormat(QStringLiteral("hh:mm"));
    inputs->addRow(label(m_time, "الوقت", "Time"), m_time);
    m_callType = new LookupCombo(this);
    m_callType->setObjectName(QStringLiteral("CallTypeBox"));
    // The call types are list 1. The chosen Item_id becomes the CallType of the tested call, and
    // the tariff key is searched with it.
    m_callType->setSource(QStringLiteral("Select * From Lists Where List_id=1 Order By Item_id"),
                          QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                          QStringLiteral("Name_a"));
    inputs->addRow(label(m_callType, "نوع المكالمة", "Call type"), m_callType);
    for (const TestBox& b : kTestBoxes) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(b.name));
        inputs->addRow(label(edit, b.arabic, b.english), edit);
    }

    auto* results = new QFormLayout;
    const auto output = [this, &results, &label](const char* name, const char* arabic,
                                                 const char* english) {
        auto* value = new QLabel(this);
        value->setObjectName(QString::fromLatin1(name));
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        results->addRow(label(value, arabic, english), value);
        return value;
    };
    m_standard = output("StdCost", "التكلفة القياسية", "Std. cost");
    m_final = output("FinalCost", "التكلفة النهائية", "Final cost");
    m_terms = output("Terms", "الوحدات", "Terms");
    m_explanation = new QPlainTextEdit(this);
    m_explanation->setObjectName(QStringLiteral("Explanation"));
    m_explanation->setReadOnly(true);
    m_explanation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The explanation is English text with numbers: it reads left to right in both languages.
    m_explanation->setLayoutDirection(Qt::LeftToRight);
    auto* why = new QGroupBox(this);
    setBiCaption(why, QStringLiteral("لماذا هذه التكلفة"), QStringLiteral("Why this cost"));
    auto* whyLayout = new QVBoxLayout(why);
    whyLayout->addLayout(results);
    whyLayout->addWidget(m_explanation, 1);

    auto* columns = new QHBoxLayout;
    columns->addLayout(inputs);
    columns->addWidget(why, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns, 1);
    layout->addLayout(buttonRow<TCostingTest>(kTestButtons));
    resize(900, 520);
    form().loaded();
}

// Fills the call types first and stops at the first failure. The rows of Table_01 are read once
// here and kept in m_keyRows, so calc() finds tariff keys without asking the server again; a key
// changed while the screen is open is not seen until the screen loads again.
Status TCostingTest::load() {
    if (Status filled = m_callType->fill(); !filled) return filled;
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    return (*remote)->OpenRemoteDataSet(m_keyRows, QString::fromLatin1(kProvider),
                                        QStringLiteral("Select * From Table_01"));
}

// The boxes have no members of their own and are found by object name; a name that is not in
// kTestBoxes gives null.
QLineEdit* TCostingTest::box(const QString& name) const {
    return findChild<QLineEdit*>(name);
}

QString TCostingTest::standardCost() const {
    return m_standard->text();
}

QString TCostingTest::finalCost() const {
    return m_final->text();
}

QString TCostingTest::terms() const {
    return m_terms->text();
}

QString TCostingTest::explanation() const {
    return m_explanation->toPlainText();
}

// Puts a call together from the inputs, finds its standard tariff from the key rows, then lets the
// costing engine apply the rules and shows the cost with the trace that explains it. The call
// exists only in this method and is not stored by it.
void TCostingTest::calc() {
    ClientApp& app = ClientApp::instance();
    // An empty or non-numeric box gives 0, as toInt does on failure, so a letter typed by mistake
    // is tested as 0 without a message.
    const auto number = [this](const char* name) {
        return box(QString::fromLatin1(name))->text().trimmed().toInt();
    };
    const auto textOf = [this](const char* name) {
        return box(QString::fromLatin1(name))->text().trimmed();
    };
    CallRec call;
    call.CallType = m_callType->currentKey().toInt();
    // A negative key from the combo counts as no call type. 0 then skips the tariff lookup below,
    // and the standard cost shown is the one a new CallRec starts with.
    if (call.CallType < 0) call.CallType = 0;
    const int day = m_date->date();
    // Splits the number back into a date: for 20250305, dividing by 10000 gives 2025, dividing by
    // 100 gives 202503 whose last two digits are 3, and the remainder by 100 is 5.
    call.Date =
        DateTime::fromDateAndTime(QDate(day / 10000, day / 100 % 100, day % 100), m_time->time());
    call.Trunk = number("TrunkEdit");
    call.Ext = number("ExtEdit");
    call.Dur = number("DurationEdit");
    call.Phone = textOf("PhoneEdit");
    call.CallKey = number("KeyCodeEdit");
    call.Acc_code = number("AccessCodeEdit");
    call.Code_a = textOf("CodeAEdit");
    call.Code_b = textOf("CodeBEdit");

    // The key of the call type and code, when a type is chosen and a number typed.
    if (call.CallType > 0 && !call.Phone.isEmpty()) {
        const Result<TariffKeyList> keys = TariffKeyList::fromDataSet(m_keyRows.toDataSet());
        if (!keys) {
            ShowError(keys.error());
            return;
        }
        // The search takes the code as typed while CallKey holds it as a number, so "020" is
        // looked up with its leading zero although CallKey is 20.
        if (const TariffKey* key = keys->find(call.CallType, textOf("KeyCodeEdit"))) {
            call.Key_id = key->Key_id;
            call.Tariff = key->Cost;
            call.Tariff_Type = key->Cost_Type;
        } else if (call.CallType == 3) {
            // Call type 3 without a matching key takes the local cost of the setup. Other types
            // without a key keep the initial tariff.
            call.Tariff = app.setup().LocalCost;
        }
    }
    // Shown before the engine runs, so the standard cost stays visible when the costing fails. The
    // other results are emptied here so that those of an earlier test are not read as belonging to
    // this one.
    m_standard->setText(call.Tariff.toString());
    m_final->clear();
    m_terms->clear();
    m_explanation->clear();

    DataAccess* data = app.data();
    if (!data) {
        ShowError(notConnectedText());
        return;
    }
    // A new engine for each press, so what one keeps between calls does not carry over from one
    // test to the next.
    CostingEngine engine(*data, app.setup(), form().language());
    const Result<Money> cost = engine.CalcCallCost(call, m_trace);
    QStringList lines;
    // Each level of the trace is indented by four spaces: a line of level 2 starts after eight.
    // This shows which steps belong to which.
    for (const TraceLine& line : costingTraceLines(m_trace))
        lines << QString(line.level * 4, u' ') + line.text;
    // Set before the result is tested, so that after a failure the user still sees the steps
    // traced up to that point.
    m_explanation->setPlainText(lines.join(u'\n'));
    if (!cost) {
        ShowError(cost.error());
        return;
    }
    m_final->setText(cost->toString());
    // Read after the costing because nothing in this method sets Terms; the engine works on call
    // itself.
    m_terms->setText(QString::number(call.Terms));
}

// ---- TCostInfo ----

const ScreenInfo TCostInfo::kInfo{kFormName, kScreenKey, "الإستعلام عن التكلفة", "Cost Query",
                                  kCostInfoTexts};

void openCostInfo() {
    ScreenDialog::open<TCostInfo>();
}

// Builds the criteria, the table of calls and the total. The cost of a call is not a stored value
// here: its column reads m_costs, which process() fills.
TCostInfo::TCostInfo(QWidget* parent) : ScreenDialog(kInfo, parent) {
    auto* criteria = new QGridLayout;
    m_extension = new LookupCombo(this);
    m_extension->setObjectName(QStringLiteral("ExtensionBox"));
    m_extension->setSource(unbilledExtensionsSql(), QStringLiteral("Ext"), QStringLiteral("Name_e"),
                           QStringLiteral("Name_a"));
    auto* extLabel = new QLabel(this);
    extLabel->setBuddy(m_extension);
    setBiCaption(extLabel, QStringLiteral("التحويلة"), QStringLiteral("Extension"));
    criteria->addWidget(extLabel, 0, 0);
    criteria->addWidget(m_extension, 0, 1, 1, 3);

    m_all = new QRadioButton(this);
    m_all->setObjectName(QStringLiteral("AllRecords"));
    setBiCaption(m_all, QStringLiteral("كل السجلات"), QStringLiteral("All records"));
    m_all->setChecked(true);
    m_period = new QRadioButton(this);
    m_period->setObjectName(QStringLiteral("SpecificPeriod"));
    setBiCaption(m_period, QStringLiteral("فترة محددة"), QStringLiteral("Specific period"));
    m_from = new DateField(this);
    m_from->setObjectName(QStringLiteral("FromDate"));
    m_from->setDate(today());
    m_to = new DateField(this);
    m_to->setObjectName(QStringLiteral("ToDate"));
    m_to->setDate(today());
    criteria->addWidget(m_all, 1, 0, 1, 2);
    criteria->addWidget(m_period, 2, 0);
    criteria->addWidget(m_from, 2, 1);
    criteria->addWidget(m_to, 2, 2);
    // One connection is enough: the two radio buttons exclude each other, so choosing "All
    // records" also toggles this one off.
    connect(m_period, &QRadioButton::toggled, this, [this] { periodToggled(); });
    // Sets the first state of the date fields. "All records" is already checked and the other
    // button has not toggled, so no signal would disable them.
    periodToggled();

    m_local = new QCheckBox(this);
    m_local->setObjectName(QStringLiteral("PrintLocalCalls"));
    setBiCaption(m_local, QStringLiteral("طباعة المكالمات المحلية"),
                 QStringLiteral("Print local calls"));
    criteria->addWidget(m_local, 3, 0, 1, 2);
    criteria->setColumnStretch(3, 1);

    m_calls = new TableEditor(form(), this);
    m_calls->setReadOnly(true);
    DataColumn date(QStringLiteral("Call_date"), QStringLiteral("Date"), QStringLiteral("التاريخ"),
                    true);
    // A null date stays blank. An empty separator in the setup is replaced by '/', as at(0) may
    // not be called on an empty string.
    date.display = [](const QVariant& v) {
        ClientApp& app = ClientApp::instance();
        const QString separator = app.setup().DateSeparator;
        return v.isNull() ? QString()
                          : formatDateNumber(dateNumber(v.toDate()), app.setup().DateFormat,
                                             separator.isEmpty() ? u'/' : separator.at(0));
    };
    DataColumn duration(QStringLiteral("Duration"), QStringLiteral("Duration"),
                        QStringLiteral("المدة"), true);
    duration.display = [](const QVariant& v) { return durationText(v.toLongLong()); };
    DataColumn cost(QStringLiteral("CallCost"), QStringLiteral("Cost"), QStringLiteral("التكلفة"),
                    true);
    // Costs are matched to calls by row number, so m_costs must keep the order of the rows. While
    // it is empty or shorter than the table, the rows beyond it show a blank cost; this is how the
    // calls appear before they are costed or after a failure.
    cost.calculated = [this](int row) {
        return row < m_costs.size() ? formatNumber(m_costs.at(row), u"#,#0.####") : QString();
    };
    m_calls->setColumns({date,
                         DataColumn(QStringLiteral("Call_key"), QStringLiteral("Key"),
                                    QStringLiteral("الرمز"), true),
                         DataColumn(QStringLiteral("Phone"), QStringLiteral("Phone"),
                                    QStringLiteral("الهاتف"), true),
                         DataColumn(QStringLiteral("Trunk"), QStringLiteral("Trunk"),
                                    QStringLiteral("الخط الخارجي"), true),
                         duration, cost});
    m_calls->view()->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto* totalRow = new QHBoxLayout;
    auto* totalLabel = new QLabel(this);
    setBiCaption(totalLabel, QStringLiteral("الإجمالي"), QStringLiteral("Total"));
    m_total = new QLabel(this);
    m_total->setObjectName(QStringLiteral("TotalCost"));
    m_total->setTextInteractionFlags(Qt::TextSelectableByMouse);
    totalRow->addStretch(1);
    totalRow->addWidget(totalLabel);
    totalRow->addWidget(m_total);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(criteria);
    layout->addWidget(m_calls, 1);
    layout->addLayout(totalRow);
    layout->addLayout(buttonRow<TCostInfo>(kCostInfoButtons));
    // Has to follow buttonRow(), which creates the button. Printing stays off until process() has
    // costed at least one call.
    button(QStringLiteral("PrintButton"))->setEnabled(false);
    resize(720, 520);
    form().loaded();
}

Status TCostInfo::load() {
    return m_extension->fill();
}

// The dates count only for a specific period, so they can be edited only then; their values are
// kept while disabled.
void TCostInfo::periodToggled() {
    m_from->setEnabled(m_period->isChecked());
    m_to->setEnabled(m_period->isChecked());
}

QString TCostInfo::totalText() const {
    return m_total->text();
}

// Reads the calls of the extension, costs each one and shows the sum. The print button and the
// total are reset first, so every early return leaves the screen without a total and without
// printing.
void TCostInfo::process() {
    button(QStringLiteral("PrintButton"))->setEnabled(false);
    m_total->clear();
    const QString key = m_extension->currentKey();
    bool isNumber = false;
    const int ext = key.toInt(&isNumber);
    // Refuses both the combo's "nothing chosen" key and a key that is not a number, as the query
    // needs the extension as an integer.
    if (key == QLatin1String(LookupCombo::kNoKey) || !isNumber) {
        ShowError(text(kBadExtension));
        return;
    }
    // Must come before the new calls are opened: the cost column reads by row number and would
    // otherwise show the costs of the previous query beside the new calls.
    m_costs.clear();
    if (const Status opened =
            m_calls->open(costQuerySql(ext, m_period->isChecked(), m_from->date(), m_to->date()));
        !opened) {
        ShowError(opened.error());
        return;
    }
    ClientApp& app = ClientApp::instance();
    DataAccess* data = app.data();
    if (!data) {
        ShowError(notConnectedText());
        return;
    }
    // The rules are read once for all the calls; the look-ups of key groups are kept between
    // calls by the engine.
    CostingEngine engine(*data, app.setup(), form().language());
    // The loop runs over a copy of the rows just opened, in the same order, so index r is also the
    // row in the table.
    const DataSet rows = m_calls->dataSet().toDataSet();
    // Collected apart from m_costs and handed over only when every call has been costed, so a
    // failure halfway leaves no partly filled column.
    QList<Money> costs;
    costs.reserve(rows.rowCount());
    Money total;
    for (int r = 0; r < rows.rowCount(); ++r) {
        const Result<Money> cost = storedCallCost(engine, rows, r);
        if (!cost) {
            // The calls are shown without costs rather than with a total that leaves some out.
            ShowError(cost.error());
            m_calls->model()->layoutChanged();
            return;
        }
        costs.append(*cost);
        total += *cost;
    }
    m_costs = costs;
    // The model does not know that m_costs has changed, as the costs lie outside its data. This
    // signal makes the view ask for the calculated column again; the column widths are then fitted
    // to the new texts.
    m_calls->model()->layoutChanged();
    m_calls->view()->resizeColumnsToContents();
    // With no calls the total stays empty and printing stays off. The return also keeps the code
    // below from selecting row 0 of an empty table.
    if (rows.rowCount() == 0) {
        ShowMsg(text(kNoRecords));
        return;
    }
    m_total->setText(formatNumber(total, u"#,#0.####"));
    // Keeps the criteria of the list now shown. The user may change the controls afterwards
    // without processing again, and print() must still report on these calls.
    m_processed = {ext, m_period->isChecked(), m_from->date(), m_to->date()};
    m_calls->view()->setFocus();
    m_calls->setCurrentRow(0);
    button(QStringLiteral("PrintButton"))->setEnabled(true);
}

// The report takes the extension and period from m_processed and not from the controls, so it
// covers the query last shown. The local calls option is different: it is read at the moment of
// printing and can be changed without processing again.
void TCostInfo::print() {
    const bool local = m_local->isChecked();
    previewReport(
        [this, local](const ReportContext& context) {
            return rep120Job(context, m_processed.ext, m_processed.period, m_processed.from,
                             m_processed.to, local);
        },
        this);
}

}  // namespace quorvane
