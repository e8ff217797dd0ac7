// TCostingDetails: the rule's row through provider "Costing_Details", one line of controls per
// criterion. Values are written in the columns' own forms, as the costing engine reads them:
// days and times of day as date-times, amounts as exact decimal text, the rest as numbers or
// text.
#include "costing_details_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "common/money.h"
#include "lookup_combo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <tuple>

namespace quorvane {

namespace {

// How a criterion's values are entered and stored.
enum class Entry { Date, Time, CallType, Integer, SmallInt, Phone, Text, KeyGroup, Weekday };

// One line of the conditions grid: its caption in both languages and the entry kind. The kind
// decides which widget valueEditor() makes and which one editorValue() and showValue() cast to.
// Those casts are unchecked, so the three functions must agree on the widget class of each kind.
struct Criterion {
    const char* arabic;
    const char* english;
    Entry entry;
};
// The criteria in the order of the engine's Item_1 .. Item_13.
const Criterion kCriteriaInfo[TCostingDetails::kCriteria] = {
    {"التاريخ", "Date", Entry::Date},
    {"الوقت", "Time", Entry::Time},
    {"نوع المكالمة", "Call type", Entry::CallType},
    {"مفتاح المكالمة", "Call key", Entry::Integer},
    {"رقم الهاتف", "Phone number", Entry::Phone},
    {"مدة المكالمة (ثانية)", "Duration (seconds)", Entry::Integer},
    {"الخط الخارجي", "Trunk", Entry::SmallInt},
    {"التحويلة", "Extension", Entry::SmallInt},
    {"رمز الدخول", "Access code", Entry::Integer},
    {"الرمز أ", "Code A", Entry::Text},
    {"الرمز ب", "Code B", Entry::Text},
    {"مجموعة المفاتيح", "Key group", Entry::KeyGroup},
    {"يوم الأسبوع", "Day of week", Entry::Weekday},
};

// The engine compares at most this many characters of a text criterion.
constexpr int kTextLength = 10;
// The day a stored time of day carries.
const QDate kTimeDay(1899, 12, 30);

// Saturday = 1 .. Friday = 7.
const char* const kDaysA[7] = {"السبت",    "الأحد",  "الاثنين", "الثلاثاء",
                               "الأربعاء", "الخميس", "الجمعة"};
// Has to keep the order of kDaysA: fill() reads both tables with the same index d and stores the
// day as d + 1.
const char* const kDaysE[7] = {"Saturday",  "Sunday",   "Monday", "Tuesday",
                               "Wednesday", "Thursday", "Friday"};

// The seven days as "n: name" in the language the box shows, the day number as the item's data.
class WeekdayCombo : public QComboBox {
public:
    // The box is still empty here, so fill() reads index -1 and restores it after adding the
    // items. A new box therefore starts with no day chosen instead of Saturday.
    explicit WeekdayCombo(QWidget* parent) : QComboBox(parent) { fill(); }

protected:
    void changeEvent(QEvent* event) override {
        QComboBox::changeEvent(event);
        // The item texts are fixed in one language when they are added, so a change of direction
        // has to build them again.
        if (event->type() == QEvent::LayoutDirectionChange) fill();
    }

private:
    void fill() {
        // Read before clear(), which drops the choice. The index means the same day in both
        // languages, so it can be put back unchanged after the rebuild.
        const int chosen = currentIndex();
        const bool arabic = languageOf(layoutDirection()) == Language::Arabic;
        clear();
        for (int d = 0; d < 7; ++d)
            addItem(QString::number(d + 1) + QStringLiteral(": ") +
                        QString::fromUtf8(arabic ? kDaysA[d] : kDaysE[d]),
                    d + 1);
        setCurrentIndex(chosen);
    }
};

// Item_id of these rows is the number kept in Operator_n; showCriterion() treats 3 as the operator
// that needs a second value.
QString operatorsSql() {
    return QStringLiteral(
        "Select Item_id, Name_a, Name_e From Lists Where List_id=5 Order By "
        "Item_id;");
}

// A combo over one list of the Lists table, used here with list 1 for call types, 2 for key groups
// and 6 for functions. It gets its query here and its items from fill() in load(), so no key can
// be shown before then.
LookupCombo* listCombo(QWidget* parent, int listId) {
    auto* box = new LookupCombo(parent);
    box->setSource(QStringLiteral("Select Item_id, Name_a, Name_e From Lists Where List_id=%1 "
                                  "Order By Item_id;")
                       .arg(listId),
                   QStringLiteral("Item_id"), QStringLiteral("Name_e"), QStringLiteral("Name_a"));
    return box;
}

// A combo's chosen key as a number; 0 when none is chosen.
qlonglong chosenKey(const LookupCombo* box) {
    // The 0 doubles as the test for a missing choice in check(). Since toLongLong() also gives 0
    // for text that is not a number, usable list keys must be whole numbers other than 0.
    const QString key = box->currentKey();
    return key == QLatin1String(LookupCombo::kNoKey) ? 0 : key.toLongLong();
}

// Called twice per criterion, once for each value. Dates, times, lists and weekdays get their own
// widget; the integer, phone and text kinds fall through to a line edit that differs only in its
// limits.
QWidget* valueEditor(QWidget* parent, Entry entry) {
    switch (entry) {
        case Entry::Date: {
            auto* edit = new QDateEdit(parent);
            edit->setDisplayFormat(QStringLiteral("d-M-yyyy"));
            edit->setCalendarPopup(true);
            edit->setDate(QDate::currentDate());
            return edit;
        }
        case Entry::Time: {
            auto* edit = new QTimeEdit(parent);
            edit->setDisplayFormat(QStringLiteral("HH:mm"));
            return edit;
        }
        case Entry::CallType: return listCombo(parent, 1);
        case Entry::KeyGroup: return listCombo(parent, 2);
        case Entry::Weekday: return new WeekdayCombo(parent);
        default: break;
    }
    auto* edit = new QLineEdit(parent);
    if (entry == Entry::Text) {
        edit->setMaxLength(kTextLength);
        return edit;
    }
    // Numbers keep their order in both languages.
    edit->setLayoutDirection(Qt::LeftToRight);
    // 32767 is the largest signed 16-bit number, and 999999999 still fits the int that
    // QIntValidator works with. The last branch is the phone number, up to 15 digits, which is too
    // long for an int and so is limited by a pattern.
    if (entry == Entry::SmallInt)
        edit->setValidator(new QIntValidator(0, 32767, edit));
    else if (entry == Entry::Integer)
        edit->setValidator(new QIntValidator(0, 999999999, edit));
    else
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]{0,15}")), edit));
    return edit;
}

// What an editor holds, in the column's form.
QVariant editorValue(const QWidget* editor, Entry entry) {
    switch (entry) {
        case Entry::Date:
            // The date is stored at midnight: 5 March 2024 becomes 2024-03-05 00:00. A time is the
            // reverse case, a fixed day with the entered time, so 14:30 becomes 1899-12-30 14:30.
            return QDateTime(static_cast<const QDateEdit*>(editor)->date(), QTime(0, 0));
        case Entry::Time: return QDateTime(kTimeDay, static_cast<const QTimeEdit*>(editor)->time());
        case Entry::CallType:
        case Entry::KeyGroup: return chosenKey(static_cast<const LookupCombo*>(editor));
        case Entry::Weekday: {
            // With no day chosen currentData() is invalid and the value becomes 0, which lies
            // outside the real days 1 to 7.
            const QVariant day = static_cast<const QComboBox*>(editor)->currentData();
            return day.isValid() ? day.toLongLong() : qlonglong(0);
        }
        case Entry::Text: return static_cast<const QLineEdit*>(editor)->text();
        case Entry::Phone: {
            // The digits stay text, and a blank field is written as "0", which showValue() turns
            // back into a blank field.
            const QString digits = static_cast<const QLineEdit*>(editor)->text().trimmed();
            return digits.isEmpty() ? QStringLiteral("0") : digits;
        }
        case Entry::Integer:
        // An empty field gives 0 here, and showValue() shows 0 as empty. A typed 0 and an empty
        // field are thus the same once the rule is read again.
        case Entry::SmallInt: return static_cast<const QLineEdit*>(editor)->text().toLongLong();
    }
    return {};
}

// Shows a stored value (NULL: today, midnight, nothing chosen, empty).
void showValue(QWidget* editor, Entry entry, const QVariant& value) {
    switch (entry) {
        case Entry::Date: {
            const QDate day = value.toDateTime().date();
            static_cast<QDateEdit*>(editor)->setDate(day.isValid() ? day : QDate::currentDate());
            return;
        }
        case Entry::Time:
            static_cast<QTimeEdit*>(editor)->setTime(value.isNull() ? QTime(0, 0)
                                                                    : value.toDateTime().time());
            return;
        case Entry::CallType:
        case Entry::KeyGroup:
            static_cast<LookupCombo*>(editor)->setCurrentKey(
                value.isNull() ? QString::fromLatin1(LookupCombo::kNoKey) : value.toString());
            return;
        case Entry::Weekday: {
            auto* box = static_cast<QComboBox*>(editor);
            // A stored 7 finds index 6, Friday. NULL and 0 both arrive as 0, which no item holds,
            // so findData() returns -1 and the box shows no choice.
            box->setCurrentIndex(box->findData(value.toInt()));
            return;
        }
        case Entry::Text: static_cast<QLineEdit*>(editor)->setText(value.toString()); return;
        case Entry::Phone: {
            // NULL, text that does not parse and zero all leave the field blank. The order of the
            // tests matters: raw() may be asked only once the parse is known to have worked.
            const Result<Money> phone = Money::parse(value.toString());
            static_cast<QLineEdit*>(editor)->setText(
                value.isNull() || !phone || phone->raw() == 0 ? QString() : phone->toShortString());
            return;
        }
        case Entry::Integer:
        case Entry::SmallInt:
            static_cast<QLineEdit*>(editor)->setText(
                value.isNull() || value.toLongLong() == 0 ? QString() : value.toString());
            return;
    }
}

// Gives the numbered names of both the table columns and the controls: column("Item_", 4) is
// Item_4. These numbers start at 1, so m_rows and kCriteriaInfo are read at n - 1.
QString column(const char* name, int n) {
    return QString::fromLatin1(name) + QString::number(n);
}

// Spaces alone count as blank, so a title made of spaces is refused when the other is blank too,
// and otherwise replaced by the other title in save().
bool isBlank(const QLineEdit* edit) {
    return edit->text().trimmed().isEmpty();
}

// check() returns one of these ids and save() shows its text; load() uses kRuleGone. As check()
// answers 0 for a rule that may be saved, no id here may be 0.
const ScreenText kTexts[] = {
    {TCostingDetails::kRuleGone, "هذا البند لم يعد موجوداً.", "This rule does not exist any more."},
    {TCostingDetails::kBadTitle, "عنوان التكلفة غير صحيح.", "Incorrect [Costing Title]."},
    {TCostingDetails::kNoOperator, "يجب تحديد نوع العملية والقيمة المعتمدة عليها.",
     "You must specify the condition and its value."},
    {TCostingDetails::kNoFunction, "يجب تحديد طريقة حساب التكلفة.",
     "You must specify the required function."},
    {TCostingDetails::kNoAmount, "يجب تحديد قيمة حساب التكلفة.",
     "You must specify the amount for the selected function."},
    {TCostingDetails::kNoCriterion, "يجب إختيار شرط واحد على الأقل.",
     "You must specify at least one condition."},
};

// Save leaves the window open even when it succeeds. Cancel closes it only for a rule that has not
// been saved yet, and otherwise puts the stored values back.
const ScreenButton<TCostingDetails> kButtons[] = {
    {"SaveButton", "حفظ", "Save", Qt::Key_F12, &TCostingDetails::save},
    {"CancelButton", "إلغاء", "Cancel", QKeyCombination(Qt::ControlModifier, Qt::Key_F12),
     &TCostingDetails::cancel},
    {"CloseButton", "إغلاق", "Close", {}, &TCostingDetails::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TCostingDetails::kInfo{kFormName, "", "تفاصيل بيانات حساب التكلفة",
                                        "Costing Details", kTexts};

// Priority 0 asks for a new rule, whose number load() fetches; another value names the row to
// edit. The controls are only built here: their lists and values come with load().
TCostingDetails::TCostingDetails(int priority, QWidget* parent)
    : ScreenDialog(kInfo, parent), m_priority(priority), m_isNew(priority == 0) {
    auto* titles = new QFormLayout;
    m_nameA = new QLineEdit(this);
    m_nameA->setObjectName(QStringLiteral("ArabicTitle"));
    m_nameE = new QLineEdit(this);
    m_nameE->setObjectName(QStringLiteral("EnglishTitle"));
    for (auto [edit, arabic, english] :
         {std::tuple{m_nameA, "العنوان العربي", "Arabic title"},
          std::tuple{m_nameE, "العنوان الإنجليزي", "English title"}}) {
        edit->setMaxLength(50);
        auto* label = new QLabel(this);
        label->setBuddy(edit);
        setBiCaption(label, QString::fromUtf8(arabic), QString::fromUtf8(english));
        titles->addRow(label, edit);
    }

    auto* criteriaBox = new QGroupBox(this);
    criteriaBox->setObjectName(QStringLiteral("Criteria"));
    setBiCaption(criteriaBox, QStringLiteral("الشروط"), QStringLiteral("Conditions"));
    auto* grid = new QGridLayout(criteriaBox);
    // Criterion n takes grid row n - 1 and edits the columns Item_n, Operator_n, Value1_n and
    // Value2_n. Both value editors are of the same kind, as the second is the other end of a
    // range.
    for (int n = 1; n <= kCriteria; ++n) {
        const Criterion& info = kCriteriaInfo[n - 1];
        CriterionRow& row = m_rows[n - 1];
        row.item = new QCheckBox(criteriaBox);
        row.item->setObjectName(column("Item", n));
        setBiCaption(row.item, QString::fromUtf8(info.arabic), QString::fromUtf8(info.english));
        row.op = new LookupCombo(criteriaBox);
        row.op->setObjectName(column("Operator", n));
        row.op->setSource(operatorsSql(), QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                          QStringLiteral("Name_a"));
        row.op->setMinimumContentsLength(20);
        row.value1 = valueEditor(criteriaBox, info.entry);
        row.value1->setObjectName(column("Value1_", n));
        row.value2 = valueEditor(criteriaBox, info.entry);
        row.value2->setObjectName(column("Value2_", n));
        grid->addWidget(row.item, n - 1, 0);
        grid->addWidget(row.op, n - 1, 1);
        grid->addWidget(row.value1, n - 1, 2);
        grid->addWidget(row.value2, n - 1, 3);
        // clicked is sent for the user's clicks but not for setChecked(), which is why showRow()
        // calls showCriteria() itself after setting the boxes. n is captured by value because the
        // loop variable is gone when the signal arrives.
        connect(row.item, &QCheckBox::clicked, this, [this, n] { showCriterion(n); });
        connect(row.op, &QComboBox::currentIndexChanged, this, [this, n] { showCriterion(n); });
    }
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);

    auto* functionRow = new QFormLayout;
    m_function = listCombo(this, 6);
    m_function->setObjectName(QStringLiteral("Function"));
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("Amount"));
    m_amount->setLayoutDirection(Qt::LeftToRight);
    // Accepts an optional minus, up to 12 digits and up to 4 decimals, such as -12.5. A lone minus
    // or point also fits the pattern, so check() parses the text as well.
    m_amount->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("-?[0-9]{0,12}(\\.[0-9]{0,4})?")), m_amount));
    auto* functionLabel = new QLabel(this);
    functionLabel->setBuddy(m_function);
    setBiCaption(functionLabel, QStringLiteral("طريقة حساب التكلفة"), QStringLiteral("Function"));
    auto* amountLabel = new QLabel(this);
    amountLabel->setBuddy(m_amount);
    setBiCaption(amountLabel, QStringLiteral("القيمة"), QStringLiteral("Amount"));
    functionRow->addRow(functionLabel, m_function);
    functionRow->addRow(amountLabel, m_amount);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(titles);
    layout->addWidget(criteriaBox);
    layout->addLayout(functionRow);
    layout->addStretch();
    layout->addLayout(buttonRow<TCostingDetails>(kButtons));

    // Room for the operator and both values of every criterion.
    resize(780, 600);
    // The window counts as modified while the controls differ from m_shown, the snapshot taken by
    // showRow() and after a save. m_dropping switches the comparison off when cancel() discards a
    // new rule.
    form().addModifiedCheck([this] { return !m_dropping && enteredValues() != m_shown; });
    showCriteria();
    form().loaded();
}

