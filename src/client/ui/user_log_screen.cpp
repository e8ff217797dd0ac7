// TUserLog: the log grid of one user with its date range, clearing and printing.
#include "user_log_screen.h"

#include "client/calendar_month.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "common/date_time.h"
#include "date_dialogs.h"
#include "reports/ui/report_runner.h"
#include "shell.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Shows the log entries of one user in a read-only grid, limited by an optional date range, and
// lets them be cleared or printed. search() builds its query from the user id and the two date
// fields, opens it into m_dataSet and reloads the model the grid displays. Clearing asks for a
// range of its own and then runs search() again, while printing hands the date fields to a report.
// Dates and times are plain numbers, turned into text only for display.
enum : qint32 { kNoPermission = 1, kClearQuestion = 2, kUserName = 3 };

const ScreenText kTexts[] = {
    {kNoPermission, "ليس لديك الصلاحية لعمل هذه الوظيفة",
     "You do not have permission to do this task"},
    {kClearQuestion, "سيتم حذف سجلات المستخدم في الفترة المحددة.",
     "The user's log entries of the chosen dates will be deleted."},
    {kUserName, "اسم المستخدم", "User name"},
};

// Clearing is tied to the Delete right, with kNoPermission as its refusal text; Print and Close
// name no right.
const ScreenButton<TUserLog> kButtons[] = {
    {"ClearLogButton",
     "مسح السجل",
     "Clear Log",
     {},
     &TUserLog::clearLog,
     ButtonSide::Leading,
     false,
     ScreenRight::Delete,
     kNoPermission},
    {"PrintButton", "طباعة", "Print", Qt::Key_F10, &TUserLog::print},
    {"CloseButton", "إغلاق", "Close", {}, &TUserLog::closeScreen, ButtonSide::Trailing},
};

// The last day a log date can have: an empty end of the range to clear.
constexpr int kLastDate = 99991231;

}  // namespace

// The number holds year, month and day in that order: 20240305 reads 2024/03/05 in Arabic and
// 05/03/2024 otherwise. NULL, zero and negative numbers give an empty text.
QString logDateText(const QVariant& date, Language language) {
    const int number = date.toInt();
    if (date.isNull() || number <= 0) return {};
    return formatDateNumber(
        number,
        language == Language::Arabic ? QStringLiteral("yyyy/mm/dd") : QStringLiteral("dd/mm/yyyy"),
        u'/');
}

// The number is hours times 100 plus minutes: 905 splits into 9 and 5 and reads 09:05. Zero is a
// valid time, 00:00, so only NULL gives an empty text.
QString logTimeText(const QVariant& time) {
    if (time.isNull()) return {};
    const int number = time.toInt();
    return QString::number(number / 100).rightJustified(2, u'0') + u':' +
           QString::number(number % 100).rightJustified(2, u'0');
}

const ScreenInfo TUserLog::kInfo{kFormName, kScreenKey, "سجل المستخدم", "User Log", kTexts};

void openUserLog(int userId, const QString& userName) {
    ScreenDialog::open<TUserLog>(userId, userName);
}

// Both ends of the range are inclusive, and an end of 0 or less adds no condition. For user 7 from
// 20240101 with no end, the filter is User_id =7 and Log_Date >=20240101. The inner join supplies
// the user name and drops entries whose user has no secUsers row.
QString TUserLog::searchSql(int userId, int from, int to) {
    QString sql = QStringLiteral(
        "Select [secLog].[Log_date] , [secLog].[Log_time] , [secLog].[User_id] ,  "
        "[secLog].[OP_Remarks] , [secLog].[Sec_ID]  ,[secUsers].[User_name]  From [secLog] "
        "inner join secUsers on  ( SecLog.User_Id=secUsers.User_ID)");
    sql += QStringLiteral(" Where ([secLog].[User_id] =") + QString::number(userId) + u')';
    if (from > 0)
        sql += QStringLiteral("and ([secLog].[Log_Date] >=") + QString::number(from) + u')';
    if (to > 0) sql += QStringLiteral("and ([secLog].[Log_Date] <=") + QString::number(to) + u')';
    // Oldest first, as the entries were written.
    sql += QStringLiteral(" Order By [secLog].[Log_date], [secLog].[Log_time]");
    return sql;
}

