// TCostingDetails: one costing rule of Table_04: its titles, the thirteen criteria the costing
// engine compares (each a tick, an operator of list 5 and one or two values), the function of
// list 6 and its amount. The rule list opens it for a new rule or for the rule of a priority.
#pragma once

#include "client/client_data_set.h"
#include "common/result.h"
#include "screen_dialog.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quorvane {

class LookupCombo;

class TCostingDetails : public ScreenDialog {
public:
    static constexpr char kFormName[] = "CostingDetails";
    static constexpr char kProvider[] = "Costing_Details";
    static const ScreenInfo kInfo;
    enum Text {
        kRuleGone = 1,       // the rule of the priority does not exist any more
        kBadTitle = 100,     // both titles blank
        kNoOperator = 101,   // a ticked criterion without an operator
        kNoFunction = 102,   // no function chosen
        kNoAmount = 103,     // the amount left empty
        kNoCriterion = 104,  // no criterion ticked
    };
    static constexpr int kCriteria = 13;

    // priority 0: a new rule; otherwise the rule of that priority.
    // Controls: "ArabicTitle", "EnglishTitle"; per criterion n (1..13) the tick "Item<n>", the
    // operator "Operator<n>" and the values "Value1_<n>" and "Value2_<n>"; "Function",
    // "Amount"; the buttons "SaveButton", "CancelButton" and "CloseButton".
    explicit TCostingDetails(int priority, QWidget* parent = nullptr);

    // Fills the lists and reads the rule; a new rule is inserted with the next priority of the
    // server's numbering, no criterion ticked and active. Fails with the server's error, or
    // when the rule does not exist any more.
    Status load() override;
    // "Save" (F12): checks the rule, posts it and applies it to the server. False, with the
    // message shown, when it was refused or failed; the screen keeps what was typed.
    bool save();
    // "Cancel" (Ctrl+F12): the rule as last read or saved; a new rule never saved closes.
    void cancel();
    // The priority of the rule saved; 0 when nothing was saved.
    int savedPriority() const { return m_savedPriority; }
    // The priority of the rule shown (a new rule's once it is loaded).
    int priority() const { return m_priority; }

    QLineEdit* arabicTitle() const { return m_nameA; }
    QLineEdit* englishTitle() const { return m_nameE; }
    // The controls of criterion n (1..13). The value editors are a QDateEdit (1), a QTimeEdit
    // (2), a LookupCombo (3 and 12), a combo of the days (13) or a QLineEdit.
    QCheckBox* itemBox(int n) const { return m_rows[n - 1].item; }
    LookupCombo* operatorBox(int n) const { return m_rows[n - 1].op; }
    QWidget* firstValue(int n) const { return m_rows[n - 1].value1; }
    QWidget* secondValue(int n) const { return m_rows[n - 1].value2; }
    LookupCombo* functionBox() const { return m_function; }
    QLineEdit* amountEdit() const { return m_amount; }

private:
    struct CriterionRow {
        QCheckBox* item = nullptr;
        LookupCombo* op = nullptr;
        QWidget* value1 = nullptr;
        QWidget* value2 = nullptr;
    };

    // The row's values shown in the controls.
    void showRow();
    // The columns the controls hold, in the forms the costing engine reads: every item flag,
    // the operator and values of the ticked criteria, the titles, the function and the amount
    // as typed.
    QHash<QString, QVariant> enteredValues() const;
    // The operator and value editors of criterion n shown as its tick and operator ask.
    void showCriterion(int n);
    void showCriteria();
    // The first failed check's text id; 0 when the rule may be saved. focus is the control the
    // message points at.
    int check(QWidget*& focus) const;

    int m_priority = 0;
    bool m_isNew = true;
    int m_savedPriority = 0;
    bool m_dropping = false;  // a new rule is being dropped: closing asks nothing
    ClientDataSet m_data;
    QHash<QString, QVariant> m_shown;  // enteredValues() as last read or saved
    std::array<CriterionRow, kCriteria> m_rows;
    QLineEdit* m_nameA = nullptr;
    QLineEdit* m_nameE = nullptr;
    LookupCombo* m_function = nullptr;
    QLineEdit* m_amount = nullptr;
};

}  // namespace quorvane
