// Shared texts and helpers of the user administration screens.
#include "user_admin_common.h"

#include "bilingual/ui/bi_controls.h"
#include "client_app.h"
#include "common/text_codec.h"
#include "dbadmin/password_hash.h"
#include "protocol/account_texts.h"

namespace quorvane {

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

}  // namespace quorvane
