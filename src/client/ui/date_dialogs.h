// The shared date and text dialogs: the calendar (PickDate, Gregorian and Hijri), the one-field
// input window (AskText, AskDateInRange), the date range window (AskForRange) and the date
// field that screens put in their forms.
#pragma once

#include <QString>
#include <QWidget>

class QEvent;
class QLineEdit;
class QToolButton;

namespace quorvane {

// Object names of the dialogs' controls (window tests find them by these).
// Calendar ("TTFormCalendar"): "gregorianRadio", "hijriRadio", "yearEdit", "monthEdit",
// "dayEdit", "yearUp", "yearDown", "monthUp", "monthDown", "weekday0".."weekday6" (Saturday to
// Friday), "day0".."day41" (six weeks of seven days), "okButton", "cancelButton".
// Input window ("TFormAskFor"): "promptLabel", "valueEdit" (AskText) or "dateField"
// (AskDateInRange), "okButton", "cancelButton".
// Date range ("TAskForRangeF"): "fromField", "toField", "okButton", "cancelButton".
// Date field: "dateEdit", "calendarButton".

// The calendar dialog ("Calendar"). date is yyyymmdd; 0 stands for today (converted to Hijri
// when hijri is set). True with date set on OK, in the calendar asked for even when the user
// switched the calendar type; false and date unchanged on Cancel.
bool PickDate(int& date, bool hijri, QWidget* parent = nullptr);

// The one-field input window prefilled with value. True with value set on "Ok"; an empty or
// blank entry when allowEmpty is false shows message 1 and stays open. False on "Cancel".
bool AskText(const QString& caption, const QString& prompt, QString& value, bool allowEmpty,
             QWidget* parent = nullptr);

// The same window with a date field (empty when date is 0). A date from lowest to highest
// inclusive is stored in date (true); another date shows message 2 and asks again.
bool AskDateInRange(const QString& caption, const QString& prompt, int& date, int lowest,
                    int highest, QWidget* parent = nullptr);

// The date range window ("Date range"): two dates shown as "yyyy/mm/dd" right to left and
// "dd/mm/yyyy" left to right. True with both set on OK; a date left empty is 0.
bool AskForRange(int& from, int& to, QWidget* parent = nullptr);

// A date entry with a button that opens the calendar. date() is yyyymmdd, 0 when empty or not
// a valid date. The date shows as "yyyy/mm/dd" right to left and "dd/mm/yyyy" left to right;
// a date in the entry is shown again in the other order when the direction changes.
class DateField : public QWidget {
public:
    explicit DateField(QWidget* parent = nullptr);
    int date() const;
    void setDate(int date);
    // Entered in the Hijri calendar (the calendar opens in Hijri mode).
    void setHijri(bool hijri) { m_hijri = hijri; }
    bool hijri() const { return m_hijri; }
    QLineEdit* edit() const { return m_edit; }
    // True when the entry is empty or blank.
    bool isEmpty() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void pickDate();

    QLineEdit* m_edit = nullptr;
    QToolButton* m_button = nullptr;
    bool m_hijri = false;
    bool m_yearFirst = false;  // order of the text in the entry
};

}  // namespace quorvane
