// The keys and prices, the key groups and the change of key prices.
#include "key_screens.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "common/money.h"
#include "common/sql_literal.h"
#include "lookup_combo.h"
#include "reception.h"
#include "shell.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quorvane {

namespace {

// A numbered text whose box shows nothing (ShowError's "Operation aborted"): a hook that has
// already shown why it stops returns it.
constexpr qint32 kAborted = 1;

// A name of spaces alone counts as blank, the same as a null or empty one, so the store hooks of
// both grids refuse it.
bool isBlank(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// The English title comes first here, while the text, button, tab and sort tables below put the
// Arabic one first; swapped arguments would still compile and show the titles under the wrong
// language.
DataColumn column(const char* field, const char* titleE, const char* titleA) {
    return DataColumn(QString::fromLatin1(field), QString::fromUtf8(titleE),
                      QString::fromUtf8(titleA));
}

// The next free number of table.field among the rows of criteria; the failure is the reason.
Result<int> nextNumber(const QString& table, const QString& field, const QString& criteria) {
    // The failure text already starts with "Error: ", so callers pass it on or show it as it
    // stands. Unlike countRows and execute, this function shows nothing itself.
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Result<int>::failure(QStringLiteral("Error: ") + remote.error());
    const Result<QString> next = (*remote)->RemoteGetNextId(table, field, criteria);
    if (!next) return Result<int>::failure(QStringLiteral("Error: ") + next.error());
    bool ok = false;
    const int number = next->toInt(&ok);
    // An answer that is not a whole number above 0 counts as a failure. Numbers therefore start at
    // 1, which leaves 0 free to mean "no group" in a key's Group_id.
    if (!ok || number <= 0) {
        // The server answers no number when it failed; its reason is asked for.
        const Result<QString> why = (*remote)->methodAdmin().ErrorMessage();
        // When the reason cannot be fetched or is empty, the name of the request stands in, so
        // that the message is never a bare "Error: ".
        return Result<int>::failure(QStringLiteral("Error: ") +
                                    (why && !why->isEmpty() ? *why : QStringLiteral("GetNextID")));
    }
    return number;
}

// The rows of table matching criteria; a failure is shown and answered as nullopt.
std::optional<qint64> countRows(const QString& table, const QString& criteria) {
    const Result<RemoteData*> remote = connectedRemote();
    // A missing connection is turned into the same kind of failure as a failed count, so one
    // branch below shows both. Callers must keep nullopt apart from 0: 0 means that no row
    // matches, nullopt that nothing is known, and the hooks then answer kAborted because the
    // message has already been shown.
    const Result<qint64> count =
        remote ? (*remote)->RemoteCount(table, criteria) : Result<qint64>::failure(remote.error());
    if (count) return *count;
    ShowError(QStringLiteral("Error: ") + count.error());
    return std::nullopt;
}

// Runs statements on the server; a failure is shown as "Error: " and the server's message.
bool execute(const QString& sql) {
    const Result<RemoteData*> remote = connectedRemote();
    // As in countRows, a missing connection and a refused statement end in one message. Callers
    // that get false need not show anything more.
    const Status done = remote ? (*remote)->RemoteExec(sql) : Status::failure(remote.error());
    if (!done) ShowError(QStringLiteral("Error: ") + done.error());
    return done.ok();
}

// A money value with two decimals ("" for none).
QString costText(const QVariant& value) {
    if (value.isNull()) return {};
    const Result<Money> cost = Money::parse(value.toString());
    // Text that does not parse as money is shown unchanged instead of being hidden behind an empty
    // cell.
    return cost ? cost->toFixed(2) : value.toString();
}

// ---- keys and prices ----

const ScreenText kKeyTexts[] = {
    {kAborted, "Operation aborted", "Operation aborted"},
    {TKeyList1::kKeyUsed, "لايمكن إلغاء هذا السجل لأنه مستخدم في البيانات الأخرى.",
     "Deleting this record is prohibited because it is already used."},
    {TKeyList1::kBadName, "بيانات الاسم غير صحيحة.", "Incorrect name."},
    {TKeyList1::kCodeExists, "رقم المفتاح موجود بالفعل.", "Key code allready exists."},
};

const ScreenButton<TKeyList1> kKeyButtons[] = {
    {"PricesButton", "الأسعار", "Prices", Qt::Key_F7, &TKeyList1::prices},
    {"CloseButton", "إغلاق", "Close", {}, &TKeyList1::closeScreen, ButtonSide::Trailing},
};

// The tabs: key type 1..5 in order.
struct KeyTypeTab {
    const char* page;
    const char* arabic;
    const char* english;
};
// The position carries the meaning: page index + 1 is the Key_Type used in the queries and stored
// in new rows. A tab put in the middle would shift the types after it; index 2, "Local", has to
// stay key type 3.
const KeyTypeTab kKeyTypes[] = {
    {"IncomingPage", "وارد", "Incoming"},
    {"InternalPage", "داخلي", "Internal"},
    {"LocalPage", "محلي", "Local"},
    {"NationalPage", "مباشر", "National"},
    {"InternationalPage", "دولي", "International"},
};

// The sort buttons in the order of TKeyList1::Sort, with the field each orders by.
struct SortChoice {
    const char* name;
    const char* arabic;
    const char* english;
    const char* field;
};
// The index serves both as the button id and as the value of TKeyList1::Sort, and keysSql uses it
// to look up the field, so this table and the enum must change together. "No Sort" still orders by
// Key_id, which gives the rows a fixed order.
const SortChoice kSorts[] = {
    {"SortNone", "بدون ترتيب", "No Sort", "Key_id"},
    {"SortArabic", "حسب الاسم العربي", "By Arabic name", "Name_a"},
    {"SortEnglish", "حسب الاسم الإنجليزي", "By English name", "Name_e"},
    {"SortCode", "حسب الرمز/الرقم", "By Code/Number", "Key_Code"},
    {"SortGroup", "حسب المجموعة", "By Group", "Group_id"},
};

// The grid of a key type: the code under the title of its type, the names, and from local
// keys on the price, its charge type (list 3) and for international keys the group (list 2).
QList<DataColumn> keyColumns(int keyType) {
    // The columns build up by type: types 1 and 2 stop after the code and the two names (3
    // columns), types 3 and 4 add the price and its charge type (5), and type 5 adds the group
    // (6). The early returns depend on this order of types.
    QList<DataColumn> columns;
    if (keyType == 4)
        columns << column("Key_Code", "City Code", "رمز المدينة");
    else if (keyType == 5)
        columns << column("Key_Code", "Country Code", "رمز الدولة");
    else
        columns << column("Key_Code", "Phone", "الهاتف");
    columns << column("Name_a", "Arabic name", "الاسم العربي")
            << column("Name_e", "English name", "الاسم الإنجليزي");
    if (keyType < 3) return columns;
    DataColumn cost = column("Cost", "Cost", "التكلفة");
    cost.display = costText;
    DataColumn costType = column("Cost_Type", "Cost Type", "نوع التكلفة");
    costType.lookup = {QString::fromLatin1(TKeyList1::kCostTypes),
                       QStringLiteral("Select * From Lists Where List_id=3;"),
                       QStringLiteral("Item_id"),
                       QStringLiteral("Name_e"),
                       QStringLiteral("Name_a"),
                       {}};
    columns << cost << costType;
    if (keyType < 5) return columns;
    DataColumn group = column("Group_id", "Group", "المجموعة");
    // A key without a group holds 0.
    group.lookup = {QString::fromLatin1(TKeyList1::kGroups),
                    QStringLiteral("Select * From Lists Where List_id=2;"),
                    QStringLiteral("Item_id"),
                    QStringLiteral("Name_e"),
                    QStringLiteral("Name_a"),
                    0};
    columns << group;
    return columns;
}

// ---- key groups ----

const ScreenText kGroupTexts[] = {
    {kAborted, "Operation aborted", "Operation aborted"},
    {TKeyList2::kBadName, "بيانات الاسم غير صحيحة.", "Incorrect name."},
    {TKeyList2::kGroupUsed, "لايمكن إلغاء هذا السجل لأنه مستخدم في البيانات الأخرى.",
     "Can't delete record because it is already used."},
};

const ScreenButton<TKeyList2> kGroupButtons[] = {
    {"KeysButton", "المفاتيح", "Keys", Qt::Key_F9, &TKeyList2::keys},
    {"CloseButton", "إغلاق", "Close", {}, &TKeyList2::closeScreen, ButtonSide::Trailing},
};

// ---- price change ----

const ScreenText kPriceTexts[] = {
    {TKeyPrices::kBadPercentage, "يجب إدخال النسبة رقماً فقط، مثل 10 أو 2.5- .",
     "The percentage must be a number only, such as 10 or -2.5."},
    {TKeyPrices::kBadAmount, "يجب إدخال المبلغ رقماً فقط، مثل 5 أو 0.25- .",
     "The amount must be a number only, such as 5 or -0.25."},
    {TKeyPrices::kNoGroup, "يجب اختيار المجموعة.", "Choose the group."},
};

const ScreenButton<TKeyPrices> kPriceButtons[] = {
    {"OkButton", "موافق", "Ok", Qt::Key_F12, &TKeyPrices::ok, ButtonSide::Trailing, true,
     ScreenRight::Edit},
    {"CancelButton", "إلغاء", "Cancel", {}, &TKeyPrices::closeScreen, ButtonSide::Trailing},
};

// The range buttons: every key, the key types 1..5, a group (the ids of TKeyPrices::Range).
struct RangeChoice {
    const char* name;
    const char* arabic;
    const char* english;
};
// The index is the button id that range() returns and updateSql reads: 0 for all keys, 1 to 5 as
// the Key_Type itself, 6 for a group. The group entry must stay at index GroupKeys (6), since the
// constructor also places the group list in that grid row.
const RangeChoice kRanges[] = {
    {"RangeAll", "كل السجلات", "All records"}, {"RangeType1", "وارد", "Incoming"},
    {"RangeType2", "داخلي", "Internal"},       {"RangeType3", "محلي", "Local"},
    {"RangeType4", "مباشر", "National"},       {"RangeType5", "دولي", "International"},
    {"RangeGroup", "مجموعة", "Group"},
};

}  // namespace

void tariffKeysChanged() {
    // Without a reception in this program, or with one that has no pipeline yet, there is nothing
    // to reload and the call does nothing, so the key screens can call it at any time.
    if (Reception* reception = Reception::instance(); reception && reception->pipeline())
        reception->pipeline()->reloadKeys();
}

// ---- TKeyList1 ----

const ScreenInfo TKeyList1::kInfo{kFormName, kScreenKey, "المفاتيح والأسعار", "Key Codes & Prices",
                                  kKeyTexts};

void openKeyList1() {
    ScreenDialog::open<TKeyList1>(QApplication::activeWindow());
}

QString TKeyList1::keysSql(int keyType, Sort sort) {
    // The clamp keeps the index inside kSorts for a value outside the enum: -1 becomes 0 and
    // orders by Key_id. For example, key type 3 with ByCode gives "Select * From Table_01 Where
    // Key_Type=3 Order By Key_Code".
    const int order = std::clamp(int(sort), int(NoSort), int(ByGroup));
    return QStringLiteral("Select * From Table_01 Where Key_Type=") + QString::number(keyType) +
           QStringLiteral(" Order By ") + QString::fromLatin1(kSorts[order].field);
}

QString TKeyList1::repriceSql(const QVariant& keyId, const QVariant& cost,
                              const QVariant& costType) {
    // The price as a plain decimal with "." whatever the locale.
    const Result<Money> price = Money::parse(cost.toString());
    // A cost that does not parse counts as 0, just like a null one, so the statement stays well
    // formed. Key 12 with cost 0.25 and charge type 1 gives "Update Calls Set Tariff=0.25,
    // Tariff_type=1 Where Key_id=12".
    const QString tariff = !cost.isNull() && price ? price->toShortString() : QStringLiteral("0");
    return QStringLiteral("Update Calls Set Tariff=") + tariff + QStringLiteral(", Tariff_type=") +
           QString::number(costType.toInt()) + QStringLiteral(" Where Key_id=") +
           QString::number(keyId.toInt());
}

TKeyList1::TKeyList1(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_choosing = true;
    auto* sortBox = new QGroupBox(this);
    sortBox->setObjectName(QStringLiteral("Sorting"));
    setBiCaption(sortBox, QStringLiteral("الترتيب"), QStringLiteral("Sorting"));
    auto* sortRow = new QHBoxLayout(sortBox);
    m_sorts = new QButtonGroup(this);
    for (int s = 0; s < int(std::size(kSorts)); ++s) {
        auto* button = new QRadioButton(sortBox);
        button->setObjectName(QString::fromLatin1(kSorts[s].name));
        setBiCaption(button, QString::fromUtf8(kSorts[s].arabic),
                     QString::fromUtf8(kSorts[s].english));
        m_sorts->addButton(button, s);
        sortRow->addWidget(button);
    }
    sortRow->addStretch();
    // The first choice is checked before idToggled is connected, so it does not reach choose(),
    // which needs the editor that is created further down. The rows are first read by load().
    m_sorts->button(NoSort)->setChecked(true);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("KeyTypes"));
    for (const KeyTypeTab& tab : kKeyTypes) {
        auto* page = new QWidget(m_tabs);
        page->setObjectName(QString::fromLatin1(tab.page));
        // The page starts with an empty layout because showKeys() later adds the editor to
        // page->layout(); a page without one would give a null pointer there.
        new QVBoxLayout(page);
        m_tabs->addTab(page, QString::fromUtf8(tab.english));
        setBiCaption(page, QString::fromUtf8(tab.arabic), QString::fromUtf8(tab.english));
    }

