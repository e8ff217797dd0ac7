// TUserDetails: the account row through provider "SecUser1", the group's name and the screen
// rights through the account texts, a grid of check cells for the screen rights.
#include "user_details_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "date_dialogs.h"
#include "protocol/account_texts.h"
#include "user_admin_common.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// Lets an administrator create or edit one user account, with its administration rights and a grid
// of per-screen rights. load() fills the fields from the account row and the grid from the account
// texts. m_screens holds the screen rights, and the grid cells mirror it: a click goes through
// gridChanged() into m_screens, and fillGrid() rebuilds the cells from it. m_filling marks cell
// changes made by the code, so they are not taken for clicks. save() stores the account row first
// and the screen rights second, so the second step can fail with the account already stored.
enum TextId {
    kMsgPasswordMismatch = 1,
    kMsgPasswordEmpty = 2,
    kMsgInvalidName = 3,
    kMsgNameExists = 4,
    kMsgGone = 5,
    kMsgRightsNotSaved = 6,
};

// Each row gives the Arabic text before the English one, the same order as in Caption.
const ScreenText kTexts[] = {
    {kMsgPasswordMismatch, "كلمة المرور غير متطابقة", "Password not the same"},
    {kMsgPasswordEmpty, "كلمة المرور فارغة", "Password is empty"},
    {kMsgInvalidName, "اسم المستخدم غير صحيح", "Invalid user name"},
    {kMsgNameExists, "اسم المستخدم موجود بالفعل", "User name already exist"},
    {kMsgGone, "هذا المستخدم لم يعد موجوداً.", "This user does not exist any more."},
    {kMsgRightsNotSaved, "لم يتم حفظ صلاحيات المستخدم:", "The user's permissions were not saved:"},
};

// A caption pair of a control.
struct Caption {
    const char* arabic;
    const char* english;
};

