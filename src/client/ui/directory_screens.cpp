// Access codes, departments with their extensions, and all extensions.
#include "directory_screens.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "common/sql_literal.h"
#include "date_dialogs.h"
#include "shell.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// A null value or text made of spaces counts as blank. A stored number 0 does not, because its
// text is "0".
bool isBlank(const QVariant& v) {
    return v.isNull() || v.toString().trimmed().isEmpty();
}

// The server's answer to a look-up or count, or the failure shown; nullopt then.
template <class T>
std::optional<T> answered(const Result<T>& answer) {
    // The failure is shown here, so a caller that gets nullopt has nothing more to report and just
    // picks its own fallback value.
    if (answer) return *answer;
    ShowError(answer.error());
    return std::nullopt;
}

// The next free number of table.field among the rows of criteria; a failure is the reason.
Status nextNumber(const QString& table, const QString& field, const QString& criteria,
                  QHash<QString, QVariant>& values) {
    // On success the number goes into values under field, next to the defaults the caller has
    // already put there. On failure values keeps what it had, and the status carries the reason.
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    const Result<QString> next = (*remote)->RemoteGetNextId(table, field, criteria);
    if (!next) return Status::failure(next.error());
    bool ok = false;
    const int number = next->toInt(&ok);
    // The number arrives as text, and a transport that worked can still carry a refusal. "17" is
    // stored as 17, while "0", a negative number or text that is not a number leads to the
    // server's own error message. The fixed text stands in when that message is empty or cannot be
    // fetched.
    if (!ok || number <= 0) {
        const Result<QString> why = ClientApp::instance().methodAdmin()->ErrorMessage();
        return Status::failure(why && !why->isEmpty() ? *why : QStringLiteral("GetNextID error"));
    }
    values.insert(field, number);
    return {};
}

// Whether another stored extension has the row's number: only asked for a new row or a changed
// number, so editing the name of an extension never counts the extension itself.
bool numberTaken(TableEditor& editor, int row, bool inserted) {
    const QVariant number = editor.value(row, QStringLiteral("Ext"));
    // A stored row 205 whose name alone was edited stops here without a server call. Changed to
    // 206, it goes on to count the rows with Ext=206, which cannot include itself because it is
    // still stored as 205.
    if (!inserted && number == editor.dataSet().originalValue(row, u"Ext")) return false;
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return false;
    // The count covers the whole table with no department in the condition, so a number is unique
    // across departments, not just within one.
    const std::optional<qint64> count = answered((*remote)->RemoteCount(
        QStringLiteral("Table_03"), QStringLiteral("Ext=") + QString::number(number.toInt())));
    return count && *count > 0;
}

// The messages of the checks of an extension before it is stored.
struct ExtensionMessages {
    // These are text ids of the screen that asks. Both callers fill them by position as
    // {kBadExtension, kNoUserName, kExtensionExists}, so changing the order of the fields would
    // swap the messages.
    int negative;
    int noName;
    int taken;
};

// A stored extension has a number of 0 or more, a name in one language at least, and a number
// no other extension has; the message of the first check that fails, else 0.
int extensionCheck(TableEditor& editor, int row, bool inserted, ExtensionMessages messages) {
    // The two checks that need only the row come first. The uniqueness check asks the server, so
    // it runs last and only for a row that is otherwise acceptable.
    if (editor.value(row, QStringLiteral("Ext")).toInt() < 0) return messages.negative;
    if (isBlank(editor.value(row, QStringLiteral("Name_a"))) &&
        isBlank(editor.value(row, QStringLiteral("Name_e"))))
        return messages.noName;
    return numberTaken(editor, row, inserted) ? messages.taken : 0;
}

// The name column of the interface language, for "Find".
QString nameColumn() {
    return appLanguage() == Language::Arabic ? QStringLiteral("Name_a") : QStringLiteral("Name_e");
}

// Asks the Find box; an empty answer or Cancel is nullopt.
std::optional<QString> askUserName(ScreenDialog& screen, qint32 title, qint32 prompt) {
    QString answer;
    // The false refuses an empty entry, so an accepted answer has at least one character besides
    // spaces. The result is already an SQL literal and can be put straight after Like; quoting it
    // again would change what is searched for.
    if (!AskText(screen.text(title), screen.text(prompt), answer, false, &screen)) return {};
    return findPattern(answer.trimmed());
}

