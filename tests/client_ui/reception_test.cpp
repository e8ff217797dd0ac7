// Reception in the main window against the real server: "GoOnLine" with a PBX over TCP (a
// listening socket of the test), the live call list, the on-line label and the set-up entries,
// the calls stored, the On/Off password before going off line (Cancel keeps reception
// running), and a PBX that closes the link.
#include "ui_test_support.h"

#include "capture_settings_support.h"

#include "client/ui/main_window.h"
#include "client/ui/reception.h"
#include "client/ui/shell.h"
#include "client/ui/shell_commands.h"
#include "common/password_hash.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QTableWidget>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvane::uitest {

namespace {

QByteArray sampleBytes() {
    QFile f(QStringLiteral(QUORVANE_SAMPLES_DIR "/panasonic-kx-ta308.txt"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class ReceptionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        m_window = std::make_unique<TClientMainForm>();
        registerShellCommands(m_fixture.app(), *m_window);
        m_window->show();
    }
    void cleanupTestCase() {
        m_window.reset();
        m_fixture.stop();
    }

    void onLineFillsTheListStoresAndAsksThePasswordToStop() {
        ClientApp& app = m_fixture.app();
        QTcpServer pbx;
        QVERIFY(pbx.listen(QHostAddress::LocalHost, 0));
        TSetupDataRec& s = app.setup();
        QVERIFY(test::useProfile(s, QStringLiteral("Panasonic KX-TA308")).ok());
        test::tcpClientTo(s, pbx.serverPort());
        s.GRowCount = 3;  // the header and two call rows
        const Result<QString> hash = hashPassword(QStringLiteral("stop-it"));
        QVERIFY(hash.ok());
        s.OnOffPassword = *hash;
        QVERIFY(app.SaveSetupData());
        QVERIFY(app.remote()->RemoteExec(QStringLiteral("delete from Calls")));

        RunCommand(QStringLiteral("ToggleGrid"));
        QVERIFY(m_window->liveCallList()->isVisible());
        RunCommand(QStringLiteral("GoOnLine"));
        Reception* reception = Reception::instance();
        QVERIFY(reception && reception->isOnLine());
        QVERIFY(app.captureOnLine());
        QVERIFY(m_window->onLineLabelShown());
        for (QAction* a : m_window->commandActions()) {
            const QString command = TClientMainForm::commandOf(a);
            if (command == QStringLiteral("CommSetup") || command == QStringLiteral("CallFormat") ||
                command == QStringLiteral("CallReceive"))
                QVERIFY2(!a->isEnabled(), qPrintable(command));
        }

        QTRY_VERIFY_WITH_TIMEOUT(pbx.hasPendingConnections(), 10000);
        QTcpSocket* link = pbx.nextPendingConnection();
        link->write(sampleBytes());
        link->flush();
        // Three calls: the list keeps the first in row 1 and rolls the last into row 2.
        QTableWidget* list = m_window->liveCallList();
        QTRY_COMPARE_WITH_TIMEOUT(app.remote()->RemoteCount(QStringLiteral("Calls"), {}).value(),
                                  qint64(3), 20000);
        QTRY_VERIFY(list->item(1, 2) && list->item(1, 2)->text() == QStringLiteral("105"));
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("101"));
        QCOMPARE(list->item(0, 0)->text(), QStringLiteral("13-12-2006"));
        QCOMPARE(list->item(0, 1)->text(), QStringLiteral("00:41"));
        QCOMPARE(list->item(0, 5)->text(), QStringLiteral("00:00:05"));
        // The status bar shows the capture point's state (the monitor looks every 5 seconds).
        QTRY_VERIFY_WITH_TIMEOUT(m_window->captureHealthText().startsWith(u"Last call: ") &&
                                     !m_window->captureHealthText().startsWith(u"Last call: -"),
                                 10000);

        // The On/Off password guards going off line: Cancel keeps reception running.
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                QTimer::singleShot(0,
                                   modal->findChild<QPushButton*>(QStringLiteral("CancelButton")),
                                   &QPushButton::click);
            });
            RunCommand(QStringLiteral("GoOnLine"));
            QVERIFY(driver.waitDone());
        }
        QVERIFY(reception->isOnLine());
        {
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                typeAndClickOk(modal, QStringLiteral("Password"), QStringLiteral("stop-it"));
            });
            RunCommand(QStringLiteral("GoOFFLine"));
            QVERIFY(driver.waitDone());
        }
        QVERIFY(!reception->isOnLine());
        QVERIFY(!app.captureOnLine());
        QVERIFY(!m_window->onLineLabelShown());
        QVERIFY(m_window->captureHealthText().isEmpty());
        for (QAction* a : m_window->commandActions())
            if (TClientMainForm::commandOf(a) == QStringLiteral("CommSetup"))
                QVERIFY(a->isEnabled());
        // The rows survive going off line.
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("101"));

        app.setup().OnOffPassword.clear();
        QVERIFY(app.SaveSetupData());
    }

    // A PBX that closes the link takes reception off line with the link failure (no password:
    // nobody switched it off).
    void aLostLinkGoesOffLineWithItsMessage() {
        ClientApp& app = m_fixture.app();
        QTcpServer pbx;
        QVERIFY(pbx.listen(QHostAddress::LocalHost, 0));
        test::tcpClientTo(app.setup(), pbx.serverPort());
        QVERIFY(app.SaveSetupData());
        RunCommand(QStringLiteral("GoOnLine"));
        QVERIFY(Reception::instance()->isOnLine());
        QTRY_VERIFY_WITH_TIMEOUT(pbx.hasPendingConnections(), 10000);
        QTcpSocket* link = pbx.nextPendingConnection();
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        link->close();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(),
                 QStringList({QStringLiteral("TCP/IP link failed, IP 127.0.0.1 Port ") +
                              QString::number(pbx.serverPort())}));
        QVERIFY(!Reception::instance()->isOnLine());
        QVERIFY(!m_window->onLineLabelShown());
    }

    // The program ends (its window destroyed) while reception is on line: reception goes off
    // line with it and the shared flag follows, without touching the window being destroyed.
    void theWindowClosedWhileOnLineTakesReceptionOffLine() {
        ClientApp& app = m_fixture.app();
        QTcpServer pbx;
        QVERIFY(pbx.listen(QHostAddress::LocalHost, 0));
        test::tcpClientTo(app.setup(), pbx.serverPort());
        QVERIFY(app.SaveSetupData());
        RunCommand(QStringLiteral("GoOnLine"));
        QVERIFY(Reception::instance() && Reception::instance()->isOnLine());
        QVERIFY(app.captureOnLine());
        m_window.reset();
        QVERIFY(!Reception::instance());
        QVERIFY(!app.captureOnLine());
        // The other tests get a window of their own again.
        m_window = std::make_unique<TClientMainForm>();
        registerShellCommands(app, *m_window);
        m_window->show();
    }

private:
    LoggedInFixture m_fixture;
    std::unique_ptr<TClientMainForm> m_window;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::ReceptionTest)
#include "reception_test.moc"
