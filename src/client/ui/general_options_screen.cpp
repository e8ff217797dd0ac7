// The program options screen: pages built from the settings keys they edit, and the save rules.
#include "general_options_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "shell.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <limits>
#include <type_traits>
#include <variant>

namespace quorvane {

namespace {

// What an entry of the General page's row count becomes when it is not a number.
constexpr int kDefaultShownRows = 20;

// The row count box has no entry in m_bindings, so its captions are kept here for both its label
// and its out-of-range message.
const QString kRowCountA = QStringLiteral("عدد المكالمات المعروضة");
const QString kRowCountE = QStringLiteral("Displayed Calls count");

// Arabic-Indic and extended Arabic-Indic digits and the Arabic decimal separator, as typed on
// an Arabic keyboard, read as their ASCII forms.
QString asciiDigits(const QString& text) {
    // Works on a trimmed copy. A digit is mapped by its distance from the zero of its block:
    // U+0663 lies 3 above U+0660 and becomes '3', and U+06F5 becomes '5'. Other characters pass
    // through unchanged, so the number parsers that read the result still refuse them.
    QString out = text.trimmed();
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            c = QChar(u'0' + (u - 0x0660));
        else if (u >= 0x06F0 && u <= 0x06F9)
            c = QChar(u'0' + (u - 0x06F0));
        else if (u == 0x066B)
            c = u'.';
    }
    return out;
}

// The folder holds the PMS file under any letter case of its name.
bool folderHasPmsFile(const QString& folder) {
    // A blank path has to be refused before the QDir is made, because QDir takes an empty path as
    // the current directory and the search would then run there.
    if (folder.trimmed().isEmpty()) return false;
    const QDir dir(folder.trimmed());
    if (!dir.exists()) return false;
    // Hidden and system files are listed too, so a file with those attributes still counts. The
    // names are compared one by one because a direct existence test would depend on letter case on
    // a case-sensitive file system.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : files)
        if (name.compare(QLatin1String(TGeneralOptions::kPmsFileName), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The PMS folder as stored: the file name is appended to it directly, so it ends in a
// separator.
QString pmsFolderText(const QString& entered) {
    // "C:/Pms" becomes "C:/Pms/", while "C:/Pms/" and "C:\Pms\" come back as they are, so applying
    // this twice changes nothing. A blank entry stays empty instead of turning into "/", which
    // would mean the root folder.
    const QString folder = entered.trimmed();
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\')) return folder;
    return folder + u'/';
}

// The %1, %2 and %3 places are filled with QString::arg when the message is shown, so both
// languages of a text need the same set of places.
const ScreenText kTexts[] = {
    {TGeneralOptions::kNoPmsFile, "ملف قاعدة البيانات غير موجود بالموقع المحدد.",
     "The specified directory doesn't contain the database file."},
    {TGeneralOptions::kSaveFailed, "تعذر حفظ الخيارات:", "The options could not be saved:"},
    {TGeneralOptions::kNotWhole, "\"%1\": أدخل عدداً صحيحاً.", "\"%1\": enter a whole number."},
    {TGeneralOptions::kOutOfRange, "\"%1\": أدخل عدداً من %2 إلى %3.",
     "\"%1\": enter a number from %2 to %3."},
    {TGeneralOptions::kNotAmount, "\"%1\": أدخل مبلغاً مثل 0.25",
     "\"%1\": enter an amount such as 0.25"},
    {TGeneralOptions::kPickPmsFolder, "مجلد ملف نظام إدارة الفندق", "Folder of the PMS file"},
};

const ScreenButton<TGeneralOptions> kButtons[] = {
    {"SaveButton", "حفظ", "&Save", {}, &TGeneralOptions::save, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "&Cancel", {}, &TGeneralOptions::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TGeneralOptions::kInfo{kFormName, kScreenKey, "  خيارات البرنامج",
                                        "  Program options", kTexts};

void openGeneralOptions() {
    ScreenDialog::open<TGeneralOptions>(QApplication::activeWindow());
}

// The order matters: the build functions add their tabs to m_pages and fill m_bindings, and
// showRecord walks m_bindings, so it can run only once the pages are complete. The build order is
// also the order of the tabs and the order in which save checks the entries.
TGeneralOptions::TGeneralOptions(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_pages = new QTabWidget(this);
    buildFirmPage();
    buildOptionPage(1, QStringLiteral("LocalPage"), QStringLiteral("خيارات المكالمات المحلية"),
                    QStringLiteral("Local calls options"));
    buildOptionPage(2, QStringLiteral("NationalPage"), QStringLiteral("خيارات المكالمات الوطنية"),
                    QStringLiteral("National calls options"));
    buildOptionPage(3, QStringLiteral("InternationalPage"),
                    QStringLiteral("خيارات المكالمات الدولية"),
                    QStringLiteral("International calls options"));
    buildGeneralPage();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages);
    layout->addLayout(buttonRow<TGeneralOptions>(kButtons));

    ClientApp& app = ClientApp::instance();
    // A load that fails keeps the record as it was; the screen shows what the program uses.
    app.LoadSetupData();
    showRecord(app.setup());
    form().loaded();
    // Wide enough for every page's tab in either language.
    setMinimumWidth(m_pages->tabBar()->sizeHint().width() + 2 * layout->contentsMargins().left() +
                    8);
}

// Creates an editor without a parent; the caller must put it into a layout, which hands it to the
// page. The key must be one that findSettingKey knows, since showRecord and store dereference the
// pointer kept in the binding, and the assertion is active in debug builds only. The captions are
// kept with the binding so that fieldName can name the field in a refusal.
QLineEdit* TGeneralOptions::newEdit(const QString& key, const QString& arabic,
                                    const QString& english, const QString& pageA,
                                    const QString& pageE) {
    auto* edit = new QLineEdit;
    edit->setObjectName(key);
    const SettingKey* settingKey = findSettingKey(key);
    Q_ASSERT_X(settingKey, "TGeneralOptions", qPrintable(key));
    m_bindings.push_back({settingKey, edit, nullptr, arabic, english, pageA, pageE});
    return edit;
}

// The buddy link lets a mnemonic in the caption move the focus to the field.
QLabel* TGeneralOptions::newLabel(QWidget* buddy, const QString& arabic, const QString& english) {
    auto* label = new QLabel;
    label->setBuddy(buddy);
    setBiCaption(label, arabic, english);
    return label;
}

QLineEdit* TGeneralOptions::addEdit(QFormLayout* layout, const QString& key, const QString& arabic,
                                    const QString& english, const QString& pageA,
                                    const QString& pageE) {
    QLineEdit* edit = newEdit(key, arabic, english, pageA, pageE);
    layout->addRow(newLabel(edit, arabic, english), edit);
    return edit;
}

// Page captions are left empty because store returns for a check box before any refusal text is
// made, so fieldName is not called for one. As in newEdit, the key must be a known one. The caller
// places the box in a layout.
QCheckBox* TGeneralOptions::addCheck(QWidget* page, const QString& key, const QString& arabic,
                                     const QString& english) {
    auto* check = new QCheckBox(page);
    check->setObjectName(key);
    setBiCaption(check, arabic, english);
    const SettingKey* settingKey = findSettingKey(key);
    Q_ASSERT_X(settingKey, "TGeneralOptions", qPrintable(key));
    m_bindings.push_back({settingKey, nullptr, check, arabic, english, {}, {}});
    return check;
}

void TGeneralOptions::buildFirmPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("FirmPage"));
    auto* layout = new QFormLayout(page);
    addEdit(layout, QStringLiteral("FirmName"), QStringLiteral("اسم المنشأة"),
            QStringLiteral("Firm name"));
    addEdit(layout, QStringLiteral("FooterText"), QStringLiteral("نص تذييل التقارير"),
            QStringLiteral("Footer text"));
    // The tab starts with an empty title; the caption pair is attached to the page on the next
    // line, after the page has become a tab.
    m_pages->addTab(page, QString());
    setBiCaption(page, QStringLiteral("المنشأة"), QStringLiteral("Firm"));
}

// Builds one page for a call type, with index selecting the element of the Option settings: 1
// local, 2 national, 3 international. The page's own captions are also passed to its edit fields,
// because the same field captions occur on all three pages and a refusal has to tell them apart.
void TGeneralOptions::buildOptionPage(int index, const QString& objectName, const QString& arabic,
                                      const QString& english) {
    auto* page = new QWidget;
    page->setObjectName(objectName);
    auto* layout = new QFormLayout(page);
    // With index 2, the field name "MinCharge" gives the key "Option[2].MinCharge", which is also
    // the editor's object name.
    const QString prefix = QStringLiteral("Option[%1].").arg(index);
    auto field = [&](const char* name, const QString& fieldA, const QString& fieldE) {
        addEdit(layout, prefix + QLatin1String(name), fieldA, fieldE, arabic, english);
    };
    field("BaseTime", QStringLiteral("زمن الوحدة بالثانية"), QStringLiteral("Base time in sec"));
    field("IgnoreTime", QStringLiteral("تجاهل المكالمات حتى (ثانية)"),
          QStringLiteral("Ignore calls up to (sec)"));
    field("FreeTime", QStringLiteral("الزمن المجاني بالثانية"), QStringLiteral("Free time in sec"));
    field("NextCall", QStringLiteral("وحدة إضافية ابتداءً من (ثانية)"),
          QStringLiteral("Next unit from (sec)"));
    field("MinCharge", QStringLiteral("الحد الأدنى للتكلفة"), QStringLiteral("Minimum charge"));
    field("ExtraCost", QStringLiteral("مبلغ التكلفة الإضافية"),
          QStringLiteral("Amount of extra cost"));
    field("ExtraPercent", QStringLiteral("نسبة التكلفة الإضافية"),
          QStringLiteral("Percent of extra cost"));
    // The dialling prefixes are single settings outside the Option elements, so their keys carry
    // no index and each is added to the one page it concerns.
    if (index == 2)
        addEdit(layout, QStringLiteral("NatPrefix"), QStringLiteral("مفتاح الاتصال الوطني"),
                QStringLiteral("National prefix"), arabic, english);
    if (index == 3)
        addEdit(layout, QStringLiteral("IntLPrefix"), QStringLiteral("مفتاح الاتصال الدولي"),
                QStringLiteral("International prefix"), arabic, english);
    QCheckBox* perSecond = addCheck(page, prefix + QLatin1String("CostPerSec"),
                                    QStringLiteral("احتساب التكلفة بالثانية"),
                                    QStringLiteral("Calculate cost per second"));
    layout->addRow(perSecond);
    m_pages->addTab(page, QString());
    setBiCaption(page, arabic, english);
}

// The edit fields here are bound without page captions, since their own captions are not repeated
// on other pages; pageA and pageE serve the tab alone.
void TGeneralOptions::buildGeneralPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("GeneralPage"));
    const QString pageA = QStringLiteral("عام");
    const QString pageE = QStringLiteral("General");
    auto* fields = new QFormLayout;
    addEdit(fields, QStringLiteral("LocalCost"), QStringLiteral("تكلفة وحدة المكالمة المحلية"),
            QStringLiteral("Local call term cost"));
    addEdit(fields, QStringLiteral("OutgoingPrefix"), QStringLiteral("رمز الخط الخارجي"),
            QStringLiteral("Outgoing prefix"));

    // The extension range: two bound fields on one row.
    QLineEdit* extStart =
        newEdit(QStringLiteral("ExtStart"), QStringLiteral("بداية نطاق التحويلات"),
                QStringLiteral("First ext. of the range"));
    QLineEdit* extEnd = newEdit(QStringLiteral("ExtEnd"), QStringLiteral("نهاية نطاق التحويلات"),
                                QStringLiteral("Last ext. of the range"));
    auto* range = new QHBoxLayout;
    range->addWidget(extStart);
    auto* toLabel = new QLabel;
    setBiCaption(toLabel, QStringLiteral("إلى"), QStringLiteral("to"));
    range->addWidget(toLabel);
    range->addWidget(extEnd);
    // The row label says "Ext. range" for both boxes, but each box was bound with its own caption,
    // so a refusal names the first or the last extension. A layout used as a row field gets no
    // automatic buddy, hence the explicit link to the first box.
    fields->addRow(
        newLabel(extStart, QStringLiteral("نطاق التحويلات"), QStringLiteral("Ext. range")), range);

    addEdit(fields, QStringLiteral("XdigiTfrxomCodeA"), QStringLiteral("استبعاد من [Code-a]"),
            QStringLiteral("Exclude from [Code-a]"));

    // This box is not bound to its key because the number shown is one less than the number
    // stored. showRecord and save convert it themselves, and a plain binding would store it
    // without the extra row.
    m_rowCount = new QLineEdit;
    m_rowCount->setObjectName(QStringLiteral("GRowCount"));
    fields->addRow(newLabel(m_rowCount, kRowCountA, kRowCountE), m_rowCount);

    auto* checks = new QGridLayout;
    const struct {
        const char* key;
        QString arabic;
        QString english;
    } boxes[] = {
        {"SaveIncoming", QStringLiteral("حفظ المكالمات الواردة"),
         QStringLiteral("Save incoming calls")},
        {"SaveLocal", QStringLiteral("حفظ المكالمات المحلية"), QStringLiteral("Save local calls")},
        {"PrintZeroCost", QStringLiteral("طباعة المكالمات عديمة التكلفة"),
         QStringLiteral("Print zero cost calls")},
        {"SoundTick", QStringLiteral("صوت تنبيه عند استقبال مكالمة"),
         QStringLiteral("Sound a tick on each call")},
        {"UseDotMatrix", QStringLiteral("استخدام طابعة نقطية"),
         QStringLiteral("Use dot matrix printer")},
        {"OnlinePrint", QStringLiteral("طباعة المكالمات فور استقبالها"),
         QStringLiteral("Print calls on line")},
        {"UseInternalCalls", QStringLiteral("استخدام المكالمات الداخلية"),
         QStringLiteral("Use internal calls")},
        {"AddTrunkToCodeA", QStringLiteral("إضافة رقم الخط إلى [Code-a]"),
         QStringLiteral("Add trunk to [Code-a]")},
        {"UseRawData", QStringLiteral("حفظ رقم الهاتف الأصلي"),
         QStringLiteral("Save original phone number")},
        {"SaveZeroDur", QStringLiteral("حفظ المكالمات ذات المدة صفر"),
         QStringLiteral("Save zero duration calls")},
    };
    int cell = 0;
    // Fills two columns from left to right: cell 0 goes to row 0, column 0, cell 1 to row 0,
    // column 1, and cell 5 to row 2, column 1. Adding an entry to the table above moves the ones
    // after it by one cell.
    for (const auto& box : boxes) {
        checks->addWidget(addCheck(page, QLatin1String(box.key), box.arabic, box.english), cell / 2,
                          cell % 2);
        ++cell;
    }

    // The PMS link: the folder of the PMS file is edited while the link is on.
    auto* pms = new QFormLayout;
    m_linkToPms =
        addCheck(page, QStringLiteral("LinkToPms"), QStringLiteral("الربط مع نظام إدارة الفندق"),
                 QStringLiteral("Link to PMS"));
    pms->addRow(m_linkToPms);
    // Bound as ordinary text, so store copies the folder as typed; save adds the closing separator
    // afterwards.
    m_pmsFolder =
        newEdit(QStringLiteral("PmsDataFile"), QStringLiteral("مجلد ملف نظام إدارة الفندق"),
                QStringLiteral("PMS file folder"));
    auto* browse = new QPushButton(QStringLiteral("..."));
    browse->setObjectName(QStringLiteral("BrowsePmsFolder"));
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16);
    connect(browse, &QPushButton::clicked, this, [this] { browsePmsFolder(); });
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_pmsFolder);
    folderRow->addWidget(browse);
    pms->addRow(newLabel(m_pmsFolder, QStringLiteral("مجلد ملف نظام إدارة الفندق"),
                         QStringLiteral("PMS file folder")),
                folderRow);
    // The browse pointer is captured by value because the connected copy of this lambda outlives
    // the local variable. The folder box is reached through this.
    auto enableFolder = [this, browse](bool on) {
        m_pmsFolder->setEnabled(on);
        browse->setEnabled(on);
    };
    connect(m_linkToPms, &QCheckBox::toggled, this, enableFolder);
    // toggled is emitted only when the state changes. A new check box is off, so loading a record
    // with the link off emits nothing, and without this call the folder box and the button would
    // stay enabled.
    enableFolder(false);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(fields);
    layout->addLayout(checks);
    layout->addLayout(pms);
    layout->addStretch();
    m_pages->addTab(page, QString());
    setBiCaption(page, pageA, pageE);
}

