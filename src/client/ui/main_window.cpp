// The main window: menus, toolbar, status bar and the live call list.
#include "main_window.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "shell.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// Builds the client's main window and turns menu and toolbar clicks into calls of RunCommand with
// a command name. The constructor creates the menus, the toolbar, the status labels and the hidden
// call table, and the remaining methods update those widgets. Closing takes two paths, the user's
// close request through closeEvent() and the program's own endProgram(). They share m_ending,
// which keeps the question from being asked during a programmed end and programEnded from being
// emitted twice for one close.
constexpr char kCommandProperty[] = "command";

// The live call list's columns as the receiver fills them, with their starting widths.
constexpr int kLiveCallColumns = 6;
// Zero-based, so 4 is the fifth column, "Phone" in setLiveCallHeaders(). Its starting width of 88
// gives way to stretching once the list is shown. A change in column order has to be made here, in
// the widths and in both header lists.
constexpr int kPhoneColumn = 4;
constexpr int kLiveCallWidths[kLiveCallColumns] = {87, 93, 90, 94, 88, 113};

}  // namespace

TClientMainForm::TClientMainForm(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("ClientMainForm"));
    m_form = BiForm::create(this).value();
    m_form->setOptions(FormOption::SavePosition | FormOption::SaveSize);
    m_form->setCaptions(QStringLiteral("Quorvane 10 - نظام الفوترة الهاتفية"),
                        QStringLiteral("Quorvane 10 - Telephony Billing System"));
    m_form->addText(1, QStringLiteral("سيتم إنهاء العمل بالبرنامج."),
                    QStringLiteral("Attempt to end the program."));
    m_form->addText(3, QStringLiteral("تسجيل الدخول إلى الأرشيف..."),
                    QStringLiteral("Log into archiving..."));
    m_form->addText(5, QStringLiteral("سيتم إغلاق البرنامج لعمل التغيير فى اللغة"),
                    QStringLiteral("The program wil be closed to take effect."));
    m_form->addText(6, QStringLiteral("اصدار  الخادم ليس هو اصدار البرنامج  "),
                    QStringLiteral("The Server version and client version are not the same."));
    m_form->addText(7, QStringLiteral("تم التوصيل بالخادم"), QStringLiteral("Server connected"));

    buildMenus();
    buildToolBar();

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("statusText"));
    statusBar()->addWidget(m_status, 1);
    m_onLine = new QLabel(this);
    m_onLine->setObjectName(QStringLiteral("onLineLabel"));
    m_onLine->hide();
    // Permanent widgets sit at the right end of the status bar and are not covered by temporary
    // messages, unlike m_status, which takes the stretch on the left.
    statusBar()->addPermanentWidget(m_onLine);
    m_captureHealth = new QLabel(this);
    m_captureHealth->setObjectName(QStringLiteral("captureHealth"));
    m_captureHealth->hide();
    statusBar()->addPermanentWidget(m_captureHealth);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    m_liveCalls = new QTableWidget(0, kLiveCallColumns, central);
    m_liveCalls->setObjectName(QStringLiteral("liveCallList"));
    m_liveCalls->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_liveCalls->setSelectionMode(QAbstractItemView::NoSelection);
    m_liveCalls->verticalHeader()->hide();
    for (int c = 0; c < kLiveCallColumns; ++c) m_liveCalls->setColumnWidth(c, kLiveCallWidths[c]);
    m_liveCalls->hide();
    layout->addWidget(m_liveCalls);
    setCentralWidget(central);
    // The titles go in once the table exists with its six columns, since setLiveCallHeaders()
    // works on m_liveCalls.
    setLiveCallHeaders();

    resize(820, 560);
    m_form->loaded();
}

TClientMainForm::~TClientMainForm() = default;

QMenu* TClientMainForm::addMenu(const QString& arabic, const QString& english) {
    QMenu* menu = menuBar()->addMenu(english);
    // The object name comes from the English title, so "Setup" gives "menuSetup" in either
    // language. remove() edits in place, hence the copy of the constant string.
    menu->setObjectName(QStringLiteral("menu") + QString(english).remove(u'&'));
    setBiCaption(menu, arabic, english);
    m_menus.append(menu);
    return menu;
}

// Stores the name both as the action's data and as the property that commandOf() reads. The lambda
// holds its own copy of the command, because it runs long after this call has returned.
void TClientMainForm::bindCommand(QAction* action, const QString& command) {
    action->setData(command);
    action->setProperty(kCommandProperty, command);
    // The queued call lets the menu close before a command opens its modal screen.
    connect(
        action, &QAction::triggered, this, [command] { RunCommand(command); },
        Qt::QueuedConnection);
}

