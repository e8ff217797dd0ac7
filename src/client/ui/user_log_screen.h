// TUserLog: one user's entries of the operation log (secLog), searched by an optional date
// range, printed, and cleared for a range of dates by users with the "Delete" right.
#pragma once

#include "data_set_model.h"
#include "screen_dialog.h"

#include "client/client_data_set.h"
#include "common/result.h"

#include <QString>

class QLabel;
class QPushButton;
class QTableView;

namespace quorvane {

class DateField;

// Opens the user log of one user (screen key "User_Log", needs its "Open" right).
void openUserLog(int userId, const QString& userName);

// The log date yyyymmdd as "yyyy/mm/dd" (Arabic) or "dd/mm/yyyy"; "" for 0 or no date.
QString logDateText(const QVariant& date, Language language);
// The log time hour * 100 + minute as "hh:mm"; "" for no time.
QString logTimeText(const QVariant& time);

class TUserLog : public ScreenDialog {
public:
    static constexpr char kScreenKey[] = "User_Log";
    static constexpr char kFormName[] = "UserLog";
    static constexpr char kProvider[] = "GeneralSearch";
    static const ScreenInfo kInfo;

    TUserLog(int userId, const QString& userName, QWidget* parent = nullptr);

    // The selection of the log rows of the user, from and to (yyyymmdd) when not 0.
    static QString searchSql(int userId, int from, int to);

    // Reads the rows of the dates in the two date fields. Fails with "Error: " + the reason.
    Status search();
    // The rows are read as the window opens.
    Status load() override { return search(); }
    // "Clear Log" (its button needs the "Delete" right): asks the range and clears it on the
    // server.
    void clearLog();
    void print();

    int userId() const { return m_userId; }
    DateField* fromField() const { return m_from; }
    DateField* toField() const { return m_to; }
    const ClientDataSet& rows() const { return m_dataSet; }
    DataSetModel* model() const { return m_model; }

protected:
    void changeEvent(QEvent* event) override;

private:
    int m_userId = 0;
    ClientDataSet m_dataSet;
    DataSetModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    DateField* m_from = nullptr;
    DateField* m_to = nullptr;
};

}  // namespace quorvane