void TGeneralOptions::showRecord(const TSetupDataRec& rec) {
    // The key's field function gives pointers for writing into a record, so it needs one that is
    // not const. The copy is only read here.
    TSetupDataRec copy = rec;
    for (const Binding& b : m_bindings) {
        if (b.check) {
            // Setting the PMS link box here also emits toggled if its state changes, which enables
            // or disables the folder controls to suit the record.
            b.check->setChecked(*std::get<bool*>(b.key->field(copy)));
        } else if (b.key->type == SettingType::Currency) {
            b.edit->setText(std::get<Money*>(b.key->field(copy))->toShortString());
        } else {
            b.edit->setText(settingToText(*b.key, copy));
        }
    }
    // The stored count includes one extra row: a stored 21 is shown as 20. save adds the row back.
    m_rowCount->setText(QString::number(rec.GRowCount - 1));
    // Kept in stored form, extra row included, so that save can compare it directly with the new
    // GRowCount.
    m_savedRowCount = rec.GRowCount;
}

// For the national page in English this gives "National calls options - Minimum charge"; a field
// without a page caption gives its caption alone.
QString TGeneralOptions::fieldName(const Binding& binding) const {
    const bool arabic = BiForm::of(this)->language() == Language::Arabic;
    const QString caption = arabic ? binding.captionA : binding.captionE;
    const QString page = arabic ? binding.pageA : binding.pageE;
    return page.isEmpty() ? caption : page + QStringLiteral(" - ") + caption;
}

