// The reason of a failed file write as the operator should read it. QFile often reports a
// failed flush as "Unknown error"; the system's own reason ("No space left on device") is in
// errno right after the call that failed.
#pragma once

#include <QFileDevice>
#include <QString>

#include <cerrno>

namespace quorvane {

// error is errno as taken right after the failed call (set errno to 0 before it).
inline QString fileErrorText(const QFileDevice& file, int error) {
    return error != 0 ? qt_error_string(error) : file.errorString();
}

}  // namespace quorvane
