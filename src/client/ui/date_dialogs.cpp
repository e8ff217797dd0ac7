// The shared date and text dialogs: the calendar (TTFormCalendar), the one-field input window
// (TFormAskFor), the date range window (TAskForRangeF) and the date field. None of them is a
// secured screen; their texts follow the application's language through their BiForm.
#include "date_dialogs.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/calendar_month.h"
#include "client/host/client_app.h"
#include "client/ui/screen_dialog.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>
#include <functional>

namespace quorvane {
namespace {

const QString kOkA = QStringLiteral("موافق");
const QString kCancelA = QStringLiteral("إهمال");

// The OK and Cancel buttons of a dialog: OK is the default button ([Enter]); Cancel and [Esc]
// reject the dialog.
QHBoxLayout* okCancelRow(QDialog* dialog, const QString& okEnglish) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    auto* ok = new QPushButton(dialog);
    ok->setObjectName(QStringLiteral("okButton"));
    setBiCaption(ok, kOkA, okEnglish);
    ok->setDefault(true);
    // Cancel below is not an auto-default button, so [Enter] does not move to it when it has the
    // focus and stays with OK.
    ok->setAutoDefault(true);
    auto* cancel = new QPushButton(dialog);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    setBiCaption(cancel, kCancelA, QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    // accept is virtual, so the click reaches the override of a dialog that checks its entries
    // before closing.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The validator lets through only digits, from none up to maxLength, so toInt on the text gives a
// number that is not negative, and 0 for an empty field. The width leaves room for three more
// digits than can be typed.
QLineEdit* digitsEdit(QWidget* parent, const QString& name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxLength)), edit));
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(u'0') * (maxLength + 3));
    return edit;
}