// The row of a table editor whose field holds value; -1 when none.
int rowOf(TableEditor& editor, const QString& field, const QVariant& value) {
    // Values are compared as text, so the number 205 in a row matches "205" from a look-up,
    // whatever type each side has. With duplicates the first row wins.
    for (int r = 0; r < editor.dataSet().rowCount(); ++r)
        if (editor.value(r, field).toString() == value.toString()) return r;
    return -1;
}

// The English title comes before the Arabic one here, the reverse of the text and button tables
// below. Titles are read as UTF-8 because they hold Arabic letters. fieldA names the Arabic
// counterpart of field, for a column that has one.
DataColumn column(const char* field, const char* titleE, const char* titleA,
                  const char* fieldA = nullptr) {
    return DataColumn(QString::fromLatin1(field), QString::fromUtf8(titleE),
                      QString::fromUtf8(titleA), false,
                      fieldA ? QString::fromLatin1(fieldA) : QString());
}

// ---- access codes ----

const ScreenText kAccessTexts[] = {
    {TAccessCodes::kUsedInCalls, "هذا السجل مستخدم في المكالمات الهاتفية المسجلة.",
     "This record currently used in saved calls."},
    {TAccessCodes::kDeleteUsed, "لايمكن إلغاء هذا السجل لأنه مستخدم في المكالمات الهاتفية المسجلة.",
     "Can't delete this record because it is used in saved calls."},
    {TAccessCodes::kNoCode, "يجب إدخال رمز التشغيل.", "Access code must be entered."},
    {TAccessCodes::kNoDescription, "يجب إدخال الوصف المقابل.", "You must enter the description."},
    {TAccessCodes::kBadExtension, "رقم التحويلة غير صحيح.", "Incorrect extension."},
};

// Captions are given in Arabic first, then English. An empty {} in the place of the key means the
// button has no shortcut, and the method pointer is what a click runs.
const ScreenButton<TAccessCodes> kAccessButtons[] = {
    {"SortButton", "ترتيب", "Sort", Qt::Key_F6, &TAccessCodes::sort},
    {"CloseButton", "إغلاق", "Close", {}, &TAccessCodes::closeScreen, ButtonSide::Trailing},
};

// ---- departments ----

const ScreenText kDepartmentTexts[] = {
    {TExtList1::kExtensionName, "تحويلة رقم", "Extension number"},
    {TExtList1::kBadDepartment, "رقم القسم غير صحيح.", "Incorrect department number."},
    {TExtList1::kNoDepartmentName, "اسم القسم غير صحيح.", "Incorrect department name."},
    {TExtList1::kDepartmentUsed, "لايمكن إلغاء هذا السجل لأنه مستخدم مع البيانات الأخرى.",
     "Can't delete this record because it is already used."},
    {TExtList1::kBadExtension, "رقم التحويلة غير صحيح.", "Incorrect extension number."},
    {TExtList1::kNoUserName, "اسم المستخدم غير صحيح.", "Incorrect user name."},
    {TExtList1::kFindUser, "البحث عن مستخدم", "Find user"},
    {TExtList1::kUserName, "اسم المستخدم", "User name"},
    {TExtList1::kExtensionExists, "رقم التحويلة موجود بالفعل.", "Ext. allready exists."},
};

const ScreenButton<TExtList1> kDepartmentButtons[] = {
    {"FindButton", "بحث", "Find", Qt::Key_F3, &TExtList1::find},
    {"PrintButton", "طباعة", "Print", Qt::Key_F10, &TExtList1::print},
    {"RangeButton", "إضافة مجموعة", "Add range", QKeyCombination(Qt::ShiftModifier, Qt::Key_F4),
     &TExtList1::addRange},
    {"CloseButton", "إغلاق", "Close", {}, &TExtList1::closeScreen, ButtonSide::Trailing},
};

const ScreenText kRangeTexts[] = {
    {TFormAskForExtRange::kNotNumber, "أدخل رقماً صحيحاً.", "Enter a whole number."},
};

