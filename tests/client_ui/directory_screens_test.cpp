// The access codes, departments and extensions screens against the real server: the checks
// before a row is stored or deleted (each refused with its message, the row kept), a range of
// extensions, "Find" with wildcards and quotes, renumbering an extension that calls carry, the
// screens opened by their commands in both languages.
#include "client/ui/directory_screens.h"
#include "client/ui/shell.h"
#include "ui_test_support.h"

#include <QTableView>
#include <QTest>

namespace quorvane::uitest {

namespace {

// What a user's typing into a cell does.
bool type(TableEditor& editor, int row, const QString& field, const QVariant& text) {
    // Goes through the model's setData, as a cell delegate does, so the checks tied to editing a
    // cell run here. The returned bool tells whether the cell took the text.
    DataSetModel* model = editor.model();
    return model->setData(model->index(row, model->columnOf(field)), text);
}

// One column of a table as the database holds it now, in the order of orderBy.
QStringList stored(ClientApp& app, const QString& sql) {
    // Uses a data set of its own, so the answer comes from the server and not from the unsaved
    // rows of the screen under test. A failed query gives one row holding the error in angle
    // brackets, which then shows up in the failing comparison instead of passing for an empty
    // table.
    ClientDataSet rows;
    if (const Status s = app.remote()->OpenRemoteDataSet(rows, QStringLiteral("DirCheck"), sql); !s)
        return {QStringLiteral("<%1>").arg(s.error())};
    // One string for each row, its columns joined by a bar: selecting Name_e and Name_a of
    // extension 103 gives "John|جون".
    QStringList out;
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList values;
        for (int f = 0; f < rows.fields().size(); ++f) values << rows.value(r, f).toString();
        out << values.join(u'|');
    }
    return out;
}

// A failed QVERIFY2 marks the running test as failed but returns only from this helper, not from
// its caller.
void exec(ClientApp& app, const QString& sql) {
    const Status s = app.remote()->RemoteExec(sql);
    QVERIFY2(s.ok(), qPrintable(s.error()));
}

// Runs action while the driver answers every message box with "Ok"; the texts shown.
QStringList messagesOf(const std::function<void()>& action, int boxes = 1) {
    // The answers have to be queued before action runs, because a message box blocks inside action
    // until something closes it. The texts come back in the order shown, so a caller compares the
    // whole list and notices a wrong message as well as a missing one.
    ModalDriver driver;
    for (int i = 0; i < boxes; ++i) driver.answerBox(QStringLiteral("Ok"));
    action();
    driver.waitDone(5000);
    return driver.texts();
}

}  // namespace