TUserLog::TUserLog(int userId, const QString& userName, QWidget* parent)
    : ScreenDialog(kInfo, parent), m_userId(userId) {
    auto* nameLabel = new QLabel(this);
    setBiCaption(nameLabel, QStringLiteral("اسم المستخدم:"), QStringLiteral("User name:"));
    auto* name = new QLabel(userName, this);
    name->setObjectName(QStringLiteral("UserNameLabel"));
    auto* fromLabel = new QLabel(this);
    setBiCaption(fromLabel, QStringLiteral("من تاريخ"), QStringLiteral("From date"));
    m_from = new DateField(this);
    m_from->setObjectName(QStringLiteral("FromDate"));
    auto* toLabel = new QLabel(this);
    setBiCaption(toLabel, QStringLiteral("إلى تاريخ"), QStringLiteral("To date"));
    m_to = new DateField(this);
    m_to->setObjectName(QStringLiteral("ToDate"));
    auto* searchButton = new QPushButton(this);
    searchButton->setObjectName(QStringLiteral("SearchButton"));
    // Keeps Search from becoming the dialog's default button, which Enter in a date field would
    // press.
    searchButton->setAutoDefault(false);
    setBiCaption(searchButton, QStringLiteral("بحث"), QStringLiteral("Search"));
    connect(searchButton, &QPushButton::clicked, this, [this] {
        const Status found = search();
        if (!found) ShowError(found.error());
    });

    // The model works on m_dataSet, so it has to be reloaded whenever search() opens that set
    // anew.
    m_model = new DataSetModel(m_dataSet, this);
    m_model->setReadOnly(true);
    m_model->setLanguage(languageOf(layoutDirection()));
    DataColumn date{QStringLiteral("Log_date"), QStringLiteral("Date"), QStringLiteral("التاريخ"),
                    true};
    // The language is read from the model each time a cell is drawn, so the date order follows a
    // later setLanguage() without the columns being rebuilt.
    date.display = [this](const QVariant& v) { return logDateText(v, m_model->language()); };
    DataColumn time{QStringLiteral("Log_time"), QStringLiteral("Time"), QStringLiteral("الوقت"),
                    true};
    time.display = [](const QVariant& v) { return logTimeText(v); };
    DataColumn user{QStringLiteral("User_name"), QStringLiteral("User name"),
                    QStringLiteral("اسم المستخدم"), true};
    DataColumn remarks{QStringLiteral("OP_Remarks"), QStringLiteral("Remarks"),
                       QStringLiteral("ملاحظات"), true};
    m_model->setColumns({date, time, user, remarks});
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("LogGrid"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Remarks is the last column and takes the remaining width.
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);

    auto* top = new QGridLayout;
    top->addWidget(nameLabel, 0, 0);
    top->addWidget(name, 0, 1, 1, 3);
    top->addWidget(fromLabel, 1, 0);
    top->addWidget(m_from, 1, 1);
    top->addWidget(toLabel, 1, 2);
    top->addWidget(m_to, 1, 3);
    top->addWidget(searchButton, 1, 4);
    top->setColumnStretch(5, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttonRow<TUserLog>(kButtons));
    resize(640, 420);
    form().loaded();
}

// Reports a failure to the caller instead of showing it; the Search button and clearLog() each
// display the error themselves.
Status TUserLog::search() {
    const Result<RemoteData*> remote = connectedRemote();
    const Status opened =
        remote ? (*remote)->OpenRemoteDataSet(m_dataSet, QString::fromLatin1(kProvider),
                                              searchSql(m_userId, m_from->date(), m_to->date()))
               : Status::failure(remote.error());
    // Runs after a failed open too, so the grid shows whatever the data set holds now and not rows
    // from before.
    m_model->reload();
    return opened;
}

// Deletes the user's entries in a range asked for here, independent of the date fields on the
// screen. Cancelling the range or declining the question ends it before the server is contacted.
void TUserLog::clearLog() {
    int from = 0;
    int to = 0;
    if (!AskForRange(from, to, this)) return;
    // An empty date leaves that side of the range open.
    if (to <= 0) to = kLastDate;
    if (from < 0) from = 0;
    if (!Sure(text(kClearQuestion), false)) return;
    const Result<TUserSecurityClient*> security = connectedSecurity();
    if (!security) {
        ShowError(security.error());
        return;
    }
    const Result<bool> cleared = (*security)->CLearUserLog(m_userId, from, to);
    if (!cleared) {
        ShowError(cleared.error());
        return;
    }
    // The call got through but the server refused. Its reason is fetched separately, and a plain
    // "Error" stands in when that fails or is empty.
    if (!*cleared) {
        const Result<QString> why = (*security)->ErrorMessage();
        ShowError(why && !why->isEmpty() ? *why : QStringLiteral("Error"));
        return;
    }
    // Reads the grid again with the screen's own dates, so entries outside the cleared range stay
    // listed.
    const Status found = search();
    if (!found) ShowError(found.error());
}

void TUserLog::print() {
    previewReport(
        [this](const ReportContext& context) {
            // The dates are read when the report job is made, not taken from the last search. If a
            // field was changed without pressing Search, the report follows the field and may
            // differ from the grid.
            return userLogJob(context, m_userId, m_from->date(), m_to->date());
        },
        this);
}

// The model's language follows the layout direction, so a switch while the screen is open changes
// the date order as well. The event is passed on to the base class in every case.
void TUserLog::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange)
        m_model->setLanguage(languageOf(layoutDirection()));
    ScreenDialog::changeEvent(event);
}

}  // namespace quorvane
