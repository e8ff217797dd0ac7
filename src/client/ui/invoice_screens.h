// The invoice windows: one invoice ("Phone Calls Invoice"), bulk generation ("Generating
// Invoices"), the invoices of a day ("Browse Invoices"), posting ("Post Invoices"), bulk
// deletion ("Kill Invoices") and the invoice options. Invoices are made and deleted on the
// server, each in one transaction there; the windows gather what to do and show what happened.
#pragma once

#include "screen_dialog.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QProgressBar;
class QRadioButton;

namespace quorvane {

class DateField;
class LookupCombo;
class TableEditor;

// The commands "InvAdd", "InvGen", "InvList", "InvPost", "InvKill" and "SetupInvoices".
void openInvAdd();
void openInvGen();
void openInvList();
void openInvPost();
void openInvKill();
void openSetupInvoices();

class TInvAdd : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Inv_Add";
    static constexpr char kFormName[] = "InvAdd";
    static const ScreenInfo kInfo;
    enum Text {
        kBadNumber = 100,
        kBadExtension = 102,
        kNoRecords = 103,
        kCallErrors = 105,     // calls that could not be costed follow
        kNumberChanged = 106,  // %1 the number taken meanwhile, %2 the invoice's number
        kNoHotelLink = 107,    // %1 the reason
        kNotCharged = 108,     // %1 the invoice, %2 the reason
        kBadGuest = 109,
    };

    explicit TInvAdd(QWidget* parent = nullptr);
    // The next invoice number, the date and the extensions with unbilled calls.
    Status load() override;

    // OK: checks the number and the extension, makes the invoice on the server, prints it and
    // closes. Answers whether the invoice was made.
    bool ok();
    // The number of the invoice the last OK made; 0 before.
    qint64 madeNumber() const { return m_made; }

    QLineEdit* numberField() const { return m_number; }
    QDateTimeEdit* dateField() const { return m_date; }
    QLineEdit* customerField() const { return m_customer; }
    LookupCombo* extensionBox() const { return m_extension; }
    QRadioButton* periodButton() const { return m_period; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    QCheckBox* localCallsBox() const { return m_local; }
    // Guest mode (the hotel link is on): the current guests of rooms whose extension has
    // unbilled calls, shown as "<ext> (room # <room>)", each with its stay as data.
    bool guestMode() const { return m_guestMode; }
    QComboBox* guestBox() const { return m_guests; }
    // Whether OK prints the invoice (a test turns the preview off).
    void setPrintAfterMaking(bool print) { m_print = print; }

private:
    void periodToggled();
    void extensionChosen();
    Status fillGuests();

    QLineEdit* m_number = nullptr;
    QDateTimeEdit* m_date = nullptr;
    QLineEdit* m_customer = nullptr;
    LookupCombo* m_extension = nullptr;
    QRadioButton* m_all = nullptr;
    QRadioButton* m_period = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    QCheckBox* m_local = nullptr;
    QProgressBar* m_progress = nullptr;
    QComboBox* m_guests = nullptr;
    bool m_guestMode = false;
    qint64 m_proposed = 0;  // the number proposed on opening
    qint64 m_made = 0;
    bool m_print = true;
};

class TInvGen : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Inv_Gen";
    static constexpr char kFormName[] = "InvGen";
    static const ScreenInfo kInfo;
    enum Text {
        kNoCalls = 100,
        kBadExtensions = 101,
        kBadDepartment = 102,
        kBadRange = 103,
        kExtensionsQuery = 104,  // the query of the extensions to bill, "@" for the range
        kProgress = 105,         // %1 of %2
        kDone = 106,             // %1 invoices, %2 extensions
        kStopped = 107,          // the run stopped: %1 invoices made, then the reason
    };

    explicit TInvGen(QWidget* parent = nullptr);
    Status load() override;

    // OK: checks the ranges, then makes one invoice per extension with unbilled calls, showing
    // "extension n of m"; Cancel while it runs stops it before the next extension. Closes when
    // the run found extensions. Answers whether it ran.
    bool ok();
    // Cancel: stops a running generation, else closes.
    void cancel();
    // Invoices made by the last run.
    const QList<qint64>& madeNumbers() const { return m_numbers; }

    QRadioButton* groupButton() const { return m_group; }
    QRadioButton* departmentButton() const { return m_department; }
    QLineEdit* firstExtField() const { return m_firstExt; }
    QLineEdit* lastExtField() const { return m_lastExt; }
    LookupCombo* departmentBox() const { return m_departments; }
    QRadioButton* dateRangeButton() const { return m_dateRange; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    QLabel* progressLabel() const { return m_progressText; }

private:
    void rangesToggled();

    QRadioButton* m_allExt = nullptr;
    QRadioButton* m_group = nullptr;
    QRadioButton* m_department = nullptr;
    QLineEdit* m_firstExt = nullptr;
    QLineEdit* m_lastExt = nullptr;
    LookupCombo* m_departments = nullptr;
    QRadioButton* m_allCalls = nullptr;
    QRadioButton* m_dateRange = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_progressText = nullptr;
    bool m_running = false;
    bool m_cancelled = false;
    QList<qint64> m_numbers;
};

class TInvList : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Inv_List";
    static constexpr char kFormName[] = "InvList";
    static constexpr char kProvider[] = "Inv_List";
    static const ScreenInfo kInfo;
    enum Text {
        kDateTitle = 100,
        kDateLabel = 101,
        kPostedNotDeleted = 102,
        kDeleteQuestion = 103,  // "@" the invoice number
        kGuestLeft = 104,
        kCharged = 105,  // %1 the invoice
        kNotHotel = 106,
    };

