// The texts of the backup's questions, its progress window and the restore window, English and
// Arabic.
#pragma once

#include "server_texts.h"

namespace quorvane::backup_texts {

// Questions of the daily backup (the confirmation box adds " Are you sure?").
inline constexpr BiText kDateWentBack{
    "System date has been changed, To make a new backup every backups with future dates will be "
    "deleted",
    "تم تعديل تاريخ النظام .لعمل نسخة إحتياطية جديدة  سيتم حذف النسخ الاحتياطية فى التواريخ "
    "المتقدمة "};
// Used for the confirmation box only in wording: the command-line answers in OptionBackupAnswers
// report their own English sentences, so a change here does not reach the log.
inline constexpr BiText kOtherDatabaseFile{
    "There is another backup file belong to the another database in the same path will be "
    "deleted ",
    " يوجد نسخة اخرى بنفس التاريخ تخص قاعدة بيانات اخرىفى نفس المسار سيتم حذفها   "};
// The English text starts with a space because it is appended to a question. The Arabic has none,
// since the Arabic questions above end in spaces of their own.
inline constexpr BiText kAreYouSure{" Are you sure?", "هل أنت متأكد؟"};

// Progress window.
inline constexpr BiText kPleaseWait{"Please wait .............", "Please wait ............."};
inline constexpr BiText kBackupProgress{"Please wait until process of backup complete ",
                                        "من فضلك انتظر حتى تتم عملية النسخ الاحتياطى "};
inline constexpr BiText kRestoreProgress{"Please wait until process of restore complete ",
                                         "من فضلك الانتظار حتى تتم عملية استرجاع البيانات  "};

// Restore window.
inline constexpr BiText kRestoreHeading{"Restore Data", "استعادة البيانات"};
inline constexpr BiText kMonth{"Month", "الشهر"};
inline constexpr BiText kYear{"Year", "السنة"};
inline constexpr BiText kGetBackups{"Get backups", "عرض النسخ"};
inline constexpr BiText kEnterHint{"[Enter]", "[Enter]"};
// This and kBackupDate also head the columns of --list-backups, padded to 9 and 19 characters. A
// longer English text would push the heading out of line with its rows.
inline constexpr BiText kBackupNumber{"Backup #", "رقم النسخة"};
inline constexpr BiText kBackupDate{"Backup Date", "تاريخ النسخة"};
// The --list-backups table spells out its own type heading and type names, so changes to these
// three texts do not show there.
inline constexpr BiText kBackupType{"Type", "النوع"};
inline constexpr BiText kFull{"Full", "كاملة"};
inline constexpr BiText kDifferential{"Differential", "تفاضلية"};

// Restore window messages 1 to 6.
inline constexpr BiText kConnectionWillClose{
    "Current connection will be closed to restore database",
    "سيتم اغلاق الاتصال الحالى لاسترجاع البيانات"};
inline constexpr BiText kRestoreConfirm{"You will restore the current DB with this DB.",
                                        "ستقوم باستبدال النسخة الحالية بهذه النسخة"};
inline constexpr BiText kInvalidMonth{"Invalid month number.", "رقم الشهر غير صحيح ."};
inline constexpr BiText kInvalidYear{"Invalide Year Number.", "رقم السنة غير صحيح."};
// runBackupCommand adds the file name in brackets after this text.
inline constexpr BiText kNoBackupAtDate{"No backup files at this date.",
                                        "لا يوجد نسخة فى هذا التاريخ ."};
// runBackupCommand adds a colon and the error after this text, so it carries no closing full stop.
inline constexpr BiText kRestoreFailed{"Restore Failed", "فشل فى عملية الاسترجاع"};

}  // namespace quorvane::backup_texts
