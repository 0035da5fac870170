#include "FileTree.h"

#include <QFile>
#include <QFileInfo>

#include <string>
#include <vector>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace FileTree {

namespace {

// Deeper than anything the client or the web engine makes; each level holds one open folder.
constexpr int kMaxDepth = 64;

bool removeEntry(int folder, const char *name, int depth);

// Empties the open folder, reaching each entry through it rather than through its path.
bool empty(int folder, int depth)
{
    const int listing = ::dup(folder);
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    // Read whole first: some file systems skip entries when the folder changes while it is read.
    std::vector<std::string> names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    bool removed = true;
    for (const std::string &name : names)
        removed = removeEntry(folder, name.c_str(), depth) && removed;
    return removed;
}

bool removeEntry(int folder, const char *name, int depth)
{
    if (::unlinkat(folder, name, 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR)
        return false;
    const int sub = ::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return errno == ENOENT;
    const bool emptied = depth < kMaxDepth && empty(sub, depth + 1);
    ::close(sub);
    return emptied && (::unlinkat(folder, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

} // namespace

bool removeWithoutFollowing(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const QFileInfo info(trimmed);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    const int folder = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno == ENOENT;
    const bool removed = removeEntry(folder, name.constData(), 0);
    ::close(folder);
    return removed;
}

bool removeAt(int folder, const QByteArray &name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.contains('/'))
        return false;
    return removeEntry(folder, name.constData(), 0);
}

} // namespace FileTree
