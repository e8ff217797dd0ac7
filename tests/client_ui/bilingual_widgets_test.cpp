// The bilingual widgets without a server: a window's BiForm (captions, locked language, title,
// menu captions, placement in the settings file, creation failures, the unsaved-changes refusal,
// a cancelled opening) and the four shared message boxes in both languages with their log lines.
#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/bi_form.h"
#include "bilingual/ui/message_boxes.h"
#include "client/client_settings.h"
#include "ui_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace quorvane::uitest {

namespace {

// A window with its BiForm; the window owns the form.
struct Window {
    // The pointer deletes the dialog when the struct goes out of scope, and with it the controls
    // the tests create with new on it; form is a plain pointer that must not be used after that.
    std::unique_ptr<QDialog> widget = std::make_unique<QDialog>();
    BiForm* form = nullptr;
    explicit Window(const QString& name = QStringLiteral("TestWindow")) {
        // The object name also names the settings section: a window called ArchiveNew keeps its
        // placement under "ArchiveNew.Fx".
        widget->setObjectName(name);
        // value() is taken without a check because a new top-level dialog has no form yet;
        // creationFailures covers the calls that return an error instead.
        form = BiForm::create(widget.get()).value();
    }
};

// The captions of a message box's buttons, in their order of addition.
QStringList buttonCaptions(QWidget* modal) {
    QStringList captions;
    // The cast gives null for a null pointer or another kind of widget, and the list stays empty,
    // so a wrong window shows up as a failed comparison of captions.
    if (auto* box = qobject_cast<QMessageBox*>(modal))
        for (QAbstractButton* button : box->buttons()) captions << button->text();
    return captions;
}

// The text a box shows, line breaks kept: rich text (the bold Arabic boxes) is read as a
// document, whose line breaks come back as "\n".
QString shownBoxText(QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    // An empty text for a null or foreign widget makes the caller's comparison fail instead of
    // reading through a null pointer.
    if (!box) return {};
    // Only a box set explicitly to rich text goes through the document; a plain box returns its
    // text unchanged, so a "<" in it would survive.
    if (box->textFormat() != Qt::RichText) return box->text();
    QTextDocument doc;
    doc.setHtml(box->text());
    return doc.toPlainText();
}

}  // namespace

// Qt Test runs the private slots as test functions, with init() and cleanup() around each run. A
// slot whose name ends in _data fills the table of the function it is named after, which then runs
// once per row.
class BilingualWidgetsTest : public QObject {
    Q_OBJECT
private slots:
    // The language, the placement store and the log writer are set for the whole application, not
    // per window, so they are put back to English, no store and no log before every run.
    void init() {
        setAppLanguage(Language::English);
        setPlacementStore({});
        setMessageLog({});
    }
    // Some tests install lambdas that hold references to their local variables. Resetting here as
    // well takes those lambdas out of use once such a test has ended, also when a failed check
    // made it return early.
    void cleanup() { init(); }

    // Each control gets an Arabic and an English caption, and switching the form's language must
    // choose between them. The middle label has no Arabic one, so it must read "Code-a" in both
    // languages.
    void emptyArabicCaptionKeepsTheEnglishOne() {
        Window w;
        auto* both = new QLabel(w.widget.get());
        auto* englishOnly = new QLabel(w.widget.get());
        auto* box = new QCheckBox(w.widget.get());
        setBiCaption(both, QStringLiteral("الاسم"), QStringLiteral("Name"));
        setBiCaption(englishOnly, QString(), QStringLiteral("Code-a"));
        setBiCaption(box, QStringLiteral("حفظ"), QStringLiteral("Save"));
        // These windows are never shown, so loaded() is called by hand to apply the captions; the
        // tests that call show() do not need it.
        w.form->loaded();
        QCOMPARE(both->text(), QStringLiteral("Name"));
        QCOMPARE(englishOnly->text(), QStringLiteral("Code-a"));

        w.form->setLanguage(Language::Arabic);
        QCOMPARE(w.form->language(), Language::Arabic);
        QCOMPARE(w.widget->layoutDirection(), Qt::RightToLeft);
        QCOMPARE(both->text(), QStringLiteral("الاسم"));
        QCOMPARE(englishOnly->text(), QStringLiteral("Code-a"));
        QCOMPARE(box->text(), QStringLiteral("حفظ"));
        // The direction is checked on the label as well as on the window, since the controls have
        // to be mirrored together with it.
        QCOMPARE(both->layoutDirection(), Qt::RightToLeft);

        // Going back to English proves that the switch to Arabic did not overwrite the stored
        // English captions.
        w.form->setLanguage(Language::English);
        QCOMPARE(both->text(), QStringLiteral("Name"));
        QCOMPARE(box->text(), QStringLiteral("Save"));
        QCOMPARE(w.widget->layoutDirection(), Qt::LeftToRight);
    }