QString TGeneralOptions::store(const Binding& b, TSetupDataRec& rec) const {
    // The variant holds a pointer into rec, so writing through it changes the caller's record.
    // Each kind is written only after its entry has been accepted, which is what leaves rec
    // unchanged on a refusal.
    const SettingField field = b.key->field(rec);
    if (b.check) {
        *std::get<bool*>(field) = b.check->isChecked();
        return {};
    }
    // Text is taken exactly as typed, with no trimming and no digit conversion; save trims the
    // prefixes and the PMS folder later.
    if (auto* text = std::get_if<QString*>(&field)) {
        **text = b.edit->text();
        return {};
    }
    // Converted once for both number kinds below, so amounts and whole numbers may be typed with
    // Arabic digits.
    const QString entered = asciiDigits(b.edit->text());
    if (auto* money = std::get_if<Money*>(&field)) {
        const Result<Money> amount = Money::parse(entered);
        if (!amount) return this->text(kNotAmount).arg(fieldName(b));
        **money = amount.value();
        return {};
    }
    bool ok = false;
    // Parsed in 64 bits first, so that a number too big for the field can be reported as out of
    // range instead of as no number. An empty entry, "12a" and "1.5" all fail here.
    const qlonglong number = entered.toLongLong(&ok);
    if (!ok) return this->text(kNotWhole).arg(fieldName(b));
    // The visitor is instantiated for each pointer type in the variant, and T is the type of the
    // field being stored. This lets one piece of code serve whole numbers of different widths.
    return std::visit(
        [&](auto* p) -> QString {
            using T = std::remove_pointer_t<decltype(p)>;
            // bool counts as an integral type in C++, so it is excluded by name. The test has to
            // be if constexpr, because the limits and the cast in this branch must not be compiled
            // for types that are not numbers.
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                // The bounds come from the field's own type: an int16_t field accepts -32768 to
                // 32767, so 70000 is refused with those two numbers in the message instead of
                // being cut down by the cast.
                constexpr qlonglong lo = std::numeric_limits<T>::min();
                constexpr qlonglong hi = std::numeric_limits<T>::max();
                if (number < lo || number > hi)
                    return this->text(kOutOfRange).arg(fieldName(b)).arg(lo).arg(hi);
                *p = static_cast<T>(number);
                return {};
            } else {
                // Text and amount fields have already returned above, so this branch mainly
                // completes the visitor for the types that are not whole numbers.
                return this->text(kNotWhole).arg(fieldName(b));
            }
        },
        field);
}