const ScreenButton<TFormAskForExtRange> kRangeButtons[] = {
    {"OkButton", "موافق", "Ok", Qt::Key_F12, &TFormAskForExtRange::ok, ButtonSide::Trailing, true},
    {"CancelButton",
     "إلغاء",
     "Cancel",
     {},
     &TFormAskForExtRange::closeScreen,
     ButtonSide::Trailing},
};

// ---- all extensions ----

const ScreenText kExtensionTexts[] = {
    {TExtList2::kBadExtension, "رقم التحويلة غير صحيح.", "Incorrect extension number."},
    {TExtList2::kNoUserName, "اسم المستخدم غير صحيح.", "Incorrect user name."},
    {TExtList2::kNumberInCalls, "لايمكن تغيير رقم التحويلة لأنه موجود في المكالمات المسجلة.",
     "Can't chnage extension number because it exists in the received calls."},
    {TExtList2::kExtensionExists, "رقم التحويلة موجود بالفعل.", "Ext. allready exists."},
    {TExtList2::kFindUser, "البحث عن مستخدم", "Find user"},
    {TExtList2::kUserName, "اسم المستخدم", "User name"},
};

const ScreenButton<TExtList2> kExtensionButtons[] = {
    {"FindButton", "بحث", "Find", Qt::Key_F3, &TExtList2::find},
    {"CloseButton", "إغلاق", "Close", {}, &TExtList2::closeScreen, ButtonSide::Trailing},
};

}  // namespace

// The result is meant to follow Like in a condition. Ali* becomes Ali% inside the quotes and finds
// names that start with Ali; Ali without a star finds only a name that matches it as a whole.
QString findPattern(const QString& answer) {
    // "*" is the only wildcard the user types; the text is quoted whole, so a quote in a name
    // is part of the name.
    return sqlQuote(QString(answer).replace(u'*', u'%'));
}

// ---- TAccessCodes ----

const ScreenInfo TAccessCodes::kInfo{kFormName, kScreenKey, "إعداد قائمة رموز التشغيل",
                                     "Setup Access Codes", kAccessTexts};

void openAccessCodes() {
    ScreenDialog::open<TAccessCodes>();
}

TAccessCodes::TAccessCodes(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_codes = new TableEditor(form(), this);
    m_codes->setScreenKey(QString::fromLatin1(kScreenKey));
    m_codes->setProvider(QString::fromLatin1(kProvider),
                         QStringLiteral("Select * From Table_02 Order By Acc_code;"));
    m_codes->setColumns(
        {column("Acc_code", "Code", "الرمز"), column("Acc_text", "Description", "الوصف"),
         column("Acc_ext", "Ext. #", "رقم التحويلة"), column("Notes", "Notes", "ملاحظات")});
    m_codes->setPrintHandler([] { RunCommand(QStringLiteral("Rep401")); });
    m_codes->editStarted = [this](int row) {
        // Calls already carry the code: changing it is allowed, but the user is told.
        if (usedInCalls(m_codes->value(row, QStringLiteral("Acc_code"))))
            ShowMsg(text(kUsedInCalls));
    };
    // The hook returns the text id of the message that refuses the row, or 0 to let it be stored.
    // The checks run in order, so a row with several mistakes reports the first one.
    m_codes->beforeStore = [this](int row, bool) -> int {
        if (isBlank(m_codes->value(row, QStringLiteral("Acc_code")))) return kNoCode;
        if (isBlank(m_codes->value(row, QStringLiteral("Acc_text")))) return kNoDescription;
        // The extension is optional: an empty one converts to 0 and passes, and only a negative
        // number is refused.
        if (m_codes->value(row, QStringLiteral("Acc_ext")).toInt() < 0) return kBadExtension;
        return 0;
    };
    // Editing a used code only brings a notice, but deleting it is refused, since the saved calls
    // would then carry a code with no description.
    m_codes->beforeDelete = [this](int row) -> int {
        return usedInCalls(m_codes->value(row, QStringLiteral("Acc_code"))) ? kDeleteUsed : 0;
    };
    addButtons<TAccessCodes>(m_codes->buttonBar(), kAccessButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_codes);
    resize(620, 420);
    // This comes last in each screen constructor here, after the columns, hooks, buttons and
    // layout have been set up.
    form().loaded();
}

