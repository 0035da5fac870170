#include "FileRights.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>

#include <endian.h>
#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pwd.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace FileRights {

namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";
constexpr char kDefaultAcl[] = "system.posix_acl_default";
// Far above what a file system stores for one entry.
constexpr ssize_t kMaxAclBytes = 64 * 1024;

QByteArray myName()
{
    struct passwd pw;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &pw, buffer, sizeof buffer, &found) != 0 || !found)
        return {};
    return QByteArray(found->pw_name);
}

// Members listed by a group entry: false when one is another user.
bool listsOnlyMe(const struct group &gr, const QByteArray &me, int *members)
{
    for (char **member = gr.gr_mem; member && *member; ++member) {
        if (me.isEmpty() || me != *member)
            return false;
        ++*members;
    }
    return true;
}

// Every entry of the group number counts, not only the first: logging in, a user gets each
// group whose entry (any line with that number) lists them.
bool entriesListOnlyMe(gid_t group, const QByteArray &me, int *members)
{
    constexpr qsizetype kMaxEntryBytes = 16 * 1024 * 1024;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    bool only = true;
    ::setgrent();
    for (;;) {
        struct group gr;
        struct group *found = nullptr;
        const int failed = ::getgrent_r(&gr, buffer.data(), size_t(buffer.size()), &found);
        if (failed == ERANGE && buffer.size() < kMaxEntryBytes) {
            // The same entry comes again with room for it.
            buffer.resize(buffer.size() * 4);
            continue;
        }
        if (failed != 0 || !found) {
            only = only && (failed == 0 || failed == ENOENT);
            break;
        }
        if (gr.gr_gid == group && !listsOnlyMe(gr, me, members)) {
            only = false;
            break;
        }
    }
    ::endgrent();
    return only;
}

bool holdsOnlyMe(gid_t group)
{
    struct group gr;
    struct group *found = nullptr;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    if (::getgrgid_r(group, &gr, buffer.data(), size_t(buffer.size()), &found) != 0 || !found)
        return false;
    const uid_t me = ::geteuid();
    const QByteArray name = myName();
    int members = 0;
    bool others = false;
    ::setpwent();
    while (struct passwd *pw = ::getpwent()) {
        if (pw->pw_gid != group)
            continue;
        ++members;
        others = others || pw->pw_uid != me;
    }
    ::endpwent();
    // The entry the system names the group by (a directory service's, which a listing of all
    // groups may leave out), then every entry of that number the listing gives.
    int listed = 0;
    if (others || !listsOnlyMe(gr, name, &listed) || !entriesListOnlyMe(group, name, &listed))
        return false;
    return members + listed > 0;
}

// Reads an access list entry by entry; false when it cannot be read whole.
template<typename Visit>
bool forEachAclEntry(const QString &path, Visit visit, bool *present)
{
    *present = false;
    const QByteArray name = QFile::encodeName(path);
    QByteArray acl(512, Qt::Uninitialized);
    ssize_t size = ::lgetxattr(name.constData(), kAccessAcl, acl.data(), size_t(acl.size()));
    if (size < 0 && errno == ERANGE) {
        size = ::lgetxattr(name.constData(), kAccessAcl, nullptr, 0);
        if (size < 0 || size > kMaxAclBytes)
            return false;
        acl.resize(size);
        size = ::lgetxattr(name.constData(), kAccessAcl, acl.data(), size_t(acl.size()));
    }
    if (size < 0)
        return errno == ENODATA || errno == ENOTSUP;
    *present = true;
    constexpr auto header = sizeof(posix_acl_xattr_header);
    constexpr auto entrySize = sizeof(posix_acl_xattr_entry);
    if (size_t(size) < header || (size_t(size) - header) % entrySize != 0)
        return false;
    posix_acl_xattr_header head;
    std::memcpy(&head, acl.constData(), header);
    if (le32toh(head.a_version) != POSIX_ACL_XATTR_VERSION)
        return false;
    for (size_t at = header; at < size_t(size); at += entrySize) {
        posix_acl_xattr_entry entry;
        std::memcpy(&entry, acl.constData() + at, entrySize);
        visit(le16toh(entry.e_tag), le16toh(entry.e_perm), le32toh(entry.e_id));
    }
    return true;
}

// True when the group's only member (primary or supplementary) is this user. A group without
// members counts as another's: setgid programs run with such groups.
bool groupHoldsOnlyMe(gid_t group)
{
    // Listing every account can take a while where accounts come from a directory service.
    static QMutex mutex;
    static QHash<gid_t, bool> known;
    QMutexLocker lock(&mutex);
    const auto it = known.constFind(group);
    if (it != known.constEnd())
        return it.value();
    const bool only = holdsOnlyMe(group);
    known.insert(group, only);
    return only;
}

} // namespace

bool othersMayWrite(const QString &path, const struct stat &st, bool stickyIsEnough)
{
    if (S_ISLNK(st.st_mode))
        return false;
    if (st.st_mode & S_IWOTH)
        return !(stickyIsEnough && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
    if (!(st.st_mode & S_IWGRP))
        return false;
    // With an access list the group's rights are its mask: who may write is in the list.
    bool present = false;
    bool others = false;
    const uid_t me = ::geteuid();
    const bool read = forEachAclEntry(
        path,
        [&](unsigned tag, unsigned perm, quint32 id) {
            if (!(perm & ACL_WRITE))
                return;
            if (tag == ACL_USER)
                others = others || (id != me && id != 0);
            else if (tag == ACL_GROUP)
                others = others || !groupHoldsOnlyMe(gid_t(id));
            else if (tag == ACL_GROUP_OBJ)
                others = others || !groupHoldsOnlyMe(st.st_gid);
        },
        &present);
    if (!read)
        return true;
    return present ? others : !groupHoldsOnlyMe(st.st_gid);
}

bool makeOwnerOnly(const QString &path, const struct stat &st)
{
    if (S_ISLNK(st.st_mode))
        return true;
    const QByteArray name = QFile::encodeName(path);
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) && ::chmod(name.constData(), st.st_mode & (S_IRWXU | S_ISVTX)) != 0)
        return false;
    if (S_ISDIR(st.st_mode) && ::removexattr(name.constData(), kDefaultAcl) != 0 && errno != ENODATA
        && errno != ENOTSUP)
        return false;
    return true;
}

} // namespace FileRights