// Indexed by column minus OperateColumn, so the order must follow the Column enum: DeleteColumn is
// 4 and takes entry 3, "Delete All".
const Caption kAllCaptions[] = {
    {"تشغيل الكل", "Operate All"},
    {"إضافة الكل", "Add All"},
    {"تعديل الكل", "Edit All"},
    {"حذف الكل", "Delete All"},
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

// The label gets the field's parent, so the field must already have been created with one.
QLabel* captionFor(QWidget* field, const char* arabic, const char* english) {
    auto* label = new QLabel(field->parentWidget());
    label->setBuddy(field);
    setBiCaption(label, utf8(arabic), utf8(english));
    return label;
}

// The right of a grid column.
bool& rightOf(TzSecUsersFormPreviliges& screen, int column) {
    // Returns a reference, so callers both read and change the entry in m_screens through it. Any
    // column not named here, ScreenColumn included, ends at del; callers must therefore pass only
    // OperateColumn to DeleteColumn.
    switch (column) {
        case TUserDetails::OperateColumn: return screen.open;
        case TUserDetails::AddColumn: return screen.add;
        case TUserDetails::EditColumn: return screen.edit;
        default: return screen.del;
    }
}

// An empty text is stored as NULL.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

const ScreenButton<TUserDetails> kButtons[] = {
    {"SaveButton", "حفظ", "Save", {}, &TUserDetails::save},
    {"OkButton", "موافق", "Ok", {}, &TUserDetails::ok, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TUserDetails::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TUserDetails::kInfo{kFormName, kScreenKey, "بيانات مستخدم", "User  details",
                                     kTexts};

// A userId of 0 alone decides that the account is new. The constructor only builds the controls;
// the values come from load(), which uses parentId and features as passed only for a new account.
TUserDetails::TUserDetails(int userId, int parentId, int features, QWidget* parent)
    : ScreenDialog(kInfo, parent),
      m_id(userId),
      m_parentId(parentId),
      m_newFeatures(features),
      m_isNew(userId == 0) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* fields = new QFormLayout;
    const auto lineEdit = [this](const char* name, int maxLength) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(maxLength);
        return edit;
    };
    m_group = lineEdit("GroupName", 50);
    m_group->setReadOnly(true);
    m_name = lineEdit("UserName", 50);
    m_password = lineEdit("Password", 64);
    m_password->setEchoMode(QLineEdit::Password);
    m_confirm = lineEdit("ConfirmPassword", 64);
    m_confirm->setEchoMode(QLineEdit::Password);
    m_phone = lineEdit("Phone", 15);
    m_email = lineEdit("Email", 128);
    fields->addRow(captionFor(m_group, "المجموعة", "Group"), m_group);
    fields->addRow(captionFor(m_name, "اسم المستخدم", "User name"), m_name);
    fields->addRow(captionFor(m_password, "كلمة المرور", "Password"), m_password);
    fields->addRow(captionFor(m_confirm, "تأكيد كلمة المرور", "Confirm password"), m_confirm);
    fields->addRow(captionFor(m_phone, "الهاتف", "Phone"), m_phone);
    fields->addRow(captionFor(m_email, "البريد الإلكتروني", "E-mail"), m_email);
    m_expires = new QCheckBox(this);
    setBiCaption(m_expires, QStringLiteral("انتهاء صلاحية الحساب"),
                 QStringLiteral("Account Expire"));
    m_expireDate = new DateField(this);
    // toggled fires only when the check state changes. An account without expiry leaves the box
    // unchecked and sends no signal, so the date has to start disabled here.
    m_expireDate->setEnabled(false);
    fields->addRow(m_expires);
    fields->addRow(captionFor(m_expireDate, "تاريخ الانتهاء", "Expire Date"), m_expireDate);
    connect(m_expires, &QCheckBox::toggled, m_expireDate, &QWidget::setEnabled);
    top->addLayout(fields);

    m_rights = new AdminRightsBox(this);
    m_rights->addStretch();
    top->addWidget(m_rights);
    layout->addLayout(top);

    auto* screens = new QGroupBox(this);
    setBiCaption(screens, QStringLiteral("صلاحيات الشاشات"), QStringLiteral("Screens Permissions"));
    auto* screensLayout = new QVBoxLayout(screens);
    m_grid = new QTableWidget(0, 5, screens);
    m_grid->setObjectName(QStringLiteral("ScreensGrid"));
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // The screen names take the width left over by the four check columns.
    m_grid->horizontalHeader()->setSectionResizeMode(ScreenColumn, QHeaderView::Stretch);
    setBiHeaders(m_grid,
                 {QStringLiteral("الشاشة"), QStringLiteral("تشغيل"), QStringLiteral("إضافة"),
                  QStringLiteral("تعديل"), QStringLiteral("حذف")},
                 {QStringLiteral("Screen"), QStringLiteral("CanOperate"), QStringLiteral("CanAdd"),
                  QStringLiteral("CanEdit"), QStringLiteral("CanDelete")});
    screensLayout->addWidget(m_grid);
    auto* allRow = new QHBoxLayout;
    // Buttons are appended in column order, which allButton() relies on when it looks up column -
    // 1: EditColumn is 3 and finds the button at index 2.
    for (int c = OperateColumn; c <= DeleteColumn; ++c) {
        auto* button = new QPushButton(screens);
        const Caption& caption = kAllCaptions[c - OperateColumn];
        setBiCaption(button, utf8(caption.arabic), utf8(caption.english));
        allRow->addWidget(button);
        m_allButtons << button;
        // c is captured by value because the loop variable is gone by the time a click arrives.
        connect(button, &QPushButton::clicked, this,
                [this, c] { setWholeColumn(static_cast<Column>(c)); });
    }
    screensLayout->addLayout(allRow);
    layout->addWidget(screens, 1);
    // cellChanged reports changes made by code as well as clicks, which is why fillGrid(),
    // setWholeColumn() and the revert in gridChanged() set m_filling.
    connect(m_grid, &QTableWidget::cellChanged, this,
            [this](int row, int column) { gridChanged(row, column); });

    layout->addLayout(buttonRow<TUserDetails>(kButtons));

    // Screen names in the grid are plain item texts chosen by language, so a language change has
    // to rebuild them. The rights survive because they are held in m_screens, and with no screens
    // loaded yet the grid just gets zero rows.
    form().onLangChange = [this] { fillGrid(); };
    resize(720, 640);
    form().loaded();
}

// Depends on m_id and m_isNew as they are at the moment of the call: for a new account it opens no
// row, and once save() has updated both it opens the row just stored.
Status TUserDetails::openRow(RemoteData& remote) {
    return openAccountRow(remote, m_data, QString::fromLatin1(kProvider), m_isNew ? 0 : m_id);
}

// Both connections and the row are obtained before any field is touched, so a failure there leaves
// the controls as they were. For a new account the passed features and an empty rights text go
// through the same steps as stored values.
Status TUserDetails::load() {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    const Result<TUserSecurityClient*> security = connectedSecurity();
    if (!security) return Status::failure(security.error());
    if (Status s = openRow(**remote); !s) return s;
    int features = m_newFeatures;
    QString screenText;
    if (!m_isNew) {
        // The query worked but found nothing, so the account was removed after the caller got its
        // id.
        if (m_data.rowCount() == 0) return Status::failure(text(kMsgGone));
        // The stored group replaces the constructor's parentId; the group lookup below and the
        // texts sent by save() use it.
        m_parentId = m_data.value(0, u"Parent_id").toInt();
        features = m_data.value(0, u"Features").toInt();
        m_name->setText(m_data.value(0, u"User_name").toString());
        m_phone->setText(m_data.value(0, u"Phone").toString());
        m_email->setText(m_data.value(0, u"Email").toString());
        m_expires->setChecked(m_data.value(0, u"Expires").toInt() != 0);
        m_expireDate->setDate(m_data.value(0, u"Expire_date").toInt());
        const Result<AccountInfo> account = (*security)->GetUserInfo(m_id);
        if (!account) return Status::failure(account.error());
        screenText = account->screenRights;
    }
    m_password->clear();
    m_confirm->clear();
    m_rights->setFeatures(features);

    // The group's name.
    m_group->clear();
    // The group's record carries its name inside the groupRights text. A failure here is not
    // passed on: the group field just stays empty and the rest of the account can still be edited.
    if (const Result<AccountInfo> group = (*security)->GetUserInfo(m_parentId); group)
        if (const Result<AccountUserInfo> info = parseUserInfo(group->groupRights); info)
            m_group->setText(info->userName);

    // The stored list, or every screen with all rights for a user without one. Screens
    // registered after the list was stored are allowed (no entry allows), so they are listed
    // with all rights and can be restricted here.
    const Result<QList<AccountScreenRight>> stored = parseScreenRights(screenText);
    // A list that cannot be parsed fails the load; only an empty one is taken to mean all rights.
    if (!stored) return Status::failure(stored.error());
    const ScreenRegistry& registry = ClientApp::instance().screens();
    m_screens = stored->isEmpty() ? allScreensAllowed(registry) : screenRightsOf(*stored, registry);
    // With A and B listed and A, B and C registered, rowOfScreen() gives -1 for C alone, so C is
    // appended after them. The search covers entries added by this loop too, so a key is not added
    // twice.
    if (!stored->isEmpty())
        for (const TzSecUsersFormPreviliges& screen : allScreensAllowed(registry))
            if (rowOfScreen(screen.ScreenKey) < 0) m_screens << screen;
    fillGrid();
    return {};
}

int TUserDetails::rowOfScreen(const QString& key) const {
    for (int i = 0; i < m_screens.size(); ++i)
        if (m_screens.at(i).ScreenKey == key) return i;
    return -1;
}

// Rebuilds every cell from m_screens, with grid row r standing for m_screens[r]. gridChanged() and
// setWholeColumn() use the row number as the list index, so the two must stay in the same order.
void TUserDetails::fillGrid() {
    m_filling = true;
    const bool arabic = appLanguage() == Language::Arabic;
    m_grid->setRowCount(static_cast<int>(m_screens.size()));
    for (int r = 0; r < m_screens.size(); ++r) {
        TzSecUsersFormPreviliges& screen = m_screens[r];
        QString name = arabic ? screen.ScreenNameA : screen.ScreenNameE;
        // A screen without a name in the current language is shown by its key, so its row is never
        // blank.
        if (name.isEmpty()) name = screen.ScreenKey;
        auto* nameItem = new QTableWidgetItem(name);
        // Leaving out the editable flag keeps the name from being typed over.
        nameItem->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        nameItem->setData(Qt::UserRole, screen.ScreenKey);
        m_grid->setItem(r, ScreenColumn, nameItem);
        for (int c = OperateColumn; c <= DeleteColumn; ++c) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(rightOf(screen, c) ? Qt::Checked : Qt::Unchecked);
            m_grid->setItem(r, c, item);
        }
    }
    m_filling = false;
}

