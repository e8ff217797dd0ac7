// The shared date and text dialogs as a user drives them: the calendar (Gregorian and Hijri
// grids, click, double click, OK, Cancel, field checks, calendar type switch), the input window
// with its two messages, the date range window and the date field, in English and Arabic.
// These dialogs need no server.
#include "client/calendar_month.h"
#include "client/ui/date_dialogs.h"
#include "common/date_time.h"
#include "ui_test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace quorvane::uitest {

namespace {

// Looks a control up by its object name at any depth below the widget. A null widget is allowed
// and counts as not found; the warning then names the control, which helps because most callers go
// on without a message of their own.
template <class T>
T* child(QWidget* w, const QString& name) {
    T* found = w ? w->findChild<T*>(name) : nullptr;
    if (!found) qWarning("no control %s", qPrintable(name));
    return found;
}

// Clicks a button of the dialog once the driver's step has returned (the click may open a
// message box of its own). A missing button closes the dialog so that a failing test ends.
void clickLater(QWidget* dialog, const QString& name) {
    // Guarded pointers turn null when their object is destroyed, so a dialog that closes before
    // the timer fires leaves nothing to click and no dangling pointer.
    QPointer<QAbstractButton> button = child<QAbstractButton>(dialog, name);
    QPointer<QWidget> window = dialog;
    QTimer::singleShot(0, [button, window] {
        if (button)
            button->click();
        else if (auto* d = qobject_cast<QDialog*>(window.data()))
            d->reject();
    });
}

// Sets the text in one go, past any validator and without key events. Tests of what the field does
// while someone types use key clicks instead.
void setEntry(QWidget* dialog, const QString& name, const QString& text) {
    if (auto* edit = child<QLineEdit>(dialog, name)) edit->setText(text);
}

// What the calendar shows: day buttons' texts in grid order and which are enabled.
struct GridView {
    QStringList texts;
    int enabled = 0;
    // Stays -1 when no day is checked.
    int checkedCell = -1;
};

GridView gridOf(QWidget* dialog) {
    GridView view;
    for (int cell = 0; cell < kGridCells; ++cell) {
        auto* button = child<QPushButton>(dialog, QStringLiteral("day%1").arg(cell));
        // A missing button is left out, after which the later texts no longer sit at the index of
        // their cell. Index and cell agree only in a complete grid.
        if (!button) continue;
        view.texts << button->text();
        if (button->isEnabled()) ++view.enabled;
        if (button->isChecked()) view.checkedCell = cell;
    }
    return view;
}

QString fieldText(QWidget* dialog, const QString& name) {
    auto* edit = child<QLineEdit>(dialog, name);
    // A missing field reads as empty, like an empty one; the warning from child() tells them
    // apart.
    return edit ? edit->text() : QString();
}

}  // namespace

class DateDialogsTest : public QObject {
    Q_OBJECT
private slots:
    // The language is a setting of the whole program. It is put back on both sides of each test,
    // so a test that switched to Arabic and failed halfway does not affect the next.
    void init() { setAppLanguage(Language::English); }
    void cleanup() { setAppLanguage(Language::English); }

