#pragma once

#include <QList>
#include <QString>

#include <sys/stat.h>

// A folder opened once: what it holds is listed, looked at and removed through it, so that a
// link put in the place of the folder (or of a folder above it) afterwards changes nothing.
class OpenFolder
{
public:
    enum class Link { NotFollowed, Followed };
    // Opens the folder at the path. With Link::NotFollowed a link there is not followed: the
    // folder then stays closed and error() says ELOOP (or ENOTDIR).
    explicit OpenFolder(const QString &path, Link link = Link::NotFollowed);
    // The folder of that name inside an open one, never reached through a link.
    OpenFolder(const OpenFolder &parent, const QString &name);
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    ~OpenFolder();

    bool isOpen() const { return m_fd >= 0; }
    // The errno of a failed open.
    int error() const { return m_error; }

    enum class Kind { File, Folder, Link, Other };
    struct Entry
    {
        QString name;
        Kind kind = Kind::Other;
    };
    // Every entry but "." and "..", read whole; false when the folder could not be read.
    bool entries(QList<Entry> *out) const;
    // The entry's own status (a link's, not what it points at); false when it is not there.
    bool statusOf(const QString &name, struct stat *st) const;
    // Removes the entry: a file or a link itself, a folder with all it holds, never following
    // a link. True when it is gone.
    bool remove(const QString &name) const;
    // Removes the entry only when it is not a folder.
    bool removeFile(const QString &name) const;
    // Commits the folder's changes (its removals) to the disk.
    bool sync() const;

private:
    int m_fd = -1;
    int m_error = 0;
};