// The window is the action's parent because QMenu::addAction(QAction*) does not take ownership.
// The "menu_" prefix keeps the object name apart from a toolbar button with the same command:
// InvPost gives "menu_InvPost" here and "tool_InvPost" in addTool(). An empty shortcut leaves the
// action without one.
QAction* TClientMainForm::addEntry(QMenu* menu, const QString& arabic, const QString& english,
                                   const QString& command, const QKeySequence& shortcut) {
    auto* action = new QAction(english, this);
    action->setObjectName(QStringLiteral("menu_") + command);
    setBiCaption(action, arabic, english);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    bindCommand(action, command);
    menu->addAction(action);
    m_menuActions.append(action);
    return action;
}

// Needs m_toolBar to exist already. The button is a separate action from a menu entry with the
// same command, so checking or disabling one does not affect the other.
void TClientMainForm::addTool(const QString& arabic, const QString& english,
                              const QString& command) {
    auto* action = new QAction(english, this);
    action->setObjectName(QStringLiteral("tool_") + command);
    setBiCaption(action, arabic, english);
    bindCommand(action, command);
    m_toolBar->addAction(action);
    m_toolActions.append(action);
}

void TClientMainForm::buildMenus() {
    QMenu* setup = addMenu(QStringLiteral("الإعداد"), QStringLiteral("Setup"));
    addEntry(setup, QStringLiteral("إعداد الاتصالات"), QStringLiteral("Comm Setup"),
             QStringLiteral("CommSetup"));
    addEntry(setup, QStringLiteral("استقبال مكالمة"), QStringLiteral("Receive a call"),
             QStringLiteral("CallReceive"));
    addEntry(setup, QStringLiteral("توصيف المكالمة"), QStringLiteral("Format call"),
             QStringLiteral("CallFormat"));
    setup->addSeparator();
    // Qt reads a single ampersand in a menu text as a mnemonic mark, so the doubled one is what
    // displays "Keys & prices".
    addEntry(setup, QStringLiteral("المفاتيح والأسعار"), QStringLiteral("Keys && prices"),
             QStringLiteral("KeyList1"));
    addEntry(setup, QStringLiteral("مجموعات المفاتيح الدولية"), QStringLiteral("Intl. keys groups"),
             QStringLiteral("KeyList2"));
    addEntry(setup, QStringLiteral("رموز التشغيل"), QStringLiteral("Access codes"),
             QStringLiteral("AccessCodes"));
    setup->addSeparator();
    addEntry(setup, QStringLiteral("شروط حساب التكلفة"), QStringLiteral("Costing conditions"),
             QStringLiteral("CostingList"));
    setup->addSeparator();
    addEntry(setup, QStringLiteral("قائمة الأقسام"), QStringLiteral("Departments list"),
             QStringLiteral("ExtList1"));
    addEntry(setup, QStringLiteral("قائمة التحويلات"), QStringLiteral("Extensions list"),
             QStringLiteral("ExtList2"));
    addEntry(setup, QStringLiteral("كلمة مرور الاستقبال"), QStringLiteral("On/Off password"),
             QStringLiteral("OnOffPass"));
    addEntry(setup, QStringLiteral("خيارات"), QStringLiteral("Options"),
             QStringLiteral("SetupOptions"));
    setup->addSeparator();
    addEntry(setup, QStringLiteral("إنهاء البرنامج"), QStringLiteral("End program"),
             QStringLiteral("EndProgram"), QKeySequence(Qt::ALT | Qt::Key_X));

    QMenu* invoices = addMenu(QStringLiteral("الفواتير"), QStringLiteral("Invoices"));
    addEntry(invoices, QStringLiteral("قائمة المكالمات"), QStringLiteral("Calls List"),
             QStringLiteral("CallsList"));
    invoices->addSeparator();
    addEntry(invoices, QStringLiteral("استعراض الفواتير"), QStringLiteral("Browse invoices"),
             QStringLiteral("InvList"));
    addEntry(invoices, QStringLiteral("إصدار الفواتير"), QStringLiteral("Generate invoices"),
             QStringLiteral("InvGen"));
    addEntry(invoices, QStringLiteral("تقارير الفواتير"), QStringLiteral("Invoices reports"),
             QStringLiteral("Rep408"));
    // F3 belongs to this entry alone. The toolbar's CostInfo button has no shortcut, since two
    // active actions with the same key make it ambiguous in Qt and neither is triggered.
    addEntry(invoices, QStringLiteral("الاستعلام عن التكلفة"), QStringLiteral("Query cost"),
             QStringLiteral("CostInfo"), QKeySequence(Qt::Key_F3));
    invoices->addSeparator();
    addEntry(invoices, QStringLiteral("ترحيل الفواتير"), QStringLiteral("Post invoices"),
             QStringLiteral("InvPost"));
    addEntry(invoices, QStringLiteral("إلغاء الفواتير"), QStringLiteral("Delete invoices"),
             QStringLiteral("InvKill"));
    invoices->addSeparator();
    addEntry(invoices, QStringLiteral("خيارات الفواتير"), QStringLiteral("Invoices options"),
             QStringLiteral("SetupInvoices"));

    QMenu* reports = addMenu(QStringLiteral("التقارير"), QStringLiteral("Reports"));
    addEntry(reports, QStringLiteral("المفاتيح والأسعار"), QStringLiteral("Keys && prices"),
             QStringLiteral("Rep400"));
    addEntry(reports, QStringLiteral("الأقسام والتحويلات"), QStringLiteral("Departments && ext."),
             QStringLiteral("PrintRep402"));
    addEntry(reports, QStringLiteral("قائمة التحويلات"), QStringLiteral("Extensions list"),
             QStringLiteral("Rep403"));
    addEntry(reports, QStringLiteral("رموز التشغيل"), QStringLiteral("Access Codes"),
             QStringLiteral("Rep401"));
    addEntry(reports, QStringLiteral("المكالمات ليوم محدد"),
             QStringLiteral("Calls for specific day"), QStringLiteral("Rep404"));
    addEntry(reports, QStringLiteral("التحويلات التي لم تحاسب"),
             QStringLiteral("Extensions not billed"), QStringLiteral("Rep406"));
    reports->addSeparator();
    addEntry(reports, QStringLiteral("معدلات استخدام التحويلات"),
             QStringLiteral("Extensions Usage Rate"), QStringLiteral("Rep409"));
    reports->addSeparator();
    addEntry(reports, QStringLiteral("الاستعلام والتقارير"), QStringLiteral("Queries && reporting"),
             QStringLiteral("Rep405"));

    QMenu* tools = addMenu(QStringLiteral("أدوات"), QStringLiteral("Tools"));
    addEntry(tools, QStringLiteral("المستخدمون"), QStringLiteral("Users"),
             QStringLiteral("FormUsers"));
    tools->addSeparator();
    addEntry(tools, QStringLiteral("إعادة تسجيل الدخول"), QStringLiteral("Re-login"),
             QStringLiteral("ReLogin"));
    // The entry names the language it switches to, in that language.
    addEntry(tools, QStringLiteral("English interface"), QStringLiteral("واجهة عربية"),
             QStringLiteral("ChangeLanguage"));
    tools->addSeparator();
    addEntry(tools, QStringLiteral("حول البرنامج ..."), QStringLiteral("About ..."),
             QStringLiteral("FormAbout"));
}

