// The live call list's texts and rolling rows.
#include "live_rows.h"

namespace quorvane {
namespace {

// Turns one call record into display texts and keeps such texts in a list of limited length that
// rolls when it is full. The two halves share no state: liveRowTexts works from the call and the
// settings alone, while LiveCallRows stores whatever texts add is given. setRowCount has to run
// with at least 2 before the first add, because the count starts at 0 and add then returns 0 and
// stores nothing.
QString twoDigits(qint64 n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString numberText(const CallRec& call, const TSetupDataRec& settings) {
    if (call.CallType == kCallIncoming)
        return call.Phone.isEmpty() ? QStringLiteral("<< incoming >>")
                                    : QStringLiteral("<< ") + call.Phone + QStringLiteral(" >>");
    // A key of zero or less counts as no key, so the number gets neither brackets nor a prefix.
    if (call.CallKey <= 0) return call.Phone;
    const QString key = QString::number(call.CallKey);
    if (call.CallType == kCallNational)
        return settings.UseRawData ? settings.NatPrefix + key + call.Phone
                                   : QStringLiteral("(") + key + QStringLiteral(")") + call.Phone;
    if (call.CallType == kCallInternational)
        return settings.UseRawData ? settings.IntLPrefix + key + call.Phone
                                   : QStringLiteral("(+") + key + QStringLiteral(")") + call.Phone;
    return call.Phone;
}

}  // namespace

QStringList liveRowTexts(const CallRec& call, const TSetupDataRec& settings) {
    const QDate day = call.Date.date();
    const int minutes = call.Date.msecsOfDay() / 60000;
    const QString date = day.isValid() ? twoDigits(day.day()) + u'-' + twoDigits(day.month()) +
                                             u'-' + QString::number(day.year())
                                       : QString();
    const QString time = twoDigits(minutes / 60) + u':' + twoDigits(minutes % 60);
    const QString trunk = settings.AddTrunkToCodeA
                              ? call.Code_a + call.Code_b + u'-' + QString::number(call.Trunk)
                              : QString::number(call.Trunk);
    const qint64 dur = call.Dur;
    // Hours are not wrapped into days: 90061 seconds gives "25:01:01".
    const QString duration =
        twoDigits(dur / 3600) + u':' + twoDigits(dur / 60 % 60) + u':' + twoDigits(dur % 60);
    return {date, time, QString::number(call.Ext), trunk, numberText(call, settings), duration};
}

void LiveCallRows::setRowCount(int rowCount) {
    m_rowCount = std::max(rowCount, 0);
    const int callRows = std::max(m_rowCount - 1, 0);
    while (m_rows.size() > callRows) m_rows.removeLast();
    // Keeps the pointer within the rows left. Going from 10 rows to 4 with the pointer at 9 keeps
    // rows 1 to 3 and sets it to 3, so the next call rolls the list.
    m_pointer = std::min(m_pointer, callRows);
}

int LiveCallRows::add(const QStringList& texts) {
    if (m_rowCount < 2) return 0;
    // With a row count of 4, calls A, B and C fill rows 1 to 3; D then removes B and leaves A, C,
    // D. With a row count of 2 nothing is removed and each later call overwrites row 1.
    if (m_pointer < m_rowCount - 1) {
        ++m_pointer;
    } else if (m_rowCount >= 3) {
        // Rows 2 .. last move up one row; row 1 stays.
        m_rows.removeAt(1);
    }
    while (m_rows.size() < m_pointer) m_rows.append(QStringList());
    m_rows[m_pointer - 1] = texts;
    return m_pointer;
}

QStringList LiveCallRows::row(int index) const {
    if (index < 1 || index > m_rows.size()) return {};
    return m_rows[index - 1];
}

}  // namespace quorvane
