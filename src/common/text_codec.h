// Reversible text encodings of the wire and of stored credentials.
#pragma once

#include "result.h"

#include <QString>
#include <QStringView>

namespace quorvane {

// The 16 symbols of the password text encoding; a symbol's position is its value.
inline constexpr char kPasswordAlphabet[] = "0123456789ABCDEF";

// Each UTF-16 code unit c becomes two symbols: alphabet[c % 16], then alphabet[c / 16].
// Code units of 256 or more cannot be carried and are an error.
Result<QString> encodePasswordText(QStringView text);
// The reverse; an odd length or a symbol outside the alphabet is an error.
Result<QString> decodePasswordText(QStringView encoded);

// URL encoding of the UTF-8 bytes: letters, digits and "-_.~" are kept, a space becomes "+",
// every other byte "%" and two upper-case hexadecimal digits.
QString urlEncode(QStringView text);
// The reverse; "+" is a space. A "%" without two hexadecimal digits, a character outside
// ASCII, or bytes that are not UTF-8 are an error.
Result<QString> urlDecode(QStringView encoded);

}  // namespace quorvane