    // The editor starts on page 0 to match the initial m_keyType of 1, so the first showKeys()
    // finds it in place and does not move it.
    m_editor = new TableEditor(form(), m_tabs->widget(0));
    m_editor->setObjectName(QStringLiteral("Keys"));
    m_tabs->widget(0)->layout()->addWidget(m_editor);
    m_editor->setScreenKey(QString::fromLatin1(kScreenKey));
    m_editor->setNameFields(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    m_editor->setPrintHandler([] { RunCommand(QStringLiteral("Rep400")); });
    // Key_id is numbered over the whole table, with no criteria, because Calls refers to a key by
    // Key_id alone, without its type. Key_Type comes from the current tab, so the new row belongs
    // to the rows that tab selects. If no number can be had, the failure is returned and no
    // defaults are set.
    m_editor->newRowDefaults = [this](QHash<QString, QVariant>& values) -> Status {
        const Result<int> next =
            nextNumber(QStringLiteral("Table_01"), QStringLiteral("Key_id"), {});
        if (!next) return Status::failure(next.error());
        values.insert(QStringLiteral("Key_id"), *next);
        values.insert(QStringLiteral("Key_Type"), m_keyType);
        values.insert(QStringLiteral("Cost_Type"), 0);
        return {};
    };
    // The numbers that beforeStore and beforeDelete answer are ids of kKeyTexts; 0 means there is
    // no objection.
    m_editor->beforeStore = [this](int row, bool inserted) { return beforeStore(row, inserted); };
    m_editor->afterStore = [this](int row, bool) { afterStore(row); };
    m_editor->beforeDelete = [this](int row) { return beforeDelete(row); };
    addButtons<TKeyList1>(m_editor->buttonBar(), kKeyButtons);

    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_choosing) choose(index + 1, m_sort);
    });
    // One change of sort button gives two signals, one for the button released and one for the
    // button pressed. Acting on the checked one alone makes the change run once.
    connect(m_sorts, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked && !m_choosing) choose(m_keyType, Sort(id));
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sortBox);
    layout->addWidget(m_tabs, 1);
    resize(780, 480);
    m_choosing = false;
    form().loaded();
}