void TGeneralOptions::refuse(QWidget* field, const QString& why) {
    // The field sits somewhere below its page, not directly in the tab widget, so the page is
    // found by ancestry. The switch comes before the message so that the field is visible while
    // its error is shown.
    for (int i = 0; i < m_pages->count(); ++i)
        if (m_pages->widget(i)->isAncestorOf(field)) m_pages->setCurrentIndex(i);
    ShowError(why, field);
}

bool TGeneralOptions::save() {
    ClientApp& app = ClientApp::instance();
    // Checked before anything is copied, and only while the link is on; with the link off, the
    // folder is stored without looking for the file.
    if (m_linkToPms->isChecked() && !folderHasPmsFile(m_pmsFolder->text())) {
        refuse(m_pmsFolder, text(kNoPmsFile));
        return false;
    }

    // Every entry is checked on a copy: a refused entry leaves the record as it was.
    TSetupDataRec rec = app.setup();
    // The bindings are in the order the pages were built, so with several bad entries the first
    // one in tab order is reported and the loop stops there.
    for (const Binding& b : m_bindings) {
        const QString refused = store(b, rec);
        if (!refused.isEmpty()) {
            // b.edit is set whenever store refuses, because check boxes are stored without a
            // refusal.
            refuse(b.edit, refused);
            return false;
        }
    }

    // The displayed row count is stored with one more row; entries below 20 show 20.
    bool isNumber = false;
    // An empty or non-numeric entry is not refused like the bound number fields; it falls back to
    // the default of 20, which is stored as 21.
    qlonglong rows = asciiDigits(m_rowCount->text()).toLongLong(&isNumber);
    if (!isNumber) rows = kDefaultShownRows;
    // One below the int16_t maximum leaves room for the extra row: 32766 is stored as 32767, the
    // largest value the field can hold.
    constexpr qlonglong kMostRows = std::numeric_limits<int16_t>::max() - 1;
    if (rows > kMostRows) {
        refuse(m_rowCount, text(kOutOfRange)
                               .arg(form().language() == Language::Arabic ? kRowCountA : kRowCountE)
                               .arg(0)
                               .arg(kMostRows));
        return false;
    }
    // An entry of 5 is stored as 21 and an entry of 50 as 51. The range check above has to come
    // first, or the cast to int16_t could change the number.
    rec.GRowCount =
        static_cast<int16_t>(rows < kDefaultShownRows ? kDefaultShownRows + 1 : rows + 1);

    // Dialled prefixes are digits: blanks typed around them would never match a number.
    rec.IntLPrefix = rec.IntLPrefix.trimmed();
    // Trimming comes before the empty tests below, so a prefix made of blanks also gets its
    // default. The outgoing prefix has no default and may stay empty.
    rec.NatPrefix = rec.NatPrefix.trimmed();
    rec.OutgoingPrefix = rec.OutgoingPrefix.trimmed();
    if (rec.IntLPrefix.isEmpty()) rec.IntLPrefix = QStringLiteral("00");
    if (rec.NatPrefix.isEmpty()) rec.NatPrefix = QStringLiteral("1");
    // Has to follow the binding loop, which has just written the folder as typed.
    rec.PmsDataFile = pmsFolderText(rec.PmsDataFile);

    // SaveSetupData takes no argument, so the checked copy is put into the program's record before
    // it is called.
    app.setup() = rec;
    const Status saved = app.SaveSetupData();
    if (!saved) {
        ShowError(text(kSaveFailed) + u'\n' + saved.error());
        return false;
    }
    // The live list is rebuilt only when the stored row count differs from the one last loaded or
    // saved; other changes leave it alone.
    if (rec.GRowCount != m_savedRowCount) {
        m_savedRowCount = rec.GRowCount;
        // Hiding and showing the live call list rebuilds it with the new row count.
        RunCommand(QStringLiteral("ToggleGrid"));
        RunCommand(QStringLiteral("ToggleGrid"));
    }
    // Reached only after a successful save; the refusals and the failed save return earlier, which
    // keeps the window open with its entries.
    accept();
    return true;
}

void TGeneralOptions::browsePmsFolder() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, text(kPickPmsFolder), m_pmsFolder->text());
    // The dialog answers an empty string when it is cancelled, and the old folder then stays. A
    // chosen folder is shown with its closing separator, in the form save stores.
    if (!folder.isEmpty()) m_pmsFolder->setText(pmsFolderText(folder));
}

}  // namespace quorvane
