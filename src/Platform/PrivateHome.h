#pragma once

#include <QString>

// The app home is the worker's alone. Another local user who could put or replace a file there
// could redirect the login with a config.ini of theirs or feed the stores, so the client reads
// nothing there that this user does not own, or that another user may write or swap.
namespace PrivateHome {
// Checks the folders above the home (owned by this user or root, writable by no one else unless
// sticky), the home and everything in it (owned by this user, writable by no one else), and
// takes group and world rights from what the home holds, as an older build or a looser umask
// left them. Links are neither changed nor followed. A missing home is made owner-only. Returns
// an empty text when the home may be used, otherwise why not, for the worker.
QString secure(const QString &home);
// Empty when this user owns the file (what a link points at, too) and no one else may write
// it; otherwise why it may not be read.
QString problemWithFile(const QString &path);
} // namespace PrivateHome
