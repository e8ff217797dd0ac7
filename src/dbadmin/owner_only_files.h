// Files and folders that only their owner may read, whatever the process's umask: the embedded
// database (password hashes), the server's log and its documents store. Linux/POSIX only.
#pragma once

#include "common/result.h"

#include <QString>
#include <QStringList>

namespace quorvane {

// Creates the folder path and any missing parent; every folder created here gets mode 0700,
// folders that already exist are left as they are. Fails with the reason when a folder cannot be
// created or path exists as something other than a folder.
Status makeOwnerOnlyFolder(const QString& path);

// Creates an empty regular file at path with mode 0600. Fails when anything exists at path (a
// symbolic link too, dangling or not, which is never followed) or the file cannot be created;
// the error starts with "exists: " + path in the first case.
Status createOwnerOnlyFile(const QString& path);

// Takes the group and other permission bits off the regular file at path when it has any and
// belongs to the effective user, so the file ends up 0600 (or tighter: bits the owner lacks are
// not added). Nothing is done to a path that is missing, a symbolic link (never followed), not
// a regular file or another user's. Answers the former permission bits (e.g. 0644) when they
// were changed, 0 when nothing was done; fails with the reason when the change is refused.
Result<int> tightenToOwnerOnly(const QString& path);

// tightenToOwnerOnly for each path; answers one line per file changed ("Permissions of <path>
// tightened from 0644 to 0600") or refused, for the caller's log.
QStringList tightenToOwnerOnly(const QStringList& paths);

}  // namespace quorvane