    void pickDateShowsTheMonthAndTakesTheClickedDayOnOk() {
        GridView grid;
        QString title, titleAfterClick;
        QStringList weekdays;
        bool gregorianChecked = false;
        ModalDriver driver;
        // This step runs while PickDate() is still waiting for its dialog, so it only collects
        // values. A failed QCOMPARE in here would return from the lambda alone, the OK click would
        // never be queued and the dialog would stay open.
        driver.then([&](QWidget* modal) {
            title = modal->windowTitle();
            grid = gridOf(modal);
            gregorianChecked =
                child<QRadioButton>(modal, QStringLiteral("gregorianRadio"))->isChecked();
            for (int column = 0; column < kGridDays; ++column)
                weekdays << child<QLabel>(modal, QStringLiteral("weekday%1").arg(column))->text();
            // December 2015 starts on a Tuesday: the 25th is in cell 3 + 24.
            child<QPushButton>(modal, QStringLiteral("day27"))->click();
            titleAfterClick = modal->windowTitle();
            clickLater(modal, QStringLiteral("okButton"));
        });
        // Dates are numbers of the form yyyymmdd. The variable is both the day the calendar opens
        // on and the place for the answer.
        int date = 20151212;
        QVERIFY(PickDate(date, false));
        QVERIFY(driver.done());
        QCOMPARE(date, 20151225);

        QCOMPARE(title, QStringLiteral("Calendar  12-12-2015"));
        // The caption follows the clicked day at once, before OK.
        QCOMPARE(titleAfterClick, QStringLiteral("Calendar  25-12-2015"));
        QVERIFY(gregorianChecked);
        QCOMPARE(weekdays, QStringList({"Saturday", "Sunday", "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday"}));
        // The grid's week starts on Saturday, so Tuesday is column 3: cells 0 to 2 are blank, the
        // 1st is in cell 3 and the 31st in cell 3 + 30 = 33. Blank cells are disabled, which
        // leaves 31 enabled ones.
        QCOMPARE(grid.enabled, 31);
        QCOMPARE(grid.texts.value(2), QString());
        QCOMPARE(grid.texts.value(3), QStringLiteral("1"));
        QCOMPARE(grid.texts.value(33), QStringLiteral("31"));
        QCOMPARE(grid.checkedCell, 14);  // the 12th
    }