    explicit TInvList(QWidget* parent = nullptr);
    // The invoices of today.
    Status load() override;

    Status showDay(const QDate& day);
    const QDate& day() const { return m_day; }
    void prior();
    void next();
    void pickDate();
    void print();
    void add();
    // Deletes the current invoice (releasing its calls) after the checks and the question; a
    // hotel guest's invoice also leaves the guest's bill. Answers whether it was deleted.
    bool remove();
    // Charges the current hotel guest's invoice to the guest's bill again (after a charge that
    // failed when it was made). Answers whether it was charged.
    bool charge();

    TableEditor* grid() const { return m_grid; }
    QCheckBox* localCallsBox() const { return m_local; }
    // The customer column's text of a row.
    QString customerText(int row) const;

private:
    // The invoice number of the current row; 0 when there is none.
    qint64 currentNumber() const;

    QDate m_day;
    TableEditor* m_grid = nullptr;
    QCheckBox* m_local = nullptr;
};

class TInvPost : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Inv_Post";
    static constexpr char kFormName[] = "InvPost";
    static const ScreenInfo kInfo;
    enum Text { kPosted = 100, kNoInvoices = 101, kBadEntry = 102 };
    enum Range { All, Group, Extension, Customer, Period, Department };

    explicit TInvPost(QWidget* parent = nullptr);
    Status load() override;

    // OK: posts the invoices of the chosen range. Answers whether it posted.
    bool ok();

    void setRange(Range range);
    QLineEdit* firstField() const { return m_first; }
    QLineEdit* lastField() const { return m_last; }
    QLineEdit* extensionField() const { return m_ext; }
    LookupCombo* customerBox() const { return m_customers; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    LookupCombo* departmentBox() const { return m_departments; }

private:
    void rangeToggled();
    Range range() const;

    QList<QRadioButton*> m_ranges;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_last = nullptr;
    QLineEdit* m_ext = nullptr;
    LookupCombo* m_customers = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    LookupCombo* m_departments = nullptr;
};

class TInvKill : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Inv_Kill";
    static constexpr char kFormName[] = "InvKill";
    static const ScreenInfo kInfo;
    enum Text { kQuestion = 100, kBadGroup = 101, kBadPeriod = 102, kBadExtension = 103 };
    enum Range { All, Group, Period, Extension };

    explicit TInvKill(QWidget* parent = nullptr);

    // OK: checks the range, asks, then deletes the invoices on the server in one transaction.
    // Answers whether they were deleted.
    bool ok();
    // Invoices deleted by the last OK.
    qint64 deletedCount() const { return m_deleted; }

    void setRange(Range range);
    QLineEdit* firstField() const { return m_first; }
    QLineEdit* lastField() const { return m_last; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    QLineEdit* extensionField() const { return m_ext; }
    QCheckBox* alsoPostedBox() const { return m_alsoPosted; }
    QCheckBox* deleteCallsBox() const { return m_deleteCalls; }

private:
    void rangeToggled();
    Range range() const;

    QList<QRadioButton*> m_ranges;
    QLineEdit* m_first = nullptr;
    QLineEdit* m_last = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    QLineEdit* m_ext = nullptr;
    QCheckBox* m_alsoPosted = nullptr;
    QCheckBox* m_deleteCalls = nullptr;
    qint64 m_deleted = 0;
};

class TSetupInvoices : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "Setup_Invoices";
    static constexpr char kFormName[] = "SetupInvoices";
    static const ScreenInfo kInfo;
    enum Text { kBadAmount = 100, kSaveFailed = 101 };

    explicit TSetupInvoices(QWidget* parent = nullptr);
    // Shows the invoice settings of the settings record.
    Status load() override;
    // OK: stores the settings; answers whether they were saved (the window then closes).
    bool save();

    QComboBox* roundingBox() const { return m_rounding; }
    QComboBox* extraKindBox() const { return m_extraKind; }
    QLineEdit* extraCostField() const { return m_extraCost; }
    QLineEdit* extraNameField() const { return m_extraName; }
    QCheckBox* allowNumberBox() const { return m_allowNumber; }
    QCheckBox* allowDateBox() const { return m_allowDate; }
    QCheckBox* printZeroBox() const { return m_printZero; }
    QLineEdit* tailField(int i) const { return m_tails[i]; }
    QLineEdit* currencyField(int i) const { return m_currencies[i]; }

private:
    void extraKindChanged();

    QComboBox* m_rounding = nullptr;
    QComboBox* m_extraKind = nullptr;
    QLineEdit* m_extraCost = nullptr;
    QLineEdit* m_extraName = nullptr;
    QLabel* m_extraCostLabel = nullptr;
    QLabel* m_extraNameLabel = nullptr;
    QCheckBox* m_allowNumber = nullptr;
    QCheckBox* m_allowDate = nullptr;
    QCheckBox* m_printZero = nullptr;
    QLineEdit* m_tails[3] = {};
    QLineEdit* m_currencies[4] = {};
};

}  // namespace quorvane
