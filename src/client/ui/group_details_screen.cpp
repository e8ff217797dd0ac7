// TGroupDetails: the group row through provider "SecGroup1", its rights as six check boxes.
#include "group_details_screen.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/message_boxes.h"
#include "client_app.h"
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

}  // namespace

TGroupDetails::TGroupDetails(int groupId, QWidget* parent)
    : ScreenDialog(QString::fromLatin1(kFormName), QString::fromLatin1(kScreenKey), parent),
      m_id(groupId),
      m_isNew(groupId == 0) {
    form().setCaptions(QStringLiteral("بيانات مجموعة"), QStringLiteral("Group  details"));
    addScreenTexts(form(), kTexts);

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

    const OkCancelButtons buttons = addOkCancel(this, layout, [this] { return save(); });
    m_ok = buttons.ok;
    m_cancel = buttons.cancel;
    connect(m_name, &QLineEdit::textEdited, this, [this] { nameEdited(); });

    m_rights->setFeatures(kNewGroupFeatures);
    form().loaded();
}

Status TGroupDetails::load() {
    RemoteData* remote = ClientApp::instance().remote();
    if (!remote) return Status::failure(QStringLiteral("Not connected to the server."));
    if (Status s = openRow(*remote); !s) return s;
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

Status TGroupDetails::openRow(RemoteData& remote) {
    return openAccountRow(remote, m_data, QString::fromLatin1(kProvider), m_isNew ? 0 : m_id);
}

void TGroupDetails::nameEdited() {
    if (m_isNew || HasPermission(QString::fromLatin1(kScreenKey), QStringLiteral("Edit"))) return;
    m_name->setText(m_loadedName);
    ShowError(noScreenRightText(), m_name);
}

bool TGroupDetails::save() {
    ClientApp& app = ClientApp::instance();
    if (!checkCanEditPerm()) return false;
    if (!m_isNew && !HasPermission(QString::fromLatin1(kScreenKey), QStringLiteral("Edit"))) {
        ShowError(noScreenRightText());
        return false;
    }
    const QString name = enteredName(m_name, text(kMsgInvalidName));
    if (name.isEmpty()) return false;
    RemoteData* remote = app.remote();
    TUserSecurityClient* security = app.userSecurity();
    if (!checkConnected(remote, security, m_data)) return false;
    if (!checkNameFree(*security, m_isNew ? 0 : m_id, name, text(kMsgNameExists), m_name))
        return false;
    int id = m_id;
    if (m_isNew) {
        id = nextAccountId(*remote);
        if (id <= 0) return false;
    }
    const int features = m_rights->features();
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
    if (!postAccountRow(*remote, m_data, QString::fromLatin1(kProvider), posted)) return false;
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