bool TKeyList1::setKeyType(int keyType) {
    // The range check comes before choose() because that uses keyType - 1 as a page index and
    // assumes that the page exists.
    if (keyType < 1 || keyType > 5) return false;
    return choose(keyType, m_sort);
}

bool TKeyList1::setSort(Sort sort) {
    // An id outside the enum has no button, and choose() uses the button of the sort without
    // checking for null.
    if (sort < NoSort || sort > ByGroup) return false;
    return choose(m_keyType, sort);
}

bool TKeyList1::choose(int keyType, Sort sort) {
    // Choosing what is already shown stores nothing and reads nothing; it answers true at once and
    // leaves a row in edit as it is.
    if (keyType == m_keyType && sort == m_sort) return true;
    // The rows are read again: what is in edit or pending is stored first.
    const bool stored = m_editor->save();
    if (stored) {
        m_keyType = keyType;
        m_sort = sort;
    }
    // The tab and buttons are set from the members whether or not the store worked. If tab 3 is
    // clicked on tab 1 and the store fails, m_keyType is still 1, so index 0 becomes current again
    // and the editor, never moved, is on the visible page. The flag keeps the signals sent by
    // these two calls from starting another choose().
    m_choosing = true;
    m_tabs->setCurrentIndex(m_keyType - 1);
    m_sorts->button(m_sort)->setChecked(true);
    m_choosing = false;
    if (!stored) return false;
    // A failed store puts the choice back, but a failed read does not: by then the members, the
    // tab and the sort button already hold the new choice, and false reports that its rows could
    // not be read.
    if (const Status shown = showKeys(); !shown) {
        ShowError(shown.error());
        return false;
    }
    return true;
}