// Tells whether a saved call carries the code. Without a connection or with a blank code it is
// false and nothing is looked up.
bool TAccessCodes::usedInCalls(const QVariant& code) {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote || isBlank(code)) return false;
    // Going through an int leaves plain digits in the condition, so "012" is searched as 12. The
    // answer counts as a hit only when it equals that text: code 12 needs "12" back, and an empty
    // answer means unused.
    const QString number = QString::number(code.toInt());
    const std::optional<QString> found = answered((*remote)->RemoteLookup(
        QStringLiteral("Calls"), QStringLiteral("Acc_Code"), QStringLiteral("Acc_Code=") + number));
    return found && *found == number;
}

// The order comes from the Order By of the query, so sorting means reading the list again. The row
// being edited is posted first; if it is refused, the list stays as it is and the entry is not
// lost.
void TAccessCodes::sort() {
    if (!m_codes->post()) return;
    if (const Status opened = m_codes->refresh(); !opened) ShowError(opened.error());
}

// ---- TExtList1 ----

const ScreenInfo TExtList1::kInfo{kFormName, kScreenKey, "إعداد قوائم الأقسام", "Setup Departments",
                                  kDepartmentTexts};

void openDepartments() {
    ScreenDialog::open<TExtList1>();
}

// Two editors share one form, and the current department decides which extensions are listed.
// m_shownDepartment remembers the department whose extensions are loaded: showExtensions does
// nothing while it matches the selection, and -1, which no selection gives, forces a reload.
TExtList1::TExtList1(QWidget* parent) : ScreenDialog(kInfo, parent) {
    const QString key = QString::fromLatin1(kScreenKey);
    m_departments = new TableEditor(form(), this);
    m_departments->setObjectName(QStringLiteral("Departments"));
    m_departments->setScreenKey(key);
    // Departments are the rows of Lists with List_id 4. The same 4 appears in the new-row
    // defaults, in the numbering below and in the look-up of TExtList2, so these have to change
    // together.
    m_departments->setProvider(QString::fromLatin1(kDepartments),
                               QStringLiteral("Select * From Lists Where List_id=4 Order By "
                                              "Item_id;"));
    m_departments->setColumns({column("Item_id", "Dept. #", "رقم القسم"),
                               column("Name_a", "Arabic name", "الاسم العربي"),
                               column("Name_e", "English name", "الاسم الإنجليزي")});
    m_departments->setNameFields(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    // Without List_id a new row would not come back from the query above. The number is the next
    // one within list 4, so the other lists in the table do not affect it.
    m_departments->newRowDefaults = [](QHash<QString, QVariant>& values) {
        values.insert(QStringLiteral("List_id"), 4);
        return nextNumber(QStringLiteral("Lists"), QStringLiteral("Item_id"),
                          QStringLiteral("List_id=4"), values);
    };
    m_departments->beforeStore = [this](int row, bool) -> int {
        // Department numbers start at 1 because 0 is used for "no department", both by
        // selectedDepartment and by the department look-up of TExtList2.
        if (m_departments->value(row, QStringLiteral("Item_id")).toInt() <= 0)
            return kBadDepartment;
        if (isBlank(m_departments->value(row, QStringLiteral("Name_a"))) &&
            isBlank(m_departments->value(row, QStringLiteral("Name_e"))))
            return kNoDepartmentName;
        return 0;
    };
    m_departments->afterStore = [this](int, bool) {
        // Storing may have given a new row its place as a real department or changed its number,
        // so the remembered number is dropped to make showExtensions load again.
        m_shownDepartment = -1;
        if (const Status shown = showExtensions(); !shown) ShowError(shown.error());
    };
    m_departments->beforeDelete = [this](int) -> int {
        // The answer comes from the extensions already loaded beside the department, with no
        // server call. An extension row that is not stored yet counts as well.
        return m_extensions->dataSet().rowCount() > 0 ? kDepartmentUsed : 0;
    };
    m_departments->currentRowChanged = [this](int) {
        if (const Status shown = showExtensions(); !shown) ShowError(shown.error());
    };

    m_extensions = new TableEditor(form(), this);
    m_extensions->setObjectName(QStringLiteral("Extensions"));
    m_extensions->setScreenKey(key);
    // The query is left empty here because it depends on the selected department; showExtensions
    // passes the full text to open.
    m_extensions->setProvider(QString::fromLatin1(kExtensions), {});
    m_extensions->setColumns({column("Ext", "Ext.", "التحويلة"),
                              column("Name_a", "Arabic name", "الاسم العربي"),
                              column("Name_e", "English name", "الاسم الإنجليزي")});
    m_extensions->setNameFields(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    m_extensions->newRowDefaults = [this](QHash<QString, QVariant>& values) {
        // -1 (nothing loaded yet) and 0 (no stored department selected) both stop the new row, as
        // an extension here needs a department to belong to.
        if (m_shownDepartment <= 0) return Status::failure(text(kBadDepartment));
        values.insert(QStringLiteral("Dep_id"), m_shownDepartment);
        // The criteria are empty on purpose: the next number is taken over the extensions of every
        // department, matching the uniqueness check, which also ignores the department.
        return nextNumber(QStringLiteral("Table_03"), QStringLiteral("Ext"), {}, values);
    };
    m_extensions->beforeStore = [this](int row, bool inserted) {
        return extensionCheck(*m_extensions, row, inserted,
                              {kBadExtension, kNoUserName, kExtensionExists});
    };

    auto* grids = new QHBoxLayout;
    grids->addWidget(m_departments);
    grids->addWidget(m_extensions);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids, 1);
    layout->addLayout(buttonRow<TExtList1>(kDepartmentButtons));
    resize(860, 480);
    form().loaded();
}

// The departments are opened first, since their current row decides which extensions to ask for.
// The reset to -1 makes that query run even when the same department is selected again.
Status TExtList1::load() {
    m_shownDepartment = -1;
    if (Status opened = m_departments->open(); !opened) return opened;
    return showExtensions();
}

int TExtList1::selectedDepartment() const {
    const int row = m_departments->currentRow();
    // A new row already shows a number from its defaults, but it reports 0 until it is stored, so
    // extensions cannot be attached to a department the server does not have.
    if (row < 0 || m_departments->isInserted(row)) return 0;
    return m_departments->value(row, QStringLiteral("Item_id")).toInt();
}

// Loads the extensions of the selected department if they are not the ones shown. When the pending
// extension cannot be posted, it returns success with m_shownDepartment unchanged: the rows still
// belong to the department left, and the next call tries again.
Status TExtList1::showExtensions() {
    const int department = selectedDepartment();
    if (department == m_shownDepartment) return {};
    // What was typed for the extensions of the department left is stored first (or kept).
    if (!m_extensions->post()) return {};
    m_shownDepartment = department;
    return m_extensions->open(QStringLiteral("Select * From Table_03 Where Dep_id = ") +
                              QString::number(department) + QStringLiteral(" Order By Ext;"));
}

void TExtList1::find() {
    const std::optional<QString> pattern = askUserName(*this, kFindUser, kUserName);
    if (pattern) findUser(*pattern);
}

// The pattern is the quoted literal made by findPattern. The search covers all departments on the
// server; the first row found decides which department and extension become current. False means
// nothing was selected.
bool TExtList1::findUser(const QString& pattern) {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) {
        ShowError(remote.error());
        return false;
    }
    ClientDataSet found;
    const Status opened =
        (*remote)->OpenRemoteDataSet(found, QString::fromLatin1(kFind),
                                     QStringLiteral("Select * From Table_03 Where ") +
                                         nameColumn() + QStringLiteral(" Like ") + pattern);
    if (!opened) {
        ShowError(opened.error());
        return false;
    }
    if (found.rowCount() == 0) return false;
    const int department =
        rowOf(*m_departments, QStringLiteral("Item_id"), found.value(0, u"Dep_id"));
    // An extension may have department 0 or one that is not listed; there is then no row to move
    // to, and the selection stays where it was.
    if (department < 0) return false;
    m_departments->setCurrentRow(department);
    // The extensions of the new department must be loaded before the number is searched among
    // them. If the row change has already loaded them, this call returns at once.
    if (const Status shown = showExtensions(); !shown) ShowError(shown.error());
    const int extension = rowOf(*m_extensions, QStringLiteral("Ext"), found.value(0, u"Ext"));
    if (extension >= 0) m_extensions->setCurrentRow(extension);
    return true;
}

