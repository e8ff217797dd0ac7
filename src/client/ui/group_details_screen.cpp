// TGroupDetails: the group row through provider "SecGroup1", its rights as six check boxes.
#include "group_details_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client_app.h"
#include "protocol/account_texts.h"
#include "shell.h"
#include "user_admin_common.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane {

namespace {

// A new group starts with every right on.
constexpr int kNewGroupFeatures = 4095;

enum TextId {
    kMsgNameExists = 1,
    kMsgInvalidName = 2,
    kMsgGone = 3,
};

struct ScreenText {
    int id;
    const char* arabic;
    const char* english;
};

const ScreenText kTexts[] = {
    {kMsgNameExists, "اسم المجموعة موجود بالفعل", "Group name already Exist"},
    {kMsgInvalidName, "اسم المجموعة غير صحيح", "Invalid group name"},
    {kMsgGone, "هذه المجموعة لم تعد موجودة.", "This group does not exist any more."},
};

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

TGroupDetails::TGroupDetails(int groupId, QWidget* parent)
    : ScreenDialog(QString::fromLatin1(kFormName), QString::fromLatin1(kScreenKey), parent),
      m_id(groupId),
      m_isNew(groupId == 0) {
    form().setCaptions(QStringLiteral("بيانات مجموعة"), QStringLiteral("Group  details"));
    for (const ScreenText& t : kTexts) form().addText(t.id, utf8(t.arabic), utf8(t.english));

    auto* layout = new QVBoxLayout(this);
    auto* fields = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("GroupName"));
    m_name->setMaxLength(50);
    auto* nameLabel = new QLabel(this);
    nameLabel->setBuddy(m_name);
    setBiCaption(nameLabel, QStringLiteral("اسم المجموعة"), QStringLiteral("Group name"));
    fields->addRow(nameLabel, m_name);
    layout->addLayout(fields);

