#include "PrivateHome.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace PrivateHome {

namespace {

constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;

bool lstatOf(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Names an entry of the home as "~/…", so that a message shows where the fault lies.
QString shownIn(const QString &root, const QString &path)
{
    return path == root ? QStringLiteral("~") : QLatin1Char('~') + path.mid(root.size());
}

QString ownerProblem(const struct stat &st, const QString &shown, bool rootMayOwn)
{
    if (st.st_uid == ::geteuid() || (rootMayOwn && st.st_uid == 0))
        return {};
    return QStringLiteral("%1 belongs to another user (uid %2)").arg(shown).arg(st.st_uid);
}

// A link's own rights mean nothing; the sticky bit keeps others from renaming what is ours.
QString writeProblem(const struct stat &st, const QString &shown, bool stickyIsEnough)
{
    if (S_ISLNK(st.st_mode) || !(st.st_mode & kOthersWrite))
        return {};
    if (stickyIsEnough && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        return {};
    return QStringLiteral("%1 may be changed by other users").arg(shown);
}

// Each folder above the path: whoever may write one of them could put another home in its place.
// A folder not there yet is made by the client, owner-only.
QString problemAbove(const QString &absolute)
{
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    for (const QString &part : parts) {
        struct stat st;
        if (!lstatOf(folder, &st))
            return {};
        QString problem = ownerProblem(st, folder, true);
        if (problem.isEmpty())
            problem = writeProblem(st, folder, true);
        if (!problem.isEmpty())
            return problem;
        folder = (folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/')) + part;
    }
    return {};
}

// The entry is ours, no one else writes it, and it keeps no group or world rights.
QString securedEntry(const QString &path, const QString &shown)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return {}; // gone meanwhile: nothing to read
    QString problem = ownerProblem(st, shown, false);
    if (problem.isEmpty())
        problem = writeProblem(st, shown, false);
    if (!problem.isEmpty() || S_ISLNK(st.st_mode) || !(st.st_mode & (S_IRWXG | S_IRWXO)))
        return problem;
    if (::chmod(QFile::encodeName(path).constData(), st.st_mode & (S_IRWXU | S_ISVTX)) != 0)
        return QStringLiteral("%1 could not be made owner-only (%2)").arg(shown, errnoText());
    return {};
}

} // namespace

QString secure(const QString &home)
{
    const QString absolute = QDir::cleanPath(QDir(home).absolutePath());
    QString problem = problemAbove(absolute);
    if (!problem.isEmpty())
        return problem;
    if (!QFileInfo::exists(absolute) && !QDir().mkpath(absolute))
        return QStringLiteral("%1 could not be made").arg(absolute);
    struct stat link;
    if (lstatOf(absolute, &link) && S_ISLNK(link.st_mode)) {
        problem = ownerProblem(link, absolute, true);
        if (!problem.isEmpty())
            return problem;
    }
    // Reached through links: the folders above where it really lies count too.
    const QString root = QFileInfo(absolute).canonicalFilePath();
    struct stat st;
    if (root.isEmpty() || !lstatOf(root, &st) || !S_ISDIR(st.st_mode))
        return QStringLiteral("%1 is not a folder").arg(absolute);
    if (root != absolute && !(problem = problemAbove(root)).isEmpty())
        return problem;
    problem = securedEntry(root, shownIn(root, root));
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (problem.isEmpty() && it.hasNext()) {
        const QString path = it.next();
        problem = securedEntry(path, shownIn(root, path));
    }
    return problem;
}

QString problemWithFile(const QString &path)
{
    struct stat st;
    if (!lstatOf(path, &st))
        return {};
    const QString shown = QFileInfo(path).fileName();
    if (S_ISLNK(st.st_mode)) {
        QString problem = ownerProblem(st, shown, true);
        if (!problem.isEmpty())
            return problem;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return {};
    }
    QString problem = ownerProblem(st, shown, false);
    if (problem.isEmpty())
        problem = writeProblem(st, shown, false);
    return problem;
}

} // namespace PrivateHome
