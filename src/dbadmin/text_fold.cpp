// Folding texts for comparison, and LIKE over folded texts.
#include "text_fold.h"

namespace quorvane {

QString foldText(QStringView text) {
    bool plainAscii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 128) {
            plainAscii = false;
            break;
        }
    }
    if (plainAscii) return text.toString().toCaseFolded();
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    // Hamza and madda marks (U+0653..U+0655) stay: they tell letters apart (as the ICU
    // comparison that PostgreSQL uses does), while harakat and other marks are dropped.
    for (const QChar c : decomposed) {
        const char16_t u = c.unicode();
        if (c.category() != QChar::Mark_NonSpacing || (u >= 0x0653 && u <= 0x0655)) out += c;
    }
    return out.toCaseFolded();
}

int compareFolded(QStringView a, QStringView b) {
    return QStringView(foldText(a)).compare(foldText(b));
}

namespace {

// Matches pattern[pi..] against text[ti..] (both folded); iterative with one backtrack point
// per "%", so patterns of many "%" stay linear-ish.
bool likeMatch(QStringView text, QStringView pattern, QChar escape) {
    qsizetype t = 0, p = 0;
    qsizetype starP = -1, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const QChar pc = pattern[p];
            if (!escape.isNull() && pc == escape && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (pc == u'%') {
                starP = ++p;
                starT = t;
                continue;
            } else if (pc == u'_' || pc == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == u'%') ++p;
    return p == pattern.size();
}

}  // namespace

bool likeFolded(QStringView text, QStringView pattern, QChar escape) {
    return likeMatch(foldText(text), foldText(pattern), escape.isNull() ? QChar() : escape);
}

}  // namespace quorvane
