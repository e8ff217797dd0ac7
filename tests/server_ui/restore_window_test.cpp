// The restore window (offscreen) on a real monthly backup file: the month and year rules and
// their messages, the listing of the sets, the confirmation, a restore that fails and one that
// succeeds, and pictures in both languages.
#include "backup_windows.h"
#include "server_ui_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

namespace quorvane {
namespace {

// Drives a RestoreWindow through its named child widgets over a real backup file in a temporary
// folder. The fixture writes three sets and gives the window a callback that records its arguments
// in restored and returns restoreResult, so the tests choose the outcome and no database is
// replaced. A message box holds up the click that opens it, so answers are queued on a
// ModalAnswers before the click and played by its timer while the box waits. The window must first
// list a month before OK has a set to restore.
std::string str(const QString& text) {
    return text.toStdString();
}

class RestoreWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a
        // half-written file.
        ASSERT_TRUE(dir.isValid());
        folder = dir.path() + QStringLiteral("/BackUp/");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Three sets of December 2026: the window only reads their headers.
        BackupSetHeader h;
        h.kind = ImageKind::SqliteDatabase;
        h.database = QStringLiteral("Quorvane.db");
        for (int day = 14; day <= 16; ++day) {
            h.type = day == 14 ? BackupSetType::Full : BackupSetType::Differential;
            h.finished = QDateTime(QDate(2026, 12, day), QTime(8, 30));
            const QByteArray image = "image of day " + QByteArray::number(day);
            // The full set of day 14 gets an empty last argument; days 15 and 16 both get day 14's
            // bytes, so day 16 builds on the full set and not on day 15.
            ASSERT_TRUE(
                appendBackupSet(file(), h, image, day == 14 ? QByteArray() : "image of day 14")
                    .ok());
        }
    }
    // The name is year and month, 202612, and must agree with the dates written in SetUp for the
    // window to find the sets.
    QString file() const { return folder + QStringLiteral("202612.bak"); }