    // With Arabic as the application language, a locked window must still open in English and
    // ignore a later switch, while an unlocked one beside it opens in Arabic.
    void lockedWindowStaysEnglish() {
        setAppLanguage(Language::Arabic);
        Window w;
        auto* label = new QLabel(w.widget.get());
        setBiCaption(label, QStringLiteral("الاسم"), QStringLiteral("Name"));
        w.form->setCaptions(QStringLiteral("نافذة"), QStringLiteral("Window"));
        // The lock is set before loaded(), the point at which the window would otherwise take over
        // the application's Arabic.
        w.form->setLangLocked(true);
        w.form->loaded();
        QCOMPARE(w.form->language(), Language::English);
        QCOMPARE(w.widget->layoutDirection(), Qt::LeftToRight);
        QCOMPARE(label->text(), QStringLiteral("Name"));
        QCOMPARE(w.widget->windowTitle(), QStringLiteral("Window"));
        // Asking a locked form for Arabic is not an error; the captions and the direction just
        // stay as they were.
        w.form->setLanguage(Language::Arabic);
        QCOMPARE(label->text(), QStringLiteral("Name"));
        QCOMPARE(w.widget->layoutDirection(), Qt::LeftToRight);

        // An unlocked window of the same application opens in Arabic.
        Window open;
        auto* other = new QLabel(open.widget.get());
        setBiCaption(other, QStringLiteral("الاسم"), QStringLiteral("Name"));
        open.form->loaded();
        QCOMPARE(open.form->language(), Language::Arabic);
        QCOMPARE(other->text(), QStringLiteral("الاسم"));
    }

    void titleFollowsTheLanguage() {
        Window w;
        w.form->setCaptions(QStringLiteral("خيارات"), QStringLiteral("Options"));
        w.form->loaded();
        // init() has set the application to English, so the English title of the pair is the first
        // one shown.
        QCOMPARE(w.widget->windowTitle(), QStringLiteral("Options"));
        w.form->setLanguage(Language::Arabic);
        QCOMPARE(w.widget->windowTitle(), QStringLiteral("خيارات"));
        // A new caption of the shown language shows at once.
        w.form->setCaptions(QStringLiteral("خيارات البرنامج"), QStringLiteral("Program options"));
        QCOMPARE(w.widget->windowTitle(), QStringLiteral("خيارات البرنامج"));
        w.form->setLanguage(Language::English);
        QCOMPARE(w.widget->windowTitle(), QStringLiteral("Program options"));

        // The numbered texts follow the window's language.
        w.form->addText(5, QStringLiteral("نص"), QStringLiteral("Text"));
        QCOMPARE(w.form->text(5), QStringLiteral("Text"));
        w.form->setLanguage(Language::Arabic);
        // The text is chosen when text() is called, so the same number gives the Arabic wording
        // after the switch without being added again.
        QCOMPARE(w.form->text(5), QStringLiteral("نص"));
        // A number that was never added gives a message naming it instead of an empty string. The
        // message is in English although the window is Arabic at this point.
        QCOMPARE(w.form->text(2), QStringLiteral("The item (2) does not exist."));
    }

