#pragma once

#include <QString>

#include <initializer_list>

// The phone's sandbox folders, under the app home.
namespace Paths {
QString home();
// From here on the process creates files 0600 and folders 0700, whatever the umask it was
// started with: the home holds recordings, photos and the account database.
void makeNewFilesPrivate();
QString documents();
QString caches();
QString preferences();
QString tmp();
// "~/Documents/x" <-> "<home>/Documents/x"; other paths pass unchanged.
QString expandTilde(const QString &path);
QString abbreviateWithTilde(const QString &path);
// A name from outside (task id, serial, prompt id, file name) that may become one path
// component: non-empty, no "/", "\\", NUL, no leading "." (hidden entries are the client's
// own: databases, their journals, side files), and none of the client's own entries in
// the Documents folder ("Log", "NeedUpload", ...), and short enough that the name with the
// client's longest suffix (".uploaded", given once the file is sent) is one the file system
// takes. A name built of several such parts is checked whole, with its extension.
bool isSafeComponent(const QString &name);
bool areSafeComponents(std::initializer_list<QString> names);
} // namespace Paths
