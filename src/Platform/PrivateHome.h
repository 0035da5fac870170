#pragma once

#include <QString>

// The app home is the worker's alone. Another local user who could put or replace a file there
// could redirect the login with a config.ini of theirs or feed the stores, so the client reads
// nothing there that another user owns, or that another user may write or swap.
namespace PrivateHome {
// Why the home, or a file in it, may not be used.
struct Problem
{
    QString said;   // for the worker, in Chinese: what is wrong and how to mend it
    QString detail; // for the log: the paths, numbers and the system's own error text
    bool isEmpty() const { return said.isEmpty(); }
};

// Checks the folders above the home (owned by this user or root, writable by no one else
// unless sticky), makes the missing ones owner-only and checks again (another user may have
// made one first), then checks every folder of the home and the settings files (the home's
// own files and those of Library/Preferences): owned by this user, writable by no one else.
// A group that holds this user alone is theirs. The home's folders lose their group and world
// rights and default access lists, so that what the client makes there is owner-only. Links
// are neither changed nor followed. Returns no problem when the home may be used.
Problem secure(const QString &home);
// None when this user owns the file (what a link points at, too) and no one else may write
// it; otherwise why it may not be read.
Problem problemWithFile(const QString &path);
// None when the file lies in the home as the client wrote it and may be sent as the worker's:
// each link on its way below the home leads where the home's links may (as secure() judges
// them), and the file itself is no link but a regular file of this user that no one else may
// write. A file that is not there is no problem here (its reader finds it missing).
Problem problemWithCapturedFile(const QString &home, const QString &path);
// The path as the worker knows it: their own home folder is "~".
QString shownToWorker(const QString &path);
} // namespace PrivateHome
