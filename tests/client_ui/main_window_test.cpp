// The main window and the shell's commands against the real server: menus and toolbar, rights
// on a screen command, unknown commands, the live call list, the language switch, About,
// ending the program.
#include "client/ui/main_window.h"
#include "client/ui/shell.h"
#include "client/ui/shell_commands.h"
#include "ui_test_support.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTableWidget>
#include <QToolBar>

namespace quorvane::uitest {

namespace {

// A menu as "caption -> command" lines, separators as "-".
QStringList entriesOf(const QMenu* menu) {
    QStringList lines;
    for (const QAction* a : menu->actions())
        lines << (a->isSeparator()
                      ? QStringLiteral("-")
                      : a->text() + QStringLiteral(" -> ") + TClientMainForm::commandOf(a));
    return lines;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        m_window = std::make_unique<TClientMainForm>();
        registerShellCommands(m_fixture.app(), *m_window);
        m_window->show();
    }
    void init() {
        if (!m_fixture.app().isConnected()) {
            QString why;
            QVERIFY2(m_fixture.client().loginAdmin(why), qPrintable(why));
        }
    }

    void menusCarryEveryEntryAndCommand_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("Setup") << 0
                               << QStringList{"Comm Setup -> CommSetup",
                                              "Receive a call -> CallReceive",
                                              "Format call -> CallFormat",
                                              "-",
                                              "Keys && prices -> KeyList1",
                                              "Intl. keys groups -> KeyList2",
                                              "Access codes -> AccessCodes",
                                              "-",
                                              "Costing conditions -> CostingList",
                                              "-",
                                              "Departments list -> ExtList1",
                                              "Extensions list -> ExtList2",
                                              "On/Off password -> OnOffPass",
                                              "Options -> SetupOptions",
                                              "-",
                                              "End program -> EndProgram"};
        QTest::newRow("Invoices") << 1
                                  << QStringList{"Calls List -> CallsList",
                                                 "-",
                                                 "Browse invoices -> InvList",
                                                 "Generate invoices -> InvGen",
                                                 "Invoices reports -> Rep408",
                                                 "Query cost -> CostInfo",
                                                 "-",
                                                 "Post invoices -> InvPost",
                                                 "Delete invoices -> InvKill",
                                                 "-",
                                                 "Invoices options -> SetupInvoices"};
        QTest::newRow("Reports") << 2
                                 << QStringList{"Keys && prices -> Rep400",
                                                "Departments && ext. -> PrintRep402",
                                                "Extensions list -> Rep403",
                                                "Access Codes -> Rep401",
                                                "Calls for specific day -> Rep404",
                                                "Extensions not billed -> Rep406",
                                                "-",
                                                "Extensions Usage Rate -> Rep409",
                                                "-",
                                                "Queries && reporting -> Rep405"};
        QTest::newRow("Tools") << 3 << QStringList{"Users -> FormUsers",
                                                   "-",
                                                   "Re-login -> ReLogin",
                                                   "واجهة عربية -> ChangeLanguage",
                                                   "-",
                                                   "About ... -> FormAbout"};
    }
    void menusCarryEveryEntryAndCommand() {
        QFETCH(int, menu);
        QFETCH(QStringList, entries);
        QCOMPARE(entriesOf(m_window->menus().at(menu)), entries);
    }

    void toolbarShortcutsAndRegistrations() {
        QStringList tools;
        for (const QAction* a : m_window->toolBar()->actions())
            tools << a->text() + QStringLiteral(" -> ") + TClientMainForm::commandOf(a);
        QCOMPARE(tools,
                 (QStringList{"Keys -> KeyList1", "Pricing -> CostingList", "Calls -> CallsList",
                              "Options -> SetupOptions", "Invoice -> InvAdd", "On/Off -> GoOnLine",
                              "Reports -> Rep405", "Post -> InvPost", "Cost info -> CostInfo",
                              "End -> EndProgram", "Toggle Grid -> ToggleGrid"}));
        auto* end = m_window->findChild<QAction*>(QStringLiteral("menu_EndProgram"));
        auto* cost = m_window->findChild<QAction*>(QStringLiteral("menu_CostInfo"));
        QCOMPARE(end->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
        QCOMPARE(cost->shortcut(), QKeySequence(Qt::Key_F3));
        // Every entry's command is registered, and registrations follow the table's order.
        for (const QAction* a : m_window->commandActions())
            QVERIFY2(m_fixture.app().commands().find(TClientMainForm::commandOf(a)),
                     qPrintable(TClientMainForm::commandOf(a)));
        QStringList expected, registered;
        for (const ShellRegistration& r : shellRegistrations())
            if (*r.command) expected << QString::fromUtf8(r.command);
        for (const ProcListItemRec& item : m_fixture.app().commands().commands())
            registered << item.Proc_Name;
        QCOMPARE(registered.mid(0, expected.size()), expected);
    }

    void deniedOpenRightMakesTheCommandDoNothing() {
        RestrictedRights rights(m_fixture.app(), kClerkAccount,
                                QStringLiteral("Key_List_1|FALSE|TRUE|TRUE|TRUE"));
        QVERIFY(rights.loaded());
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        // The denied screen's menu entry and toolbar button, then a command that answers: the
        // only box is the last one's.
        m_window->findChild<QAction*>(QStringLiteral("menu_KeyList1"))->trigger();
        m_window->findChild<QAction*>(QStringLiteral("tool_KeyList1"))->trigger();
        RunCommand(QStringLiteral("Rep407"));
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{notAvailableText()});
    }

