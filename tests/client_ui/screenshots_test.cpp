// Pictures of the main window and the login screen in English and Arabic, written as PNG files
// for looking at (not compared).
#include "client/ui/login_screen.h"
#include "client/ui/main_window.h"
#include "ui_test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QPixmap>

namespace quorvane::uitest {

// Renders two windows in each language and saves every picture under a name made of the window and
// the language suffix, giving four files. The only checks are that a picture is not empty and that
// it was written. Both data rows share the one ClientApp and its temporary settings folder. The
// language is set before the windows are built and put back to English after the last picture.
class ScreenshotsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(QDir().mkpath(QStringLiteral(QUORVANE_SCREENSHOT_DIR)));
        QVERIFY(m_dir.isValid());
        m_app = std::make_unique<ClientApp>(m_dir.path());
        QVERIFY(m_app->settings().setLastUserName(kAdminUser));
        m_app->setup().GRowCount = 31;
    }

    void pictures_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("English") << Language::English << "en";
        QTest::newRow("Arabic") << Language::Arabic << "ar";
    }
    void pictures() {
        QFETCH(Language, language);
        QFETCH(QString, suffix);
        setAppLanguage(language);
        const QString dir = QStringLiteral(QUORVANE_SCREENSHOT_DIR) + u'/';
        {
            TClientMainForm window;
            window.setStatusText(window.text(7));
            window.show();
            window.toggleLiveCallList();
            // Runs the event loop for 50 ms, so that the showing and the toggled list are laid out
            // and painted before the grab.
            QTest::qWait(50);
            const QPixmap picture = window.grab();
            QVERIFY(!picture.isNull());
            QVERIFY(picture.save(dir + QStringLiteral("main_window_") + suffix + ".png"));
            window.endProgram();
        }
        {
            TSecLogin login;
            login.passwordEdit()->setText(QStringLiteral("secret"));
            login.show();
            QTest::qWait(50);
            const QPixmap picture = login.grab();
            QVERIFY(!picture.isNull());
            QVERIFY(picture.save(dir + QStringLiteral("login_") + suffix + ".png"));
        }
        setAppLanguage(Language::English);
    }

private:
    // Declared before m_app and so destroyed after it: the folder outlives the app that was given
    // its path.
    QTemporaryDir m_dir;
    std::unique_ptr<ClientApp> m_app;
};

}  // namespace quorvane::uitest

QTEST_MAIN(quorvane::uitest::ScreenshotsTest)
#include "screenshots_test.moc"
