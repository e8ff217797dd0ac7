// The shell's routines against the real server: login through ClientApp, rights from the
// account texts, RunCommand by name, RequireAdd/Edit/Delete and OpenScreen with their boxes.
#include "client/ui/shell.h"
#include "ui_test_support.h"

#include <QDialog>
#include <QTest>

namespace quorvane::uitest {

// Drives the shell's free functions through one logged-in app that the fixture starts once and all
// tests share. Tests that need fewer rights put a RestrictedRights over the administrator's for a
// while. Where a message box or modal screen is expected, a ModalDriver gets its steps first, then
// the routine is called, and the recorded texts, titles or counters are checked afterwards.
class ShellRoutinesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
    }

    void adminHasEveryScreen() {
        const UserRights& rights = m_fixture.app().rights();
        QCOMPARE(rights.user().User_name, kAdminUser);
        QVERIFY(rights.user().secUser.CanEditPerm);
        QCOMPARE(rights.screens().size(), m_fixture.app().screens().screens().size());
        QVERIFY(HasPermission(QStringLiteral("Key_List_1"), QStringLiteral("open")));
        // Having every screen does not mean that every named right is granted: on the same screen
        // "open" is held and "Print" is not.
        QVERIFY(!HasPermission(QStringLiteral("Key_List_1"), QStringLiteral("Print")));
    }

    void commandsRunByNameIgnoringCase() {
        int ran = 0;
        m_fixture.app().commands().RegisterCommand(QStringLiteral("GoOFFLine"), [&] { ++ran; });
        RunCommand(QStringLiteral("gooffline"));
        QCOMPARE(ran, 1);

        ModalDriver driver;
        // The answer is queued before the call that raises the box. waitDone then lets the driver
        // finish before its texts are read.
        driver.answerBox(QStringLiteral("Ok"));
        RunCommand(QStringLiteral("NoSuchCommand"));
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts().value(0),
                 QStringLiteral("The specified procedure [NoSuchCommand] not registered."));
        QCOMPARE(driver.titles().value(0), QStringLiteral("Error"));
    }

    void requireShowsTheRefusalInTheLanguage() {
        // A user whose list denies adding and deleting on Key_List_1.
        RestrictedRights rights(m_fixture.app(), kClerkAccount,
                                QStringLiteral("Key_List_1|TRUE|FALSE|TRUE|FALSE"));
        QVERIFY(rights.loaded());
        // The flags after the screen name stand for open, add, edit and delete. Here they are
        // TRUE, FALSE, TRUE, FALSE, so editing passes, and no driver is set up because no box is
        // expected.
        QVERIFY(RequireEdit(QStringLiteral("Key_List_1")));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!RequireAdd(QStringLiteral("Key_List_1")));
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0),
                     QStringLiteral("Sorry, you are not permitted to add."));
        }
        setAppLanguage(Language::Arabic);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("موافق"));
            QVERIFY(!RequireDelete(QStringLiteral("Key_List_1")));
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0), QStringLiteral("عفواً ، ليس لديك صلاحية الإلغاء"));
            QCOMPARE(driver.titles().value(0), QStringLiteral("خطأ"));
        }
        setAppLanguage(Language::English);
    }

    void openScreenNeedsTheOpenRightAndOpensOnce() {
        RestrictedRights rights(m_fixture.app(), kClerkAccount,
                                QStringLiteral("Key_List_1|FALSE|TRUE|TRUE|TRUE"));
        QVERIFY(rights.loaded());
        int made = 0;
        OpenScreen(QStringLiteral("Key_List_1"), QStringLiteral("Key_List_1F"), [&] {
            ++made;
            return new QDialog;
        });
        // With the open flag FALSE the call is refused before the factory lambda runs, so no
        // dialog is made.
        QCOMPARE(made, 0);
        rights.restore();

        // Allowed: the screen opens modally; asking again while it is open does not make a
        // second one.
        ModalDriver driver;
        // This step runs while the outer OpenScreen below is still showing its dialog, which is
        // what makes the inner call a second request for an open screen.
        driver.then([&](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("Key_List_1F"));
            OpenScreen(QStringLiteral("Key_List_1"), QStringLiteral("Key_List_1F"), [&] {
                ++made;
                return new QDialog;
            });
            // Closes the dialog so that the outer OpenScreen can return.
            static_cast<QDialog*>(modal)->accept();
        });
        OpenScreen(QStringLiteral("Key_List_1"), QStringLiteral("Key_List_1F"), [&] {
            ++made;
            return new QDialog;
        });
        QVERIFY(driver.waitDone());
        // The refused call added 0, the outer call 1 and the nested call 0.
        QCOMPARE(made, 1);
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::ShellRoutinesTest)
#include "shell_routines_test.moc"
