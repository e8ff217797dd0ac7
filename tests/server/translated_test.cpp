// The server's translated error texts.
#include "server/translated.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// Runs fixed pairs of text and direction through RaiseTranslated: a known English text comes back
// in Arabic when the right-to-left flag is set, and any other pair comes back as it went in.
TEST(RaiseTranslatedTest, KnownTextsTurnArabicOnlyRightToLeft) {
    struct Case {
        const char* text;
        bool rightToLeft;
        const char* expected;
    };
    const Case cases[] = {
        {"Port already used by another program", true, "رقم البورت مشغول بواسطة برنامج اخر"},
        {"Port already used by another program", false, "Port already used by another program"},
        {"You do not have permission to do this task", true, "ليس لديك الصلاحية لعمل هذه الوظيفة"},
        {"You have no premission to do this task", true, "ليس لديك الصلاحية لتنفيذ هذا الامر"},
        {"Data Already used.It will not be deleted", true,
         "البيان مستخدم بالفعل . لن يتم حذف البيان"},
        {"Select directory", true, "اختيار مجلد"},
        // Exact comparison: another case or an extra blank is another text.
        {"select directory", true, "select directory"},
        {"Some other failure", true, "Some other failure"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every row that differs, and the
    // streamed input text tells which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(RaiseTranslated(QString::fromUtf8(c.text), c.rightToLeft),
                  QString::fromUtf8(c.expected))
            << c.text;
}

}  // namespace
}  // namespace quorvane
