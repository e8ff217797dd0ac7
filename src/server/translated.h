// The server's own error texts in the interface's language: the known English texts that the
// server raises have an Arabic form shown when the interface is right-to-left.
#pragma once

#include <QString>

namespace quorvane {

// text itself, or its Arabic form when rightToLeft and text is one of the known English texts
// (compared exactly); any other text comes back unchanged.
QString RaiseTranslated(const QString& text, bool rightToLeft);

}  // namespace quorvane
