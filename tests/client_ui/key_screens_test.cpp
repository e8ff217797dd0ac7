// The tariff key screens against the real server: the keys of each call type in their tab with
// the price, charge type and group shown by name, the sort orders, the checks before a key is
// stored or deleted, the re-pricing of stored calls, the key groups, the bulk price change and
// its refusal of anything but a number, the captions in both languages, a screen that cannot
// read its data, and a reception on line that prices its next call with the changed key.
#include "ui_test_support.h"

#include "capture_settings_support.h"

#include "client/ui/key_screens.h"
#include "client/ui/lookup_combo.h"
#include "client/ui/main_window.h"
#include "client/ui/reception.h"
#include "client/ui/shell.h"
#include "client/ui/shell_commands.h"
#include "common/money.h"
#include "common/sql_literal.h"

#include <QButtonGroup>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>

namespace quorvane::uitest {

namespace {

// The expected statements in repriceStatementWritesAPlainDecimal_data spell this id out as
// Key_id=17, so a new value here has to be carried over there too.
constexpr int kEgypt = 17;  // seed key: international "20", group 2, price 6
constexpr int kSaudi = 11;  // seed key: international "966", group 1

// A failed lookup comes back as its error text in angle brackets, so the comparison that uses it
// fails and prints the cause instead of an empty string.
QString text(ClientApp& app, const QString& table, const QString& field, const QString& criteria) {
    const Result<QString> v = app.remote()->RemoteLookup(table, field, criteria);
    return v ? *v : QStringLiteral("<") + v.error() + u'>';
}

// Answers -1 when the query fails, which no real row count can be, so a check against an expected
// number of rows fails instead of passing by chance.
qint64 count(ClientApp& app, const QString& table, const QString& criteria) {
    const Result<qint64> n = app.remote()->RemoteCount(table, criteria);
    return n ? *n : -1;
}

// Prices are compared as Money and not as text, so a test need not know how many decimals the
// server writes. The text must parse: there is no fallback value here.
Money money(const QString& text) {
    return Money::parse(text).value();
}

// Every key's price by Key_id.
QHash<int, Money> keyCosts(ClientApp& app) {
    // If the table cannot be read the hash stays empty. priceChangeReachesTheChosenKeysOnly
    // catches that by comparing its size with the rows read before the change.
    ClientDataSet rows;
    QHash<int, Money> out;
    if (!app.remote()->OpenRemoteDataSet(rows, QStringLiteral("KeyTestCosts"),
                                         QStringLiteral("Select * From Table_01")))
        return out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.insert(rows.value(r, QStringLiteral("Key_id")).toInt(),
                   money(rows.value(r, QStringLiteral("Cost")).toString()));
    return out;
}

// Type, group and price of every key, to tell which keys a price change reaches.
struct KeyRow {
    // The type and group start at 0; the bulk price test matches the type against its "RangeType"
    // buttons and the group against the chosen group.
    int type = 0;
    int group = 0;
    Money cost;
};
// Returns an empty hash when the read fails, so a caller has to check for rows before looping over
// them; a loop over nothing would check nothing.
QHash<int, KeyRow> keyRows(ClientApp& app) {
    ClientDataSet rows;
    QHash<int, KeyRow> out;
    if (!app.remote()->OpenRemoteDataSet(rows, QStringLiteral("KeyTestRows"),
                                         QStringLiteral("Select * From Table_01")))
        return out;
    for (int r = 0; r < rows.rowCount(); ++r)
        out.insert(rows.value(r, QStringLiteral("Key_id")).toInt(),
                   {rows.value(r, QStringLiteral("Key_Type")).toInt(),
                    rows.value(r, QStringLiteral("Group_id")).toInt(),
                    money(rows.value(r, QStringLiteral("Cost")).toString())});
    return out;
}

// A key stored directly; answers its Key_id (0 on failure).
int insertKey(ClientApp& app, int type, const QString& code, int group = 0) {
    // The empty criteria make the next number count over the whole table, unlike the groups in
    // Lists, which are numbered within their own list.
    const Result<QString> next =
        app.remote()->RemoteGetNextId(QStringLiteral("Table_01"), QStringLiteral("Key_id"), {});
    if (!next) return 0;
    const int id = next->toInt();
    // Both names are a plain 'k', the price is 1 and the charge type 0. The code goes in through
    // sqlQuote, which brings its own quotes, so %3 stands bare in the statement.
    const Status done = app.remote()->RemoteExec(
        QStringLiteral("Insert Into Table_01 (Key_id, Key_Type, Key_Code, Name_a, Name_e, Cost, "
                       "Cost_Type, Group_id) Values (%1, %2, %3, 'k', 'k', 1, 0, %4)")
            .arg(id)
            .arg(type)
            .arg(sqlQuote(code))
            .arg(group));
    return done ? id : 0;
}

// The tariff, cost and invoice are pasted in as SQL text without quotes. That is how the default
// Null leaves a call without cost or invoice, and why a caller must pass a plain number such as
// "12.5".
bool insertCall(ClientApp& app, int callId, int keyId, const QString& tariff,
                const QString& cost = QStringLiteral("Null"),
                const QString& invoice = QStringLiteral("Null")) {
    // The last three texts go in with one arg call, which fills %3, %4 and %5 in a single pass.
    return bool(app.remote()->RemoteExec(
        QStringLiteral("Insert Into Calls (Call_id, Key_id, Tariff, Tariff_Type, Cost, Invoice_id) "
                       "Values (%1, %2, %3, 0, %4, %5)")
            .arg(callId)
            .arg(keyId)
            .arg(tariff, cost, invoice)));
}

// What a user's typing into a cell does.
bool type(TableEditor& editor, int row, const QString& field, const QVariant& value) {
    // The value goes through the model like an edit in the grid, and the tests then call save() to
    // store it or cancel() to drop it. The result is false when the model does not take the value.
    DataSetModel* model = editor.model();
    return model->setData(model->index(row, model->columnOf(field)), value);
}

// Reads the display text of the cell, such as "6.00" for a price or the group's name for Group_id,
// where editor.value() gives the field's own value.
QString shown(TableEditor& editor, int row, const QString& field) {
    DataSetModel* model = editor.model();
    return model->data(model->index(row, model->columnOf(field))).toString();
}

// Both sides are compared as text, so an int such as kEgypt matches whatever type the field has.
// The answer is -1 when no row matches, and a row number holds only until the rows are read again,
// so tests look it up when they need it.
int rowOf(TableEditor& editor, const QString& field, const QVariant& value) {
    for (int r = 0; r < editor.dataSet().rowCount(); ++r)
        if (editor.value(r, field).toString() == value.toString()) return r;
    return -1;
}

// Lists the titles of the model's columns in order. Fields without a column, such as Key_id and
// Key_Type on the key tabs, do not appear, although editor.value() can read them.
QStringList headers(TableEditor& editor) {
    QStringList out;
    for (int c = 0; c < editor.model()->columnCount(); ++c)
        out << editor.model()->headerData(c, Qt::Horizontal).toString();
    return out;
}

// Looks for any kind of button, so it serves push buttons and radio buttons alike. A QVERIFY2
// failing here marks the test as failed but returns only from this helper, and the test itself
// runs on.
void click(QWidget* screen, const QString& name) {
    auto* button = screen->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    // click() runs the connected code before it returns, including any modal window that code
    // opens. A test that expects a window must therefore set up its ModalDriver before it calls
    // this helper.
    button->click();
}

}  // namespace

// The tests share one logged-in fixture and one main window. Where a window or message box is
// expected, a test first queues the answers in a ModalDriver, then triggers the action, then
// checks with waitDone() that the answers were used. Data written to the server can outlast a
// test, so several tests first set the price they depend on and put it back at the end.
class KeyScreensTest : public QObject {
    Q_OBJECT
private slots:
    // The fixture has to be running before the commands are registered, because they are bound to
    // its app and to the main window, which therefore lives as long as the whole run.
    void initTestCase() {
        QString why;
        QVERIFY2(m_fixture.start(why), qPrintable(why));
        // The commands the screens run (KeyPrices, KeyList1, Rep400) and the reception.
        m_window = std::make_unique<TClientMainForm>();
        registerShellCommands(m_fixture.app(), *m_window);
    }
    void cleanupTestCase() {
        // The window goes first, while the app its commands were registered with is still running.
        m_window.reset();
        m_fixture.stop();
    }
    // Qt Test calls init and cleanup around each data row and not just once per test function, so
    // every row begins and ends with the fixture's own steps.
    void init() { m_fixture.beginTest(); }
    void cleanup() { m_fixture.endTest(); }

