// The table of the server's translated error texts.
#include "translated.h"

namespace quorvane {

namespace {

// Both pointers refer to string literals, which live as long as the program. The English text is
// the search key.
struct Translation {
    const char* english;
    const char* arabic;  // UTF-8
};

// Each key must match the raised text letter for letter, so change both places together.
constexpr Translation kTranslations[] = {
    {"Port already used by another program", "رقم البورت مشغول بواسطة برنامج اخر"},
    {"You have no premission to do this task", "ليس لديك الصلاحية لتنفيذ هذا الامر"},
    {"Select directory", "اختيار مجلد"},
    {"You do not have permission to do this task", "ليس لديك الصلاحية لعمل هذه الوظيفة"},
    {"Data Already used.It will not be deleted", "البيان مستخدم بالفعل . لن يتم حذف البيان"},
};

}  // namespace

QString RaiseTranslated(const QString& text, bool rightToLeft) {
    if (!rightToLeft) return text;
    // An added space or full stop is enough to miss, and the English text then comes back.
    for (const Translation& t : kTranslations)
        if (text == QLatin1String(t.english)) return QString::fromUtf8(t.arabic);
    return text;
}

}  // namespace quorvane