    void commandsByName_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unknown") << "NoSuchCommand"
                                 << "The specified procedure [NoSuchCommand] not registered.";
        QTest::newRow("case ignored") << "rep407"
                                      << "This window is not available yet.";
        QTest::newRow("screen to come") << "Rep407"
                                        << "This window is not available yet.";
    }
    void commandsByName() {
        QFETCH(QString, command);
        QFETCH(QString, shown);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        RunCommand(command);
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{shown});
    }

    void toggleGridShowsTheSettingsRowCount() {
        QTableWidget* list = m_window->liveCallList();
        QVERIFY(!list->isVisible());
        m_fixture.app().setup().GRowCount = 12;  // eleven calls below the header
        RunCommand(QStringLiteral("ToggleGrid"));
        QVERIFY(list->isVisible());
        QCOMPARE(list->rowCount(), 11);
        QStringList headers;
        for (int c = 0; c < list->columnCount(); ++c)
            headers << list->horizontalHeaderItem(c)->text();
        QCOMPARE(headers, (QStringList{"Date", "Time", "Ext.", "Trk.", "Phone", "Dur."}));
        QCOMPARE(list->horizontalHeader()->sectionResizeMode(4), QHeaderView::Stretch);
        RunCommand(QStringLiteral("ToggleGrid"));
        QVERIFY(!list->isVisible());
    }

    void aboutOpensOnce() {
        int aboutWindows = -1;
        QString system;
        ModalDriver driver;
        driver.then([&](QWidget* w) {
            system = w->findChild<QLabel*>(QStringLiteral("systemTitle"))->text();
            RunCommand(QStringLiteral("FormAbout"));  // brings the open one to the front
            aboutWindows = 0;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->objectName() == u"FormAbout" && top->isVisible()) ++aboutWindows;
            QTimer::singleShot(0, w, [w] { static_cast<QDialog*>(w)->accept(); });
        });
        RunCommand(QStringLiteral("FormAbout"));
        QVERIFY(driver.done());
        QCOMPARE(system, QStringLiteral("Telephony Billing System"));
        QCOMPARE(aboutWindows, 1);
    }

    void changeLanguageWritesGuiAndEnds() {
        QSignalSpy ended(m_window.get(), &TClientMainForm::programEnded);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("No"));
            RunCommand(QStringLiteral("ChangeLanguage"));
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0),
                     QStringLiteral("The program wil be closed to take effect. Are you sure?"));
        }
        QCOMPARE(ended.size(), 0);
        QCOMPARE(m_fixture.app().settings().language(), Language::English);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            RunCommand(QStringLiteral("ChangeLanguage"));
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(ended.size(), 1);
        QCOMPARE(m_fixture.app().settings().ReadLocalSetting("Global", "GUI", "0"), "1");
        QVERIFY(!m_fixture.app().isConnected());

        // The next start: an Arabic main window.
        setAppLanguage(m_fixture.app().settings().language());
        TClientMainForm arabic;
        QCOMPARE(arabic.layoutDirection(), Qt::RightToLeft);
        QCOMPARE(arabic.windowTitle(), QStringLiteral("Quorvane 10 - نظام الفوترة الهاتفية"));
        QStringList menus;
        for (QMenu* menu : arabic.menus()) menus << menu->title();
        QCOMPARE(menus, (QStringList{"الإعداد", "الفواتير", "التقارير", "أدوات"}));
        QCOMPARE(arabic.findChild<QAction*>(QStringLiteral("tool_ToggleGrid"))->text(),
                 QStringLiteral("اظهار الجدول"));
        QCOMPARE(arabic.liveCallList()->horizontalHeaderItem(4)->text(),
                 QStringLiteral("رقم الهاتف"));
        setAppLanguage(Language::English);
        QVERIFY(m_fixture.app().settings().setLanguage(Language::English));
        m_window->show();
    }

    void endProgramAsksFirst() {
        QSignalSpy ended(m_window.get(), &TClientMainForm::programEnded);
        m_window->show();
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("No"));
            m_window->close();
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0),
                     QStringLiteral("Attempt to end the program. Are you sure?"));
        }
        QVERIFY(m_window->isVisible());
        QVERIFY(m_fixture.app().isConnected());
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            RunCommand(QStringLiteral("EndProgram"));
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(ended.size(), 1);
        QVERIFY(!m_window->isVisible());
        QVERIFY(!m_fixture.app().isConnected());
    }

    void reLoginClosesScreensAndLogsInAgain() {
        m_window->show();
        auto* screen = new QDialog;
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->show();
        QPointer<QDialog> open(screen);
        ModalDriver driver;
        driver.then([](QWidget* w) {
            auto* name = w->findChild<QLineEdit*>(QStringLiteral("userName"));
            auto* password = w->findChild<QLineEdit*>(QStringLiteral("password"));
            name->setText(kAdminUser);
            password->setText(kAdminPassword);
            QTimer::singleShot(0, w->findChild<QPushButton*>(QStringLiteral("ok")),
                               &QPushButton::click);
        });
        RunCommand(QStringLiteral("ReLogin"));
        QVERIFY(driver.done());
        QTest::qWait(0);
        QVERIFY(!open || !open->isVisible());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->statusText(), QStringLiteral("Server connected"));
        QVERIFY(m_fixture.app().isConnected());
    }

    void cleanupTestCase() {
        if (m_window) m_window->endProgram();
        m_window.reset();
        m_fixture.stop();
    }

private:
    LoggedInFixture m_fixture;
    std::unique_ptr<TClientMainForm> m_window;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::MainWindowTest)
#include "main_window_test.moc"