// The calendar dialog. The shown date is always a real day of the shown calendar; the fields
// mirror it and are checked once complete (and when OK reads them).
class CalendarDialog : public ScreenDialog {
public:
    // The widgets are built first, then the signals are connected, and the start date is shown
    // last, since showDate writes into the radio buttons, the fields and the day buttons.
    // m_askedHijri keeps the caller's calendar, while m_hijri follows the radio buttons.
    CalendarDialog(int date, bool hijri, QWidget* parent)
        : ScreenDialog(QStringLiteral("TTFormCalendar"), QString(), parent),
          m_askedHijri(hijri),
          m_hijri(hijri) {
        setModal(true);
        auto* top = new QVBoxLayout(this);

        auto* type = new QGroupBox(this);
        type->setObjectName(QStringLiteral("calendarType"));
        setBiCaption(type, QStringLiteral(" نوع التقويم "), QStringLiteral(" Calendar type "));
        auto* typeRow = new QHBoxLayout(type);
        m_gregorianRadio = new QRadioButton(type);
        m_gregorianRadio->setObjectName(QStringLiteral("gregorianRadio"));
        setBiCaption(m_gregorianRadio, QStringLiteral("ميلادي"), QStringLiteral("Gregorian"));
        m_hijriRadio = new QRadioButton(type);
        m_hijriRadio->setObjectName(QStringLiteral("hijriRadio"));
        setBiCaption(m_hijriRadio, QStringLiteral("هجري"), QStringLiteral("Hijri"));
        typeRow->addWidget(m_gregorianRadio);
        typeRow->addWidget(m_hijriRadio);
        (hijri ? m_hijriRadio : m_gregorianRadio)->setChecked(true);
        top->addWidget(type);

        auto* fields = new QHBoxLayout;
        m_yearEdit = digitsEdit(this, QStringLiteral("yearEdit"), 4);
        m_monthEdit = digitsEdit(this, QStringLiteral("monthEdit"), 2);
        m_dayEdit = digitsEdit(this, QStringLiteral("dayEdit"), 2);
        fields->addWidget(m_yearEdit);
        // The arrows step from m_date, the last day shown, and not from what stands in the field.
        // The month arrows do the same.
        fields->addLayout(upDown(QStringLiteral("year"),
                                 [this](int n) { showDate(stepYears(m_date, n, m_hijri)); }));
        fields->addSpacing(12);
        fields->addWidget(m_monthEdit);
        fields->addLayout(upDown(QStringLiteral("month"),
                                 [this](int n) { showDate(stepMonths(m_date, n, m_hijri)); }));
        fields->addSpacing(12);
        fields->addWidget(m_dayEdit);
        fields->addStretch();
        top->addLayout(fields);

        auto* grid = new QGridLayout;
        grid->setSpacing(2);
        // The week starts on Saturday. The order of the names has to agree with the cells
        // monthGrid fills, because the day buttons are placed below them by column number.
        static const std::array<const char*, kGridDays> english = {
            "Saturday", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
        static const std::array<const char*, kGridDays> arabic = {
            "السبت", "الأحد", "الإثنين", "الثلاثاء", "الأربعاء", "الخميس", "الجمعة"};
        for (int column = 0; column < kGridDays; ++column) {
            auto* name = new QLabel(this);
            name->setObjectName(QStringLiteral("weekday%1").arg(column));
            name->setAlignment(Qt::AlignCenter);
            setBiCaption(name, QString::fromUtf8(arabic[column]),
                         QString::fromLatin1(english[column]));
            grid->addWidget(name, 0, column);
        }
        m_dayGroup = new QButtonGroup(this);
        m_dayGroup->setExclusive(true);
        // Each button is created once and keeps its cell; showDate only changes its number and
        // whether it is enabled.
        for (int cell = 0; cell < kGridCells; ++cell) {
            auto* button = new QPushButton(this);
            button->setObjectName(QStringLiteral("day%1").arg(cell));
            button->setCheckable(true);
            // Without this a focused day button would take [Enter] away from OK.
            button->setAutoDefault(false);
            // Days can be reached with [Tab], but a click leaves the focus where it was.
            button->setFocusPolicy(Qt::TabFocus);
            button->installEventFilter(this);
            // The cell number is the button's id in the group, which is how both idClicked and the
            // event filter find the day.
            m_dayGroup->addButton(button, cell);
            m_dayButtons[cell] = button;
            // Row 0 holds the weekday names. With seven days to a row, cell 9 goes to row 1 + 9 /
            // 7 = 2 and column 9 % 7 = 2.
            grid->addWidget(button, 1 + cell / kGridDays, cell % kGridDays);
        }
        top->addLayout(grid);
        top->addLayout(okCancelRow(this, QStringLiteral("OK")));

        QObject::connect(m_dayGroup, &QButtonGroup::idClicked, this,
                         [this](int cell) { selectCell(cell); });
        // Listening to one radio button is enough, since the two exclude each other. showDate also
        // sets them, which is why changes made while m_updating is set are ignored. m_hijri has to
        // be switched before showDate, which reads it to fill the grid.
        QObject::connect(m_hijriRadio, &QRadioButton::toggled, this, [this](bool on) {
            if (m_updating || on == m_hijri) return;
            const int current = m_date;
            m_hijri = on;
            showDate(switchedCalendar(current, on));
        });
        // The numbers are the lengths at which a field is complete and is read without waiting for
        // the user to leave it.
        connectField(m_yearEdit, 4);
        connectField(m_monthEdit, 2);
        connectField(m_dayEdit, 2);

        showDate(startDate(date));
        form().loaded();
    }

    // The date OK gives: the fields read and checked, then brought into the calendar the
    // caller asked for (the user may have switched the calendar type meanwhile).
    int confirmed() {
        // A field may still hold fewer digits than its full length, which textEdited does not
        // apply, so the fields are read once more before m_date is used.
        applyFields();
        return confirmedDate(m_date, m_askedHijri);
    }

protected:
    // A double click on a day chooses it and closes the dialog as OK does. The filter sits on the
    // day buttons; a watched object outside the group has the id -1 and, like a cell without a
    // day, goes on to the base class. Returning true stops the button from handling the event as
    // well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick) {
            const int cell = m_dayGroup->id(qobject_cast<QAbstractButton*>(watched));
            if (cell >= 0 && m_grid.dayAt(cell) > 0) {
                selectCell(cell);
                accept();
                return true;
            }
        }
        return ScreenDialog::eventFilter(watched, event);
    }