    // The command is also the expected objectName of the window it opens, while screenKey is the
    // name under which the user's rights to that screen are kept.
    void commandsOpenTheirScreens_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("screenKey");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("arabic");
        QTest::newRow("keys") << "KeyList1"
                              << "Key_List_1"
                              << "Key Codes & Prices"
                              << "المفاتيح والأسعار";
        QTest::newRow("groups") << "KeyList2"
                                << "Key_List_2"
                                << "Setup International Keys Groups"
                                << "إعداد مجموعات المفاتيح الدولية";
        QTest::newRow("prices") << "KeyPrices"
                                << "Key_Prices"
                                << "Change Key Prices"
                                << "تغيير أسعار المفاتيح";
    }
    void commandsOpenTheirScreens() {
        QFETCH(QString, command);
        QFETCH(QString, screenKey);
        QFETCH(QString, english);
        QFETCH(QString, arabic);
        {
            // Without the "Open" right nothing opens.
            QVERIFY(m_fixture.rights().load(kClerkAccount,
                                            screenKey + QStringLiteral("|FALSE|TRUE|TRUE|TRUE")));
            bool opened = false;
            // This driver is a trap: no window is expected, so nothing waits for it. If one did
            // open it would be noted and closed, and the test would fail at the check below
            // instead of hanging in a modal loop.
            ModalDriver driver;
            driver.then([&](QWidget* modal) {
                opened = true;
                QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
            });
            RunCommand(command);
            QVERIFY(!opened);
            // The rights must be back before the loop below, which expects the same command to
            // open its window.
            m_fixture.rights().restore();
        }
        for (const Language language : {Language::English, Language::Arabic}) {
            setAppLanguage(language);
            QString name;
            QString title;
            // A new driver for each language, since each holds the steps for one window only.
            ModalDriver driver;
            driver.then([&](QWidget* modal) {
                name = modal->objectName();
                title = modal->windowTitle();
                // The window is closed from a timer and not directly, so the driver's step can
                // finish first. The modal window is the timer's context object, so the call is
                // dropped if the window is gone by then.
                QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
            });
            RunCommand(command);
            QVERIFY(driver.waitDone());
            // The window bears its command as objectName; buttonsRunTheirCommands uses the same
            // name to tell which screen a button opened.
            QCOMPARE(name, command);
            // Blanks around the title are not counted as a difference.
            QCOMPARE(title.trimmed(), language == Language::Arabic ? arabic : english);
        }
    }

