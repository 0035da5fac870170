#include "PrivateHome.h"

#include "FileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace PrivateHome {

namespace {

bool lstatOf(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}


// A path the worker may paste into a shell; "~/" stays outside the quotes for the shell to expand.
QString forShell(const QString &shown)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:@%+=-]*$"));
    const qsizetype kept = shown.startsWith(QLatin1String("~/")) ? 2 : shown == QLatin1String("~") ? 1 : 0;
    const QString rest = shown.mid(kept);
    if (plain.match(rest).hasMatch())
        return shown;
    return shown.left(kept) + QLatin1Char('\'') + QString(rest).replace(QLatin1Char('\''), QLatin1String("'\\''"))
           + QLatin1Char('\'');
}

// This user's name, as a command to give the entry back takes it.
QString userName()
{
    const passwd *user = ::getpwuid(::geteuid());
    return user ? QFile::decodeName(user->pw_name) : QString::number(::geteuid());
}

Problem ownerProblem(const struct stat &st, const QString &shown, bool rootMayOwn)
{
    if (st.st_uid == ::geteuid() || (rootMayOwn && st.st_uid == 0))
        return {};
    return {QStringLiteral("%1 属于其他用户（修正方法：sudo chown %2%3 %4）")
                .arg(shown, S_ISLNK(st.st_mode) ? QStringLiteral("-h ") : QString(), userName(), forShell(shown)),
            QStringLiteral("%1 belongs to another user (uid %2)").arg(shown).arg(st.st_uid)};
}

Problem writeProblem(const QString &path, const struct stat &st, const QString &shown, bool stickyIsEnough)
{
    if (!FileRights::othersMayWrite(path, st, stickyIsEnough))
        return {};
    return {QStringLiteral("%1 可被其他用户更改（修正方法：chmod g-w,o-w %2）").arg(shown, forShell(shown)),
            QStringLiteral("%1 may be changed by other users (mode %2)").arg(shown).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'))};
}

Problem problemOf(const QString &path, const struct stat &st, const QString &shown, bool above)
{
    Problem problem = ownerProblem(st, shown, above);
    return problem.isEmpty() ? writeProblem(path, st, shown, above) : problem;
}

enum class Missing { EndsTheCheck, IsAProblem };

Problem missingProblem(const QString &shown)
{
    return {QStringLiteral("%1 在检查时被移走了，可能有其他用户在移动它（修正方法：查明是谁在移动它，然后再启动）").arg(shown),
            QStringLiteral("%1 went away while it was checked").arg(shown)};
}

// What keeps a folder from being made, in the worker's words, from the system's error.
QString whyNotMade(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘已满（修正方法：清理磁盘空间）");
    case EROFS:
        return QStringLiteral("所在的磁盘只能读不能写（修正方法：另选一个数据目录）");
    case EACCES:
    case EPERM:
        return QStringLiteral("您无权在其上层目录中创建它（修正方法：另选一个数据目录，或请管理员开放其上层目录）");
    default:
        return QStringLiteral("（修正方法：检查其上层目录是否存在且可写）");
    }
}

// Each folder above the path: whoever may write one of them could put another home in its place.
// Before the missing folders are made the check ends at the first one not there yet; once they
// are made, one that is not there has been moved away meanwhile.
Problem problemAbove(const QString &absolute, Missing missing)
{
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    for (const QString &part : parts) {
        struct stat st;
        if (!lstatOf(folder, &st))
            return missing == Missing::EndsTheCheck ? Problem() : missingProblem(shownToWorker(folder));
        const Problem problem = problemOf(folder, st, shownToWorker(folder), true);
        if (!problem.isEmpty())
            return problem;
        folder = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + part;
    }
    return {};
}

// Owner-only whatever the umask or a default access list above would give.
bool makeMissing(const QString &absolute)
{
    QString folder;
    for (const QString &part : absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        folder += QLatin1Char('/') + part;
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// A file read as settings; a link counts as what it points at.
Problem fileProblem(const QString &path, const QString &shown)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return {};
    if (S_ISLNK(st.st_mode)) {
        const Problem problem = ownerProblem(st, shown, true);
        if (!problem.isEmpty())
            return problem;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
    }
    return problemOf(path, st, shown, false);
}

struct Entries
{
    QStringList folders;
    QStringList links;
    QStringList files; // regular files and links, by their names, where asked for
};

// The names of a folder's subfolders and links, and of its files where they are wanted: a home
// may hold a great many files, of which only the settings matter here.
Entries entriesOf(const QString &folder, bool withFiles)
{
    Entries entries;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        unsigned char type = entry->d_type;
        if (type == DT_REG && !withFiles)
            continue;
        if (entry->d_name[0] == '.'
            && (entry->d_name[1] == '\0' || (entry->d_name[1] == '.' && entry->d_name[2] == '\0')))
            continue;
        struct stat st;
        if (type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                type = DT_DIR;
            else if (S_ISREG(st.st_mode))
                type = DT_REG;
            else if (S_ISLNK(st.st_mode))
                type = DT_LNK;
        }
        const QString name = QFile::decodeName(entry->d_name);
        if (type == DT_DIR)
            entries.folders << name;
        else if (type == DT_LNK)
            entries.links << name;
        if (withFiles && (type == DT_REG || type == DT_LNK))
            entries.files << name;
    }
    ::closedir(dir);
    return entries;
}