Status TKeyList1::showKeys() {
    // One grid serves every tab: it moves to the page of the key type.
    QWidget* page = m_tabs->widget(m_keyType - 1);
    // Adding the editor to another page's layout gives it a new parent, and Qt hides a widget
    // whose parent changes, hence the explicit show().
    if (m_editor->parentWidget() != page) {
        page->layout()->addWidget(m_editor);
        m_editor->show();
    }
    // The columns depend on the key type and the query on both type and order, so both are set
    // again before open() reads the rows.
    m_editor->setColumns(keyColumns(m_keyType));
    m_editor->setProvider(QString::fromLatin1(kProvider), keysSql(m_keyType, m_sort));
    return m_editor->open();
}

int TKeyList1::beforeStore(int row, bool inserted) {
    // One name in either language is enough; the row is refused when both are blank.
    if (isBlank(m_editor->value(row, QStringLiteral("Name_a"))) &&
        isBlank(m_editor->value(row, QStringLiteral("Name_e"))))
        return kBadName;
    // The code is checked for new rows alone, because the count does not leave out the row being
    // stored: an edited key with an unchanged code would find itself and be refused. The type is
    // part of the criteria, so the same code may exist once as a local and once as a national key.
    if (inserted) {
        const QString type =
            QString::number(m_editor->value(row, QStringLiteral("Key_Type")).toInt());
        const QString code = m_editor->value(row, QStringLiteral("Key_Code")).toString();
        const std::optional<qint64> found =
            countRows(QStringLiteral("Table_01"), QStringLiteral("(Key_type=") + type +
                                                      QStringLiteral(") And (Key_code=") +
                                                      sqlQuote(code) + u')');
        if (!found) return kAborted;
        if (*found > 0) return kCodeExists;
    }
    const Result<Money> cost =
        Money::parse(m_editor->value(row, QStringLiteral("Cost")).toString());
    // A negative price is set to 0 before the row is stored, so afterStore() reads the corrected
    // value too: -3 is stored as 0 and the calls of the key get Tariff=0. A cost that does not
    // parse is left as it is.
    if (cost && *cost < Money()) m_editor->setValue(row, QStringLiteral("Cost"), 0);
    return 0;
}

