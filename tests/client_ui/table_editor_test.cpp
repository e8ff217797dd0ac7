// The shared data widgets against the real server: the table editor over the Lists table (add,
// edit and delete applied and read back, the name fill rule, a screen's store and delete checks,
// rights refusals, a change the server rejects, cancel, the unsaved-changes close check), the
// model's columns per language, look-up columns, the look-up combo in both languages and the
// selection dialog.
#include "client/ui/data_set_model.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/screen_dialog.h"
#include "client/ui/selection_dialog.h"
#include "client/ui/shell.h"
#include "client/ui/table_editor.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

namespace quorvane::uitest {

namespace {

// The screen key is shared on purpose: the dialogs that edit data are built with it, and the
// rights test loads its rights string under it. If the two differed, the refusals would be tested
// against rights the editor does not look at.
const QString kScreen = QStringLiteral("Key_List_2");

// The rows of one list as the database holds them now, read through a provider of their own:
// "Item_id=Name_a/Name_e" in Item_id order.
QStringList storedList(ClientApp& app, int listId) {
    // Reads through a data set and provider name apart from the editor's, so the answer is what
    // the server holds and not what the editor has pending.
    ClientDataSet rows;
    const Status opened = app.remote()->OpenRemoteDataSet(
        rows, QStringLiteral("EditorTestCheck"),
        QStringLiteral("Select * From Lists Where List_id=%1 Order By Item_id").arg(listId));
    // A failed read comes back as one entry in angle brackets. It therefore cannot pass for an
    // empty list, and the reason appears in the output of the comparison that fails.
    if (!opened) return {QStringLiteral("<%1>").arg(opened.error())};
    QStringList out;
    // A null name and an empty name both come out as nothing, so a row 3 with no names would read
    // "3=/".
    for (int r = 0; r < rows.rowCount(); ++r)
        out << rows.value(r, QStringLiteral("Item_id")).toString() + u'=' +
                   rows.value(r, QStringLiteral("Name_a")).toString() + u'/' +
                   rows.value(r, QStringLiteral("Name_e")).toString();
    return out;
}

// A screen with one table editor over one list of Lists, set up as the list screens are: new
// rows numbered by the server within the list, the names filling each other.
struct ListScreen {
    // The dialog is a plain member and the editor is created with it as parent, so Qt deletes the
    // editor along with the dialog. Nothing here deletes it by hand.
    ListScreen(int listId) : dialog(QStringLiteral("EditorTest%1").arg(listId), kScreen) {
        // The numbers 100 and 101 are what the beforeStore and beforeDelete hooks of a test return
        // to pick a message. The Arabic text comes first here, while the column titles below give
        // English first.
        dialog.form().addText(100, QStringLiteral("بيانات الاسم غير صحيحة."),
                              QStringLiteral("Incorrect name."));
        dialog.form().addText(101, QStringLiteral("لايمكن إلغاء هذا السجل لأنه مستخدم."),
                              QStringLiteral("Can't delete record because it is already used."));
        editor = new TableEditor(dialog.form(), &dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(editor);
        editor->setScreenKey(kScreen);
        // The list number is part of the provider name, so screens over different lists do not
        // share a provider.
        editor->setProvider(
            QStringLiteral("EditorTest%1").arg(listId),
            QStringLiteral("Select * From Lists Where List_id=%1 Order By Item_id;").arg(listId));
        // The order fixes the model's column numbers: Item_id is 0, Name_a is 1 and Name_e is 2.
        // Tests that use fixed column numbers depend on it, and tests that call setColumns again
        // replace the whole set.
        editor->setColumns({{QStringLiteral("Item_id"), QStringLiteral("#"), QStringLiteral("#")},
                            {QStringLiteral("Name_a"), QStringLiteral("Arabic name"),
                             QStringLiteral("الاسم العربي")},
                            {QStringLiteral("Name_e"), QStringLiteral("Group name"),
                             QStringLiteral("اسم المجموعة")}});
        editor->setNameFields(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
        // Fills the values a new row starts with, before the user types. The list number is
        // captured by value because the function is called long after this constructor has
        // returned.
        editor->newRowDefaults = [listId](QHash<QString, QVariant>& values) -> Status {
            // The next number is sought within this list only, so the first row added to an empty
            // list gets 1 whatever the other lists hold.
            const Result<QString> next = ClientApp::instance().remote()->RemoteGetNextId(
                QStringLiteral("Lists"), QStringLiteral("Item_id"),
                QStringLiteral("List_id=%1").arg(listId));
            // Without a number the row has no key, so the failure is handed back with its reason
            // instead of default values.
            if (!next) return Status::failure(next.error());
            // List_id has no column on the screen and the query selects by it, so it has to be set
            // here for the stored row to belong to this list.
            values.insert(QStringLiteral("List_id"), listId);
            values.insert(QStringLiteral("Item_id"), *next);
            values.insert(QStringLiteral("Can_Edit"), true);
            values.insert(QStringLiteral("Can_Del"), true);
            return {};
        };
        dialog.form().loaded();
    }
    // What a user's typing into a cell does.
    bool type(int row, const QString& field, const QString& text) {
        // Goes through the model's setData with the default edit role, the call an item view's
        // delegate makes on commit. It returns false when the model refuses the value, which is
        // how the tests see rights and type refusals. The field must be one of the columns now
        // set.
        DataSetModel* model = editor->model();
        return model->setData(model->index(row, model->columnOf(field)), text);
    }
    // Returns what the model gives for one role as text. A role without a value gives an empty
    // string, so "no tooltip" can be compared with QString().
    QString shown(int row, const QString& field, int role = Qt::DisplayRole) {
        DataSetModel* model = editor->model();
        return model->data(model->index(row, model->columnOf(field)), role).toString();
    }
    ScreenDialog dialog;
    TableEditor* editor = nullptr;
};

// Puts rows in the database behind the editor's back. Numbers run from 1 in the order given, so
// {"One", "Two"} becomes items 1 and 2, and %3 fills both name columns with the same text.
void insertRows(ClientApp& app, int listId, const QStringList& englishNames) {
    for (int i = 0; i < englishNames.size(); ++i)
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral(
                "Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, Can_Del) "
                "Values (%1, %2, '%3', '%3', 1, 1)")
                .arg(listId)
                .arg(i + 1)
                .arg(englishNames.at(i))));
}

}  // namespace

// One fixture serves the whole class, so rows of one test could be seen by another. Each test
// therefore keeps to list numbers of its own: 90 to 98 for single tests, and counters from 101,
// 121 and 141 for the data-driven ones. List 4 is the exception, shared by both runs of the
// look-up column test.
class TableEditorTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the tests and runs none of them if it fails, so the fixture's
    // reason is passed on as the failure message.
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
    }

    // Qt Test calls this pair around every test function and again for every data row. Tests leave
    // the language and the rights changed, while later ones count on English messages and the
    // right to add and edit, so they depend on what happens between tests.
    void init() { m_fixture.beginTest(); }
    void cleanup() { m_fixture.endTest(); }

    void addEditAndDeleteAreAppliedAtOnce() {
        ClientApp& app = m_fixture.app();
        ListScreen screen(90);
        TableEditor& editor = *screen.editor;
        QVERIFY(editor.open());
        // The numbers and row positions checked below hold only if the list starts empty.
        QCOMPARE(editor.dataSet().rowCount(), 0);

        // Add: the server numbers the row; the blank Arabic name takes the English one.
        QVERIFY(editor.addRow());
        // Row numbers here are positions from 0, not Item_id values: the row at position 0 gets
        // Item_id 1.
        QCOMPARE(editor.editRow(), 0);
        QVERIFY(editor.isInserted(0));
        QVERIFY(screen.type(0, QStringLiteral("Name_e"), QStringLiteral("Gold")));
        QVERIFY(editor.save());
        // An edit row of -1 means that no row is being edited.
        QCOMPARE(editor.editRow(), -1);
        QVERIFY(!editor.hasUnsavedChanges());
        QCOMPARE(storedList(app, 90), QStringList{QStringLiteral("1=Gold/Gold")});

        // A second row is stored when the user moves to another row.
        QVERIFY(editor.addRow());
        // This time only the Arabic name is typed, so the fill is checked in the other direction.
        QVERIFY(screen.type(1, QStringLiteral("Name_a"), QStringLiteral("فضة")));
        // Changing the current row stores the row in edit as a side effect. No save() is called
        // here, and the outcome is read from editRow() and the database.
        editor.setCurrentRow(0);
        QCOMPARE(editor.editRow(), -1);
        QCOMPARE(storedList(app, 90),
                 (QStringList{QStringLiteral("1=Gold/Gold"), QStringLiteral("2=فضة/فضة")}));

        // Edit of a stored row.
        QVERIFY(screen.type(0, QStringLiteral("Name_a"), QStringLiteral("ذهب")));
        QCOMPARE(editor.editRow(), 0);
        QVERIFY(!editor.isInserted(0));
        QVERIFY(editor.save());
        // Only a blank name is filled: the English side already holds Gold, so changing the Arabic
        // name leaves it alone.
        QCOMPARE(storedList(app, 90).value(0), QStringLiteral("1=ذهب/Gold"));

        // Delete asks first: No keeps the row, Yes deletes it on the server.
        editor.setCurrentRow(1);
        {
            // deleteRow() does not return until its question is answered, so the answer is set up
            // before the call. waitDone() then confirms that the box really came up and was
            // answered.
            ModalDriver driver;
            driver.answerBox(QStringLiteral("No"));
            QVERIFY(!editor.deleteRow());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0),
                     QStringLiteral("The current record will be deleted. Are you sure?"));
        }
        QCOMPARE(storedList(app, 90).size(), 2);
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            QVERIFY(editor.deleteRow());
            QVERIFY(driver.waitDone());
        }
        // The row is gone from the screen and from the server without a save() in between: a
        // delete is applied at once.
        QCOMPARE(editor.dataSet().rowCount(), 1);
        QCOMPARE(storedList(app, 90), QStringList{QStringLiteral("1=ذهب/Gold")});

        // A fresh open shows what the server holds.
        QVERIFY(editor.refresh());
        QCOMPARE(editor.dataSet().rowCount(), 1);
        QCOMPARE(screen.shown(0, QStringLiteral("Name_e")), QStringLiteral("Gold"));
    }

    void keyboardAddTypeAndSave() {
        ListScreen screen(98);
        TableEditor& editor = *screen.editor;
        QVERIFY(editor.open());
        screen.dialog.show();
        screen.dialog.activateWindow();
        // Keyboard focus needs an active window. Without this wait the focusWidget() call below
        // could return null or some other widget.
        QVERIFY(QTest::qWaitForWindowActive(&screen.dialog));
        editor.view()->setFocus();
        // F4 on the grid does what addRow() does: one new row, already in edit.
        QTest::keyClick(editor.view(), Qt::Key_F4);
        QCOMPARE(editor.dataSet().rowCount(), 1);
        QCOMPARE(editor.editRow(), 0);
        // Typing into the English name cell opens its editor; F12 stores what is in the editor.
        editor.view()->setCurrentIndex(
            editor.model()->index(0, editor.model()->columnOf(QStringLiteral("Name_e"))));
        QTest::keyClick(editor.view(), Qt::Key_K);
        // The K key should have opened an editor and moved the focus to it. If the view still had
        // the focus, the remaining keys would go to the grid, so the test stops here in that case.
        QWidget* cellEditor = QApplication::focusWidget();
        QVERIFY(cellEditor && cellEditor != editor.view());
        QTest::keyClicks(cellEditor, QStringLiteral("ey"));
        // F12 is pressed inside the open cell editor, so its text must reach the model before the
        // row is stored. The "k" that opened it plus "ey" gives "key", and the blank Arabic name
        // is filled from it.
        QTest::keyClick(cellEditor, Qt::Key_F12);
        QCOMPARE(editor.editRow(), -1);
        QCOMPARE(storedList(m_fixture.app(), 98), QStringList{QStringLiteral("1=key/key")});
        screen.dialog.hide();
    }

    void blankNameIsFilledFromTheOtherSide_data() {
        QTest::addColumn<QString>("arabic");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("stored");
        QTest::newRow("English only") << QString() << QStringLiteral("Red") << "Red/Red";
        QTest::newRow("Arabic only") << QStringLiteral("أحمر") << QString() << "أحمر/أحمر";
        // Three spaces are really typed into the cell, as the text is not empty, yet they count as
        // blank and give way to Red.
        QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("Red") << "Red/Red";
        // With both sides given, neither overwrites the other.
        QTest::newRow("both given")
            << QStringLiteral("أحمر") << QStringLiteral("Red") << "أحمر/Red";
    }
    void blankNameIsFilledFromTheOtherSide() {
        QFETCH(QString, arabic);
        QFETCH(QString, english);
        QFETCH(QString, stored);
        // The function runs once per data row, so the static counter gives each run a fresh list,
        // 101 to 104. That is why every run can expect its row to be number 1.
        static int listId = 100;
        ++listId;
        ListScreen screen(listId);
        QVERIFY(screen.editor->open());
        QVERIFY(screen.editor->addRow());
        // An empty value means the cell is never touched, which is not the same case as typing
        // blanks into it.
        if (!arabic.isEmpty()) QVERIFY(screen.type(0, QStringLiteral("Name_a"), arabic));
        if (!english.isEmpty()) QVERIFY(screen.type(0, QStringLiteral("Name_e"), english));
        QVERIFY(screen.editor->save());
        QCOMPARE(storedList(m_fixture.app(), listId), QStringList{QStringLiteral("1=") + stored});
    }

    void screenChecksStopStoreAndDelete() {
        ClientApp& app = m_fixture.app();
        ListScreen screen(91);
        TableEditor& editor = *screen.editor;
        int stores = 0;
        // The hook returns 0 to let the row be stored, or the number of a text registered with
        // addText to refuse it and show that text. Here 100 is returned only while both names are
        // null.
        editor.beforeStore = [&](int row, bool inserted) {
            ++stores;
            Q_UNUSED(inserted);
            const bool blank = editor.value(row, QStringLiteral("Name_a")).isNull() &&
                               editor.value(row, QStringLiteral("Name_e")).isNull();
            return blank ? 100 : 0;
        };
        // Refuses every delete with text 101, whichever row is asked about.
        editor.beforeDelete = [](int) { return 101; };
        QVERIFY(editor.open());
        QVERIFY(editor.addRow());
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!editor.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0), QStringLiteral("Incorrect name."));
        }
        // The row stays in edit, nothing reached the server.
        QCOMPARE(editor.editRow(), 0);
        QVERIFY(editor.hasUnsavedChanges());
        QCOMPARE(storedList(app, 91), QStringList());

        // Moving away is refused the same way: the current row goes back to the row in edit.
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // addRow() first has to store the row still in edit, so the same check runs and its
            // message appears again. The row count below shows that no second row was added.
            QVERIFY(!editor.addRow());
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(editor.dataSet().rowCount(), 1);

        QVERIFY(screen.type(0, QStringLiteral("Name_e"), QStringLiteral("Blue")));
        QVERIFY(editor.save());
        QCOMPARE(storedList(app, 91), QStringList{QStringLiteral("1=Blue/Blue")});

        // The delete check keeps the row, on the screen and on the server.
        {
            ModalDriver driver;
            // Two boxes follow one another: the question, then the refusal. The check therefore
            // runs only after the user has said Yes, and its message is the second text, at index
            // 1.
            driver.answerBox(QStringLiteral("Yes"));
            driver.answerBox(QStringLiteral("Ok"));
            editor.setCurrentRow(0);
            QVERIFY(!editor.deleteRow());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(1),
                     QStringLiteral("Can't delete record because it is already used."));
        }
        QCOMPARE(editor.dataSet().rowCount(), 1);
        QCOMPARE(storedList(app, 91), QStringList{QStringLiteral("1=Blue/Blue")});

        // The screen's messages follow the language.
        setAppLanguage(Language::Arabic);
        // The application and the open window each hold a language of their own, so both are
        // switched. The OK button is then looked for by its Arabic caption.
        screen.dialog.form().setLanguage(Language::Arabic);
        QVERIFY(editor.addRow());
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("موافق"));
            QVERIFY(!editor.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts().value(0), QStringLiteral("بيانات الاسم غير صحيحة."));
        }
        // The row was never stored, so cancelling removes it altogether and leaves only the stored
        // row.
        QVERIFY(editor.cancel());
        QCOMPARE(editor.dataSet().rowCount(), 1);
        QVERIFY(!editor.hasUnsavedChanges());
    }

    void rightsRefusalsLeaveTheDataAsItWas_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("rights");  // open|add|edit|delete of Key_List_2
        QTest::addColumn<QString>("message");
        // Each data row withholds exactly the one right its action needs and grants the other
        // three, so a refusal can only come from that right.
        QTest::newRow("add") << "add"
                             << "TRUE|FALSE|TRUE|TRUE"
                             << "Sorry, you are not permitted to add.";
        QTest::newRow("edit") << "edit"
                              << "TRUE|TRUE|FALSE|TRUE"
                              << "Sorry, you are not permitted to edit.";
        QTest::newRow("delete") << "delete"
                                << "TRUE|TRUE|TRUE|FALSE"
                                << "Sorry, you are not permitted to delete.";
    }
    void rightsRefusalsLeaveTheDataAsItWas() {
        QFETCH(QString, action);
        QFETCH(QString, rights);
        QFETCH(QString, message);
        ClientApp& app = m_fixture.app();
        // Each action gets a fresh list, 121 to 123, holding the same two rows.
        static int listId = 120;
        ++listId;
        insertRows(app, listId, {QStringLiteral("One"), QStringLiteral("Two")});
        const QStringList before = storedList(app, listId);
        QCOMPARE(before.size(), 2);

        ListScreen screen(listId);
        TableEditor& editor = *screen.editor;
        QVERIFY(editor.open());
        editor.setCurrentRow(1);
        // The rights change after the editor was opened, so the refusal shows that they are looked
        // up when the action is tried and not remembered from the opening. For "add" the loaded
        // text is "Key_List_2|TRUE|FALSE|TRUE|TRUE".
        QVERIFY(m_fixture.rights().load(kClerkAccount, kScreen + u'|' + rights));
        ModalDriver driver;
        // One answer is enough even for delete: the right is checked before the "Are you sure?"
        // question, so the refusal is the first and only box.
        driver.answerBox(QStringLiteral("Ok"));
        // Starts as true so that an action name matching none of the branches fails the test
        // instead of passing as a refusal.
        bool done = true;
        if (action == QLatin1String("add")) done = editor.addRow();
        if (action == QLatin1String("edit"))
            done = screen.type(1, QStringLiteral("Name_e"), QStringLiteral("Changed"));
        if (action == QLatin1String("delete")) done = editor.deleteRow();
        QVERIFY(!done);
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts().value(0), message);
        QCOMPARE(editor.dataSet().rowCount(), 2);
        QCOMPARE(screen.shown(1, QStringLiteral("Name_e")), QStringLiteral("Two"));
        QVERIFY(!editor.hasUnsavedChanges());
        QCOMPARE(editor.editRow(), -1);
        QCOMPARE(storedList(app, listId), before);
    }

    void rejectedChangeStaysPendingWithItsReason() {
        ClientApp& app = m_fixture.app();
        insertRows(app, 92, {QStringLiteral("First")});
        ListScreen screen(92);
        TableEditor& editor = *screen.editor;
        editor.setCurrentRow(0);
        QVERIFY(editor.open());
        QVERIFY(editor.addRow());
        // The user types a number the list already has: the database refuses the key.
        QVERIFY(screen.type(1, QStringLiteral("Item_id"), QStringLiteral("1")));
        QVERIFY(screen.type(1, QStringLiteral("Name_e"), QStringLiteral("Second")));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!editor.save());
            QVERIFY(driver.waitDone());
            // The wording comes from the database, so only its presence is checked.
            QVERIFY(!driver.texts().value(0).isEmpty());
        }
        const QList<PendingError> errors = editor.dataSet().pendingErrors();
        QCOMPARE(errors.size(), 1);
        // The error carries the row's position in the data set: 1 is the second row, the one just
        // added.
        QCOMPARE(errors.first().row, 1);
        // Shown on the row: its colour and the server's reason; what was typed is kept.
        QCOMPARE(screen.shown(1, QStringLiteral("Name_e"), Qt::ToolTipRole),
                 errors.first().message);
        DataSetModel* model = editor.model();
        QCOMPARE(model->data(model->index(1, 0), Qt::BackgroundRole).value<QColor>(),
                 DataSetModel::errorColor());
        QCOMPARE(screen.shown(1, QStringLiteral("Name_e")), QStringLiteral("Second"));
        // The mark belongs to the rejected row alone, so its neighbour has no tooltip.
        QCOMPARE(screen.shown(0, QStringLiteral("Name_e"), Qt::ToolTipRole), QString());
        QCOMPARE(editor.editRow(), 1);
        QVERIFY(editor.hasUnsavedChanges());
        QCOMPARE(storedList(app, 92), QStringList{QStringLiteral("1=First/First")});

        // Corrected, it is stored and the mark goes.
        QVERIFY(screen.type(1, QStringLiteral("Item_id"), QStringLiteral("5")));
        QVERIFY(editor.save());
        QCOMPARE(screen.shown(1, QStringLiteral("Name_e"), Qt::ToolTipRole), QString());
        QVERIFY(!model->data(model->index(1, 0), Qt::BackgroundRole).isValid());
        QCOMPARE(storedList(app, 92),
                 (QStringList{QStringLiteral("1=First/First"), QStringLiteral("5=Second/Second")}));

        // A rejected edit of a stored row: Cancel brings back the values as read.
        QVERIFY(screen.type(1, QStringLiteral("Item_id"), QStringLiteral("1")));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // Moving to row 0 tries to store row 1 first. The server refuses, so the current row
            // returns to 1 and the row stays in edit.
            editor.setCurrentRow(0);
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(editor.editRow(), 1);
        QCOMPARE(editor.currentRow(), 1);
        // Cancel depends on where the row came from: a stored row gets its old values back, here
        // number 5, whereas a row never stored would disappear.
        QVERIFY(editor.cancel());
        QVERIFY(!editor.hasUnsavedChanges());
        QCOMPARE(screen.shown(1, QStringLiteral("Item_id")), QStringLiteral("5"));
        QCOMPARE(storedList(app, 92).size(), 2);
    }

    void valueOfWrongTypeIsRefused() {
        ListScreen screen(93);
        QVERIFY(screen.editor->open());
        QVERIFY(screen.editor->addRow());
        const QString before = screen.shown(0, QStringLiteral("Item_id"));
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Ok"));
        // Text that is not a number is refused as it is typed, with a message, and the cell keeps
        // the number it had. Nothing is sent to the server for this.
        QVERIFY(!screen.type(0, QStringLiteral("Item_id"), QStringLiteral("abc")));
        QVERIFY(driver.waitDone());
        QCOMPARE(screen.shown(0, QStringLiteral("Item_id")), before);
        QVERIFY(screen.editor->cancel());
        QCOMPARE(screen.editor->dataSet().rowCount(), 0);
    }

    void closingIsRefusedWhileChangesArePending() {
        ListScreen screen(94);
        // Turns on the check that refuses to close with unsaved changes, which this test needs.
        screen.dialog.form().setOptions(FormOption::CheckModified);
        QVERIFY(screen.editor->open());
        screen.dialog.show();
        QVERIFY(screen.editor->addRow());
        QVERIFY(screen.type(0, QStringLiteral("Name_e"), QStringLiteral("Pending")));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            // close() returns false when the window turns the close down. After the save below the
            // same call succeeds, so it was the pending row that held the window open.
            QVERIFY(!screen.dialog.close());
            QVERIFY(driver.waitDone());
            QVERIFY(driver.texts().value(0).contains(
                QStringLiteral("Please save or cancel changes first.")));
        }
        QVERIFY(screen.editor->save());
        QVERIFY(screen.dialog.close());
    }

    void columnsFollowTheLanguage() {
        ClientApp& app = m_fixture.app();
        // The two names differ and Can_Del is 0, so the test can tell which name is shown and
        // whether the box starts unchecked.
        QVERIFY(app.remote()->RemoteExec(QStringLiteral(
            "Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, Can_Del) "
            "Values (95, 1, 'أحمر', 'Red', 1, 0)")));
        ListScreen screen(95);
        TableEditor& editor = *screen.editor;
        // The arguments are the field, the English title, the Arabic title, the read-only flag and
        // the field used instead in an Arabic window. One column thus stands for both name fields.
        DataColumn name(QStringLiteral("Name_e"), QStringLiteral("Name"), QStringLiteral("الاسم"),
                        false, QStringLiteral("Name_a"));
        DataColumn canDelete(QStringLiteral("Can_Del"), QStringLiteral("Can delete"),
                             QStringLiteral("يمكن الإلغاء"));
        canDelete.checkBox = true;
        editor.setColumns(
            {{QStringLiteral("Item_id"), QStringLiteral("#"), QStringLiteral("#"), true},
             name,
             canDelete});
        QVERIFY(editor.open());
        DataSetModel* model = editor.model();
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("Red"));
        // The flag given for Item_id is true, so its cells cannot be edited.
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        const QVariant unchecked = model->data(model->index(0, 2), Qt::CheckStateRole);
        // A valid check state is what makes a view draw a box at all. Unchecked is 0, which an
        // empty value would also convert to, so validity is tested first.
        QVERIFY(unchecked.isValid());
        QCOMPARE(unchecked.toInt(), int(Qt::Unchecked));
        QVERIFY(model->flags(model->index(0, 2)) & Qt::ItemIsUserCheckable);

        // Switching the form's language alone changes titles, shown values and button texts,
        // without opening the data again.
        screen.dialog.form().setLanguage(Language::Arabic);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("الاسم"));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("أحمر"));
        QCOMPARE(editor.addButton()->text(), QStringLiteral("إضافة"));
        // In Arabic the name column edits the Arabic name; a check box cell its flag.
        QVERIFY(model->setData(model->index(0, 1), QStringLiteral("قرمزي")));
        QVERIFY(model->setData(model->index(0, 2), int(Qt::Checked), Qt::CheckStateRole));
        QVERIFY(editor.save());
        // Red is unchanged, which shows that the edit went to Name_a although the column was
        // declared over Name_e.
        QCOMPARE(storedList(app, 95), QStringList{QStringLiteral("1=قرمزي/Red")});
        // storedList() does not read the flags, so the ticked box is checked with a count on the
        // server.
        QCOMPARE(
            app.remote()
                ->RemoteCount(QStringLiteral("Lists"), QStringLiteral("List_id=95 And Can_Del=1"))
                .value(),
            qint64(1));
    }

    void lookupComboInBothLanguages() {
        ClientApp& app = m_fixture.app();
        QVERIFY(app.remote()->RemoteExec(QStringLiteral(
            "Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, Can_Del) "
            "Values (96, 1, 'أحمر', 'Red', 1, 1); "
            "Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, Can_Del) "
            "Values (96, 2, 'أزرق', 'Blue', 1, 1)")));
        ScreenDialog dialog(QStringLiteral("LookupTest"), QString());
        auto* combo = new LookupCombo(&dialog);
        combo->setSource(QStringLiteral("Select * From Lists Where List_id=96 Order By Item_id"),
                         QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                         QStringLiteral("Name_a"));
        dialog.form().loaded();
        QVERIFY(combo->fill());
        QCOMPARE(combo->count(), 2);
        // An item's text is its key, a colon and its name.
        QCOMPARE(combo->itemText(0), QStringLiteral("1: Red"));
        // Filling chooses nothing: "-1" is the key reported while no item is selected.
        QCOMPARE(combo->currentKey(), QStringLiteral("-1"));
        QVERIFY(combo->setCurrentKey(QStringLiteral("2")));
        QCOMPARE(combo->currentText(), QStringLiteral("2: Blue"));

        // The window turns Arabic: the list is filled again with the Arabic names, the choice kept.
        dialog.form().setLanguage(Language::Arabic);
        QCOMPARE(combo->itemText(0), QStringLiteral("1: أحمر"));
        QCOMPARE(combo->currentKey(), QStringLiteral("2"));
        QCOMPARE(combo->currentText(), QStringLiteral("2: أزرق"));
        // A key that is not in the list returns false and also clears the choice: the key goes
        // from 2 to "-1".
        QVERIFY(!combo->setCurrentKey(QStringLiteral("9")));
        QCOMPARE(combo->currentKey(), QStringLiteral("-1"));

        // An Arabic window fills in Arabic from the start; a bad SQL fails with the reason.
        setAppLanguage(Language::Arabic);
        ScreenDialog arabic(QStringLiteral("LookupTestA"), QString());
        auto* second = new LookupCombo(&arabic);
        arabic.form().loaded();
        second->setSource(QStringLiteral("Select * From Lists Where List_id=96 Order By Item_id"),
                          QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                          QStringLiteral("Name_a"));
        QVERIFY(second->fill());
        QCOMPARE(second->itemText(1), QStringLiteral("2: أزرق"));
        second->setSource(QStringLiteral("Select * From NoSuchTable"), QStringLiteral("Item_id"),
                          QStringLiteral("Name_e"), QStringLiteral("Name_a"));
        const Status failed = second->fill();
        QVERIFY(!failed);
        QVERIFY(failed.error().startsWith(QStringLiteral("Error: ")));
        // The failed fill also removes the two items of the earlier one, so no outdated choices
        // are left.
        QCOMPARE(second->count(), 0);
    }

    void selectionDialogAnswersTheChosenKey() {
        ClientApp& app = m_fixture.app();
        insertRows(
            app, 97,
            {QStringLiteral("Apple"), QStringLiteral("Banana"), QStringLiteral("Blueberry")});
        const QString sql = QStringLiteral("Select * From Lists Where List_id=97 Order By Item_id");
        const QList<DataColumn> columns{
            {QStringLiteral("Item_id"), QStringLiteral("#"), QStringLiteral("#")},
            {QStringLiteral("Name_e"), QStringLiteral("Name"), QStringLiteral("الاسم"), false,
             QStringLiteral("Name_a")}};
        {
            SelectionDialog dialog(QStringLiteral("PickTest"));
            dialog.setColumns(columns);
            dialog.setKeyField(QStringLiteral("Item_id"));
            QVERIFY(dialog.open(QStringLiteral("PickTestQ"), sql));
            QCOMPARE(dialog.view()->model()->rowCount(), 3);
            // Opening selects the first row, so there is an answer before the user touches
            // anything.
            QCOMPARE(dialog.selectedKey().toInt(), 1);
            // The filter ignores case: "b" leaves Banana and Blueberry and hides Apple.
            dialog.setFilter(QStringLiteral("b"));
            QCOMPARE(dialog.view()->model()->rowCount(), 2);
            // Apple, key 1, still exists in the data but is filtered out, and a hidden row cannot
            // be selected. Blueberry, key 3, can.
            QVERIFY(!dialog.selectKey(1));
            QVERIFY(dialog.selectKey(3));

            ModalDriver driver;
            // choose() blocks while the dialog is open, so the clicks are handed over beforehand
            // and run against the open dialog.
            driver.then([](QWidget* modal) {
                QCOMPARE(modal->objectName(), QStringLiteral("PickTest"));
                modal->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
            });
            QVariant key;
            QVERIFY(dialog.choose(key));
            QVERIFY(driver.waitDone());
            QCOMPARE(key.toInt(), 3);
        }
        {
            SelectionDialog dialog(QStringLiteral("PickTest"));
            dialog.setColumns(columns);
            dialog.setKeyField(QStringLiteral("Item_id"));
            QVERIFY(dialog.open(QStringLiteral("PickTestQ"), sql));
            ModalDriver driver;
            driver.then([](QWidget* modal) {
                auto* filter = modal->findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
                QTest::keyClicks(filter, QStringLiteral("ban"));
                auto* view = modal->findChild<QTableView*>(QStringLiteral("Grid"));
                QCOMPARE(view->model()->rowCount(), 1);
                // Row 0 of the filtered view is Banana, the second row of the data. The expected
                // key 2 shows that the view's row is mapped back through the filter.
                emit view->doubleClicked(view->model()->index(0, 1));
            });
            QVariant key;
            QVERIFY(dialog.choose(key));
            QVERIFY(driver.waitDone());
            QCOMPARE(key.toInt(), 2);

            // Cancel answers nothing; a filter matching no row leaves nothing to choose.
            ModalDriver cancel;
            cancel.then([](QWidget* modal) {
                auto* filter = modal->findChild<QLineEdit*>(QStringLiteral("FilterEdit"));
                filter->setText(QStringLiteral("zzz"));
                // With no row left to choose, OK does not close the dialog, so Cancel is needed to
                // end it.
                modal->findChild<QPushButton*>(QStringLiteral("OkButton"))->click();
                QVERIFY(modal->isVisible());
                modal->findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
            });
            // Starts from a value no row has, so the check for 42 below shows that a cancelled
            // dialog leaves the caller's variable untouched.
            QVariant none = 42;
            QVERIFY(!dialog.choose(none));
            QVERIFY(cancel.waitDone());
            QCOMPARE(none.toInt(), 42);
        }
    }

    // A look-up column over Table_03's department (list 4): the grid shows the department's
    // name in the window's language and edits the key by choosing a name in the cell's combo box.
    void lookupColumnShowsNamesAndEditsByName_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<int>("firstExt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("choices");
        QTest::addColumn<QString>("chosen");    // the name shown after choosing the next one
        QTest::addColumn<QString>("switched");  // that name once the window changed language
        // Each language has its own pair of extensions, 7101 and 7102 or 7201 and 7202, so the
        // second run does not meet rows left by the first.
        QTest::newRow("English") << Language::English << 7101 << "Department"
                                 << QStringList{QString(), "Sales", "Finance"} << "Finance"
                                 << "المالية";
        QTest::newRow("Arabic") << Language::Arabic << 7201 << "القسم"
                                << QStringList{QString(), "المبيعات", "المالية"} << "المالية"
                                << "Finance";
    }
    void lookupColumnShowsNamesAndEditsByName() {
        QFETCH(Language, language);
        QFETCH(int, firstExt);
        QFETCH(QString, title);
        QFETCH(QStringList, choices);
        QFETCH(QString, chosen);
        QFETCH(QString, switched);
        ClientApp& app = m_fixture.app();
        // Both runs use list 4, so the departments are inserted only when the list is still empty.
        // Inserting the same numbers again would be refused by the database.
        if (app.remote()
                ->RemoteCount(QStringLiteral("Lists"), QStringLiteral("List_id=4"))
                .value() == 0)
            QVERIFY(app.remote()->RemoteExec(QStringLiteral(
                "Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, Can_Del) "
                "Values (4, 1, 'المبيعات', 'Sales', 1, 1); "
                "Insert Into Lists (List_id, Item_id, Name_a, Name_e, Can_Edit, Can_Del) "
                "Values (4, 2, 'المالية', 'Finance', 1, 1)")));
        // The second extension's department is not in the list.
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values (%1, 1, "
                           "'a', 'a'); Insert Into Table_03 (Ext, Dep_id, Name_a, Name_e) Values "
                           "(%2, 9, 'b', 'b')")
                .arg(firstExt)
                .arg(firstExt + 1)));

        setAppLanguage(language);
        ScreenDialog dialog(QStringLiteral("LookupColumnTest"), kScreen);
        auto* editor = new TableEditor(dialog.form(), &dialog);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(editor);
        editor->setProvider(QStringLiteral("LookupColumnTest"),
                            QStringLiteral("Select * From Table_03 Where Ext>=%1 And Ext<=%2 "
                                           "Order By Ext")
                                .arg(firstExt)
                                .arg(firstExt + 1));
        DataColumn department(QStringLiteral("Dep_id"), QStringLiteral("Department"),
                              QStringLiteral("القسم"));
        // Names the look-up's own query, its SQL, the key field matched against Dep_id, and the
        // fields with the English and Arabic names.
        department.lookup = {QStringLiteral("LookupColumnTestQ"),
                             QStringLiteral("Select * From Lists Where List_id=4 Order By Item_id"),
                             QStringLiteral("Item_id"),
                             QStringLiteral("Name_e"),
                             QStringLiteral("Name_a"),
                             0};
        editor->setColumns(
            {{QStringLiteral("Ext"), QStringLiteral("Ext."), QStringLiteral("التحويلة")},
             department});
        dialog.form().loaded();
        QVERIFY(editor->open());
        DataSetModel* model = editor->model();
        const QModelIndex cell = model->index(0, 1);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), title);
        // The display role gives the name and the edit role the key, so department 1 shows as
        // Sales or its Arabic name. Index 0 of the choices is the blank one, hence at(1).
        QCOMPARE(model->data(cell).toString(), choices.at(1));
        QCOMPARE(model->data(cell, Qt::EditRole).toString(), QStringLiteral("1"));
        // A key the list does not hold shows no name; the cell keeps its key.
        QCOMPARE(model->data(model->index(1, 1)).toString(), QString());
        QCOMPARE(model->data(model->index(1, 1), Qt::EditRole).toString(), QStringLiteral("9"));

        // The cell's editor lists the names (after the blank "none" choice) with the row's own
        // chosen; the next name chosen with the keyboard is stored as its key.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        editor->view()->setCurrentIndex(cell);
        editor->view()->edit(cell);
        // The cell's editor exists only while the cell is being edited, so it is looked up by
        // object name after edit().
        auto* combo = editor->view()->findChild<QComboBox*>(QStringLiteral("LookupEditor"));
        QVERIFY(combo);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        QCOMPARE(items, choices);
        QCOMPARE(combo->currentIndex(), 1);
        // Down moves from index 1 to index 2, which is department 2. The choice puts the row into
        // edit straight away, with the combo box still open, and save() stores it from there.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(editor->editRow(), 0);
        QVERIFY(editor->save());
        // Counting on Dep_id=2 shows that the key was written to the table and not the name shown.
        QCOMPARE(app.remote()
                     ->RemoteCount(QStringLiteral("Table_03"),
                                   QStringLiteral("Ext=%1 And Dep_id=2").arg(firstExt))
                     .value(),
                 qint64(1));
        QCOMPARE(model->data(cell).toString(), chosen);

        // The names follow the window's language.
        dialog.form().setLanguage(language == Language::Arabic ? Language::English
                                                               : Language::Arabic);
        QCOMPARE(model->data(cell).toString(), switched);
        dialog.hide();
    }

    void lookupColumnThatCannotBeReadFailsTheOpen_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("keyField");
        QTest::newRow("bad SQL") << "Select * From NoSuchTable"
                                 << "Item_id";
        // Here the SQL itself is valid and only the key field is missing from its result, so the
        // fault shows only when the columns are matched.
        QTest::newRow("unknown key field") << "Select * From Lists Where List_id=2"
                                           << "NoSuchField";
    }
    void lookupColumnThatCannotBeReadFailsTheOpen() {
        QFETCH(QString, sql);
        QFETCH(QString, keyField);
        static int listId = 140;
        ++listId;
        // The list gets one row so that the empty grid checked at the end comes from the failed
        // open and not from an empty list.
        insertRows(m_fixture.app(), listId, {QStringLiteral("Row")});
        ListScreen screen(listId);
        DataColumn item(QStringLiteral("Item_id"), QStringLiteral("#"), QStringLiteral("#"));
        item.lookup = {QStringLiteral("EditorTestBadLookup"),
                       sql,
                       keyField,
                       QStringLiteral("Name_e"),
                       QStringLiteral("Name_a"),
                       {}};
        screen.editor->setColumns({item});
        const Status opened = screen.editor->open();
        QVERIFY(!opened);
        QVERIFY2(opened.error().startsWith(QStringLiteral("Error: ")), qPrintable(opened.error()));
        // The editor's own query would succeed, yet a look-up that cannot be read fails the whole
        // open: the data set stays closed and no rows are shown.
        QVERIFY(!screen.editor->dataSet().isOpen());
        QCOMPARE(screen.editor->model()->rowCount(), 0);
    }

    void cleanupTestCase() { m_fixture.stop(); }

private:
    // Started once in initTestCase() and stopped once in cleanupTestCase(), so the tests in
    // between share the same server and application object.
    LoggedInFixture m_fixture;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::TableEditorTest)
#include "table_editor_test.moc"
