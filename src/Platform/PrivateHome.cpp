#include "PrivateHome.h"

#include "FileRights.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <cerrno>

#include <dirent.h>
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

// Each folder above the path: whoever may write one of them could put another home in its place.
// The check ends at the first folder that is not there yet.
QString problemAbove(const QString &absolute)
{
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    for (const QString &part : parts) {
        struct stat st;
        if (!lstatOf(folder, &st))
            return {};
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
    QStringList files; // regular files and links, by their names
};

Entries entriesOf(const QString &folder)
{
    Entries entries;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return entries;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        unsigned char type = entry->d_type;
        struct stat st;
        if (type == DT_UNKNOWN && lstatOf(folder + QLatin1Char('/') + name, &st)) {
            if (S_ISDIR(st.st_mode))
                type = DT_DIR;
            else if (S_ISREG(st.st_mode))
                type = DT_REG;
            else if (S_ISLNK(st.st_mode))
                type = DT_LNK;
        }
        if (type == DT_DIR)
            entries.folders << name;
        else if (type == DT_REG || type == DT_LNK)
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
        const Entries entries = entriesOf(folder);
        if (settingsFolders.contains(folder) && !(problem = settingsProblem(folder, entries.files)).isEmpty())
            return problem;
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
    QString problem = problemAbove(absolute);
    if (!problem.isEmpty())
        return problem;
    if (!QFileInfo::exists(absolute)) {
        if (!makeMissing(absolute))
            return QStringLiteral("%1 could not be made (%2)").arg(shownToWorker(absolute), qt_error_string(errno));
        // Under a shared sticky folder another user may have made one of them first.
        if (!(problem = problemAbove(absolute)).isEmpty())
            return problem;
    }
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
    if (root != absolute && !(problem = problemAbove(root)).isEmpty())
        return problem;
    return problemWithin(root);
}

QString problemWithFile(const QString &path)
{
    return fileProblem(path, QFileInfo(path).fileName());
}

} // namespace PrivateHome
