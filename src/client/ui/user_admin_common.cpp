// Shared texts and helpers of the user administration screens.
#include "user_admin_common.h"

#include "bilingual/ui/bi_controls.h"
#include "bilingual/ui/bi_form.h"
#include "bilingual/ui/message_boxes.h"
#include "client/client_data_set.h"
#include "client/remote_data.h"
#include "client/host/client_app.h"
#include "common/text_codec.h"
#include "common/password_hash.h"
#include "protocol/account_texts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quorvane {

namespace {

QString utf8(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// The position counts: AdminRightsBox makes one check box per entry and pairs box and bit by
// index. Reordering the entries moves the boxes on screen but leaves the stored bits alone.
const AdminRightCaption kAdminRightCaptions[6] = {
    {kCanAddGroup, "Add/edit group", "إضافة/تعديل مجموعة"},
    {kCanDelGroup, "Delete group", "حذف مجموعة"},
    {kCanAddUser, "Add/edit user", "إضافة/تعديل مستخدم"},
    {kCanDelUser, "Delete user", "حذف مستخدم"},
    {kCanEditPerm, "Edit permissions", "تعديل الصلاحيات"},
    {kCanViewUserLog, "View user log", "عرض سجل المستخدم"},
};

QString noPermissionText() {
    return biText(QStringLiteral("ليس لديك الصلاحيات لاداء هذه الوظيفة"),
                  QStringLiteral("You don't have permission to do this task"));
}

QString noPremissionText() {
    return biText(QStringLiteral("ليس لديك صلاحية للقيام بهذه المهمة"),
                  QStringLiteral("You have no premission to do this task"));
}

QString noScreenRightText() {
    return biText(QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة"),
                  QStringLiteral("You do not have permission to do this task"));
}

const TzSecUsersPreviliges& adminRights() {
    return ClientApp::instance().rights().user().secUser;
}

Result<QString> postedPassword(const QString& password) {
    if (Result<QString> encoded = encodePasswordText(password); encoded) return encoded;
    return hashPassword(password);
}

AdminRightsBox::AdminRightsBox(QWidget* parent) : QGroupBox(parent) {
    setBiCaption(this, QStringLiteral("صلاحيات الإدارة"), QStringLiteral("Permissions"));
    m_layout = new QVBoxLayout(this);
    for (const AdminRightCaption& right : kAdminRightCaptions) {
        auto* box = new QCheckBox(this);
        setBiCaption(box, utf8(right.arabic), utf8(right.english));
        m_layout->addWidget(box);
        m_boxes << box;
        connect(box, &QCheckBox::clicked, this,
                [this, box](bool checked) { clicked(box, checked); });
    }
}

void AdminRightsBox::setFeatures(int features) {
    // A bit without an entry in the table has no box, so it is not shown and features() does not
    // give it back.
    for (int i = 0; i < m_boxes.size(); ++i)
        m_boxes[i]->setChecked(features & kAdminRightCaptions[i].bit);
}

int AdminRightsBox::features() const {
    int features = 0;
    // Adding works like combining bits only while each table entry has a bit of its own; a
    // repeated bit would be counted twice.
    for (int i = 0; i < m_boxes.size(); ++i)
        if (m_boxes[i]->isChecked()) features += kAdminRightCaptions[i].bit;
    return features;
}

void AdminRightsBox::addStretch() {
    m_layout->addStretch();
}

void AdminRightsBox::clicked(QCheckBox* box, bool checked) {
    // clicked arrives when the box has already toggled, so a refusal sets it back. setChecked does
    // not emit clicked, so neither this nor setFeatures comes back here.
    if (adminRights().CanEditPerm) return;
    box->setChecked(!checked);
    ShowError(noPremissionText());
}

Status openAccountRow(RemoteData& remote, ClientDataSet& data, const QString& provider, int id) {
    // Id 0 stands for an account not yet stored. Asking for -1 is meant to open the fields without
    // a row, which prepareAccountRow then appends; nextAccountId accepts only numbers above 0.
    const QString row = id == 0 ? QStringLiteral("-1") : QString::number(id);
    return remote.OpenRemoteDataSet(
        data, provider, QStringLiteral("select * from [secUsers]  Where User_ID=") + row);
}

bool checkCanEditPerm() {
    if (adminRights().CanEditPerm) return true;
    ShowError(noPermissionText());
    return false;
}

// An empty result means the message was already shown, so the caller only has to stop. Spaces
// alone count as empty, and the name is returned without its outer spaces.
QString enteredName(QLineEdit* field, const QString& invalidText) {
    const QString name = field->text().trimmed();
    if (name.isEmpty()) ShowError(invalidText, field);
    return name;
}

bool checkNameFree(TUserSecurityClient& security, int id, const QString& name,
                   const QString& takenText, QLineEdit* field) {
    const Result<bool> unique = security.IsUserNameValid(id, name);
    // A check that could not be made is treated like a refusal, but shows its own error and does
    // not point at the field.
    if (!unique) {
        ShowError(unique.error());
        return false;
    }
    if (!*unique) {
        ShowError(takenText, field);
        return false;
    }
    return true;
}

int nextAccountId(RemoteData& remote) {
    const Result<QString> next =
        remote.RemoteGetNextId(QStringLiteral("secUsers"), QStringLiteral("User_ID"), {});
    // A failed call and a text that is no number both become 0, so one test catches them together
    // with zero and negative answers. The caller gets 0 after the message was shown.
    const int id = next ? next->toInt() : 0;
    if (id > 0) return id;
    const Result<QString> why = ClientApp::instance().methodAdmin()->ErrorMessage();
    ShowError(!next ? next.error() : why ? *why : QString());
    return 0;
}

Status prepareAccountRow(ClientDataSet& data, bool isNew, const QHash<QString, QVariant>& values) {
    // The row count matters on a second try: after a refused store the new row is still in data,
    // so its values are set again in row 0 instead of appending a second row.
    if (isNew && data.rowCount() == 0) {
        const Result<int> row = data.appendRow(values);
        return row ? Status() : Status::failure(row.error());
    }
    // Stops at the first refused value; those set before it stay. A QHash has no fixed order, so
    // no value may depend on another being set first.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (Status set = data.setValue(0, it.key(), it.value()); !set) return set;
    return {};
}

bool postAccountRow(ClientDataSet& data, const QString& provider, Status prepared) {
    // A failed preparation skips the server and is shown like a refused store, so callers can pass
    // prepareAccountRow's result straight in.
    if (prepared) prepared = applyChanges(data, provider);
    if (prepared) return true;
    ShowError(prepared.error());
    return false;
}

}  // namespace quorvane
