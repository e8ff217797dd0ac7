// The user administration screens against the real server: groups and users made through the
// screens log in with the rights given there; the field and rights checks refuse with their
// messages; passwords are kept or replaced but never shown.
#include "client/ui/shell.h"
#include "client/ui/users_screens.h"
#include "common/sql_literal.h"
#include "ui_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace quorvane::uitest {

namespace {

const QString kClerk = QStringLiteral("clerk1");
// Valid only until editingKeepsOrReplacesThePassword runs. That test replaces it with "N3w-pass",
// which withoutEditPermNothingIsSaved then uses to log the clerk in.
const QString kClerkPassword = QStringLiteral("Cl3rk-pw");
const QString kGroup = QStringLiteral("Clerks");

// Right check boxes in the order of the six administration rights.
enum RightIndex { AddGroup, DelGroup, AddUser, DelUser, EditPerm, ViewLog };

// Walks groups and users alike, at every depth, and returns the first item whose column 0 equals
// name exactly. Tests look a node up again after each task instead of keeping the pointer, because
// a task may reload the tree.
QTreeWidgetItem* nodeNamed(TGroupsUsersSec& tree, const QString& name) {
    for (QTreeWidgetItemIterator it(tree.tree()); *it; ++it)
        if ((*it)->text(0) == name) return *it;
    return nullptr;
}

// Clicks "Task" and runs the entry of that name; false when the menu does not offer it.
bool runTask(TGroupsUsersSec& tree, const QString& entry) {
    // The button is clicked before the actions are read because the entries depend on the selected
    // node: a group offers AddGroup and AddUser, a user offers Log instead. The caller must
    // therefore set the current item first.
    QTest::mouseClick(tree.taskButton(), Qt::LeftButton);
    const QList<QAction*> actions = tree.taskMenu()->actions();
    for (QAction* action : actions)
        if (action->objectName() == entry) {
            // trigger() returns only when the entry's handler has finished. A handler that opens a
            // modal window waits inside this call, so the ModalDriver steps that answer it must be
            // queued before runTask is called.
            action->trigger();
            return true;
        }
    // An open popup would keep grabbing the mouse, so the menu is closed before the caller goes
    // on.
    tree.taskMenu()->hide();
    return false;
}

QStringList taskEntries(TGroupsUsersSec& tree) {
    QTest::mouseClick(tree.taskButton(), Qt::LeftButton);
    QStringList names;
    const QList<QAction*> actions = tree.taskMenu()->actions();
    for (QAction* action : actions) names << action->objectName();
    tree.taskMenu()->hide();
    return names;
}

// Answers up to three boxes with "Ok" and records their texts; used where no box is expected,
// so an unexpected one is seen instead of blocking the test.
struct BoxCatcher {
    // The steps stay queued when no box opens, which is the expected outcome. Check texts()
    // directly and do not call waitDone() on this driver, since it would wait out its whole
    // timeout for boxes that never come. The caption "Ok" matches only while the application is in
    // English.
    BoxCatcher() {
        for (int i = 0; i < 3; ++i) driver.answerBox(QStringLiteral("Ok"));
    }
    QStringList texts() const { return driver.texts(); }
    ModalDriver driver;
};

}  // namespace

