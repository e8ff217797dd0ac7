// The folders of a program: its data folder (settings, log, temporary files) and the emptying of
// its temporary folder at start.
#pragma once

#include "result.h"

#include <QString>

namespace quorvane {

// The data folder: dir when given, else the folder of the program when it is writable, else
// ~/.local/share/Quorvane/. Created when missing; ends with "/". Fails when it cannot be made.
Result<QString> resolveDataDir(const QString& dir);

// What emptyFolder does with a folder inside the emptied one.
enum class SubfolderRule {
    Remove,  // removed with everything in it
    Keep,    // kept; only links to folders are removed
};

// Deletes the files inside dir (created when missing). A link, to a file or a folder, is removed
// itself, never followed into what it points at. Failures are ignored.
void emptyFolder(const QString& dir, SubfolderRule subfolders);

}  // namespace quorvane
