#pragma once

#include <QString>

#include <sys/stat.h>

// Who besides this user may change a file or folder, judged as ssh's strict modes judge a
// home: a group that holds this user alone is theirs, as a desktop's user-private group is.
namespace FileRights {
// True when a user other than this one (or root) may write the entry: through its world
// rights (a sticky folder lets no one else rename or remove what is ours, when that is
// enough), its group's rights, or an access list naming others. A link's own rights mean
// nothing.
bool othersMayWrite(const QString &path, const struct stat &st, bool stickyIsEnough);
// Takes group and world rights from an entry of this user and, from a folder, the default
// access list that would hand them to what is made in it. False when that failed.
bool makeOwnerOnly(const QString &path, const struct stat &st);
} // namespace FileRights