// Carries a click on a check cell into m_screens. Changes made while m_filling is set, changes in
// the name column and rows outside the list are ignored.
void TUserDetails::gridChanged(int row, int column) {
    if (m_filling || column < OperateColumn || row < 0 || row >= m_screens.size()) return;
    QTableWidgetItem* item = m_grid->item(row, column);
    if (!item) return;
    // m_screens still holds the value from before the click, so a refused click can be put back
    // from it.
    bool& right = rightOf(m_screens[row], column);
    if (!adminRights().CanEditPerm) {
        // Putting the check mark back raises cellChanged again; without the flag this method would
        // be entered a second time and show the refusal twice.
        m_filling = true;
        item->setCheckState(right ? Qt::Checked : Qt::Unchecked);
        m_filling = false;
        ShowError(noPremissionText());
        return;
    }
    right = item->checkState() == Qt::Checked;
}

// Only grants the right on every screen; it never clears one, even when the whole column is
// already checked. Nothing reaches the server until save().
void TUserDetails::setWholeColumn(Column column) {
    if (!adminRights().CanEditPerm) {
        ShowError(noPremissionText());
        return;
    }
    m_filling = true;
    for (int r = 0; r < m_screens.size(); ++r) {
        // The list is changed directly because gridChanged() ignores the cell change while
        // m_filling is set.
        rightOf(m_screens[r], column) = true;
        if (QTableWidgetItem* item = m_grid->item(r, column)) item->setCheckState(Qt::Checked);
    }
    m_filling = false;
}

