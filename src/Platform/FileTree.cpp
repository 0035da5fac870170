#include "FileTree.h"

#include <QFile>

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
    for (const std::string &name : names) {
        if (::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT)
            continue;
        const int sub = errno == EISDIR ? ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                        : -1;
        const bool emptied = sub >= 0 && depth < kMaxDepth && empty(sub, depth + 1);
        if (sub >= 0)
            ::close(sub);
        removed = emptied && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 && removed;
    }
    return removed;
}

} // namespace

bool removeWithoutFollowing(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return true;
    const int folder = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return false;
    const bool emptied = empty(folder, 0);
    ::close(folder);
    return emptied && ::rmdir(name.constData()) == 0;
}

} // namespace FileTree
