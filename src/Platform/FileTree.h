#pragma once

#include <QByteArray>
#include <QString>

namespace FileTree {
// Removes the entry at the path: a file or a link itself, a folder with all it holds. Never
// follows a link, also where one takes the place of a folder meanwhile: the folder that holds
// the entry is reached once and the rest through it. False when something stayed.
bool removeWithoutFollowing(const QString &path);
// The same for the entry of that name in an open folder (a descriptor), reached only through it.
bool removeAt(int folder, const QByteArray &name);
} // namespace FileTree