void TUserDetails::ok() {
    if (save()) accept();
}

// Checks run from local to remote: permission, name and passwords first, then the connections and
// the name lookup. Up to the posting of the row, each failure returns with the account unstored
// and the typed values still in place.
bool TUserDetails::save() {
    if (!checkCanEditPerm()) return false;
    const QString name = enteredName(m_name, text(kMsgInvalidName));
    if (name.isEmpty()) return false;
    // An existing user keeps the stored password when both fields are left empty.
    const QString password = m_password->text();
    if (m_isNew && password.isEmpty()) {
        ShowError(text(kMsgPasswordEmpty), m_password);
        return false;
    }
    // For an existing user two empty fields are equal and pass, while filling only one of them is
    // refused.
    if (password != m_confirm->text()) {
        ShowError(text(kMsgPasswordMismatch), m_confirm);
        return false;
    }
    const Result<RemoteData*> remote = connectedRemote();
    const Result<TUserSecurityClient*> security = connectedSecurity();
    if (!remote || !security) {
        ShowError(!remote ? remote.error() : security.error());
        return false;
    }
    if (!checkNameFree(**security, m_isNew ? 0 : m_id, name, text(kMsgNameExists), m_name))
        return false;
    QString posted;
    // posted stays empty when no password was typed, and User_pass is then left out of the values,
    // so the stored one is not overwritten.
    if (!password.isEmpty()) {
        const Result<QString> form = postedPassword(password);
        if (!form) {
            ShowError(form.error(), m_password);
            return false;
        }
        posted = *form;
    }
    int id = m_id;
    if (m_isNew) {
        // Asked for only after all checks have passed. nextAccountId() has already shown the
        // reason when it answers 0.
        id = nextAccountId(**remote);
        if (id <= 0) return false;
    }
    const int features = m_rights->features();
    const bool expires = m_expires->isChecked();
    // The expiry date is sent even when Expires is 0. Phone and e-mail are trimmed first, so one
    // holding only blanks is stored as NULL.
    QHash<QString, QVariant> values{
        {QStringLiteral("User_name"), name},
        {QStringLiteral("Features"), features},
        {QStringLiteral("Expires"), expires ? 1 : 0},
        {QStringLiteral("Expire_date"), m_expireDate->date()},
        {QStringLiteral("Phone"), textOrNull(m_phone->text().trimmed())},
        {QStringLiteral("Email"), textOrNull(m_email->text().trimmed())},
    };
    if (!posted.isEmpty()) values.insert(QStringLiteral("User_pass"), posted);
    // The key and the group are set only on insert; editing an account leaves both unchanged.
    if (m_isNew) {
        values.insert(QStringLiteral("User_ID"), id);
        values.insert(QStringLiteral("Parent_id"), m_parentId);
    }
    // A failed preparation is handed on as a status and reported by postAccountRow(). On failure
    // m_isNew stays true, so the next try is still treated as a new account.
    if (!postAccountRow(m_data, QString::fromLatin1(kProvider),
                        prepareAccountRow(m_data, m_isNew, values)))
        return false;
    // From here on the account exists, so the state changes before the rights are sent. If that
    // step fails, the next save edits this row instead of inserting a second user.
    m_id = id;
    m_isNew = false;
    m_saved = true;
    m_password->clear();
    m_confirm->clear();
    // The row as stored (with the table's defaults), so that a later save edits it.
    if (const Status reread = openRow(**remote); !reread) ShowError(reread.error());

    const Result<bool> written = (*security)->UpdateAccountInfo(
        id, formatUserInfo({id, name, m_parentId, features}), screenRightsText(m_screens));
    // Either the call itself failed or the server answered false. The call's own error is
    // preferred; otherwise the server's message is shown, or just the heading if that cannot be
    // fetched.
    if (!written || !*written) {
        const Result<QString> why = (*security)->ErrorMessage();
        ShowError(text(kMsgRightsNotSaved) + u'\n' +
                  (!written ? written.error()
                   : why    ? *why
                            : QString()));
        // saved() is already true at this point, so a caller can tell that the account was stored
        // although save() answers false and ok() keeps the screen open.
        return false;
    }
    return true;
}

}  // namespace quorvane