// Fills the lists, opens the row and shows it, in that order, because showRow() selects list items
// by key. The first step that fails ends the load with its error, before showRow() is reached.
Status TCostingDetails::load() {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    for (const CriterionRow& row : m_rows) {
        if (const Status filled = row.op->fill(); !filled) return filled;
        for (QWidget* value : {row.value1, row.value2})
            if (auto* list = dynamic_cast<LookupCombo*>(value))
                if (const Status filled = list->fill(); !filled) return filled;
    }
    if (const Status filled = m_function->fill(); !filled) return filled;

    // A new rule runs the same query with priority 0 to get a data set with the table's columns.
    // Rows that come back are dropped, so the row appended below is row 0, the one showRow() and
    // save() work on.
    if (const Status opened =
            (*remote)->OpenRemoteDataSet(m_data, QString::fromLatin1(kProvider),
                                         QStringLiteral("Select * From Table_04 Where Priority=") +
                                             QString::number(m_isNew ? 0 : m_priority));
        !opened)
        return opened;
    if (m_isNew) {
        m_data.dropRows();
        const Result<QString> next = (*remote)->RemoteGetNextId(
            QStringLiteral("Table_04"), QStringLiteral("Priority"), QString());
        if (!next) return Status::failure(QStringLiteral("Error: ") + next.error());
        bool ok = false;
        m_priority = next->toInt(&ok);
        // The number must be a positive int: toInt() clears ok for other text and for overflow,
        // and 0 is the mark of a new rule. The message from methodAdmin() is preferred, with
        // "GetNextID" in its place when it is empty or cannot be fetched.
        if (!ok || m_priority <= 0) {
            const Result<QString> why = (*remote)->methodAdmin().ErrorMessage();
            return Status::failure(QStringLiteral("Error: ") +
                                   (why && !why->isEmpty() ? *why : QStringLiteral("GetNextID")));
        }
        // The new row starts active with every criterion stored as unticked instead of NULL. It
        // stays in m_data until save() applies it.
        QHash<QString, QVariant> values{{QStringLiteral("Priority"), m_priority},
                                        {QStringLiteral("Active"), true}};
        for (int n = 1; n <= kCriteria; ++n) values.insert(column("Item_", n), false);
        if (const Result<int> added = m_data.appendRow(values); !added)
            return Status::failure(added.error());
    } else if (m_data.rowCount() == 0) {
        return Status::failure(text(kRuleGone));
    }
    showRow();
    return {};
}