// The settings files of a folder; a link to anything but a file is not one.
Problem settingsProblem(const QString &folder, const QStringList &files)
{
    for (const QString &name : files) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile()) {
            const Problem problem = fileProblem(path, shownToWorker(path));
            if (!problem.isEmpty())
                return problem;
        }
    }
    return {};
}

// What a link leads to is judged as the home is: the place is the worker's (or root's) and no
// one else may change it, nor any folder above it, unless a sticky one. A link that leads
// nowhere yet is judged by the folder that would hold what it names: no one else may make it.
Problem placeProblem(const QString &place, const QString &shown)
{
    struct stat st;
    if (!lstatOf(place, &st))
        return missingProblem(shown);
    Problem problem = problemAbove(place, Missing::IsAProblem);
    if (problem.isEmpty())
        problem = ownerProblem(st, shownToWorker(place), true);
    if (problem.isEmpty())
        problem = writeProblem(place, st, shownToWorker(place), false);
    return problem;
}

Problem linkProblem(const QString &link)
{
    const QString shown = shownToWorker(link);
    struct stat st;
    if (!lstatOf(link, &st) || !S_ISLNK(st.st_mode))
        return {}; // gone or swapped meanwhile: not followed
    Problem problem = ownerProblem(st, shown, true);
    if (!problem.isEmpty())
        return problem;
    QString place = QFileInfo(link).canonicalFilePath();
    if (place.isEmpty()) {
        // The nearest folder there is on the way to where it points, past links to links.
        QString target = QFileInfo(link).symLinkTarget();
        for (int hop = 0; hop < 40 && QFileInfo(target).isSymLink(); ++hop)
            target = QFileInfo(target).symLinkTarget();
        if (target.isEmpty())
            return {};
        QString folder = QFileInfo(target).path();
        for (int up = 0; up < 256 && !QFileInfo::exists(folder) && folder != QLatin1String("/"); ++up)
            folder = QFileInfo(folder).path();
        place = QFileInfo(folder).canonicalFilePath();
        if (place.isEmpty())
            return {};
    }
    problem = placeProblem(place, shown);
    if (problem.isEmpty())
        return problem;
    return {QStringLiteral("%1 指向 %2，而%3").arg(shown, shownToWorker(place), problem.said),
            QStringLiteral("%1 leads to %2: %3").arg(shown, shownToWorker(place), problem.detail)};
}

// Whether the link count of a folder on the file system that holds it tells its subfolders
// (two, and one for each): so on ext2-4, XFS and tmpfs. Others (btrfs, overlays, network and
// FUSE file systems) may give 1 or anything; their folders are read.
bool linkCountTellsSubfolders(const QString &folder, dev_t device, QHash<dev_t, bool> *known)
{
    const auto it = known->constFind(device);
    if (it != known->constEnd())
        return *it;
    struct statfs fs;
    const bool tells = ::statfs(QFile::encodeName(folder).constData(), &fs) == 0
                       && (fs.f_type == EXT4_SUPER_MAGIC || fs.f_type == XFS_SUPER_MAGIC || fs.f_type == TMPFS_MAGIC);
    known->insert(device, tells);
    return tells;
}

