// The calls query screen ("Queries & Reports"): any combination of criteria, printed with each
// call's cost, and the deletion of the unbilled calls that match; and the browse screen, the
// calls of one day at a time.
#pragma once

#include "screen_dialog.h"
#include "table_editor.h"

#include "reports/calls_query.h"

#include <QDate>
#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace quorvane {

class DateField;
class LookupCombo;

// The commands "Rep405" and "CallsList".
void openCallsQuery();
void openCallsList();

class TRep405 : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Rep_405";
    static constexpr char kFormName[] = "Rep405";
    static const ScreenInfo kInfo;

    explicit TRep405(QWidget* parent = nullptr);
    // The key, user and department lists.
    Status load() override;

    // "Ok" (F12): the criteria checked, the report prepared and previewed.
    void ok();
    // "Delete" (Ctrl+F8): after the question, the unbilled calls that match are deleted and
    // their number is said.
    void remove();

    // The criteria as the boxes hold them (the extension text cleaned as it is written back).
    CallsQueryCriteria criteria();
    CallsQueryNames names() const;

    // The boxes, for the window tests: a criterion's tick by its caption id, and its editors.
    QCheckBox* tick(qint32 captionId) const;
    QLineEdit* edit(const QString& name) const;
    DateField* dateFrom() const { return m_dateFrom; }
    DateField* dateTo() const { return m_dateTo; }
    LookupCombo* cityKeys() const { return m_cityKey; }
    LookupCombo* countryKeys() const { return m_countryKey; }
    LookupCombo* users(int which) const { return which == 0 ? m_userFirst : m_userSecond; }
    LookupCombo* departments() const { return m_department; }
    QRadioButton* sortButton(CallsSort sort) const;
    QCheckBox* printCriteria() const { return m_printCriteria; }
    QCheckBox* grouping() const { return m_grouping; }

private:
    // Value boxes show while their criterion is ticked; the key lists only with their call type.
    void updateVisibility();
    QCheckBox* addCriterion(qint32 captionId, QList<QWidget*> editors);

    QHash<qint32, QCheckBox*> m_ticks;
    QHash<QCheckBox*, QList<QWidget*>> m_editors;
    DateField* m_dateFrom = nullptr;
    DateField* m_dateTo = nullptr;
    LookupCombo* m_cityKey = nullptr;
    LookupCombo* m_countryKey = nullptr;
    LookupCombo* m_userFirst = nullptr;
    LookupCombo* m_userSecond = nullptr;
    LookupCombo* m_department = nullptr;
    QList<QRadioButton*> m_sorts;
    QCheckBox* m_printCriteria = nullptr;
    QCheckBox* m_grouping = nullptr;
};

class TCallsList : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Calls_List";
    static constexpr char kFormName[] = "CallsList";
    static const ScreenInfo kInfo;

    explicit TCallsList(QWidget* parent = nullptr);
    // The calls of today.
    Status load() override;

    // Shows the calls of day; the caption and the panel name it.
    Status showDay(const QDate& day);
    const QDate& day() const { return m_day; }
    // "Prior", "Next", "date" (a day from the earliest stored call's to today), "Print".
    void prior();
    void next();
    void pickDate();
    void print();

    TableEditor* grid() const { return m_calls; }
    QString panelText() const;

private:
    QDate m_day;
    QLabel* m_panel = nullptr;
    TableEditor* m_calls = nullptr;
};

}  // namespace quorvane