// Copies row 0 into the controls, both after loading and when cancel() restores a rule. The ticks
// and operators must be set before showCriteria(), which decides from them what is visible.
void TCostingDetails::showRow() {
    m_nameA->setText(m_data.value(0, u"Name_a").toString());
    m_nameE->setText(m_data.value(0, u"Name_e").toString());
    for (int n = 1; n <= kCriteria; ++n) {
        const CriterionRow& row = m_rows[n - 1];
        const Entry entry = kCriteriaInfo[n - 1].entry;
        row.item->setChecked(m_data.value(0, column("Item_", n)).toBool());
        const QVariant op = m_data.value(0, column("Operator_", n));
        row.op->setCurrentKey(op.isNull() ? QString::fromLatin1(LookupCombo::kNoKey)
                                          : op.toString());
        showValue(row.value1, entry, m_data.value(0, column("Value1_", n)));
        showValue(row.value2, entry, m_data.value(0, column("Value2_", n)));
    }
    const QVariant func = m_data.value(0, u"Func_id");
    m_function->setCurrentKey(func.isNull() ? QString::fromLatin1(LookupCombo::kNoKey)
                                            : func.toString());
    const QVariant amount = m_data.value(0, u"Amount");
    const Result<Money> money = Money::parse(amount.toString());
    m_amount->setText(amount.isNull() || !money ? QString() : money->toShortString());
    showCriteria();
    // Taken from the controls and not from the row, so that a conversion made for display, such as
    // today's date for a NULL, does not count as an edit.
    m_shown = enteredValues();
}

