// The costing rules' list (order, activity, add, edit, delete), the costing test, which costs a
// call typed in by hand and explains the cost step by step, and the cost query, which costs an
// extension's calls that are not invoiced yet.
#pragma once

#include "screen_dialog.h"
#include "table_editor.h"

#include "tariff/costing_trace.h"

#include <QString>

class QCheckBox;
class QLabel;
class QRadioButton;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTimeEdit;

namespace quorvane {

class DateField;
class LookupCombo;

// The commands "CostingList", "CostingTest" and "CostInfo".
void openCostingList();
void openCostingTest();
void openCostInfo();

// The costing rules changed on the server: costing in this client (an on-line reception) reads
// them again before its next call.
void costingRulesChanged();

// The three statements that move the rule of priority p to priority q (the rule at q, if any,
// takes p), run as one: when one fails none stays applied.
QString ruleSwapSql(int p, int q);

class TCostingList : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Costing_List";
    static constexpr char kFormName[] = "CostingList";
    static constexpr char kProvider[] = "Costing_List";
    static const ScreenInfo kInfo;
    enum Text { kDeleteQuestion = 1 };

    explicit TCostingList(QWidget* parent = nullptr);
    Status load() override;

    // "Add" (F4): the rule editor on a new rule; the list is read again when it saved one.
    void add();
    // "Edit" (F6, Enter, a double click): the rule editor on the current rule.
    void edit();
    // "Delete" (Ctrl+Del): the current rule, after the question.
    void remove();
    // "Up" (F12) and "Down" (Ctrl+F12): the current rule swaps places with its neighbour.
    void up();
    void down();
    // Space: the current rule's Active flag is turned over.
    void toggleActive();
    // "Test" (F5): the costing test.
    void test();

    TableEditor* editor() const { return m_rules; }
    // The priority of the current rule; 0 when none.
    int currentPriority() const;
    // Makes the rule of priority current; false when the list has none.
    bool selectPriority(int priority);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Moves the current rule to priority q (Up and Down).
    void moveTo(int q);
    // Runs sql, reads the list again on the rule of priority, reloads the rules.
    void changed(const QString& sql, int priority);
    // Reads the list again on the rule of priority and reloads the rules.
    void reread(int priority);

    TableEditor* m_rules = nullptr;
};

class TCostingTest : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Costing_Test";
    static constexpr char kFormName[] = "CostingTest";
    static constexpr char kProvider[] = "Costing_Test";
    static const ScreenInfo kInfo;

    explicit TCostingTest(QWidget* parent = nullptr);
    // The call types and the tariff keys.
    Status load() override;

    // "Calc" (F12): the call of the boxes costed: "Std. cost" (the key's tariff before any
    // rule), "Final cost", "Terms" and the explanation. An error of the costing is shown; the
    // inputs stay.
    void calc();

    // The boxes, for the window tests.
    DateField* dateField() const { return m_date; }
    QTimeEdit* timeEdit() const { return m_time; }
    LookupCombo* callTypeBox() const { return m_callType; }
    QLineEdit* box(const QString& name) const;
    QString standardCost() const;
    QString finalCost() const;
    QString terms() const;
    QString explanation() const;
    const CostingTrace& trace() const { return m_trace; }

private:
    DateField* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    LookupCombo* m_callType = nullptr;
    QLabel* m_standard = nullptr;
    QLabel* m_final = nullptr;
    QLabel* m_terms = nullptr;
    QPlainTextEdit* m_explanation = nullptr;
    ClientDataSet m_keyRows;
    CostingTrace m_trace;
};

class TCostInfo : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Cost_Info";
    static constexpr char kFormName[] = "CostInfo";
    static constexpr char kProvider[] = "Cost_Info";
    static const ScreenInfo kInfo;
    enum Text { kBadExtension = 1, kNoRecords = 2 };

    explicit TCostInfo(QWidget* parent = nullptr);
    // The extensions that have calls not invoiced yet.
    Status load() override;

    // "Process" (F12): the chosen extension's calls not invoiced yet (all, or of the period),
    // each costed with the rules, and their total.
    void process();
    // "Print" (F10): the calls of the extension and period last processed, as the cost query's
    // report, with or without local calls as "Print local calls" says now.
    void print();

    LookupCombo* extensionBox() const { return m_extension; }
    QRadioButton* periodButton() const { return m_period; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    QCheckBox* localCallsBox() const { return m_local; }
    TableEditor* grid() const { return m_calls; }
    // The cost of each call shown, by row, and their total as shown.
    const QList<Money>& costs() const { return m_costs; }
    QString totalText() const;

private:
    void periodToggled();

    LookupCombo* m_extension = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_period = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    QCheckBox* m_local = nullptr;
    TableEditor* m_calls = nullptr;
    QLabel* m_total = nullptr;
    QList<Money> m_costs;
    // What the last "Process" that listed calls asked for; "Print" prints the same.
    struct Processed {
        int ext = 0;
        bool period = false;
        int from = 0;
        int to = 0;
    } m_processed;
};

}  // namespace quorvane
