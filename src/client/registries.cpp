// The command and screen registries and the shell's registration table.
#include "registries.h"

namespace quorvane {

// Names are not checked for duplicates. A second registration of a name is kept in the list, but
// find, RunCommand and ReplaceCommand stop at the first match, so the earlier one stays in effect.
void CommandRegistry::RegisterCommand(const QString& name, std::function<void()> routine) {
    m_items.append({name, std::move(routine)});
}

// The item is changed in place through the reference, so it keeps its position and the spelling of
// its name. The routine is moved from at most once, because the loop returns right after its move.
void CommandRegistry::ReplaceCommand(const QString& name, std::function<void()> routine) {
    for (ProcListItemRec& item : m_items)
        if (item.Proc_Name.compare(name, Qt::CaseInsensitive) == 0) {
            item.Proc_Ptr = std::move(routine);
            return;
        }
    RegisterCommand(name, std::move(routine));
}

// The pointer refers to an element inside m_items. Use it before the list changes next: an append
// can move the elements and leave the pointer dangling.
const ProcListItemRec* CommandRegistry::find(const QString& name) const {
    for (const ProcListItemRec& item : m_items)
        if (item.Proc_Name.compare(name, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}

Status CommandRegistry::RunCommand(const QString& name) const {
    const ProcListItemRec* item = find(name);
    if (!item)
        return Status::failure(QStringLiteral("The specified procedure [") + name +
                               QStringLiteral("] not registered."));
    // Copied: a command may replace registrations while it runs.
    const std::function<void()> routine = item->Proc_Ptr;
    // Calling an empty std::function throws, hence the test. A name registered without a routine
    // therefore counts as found and succeeds without doing anything; only an unknown name is a
    // failure.
    if (routine) routine();
    return {};
}

void ScreenRegistry::RegisterScreen(const QString& key, const QString& english,
                                    const QString& arabic) {
    m_items.append({key, english, arabic});
}

// Keys are compared with case, unlike command names: "inv_add" does not find "Inv_Add".
const TScreen_List* ScreenRegistry::find(const QString& key) const {
    for (const TScreen_List& item : m_items)
        if (item.Key == key) return &item;
    return nullptr;
}

// For "Rep_403" this gives "Extensions List", or the Arabic title when the language is Arabic. An
// unknown key yields an empty text and no error, so a caller that must tell it from a blank title
// should use find.
QString ScreenRegistry::ScreenTitle(const QString& key, Language language) const {
    const TScreen_List* item = find(key);
    if (!item) return {};
    return language == Language::Arabic ? item->ScreenNameA : item->ScreenNameE;
}

const QList<ShellRegistration>& shellRegistrations() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference. A row gives the command, the key, then the English and Arabic titles. Unused
    // columns hold "" and not a null pointer, because registerShellScreens dereferences the key
    // and converts the titles without a null check.
    static const QList<ShellRegistration> table = {
        {"FormAbout", "", "", ""},
        {"FormUsers", "Group_Sec", "Group_Sec", "المجموعات والمستخدمين"},
        {"", "Group_Details", "Group_Details", "بيانات مجموعة"},
        {"", "User_Details", "User_Details", "بيانات مستخدم"},
        {"SetupOptions", "Settings_General", "Settings_General", "خيارات عامة"},
        {"OnOffPass", "On_Off_Pass", "Change On/Off password", "تغيير كلمة مرور الاستقبال"},
        {"EndProgram", "", "", ""},
        {"ChangeLanguage", "", "", ""},
        {"ReLogin", "", "", ""},
        {"ToggleGrid", "", "", ""},
        {"GoOnLine", "", "", ""},
        {"GoOFFLine", "", "", ""},
        {"CommSetup", "Comm_Setup", "Setup communications", "تجهيز الإتصالات"},
        {"CallReceive", "Call_Receive", "Receiving a call from the PBX",
         "استقبال مكالمة من السنترال"},
        {"CallFormat", "Call_Format", "Call formatting", "توصيف المكالمة الهاتفية"},
        {"KeyList1", "Key_List_1", "Key Codes & Prices", "المفاتيح والأسعار"},
        {"KeyList2", "Key_List_2", "Setup International Keys Groups",
         "إعداد مجموعات المفاتيح الدولية"},
        {"AccessCodes", "Access_Codes", "Setup Access Codes", "إعداد قائمة رموز التشغيل"},
        {"CostingList", "Costing_List", "Costing List", "قوائم الأسعار"},
        {"ExtList1", "Ext_List_1", "Setup Departments", "إعداد قوائم الأقسام"},
        {"ExtList2", "Ext_List_2", "Setup Extensions List", "إعداد قوائم التحويلات"},
        {"Rep404", "Rep_404", "Calls for a specific day", "المكالمات ليوم محدد"},
        {"Rep407", "", "", ""},
        {"InvAdd", "Inv_Add", "Phone Calls Invoice", "فاتورة مكالمات هاتفية"},
        {"InvList", "Inv_List", "Browse Invoices", "استعراض الفواتير"},
        {"InvGen", "Inv_Gen", "Generating Invoices", "إصدار الفواتير"},
        {"Rep400", "Rep_400", "Keys & Prices", "المفاتيح والأسعار"},
        {"Rep401", "Rep_401", "Access codes", "رموز التشغيل"},
        {"PrintRep402", "", "", ""},
        {"Rep403", "Rep_403", "Extensions List", "قوائم التحويلات"},
        {"Rep405", "Rep_405", "Queries & Reports", "الاستعلام والتقارير"},
        {"Rep406", "Rep_406", "Not Billed Extensions", "التحويلات التي لم تحاسب"},
        {"Rep408", "Rep_408", "Invoices Reports", "تقارير الفواتير"},
        {"Rep409", "Rep_409", "Extensions Usage Rate", "معدلات استخدام التحويلات"},
        {"CostInfo", "Cost_Info", "Cost Query", "الإستعلام عن التكلفة"},
        {"InvPost", "Inv_Post", "Post Invoices", "ترحيل الفواتير"},
        {"InvKill", "Inv_Kill", "Kill Invoices", "إلغاء الفواتير"},
        {"SetupInvoices", "Setup_Invoices", "Invoices Options", "خيارات فواتير المكالمات الهاتفية"},
        {"KeyPrices", "Key_Prices", " Change Key Prices", " تغيير أسعار المفاتيح"},
        {"CostingTest", "Costing_Test", "Test costing conditions", "إختبار حساب سعر التكلفة"},
        {"CallsList", "Calls_List", "Browse Calls", "استعراض المكالمات"},
    };
    return table;
}

// The table order carries over to the registry, since each row is appended. Call it once per
// registry: a second call would append every screen again.
void registerShellScreens(ScreenRegistry& screens) {
    // Only the first character of the key is tested. The "FormAbout" row has an empty key and is
    // skipped, while the "Group_Details" row is registered although it has no command. The titles
    // are read as UTF-8 because the Arabic ones are not plain ASCII.
    for (const ShellRegistration& r : shellRegistrations())
        if (*r.key)
            screens.RegisterScreen(QString::fromUtf8(r.key), QString::fromUtf8(r.english),
                                   QString::fromUtf8(r.arabic));
}

}  // namespace quorvane