// Every folder of the home is the worker's alone: no one else can have put a file in it. The
// files themselves are not looked at (a home holds many), but those read as settings. The
// task folders below Documents hold the captured files, up to many thousands: one without
// subfolders is checked itself and not read; what lies in it is judged where it is opened
// for the service (problemWithCapturedFile).
Problem problemWithin(const QString &root)
{
    const QStringList settingsFolders{root, root + QStringLiteral("/Library/Preferences")};
    const QString captures = root + QStringLiteral("/Documents/");
    QHash<dev_t, bool> linkCountTells;
    QStringList queue{root};
    while (!queue.isEmpty()) {
        const QString folder = queue.takeLast();
        const QString shown = shownToWorker(folder);
        struct stat st;
        if (!lstatOf(folder, &st) || !S_ISDIR(st.st_mode))
            continue; // gone or swapped meanwhile: not followed
        Problem problem = problemOf(folder, st, shown, false);
        if (!problem.isEmpty())
            return problem;
        if (!FileRights::makeOwnerOnly(folder, st))
            return {QStringLiteral("%1 无法设为仅限您本人使用（修正方法：chmod go= %2）").arg(shown, forShell(shown)),
                    QStringLiteral("%1 could not be made owner-only (%2)").arg(shown, qt_error_string(errno))};
        const bool settings = settingsFolders.contains(folder);
        if (folder.startsWith(captures) && st.st_nlink == 2
            && linkCountTellsSubfolders(folder, st.st_dev, &linkCountTells))
            continue;
        const Entries entries = entriesOf(folder, settings);
        if (settings && !(problem = settingsProblem(folder, entries.files)).isEmpty())
            return problem;
        for (const QString &name : entries.links) {
            if (!(problem = linkProblem(folder + QLatin1Char('/') + name)).isEmpty())
                return problem;
        }
        for (const QString &name : entries.folders)
            queue << folder + QLatin1Char('/') + name;
    }
    return {};
}

} // namespace

QString shownToWorker(const QString &path)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

Problem secure(const QString &home)
{
    const QString absolute = QDir::cleanPath(QDir(home).absolutePath());
    Problem problem = problemAbove(absolute, Missing::EndsTheCheck);
    if (!problem.isEmpty())
        return problem;
    if (!QFileInfo::exists(absolute) && !makeMissing(absolute)) {
        const int error = errno;
        return {QStringLiteral("%1 无法创建：%2").arg(shownToWorker(absolute), whyNotMade(error)),
                QStringLiteral("%1 could not be made (%2)").arg(shownToWorker(absolute), qt_error_string(error))};
    }
    // Under a shared sticky folder another user may have made one of them first, or moved theirs
    // away while the first check ran and back since: now every one is there and is checked.
    if (!(problem = problemAbove(absolute, Missing::IsAProblem)).isEmpty())
        return problem;
    struct stat link;
    if (lstatOf(absolute, &link) && S_ISLNK(link.st_mode)) {
        problem = ownerProblem(link, shownToWorker(absolute), true);
        if (!problem.isEmpty())
            return problem;
    }
    // Reached through links: the folders above where it really lies count too.
    const QString root = QFileInfo(absolute).canonicalFilePath();
    struct stat st;
    if (root.isEmpty() || !lstatOf(root, &st) || !S_ISDIR(st.st_mode)) {
        const QString shown = shownToWorker(absolute);
        return {QStringLiteral("%1 不是目录（修正方法：把它移走或改名）").arg(shown),
                QStringLiteral("%1 is not a folder").arg(shown)};
    }
    if (root != absolute && !(problem = problemAbove(root, Missing::IsAProblem)).isEmpty())
        return problem;
    return problemWithin(root);
}

Problem problemWithCapturedFile(const QString &home, const QString &path)
{
    const QString root = QDir::cleanPath(home);
    const QString file = QDir::cleanPath(path);
    const QString shown = shownToWorker(file);
    if (!file.startsWith(root + QLatin1Char('/')))
        return {QStringLiteral("%1 不在云穗集的数据目录中（修正方法：重新录制或拍摄）").arg(shown),
                QStringLiteral("%1 lies outside the home %2").arg(shown, shownToWorker(root))};
    const QStringList parts = file.mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString at = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts.at(i);
        struct stat st;
        if (!lstatOf(at, &st))
            return {};
        if (S_ISLNK(st.st_mode)) {
            const Problem problem = linkProblem(at);
            if (!problem.isEmpty())
                return problem;
        }
    }
    struct stat st;
    if (!lstatOf(file, &st))
        return {};
    if (S_ISLNK(st.st_mode))
        return {QStringLiteral("%1 是一个链接，不是云穗集写下的文件（修正方法：删除它，重新录制或拍摄）").arg(shown),
                QStringLiteral("%1 is a link").arg(shown)};
    if (!S_ISREG(st.st_mode))
        return {QStringLiteral("%1 不是普通文件（修正方法：删除它，重新录制或拍摄）").arg(shown),
                QStringLiteral("%1 is not a regular file").arg(shown)};
    return problemOf(file, st, shown, false);
}

Problem problemWithFile(const QString &path)
{
    return fileProblem(path, QFileInfo(path).fileName());
}

} // namespace PrivateHome