// All test functions share the rows that initTestCase stores: departments 3 and 5, extensions 101
// to 103, access code 7001 and one call. Row counts and positions in the tests rest on these rows,
// so a change to them has to be followed through the expected values below.
class DirectoryScreensTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        ClientApp& app = m_fixture.app();
        // Item_id is the number that Dep_id of Table_03 refers to. The numbers 3 and 5 differ from
        // the grid rows 0 and 1, so a mix-up of row and department number shows.
        exec(app, QStringLiteral("Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, "
                                 "Can_Del) Values (4, 3, 'مبيعات', 'Sales', 1, 1)"));
        exec(app, QStringLiteral("Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, "
                                 "Can_Del) Values (4, 5, 'مخازن', 'Stores', 1, 1)"));
        // Stores gets one extension and Sales two, so the row count of the right grid tells which
        // department is shown.
        exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                                 "(101, 5, 'أحمد', 'Ahmed')"));
        // The doubled quote is SQL's way to write one quote; the stored name is O'Brien, which the
        // "Find" test looks for.
        exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                                 "(102, 3, 'أوبراين', 'O''Brien')"));
        exec(app, QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                                 "(103, 3, 'جون', 'John')"));
        // A call of extension 150 and access code 7001.
        exec(app, QStringLiteral("Insert Into Calls (Call_id, Call_date, Call_time, Call_type, "
                                 "Ext, Acc_code, Phone, Duration) Values (1, '2024-03-01', "
                                 "1000, 3, 150, 7001, '555', 30)"));
        // The call above carries this code, which makes it a code in use. Extension 150 of the
        // same call has no row in Table_03, so a refusal of 150 can't come from the check for
        // duplicates.
        exec(app, QStringLiteral("Insert Into Table_02 (Acc_code, Acc_text, Acc_ext) Values "
                                 "(7001, 'Manager line', 101)"));
    }
    // Qt Test calls init and cleanup around each row of a data-driven test too, not just once per
    // function.
    void init() { m_fixture.beginTest(); }
    void cleanup() { m_fixture.endTest(); }

    // Each row breaks one rule and keeps the other two fields valid, so the message shows which
    // check refused. 7002 is free, as only 7001 is stored.
    void accessCodesAreCheckedBeforeTheyAreStored_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("message");
        QTest::newRow("no code") << ""
                                 << "Reception"
                                 << "101"
                                 << "Access code must be entered.";
        QTest::newRow("no description") << "7002"
                                        << ""
                                        << "101"
                                        << "You must enter the description.";
        QTest::newRow("negative extension") << "7002"
                                            << "Reception"
                                            << "-5"
                                            << "Incorrect extension.";
    }
    void accessCodesAreCheckedBeforeTheyAreStored() {
        QFETCH(QString, code);
        QFETCH(QString, description);
        QFETCH(QString, extension);
        QFETCH(QString, message);
        TAccessCodes screen;
        QVERIFY(screen.load());
        TableEditor& codes = *screen.editor();
        QVERIFY(codes.addRow());
        const int row = codes.editRow();
        // An empty test value means the cell is never touched, as when a user skips it.
        if (!code.isEmpty()) QVERIFY(type(codes, row, QStringLiteral("Acc_code"), code));
        if (!description.isEmpty())
            QVERIFY(type(codes, row, QStringLiteral("Acc_text"), description));
        QVERIFY(type(codes, row, QStringLiteral("Acc_ext"), extension));
        QCOMPARE(messagesOf([&] { codes.save(); }), QStringList{message});
        // Refused: the row stays in edit with what was typed.
        QCOMPARE(codes.editRow(), row);
        QVERIFY(codes.cancel());
        // Asks the server, not the grid: only the code from initTestCase may be there after the
        // refused save.
        QCOMPARE(stored(m_fixture.app(), QStringLiteral("Select Acc_code From Table_02")),
                 QStringList{QStringLiteral("7001")});
    }

    // The same use in a call has two outcomes: an edit only informs and can be saved, while a
    // delete is refused even after it was confirmed.
    void accessCodesUsedByCallsWarnOnEditAndStay() {
        ClientApp& app = m_fixture.app();
        TAccessCodes screen;
        QVERIFY(screen.load());
        TableEditor& codes = *screen.editor();
        QCOMPARE(codes.dataSet().rowCount(), 1);
        // Editing is allowed after the information.
        QCOMPARE(messagesOf([&] {
                     type(codes, 0, QStringLiteral("Notes"), QStringLiteral("direct line"));
                 }),
                 QStringList{QStringLiteral("This record currently used in saved calls.")});
        // Runs without a driver: the information belongs to the first typing into the row, and no
        // box is expected on saving.
        QVERIFY(codes.save());
        QCOMPARE(stored(app, QStringLiteral("Select Notes From Table_02 Where Acc_code=7001")),
                 QStringList{QStringLiteral("direct line")});
        // Two boxes come in turn: the question whether to delete, then the refusal. The refusal is
        // therefore text 1; value(1) gives an empty string if it never came, which fails the
        // comparison without an index error.
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Yes"));
        driver.answerBox(QStringLiteral("Ok"));
        QVERIFY(!codes.deleteRow());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts().value(1),
                 QStringLiteral("Can't delete this record because it is used in saved calls."));
        QCOMPARE(stored(app, QStringLiteral("Select Acc_code From Table_02")),
                 QStringList{QStringLiteral("7001")});
    }

    void aRangeOfExtensionsStopsAtTheFirstThatExists_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("added");
        // Both ends belong to the range: 200 to 202 makes three extensions.
        QTest::newRow("all new") << 200 << 202 << QStringList{"200", "201", "202"};
        // 100 is stored, 101 is taken and ends the run, so the free numbers 104 to 110 aren't
        // added either.
        QTest::newRow("stops at 101, which exists") << 100 << 110 << QStringList{"100"};
        QTest::newRow("to below from") << 210 << 209 << QStringList{};
        // A negative start refuses the whole range; 0 and 1 aren't added although they are free.
        QTest::newRow("negative") << -2 << 1 << QStringList{};
    }
    void aRangeOfExtensionsStopsAtTheFirstThatExists() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, added);
        ClientApp& app = m_fixture.app();
        TExtList1 screen;
        QVERIFY(screen.load());
        screen.departments()->setCurrentRow(0);  // Sales, department 3
        QCOMPARE(screen.selectedDepartment(), 3);
        // The result is the number of extensions stored, not the length of the range: 1 for 100 to
        // 110.
        QCOMPARE(screen.addExtensions(from, to), int(added.size()));
        // Sales already owns 102 and 103, so the seeded numbers are filtered out and just the new
        // ones remain. With nothing added the list is empty, which a query error can't imitate
        // because it yields a row.
        QStringList now = stored(app, QStringLiteral("Select Ext From Table_03 Where Dep_id=3 "
                                                     "And (Ext<101 Or Ext>103) Order By Ext"));
        QCOMPARE(now, added);
        // Both names are made from the number. arg replaces both %1 marks, so 200 gives "Extension
        // number 200|تحويلة رقم 200".
        if (!added.isEmpty())
            QCOMPARE(stored(app, QStringLiteral("Select Name_e, Name_a From Table_03 Where Ext=") +
                                     added.first()),
                     QStringList{
                         QStringLiteral("Extension number %1|تحويلة رقم %1").arg(added.first())});
        // The right grid shows the department's extensions with the new ones.
        QCOMPARE(screen.extensions()->dataSet().rowCount(), 2 + int(added.size()));
        // Brings the table back to 101, 102 and 103. The next data row and the later count of
        // three extensions rely on that.
        exec(app, QStringLiteral("Delete From Table_03 Where Ext>=100 And Ext<>101 And Ext<>102 "
                                 "And Ext<>103"));
    }

    void departmentsAndTheirExtensionsAreChecked() {
        ClientApp& app = m_fixture.app();
        TExtList1 screen;
        QVERIFY(screen.load());
        TableEditor& departments = *screen.departments();
        TableEditor& extensions = *screen.extensions();
        departments.setCurrentRow(1);  // Stores, department 5, with extension 101
        // Choosing the department has to reload the right grid; one row means it now shows Stores
        // and not the two extensions of Sales.
        QCOMPARE(extensions.dataSet().rowCount(), 1);

        // A department that still has an extension stays.
        {
            // The block ends this driver's life before messagesOf creates another one below.
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!departments.deleteRow());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(1),
                     QStringLiteral("Can't delete this record because it is already used."));
        }
        // Only the name of an extension changes: stored without a number message.
        QVERIFY(type(extensions, 0, QStringLiteral("Name_e"), QStringLiteral("Ahmed Ali")));
        QVERIFY(extensions.save());
        QCOMPARE(stored(app, QStringLiteral("Select Name_e From Table_03 Where Ext=101")),
                 QStringList{QStringLiteral("Ahmed Ali")});
        // A new extension with a number another one has, then a negative number.
        QVERIFY(extensions.addRow());
        const int row = extensions.editRow();
        // The new row takes its department from the left grid without any typing.
        QCOMPARE(extensions.value(row, QStringLiteral("Dep_id")).toInt(), 5);
        // 103 belongs to Sales and isn't visible in the grid of Stores, so the check has to cover
        // the extensions of all departments.
        QVERIFY(type(extensions, row, QStringLiteral("Ext"), QStringLiteral("103")));
        QVERIFY(type(extensions, row, QStringLiteral("Name_e"), QStringLiteral("Copy")));
        QCOMPARE(messagesOf([&] { extensions.save(); }),
                 QStringList{QStringLiteral("Ext. allready exists.")});
        // The refused row is still in edit under the same index, so the number can be typed over
        // for the second check.
        QVERIFY(type(extensions, row, QStringLiteral("Ext"), QStringLiteral("-1")));
        QCOMPARE(messagesOf([&] { extensions.save(); }),
                 QStringList{QStringLiteral("Incorrect extension number.")});
        QVERIFY(extensions.cancel());
        // A department without names.
        QVERIFY(departments.addRow());
        QCOMPARE(messagesOf([&] { departments.save(); }),
                 QStringList{QStringLiteral("Incorrect department name.")});
        QVERIFY(departments.cancel());
    }

    void findMatchesWildcardsAndQuotes_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("found");
        QTest::addColumn<int>("department");
        QTest::addColumn<int>("extension");
        // In rows with found false, the department and extension are fillers; the test returns
        // before it compares them.
        QTest::newRow("two letters and a star") << "Jo*" << true << 3 << 103;
        QTest::newRow("a quote in the name") << "O'Brien" << true << 3 << 102;
        // Matches "Ahmed" as well as "Ahmed Ali", the name another test in this class stores for
        // 101.
        QTest::newRow("stars around") << "*hme*" << true << 5 << 101;
        QTest::newRow("no such user") << "Zed*" << false << 0 << 0;
        // Put into the statement unescaped, this text would make the condition true for every row.
        // Not found means it was compared as a plain name.
        QTest::newRow("SQL in the answer") << "x' Or '1'='1" << false << 0 << 0;
    }
    void findMatchesWildcardsAndQuotes() {
        QFETCH(QString, answer);
        QFETCH(bool, found);
        QFETCH(int, department);
        QFETCH(int, extension);
        TExtList1 departments;
        QVERIFY(departments.load());
        // One pattern is tried on both screens, which have to agree on whether the user exists.
        QCOMPARE(departments.findUser(findPattern(answer)), found);
        TExtList2 extensions;
        QVERIFY(extensions.load());
        QCOMPARE(extensions.findUser(findPattern(answer)), found);
        if (!found) return;
        // A hit on this screen has to move both grids: for "*hme*" the left one goes to department
        // 5 and the right one to extension 101.
        QCOMPARE(departments.selectedDepartment(), department);
        TableEditor& right = *departments.extensions();
        QCOMPARE(right.value(right.currentRow(), QStringLiteral("Ext")).toInt(), extension);
        TableEditor& all = *extensions.editor();
        QCOMPARE(all.value(all.currentRow(), QStringLiteral("Ext")).toInt(), extension);
    }

    // Shows two moments of refusal: a number found in received calls is turned down while it is
    // typed, a number of another extension only when the row is saved.
    void extensionsCannotTakeANumberOfReceivedCalls() {
        ClientApp& app = m_fixture.app();
        TExtList2 screen;
        QVERIFY(screen.load());
        TableEditor& all = *screen.editor();
        const int row = all.dataSet().rowCount() > 0 ? 0 : -1;
        QVERIFY(row >= 0);
        // The steps below assume that the first row is 101, so this is pinned before anything is
        // typed.
        QCOMPARE(all.value(row, QStringLiteral("Ext")).toInt(), 101);
        // Calls were received on 150: renumbering 101 to it is refused and the value stays.
        QCOMPARE(messagesOf([&] { type(all, row, QStringLiteral("Ext"), QStringLiteral("150")); }),
                 QStringList{QStringLiteral(
                     "Can't chnage extension number because it exists in the received calls.")});
        QCOMPARE(all.value(row, QStringLiteral("Ext")).toInt(), 101);
        // The department is shown by its number and by its name.
        DataSetModel* model = all.model();
        // Columns 2 and 3 are read by position: the first shows the stored number 5, the second
        // the name that Lists has for it.
        QCOMPARE(model->data(model->index(row, 2)).toString(), QStringLiteral("5"));
        QCOMPARE(model->data(model->index(row, 3)).toString(), QStringLiteral("Stores"));
        // A new extension takes the next number and department 0; a taken number is refused.
        QVERIFY(all.addRow());
        const int added = all.editRow();
        QCOMPARE(all.value(added, QStringLiteral("Dep_id")).toInt(), 0);
        // The highest stored number is 103, so the proposed one has to lie above it; the exact
        // value is left open.
        QVERIFY(all.value(added, QStringLiteral("Ext")).toInt() > 103);
        // The cell accepts 102, since no call was received on it; the clash comes up on saving.
        QVERIFY(type(all, added, QStringLiteral("Ext"), QStringLiteral("102")));
        QVERIFY(type(all, added, QStringLiteral("Name_e"), QStringLiteral("Twin")));
        QCOMPARE(messagesOf([&] { all.save(); }),
                 QStringList{QStringLiteral("Ext. allready exists.")});
        QVERIFY(all.cancel());
        QCOMPARE(stored(app, QStringLiteral("Select Count(*) From Table_03")),
                 QStringList{QStringLiteral("3")});
    }

    // The screen column is an index into the array of open functions in the test, so both have to
    // keep the same order.
    void theScreensOpenInBothLanguages_data() {
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("formName");
        QTest::addColumn<bool>("arabic");
        QTest::addColumn<QString>("title");
        QTest::newRow("access codes") << 0 << "AccessCodes" << false << "Setup Access Codes";
        QTest::newRow("departments, Arabic") << 1 << "ExtList1" << true << "إعداد قوائم الأقسام";
        QTest::newRow("extensions") << 2 << "ExtList2" << false << "Setup Extensions List";
    }
    void theScreensOpenInBothLanguages() {
        QFETCH(int, screen);
        QFETCH(QString, formName);
        QFETCH(bool, arabic);
        QFETCH(QString, title);
        // Set before the screen is opened, so that the title is made in the chosen language.
        if (arabic) setAppLanguage(Language::Arabic);
        QString shownTitle;
        ModalDriver driver;
        // Runs while the open function below is still blocked in its modal dialog. The title is
        // copied out here and compared once the dialog has closed.
        driver.then([&](QWidget* modal) {
            shownTitle = modal->windowTitle();
            QCOMPARE(modal->objectName(), formName);
            // The zero timer closes the dialog from its own event loop after this callback has
            // returned. With modal as the context object, the call is dropped if the dialog is
            // gone by then.
            QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        });
        const std::function<void()> open[] = {openAccessCodes, openDepartments, openExtensions};
        // Returns only after the dialog has been rejected, so without the step queued above the
        // test would hang here.
        open[screen]();
        QVERIFY(driver.waitDone());
        QCOMPARE(shownTitle, title);
    }

    void screenshots() {
        // Each call passes a function that builds the screen, not a finished screen, so
        // saveScreenPictures decides when it is created.
        QVERIFY(saveScreenPictures(QStringLiteral("access_codes"),
                                   [] { return std::make_unique<TAccessCodes>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("departments"),
                                   [] { return std::make_unique<TExtList1>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("extension_range"),
                                   [] { return std::make_unique<TFormAskForExtRange>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("extensions"),
                                   [] { return std::make_unique<TExtList2>(); }));
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    // Started once in initTestCase and stopped in cleanupTestCase; app() is used only between the
    // two.
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

// Supplies main with the application object that widgets need. The moc include after it is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(quorvane::uitest::DirectoryScreensTest)
#include "directory_screens_test.moc"