// The toolbar is created before the first addTool() call, which adds to it. InvAdd, GoOnLine and
// ToggleGrid have a button here but no menu entry; the other commands are in both places.
void TClientMainForm::buildToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Commands"));
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    addTool(QStringLiteral("المفاتيح"), QStringLiteral("Keys"), QStringLiteral("KeyList1"));
    addTool(QStringLiteral("التسعير"), QStringLiteral("Pricing"), QStringLiteral("CostingList"));
    addTool(QStringLiteral("المكالمات"), QStringLiteral("Calls"), QStringLiteral("CallsList"));
    addTool(QStringLiteral("خيارات"), QStringLiteral("Options"), QStringLiteral("SetupOptions"));
    addTool(QStringLiteral("الفاتورة"), QStringLiteral("Invoice"), QStringLiteral("InvAdd"));
    addTool(QStringLiteral("الاستقبال"), QStringLiteral("On/Off"), QStringLiteral("GoOnLine"));
    addTool(QStringLiteral("التقارير"), QStringLiteral("Reports"), QStringLiteral("Rep405"));
    addTool(QStringLiteral("ترحيل"), QStringLiteral("Post"), QStringLiteral("InvPost"));
    addTool(QStringLiteral("التكلفة"), QStringLiteral("Cost info"), QStringLiteral("CostInfo"));
    addTool(QStringLiteral("إنهاء"), QStringLiteral("End"), QStringLiteral("EndProgram"));
    addTool(QStringLiteral("اظهار الجدول"), QStringLiteral("Toggle Grid"),
            QStringLiteral("ToggleGrid"));
}