    // The expected text is the English title of the screen, then "Error:" and the reason, so a
    // user can tell which screen failed to open.
    void aScreenThatCannotReadItsDataStaysClosed_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("keys") << "KeyList1"
                              << "Key Codes & Prices: Error: Not connected to the server.";
        QTest::newRow("groups") << "KeyList2"
                                << "Setup International Keys Groups: Error: Not connected to the "
                                   "server.";
        QTest::newRow("prices") << "KeyPrices"
                                << "Change Key Prices: Error: Not connected to the server.";
    }
    void aScreenThatCannotReadItsDataStaysClosed() {
        QFETCH(QString, command);
        QFETCH(QString, message);
        // The connection is dropped before the command runs, so the failure comes from the
        // screen's first read and not from a screen that is already open.
        m_fixture.app().disconnect();
        {
            ModalDriver driver;
            // The message box holds up RunCommand until it is answered, so the answer has to be
            // queued before the command is run.
            driver.answerBox(QStringLiteral("Ok"));
            RunCommand(command);
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList{message});
        }
        // After the message has been answered, no window may be left open under the command's
        // name.
        QVERIFY(!findOpenWindow(command));
        QString why;
        // The fixture is shared, so the client logs in again here; the next data row and the later
        // tests need a working connection.
        QVERIFY2(m_fixture.client().loginAdmin(why), qPrintable(why));
    }

    // The columns depend on the key type: types 1 and 2 have no price, types 3 and 4 add the price
    // and its charge type, and type 5 adds the group as well. The title of the code column changes
    // too: Phone for types 1 to 3, City Code for 4 and Country Code for 5.
    void eachTabShowsTheKeysOfItsType_data() {
        QTest::addColumn<int>("keyType");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("titles");
        const QStringList names{QStringLiteral("Arabic name"), QStringLiteral("English name")};
        const QStringList price{QStringLiteral("Cost"), QStringLiteral("Cost Type")};
        QTest::newRow("incoming") << 1 << Language::English << "Incoming"
                                  << QStringList{"Phone"} + names;
        QTest::newRow("internal") << 2 << Language::English << "Internal"
                                  << QStringList{"Phone"} + names;
        QTest::newRow("local") << 3 << Language::English << "Local"
                               << QStringList{"Phone"} + names + price;
        QTest::newRow("national") << 4 << Language::English << "National"
                                  << QStringList{"City Code"} + names + price;
        QTest::newRow("international")
            << 5 << Language::English << "International"
            << QStringList{"Country Code"} + names + price + QStringList{"Group"};
        QTest::newRow("national, Arabic")
            << 4 << Language::Arabic << "مباشر"
            << QStringList{"رمز المدينة", "الاسم العربي", "الاسم الإنجليزي", "التكلفة",
                           "نوع التكلفة"};
        QTest::newRow("international, Arabic")
            << 5 << Language::Arabic << "دولي"
            << QStringList{"رمز الدولة", "الاسم العربي", "الاسم الإنجليزي",
                           "التكلفة",    "نوع التكلفة",  "المجموعة"};
    }
    void eachTabShowsTheKeysOfItsType() {
        QFETCH(int, keyType);
        QFETCH(Language, language);
        QFETCH(QString, tab);
        QFETCH(QStringList, titles);
        ClientApp& app = m_fixture.app();
        setAppLanguage(language);
        TKeyList1 screen;
        QVERIFY(screen.load());
        // A freshly loaded screen stands on type 1, the first tab. Tab positions count from 0 and
        // key types from 1, hence the keyType - 1 below.
        QCOMPARE(screen.keyType(), 1);
        QCOMPARE(screen.editor()->providerName(), QStringLiteral("Key_List_1DB"));
        // The user picks the tab.
        screen.tabs()->setCurrentIndex(keyType - 1);
        QCOMPARE(screen.keyType(), keyType);
        QCOMPARE(screen.tabs()->tabText(keyType - 1), tab);
        // Without a chosen sort the rows come in the order of Key_id.
        QCOMPARE(screen.editor()->sql(),
                 QStringLiteral("Select * From Table_01 Where Key_Type=%1 Order By Key_id")
                     .arg(keyType));
        TableEditor& editor = *screen.editor();
        // The row count shows that no key of this type is missing, and the loop that follows shows
        // that no key of another type slipped in.
        QCOMPARE(editor.dataSet().rowCount(),
                 int(count(app, QStringLiteral("Table_01"),
                           QStringLiteral("Key_Type=%1").arg(keyType))));
        for (int r = 0; r < editor.dataSet().rowCount(); ++r)
            QCOMPARE(editor.value(r, QStringLiteral("Key_Type")).toInt(), keyType);
        QCOMPARE(headers(editor), titles);
    }

    void priceChargeTypeAndGroupAreShownByName_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("costType");
        QTest::addColumn<QString>("group");
        QTest::newRow("English") << Language::English << "According to duration"
                                 << "Arab countries \\ Africa \\ Europ \\ Med.";
        QTest::newRow("Arabic") << Language::Arabic << "حسب مدة المكالمة"
                                << "الدول العربية / إفريقيا / أوروبا / المتوسط";
    }
    void priceChargeTypeAndGroupAreShownByName() {
        QFETCH(Language, language);
        QFETCH(QString, costType);
        QFETCH(QString, group);
        ClientApp& app = m_fixture.app();
        // The values are set first so that the expected texts do not depend on what other tests
        // have done to this key's price.
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Update Table_01 Set Cost=6, Cost_Type=0, Group_id=2 Where Key_id=%1")
                .arg(kEgypt)));
        setAppLanguage(language);
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(5));
        TableEditor& editor = *screen.editor();
        const int egypt = rowOf(editor, QStringLiteral("Key_id"), kEgypt);
        QVERIFY(egypt >= 0);
        // The stored 6 is shown with two decimals, while charge type 0 and group 2 appear under
        // their names in the current language.
        QCOMPARE(shown(editor, egypt, QStringLiteral("Cost")), QStringLiteral("6.00"));
        QCOMPARE(shown(editor, egypt, QStringLiteral("Cost_Type")), costType);
        QCOMPARE(shown(editor, egypt, QStringLiteral("Group_id")), group);
    }

    void sortingReadsTheRowsInItsOrder_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::newRow("by Arabic name") << "SortArabic"
                                        << "Name_a";
        QTest::newRow("by English name") << "SortEnglish"
                                         << "Name_e";
        QTest::newRow("by code") << "SortCode"
                                 << "Key_Code";
        QTest::newRow("by group") << "SortGroup"
                                  << "Group_id";
        // "No sort" still orders the rows, by Key_id, so the list does not come in a chance order.
        QTest::newRow("no sort") << "SortNone"
                                 << "Key_id";
    }
    void sortingReadsTheRowsInItsOrder() {
        QFETCH(QString, button);
        QFETCH(QString, field);
        ClientApp& app = m_fixture.app();
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(5));
        // Another order first, so that every row changes the order.
        QVERIFY(screen.setSort(button == u"SortNone" ? TKeyList1::ByCode : TKeyList1::NoSort));
        click(&screen, button);
        QCOMPARE(screen.editor()->sql(),
                 QStringLiteral("Select * From Table_01 Where Key_Type=5 Order By ") + field);
        // The expected order comes from the server through a query of its own. The test thus needs
        // no sorting rules for Arabic or English names that might differ from the database's.
        ClientDataSet ordered;
        QVERIFY(app.remote()->OpenRemoteDataSet(
            ordered, QStringLiteral("KeyTestOrder"),
            QStringLiteral("Select * From Table_01 Where Key_Type=5 Order By ") + field));
        // Only the values of the sort field are compared. Keys with an equal value, such as many
        // keys of one group, may come in any order among themselves, and comparing Key_id would
        // then fail without cause.
        QStringList expected, got;
        for (int r = 0; r < ordered.rowCount(); ++r) expected << ordered.value(r, field).toString();
        for (int r = 0; r < screen.editor()->dataSet().rowCount(); ++r)
            got << screen.editor()->value(r, field).toString();
        QCOMPARE(got, expected);
    }

    void switchingTabsStoresTheRowInEditFirst() {
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.editor()->addRow());
        {
            // The new row has no name: it cannot be stored, the tab stays.
            ModalDriver driver;
            // The message box comes up inside setCurrentIndex, so its answer must be queued before
            // the tab is changed.
            driver.answerBox(QStringLiteral("Ok"));
            screen.tabs()->setCurrentIndex(4);
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList{QStringLiteral("Incorrect name.")});
        }
        // The refused change leaves the tab bar, the key type and the row in edit as they were, so
        // the tab shown and the rows under it still agree.
        QCOMPARE(screen.tabs()->currentIndex(), 0);
        QCOMPARE(screen.keyType(), 1);
        QCOMPARE(screen.editor()->editRow(), 0);
        // Dropping the unfinished row removes what held the tab back, and the same change then
        // succeeds.
        QVERIFY(screen.editor()->cancel());
        screen.tabs()->setCurrentIndex(4);
        QCOMPARE(screen.keyType(), 5);
        QCOMPARE(headers(*screen.editor()).value(0), QStringLiteral("Country Code"));
    }

    // A code has to be unique within its key type and not in the whole table, so "2" is refused
    // for type 4 but accepted for type 5.
    void aNewKeyCodeMustBeNewAmongItsType_data() {
        QTest::addColumn<int>("keyType");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("refused");
        // "2" is a national key of the seed data, not an international one.
        QTest::newRow("national code among national keys") << 4 << "2" << true;
        QTest::newRow("the same code among international keys") << 5 << "2" << false;
        // The quote also shows that the screen's check and its insert both quote the code
        // properly; an unquoted one would break the statement.
        QTest::newRow("a code with a quote") << 3 << "12'3" << false;
        // This row finds the key that the row before it stored, so the two must stay in this order
        // and this one cannot pass when run alone.
        QTest::newRow("that code again") << 3 << "12'3" << true;
    }
    void aNewKeyCodeMustBeNewAmongItsType() {
        QFETCH(int, keyType);
        QFETCH(QString, code);
        QFETCH(bool, refused);
        ClientApp& app = m_fixture.app();
        // The criteria name the type and the code together, the pair that must be unique, so after
        // a successful save they find exactly the new key.
        const QString stored =
            QStringLiteral("Key_Type=%1 And Key_Code=%2").arg(keyType).arg(sqlQuote(code));
        const qint64 before = count(app, QStringLiteral("Table_01"), stored);
        // Read before the row is added, this is the number the new key must get, provided nothing
        // else inserts a key in between.
        const QString nextId =
            app.remote()
                ->RemoteGetNextId(QStringLiteral("Table_01"), QStringLiteral("Key_id"), {})
                .value();
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(keyType));
        TableEditor& editor = *screen.editor();
        QVERIFY(editor.addRow());
        const int row = editor.editRow();
        QVERIFY(type(editor, row, QStringLiteral("Key_Code"), code));
        // Only the English name is typed, which leaves the Arabic name for the screen to fill in;
        // the check at the end of this test depends on that.
        QVERIFY(type(editor, row, QStringLiteral("Name_e"), QStringLiteral("New key")));
        if (refused) {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!editor.save());
            QVERIFY(driver.waitDone());
            QCOMPARE(driver.texts(), QStringList{QStringLiteral("Key code allready exists.")});
            // A refused save keeps the row in edit with what was typed, and the table still has
            // the same number of such keys. The row is then cancelled explicitly.
            QCOMPARE(editor.editRow(), row);
            QCOMPARE(count(app, QStringLiteral("Table_01"), stored), before);
            QVERIFY(editor.cancel());
            return;
        }
        QVERIFY(editor.save());
        QCOMPARE(count(app, QStringLiteral("Table_01"), stored), before + 1);
        // Numbered by the server, of the tab's type, charged by duration; the Arabic name
        // filled from the English one.
        QCOMPARE(text(app, QStringLiteral("Table_01"), QStringLiteral("Key_id"), stored), nextId);
        QCOMPARE(text(app, QStringLiteral("Table_01"), QStringLiteral("Cost_Type"), stored),
                 QStringLiteral("0"));
        QCOMPARE(text(app, QStringLiteral("Table_01"), QStringLiteral("Name_a"), stored),
                 QStringLiteral("New key"));
    }

    // Each row has a code of its own because the saved keys stay in the table, and a repeated code
    // of type 3 would be refused before the price mattered.
    void aNegativePriceIsStoredAsZero_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("negative") << "99101"
                                  << "-1"
                                  << "0";
        QTest::newRow("positive") << "99102"
                                  << "2.5"
                                  << "2.5";
        QTest::newRow("zero") << "99103"
                              << "0"
                              << "0";
    }
    void aNegativePriceIsStoredAsZero() {
        QFETCH(QString, code);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        ClientApp& app = m_fixture.app();
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(3));
        TableEditor& editor = *screen.editor();
        QVERIFY(editor.addRow());
        const int row = editor.editRow();
        QVERIFY(type(editor, row, QStringLiteral("Key_Code"), code));
        QVERIFY(type(editor, row, QStringLiteral("Name_a"), QStringLiteral("مفتاح")));
        QVERIFY(type(editor, row, QStringLiteral("Cost"), typed));
        QVERIFY(editor.save());
        // For the first row the typed -1 must be found on the server as 0. The save is not
        // refused, and no message box is expected.
        QCOMPARE(money(text(app, QStringLiteral("Table_01"), QStringLiteral("Cost"),
                            QStringLiteral("Key_Type=3 And Key_Code='%1'").arg(code))),
                 money(stored));
        // The grid must show the corrected price too: a typed -1 appears as "0.00" after the save,
        // and 2.5 as "2.50".
        QCOMPARE(shown(editor, row, QStringLiteral("Cost")), money(stored).toFixed(2));
    }

    // The button column holds the caption of the message box's button, which is translated as
    // well, so the Arabic row has to answer with the Arabic word.
    void blankNamesAreRefused_data() {
        QTest::addColumn<bool>("groups");
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("key") << false << Language::English << "Ok"
                             << "Incorrect name.";
        QTest::newRow("key, Arabic") << false << Language::Arabic << "موافق"
                                     << "بيانات الاسم غير صحيحة.";
        QTest::newRow("group") << true << Language::English << "Ok"
                               << "Incorrect name.";
    }
    void blankNamesAreRefused() {
        QFETCH(bool, groups);
        QFETCH(Language, language);
        QFETCH(QString, button);
        QFETCH(QString, message);
        setAppLanguage(language);
        // Both screens are held by their common base, which is enough to load and destroy them.
        // The editor is asked for while the concrete type is still known.
        std::unique_ptr<ScreenDialog> screen;
        TableEditor* editor = nullptr;
        if (groups) {
            auto* list = new TKeyList2;
            screen.reset(list);
            editor = list->editor();
        } else {
            auto* list = new TKeyList1;
            screen.reset(list);
            editor = list->editor();
        }
        QVERIFY(screen->load());
        const int rows = editor->dataSet().rowCount();
        QVERIFY(editor->addRow());
        // Three blanks count as no name at all, so neither name can be filled from the other and
        // the save is refused.
        QVERIFY(type(*editor, editor->editRow(), QStringLiteral("Name_e"), QStringLiteral("   ")));
        ModalDriver driver;
        driver.answerBox(button);
        QVERIFY(!editor->save());
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{message});
        QVERIFY(editor->cancel());
        // Reading the rows again makes the count below speak for the stored table and not just for
        // what the grid holds after the cancel.
        QVERIFY(editor->refresh());
        QCOMPARE(editor->dataSet().rowCount(), rows);
    }

    // A price change from 6 to 7 (and a charge type) reaches every stored call of the key,
    // invoiced or not; the invoiced cost and the calls of other keys stay.
    void aChangedPriceRepricesTheStoredCallsOfTheKey() {
        ClientApp& app = m_fixture.app();
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Update Table_01 Set Cost=6, Cost_Type=0 Where Key_id=%1").arg(kEgypt)));
        // A call without cost and invoice, still at the old tariff of 6.
        QVERIFY(insertCall(app, 900101, kEgypt, QStringLiteral("6")));
        // An invoiced call: its cost of 12.5 was set when it was billed and must not move,
        // although its tariff does.
        QVERIFY(insertCall(app, 900102, kEgypt, QStringLiteral("6"), QStringLiteral("12.5"),
                           QStringLiteral("44")));
        // A call of another key, to show that the update is limited to the changed key.
        QVERIFY(insertCall(app, 900103, kSaudi, QStringLiteral("1.5")));
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(5));
        TableEditor& editor = *screen.editor();
        const int egypt = rowOf(editor, QStringLiteral("Key_id"), kEgypt);
        QVERIFY(egypt >= 0);
        QVERIFY(type(editor, egypt, QStringLiteral("Cost"), QStringLiteral("7")));
        QVERIFY(type(editor, egypt, QStringLiteral("Cost_Type"), QStringLiteral("1")));
        QVERIFY(editor.save());
        // Exactly the two calls stored above may match, and every call of this key is re-priced.
        // Calls of this key left behind by another test would raise the count and fail the check.
        QCOMPARE(count(app, QStringLiteral("Calls"),
                       QStringLiteral("Key_id=%1 And Tariff=7 And Tariff_Type=1").arg(kEgypt)),
                 qint64(2));
        // The tariff of this call is now 7, but its invoiced cost is still 12.5.
        QCOMPARE(money(text(app, QStringLiteral("Calls"), QStringLiteral("Cost"),
                            QStringLiteral("Call_id=900102"))),
                 money(QStringLiteral("12.5")));
        QCOMPARE(money(text(app, QStringLiteral("Calls"), QStringLiteral("Tariff"),
                            QStringLiteral("Call_id=900103"))),
                 money(QStringLiteral("1.5")));
        QCOMPARE(shown(editor, egypt, QStringLiteral("Cost_Type")),
                 QStringLiteral("Fixed charge discountable"));
        // Two statements in one call: the test's calls go first, then the key gets back the price
        // and charge type set at the start.
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Delete From Calls Where Call_id In (900101, 900102, 900103); "
                           "Update Table_01 Set Cost=6, Cost_Type=0 Where Key_id=%1")
                .arg(kEgypt)));
    }

    void repriceStatementWritesAPlainDecimal_data() {
        QTest::addColumn<QVariant>("cost");
        QTest::addColumn<QVariant>("costType");
        QTest::addColumn<QString>("sql");
        // Trailing zeros are cut, so "7.0000" is written as 7 and "0.7500" as 0.75.
        QTest::newRow("whole") << QVariant(QStringLiteral("7.0000")) << QVariant(0)
                               << "Update Calls Set Tariff=7, Tariff_type=0 Where Key_id=17";
        QTest::newRow("fraction") << QVariant(QStringLiteral("0.7500")) << QVariant(2)
                                  << "Update Calls Set Tariff=0.75, Tariff_type=2 Where Key_id=17";
        // A key without a price or charge type gives 0 for both, so the statement stays complete
        // instead of ending in an empty assignment.
        QTest::newRow("no price") << QVariant() << QVariant()
                                  << "Update Calls Set Tariff=0, Tariff_type=0 Where Key_id=17";
    }
    void repriceStatementWritesAPlainDecimal() {
        QFETCH(QVariant, cost);
        QFETCH(QVariant, costType);
        QFETCH(QString, sql);
        // repriceSql is static and only builds text, so this test needs neither a screen nor the
        // server.
        QCOMPARE(TKeyList1::repriceSql(kEgypt, cost, costType), sql);
    }

    void aKeyUsedByAStoredCallIsKept() {
        ClientApp& app = m_fixture.app();
        const int key = insertKey(app, 3, QStringLiteral("99201"));
        QVERIFY(key > 0);
        // One stored call is enough to keep the key from being deleted.
        QVERIFY(insertCall(app, 900201, key, QStringLiteral("1")));
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(3));
        TableEditor& editor = *screen.editor();
        editor.setCurrentRow(rowOf(editor, QStringLiteral("Key_id"), key));
        {
            ModalDriver driver;
            // The answers are used in the order the boxes appear: first the question whether to
            // delete, then the refusal. That is why the refusal is looked for at position 1 of the
            // texts.
            driver.answerBox(QStringLiteral("Yes"));
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!editor.deleteRow());
            QVERIFY(driver.waitDone());
            QCOMPARE(
                driver.texts().value(1),
                QStringLiteral("Deleting this record is prohibited because it is already used."));
        }
        // The key must still be both in the grid and in the table, since removing it from the grid
        // alone would mislead the user.
        QVERIFY(rowOf(editor, QStringLiteral("Key_id"), key) >= 0);
        QCOMPARE(count(app, QStringLiteral("Table_01"), QStringLiteral("Key_id=%1").arg(key)), 1);

        // Without the call it goes.
        QVERIFY(app.remote()->RemoteExec(QStringLiteral("Delete From Calls Where Call_id=900201")));
        // The row is looked up and made current again, because deleteRow() works on the current
        // row.
        editor.setCurrentRow(rowOf(editor, QStringLiteral("Key_id"), key));
        {
            // Only one answer is queued this time: after the question no second box may come.
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            QVERIFY(editor.deleteRow());
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(count(app, QStringLiteral("Table_01"), QStringLiteral("Key_id=%1").arg(key)), 0);
    }

    void groupsAreNumberedAndAGroupInUseIsKept() {
        ClientApp& app = m_fixture.app();
        TKeyList2 screen;
        QVERIFY(screen.load());
        TableEditor& editor = *screen.editor();
        // The key groups have no table of their own: they are the items of Lists with List_id=2,
        // so each check on a group here names both List_id and Item_id.
        QCOMPARE(editor.sql(),
                 QStringLiteral("Select * From Lists Where List_id=2 Order By Item_id;"));
        QCOMPARE(headers(editor), (QStringList{"#", "Arabic name", "Group name"}));
        // The next number is counted within list 2, the way the screen is expected to number its
        // groups.
        const int next = app.remote()
                             ->RemoteGetNextId(QStringLiteral("Lists"), QStringLiteral("Item_id"),
                                               QStringLiteral("List_id=2"))
                             .value()
                             .toInt();
        QVERIFY(next > 4);

        // A new group takes the next number; its Arabic name the English one.
        QVERIFY(editor.addRow());
        // The new number is in the row as soon as it is added, before anything is saved.
        QCOMPARE(editor.value(editor.editRow(), QStringLiteral("Item_id")).toInt(), next);
        QVERIFY(type(editor, editor.editRow(), QStringLiteral("Name_e"), QStringLiteral("Used")));
        QVERIFY(editor.save());
        const QString used = QStringLiteral("List_id=2 And Item_id=%1").arg(next);
        QCOMPARE(text(app, QStringLiteral("Lists"), QStringLiteral("Name_a"), used),
                 QStringLiteral("Used"));
        // A group made by the user is stored with Can_Del=1.
        QCOMPARE(count(app, QStringLiteral("Lists"), used + QStringLiteral(" And Can_Del=1")), 1);

        // A number of 0 is replaced by the next one.
        QVERIFY(editor.addRow());
        // A typed 0 is not kept. If next was 5, the first group took 5 and this one is stored as
        // 6.
        QVERIFY(type(editor, editor.editRow(), QStringLiteral("Item_id"), QStringLiteral("0")));
        QVERIFY(type(editor, editor.editRow(), QStringLiteral("Name_a"), QStringLiteral("حرة")));
        QVERIFY(editor.save());
        const QString unused = QStringLiteral("List_id=2 And Item_id=%1").arg(next + 1);
        // The names are filled both ways: here only the Arabic name was typed, and the English one
        // takes it over.
        QCOMPARE(text(app, QStringLiteral("Lists"), QStringLiteral("Name_e"), unused),
                 QStringLiteral("حرة"));
        QCOMPARE(count(app, QStringLiteral("Lists"), QStringLiteral("List_id=2 And Item_id<=0")),
                 0);

        // A group one key uses is kept; the other goes.
        QVERIFY(insertKey(app, 5, QStringLiteral("99301"), next) > 0);
        editor.setCurrentRow(rowOf(editor, QStringLiteral("Item_id"), next));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            driver.answerBox(QStringLiteral("Ok"));
            QVERIFY(!editor.deleteRow());
            QVERIFY(driver.waitDone());
            // The refusal is the second box, after the question whether to delete. Its wording
            // differs from the one for a key in use.
            QCOMPARE(driver.texts().value(1),
                     QStringLiteral("Can't delete record because it is already used."));
        }
        QCOMPARE(count(app, QStringLiteral("Lists"), used), 1);
        editor.setCurrentRow(rowOf(editor, QStringLiteral("Item_id"), next + 1));
        {
            ModalDriver driver;
            driver.answerBox(QStringLiteral("Yes"));
            QVERIFY(editor.deleteRow());
            QVERIFY(driver.waitDone());
        }
        QCOMPARE(count(app, QStringLiteral("Lists"), unused), 0);
    }

    // Either print button opens the same window, Rep400, while each screen also has a button that
    // leads on to another key screen.
    void buttonsRunTheirCommands_data() {
        QTest::addColumn<bool>("groups");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("opens");  // the window it opens
        QTest::newRow("keys: print") << false << "PrintButton"
                                     << "Rep400";
        QTest::newRow("groups: print") << true << "PrintButton"
                                       << "Rep400";
        QTest::newRow("groups: keys") << true << "KeysButton"
                                      << "KeyList1";
        QTest::newRow("keys: prices") << false << "PricesButton"
                                      << "KeyPrices";
    }
    void buttonsRunTheirCommands() {
        QFETCH(bool, groups);
        QFETCH(QString, button);
        QFETCH(QString, opens);
        std::unique_ptr<ScreenDialog> screen;
        if (groups)
            screen = std::make_unique<TKeyList2>();
        else
            screen = std::make_unique<TKeyList1>();
        QVERIFY(screen->load());
        screen->show();
        // The opened window is closed at once. This test only asks which one came up; its content
        // is checked elsewhere.
        ModalDriver driver;
        QString opened;
        driver.then([&](QWidget* modal) {
            opened = modal->objectName();
            QTimer::singleShot(0, modal, [modal] { static_cast<QDialog*>(modal)->reject(); });
        });
        click(screen.get(), button);
        QVERIFY(driver.waitDone());
        QCOMPARE(opened, opens);
        screen->hide();
    }

    // "Prices" changes the prices in its own window; the tab shows them afterwards.
    void pricesReadTheTabAgain() {
        ClientApp& app = m_fixture.app();
        // A known starting price, so that 1.25 more gives the 7.25 expected below.
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Update Table_01 Set Cost=6 Where Key_id=%1").arg(kEgypt)));
        TKeyList1 screen;
        QVERIFY(screen.load());
        QVERIFY(screen.setKeyType(5));
        screen.show();
        ModalDriver driver;
        // This runs while the price window is open on top of the key list. The range is chosen
        // first, since the group list shows only for that range.
        driver.then([](QWidget* modal) {
            click(modal, QStringLiteral("RangeGroup"));
            modal->findChild<LookupCombo*>(QStringLiteral("GroupList"))
                ->setCurrentKey(QStringLiteral("2"));
            click(modal, QStringLiteral("MethodAmount"));
            modal->findChild<QLineEdit*>(QStringLiteral("AmountEdit"))
                ->setText(QStringLiteral("1.25"));
            // OK is clicked from a timer so that this step has returned before the window begins
            // to close.
            QTimer::singleShot(0, modal->findChild<QPushButton*>(QStringLiteral("OkButton")),
                               &QPushButton::click);
        });
        click(&screen, QStringLiteral("PricesButton"));
        QVERIFY(driver.waitDone());
        // Waits, with events running, until the price window is gone, before the grid is read.
        QTRY_VERIFY(!findOpenWindow(QStringLiteral("KeyPrices")));
        TableEditor& editor = *screen.editor();
        // The row is looked up anew because the tab has been read again. Egypt is in group 2, so 6
        // + 1.25 must show as 7.25 without the test calling refresh().
        QCOMPARE(
            shown(editor, rowOf(editor, QStringLiteral("Key_id"), kEgypt), QStringLiteral("Cost")),
            QStringLiteral("7.25"));
        screen.hide();
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Update Table_01 Set Cost=6 Where Key_id=%1").arg(kEgypt)));
    }

    void priceChangeReachesTheChosenKeysOnly_data() {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("typed");
        // A group of 0 means that the row uses no group; only the "RangeGroup" row picks one from
        // the list.
        QTest::newRow("10 percent on international keys") << "RangeType5" << 0 << "MethodPercentage"
                                                          << "10";
        QTest::newRow("an amount on local keys") << "RangeType3" << 0 << "MethodAmount"
                                                 << "2.5";
        // The blanks around the number are deliberate: they must be ignored, and a negative amount
        // must lower the price.
        QTest::newRow("an amount on a group") << "RangeGroup" << 3 << "MethodAmount"
                                              << " -0.5 ";
        QTest::newRow("a percentage on every key") << "RangeAll" << 0 << "MethodPercentage"
                                                   << "-50";
    }
    void priceChangeReachesTheChosenKeysOnly() {
        QFETCH(QString, range);
        QFETCH(int, group);
        QFETCH(QString, method);
        QFETCH(QString, typed);
        ClientApp& app = m_fixture.app();
        // The bulk change differs from an edit in the key list: it touches only the keys. This
        // call is here to show that a stored tariff stays at 1.5.
        QVERIFY(insertCall(app, 900301, kSaudi, QStringLiteral("1.5")));
        // The prices are read fresh for each row, since the rows before this one may have changed
        // the same keys.
        const QHash<int, KeyRow> before = keyRows(app);
        QVERIFY(!before.isEmpty());

        ModalDriver driver;
        driver.then([&](QWidget* modal) {
            click(modal, range);
            // The list gets its value after the range is clicked and only for the group range.
            if (group > 0)
                modal->findChild<LookupCombo*>(QStringLiteral("GroupList"))
                    ->setCurrentKey(QString::number(group));
            click(modal, method);
            const QString box = method == u"MethodAmount" ? QStringLiteral("AmountEdit")
                                                          : QStringLiteral("PercentageEdit");
            modal->findChild<QLineEdit*>(box)->setText(typed);
            QTimer::singleShot(0, modal->findChild<QPushButton*>(QStringLiteral("OkButton")),
                               &QPushButton::click);
        });
        RunCommand(QStringLiteral("KeyPrices"));
        QVERIFY(driver.waitDone());
        QTRY_VERIFY(!findOpenWindow(QStringLiteral("KeyPrices")));

        const Money number = money(typed);
        const QHash<int, Money> after = keyCosts(app);
        // The same number of keys as before: the change may neither add nor lose any, and a failed
        // second read would show up here as an empty result.
        QCOMPARE(after.size(), before.size());
        int changed = 0;
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const KeyRow& key = it.value();
            // Works out from the button's name whether a key is in range. With "RangeType5" a key
            // of type 5 is reached and one of type 3 is not; "RangeGroup" asks for the group,
            // whatever the key's type.
            const bool reached = range == u"RangeAll" ||
                                 (range == u"RangeGroup" && key.group == group) ||
                                 range == QStringLiteral("RangeType%1").arg(key.type);
            // Keys out of range must keep their exact price. Those in range get the amount added
            // or are multiplied: 10 percent turns 6 into 6.6, and -50 percent turns it into 3.
            Money expected = key.cost;
            if (reached)
                expected = method == u"MethodAmount"
                               ? key.cost + number
                               : key.cost.times(1.0L + number.toLongDouble() / 100.0L);
            // A key with a price of 0 stays at 0 under any percentage, so it does not count as
            // changed.
            if (expected != key.cost) ++changed;
            QVERIFY2(after.value(it.key()) == expected,
                     qPrintable(QStringLiteral("key %1: %2, expected %3")
                                    .arg(it.key())
                                    .arg(after.value(it.key()).toString(), expected.toString())));
        }
        // At least one price must really have moved; otherwise the loop above would have proved
        // nothing about the change.
        QVERIFY(changed > 0);
        // Stored calls keep their tariffs.
        QCOMPARE(money(text(app, QStringLiteral("Calls"), QStringLiteral("Tariff"),
                            QStringLiteral("Call_id=900301"))),
                 money(QStringLiteral("1.5")));
        QVERIFY(app.remote()->RemoteExec(QStringLiteral("Delete From Calls Where Call_id=900301")));
    }

    void okRefusesWhatItCannotDo_data() {
        QTest::addColumn<Language>("language");
        // Given as one line of rights in the same form as in commandsOpenTheirScreens.
        QTest::addColumn<QString>("rights");  // of Key_Prices; "" for all
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        // The two messages differ only by method, with examples that show a minus sign and a
        // decimal point are allowed.
        const QString amount =
            QStringLiteral("The amount must be a number only, such as 5 or -0.25.");
        const QString percentage =
            QStringLiteral("The percentage must be a number only, such as 10 or -2.5.");
        QTest::newRow("a statement after the amount") << Language::English << ""
                                                      << "RangeAll"
                                                      << "MethodAmount"
                                                      << "5; Drop Table Calls" << amount;
        QTest::newRow("an exponent") << Language::English << ""
                                     << "RangeType5"
                                     << "MethodAmount"
                                     << "1e3" << amount;
        QTest::newRow("a decimal comma") << Language::English << ""
                                         << "RangeAll"
                                         << "MethodAmount"
                                         << "1,5" << amount;
        QTest::newRow("nothing typed") << Language::English << ""
                                       << "RangeAll"
                                       << "MethodAmount"
                                       << "" << amount;
        QTest::newRow("a quote in the percentage") << Language::English << ""
                                                   << "RangeAll"
                                                   << "MethodPercentage"
                                                   << "10') Or (1=1" << percentage;
        QTest::newRow("a percent sign") << Language::English << ""
                                        << "RangeType1"
                                        << "MethodPercentage"
                                        << "10%" << percentage;
        QTest::newRow("Arabic") << Language::Arabic << ""
                                << "RangeAll"
                                << "MethodAmount"
                                << "خمسة"
                                << "يجب إدخال المبلغ رقماً فقط، مثل 5 أو 0.25- .";
        // The amount of 5 is valid here, so the only thing to object to is the missing group.
        QTest::newRow("a group not chosen") << Language::English << ""
                                            << "RangeGroup"
                                            << "MethodAmount"
                                            << "5"
                                            << "Choose the group.";
        // The window may be opened, but without the Edit right OK changes nothing, although the
        // input is valid.
        QTest::newRow("no Edit right") << Language::English << "Key_Prices|TRUE|TRUE|FALSE|TRUE"
                                       << "RangeAll"
                                       << "MethodAmount"
                                       << "5"
                                       << "Sorry, you are not permitted to edit.";
    }
    void okRefusesWhatItCannotDo() {
        QFETCH(Language, language);
        QFETCH(QString, rights);
        QFETCH(QString, range);
        QFETCH(QString, method);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        ClientApp& app = m_fixture.app();
        // The rights are loaded before the screen is made and shown.
        if (!rights.isEmpty()) QVERIFY(m_fixture.rights().load(kClerkAccount, rights));
        setAppLanguage(language);
        // Taken before OK, these two snapshots show afterwards that a refusal changed no price and
        // removed no call.
        const QHash<int, Money> before = keyCosts(app);
        const qint64 calls = count(app, QStringLiteral("Calls"), {});
        TKeyPrices screen;
        QVERIFY(screen.load());
        screen.show();
        click(&screen, range);
        click(&screen, method);
        // setText puts the text in as it is, without asking a validator of the box, so it is the
        // check behind OK that is tested here.
        screen
            .findChild<QLineEdit*>(method == u"MethodAmount" ? QStringLiteral("AmountEdit")
                                                             : QStringLiteral("PercentageEdit"))
            ->setText(typed);
        ModalDriver driver;
        driver.answerBox(language == Language::Arabic ? QStringLiteral("موافق")
                                                      : QStringLiteral("Ok"));
        click(&screen, QStringLiteral("OkButton"));
        QVERIFY(driver.waitDone());
        QCOMPARE(driver.texts(), QStringList{message});
        // The window stays open after the message, so the user can correct the entry and press OK
        // again.
        QVERIFY(screen.isVisible());
        QCOMPARE(keyCosts(app), before);
        // Had the "Drop Table Calls" part of the first row been run, the count would fail and
        // answer -1 here.
        QCOMPARE(count(app, QStringLiteral("Calls"), {}), calls);
        screen.hide();
    }

    void onlyTheBoxesOfTheChoiceShow() {
        TKeyPrices screen;
        QVERIFY(screen.load());
        const auto visible = [&](const char* name) {
            // The screen is never shown in this test, so isVisible() would be false for every box.
            // isHidden() tells instead whether the box itself has been hidden.
            return !screen.findChild<QWidget*>(QString::fromLatin1(name))->isHidden();
        };
        // A new window starts with every key and a percentage, so neither the amount box nor the
        // group list may show yet.
        QCOMPARE(screen.range(), int(TKeyPrices::AllKeys));
        QCOMPARE(screen.method(), TKeyPrices::Percentage);
        QVERIFY(visible("PercentageEdit"));
        QVERIFY(!visible("AmountEdit"));
        QVERIFY(!visible("GroupList"));
        click(&screen, QStringLiteral("MethodAmount"));
        QVERIFY(!visible("PercentageEdit"));
        QVERIFY(visible("AmountEdit"));
        click(&screen, QStringLiteral("RangeGroup"));
        QVERIFY(visible("GroupList"));
        // The groups of list 2 to choose from.
        auto* groups = screen.findChild<LookupCombo*>(QStringLiteral("GroupList"));
        QVERIFY(groups->count() >= 4);
        // The list shows the number and the name together, as "1: Arabic Gulf Countries", while
        // setCurrentKey in the other tests takes the number alone.
        QCOMPARE(groups->itemText(0), QStringLiteral("1: Arabic Gulf Countries"));
        // Leaving the group range hides the list again.
        click(&screen, QStringLiteral("RangeType4"));
        QVERIFY(!visible("GroupList"));
    }

    // The range is 0 for every key, 1 to 5 for one key type and 6 for a group. The group value is
    // used only with 6.
    void priceChangeStatements_data() {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("percentage");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sql");  // "" when refused
        // A percentage becomes a factor, 1 + 10 / 100 = 1.1, and -10 gives 0.9. The statement
        // multiplies by that one number instead of calculating with the typed text.
        QTest::newRow("10 percent, international")
            << 5 << 0 << true << "10"
            << "Update Table_01 Set Cost = Cost * (1.1) Where Key_Type=5";
        QTest::newRow("-10 percent, incoming")
            << 1 << 0 << true << "-10"
            << "Update Table_01 Set Cost = Cost * (0.9) Where Key_Type=1";
        // The plus sign and the blanks are gone from the statement: the number is written out anew
        // and the typed text is not copied. Without a range there is no Where at all.
        QTest::newRow("amount, every key") << 0 << 0 << false << " +2.5 "
                                           << "Update Table_01 Set Cost = Cost + 2.5";
        // The minus sign stays with the number, so a decrease is written as "Cost + -1".
        QTest::newRow("negative amount, a group")
            << 6 << 3 << false << "-1"
            << "Update Table_01 Set Cost = Cost + -1 Where Group_id=3";
        // The point may stand first or last and leading zeros are allowed, but the statement gets
        // a plain number: .5 becomes 0.5, while 7. and 007 become 7.
        QTest::newRow("leading point") << 2 << 0 << false << ".5"
                                       << "Update Table_01 Set Cost = Cost + 0.5 Where Key_Type=2";
        QTest::newRow("trailing point") << 2 << 0 << false << "7."
                                        << "Update Table_01 Set Cost = Cost + 7 Where Key_Type=2";
        QTest::newRow("leading zeros") << 0 << 0 << false << "007"
                                       << "Update Table_01 Set Cost = Cost + 7";
        // Several of these would pass a common number parser, such as 1e3, inf and nan. Only the
        // digits 0 to 9 with one sign in front and one point are accepted, and there must be at
        // least one digit, so "+", "." and the Arabic digit are refused too.
        for (const char* refused : {"5; Drop Table Calls", "1e3", "1,5", "", "  ", "+", ".", "-.",
                                    "5 5", "0x10", "inf", "nan", "٥", "--5", "5-", "1.2.3"})
            QTest::addRow("refused: \"%s\"", refused) << 0 << 0 << false << refused << "";
    }
    void priceChangeStatements() {
        QFETCH(int, range);
        QFETCH(int, group);
        QFETCH(bool, percentage);
        QFETCH(QString, typed);
        QFETCH(QString, sql);
        const std::optional<QString> made = TKeyPrices::updateSql(
            range, group, percentage ? TKeyPrices::Percentage : TKeyPrices::Amount, typed);
        // A refusal gives no statement at all, which value_or turns into the empty text of the
        // data row.
        QCOMPARE(made.value_or(QString()), sql);
    }

    // A reception on line holds the keys in memory: a price changed in the keys screen applies
    // to its next call.
    void receptionPricesItsNextCallWithTheChangedKey() {
        ClientApp& app = m_fixture.app();
        // The old price is 1.5, so a tariff of 12.5 later can only come from the changed key. The
        // key's calls are deleted because the test waits for exactly one of them.
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Update Table_01 Set Cost=1.5, Cost_Type=0 Where Key_id=%1; Delete "
                           "From Calls Where Key_id=%1")
                .arg(kSaudi)));
        // The test plays the telephone exchange: it listens on a free local port and the reception
        // connects to it. It must listen first, because the setup below needs the port number.
        QTcpServer pbx;
        QVERIFY(pbx.listen(QHostAddress::LocalHost, 0));
        TSetupDataRec& s = app.setup();
        QVERIFY(test::useProfile(s, QStringLiteral("Panasonic KX-TA308")).ok());
        test::tcpClientTo(s, pbx.serverPort());
        // The profile and the port are saved before "GoOnLine" is run, so that the reception
        // starts with them.
        QVERIFY(app.SaveSetupData());
        RunCommand(QStringLiteral("GoOnLine"));
        Reception* reception = Reception::instance();
        QVERIFY(reception && reception->isOnLine());
        // Off line again however the test ends.
        const std::unique_ptr<Reception, void (*)(Reception*)> offLine(reception, [](Reception* r) {
            if (r->isOnLine()) r->pipeline()->goOffLine();
        });
        QTRY_VERIFY_WITH_TIMEOUT(pbx.hasPendingConnections(), 10000);
        // The socket belongs to the server object and is deleted with it, so the test does not
        // delete it.
        QTcpSocket* link = pbx.nextPendingConnection();

        {
            // The key screen is gone again before the call comes in, so the new price cannot
            // depend on the screen being open.
            TKeyList1 screen;
            QVERIFY(screen.load());
            QVERIFY(screen.setKeyType(5));
            TableEditor& editor = *screen.editor();
            const int saudi = rowOf(editor, QStringLiteral("Key_id"), kSaudi);
            QVERIFY(saudi >= 0);
            QVERIFY(type(editor, saudi, QStringLiteral("Cost"), QStringLiteral("12.5")));
            QVERIFY(editor.save());
        }
        // The save only marks the reception's keys as out of date; they are not read again yet.
        // The next call has to bring them up to date.
        QVERIFY(reception->pipeline()->keysStale());

        // One record line as the exchange sends it. The number dialled is 00, then 966, the code
        // of the key just changed, then the rest, so the call belongs to kSaudi.
        link->write(
            "12/13/06  12:30PM 105  01 0096614651111                         "
            "00:15'00\" ....  \r\n");
        link->flush();
        // The call is received and stored while events run, so the table is polled for up to 20
        // seconds. The expected value is a qint64 because QCOMPARE needs both sides of the same
        // type.
        QTRY_COMPARE_WITH_TIMEOUT(
            count(app, QStringLiteral("Calls"), QStringLiteral("Key_id=%1").arg(kSaudi)), qint64(1),
            20000);
        // The stored tariff is the new 12.5 and not the 1.5 that held when the reception went on
        // line.
        QCOMPARE(money(text(app, QStringLiteral("Calls"), QStringLiteral("Tariff"),
                            QStringLiteral("Key_id=%1").arg(kSaudi))),
                 money(QStringLiteral("12.5")));
        // Pricing the call has brought the keys in memory up to date, and the key found there has
        // the new price as well.
        QVERIFY(!reception->pipeline()->keysStale());
        QCOMPARE(reception->pipeline()->keys().findById(kSaudi)->Cost,
                 money(QStringLiteral("12.5")));

        // Going off line by the user's command is part of the test. The deleter above then finds
        // the reception off line and does nothing.
        RunCommand(QStringLiteral("GoOFFLine"));
        QVERIFY(!reception->isOnLine());
        QVERIFY(app.remote()->RemoteExec(
            QStringLiteral("Update Table_01 Set Cost=1.5 Where Key_id=%1; Delete From Calls Where "
                           "Key_id=%1")
                .arg(kSaudi)));
    }

    // Each call hands over a function that makes the screen and not a finished screen, so the
    // helper decides when one is built.
    void screenshots() {
        QVERIFY(saveScreenPictures(QStringLiteral("key_codes_prices"),
                                   [] { return std::make_unique<TKeyList1>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("key_groups"),
                                   [] { return std::make_unique<TKeyList2>(); }));
        QVERIFY(saveScreenPictures(QStringLiteral("key_prices"),
                                   [] { return std::make_unique<TKeyPrices>(); }));
    }

private:
    // Declared before the window and so destroyed after it, the same order that cleanupTestCase
    // keeps.
    LoggedInFixture m_fixture;
    // Empty until initTestCase has started the fixture, since the commands are registered with
    // both together.
    std::unique_ptr<TClientMainForm> m_window;
};

}  // namespace quorvane::uitest

// The test class is defined in a .cpp file, so the code that moc generates for it has to be
// included at the end, where the class is fully known.
QTEST_MAIN(quorvane::uitest::KeyScreensTest)
#include "key_screens_test.moc"
