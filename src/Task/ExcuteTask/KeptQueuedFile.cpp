#include "KeptQueuedFile.h"

#include "OpenFolder.h"
#include "Paths.h"
#include "VRDLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKeptTail = QStringLiteral(".queued");
const QString kMarkTail = QStringLiteral(".new");

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

bool renameNow(const QString &from, const QString &to)
{
    return ::rename(native(from).constData(), native(to).constData()) == 0;
}

bool isFile(const QString &path)
{
    struct stat info;
    return ::lstat(native(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// A kept file or mark left before `before`: a link's change time is when it was made.
bool isLeftBefore(const QString &path, const QDateTime &before)
{
    struct stat info;
    if (::lstat(native(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const qint64 changedMs = qint64(info.st_ctim.tv_sec) * 1000 + info.st_ctim.tv_nsec / 1000000;
    return changedMs < before.toMSecsSinceEpoch();
}

qint64 nanoseconds(const timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

bool removeNow(const QString &path)
{
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

// The folder's entries on the disk, so that a mark is there before what it guards is done.
bool syncFolder(const QString &path)
{
    const int fd = ::open(native(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

KeptQueuedFile::KeptQueuedFile(const QString &path)
    : m_path(path)
{
}

KeptQueuedFile::~KeptQueuedFile()
{
    if (!m_kept.isEmpty() && !QFile::remove(m_kept) && QFile::exists(m_kept))
        VRDLogError(QStringLiteral("cannot remove %1").arg(QFileInfo(m_kept).fileName()));
}

QString KeptQueuedFile::besideName(const QString &path, const QString &tail)
{
    const QFileInfo info(path);
    return info.path() + QStringLiteral("/.") + info.fileName() + tail;
}

bool KeptQueuedFile::keep(VRDTaskFileManager &store)
{
    const QString kept = besideName(m_path, kKeptTail);
    const QString mark = besideName(m_path, kMarkTail);
    // Left by a save of this capture that was cut short: what it left in place is set right
    // first, or this save would take it for the queued file.
    if ((isFile(kept) || isFile(mark)) && !setRight(store, m_path, QDateTime::currentDateTimeUtc()))
        return false;
    const QString name = QFileInfo(m_path).fileName();
    if (isFile(m_path)) {
        if (::link(native(m_path).constData(), native(kept).constData()) != 0 && !QFile::copy(m_path, kept)) {
            VRDLogError(QStringLiteral("cannot keep the queued %1").arg(name));
            return false;
        }
        m_kept = kept;
        m_keptFile = true;
    } else {
        QFile file(mark);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            VRDLogError(QStringLiteral("cannot mark the place of %1: %2").arg(name, file.errorString()));
            return false;
        }
        m_kept = mark;
        m_keptFile = false;
    }
    // The kept file or mark must be on the disk before the new file is in place only where a
    // record of the capture is there to be taken for the new file's (cut before its insert, a
    // record already sent would stand for it). A first save leaves nothing to mistake: cut short,
    // its file is in place without a record, and the capture is not counted.
    const std::optional<bool> hasRecord = store.hasFileItem(name);
    if ((!hasRecord || *hasRecord) && !syncFolder(m_path))
        VRDLogWarn(QStringLiteral("cannot sync the folder of %1: %2").arg(name, qt_error_string(errno)));
    return true;
}

bool KeptQueuedFile::putInPlaceAndQueue(VRDTaskFileManager &store, const QString &staged,
                                        const VRDTaskFileItemPtr &item, Bookkeeping *bookkeeping)
{
    int placeError = 0;
    int backError = 0;
    int bookkeepingError = 0;
    bool keptGone = false;
    const bool withBookkeeping = bookkeeping && !bookkeeping->staged.isEmpty();
    const bool queued = store.addFileItem(
        item,
        [&] {
            // The upload moves a file the service took under the store's turn: once it is gone
            // from its place, the kept link is of a finished file, not one to put back.
            keptGone = m_keptFile && !isFile(m_path);
            if (!renameNow(staged, m_path)) {
                placeError = errno;
                return false;
            }
            return true;
        },
        [&] {
            if (m_keptFile && !keptGone) {
                if (renameNow(m_kept, m_path))
                    m_kept.clear();
                else
                    backError = errno;
            } else if (!removeNow(m_path)) {
                backError = errno;
            }
        },
        [&] {
            if (!withBookkeeping)
                return;
            if (renameNow(bookkeeping->staged, bookkeeping->path))
                bookkeeping->placed = true;
            else
                bookkeepingError = errno;
        });
    const QString name = QFileInfo(m_path).fileName();
    if (withBookkeeping && !bookkeeping->placed) {
        if (bookkeepingError)
            VRDLogError(QStringLiteral("%1 queued, but %2 not written: %3")
                            .arg(name, QFileInfo(bookkeeping->path).fileName(), qt_error_string(bookkeepingError)));
        if (!removeNow(bookkeeping->staged))
            VRDLogError(QStringLiteral("cannot remove %1").arg(QFileInfo(bookkeeping->staged).fileName()));
    }
    if (placeError)
        VRDLogError(QStringLiteral("cannot put %1 in place: %2").arg(name, qt_error_string(placeError)));
    if (backError) {
        // The marks stay: the next start or save of the capture sets it right.
        VRDLogError(QStringLiteral("cannot put the queued %1 back: %2").arg(name, qt_error_string(backError)));
        m_kept.clear();
    }
    return queued;
}

bool KeptQueuedFile::setRight(VRDTaskFileManager &store, const QString &path, const QDateTime &before)
{
    const QString kept = besideName(path, kKeptTail);
    const QString mark = besideName(path, kMarkTail);
    const QString name = QFileInfo(path).fileName();
    enum { Nothing, Queued, PutBack, Removed } done = Nothing;
    int error = 0;
    // When the cut save marked its capture: what it staged came before.
    qint64 markedNs = -1;
    for (const QString &left : {kept, mark}) {
        struct stat st;
        if (isLeftBefore(left, before) && ::lstat(native(left).constData(), &st) == 0)
            markedNs = std::max(markedNs, nanoseconds(st.st_ctim));
    }
    const auto removeMarks = [&] {
        for (const QString &left : {kept, mark}) {
            if (isLeftBefore(left, before) && !removeNow(left))
                error = errno;
        }
    };
    const auto outcome = store.requeueFileItem(name, [&](bool hasRow) {
        // Looked at again in the store's turn: set right meanwhile, or marked anew by a save
        // under way, there is nothing to do.
        const bool keptThere = isLeftBefore(kept, before);
        if (!keptThere && !isLeftBefore(mark, before))
            return false;
        if (isFile(path)) {
            // The save put its file in place, queued or not: its row sends it afresh. Without
            // one (cleared since), the save is undone.
            if (hasRow) {
                done = Queued;
                return true;
            }
            if (keptThere ? !renameNow(kept, path) : !removeNow(path)) {
                error = errno;
                return false;
            }
            done = keptThere ? PutBack : Removed;
        }
        removeMarks();
        return false;
    });
    // The pictures the cut saves staged, which the start's sweep leaves while the marks are
    // there: with the capture in place queued, the one staged with it is its own and goes in
    // place before the marks go; the rest, and all with the capture undone, are removed.
    if (outcome == VRDTaskFileManager::Requeue::Requeued) {
        settleStagedPictures(path, markedNs, true);
        removeMarks();
    } else if (outcome != VRDTaskFileManager::Requeue::Failed && !isFile(kept) && !isFile(mark)) {
        settleStagedPictures(path, markedNs, false);
    }
    switch (done) {
    case Queued:
        if (outcome == VRDTaskFileManager::Requeue::Requeued)
            VRDLogInfo(QStringLiteral("%1 queued again after a save that was cut short").arg(name));
        break;
    case PutBack:
        VRDLogInfo(QStringLiteral("%1 put back after a save that was cut short").arg(name));
        break;
    case Removed:
        VRDLogInfo(QStringLiteral("%1 of a save that was cut short removed: it has no record").arg(name));
        break;
    case Nothing:
        break;
    }
    if (error)
        VRDLogError(QStringLiteral("cannot set right the cut save of %1: %2").arg(name, qt_error_string(error)));
    return outcome != VRDTaskFileManager::Requeue::Failed && !error;
}

QString KeptQueuedFile::pictureOf(const QString &capturePath)
{
    static const QString record = QStringLiteral(".hnd.enc");
    if (!capturePath.endsWith(record) || capturePath.size() == record.size())
        return QString();
    return capturePath.chopped(record.size()) + QStringLiteral(".jpg");
}

bool KeptQueuedFile::awaitsSettingRight(const OpenFolder &folder, const QString &name)
{
    // ".<stem>.jpg.XXXXXX", staged for "<stem>.jpg", the picture of "<stem>.hnd.enc".
    static const QRegularExpression staged(QStringLiteral("^\\.(.+)\\.jpg\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = staged.match(name);
    if (!match.hasMatch())
        return false;
    const QString capture = match.captured(1) + QStringLiteral(".hnd.enc");
    for (const QString &tail : {kKeptTail, kMarkTail}) {
        struct stat st;
        if (folder.statusOf(QLatin1Char('.') + capture + tail, &st) && S_ISREG(st.st_mode))
            return true;
    }
    return false;
}

void KeptQueuedFile::settleStagedPictures(const QString &capturePath, qint64 markedNs, bool place)
{
    const QString picture = pictureOf(capturePath);
    if (picture.isNull() || markedNs < 0)
        return;
    // Staged as stageBeside names it: the picture's hidden name and six letters or digits. A
    // save stages its picture before it marks its capture; one staged after the mark is the
    // picture of a save under way now.
    const QString stagedPrefix = QFileInfo(besideName(picture, QStringLiteral("."))).fileName();
    const QDir folder = QFileInfo(picture).dir();
    QStringList staged;
    QString newest;
    qint64 newestNs = -1;
    for (const QString &name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.startsWith(stagedPrefix) || name.size() != stagedPrefix.size() + 6)
            continue;
        const QString path = folder.filePath(name);
        struct stat st;
        if (::lstat(native(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || nanoseconds(st.st_mtim) >= markedNs)
            continue;
        staged << path;
        if (nanoseconds(st.st_mtim) > newestNs) {
            newest = path;
            newestNs = nanoseconds(st.st_mtim);
        }
    }
    // The newest was staged by the save that made the mark; the others by saves cut before it.
    if (place && !newest.isNull()) {
        staged.removeOne(newest);
        // Only shown: one that cannot be put in place leaves the earlier picture.
        if (renameNow(newest, picture))
            VRDLogInfo(QStringLiteral("%1 put in place with its capture").arg(QFileInfo(picture).fileName()));
        else
            staged << newest;
    }
    for (const QString &path : std::as_const(staged)) {
        if (!removeNow(path))
            VRDLogError(QStringLiteral("cannot remove %1: %2").arg(QFileInfo(path).fileName(), qt_error_string(errno)));
    }
}

int KeptQueuedFile::setRightCutSaves(VRDTaskFileManager &store, const QDateTime &before)
{
    const QStringList filters{QStringLiteral(".*") + kKeptTail, QStringLiteral(".*") + kMarkTail};
    int count = 0;
    const QFileInfoList folders = QDir(Paths::documents()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &folder : folders) {
        if (folder.isSymLink())
            continue;
        const QFileInfoList marks = QDir(folder.filePath()).entryInfoList(filters, QDir::Files | QDir::Hidden);
        for (const QFileInfo &found : marks) {
            if (!isLeftBefore(found.filePath(), before))
                continue;
            const QString fileName = found.fileName();
            const qsizetype tail = fileName.endsWith(kKeptTail) ? kKeptTail.size() : kMarkTail.size();
            const QString capture = fileName.mid(1, fileName.size() - 1 - tail);
            if (capture.isEmpty())
                continue;
            setRight(store, folder.filePath() + QLatin1Char('/') + capture, before);
            ++count;
        }
    }
    return count;
}

QString KeptQueuedFile::stageBeside(const QString &path, const std::function<bool(QIODevice &)> &write)
{
    QTemporaryFile file(besideName(path, QStringLiteral(".XXXXXX")));
    if (!file.open() || !write(file) || !file.flush() || ::fsync(file.handle()) != 0) {
        VRDLogError(QStringLiteral("cannot write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
        return QString();
    }
    file.setAutoRemove(false);
    return file.fileName();
}

QString KeptQueuedFile::moveBeside(const QString &from, const QString &path)
{
    QTemporaryFile slot(besideName(path, QStringLiteral(".XXXXXX")));
    if (!slot.open()) {
        VRDLogError(QStringLiteral("cannot stage %1: %2").arg(QFileInfo(path).fileName(), slot.errorString()));
        return QString();
    }
    slot.setAutoRemove(false);
    const QString staged = slot.fileName();
    slot.close();
    QString error;
    if (!renameOver(from, staged, &error)) {
        QFile::remove(staged);
        VRDLogError(QStringLiteral("cannot stage %1: %2").arg(QFileInfo(path).fileName(), error));
        return QString();
    }
    return staged;
}

bool KeptQueuedFile::renameOver(const QString &from, const QString &to, QString *error)
{
    if (renameNow(from, to))
        return true;
    QString reason = qt_error_string(errno);
    if (errno == EXDEV) {
        // Copied whole under a hidden name on the target's file system, then renamed there.
        const QString staged = stageBeside(to, [&from](QIODevice &out) {
            QFile source(from);
            bool copied = source.open(QIODevice::ReadOnly);
            while (copied && !source.atEnd()) {
                const QByteArray block = source.read(1 << 20);
                copied = !block.isEmpty() && out.write(block) == block.size();
            }
            return copied;
        });
        if (!staged.isNull() && renameNow(staged, to)) {
            QFile::remove(from);
            return true;
        }
        if (!staged.isNull()) {
            reason = qt_error_string(errno);
            QFile::remove(staged);
        }
    }
    if (error)
        *error = reason;
    return false;
}