// Serves the modified check, the snapshot and save(), so all three see the same set of columns.
// The amount is the typed text here; save() replaces it with its parsed form.
QHash<QString, QVariant> TCostingDetails::enteredValues() const {
    QHash<QString, QVariant> values{
        {QStringLiteral("Name_a"), m_nameA->text()},
        {QStringLiteral("Name_e"), m_nameE->text()},
        {QStringLiteral("Func_id"), chosenKey(m_function)},
        {QStringLiteral("Amount"), m_amount->text().trimmed()},
    };
    for (int n = 1; n <= kCriteria; ++n) {
        const CriterionRow& row = m_rows[n - 1];
        const bool ticked = row.item->isChecked();
        values.insert(column("Item_", n), ticked);
        // An unticked criterion contributes only its false Item_n. Changes left in its hidden
        // editors are not seen as edits, and a save keeps the operator and values the row already
        // had.
        if (!ticked) continue;
        const Entry entry = kCriteriaInfo[n - 1].entry;
        values.insert(column("Operator_", n), chosenKey(row.op));
        values.insert(column("Value1_", n), editorValue(row.value1, entry));
        values.insert(column("Value2_", n), editorValue(row.value2, entry));
    }
    return values;
}

// Unticked hides the operator and both values; ticked shows the operator and the first value, and
// the second only for operator 3. Hiding does not clear the editors, so ticking the box again
// brings the entries back.
void TCostingDetails::showCriterion(int n) {
    const CriterionRow& row = m_rows[n - 1];
    const bool ticked = row.item->isChecked();
    row.op->setVisible(ticked);
    row.value1->setVisible(ticked);
    row.value2->setVisible(ticked && chosenKey(row.op) == 3);  // Between
}

