#include "StagedFiles.h"

#include "KeptQueuedFile.h"
#include "OpenFolder.h"
#include "Paths.h"
#include "VRDLog.h"

#include <QRegularExpression>
#include <QStringList>

#include <sys/stat.h>

namespace StagedFiles {

namespace {

// Task folders and the folders the client makes in them.
constexpr int kMaxDepth = 3;

// QTemporaryFile and QSaveFile fill the six places with letters and digits.
const QRegularExpression &hiddenPage()
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.(jpg|hnd\\.enc)\\.[A-Za-z0-9]{6}$"));
    return re;
}

// The kinds of file the client writes through SafeFile; no name the client gives a capture ends
// in one of them and six letters or digits.
const QRegularExpression &savedCopy()
{
    static const QRegularExpression re(
        QStringLiteral("^(.+\\.(json|ini|plist|jpg|wav|raw|txt|enc|m4a)|\\.taskDetail)\\.[A-Za-z0-9]{6}$"));
    return re;
}

// A call recording's package before it is enciphered (the recording and its description in the
// clear): it lives only while a packing runs, and is gone once the package is made.
const QRegularExpression &unencipheredPackage()
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.raw$"));
    return re;
}

const QRegularExpression &cachedPictureCopy()
{
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{32}\\.[A-Za-z0-9]{6}$"));
    return re;
}

struct Sweep
{
    qint64 before = 0; // ms since the epoch
    QStringList removed;
    QStringList failed;
};

qint64 changedAt(const struct stat &st)
{
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

bool isLeftover(const QString &name, const QList<const QRegularExpression *> &patterns)
{
    // ".queued" is the record kept aside while a save runs, not a staged file.
    if (name.endsWith(QLatin1String(".queued")))
        return false;
    for (const QRegularExpression *pattern : patterns) {
        if (pattern->match(name).hasMatch())
            return true;
    }
    return false;
}

// Through the open folder only: a link in the place of a folder is never followed.
void sweepFolder(const OpenFolder &folder, const QString &shown, int depth,
                 const QList<const QRegularExpression *> &patterns, Sweep &sweep)
{
    QList<OpenFolder::Entry> entries;
    if (!folder.entries(&entries)) {
        VRDLogWarn(QStringLiteral("cannot read %1 to remove what cut saves left").arg(shown));
        return;
    }
    for (const OpenFolder::Entry &entry : std::as_const(entries)) {
        const QString path = shown + QLatin1Char('/') + entry.name;
        if (entry.kind == OpenFolder::Kind::Folder) {
            const OpenFolder sub(folder, entry.name);
            if (depth < kMaxDepth && sub.isOpen())
                sweepFolder(sub, path, depth + 1, patterns, sweep);
            continue;
        }
        struct stat st;
        if (entry.kind != OpenFolder::Kind::File || !isLeftover(entry.name, patterns)
            || !folder.statusOf(entry.name, &st) || !S_ISREG(st.st_mode) || changedAt(st) >= sweep.before
            || KeptQueuedFile::awaitsSettingRight(folder, entry.name))
            continue;
        (folder.removeFile(entry.name) ? sweep.removed : sweep.failed) << path;
    }
}

void sweepAt(const QString &path, OpenFolder::Link link, int depth, const QList<const QRegularExpression *> &patterns,
             Sweep &sweep)
{
    const OpenFolder folder(path, link);
    if (folder.isOpen())
        sweepFolder(folder, Paths::abbreviateWithTilde(path), depth, patterns, sweep);
}

} // namespace

int removeLeftovers(const QDateTime &before)
{
    Sweep sweep;
    sweep.before = before.toMSecsSinceEpoch();
    // The folders the worker may have put elsewhere are reached through their links, which the
    // home check has judged; below them no link is followed.
    sweepAt(Paths::documents(), OpenFolder::Link::Followed, 0, {&hiddenPage(), &savedCopy(), &unencipheredPackage()},
            sweep);
    sweepAt(Paths::preferences(), OpenFolder::Link::Followed, kMaxDepth, {&savedCopy()}, sweep);
    sweepAt(Paths::caches() + QStringLiteral("/ImageCache"), OpenFolder::Link::NotFollowed, kMaxDepth,
            {&cachedPictureCopy()}, sweep);
    for (const QString &name : std::as_const(sweep.removed))
        VRDLogInfo(QStringLiteral("removed %1, left by a save that was cut short").arg(name));
    for (const QString &name : std::as_const(sweep.failed))
        VRDLogError(QStringLiteral("cannot remove %1, left by a save that was cut short").arg(name));
    return int(sweep.removed.size());
}

} // namespace StagedFiles