// Qt Test runs the slots in the order they are declared, and these tests build on each other
// through one server database. The first creates the group "Clerks" and the user "clerk1" with
// phone 555; later ones change the phone to 777, replace the password, rely on the clerk lacking
// EditPerm, and finally give the group all rights. Moving, removing or running one alone can break
// those after it. Each test that logs in as someone else ends by logging the administrator back
// in, because the next one expects that login.
class UserAdminTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        // When this check fails Qt Test runs none of the test functions, so they may all take a
        // started server and a logged-in client for granted.
        QVERIFY2(m_fixture.start(why), qPrintable(why));
    }

    void adminCreatesGroupAndUserWhoLogsIn() {
        {
            TGroupsUsersSec tree;
            QVERIFY(tree.reload());
            tree.show();
            {
                ModalDriver driver;
                driver.answerBox(QStringLiteral("Ok"));
                // Clears the selection, so that the click on "Task" has no node to work on and
                // must answer with the message instead of a menu.
                tree.tree()->setCurrentItem(nullptr);
                QTest::mouseClick(tree.taskButton(), Qt::LeftButton);
                QVERIFY(driver.waitDone());
                QCOMPARE(driver.texts().value(0),
                         QStringLiteral("Please select user or group first."));
            }
            QTreeWidgetItem* admins = tree.nodeOf(1);
            QVERIFY(admins);
            tree.tree()->setCurrentItem(admins);
            QCOMPARE(taskEntries(tree), QStringList({"AddGroup", "AddUser", "Delete", "Modify"}));

            // A new group: every right starts checked; this one may not manage groups or rights.
            bool allChecked = true;
            ModalDriver groupDriver;
            groupDriver.then([&](QWidget* modal) {
                auto* details = dynamic_cast<TGroupDetails*>(modal);
                if (!details) return;
                // The &= keeps a single unchecked box visible in the result. The value is checked
                // after the dialog has closed, because a failing QVERIFY inside this lambda would
                // only leave the lambda and not the test.
                for (int i = 0; i < 6; ++i) allChecked &= details->rightBox(i)->isChecked();
                details->nameEdit()->setText(kGroup);
                // click() toggles a box that starts checked and also runs its click handling, as a
                // user's click would. Indexes 0, 1 and 4 go off, so 2, 3 and 5 stay on: AddUser,
                // DelUser and ViewLog, the three rights summed in groupFeatures below.
                for (int i : {AddGroup, DelGroup, EditPerm}) details->rightBox(i)->click();
                details->okButton()->click();
            });
            QVERIFY(runTask(tree, QStringLiteral("AddGroup")));
            QVERIFY(groupDriver.waitDone());
            QVERIFY(allChecked);
            QTreeWidgetItem* group = nodeNamed(tree, kGroup);
            QVERIFY2(group, "the tree is reloaded with the new group");
            const int groupFeatures = kCanAddUser + kCanDelUser + kCanViewUserLog;
            QCOMPARE(group->data(0, TGroupsUsersSec::FeaturesRole).toInt(), groupFeatures);

            // A user of that group, denied opening "Key_List_1".
            QString shownGroup;
            bool startsAsGroup = false;
            // groupDriver is still alive here, but its queue is empty, so its poll returns at once
            // and leaves the next dialog to this driver.
            ModalDriver userDriver;
            userDriver.then([&](QWidget* modal) {
                auto* details = dynamic_cast<TUserDetails*>(modal);
                if (!details) return;
                shownGroup = details->groupEdit()->text();
                // Tests one right the group has and one it lacks, so neither an all-checked nor an
                // all-unchecked start could pass as the group's rights.
                startsAsGroup = details->rightBox(AddUser)->isChecked() &&
                                !details->rightBox(EditPerm)->isChecked();
                details->nameEdit()->setText(kClerk);
                details->passwordEdit()->setText(kClerkPassword);
                details->confirmEdit()->setText(kClerkPassword);
                details->phoneEdit()->setText(QStringLiteral("555"));
                // Only the "Open" right of this one screen is taken away. After the login below,
                // "Edit" on the same screen and "Open" on "Key_List_2" must still be granted,
                // which shows that the denial reached neither the row's other columns nor other
                // rows.
                const int row = details->rowOfScreen(QStringLiteral("Key_List_1"));
                details->grid()
                    ->item(row, TUserDetails::OperateColumn)
                    ->setCheckState(Qt::Unchecked);
                details->okButton()->click();
            });
            // The selected group decides where the new user goes; the dialog shows its name, and
            // the new node must appear below it.
            tree.tree()->setCurrentItem(group);
            QVERIFY(runTask(tree, QStringLiteral("AddUser")));
            QVERIFY(userDriver.waitDone());
            QCOMPARE(shownGroup, kGroup);
            QVERIFY(startsAsGroup);
            QTreeWidgetItem* user = nodeNamed(tree, kClerk);
            QVERIFY(user);
            QCOMPARE(user->parent(), nodeNamed(tree, kGroup));
            QCOMPARE(user->data(0, TGroupsUsersSec::FeaturesRole).toInt(), groupFeatures);
            tree.tree()->setCurrentItem(user);
            QCOMPARE(taskEntries(tree), QStringList({"Delete", "Modify", "Log"}));
        }

        // The new account logs in with the rights the screens gave it.
        QString why;
        // The tree's block has ended by now, because relogin destroys the current ClientApp before
        // it makes the next one.
        QVERIFY2(m_fixture.relogin(kClerk, kClerkPassword, why), qPrintable(why));
        // Refers into the clerk's ClientApp, which the relogin at the end of this test destroys,
        // so it must not be used after that call.
        const UserRights& rights = m_fixture.app().rights();
        QCOMPARE(rights.user().User_name, kClerk);
        QVERIFY(rights.user().secUser.CanAddUser);
        QVERIFY(!rights.user().secUser.CanEditPerm);
        // HasPermission takes no user and answers for the current login, so these checks mean
        // something only while the clerk is logged in.
        QVERIFY(!HasPermission(QStringLiteral("Key_List_1"), QStringLiteral("Open")));
        QVERIFY(HasPermission(QStringLiteral("Key_List_1"), QStringLiteral("Edit")));
        QVERIFY(HasPermission(QStringLiteral("Key_List_2"), QStringLiteral("Open")));
        QVERIFY2(m_fixture.relogin(kAdminUser, kAdminPassword, why), qPrintable(why));
    }

    void newUserFieldsAreChecked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("message");
        struct Case {
            const char* tag;
            QString name, password, confirmation, message;
        };
        // Each row breaks one rule and keeps the others, so the message shows which check refused.
        // The empty password has an equally empty confirmation and so cannot be refused as a
        // mismatch; "abc" against "abC" shows that case counts. The last row needs the group made
        // by the first test, and shows that a user may not take a group's name either.
        const Case cases[] = {
            {"empty name", "", "pw1", "pw1", "Invalid user name"},
            {"blank name", "   ", "pw1", "pw1", "Invalid user name"},
            {"empty password", "nopass", "", "", "Password is empty"},
            {"confirmation differs", "mismatch", "abc", "abC", "Password not the same"},
            {"confirmation empty", "noconfirm", "abc", "", "Password not the same"},
            {"name of a user", kAdminUser, "abc", "abc", "User name already exist"},
            {"name of a group", kGroup, "abc", "abc", "User name already exist"},
        };
        for (const Case& c : cases)
            QTest::newRow(c.tag) << c.name << c.password << c.confirmation << c.message;
    }

    void newUserFieldsAreChecked() {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, message);
        // Compared with the count after the refusal, not with zero, because some names exist
        // already: "Admin" must stay at 1 while "mismatch" must stay at 0.
        const Result<qint64> before = countOfName(name.trimmed());
        TUserDetails details(0, 1, 4095);
        QVERIFY(details.load());
        details.show();
        details.nameEdit()->setText(name);
        details.passwordEdit()->setText(password);
        details.confirmEdit()->setText(confirmation);
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        // The click returns only after the driver has closed the message box, so the message and
        // the dialog's state can be checked right after it.
        details.okButton()->click();
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts().value(0), message);
        QVERIFY(!details.saved());
        // A QDialog's result is 0 until it is accepted, so this shows that the refused OK did not
        // accept the dialog.
        QCOMPARE(details.result(), 0);
        QCOMPARE(countOfName(name.trimmed()).value(), before.value());
    }

    void editingKeepsOrReplacesThePassword() {
        const int id = idOf(kClerk);
        QVERIFY(id > 0);
        {
            // Nothing of the stored password is shown; both fields empty keep it.
            TUserDetails details(id);
            QVERIFY(details.load());
            details.show();
            QVERIFY(details.passwordEdit()->text().isEmpty());
            QVERIFY(details.confirmEdit()->text().isEmpty());
            QCOMPARE(details.phoneEdit()->text(), QStringLiteral("555"));
            const int row = details.rowOfScreen(QStringLiteral("Key_List_1"));
            QCOMPARE(details.grid()->item(row, TUserDetails::OperateColumn)->checkState(),
                     Qt::Unchecked);
            details.phoneEdit()->setText(QStringLiteral("777"));
            BoxCatcher boxes;
            details.okButton()->click();
            // Checked before the result, so that a refused save fails with the text of its message
            // instead of a bare wrong result code.
            QCOMPARE(boxes.texts(), QStringList());
            QCOMPARE(details.result(), int(QDialog::Accepted));
        }
        // Reads the phone back from the server, which proves the edit was stored and not merely
        // kept in the dialog's fields.
        QCOMPARE(m_fixture.app()
                     .remote()
                     ->RemoteLookup(QStringLiteral("secUsers"), QStringLiteral("Phone"),
                                    QStringLiteral("User_id=") + QString::number(id))
                     .value(),
                 QStringLiteral("777"));
        QString why;
        // Logging in with the old password proves that saving with both password fields empty did
        // not store an empty one.
        QVERIFY2(m_fixture.relogin(kClerk, kClerkPassword, why), qPrintable(why));
        // The screen list survived the edit.
        QVERIFY(!HasPermission(QStringLiteral("Key_List_1"), QStringLiteral("Open")));
        QVERIFY2(m_fixture.relogin(kAdminUser, kAdminPassword, why), qPrintable(why));

        // A new password typed twice replaces the old one.
        const QString newPassword = QStringLiteral("N3w-pass");
        {
            TUserDetails details(id);
            QVERIFY(details.load());
            details.show();
            details.passwordEdit()->setText(newPassword);
            details.confirmEdit()->setText(newPassword);
            BoxCatcher boxes;
            // Uses Save where the first half used OK. The dialog stays in use afterwards, so
            // saved() reports the success, and the password fields must have been emptied again.
            details.saveButton()->click();
            QCOMPARE(boxes.texts(), QStringList());
            QVERIFY(details.saved());
            QVERIFY(details.passwordEdit()->text().isEmpty());
        }
        // The old password must now be refused. This leaves a client that is not logged in, which
        // does no harm because the next relogin replaces it.
        QVERIFY(!m_fixture.relogin(kClerk, kClerkPassword, why));
        QVERIFY2(m_fixture.relogin(kClerk, newPassword, why), qPrintable(why));
        QVERIFY2(m_fixture.relogin(kAdminUser, kAdminPassword, why), qPrintable(why));
    }

    void groupFieldsAreChecked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << false << "Invalid group name";
        QTest::newRow("empty, Arabic") << "  " << true << "اسم المجموعة غير صحيح";
        QTest::newRow("name of a group") << kGroup << false << "Group name already Exist";
        QTest::newRow("name of a user") << kClerk << false << "Group name already Exist";
    }

    void groupFieldsAreChecked() {
        QFETCH(QString, name);
        QFETCH(bool, arabic);
        QFETCH(QString, message);
        // Set before the dialog is built, so that the dialog and its message box are made in the
        // language under test.
        setAppLanguage(arabic ? Language::Arabic : Language::English);
        const Result<qint64> before = countOfName(name.trimmed());
        {
            TGroupDetails details(0);
            QVERIFY(details.load());
            details.show();
            details.nameEdit()->setText(name);
            ModalDriver driver;
            // The driver finds a button by its exact text, so the caption has to follow the
            // language; with "Ok" in the Arabic row no button would match and the box would stay
            // open.
            driver.answerBox(arabic ? QStringLiteral("موافق") : QStringLiteral("Ok"));
            details.okButton()->click();
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0), message);
            QVERIFY(!details.saved());
        }
        setAppLanguage(Language::English);
        QCOMPARE(countOfName(name.trimmed()).value(), before.value());
    }

    void groupWithMembersIsKeptEmptyGroupIsDeleted() {
        {
            TGroupDetails details(0);
            QVERIFY(details.load());
            details.nameEdit()->setText(QStringLiteral("Temp"));
            BoxCatcher boxes;
            // save() is called directly, without showing the dialog or clicking a button; it
            // returns whether the group was stored.
            QVERIFY(details.save());
            QCOMPARE(boxes.texts(), QStringList());
        }
        TGroupsUsersSec tree;
        QVERIFY(tree.reload());
        tree.show();
        tree.tree()->setCurrentItem(nodeNamed(tree, kGroup));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // runTask returns true although the deletion is refused, because it reports only that
            // the menu offered the entry. The refusal shows in the message and in the count below.
            QVERIFY(runTask(tree, QStringLiteral("Delete")));
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0), QStringLiteral("This Group contain groups or users"));
        }
        QCOMPARE(countOfName(kGroup).value(), qint64(1));

        tree.tree()->setCurrentItem(nodeNamed(tree, QStringLiteral("Temp")));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Yes"));
        QVERIFY(runTask(tree, QStringLiteral("Delete")));
        QVERIFY(driver.waitDone());
        // Only the beginning is compared, as the question goes on after the name of the record.
        QVERIFY(driver.texts().value(0).startsWith(
            QStringLiteral("This record will be deleted : \nTemp\n")));
        QVERIFY(!nodeNamed(tree, QStringLiteral("Temp")));
        QCOMPARE(countOfName(QStringLiteral("Temp")).value(), qint64(0));
    }

    void withoutEditPermNothingIsSaved() {
        QString why;
        QVERIFY2(m_fixture.relogin(kClerk, QStringLiteral("N3w-pass"), why), qPrintable(why));
        const int id = m_fixture.app().rights().user().User_id;
        // Two different refusals, compared letter for letter with the boxes. In the details
        // dialogs, denied answers a save and noPremission answers a change to a single right; in
        // the tree, AddGroup gives denied and Modify gives noPremission.
        const QString denied = QStringLiteral("You don't have permission to do this task");
        const QString noPremission = QStringLiteral("You have no premission to do this task");
        {
            // The clerk opens their own account, so even a user's own phone number cannot be saved
            // without EditPerm.
            TUserDetails details(id);
            QVERIFY(details.load());
            details.show();
            details.phoneEdit()->setText(QStringLiteral("999"));
            QTableWidgetItem* cell = details.grid()->item(
                details.rowOfScreen(QStringLiteral("Key_List_2")), TUserDetails::DeleteColumn);
            // Three answers are queued for three boxes, in this order: unchecking the cell,
            // clicking the EditPerm box, and OK. Each of these calls waits in its own box, so all
            // the answers must be in place before the first one.
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            driver.answerBox(QStringLiteral("Ok"));
            driver.answerBox(QStringLiteral("Ok"));
            cell->setCheckState(Qt::Unchecked);
            details.rightBox(EditPerm)->click();
            details.okButton()->click();
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList({noPremission, noPremission, denied}));
            // A refused change must also be undone on screen: the cell goes back to checked and
            // the EditPerm box to unchecked.
            QCOMPARE(cell->checkState(), Qt::Checked);
            QVERIFY(!details.rightBox(EditPerm)->isChecked());
            QVERIFY(!details.saved());
        }
        {
            TGroupDetails details(0);
            QVERIFY(details.load());
            details.nameEdit()->setText(QStringLiteral("Sneaky"));
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!details.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0), denied);
        }
        {
            TGroupsUsersSec tree;
            QVERIFY(tree.reload());
            tree.show();
            tree.tree()->setCurrentItem(nodeNamed(tree, kGroup));
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            driver.answerBox(QStringLiteral("Ok"));
            // The menu still offers both entries to a user without the rights; the refusal comes
            // only when an entry is run.
            QVERIFY(runTask(tree, QStringLiteral("AddGroup")));
            QVERIFY(runTask(tree, QStringLiteral("Modify")));
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList({denied, noPremission}));
        }
        QCOMPARE(countOfName(QStringLiteral("Sneaky")).value(), qint64(0));
        // 777 was stored by editingKeepsOrReplacesThePassword. Finding it here shows that the 999
        // typed above never reached the database.
        QCOMPARE(m_fixture.app()
                     .remote()
                     ->RemoteLookup(QStringLiteral("secUsers"), QStringLiteral("Phone"),
                                    QStringLiteral("User_id=") + QString::number(id))
                     .value(),
                 QStringLiteral("777"));
        QVERIFY2(m_fixture.relogin(kAdminUser, kAdminPassword, why), qPrintable(why));
    }

    void savingAGroupGivesItsRightsToItsUsers() {
        TGroupsUsersSec tree;
        QVERIFY(tree.reload());
        tree.show();
        tree.tree()->setCurrentItem(nodeNamed(tree, kGroup));
        ModalDriver driver;
        driver.then([](QWidget* modal) {
            auto* details = dynamic_cast<TGroupDetails*>(modal);
            if (!details) return;
            // click() toggles, so only the unchecked boxes are clicked. The group began with
            // AddUser, DelUser and ViewLog, and clicking all six would have swapped the rights
            // instead of granting every one.
            for (int i = 0; i < 6; ++i)
                if (!details->rightBox(i)->isChecked()) details->rightBox(i)->click();
            details->okButton()->click();
        });
        QVERIFY(runTask(tree, QStringLiteral("Modify")));
        QVERIFY(driver.waitDone());
        QCOMPARE(nodeNamed(tree, kGroup)->data(0, TGroupsUsersSec::FeaturesRole).toInt(),
                 kAllAdminRights);
        // The clerk's own dialog was never opened, so these rights can only have come from saving
        // the group.
        QCOMPARE(nodeNamed(tree, kClerk)->data(0, TGroupsUsersSec::FeaturesRole).toInt(),
                 kAllAdminRights);
    }

    void treeOpensOnlyWithItsOpenRight() {
        // The account keeps all six administration rights and only the first flag of Group_Sec,
        // its open right, is FALSE, so a refusal can come from nothing else. The destructor puts
        // the real rights back even when a check below ends the test early.
        RestrictedRights rights(m_fixture.app(),
                                QStringLiteral("2|Admin|1|TRUE|TRUE|TRUE|TRUE|TRUE|TRUE"),
                                QStringLiteral("Group_Sec|FALSE|TRUE|TRUE|TRUE"));
        QVERIFY(rights.loaded());
        bool opened = false;
        {
            // Whatever opens is closed, so a wrong opening fails instead of waiting.
            ModalDriver driver;
            driver.then([&](QWidget* modal) {
                // Set for any modal window, a message box included, so the test demands that the
                // refused call opens nothing at all. When it opens nothing, this step never runs
                // and waitDone() must not be called.
                opened = true;
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            });
            openGroupsUsers();
        }
        QVERIFY(!opened);
        // With the logged-in rights back, the same call must open the tree, which shows that the
        // refusal above was due to the missing right.
        rights.restore();

        bool listed = false;
        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            auto* tree = dynamic_cast<TGroupsUsersSec*>(modal);
            if (!tree) return;
            listed = tree->nodeOf(1) && nodeNamed(*tree, kClerk);
            // Ends the dialog's modal loop; openGroupsUsers does not return before that.
            tree->accept();
        });
        openGroupsUsers();
        QVERIFY(driver.waitDone());
        QVERIFY(listed);
    }

    void arabicPasswordLogsIn() {
        // Letters outside ASCII must come through both saving and logging in unchanged, or the
        // login below would be refused.
        const QString password = QStringLiteral("كلمة-سر1");
        {
            TUserDetails details(0, 1, 4095);
            QVERIFY(details.load());
            details.nameEdit()->setText(QStringLiteral("arabic1"));
            details.passwordEdit()->setText(password);
            details.confirmEdit()->setText(password);
            BoxCatcher boxes;
            QVERIFY(details.save());
            QCOMPARE(boxes.texts(), QStringList());
        }
        QString why;
        QVERIFY2(m_fixture.relogin(QStringLiteral("arabic1"), password, why), qPrintable(why));
        QVERIFY2(m_fixture.relogin(kAdminUser, kAdminPassword, why), qPrintable(why));
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    // Groups are counted as well as users, since both keep their names in secUsers; that is why
    // one helper serves the checks on both. The name is quoted with sqlQuote because it becomes
    // part of an SQL condition. The query goes through whichever client is logged in at the time.
    Result<qint64> countOfName(const QString& name) {
        return m_fixture.app().remote()->RemoteCount(QStringLiteral("secUsers"),
                                                     QStringLiteral("User_name=") + sqlQuote(name));
    }

    // toInt gives 0 for a value that is not a number, so callers check that the id is above 0
    // before using it.
    int idOf(const QString& name) {
        return m_fixture.app()
            .remote()
            ->RemoteLookup(QStringLiteral("secUsers"), QStringLiteral("User_id"),
                           QStringLiteral("User_name=") + sqlQuote(name))
            .value()
            .toInt();
    }

    // Shared by all the tests. relogin replaces its client, so references taken from app() do not
    // outlive the next relogin.
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

// Builds the QApplication the windows need and runs the slots. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(quorvane::uitest::UserAdminTest)
#include "user_admin_test.moc"
