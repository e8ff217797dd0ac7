// The server's options window (offscreen) on a real SQLite settings database and the stand-in
// hotel database: the stored values shown, the enabling rules, OK, Cancel and Esc, the service
// list of the hotel database, the refusals, the choosers, the PostgreSQL database list, and
// pictures of both pages in both languages.
#include "options_window.h"
#include "server_ui_support.h"

#include "../hotel/hotel_test_support.h"

#include "common/settings_store.h"
#include "common/text_codec.h"
#include "dbadmin/table_script.h"
#include "hotel/hotel_link.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane {

// Operates the options window through its named widgets and compares what it shows with what the
// settings table holds before and after. The fixture copies a prepared settings database for each
// test, a test writes the values it needs with put(), and only then calls open(), because the
// window takes its values when it is built. ModalAnswers has to exist before a click that may
// raise a box, since the click does not return until that box is closed. Results are read back
// from the table, not from the window.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

std::string str(const QString& text) {
    return text.toStdString();
}

// Must stay equal to the value that SetUpTestSuite stores under id 4.
const QString kStoredBackupPath = QStringLiteral("/srv/qv-backups/");

// The window under test and m_store both work through m_data, so what one writes the other reads
// from the same connection. Each test has its own folder, its own settings file and, when it asks
// for one, its own hotel database.
class OptionsWindowTest : public ::testing::Test {
protected:
    // The system's tables and settings rows are made once into a file that each test copies.
    static void SetUpTestSuite() {
        s_template = std::make_unique<QTemporaryDir>();
        const QString name = QStringLiteral("options_window_template");
        {
            // The inner block ends the life of db before removeDatabase() is called; Qt requires
            // that no handle of a connection is left when it is removed.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(s_template->filePath(QStringLiteral("settings.db")));
            if (db.open()) {
                // A throw-away file: no waiting for the disk after each statement.
                QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous=OFF"));
                QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
                SqlDataAccess data(name);
                // Failures are kept as text, because SetUp checks that text and so fails each test
                // with the cause. Once it is set, the later steps are skipped and the first error
                // is preserved.
                s_templateError = createDatabaseObjects(data).error();
                // The numbered rows as a database in use has them, and every other key written.
                SettingsStore store(data, s_template->path() + u'/', SettingsStore::LogWriter());
                const std::pair<int, const char*> rows[] = {
                    {3, "True"}, {4, "/srv/qv-backups/"}, {5, "20260314"}, {6, "37"}};
                // Indexed by setting id, so the three empty names only fill places 0 to 2: id 3
                // finds "DoBackup" and id 6 "BackupCount".
                const char* names[] = {
                    "", "", "", "DoBackup", "BackupPath", "BackupLastDate", "BackupCount"};
                for (const auto& [id, value] : rows)
                    if (s_templateError.isEmpty())
                        s_templateError =
                            store.SaveSetting(id, QLatin1String(names[id]), QLatin1String(value))
                                .error();
                // The loaded record is not used; the call is made for the rows it leaves in the
                // table.
                TSetupDataRec all;
                if (s_templateError.isEmpty())
                    s_templateError = store.LoadSetupData(all, 0, 0).error();
            } else {
                s_templateError = db.lastError().text();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    static void TearDownTestSuite() { s_template.reset(); }

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(s_templateError.isEmpty()) << str(s_templateError);
        // Ends in a slash because file and folder names are appended to it directly.
        m_dataDir = m_dir.path() + u'/';
        const QString file = m_dir.filePath(QStringLiteral("settings.db"));
        // Each test changes its own copy, so the template keeps its first values for the tests
        // that follow.
        ASSERT_TRUE(QFile::copy(s_template->filePath(QStringLiteral("settings.db")), file));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open()) << str(db.lastError().text());
        }
        m_data = std::make_unique<SqlDataAccess>(m_connection);
        m_store = std::make_unique<SettingsStore>(*m_data, m_dataDir, SettingsStore::LogWriter());
    }