void TKeyList1::afterStore(int row) {
    // The stored calls of the key, invoiced ones too, take its price (their cost stays).
    execute(repriceSql(m_editor->value(row, QStringLiteral("Key_id")),
                       m_editor->value(row, QStringLiteral("Cost")),
                       m_editor->value(row, QStringLiteral("Cost_Type"))));
    // This runs even when the update of the calls failed: execute() has shown that failure, and
    // the key itself is already stored, so a reception needs the new keys either way.
    tariffKeysChanged();
}

int TKeyList1::beforeDelete(int row) {
    const std::optional<qint64> used =
        countRows(QStringLiteral("Calls"),
                  QStringLiteral("Key_id=") +
                      QString::number(m_editor->value(row, QStringLiteral("Key_id")).toInt()));
    // When the count fails, the delete is refused as well, because calls that refer to the key
    // cannot be ruled out.
    if (!used) return kAborted;
    if (*used > 0) return kKeyUsed;
    // The delete is applied right after this check, before any call can arrive.
    tariffKeysChanged();
    return 0;
}

void TKeyList1::prices() {
    // Pending edits have to reach the server first, since the price change computes from the Cost
    // stored there. Afterwards the grid still holds the old prices, so its rows are read again
    // whatever the command did.
    if (!m_editor->save()) return;
    RunCommand(QStringLiteral("KeyPrices"));
    if (const Status read = m_editor->refresh(); !read) ShowError(read.error());
}