    // A top-level menu and an item inside it are bound in the same way, since both are actions;
    // the form then swaps their texts with the language.
    void boundMenuItemsSwap() {
        Window w;
        auto* bar = new QMenuBar(w.widget.get());
        // The menu and its item are created with empty texts, so whatever the checks read later
        // can only come from the binding.
        QMenu* setup = bar->addMenu(QString());
        QAction* comm = setup->addAction(QString());
        // menuAction() is the action that carries the menu's title in the bar, which lets a whole
        // menu be bound like a single item.
        w.form->bindMenuItem(QStringLiteral("M100"), setup->menuAction(), QStringLiteral("التجهيز"),
                             QStringLiteral("Setup"));
        w.form->bindMenuItem(QStringLiteral("M101"), comm, QStringLiteral("تجهيز الإتصالات"),
                             QStringLiteral("Comm Setup"));
        w.form->loaded();
        QCOMPARE(setup->menuAction()->text(), QStringLiteral("Setup"));
        QCOMPARE(comm->text(), QStringLiteral("Comm Setup"));
        w.form->setLanguage(Language::Arabic);
        QCOMPARE(setup->menuAction()->text(), QStringLiteral("التجهيز"));
        QCOMPARE(comm->text(), QStringLiteral("تجهيز الإتصالات"));
        w.form->setLanguage(Language::English);
        QCOMPARE(comm->text(), QStringLiteral("Comm Setup"));
        QCOMPARE(w.form->biMenuItems().items().size(), 2);
    }

