#pragma once

#include <QString>

namespace FileTree {
// Removes the entry at the path: a file or a link itself, a folder with all it holds. Never
// follows a link, also where one takes the place of a folder meanwhile. False when something
// stayed.
bool removeWithoutFollowing(const QString &path);
} // namespace FileTree
