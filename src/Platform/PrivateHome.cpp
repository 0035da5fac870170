#include "PrivateHome.h"

#include "FileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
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

QString ownerProblem(const struct stat &st, const QString &shown, bool rootMayOwn)
{
    if (st.st_uid == ::geteuid() || (rootMayOwn && st.st_uid == 0))
        return {};
    return QStringLiteral("%1 belongs to another user (uid %2)").arg(shown).arg(st.st_uid);
}

QString writeProblem(const QString &path, const struct stat &st, const QString &shown, bool stickyIsEnough)
{
    if (!FileRights::othersMayWrite(path, st, stickyIsEnough))
        return {};
    return QStringLiteral("%1 may be changed by other users (to mend: chmod g-w,o-w %2)").arg(shown, forShell(shown));
}

QString problemOf(const QString &path, const struct stat &st, const QString &shown, bool above)
{
    QString problem = ownerProblem(st, shown, above);
    return problem.isEmpty() ? writeProblem(path, st, shown, above) : problem;
}

enum class Missing { EndsTheCheck, IsAProblem };

QString missingProblem(const QString &shown)
{
    return QStringLiteral("%1 went away while it was checked (another user may be moving it)").arg(shown);
}

// Each folder above the path: whoever may write one of them could put another home in its place.
// Before the missing folders are made the check ends at the first one not there yet; once they
// are made, one that is not there has been moved away meanwhile.
QString problemAbove(const QString &absolute, Missing missing)
{
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    for (const QString &part : parts) {
        struct stat st;
        if (!lstatOf(folder, &st))
            return missing == Missing::EndsTheCheck ? QString() : missingProblem(shownToWorker(folder));
        const QString problem = problemOf(folder, st, shownToWorker(folder), true);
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
QString fileProblem(const QString &path, const QString &shown)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return {};
    if (S_ISLNK(st.st_mode)) {
        const QString problem = ownerProblem(st, shown, true);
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
QString settingsProblem(const QString &folder, const QStringList &files)
{
    for (const QString &name : files) {
        const QString path = folder + QLatin1Char('/') + name;
        if (QFileInfo(path).isFile()) {
            const QString problem = fileProblem(path, shownToWorker(path));
            if (!problem.isEmpty())
                return problem;
        }
    }
    return {};
}

// What a link leads to is judged as the home is: the place is the worker's (or root's) and no
// one else may change it, nor any folder above it, unless a sticky one. A link that leads
// nowhere yet is judged by the folder that would hold what it names: no one else may make it.
QString placeProblem(const QString &place, const QString &shown)
{
    struct stat st;
    if (!lstatOf(place, &st))
        return missingProblem(shown);
    QString problem = problemAbove(place, Missing::IsAProblem);
    if (problem.isEmpty())
        problem = ownerProblem(st, shownToWorker(place), true);
    if (problem.isEmpty())
        problem = writeProblem(place, st, shownToWorker(place), false);
    return problem;
}

QString linkProblem(const QString &link)
{
    const QString shown = shownToWorker(link);
    struct stat st;
    if (!lstatOf(link, &st) || !S_ISLNK(st.st_mode))
        return {}; // gone or swapped meanwhile: not followed
    QString problem = ownerProblem(st, shown, true);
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
    return problem.isEmpty() ? problem : QStringLiteral("%1 leads to %2: %3").arg(shown, shownToWorker(place), problem);
}

// Every folder of the home is the worker's alone: no one else can have put a file in it. The
// files themselves are not looked at (a home holds many), but those read as settings.
QString problemWithin(const QString &root)
{
    const QStringList settingsFolders{root, root + QStringLiteral("/Library/Preferences")};
    QStringList queue{root};
    while (!queue.isEmpty()) {
        const QString folder = queue.takeLast();
        const QString shown = shownToWorker(folder);
        struct stat st;
        if (!lstatOf(folder, &st) || !S_ISDIR(st.st_mode))
            continue; // gone or swapped meanwhile: not followed
        QString problem = problemOf(folder, st, shown, false);
        if (!problem.isEmpty())
            return problem;
        if (!FileRights::makeOwnerOnly(folder, st))
            return QStringLiteral("%1 could not be made owner-only (%2)").arg(shown, qt_error_string(errno));
        const bool settings = settingsFolders.contains(folder);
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

QString secure(const QString &home)
{
    const QString absolute = QDir::cleanPath(QDir(home).absolutePath());
    QString problem = problemAbove(absolute, Missing::EndsTheCheck);
    if (!problem.isEmpty())
        return problem;
    if (!QFileInfo::exists(absolute) && !makeMissing(absolute))
        return QStringLiteral("%1 could not be made (%2)").arg(shownToWorker(absolute), qt_error_string(errno));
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
    if (root.isEmpty() || !lstatOf(root, &st) || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(shownToWorker(absolute));
    if (root != absolute && !(problem = problemAbove(root, Missing::IsAProblem)).isEmpty())
        return problem;
    return problemWithin(root);
}

QString problemWithFile(const QString &path)
{
    return fileProblem(path, QFileInfo(path).fileName());
}

} // namespace PrivateHome