private:
    // A start date that is not a day of the asked calendar is brought into it, field by field.
    int startDate(int date) const {
        // This runs from the constructor, when m_hijri is still the calendar the caller asked for.
        // A date of 0 means none was given, and today is shown.
        const int today = todayDate(QDate::currentDate(), m_hijri);
        if (date == 0) return today;
        date = confirmedDate(date, m_hijri);
        // Dates are numbers of the form yyyymmdd: 20240315 / 10000 is the year 2024, 20240315 /
        // 100 % 100 the month 3 and 20240315 % 100 the day 15.
        const int year = checkedYear(date / 10000, today / 10000, m_hijri);
        const int month = checkedMonth(date / 100 % 100, today / 100 % 100);
        return clampedDate(year, month, checkedDay(date % 100), m_hijri);
    }

    // Builds the pair of small arrows beside a field: the upper one calls step with 1, the lower
    // one with -1. Their object names are name with "Up" or "Down" added, such as "yearUp". Each
    // connection holds its own copies of step and n, because the arguments are gone by the time of
    // a click.
    QVBoxLayout* upDown(const QString& name, std::function<void(int)> step) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        for (int n : {1, -1}) {
            auto* button = new QToolButton(this);
            button->setObjectName(name + (n > 0 ? QStringLiteral("Up") : QStringLiteral("Down")));
            button->setArrowType(n > 0 ? Qt::UpArrow : Qt::DownArrow);
            button->setAutoRaise(true);
            button->setFixedSize(18, 11);
            QObject::connect(button, &QToolButton::clicked, this, [step, n] { step(n); });
            column->addWidget(button);
        }
        return column;
    }

    // textEdited is sent for typing but not for setText, so the texts showDate writes do not come
    // back here. A month typed as "12" is applied at once, while "3" waits for [Enter] or for the
    // focus to leave, because a second digit may follow.
    void connectField(QLineEdit* edit, int complete) {
        QObject::connect(edit, &QLineEdit::textEdited, this, [this, complete](const QString& t) {
            if (t.size() >= complete) applyFields();
        });
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { applyFields(); });
    }

    // Reads the three fields with their checks and shows the resulting day.
    void applyFields() {
        if (m_updating) return;
        // The year and month shown now are handed to the checks along with the typed ones. An
        // empty field is read as 0.
        const int currentYear = m_date / 10000, currentMonth = m_date / 100 % 100;
        const int year = checkedYear(m_yearEdit->text().toInt(), currentYear, m_hijri);
        const int month = checkedMonth(m_monthEdit->text().toInt(), currentMonth);
        const int day = checkedDay(m_dayEdit->text().toInt());
        // The day is fitted last, since how many days are possible depends on the year, the month
        // and the calendar.
        showDate(clampedDate(year, month, day, m_hijri));
    }

    // Replaces the last two digits of the date: from 20240315, day 20 gives 20240300 + 20 =
    // 20240320. A cell outside the month has no day and is ignored.
    void selectCell(int cell) {
        const int day = m_grid.dayAt(cell);
        if (day > 0) showDate(m_date / 100 * 100 + day);
    }

    // Shows date: fields, grid, selected day and the date in the caption bar.
    void showDate(int date) {
        // Each change of the shown day ends here, so that m_date, the fields, the grid and the
        // caption agree. Setting the radio buttons sends toggled, and m_updating keeps that
        // handler from starting another change halfway through.
        m_updating = true;
        m_date = date;
        const int year = date / 10000, month = date / 100 % 100, day = date % 100;
        m_hijriRadio->setChecked(m_hijri);
        m_gregorianRadio->setChecked(!m_hijri);
        // The numbers are written without leading zeros, so a month typed as "03" becomes "3" once
        // it is applied.
        setIfChanged(m_yearEdit, QString::number(year));
        setIfChanged(m_monthEdit, QString::number(month));
        setIfChanged(m_dayEdit, QString::number(day));
        m_grid = monthGrid(year, month, m_hijri);
        for (int cell = 0; cell < kGridCells; ++cell) {
            QPushButton* button = m_dayButtons[cell];
            const int shown = m_grid.dayAt(cell);
            button->setText(shown > 0 ? QString::number(shown) : QString());
            // Cells before the first and after the last day of the month stay in place, blank and
            // disabled, so the columns keep their weekdays.
            button->setEnabled(shown > 0);
        }
        // The group is exclusive, so checking this button releases the one before. setChecked does
        // not send idClicked, and selectCell is therefore not called from here. A grid without
        // days has no cell to mark.
        if (m_grid.days > 0) m_dayButtons[m_grid.cellOf(day)]->setChecked(true);
        const QString when = captionDateText(date);
        form().setCaptions(QStringLiteral(" التقويم  ") + when,
                           QStringLiteral("Calendar  ") + when);
        m_updating = false;
    }

    // Keeps the cursor of a field being typed in when its value does not change.
    static void setIfChanged(QLineEdit* edit, const QString& text) {
        // setText would put the cursor at the end even if the text were the same.
        if (edit->text() != text) edit->setText(text);
    }

    const bool m_askedHijri;  // the calendar of the caller's date
    bool m_hijri = false;     // the calendar shown
    int m_date = 0;           // the shown day, a real day of the shown calendar
    // True while showDate writes to the widgets; applyFields and the calendar type handler then do
    // nothing.
    bool m_updating = false;
    // The month of m_date by cells, renewed by each showDate. It turns a clicked cell into a day
    // and the day back into its cell.
    MonthGrid m_grid;
    QRadioButton* m_gregorianRadio = nullptr;
    QRadioButton* m_hijriRadio = nullptr;
    QLineEdit* m_yearEdit = nullptr;
    QLineEdit* m_monthEdit = nullptr;
    QLineEdit* m_dayEdit = nullptr;
    QButtonGroup* m_dayGroup = nullptr;
    std::array<QPushButton*, kGridCells> m_dayButtons{};
};

