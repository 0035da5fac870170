#pragma once

#include <QString>

// The app home is the worker's alone. Another local user who could put or replace a file there
// could redirect the login with a config.ini of theirs or feed the stores, so the client reads
// nothing there that another user owns, or that another user may write or swap.
namespace PrivateHome {
// Checks the folders above the home (owned by this user or root, writable by no one else
// unless sticky), makes the missing ones owner-only and checks again (another user may have
// made one first), then checks every folder of the home and the settings files (the home's
// own files and those of Library/Preferences): owned by this user, writable by no one else.
// A group that holds this user alone is theirs. The home's folders lose their group and world
// rights and default access lists, so that what the client makes there is owner-only. Links
// are neither changed nor followed. Returns an empty text when the home may be used,
// otherwise why not and how to mend it, for the worker.
QString secure(const QString &home);
// Empty when this user owns the file (what a link points at, too) and no one else may write
// it; otherwise why it may not be read.
QString problemWithFile(const QString &path);
// The path as the worker knows it: their own home folder is "~".
QString shownToWorker(const QString &path);
} // namespace PrivateHome
