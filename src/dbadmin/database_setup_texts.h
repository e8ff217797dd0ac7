// The user-visible texts of database creation, adoption and the version upgrade, in both
// languages, numbered as the creation window and the upgrade message refer to them.
#pragma once

#include "common/language.h"

namespace quorvane {

struct SetupText {
    int number;           // the message number
    const char* english;  // UTF-8
    const char* arabic;   // UTF-8
};

// Messages of the database creation window.
inline constexpr SetupText kCreationTexts[] = {
    {1, "Please enter Database name.", "من فضلك أدخل اسم قاعدة البيانات"},
    {3, "Please enter suggested administrators group name.",
     "من فضلك أدخل المسمى المقترح لمجموعة الإدارة."},
    {4, "Please enter user name.", "من فضلك أدخل اسم المستخدم."},
    {5, "Please enter password with confirmation.", "من فضلك أدخل كلمة المرور مع التأكيد."},
    {6, "Password mismatch. Please confirm password.", "كلمتى المرور غير متطابقتين."},
    {8, "New Database has been created successfuly and ready for use.",
     "تم إنشاء قاعدة البيانات بنجاح وجاهز للإستخدام."},
    {9, "The database has been selected successfully.", "تم اختيار قاعدة البيانات بنجاح."},
    {10, "Incorrect archive structure.Please select correct database .",
     "من فضلك اختر قاعدة البيانات الصحيحة"},
};

// Messages of the version upgrade; message 1 is followed directly by the version reached.
inline constexpr SetupText kUpgradeTexts[] = {
    {1, "Program upgrade completed to Version:", "تم تحديث البرنامج الى الاصدار :"},
};

}  // namespace quorvane
