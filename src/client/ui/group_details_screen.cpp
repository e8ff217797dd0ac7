// TGroupDetails: the group row through provider "SecGroup1", its rights as six check boxes.
#include "group_details_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client/host/client_app.h"
#include "protocol/account_texts.h"
#include "shell.h"
#include "user_admin_common.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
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

const ScreenText kTexts[] = {
    {kMsgNameExists, "اسم المجموعة موجود بالفعل", "Group name already Exist"},
    {kMsgInvalidName, "اسم المجموعة غير صحيح", "Invalid group name"},
    {kMsgGone, "هذه المجموعة لم تعد موجودة.", "This group does not exist any more."},
};

const ScreenButton<TGroupDetails> kButtons[] = {
    {"OkButton", "موافق", "Ok", {}, &TGroupDetails::ok, ButtonSide::Trailing, true},
    {"CancelButton", "إهمال", "Cancel", {}, &TGroupDetails::closeScreen, ButtonSide::Trailing},
};

}  // namespace

const ScreenInfo TGroupDetails::kInfo{kFormName, kScreenKey, "بيانات مجموعة", "Group  details",
                                      kTexts};

TGroupDetails::TGroupDetails(int groupId, QWidget* parent)
    : ScreenDialog(kInfo, parent), m_id(groupId), m_isNew(groupId == 0) {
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

    m_rights = new AdminRightsBox(this);
    layout->addWidget(m_rights);

    layout->addLayout(buttonRow<TGroupDetails>(kButtons));
    // textEdited is sent for typing only, not for setText(). So load() can fill the name, and
    // nameEdited() can put the old one back, without running the handler again.
    connect(m_name, &QLineEdit::textEdited, this, [this] { nameEdited(); });

    m_rights->setFeatures(kNewGroupFeatures);
    form().loaded();
}

Status TGroupDetails::load() {
    const Result<RemoteData*> remote = connectedRemote();
    if (!remote) return Status::failure(remote.error());
    // The provider is opened for a new group too, because save() later adds the new row through
    // this same m_data.
    if (Status s = openRow(**remote); !s) return s;
    if (m_isNew) {
        m_name->clear();
        m_rights->setFeatures(kNewGroupFeatures);
        return {};
    }
    if (m_data.rowCount() == 0) return Status::failure(text(kMsgGone));
    m_loadedName = m_data.value(0, u"User_name").toString();
    m_name->setText(m_loadedName);
    m_rights->setFeatures(m_data.value(0, u"Features").toInt());
    return {};
}

// load() opens the row first and save() opens it again after posting. m_id and m_isNew choose the
// row, so they must be up to date before the call.
Status TGroupDetails::openRow(RemoteData& remote) {
    return openAccountRow(remote, m_data, QString::fromLatin1(kProvider), m_isNew ? 0 : m_id);
}

// Runs on each change by typing. Without the Edit right the field goes back to m_loadedName, which
// is why save() sets that member again after storing a name.
void TGroupDetails::nameEdited() {
    if (m_isNew || HasPermission(QString::fromLatin1(kScreenKey), QStringLiteral("Edit"))) return;
    m_name->setText(m_loadedName);
    ShowError(noScreenRightText(), m_name);
}

void TGroupDetails::ok() {
    if (save()) accept();
}

// The checks come before the post, so a refusal posts nothing. After the post the members are
// brought up to date at once, and the copying of the rights to the users comes last.
bool TGroupDetails::save() {
    if (!checkCanEditPerm()) return false;
    // nameEdited() guards the name only; this test also covers the check boxes of the rights. A
    // new group does not need the Edit right here.
    if (!m_isNew && !HasPermission(QString::fromLatin1(kScreenKey), QStringLiteral("Edit"))) {
        ShowError(noScreenRightText());
        return false;
    }
    const QString name = enteredName(m_name, text(kMsgInvalidName));
    if (name.isEmpty()) return false;
    const Result<RemoteData*> remote = connectedRemote();
    const Result<TUserSecurityClient*> security = connectedSecurity();
    if (!remote || !security) {
        ShowError(!remote ? remote.error() : security.error());
        return false;
    }
    if (!checkNameFree(**security, m_isNew ? 0 : m_id, name, text(kMsgNameExists), m_name))
        return false;
    int id = m_id;
    if (m_isNew) {
        id = nextAccountId(**remote);
        if (id <= 0) return false;
    }
    const int features = m_rights->features();
    QHash<QString, QVariant> values{{QStringLiteral("User_name"), name},
                                    {QStringLiteral("Features"), features}};
    // Only an insert writes the key and the parent, so editing a group leaves both as they are.
    if (m_isNew) {
        values.insert(QStringLiteral("User_ID"), id);
        values.insert(QStringLiteral("Parent_id"), 0);
    }
    if (!postAccountRow(m_data, QString::fromLatin1(kProvider),
                        prepareAccountRow(m_data, m_isNew, values)))
        return false;
    // Set before the copying of the rights, which can still fail. The screen then stays open, and
    // pressing Ok again edits the stored row instead of adding a second group.
    m_id = id;
    m_isNew = false;
    m_saved = true;
    m_loadedName = name;
    // The row as stored (with the table's defaults), so that a later save edits it.
    if (const Status reread = openRow(**remote); !reread) ShowError(reread.error());
    // The group's users take the group's rights.
    const Result<bool> copied = (*security)->OverrideChildrenPremissions(id, 0);
    // There are two ways to fail: the call itself failed and has its own error, or the server
    // answered false and ErrorMessage() is asked for the reason. If that cannot be read either,
    // the message is empty.
    if (!copied || !*copied) {
        const Result<QString> why = (*security)->ErrorMessage();
        ShowError(!copied ? copied.error() : why ? *why : QString());
        return false;
    }
    return true;
}

}  // namespace quorvane
