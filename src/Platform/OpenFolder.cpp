/*
 * Wraps one directory file descriptor, opened with O_DIRECTORY and O_CLOEXEC. A child folder is
 * opened with openat relative to its parent's descriptor, so it does not depend on the parent's
 * path. Listing, status and removal also go through the *at calls on the descriptor. A failed open
 * leaves the descriptor at -1 and its errno in m_error, and every method then returns false.
 * Copying is deleted, so only one object owns the descriptor, and the destructor closes it.
 */
#include "OpenFolder.h"

#include "FileTree.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// One path component: a name with a slash (or "." and "..") would reach past the folder.
bool isEntryName(const QByteArray &name)
{
    // For example, "a", ".x" and "..." pass, while "", ".", ".." and "a/b" are rejected.
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/');
}

OpenFolder::Kind kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return OpenFolder::Kind::File;
    if (S_ISDIR(mode))
        return OpenFolder::Kind::Folder;
    if (S_ISLNK(mode))
        return OpenFolder::Kind::Link;
    return OpenFolder::Kind::Other;
}

} // namespace

OpenFolder::OpenFolder(const QString &path, Link link)
    : m_fd(::open(QFile::encodeName(path).constData(), kFolderFlags | (link == Link::NotFollowed ? O_NOFOLLOW : 0)))
    , m_error(m_fd < 0 ? errno : 0)
{
}

OpenFolder::OpenFolder(const OpenFolder &parent, const QString &name)
{
    const QByteArray entry = QFile::encodeName(name);
    if (!parent.isOpen() || !isEntryName(entry)) {
        // A closed parent passes its own errno on; a bad name gives EINVAL.
        m_error = parent.isOpen() ? EINVAL : parent.error();
        return;
    }
    // O_NOFOLLOW is applied here whatever Link the parent was opened with.
    m_fd = ::openat(parent.m_fd, entry.constData(), kFolderFlags | O_NOFOLLOW);
    m_error = m_fd < 0 ? errno : 0;
}

OpenFolder::~OpenFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool OpenFolder::entries(QList<Entry> *out) const
{
    out->clear();
    // The listing gets a descriptor of its own: closing it must not close the folder.
    const int listing = m_fd < 0 ? -1 : ::dup(m_fd);
    // A duplicate shares its file offset with m_fd, so an earlier listing may have left the shared
    // position at the end; the rewinddir below resets it.
    DIR *dir = listing < 0 ? nullptr : ::fdopendir(listing);
    if (!dir) {
        if (listing >= 0)
            ::close(listing);
        return false;
    }
    ::rewinddir(dir);
    // readdir returns null both at the end and on error. errno is reset before each call so that a
    // nonzero value after the loop means a read error.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        Kind kind = Kind::Other;
        switch (entry->d_type) {
        case DT_REG:
            kind = Kind::File;
            break;
        case DT_DIR:
            kind = Kind::Folder;
            break;
        case DT_LNK:
            kind = Kind::Link;
            break;
        // Some file systems do not fill in d_type. The entry is then stat'ed without following
        // links; if that fails, it stays Other.
        case DT_UNKNOWN: {
            struct stat st;
            if (::fstatat(m_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                kind = kindOf(st.st_mode);
            break;
        }
        default:
            break;
        }
        out->append({QFile::decodeName(entry->d_name), kind});
        errno = 0;
    }
    const bool read = errno == 0;
    ::closedir(dir);
    return read;
}

bool OpenFolder::statusOf(const QString &name, struct stat *st) const
{
    const QByteArray entry = QFile::encodeName(name);
    return m_fd >= 0 && isEntryName(entry) && ::fstatat(m_fd, entry.constData(), st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool OpenFolder::remove(const QString &name) const
{
    return m_fd >= 0 && FileTree::removeAt(m_fd, QFile::encodeName(name));
}

bool OpenFolder::removeFile(const QString &name) const
{
    const QByteArray entry = QFile::encodeName(name);
    // An entry that is already gone counts as removed. Flags 0 make unlinkat refuse folders.
    return m_fd >= 0 && isEntryName(entry) && (::unlinkat(m_fd, entry.constData(), 0) == 0 || errno == ENOENT);
}

bool OpenFolder::sync() const
{
    // fsync on the folder's descriptor flushes its entries, such as removals, to disk.
    return m_fd >= 0 && ::fsync(m_fd) == 0;
}
