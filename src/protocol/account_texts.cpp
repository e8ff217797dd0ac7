// The account texts: formatting and parsing of the user information and screen rights texts.
#include "account_texts.h"

#include <QStringList>

namespace quorvane {

// Turns a user's rights into texts joined by "|" and back. In memory the rights are a sum of bits;
// in the text each bit is one TRUE or FALSE field. Formatting and parsing walk the same bit
// arrays, so the array order fixes the field order, and changing it on one side only would swap
// rights.
QString accountFlag(bool on) {
    return on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}

bool readAccountFlag(const QString& token) {
    return token.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

QString formatUserInfo(const AccountUserInfo& info) {
    QString text =
        QString::number(info.userId) + u'|' + info.userName + u'|' + QString::number(info.parentId);
    // Features 5 (1 + 4) gives TRUE|FALSE|TRUE|FALSE|FALSE|FALSE.
    for (const int bit : kAdminRightBits) text += u'|' + accountFlag(info.features & bit);
    return text;
}

Result<AccountUserInfo> parseUserInfo(const QString& text) {
    const QStringList tokens = text.split(u'|');
    const qsizetype n = tokens.size();
    if (n < 9)
        return Result<AccountUserInfo>::failure(QStringLiteral("the user information text has ") +
                                                QString::number(n) +
                                                QStringLiteral(" fields instead of 9"));
    AccountUserInfo info;
    bool ok = false;
    info.userId = tokens[0].trimmed().toInt(&ok);
    if (!ok)
        return Result<AccountUserInfo>::failure(QStringLiteral("the user id \"") + tokens[0] +
                                                QStringLiteral("\" is not a number"));
    // Counting from the end finds the name's extent: "7|A|B|3|" and six flags make 10 fields, so
    // fields 1 and 2 rejoin as "A|B" and the parent is field 3.
    info.userName = tokens.mid(1, n - 8).join(u'|');
    info.parentId = tokens[n - 7].trimmed().toInt(&ok);
    if (!ok)
        return Result<AccountUserInfo>::failure(QStringLiteral("the parent id \"") + tokens[n - 7] +
                                                QStringLiteral("\" is not a number"));
    // A token other than TRUE, even an unknown word, leaves the right ungranted and raises no
    // error.
    for (int i = 0; i < 6; ++i)
        if (readAccountFlag(tokens[n - 6 + i])) info.features += kAdminRightBits[i];
    return info;
}

// Keys are written as they are, so a key must not contain "|", or the groups of five would shift.
QString formatScreenRights(const QList<AccountScreenRight>& screens) {
    QStringList parts;
    for (const AccountScreenRight& screen : screens) {
        QString part = screen.key;
        for (const int bit : kScreenRightBits) part += u'|' + accountFlag(screen.features & bit);
        parts << part;
    }
    return parts.join(u'|');
}

Result<QList<AccountScreenRight>> parseScreenRights(const QString& text) {
    using R = Result<QList<AccountScreenRight>>;
    // Needed before the split, which turns an empty text into one empty field and would fail the
    // check for five.
    if (text.isEmpty()) return QList<AccountScreenRight>{};
    const QStringList tokens = text.split(u'|');
    if (tokens.size() % 5 != 0)
        return R::failure(QStringLiteral("the screen rights text has ") +
                          QString::number(tokens.size()) +
                          QStringLiteral(" fields, not five per screen"));
    QList<AccountScreenRight> rights;
    for (qsizetype i = 0; i < tokens.size(); i += 5) {
        AccountScreenRight right;
        right.key = tokens[i];
        for (int b = 0; b < 4; ++b)
            if (readAccountFlag(tokens[i + 1 + b])) right.features += kScreenRightBits[b];
        rights << right;
    }
    return rights;
}

}  // namespace quorvane
