// The selection screens of the report catalogue: for each report, the small modal screen where
// the user chooses what it lists; "Ok" checks the choices, makes the report and shows it in the
// preview. The choices, their checks and texts are the report side's (report_selections.h); a
// screen only reads its controls into a selection.
#pragma once

#include "screen_dialog.h"

#include "reports/report_jobs.h"

#include <array>

class QButtonGroup;
class QCheckBox;
class QLayout;
class QLineEdit;
class QRadioButton;

namespace quorvane {

class DateField;
class LookupCombo;

// The commands "Rep400", "Rep401", "Rep403", "Rep404", "Rep406", "Rep408" and "Rep409": each
// opens its screen after the "Open" right on the screen's key.
void openRep400();
void openRep401();
void openRep403();
void openRep404();
void openRep406();
void openRep408();
void openRep409();
// "PrintRep402": the departments with their extensions, straight to the preview (modal over
// parent) without a selection screen; nothing without the "Open" right on "Rep_402".
void printRep402(QWidget* parent = nullptr);

// What reports of this client read: its data access, its settings record and the interface
// language. Fails with notConnectedText() while there is no client or no connection.
Result<ReportContext> clientReportContext();

// The frame of every selection screen: the options above, "Ok" (F12, default) and "Cancel".
class ReportScreen : public ScreenDialog {
public:
    // "Ok": the choices are checked (a failed check shows its message as an error and the screen
    // stays as it is), then the report is made from them and shown in the preview, modal over
    // the screen; a report that cannot be made shows its error. The screen stays open afterwards
    // for another choice. Answers whether the preview was shown.
    bool ok();

protected:
    explicit ReportScreen(const ScreenInfo& info, QWidget* parent = nullptr);

    // Places options above the button row and finishes the screen's texts; the constructor of
    // each screen ends with it.
    void finish(QLayout* options);
    // 0 when the choices may be printed, else the id of the screen's text saying what is wrong.
    virtual qint32 validation() const { return 0; }
    // The report of the choices in context.
    virtual Result<ReportJob> job(const ReportContext& context) const = 0;
};

class TRep400 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep400(QWidget* parent = nullptr);

    // The range (None while no range button is on) and the sorting shown.
    Rep400Selection selection() const;
    QRadioButton* rangeButton(Rep400Range range) const;
    QRadioButton* sortButton(Rep400Sort sort) const;

protected:
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    // Shows the range that choosing sort leaves (rep400ChooseSort).
    void sortChosen(Rep400Sort sort);

    QButtonGroup* m_range = nullptr;
    QButtonGroup* m_sort = nullptr;
};

class TRep401 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep401(QWidget* parent = nullptr);

    Rep401Sort sort() const;
    QRadioButton* sortButton(Rep401Sort sort) const;

protected:
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    QButtonGroup* m_sort = nullptr;
};

class TRep403 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep403(QWidget* parent = nullptr);

    Rep403Sort sort() const;
    QRadioButton* sortButton(Rep403Sort sort) const;

protected:
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    QButtonGroup* m_sort = nullptr;
};

class TRep404 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep404(QWidget* parent = nullptr);

    // The day (today at opening).
    DateField* dateField() const { return m_date; }

protected:
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    DateField* m_date = nullptr;
};

class TRep406 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep406(QWidget* parent = nullptr);

    Rep406Selection selection() const;
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    QCheckBox* onlyTotalsBox() const { return m_onlyTotals; }

protected:
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    QCheckBox* m_onlyTotals = nullptr;
};

class TRep408 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep408(QWidget* parent = nullptr);
    // The departments of list 4.
    Status load() override;

    // The choices as shown; each range's boxes are enabled only while the range is chosen.
    Rep408Selection selection() const;
    QRadioButton* rangeButton(Rep408Range range) const;
    QRadioButton* postingButton(Rep408Posting posting) const;
    QRadioButton* callsButton(Rep408Calls calls) const;
    QLineEdit* invoiceFromEdit() const { return m_invoiceFrom; }
    QLineEdit* invoiceToEdit() const { return m_invoiceTo; }
    QLineEdit* extFromEdit() const { return m_extFrom; }
    QLineEdit* extToEdit() const { return m_extTo; }
    QLineEdit* customerEdit() const { return m_customer; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    LookupCombo* departmentBox() const { return m_department; }
    QCheckBox* showLocalBox() const { return m_showLocal; }

protected:
    qint32 validation() const override;
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    void rangeChosen();

    QButtonGroup* m_range = nullptr;
    QButtonGroup* m_posting = nullptr;
    QButtonGroup* m_calls = nullptr;
    QLineEdit* m_invoiceFrom = nullptr;
    QLineEdit* m_invoiceTo = nullptr;
    QLineEdit* m_extFrom = nullptr;
    QLineEdit* m_extTo = nullptr;
    QLineEdit* m_customer = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
    LookupCombo* m_department = nullptr;
    QCheckBox* m_showLocal = nullptr;
};

class TRep409 : public ReportScreen {
public:
    static const ScreenInfo kInfo;

    explicit TRep409(QWidget* parent = nullptr);

    // The choices as shown; the extension boxes are enabled only while "All extensions" is
    // unticked, the dates only while "Date range" is ticked.
    Rep409Selection selection() const;
    // [0] "Incoming" .. [4] "International".
    QCheckBox* callTypeBox(int index) const { return m_callTypes.at(index); }
    QCheckBox* allExtensionsBox() const { return m_allExtensions; }
    QLineEdit* extFromEdit() const { return m_extFrom; }
    QLineEdit* extToEdit() const { return m_extTo; }
    QCheckBox* dateRangeBox() const { return m_dateRange; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }

protected:
    qint32 validation() const override;
    Result<ReportJob> job(const ReportContext& context) const override;

private:
    void enableBoxes();

    std::array<QCheckBox*, 5> m_callTypes{};
    QCheckBox* m_allExtensions = nullptr;
    QLineEdit* m_extFrom = nullptr;
    QLineEdit* m_extTo = nullptr;
    QCheckBox* m_dateRange = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
};

}  // namespace quorvane