    auto* rights = new QGroupBox(this);
    setBiCaption(rights, QStringLiteral("صلاحيات الإدارة"), QStringLiteral("Permissions"));
    auto* rightsLayout = new QVBoxLayout(rights);
    for (const AdminRightCaption& right : kAdminRightCaptions) {
        auto* box = new QCheckBox(rights);
        setBiCaption(box, utf8(right.arabic), utf8(right.english));
        rightsLayout->addWidget(box);
        m_rights << box;
        connect(box, &QCheckBox::clicked, this,
                [this, box](bool checked) { rightClicked(box, checked); });
    }
    layout->addWidget(rights);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_ok = new QPushButton(this);
    m_ok->setDefault(true);
    setBiCaption(m_ok, QStringLiteral("موافق"), QStringLiteral("Ok"));
    m_cancel = new QPushButton(this);
    setBiCaption(m_cancel, QStringLiteral("إهمال"), QStringLiteral("Cancel"));
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    connect(m_name, &QLineEdit::textEdited, this, [this] { nameEdited(); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (save()) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    showFeatures(kNewGroupFeatures);
    form().loaded();
}

Status TGroupDetails::load() {
    RemoteData* remote = ClientApp::instance().remote();
    if (!remote) return Status::failure(QStringLiteral("Not connected to the server."));
    if (Status s = openRow(*remote); !s) return s;
    if (m_isNew) {
        m_name->clear();
        showFeatures(kNewGroupFeatures);
        return {};
    }
    if (m_data.rowCount() == 0) return Status::failure(text(kMsgGone));
    m_loadedName = m_data.value(0, u"User_name").toString();
    m_name->setText(m_loadedName);
    showFeatures(m_data.value(0, u"Features").toInt());
    return {};
}

Status TGroupDetails::openRow(RemoteData& remote) {
    const QString id = m_isNew ? QStringLiteral("-1") : QString::number(m_id);
    return remote.OpenRemoteDataSet(
        m_data, QString::fromLatin1(kProvider),
        QStringLiteral("select * from [secUsers]  Where User_ID=") + id);
}

void TGroupDetails::showFeatures(int features) {
    for (int i = 0; i < m_rights.size(); ++i)
        m_rights[i]->setChecked(features & kAdminRightCaptions[i].bit);
}

int TGroupDetails::checkedFeatures() const {
    int features = 0;
    for (int i = 0; i < m_rights.size(); ++i)
        if (m_rights[i]->isChecked()) features += kAdminRightCaptions[i].bit;
    return features;
}

void TGroupDetails::nameEdited() {
    if (m_isNew || HasPermission(QString::fromLatin1(kScreenKey), QStringLiteral("Edit"))) return;
    m_name->setText(m_loadedName);
    ShowError(noScreenRightText(), m_name);
}

void TGroupDetails::rightClicked(QCheckBox* box, bool checked) {
    if (adminRights().CanEditPerm) return;
    box->setChecked(!checked);
    ShowError(noPremissionText());
}

bool TGroupDetails::save() {
    ClientApp& app = ClientApp::instance();
    if (!adminRights().CanEditPerm) {
        ShowError(noPermissionText());
        return false;
    }
    if (!m_isNew && !HasPermission(QString::fromLatin1(kScreenKey), QStringLiteral("Edit"))) {
        ShowError(noScreenRightText());
        return false;
    }
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        ShowError(text(kMsgInvalidName), m_name);
        return false;
    }
    RemoteData* remote = app.remote();
    TUserSecurityClient* security = app.userSecurity();
    if (!remote || !security || !m_data.isOpen()) {
        ShowError(QStringLiteral("Not connected to the server."));
        return false;
    }
    const Result<bool> unique = security->IsUserNameValid(m_isNew ? 0 : m_id, name);
    if (!unique) {
        ShowError(unique.error());
        return false;
    }
    if (!*unique) {
        ShowError(text(kMsgNameExists), m_name);
        return false;
    }
    int id = m_id;
    if (m_isNew) {
        const Result<QString> next =
            remote->RemoteGetNextId(QStringLiteral("secUsers"), QStringLiteral("User_ID"), {});
        id = next ? next->toInt() : 0;
        if (id <= 0) {
            const Result<QString> why = app.methodAdmin()->ErrorMessage();
            ShowError(!next ? next.error() : why ? *why : QString());
            return false;
        }
    }
    const int features = checkedFeatures();
    Status posted;
    if (m_isNew) {
        const Result<int> row = m_data.appendRow({{QStringLiteral("User_ID"), id},
                                                  {QStringLiteral("Parent_id"), 0},
                                                  {QStringLiteral("User_name"), name},
                                                  {QStringLiteral("Features"), features}});
        if (!row) posted = Status::failure(row.error());
    } else {
        posted = m_data.setValue(0, u"User_name", name);
        if (posted) posted = m_data.setValue(0, u"Features", features);
    }
    if (posted) posted = remote->ApplyRemoteUpdates(m_data, QString::fromLatin1(kProvider));
    if (posted && !m_data.pendingErrors().isEmpty())
        posted = Status::failure(m_data.pendingErrors().constFirst().message);
    if (!posted) {
        // What was typed stays on the screen; the dataset returns to the row as read so that a
        // second try does not send the change twice.
        m_data.cancelUpdates();
        ShowError(posted.error());
        return false;
    }
    m_id = id;
    m_isNew = false;
    m_saved = true;
    m_loadedName = name;
    // The row as stored (with the table's defaults), so that a later save edits it.
    if (const Status reread = openRow(*remote); !reread) ShowError(reread.error());
    // The group's users take the group's rights.
    const Result<bool> copied = security->OverrideChildrenPremissions(id, 0);
    if (!copied || !*copied) {
        const Result<QString> why = security->ErrorMessage();
        ShowError(!copied ? copied.error() : why ? *why : QString());
        return false;
    }
    return true;
}

}  // namespace quorvane
