// Picture formats and durations.
#include "number_format.h"

#include <QVariant>

#include <algorithm>

namespace quorvane {

namespace {

// One section of a picture, read once: where the digits sit and what surrounds them.
struct Picture {
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;  // the "0"s before the point
    int minDecimals = 0;       // the "0"s after the point
    int maxDecimals = 0;       // the "0"s and "#"s after the point
    bool thousands = false;
    // Tells a section of plain text from one with a number, and sends text read after the first
    // placeholder to suffix.
    bool hasDigits = false;
};

Picture readPicture(QStringView section) {
    // A single pass with three states: text before the digits, the digits, and text after them.
    // `#,##0.00 "kg"` gives one integer digit, two fixed decimals, grouping and the suffix " kg".
    Picture p;
    bool afterPoint = false;
    bool inDigits = false;
    bool digitsEnded = false;
    QChar quote;
    for (const QChar c : section) {
        // Inside quotes everything is copied, placeholders and the other quote mark included,
        // until the same mark returns or the section ends.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (p.hasDigits ? p.suffix : p.prefix) += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            if (inDigits) digitsEnded = true;
            continue;
        }
        const bool placeholder = c == u'0' || c == u'#' || c == u'.' || c == u',';
        // Only the first run of placeholders is the number; later ones are text, so "0-0" shows 5
        // as "5-0".
        if (placeholder && !digitsEnded) {
            inDigits = true;
            p.hasDigits = true;
            if (c == u'.') {
                afterPoint = true;
            } else if (c == u',') {
                if (!afterPoint) p.thousands = true;
            } else if (afterPoint) {
                ++p.maxDecimals;
                // A "0" makes every decimal place before it required too: "0.#0" always shows two
                // decimals.
                if (c == u'0') p.minDecimals = p.maxDecimals;
            } else if (c == u'0') {
                ++p.minIntegerDigits;
            }
            continue;
        }
        if (inDigits) digitsEnded = true;
        (p.hasDigits ? p.suffix : p.prefix) += c;
    }
    // Money has four decimals, so a longer picture shows no more than four.
    p.maxDecimals = std::min(p.maxDecimals, 4);
    p.minDecimals = std::min(p.minDecimals, p.maxDecimals);
    return p;
}

QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes wherever the digits still to come are a multiple of three: "1234567" gets
        // one before the 2 and one before the 5.
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return out;
}

// The digits of magnitude (not negative) by the picture, without sign.
QString digitsOf(Money magnitude, const Picture& p) {
    // Rounding comes first; after it only zeros are removed, which cannot change the value shown.
    QString fixed = magnitude.toFixed(p.maxDecimals);
    QString whole = fixed;
    QString decimals;
    if (const qsizetype point = fixed.indexOf(u'.'); point >= 0) {
        whole = fixed.left(point);
        decimals = fixed.mid(point + 1);
    }
    while (decimals.size() > p.minDecimals && decimals.endsWith(u'0')) decimals.chop(1);
    // Leading zeros the picture does not ask for go ("#.##" shows 0.5 as ".5").
    while (whole.size() > p.minIntegerDigits && whole.startsWith(u'0')) whole.remove(0, 1);
    while (whole.size() < p.minIntegerDigits) whole.prepend(u'0');
    // Grouping follows the padding so that added zeros are grouped as well: 5 under "0,000" is
    // "0,005".
    if (p.thousands) whole = groupThousands(whole);
    return decimals.isEmpty() ? whole : whole + u'.' + decimals;
}

}  // namespace

QString formatNumber(Money value, QStringView picture) {
    // The split does not look at quotes, so a ";" inside quoted text also ends a section.
    const QList<QStringView> sections = picture.split(u';');
    const Picture positive = readPicture(sections.value(0));
    // An empty section counts as absent: in "0.00;;0" negative values fall back to the first
    // section with a minus sign.
    const bool hasNegative = sections.size() > 1 && !sections[1].isEmpty();
    const bool hasZero = sections.size() > 2 && !sections[2].isEmpty();

    const Money magnitude = value < Money() ? -value : value;
    // Zero is what the picture would show as zero: 0.00004 under "0.00" is zero.
    const QString shown = magnitude.toFixed(positive.maxDecimals);
    // The first section decides this for negative values as well: -0.004 under "0.00" counts as
    // zero and never reaches the negative section.
    const bool zero =
        std::all_of(shown.cbegin(), shown.cend(), [](QChar c) { return c == u'0' || c == u'.'; });
    if (zero && hasZero) {
        const Picture z = readPicture(sections[2]);
        // Prints an exact zero instead of the small remainder, which a zero section with more
        // decimals would otherwise reveal.
        return z.prefix + (z.hasDigits ? digitsOf(Money(), z) : QString()) + z.suffix;
    }
    if (value < Money() && !zero) {
        if (hasNegative) {
            const Picture n = readPicture(sections[1]);
            // The section has to supply its own sign or brackets: "0.00;(0.00)" shows -5 as
            // "(5.00)".
            return n.prefix + (n.hasDigits ? digitsOf(magnitude, n) : QString()) + n.suffix;
        }
        return u'-' + positive.prefix + digitsOf(magnitude, positive) + positive.suffix;
    }
    // Negative values that round to zero also arrive here; using magnitude keeps them without a
    // sign.
    return positive.prefix + (positive.hasDigits ? digitsOf(magnitude, positive) : QString()) +
           positive.suffix;
}

bool isNumericVariant(const QVariant& v) {
    // Money::fromVariant reads Double and Float as decimals and every other type listed here as a
    // whole number, so a type added here must suit that too.
    switch (v.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort: return true;
        default: return false;
    }
}

QString durationText(qint64 seconds) {
    if (seconds < 0) seconds = 0;
    // Pads to two digits but never cuts, so 100 hours stay "100".
    const auto two = [](qint64 n) { return QString::number(n).rightJustified(2, u'0'); };
    // For 3725 seconds the parts are 1, 62 % 60 = 2 and 5, giving "01:02:05".
    return two(seconds / 3600) + u':' + two(seconds / 60 % 60) + u':' + two(seconds % 60);
}

}  // namespace quorvane
