/*
 * Moves or copies a file or folder onto a destination that may already exist. Each operation first
 * treats two names of one item as already done. It then lets ensureOperationPath delete the
 * destination and refuses if something is still there. Only then does it rename or copy, and
 * folders are copied entry by entry through copyFolder.
 */
#include "ForceOperation.h"

#include "FileTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace ForceOperation {

static bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

static bool copyFolder(const QString &srcPath, const QString &dstPath)
{
    // Fails when the destination folder already exists or its parent is missing, and the copy
    // stops there.
    if (!QDir().mkdir(dstPath))
        return false;
    QDirIterator it(srcPath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir src(srcPath);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = dstPath + QLatin1Char('/') + src.relativeFilePath(from);
        // A real folder is created empty and filled by later entries. A link to a folder is handed
        // to QFile::copy like a file, and the iterator does not descend into it.
        const bool ok = it.fileInfo().isDir() && !it.fileInfo().isSymLink() ? QDir().mkdir(to)
                                                                           : QFile::copy(from, to);
        if (!ok)
            return false;
    }
    return true;
}

// Two names of one file (a link, "..", a second slash): replacing the one deletes the other.
static bool isSameItem(const QString &srcPath, const QString &dstPath)
{
    const QString src = QFileInfo(srcPath).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing source never counts
    // as the same item.
    return !src.isEmpty() && src == QFileInfo(dstPath).canonicalFilePath();
}

void ensureOperationPath(const QString &srcPath, const QString &dstPath)
{
    const QFileInfo src(srcPath), dst(dstPath);
    // isSymLink is checked as well because exists follows links, and a dangling link still counts
    // as present.
    if ((src.exists() || src.isSymLink()) && (dst.exists() || dst.isSymLink()) && !isSameItem(srcPath, dstPath))
        FileTree::removeWithoutFollowing(dstPath);
}

bool forceMoveItemAtPath(const QString &srcPath, const QString &dstPath, QString *error)
{
    if (isSameItem(srcPath, dstPath))
        return true;
    ensureOperationPath(srcPath, dstPath);
    const QFileInfo src(srcPath);
    if (!src.exists() && !src.isSymLink())
        return fail(error, QStringLiteral("No such file: %1").arg(srcPath));
    // Still present when ensureOperationPath could not remove it.
    if (QFileInfo::exists(dstPath))
        return fail(error, QStringLiteral("Cannot replace %1").arg(dstPath));
    // rename(2) for folders; QFile falls back to copy and remove across file systems.
    const bool moved = src.isDir() ? QDir().rename(srcPath, dstPath) : QFile::rename(srcPath, dstPath);
    if (!moved)
        return fail(error, QStringLiteral("Cannot move %1 to %2").arg(srcPath, dstPath));
    return true;
}

bool forceCopyItemAtPath(const QString &srcPath, const QString &dstPath, QString *error)
{
    if (isSameItem(srcPath, dstPath))
        return true;
    ensureOperationPath(srcPath, dstPath);
    const QFileInfo src(srcPath);
    if (!src.exists())
        return fail(error, QStringLiteral("No such file: %1").arg(srcPath));
    if (QFileInfo::exists(dstPath))
        return fail(error, QStringLiteral("Cannot replace %1").arg(dstPath));
    const bool copied = src.isDir() ? copyFolder(srcPath, dstPath) : QFile::copy(srcPath, dstPath);
    if (!copied)
        return fail(error, QStringLiteral("Cannot copy %1 to %2").arg(srcPath, dstPath));
    return true;
}

} // namespace ForceOperation