// The one-field input window: a prompt above a text entry or a date field. check runs on
// "Ok" and keeps the window open when it answers false.
class AskForDialog : public ScreenDialog {
public:
    // Caption and prompt come from the caller as one text each and serve for both languages. Text
    // 1 is the message for an empty entry and text 2 the one for a value out of range, where @1
    // and @2 stand for the limits.
    AskForDialog(const QString& caption, const QString& prompt, bool dateEntry, QWidget* parent)
        : ScreenDialog(QStringLiteral("TFormAskFor"), QString(), parent) {
        setModal(true);
        form().setCaptions(caption, caption);
        form().addText(1, QStringLiteral("من فضلك أدخل البيانات المطلوبة أو إضغط مفتاح [إهمال]."),
                       QStringLiteral("Please enter specified data or press [Cancel] button."));
        form().addText(2, QStringLiteral("القيمة المدخلة غير صحيحة. من فضلك أدخل رقم بين @1 و @2."),
                       QStringLiteral("Incorrect number. Please enter number between @1 and @2."));
        auto* top = new QVBoxLayout(this);
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("promptLabel"));
        setBiCaption(label, prompt, prompt);
        top->addWidget(label);
        // Only one of the two entries is created, and the accessor of the other returns null.
        // AskText therefore uses edit() alone and AskDateInRange dateField() alone. m_focus points
        // to the line edit in both cases.
        if (dateEntry) {
            m_dateField = new DateField(this);
            m_dateField->setObjectName(QStringLiteral("dateField"));
            top->addWidget(m_dateField);
            m_focus = m_dateField->edit();
        } else {
            m_edit = new QLineEdit(this);
            m_edit->setObjectName(QStringLiteral("valueEdit"));
            m_edit->setMinimumWidth(260);
            top->addWidget(m_edit);
            m_focus = m_edit;
        }
        top->addLayout(okCancelRow(this, QStringLiteral("Ok")));
        form().loaded();
    }

    QLineEdit* edit() const { return m_edit; }
    DateField* dateField() const { return m_dateField; }
    QWidget* entry() const { return m_focus; }
    // Left unset, the window closes on "Ok" without a check. It is set after construction, because
    // the callers' checks refer to the dialog itself.
    std::function<bool()> check;

    void accept() override {
        if (check && !check()) return;
        ScreenDialog::accept();
    }

private:
    QLineEdit* m_edit = nullptr;
    DateField* m_dateField = nullptr;
    QWidget* m_focus = nullptr;
};

