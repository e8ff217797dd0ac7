// Numbered texts declared in both languages side by side, as screens, reports and tools declare
// their messages.
#pragma once

#include "common/language.h"

#include <QString>
#include <QtGlobal>

#include <span>

namespace quorvane {

// A numbered text in both languages (UTF-8).
struct ScreenText {
    qint32 id;
    const char* arabic;
    const char* english;
};

// The text of id among texts in language; empty when there is none.
inline QString screenText(std::span<const ScreenText> texts, qint32 id, Language language) {
    for (const ScreenText& t : texts)
        if (t.id == id)
            return QString::fromUtf8(language == Language::Arabic ? t.arabic : t.english);
    return {};
}

}  // namespace quorvane