    // The order matters: the store uses the data access, which uses the connection by name, and
    // all must be let go before the connection is removed. The false keeps database() from opening
    // it again just to close it.
    void TearDown() override {
        m_store.reset();
        m_data.reset();
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // The window is built but not shown. Tests that check visibility, send keys or take pictures
    // call show() themselves. Each settingsSaved signal raises m_saves, so a count of 0 means that
    // no save was announced.
    std::unique_ptr<OptionsWindow> open(bool rightToLeft = false) {
        auto window = std::make_unique<OptionsWindow>(*m_data, m_dataDir, rightToLeft);
        QObject::connect(window.get(), &OptionsWindow::settingsSaved, [this] { ++m_saves; });
        return window;
    }

    template <class T>
    static T* field(QWidget& window, const char* name) {
        // Widgets are found by object name, so renaming one in the window breaks these tests. The
        // check is not fatal because a function with a return value cannot use ASSERT; it names
        // the missing widget before a caller uses the pointer.
        T* w = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void click(QWidget& window, const char* button) {
        // click() on a disabled button does nothing, so a test has to set the boxes that enable
        // the button first.
        field<QPushButton>(window, button)->click();
    }

    void put(const char* name, const QString& value) {
        ASSERT_TRUE(m_store->WriteSettingValue(QLatin1String(name), value, 0, 0).ok());
    }
    QString stored(const char* name) {
        const Result<DataSet> rows = m_data->openDataSet(
            QString(), QStringLiteral("Select Setting_value From Settings Where "
                                      "Upper(Setting_name)='%1' Order By Setting_id")
                           .arg(QString::fromLatin1(name).toUpper()));
        EXPECT_TRUE(rows.ok()) << str(rows.error());
        return rows && rows->rowCount() > 0 ? rows->value(0, u"Setting_value").toString()
                                            : QStringLiteral("<none>");
    }
    QString storedId(int id) {
        const Result<QVariant> v =
            m_data->DLookup(QStringLiteral("Settings"), QStringLiteral("Setting_value"),
                            QStringLiteral("Setting_id=") + QString::number(id));
        return v && !v->isNull() ? v->toString() : QStringLiteral("<none>");
    }
    // Every row of table Settings.
    std::vector<std::string> table() {
        // Sorted by id, so two calls can be compared directly to show that nothing was added,
        // removed or changed in between.
        const Result<DataSet> rows = m_data->openDataSet(
            QString(), QStringLiteral("Select Setting_id, Setting_name, Setting_value From "
                                      "Settings Order By Setting_id"));
        EXPECT_TRUE(rows.ok()) << str(rows.error());
        std::vector<std::string> out;
        for (const QVariantList& row : rows->rows)
            out.push_back(
                str(row[0].toString() + u'|' + row[1].toString() + u'|' + row[2].toString()));
        return out;
    }

    // A demo stand-in hotel database file (made on first use).
    QString standIn() {
        // The database is made once per test and kept in m_hotel, so later calls return the same
        // path.
        if (!m_hotel) {
            m_hotel = std::make_unique<test::HotelPlace>(SqlBackend::SQLite);
            const Result<QString> made = createHotelStandIn(m_hotel->info(), true);
            EXPECT_TRUE(made.ok()) << str(made.error());
        }
        return m_hotel->info().file;
    }
    // The stored hotel link of a SQLite hotel database file.
    void storeFileLink(const QString& file, int service) {
        // Writes the same five settings that OK stores for a file link, so a window opened
        // afterwards finds the link as if it had been saved earlier.
        put("LinkToLodgerama", QStringLiteral("True"));
        put("IsSQLServere", QStringLiteral("False"));
        put("DataBaseName", file);
        put("ConnStr", formatHotelConnStr(HotelDbKind::SQLite, {}, false, {}, {}, file).value());
        put("Svc_id", QString::number(service));
    }

    QTemporaryDir m_dir;
    QString m_dataDir;
    // Number of settingsSaved signals from the windows opened by this test.
    int m_saves = 0;

private:
    static inline std::unique_ptr<QTemporaryDir> s_template;
    static inline QString s_templateError;
    QString m_connection = QStringLiteral("options_window_settings");
    std::unique_ptr<SqlDataAccess> m_data;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<test::HotelPlace> m_hotel;
};

TEST_F(OptionsWindowTest, OpeningShowsTheStoredBackupValuesAndTheStoredService) {
    storeFileLink(standIn(), 2);
    const auto window = open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Backup options"));
    EXPECT_TRUE(field<QCheckBox>(*window, "DoBackup")->isChecked());
    EXPECT_EQ(field<QLineEdit>(*window, "BackupPath")->text(), kStoredBackupPath);
    EXPECT_EQ(field<QSpinBox>(*window, "BackupCount")->value(), 37);

    EXPECT_TRUE(field<QCheckBox>(*window, "LinkToLodgerama")->isChecked());
    EXPECT_TRUE(field<QRadioButton>(*window, "KindFile")->isChecked());
    EXPECT_EQ(field<QLineEdit>(*window, "HotelFile")->text(), standIn());
    auto* services = field<QComboBox>(*window, "ServiceList");
    ASSERT_EQ(services->count(), 3);
    EXPECT_EQ(services->itemText(0), QStringLiteral("1 - Restaurant"));
    // The item's data is the service id from Svc_id; the text only displays it. An empty
    // HotelStatus below means that reading the services raised no complaint.
    EXPECT_EQ(services->currentData().toInt(), 2);
    EXPECT_EQ(services->currentText(), QStringLiteral("2 - Laundry"));
    EXPECT_TRUE(services->isEnabled());
    EXPECT_EQ(field<QLabel>(*window, "HotelStatus")->text(), QString());
    EXPECT_TRUE(field<QLabel>(*window, "LoadError")->isHidden());
    EXPECT_TRUE(field<QPushButton>(*window, "OkButton")->isEnabled());
}

TEST_F(OptionsWindowTest, OpeningShowsAStoredPostgresLinkThatIsOff) {
    put("LinkToLodgerama", QStringLiteral("False"));
    put("Svc_id", QStringLiteral("3"));
    // The password goes into the connection text encoded. The window has to decode it for its
    // field, which hides it by echo mode.
    put("ConnStr", QStringLiteral("Kind=PostgreSQL;Host=db.hotel.lan;Port=5433;User=lodge;"
                                  "Password=%1;Database=hotel")
                       .arg(*encodePasswordText(u"s3cret")));
    const auto window = open();
    EXPECT_FALSE(field<QCheckBox>(*window, "LinkToLodgerama")->isChecked());
    EXPECT_TRUE(field<QRadioButton>(*window, "KindServer")->isChecked());
    // Host and port share one field, joined by a colon.
    EXPECT_EQ(field<QComboBox>(*window, "ServerName")->currentText(),
              QStringLiteral("db.hotel.lan:5433"));
    EXPECT_TRUE(field<QRadioButton>(*window, "SpecificLogin")->isChecked());
    EXPECT_EQ(field<QLineEdit>(*window, "UserName")->text(), QStringLiteral("lodge"));
    EXPECT_EQ(field<QLineEdit>(*window, "Password")->text(), QStringLiteral("s3cret"));
    EXPECT_EQ(field<QLineEdit>(*window, "Password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field<QComboBox>(*window, "DatabaseName")->currentText(), QStringLiteral("hotel"));
    // The link is off: no hotel database was asked.
    EXPECT_EQ(field<QComboBox>(*window, "ServiceList")->count(), 0);
    // The stored server is still shown while the link is off, but it cannot be edited.
    EXPECT_FALSE(field<QComboBox>(*window, "ServerName")->isEnabled());
}

TEST_F(OptionsWindowTest, FieldsAreEnabledByTheBoxesAndTheKind) {
    // server chooses between the two kinds and integrated between the two logins. A field named in
    // neither list is not checked for that case.
    struct Case {
        const char* label;
        bool backup, link, server, integrated;
        std::vector<const char*> enabled;
        std::vector<const char*> disabled;
    };
    const std::vector<Case> cases = {
        {"backup off, link off",
         false,
         false,
         true,
         false,
         {"DoBackup", "LinkToLodgerama", "OkButton", "CancelButton"},
         {"BackupPath", "BackupPathButton", "BackupCount", "KindServer", "KindFile", "ServerName",
          "UserName", "DatabaseName", "FillDbListButton", "HotelFile", "HotelFileButton",
          "ServiceList", "FillListButton"}},
        {"backup on, PostgreSQL with a login",
         true,
         true,
         true,
         false,
         {"BackupPath", "BackupPathButton", "BackupCount", "KindServer", "KindFile", "ServerName",
          "IntegratedSecurity", "SpecificLogin", "UserName", "Password", "DatabaseName",
          "FillDbListButton", "ServiceList", "FillListButton"},
         {"HotelFile", "HotelFileButton"}},
        {"PostgreSQL with integrated security",
         true,
         true,
         true,
         true,
         {"ServerName", "DatabaseName", "FillDbListButton"},
         {"UserName", "Password", "HotelFile"}},
        {"database file",
         true,
         true,
         false,
         false,
         {"HotelFile", "HotelFileButton", "ServiceList", "FillListButton"},
         {"ServerName", "UserName", "Password", "DatabaseName", "FillDbListButton",
          "IntegratedSecurity"}},
    };
    // One window goes through all the cases in turn, so fields must also change back: BackupPath
    // is disabled in the first case and enabled in the second.
    const auto window = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        field<QCheckBox>(*window, "DoBackup")->setChecked(c.backup);
        field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(c.link);
        // Only the wanted button is checked; the other one of its pair is released by the
        // exclusive group.
        field<QRadioButton>(*window, c.server ? "KindServer" : "KindFile")->setChecked(true);
        field<QRadioButton>(*window, c.integrated ? "IntegratedSecurity" : "SpecificLogin")
            ->setChecked(true);
        for (const char* name : c.enabled)
            EXPECT_TRUE(field<QWidget>(*window, name)->isEnabled()) << name;
        for (const char* name : c.disabled)
            EXPECT_FALSE(field<QWidget>(*window, name)->isEnabled()) << name;
    }
}

TEST_F(OptionsWindowTest, OkSavesTheBackupValuesAndResetsTheLastBackupDate) {
    const auto window = open();
    field<QCheckBox>(*window, "DoBackup")->setChecked(false);
    field<QLineEdit>(*window, "BackupPath")->setText(QStringLiteral("/mnt/nas/qv/"));
    field<QSpinBox>(*window, "BackupCount")->setValue(5);
    // Nothing is queued, so a message box raised by the click would turn up in unexpected().
    ModalAnswers answers;
    click(*window, "OkButton");
    EXPECT_EQ(answers.unexpected(), QStringList());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(m_saves, 1);
    EXPECT_EQ(storedId(3), QStringLiteral("False"));
    EXPECT_EQ(storedId(4), QStringLiteral("/mnt/nas/qv/"));
    // The stored date was 20260314; a save with OK sets it back to 0.
    EXPECT_EQ(storedId(5), QStringLiteral("0"));
    EXPECT_EQ(storedId(6), QStringLiteral("5"));
    EXPECT_EQ(stored("LinkToLodgerama"), QStringLiteral("False"));
}

// OK on the values as shown changes no stored value but setting 5, whatever the count.
TEST_F(OptionsWindowTest, OkWithUnchangedFieldsLeavesTheStoredValues) {
    // The counts include 0 and 1500 to show that the spin box does not force a stored number into
    // a narrower range, which OK would then write back.
    for (const char* count : {"37", "0", "1500"}) {
        SCOPED_TRACE(count);
        put("BackupCount", QLatin1String(count));
        // OK in the previous pass left 0 here, so the date has to be set again for each count.
        put("BackupLastDate", QStringLiteral("20260314"));
        const auto window = open();
        // Taken after opening, so the comparison covers just what OK does.
        const std::vector<std::string> before = table();
        ModalAnswers answers;
        click(*window, "OkButton");
        EXPECT_EQ(answers.unexpected(), QStringList());
        EXPECT_EQ(window->result(), QDialog::Accepted);
        EXPECT_EQ(stored("BackupCount"), QLatin1String(count));
        EXPECT_EQ(storedId(5), QStringLiteral("0"));
        // Puts back the one value that OK is expected to change, which lets the whole table be
        // compared with the earlier state.
        put("BackupLastDate", QStringLiteral("20260314"));
        EXPECT_EQ(table(), before);
    }
}

TEST_F(OptionsWindowTest, CancelAndEscapeSaveNothing) {
    // The second pass uses the same database as the first, so anything saved by Cancel would still
    // be there for Esc.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Esc" : "Cancel");
        const auto window = open();
        // The window has to be on screen for the key press, and so that isVisible() below can show
        // that it closed.
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const std::vector<std::string> before = table();
        ModalAnswers answers;
        field<QCheckBox>(*window, "DoBackup")->setChecked(false);
        field<QLineEdit>(*window, "BackupPath")->setText(QStringLiteral("/elsewhere/"));
        field<QSpinBox>(*window, "BackupCount")->setValue(2);
        field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
        field<QRadioButton>(*window, "KindFile")->setChecked(true);
        field<QLineEdit>(*window, "HotelFile")->setText(standIn());
        // The list is filled and a service chosen, so the input is complete and OK would have
        // accepted it; the unchanged table is then due to Cancel or Esc alone.
        click(*window, "FillListButton");
        field<QComboBox>(*window, "ServiceList")->setCurrentIndex(0);
        if (escape)
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            click(*window, "CancelButton");
        EXPECT_EQ(answers.unexpected(), QStringList());
        EXPECT_EQ(window->result(), QDialog::Rejected);
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(m_saves, 0);
        EXPECT_EQ(table(), before);
        EXPECT_EQ(storedId(5), QStringLiteral("20260314"));
    }
}

TEST_F(OptionsWindowTest, LinkOnWithoutAServiceIsRefusedAndTheWindowStays) {
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        const auto window = open(arabic);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const std::vector<std::string> before = table();
        field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
        field<QRadioButton>(*window, "KindFile")->setChecked(true);
        field<QLineEdit>(*window, "HotelFile")->setText(standIn());
        ModalAnswers answers;
        // Queued before the click, because the box runs its own event loop and the click returns
        // only after the box has been closed.
        answers.closeBox();
        click(*window, "OkButton");
        EXPECT_TRUE(answers.done());
        EXPECT_EQ(answers.texts().value(0), arabic ? QStringLiteral("يجب اختيار الخدمة")
                                                   : QStringLiteral("You must Select service id"));
        EXPECT_TRUE(window->isVisible());
        // 0 is also the value of QDialog::Rejected, so it takes the visibility check above to show
        // that the window is still open.
        EXPECT_EQ(window->result(), 0);
        // The refusal brings the page with the missing choice to the front.
        EXPECT_EQ(field<QTabWidget>(*window, "Pages")->currentWidget()->objectName(),
                  QStringLiteral("HotelPage"));
        EXPECT_EQ(m_saves, 0);
        EXPECT_EQ(table(), before);
        window->reject();
    }
}

TEST_F(OptionsWindowTest, FillListOnTheStandInThenOkStoresTheConnectionAndTheService) {
    const auto window = open();
    field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
    field<QRadioButton>(*window, "KindFile")->setChecked(true);
    field<QLineEdit>(*window, "HotelFile")->setText(standIn());
    ModalAnswers answers;
    click(*window, "FillListButton");
    auto* services = field<QComboBox>(*window, "ServiceList");
    ASSERT_EQ(services->count(), 3);
    // A freshly read list has nothing chosen, so a service cannot be stored by accident; the user
    // has to pick one.
    EXPECT_EQ(services->currentIndex(), -1);
    QStringList texts;
    for (int i = 0; i < services->count(); ++i) texts << services->itemText(i);
    EXPECT_EQ(texts, QStringList({QStringLiteral("1 - Restaurant"), QStringLiteral("2 - Laundry"),
                                  QStringLiteral("3 - Telephone")}));
    // Looks the item up by its id: service 3 stands at index 2.
    services->setCurrentIndex(services->findData(3));
    click(*window, "OkButton");
    EXPECT_EQ(answers.unexpected(), QStringList());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(m_saves, 1);

    EXPECT_EQ(stored("LinkToLodgerama"), QStringLiteral("True"));
    EXPECT_EQ(stored("Svc_id"), QStringLiteral("3"));
    EXPECT_EQ(stored("IsSQLServere"), QStringLiteral("False"));
    EXPECT_EQ(stored("DataBaseName"), standIn());
    // The connection text is parsed, not compared as a string, so the test depends on its content
    // and not on how it is laid out.
    const Result<HotelConnectionInfo> info = parseHotelConnStr(stored("ConnStr"));
    ASSERT_TRUE(info.ok()) << str(info.error());
    EXPECT_EQ(info->kind, HotelDbKind::SQLite);
    EXPECT_EQ(info->file, standIn());
    // The stored link is usable as the server's hotel link reads it.
    HotelLinkSettings settings;
    // Builds the link settings from the stored texts alone. The link then has to open the database
    // with them, which would show a value that was saved in a form the link cannot use.
    settings.linkOn = stored("LinkToLodgerama") == u"True";
    settings.serviceId = stored("Svc_id").toInt();
    settings.connStr = stored("ConnStr");
    HotelLink link([&](int) { return settings; });
    EXPECT_TRUE(link.LinkToLodgeramaOk(0)) << str(link.lastError());
}

TEST_F(OptionsWindowTest, FillListWithoutADatabaseNameAsksForOne) {
    for (const char* kind : {"KindServer", "KindFile"})
        for (const bool arabic : {false, true}) {
            SCOPED_TRACE(std::string(kind) + (arabic ? " Arabic" : " English"));
            const auto window = open(arabic);
            field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
            field<QRadioButton>(*window, kind)->setChecked(true);
            // With a server named, the database name is what is still missing for KindServer; for
            // KindFile it is the file.
            field<QComboBox>(*window, "ServerName")->setCurrentText(QStringLiteral("localhost"));
            ModalAnswers answers;
            answers.closeBox();
            click(*window, "FillListButton");
            EXPECT_TRUE(answers.done());
            EXPECT_EQ(answers.texts().value(0), arabic
                                                    ? QStringLiteral("اختر اسم قاعدة البيانات اولا")
                                                    : QStringLiteral("Select Hotel DB Name"));
            EXPECT_EQ(field<QComboBox>(*window, "ServiceList")->count(), 0);
        }
}

TEST_F(OptionsWindowTest, AHotelDatabaseThatCannotBeOpenedLeavesTheListEmptyAndDisabled) {
    const auto window = open();
    field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
    field<QRadioButton>(*window, "KindFile")->setChecked(true);
    // First a list that was read, then a file that is not there.
    field<QLineEdit>(*window, "HotelFile")->setText(standIn());
    click(*window, "FillListButton");
    auto* services = field<QComboBox>(*window, "ServiceList");
    ASSERT_EQ(services->count(), 3);
    // A service is chosen before the file changes, so the failed read has to drop a real choice
    // and not just an empty one.
    services->setCurrentIndex(0);
    const QString missing = m_dir.filePath(QStringLiteral("no-such-hotel.db"));
    field<QLineEdit>(*window, "HotelFile")->setText(missing);
    ModalAnswers answers;
    // Two boxes are expected in this order: the failed read of the list, then the refusal by OK.
    // They are found below as texts 0 and 1.
    answers.closeBox();
    answers.closeBox();
    click(*window, "FillListButton");
    EXPECT_NE(str(answers.texts().value(0)).find("no-such-hotel.db"), std::string::npos)
        << str(answers.texts().value(0));
    EXPECT_EQ(services->count(), 0);
    EXPECT_FALSE(services->isEnabled());
    // SQLite can create a file that it is asked to open, so a wrong path must not leave an empty
    // database behind.
    EXPECT_FALSE(QFileInfo::exists(missing));
    click(*window, "OkButton");
    // Because the earlier choice went with the list, OK finds no service and refuses.
    EXPECT_EQ(answers.texts().value(1), QStringLiteral("You must Select service id"));
    EXPECT_EQ(m_saves, 0);
}

// The hotel database is away when the window opens: the page says why, the stored service stays
// chosen and OK keeps it.
TEST_F(OptionsWindowTest, OpeningWithTheHotelDatabaseAwayKeepsTheStoredService) {
    const QString missing = m_dir.filePath(QStringLiteral("gone.db"));
    storeFileLink(missing, 3);
    const std::string before = str(stored("ConnStr"));
    // Set up before open(), so a box raised while the window is being built would be reported as
    // well. The failure belongs in HotelStatus, not in a box.
    ModalAnswers answers;
    const auto window = open();
    EXPECT_NE(str(field<QLabel>(*window, "HotelStatus")->text()).find("gone.db"),
              std::string::npos);
    auto* services = field<QComboBox>(*window, "ServiceList");
    // The list could not be read, so its single item is made from the stored id 3. It is disabled
    // but still current, and that is how OK gets the service to store.
    EXPECT_EQ(services->count(), 1);
    EXPECT_EQ(services->currentData().toInt(), 3);
    EXPECT_FALSE(services->isEnabled());
    click(*window, "OkButton");
    EXPECT_EQ(answers.unexpected(), QStringList());
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(stored("Svc_id"), QStringLiteral("3"));
    // The connection text must come back exactly the same, even though its database could not be
    // reached.
    EXPECT_EQ(str(stored("ConnStr")), before);
    EXPECT_EQ(stored("LinkToLodgerama"), QStringLiteral("True"));
}

TEST_F(OptionsWindowTest, AStoredValueThatCannotBeReadIsNamedAndNothingCanBeSaved) {
    // A text that is no number cannot be shown in the spin box.
    put("BackupCount", QStringLiteral("many"));
    const auto window = open();
    auto* error = field<QLabel>(*window, "LoadError");
    EXPECT_FALSE(error->isHidden());
    EXPECT_NE(str(error->text()).find("BackupCount"), std::string::npos) << str(error->text());
    // With OK disabled, a number shown in place of the unreadable text cannot overwrite it.
    EXPECT_FALSE(field<QPushButton>(*window, "OkButton")->isEnabled());
    EXPECT_EQ(stored("BackupCount"), QStringLiteral("many"));
}

TEST_F(OptionsWindowTest, TheChoosersFillThePathAndTheFile) {
    const auto window = open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString folder = m_dir.filePath(QStringLiteral("backups"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ModalAnswers answers;
    QString startedIn;
    // The callback runs while the click below is still waiting inside the chooser. An ASSERT in it
    // leaves the callback, not the test.
    answers.then([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        chooser->setDirectory(folder);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so
        // through the base pointer it still runs the chooser's own version.
        static_cast<QDialog*>(chooser)->accept();  // QFileDialog::accept, as its Open button
    });
    click(*window, "BackupPathButton");
    // The chooser gives the folder without a final slash, and the window adds one, as in the
    // stored paths.
    EXPECT_EQ(field<QLineEdit>(*window, "BackupPath")->text(), folder + u'/');

    // The hotel file chooser starts in the data folder's "Data/".
    ASSERT_TRUE(QDir().mkpath(m_dataDir + QStringLiteral("Data")));
    // The file button works only with the link on and the file kind chosen.
    field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
    field<QRadioButton>(*window, "KindFile")->setChecked(true);
    const QString file = standIn();
    answers.then([&](QWidget* modal) {
        auto* chooser = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(chooser, nullptr);
        // Read before selectFile(), which may move the chooser to the folder of the selected file.
        startedIn = chooser->directory().absolutePath();
        chooser->selectFile(file);
        static_cast<QDialog*>(chooser)->accept();  // QFileDialog::accept, as its Open button
    });
    click(*window, "HotelFileButton");
    EXPECT_EQ(startedIn, QDir(m_dataDir + QStringLiteral("Data")).absolutePath());
    EXPECT_EQ(field<QLineEdit>(*window, "HotelFile")->text(), file);
    EXPECT_EQ(answers.unexpected(), QStringList());
    window->reject();
}

// With the PostgreSQL test server: "Fill DB List" lists its databases, then the services of the
// stand-in chosen from it, and OK stores a connection text whose password is encoded.
TEST_F(OptionsWindowTest, FillDbListListsThePostgresDatabases) {
    test::HotelPlace place(SqlBackend::PostgreSQL);
    if (!place.skipReason().isEmpty()) GTEST_SKIP() << str(place.skipReason());
    ASSERT_TRUE(place.error().isEmpty()) << str(place.error());
    ASSERT_TRUE(createHotelStandIn(place.info(), true).ok());
    const HotelConnectionInfo& pg = place.info();
    // A server that needs no password gets an invented one. It must not be empty: the search of
    // the stored rows below would find an empty string in every row.
    const QString password = pg.password.isEmpty() ? QStringLiteral("s3cret-pw") : pg.password;

    const auto window = open();
    field<QCheckBox>(*window, "LinkToLodgerama")->setChecked(true);
    field<QRadioButton>(*window, "KindServer")->setChecked(true);
    // An IPv6 address contains colons itself, so it goes into brackets before the port is added:
    // host ::1 with port 5433 becomes [::1]:5433. Port 0 means that none is given.
    const QString server = (pg.host.contains(u':') ? u'[' + pg.host + u']' : pg.host) +
                           (pg.port != 0 ? u':' + QString::number(pg.port) : QString());
    field<QComboBox>(*window, "ServerName")->setCurrentText(server);
    field<QRadioButton>(*window, "SpecificLogin")->setChecked(true);
    field<QLineEdit>(*window, "UserName")->setText(pg.user);
    field<QLineEdit>(*window, "Password")->setText(password);
    ModalAnswers answers;
    click(*window, "FillDbListButton");
    auto* databases = field<QComboBox>(*window, "DatabaseName");
    QStringList names;
    for (int i = 0; i < databases->count(); ++i) names << databases->itemText(i);
    EXPECT_TRUE(names.contains(pg.database)) << str(names.join(u' '));
    EXPECT_TRUE(names.contains(QStringLiteral("postgres"))) << str(names.join(u' '));
    // template0 takes no connections on a standard PostgreSQL server, so it would be no use in the
    // list.
    EXPECT_FALSE(names.contains(QStringLiteral("template0")));

    databases->setCurrentIndex(databases->findText(pg.database));
    click(*window, "FillListButton");
    auto* services = field<QComboBox>(*window, "ServiceList");
    ASSERT_EQ(services->count(), 3);
    services->setCurrentIndex(services->findData(3));
    click(*window, "OkButton");
    EXPECT_EQ(answers.unexpected(), QStringList());
    EXPECT_EQ(window->result(), QDialog::Accepted);

    const Result<HotelConnectionInfo> info = parseHotelConnStr(stored("ConnStr"));
    ASSERT_TRUE(info.ok()) << str(info.error());
    EXPECT_EQ(info->kind, HotelDbKind::PostgreSQL);
    EXPECT_EQ(info->host, pg.host);
    EXPECT_EQ(info->port, pg.port);
    EXPECT_EQ(info->user, pg.user);
    EXPECT_EQ(info->password, password);
    EXPECT_EQ(info->database, pg.database);
    EXPECT_EQ(stored("Svc_id"), QStringLiteral("3"));
    EXPECT_EQ(stored("IsSQLServere"), QStringLiteral("True"));
    // Looks for the plain password in every stored row, not just in ConnStr, so a copy under
    // another key would be found too.
    for (const std::string& row : table())
        EXPECT_EQ(row.find(str(password)), std::string::npos) << row;
    // A server that does not answer: the driver's text in an error box, the list unchanged.
    field<QComboBox>(*window, "ServerName")
        ->setCurrentText(QStringLiteral("127.0.0.1:%1").arg(test::closedLoopbackPort()));
    // The window was accepted above, but the object is still there and its fields and buttons
    // still work. The box is expected to carry some text, and the names read earlier stay in the
    // list.
    answers.closeBox();
    click(*window, "FillDbListButton");
    EXPECT_FALSE(answers.texts().value(0).isEmpty());
    EXPECT_EQ(databases->count(), names.size());
}

// Pictures of both pages in both languages, for a person to look at: Arabic runs right to left.
TEST_F(OptionsWindowTest, PicturesOfBothPagesInBothLanguages) {
    storeFileLink(standIn(), 3);
    // The folder is fixed when the tests are built; running them again replaces the pictures of
    // the same name.
    const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    for (const bool arabic : {false, true}) {
        const auto window = open(arabic);
        EXPECT_EQ(window->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        auto* pages = field<QTabWidget>(*window, "Pages");
        EXPECT_EQ(pages->tabText(0), arabic ? QStringLiteral("خيارات النسخ الاحتياطية")
                                            : QStringLiteral("Backup options"));
        EXPECT_EQ(pages->tabText(1), arabic ? QStringLiteral("خيارات الربط بنظام الفنادق")
                                            : QStringLiteral("Lodgerama link options"));
        // The service name follows the language as well, while the id in front of it stays the
        // same.
        EXPECT_EQ(field<QComboBox>(*window, "ServiceList")->currentText(),
                  arabic ? QStringLiteral("3 - هاتف") : QStringLiteral("3 - Telephone"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (const char* page : {"BackupPage", "HotelPage"}) {
            pages->setCurrentWidget(field<QWidget>(*window, page));
            // Runs the event loop for a moment so that the newly chosen page is laid out and
            // painted before it is grabbed.
            QTest::qWait(50);
            // The page name is put in lower case, which gives for example
            // server_options_backuppage_ar.png.
            const QString path =
                dir + QStringLiteral("/server_options_%1_%2.png")
                          .arg(QString::fromLatin1(page).toLower(),
                               arabic ? QStringLiteral("ar") : QStringLiteral("en"));
            EXPECT_TRUE(window->grab().save(path)) << str(path);
        }
        window->reject();
    }
}

}  // namespace
}  // namespace quorvane
