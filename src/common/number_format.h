// Numbers and durations as screens and reports print them: picture formats such as "#,0.00" and
// "#,#0.####", and call durations as "hh:mm:ss".
#pragma once

#include "money.h"

#include <QString>
#include <QStringView>
#include <QVariant>

namespace quorvane {

// value formatted by a picture: "0" is a digit always shown, "#" a digit shown when significant,
// "." the decimal point, "," anywhere before the point separates thousands; other characters are
// copied as they stand ("'" or '"' quote text). Up to three sections separated by ";" format
// positive values, negative values (without their sign) and zero. More decimals than the
// picture keeps are rounded half away from zero; a value that rounds to zero has no sign.
// "#,#0.####" gives "1,234.5" for 1234.5 and "0" for 0; "#,0.00" gives "-1,234.50".
QString formatNumber(Money value, QStringView picture);

// Whether a stored value is held as a number (an integer or floating type, not text).
bool isNumericVariant(const QVariant& value);

// A duration in seconds as hours, minutes and seconds, each of at least two digits, joined by
// ":" ("00:01:05" for 65, "100:00:00" for 360000). A negative duration is shown as 0.
QString durationText(qint64 seconds);

}  // namespace quorvane