// ---- TKeyList2 ----

const ScreenInfo TKeyList2::kInfo{kFormName, kScreenKey, "إعداد مجموعات المفاتيح الدولية",
                                  "Setup International Keys Groups", kGroupTexts};

void openKeyList2() {
    ScreenDialog::open<TKeyList2>(QApplication::activeWindow());
}

TKeyList2::TKeyList2(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_editor = new TableEditor(form(), this);
    m_editor->setObjectName(QStringLiteral("Groups"));
    m_editor->setScreenKey(QString::fromLatin1(kScreenKey));
    // Lists holds several lists in one table, told apart by List_id. The query, the numbering and
    // the defaults of this screen all have to name list 2; a new row without it would not be among
    // the rows read here.
    m_editor->setProvider(QString::fromLatin1(kProvider),
                          QStringLiteral("Select * From Lists Where List_id=2 Order By Item_id;"));
    m_editor->setColumns({column("Item_id", "#", "#"),
                          column("Name_a", "Arabic name", "الاسم العربي"),
                          column("Name_e", "Group name", "اسم المجموعة")});
    m_editor->setNameFields(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    m_editor->setPrintHandler([] { RunCommand(QStringLiteral("Rep400")); });
    // Item_id is numbered within list 2, not over the whole table, so other lists can use the same
    // numbers.
    m_editor->newRowDefaults = [](QHash<QString, QVariant>& values) -> Status {
        const Result<int> next = nextNumber(QStringLiteral("Lists"), QStringLiteral("Item_id"),
                                            QStringLiteral("List_id=2"));
        if (!next) return Status::failure(next.error());
        values.insert(QStringLiteral("List_id"), 2);
        values.insert(QStringLiteral("Item_id"), *next);
        values.insert(QStringLiteral("Can_Edit"), true);
        values.insert(QStringLiteral("Can_Del"), true);
        return {};
    };
    m_editor->beforeStore = [this](int row, bool) -> int {
        if (isBlank(m_editor->value(row, QStringLiteral("Name_a"))) &&
            isBlank(m_editor->value(row, QStringLiteral("Name_e"))))
            return kBadName;
        // A group must have a number above 0, because 0 in a key's Group_id means that it has no
        // group. A row that arrives without one, such as with an emptied "#" cell, gets the next
        // free number here.
        if (m_editor->value(row, QStringLiteral("Item_id")).toInt() <= 0) {
            const Result<int> next = nextNumber(QStringLiteral("Lists"), QStringLiteral("Item_id"),
                                                QStringLiteral("List_id=2"));
            if (!next) {
                // nextNumber() leaves its failure unshown, so it is shown here before kAborted,
                // whose own box stays empty.
                ShowError(next.error());
                return kAborted;
            }
            m_editor->setValue(row, QStringLiteral("Item_id"), *next);
        }
        return 0;
    };
    // Keys refer to a group by Group_id, so a group that still has keys is kept. A failed count
    // also stops the delete, its message having been shown by countRows().
    m_editor->beforeDelete = [this](int row) -> int {
        const std::optional<qint64> used =
            countRows(QStringLiteral("Table_01"),
                      QStringLiteral("Group_id=") +
                          QString::number(m_editor->value(row, QStringLiteral("Item_id")).toInt()));
        if (!used) return kAborted;
        return *used > 0 ? kGroupUsed : 0;
    };
    addButtons<TKeyList2>(m_editor->buttonBar(), kGroupButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_editor);
    resize(620, 420);
    form().loaded();
}

void TKeyList2::keys() {
    // If the row in edit cannot be stored, the command does not run and the user stays on that
    // row.
    if (!m_editor->post()) return;
    RunCommand(QStringLiteral("KeyList1"));
}

// ---- TKeyPrices ----

const ScreenInfo TKeyPrices::kInfo{kFormName, kScreenKey, " تغيير أسعار المفاتيح",
                                   " Change Key Prices", kPriceTexts};

void openKeyPrices() {
    ScreenDialog::open<TKeyPrices>(QApplication::activeWindow());
}

std::optional<double> TKeyPrices::typedNumber(const QString& text) {
    // A plain decimal number and nothing else (no exponent, no separator, no other text).
    const Result<Money> number = Money::parse(text);
    if (!number) return std::nullopt;
    return double(number->toLongDouble());
}

std::optional<QString> TKeyPrices::updateSql(int range, int groupId, Method method,
                                             const QString& typed) {
    const std::optional<double> number = typedNumber(typed);
    if (!number) return std::nullopt;
    // A percentage becomes a factor: 10 gives "Cost * (1.1)" and -2.5 gives "Cost * (0.975)". An
    // amount is added with its sign, so -0.25 gives "Cost + -0.25". Fifteen significant digits
    // keep the rounding noise of a double out of the statement, and QString::number writes "." in
    // any locale.
    const QString change =
        method == Percentage
            ? QStringLiteral("Set Cost = Cost * (") +
                  QString::number(1.0 + *number / 100.0, 'g', 15) + u')'
            : QStringLiteral("Set Cost = Cost + ") + QString::number(*number, 'g', 15);
    QString where;
    // AllKeys (0) matches neither branch, so where stays empty and the statement carries no
    // condition. Range 3 gives "Where Key_Type=3", and GroupKeys with group 7 gives "Where
    // Group_id=7"; groupId is ignored for the other ranges.
    if (range >= 1 && range <= 5)
        where = QStringLiteral("Key_Type=") + QString::number(range);
    else if (range == GroupKeys)
        where = QStringLiteral("Group_id=") + QString::number(groupId);
    return QStringLiteral("Update Table_01 ") + change +
           (where.isEmpty() ? QString() : QStringLiteral(" Where ") + where);
}

TKeyPrices::TKeyPrices(QWidget* parent) : ScreenDialog(kInfo, parent) {
    auto* rangeBox = new QGroupBox(this);
    rangeBox->setObjectName(QStringLiteral("Range"));
    setBiCaption(rangeBox, QStringLiteral("النطاق"), QStringLiteral("Range"));
    auto* rangeGrid = new QGridLayout(rangeBox);
    m_ranges = new QButtonGroup(this);
    for (int r = 0; r < int(std::size(kRanges)); ++r) {
        auto* button = new QRadioButton(rangeBox);
        button->setObjectName(QString::fromLatin1(kRanges[r].name));
        setBiCaption(button, QString::fromUtf8(kRanges[r].arabic),
                     QString::fromUtf8(kRanges[r].english));
        m_ranges->addButton(button, r);
        rangeGrid->addWidget(button, r, 0);
    }
    m_group = new LookupCombo(rangeBox);
    m_group->setObjectName(QStringLiteral("GroupList"));
    m_group->setSource(QStringLiteral("Select * From Lists Where List_id=2 Order By Item_id"),
                       QStringLiteral("Item_id"), QStringLiteral("Name_e"),
                       QStringLiteral("Name_a"));
    m_group->setMinimumContentsLength(28);
    // The list sits in the grid row of its own button, which works because button r was placed in
    // row r.
    rangeGrid->addWidget(m_group, GroupKeys, 1);
    rangeGrid->setColumnStretch(1, 1);
    m_ranges->button(AllKeys)->setChecked(true);

    auto* methodBox = new QGroupBox(this);
    methodBox->setObjectName(QStringLiteral("ChangeMethod"));
    setBiCaption(methodBox, QStringLiteral("طريقة التغيير"), QStringLiteral("Change method"));
    auto* methodGrid = new QGridLayout(methodBox);
    m_methods = new QButtonGroup(this);
    auto* percentage = new QRadioButton(methodBox);
    percentage->setObjectName(QStringLiteral("MethodPercentage"));
    setBiCaption(percentage, QStringLiteral("إضافة نسبة من التكلفة"),
                 QStringLiteral("Add percentage of cost"));
    auto* amount = new QRadioButton(methodBox);
    amount->setObjectName(QStringLiteral("MethodAmount"));
    setBiCaption(amount, QStringLiteral("إضافة مبلغ إلى التكلفة"),
                 QStringLiteral("Add amount to the cost"));
    m_methods->addButton(percentage, Percentage);
    m_methods->addButton(amount, Amount);
    m_percentage = new QLineEdit(methodBox);
    m_percentage->setObjectName(QStringLiteral("PercentageEdit"));
    m_amount = new QLineEdit(methodBox);
    m_amount->setObjectName(QStringLiteral("AmountEdit"));
    // Numbers keep their order in both languages.
    for (QLineEdit* box : {m_percentage, m_amount}) {
        box->setLayoutDirection(Qt::LeftToRight);
        box->setMaxLength(20);
    }
    methodGrid->addWidget(percentage, 0, 0);
    methodGrid->addWidget(m_percentage, 0, 1);
    methodGrid->addWidget(amount, 1, 0);
    methodGrid->addWidget(m_amount, 1, 1);
    methodGrid->setColumnStretch(1, 1);
    percentage->setChecked(true);

    // A change sends two signals, so showChoices() runs twice; it derives everything from the
    // checked buttons, and the second run settles the final state.
    connect(m_ranges, &QButtonGroup::idToggled, this, [this] { showChoices(); });
    connect(m_methods, &QButtonGroup::idToggled, this, [this] { showChoices(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rangeBox);
    layout->addWidget(methodBox);
    layout->addStretch();
    layout->addLayout(buttonRow<TKeyPrices>(kPriceButtons));
    // The first call is made by hand because the initial buttons were checked before the signals
    // were connected. It needs both button groups, the group list and both boxes to exist.
    showChoices();
    form().loaded();
}

Status TKeyPrices::load() {
    return m_group->fill();
}

int TKeyPrices::range() const {
    // checkedId() is -1 when no button is checked; max turns that into 0, which is AllKeys.
    return std::max(0, m_ranges->checkedId());
}

TKeyPrices::Method TKeyPrices::method() const {
    return m_methods->checkedId() == Amount ? Amount : Percentage;
}

// Hiding a box does not clear it: a percentage typed before switching to the amount is there again
// after switching back, and ok() reads just the box of the chosen method.
void TKeyPrices::showChoices() {
    m_group->setVisible(range() == GroupKeys);
    m_percentage->setVisible(method() == Percentage);
    m_amount->setVisible(method() == Amount);
}

bool TKeyPrices::ok() {
    int groupId = 0;
    if (range() == GroupKeys) {
        const QString key = m_group->currentKey();
        // The list reports "nothing chosen" by a special key, which has to be caught before
        // toInt() turns the key into a group number.
        if (key == QLatin1String(LookupCombo::kNoKey)) {
            ShowError(text(kNoGroup), m_group);
            return false;
        }
        groupId = key.toInt();
    }
    const Method how = method();
    QLineEdit* box = how == Percentage ? m_percentage : m_amount;
    const std::optional<QString> sql = updateSql(range(), groupId, how, box->text());
    // updateSql() answers nullopt for one reason, a text that is not a number, so the chosen
    // method is enough to pick the message and the box it points to.
    if (!sql) {
        ShowError(text(how == Percentage ? kBadPercentage : kBadAmount), box);
        return false;
    }
    // execute() has already shown the failure, so the screen just stays open with its entries for
    // another try. The keys are reloaded and the screen closed after a successful change alone.
    if (!execute(*sql)) return false;
    tariffKeysChanged();
    accept();
    return true;
}

}  // namespace quorvane