// The date range window.
class RangeDialog : public ScreenDialog {
public:
    // The messages are registered under the numbers that accept() asks for: 1 for a text that is
    // not a date, 2 for a start after the end.
    explicit RangeDialog(QWidget* parent)
        : ScreenDialog(QStringLiteral("TAskForRangeF"), QString(), parent) {
        setModal(true);
        form().setCaptions(QStringLiteral("نطاق التاريخ"), QStringLiteral("Date range"));
        form().addText(1, QStringLiteral("من فضلك أدخل تاريخاً صحيحاً."),
                       QStringLiteral("Please enter a valid date."));
        form().addText(2, QStringLiteral("تاريخ البداية بعد تاريخ النهاية."),
                       QStringLiteral("The start date is after the end date."));
        auto* top = new QVBoxLayout(this);
        auto* grid = new QGridLayout;
        // Adds one line to the grid, a label and its date field, and returns the field so that its
        // pointer can be kept.
        const auto row = [&](int r, const QString& name, const QString& arabic,
                             const QString& english) {
            auto* label = new QLabel(this);
            setBiCaption(label, arabic, english);
            auto* field = new DateField(this);
            field->setObjectName(name);
            grid->addWidget(label, r, 0);
            grid->addWidget(field, r, 1);
            return field;
        };
        m_from = row(0, QStringLiteral("fromField"), QStringLiteral("من تاريخ:"),
                     QStringLiteral("From date:"));
        m_to = row(1, QStringLiteral("toField"), QStringLiteral("إلى تاريخ:"),
                   QStringLiteral("To date:"));
        top->addLayout(grid);
        top->addLayout(okCancelRow(this, QStringLiteral("OK")));
        form().loaded();
    }

    DateField* from() const { return m_from; }
    DateField* to() const { return m_to; }

    // A text that is not a date, or a start after the end, is refused with its message; an
    // empty field stands for no limit.
    void accept() override {
        // date() gives 0 for a text it cannot read, so isEmpty() is needed to tell such a text
        // from a field left blank. The first bad field, from before to, is reported and the window
        // stays open.
        for (DateField* field : {m_from, m_to})
            if (!field->isEmpty() && field->date() == 0) {
                ShowError(text(1), field->edit());
                return;
            }
        // The order is checked only when both limits are given. As yyyymmdd numbers, dates compare
        // in calendar order: 20240331 is less than 20240401. Equal dates pass, which makes a range
        // of one day.
        if (m_from->date() != 0 && m_to->date() != 0 && m_from->date() > m_to->date()) {
            ShowError(text(2), m_from->edit());
            return;
        }
        ScreenDialog::accept();
    }

private:
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
};

// Tells the calendar of a date number from its year alone: 14450901 / 10000 is 1445, which is then
// held against the first and last year of the Hijri range, both included.
bool isHijriYear(int date) {
    const int year = date / 10000;
    return year >= kHijriRangeFirstYear && year <= kHijriRangeLastYear;
}

}  // namespace