    // Position and size go to the window's section of the settings file when it closes and
    // come back when a window of the same name opens.
    void placementIsSavedAndRestored() {
        // The order of the locals matters: the windows are destroyed first, then the settings
        // object that the store's lambdas refer to, and the directory with the file last.
        QTemporaryDir dir;
        ClientSettings settings(dir.path());
        // The store is a pair of functions, the reader first and the writer second. The reader
        // passes on the default, which is what comes back for a key that was never written.
        setPlacementStore({[&](const QString& section, const QString& key, const QString& def) {
                               return settings.ReadLocalSetting(section, key, def);
                           },
                           [&](const QString& section, const QString& key, const QString& value) {
                               settings.WriteLocalSetting(section, key, value);
                           }});
        {
            Window w(QStringLiteral("ArchiveNew"));
            // Saving is opt-in, and position and size are separate options; the third window below
            // sets only the size.
            w.form->setOptions(FormOption::SavePosition | FormOption::SaveSize);
            w.widget->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.widget.get()));
            // The geometry is changed after the window is exposed, so the values saved at closing
            // are those of a window on the screen and not its initial ones.
            w.widget->setGeometry(140, 120, 420, 310);
            // The window system may apply a move or resize later than the call, so the comparison
            // is repeated until it holds or times out.
            QTRY_COMPARE(w.widget->geometry(), QRect(140, 120, 420, 310));
            w.widget->close();
        }
        const QString section = QStringLiteral("ArchiveNew.Fx");
        // The values are stored as text: a window 420 wide and 310 high gives "420" and "310".
        QCOMPARE(settings.ReadLocalSetting(section, QStringLiteral("Width"), {}),
                 QStringLiteral("420"));
        QCOMPARE(settings.ReadLocalSetting(section, QStringLiteral("Height"), {}),
                 QStringLiteral("310"));
        QCOMPARE(settings.ReadLocalSetting(section, QStringLiteral("Maximized"), {}),
                 QStringLiteral("0"));
        // Left and Top are not compared with 140 and 120, because setGeometry() leaves out the
        // window frame while pos() includes it. Here they only have to be positive; the reopened
        // window is then compared with them exactly.
        const int left = settings.ReadLocalSetting(section, QStringLiteral("Left"), {}).toInt();
        const int top = settings.ReadLocalSetting(section, QStringLiteral("Top"), {}).toInt();
        QVERIFY2(left > 0 && top > 0, qPrintable(QStringLiteral("%1,%2").arg(left).arg(top)));

        Window again(QStringLiteral("ArchiveNew"));
        // The options are needed on the reading side too and are set before show(), so that the
        // stored placement can be applied when the window opens.
        again.form->setOptions(FormOption::SavePosition | FormOption::SaveSize);
        again.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.widget.get()));
        QTRY_COMPARE(again.widget->size(), QSize(420, 310));
        // pos() is the frame's corner, the same measure as the saved Left and Top, so the window
        // must not creep by the width of its frame at each reopening.
        QCOMPARE(again.widget->pos(), QPoint(left, top));
        again.widget->close();

        // A window of another name starts from its own (empty) section.
        Window other(QStringLiteral("Other"));
        other.form->setOptions(FormOption::SaveSize);
        other.widget->resize(200, 150);
        other.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(other.widget.get()));
        // With nothing stored under its name the window keeps the 200 by 150 it was given, and
        // takes neither zeros nor the size of ArchiveNew.
        QCOMPARE(other.widget->size(), QSize(200, 150));
        other.widget->close();
        // This window did not ask for its position to be saved, so the key is absent after closing
        // and the reader hands back the default "none".
        QCOMPARE(settings.ReadLocalSetting(QStringLiteral("Other.Fx"), QStringLiteral("Left"),
                                           QStringLiteral("none")),
                 QStringLiteral("none"));
    }

    // create() reports a refusal through its Result. The error text starts with the form's name,
    // "Fx" unless another is passed, followed by ".Create" and the reason on a second line.
    void creationFailures() {
        Window w;
        const Result<BiForm*> second = BiForm::create(w.widget.get());
        QVERIFY(!second);
        QCOMPARE(second.error(),
                 QStringLiteral("Fx.Create\nOnly one TxForm class is allowed for each form."));
        auto* child = new QLabel(w.widget.get());
        const Result<BiForm*> onControl = BiForm::create(child, QStringLiteral("Fy"));
        QVERIFY(!onControl);
        QCOMPARE(onControl.error(), QStringLiteral("Fy.Create\nOnly Allowed for TForm classes."));
        // A null widget is refused with the same error as a control that is not a window.
        QCOMPARE(BiForm::create(nullptr).error(),
                 QStringLiteral("Fx.Create\nOnly Allowed for TForm classes."));
        // of() finds the form from a control inside the window, and the two refused attempts have
        // left the first form in place.
        QCOMPARE(BiForm::of(child), w.form);
    }

    void unsavedChangesRefuseClosing_data() {
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("message");
        // Each row holds the caption of the button to click and the whole text of the box: the
        // form's name on the first line, the request on the second.
        QTest::newRow("English") << Language::English << "Ok"
                                 << "Fx\nPlease save or cancel changes first.";
        QTest::newRow("Arabic") << Language::Arabic << QStringLiteral("موافق")
                                << QStringLiteral("Fx\nمن فضلك قم بحفظ أو إهمال التعديلات أولاً.");
    }
    void unsavedChangesRefuseClosing() {
        QFETCH(Language, language);
        QFETCH(QString, ok);
        QFETCH(QString, message);
        setAppLanguage(language);
        Window w;
        bool modified = true;
        int beforeClose = 0;
        w.form->setOptions(FormOption::CheckModified);
        // One check reports no changes and the other reports some. A single true is enough to
        // refuse, whichever place it has in the list.
        w.form->addModifiedCheck([] { return false; });
        w.form->addModifiedCheck([&] { return modified; });
        w.form->beforeClose = [&](bool&) { ++beforeClose; };
        w.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.widget.get()));
        {
            QString shown;
            ModalDriver driver;
            // The step is queued before close(), because close() does not return until the message
            // box it opens has been answered.
            driver.then([&](QWidget* modal) {
                shown = shownBoxText(modal);
                clickBoxButton(modal, ok);
            });
            QVERIFY(!w.widget->close());
            QVERIFY(driver.waitDone());
            QCOMPARE(shown, message);
        }
        QVERIFY(w.widget->isVisible());
        // The refusal comes before the beforeClose hook is asked, so the hook sees no attempt that
        // unsaved changes have already stopped.
        QCOMPARE(beforeClose, 0);
        // The check reads this variable by reference, so clearing it is all that is needed for the
        // next close() to pass.
        modified = false;
        QVERIFY(w.widget->close());
        QVERIFY(!w.widget->isVisible());
        QCOMPARE(beforeClose, 1);
    }

    void beforeCloseCancelKeepsTheWindow() {
        Window w;
        bool keep = true;
        // The hook decides through its reference argument, and keep is read at each attempt, so
        // the same hook first refuses and later allows.
        w.form->beforeClose = [&](bool& cancel) { cancel = keep; };
        w.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.widget.get()));
        QVERIFY(!w.widget->close());
        QVERIFY(w.widget->isVisible());
        keep = false;
        QVERIFY(w.widget->close());
    }

    void beforeOpenCancelClosesTheWindow() {
        Window w;
        int opened = 0;
        w.form->beforeOpen = [&](bool& cancel) {
            ++opened;
            cancel = true;
        };
        w.widget->show();
        // The hook's refusal may take effect only after show() has returned, so the visibility is
        // polled. The counter then shows that the hook ran once and was not called again by the
        // closing.
        QTRY_VERIFY(!w.widget->isVisible());
        QCOMPARE(opened, 1);

        Window open;
        open.form->beforeOpen = [&](bool&) { ++opened; };
        open.widget->show();
        QVERIFY(QTest::qWaitForWindowExposed(open.widget.get()));
        // A wrongly closing window might still be visible right after its exposure; the wait gives
        // such a closing time to happen before the check.
        QTest::qWait(50);
        QVERIFY(open.widget->isVisible());
        QCOMPARE(opened, 2);
        open.widget->close();
    }

    void messageBoxes_data() {
        QTest::addColumn<int>("operation");  // 0 ShowMsg, 1 ShowError, 2 Sure, 3 SelectYes
        QTest::addColumn<Language>("language");
        QTest::addColumn<QString>("click");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("buttons");
        // ShowMsg and ShowError return no answer, so their rows expect false, the initial value of
        // result in the test.
        QTest::addColumn<bool>("answer");
        const QString text = QStringLiteral("Delete the key?");
        const QString arabicText = QStringLiteral("حذف المفتاح؟");
        QTest::newRow("ShowMsg English") << 0 << Language::English << "Ok"
                                         << "Information" << text << QStringList{"Ok"} << false;
        QTest::newRow("ShowMsg Arabic")
            << 0 << Language::Arabic << QStringLiteral("موافق") << QStringLiteral("معلومات")
            << arabicText << QStringList{QStringLiteral("موافق")} << false;
        QTest::newRow("ShowError English") << 1 << Language::English << "Ok"
                                           << "Error" << text << QStringList{"Ok"} << false;
        QTest::newRow("ShowError Arabic")
            << 1 << Language::Arabic << QStringLiteral("موافق") << QStringLiteral("خطأ")
            << arabicText << QStringList{QStringLiteral("موافق")} << false;
        // Sure adds its question to the text, giving "Delete the key? Are you sure?"; the
        // SelectYes rows expect the text alone under the same title.
        QTest::newRow("Sure English yes")
            << 2 << Language::English << "Yes"
            << "Alert" << text + " Are you sure?" << QStringList{"Yes", "No"} << true;
        QTest::newRow("Sure English no")
            << 2 << Language::English << "No"
            << "Alert" << text + " Are you sure?" << QStringList{"Yes", "No"} << false;
        QTest::newRow("Sure Arabic yes")
            << 2 << Language::Arabic << QStringLiteral("نعم") << QStringLiteral("تنبيه")
            << arabicText + QStringLiteral(" هل أنت متأكد؟")
            << QStringList{QStringLiteral("نعم"), QStringLiteral("لا")} << true;
        QTest::newRow("SelectYes English yes")
            << 3 << Language::English << "Yes"
            << "Alert" << text << QStringList{"Yes", "No"} << true;
        QTest::newRow("SelectYes Arabic no")
            << 3 << Language::Arabic << QStringLiteral("لا") << QStringLiteral("تنبيه")
            << arabicText << QStringList{QStringLiteral("نعم"), QStringLiteral("لا")} << false;
    }
    void messageBoxes() {
        QFETCH(int, operation);
        QFETCH(Language, language);
        QFETCH(QString, click);
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(QStringList, buttons);
        QFETCH(bool, answer);
        setAppLanguage(language);
        // The same texts as in the data table are needed once more here, because the shown column
        // of the Sure rows already includes the added question.
        const QString text = language == Language::Arabic ? QStringLiteral("حذف المفتاح؟")
                                                          : QStringLiteral("Delete the key?");
        QStringList log;
        setMessageLog([&](const QString& line) { log << line; });
        QStringList captions;
        QString seenTitle;
        QString seenText;
        bool mirrored = false;
        bool named = false;
        ModalDriver driver;
        // Everything is read from the box inside the step, before the click, since the box may no
        // longer exist once it has been answered.
        driver.then([&](QWidget* modal) {
            captions = buttonCaptions(modal);
            seenTitle = modal->windowTitle();
            seenText = shownBoxText(modal);
            mirrored = modal->layoutDirection() == Qt::RightToLeft;
            named = modal->objectName() == QLatin1String(kMessageBoxName);
            clickBoxButton(modal, click);
        });
        bool result = false;
        switch (operation) {
            case 0: ShowMsg(text); break;
            case 1: ShowError(text); break;
            case 2: result = Sure(text); break;
            case 3: result = SelectYes(text); break;
        }
        // No waiting is needed: the call above returns only after its box has been answered, so
        // the step must have run by now.
        QVERIFY(driver.done());
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenText, shown);
        QCOMPARE(captions, buttons);
        QCOMPARE(mirrored, language == Language::Arabic);
        QVERIFY(named);
        QCOMPARE(result, answer);
        // The array is indexed by the operation number, so its order has to match the cases of the
        // switch and the numbers in the data table.
        static const char* const kPrefixes[] = {
            "ShowMsg: ", "ShowError: ", "Sure: ", "SelectYes: "};
        // The log gets the text as given, before the box adds its question.
        QCOMPARE(log, QStringList{QLatin1String(kPrefixes[operation]) + text});
    }

    // "Operation aborted" in any letter case aborts silently: no box and no log line.
    void abortedOperationShowsNothing_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("as raised") << "Operation aborted";
        QTest::newRow("upper case") << "OPERATION ABORTED";
        QTest::newRow("lower case") << "operation aborted";
    }
    void abortedOperationShowsNothing() {
        QFETCH(QString, text);
        QStringList log;
        setMessageLog([&](const QString& line) { log << line; });
        // ShowError takes a widget as its second argument. The label has no parent, so the smart
        // pointer on the next line is what deletes it.
        auto* focus = new QLabel;
        std::unique_ptr<QWidget> owner(focus);
        ModalDriver driver;  // answers a box, should one wrongly open
        driver.answerBox(QStringLiteral("Ok"));
        ShowError(text, focus);
        QVERIFY(driver.texts().isEmpty());
        // The queued answer must still be pending, which proves that no box opened; it is then
        // used up by the second call.
        QVERIFY(!driver.done());
        QVERIFY(log.isEmpty());
        // Text around it is a real error.
        ShowError(text + QStringLiteral("."));
        // One added full stop makes the text differ from the abort message, so this box opens and
        // takes the answer left over from the first call.
        QVERIFY(driver.done());
        QCOMPARE(log, QStringList{QStringLiteral("ShowError: ") + text + QStringLiteral(".")});
    }

    // Without a log writer the boxes still show.
    void boxesWithoutLog() {
        // init() has removed the log writer, so the call below runs with an empty one.
        ModalDriver driver;
        driver.answerBox(QStringLiteral("Yes"));
        QVERIFY(Sure(QStringLiteral("Post?"), false));
        QCOMPARE(driver.texts().value(0), QStringLiteral("Post? Are you sure?"));
    }

private:
};

}  // namespace quorvane::uitest

// The macro supplies main() with the application object that widgets need. The .moc file is
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(quorvane::uitest::BilingualWidgetsTest)
#include "bilingual_widgets_test.moc"