// Returns a new list, so changing it does not alter the window's own lists. A command with both a
// menu entry and a button appears twice, as two different actions.
QList<QAction*> TClientMainForm::commandActions() const {
    return m_menuActions + m_toolActions;
}

// A null action, or one that never went through bindCommand(), gives an empty string.
QString TClientMainForm::commandOf(const QAction* action) {
    return action ? action->property(kCommandProperty).toString() : QString();
}

void TClientMainForm::setStatusText(const QString& text) {
    m_status->setText(text);
}

QString TClientMainForm::statusText() const {
    return m_status->text();
}

void TClientMainForm::setLiveCallHeaders() {
    // The titles follow column order, and both lists need six entries to match kLiveCallColumns.
    setBiHeaders(m_liveCalls,
                 {QStringLiteral("التاريخ"), QStringLiteral("الوقت"), QStringLiteral("تحويلة"),
                  QStringLiteral("خط"), QStringLiteral("رقم الهاتف"), QStringLiteral("المدة")},
                 {QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Ext."),
                  QStringLiteral("Trk."), QStringLiteral("Phone"), QStringLiteral("Dur.")});
}

void TClientMainForm::toggleLiveCallList() {
    if (m_liveCalls->isVisible()) {
        m_liveCalls->hide();
        return;
    }
    // GRowCount counts the header row too: the list shows GRowCount - 1 calls.
    int rows = 30;
    // A GRowCount of 31 gives 30 rows, the same number as the default used when there is no
    // ClientApp.
    if (ClientApp::exists()) rows = ClientApp::instance().setup().GRowCount - 1;
    // Keeps at least one row: a GRowCount of 0 would give -1 and 1 would give 0, and both become
    // 1. When the count is smaller than before, the table drops the rows beyond it along with
    // their contents.
    m_liveCalls->setRowCount(std::max(rows, 1));
    m_liveCalls->show();
    // "Phone" takes the width the other five columns leave.
    m_liveCalls->horizontalHeader()->setSectionResizeMode(kPhoneColumn, QHeaderView::Stretch);
}

// Finds the button by its command name, ignoring case, and leaves the other buttons uncheckable.
// setChecked() does not emit triggered, so updating the button does not run GoOnLine.
void TClientMainForm::setReceptionButton(bool on) {
    for (QAction* action : m_toolActions) {
        if (commandOf(action).compare(QStringLiteral("GoOnLine"), Qt::CaseInsensitive) != 0)
            continue;
        // An action has to be checkable before its checked state takes effect. From then on a
        // click also flips the state by itself, so this method must be called again when the
        // command leaves reception as it was.
        action->setCheckable(true);
        action->setChecked(on);
    }
}

void TClientMainForm::setOnLineLabel(bool onLine) {
    m_onLine->setText(onLine ? QStringLiteral("On-Line ") : QString());
    m_onLine->setVisible(onLine);
}

bool TClientMainForm::onLineLabelShown() const {
    // isHidden() reflects the label's own hide() or show(), so the answer holds even while the
    // whole window is off screen, when isVisible() would be false.
    return !m_onLine->isHidden();
}

void TClientMainForm::setCaptureHealthText(const QString& text) {
    m_captureHealth->setText(text);
    m_captureHealth->setVisible(!text.isEmpty());
}

QString TClientMainForm::captureHealthText() const {
    return m_captureHealth->text();
}

// m_ending is set before close() so that closeEvent() takes its early exit, without the question,
// the disconnect or the signal. That is why this method disconnects and emits programEnded itself,
// the latter after the window has closed.
void TClientMainForm::endProgram(int exitCode) {
    m_ending = true;
    if (ClientApp::exists()) ClientApp::instance().disconnect();
    close();
    emit programEnded(exitCode);
}

void TClientMainForm::showEvent(QShowEvent* event) {
    // Without this reset, a window shown again after endProgram() would close with no question and
    // no programEnded signal.
    m_ending = false;
    QMainWindow::showEvent(event);
}

void TClientMainForm::closeEvent(QCloseEvent* event) {
    // Covers the close() made by endProgram() and a close request for a window that is not on
    // screen. Neither asks the user, and no signal is sent from here.
    if (m_ending || !isVisible()) {
        event->accept();
        return;
    }
    // A refusal ignores the event, which keeps the window open and the connection untouched.
    if (!Sure(text(1))) {
        event->ignore();
        return;
    }
    // Set before the disconnect and the signal, so whatever reacts to them already sees isEnding()
    // as true. A close request arriving meanwhile is accepted without a second question.
    m_ending = true;
    if (ClientApp::exists()) ClientApp::instance().disconnect();
    event->accept();
    emit programEnded(0);
}

}  // namespace quorvane