// date is both the day shown first and the result, which comes back in the calendar named by hijri
// even if the user switched the type in the dialog. After Cancel it is unchanged.
bool PickDate(int& date, bool hijri, QWidget* parent) {
    CalendarDialog dialog(date, hijri, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    date = dialog.confirmed();
    return true;
}

// value is the text offered, already selected so that typing replaces it, and it receives the
// entry only on "Ok". Blanks alone count as empty when allowEmpty is false, but the text is
// returned as typed, with its leading and trailing blanks.
bool AskText(const QString& caption, const QString& prompt, QString& value, bool allowEmpty,
             QWidget* parent) {
    AskForDialog dialog(caption, prompt, false, parent);
    dialog.edit()->setText(value);
    dialog.edit()->selectAll();
    dialog.check = [&dialog, allowEmpty] {
        if (allowEmpty || !dialog.edit()->text().trimmed().isEmpty()) return true;
        ShowError(dialog.text(1), dialog.edit());
        return false;
    };
    if (dialog.exec() != QDialog::Accepted) return false;
    value = dialog.edit()->text();
    return true;
}

// Returns true only with a date from lowest to highest, both included; Cancel returns false and
// leaves date alone. lowest must not be after highest, since no entry could then end the loop
// except Cancel.
bool AskDateInRange(const QString& caption, const QString& prompt, int& date, int lowest,
                    int highest, QWidget* parent) {
    AskForDialog dialog(caption, prompt, true, parent);
    DateField* field = dialog.dateField();
    // The field works in Hijri only when both limits have Hijri years. This has to be set before
    // setDate, which checks the date against the field's calendar and leaves the entry blank when
    // it does not fit.
    field->setHijri(isHijriYear(lowest) && isHijriYear(highest));
    field->setDate(date);
    // Only an empty entry is refused while the window is open. The range is tested in the loop
    // below, after exec has returned.
    dialog.check = [&dialog, field] {
        if (!field->isEmpty()) return true;
        ShowError(dialog.text(1), field->edit());
        return false;
    };
    // After a wrong date the same dialog is run again, so the user finds the text still there,
    // selected and ready to be corrected.
    for (;;) {
        field->edit()->selectAll();
        field->edit()->setFocus();
        if (dialog.exec() != QDialog::Accepted) return false;
        // A text that is not a date is as wrong as a date outside the range.
        const int entered = field->date();
        if (entered != 0 && entered >= lowest && entered <= highest) {
            date = entered;
            return true;
        }
        // The limits in the message are written with shortDateText, so the user sees dates and not
        // the yyyymmdd numbers.
        ShowError(dialog.text(2)
                      .replace(QStringLiteral("@1"), shortDateText(lowest))
                      .replace(QStringLiteral("@2"), shortDateText(highest)),
                  field->edit());
    }
}

// Both limits are read together after the dialog has checked them. On Cancel neither from nor to
// is touched.
bool AskForRange(int& from, int& to, QWidget* parent) {
    RangeDialog dialog(parent);
    dialog.from()->setDate(from);
    dialog.to()->setDate(to);
    if (dialog.exec() != QDialog::Accepted) return false;
    from = dialog.from()->date();
    to = dialog.to()->date();
    return true;
}

// The text of the entry is the field's only store of its date: date() parses it anew on each call,
// and setDate only writes text. The order of year and day is taken from the layout direction here
// and kept up to date by changeEvent.
DateField::DateField(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("dateEdit"));
    // Ten characters are just enough for either form, dd/mm/yyyy or yyyy/mm/dd.
    m_edit->setMaxLength(10);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("calendarButton"));
    m_button->setText(QStringLiteral("..."));
    // The button does not take the focus, so clicking it leaves the entry active.
    m_button->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(m_edit);
    layout->addWidget(m_button);
    m_yearFirst = layoutDirection() == Qt::RightToLeft;
    m_edit->setPlaceholderText(m_yearFirst ? QStringLiteral("yyyy/mm/dd")
                                           : QStringLiteral("dd/mm/yyyy"));
    QObject::connect(m_button, &QToolButton::clicked, this, [this] { pickDate(); });
}

// The result depends on m_yearFirst and m_hijri as well as on the text, so changing either of them
// can change what the same text means.
int DateField::date() const {
    return parseDateText(m_edit->text(), m_yearFirst, m_hijri);
}

// A valid date is written in the field's current order: 20240315 becomes 15/03/2024, or 2024/03/15
// with the year first. A number that is no day of the field's calendar empties the entry, so
// whatever was typed there is lost.
void DateField::setDate(int date) {
    const bool valid = isValidDate(date, m_hijri);
    m_edit->setText(valid ? formatDateNumber(date,
                                             m_yearFirst ? QStringLiteral("yyyy/mm/dd")
                                                         : QStringLiteral("dd/mm/yyyy"),
                                             u'/')
                          : QString());
}

// Blanks count as empty. Callers use this to tell a blank entry from a text that is not a date.
bool DateField::isEmpty() const {
    return m_edit->text().trimmed().isEmpty();
}

void DateField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        const bool yearFirst = layoutDirection() == Qt::RightToLeft;
        if (yearFirst != m_yearFirst) {
            // A date in the entry is shown in the new order; other text stays as typed.
            const int shown = date();
            // Switched only after date() has read the text in its old order, and before setDate
            // writes it in the new one.
            m_yearFirst = yearFirst;
            m_edit->setPlaceholderText(yearFirst ? QStringLiteral("yyyy/mm/dd")
                                                 : QStringLiteral("dd/mm/yyyy"));
            if (shown != 0) setDate(shown);
        }
    }
    QWidget::changeEvent(event);
}

// A blank or unreadable entry gives 0, for which the calendar opens on today. The entry is
// rewritten only on OK, so Cancel keeps the typed text.
void DateField::pickDate() {
    int picked = date();
    if (PickDate(picked, m_hijri, this)) setDate(picked);
}

}  // namespace quorvane
