// The captions and messages of the server's windows, English and Arabic, in one table per window.
#pragma once

#include <QString>

namespace quorvane {

// A text of a window in both languages.
struct BiText {
    // A pair of UTF-8 literals, so a table entry is a compile-time constant that owns nothing. A
    // new text needs both members: no fallback from one language to the other exists.
    const char* english;
    const char* arabic;
    // Decodes the chosen literal into a new QString on each call. A window that has already taken
    // its captions therefore keeps them even if the language flag changes later.
    QString in(bool rightToLeft) const { return QString::fromUtf8(rightToLeft ? arabic : english); }
};

namespace server_texts {

// The blanks at both ends are part of the text. The tray uses it as message box title, tooltip and
// title of the fallback window.
inline constexpr BiText kTitle{" نظام الفوترة الهاتفية Server ", " نظام الفوترة الهاتفية خادم "};
inline constexpr BiText kSystemName{"Telephony Billing System", " نظام الفوترة الهاتفية"};
// Ends with a blank because the tray appends kSystemName directly: in English the question reads
// "Attempt to shut down Telephony Billing System".
inline constexpr BiText kShutdownPrefix{"Attempt to shut down ", "سيتم إنهاء العمل ببرنامج "};
// The tray shows this when the start error begins with "Could not bind socket". That test uses its
// own literal in tray.cpp, so rewording this entry does not change when the warning appears.
inline constexpr BiText kBindWarning{"Could not bind socket. Address and port are already in use",
                                     "المنفذ الخاص بالخادم مستخدم بالفعل"};

// Tray menu.
inline constexpr BiText kShutDown{"Shut down", "إغلاق"};
inline constexpr BiText kGeneralOptions{"General Options", "خيارات عامة"};
inline constexpr BiText kRestoreDatabase{"Restore Database", "استعادة قاعدة البيانات"};
// Serves both as the menu entry and as the title of the box it opens.
inline constexpr BiText kAbout{"About ...", "حول ..."};
// The About box adds ": " and the database version after this word, so it carries no punctuation
// itself.
inline constexpr BiText kVersion{"Version", "الإصدار"};

// Port setting screen.
inline constexpr BiText kPortCaption{"Setting TCP Port", "إعداد منفذ TCP"};
inline constexpr BiText kPortPanel{"Port settings", "إعدادات المنافذ"};
inline constexpr BiText kTcpPort{"TCP port", "منفذ TCP"};
inline constexpr BiText kHttpPort{"HTTP port", "منفذ HTTP"};
// Shown when either port field is blank; the port window then stays open.
inline constexpr BiText kPortMessage1{"Please enter port numbers.", "من فضلك أدخل أرقام المخارج."};
inline constexpr BiText kOk{"Ok", "موافق"};
inline constexpr BiText kCancel{"Cancel", "إلغاء"};

// Database creation window.
inline constexpr BiText kCreateCaption{"Create database", "إنشاء قاعدة البيانات"};
inline constexpr BiText kDriver{"Database type", "نوع قاعدة البيانات"};
// Captions only: the creation window keeps the driver name as item data beside them, so this text
// and the next can be reworded or translated freely.
inline constexpr BiText kEmbedded{"Embedded (SQLite file)", "مدمجة (ملف SQLite)"};
inline constexpr BiText kPostgres{"PostgreSQL server", "خادم PostgreSQL"};
inline constexpr BiText kServerName{"Server name", "اسم الخادم"};
inline constexpr BiText kLoginName{"Login name", "اسم الدخول"};
inline constexpr BiText kLoginPassword{"Login password", "كلمة مرور الدخول"};
inline constexpr BiText kDatabaseName{"Database name", "اسم قاعدة البيانات"};
inline constexpr BiText kAdminGroup{"Administrators group", "مجموعة الإدارة"};
// Labels a row of tick box, read-only path and "..." button. Without the tick, or with no path
// picked, the server's data folder is used.
inline constexpr BiText kDatabasePath{"Database path", "مسار قاعدة البيانات"};
inline constexpr BiText kSelectPath{"Select database path", "اختيار مسار قاعدة البيانات"};
inline constexpr BiText kUserName{"User name", "اسم المستخدم"};
inline constexpr BiText kPassword{"Password", "كلمة المرور"};
inline constexpr BiText kConfirmPassword{"Confirm password", "تأكيد كلمة المرور"};
// The tick box that switches Ok from creating a database to adopting the one named under
// kExistingName.
inline constexpr BiText kChooseExisting{"Choose Existed Database", "اختر قاعدة بيانات"};
inline constexpr BiText kExistingName{"Existing database", "قاعدة البيانات الحالية"};

// Upgrade window.
inline constexpr BiText kUpgradeTitle{"Program upgrade", "تحديث  البرنامج"};
// The first line of the upgrade notice; the tray puts a line break and the completed-upgrade text
// after it.
inline constexpr BiText kUpgradeHeading{"Telephony Billing System .........",
                                        " نظام الفوترة الهاتفية ........."};

// Options window (tray menu "General Options"): backup page and hotel link page.
inline constexpr BiText kOptionsCaption{"Backup options", "خيارات النسخ الاحتياطية"};
inline constexpr BiText kBackupPage{"Backup options", "خيارات النسخ الاحتياطية"};
inline constexpr BiText kDoBackup{"Do Backup", "عمل نسخة احتياطية"};
inline constexpr BiText kBackupPath{"Backup path", "مسار النسخة الاحتياطية"};
inline constexpr BiText kBackupCount{"Backup count", "عدد النسخ الاحتياطية"};
inline constexpr BiText kSelectBackupPath{"Select backup path", "اختيار مسار النسخة الاحتياطية"};
inline constexpr BiText kHotelPage{"Lodgerama link options", "خيارات الربط بنظام الفنادق"};
inline constexpr BiText kLinkToHotel{"Link to Lodgerama ", "الربط مع برنامج Lodgerama "};
inline constexpr BiText kHotelKind{"Hotel database", "قاعدة بيانات الفنادق"};
inline constexpr BiText kHotelServerKind{"PostgreSQL", "PostgreSQL"};
inline constexpr BiText kHotelFileKind{"Database file", "ملف قاعدة البيانات"};
inline constexpr BiText kHotelServerName{"Server Name", "اسم الخادم"};
inline constexpr BiText kIntegratedSecurity{
    "Use integrated security (operating system user, password file)",
    "استخدام الأمان المتكامل (مستخدم النظام، ملف كلمات المرور)"};
inline constexpr BiText kSpecificLogin{"Use a specific user name and password",
                                       "استخدام اسم مستخدم وكلمة مرور محددة"};
inline constexpr BiText kHotelUserName{"User Name", "اسم المستخدم"};
inline constexpr BiText kHotelPassword{"Password", "كلمة المرور"};
inline constexpr BiText kHotelDatabaseName{"Database Name", "اسم قاعدة البيانات"};
inline constexpr BiText kFillDbList{"Fill DB List", "عرض قواعد البيانات"};
inline constexpr BiText kHotelFile{"Database file", "ملف قاعدة البيانات"};
inline constexpr BiText kSelectHotelFile{"Select the hotel database file",
                                         "اختيار ملف قاعدة بيانات الفنادق"};
// Written as a Qt file filter: the patterns inside the parentheses do the matching, so they must
// stay the same in both languages, while the words before them may be translated.
inline constexpr BiText kHotelFileFilter{"SQLite database (*.db *.sqlite)",
                                         "قاعدة بيانات SQLite (*.db *.sqlite)"};
inline constexpr BiText kServiceNo{"Service no.", "رقم الخدمة"};
inline constexpr BiText kFillList{"Fill List", "عرض القائمة"};
inline constexpr BiText kSelectHotelDb{"Select Hotel DB Name", "اختر اسم قاعدة البيانات اولا"};
inline constexpr BiText kSelectService{"You must Select service id", "يجب اختيار الخدمة"};
// Ends with a colon, so that a reason can follow it.
inline constexpr BiText kOptionsUnreadable{
    "The settings could not be read, so nothing can be saved here:",
    "تعذرت قراءة الإعدادات، لذا لا يمكن الحفظ من هذه الشاشة:"};

}  // namespace server_texts
}  // namespace quorvane