void TExtList1::addRange() {
    // The right to add is checked before the range is asked for, because addExtensions writes to
    // the data set directly.
    if (!allowed(ScreenRight::Add)) return;
    TFormAskForExtRange range(this);
    if (range.exec() != QDialog::Accepted) return;
    addExtensions(range.from(), range.to());
}

// Adds the numbers from and to inclusive and returns how many were stored: 100 to 103 gives 4. It
// returns 0 with nothing added when no stored department is selected, the range is negative or
// reversed, or a pending extension cannot be posted.
int TExtList1::addExtensions(int from, int to) {
    const int department = selectedDepartment();
    if (department <= 0 || from < 0 || to < from || !m_extensions->post()) return 0;
    // Both names are filled whatever the interface language, so 205 gets "Extension number 205" in
    // English and its Arabic equivalent.
    const QString nameA = form().biStrings().stringById(kExtensionName, Language::Arabic).value();
    const QString nameE = form().biStrings().stringById(kExtensionName, Language::English).value();
    int added = 0;
    // Each number is applied on its own, so a failure does not undo the earlier ones. With 100 to
    // 105 and 103 already taken, 100 to 102 stay stored and the result is 3.
    for (int n = from; n <= to; ++n) {
        ClientDataSet& rows = m_extensions->dataSet();
        const Result<int> row = m_extensions->model()->appendRow(
            {{QStringLiteral("Ext"), n},
             {QStringLiteral("Dep_id"), department},
             {QStringLiteral("Name_a"), nameA + u' ' + QString::number(n)},
             {QStringLiteral("Name_e"), nameE + u' ' + QString::number(n)}});
        // The number check of a stored extension applies; the first failure ends the run.
        if (!row || numberTaken(*m_extensions, *row, true) ||
            !applyChanges(rows, QString::fromLatin1(kExtensions))) {
            // Drops the appended row that was refused, so it is not left pending. The change is
            // made on the data set beneath the model, so the model has to be told to reload.
            rows.cancelUpdates();
            m_extensions->model()->reload();
            break;
        }
        ++added;
    }
    // Runs after a full run and after one cut short, so the list shows what the server really
    // holds, in the order of the query.
    if (const Status opened = m_extensions->refresh(); !opened) ShowError(opened.error());
    return added;
}

