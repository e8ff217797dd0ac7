// The live call list as data: the texts of a call's row and the rolling rows of the list
// ("GRowCount" rows, the column header included), so that the window only paints them.
#pragma once

#include "common/call_rec.h"
#include "common/setup_data.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorvane {

// The six column texts of a call: day "dd-mm-yyyy", time "hh:mm", extension, trunk (with
// "AddTrunkToCodeA": Code_a + Code_b + "-" + trunk), number, duration "hh:mm:ss" (each part at
// least two digits). Number: incoming calls "<< incoming >>" or "<< " + number + " >>"; a
// call with no key its number; national "(" + key + ")" + number, or with "UseRawData" the
// national prefix + key + number; international "(+" + key + ")" + number, or with
// "UseRawData" the international prefix + key + number.
QStringList liveRowTexts(const CallRec& call, const TSetupDataRec& settings);

// Rows 1 .. rowCount - 1 of the list (row 0 is the header). The pointer is the row of the last
// call: it advances until the last row; from then on each call moves rows 2 .. last up by one
// and lands in the last row (row 1 keeps the first call, as the list always did). The rows
// survive going off line.
class LiveCallRows {
public:
    // rowCount counts the header row; values below 2 leave no row for calls.
    void setRowCount(int rowCount);
    int rowCount() const { return m_rowCount; }
    // Shows a call; answers the row it landed in (0 when the list has no call row).
    int add(const QStringList& texts);
    // Texts of a row (1 .. rowCount - 1); empty for a row not yet filled.
    QStringList row(int index) const;
    int pointer() const { return m_pointer; }

private:
    int m_rowCount = 0;
    int m_pointer = 0;
    QList<QStringList> m_rows;  // m_rows[i] is row i + 1
};

}  // namespace quorvane
