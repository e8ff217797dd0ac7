// Secrets given to a program without the command line: the first line of a file, or of
// standard input (the server's database creation, the headless capture's login).
#pragma once

#include "result.h"

#include <QString>

namespace quorvane {

// The first line of file (at most 64 KiB), or of standard input when file is empty, without
// its line end; fails, naming the file, when it cannot be read.
Result<QString> readSecret(const QString& file);

}  // namespace quorvane