void TExtList1::print() {
    RunCommand(QStringLiteral("PrintRep402"));
}

// ---- TFormAskForExtRange ----

const ScreenInfo TFormAskForExtRange::kInfo{kFormName, "", "إضافة مجموعة من التحويلات",
                                            " Add group of extensions", kRangeTexts};

TFormAskForExtRange::TFormAskForExtRange(QWidget* parent) : ScreenDialog(kInfo, parent) {
    const auto numberBox = [this](const char* name) {
        auto* box = new QLineEdit(this);
        box->setObjectName(QString::fromLatin1(name));
        // Nine digits at most keeps the number below the int limit of 2147483647, so the
        // conversion in ok cannot overflow. The box owns its validator.
        box->setValidator(new QIntValidator(0, 999999999, box));
        return box;
    };
    m_from = numberBox("FromEdit");
    m_to = numberBox("ToEdit");
    auto* fields = new QFormLayout;
    const auto label = [this](QWidget* buddy, const char* arabic, const char* english) {
        auto* l = new QLabel(this);
        l->setBuddy(buddy);
        setBiCaption(l, QString::fromUtf8(arabic), QString::fromUtf8(english));
        return l;
    };
    fields->addRow(label(m_from, "من", "From"), m_from);
    fields->addRow(label(m_to, "إلى", "To"), m_to);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttonRow<TFormAskForExtRange>(kRangeButtons));
    // Wide enough for its caption in the title bar.
    setMinimumWidth(340);
    form().loaded();
}

// A validator still lets a box be left empty, so both texts are converted here and an empty one
// fails. Whether the range is reversed is decided later, in addExtensions.
void TFormAskForExtRange::ok() {
    bool fromOk = false;
    bool toOk = false;
    m_fromValue = m_from->text().trimmed().toInt(&fromOk);
    m_toValue = m_to->text().trimmed().toInt(&toOk);
    if (!fromOk || !toOk) {
        // The box handed over is the first one that is wrong: From when it failed, even if both
        // did, otherwise To.
        ShowError(text(kNotNumber), fromOk ? m_to : m_from);
        return;
    }
    accept();
}