    std::unique_ptr<RestoreWindow> open(bool rtl = false) {
        // The date is fixed so the results don't depend on the clock. The callback captures this,
        // so a window must not outlive its fixture.
        auto window = std::make_unique<RestoreWindow>(
            folder, QDate(2026, 12, 20), rtl, [this](const QString& f, int position) {
                restored << f + u'#' + QString::number(position);
                return restoreResult;
            });
        // show() returns at once, unlike exec(), so the test can go on and press the buttons
        // itself.
        window->show();
        return window;
    }
    template <class T>
    static T* child(QWidget* window, const char* name) {
        T* w = window->findChild<T*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, which can't be used in a function that returns a value.
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Sets month (0: empty) and year, presses the get-backups button and answers what comes.
    QStringList get(RestoreWindow& window, int month, const QString& year) {
        child<QComboBox>(&window, "Month")->setCurrentIndex(month);
        child<QLineEdit>(&window, "Year")->setText(year);
        // Must exist before the click, which returns only once the boxes are closed. Three closers
        // are more than any case here needs; unused ones go away with the object.
        ModalAnswers answers;
        for (int i = 0; i < 3; ++i) answers.closeBox();
        child<QPushButton>(&window, "GetBackups")->click();
        return answers.texts();
    }
    QStringList listed(RestoreWindow& window) {
        QTableWidget* sets = child<QTableWidget>(&window, "Sets");
        QStringList rows;
        for (int r = 0; r < sets->rowCount(); ++r)
            rows << sets->item(r, 0)->text() + u' ' + sets->item(r, 1)->text() + u' ' +
                        sets->item(r, 2)->text();
        return rows;
    }

    QTemporaryDir dir;
    QString folder;
    QStringList restored;
    // As default-constructed it counts as success; a test sets a failure before pressing OK.
    Status restoreResult;
};

TEST_F(RestoreWindowTest, OpensOnThisMonthAndListsTheSetsOfTheChosenMonth) {
    auto window = open();
    EXPECT_EQ(child<QComboBox>(window.get(), "Month")->currentIndex(), 12);
    EXPECT_EQ(child<QLineEdit>(window.get(), "Year")->text(), QStringLiteral("2026"));

    struct Case {
        const char* name;
        int month;
        const char* year;
        const char* message;  // "" for none
        int rows;
    };
    // All cases share one window. The month with sets comes last, so the earlier zero counts are
    // of a table not yet filled and its rows remain for the check after the loop.
    const Case cases[] = {
        {"no month", 0, "2026", "Invalid month number.", 0},
        {"year before 1420", 12, "1419", "Invalide Year Number.", 0},
        {"year 2100", 12, "2100", "Invalide Year Number.", 0},
        {"a month without a file", 11, "2026", "No backup files at this date.", 0},
        {"the month with sets", 12, "2026", "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList messages = get(*window, c.month, QString::fromLatin1(c.year));
        // An empty message means that no box at all may appear, not a box without text.
        EXPECT_EQ(messages, *c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList{});
        EXPECT_EQ(listed(*window).size(), c.rows);
    }
    EXPECT_EQ(listed(*window), (QStringList{QStringLiteral("1 2026/12/14 08:30:00 Full"),
                                            QStringLiteral("2 2026/12/15 08:30:00 Differential"),
                                            QStringLiteral("3 2026/12/16 08:30:00 Differential")}));
    EXPECT_EQ(window->listedFile(), file());
}

TEST_F(RestoreWindowTest, OkAsksFirstAndRestoresTheChosenSetOnlyOnYes) {
    auto window = open();
    ASSERT_TRUE(get(*window, 12, QStringLiteral("2026")).isEmpty());
    // Rows count from 0 but sets from 1: row 1 is the set of day 15 and reaches the callback as
    // "#2".
    child<QTableWidget>(window.get(), "Sets")->selectRow(1);

    {
        ModalAnswers answers;
        QStringList asked;
        // The step keeps the text itself, since texts() holds only what closeBox steps saw.
        answers.then([&asked](QWidget* modal) {
            asked << static_cast<QMessageBox*>(modal)->text();
            static_cast<QMessageBox*>(modal)->done(QMessageBox::No);
        });
        child<QPushButton>(window.get(), "OkButton")->click();
        EXPECT_EQ(asked, QStringList{QStringLiteral("You will restore the current DB with this DB. "
                                                    "Are you sure?")});
        EXPECT_TRUE(restored.isEmpty());
        EXPECT_TRUE(window->isVisible());
    }
    // A failed restore says so with the reason and the window stays open.
    restoreResult = Status::failure(QStringLiteral("Backup set 2 is damaged"));
    {
        ModalAnswers answers;
        // Steps are used in order: Yes for the question, then closeBox for the failure message.
        // Only the second ends up in texts().
        answers.then(
            [](QWidget* modal) { static_cast<QMessageBox*>(modal)->done(QMessageBox::Yes); });
        answers.closeBox();
        child<QPushButton>(window.get(), "OkButton")->click();
        EXPECT_EQ(answers.texts(),
                  QStringList{QStringLiteral("Restore Failed\nBackup set 2 is damaged")});
        EXPECT_EQ(restored, QStringList{file() + QStringLiteral("#2")});
        EXPECT_TRUE(window->isVisible());
        EXPECT_NE(window->result(), QDialog::Accepted);
    }
    restoreResult = Status();
    // Without this the failed attempt's entry would stay and the list would hold "#2" twice.
    restored.clear();
    {
        ModalAnswers answers;
        answers.then(
            [](QWidget* modal) { static_cast<QMessageBox*>(modal)->done(QMessageBox::Yes); });
        child<QPushButton>(window.get(), "OkButton")->click();
        // Only the question has an answer queued, so a further box after a successful restore
        // would show up here.
        EXPECT_TRUE(answers.unexpected().isEmpty()) << str(answers.unexpected().join(u'|'));
    }
    EXPECT_EQ(restored, QStringList{file() + QStringLiteral("#2")});
    EXPECT_EQ(window->result(), QDialog::Accepted);
}

TEST_F(RestoreWindowTest, PicturesInBothLanguages) {
    const QString shots = QStringLiteral(QUORVANE_SCREENSHOT_DIR);
    QDir().mkpath(shots);
    for (bool rtl : {false, true}) {
        auto window = open(rtl);
        // Lists the sets first so that the picture shows a filled table.
        ASSERT_TRUE(get(*window, 12, QStringLiteral("2026")).isEmpty());
        EXPECT_EQ(window->layoutDirection(), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        if (rtl) {
            EXPECT_EQ(child<QTableWidget>(window.get(), "Sets")->horizontalHeaderItem(0)->text(),
                      QStringLiteral("رقم النسخة"));
        }
        const QString path = shots + QStringLiteral("/server_restore_") +
                             (rtl ? QStringLiteral("ar") : QStringLiteral("en")) +
                             QStringLiteral(".png");
        // grab() paints the widget into a pixmap, so it works without a screen; save() returns
        // false if the file can't be written.
        EXPECT_TRUE(window->grab().save(path)) << str(path);
    }
}

}  // namespace
}  // namespace quorvane