    void pickDateDoubleClickConfirms() {
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            QPointer<QPushButton> day = child<QPushButton>(modal, QStringLiteral("day10"));
            // The double click closes the dialog, so it is put off until the step has returned, as
            // clickLater() does for buttons.
            QTimer::singleShot(0, [day] {
                if (day) QTest::mouseDClick(day, Qt::LeftButton);
            });
        });
        int date = 20151212;
        QVERIFY(PickDate(date, false));
        // Cell 10 is the 10 - 3 + 1 = 8th of December 2015. No OK button was pressed.
        QCOMPARE(date, 20151208);
    }

    void pickDateCancelLeavesTheDate_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Esc key") << true;
    }
    void pickDateCancelLeavesTheDate() {
        QFETCH(bool, escape);
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            // Another day is chosen first, so there is a change that Cancel and Esc have to
            // discard.
            child<QPushButton>(modal, QStringLiteral("day27"))->click();
            if (escape) {
                QPointer<QWidget> window = modal;
                QTimer::singleShot(0, [window] {
                    if (window) QTest::keyClick(window, Qt::Key_Escape);
                });
            } else {
                clickLater(modal, QStringLiteral("cancelButton"));
            }
        });
        int date = 20151212;
        QVERIFY(!PickDate(date, false));
        QCOMPARE(date, 20151212);
    }

    void pickDateZeroIsToday_data() {
        QTest::addColumn<bool>("hijri");
        QTest::newRow("Gregorian") << false;
        QTest::newRow("Hijri") << true;
    }
    void pickDateZeroIsToday() {
        QFETCH(bool, hijri);
        ModalDriver driver;
        // Nothing is picked, so the answer is the day the calendar opened on.
        driver.then([](QWidget* modal) { clickLater(modal, QStringLiteral("okButton")); });
        int date = 0;
        QVERIFY(PickDate(date, hijri));
        const int today = dateNumber(QDate::currentDate());
        // The Hijri answer must be the same day converted, not the Gregorian number.
        QCOMPARE(date, hijri ? gregorianToHijri(today) : today);
    }

    void pickDateHijriGridStepsAndTypeSwitch() {
        GridView safar, rabi, afterSwitch;
        bool hijriChecked = false;
        QString yearAfterSwitch, monthAfterSwitch, dayAfterSwitch;
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            hijriChecked = child<QRadioButton>(modal, QStringLiteral("hijriRadio"))->isChecked();
            safar = gridOf(modal);
            // Steps from 1437/02/01 to the next month; the grid is then read again to see the new
            // month's length and first weekday.
            child<QToolButton>(modal, QStringLiteral("monthUp"))->click();
            rabi = gridOf(modal);
            // To Gregorian and back: 1437/03/02 is 2015/12/13.
            child<QRadioButton>(modal, QStringLiteral("gregorianRadio"))->click();
            yearAfterSwitch = fieldText(modal, QStringLiteral("yearEdit"));
            monthAfterSwitch = fieldText(modal, QStringLiteral("monthEdit"));
            dayAfterSwitch = fieldText(modal, QStringLiteral("dayEdit"));
            afterSwitch = gridOf(modal);
            child<QRadioButton>(modal, QStringLiteral("hijriRadio"))->click();
            // The 30th of Rabi I (cell 29: the month starts on a Saturday).
            child<QPushButton>(modal, QStringLiteral("day29"))->click();
            clickLater(modal, QStringLiteral("okButton"));
        });
        // 1437/02/01 is 13 November 2015. The second argument asks for the Hijri calendar, both to
        // show and to answer in.
        int date = 14370201;
        QVERIFY(PickDate(date, true));
        QCOMPARE(date, 14370330);
        QVERIFY(hijriChecked);

        // 1437/02 starts on a Friday (last column) and has 29 days.
        QCOMPARE(safar.enabled, 29);
        QCOMPARE(safar.texts.value(5), QString());
        QCOMPARE(safar.texts.value(6), QStringLiteral("1"));
        QCOMPARE(safar.texts.value(34), QStringLiteral("29"));
        QCOMPARE(safar.texts.value(35), QString());
        // 1437/03 starts on a Saturday and has 30 days.
        QCOMPARE(rabi.enabled, 30);
        QCOMPARE(rabi.texts.value(0), QStringLiteral("1"));
        QCOMPARE(rabi.texts.value(29), QStringLiteral("30"));
        // The step went through the Gregorian date: 2015-11-13 + 1 month = 1437/03/02.
        QCOMPARE(rabi.checkedCell, 1);

        QCOMPARE(yearAfterSwitch, QStringLiteral("2015"));
        QCOMPARE(monthAfterSwitch, QStringLiteral("12"));
        QCOMPARE(dayAfterSwitch, QStringLiteral("13"));
        // December 2015 is on show after the switch, with all its 31 days.
        QCOMPARE(afterSwitch.enabled, 31);
    }

    // The days are the same throughout: 12 December 2015 is 1437/03/01. Switching the type in the
    // dialog changes what is shown, while the answer stays in the calendar the caller asked for.
    // The last row hands in a Gregorian number although Hijri was asked, and it has to be
    // converted.
    void pickDateAnswersInTheAskedCalendar_data() {
        QTest::addColumn<bool>("hijri");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("switchType");
        QTest::addColumn<int>("expected");
        QTest::newRow("Gregorian asked, kept") << false << 20151212 << false << 20151212;
        QTest::newRow("Gregorian asked, picked in Hijri") << false << 20151212 << true << 20151212;
        QTest::newRow("Hijri asked, kept") << true << 14370301 << false << 14370301;
        QTest::newRow("Hijri asked, picked in Gregorian") << true << 14370301 << true << 14370301;
        QTest::newRow("Hijri asked, Gregorian date given") << true << 20151212 << false << 14370301;
    }
    void pickDateAnswersInTheAskedCalendar() {
        QFETCH(bool, hijri);
        QFETCH(int, start);
        QFETCH(bool, switchType);
        QFETCH(int, expected);
        QString yearShown;
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            // Clicks the calendar that is not the one asked for.
            if (switchType)
                child<QRadioButton>(
                    modal, hijri ? QStringLiteral("gregorianRadio") : QStringLiteral("hijriRadio"))
                    ->click();
            yearShown = fieldText(modal, QStringLiteral("yearEdit"));
            clickLater(modal, QStringLiteral("okButton"));
        });
        int date = start;
        QVERIFY(PickDate(date, hijri));
        QCOMPARE(date, expected);
        // The year on show is Hijri when exactly one of the two flags is set: asked Hijri and
        // kept, or asked Gregorian and switched. Asked Hijri and switched gives 2015.
        QCOMPARE(yearShown, QString::number(hijri != switchType ? 1437 : 2015));
    }

    void pickDateFieldChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected");
        // Start: 2015/11/20.
        QTest::newRow("month 13 returns to the current month") << "monthEdit"
                                                               << "13" << 20151120;
        // The day is kept where the new month has it, here the 20th of February.
        QTest::newRow("month 02 is taken") << "monthEdit"
                                           << "02" << 20150220;
        QTest::newRow("day 45 becomes 1") << "dayEdit"
                                          << "45" << 20151101;
        // November has 30 days. A day that exists in longer months is cut to the last one, whereas
        // 45, which no month has, becomes 1.
        QTest::newRow("day 31 in a 30-day month is cut to 30") << "dayEdit"
                                                               << "31" << 20151130;
        QTest::newRow("year 2050 returns to the current year") << "yearEdit"
                                                               << "2050" << 20151120;
        QTest::newRow("year 1999 is taken") << "yearEdit"
                                            << "1999" << 19991120;
        // Two digits are not yet a year, so nothing can be decided while typing; OK then returns
        // to 2015.
        QTest::newRow("incomplete year checked on OK") << "yearEdit"
                                                       << "19" << 20151120;
    }
    void pickDateFieldChecks() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            if (auto* edit = child<QLineEdit>(modal, field)) {
                // The typing replaces the old text because all of it is selected. Real key clicks
                // are used so that the field's own checks run after each digit, as they do for a
                // user.
                edit->selectAll();
                QTest::keyClicks(edit, typed);
            }
            clickLater(modal, QStringLiteral("okButton"));
        });
        int date = 20151120;
        QVERIFY(PickDate(date, false));
        QCOMPARE(date, expected);
    }

    void pickDateFieldsAcceptDigitsOnly() {
        QString typed;
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            auto* edit = child<QLineEdit>(modal, QStringLiteral("dayEdit"));
            // Emptied first, so the field holds just what the keys put in.
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("a-7"));
            typed = edit->text();
            clickLater(modal, QStringLiteral("okButton"));
        });
        int date = 20151120;
        QVERIFY(PickDate(date, false));
        // The letter and the minus sign are dropped, leaving 7, and the date becomes the 7th of
        // the same month.
        QCOMPARE(typed, QStringLiteral("7"));
        QCOMPARE(date, 20151107);
    }

    void askTextRefusesBlankWithMessage1ThenAccepts() {
        ModalDriver driver;
        QString caption, prompt, prefilled;
        driver.then([&](QWidget* modal) {
            caption = modal->windowTitle();
            prompt = child<QLabel>(modal, QStringLiteral("promptLabel"))->text();
            prefilled = fieldText(modal, QStringLiteral("valueEdit"));
            // Blanks alone count as no entry, so the first OK must bring up the message.
            setEntry(modal, QStringLiteral("valueEdit"), QStringLiteral("   "));
            clickLater(modal, QStringLiteral("okButton"));
        });
        // The steps are taken in the order they are queued: the first entry, the message box that
        // entry causes, then the input window again, which must still be open after the refusal.
        driver.answerBox(QStringLiteral("Ok"));
        driver.then([&](QWidget* modal) {
            setEntry(modal, QStringLiteral("valueEdit"), QStringLiteral("Reception"));
            clickLater(modal, QStringLiteral("okButton"));
        });
        QString value = QStringLiteral("Old name");
        QVERIFY(AskText(QStringLiteral("Rename"), QStringLiteral("New name:"), value, false));
        // All queued steps were used. If the blank had been accepted, the last two would be left
        // over.
        QVERIFY(driver.done());
        QCOMPARE(value, QStringLiteral("Reception"));
        QCOMPARE(caption, QStringLiteral("Rename"));
        QCOMPARE(prompt, QStringLiteral("New name:"));
        // The value passed in is what the field starts with.
        QCOMPARE(prefilled, QStringLiteral("Old name"));
        QCOMPARE(driver.texts(),
                 QStringList{"Please enter specified data or press [Cancel] button."});
        QCOMPARE(driver.titles(), QStringList{"Error"});
    }

    void askTextBlankAllowedAndCancel() {
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                setEntry(modal, QStringLiteral("valueEdit"), QString());
                clickLater(modal, QStringLiteral("okButton"));
            });
            QString value = QStringLiteral("x");
            // The last argument allows a blank entry: the same empty text that is refused
            // elsewhere is returned here without a message.
            QVERIFY(AskText(QStringLiteral("Note"), QStringLiteral("Note:"), value, true));
            QCOMPARE(value, QString());
        }
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                setEntry(modal, QStringLiteral("valueEdit"), QStringLiteral("changed"));
                clickLater(modal, QStringLiteral("cancelButton"));
            });
            QString value = QStringLiteral("kept");
            QVERIFY(!AskText(QStringLiteral("Note"), QStringLiteral("Note:"), value, false));
            // The field was changed before Cancel, yet the caller's text must stay as it was.
            QCOMPARE(value, QStringLiteral("kept"));
        }
    }

    void askDateInRangeRefusesOutOfRangeThenTakesAGoodDate() {
        // Each bad entry needs two steps, one to enter it and one to answer its message, and the
        // window remains open in between. Three refusals and one good date make seven steps in
        // all.
        ModalDriver driver;
        QString prefilled;
        driver.then([&](QWidget* modal) {
            prefilled = fieldText(modal, QStringLiteral("dateEdit"));
            setEntry(modal, QStringLiteral("dateEdit"), QString());
            clickLater(modal, QStringLiteral("okButton"));
        });
        driver.answerBox(QStringLiteral("Ok"));  // empty: message 1, the window stays
        driver.then([](QWidget* modal) {
            // The entry is day first, so this is 5 January 2016, five days after the end of the
            // range.
            setEntry(modal, QStringLiteral("dateEdit"), QStringLiteral("05/01/2016"));
            clickLater(modal, QStringLiteral("okButton"));
        });
        driver.answerBox(QStringLiteral("Ok"));  // outside the range: message 2
        driver.then([](QWidget* modal) {
            // February has no 31st; the entry has the right form but names no day.
            setEntry(modal, QStringLiteral("dateEdit"), QStringLiteral("31/02/2015"));
            clickLater(modal, QStringLiteral("okButton"));
        });
        driver.answerBox(QStringLiteral("Ok"));  // not a date: message 2 as well
        driver.then([](QWidget* modal) {
            // The last day of the range itself, which must be accepted: the limits belong to the
            // range.
            setEntry(modal, QStringLiteral("dateEdit"), QStringLiteral("31/12/2015"));
            clickLater(modal, QStringLiteral("okButton"));
        });
        int date = 20150301;
        QVERIFY(AskDateInRange(QStringLiteral("Invoice date"), QStringLiteral("Date:"), date,
                               20150101, 20151231));
        QVERIFY(driver.done());
        QCOMPARE(date, 20151231);
        QCOMPARE(prefilled, QStringLiteral("01/03/2015"));
        // The message writes the limits with dashes, day first, while the field uses slashes.
        const QString outside = QStringLiteral(
            "Incorrect number. Please enter number between 01-01-2015 and 31-12-2015.");
        QCOMPARE(driver.texts(),
                 QStringList(
                     {"Please enter specified data or press [Cancel] button.", outside, outside}));
        QCOMPARE(driver.titles(), QStringList({"Error", "Error", "Error"}));
    }

    void askDateInRangeCancel() {
        ModalDriver driver;
        driver.then([](QWidget* modal) { clickLater(modal, QStringLiteral("cancelButton")); });
        int date = 0;
        QVERIFY(!AskDateInRange(QStringLiteral("Date"), QStringLiteral("Date:"), date, 20150101,
                                20151231));
        // A start of 0 comes back as 0, so Cancel does not put in today or one of the limits.
        QCOMPARE(date, 0);
    }

    void askForRangeTakesBothDatesAndEmptyAsZero_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("expectedFrom");
        QTest::addColumn<int>("expectedTo");
        QTest::newRow("both dates") << "01/12/2015"
                                    << "31/12/2015" << 20151201 << 20151231;
        // A missing date means no limit on that side and is a valid answer, not an error.
        QTest::newRow("no start") << ""
                                  << "31/12/2015" << 0 << 20151231;
        // Blanks in the second field count as empty as well.
        QTest::newRow("no dates") << ""
                                  << "  " << 0 << 0;
    }
    void askForRangeTakesBothDatesAndEmptyAsZero() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, expectedFrom);
        QFETCH(int, expectedTo);
        QString title, shownFrom;
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            title = modal->windowTitle();
            // Both date fields contain an edit of the same name, "dateEdit". The search therefore
            // starts from the field wanted; starting from the window it could return the other
            // one.
            shownFrom = fieldText(child<QWidget>(modal, QStringLiteral("fromField")),
                                  QStringLiteral("dateEdit"));
            setEntry(child<QWidget>(modal, QStringLiteral("fromField")), QStringLiteral("dateEdit"),
                     from);
            setEntry(child<QWidget>(modal, QStringLiteral("toField")), QStringLiteral("dateEdit"),
                     to);
            clickLater(modal, QStringLiteral("okButton"));
        });
        // Both variables start with real dates, so a 0 afterwards proves that an emptied field was
        // written back and not skipped.
        int first = 20150105, last = 20150110;
        QVERIFY(AskForRange(first, last));
        QCOMPARE(title, QStringLiteral("Date range"));
        QCOMPARE(shownFrom, QStringLiteral("05/01/2015"));
        QCOMPARE(first, expectedFrom);
        QCOMPARE(last, expectedTo);
    }

    void askForRangeRefusesWhatIsNotARange() {
        ModalDriver driver;
        // Builds a step that fills in both dates and presses OK. The texts are captured by value
        // because the step runs later, inside AskForRange(), when the arguments of this call are
        // gone.
        const auto enter = [](const QString& from, const QString& to) {
            return [from, to](QWidget* modal) {
                setEntry(child<QWidget>(modal, QStringLiteral("fromField")),
                         QStringLiteral("dateEdit"), from);
                setEntry(child<QWidget>(modal, QStringLiteral("toField")),
                         QStringLiteral("dateEdit"), to);
                clickLater(modal, QStringLiteral("okButton"));
            };
        };
        // December has no 32nd, so the date check reports first. The next entry has two good dates
        // in the wrong order and gets the other message; the third is accepted.
        driver.then(enter(QStringLiteral("32/12/2015"), QString()));
        driver.answerBox(QStringLiteral("Ok"));
        driver.then(enter(QStringLiteral("31/12/2015"), QStringLiteral("01/12/2015")));
        driver.answerBox(QStringLiteral("Ok"));
        driver.then(enter(QStringLiteral("01/12/2015"), QStringLiteral("31/12/2015")));
        int first = 0, last = 0;
        QVERIFY(AskForRange(first, last));
        // One message for each refusal and none for the last entry.
        QCOMPARE(driver.texts(), QStringList({"Please enter a valid date.",
                                              "The start date is after the end date."}));
        QCOMPARE(first, 20151201);
        QCOMPARE(last, 20151231);
    }

    void dateFieldEmptyOrInvalidIsZeroAndFollowsTheDirection() {
        DateField field;
        // A new field is empty, which reads as 0.
        QCOMPARE(field.date(), 0);
        field.setDate(20151212);
        QCOMPARE(field.edit()->text(), QStringLiteral("12/12/2015"));
        QCOMPARE(field.date(), 20151212);
        // Left to right the day comes first, so this asks for month 13 and reads as 0. The typed
        // text is not taken as month first.
        field.edit()->setText(QStringLiteral("12/13/2015"));
        QCOMPARE(field.date(), 0);
        field.edit()->setText(QStringLiteral("05/01/2015"));
        // The direction alone rewrites the text: 5 January turns from 05/01/2015 into 2015/01/05,
        // and the date it stands for does not change.
        field.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(field.edit()->text(), QStringLiteral("2015/01/05"));
        QCOMPARE(field.date(), 20150105);
        field.setHijri(true);
        // Valid because 1437/03 has 30 days.
        field.setDate(14370330);
        QCOMPARE(field.date(), 14370330);
        // 1437/02 has just 29 days, so its 30th reads as 0. The text is year first since the field
        // is still right to left.
        field.edit()->setText(QStringLiteral("1437/02/30"));
        QCOMPARE(field.date(), 0);
    }

    void dateFieldButtonOpensTheCalendar() {
        DateField field;
        field.setDate(20151212);
        ModalDriver driver;
        // Queued before the click below, which does not return until the calendar has closed.
        driver.then([](QWidget* modal) {
            child<QPushButton>(modal, QStringLiteral("day27"))->click();
            clickLater(modal, QStringLiteral("okButton"));
        });
        child<QToolButton>(&field, QStringLiteral("calendarButton"))->click();
        QVERIFY(driver.done());
        // The picked day, cell 27 for the 25th, ends up in the field although the test never set
        // it there.
        QCOMPARE(field.date(), 20151225);
    }

    void arabicCaptionsAndMessages() {
        // Must come before the dialogs are made, as they take their captions from the language
        // then set.
        setAppLanguage(Language::Arabic);
        QString title, hijri, gregorian, saturday, friday, ok, cancel;
        {
            ModalDriver driver;
            driver.then([&](QWidget* modal) {
                title = modal->windowTitle();
                hijri = child<QRadioButton>(modal, QStringLiteral("hijriRadio"))->text();
                gregorian = child<QRadioButton>(modal, QStringLiteral("gregorianRadio"))->text();
                saturday = child<QLabel>(modal, QStringLiteral("weekday0"))->text();
                friday = child<QLabel>(modal, QStringLiteral("weekday6"))->text();
                ok = child<QPushButton>(modal, QStringLiteral("okButton"))->text();
                cancel = child<QPushButton>(modal, QStringLiteral("cancelButton"))->text();
                // Cancel is enough to end this part, because only the captions are of interest.
                clickLater(modal, QStringLiteral("cancelButton"));
            });
            int date = 20151212;
            QVERIFY(!PickDate(date, false));
        }
        // The date in the caption stays day first in Arabic, although the entry fields turn to
        // year first.
        QCOMPARE(title, QStringLiteral(" التقويم  12-12-2015"));
        QCOMPARE(hijri, QStringLiteral("هجري"));
        QCOMPARE(gregorian, QStringLiteral("ميلادي"));
        QCOMPARE(saturday, QStringLiteral("السبت"));
        QCOMPARE(friday, QStringLiteral("الجمعة"));
        QCOMPARE(ok, QStringLiteral("موافق"));
        QCOMPARE(cancel, QStringLiteral("إهمال"));

        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                // Year first, this is 5 January 2016 and lies outside the range. The order is the
                // reverse of the English test: the range message comes first, then the one for an
                // empty entry.
                setEntry(modal, QStringLiteral("dateEdit"), QStringLiteral("2016/01/05"));
                clickLater(modal, QStringLiteral("okButton"));
            });
            // The message box button is found by its Arabic caption, so this also checks that the
            // box is translated.
            driver.answerBox(QStringLiteral("موافق"));
            driver.then([](QWidget* modal) {
                setEntry(modal, QStringLiteral("dateEdit"), QString());
                clickLater(modal, QStringLiteral("okButton"));
            });
            driver.answerBox(QStringLiteral("موافق"));
            driver.then([](QWidget* modal) {
                // Right to left the entry is year first.
                setEntry(modal, QStringLiteral("dateEdit"), QStringLiteral("2015/06/15"));
                clickLater(modal, QStringLiteral("okButton"));
            });
            int date = 0;
            QVERIFY(AskDateInRange(QStringLiteral("التاريخ"), QStringLiteral("التاريخ:"), date,
                                   20150101, 20151231));
            QCOMPARE(date, 20150615);
            // The limits in the message are still day first with dashes; just the sentence around
            // them is translated.
            QCOMPARE(driver.texts(),
                     QStringList({QStringLiteral("القيمة المدخلة غير صحيحة. من فضلك أدخل رقم بين "
                                                 "01-01-2015 و 31-12-2015."),
                                  QStringLiteral(
                                      "من فضلك أدخل البيانات المطلوبة أو إضغط مفتاح [إهمال].")}));
            QCOMPARE(driver.titles().value(0), QStringLiteral("خطأ"));
        }

        {
            QString rangeTitle, shownFrom;
            ModalDriver driver;
            driver.then([&](QWidget* modal) {
                rangeTitle = modal->windowTitle();
                shownFrom = fieldText(child<QWidget>(modal, QStringLiteral("fromField")),
                                      QStringLiteral("dateEdit"));
                // OK without any change must give back the same two dates, which shows that the
                // year-first text is read the way it is written.
                clickLater(modal, QStringLiteral("okButton"));
            });
            int first = 20151201, last = 20151231;
            QVERIFY(AskForRange(first, last));
            QCOMPARE(rangeTitle, QStringLiteral("نطاق التاريخ"));
            QCOMPARE(shownFrom, QStringLiteral("2015/12/01"));
            QCOMPARE(first, 20151201);
            QCOMPARE(last, 20151231);
        }
    }
};

}  // namespace quorvane::uitest

// Provides main() with an application object, which the dialogs need even though no server is
// involved.
QTEST_MAIN(quorvane::uitest::DateDialogsTest)
#include "date_dialogs_test.moc"