// ---- TExtList2 ----

const ScreenInfo TExtList2::kInfo{kFormName, kScreenKey, "إعداد قوائم التحويلات",
                                  "Setup Extensions List", kExtensionTexts};

void openExtensions() {
    ScreenDialog::open<TExtList2>();
}

TExtList2::TExtList2(QWidget* parent) : ScreenDialog(kInfo, parent) {
    m_extensions = new TableEditor(form(), this);
    m_extensions->setScreenKey(QString::fromLatin1(kScreenKey));
    m_extensions->setProvider(QString::fromLatin1(kProvider),
                              QStringLiteral("Select * From Table_03 Order By Ext;"));
    m_extensions->setNameFields(QStringLiteral("Name_a"), QStringLiteral("Name_e"));
    m_extensions->setPrintHandler([] { RunCommand(QStringLiteral("Rep403")); });
    m_extensions->newRowDefaults = [](QHash<QString, QVariant>& values) {
        // An extension added here starts without a department, and one can be chosen in either
        // department column.
        values.insert(QStringLiteral("Dep_id"), 0);
        return nextNumber(QStringLiteral("Table_03"), QStringLiteral("Ext"), {}, values);
    };
    m_extensions->beforeStore = [this](int row, bool inserted) {
        return extensionCheck(*m_extensions, row, inserted,
                              {kBadExtension, kNoUserName, kExtensionExists});
    };
    // A stored extension may not take a number that received calls carry: they would change
    // owner.
    m_extensions->validateValue = [this](int row, const QString& field,
                                         const QVariant& value) -> int {
        // Only a change of the number of a stored extension needs the server. Other fields and new
        // rows pass at once, so a new extension may take a number that calls already carry.
        if (field.compare(u"Ext", Qt::CaseInsensitive) != 0 || m_extensions->isInserted(row))
            return 0;
        const Result<RemoteData*> remote = connectedRemote();
        if (!remote) return 0;
        // The number tested is the one being entered, not the stored one: changing 205 to 210
        // looks for calls with Ext=210.
        const QString number = QString::number(value.toInt());
        const std::optional<QString> found = answered((*remote)->RemoteLookup(
            QStringLiteral("Calls"), QStringLiteral("Ext"), QStringLiteral("Ext=") + number));
        return found && *found == number ? kNumberInCalls : 0;
    };
    // The department by its number, or picked by its name (list 4; 0 is none).
    DataColumn department = column("Dep_id", "Dept. name", "اسم القسم");
    department.lookup = {QString::fromLatin1(kDepartmentsList),
                         QStringLiteral("Select * From Lists Where List_id=4 Order By Item_id;"),
                         QStringLiteral("Item_id"),
                         QStringLiteral("Name_e"),
                         QStringLiteral("Name_a"),
                         0};
    // Dep_id appears in two columns, once as the plain number and once through the look-up by
    // name. Both edit the same field, so a change in one is a change of the other.
    m_extensions->setColumns({column("Ext", "Ext.", "التحويلة"),
                              column("Name_e", "User name", "اسم المستخدم", "Name_a"),
                              column("Dep_id", "Dept.#", "رقم القسم"), department});
    addButtons<TExtList2>(m_extensions->buttonBar(), kExtensionButtons);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_extensions);
    resize(640, 480);
    form().loaded();
}

Status TExtList2::load() {
    return m_extensions->open();
}

void TExtList2::find() {
    const std::optional<QString> pattern = askUserName(*this, kFindUser, kUserName);
    if (pattern) findUser(*pattern);
}

// All extensions are in one list, so the look-up only has to return the number, which is then
// searched among the loaded rows. A match that is not in the list gives false and leaves the
// current row alone.
bool TExtList2::findUser(const QString& pattern) {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) {
        ShowError(remote.error());
        return false;
    }
    const std::optional<QString> ext =
        answered((*remote)->RemoteLookup(QStringLiteral("Table_03"), QStringLiteral("Ext"),
                                         nameColumn() + QStringLiteral(" Like ") + pattern));
    if (!ext) return false;
    const int row = rowOf(*m_extensions, QStringLiteral("Ext"), *ext);
    if (row < 0) return false;
    m_extensions->setCurrentRow(row);
    return true;
}

}  // namespace quorvane