void TCostingDetails::showCriteria() {
    for (int n = 1; n <= kCriteria; ++n) showCriterion(n);
}

// Returns 0 when the rule may be saved, otherwise the text id of the first problem, with focus set
// to the control to correct. Only ticked criteria need an operator. Their values are not tested,
// so an empty number passes and is stored as 0.
int TCostingDetails::check(QWidget*& focus) const {
    focus = nullptr;
    bool anyTicked = false;
    for (const CriterionRow& row : m_rows) anyTicked = anyTicked || row.item->isChecked();
    if (!anyTicked) {
        focus = m_rows[0].item;
        return kNoCriterion;
    }
    if (isBlank(m_nameA) && isBlank(m_nameE)) {
        focus = m_nameA;
        return kBadTitle;
    }
    for (const CriterionRow& row : m_rows)
        if (row.item->isChecked() && chosenKey(row.op) == 0) {
            focus = row.op;
            return kNoOperator;
        }
    if (chosenKey(m_function) == 0) {
        focus = m_function;
        return kNoFunction;
    }
    if (isBlank(m_amount) || !Money::parse(m_amount->text().trimmed())) {
        focus = m_amount;
        return kNoAmount;
    }
    return 0;
}

bool TCostingDetails::save() {
    // There is no row to write to until load() has succeeded; the call then ends without a
    // message.
    if (!m_data.isOpen() || m_data.rowCount() == 0) return false;
    QWidget* focus = nullptr;
    if (const int refused = check(focus); refused != 0) {
        ShowError(text(refused), focus);
        return false;
    }
    // One title serves for both when the other is left blank.
    if (isBlank(m_nameA))
        m_nameA->setText(m_nameE->text());
    else if (isBlank(m_nameE))
        m_nameE->setText(m_nameA->text());

    // Collected after the blank title has been filled in, so that both title columns receive the
    // text.
    QHash<QString, QVariant> values = enteredValues();
    // The parse result is used without a test because check() has already parsed this same text
    // successfully.
    values.insert(QStringLiteral("Amount"), Money::parse(m_amount->text().trimmed())->toFixed(4));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (const Status set = m_data.setValue(0, it.key(), it.value()); !set) {
            // A refused column ends the save before applyChanges(), so nothing is sent. Columns
            // set earlier in the loop keep their new values in m_data.
            ShowError(it.key() + QStringLiteral(": ") + set.error());
            return false;
        }
    if (const Status applied = applyChanges(m_data, QString::fromLatin1(kProvider)); !applied) {
        ShowError(applied.error());
        return false;
    }
    // From here on the rule is an existing one, so Cancel restores it instead of closing the
    // window. The fresh snapshot makes the saved state the one that later edits are compared with.
    m_isNew = false;
    m_savedPriority = m_priority;
    m_shown = enteredValues();
    return true;
}

void TCostingDetails::cancel() {
    if (m_isNew) {
        // Must be set before closeScreen(), so that the modified check already answers no while
        // the window closes.
        m_dropping = true;
        closeScreen();
        return;
    }
    // Drops the changes still pending in m_data first, since showRow() reads from it. The controls
    // and the snapshot then agree again and the window stays open.
    m_data.cancelUpdates();
    showRow();
}

}  // namespace quorvane
